// Settings mode of the real program: the settings file read at start-up and shown in Form1, the
// confirmation mode after a first run or a saved folder that is gone, and OK saving what changed
// for the next batch to obey.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "tests/e2e/dxf_files.h"
#include "tests/e2e/morven_fixture.h"
#include "tests/support/designed_messages.h"

namespace morven::e2e {
namespace {

const std::wstring& kWelcome = test::kWelcomeText;
const std::wstring& kUnusable = test::kFolderUnusableText;

const std::array<std::wstring, 5> kOptionCaptions = {
    L"ｿｰｽﾌｫﾙﾀﾞと同じ場所に出力(&S)", L"上書きの確認をする(&C)", L"処理後、出力先を開く(&O)",
    L"結果ﾚﾎﾟｰﾄを表示する(&R)", L"ｴﾗｰを即時報告する(&E)"};

// Form1's controls, found by what they show.
struct SettingsWindow {
  HWND form = nullptr;
  std::array<HWND, 5> options{};  // Chk1(0) to Chk1(4)
  HWND suffix = nullptr;          // T2
  HWND folder = nullptr;          // T1
  HWND ok = nullptr;
  HWND cancel = nullptr;

  explicit SettingsWindow(const Child& child) : form(WaitForWindow(child, L"MORVEN_Form1")) {
    for (const ChildControl& control : ChildControls(form)) {
      if (_wcsicmp(control.className.c_str(), L"Edit") == 0) {
        ((control.style & ES_READONLY) ? folder : suffix) = control.hwnd;
      } else if (_wcsicmp(control.className.c_str(), L"Button") == 0) {
        const std::wstring text = TextOf(control.hwnd);
        for (std::size_t i = 0; i < kOptionCaptions.size(); ++i) {
          if (text == kOptionCaptions[i]) options[i] = control.hwnd;
        }
        if (text == L"OK") ok = control.hwnd;
        if (text == L"ｷｬﾝｾﾙ") cancel = control.hwnd;
      }
    }
    for (HWND found : {suffix, folder, ok, cancel}) {
      if (found == nullptr) throw HarnessError(L"a control of Form1 is missing");
    }
    for (HWND found : options) {
      if (found == nullptr) throw HarnessError(L"a check box of Form1 is missing");
    }
  }

  std::array<int, 5> Values() const {
    std::array<int, 5> values{};
    for (std::size_t i = 0; i < options.size(); ++i) values[i] = static_cast<int>(Ask(options[i], BM_GETCHECK, 0, 0));
    return values;
  }
  void Toggle(std::size_t index) const {
    const LRESULT before = Ask(options[index], BM_GETCHECK, 0, 0);
    Click(options[index]);
    Until([&] { return Ask(options[index], BM_GETCHECK, 0, 0) != before; }, L"the check box to change");
  }
  // As typing does: the text box's text replaced, its change notified.
  void TypeSuffix(const std::wstring& text) const {
    Ask(suffix, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
};

class SettingsModeTest : public MorvenTest {
 protected:
  std::wstring Ini() const { return program_ + L"\\MORVEN.INI"; }
  std::string Settings(const std::string& options, const std::wstring& suffix, const std::wstring& folder) const {
    return "[MORVEN]\r\n2," + options + ",\"" + CodePage932(suffix) + "\",\"" + CodePage932(folder) + "\"\r\n";
  }
  void PutSettings(const std::string& bytes) {
    settings_ = bytes;
    WriteBytes(Ini(), bytes);
  }
  void StartsAsAFirstRunIn(const std::wstring& folder);
};

TEST_F(SettingsModeTest, FirstRunWelcomesShowsTheDefaultsConvertsNothingAndOkSaves) {
  DeleteFileW(Ini().c_str());
  const std::wstring model = Put(models_, L"A.DXF", ModellerFile("A").source);
  auto child = Drop({model});

  MessageBoxView welcome = WaitForMessageBox(*child);
  ExpectBox(welcome, kWelcome, MB_OK | MB_ICONASTERISK, L"MORVEN");
  Answer(welcome, IDOK);

  SettingsWindow window(*child);
  EXPECT_EQ(window.Values(), (std::array<int, 5>{1, 1, 0, 1, 0}));
  EXPECT_EQ(TextOf(window.suffix), L"(修正)");
  EXPECT_EQ(TextOf(window.folder), L"ｿｰｽﾌｫﾙﾀﾞ");
  EXPECT_FALSE(IsWindowEnabled(window.cancel));
  EXPECT_TRUE(IsWindowEnabled(window.ok));
  ExpectFolderHolds(models_, {});
  EXPECT_FALSE(Exists(Ini()));

  Click(window.ok);
  child->WaitForExit();
  ASSERT_TRUE(Exists(Ini()));
  // The folder list starts in the current folder, which is the program folder here.
  ExpectSameBytes(L"MORVEN.INI", Settings("1,1,0,1,0", L"(修正)", program_), ReadBytes(Ini()));
  ExpectFolderHolds(models_, {});
}

TEST_F(SettingsModeTest, AGoodFileIsShownAndOkWithoutAChangeLeavesItAlone) {
  PutSettings(Settings("0,0,1,0,1", L"_good", models_));
  const FILETIME before = WriteTime(Ini());
  auto child = Drop({});

  SettingsWindow window(*child);
  EXPECT_EQ(window.Values(), (std::array<int, 5>{0, 0, 1, 0, 1}));
  EXPECT_EQ(TextOf(window.suffix), L"_good");
  EXPECT_EQ(TextOf(window.folder), models_);
  EXPECT_TRUE(IsWindowEnabled(window.cancel));

  Click(window.ok);
  child->WaitForExit();
  const FILETIME after = WriteTime(Ini());
  EXPECT_EQ(CompareFileTime(&before, &after), 0) << "the settings file was written again";
  ExpectNoLeftovers();
}

TEST_F(SettingsModeTest, ASavedFolderThatIsGoneAsksForAnotherAndIgnoresTheDrop) {
  const std::wstring gone = scratch_->Path() + L"\\gone";
  PutSettings(Settings("0,1,0,1,0", L"_keep", gone));
  const std::wstring model = Put(models_, L"A.DXF", ModellerFile("A").source);
  auto child = Drop({model});

  MessageBoxView box = WaitForMessageBox(*child);
  ExpectBox(box, kUnusable + gone, MB_OK | MB_ICONEXCLAMATION, L"MORVEN");
  Answer(box, IDOK);

  SettingsWindow window(*child);
  EXPECT_EQ(window.Values(), (std::array<int, 5>{0, 1, 0, 1, 0}));
  EXPECT_EQ(TextOf(window.suffix), L"_keep");
  EXPECT_NE(TextOf(window.folder), gone);
  EXPECT_FALSE(IsWindowEnabled(window.cancel));
  ExpectFolderHolds(models_, {});

  // Saved at once although nothing was touched: the folder is the one the list shows now, the
  // folder it started in.
  EXPECT_EQ(TextOf(window.folder), program_);
  Click(window.ok);
  child->WaitForExit();
  ExpectSameBytes(L"MORVEN.INI", Settings("0,1,0,1,0", L"_keep", program_), ReadBytes(Ini()));
}

TEST_F(SettingsModeTest, AChangedSettingIsSavedAndSteersTheNextBatch) {
  const std::wstring out = Folder(L"out");
  PutSettings(Settings("1,1,0,1,0", L"(修正)", out));
  {
    auto child = Drop({});
    SettingsWindow window(*child);
    EXPECT_EQ(TextOf(window.folder), L"ｿｰｽﾌｫﾙﾀﾞ");
    window.Toggle(0);  // into the output folder
    EXPECT_EQ(TextOf(window.folder), out);
    window.Toggle(3);  // no report
    window.Toggle(4);  // errors at once
    window.TypeSuffix(L"_new");
    Click(window.ok);
    child->WaitForExit();
  }
  settings_ = Settings("0,1,0,0,1", L"_new", out);
  ExpectSameBytes(L"MORVEN.INI", settings_, ReadBytes(Ini()));

  const DxfPair a = ModellerFile("A");
  const std::wstring model = Put(models_, L"A.DXF", a.source);
  const std::wstring text = Put(models_, L"NOTES.TXT", "not a drawing");
  auto child = Drop({text, model});
  MessageBoxView refusal = WaitForMessageBox(*child);
  ExpectBox(refusal, L"NOTES.TXT は DXF ではありません。", MB_OK | MB_ICONEXCLAMATION, L"MORVEN");
  Answer(refusal, IDOK);
  child->WaitForExit();  // no report
  ExpectFolderHolds(out, {{L"A_new.DXF", a.cut}});
  ExpectFolderHolds(models_, {});
  ExpectNoLeftovers();
}

// A folder that code page 932 can't hold is saved as UTF-8 and found again at the next start.
TEST_F(SettingsModeTest, AFolderOutsideCodePage932SurvivesASaveAndAStart) {
  const std::wstring out = Folder(L"Jos\u00E9 \u00E5 \U0001F600");
  PutSettings(Settings("0,1,0,1,0", L"(修正)", models_));
  {
    auto child = Drop({});
    SettingsWindow window(*child);
    window.TypeSuffix(L"_\u00E9\U0001F600");
    Click(window.ok);
    child->WaitForExit();
  }
  // The suffix made the file UTF-8; then the folder is changed by hand to one the code page lacks.
  const auto utf8File = [](const std::wstring& folder) {
    return "\xEF\xBB\xBF[MORVEN]\r\n2,0,1,0,1,0,\"_\xC3\xA9\xF0\x9F\x98\x80\",\"" + Utf8(folder) + "\"\r\n";
  };
  ExpectSameBytes(L"MORVEN.INI", utf8File(models_), ReadBytes(Ini()));
  PutSettings(utf8File(out));

  auto child = Drop({});
  SettingsWindow window(*child);
  EXPECT_EQ(TextOf(window.folder), out);
  EXPECT_EQ(TextOf(window.suffix), L"_\u00E9\U0001F600");
  EXPECT_TRUE(IsWindowEnabled(window.cancel)) << "the folder was not found again";
  Click(window.ok);
  child->WaitForExit();
  ExpectNoLeftovers();
}

TEST_F(SettingsModeTest, ASaveThatFailsSaysWhereAndKeepsTheOldFile) {
  PutSettings(Settings("1,1,0,1,0", L"(修正)", models_));
  SetAttributes(Ini(), FILE_ATTRIBUTE_READONLY);
  auto child = Drop({});
  SettingsWindow window(*child);
  window.Toggle(1);
  Click(window.ok);

  MessageBoxView failed = WaitForMessageBox(*child);
  ExpectBox(failed, L"設定ファイルの作成に失敗しました。\r\n" + Ini(), MB_OK | MB_ICONEXCLAMATION, L"MORVEN");
  Answer(failed, IDOK);
  child->WaitForExit();
  SetAttributes(Ini(), FILE_ATTRIBUTE_NORMAL);
  ExpectNoLeftovers();
}

// A folder where the settings file should be: the program folder can't take the file, so the
// first run's save goes to the user's folder, and the next start takes it from there instead of
// welcoming the user again.
TEST_F(SettingsModeTest, AProgramFolderThatCantTakeTheFileKeepsTheSettingsInTheUsersFolder) {
  DeleteFileW(Ini().c_str());
  MakeFolder(Ini());
  {
    auto child = Drop({});
    MessageBoxView welcome = WaitForMessageBox(*child);
    ExpectBox(welcome, kWelcome, MB_OK | MB_ICONASTERISK, L"MORVEN");
    Answer(welcome, IDOK);
    SettingsWindow window(*child);
    Click(window.ok);
    child->WaitForExit();
    for (const WindowInfo& shown : TopWindows(child->Id())) ADD_FAILURE() << "left open: " << Utf8(shown.text);
  }
  const std::wstring kept = appData_ + L"\\MORVEN\\MORVEN.INI";
  ASSERT_TRUE(Exists(kept)) << "the settings were not kept";
  EXPECT_EQ(ReadBytes(kept).rfind("[MORVEN]\r\n2,1,1,0,1,0,", 0), 0u) << ReadBytes(kept);

  auto child = Drop({});
  SettingsWindow window(*child);
  EXPECT_TRUE(IsWindowEnabled(window.cancel)) << "a first run again";
  Click(window.cancel);
  child->WaitForExit();

  const FolderContents program = ReadFolder(program_);
  EXPECT_EQ(program.files.size(), 1u) << "more than the program is left in its folder";
  EXPECT_EQ(program.folders, std::set<std::wstring>{L"MORVEN.INI"});
  EXPECT_EQ(ReadFolder(appData_ + L"\\MORVEN").files.size(), 1u) << "a leftover beside the kept file";
}

// A copy of the program started without files in folder, whose MORVEN.INI is no settings file:
// the welcome, then the settings window as after a first run. The child is ended when it goes.
void SettingsModeTest::StartsAsAFirstRunIn(const std::wstring& folder) {
  program_ = folder;
  exe_ = folder + L"\\morven.exe";
  CopyInto(WindowsPath(_wgetenv(L"MORVEN_EXE")), exe_);
  struct Remove {
    std::wstring exe;
    ~Remove() { DeleteFileW(exe.c_str()); }
  } remove{exe_};
  auto child = Drop({});
  MessageBoxView welcome = WaitForMessageBox(*child);
  ExpectBox(welcome, kWelcome, MB_OK | MB_ICONASTERISK, L"MORVEN");
  Answer(welcome, IDOK);
  SettingsWindow window(*child);
  EXPECT_FALSE(IsWindowEnabled(window.cancel));
}

// A settings file that never ends (a link to a device of endless zeros, which the build makes)
// is a first run at once: the welcome comes while the whole file would still be read.
TEST_F(SettingsModeTest, ASettingsFileThatNeverEndsIsAFirstRun) {
  const wchar_t* named = _wgetenv(L"MORVEN_ENDLESS_FOLDER");
  if (named == nullptr || *named == L'\0') GTEST_SKIP() << "MORVEN_ENDLESS_FOLDER names no folder: run through ctest";
  const std::wstring folder = WindowsPath(named);
  {
    // Wine gives a device no attributes, but reads it.
    HANDLE link = CreateFileW((folder + L"\\MORVEN.INI").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(link, INVALID_HANDLE_VALUE) << "no link to the device";
    char bytes[16] = {1};
    DWORD got = 0;
    const bool read = ReadFile(link, bytes, sizeof bytes, &got, nullptr);
    CloseHandle(link);
    ASSERT_TRUE(read && got == sizeof bytes && bytes[0] == 0 && bytes[15] == 0) << "the link reads no zeros";
  }
  // Not saved: the link stays for the next run.
  StartsAsAFirstRunIn(folder);
}

// A pipe whose writer holds it open and sends nothing is no settings file either, nor a dead
// process's settings kept aside: neither is waited on.
TEST_F(SettingsModeTest, ASettingsPipeThatDeliversNothingIsAFirstRun) {
  const wchar_t* named = _wgetenv(L"MORVEN_PIPE_FOLDER");
  if (named == nullptr || *named == L'\0') GTEST_SKIP() << "MORVEN_PIPE_FOLDER names no folder: run through ctest";
  const std::wstring folder = WindowsPath(named);
  struct Writers {
    std::vector<HANDLE> handles;
    ~Writers() {
      for (HANDLE handle : handles) CloseHandle(handle);
    }
  } writers;
  for (const wchar_t* name : {L"MORVEN.INI", L"~morven7-1.old"}) {
    HANDLE writer = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE) << "no pipe to hold open: " << Utf8(name);
    writers.handles.push_back(writer);
    ASSERT_EQ(GetFileType(writer), static_cast<DWORD>(FILE_TYPE_PIPE)) << Utf8(name);
  }
  StartsAsAFirstRunIn(folder);
}

// A sparse file of 4 GiB of zeros is no settings file either, and the save replaces it.
TEST_F(SettingsModeTest, ASparseFileOf4GiBIsAFirstRun) {
  DeleteFileW(Ini().c_str());
  {
    HANDLE file = CreateFileW(Ini().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    size.QuadPart = LONGLONG{4} << 30;
    const bool made = SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    ASSERT_TRUE(made);
  }
  auto child = Drop({});
  MessageBoxView welcome = WaitForMessageBox(*child);
  ExpectBox(welcome, kWelcome, MB_OK | MB_ICONASTERISK, L"MORVEN");
  Answer(welcome, IDOK);
  SettingsWindow window(*child);
  EXPECT_FALSE(IsWindowEnabled(window.cancel));
  Click(window.ok);
  child->WaitForExit();
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(Ini().c_str(), GetFileExInfoStandard, &data));
  ASSERT_EQ(data.nFileSizeHigh, 0u);
  ASSERT_LT(data.nFileSizeLow, 1000u);
  EXPECT_EQ(ReadBytes(Ini()).rfind("[MORVEN]\r\n", 0), 0u);
  DeleteFileW(Ini().c_str());
  WriteBytes(Ini(), settings_);
}

}  // namespace
}  // namespace morven::e2e
