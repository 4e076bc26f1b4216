// Form1, the settings window. Its controls hold the settings for the whole process: a batch takes
// them as one value (SettingsForRun) when it starts, while the window stays hidden. Its Load event
// is start-up, which the program gives it as onLoad (batch/startup.h); the settings file is read
// and written over it by settings_file.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/exit_code.h"
#include "forms/forms.h"
#include "platform/services.h"
#include "settings/run_settings.h"
#include "settings/settings_controls.h"

namespace morven {

// The five options (kOptionCount), in the order of Chk1 and of the settings file.
enum class Option : std::size_t {
  IntoSourceFolder,    // each output beside its source, not in the folder list's folder
  AskBeforeOverwrite,
  OpenOutputFolder,    // after the run
  ShowReport,          // the result report at the end of the run
  ReportErrorsAtOnce,  // a box for each path refused, as it is refused
};

class Form1 : public forms::Form {
 public:
  // The window in its designed state, not loaded: the first touch runs onLoad.
  Form1(forms::WindowSystem& system, platform::Services& services);

  // Chk1: the options, indexed by Option. Values 0 clear, 1 checked, 2 grayed.
  forms::ControlArray<forms::CheckBox> Chk1;
  // Com1: 0 OK (default), 1 Cancel (cancel), 2 About, 3 Manual.
  forms::ControlArray<forms::CommandButton> Com1;
  forms::ControlArray<forms::Label> L1;
  forms::TextBox T2;  // the suffix of the output names
  forms::TextBox T1;  // shows the output folder
  forms::DriveList Drv1;
  forms::FolderList Dir1;  // the output folder

  bool SettingsChanged = false;
  std::wstring LastDrive;
  bool RestoringDrive = false;
  SettingsHome settingsHome = SettingsHome::ProgramFolderOrUser;

  // The Load event: start-up. Without one the window loads as it is designed.
  std::function<void()> onLoad;

  // The settings as the controls hold them now, for a batch run.
  RunSettings SettingsForRun() const;
  // How the shown window ended the process's work, once it has: Done, or Failed when a save
  // failed. From then on the window takes no more clicks, closes or ends of the session (the
  // process is ending), and when it ends without unloading it asks the event loop to stop.
  std::optional<ExitCode> Outcome() const { return outcome_; }
  platform::Services& Services() const { return services_; }

  void Chk1_Click(int index);
  void T2_Change();
  void Dir1_Change();
  void Drv1_Change();
  void Com1_Click(int index);

  // The drive list onto the folder list's drive. A folder that is not on a drive letter (a network
  // path the folder list took) has no drive to show: the drive list stays where it is.
  void SyncDriveList();
  // The window made ready to show: toggle, drive list, centring. With carryOn, a failing step is
  // skipped and the next one runs.
  void PrepareSettingsWindow(bool carryOn);

 protected:
  void Load() override;
  // With Cancel enabled the close box is Cancel; with it disabled it is OK.
  void QueryUnload(bool& cancel, int reason) override;
  // An accepted close: saved when something changed.
  void OnUnload() override;
  // The session ends after the close handling let it: saved when something changed, as an
  // accepted close saves.
  void SessionEnd() override;

 private:
  // Any value but 0 is on: a grayed one, which only a hand-edited settings file brings, as well.
  bool IsOn(Option option) const { return Chk1[static_cast<std::size_t>(option)].Value() != 0; }
  void ApplySourceFolderToggle();
  // One pass of the drive handler: the drive list put back on LastDrive when RestoringDrive asks
  // for it, then the folder list moved onto the drive shown. False when a Cancel gave up.
  bool FollowDriveList();
  // Runs step until it succeeds (true) or the message about drive is answered with Cancel (false).
  bool RetryOnDrive(const std::wstring& drive, const std::function<void()>& step);
  // Shows drive in the drive list without raising the drive handler.
  void PutDriveListBack(const std::wstring& drive);

  // The window's end without an unload (Cancel, the close box as Cancel, the session's end): code
  // recorded, the event loop stopped, the window left as it is for the little the process has left.
  void EndShown(ExitCode code);

  // Set while the drive handler puts the drive list back itself: its own Change then does nothing.
  bool drivePutBack_ = false;
  std::optional<ExitCode> outcome_;
  platform::Services& services_;
};

}  // namespace morven
