#include "ui/progress_window.h"

namespace morven {
namespace {

constexpr int kRaiseTwips = 200;  // above the centre of the screen

forms::FormStyle Form3Style() {
  forms::FormStyle style;
  style.name = L"Form3";
  style.caption = L"";
  style.clientWidth = 3840;
  style.clientHeight = 1215;
  style.border = forms::Border::FixedSingle;
  style.titleBar = false;
  style.closeBox = false;
  style.showInTaskbar = false;
  return style;
}

forms::ControlArray<forms::Label> Form3Labels(forms::Form& form) {
  forms::ControlArray<forms::Label> labels;
  // Keeps its size: two lines of the default font, whatever the batch run puts there.
  forms::Label& status = labels.Add(form, L"L1", 0, forms::Bounds{120, 120, 3600, 375}, L"");
  status.alignment = forms::Alignment::Left;
  status.autoSize = false;
  forms::Label& logo = labels.Add(form, L"L1", 1, forms::Bounds{120, 870, 1620, 285}, L"MORVEN");
  logo.font = forms::Font{L"MS Serif", 12, true, false, forms::Charset::Western};
  logo.foreColour = forms::kColourButtonShadow;
  logo.autoSize = true;
  return labels;
}

}  // namespace

Form3::Form3(forms::WindowSystem& system, bool& cancelRequest)
    : forms::Form(system, Form3Style()),
      Com1(*this, L"Com1", -1, forms::Bounds{2625, 780, 1095, 345}, L"ｷｬﾝｾﾙ"),
      L1(Form3Labels(*this)),
      Sh2(*this, L"Sh2", forms::Bounds{120, 495, 135, 180}),
      Sh1(*this, L"Sh1", forms::Bounds{120, 495, 3600, 180}),
      cancelRequest_(cancelRequest) {
  Com1.isDefault = true;
  Com1.isCancel = true;
  Com1.onClick = [this] { Com1_Click(); };
  Sh2.filled = true;
  Sh2.fillColour = forms::kColourActiveCaption;
  Sh1.filled = true;
  Sh1.fillColour = forms::Rgb(255, 255, 255);
}

void Form3::Load() { CentreOnScreen(kRaiseTwips); }

// Only the batch run unloads the window. An end of the session is refused while the batch runs; the
// batch goes on unless the session ends all the same.
void Form3::QueryUnload(bool& cancel, int reason) {
  if (reason == forms::kCloseByProgram) return;
  cancel = true;
}

// Past this the system may end the process at any moment: the file being converted is finished if
// it can be, and nothing after it is begun.
void Form3::SessionEnd() { sessionEnding_ = true; }

// The batch run reads the request between paths; a second press finds it set already.
void Form3::Com1_Click() { cancelRequest_ = true; }

void Form3::SetBarWidth(int pixels) { Sh2.SetWidthPixels(static_cast<float>(pixels)); }

float Form3::BarWidth() { return Sh2.WidthPixels(); }

void Form3::Yield() { System().Yield(); }

void Form3::SetStatus(const std::wstring& text) { L1[0].SetCaption(text); }

}  // namespace morven
