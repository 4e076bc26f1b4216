// e2e_tests.exe: a Unicode console program (the build links every Windows executable with
// -municode, so the entry point is wmain).
#include <windows.h>

#include <gtest/gtest.h>

int wmain(int argc, wchar_t** argv) {
  // Geometry of the program's windows is read in real pixels, whatever the scaling.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
