// The windows' default font under the fonts the prefix has: whatever face the system gives for
// the designed one, two of its lines fit a status label designed for two lines (the progress
// window's, 375 twips high), and one fits a text box designed for one (270 twips).
#include "platform/win32/window_api.h"

#include <gtest/gtest.h>

#include "forms/forms.h"
#include "platform/win32/form_window.h"
#include "platform/win32/window_gdi.h"
#include "platform/win32/window_system.h"

namespace morven::win32 {
namespace {

using forms::Bounds;

forms::FormStyle FontStyle() {
  forms::FormStyle style;
  style.name = L"FontTest";
  style.caption = L"Font test";
  style.clientWidth = 3840;
  style.clientHeight = 1215;
  return style;
}

class FontForm : public forms::Form {
 public:
  explicit FontForm(forms::WindowSystem& system)
      : forms::Form(system, FontStyle()),
        Status(*this, L"Status", -1, Bounds{120, 120, 3600, 375}, L"ﾌｧｲﾙのﾁｪｯｸ中...\r\n[ 1/2 ]"),
        Box(*this, L"Box", Bounds{120, 600, 1230, 270}, L"(修正)") {}

  forms::Label Status;
  forms::TextBox Box;

  HWND Of(const forms::Control& control) {
    return static_cast<FormWindow*>(Peer())->ControlHandle(control);
  }
};

// The line height of the font a control draws with, in its pixels.
int LineOf(HWND control) {
  auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  WindowDc dc(control);
  Selection selected(dc.Get(), font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc.Get(), &metrics);
  return metrics.tmHeight;
}

int ClientHeight(HWND control) {
  RECT client{};
  GetClientRect(control, &client);
  return client.bottom;
}

TEST(DefaultFontTest, TwoLinesFillTheStatusLabelAndOneTheTextBox) {
  DPI_AWARENESS_CONTEXT before = SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  {
    Win32WindowSystem system(GetModuleHandleW(nullptr));
    FontForm form(system);
    form.Show();
    HWND status = form.Of(form.Status);
    HWND box = form.Of(form.Box);
    ASSERT_NE(status, nullptr);
    ASSERT_NE(box, nullptr);
    int line = LineOf(status);
    EXPECT_GT(line, 0);
    EXPECT_LE(2 * line, ClientHeight(status)) << "line height " << line;
    EXPECT_LE(LineOf(box), ClientHeight(box));
  }
  if (before != nullptr) SetThreadDpiAwarenessContext(before);
}

}  // namespace
}  // namespace morven::win32
