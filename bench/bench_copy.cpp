// The whole-process contender of morven.exe under Wine: a Windows program of the same kind (the
// windows subsystem, one self-contained executable) started the same way, whose work is one
// CopyFileW. Started with SOURCE and TARGET it copies and ends; started with nothing it ends at
// once, which is what starting a Windows program costs here.
#include <windows.h>

#include <cstdlib>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  if (__argc == 1) return 0;
  if (__argc == 3) return CopyFileW(__wargv[1], __wargv[2], FALSE) ? 0 : 1;
  return 2;
}
