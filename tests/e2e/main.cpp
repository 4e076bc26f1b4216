// e2e_tests.exe: a Unicode console program (the build links every Windows executable with
// -municode, so the entry point is wmain). Started as "--scanner FOLDER HOLD_MS READY" it plays
// another program instead of running the tests (scanner.h).
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>

#include "tests/e2e/scanner.h"

int wmain(int argc, wchar_t** argv) {
  if (argc == 5 && std::wcscmp(argv[1], morven::e2e::kScannerMode) == 0) {
    return morven::e2e::RunScanner(argv[2], std::wcstoul(argv[3], nullptr, 10), argv[4]);
  }
  // Geometry of the program's windows is read in real pixels, whatever the scaling.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
