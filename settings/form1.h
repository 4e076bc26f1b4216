// Form1, the settings window. Its controls hold the settings for the whole run; during a batch it
// stays hidden and the driver reads them at fixed moments. Its Load event is start-up.
//
// Where its parts are:
// - settings/form1.cpp: the window's design and its handlers (Chk1_Click, T2_Change, Dir1_Change,
//   Drv1_Change, Com1_Click, QueryUnload);
// - settings/settings_file.cpp: ReadSettingsFile, WriteSettingsFile and OnUnload, which saves;
// - batch/program.cpp: RunProgram, which builds Form1, loads it and runs the window system;
// - batch/startup.cpp: Load, the start-up that decides the run's kind;
// - batch/dropped_files.*: CollectDroppedFiles, which fills DroppedFiles and DroppedCount;
// - batch/driver.cpp: ConvertDroppedFiles, the batch run;
// - batch/handover.cpp: ReceiveDrop and the hand-over of a later start's drop;
// - core/dropped_paths.h: the types of DroppedFiles and DroppedCount, which both sides use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "windows/progress_window.h"
#include "core/dropped_paths.h"
#include "core/paths.h"
#include "platform/forms/forms.h"
#include "platform/services.h"
#include "settings/settings_file.h"

namespace morven {

class Form1 : public forms::Form {
 public:
  // The window in its designed state, not loaded: the first touch runs start-up.
  Form1(forms::WindowSystem& system, platform::Services& services);

  // Chk1: 0 output into the source folder, 1 ask before overwriting, 2 open the output folder
  // afterwards, 3 show the result report, 4 report errors at once. Values 0 clear, 1 checked,
  // 2 grayed.
  forms::ControlArray<forms::CheckBox> Chk1;
  // Com1: 0 OK (default), 1 Cancel (cancel), 2 About, 3 Manual.
  forms::ControlArray<forms::CommandButton> Com1;
  // L1(0)'s caption doubles as the cancel request of a batch: empty means cancelled.
  forms::ControlArray<forms::Label> L1;
  forms::TextBox T2;  // the suffix of the output names
  forms::TextBox T1;  // shows the output folder
  forms::DriveList Drv1;
  forms::FolderList Dir1;  // the output folder

  DroppedFileSlots DroppedFiles{};
  std::uint8_t DroppedCount = 0;  // 0, 1 to 10, or kDropDeclined
  std::int16_t SettingsChanged = 0;  // 0 clear, -1 set
  std::wstring LastDrive;
  std::int16_t RestoringDrive = 0;  // 0 clear, -1 set

  bool CancelRequested() const { return L1[0].Caption().empty(); }
  Form3& ProgressWindow() { return progress_; }

  // The batch run over DroppedFiles 0 .. DroppedCount - 1, then over the drops that later starts
  // handed over. Does not return: it ends the process.
  void ConvertDroppedFiles();

  // ---- Drops that later starts hand over (batch/handover.cpp) ----
  // The answer to a drop handed over while this process holds the instance: it joins the run
  // that converts, or the next one once the run is past its last path; while the settings
  // window is (or is about to be) shown it is refused.
  platform::DropAnswer ReceiveDrop(const std::vector<std::wstring>& paths);

  void Chk1_Click(int index);
  void T2_Change();
  void Dir1_Change();
  void Drv1_Change();
  void Com1_Click(int index);

  // ---- The settings file and start-up (settings_file.cpp, batch/startup.cpp) ----
  // Applies MORVEN.INI to the controls as it reads it; the file is closed on every outcome.
  // Called by start-up; on a form that is loaded already, for the tests.
  SettingsRead ReadSettingsFile();
  // Writes the controls into MORVEN.INI; a failure is reported with the file's path.
  void WriteSettingsFile();
  std::wstring SettingsFilePath();

 private:
  // The window made ready to show: toggle, drive list, centring. With carryOn, a failing step is
  // skipped and the next one runs.
  void PrepareSettingsWindow(bool carryOn);
  // A start that found another instance running: collects its own drop (the limit question is
  // this start's) and hands it over. Returns only when that instance ended before it took the
  // drop and this process holds the instance now; DroppedFiles and DroppedCount are set.
  void HandOverToRunningInstance();
  // From here the settings window is shown: later drops are refused. A drop taken before is
  // answered here, with the same message the refused start would show.
  void RefuseDrops();
  // One run over runPaths_, from showing the progress window to the report. Returns whether the
  // session is ending, when nothing more may be converted or shown.
  bool ConvertRun();
  void ShowRunStatus();

  enum class DropsGo { IntoThisRun, IntoNextRun, Refused };
  DropsGo dropsGo_ = DropsGo::IntoThisRun;
  // The run's paths: this start's drop, then those handed over, in order of arrival.
  std::vector<std::wstring> runPaths_;
  std::vector<std::wstring> nextRun_;
  // What the progress window shows: the status line and the index of the path it is about.
  std::wstring statusLine_;
  std::size_t runIndex_ = 0;

 public:
  // ---- The close handling and the output folder (form1.cpp) ----
  // The longest suffix: with the shortest name it goes into, ".dxf", it still makes a file name.
  static constexpr std::size_t kMaxSuffixLength = kMaxNameLength - 4;
  // Whether the suffix check refuses text: one of the twelve characters of the suffix message, a
  // control character, or more than kMaxSuffixLength UTF-16 units. What it lets through makes a
  // file name of every name the batch puts it into, but for a name that the length breaks.
  static bool SuffixRefused(const std::wstring& text);

 private:
  void ApplySourceFolderToggle();
  // Set while the drive handler puts the drive list back itself: its own Change then does nothing.
  bool drivePutBack_ = false;

 protected:
  void Load() override;
  void QueryUnload(bool& cancel, int reason) override;
  void OnUnload() override;
  // The session ends after the close handling let it: saved when something changed, as an
  // accepted close saves, then the process ends.
  void SessionEnd() override;

 private:
  platform::Services& services_;
  Form3 progress_;
};

}  // namespace morven
