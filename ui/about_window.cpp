#include "ui/about_window.h"

#include "version.h"
#include "ui/shell_open.h"

namespace morven {
namespace {

forms::FormStyle Form2Style() {
  forms::FormStyle style;
  style.name = L"Form2";
  style.caption = L"";
  style.clientWidth = 4080;
  style.clientHeight = 1800;
  style.border = forms::Border::FixedDialog;
  style.titleBar = false;
  style.closeBox = false;
  style.showInTaskbar = false;
  return style;
}

// "Version <version> [<YYYY/MM/DD>]": the build's version, the one the version resource and the
// installer say, and the release's date.
std::wstring VersionLine() { return L"Version " MORVEN_VERSION_TEXT " [" MORVEN_RELEASE_DATE "]"; }

// Added front to back; every label has a transparent background.
forms::ControlArray<forms::Label> Form2Labels(forms::Form& form) {
  forms::ControlArray<forms::Label> labels;
  forms::Label& version = labels.Add(form, L"L1", 3, forms::Bounds{150, 720, 3780, 225}, VersionLine());
  version.alignment = forms::Alignment::Centre;
  forms::Label& rights =
      labels.Add(form, L"L1", 4, forms::Bounds{150, 1185, 3780, 255}, L"Copyright (C) 2002 The MORVEN Project");
  rights.alignment = forms::Alignment::Centre;
  forms::Label& conversion =
      labels.Add(form, L"L1", 2, forms::Bounds{735, 450, 2190, 180}, L"六角大王 → 3D Studio MAX");
  conversion.autoSize = true;
  forms::Label& product = labels.Add(form, L"L1", 1, forms::Bounds{735, 180, 1425, 240}, L"MORVEN");
  product.font = forms::Font{L"ＭＳ Ｐ明朝", 12, true, false, forms::Charset::Japanese};
  product.autoSize = true;
  forms::Label& link = labels.Add(form, L"L1", 0, forms::Bounds{600, 1425, 2835, 180}, kWebAddress);
  link.font = forms::Font{L"ＭＳ Ｐゴシック", 9, false, true, forms::Charset::Japanese};
  // The system's link colour: it reads on the window's face in every theme, high contrast too.
  link.foreColour = forms::kColourHotLight;
  link.autoSize = true;
  link.handCursor = true;
  link.tabStop = true;
  return labels;
}

}  // namespace

Form2::Form2(forms::WindowSystem& system, platform::Shell& shell)
    : forms::Form(system, Form2Style()),
      Com1(*this, L"Com1", -1, forms::Bounds{3045, 150, 885, 345}, L"OK"),
      Lin1(*this, L"Lin1", 150, 1020, 3915, 1020, forms::kColourAppWorkspace),
      Sha1(*this, L"Sha1", forms::Bounds{150, 1020, 3780, 30}),
      Img1(*this, L"Img1", forms::Bounds{150, 180, 480, 480}),
      L1(Form2Labels(*this)),
      shell_(shell) {
  Com1.isDefault = true;
  Com1.isCancel = true;
  Com1.onClick = [this] { Com1_Click(); };
  Sha1.filled = false;
  Sha1.outlineColour = forms::kColourButtonHighlight;
  for (int i = 0; i < static_cast<int>(L1.size()); ++i) {
    L1[static_cast<std::size_t>(i)].onClick = [this, i] { L1_Click(i); };
  }
}

void Form2::Load() {
  Img1.SetPictureFromIcon();
  CentreOnScreen();
}

void Form2::Com1_Click() { Unload(forms::kCloseByProgram); }

void Form2::L1_Click(int index) {
  if (index != 0) return;
  ShellOpen(shell_, System(), L1[0].Caption(), L"");
}

}  // namespace morven
