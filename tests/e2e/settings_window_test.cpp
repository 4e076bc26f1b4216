// The settings window of the real program as the user meets it: its layout against the window
// definition, a refused suffix, the ways out that discard changes, and a drive that can't be
// reached. Each test starts the program without paths on a good settings file.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>

#include "tests/e2e/morven_fixture.h"

namespace morven::e2e {
namespace {

const std::wstring kSuffixMessage =
    L"追加する文字列が不正です。\r\n下記の半角文字は使えません。\r\n\r\n\\ / : ; . , * ? \" < > | ";

bool Is(const ChildControl& control, const wchar_t* className) {
  return _wcsicmp(control.className.c_str(), className) == 0;
}

// Form1's controls, found by their kind and what they show.
struct Form1Window {
  HWND form = nullptr;
  std::vector<ChildControl> controls;  // in z-order, which is the tab order
  HWND suffix = nullptr;               // T2
  HWND folder = nullptr;               // T1
  HWND drives = nullptr;               // Drv1
  HWND folders = nullptr;              // Dir1
  HWND ok = nullptr;
  HWND cancel = nullptr;
  HWND overwrite = nullptr;  // Chk1(1)

  explicit Form1Window(const Child& child) : form(WaitForWindow(child, L"MORVEN_Form1")) {
    controls = ChildControls(form);
    for (const ChildControl& control : controls) {
      if (Is(control, L"Edit")) {
        ((control.style & ES_READONLY) ? folder : suffix) = control.hwnd;
      } else if (Is(control, L"ComboBox")) {
        drives = control.hwnd;
      } else if (Is(control, L"ListBox")) {
        folders = control.hwnd;
      } else if (Is(control, L"Button")) {
        const std::wstring text = TextOf(control.hwnd);
        if (text == L"OK") ok = control.hwnd;
        if (text == L"ｷｬﾝｾﾙ") cancel = control.hwnd;
        if (text == L"上書きの確認をする(&C)") overwrite = control.hwnd;
      }
    }
    for (HWND found : {suffix, folder, drives, folders, ok, cancel, overwrite}) {
      if (found == nullptr) throw HarnessError(L"a control of Form1 is missing");
    }
  }

  // Typed as a user types: the whole text selected, then the characters one by one.
  void Type(HWND edit, const std::wstring& text) const {
    PostMessageW(edit, EM_SETSEL, 0, -1);
    for (wchar_t c : text) PostMessageW(edit, WM_CHAR, c, 1);
    Until([&] { return TextOf(edit) == text; }, L"the typed text");
  }

  HWND Focus() const { return FocusOf(form); }
};

// No message box comes up in the next moment.
void ExpectNoMessageBox(const Child& child) {
  for (int i = 0; i < 25; ++i) {
    for (const WindowInfo& window : TopWindows(child.Id())) {
      EXPECT_FALSE(window.visible && window.className == L"#32770") << "a message box: " << Utf8(TextOf(window.hwnd));
    }
    Sleep(kPollMs * 2);
  }
}

class SettingsWindowTest : public MorvenTest {
 protected:
  void SetUp() override {
    MorvenTest::SetUp();
    ini_ = program_ + L"\\MORVEN.INI";
    // Into the output folder, so that the lists are enabled.
    settings_ = "[MORVEN]\r\n2,0,1,0,1,0,\"" + CodePage932(L"(修正)") + "\",\"" + CodePage932(models_) + "\"\r\n";
    WriteBytes(ini_, settings_);
    written_ = WriteTime(ini_);
  }

  // The settings file as it was before the program started: same bytes, not written again.
  void ExpectSettingsUntouched() {
    ExpectSameBytes(L"MORVEN.INI", settings_, ReadBytes(ini_));
    const FILETIME now = WriteTime(ini_);
    EXPECT_EQ(CompareFileTime(&written_, &now), 0) << "the settings file was written again";
  }

  std::wstring ini_;
  FILETIME written_{};
};

// The window against its definition, at the display's scaling.
TEST_F(SettingsWindowTest, LayoutFollowsTheWindowDefinition) {
  auto child = Drop({});
  Form1Window window(*child);
  const UINT dpi = GetDpiForWindow(window.form);
  ASSERT_NE(dpi, 0u);

  RECT client{};
  GetClientRect(window.form, &client);
  EXPECT_EQ(client.right, Pixels(4230, dpi)) << "client width";
  EXPECT_EQ(client.bottom, Pixels(4455, dpi)) << "client height";
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window.form, GWL_STYLE));
  EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  EXPECT_TRUE(style & WS_SYSMENU) << "a close box";
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME)) << "fixed, close box only";
  EXPECT_TRUE(GetWindowLongPtrW(window.form, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME) << "a dialog frame";
  wchar_t caption[64] = {};
  InternalGetWindowText(window.form, caption, 64);
  EXPECT_STREQ(caption, L"MORVENの設定");

  // Class, text, left, top, width, height (twips; the labels take their text's size, the drive
  // list the height of its font), from the window's top down.
  struct Designed {
    const wchar_t* className;
    const wchar_t* text;
    int left, top, width, height;
  };
  const Designed designed[] = {
      {L"Button", L"上書きの確認をする(&C)", 180, 180, 2415, 255},
      {L"Button", L"処理後、出力先を開く(&O)", 180, 420, 2415, 255},
      {L"Button", L"結果ﾚﾎﾟｰﾄを表示する(&R)", 180, 660, 2415, 255},
      {L"Button", L"ｴﾗｰを即時報告する(&E)", 180, 900, 2415, 255},
      {L"Button", L"&About", 3165, 180, 885, 345},
      {L"Button", L"&Manual", 3165, 555, 885, 345},
      {L"Static", L"出力ﾌｧｲﾙ名に追加する文字列 :", 180, 1290, -1, -1},
      {L"Edit", L"(修正)", 2820, 1245, 1230, 270},
      {L"Static", L"出力先 :", 180, 1620, -1, -1},
      {L"ComboBox", nullptr, 180, 1860, 2655, 300},
      {L"Edit", nullptr, 900, 1620, 3150, 270},
      {L"ListBox", nullptr, 180, 2220, 3870, 1290},
      {L"Button", L"ｿｰｽﾌｫﾙﾀﾞと同じ場所に出力(&S)", 180, 3540, 2895, 255},
      {L"Button", L"OK", 1515, 3975, 1215, 345},
      {L"Button", L"ｷｬﾝｾﾙ", 2835, 3975, 1215, 345},
  };
  ASSERT_EQ(window.controls.size(), std::size(designed));
  for (std::size_t i = 0; i < std::size(designed); ++i) {
    const Designed& d = designed[i];
    const ChildControl& c = window.controls[i];
    SCOPED_TRACE(testing::Message() << "control " << i << " " << Utf8(c.className));
    EXPECT_TRUE(Is(c, d.className));
    if (d.text != nullptr) {
      EXPECT_EQ(TextOf(c.hwnd), d.text);
    }
    EXPECT_EQ(c.bounds.left, Pixels(d.left, dpi));
    EXPECT_EQ(c.bounds.top, Pixels(d.top, dpi));
    if (d.width > 0) {
      EXPECT_EQ(c.bounds.right, Pixels(d.left + d.width, dpi));
    }
    if (d.height > 0) {
      EXPECT_EQ(c.bounds.bottom, Pixels(d.top + d.height, dpi));
    }
  }
  // Tab stops top down; T1 among them, so that the keyboard reaches the whole folder.
  const ChildControl& t1 = window.controls[10];
  EXPECT_TRUE(t1.style & ES_READONLY);
  EXPECT_TRUE(t1.style & WS_TABSTOP);
  EXPECT_FALSE(GetWindowLongPtrW(t1.hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) << "T1 has no border";
  EXPECT_EQ(GetWindowLongPtrW(window.ok, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON) << "OK is the default";

  Click(window.cancel);
  child->WaitForExit();
}

// A folder too long for T1: the box's text, which a screen reader reads and a copy takes, is the
// whole folder (the win32 tier sees it drawn shortened to fit); with the focus the box lays out
// the whole folder, longer than the box, to scroll and select. The saved folder stays whole.
TEST_F(SettingsWindowTest, LayoutKeepsALongFolderWholeInTheBox) {
  std::wstring folder = scratch_->Path();
  for (const wchar_t* name : {L"AppData", L"Local", L"Programs", L"出力先のフォルダ", L"MORVEN"}) {
    folder = Folder(name, folder);
  }
  settings_ = "[MORVEN]\r\n2,0,1,0,1,0,\"" + CodePage932(L"(修正)") + "\",\"" + CodePage932(folder) + "\"\r\n";
  WriteBytes(ini_, settings_);
  written_ = WriteTime(ini_);

  auto child = Drop({});
  Form1Window window(*child);
  EXPECT_EQ(TextOf(window.folder), folder);
  EXPECT_EQ(Ask(window.folder, WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(folder.size()));

  // A click in the box gives it the focus, as Tab does.
  PostMessageW(window.folder, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  PostMessageW(window.folder, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  Until([&] { return window.Focus() == window.folder; }, L"the focus in T1");
  RECT client{};
  GetClientRect(window.folder, &client);
  EXPECT_GT(static_cast<short>(LOWORD(Ask(window.folder, EM_POSFROMCHAR, folder.size() - 1, 0))), client.right)
      << "the whole folder is longer than the box";
  EXPECT_EQ(TextOf(window.folder), folder);

  Click(window.cancel);
  child->WaitForExit();
  ExpectSettingsUntouched();
}

TEST_F(SettingsWindowTest, ASuffixWithAFullStopIsRefusedAndTheWindowStaysOpen) {
  auto child = Drop({});
  Form1Window window(*child);
  window.Type(window.suffix, L"v1.0");
  Click(window.ok);

  MessageBoxView refusal = WaitForMessageBox(*child);
  ExpectBox(refusal, kSuffixMessage, MB_OK | MB_ICONEXCLAMATION, L"MORVEN");
  Answer(refusal, IDOK);

  Until([&] { return window.Focus() == window.suffix; }, L"the focus in the suffix box");
  EXPECT_TRUE(IsWindowVisible(window.form));
  EXPECT_TRUE(child->Running());
  EXPECT_EQ(TextOf(window.suffix), L"v1.0");
  ExpectNoMessageBox(*child);

  // Once more: the same message, and still nothing saved.
  Click(window.ok);
  Answer(WaitForMessageBox(*child), IDOK);
  Click(window.cancel);
  child->WaitForExit();
  ExpectSettingsUntouched();
  ExpectNoLeftovers();
}

// Typing stops at 16 characters, whatever their bytes in code page 932.
TEST_F(SettingsWindowTest, TheSuffixTakesSixteenCharacters) {
  auto child = Drop({});
  Form1Window window(*child);
  PostMessageW(window.suffix, EM_SETSEL, 0, -1);
  for (int i = 0; i < 20; ++i) PostMessageW(window.suffix, WM_CHAR, i % 2 == 0 ? L'修' : L'ｱ', 1);
  PostMessageW(window.suffix, WM_CHAR, L'x', 1);
  Until([&] { return TextOf(window.suffix).size() == 16; }, L"16 characters");
  Sleep(200);
  std::wstring expected;
  for (int i = 0; i < 16; ++i) expected += i % 2 == 0 ? L'修' : L'ｱ';
  EXPECT_EQ(TextOf(window.suffix), expected);
  Click(window.cancel);
  child->WaitForExit();
}

struct WayOut {
  const char* name;
  std::function<void(const Form1Window&)> take;
};

class DiscardTest : public SettingsWindowTest, public ::testing::WithParamInterface<WayOut> {};

// Cancel, Esc and the close box while Cancel is enabled: no check, no save, even of a suffix
// that would be refused.
TEST_P(DiscardTest, ChangesAreDiscarded) {
  auto child = Drop({});
  Form1Window window(*child);
  window.Type(window.suffix, L"a.b");
  Click(window.overwrite);
  Until([&] { return Ask(window.overwrite, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }, L"the check box to clear");

  GetParam().take(window);

  child->WaitForExit();
  ExpectSettingsUntouched();
  ExpectNoLeftovers();
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, DiscardTest,
    ::testing::Values(WayOut{"CancelButton", [](const Form1Window& w) { Click(w.cancel); }},
                      WayOut{"Escape", [](const Form1Window& w) { PressKey(w.suffix, VK_ESCAPE); }},
                      WayOut{"CloseBox",
                             [](const Form1Window& w) { PostMessageW(w.form, WM_SYSCOMMAND, SC_CLOSE, 0); }}),
    [](const ::testing::TestParamInfo<WayOut>& info) { return info.param.name; });

// After a first run Cancel is disabled: Esc does nothing, and the close box is OK, suffix check
// and save included.
TEST_F(SettingsWindowTest, WithCancelDisabledEscDoesNothingAndTheCloseBoxSaves) {
  DeleteFileW(ini_.c_str());
  auto child = Drop({});
  Answer(WaitForMessageBox(*child), IDOK);  // the welcome
  Form1Window window(*child);
  ASSERT_FALSE(IsWindowEnabled(window.cancel));

  PressKey(window.suffix, VK_ESCAPE);
  ExpectNoMessageBox(*child);
  EXPECT_TRUE(child->Running());
  EXPECT_TRUE(IsWindowVisible(window.form));

  window.Type(window.suffix, L"a|b");
  PostMessageW(window.form, WM_SYSCOMMAND, SC_CLOSE, 0);
  MessageBoxView refusal = WaitForMessageBox(*child);
  ExpectBox(refusal, kSuffixMessage, MB_OK | MB_ICONEXCLAMATION, L"MORVEN");
  Answer(refusal, IDOK);
  EXPECT_FALSE(Exists(ini_));

  window.Type(window.suffix, L"_x");
  PostMessageW(window.form, WM_SYSCOMMAND, SC_CLOSE, 0);
  child->WaitForExit();
  // The folder list starts in the current folder, which is the program folder here.
  ExpectSameBytes(L"MORVEN.INI", "[MORVEN]\r\n2,1,1,0,1,0,\"_x\",\"" + CodePage932(program_) + "\"\r\n",
                  ReadBytes(ini_));
}

// A drive letter defined for this test on a folder that does not exist: listed, never reachable.
class UnreachableDrive {
 public:
  UnreachableDrive() {
    const DWORD used = GetLogicalDrives();
    for (wchar_t letter = L'Y'; letter > L'D'; --letter) {
      if ((used & (DWORD{1} << (letter - L'A'))) == 0) {
        name_ = {letter, L':'};
        break;
      }
    }
    if (name_.empty() || !DefineDosDeviceW(0, name_.c_str(), L"C:\\no such folder\\for MORVEN")) {
      throw HarnessError(L"no drive letter could be defined");
    }
  }
  ~UnreachableDrive() { DefineDosDeviceW(DDD_REMOVE_DEFINITION, name_.c_str(), nullptr); }
  UnreachableDrive(const UnreachableDrive&) = delete;
  UnreachableDrive& operator=(const UnreachableDrive&) = delete;
  const std::wstring& Name() const { return name_; }

 private:
  std::wstring name_;
};

TEST_F(SettingsWindowTest, AnUnreachableDriveBringsTheMessageAndCancelReturnsToTheLastDrive) {
  UnreachableDrive unreachable;
  auto child = Drop({});
  Form1Window window(*child);
  const std::wstring drive = TextOf(window.drives);
  const std::wstring shown = TextOf(window.folder);
  ASSERT_EQ(shown, models_);
  const auto rows = Ask(window.folders, LB_GETCOUNT, 0, 0);

  // The letter typed on the closed list picks that drive, as the arrow keys do.
  const wchar_t letter = static_cast<wchar_t>(towlower(unreachable.Name()[0]));
  PostMessageW(window.drives, WM_CHAR, letter, 1);

  const std::wstring message = L"ドライブ " + unreachable.Name().substr(0, 1) + L" にアクセスできません。";
  MessageBoxView box = WaitForMessageBox(*child);
  ExpectBox(box, message, MB_RETRYCANCEL | MB_ICONEXCLAMATION, L"MORVEN");
  Answer(box, IDRETRY);
  box = WaitForMessageBox(*child);
  ExpectBox(box, message, MB_RETRYCANCEL | MB_ICONEXCLAMATION, L"MORVEN");
  Answer(box, IDCANCEL);

  Until([&] { return TextOf(window.drives) == drive; }, L"the drive list back on " + drive);
  ExpectNoMessageBox(*child);
  EXPECT_EQ(TextOf(window.folder), shown);
  EXPECT_EQ(Ask(window.folders, LB_GETCOUNT, 0, 0), rows);

  // Nothing changed: OK saves nothing.
  Click(window.ok);
  child->WaitForExit();
  ExpectSettingsUntouched();
}

}  // namespace
}  // namespace morven::e2e
