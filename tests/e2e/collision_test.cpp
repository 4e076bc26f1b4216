// Drops that once lost files: two sources of one name from two folders, an output held open by
// another program, and a fatal path whose own clean-up can't finish.
#include <gtest/gtest.h>

#include "tests/e2e/dxf_files.h"
#include "tests/e2e/morven_fixture.h"
#include "tests/support/designed_messages.h"

namespace morven::e2e {
namespace {

// A handle another program holds.
struct Held {
  HANDLE handle;
  Held(const std::wstring& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING)
      : handle(CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << "holding " << Utf8(path) << ": " << GetLastError();
  }
  ~Held() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

using CollisionTest = MorvenTest;

// As Explorer's search results drop them: each output beside its own source; into one output
// folder, the second of a name is refused and logged.
TEST_F(CollisionTest, TwoSourcesOfOneNameNeverShareAnOutput) {
  const std::wstring first = Folder(L"first"), second = Folder(L"second");
  DxfPair one = ModellerFile("one"), two = ModellerFile("two");
  const std::vector<std::wstring> paths = {Put(first, L"B.DXF", one.source), Put(second, L"B.DXF", two.source)};
  {
    SCOPED_TRACE("into the source folders");
    auto child = Drop(paths);
    ExpectReportThenEnd(*child, L"2個のファイルを修正しました。");
    ExpectFolderHolds(first, {{L"B(修正).DXF", one.cut}});
    ExpectFolderHolds(second, {{L"B(修正).DXF", two.cut}});
    DeleteFileW((first + L"\\B(修正).DXF").c_str());
    DeleteFileW((second + L"\\B(修正).DXF").c_str());
  }
  {
    SCOPED_TRACE("into one output folder");
    settings_ = "[MORVEN]\r\n2,0,1,0,1,0,\"" + CodePage932(L"(修正)") + "\",\"" + CodePage932(models_) + "\"\r\n";
    WriteBytes(program_ + L"\\MORVEN.INI", settings_);
    auto child = Drop(paths);
    ExpectReportThenEnd(*child, L"2個のうち 1個のファイルを修正しました。\r\n\r\nｴﾗｰﾛｸﾞ :\r\n"
                                L"B(修正).DXF は、同じ名前のファイルを既に出力しています。");
    ExpectFolderHolds(models_, {{L"B(修正).DXF", one.cut}});
    ExpectFolderHolds(first, {});
    ExpectFolderHolds(second, {});
  }
  ExpectNoLeftovers();
}

// An output that a viewer holds open with write access still brings the question, and the cut
// is held from the cut to the copy.
TEST_F(CollisionTest, HeldOutputBringsTheQuestion) {
  DxfPair a = ModellerFile("A");
  const std::wstring output = models_ + L"\\A(修正).DXF";
  WriteBytes(output, "old\r\n");
  Held viewer(output, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  auto child = Drop({Put(models_, L"A.DXF", a.source)});
  MessageBoxView question = WaitForMessageBox(*child);
  ExpectBox(question, test::OverwriteQuestionText(L"A(修正).DXF"), MB_YESNO | MB_ICONEXCLAMATION, L"MORVEN");
  // While the question waits, no other program can change the cut that is to be copied.
  HANDLE writer = CreateFileW((temp_ + L"\\morven.tmp").c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD refused = GetLastError();
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_EQ(refused, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  Answer(question, IDNO);
  ExpectReportThenEnd(*child, L"0個のファイルを修正しました。");
  CloseHandle(viewer.handle);
  viewer.handle = INVALID_HANDLE_VALUE;
  ExpectFolderHolds(models_, {{L"A(修正).DXF", "old\r\n"}});
  ExpectNoLeftovers();
}

// A stale morven.tmp another program holds, and a TMP that names a device: the clean-up does
// what it can, and the designed message follows.
TEST_F(CollisionTest, FatalPathShowsItsMessageWhateverItsCleanUpMeets) {
  DxfPair a = ModellerFile("A");
  const std::wstring source = Put(models_, L"A.DXF", a.source);
  {
    SCOPED_TRACE("a stale temporary file held open");
    WriteBytes(temp_ + L"\\morven.tmp", "stale\r\n");
    Held other(temp_ + L"\\morven.tmp", GENERIC_READ, 0);
    auto child = Drop({source});
    MessageBoxView fatal = WaitForMessageBox(*child);
    ExpectBox(fatal, test::FatalErrorText(temp_ + L"\\morven.tmp"), MB_ICONHAND, L"エラー");
    Answer(fatal, IDOK);
    child->WaitForExit();
  }
  DeleteFileW((temp_ + L"\\morven.tmp").c_str());
  {
    SCOPED_TRACE("TMP names a device");
    auto child = DropWithTemp({source}, L"\\\\.\\NUL");
    MessageBoxView fatal = WaitForMessageBox(*child);
    ExpectBox(fatal, test::FatalErrorText(L"\\\\.\\NUL\\morven.tmp"), MB_ICONHAND, L"エラー");
    Answer(fatal, IDOK);
    child->WaitForExit();
  }
  ExpectFolderHolds(models_, {});
  ExpectNoLeftovers();
}

}  // namespace
}  // namespace morven::e2e
