// Start-up, the Load event of the settings window: the run's kind is decided here, and returned
// by Start to the program (batch/program.h) to carry out: the end of the process, a batch, or the
// settings window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "batch/dropped_files.h"
#include "core/exit_code.h"
#include "platform/services.h"
#include "settings/form1.h"

namespace morven {

// What start-up decided.
struct StartDecision {
  enum class Next {
    End,                 // nothing more to do: the process ends with code
    Convert,             // the batch converts paths (and the drops handed over meanwhile)
    ShowSettingsWindow,  // the settings window is shown, and its end gives the code
  };
  Next next = Next::End;
  // The worst outcome so far: for a batch, what its runs' codes are joined to (this start's own
  // drop declined, or an eleventh path left out).
  ExitCode code = ExitCode::Done;
  std::vector<std::wstring> paths;  // for Convert
};

class StartUp {
 public:
  // Becomes settings' Load event; settings must outlive it.
  StartUp(Form1& settings, platform::Services& services);
  StartUp(const StartUp&) = delete;
  StartUp& operator=(const StartUp&) = delete;

  BatchRun& Batch() { return batch_; }

  // Start-up: the settings window's first touch, whose Load decides the run; what it decided. A
  // window loaded before decides nothing, and the process ends.
  StartDecision Start();

 private:
  // The settings window's Load event.
  void Load();
  // The run's kind, from the settings on; collected: this start's drop, when it was collected
  // already (to hand it over).
  StartDecision Decide(std::optional<DroppedFileList> collected);

  Form1& settings_;
  platform::Services& services_;
  BatchRun batch_;
  // From Load to Start, which takes it.
  std::optional<StartDecision> decided_;
};

}  // namespace morven
