// A logoff or shutdown, as Windows announces it to the program's windows: WM_QUERYENDSESSION
// (may the session end?) and then WM_ENDSESSION, sent to the real windows.
#include <gtest/gtest.h>

#include <future>
#include <optional>

#include "tests/e2e/dxf_files.h"
#include "tests/e2e/morven_fixture.h"
#include "tests/support/designed_messages.h"

namespace morven::e2e {
namespace {

// The answer to WM_QUERYENDSESSION, asked without blocking the test while the window shows a
// message of its own. ENDSESSION_CLOSEAPP: another program (an installer) asks it to close.
std::future<LRESULT> QueryEndSession(HWND window, LPARAM why = ENDSESSION_LOGOFF) {
  return std::async(std::launch::async, [window, why] {
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, why, SMTO_NORMAL, 60000, &answer) == 0) {
      throw HarnessError(L"no answer to WM_QUERYENDSESSION");
    }
    return static_cast<LRESULT>(answer);
  });
}

// The suffix box of the settings window: its one edit control that is not read-only.
HWND SuffixBox(HWND form) {
  for (const ChildControl& control : ChildControls(form)) {
    if (lstrcmpiW(control.className.c_str(), L"Edit") == 0 && (control.style & ES_READONLY) == 0) return control.hwnd;
  }
  throw HarnessError(L"no suffix box");
}

void Type(HWND edit, const std::wstring& text) {
  PostMessageW(edit, EM_SETSEL, 0, -1);
  for (wchar_t c : text) PostMessageW(edit, WM_CHAR, c, 1);
  Until([&] { return TextOf(edit) == text; }, L"the typed text");
}

using SessionEndTest = MorvenTest;

// The suffix check of the close handling: a refused suffix vetoes the end with its message; once
// it is mended, the end goes ahead and the changed settings are saved.
TEST_F(SessionEndTest, TheSettingsWindowChecksTheSuffixThenSavesAsTheSessionEnds) {
  const std::wstring ini = program_ + L"\\MORVEN.INI";
  auto child = Drop({});
  HWND form = WaitForWindow(*child, L"MORVEN_Form1");
  HWND suffix = SuffixBox(form);
  Type(suffix, L"v1.0");

  std::future<LRESULT> refused = QueryEndSession(form);
  MessageBoxView message = WaitForMessageBox(*child);
  EXPECT_EQ(message.text.rfind(L"追加する文字列が不正です。", 0), 0u) << Utf8(message.text);
  Answer(message, IDOK);
  EXPECT_EQ(refused.get(), FALSE) << "the end is vetoed";
  EXPECT_TRUE(child->Running());
  ExpectSameBytes(L"MORVEN.INI", settings_, ReadBytes(ini));

  Type(suffix, L"_v1");
  EXPECT_EQ(QueryEndSession(form).get(), TRUE);
  EXPECT_TRUE(child->Running()) << "it waits for the end itself";
  // The process ends as soon as it has handled the message (the answer may not come back).
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(form, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &ignored);
  EXPECT_EQ(child->WaitForExit(), 0u);
  EXPECT_NE(ReadBytes(ini).find("\"_v1\""), std::string::npos) << ReadBytes(ini);
  settings_ = ReadBytes(ini);
  ExpectNoLeftovers();
}

// An end that is called off (another program refused it) leaves the window as it was.
TEST_F(SessionEndTest, AnEndCalledOffChangesNothing) {
  auto child = Drop({});
  HWND form = WaitForWindow(*child, L"MORVEN_Form1");
  EXPECT_EQ(QueryEndSession(form).get(), TRUE) << "nothing changed: nothing to check";
  DWORD_PTR ignored = 0;
  ASSERT_NE(SendMessageTimeoutW(form, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &ignored), 0);
  EXPECT_TRUE(child->Running());
  EXPECT_TRUE(IsWindowVisible(form));
  PostMessageW(form, WM_CLOSE, 0, 0);
  child->WaitForExit();
  ExpectNoLeftovers();
}

// During a batch the end is refused, with the reason, and the batch goes on. Only a session that
// ends all the same (WM_ENDSESSION TRUE) stops it, after the file being converted and without its
// report; an end called off (WM_ENDSESSION FALSE, or no word at all) drops nothing. Another
// program's request to close is refused as well. The overwrite question of the first file holds
// the run while the messages come, whatever the machine's speed.
TEST_F(SessionEndTest, DuringABatchARefusedEndDropsNothingUnlessTheSessionEnds) {
  struct Case {
    const char* what;
    std::optional<BOOL> ends;  // WM_ENDSESSION's wParam; none: no WM_ENDSESSION
    LPARAM why = ENDSESSION_LOGOFF;
  };
  const Case cases[] = {{"the session ends", TRUE},
                        {"the end is called off", FALSE},
                        {"no word after the refusal", {}},
                        {"another program asks it to close", {}, ENDSESSION_CLOSEAPP}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring folder = Folder(L"case" + std::to_wstring(round++));
    DxfPair a = ModellerFile("A");
    DxfPair b = ModellerFile("B");
    const std::wstring aPath = Put(folder, L"A.DXF", a.source);
    WriteBytes(folder + L"\\A(修正).DXF", "old\r\n");
    auto child = Drop({aPath, Put(folder, L"B.DXF", b.source)});
    MessageBoxView question = WaitForMessageBox(*child);
    EXPECT_EQ(question.text, test::OverwriteQuestionText(L"A(修正).DXF"));
    HWND progress = WaitForWindow(*child, L"MORVEN_Form3");

    EXPECT_EQ(QueryEndSession(progress, c.why).get(), FALSE) << "Windows is asked to wait";
    if (c.ends) {
      DWORD_PTR ignored = 0;
      EXPECT_NE(SendMessageTimeoutW(progress, WM_ENDSESSION, *c.ends, c.why, SMTO_NORMAL, 10000, &ignored), 0);
    }
    EXPECT_TRUE(child->Running());
    Answer(question, IDYES);
    if (c.ends == TRUE) {
      EXPECT_EQ(child->WaitForExit(), 2u) << "a dropped path was not converted";
      ExpectFolderHolds(folder, {{L"A(修正).DXF", a.cut}});
    } else {
      ExpectReportThenEnd(*child, L"2個のファイルを修正しました。");
      EXPECT_EQ(child->ExitCode(), 0u);
      ExpectFolderHolds(folder, {{L"A(修正).DXF", a.cut}, {L"B(修正).DXF", b.cut}});
    }
  }
  ExpectNoLeftovers();
}

}  // namespace
}  // namespace morven::e2e
