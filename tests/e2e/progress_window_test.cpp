// The progress window of a batch, looked at while a large file converts, and its Cancel button
// pressed there by a click, Enter or Esc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/e2e/dxf_files.h"
#include "tests/e2e/morven_fixture.h"

namespace morven::e2e {
namespace {

// Large enough that its cut pumps the window at several yields, even on a loaded machine.
constexpr std::size_t kLargeBytes = 96u << 20;

enum class Press { Click, Enter, Escape };

struct PressCase {
  const char* name;
  Press press;
};

// The text the window system keeps for hwnd, read without a message: the child pumps only every
// few tens of milliseconds during a cut, and this is read while it converts.
std::wstring StoredText(HWND hwnd) {
  wchar_t text[256] = {};
  InternalGetWindowText(hwnd, text, 256);
  return text;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class ProgressWindowTest : public MorvenTest, public ::testing::WithParamInterface<PressCase> {
 protected:
  // The window as the designer laid it out, read once while the first file converts, without a
  // round trip to the child, so that the press comes while the child still converts.
  void ExpectDesignedWindow(HWND form) {
    UINT dpi = GetDpiForWindow(form);
    ASSERT_NE(dpi, 0u);
    RECT client{}, outer{};
    GetClientRect(form, &client);
    GetWindowRect(form, &outer);
    EXPECT_EQ(client.right, Pixels(3840, dpi)) << "client width";
    EXPECT_EQ(client.bottom, Pixels(1215, dpi)) << "client height";

    auto style = static_cast<DWORD>(GetWindowLongPtrW(form, GWL_STYLE));
    auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(form, GWL_EXSTYLE));
    EXPECT_TRUE(style & WS_BORDER) << "a single-line border";
    EXPECT_FALSE(style & WS_DLGFRAME) << "no title bar";
    EXPECT_FALSE(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) << "no window menu or buttons";
    EXPECT_FALSE(style & WS_THICKFRAME) << "not resizable";
    EXPECT_FALSE(exStyle & WS_EX_APPWINDOW);
    EXPECT_TRUE((exStyle & WS_EX_TOOLWINDOW) || GetWindow(form, GW_OWNER) != nullptr) << "not in the taskbar";
    EXPECT_EQ(StoredText(form), L"");

    // Centred on the whole screen, each half dropping its remainder, then raised 200 twips.
    int screenWidth = Twips(GetSystemMetrics(SM_CXSCREEN), dpi);
    int screenHeight = Twips(GetSystemMetrics(SM_CYSCREEN), dpi);
    int left = screenWidth / 2 - Twips(outer.right - outer.left, dpi) / 2;
    int top = screenHeight / 2 - Twips(outer.bottom - outer.top, dpi) / 2 - 200;
    // The window stands on whole pixels: within one pixel of the position in twips.
    EXPECT_LT(std::abs(Twips(outer.left, dpi) - left), Twips(1, dpi)) << "left " << outer.left;
    EXPECT_LT(std::abs(Twips(outer.top, dpi) - top), Twips(1, dpi)) << "top " << outer.top;

    std::vector<ChildControl> controls = ChildControls(form);
    const ChildControl* button = At(controls, 2625, 780, dpi);
    const ChildControl* status = At(controls, 120, 120, dpi);
    const ChildControl* logo = At(controls, 120, 870, dpi);
    ASSERT_TRUE(button && status && logo) << "Cancel, status and logo at their places: " << button
                                          << ", " << status << ", " << logo;
    cancel_ = button->hwnd;
    EXPECT_EQ(lstrcmpiW(button->className.c_str(), L"Button"), 0) << Utf8(button->className);
    EXPECT_EQ(StoredText(button->hwnd), L"ｷｬﾝｾﾙ");
    EXPECT_TRUE(button->enabled);
    EXPECT_EQ(button->style & BS_TYPEMASK, static_cast<DWORD>(BS_DEFPUSHBUTTON)) << "the default button";
    EXPECT_TRUE(SameRect(button->bounds, PixelRect(2625, 780, 1095, 345, dpi))) << Show(button->bounds);
    // The status label keeps its designed size whatever it shows.
    EXPECT_TRUE(SameRect(status->bounds, PixelRect(120, 120, 3600, 375, dpi))) << Show(status->bounds);
    EXPECT_EQ(StoredText(logo->hwnd), L"MORVEN");
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    DWORD thread = GetWindowThreadProcessId(form, nullptr);
    ASSERT_TRUE(GetGUIThreadInfo(thread, &gui));
    EXPECT_EQ(gui.hwndFocus, cancel_) << "the focus is on Cancel";
  }

  void PressCancel(Press press) {
    switch (press) {
      case Press::Click: Click(cancel_); break;
      case Press::Enter: PressKey(cancel_, VK_RETURN); break;
      case Press::Escape: PressKey(cancel_, VK_ESCAPE); break;
    }
  }

  HWND cancel_ = nullptr;
};

TEST_P(ProgressWindowTest, ShowsTheRunAndCancelStopsBeforeTheNextFile) {
  DxfPair large = LargeModellerFile(kLargeBytes);
  DxfPair small = ModellerFile("C");
  auto child = Drop({Put(models_, L"LARGE.DXF", large.source), Put(models_, L"C.DXF", small.source)});
  HWND form = WaitForWindow(*child, L"MORVEN_Form3");
  std::vector<ChildControl> controls = ChildControls(form);
  const ChildControl* label = At(controls, 120, 120, GetDpiForWindow(form));
  ASSERT_NE(label, nullptr) << "no status label";
  HWND status = label->hwnd;

  // Each sample is answered at one of the batch run's yields, so this sees the texts the run shows.
  const std::wstring converting = L"LARGE.DXF を修正中...\r\n[ 1/2 ]";
  std::vector<std::wstring> seen;
  bool pressed = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (IsWindow(status)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the progress window stays up";
    std::wstring text;
    try {
      text = TextOf(status);
    } catch (const HarnessError&) {
      if (!IsWindow(status)) break;  // unloaded while asked
      throw;
    }
    if (seen.empty() || seen.back() != text) seen.push_back(text);
    if (!pressed && text == converting) {
      ExpectDesignedWindow(form);
      // Twice: a second press changes nothing.
      PressCancel(GetParam().press);
      PressCancel(GetParam().press);
      pressed = true;
    }
  }
  std::string texts;
  for (const std::wstring& text : seen) texts += "\n  \"" + Utf8(text) + "\"";
  ASSERT_TRUE(pressed) << "never saw \"" << Utf8(converting) << "\"; saw:" << texts;
  // The first file is finished and the second never converted. (Its check shows for one yield
  // only, too briefly to be sure of sampling it on a loaded machine.)
  EXPECT_EQ(std::find(seen.begin(), seen.end(), L"C.DXF を修正中...\r\n[ 2/2 ]"), seen.end()) << "saw:" << texts;

  ExpectReportThenEnd(*child, L"処理を中止しました。\r\n1個のファイルを修正しました。");
  ExpectFolderHolds(models_, {{L"LARGE(修正).DXF", large.cut}});
  ExpectNoLeftovers();
}

INSTANTIATE_TEST_SUITE_P(Presses, ProgressWindowTest,
                         ::testing::Values(PressCase{"Click", Press::Click}, PressCase{"Enter", Press::Enter},
                                           PressCase{"Escape", Press::Escape}),
                         [](const ::testing::TestParamInfo<PressCase>& info) { return info.param.name; });

}  // namespace
}  // namespace morven::e2e
