// The path rules, one table per rule.
#include "core/paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace morven {
namespace {

struct Row {
  std::wstring in, out;
};

TEST(Paths, TrimTrailingBackslashRemovesOneBackslashAtTheEnd) {
  const Row rows[] = {
      {L"C:\\", L"C:"},
      {L"C:\\DATA", L"C:\\DATA"},
      {L"C:\\DATA\\\\", L"C:\\DATA\\"},
      {L"C:\\DATA/", L"C:\\DATA/"},  // the name says it: a slash stays
      {L"\\", L""},
      {L"", L""},
  };
  for (const Row& row : rows) EXPECT_EQ(TrimTrailingBackslash(row.in), row.out) << testing::PrintToString(row.in);
}

TEST(Paths, FolderFormKeepsABackslashOnlyAtADriveRoot) {
  const Row rows[] = {
      {L"C:\\MORVEN", L"C:\\MORVEN"},
      {L"C:\\MORVEN\\", L"C:\\MORVEN"},
      {L"C:\\MORVEN\\\\", L"C:\\MORVEN"},
      {L"C:\\MORVEN/", L"C:\\MORVEN"},
      {L"C:\\", L"C:\\"},
      {L"C:/", L"C:\\"},
      {L"C:\\\\", L"C:\\"},
      {L"c:", L"c:\\"},
      {L"\\\\server\\share\\", L"\\\\server\\share"},
      {L"\\", L"\\"},
      {L"", L""},
  };
  for (const Row& row : rows) EXPECT_EQ(FolderForm(row.in), row.out) << testing::PrintToString(row.in);
}

TEST(Paths, TheFolderInFrontOfAPathEndsBeforeItsLastSeparator) {
  const struct {
    std::wstring path;
    std::optional<std::wstring> folder;
  } rows[] = {
      {L"C:\\DATA\\A.DXF", L"C:\\DATA"},
      {L"C:\\A.DXF", L"C:"},
      {L"Z:/data/MODEL.DXF", L"Z:/data"},
      {L"C:\\DATA/A.DXF", L"C:\\DATA"},
      {L"\\A.DXF", L""},
      {L"C:\\DATA\\", L"C:\\DATA"},
      {L"A.DXF", std::nullopt},
      {L"C:A.DXF", std::nullopt},  // drive-relative: no separator to split at
      {L"", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(FolderInFront(row.path), row.folder) << testing::PrintToString(row.path);
}

TEST(Paths, ANameStartsAfterTheLastSeparatorOrADrive) {
  const struct {
    std::wstring path;
    std::size_t start;
  } rows[] = {
      {L"C:\\DATA\\A.DXF", 8}, {L"C:/DATA/A.DXF", 8}, {L"C:A.DXF", 2}, {L"A.DXF", 0},
      {L"\\A.DXF", 1},         {L"", 0},              {L"1:A.DXF", 0},  // not a drive letter
  };
  for (const auto& row : rows) EXPECT_EQ(NameStart(row.path), row.start) << testing::PrintToString(row.path);
}

TEST(Paths, DrivesAndTheirRoots) {
  const struct {
    std::wstring text;
    bool bare;
    std::wstring root;
  } rows[] = {
      {L"d:", true, L"d:\\"},   {L"D:", true, L"D:\\"},        {L"d:\\DATA", false, L"d:\\"},
      {L"d: [DATA]", false, L"d:\\"}, {L"1:", false, L""},     {L"d", false, L""},
      {L"", false, L""},        {L"\\\\server", false, L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.text));
    EXPECT_EQ(IsBareDrive(row.text), row.bare);
    EXPECT_EQ(DriveRoot(row.text), row.root);
  }
}

}  // namespace
}  // namespace morven
