// Helpers of the Win32 services tests. They set up and inspect real files with plain Win32 calls,
// never through the services under test, so that a fault there can't hide itself.
#pragma once

#include <windows.h>
#undef CopyFile
#undef DeleteFile

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/failure.h"
#include "tests/support/failure_number.h"

namespace morven::win32::test {

// Child modes of win32_tests.exe (handled in main.cpp before the tests run).
inline constexpr wchar_t kInstanceProbe[] = L"--instance-probe";  // --instance-probe NAME: exit code 1
                                                                   // when another instance holds NAME
inline constexpr wchar_t kTerminate[] = L"--terminate";            // ends through Terminate
inline constexpr wchar_t kHandOver[] = L"--hand-over";  // --hand-over NAME PATH...: hands the paths to
                                                        // NAME's holder; exit code 10 + the answer
inline constexpr wchar_t kReport[] = L"--report";                  // --report FILE ...: writes its arguments
inline constexpr wchar_t kHold[] = L"--hold";  // --hold NAME MS: claims NAME, pumps nothing for MS ms and
                                               // ends without a word; exit code 1 when it wasn't free

inline std::wstring SelfPath() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

inline std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// Runs win32_tests.exe with arguments and waits for it; its exit code, or -1 when it didn't end.
// With pumping, this thread's messages are dispatched meanwhile (a window of this process must
// answer the other one).
inline long RunSelf(const std::wstring& arguments, bool pumping = false) {
  std::wstring line = Quoted(SelfPath()) + L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
    return -1;
  }
  CloseHandle(process.hThread);
  const ULONGLONG deadline = GetTickCount64() + 60000;
  bool ended = false;
  while (!ended && GetTickCount64() < deadline) {
    if (!pumping) {
      ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
      break;
    }
    ended = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 100, QS_ALLINPUT) == WAIT_OBJECT_0;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  DWORD code = STILL_ACTIVE;
  if (ended) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    TerminateProcess(process.hProcess, 99);
    code = static_cast<DWORD>(-1);
  }
  CloseHandle(process.hProcess);
  return static_cast<long>(code);
}

// A full path in the \\?\ form, so the helpers reach paths of any length.
inline std::wstring Raw(const std::wstring& path) {
  return path.size() > 2 && path[1] == L':' ? L"\\\\?\\" + path : path;
}

inline bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Waits for a file that another process writes; false when it doesn't come.
inline bool AwaitFile(const std::wstring& path) {
  for (int i = 0; i < 600 && !Exists(path); ++i) Sleep(50);
  return Exists(path);
}

inline void WriteRaw(const std::wstring& path, const std::string& bytes, DWORD attributes = 0) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "create " << GetLastError();
  DWORD put = 0;
  const BOOL written = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(file);
  ASSERT_TRUE(written && put == bytes.size());
  if (attributes != 0) {
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), attributes));
  }
}

// Sharing delete too: Wine's MoveFileW holds the file it has just renamed open for deletion for a
// moment, and a reader that refuses to share that fails while a waiting test already sees the name.
inline std::string ReadRaw(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char block[65536];
  DWORD got = 0;
  while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0) bytes.append(block, got);
  CloseHandle(file);
  return bytes;
}

inline void MakeFolder(const std::wstring& path, DWORD attributes = 0) {
  ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << "mkdir " << GetLastError();
  if (attributes != 0) {
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), attributes));
  }
}

// Every entry of a folder, hidden ones included, sorted.
inline std::vector<std::wstring> Entries(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(Raw(folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

inline void RemoveTree(const std::wstring& path) {
  const std::wstring raw = Raw(path);
  const DWORD attributes = GetFileAttributesW(raw.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  SetFileAttributesW(raw.c_str(), FILE_ATTRIBUTE_NORMAL);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    DeleteFileW(raw.c_str());
    return;
  }
  for (const std::wstring& name : Entries(path)) RemoveTree(path + L"\\" + name);
  RemoveDirectoryW(raw.c_str());
}

using morven::test::FailureNumber;

// A fresh folder under the temporary folder for each test, removed with all it holds.
class ScratchTest : public ::testing::Test {
 public:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    ASSERT_GT(length, 0u);
    static unsigned counter = 0;
    dir_ = std::wstring(temp, length) + L"morven-w32-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter);
    RemoveTree(dir_);
    MakeFolder(dir_);
  }
  // A program that a test started may still be ending with its current folder in here.
  void TearDown() override {
    for (int i = 0; i < 100 && Exists(dir_); ++i) {
      if (i > 0) Sleep(50);
      RemoveTree(dir_);
    }
    EXPECT_FALSE(Exists(dir_)) << "scratch folder left behind";
  }

  std::wstring At(const std::wstring& name) const { return dir_ + L"\\" + name; }

  std::wstring dir_;
};

}  // namespace morven::win32::test
