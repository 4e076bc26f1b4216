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

}  // namespace
}  // namespace morven::win32::test
