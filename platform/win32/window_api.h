// <windows.h> for the window system and its peers. Some of its macros carry the names of the
// program's own operations (WindowSystem::MessageBox and Yield, Services::CopyFile and DeleteFile):
// they are removed here, and this code calls the wide-character functions by their full names.
#pragma once

#include <windows.h>

#undef MessageBox
#undef Yield
#undef CopyFile
#undef DeleteFile

namespace morven::win32 {

// Registers, once per process, a plain class for windows that are never shown (an owner, a
// message window). A failed registration shows when the window is created.
inline void RegisterPlainClass(HINSTANCE module, const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (GetClassInfoExW(module, name, &wc)) return;
  wc = WNDCLASSEXW{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = procedure;
  wc.hInstance = module;
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

}  // namespace morven::win32
