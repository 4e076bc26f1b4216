#include "tests/e2e/scanner.h"

#include <windows.h>

#include <cstdint>
#include <iterator>
#include <set>
#include <utility>

namespace morven::e2e {
namespace {

using Identity = std::pair<DWORD, std::uint64_t>;

// Asks for no data access, so no share mode refuses it and it disturbs nothing.
bool IdentityOf(const std::wstring& path, Identity& identity) {
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(file, &info) != FALSE;
  CloseHandle(file);
  identity = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  return ok;
}

// Holds path for holdMs when it can open it; false when another holds it (or it is gone).
bool Hold(const std::wstring& path, unsigned long holdMs, std::set<Identity>& seen) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(file, &info)) {
    seen.insert({info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow});
  }
  Sleep(holdMs);
  CloseHandle(file);
  return true;
}

}  // namespace

int RunScanner(const std::wstring& folder, unsigned long holdMs, const std::wstring& ready) {
  std::set<Identity> seen;
  for (bool first = true;; first = false) {
    // New files that their maker still holds: tried again at once and again, as a scanner that
    // hooks the close gets in right after it.
    std::set<std::wstring> waiting;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        const std::wstring path = folder + L"\\" + data.cFileName;
        Identity identity;
        if (!IdentityOf(path, identity) || seen.count(identity) != 0) continue;
        if (first) {
          seen.insert(identity);
        } else if (!Hold(path, holdMs, seen)) {
          waiting.insert(path);
        }
      } while (FindNextFileW(find, &data));
      FindClose(find);
    }
    if (first) {
      HANDLE signal = CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (signal != INVALID_HANDLE_VALUE) CloseHandle(signal);
    }
    const ULONGLONG until = GetTickCount64() + 200;
    while (!waiting.empty() && GetTickCount64() < until) {
      for (auto it = waiting.begin(); it != waiting.end();) {
        const DWORD attributes = GetFileAttributesW(it->c_str());
        it = attributes == INVALID_FILE_ATTRIBUTES || Hold(*it, holdMs, seen) ? waiting.erase(it) : std::next(it);
      }
    }
    if (waiting.empty()) Sleep(1);
  }
}

}  // namespace morven::e2e
