// A neighbour of the kind Windows has many of (a virus scanner, a search indexer, a sync client):
// it watches a folder and opens each new file there as soon as it can, sharing nothing, for a
// moment. Run as a process of its own (e2e_tests.exe --scanner), ended by the test.
#pragma once

#include <string>

namespace morven::e2e {

inline constexpr wchar_t kScannerMode[] = L"--scanner";

// Watches folder until killed; holds each new file (by its identity, so that a file made again
// under an old name is new) for holdMs. Writes the file ready once it has seen what was there.
int RunScanner(const std::wstring& folder, unsigned long holdMs, const std::wstring& ready);

}  // namespace morven::e2e
