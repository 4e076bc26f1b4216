// Eleven dropped files: the program asks before it goes on with the first ten.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>

#include "tests/e2e/dxf_files.h"
#include "tests/e2e/morven_fixture.h"

namespace morven::e2e {
namespace {

const std::wstring kLimitQuestion =
    L"1度に処理できるファイルは 10個までです。\r\nそれ以上は無視されますが、続行しますか？";

class LimitQuestionTest : public MorvenTest, public ::testing::WithParamInterface<int> {};

TEST_P(LimitQuestionTest, ElevenFilesAskFirst) {
  const int answer = GetParam();
  std::vector<std::wstring> paths;
  std::map<std::wstring, std::string> outputs;
  for (int i = 1; i <= 11; ++i) {
    std::wstring stem = L"F" + std::to_wstring(100 + i).substr(1);
    DxfPair file = ModellerFile("F" + std::to_string(i));
    paths.push_back(Put(models_, stem + L".DXF", file.source));
    if (i <= 10) outputs[stem + L"(修正).DXF"] = file.cut;
  }
  auto child = Drop(paths);

  MessageBoxView question = WaitForMessageBox(*child);
  ExpectBox(question, kLimitQuestion, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, L"MORVEN");
  for (const WindowInfo& window : TopWindows(child->Id())) {
    EXPECT_TRUE(!window.visible || window.hwnd == question.hwnd)
        << "shown with the question: " << Utf8(window.className);
  }
  // Wine runs as the Japanese Windows that MORVEN serves: the box's own buttons are Japanese.
  std::map<int, std::wstring> captions;
  for (const BoxButton& button : question.buttons) captions[button.id] = button.text;
  EXPECT_EQ(captions[IDYES].rfind(L"はい", 0), 0u) << Utf8(captions[IDYES]);
  EXPECT_EQ(captions[IDNO].rfind(L"いいえ", 0), 0u) << Utf8(captions[IDNO]);
  Answer(question, answer);

  if (answer == IDNO) {
    child->WaitForExit();
    ExpectFolderHolds(models_, {});
  } else {
    // The eleventh path stays unread.
    ExpectReportThenEnd(*child, L"10個のファイルを修正しました。");
    ExpectFolderHolds(models_, outputs);
  }
  ExpectNoLeftovers();
}

// The program's files are in the system's ANSI code page; on the systems it serves that is 932.
TEST(JapaneseWindowsTest, AnsiCodePageIs932) { EXPECT_EQ(GetACP(), 932u); }

INSTANTIATE_TEST_SUITE_P(Answers, LimitQuestionTest, ::testing::Values(IDNO, IDYES),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == IDNO ? "No" : "Yes";
                         });

}  // namespace
}  // namespace morven::e2e
