// The settings window's About and Manual buttons in the real program: the About window as it is
// drawn and closed, and the manual opened through the shell or reported missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <vector>

#include "tests/e2e/morven_fixture.h"

namespace morven::e2e {
namespace {

const std::wstring kRights = L"Copyright (C) 2002 The MORVEN Project";
const std::wstring kAddress = L"https://morven.example/";

void ExpectBounds(const ChildControl& control, int left, int top, int width, int height, UINT dpi) {
  const RECT want = PixelRect(left, top, width, height, dpi);
  const RECT& got = control.bounds;
  EXPECT_TRUE(got.left == want.left && got.top == want.top && got.right == want.right && got.bottom == want.bottom)
      << "found " << Show(got) << ", designed " << Show(want);
}

// The version the program file's resource says (what its properties show), or an empty text.
std::wstring ProductVersionOf(const std::wstring& program) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  if (size == 0) return L"";
  std::vector<unsigned char> info(size);
  if (!GetFileVersionInfoW(program.c_str(), 0, size, info.data())) return L"";
  wchar_t* text = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), L"\\StringFileInfo\\041104B0\\ProductVersion", reinterpret_cast<void**>(&text),
                      &length) ||
      length == 0) {
    return L"";
  }
  return std::wstring(text, length - 1);
}

// A visible top-level window of another process whose title names the file.
struct Collect {
  DWORD except;
  std::wstring name;
  HWND found;
};

BOOL CALLBACK FindTitled(HWND hwnd, LPARAM param) {
  auto* collect = reinterpret_cast<Collect*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  wchar_t title[512] = {};
  InternalGetWindowText(hwnd, title, 512);
  if (process != collect->except && IsWindowVisible(hwnd) && std::wstring(title).find(collect->name) != std::wstring::npos) {
    collect->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// Waits for the program the shell started for a file named name, checks that it shows text (in
// an edit control), and closes it.
void ExpectOpenedElsewhereAndClose(const Child& child, const std::wstring& name, const std::wstring& text) {
  Collect collect{child.Id(), name, nullptr};
  auto deadline = std::chrono::steady_clock::now() + kWindowTimeout;
  while (collect.found == nullptr) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no window shows " << Utf8(name)
                                                          << "; the program's windows: " << Utf8(Describe(TopWindows(child.Id())));
    Sleep(kPollMs);
    EnumWindows(FindTitled, reinterpret_cast<LPARAM>(&collect));
  }
  std::wstring shown;
  for (auto until = std::chrono::steady_clock::now() + kWindowTimeout;
       shown.find(text) == std::wstring::npos && std::chrono::steady_clock::now() < until; Sleep(kPollMs)) {
    for (const ChildControl& control : ChildControls(collect.found)) {
      if (lstrcmpiW(control.className.c_str(), L"Edit") == 0) shown = TextOf(control.hwnd);
    }
  }
  EXPECT_NE(shown.find(text), std::wstring::npos) << "it shows \"" << Utf8(shown) << "\"";
  DWORD opener = 0;
  GetWindowThreadProcessId(collect.found, &opener);
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, opener);
  PostMessageW(collect.found, WM_CLOSE, 0, 0);
  if (process != nullptr) {
    if (WaitForSingleObject(process, 10000) != WAIT_OBJECT_0) TerminateProcess(process, 1);
    CloseHandle(process);
  }
}

// Text files open with the text editor for as long as it lives, as on Windows. Wine's own set-up
// has the editor's file type but links no extension to it, so that nothing opens a .txt; the
// link is made only when the machine has none, and taken away again. (Wine reads the classes of
// the machine only, not the user's.)
class TextFilesOpen {
 public:
  TextFilesOpen() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L".txt", 0, KEY_READ, &key) == ERROR_SUCCESS) {
      RegCloseKey(key);
      return;
    }
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
      throw HarnessError(L"can't link .txt to the text editor");
    }
    const wchar_t type[] = L"txtfile";
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(type), sizeof type);
    RegCloseKey(key);
    made_ = true;
  }
  ~TextFilesOpen() {
    if (made_) RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey);
  }
  TextFilesOpen(const TextFilesOpen&) = delete;
  TextFilesOpen& operator=(const TextFilesOpen&) = delete;

 private:
  static constexpr wchar_t kKey[] = L"Software\\Classes\\.txt";
  bool made_ = false;
};

// An installation at the root of drive C, taken away again when it goes. It refuses a drive
// that holds a program or manual of that name already.
class RootInstallation {
 public:
  RootInstallation(const std::wstring& program, const std::string& settings) {
    for (const std::wstring& path : kFiles) {
      if (Exists(path)) throw HarnessError(L"the root of drive C holds " + path + L" already");
    }
    CopyInto(program, kFiles[0]);
    WriteBytes(kFiles[1], settings);
    WriteBytes(kFiles[2], "MORVEN manual at the drive root\r\n");
  }
  ~RootInstallation() {
    for (const std::wstring& path : kFiles) DeleteFileW(path.c_str());
  }
  RootInstallation(const RootInstallation&) = delete;
  RootInstallation& operator=(const RootInstallation&) = delete;

 private:
  const std::wstring kFiles[3] = {L"C:\\morven.exe", L"C:\\MORVEN.INI", L"C:\\MORVEN.TXT"};
};

// Web addresses open with command for as long as it lives; the machine's own command comes back
// afterwards. The shell puts the address in place of %1.
class AddressesOpenWith {
 public:
  explicit AddressesOpenWith(const std::wstring& command) {
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr) !=
        ERROR_SUCCESS) {
      throw HarnessError(L"can't change what opens web addresses");
    }
    wchar_t old[1024] = {};
    DWORD size = sizeof old;
    had_ = RegQueryValueExW(key_, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(old), &size) == ERROR_SUCCESS;
    if (had_) old_ = old;
    Set(command);
  }
  ~AddressesOpenWith() {
    if (had_) {
      Set(old_);
    } else {
      RegDeleteValueW(key_, nullptr);
    }
    RegCloseKey(key_);
  }
  AddressesOpenWith(const AddressesOpenWith&) = delete;
  AddressesOpenWith& operator=(const AddressesOpenWith&) = delete;

 private:
  static constexpr wchar_t kKey[] = L"Software\\Classes\\https\\shell\\open\\command";
  void Set(const std::wstring& command) {
    RegSetValueExW(key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  }
  HKEY key_ = nullptr;
  bool had_ = false;
  std::wstring old_;
};

// Openings of web addresses, counted in a file by the command that opens them.
class OpeningsCounted {
 public:
  explicit OpeningsCounted(const std::wstring& folder)
      : mark_(folder + L"\\opened.txt"), opener_(L"C:\\windows\\system32\\cmd.exe /c echo %1>>\"" + mark_ + L"\"") {}
  // Waits until the openings come to expected.
  void Await(const std::string& expected) const {
    std::string opened;
    for (auto until = std::chrono::steady_clock::now() + kWindowTimeout;
         opened.size() < expected.size() && std::chrono::steady_clock::now() < until; Sleep(kPollMs)) {
      if (Exists(mark_)) opened = ReadBytes(mark_);
    }
    EXPECT_EQ(opened, expected);
  }
  std::string Now() const { return Exists(mark_) ? ReadBytes(mark_) : std::string(); }

 private:
  std::wstring mark_;
  AddressesOpenWith opener_;
};

// Each click on the link asks the shell anew to open its text; a click on the version line does
// nothing; the window stays open.
// A click of the left button in the top-left corner of a control, as the mouse gives it.
void ClickAt(HWND control) {
  const LPARAM at = MAKELPARAM(2, 2);
  if (!PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, at) || !PostMessageW(control, WM_LBUTTONUP, 0, at)) {
    throw HarnessError(L"clicking " + ClassOf(control));
  }
}

class AboutAndManualTest : public MorvenTest {
 protected:
  // Starts the program without files: the settings file is good, so the settings window comes.
  void StartSettings() {
    child_ = Drop({});
    settings_window_ = WaitForWindow(*child_, L"MORVEN_Form1");
  }

  HWND Button(int left, int top) {
    std::vector<ChildControl> controls = ChildControls(settings_window_);
    const ChildControl* button = At(controls, left, top, GetDpiForWindow(settings_window_));
    if (button == nullptr) throw HarnessError(L"no button in the settings window at the designed place");
    return button->hwnd;
  }
  HWND About() { return Button(3165, 180); }
  HWND Manual() { return Button(3165, 555); }
  HWND Cancel() { return Button(2835, 3975); }

  // Clicks About and waits for the About window; checks it against its definition and returns
  // its OK button.
  HWND OpenAbout() {
    Click(About());
    HWND about = WaitForWindow(*child_, L"MORVEN_Form2");
    about_ = about;
    return ExpectDesignedAboutWindow(about);
  }

  HWND ExpectDesignedAboutWindow(HWND about) {
    UINT dpi = GetDpiForWindow(about);
    EXPECT_NE(dpi, 0u);
    RECT client{}, outer{};
    GetClientRect(about, &client);
    GetWindowRect(about, &outer);
    EXPECT_EQ(client.right, Pixels(4080, dpi)) << "client width";
    EXPECT_EQ(client.bottom, Pixels(1800, dpi)) << "client height";

    auto style = static_cast<DWORD>(GetWindowLongPtrW(about, GWL_STYLE));
    auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(about, GWL_EXSTYLE));
    EXPECT_TRUE(style & WS_DLGFRAME) << "a dialog frame";
    EXPECT_NE(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION)) << "no title bar";
    EXPECT_FALSE(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) << "no control menu or buttons";
    EXPECT_FALSE(style & WS_THICKFRAME) << "not resizable";
    EXPECT_FALSE(exStyle & WS_EX_APPWINDOW);
    EXPECT_TRUE((exStyle & WS_EX_TOOLWINDOW) || GetWindow(about, GW_OWNER) != nullptr) << "not in the taskbar";
    wchar_t caption[64] = {};
    InternalGetWindowText(about, caption, 64);
    EXPECT_STREQ(caption, L"");

    // Centred on the whole screen, each half dropping its remainder.
    int left = Twips(GetSystemMetrics(SM_CXSCREEN), dpi) / 2 - Twips(outer.right - outer.left, dpi) / 2;
    int top = Twips(GetSystemMetrics(SM_CYSCREEN), dpi) / 2 - Twips(outer.bottom - outer.top, dpi) / 2;
    EXPECT_LT(std::abs(Twips(outer.left, dpi) - left), Twips(1, dpi)) << "left " << outer.left;
    EXPECT_LT(std::abs(Twips(outer.top, dpi) - top), Twips(1, dpi)) << "top " << outer.top;

    // The windowed controls, front to back: OK, the icon, then the labels 3, 4, 2, 1, 0.
    std::vector<ChildControl> controls = ChildControls(about);
    std::size_t z[7] = {};
    const ChildControl* ok = At(controls, 3045, 150, dpi, &z[0]);
    const ChildControl* icon = At(controls, 150, 180, dpi, &z[1]);
    const ChildControl* version = At(controls, 150, 720, dpi, &z[2]);
    const ChildControl* rights = At(controls, 150, 1185, dpi, &z[3]);
    const ChildControl* conversion = At(controls, 735, 450, dpi, &z[4]);
    const ChildControl* product = At(controls, 735, 180, dpi, &z[5]);
    const ChildControl* link = At(controls, 600, 1425, dpi, &z[6]);
    if (!(ok && icon && version && rights && conversion && product && link)) {
      ADD_FAILURE() << "a control is missing from its place: OK " << ok << ", Img1 " << icon << ", L1(3) " << version
                    << ", L1(4) " << rights << ", L1(2) " << conversion << ", L1(1) " << product << ", L1(0) " << link;
      return nullptr;
    }
    EXPECT_EQ(controls.size(), 7u) << "only these are windows; the rule is painted";
    EXPECT_TRUE(std::is_sorted(std::begin(z), std::end(z))) << "front to back as designed";

    EXPECT_EQ(TextOf(ok->hwnd), L"OK");
    EXPECT_EQ(ok->style & BS_TYPEMASK, static_cast<DWORD>(BS_DEFPUSHBUTTON)) << "the default button";
    ExpectBounds(*ok, 3045, 150, 885, 345, dpi);
    EXPECT_EQ(FocusOf(about), ok->hwnd) << "the focus is on OK";
    for (const ChildControl& control : controls) {
      EXPECT_EQ((control.style & WS_TABSTOP) != 0, control.hwnd == ok->hwnd || control.hwnd == link->hwnd)
          << Utf8(ClassOf(control.hwnd)) << " at " << Show(control.bounds) << ": only OK and the link take the focus";
    }

    EXPECT_EQ(icon->style & SS_TYPEMASK, static_cast<DWORD>(SS_ICON));
    EXPECT_NE(Ask(icon->hwnd, STM_GETICON, 0, 0), 0) << "Img1 shows the icon";
    EXPECT_EQ(icon->bounds.right - icon->bounds.left, MulDiv(32, static_cast<int>(dpi), 96)) << "at its own size";

    // The designed form, with the version that the program file's properties show.
    const std::wstring line = TextOf(version->hwnd);
    std::wsmatch parts;
    EXPECT_TRUE(std::regex_match(line, parts, std::wregex(LR"(Version ([0-9.]+) \[\d{4}/\d{2}/\d{2}\])")))
        << "the version line reads \"" << Utf8(line) << "\"";
    const std::wstring resource = ProductVersionOf(exe_);
    EXPECT_FALSE(resource.empty()) << "no version resource in " << Utf8(exe_);
    EXPECT_EQ(parts.size() > 1 ? parts[1].str() : L"", resource) << "the About window and the file's properties differ";
    EXPECT_EQ(version->style & SS_TYPEMASK, static_cast<DWORD>(SS_CENTER));
    ExpectBounds(*version, 150, 720, 3780, 225, dpi);
    EXPECT_EQ(TextOf(rights->hwnd), kRights);
    EXPECT_EQ(rights->style & SS_TYPEMASK, static_cast<DWORD>(SS_CENTER));
    ExpectBounds(*rights, 150, 1185, 3780, 255, dpi);
    EXPECT_EQ(TextOf(conversion->hwnd), L"六角大王 → 3D Studio MAX");
    EXPECT_EQ(TextOf(product->hwnd), L"MORVEN");
    EXPECT_EQ(TextOf(link->hwnd), kAddress);
    // Sized to their texts: the product name's 12 points stand taller than the 9 points below it.
    auto height = [](const ChildControl* c) { return c->bounds.bottom - c->bounds.top; };
    EXPECT_GT(height(product), height(conversion));
    EXPECT_GT(link->bounds.right - link->bounds.left, 0);
    // The pointer the window sets over a control, as the mouse passing over it would have it.
    auto pointerOver = [&](HWND control) {
      Ask(about, WM_SETCURSOR, reinterpret_cast<WPARAM>(control), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      CURSORINFO info{};
      info.cbSize = sizeof info;
      return GetCursorInfo(&info) ? info.hCursor : nullptr;
    };
    link_ = link->hwnd;
    version_ = version->hwnd;
    HCURSOR overLink = pointerOver(link->hwnd);
    HCURSOR overVersion = pointerOver(version->hwnd);
    EXPECT_NE(overLink, nullptr);
    EXPECT_NE(overLink, overVersion) << "the pointing hand over the link, the arrow elsewhere";
    return ok->hwnd;
  }

  // The settings window waits under the About window, which stays over it even when the
  // settings window is brought to the top (as its taskbar button does).
  void ExpectAboutOverSettings() {
    EXPECT_FALSE(IsWindowEnabled(settings_window_)) << "the settings window waits";
    SetWindowPos(settings_window_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Top-level windows come in z-order, the topmost first.
    std::vector<WindowInfo> windows = TopWindows(child_->Id());
    auto about = std::find_if(windows.begin(), windows.end(), [&](const WindowInfo& w) { return w.hwnd == about_; });
    auto settings =
        std::find_if(windows.begin(), windows.end(), [&](const WindowInfo& w) { return w.hwnd == settings_window_; });
    EXPECT_LT(about - windows.begin(), settings - windows.begin()) << "the About window fell behind: " << Utf8(Describe(windows));
  }

  void CloseAbout(HWND ok, const char* how) {
    SCOPED_TRACE(how);
    ExpectAboutOverSettings();
    if (std::string(how) == "Enter") {
      PressKey(ok, VK_RETURN);
    } else if (std::string(how) == "Esc") {
      PressKey(ok, VK_ESCAPE);
    } else {
      Click(ok);
    }
    WaitUntilGone(about_);
    EXPECT_TRUE(IsWindowEnabled(settings_window_)) << "the settings window carries on";
    EXPECT_TRUE(IsWindowVisible(settings_window_));
  }

  // Cancel ends the program without saving anything.
  void EndWithCancel() {
    Click(Cancel());
    EXPECT_EQ(child_->WaitForExit(), 0u);
  }

  std::unique_ptr<Child> child_;
  HWND settings_window_ = nullptr;
  HWND about_ = nullptr;
  HWND link_ = nullptr;     // L1(0)
  HWND version_ = nullptr;  // L1(3)
};

class AboutWindowTest : public AboutAndManualTest, public ::testing::WithParamInterface<const char*> {};

// Each showing is a fresh window, drawn as designed; the settings window goes on after it.
TEST_P(AboutWindowTest, ClosesAndOpensAgain) {
  StartSettings();
  HWND ok = OpenAbout();
  ASSERT_NE(ok, nullptr);
  CloseAbout(ok, GetParam());

  ok = OpenAbout();
  ASSERT_NE(ok, nullptr);
  CloseAbout(ok, "OK");
  EndWithCancel();
  ExpectNoLeftovers();
}

INSTANTIATE_TEST_SUITE_P(Presses, AboutWindowTest, ::testing::Values("OK", "Enter", "Esc"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

using AboutLinkTest = AboutAndManualTest;

TEST_F(AboutLinkTest, OpensTheAddressOnEveryClick) {
  OpeningsCounted openings(scratch_->Path());
  StartSettings();
  HWND ok = OpenAbout();
  ASSERT_NE(ok, nullptr);

  // One opening at a time: two at once would write the mark at once.
  const std::string once = "https://morven.example/\r\n";
  ClickAt(version_);
  Sleep(1000);  // time for an opening, which must not come
  EXPECT_EQ(openings.Now(), "") << "a click on the version line opened something";
  ClickAt(link_);
  openings.Await(once);
  ClickAt(link_);
  openings.Await(once + once);
  Sleep(500);  // time for a third opening, which must not come
  EXPECT_EQ(openings.Now(), once + once);
  EXPECT_TRUE(IsWindowVisible(about_)) << "the About window stays open";
  EXPECT_EQ(TextOf(link_), kAddress);
  CloseAbout(ok, "OK");
  EndWithCancel();
}

// The keyboard reaches the link with Tab, and Enter and Space open it, as a click does, Enter
// without pressing OK as well; Tab goes on to OK, and Enter there closes the window.
TEST_F(AboutLinkTest, TabReachesTheLinkAndEnterAndSpaceOpenIt) {
  OpeningsCounted openings(scratch_->Path());
  StartSettings();
  HWND ok = OpenAbout();
  ASSERT_NE(ok, nullptr);

  PressKey(ok, VK_TAB);
  Until([&] { return FocusOf(about_) == link_; }, L"the focus on the link");
  const std::string once = "https://morven.example/\r\n";
  PressKey(link_, VK_RETURN);
  openings.Await(once);
  PressKey(link_, VK_SPACE);
  openings.Await(once + once);
  Sleep(500);  // time for a third opening, which must not come
  EXPECT_EQ(openings.Now(), once + once);
  EXPECT_TRUE(IsWindowVisible(about_)) << "the About window stays open";

  PressKey(link_, VK_TAB);
  Until([&] { return FocusOf(about_) == ok; }, L"the focus back on OK");
  CloseAbout(ok, "Enter");
  EndWithCancel();
}

// With nothing that can open the address, the failure is said once and the window stays open.
TEST_F(AboutLinkTest, AnAddressNothingOpensIsReported) {
  AddressesOpenWith opener(L"C:\\nowhere\\nothing.exe \"%1\"");
  StartSettings();
  HWND ok = OpenAbout();
  ASSERT_NE(ok, nullptr);

  ClickAt(link_);
  MessageBoxView box = WaitForMessageBox(*child_);
  ExpectBox(box, L"実行に失敗しました。", MB_ICONHAND, L"MORVEN");
  Answer(box, IDOK);

  EXPECT_TRUE(IsWindowVisible(about_)) << "the About window stays open";
  CloseAbout(ok, "Esc");
  EndWithCancel();
  ExpectNoLeftovers();
}

using ManualTest = AboutAndManualTest;

TEST_F(ManualTest, MissingIsReportedOnTwoLinesAndTheSettingsWindowCarriesOn) {
  TextFilesOpen textFiles;
  StartSettings();
  for (int click = 0; click < 2; ++click) {
    Click(Manual());
    MessageBoxView box = WaitForMessageBox(*child_);
    ExpectBox(box, L"実行に失敗しました。\r\nMORVEN.TXT が見つかりません。", MB_ICONHAND, L"MORVEN");
    Answer(box, IDOK);
  }
  HWND ok = OpenAbout();
  ASSERT_NE(ok, nullptr);
  CloseAbout(ok, "OK");
  EndWithCancel();
  ExpectNoLeftovers();
}

// Where nothing is associated with .txt (as in Wine's own set-up), the manual opens in the text
// editor all the same, and no message says that it is missing.
TEST_F(ManualTest, WithNothingAssociatedTheTextEditorOpensIt) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L".txt", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    RegCloseKey(key);
    GTEST_SKIP() << "this Wine associates .txt with a program";
  }
  const std::wstring manual = program_ + L"\\MORVEN.TXT";
  WriteBytes(manual, "MORVEN manual, nothing associated\r\n");
  StartSettings();
  Click(Manual());
  ExpectOpenedElsewhereAndClose(*child_, L"MORVEN.TXT", L"MORVEN manual, nothing associated");
  for (const WindowInfo& window : TopWindows(child_->Id())) {
    EXPECT_FALSE(window.visible && window.className == L"#32770") << "a message: " << Utf8(TextOf(window.hwnd));
  }
  EndWithCancel();
  ASSERT_TRUE(DeleteFileW(manual.c_str()));
  ExpectNoLeftovers();
}

// The shell opens the manual with the program associated with it, wherever the program folder
// is: the path reaches it whole, characters outside code page 932 included, and at a drive root
// with the doubled backslash.
class ManualOpens : public AboutAndManualTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ManualOpens, WithoutAMessage) {
  const std::string where = GetParam();
  const std::wstring built = WindowsPath(_wgetenv(L"MORVEN_EXE"));
  std::unique_ptr<RootInstallation> root;
  std::wstring manual;
  if (where == "DriveRoot") {
    root = std::make_unique<RootInstallation>(built, settings_);
    exe_ = L"C:\\morven.exe";
  } else {
    if (where == "Unicode") {
      program_ = Folder(L"道具 한국어 ㉿");
      exe_ = program_ + L"\\morven.exe";
      CopyInto(built, exe_);
      WriteBytes(program_ + L"\\MORVEN.INI", settings_);
    }
    manual = program_ + L"\\MORVEN.TXT";
    WriteBytes(manual, "MORVEN manual in the folder " + where + "\r\n");
  }
  TextFilesOpen textFiles;
  StartSettings();

  Click(Manual());
  // ASCII, so that it reads the same in any code page the editor may take.
  const std::wstring text = where == "DriveRoot" ? L"MORVEN manual at the drive root"
                                                 : L"MORVEN manual in the folder " + std::wstring(where.begin(), where.end());
  ExpectOpenedElsewhereAndClose(*child_, L"MORVEN.TXT", text);
  for (const WindowInfo& window : TopWindows(child_->Id())) {
    EXPECT_FALSE(window.visible && window.className == L"#32770") << "a message: " << Utf8(TextOf(window.hwnd));
  }
  EndWithCancel();
  if (!manual.empty()) {
    ASSERT_TRUE(DeleteFileW(manual.c_str()));
    ExpectNoLeftovers();
  }
}

INSTANTIATE_TEST_SUITE_P(Places, ManualOpens, ::testing::Values("Folder", "Unicode", "DriveRoot"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace morven::e2e
