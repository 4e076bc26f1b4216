// A source that another program holds open for writing, under the real program: MORVEN reads it
// sharing with that writer, and a write while it converts leaves no output and a line in the log.
#include <gtest/gtest.h>

#include "tests/e2e/dxf_files.h"
#include "tests/e2e/morven_fixture.h"

namespace morven::e2e {
namespace {

using ChangedSourceTest = MorvenTest;

TEST_F(ChangedSourceTest, ASourceItsWriterChangesWhileItConvertsIsNotWritten) {
  const DxfPair big = LargeModellerFile(std::size_t{64} << 20);
  for (const bool writes : {true, false}) {
    SCOPED_TRACE(writes ? "the writer writes during the cut" : "the writer writes nothing");
    const std::wstring model = models_ + L"\\BIG.DXF";
    const std::wstring output = models_ + L"\\BIG(修正).DXF";
    WriteBytes(model, big.source);
    DeleteFileW(output.c_str());
    // As a drawing program keeps its file: open for writing, sharing reading and writing.
    HANDLE writer = CreateFileW(model.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);

    auto child = Drop({model});
    if (writes) {
      // The temporary file appears when the copy of the source begins.
      const std::wstring temp = temp_ + L"\\morven.tmp";
      while (!Exists(temp) && child->Running()) {
      }
      DWORD put = 0;
      SetFilePointer(writer, 0, nullptr, FILE_END);
      EXPECT_TRUE(WriteFile(writer, "  0\r\nEOF\r\n", 10, &put, nullptr));
    }
    ExpectReportThenEnd(*child, writes ? L"1個のうち 0個のファイルを修正しました。\r\n\r\nｴﾗｰﾛｸﾞ :\r\n"
                                         L"BIG.DXF は、修正中に変更されたため修正しませんでした。"
                                       : L"1個のファイルを修正しました。");
    CloseHandle(writer);

    EXPECT_EQ(Exists(output), !writes);
    if (!writes) ExpectSameBytes(L"BIG(修正).DXF", big.cut, ReadBytes(output));
    EXPECT_TRUE(ReadFolder(temp_).files.empty()) << "the temporary file is left";
    for (const auto& [name, bytes] : ReadFolder(models_).files) {
      EXPECT_TRUE(name == L"BIG.DXF" || name == L"BIG(修正).DXF") << "unexpected file: " << Utf8(name);
    }
  }
}

}  // namespace
}  // namespace morven::e2e
