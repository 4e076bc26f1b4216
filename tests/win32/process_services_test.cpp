// The process services (command line, instance test, folders, environment, starting and ending
// programs), the drives and folders of the two lists, code page 932, the shell and the random
// numbers.
#include <array>
#include <cwctype>

#include "platform/win32/win32_services.h"
#include "tests/win32/win32_test_support.h"

namespace morven::win32::test {
namespace {

// Puts the process's current folder back, so the scratch folder can be removed.
class CurrentFolderScope {
 public:
  CurrentFolderScope() {
    wchar_t folder[32768];
    saved_.assign(folder, GetCurrentDirectoryW(32768, folder));
  }
  CurrentFolderScope(const CurrentFolderScope&) = delete;
  CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;
  ~CurrentFolderScope() { SetCurrentDirectoryW(saved_.c_str()); }

 private:
  std::wstring saved_;
};

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

TEST(ProgramFolder, EndsInABackslashOnlyAtADriveRoot) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"C:\\morven.exe", L"C:\\"},
      {L"C:\\Tools\\MORVEN\\morven.exe", L"C:\\Tools\\MORVEN"},
      {L"D:\\六角\\morven.exe", L"D:\\六角"},
      {L"\\\\server\\share\\morven.exe", L"\\\\server\\share"},
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(ProgramFolderOf(path), folder);

  Win32Services services;
  const std::wstring folder = services.ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), L'\\');
  EXPECT_TRUE(Exists(folder + L"\\win32_tests.exe")) << testing::PrintToString(folder);
}

using Folders = ScratchTest;

TEST_F(Folders, CurrentFolderHasTheProgramFoldersForm) {
  CurrentFolderScope restore;
  Win32Services services;
  ASSERT_TRUE(SetCurrentDirectoryW((dir_ + L"\\").c_str()));
  EXPECT_EQ(Upper(services.CurrentFolder()), Upper(dir_));
  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\"));
  EXPECT_EQ(Upper(services.CurrentFolder()), L"C:\\");
}

TEST(Environment, GivesTheTextOrNothing) {
  Win32Services services;
  const std::wstring name = L"MORVEN_TEST_VARIABLE";
  const std::wstring values[] = {L"C:\\TEMP\\", L"C:\\一時\\ﾌｫﾙﾀﾞ", std::wstring(1000, L'v') + L"end"};
  for (const std::wstring& value : values) {
    ASSERT_TRUE(SetEnvironmentVariableW(name.c_str(), value.c_str()));
    EXPECT_EQ(services.Environment(name), value);
  }
  ASSERT_TRUE(SetEnvironmentVariableW(name.c_str(), L""));
  EXPECT_EQ(services.Environment(name), L"");
  ASSERT_TRUE(SetEnvironmentVariableW(name.c_str(), nullptr));
  EXPECT_EQ(services.Environment(name), L"");
}

TEST(Instance, ASecondProcessSeesTheFirst) {
  // A name of this test's own, so that a MORVEN running in the same session doesn't count.
  const std::wstring name = L"Local\\MORVEN.InstanceTest." + std::to_wstring(GetCurrentProcessId());
  const std::wstring probe = std::wstring(kInstanceProbe) + L" " + name;
  // Nothing has claimed the name yet: a probe process finds no other.
  EXPECT_EQ(RunSelf(probe), 0);
  {
    Win32Services services(name);
    EXPECT_FALSE(services.OtherInstanceRunning());
    EXPECT_EQ(RunSelf(probe), 1);
    // This process's own claim is not another instance.
    EXPECT_FALSE(services.OtherInstanceRunning());
    EXPECT_FALSE(Win32Services(name).OtherInstanceRunning());
  }
  // The claim lasts as long as the process, not as the services object.
  EXPECT_EQ(RunSelf(probe), 1);
}

// A process that has ended, even one whose handle is still held, no longer runs.
TEST(ProcessRunning, IsTrueForThisAndARunningProcessOnly) {
  Win32Services services;
  EXPECT_EQ(services.ProcessId(), GetCurrentProcessId());
  EXPECT_TRUE(services.ProcessRunning(services.ProcessId()));
  std::wstring line = L"cmd.exe /c ping -n 30 127.0.0.1 >nul";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &child));
  CloseHandle(child.hThread);
  EXPECT_TRUE(services.ProcessRunning(child.dwProcessId));
  TerminateProcess(child.hProcess, 1);
  WaitForSingleObject(child.hProcess, 10000);
  EXPECT_FALSE(services.ProcessRunning(child.dwProcessId));
  CloseHandle(child.hProcess);
}

TEST(Terminate, EndsTheProcessAtOnceWithCodeZero) { EXPECT_EQ(RunSelf(kTerminate), 0); }

using Programs = ScratchTest;

TEST_F(Programs, AStartedProgramReceivesAJapaneseCommandLineIntact) {
  Win32Services services;
  MakeFolder(At(L"六角"));
  const std::wstring report = At(L"六角\\報告.txt");
  const std::wstring arguments =
      std::wstring(kReport) + L" " + Quoted(report) + L" C:\\データ\\六角\\ﾓﾃﾞﾙ(修正).dxf \"C:\\My Models\\a.dxf\"";
  services.StartProgram(SelfPath(), arguments);  // returns before the program ends
  ASSERT_TRUE(AwaitFile(report));
  const std::string bytes = ReadRaw(report);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t)), arguments);

  for (const std::wstring& program : {At(L"nothing.exe"), std::wstring(L"C:\\no such folder\\nothing.exe")}) {
    EXPECT_NE(FailureNumber([&] { services.StartProgram(program, L"x"); }), 0u) << testing::PrintToString(program);
  }
}

// A drive letter that names no drive here.
std::wstring UnusedDrive() {
  const DWORD present = GetLogicalDrives();
  for (int letter = 24; letter >= 0; --letter) {
    if ((present & (DWORD{1} << letter)) == 0) return {static_cast<wchar_t>(L'a' + letter), L':'};
  }
  return {};
}

TEST(Drives, AreLowerCaseLettersInOrderAndUnusedOnesFail) {
  Win32Services services;
  const std::vector<std::wstring> drives = services.Drives();
  ASSERT_FALSE(drives.empty());
  EXPECT_NE(std::find(drives.begin(), drives.end(), L"c:"), drives.end());
  for (std::size_t i = 0; i < drives.size(); ++i) {
    ASSERT_EQ(drives[i].size(), 2u);
    EXPECT_TRUE(drives[i][0] >= L'a' && drives[i][0] <= L'z' && drives[i][1] == L':');
    if (i > 0) {
      EXPECT_LT(drives[i - 1], drives[i]);
    }
  }
  EXPECT_EQ(FailureNumber([&] { services.CheckDrive(L"c:"); }), 0u);

  const std::wstring unused = UnusedDrive();
  ASSERT_FALSE(unused.empty());
  EXPECT_NE(FailureNumber([&] { services.CheckDrive(unused); }), 0u);
  EXPECT_NE(FailureNumber([&] { services.FolderOfDrive(unused); }), 0u);
  EXPECT_EQ(services.DriveLabel(unused), L"");
  for (const wchar_t* text : {L"", L"c", L"1:"}) {
    EXPECT_EQ(FailureNumber([&] { services.CheckDrive(text); }), kErrorInvalidDrive);
    EXPECT_EQ(services.DriveLabel(text), L"");
  }
}

using DriveFolders = ScratchTest;

TEST_F(DriveFolders, ABareDriveStandsForItsCurrentFolderElseItsRoot) {
  CurrentFolderScope restore;
  Win32Services services;
  ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));
  const std::wstring here = {static_cast<wchar_t>(std::towlower(dir_[0])), L':'};
  EXPECT_EQ(Upper(services.FolderOfDrive(here)), Upper(dir_));

  // Another drive's current folder is the one the process last used there ("=Z:" and the like).
  const std::wstring program = services.ProgramFolder();
  if (Upper(program.substr(0, 2)) == Upper(here)) GTEST_SKIP() << "no second drive with a known folder";
  const std::wstring other = {static_cast<wchar_t>(std::towlower(program[0])), L':'};
  const std::wstring variable = L"=" + Upper(other);
  ASSERT_TRUE(SetEnvironmentVariableW(variable.c_str(), program.c_str()));
  EXPECT_EQ(Upper(services.FolderOfDrive(other)), Upper(program));
  ASSERT_TRUE(SetEnvironmentVariableW(variable.c_str(), (Upper(other) + L"\\no such folder here").c_str()));
  EXPECT_EQ(services.FolderOfDrive(other), Upper(other) + L"\\");
  SetEnvironmentVariableW(variable.c_str(), nullptr);
}

TEST_F(DriveFolders, SubfoldersAreTheVisibleFoldersByNameIgnoringCase) {
  Win32Services services;
  MakeFolder(At(L"beta"));
  MakeFolder(At(L"Alpha"));
  MakeFolder(At(L"gamma"), FILE_ATTRIBUTE_HIDDEN);
  MakeFolder(At(L"Delta"), FILE_ATTRIBUTE_SYSTEM);
  MakeFolder(At(L"六角"));
  WriteRaw(At(L"aaa.txt"), "x");
  WriteRaw(At(L"Zeta"), "x");
  const std::vector<std::wstring> expected = {L"Alpha", L"beta", L"Delta", L"六角"};
  EXPECT_EQ(services.Subfolders(dir_), expected);
  EXPECT_EQ(services.Subfolders(dir_ + L"\\"), expected);
  EXPECT_EQ(services.Subfolders(At(L"beta")), std::vector<std::wstring>{});
  EXPECT_EQ(FailureNumber([&] { services.Subfolders(At(L"missing")); }), kErrorPathNotFound);

  const std::vector<std::wstring> root = services.Subfolders(L"C:\\");
  EXPECT_FALSE(root.empty());
  EXPECT_EQ(std::count_if(root.begin(), root.end(), [](const std::wstring& n) { return n == L"." || n == L".."; }), 0);
}

TEST(CodePage932, ConvertsBothWaysWhateverTheSystemCodePage) {
  Win32Services services;
  const std::pair<const wchar_t*, std::string> cases[] = {
      {L"(修正)", "\x28\x8F\x43\x90\xB3\x29"},
      {L"ﾌｧｲﾙのﾁｪｯｸ中...", "\xCC\xA7\xB2\xD9\x82\xCC\xC1\xAA\xAF\xB8\x92\x86..."},
      {L"C:\\DATA\\A.DXF", "C:\\DATA\\A.DXF"},
      {L"", ""},
  };
  for (const auto& [text, bytes] : cases) {
    EXPECT_EQ(services.ToCodePage932(text), bytes) << testing::PrintToString(std::wstring(text));
    EXPECT_EQ(services.FromCodePage932(bytes), text);
  }
  // No look-alikes: what the code page lacks becomes "?".
  EXPECT_EQ(services.ToCodePage932(L"caf\u00e9 \uD55C\u0416"), "caf? ?\x84\x47");
}

using Shell = ScratchTest;

TEST_F(Shell, OpenReportsTheShellsResult) {
  Win32Services services;
  EXPECT_LE(services.ShellOpen(At(L"MORVEN.TXT")), 32);

  // A batch file opens by running; it leaves a mark to show that it ran.
  const std::wstring mark = At(L"ran.txt");
  WriteRaw(At(L"open.bat"), "@echo ran> \"" + services.ToCodePage932(mark) + "\"\r\n");
  EXPECT_GT(services.ShellOpen(At(L"open.bat")), 32);
  EXPECT_TRUE(AwaitFile(mark));
}

TEST(Random, IsAFixedUniformSequenceInTheUnitInterval) {
  Win32Services first;
  Win32Services second;
  std::array<int, 10> buckets{};
  for (int i = 0; i < 10000; ++i) {
    const double value = first.Random();
    ASSERT_GE(value, 0.0);
    ASSERT_LT(value, 1.0);
    ASSERT_EQ(second.Random(), value) << "draw " << i;  // the same start in every run
    ++buckets[static_cast<std::size_t>(value * 10)];
  }
  for (int count : buckets) {
    EXPECT_GT(count, 900);
    EXPECT_LT(count, 1100);
  }
}

}  // namespace
}  // namespace morven::win32::test
