// The settings window and the About window end the same way however their buttons are pressed:
// by the mouse, the keyboard, a message another program posts, or one it sends (as automation tools
// and screen readers send BM_CLICK), which the window's thread handles without a message in its
// queue.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/morven_fixture.h"

namespace morven::e2e {
namespace {

// Past this a process that should have ended is taken for one that lives on without a window.
constexpr std::chrono::milliseconds kEndTimeout{10000};

enum class Way { Mouse, PostClick, SendClick, PostCommand, SendCommand, Key, PostClose, SendClose, PostSysClose, SendSysClose };

const char* Name(Way way) {
  switch (way) {
    case Way::Mouse: return "the mouse";
    case Way::PostClick: return "BM_CLICK posted";
    case Way::SendClick: return "BM_CLICK sent";
    case Way::PostCommand: return "WM_COMMAND posted";
    case Way::SendCommand: return "WM_COMMAND sent";
    case Way::Key: return "its key";
    case Way::PostClose: return "WM_CLOSE posted";
    case Way::SendClose: return "WM_CLOSE sent";
    case Way::PostSysClose: return "SC_CLOSE posted";
    case Way::SendSysClose: return "SC_CLOSE sent";
  }
  return "?";
}

// The process ends with 0 soon; a process that lives on fails this case, not the others.
void ExpectEndsWithZero(const Child& child) {
  try {
    EXPECT_EQ(child.WaitForExit(kEndTimeout), 0u);
  } catch (const HarnessError& error) {
    ADD_FAILURE() << error.what();
  }
}

// Presses button of form (the close box when button is null) the way given; key is the one that
// presses it (Enter, Esc), given to the focused control.
void Press(Way way, HWND form, HWND button, UINT key) {
  const WPARAM command = button != nullptr ? MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED) : 0;
  switch (way) {
    case Way::Mouse: {
      // The button's own press and release, inside it.
      const LPARAM at = MAKELPARAM(4, 4);
      PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, at);
      PostMessageW(button, WM_LBUTTONUP, 0, at);
      break;
    }
    case Way::PostClick: Click(button); break;
    case Way::SendClick: Ask(button, BM_CLICK, 0, 0); break;
    case Way::PostCommand: PostMessageW(form, WM_COMMAND, command, reinterpret_cast<LPARAM>(button)); break;
    case Way::SendCommand: Ask(form, WM_COMMAND, command, reinterpret_cast<LPARAM>(button)); break;
    case Way::Key: {
      HWND focus = nullptr;
      Until([&] { return (focus = FocusOf(form)) != nullptr; }, L"a control with the focus");
      PressKey(focus, key);
      break;
    }
    case Way::PostClose: PostMessageW(form, WM_CLOSE, 0, 0); break;
    case Way::SendClose: Ask(form, WM_CLOSE, 0, 0); break;
    case Way::PostSysClose: PostMessageW(form, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case Way::SendSysClose: Ask(form, WM_SYSCOMMAND, SC_CLOSE, 0); break;
  }
}

class WindowEndsTest : public MorvenTest {
 protected:
  std::wstring Ini() const { return program_ + L"\\MORVEN.INI"; }
};

// OK saves the suffix typed and ends; ｷｬﾝｾﾙ and the close box (Cancel enabled) end without saving.
TEST_F(WindowEndsTest, TheSettingsWindowEndsHoweverItsButtonsArePressed) {
  struct Case {
    const wchar_t* button;  // nullptr: the close box
    UINT key;
    std::vector<Way> ways;
    bool saves;
  };
  const std::vector<Way> buttonWays{Way::Mouse, Way::PostClick, Way::SendClick, Way::PostCommand, Way::SendCommand, Way::Key};
  const Case cases[] = {
      {L"OK", VK_RETURN, buttonWays, true},
      {L"ｷｬﾝｾﾙ", VK_ESCAPE, buttonWays, false},
      {nullptr, 0, {Way::PostClose, Way::SendClose, Way::PostSysClose, Way::SendSysClose}, false},
  };
  const std::string original = settings_;
  for (const Case& c : cases) {
    for (Way way : c.ways) {
      SCOPED_TRACE(Utf8(c.button != nullptr ? c.button : L"close box") + ", " + Name(way));
      WriteBytes(Ini(), original);
      auto child = Drop({});
      const HWND form = WaitForWindow(*child, L"MORVEN_Form1");
      HWND suffix = nullptr;
      for (const ChildControl& control : ChildControls(form)) {
        if (_wcsicmp(control.className.c_str(), L"Edit") == 0 && (control.style & ES_READONLY) == 0) suffix = control.hwnd;
      }
      ASSERT_NE(suffix, nullptr);
      Ask(suffix, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"_new"));
      Press(way, form, c.button != nullptr ? ButtonOf(form, c.button) : nullptr, c.key);
      ExpectEndsWithZero(*child);
      const bool saved = ReadBytes(Ini()).find("\"_new\"") != std::string::npos;
      EXPECT_EQ(saved, c.saves);
    }
  }
  settings_ = ReadBytes(Ini());
  ExpectNoLeftovers();
}

// The About window's OK, however pressed, gives the settings window back, which then ends by a
// sent OK as well.
TEST_F(WindowEndsTest, TheAboutWindowEndsHoweverItsOkIsPressed) {
  for (Way way : {Way::Mouse, Way::PostClick, Way::SendClick, Way::PostCommand, Way::SendCommand, Way::Key}) {
    SCOPED_TRACE(Name(way));
    auto child = Drop({});
    const HWND form = WaitForWindow(*child, L"MORVEN_Form1");
    Click(ButtonOf(form, L"&About"));
    const HWND about = WaitForWindow(*child, L"MORVEN_Form2");
    Press(way, about, ButtonOf(about, L"OK"), VK_RETURN);
    WaitUntilGone(about);
    Until([&] { return IsWindowEnabled(form) != FALSE; }, L"the settings window enabled again");
    Ask(ButtonOf(form, L"OK"), BM_CLICK, 0, 0);
    ExpectEndsWithZero(*child);
  }
  ExpectNoLeftovers();
}

}  // namespace
}  // namespace morven::e2e
