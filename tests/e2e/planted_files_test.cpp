// Files planted where the program looks, under the real program: programs and DLLs of well-known
// names beside a portable copy and in the dropped files' folder are never run, and a link at the
// temporary file's name is never followed. Also paths past MAX_PATH, which such a copy meets.
#include <gtest/gtest.h>

#include "tests/e2e/dxf_files.h"
#include "tests/e2e/morven_fixture.h"
#include "tests/support/designed_messages.h"

namespace morven::e2e {
namespace {

std::wstring EnvironmentPath(const wchar_t* name) {
  wchar_t value[2048];
  const DWORD length = GetEnvironmentVariableW(name, value, 2048);
  return length > 0 && length < 2048 ? WindowsPath(std::wstring(value, length)) : std::wstring();
}

// The Unix path of a Windows one, as Wine maps it.
std::string UnixPath(const std::wstring& path) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  static const auto toUnix =
      reinterpret_cast<ToUnix>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (toUnix == nullptr) throw HarnessError(L"not under Wine: no Unix paths");
  char* unix = toUnix(path.c_str());
  if (unix == nullptr) throw HarnessError(L"no Unix path for " + path);
  std::string text = unix;
  HeapFree(GetProcessHeap(), 0, unix);
  return text;
}

// A command of the system's own shell: Wine starts Unix programs, and a Windows program under Wine
// can make no link itself.
void UnixShell(const std::string& script, const std::wstring& mark) {
  const std::wstring done = mark + L".done";
  const std::string whole = script + " && touch '" + UnixPath(done) + "'";
  std::wstring command = L"/bin/sh -c \"";
  for (const char c : whole) command.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  command += L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    throw HarnessError(L"can't start /bin/sh for " + mark);
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  // The handle of a Unix process says nothing of its end: the mark it leaves does.
  Until([&] { return Exists(done); }, L"the shell's work on " + mark);
  DeleteFileW(done.c_str());
}

// A symbolic link, made by ln. Wine shows a link to a file as that file and a dangling one as
// nothing, which is what makes following one easy to miss.
void UnixLink(const std::wstring& target, const std::wstring& link) {
  UnixShell("ln -s '" + UnixPath(target) + "' '" + UnixPath(link) + "'", link);
}

// Removed by rm, as the scratch folder's clean-up can't: it would follow a link to a folder, and
// Wine removes no link as a folder.
void RemoveUnixLink(const std::wstring& link) { UnixShell("rm -f '" + UnixPath(link) + "'", link); }

class PlantedFilesTest : public MorvenTest {
 protected:
  // A run that converts one file and opens its folder: the paths that start programs and load DLLs.
  void OpenOutputFolder() {
    settings_ = "[MORVEN]\r\n2,1,1,1,1,0,\"" + CodePage932(L"(修正)") + "\",\"" + CodePage932(models_) + "\"\r\n";
    WriteBytes(program_ + L"\\MORVEN.INI", settings_);
  }
};

struct LinkCase {
  const char* name;
  bool folder;   // the link names a folder
  bool dangles;  // the link names nothing
};
const LinkCase kLinks[] = {{"a link to a file", false, false},
                           {"a dangling link", false, true},
                           {"a link to a folder", true, false}};

const std::string kNotes = "the user's own notes\r\n";

// A link at morven.tmp in a temporary folder of its own, to a file or folder of the user's (or to
// nothing); removed with its case.
class PlantedLink {
 public:
  PlantedLink(const LinkCase& c, const std::wstring& user, const std::wstring& tempFolder)
      : case_(c), target_(user + L"\\" + (c.folder ? L"folder" : L"notes.txt")), tempFolder_(tempFolder),
        link_(tempFolder + L"\\morven.tmp") {
    if (c.folder) {
      MakeFolder(target_);
      WriteBytes(target_ + L"\\inside.txt", kNotes);
    } else if (!c.dangles) {
      WriteBytes(target_, kNotes);
    }
    UnixLink(target_, link_);
  }
  PlantedLink(const PlantedLink&) = delete;
  PlantedLink& operator=(const PlantedLink&) = delete;
  // The scratch folder passes over what a failed removal leaves.
  ~PlantedLink() {
    try {
      RemoveUnixLink(link_);
    } catch (const std::exception&) {
    }
  }

  const std::wstring& TempFolder() const { return tempFolder_; }
  const std::wstring& Link() const { return link_; }

  // What the link named is as it was, and nothing came to be where it dangled.
  void ExpectTargetUntouched() const {
    if (case_.folder) {
      EXPECT_EQ(ReadFolder(target_).files.size(), 1u);
      EXPECT_EQ(ReadBytes(target_ + L"\\inside.txt"), kNotes);
    } else if (case_.dangles) {
      EXPECT_FALSE(Exists(target_)) << "written through the dangling link";
    } else {
      EXPECT_EQ(ReadBytes(target_), kNotes) << "the link's target was touched";
    }
  }

 private:
  const LinkCase& case_;
  std::wstring target_;
  std::wstring tempFolder_;
  std::wstring link_;
};

std::wstring Tag(const LinkCase& c) { return c.folder ? L"folder" : c.dangles ? L"dangling" : L"file"; }

TEST_F(PlantedFilesTest, ALinkAtTheTemporaryFilesNameIsNeverFollowed) {
  for (const LinkCase& c : kLinks) {
    SCOPED_TRACE(c.name);
    const PlantedLink link(c, Folder(L"user-" + Tag(c)), Folder(L"temp-" + Tag(c)));

    const DxfPair a = ModellerFile("A");
    const std::wstring source = Put(models_, L"A.DXF", a.source);
    DeleteFileW((models_ + L"\\A(修正).DXF").c_str());
    auto child = DropWithTemp({source}, link.TempFolder());
    ExpectReportThenEnd(*child, L"1個のファイルを修正しました。");
    EXPECT_EQ(child->ExitCode(), 0u);
    ExpectSameBytes(L"A(修正).DXF", a.cut, ReadBytes(models_ + L"\\A(修正).DXF"));

    link.ExpectTargetUntouched();
    EXPECT_TRUE(ReadFolder(link.TempFolder()).files.empty()) << "a file is left in the temporary folder";
  }
}

// The fatal path's clean-up removes nothing through the link, and the process ends once its
// message is answered.
TEST_F(PlantedFilesTest, AFailureWithALinkAtTheTemporaryFilesNameEndsTheProcess) {
  for (const LinkCase& c : kLinks) {
    SCOPED_TRACE(c.name);
    const PlantedLink link(c, Folder(L"user-" + Tag(c)), Folder(L"temp-" + Tag(c)));

    auto child = DropWithTemp({models_ + L"\\MISSING.DXF"}, link.TempFolder());
    MessageBoxView fatal = WaitForMessageBox(*child);
    // A folder's name is passed over for one of the program's own beside it.
    const std::wstring named =
        c.folder ? link.TempFolder() + L"\\~morven" + std::to_wstring(child->Id()) + L"-0.morven.tmp.tmp" : link.Link();
    EXPECT_EQ(fatal.text, test::FatalErrorText(named)) << Utf8(fatal.text);
    Answer(fatal, IDOK);
    EXPECT_EQ(child->WaitForExit(std::chrono::milliseconds(10000)), 1u);
    link.ExpectTargetUntouched();
  }
}

// Whether a visible top-level window's title names the folder: Explorer's window on it.
struct TitleSearch {
  std::wstring name;
  HWND found = nullptr;
};

BOOL CALLBACK SearchTitle(HWND hwnd, LPARAM data) {
  auto& search = *reinterpret_cast<TitleSearch*>(data);
  wchar_t title[512] = {};
  GetWindowTextW(hwnd, title, 512);
  if (std::wstring(title).find(search.name) != std::wstring::npos && IsWindowVisible(hwnd)) search.found = hwnd;
  return search.found == nullptr;
}

HWND ExplorerOn(const std::wstring& folder) {
  TitleSearch search{folder.substr(folder.find_last_of(L'\\') + 1)};
  EnumWindows(SearchTitle, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Waits for Explorer's window on folder, then closes it, which ends that Explorer: it would
// otherwise outlive the test and hold the test's output open.
void ExpectExplorerOnThenEnd(const std::wstring& folder) {
  Until([&] { return ExplorerOn(folder) != nullptr; }, L"Explorer on " + folder);
  const HWND explorer = ExplorerOn(folder);
  PostMessageW(explorer, WM_CLOSE, 0, 0);
  WaitUntilGone(explorer);
}

TEST_F(PlantedFilesTest, AnExplorerBesideTheProgramOrTheDroppedFilesIsNeverStarted) {
  const std::wstring probe = EnvironmentPath(L"MORVEN_PROBE_PROGRAM");
  ASSERT_TRUE(Exists(probe)) << "MORVEN_PROBE_PROGRAM names no program";
  OpenOutputFolder();
  for (const std::wstring& folder : {program_, models_}) CopyInto(probe, folder + L"\\explorer.exe");
  const DxfPair a = ModellerFile("A");
  const std::wstring source = Put(models_, L"A.DXF", a.source);
  // As the right-click verb starts it: in the dropped file's folder.
  Child child(exe_, source, models_, {{L"TMP", temp_}, {L"TEMP", temp_}, {L"APPDATA", appData_}});
  ExpectReportThenEnd(child, L"1個のファイルを修正しました。");
  EXPECT_EQ(child.ExitCode(), 0u);
  // Started before the report came.
  for (const std::wstring& folder : {program_, models_}) {
    EXPECT_FALSE(Exists(folder + L"\\explorer.exe.started")) << "the explorer.exe in " << Utf8(folder) << " ran";
  }
  ExpectExplorerOnThenEnd(models_);
}

// The imports, then names that system modules load by name and that planting is known for.
const wchar_t* const kPlantedDlls[] = {
    L"comctl32.dll", L"gdi32.dll",    L"msvcrt.dll",   L"ole32.dll",    L"shcore.dll",   L"shell32.dll",
    L"user32.dll",   L"advapi32.dll", L"version.dll",  L"winmm.dll",    L"uxtheme.dll",  L"dwmapi.dll",
    L"cryptbase.dll", L"cryptsp.dll", L"profapi.dll",  L"propsys.dll",  L"userenv.dll",  L"wtsapi32.dll",
    L"secur32.dll",  L"sspicli.dll",  L"dbghelp.dll",  L"dbgcore.dll",  L"wininet.dll",  L"iphlpapi.dll",
    L"netapi32.dll", L"msimg32.dll",  L"winhttp.dll",  L"windowscodecs.dll", L"textshaping.dll",
    L"edputil.dll",  L"urlmon.dll",   L"srvcli.dll",   L"netutils.dll", L"apphelp.dll",  L"bcrypt.dll",
    L"ntmarta.dll",  L"oleacc.dll",   L"mpr.dll",      L"wldp.dll",     L"shfolder.dll", L"msasn1.dll",
    L"dwrite.dll",   L"imm32.dll",    L"oleaut32.dll", L"shlwapi.dll",  L"combase.dll",  L"rpcrt4.dll",
    L"winspool.drv", L"comdlg32.dll", L"setupapi.dll", L"cfgmgr32.dll", L"msctf.dll",    L"powrprof.dll",
};

TEST_F(PlantedFilesTest, DllsPlantedBesideAPortableCopyAreNeverLoaded) {
  const std::wstring probe = EnvironmentPath(L"MORVEN_PROBE_DLL");
  ASSERT_TRUE(Exists(probe)) << "MORVEN_PROBE_DLL names no DLL";
  OpenOutputFolder();
  for (const wchar_t* name : kPlantedDlls) CopyInto(probe, program_ + L"\\" + name);

  // A conversion with its report and the output folder opened.
  const DxfPair a = ModellerFile("A");
  auto child = Drop({Put(models_, L"A.DXF", a.source)});
  ExpectReportThenEnd(*child, L"1個のファイルを修正しました。");
  EXPECT_EQ(child->ExitCode(), 0u);
  ExpectSameBytes(L"A(修正).DXF", a.cut, ReadBytes(models_ + L"\\A(修正).DXF"));
  ExpectExplorerOnThenEnd(models_);
  // The settings window, closed with ｷｬﾝｾﾙ.
  auto settings = Drop({});
  HWND form = WaitForWindow(*settings, L"MORVEN_Form1");
  PostMessageW(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(settings->WaitForExit(), 0u);

  for (const wchar_t* name : kPlantedDlls) {
    EXPECT_FALSE(Exists(program_ + L"\\" + name + L".loaded")) << Utf8(name) << " beside the program was loaded";
  }
}

// Wine does not hold plain paths to MAX_PATH as Windows does; the program names them in the long
// form itself wherever it opens a file, so that this holds on Windows too.
TEST_F(PlantedFilesTest, SourceAndOutputFoldersPastMaxPathConvert) {
  const std::wstring part(60, L'd');
  std::wstring source = models_, output = scratch_->Path() + L"\\out";
  MakeFolder(output);
  for (int i = 0; i < 5; ++i) {
    source += L"\\" + part + std::to_wstring(i);
    output += L"\\" + part + std::to_wstring(i);
    MakeFolder(L"\\\\?\\" + source);
    MakeFolder(L"\\\\?\\" + output);
  }
  ASSERT_GT(source.size(), 260u);
  ASSERT_GT(output.size(), 260u);
  settings_ = "[MORVEN]\r\n2,0,1,0,1,0,\"" + CodePage932(L"(修正)") + "\",\"" + CodePage932(output) + "\"\r\n";
  WriteBytes(program_ + L"\\MORVEN.INI", settings_);
  const DxfPair a = ModellerFile("A");
  WriteBytes(L"\\\\?\\" + source + L"\\A.DXF", a.source);

  auto child = Drop({source + L"\\A.DXF"});
  ExpectReportThenEnd(*child, L"1個のファイルを修正しました。");
  EXPECT_EQ(child->ExitCode(), 0u);
  ExpectSameBytes(L"A(修正).DXF", a.cut, ReadBytes(L"\\\\?\\" + output + L"\\A(修正).DXF"));
  EXPECT_EQ(ReadBytes(L"\\\\?\\" + source + L"\\A.DXF"), a.source);
}

}  // namespace
}  // namespace morven::e2e
