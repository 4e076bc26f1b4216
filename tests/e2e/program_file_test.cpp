// morven.exe as a file: the folders of the machine that built it are not in it (the file names in
// its assertions and debug data are relative), so that the same sources give the same program
// wherever they are built, and a user's copy says nothing of the builder's disk.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/morven_fixture.h"

namespace morven::e2e {
namespace {

std::string NarrowEnvironment(const char* name) {
  char value[2048];
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

// The text as UTF-16LE bytes (the folders are ASCII).
std::string Utf16Bytes(const std::string& text) {
  std::string bytes;
  for (char c : text) bytes += std::string{c, '\0'};
  return bytes;
}

using ProgramFileTest = MorvenTest;

TEST_F(ProgramFileTest, HoldsNeitherTheSourceNorTheBuildFolder) {
  const std::string program = ReadBytes(exe_);
  ASSERT_GT(program.size(), 0u);
  for (const char* variable : {"MORVEN_SOURCE_DIR", "MORVEN_BUILD_DIR"}) {
    SCOPED_TRACE(variable);
    const std::string folder = NarrowEnvironment(variable);
    ASSERT_GT(folder.size(), 1u) << "the test is told no folder";
    EXPECT_EQ(program.find(folder), std::string::npos) << folder;
    EXPECT_EQ(program.find(Utf16Bytes(folder)), std::string::npos) << folder << " in UTF-16";
  }
}

}  // namespace
}  // namespace morven::e2e
