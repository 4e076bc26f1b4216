// Batch runs of the real program: what it shows, how it is answered, and the files it leaves.
#include <gtest/gtest.h>

#include <set>

#include "tests/e2e/dxf_files.h"
#include "tests/e2e/morven_fixture.h"
#include "tests/support/designed_messages.h"

namespace morven::e2e {
namespace {

using BatchRunTest = MorvenTest;

// A folder with a space, as Explorer quotes it; a lower-case extension and a Japanese name keep
// their spelling in the output names.
TEST_F(BatchRunTest, ThreeFilesAreCutAndReported) {
  std::wstring folder = Folder(L"My Models");
  DxfPair a = ModellerFile("A"), b = ModellerFile("b"), model = ModellerFile("model");
  auto child = Drop({Put(folder, L"A.DXF", a.source), Put(folder, L"b.dxf", b.source),
                     Put(folder, L"模型.DXF", model.source)});

  ExpectReportThenEnd(*child, L"3個のファイルを修正しました。");
  ExpectFolderHolds(folder, {{L"A(修正).DXF", a.cut}, {L"b(修正).dxf", b.cut}, {L"模型(修正).DXF", model.cut}});
  ExpectNoLeftovers();
}

// Paths the check turns away are logged in the order dropped, and the run goes on past them.
// Two paths are spelled in other letter case than stored: messages and outputs use the stored name.
TEST_F(BatchRunTest, MixedDropLogsEachRefusedPath) {
  DxfPair a = ModellerFile("A"), b = ModellerFile("B"), hidden = ModellerFile("H");
  std::wstring sub = Folder(L"SUB", models_);
  std::vector<std::wstring> paths = {
      Put(models_, L"A.DXF", a.source),
      models_ + L"\\plain.dxf",
      Put(models_, L"HIDDEN.DXF", hidden.source, FILE_ATTRIBUTE_HIDDEN),
      sub,
      Put(models_, L"NOTES.TXT", a.source),
      models_ + L"\\b.dxf",
  };
  Put(models_, L"PLAIN.DXF", OtherProgramFile());
  Put(models_, L"B.DXF", b.source);
  auto child = Drop(paths);

  ExpectReportThenEnd(*child,
                      L"6個のうち 2個のファイルを修正しました。\r\n\r\nｴﾗｰﾛｸﾞ :"
                      L"\r\nPLAIN.DXF は、六角大王で作成した DXF ではありません。"
                      L"\r\nシステム、隠し属性は使用できません。"
                      L"\r\nフォルダのドロップはできません。"
                      L"\r\nNOTES.TXT は DXF ではありません。");
  ExpectFolderHolds(models_, {{L"A(修正).DXF", a.cut}, {L"B(修正).DXF", b.cut}});
  ExpectFolderHolds(sub, {});
  ExpectNoLeftovers();
}

struct OverwriteCase {
  const char* name;
  int answer;
  bool replaced;
  const wchar_t* report;
};

class OverwriteQuestionTest : public MorvenTest, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(OverwriteQuestionTest, AnswerDecidesTheOldOutput) {
  const OverwriteCase& c = GetParam();
  DxfPair a = ModellerFile("A");
  const std::string old = "an older output\r\n";
  std::wstring source = Put(models_, L"A.DXF", a.source);
  WriteBytes(models_ + L"\\A(修正).DXF", old);
  auto child = Drop({source});

  MessageBoxView question = WaitForMessageBox(*child);
  ExpectBox(question, test::OverwriteQuestionText(L"A(修正).DXF"), MB_YESNO | MB_ICONEXCLAMATION, L"MORVEN");
  EXPECT_TRUE(Exists(temp_ + L"\\morven.tmp")) << "the cut copy waits in the temporary file";
  Answer(question, c.answer);

  ExpectReportThenEnd(*child, c.report);
  ExpectFolderHolds(models_, {{L"A(修正).DXF", c.replaced ? a.cut : old}});
  ExpectNoLeftovers();
}

INSTANTIATE_TEST_SUITE_P(Answers, OverwriteQuestionTest,
                         ::testing::Values(OverwriteCase{"No", IDNO, false, L"0個のファイルを修正しました。"},
                                           OverwriteCase{"Yes", IDYES, true, L"1個のファイルを修正しました。"}),
                         [](const ::testing::TestParamInfo<OverwriteCase>& info) { return info.param.name; });

// Replacing a read-only output fails: the run ends with the fatal-error message, after removing
// the temporary file, and what was written before stays.
TEST_F(BatchRunTest, ReadOnlyOutputEndsInTheFatalError) {
  DxfPair a = ModellerFile("A"), b = ModellerFile("B");
  const std::string old = "a protected output\r\n";
  std::wstring first = Put(models_, L"A.DXF", a.source);
  std::wstring second = Put(models_, L"B.DXF", b.source);
  Put(models_, L"B(修正).DXF", old, FILE_ATTRIBUTE_READONLY);
  auto child = Drop({first, second});

  MessageBoxView question = WaitForMessageBox(*child);
  ExpectBox(question, test::OverwriteQuestionText(L"B(修正).DXF"), MB_YESNO | MB_ICONEXCLAMATION, L"MORVEN");
  Answer(question, IDYES);

  MessageBoxView fatal = WaitForMessageBox(*child);
  ExpectBox(fatal, test::FatalErrorText(temp_ + L"\\morven.tmp"), MB_ICONHAND, L"エラー");
  // Removed before the message is shown.
  EXPECT_FALSE(Exists(temp_ + L"\\morven.tmp"));
  Answer(fatal, IDOK);
  child->WaitForExit();

  ExpectFolderHolds(models_, {{L"A(修正).DXF", a.cut}});
  ExpectNoLeftovers();
}

// While a batch waits at a question, a second start (a second drop) hands its path over and ends
// at once: no window, no output, no temporary file of its own, the first run's temporary file
// untouched. The first run converts it after its own, in one report.
TEST_F(BatchRunTest, ASecondDropAtAQuestionJoinsTheRun) {
  DxfPair a = ModellerFile("A"), other = ModellerFile("O");
  std::wstring source = Put(models_, L"A.DXF", a.source);
  WriteBytes(models_ + L"\\A(修正).DXF", "old\r\n");
  std::wstring otherFolder = Folder(L"other");
  std::wstring otherTemp = Folder(L"other temp");
  std::wstring otherSource = Put(otherFolder, L"O.DXF", other.source);
  auto first = Drop({source});
  MessageBoxView question = WaitForMessageBox(*first);
  std::string pending = ReadBytes(temp_ + L"\\morven.tmp");
  ExpectSameBytes(L"morven.tmp", a.cut, pending);

  auto second = DropWithTemp({otherSource}, otherTemp);
  std::set<std::wstring> shown;
  auto deadline = std::chrono::steady_clock::now() + kExitTimeout;
  while (second->Running() && std::chrono::steady_clock::now() < deadline) {
    for (const WindowInfo& window : TopWindows(second->Id())) {
      if (window.visible) shown.insert(window.className + L" \"" + window.text + L"\"");
    }
    ASSERT_TRUE(first->Running() && IsWindow(question.hwnd))
        << "the first run went on while the second instance ran";
    Sleep(kPollMs);
  }
  for (const std::wstring& window : shown) ADD_FAILURE() << "the second instance showed " << Utf8(window);
  EXPECT_EQ(second->WaitForExit(std::chrono::milliseconds(0)), 0u);
  ExpectFolderHolds(otherFolder, {});
  EXPECT_TRUE(ReadFolder(otherTemp).files.empty()) << "the second instance wrote a temporary file";
  ExpectSameBytes(L"morven.tmp", pending, ReadBytes(temp_ + L"\\morven.tmp"));

  Answer(question, IDYES);
  ExpectReportThenEnd(*first, L"2個のファイルを修正しました。");
  ExpectFolderHolds(models_, {{L"A(修正).DXF", a.cut}});
  ExpectFolderHolds(otherFolder, {{L"O(修正).DXF", other.cut}});
  ExpectNoLeftovers();
}

}  // namespace
}  // namespace morven::e2e
