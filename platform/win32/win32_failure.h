// Turning a failed Win32 call into the program's Failure, keeping the error number.
#pragma once

#include <windows.h>

#include <string>

#include "core/failure.h"

namespace morven::win32 {

// A call that failed without setting an error number still fails, as an invalid parameter.
[[noreturn]] inline void ThrowError(DWORD error, const std::wstring& operation, const std::wstring& path = {}) {
  throw Failure(error != 0 ? error : kErrorInvalidParameter, operation, path);
}

// Reads GetLastError() before anything else runs: the operation is a plain literal, so no string
// is built (and no allocator called) between the failed call and the read.
[[noreturn]] inline void ThrowLastError(const wchar_t* operation, const std::wstring& path = {}) {
  const DWORD error = GetLastError();
  ThrowError(error, operation, path);
}

[[noreturn]] inline void ThrowLastError(const std::wstring& operation, const std::wstring& path = {}) {
  const DWORD error = GetLastError();
  ThrowError(error, operation, path);
}

}  // namespace morven::win32
