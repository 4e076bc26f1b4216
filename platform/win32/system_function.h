// A function of a system DLL that the program does not import: Wine's loader takes an import (and
// the imports of the system's own DLLs that the program imports) from the program's folder before
// the system folder, whatever the program asks; a DLL loaded here comes from the system folder.
#pragma once

#include <windows.h>

namespace morven::win32 {

// The function name of the DLL dll in the system folder, or nullptr. Kept loaded for the process.
template <class Function>
Function SystemFunction(const wchar_t* dll, const char* name) {
  HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace morven::win32
