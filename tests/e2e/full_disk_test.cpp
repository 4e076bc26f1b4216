// A full disk under the real program: drive M: is a disk of 1 MiB (scripts/wine-prefix.sh mounts
// it). Whether the output folder or the temporary folder fills up, the run ends with the designed
// message, the sources and the earlier outputs stay whole, and nothing half-written is left.
#include <gtest/gtest.h>

#include "tests/e2e/dxf_files.h"
#include "tests/e2e/morven_fixture.h"
#include "tests/support/designed_messages.h"

namespace morven::e2e {
namespace {

constexpr ULONGLONG kSmallDisk = 1 << 20;

// A folder of this test's own on the small disk, emptied and removed afterwards.
class FullDiskTest : public MorvenTest {
 protected:
  void SetUp() override {
    ULARGE_INTEGER total{};
    if (!GetDiskFreeSpaceExW(L"M:\\", nullptr, &total, nullptr) || total.QuadPart > 2 * kSmallDisk) {
      GTEST_SKIP() << "no disk of 1 MiB as M: (scripts/wine-prefix.sh mounts one when run as root)";
    }
    MorvenTest::SetUp();
    small_ = L"M:\\e2e-" + std::to_wstring(GetCurrentProcessId());
    Empty(small_);
    MakeFolder(small_);
  }
  void TearDown() override {
    if (!small_.empty()) Empty(small_);
  }

  static void Empty(const std::wstring& folder) {
    if (!Exists(folder)) return;
    FolderContents contents = ReadFolder(folder);
    for (const auto& [name, bytes] : contents.files) {
      SetAttributes(folder + L"\\" + name, FILE_ATTRIBUTE_NORMAL);
      DeleteFileW((folder + L"\\" + name).c_str());
    }
    for (const auto& name : contents.folders) Empty(folder + L"\\" + name);
    RemoveDirectoryW(folder.c_str());
  }

  // Output into folder, by the settings file.
  void OutputInto(const std::wstring& folder) {
    settings_ = "[MORVEN]\r\n2,0,1,0,1,0,\"" + CodePage932(L"(修正)") + "\",\"" + CodePage932(folder) + "\"\r\n";
    WriteBytes(program_ + L"\\MORVEN.INI", settings_);
  }

  std::wstring small_;
};

// The first output fits, the second does not, and the second replaces an older output.
TEST_F(FullDiskTest, OutputFolderFills) {
  const std::wstring out = small_ + L"\\OUT";
  MakeFolder(out);
  OutputInto(out);
  DxfPair a = LargeModellerFile(300 * 1024), b = LargeModellerFile(800 * 1024);
  const std::string old = "an older output\r\n";
  WriteBytes(out + L"\\B(修正).DXF", old);
  auto child = Drop({Put(models_, L"A.DXF", a.source), Put(models_, L"B.DXF", b.source)});

  MessageBoxView question = WaitForMessageBox(*child);
  ExpectBox(question, test::OverwriteQuestionText(L"B(修正).DXF"), MB_YESNO | MB_ICONEXCLAMATION, L"MORVEN");
  Answer(question, IDYES);
  MessageBoxView fatal = WaitForMessageBox(*child);
  ExpectBox(fatal, test::FatalErrorText(temp_ + L"\\morven.tmp"), MB_ICONHAND, L"エラー");
  Answer(fatal, IDOK);
  child->WaitForExit();

  ExpectFolderHolds(models_, {});
  FolderContents written = ReadFolder(out);
  EXPECT_EQ(written.files.size(), 2u) << "the output folder holds more than the two outputs";
  ExpectSameBytes(L"A(修正).DXF", a.cut, ReadBytes(out + L"\\A(修正).DXF"));
  ExpectSameBytes(L"B(修正).DXF", old, ReadBytes(out + L"\\B(修正).DXF"));
  ExpectNoLeftovers();
}

// The temporary file is the one that can't be written in full.
TEST_F(FullDiskTest, TemporaryFolderFills) {
  const std::wstring temp = small_ + L"\\TMP";
  MakeFolder(temp);
  DxfPair a = LargeModellerFile(300 * 1024), c = LargeModellerFile(1536 * 1024);
  auto child = DropWithTemp({Put(models_, L"A.DXF", a.source), Put(models_, L"C.DXF", c.source)}, temp);

  MessageBoxView fatal = WaitForMessageBox(*child);
  ExpectBox(fatal, test::FatalErrorText(temp + L"\\morven.tmp"), MB_ICONHAND, L"エラー");
  // Removed before the message is shown.
  EXPECT_FALSE(Exists(temp + L"\\morven.tmp"));
  Answer(fatal, IDOK);
  child->WaitForExit();

  ExpectFolderHolds(models_, {{L"A(修正).DXF", a.cut}});
  EXPECT_TRUE(ReadFolder(temp).files.empty()) << "left in the temporary folder";
}

}  // namespace
}  // namespace morven::e2e
