// morven.exe: the Win32 services and window system, then the program. RunProgram ends the process
// itself (ExitProcess, with the exit code of the run's outcome): it does not return here.
#include "platform/win32/window_api.h"

#include <commctrl.h>

#include "app/resource.h"
#include "batch/program.h"
#include "platform/win32/win32_services.h"
#include "platform/win32/window_system.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // Before anything loads a DLL by name: only from the system folder, never from the program's
  // folder (a Downloads folder) or the current one. The load configuration (load_config.cpp)
  // asks the same of the loader for the imports.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
  InitCommonControlsEx(&controls);

  morven::win32::Win32Services services;
  morven::win32::Win32WindowSystem system(instance, IDI_MORVEN, IDC_POINTING_HAND);
  services.PumpWhileWaiting([&system] { system.Yield(); });
  morven::RunProgram(services, system);
  return 0;
}
