// The hand-over of a drop between two processes: this test process holds an instance name of its
// own and receives while it pumps; a second win32_tests.exe hands paths to it.
#include "tests/win32/win32_test_support.h"

#include <string>
#include <vector>

#include "platform/win32/win32_services.h"

namespace morven::win32::test {
namespace {

using platform::DropAnswer;

TEST(HandOver, TheHolderReceivesFullPathsAndItsAnswerGoesBack) {
  const std::wstring name = L"Local\\MORVEN.HandOverTest." + std::to_wstring(GetCurrentProcessId());
  Win32Services services(name);
  std::vector<std::vector<std::wstring>> received;
  DropAnswer answer = DropAnswer::Taken;
  services.ReceiveDrops([&](const std::vector<std::wstring>& paths) {
    received.push_back(paths);
    return answer;
  });
  ASSERT_FALSE(services.OtherInstanceRunning());

  // The second process starts in this one's current folder.
  wchar_t current[MAX_PATH] = {};
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, current), 0u);
  const std::wstring here = std::wstring(current).back() == L'\\' ? current : std::wstring(current) + L"\\";
  struct Case {
    const char* what;
    std::vector<std::wstring> paths;
    DropAnswer answer;
    std::vector<std::wstring> received;
  };
  const std::vector<std::wstring> japanese = {L"C:\\データ\\六角 大王\\ﾓﾃﾞﾙ(修正).dxf", L"D:\\b.DXF"};
  const Case cases[] = {
      {"Japanese, blanks, two paths", japanese, DropAnswer::Taken, japanese},
      {"no paths", {}, DropAnswer::Taken, {}},
      {"the settings window is open", {L"C:\\a.dxf"}, DropAnswer::SettingsOpen, {L"C:\\a.dxf"}},
      {"relative paths: completed from the sender's folder", {L"REL.DXF", L"sub\\..\\B.DXF"}, DropAnswer::Taken,
       {here + L"REL.DXF", here + L"B.DXF"}},
      {"the receiver refuses", {L"C:\\a.dxf"}, DropAnswer::Refused, {L"C:\\a.dxf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    received.clear();
    answer = c.answer;
    std::wstring arguments = std::wstring(kHandOver) + L" " + name;
    for (const std::wstring& path : c.paths) arguments += L" " + Quoted(path);
    EXPECT_EQ(RunSelf(arguments, true), 10 + static_cast<long>(c.answer));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], c.received);
  }
}

// A receiver that is set but whose process does not hold the name answers nothing: a start that
// lost the race for the instance is never handed a drop.
TEST(HandOver, OnlyTheHolderAnswers) {
  const std::wstring name = L"Local\\MORVEN.HandOverTest.NotHeld." + std::to_wstring(GetCurrentProcessId());
  // The name is taken through a handle of the test's own, not by the services: their window
  // exists, but they don't hold the instance.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  Win32Services services(name);
  int received = 0;
  services.ReceiveDrops([&](const std::vector<std::wstring>&) {
    ++received;
    return DropAnswer::Taken;
  });
  EXPECT_TRUE(services.OtherInstanceRunning());
  // The probe finds this process's window, which does not answer, and gives up after its wait.
  EXPECT_EQ(RunSelf(std::wstring(kHandOver) + L" " + name + L" C:\\a.dxf", true),
            10 + static_cast<long>(DropAnswer::NoInstance));
  EXPECT_EQ(received, 0);
  CloseHandle(mutex);
}

// A start that found the instance held lets go of the name at once: when the holder ends without
// a word, the next test finds the name free and this start takes the instance itself, at once,
// instead of finding its own handle still naming it.
TEST(HandOver, AStartThatFoundTheNameHeldTakesItOnceTheHolderEnds) {
  const std::wstring name = L"Local\\MORVEN.HandOverTest.Holder." + std::to_wstring(GetCurrentProcessId());
  std::wstring line = Quoted(SelfPath()) + L" " + kHold + L" " + name + L" 1500";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION holder{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &holder));
  CloseHandle(holder.hThread);
  const auto held = [&name] {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    if (mutex != nullptr) CloseHandle(mutex);
    return mutex != nullptr;
  };
  for (int i = 0; i < 200 && !held(); ++i) Sleep(10);
  Win32Services services(name);
  // Asked twice while the holder runs, as the hand-over asks again after each try.
  EXPECT_TRUE(services.OtherInstanceRunning());
  EXPECT_TRUE(services.OtherInstanceRunning());
  ASSERT_EQ(WaitForSingleObject(holder.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(holder.hProcess, &code);
  CloseHandle(holder.hProcess);
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(held());
  EXPECT_FALSE(services.OtherInstanceRunning());
  // Now this process holds it: a later start finds it running.
  EXPECT_EQ(RunSelf(std::wstring(kInstanceProbe) + L" " + name), 1);
}

}  // namespace
}  // namespace morven::win32::test
