// win32_tests.exe runs the tests, or plays a second process for the tests that need one: the
// instance test, the termination and the command line a started program receives.
#include "tests/win32/win32_test_support.h"

#include <cwchar>
#include <string>
#include <vector>

#include "platform/win32/win32_services.h"

namespace {

int ReportArguments(const std::wstring& file) {
  morven::win32::Win32Services services;
  const std::wstring text = services.CommandLineArguments();
  // Written beside the report and renamed, so the waiting test never reads half of it.
  const std::wstring part = file + L".part";
  HANDLE handle = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 2;
  DWORD put = 0;
  const DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  const bool ok = WriteFile(handle, text.data(), size, &put, nullptr) && put == size;
  CloseHandle(handle);
  return ok && MoveFileW(part.c_str(), file.c_str()) ? 0 : 2;
}

[[noreturn]] void Terminate() {
  morven::win32::Win32Services services;
  services.Terminate();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace morven::win32::test;
  if (argc >= 3 && std::wcscmp(argv[1], kInstanceProbe) == 0) {
    morven::win32::Win32Services services(argv[2]);
    return services.OtherInstanceRunning() ? 1 : 0;
  }
  if (argc >= 2 && std::wcscmp(argv[1], kTerminate) == 0) Terminate();
  if (argc >= 3 && std::wcscmp(argv[1], kHandOver) == 0) {
    morven::win32::Win32Services services(argv[2]);
    if (!services.OtherInstanceRunning()) return 9;
    return 10 + static_cast<int>(services.HandOverDrop(std::vector<std::wstring>(argv + 3, argv + argc)));
  }
  if (argc >= 3 && std::wcscmp(argv[1], kReport) == 0) return ReportArguments(argv[2]);
  if (argc >= 4 && std::wcscmp(argv[1], kHold) == 0) {
    morven::win32::Win32Services services(argv[2]);
    if (services.OtherInstanceRunning()) return 1;
    Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
    return 0;
  }

  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
