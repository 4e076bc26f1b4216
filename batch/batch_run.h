// The batch run: each dropped path is checked, cut into the temporary file and copied to its
// output name; the run ends with the result report. Paths that later starts hand over join the
// run while it goes, or make the next run once the report is closed. From the first path on, any
// failure ends the run through the fatal-error path.
//
// The run takes the settings as one plain value, read from the settings window as it starts; the
// cancel request is a flag of the run, which the progress window's Cancel sets.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/exit_code.h"
#include "forms/forms.h"
#include "platform/services.h"
#include "settings/run_settings.h"
#include "ui/progress_window.h"

namespace morven {

class BatchRun {
 public:
  // Explorer starts the right-click verb once per selected file, all at about the same moment: a
  // run that shows its end (the report, the output folders) ends once no hand-over has come for
  // this long since it began or since the last one came, so that the selection is one run.
  static constexpr std::chrono::milliseconds kGatherQuiet{500};

  BatchRun(forms::WindowSystem& system, platform::Services& services);

  Form3& ProgressWindow() { return progress_; }

  // The run over dropped, then over the drops that later starts handed over, each with settings
  // (the settings window stays hidden meanwhile, so one reading serves every run). Returns the
  // worst outcome of the runs, which the process ends with.
  ExitCode ConvertDroppedFiles(const RunSettings& settings, const std::vector<std::wstring>& dropped);

  // Set by the progress window's Cancel (Enter, Esc): the run stops before its next path. Cleared
  // as each run begins: a Cancel ends one run, not the drops that come after it.
  bool CancelRequest = false;

  // The answer to a drop handed over while this process holds the instance: it joins the run
  // that converts, or the next one once the run is past its last path; while the settings
  // window is (or is about to be) shown it is refused.
  platform::DropAnswer ReceiveDrop(const std::vector<std::wstring>& paths);
  // Files dragged onto a window of this process: taken as a hand-over, with this drop's limit
  // question asked here, or refused with the message a refused start shows.
  void ReceiveWindowDrop(const std::vector<std::wstring>& paths);
  // From here the settings window is shown: later drops are refused. A drop taken before is
  // answered here, with the same message the refused start would show.
  void RefuseDrops();
  // Whether drops were handed over before the run began.
  bool HasHandedOverPaths() const { return !runPaths_.empty(); }

 private:
  struct Tally;

  struct RunEnd {
    ExitCode code;
    bool sessionEnding;  // nothing more may be converted or shown
  };
  // One run over runPaths_, from showing the progress window to the report.
  RunEnd ConvertRun(const RunSettings& settings);
  void ShowRunStatus();
  // With every path of the run done: waits out the quiet time, pumping, unless the run stops;
  // whether paths came meanwhile.
  bool MorePathsCame(const RunSettings& settings);
  // TMP, else TEMP, else the program folder.
  std::wstring ChooseTemporaryFile() const;
  // Checks path, cuts it into the temporary file and copies that to the output, or logs why not.
  // chosenFolder: the output folder, or none for each source's own.
  void ConvertOnePath(const RunSettings& settings, const std::wstring& path,
                      const std::optional<std::wstring>& chosenFolder, Tally& tally);
  // Puts paths into to before at, each made full once, as this process opens it.
  void AddPaths(std::vector<std::wstring>& to, std::vector<std::wstring>::iterator at,
                const std::vector<std::wstring>& paths);
  // Whether a file stands at outputPath that is one of the run's paths, done or to come, other
  // than source itself: an output never replaces a file the run reads.
  bool NamesAnotherSource(const std::wstring& outputPath, const core::FileIdentity& source);
  // The overwrite question, when the option asks for it and the output exists.
  bool OverwriteWanted(const RunSettings& settings, const std::wstring& outputPath, const std::wstring& outputName);
  // The output folders opened and the result report, as the options ask.
  void Report(const RunSettings& settings, const Tally& tally);
  // Whether the end of the run opens output folders: the option, and a file written.
  static bool OpensFolders(const RunSettings& settings, const Tally& tally);
  // After a failure: the temporary file removed when it may be the run's, the fatal message, and
  // the progress window left on the screen to the end of the process unless drops are waiting for
  // a run of their own.
  void CleanUpAfterFailure(const Tally& tally);

  platform::Services& services_;
  forms::WindowSystem& system_;
  Form3 progress_;

  enum class DropsGo { IntoThisRun, IntoNextRun, Refused };
  DropsGo dropsGo_ = DropsGo::IntoThisRun;
  // The run's paths: this start's drop, then those handed over, in order of arrival.
  std::vector<std::wstring> runPaths_;
  std::vector<std::wstring> nextRun_;
  // A drop on a window named more than ten paths: the others were left out.
  bool windowDropLeftOut_ = false;
  // What the progress window shows: the status line and the index of the path it is about.
  std::wstring statusLine_;
  std::size_t runIndex_ = 0;
  // The run's start or the last hand-over into it, the later.
  std::chrono::steady_clock::time_point quietSince_{};
};

}  // namespace morven
