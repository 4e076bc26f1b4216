#include "settings/form1.h"

#include "core/exit_code.h"
#include "core/failure.h"
#include "core/paths.h"
#include "settings/settings_file.h"
#include "settings/suffix_rule.h"
#include "ui/about_window.h"
#include "ui/shell_open.h"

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
      services_(services) {
  T2.maxLength = 16;
  T1.readOnly = true;
  T1.border = false;
  // A folder too long for the box is drawn keeping its drive and its last folder in sight; the
  // box's text stays the whole folder.
  T1.pathEllipsis = true;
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
  // Front to back and in tab order: from the top of the window to its buttons at the bottom.
  // The drive list lies over T1's lowest pixels: it goes in front. T1 is a stop all the same, so
  // that the keyboard reaches the whole folder to read and copy.
  Arrange({&Chk1[1], &Chk1[2], &Chk1[3], &Chk1[4], &Com1[2], &Com1[3], &L1[0], &T2, &L1[1], &Drv1, &T1,
           &Dir1, &Chk1[0], &Com1[0], &Com1[1]});
}

void Form1::Load() {
  if (onLoad) onLoad();
}

void Form1::SyncDriveList() {
  const std::wstring drive = DriveOf(Dir1.Path());
  if (!drive.empty()) Drv1.SetDrive(drive);
}

void Form1::PrepareSettingsWindow(bool carryOn) {
  const auto step = [carryOn](auto&& action) {
    if (carryOn) {
      CarryOn(action);
    } else {
      action();
    }
  };
  step([this] { Chk1_Click(0); });
  step([this] { Drv1_Change(); });
  step([this] { CentreOnScreen(); });
}

RunSettings Form1::SettingsForRun() const {
  RunSettings settings;
  settings.intoSourceFolder = IsOn(Option::IntoSourceFolder);
  settings.askBeforeOverwrite = IsOn(Option::AskBeforeOverwrite);
  settings.openOutputFolder = IsOn(Option::OpenOutputFolder);
  settings.showReport = IsOn(Option::ShowReport);
  settings.reportErrorsAtOnce = IsOn(Option::ReportErrorsAtOnce);
  settings.suffix = T2.Text();
  settings.outputFolder = Dir1.Path();
  return settings;
}

void Form1::Chk1_Click(int index) {
  SettingsChanged = true;
  if (index == 0) ApplySourceFolderToggle();
}

// A grayed value (only the settings file brings one) shows as the source-folder mode: the batch
// writes into the source folder for any value but 0.
void Form1::ApplySourceFolderToggle() {
  const bool ownFolder = Chk1[0].Value() == 0;
  T1.SetText(ownFolder ? Dir1.Path() : std::wstring(L"ｿｰｽﾌｫﾙﾀﾞ"));
  const forms::Colour colour = ownFolder ? forms::kColourWindow : forms::kColourButtonFace;
  Drv1.SetEnabled(ownFolder);
  Drv1.SetBackColour(colour);
  Dir1.SetEnabled(ownFolder);
  Dir1.SetBackColour(colour);
}

void Form1::T2_Change() { SettingsChanged = true; }

void Form1::Dir1_Change() {
  SettingsChanged = true;
  T1.SetText(Dir1.Path());
}

namespace {

std::wstring DriveMessage(const std::wstring& candidate) {
  std::wstring letter = candidate.substr(0, 1);
  if (!letter.empty() && letter[0] >= L'a' && letter[0] <= L'z') letter[0] = static_cast<wchar_t>(letter[0] - L'a' + L'A');
  return L"ドライブ " + letter + L" にアクセスできません。";
}

}  // namespace

// Follows the drive list with the folder list. A drive that can't be reached is offered again
// (Retry) or given up (Cancel): the first Cancel puts the drive list back on LastDrive, a second one
// falls back to the program folder's drive, and a third one leaves both lists as they were when
// the handler began, so that no drive that stays unreachable keeps the message coming back.
// Putting the drive list back raises this handler again, nested, while RestoringDrive is set.
void Form1::Drv1_Change() {
  if (drivePutBack_) return;
  const std::wstring lastAtStart = LastDrive;
  const std::wstring shownAtStart = Drv1.Drive();
  enum class GivenUp { Nothing, ToLastDrive, ToProgramDrive } givenUp = GivenUp::Nothing;
  while (!FollowDriveList()) {
    if (givenUp == GivenUp::ToProgramDrive) {
      RestoringDrive = false;
      LastDrive = lastAtStart;
      PutDriveListBack(lastAtStart.empty() ? shownAtStart : lastAtStart);
      return;
    }
    // After the way back to LastDrive failed, or led to a drive that fails as well: the program
    // folder's drive. Else the way back.
    if (RestoringDrive || givenUp == GivenUp::ToLastDrive) {
      // Its first two characters whatever they are: on a share the two backslashes, which the box then names.
      LastDrive = services_.ProgramFolder().substr(0, 2);
      givenUp = GivenUp::ToProgramDrive;
    } else {
      givenUp = GivenUp::ToLastDrive;
    }
    RestoringDrive = true;
  }
}

bool Form1::FollowDriveList() {
  if (RestoringDrive) {
    const std::wstring drive = LastDrive;
    if (!RetryOnDrive(drive, [&] { Drv1.SetDrive(drive); })) return false;
    RestoringDrive = false;
  }
  const std::wstring drive = DriveOf(Drv1.Drive());
  if (drive == LastDrive) return true;
  if (!RetryOnDrive(drive, [&] { Dir1.SetPath(drive); })) return false;
  LastDrive = drive;
  return true;
}

bool Form1::RetryOnDrive(const std::wstring& drive, const std::function<void()>& step) {
  for (;;) {
    try {
      step();
      return true;
    } catch (const Failure&) {
      const int style = forms::kMbRetryCancel | forms::kMbIconExclamation;
      if (forms::MsgBox(System(), DriveMessage(drive), style) != forms::kIdRetry) return false;
    }
  }
}

void Form1::PutDriveListBack(const std::wstring& drive) {
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(drivePutBack_);
  Drv1.ShowUnchecked(drive);
}

void Form1::Com1_Click(int index) {
  if (outcome_) return;
  switch (index) {
    case 0:
      Unload(forms::kCloseByProgram);
      break;
    case 2: {
      Form2 about(System(), services_);
      about.onDropFiles = onDropFiles;
      about.ShowModal();
      break;
    }
    case 3:
      // The program folder as it is: at a drive root the target has two backslashes.
      OpenDocument(services_, System(), services_.ProgramFolder() + L"\\MORVEN.TXT",
                   L"\r\nMORVEN.TXT が見つかりません。");
      break;
    case 1:
      // At once: no close handling, nothing saved.
      EndShown(ExitCode::Done);
      break;
    default:
      break;
  }
}

namespace {

std::wstring SuffixMessage() {
  std::wstring text = L"追加する文字列が不正です。\r\n下記の半角文字は使えません。\r\n\r\n";
  for (const wchar_t* c = kForbiddenInSuffix; *c != L'\0'; ++c) {
    text += *c;
    text += L' ';
  }
  return text;
}

}  // namespace

SettingsControls::SettingsControls(Form1& form)
    : Chk1(form.Chk1),
      T2(form.T2),
      Dir1(form.Dir1),
      settingsHome(form.settingsHome),
      system(form.System()),
      services(form.Services()) {}

void Form1::EndShown(ExitCode code) {
  outcome_ = code;
  System().Quit();
}

void Form1::QueryUnload(bool& cancel, int reason) {
  // Ended already: the window stays as it is until the process is gone, which a session's end
  // need not wait for.
  if (outcome_) {
    cancel = reason == forms::kCloseByUser || reason == forms::kCloseByProgram;
    return;
  }
  const bool cancelEnabled = Com1[1].Enabled();
  if (reason == forms::kCloseByUser && cancelEnabled) {
    // As Cancel: nothing validated or saved.
    EndShown(ExitCode::Done);
    cancel = true;
    return;
  }
  if (!SettingsChanged) return;
  if (SuffixRefused(T2.Text())) {
    forms::MsgBox(System(), SuffixMessage(), forms::kMbIconExclamation);
    T2.SetFocus();
    cancel = true;
  }
}

// An end that was refused here and forced all the same saves nothing the check refuses.
void Form1::SessionEnd() {
  if (outcome_) return;
  const bool failed = SettingsChanged && !SuffixRefused(T2.Text()) && !WriteSettingsFile(*this);
  EndShown(failed ? ExitCode::Failed : ExitCode::Done);
}

// The window unloads after this, which ends its event loop.
void Form1::OnUnload() {
  const bool failed = SettingsChanged && !WriteSettingsFile(*this);
  outcome_ = failed ? ExitCode::Failed : ExitCode::Done;
}

}  // namespace morven
