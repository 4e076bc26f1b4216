// The exit code of the real program, as a script that starts it sees it: 0 when all that was
// asked was done, 2 when a dropped path was not converted, 1 on a failure. The outcomes that only
// the real system makes: a file another program holds, a settings file that can't be written, a
// drop refused by a running MORVEN. (The session end is in session_end_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/dxf_files.h"
#include "tests/e2e/morven_fixture.h"

namespace morven::e2e {
namespace {

using ExitCodeTest = MorvenTest;

// Answers every box of child, questions with yesNo and the rest with OK, until it ends; its code.
DWORD AnswerUntilEnd(const Child& child, int yesNo = IDYES) {
  for (;;) {
    MessageBoxView box;
    try {
      box = WaitForMessageBox(child);
    } catch (const HarnessError&) {
      if (!child.Running()) break;
      throw;
    }
    const std::vector<int> buttons = box.ButtonIds();
    const bool question = std::find(buttons.begin(), buttons.end(), IDNO) != buttons.end();
    Answer(box, question ? yesNo : IDOK);
  }
  return child.WaitForExit();
}

// The settings window's check box that shows caption.
HWND CheckBox(HWND form, const std::wstring& caption) {
  for (const ChildControl& control : ChildControls(form)) {
    if (_wcsicmp(control.className.c_str(), L"Button") == 0 && TextOf(control.hwnd) == caption) return control.hwnd;
  }
  throw HarnessError(L"no check box " + caption);
}

HWND Button(HWND form, const std::wstring& caption) { return CheckBox(form, caption); }

TEST_F(ExitCodeTest, OfEveryOutcomeTheRealSystemMakes) {
  struct Case {
    const char* what;
    // Starts what the case needs in its own folder and drives it to its end; the code of the
    // process the case is about.
    std::function<DWORD(const std::wstring& folder)> run;
    DWORD code;
  };
  const std::vector<Case> cases = {
      {"every path converted",
       [&](const std::wstring& folder) {
         return AnswerUntilEnd(*Drop({Put(folder, L"A.DXF", ModellerFile("A").source)}));
       },
       0},
      {"another program's DXF",
       [&](const std::wstring& folder) {
         return AnswerUntilEnd(*Drop({Put(folder, L"A.DXF", ModellerFile("A").source),
                                      Put(folder, L"O.DXF", OtherProgramFile())}));
       },
       2},
      {"an overwrite declined",
       [&](const std::wstring& folder) {
         const std::wstring source = Put(folder, L"A.DXF", ModellerFile("A").source);
         WriteBytes(folder + L"\\A(修正).DXF", "old\r\n");
         const DWORD code = AnswerUntilEnd(*Drop({source}), IDNO);
         DeleteFileW((folder + L"\\A(修正).DXF").c_str());
         return code;
       },
       2},
      {"the limit question answered No",
       [&](const std::wstring& folder) {
         std::vector<std::wstring> eleven;
         for (int i = 0; i < 11; ++i) {
           eleven.push_back(Put(folder, L"F" + std::to_wstring(i) + L".DXF", ModellerFile("F").source));
         }
         return AnswerUntilEnd(*Drop(eleven), IDNO);
       },
       2},
      {"the fatal error: the source held by another program",
       [&](const std::wstring& folder) {
         const std::wstring source = Put(folder, L"A.DXF", ModellerFile("A").source);
         HANDLE held = CreateFileW(source.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         if (held == INVALID_HANDLE_VALUE) throw HarnessError(L"can't hold " + source);
         const DWORD code = AnswerUntilEnd(*Drop({source}));
         CloseHandle(held);
         return code;
       },
       1},
      {"the settings window closed with its close box",
       [&](const std::wstring&) {
         auto child = Drop({});
         PostMessageW(WaitForWindow(*child, L"MORVEN_Form1"), WM_CLOSE, 0, 0);
         return child->WaitForExit();
       },
       0},
      {"the settings window closed with OK, unchanged",
       [&](const std::wstring&) {
         auto child = Drop({});
         Click(Button(WaitForWindow(*child, L"MORVEN_Form1"), L"OK"));
         return child->WaitForExit();
       },
       0},
      {"a settings save that fails",
       [&](const std::wstring&) {
         const std::wstring ini = program_ + L"\\MORVEN.INI";
         SetAttributes(ini, FILE_ATTRIBUTE_READONLY);
         auto child = Drop({});
         HWND form = WaitForWindow(*child, L"MORVEN_Form1");
         Click(CheckBox(form, L"ｴﾗｰを即時報告する(&E)"));
         Click(Button(form, L"OK"));
         const DWORD code = AnswerUntilEnd(*child);
         SetAttributes(ini, FILE_ATTRIBUTE_NORMAL);
         return code;
       },
       1},
      {"a drop refused: the settings window is open",
       [&](const std::wstring& folder) {
         auto first = Drop({});
         HWND form = WaitForWindow(*first, L"MORVEN_Form1");
         const DWORD code = AnswerUntilEnd(*Drop({Put(folder, L"A.DXF", ModellerFile("A").source)}));
         PostMessageW(form, WM_CLOSE, 0, 0);
         EXPECT_EQ(first->WaitForExit(), 0u) << "the running one";
         return code;
       },
       1},
      // A path that no full path of a file makes: the running one refuses the message.
      {"a drop refused as none of ours",
       [&](const std::wstring& folder) {
         Put(folder, L"A.DXF", ModellerFile("A").source);
         auto first = Drop({});
         HWND form = WaitForWindow(*first, L"MORVEN_Form1");
         auto second = Drop({folder + L"\\*.DXF"});
         MessageBoxView box = WaitForMessageBox(*second);
         // It answered: told as refused, not as a MORVEN that does not answer.
         EXPECT_EQ(box.text,
                   L"実行中のMORVENがドロップしたファイルを受け付けなかったため、\r\nドロップしたファイルは修正されませんでした。");
         const DWORD code = AnswerUntilEnd(*second);
         PostMessageW(form, WM_CLOSE, 0, 0);
         EXPECT_EQ(first->WaitForExit(), 0u) << "the running one";
         return code;
       },
       1},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring folder = Folder(L"case" + std::to_wstring(round++));
    EXPECT_EQ(c.run(folder), c.code);
  }
}

}  // namespace
}  // namespace morven::e2e
