// The check of the real program reads a bounded head of each source: a file whose first six items
// end past it is not the modeller's, however much of it follows, and one that holds nothing but
// zeros for tens of gigabytes is answered from its first page.

// Before windows.h, whose Yield macro would rename a method of it.
#include "core/source_check.h"

#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string_view>

#include "tests/e2e/dxf_files.h"
#include "tests/e2e/morven_fixture.h"

namespace morven::e2e {
namespace {

using SourceCheckTest = MorvenTest;

// Blanks in front of the first item so that the sixth item's line end ends at end.
DxfPair SixItemsEndingAt(std::size_t end, std::string_view tag) {
  DxfPair file = ModellerFile(tag);
  std::size_t sixth = 0;
  for (int line = 0; line < 6; ++line) sixth = file.source.find("\r\n", sixth) + 2;
  const std::string blanks(end - sixth, ' ');
  return {blanks + file.source, blanks + file.cut};
}

// Names in folder, read from the directory alone: a sparse file is never read through.
std::set<std::wstring> NamesIn(const std::wstring& folder) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (std::wstring_view(data.cFileName) != L"." && std::wstring_view(data.cFileName) != L"..") {
      names.insert(data.cFileName);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

TEST_F(SourceCheckTest, ReadsABoundedHeadOfEachSource) {
  const DxfPair at = SixItemsEndingAt(core::kSourceCheckBytes, "AT");
  const DxfPair over = SixItemsEndingAt(core::kSourceCheckBytes + 1, "OVER");
  // 64 GiB of zeros, sparse: a check that read it through would take minutes.
  const std::wstring zeros = Folder(L"zeros");
  const std::wstring huge = zeros + L"\\ZEROS.DXF";
  {
    HANDLE file = CreateFileW(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Windows makes a file sparse when asked; Linux, under Wine, by itself.
    DWORD returned = 0;
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER size;
    size.QuadPart = std::int64_t{64} << 30;
    const bool sized = SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    ASSERT_TRUE(sized) << "no room for a sparse file of 64 GiB here";
  }

  auto child = Drop({Put(models_, L"AT.DXF", at.source), Put(models_, L"OVER.DXF", over.source), huge});
  ExpectReportThenEnd(*child,
                      L"3個のうち 1個のファイルを修正しました。\r\n\r\nｴﾗｰﾛｸﾞ :"
                      L"\r\nOVER.DXF は、六角大王で作成した DXF ではありません。"
                      L"\r\nZEROS.DXF は、六角大王で作成した DXF ではありません。");
  EXPECT_EQ(child->ExitCode(), 2u);
  ExpectFolderHolds(models_, {{L"AT(修正).DXF", at.cut}});
  EXPECT_EQ(NamesIn(zeros), std::set<std::wstring>{L"ZEROS.DXF"});
  ExpectNoLeftovers();
}

}  // namespace
}  // namespace morven::e2e
