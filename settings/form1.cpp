#include "settings/form1.h"

#include "auxiliary/about_window.h"
#include "auxiliary/shell_open.h"

namespace morven {
namespace {

forms::FormStyle Form1Style() {
  forms::FormStyle style;
  style.name = L"Form1";
  style.caption = L"MORVENの設定";
  style.clientWidth = 4230;
  style.clientHeight = 4455;
  style.border = forms::Border::FixedDialog;
  style.titleBar = true;
  style.closeBox = true;
  style.showInTaskbar = true;
  // Replaced by centring at start-up.
  style.designedLeft = 1095;
  style.designedTop = 1440;
  return style;
}

forms::ControlArray<forms::CheckBox> Form1CheckBoxes(forms::Form& form) {
  forms::ControlArray<forms::CheckBox> boxes;
  boxes.Add(form, L"Chk1", 0, forms::Bounds{180, 3540, 2895, 255}, L"ｿｰｽﾌｫﾙﾀﾞと同じ場所に出力(&S)", 1);
  boxes.Add(form, L"Chk1", 1, forms::Bounds{180, 180, 2415, 255}, L"上書きの確認をする(&C)", 1);
  boxes.Add(form, L"Chk1", 2, forms::Bounds{180, 420, 2415, 255}, L"処理後、出力先を開く(&O)", 0);
  boxes.Add(form, L"Chk1", 3, forms::Bounds{180, 660, 2415, 255}, L"結果ﾚﾎﾟｰﾄを表示する(&R)", 1);
  boxes.Add(form, L"Chk1", 4, forms::Bounds{180, 900, 2415, 255}, L"ｴﾗｰを即時報告する(&E)", 0);
  return boxes;
}

forms::ControlArray<forms::CommandButton> Form1Buttons(forms::Form& form) {
  forms::ControlArray<forms::CommandButton> buttons;
  buttons.Add(form, L"Com1", 0, forms::Bounds{1515, 3975, 1215, 345}, L"OK").isDefault = true;
  buttons.Add(form, L"Com1", 1, forms::Bounds{2835, 3975, 1215, 345}, L"ｷｬﾝｾﾙ").isCancel = true;
  buttons.Add(form, L"Com1", 2, forms::Bounds{3165, 180, 885, 345}, L"&About");
  buttons.Add(form, L"Com1", 3, forms::Bounds{3165, 555, 885, 345}, L"&Manual");
  return buttons;
}

forms::ControlArray<forms::Label> Form1Labels(forms::Form& form) {
  forms::ControlArray<forms::Label> labels;
  forms::Label& suffix =
      labels.Add(form, L"L1", 0, forms::Bounds{180, 1290, 2445, 180}, L"出力ﾌｧｲﾙ名に追加する文字列 :");
  forms::Label& folder = labels.Add(form, L"L1", 1, forms::Bounds{180, 1620, 630, 180}, L"出力先 :");
  for (forms::Label* label : {&suffix, &folder}) {
    label->autoSize = true;
    label->transparent = true;
  }
  return labels;
}

}  // namespace

Form1::Form1(forms::WindowSystem& system, platform::Services& services)
    : forms::Form(system, Form1Style()),
      Chk1(Form1CheckBoxes(*this)),
      Com1(Form1Buttons(*this)),
      L1(Form1Labels(*this)),
      T2(*this, L"T2", forms::Bounds{2820, 1245, 1230, 270}, L"(修正)"),
      T1(*this, L"T1", forms::Bounds{900, 1620, 3150, 270}, L""),
      Drv1(*this, L"Drv1", forms::Bounds{180, 1860, 2655, 300}, services),
      Dir1(*this, L"Dir1", forms::Bounds{180, 2220, 3870, 1290}, services),
      services_(services),
      progress_(system, L1[0]) {
  T2.maxLength = 16;
  T1.readOnly = true;
  T1.border = false;
  T1.DesignBackColour(forms::kColourButtonFace);  // as the window's face
  for (int i = 0; i < static_cast<int>(Chk1.size()); ++i) {
    Chk1[static_cast<std::size_t>(i)].onClick = [this, i] { Chk1_Click(i); };
  }
  for (int i = 0; i < static_cast<int>(Com1.size()); ++i) {
    Com1[static_cast<std::size_t>(i)].onClick = [this, i] { Com1_Click(i); };
  }
  T2.onChange = [this] { T2_Change(); };
  Dir1.onChange = [this] { Dir1_Change(); };
  Drv1.onChange = [this] { Drv1_Change(); };
}

// The source-folder toggle of index 0 comes with the output-folder controls.
void Form1::Chk1_Click(int index) {
  (void)index;
  SettingsChanged = -1;
}

void Form1::T2_Change() { SettingsChanged = -1; }

void Form1::Dir1_Change() {
  SettingsChanged = -1;
  T1.SetText(Dir1.Path());
}

// Following the chosen drive with the folder list comes with the output-folder controls.
void Form1::Drv1_Change() {}

void Form1::Com1_Click(int index) {
  switch (index) {
    case 0:
      Unload(forms::kCloseByProgram);
      break;
    case 2: {
      Form2 about(System(), services_);
      about.ShowModal();
      break;
    }
    case 3:
      // The program folder as it is: at a drive root the target has two backslashes.
      ShellOpen(services_, System(), services_.ProgramFolder() + L"\\MORVEN.TXT",
                L"\r\nMORVEN.TXT が見つかりません。");
      break;
    case 1:
      services_.Terminate();
    default:
      break;
  }
}

// The suffix check comes with the settings window; until then a close request from the program
// passes.
void Form1::QueryUnload(bool& cancel, int reason) {
  (void)cancel;
  if (reason == forms::kCloseByUser && Com1[1].Enabled()) services_.Terminate();
}

}  // namespace morven
