// Turning a failed Win32 call into the program's Failure, keeping the error number.
#pragma once

#include <windows.h>

#include <string>

#include "core/failure.h"

namespace morven::win32 {

[[noreturn]] inline void ThrowLastError(const std::wstring& operation, const std::wstring& path = {}) {
  DWORD error = GetLastError();
  throw Failure(error != 0 ? error : kErrorInvalidParameter, operation, path);
}

}  // namespace morven::win32
