// Start-up, the Load event of the settings window: the run's kind is decided here, and recorded
// for the program (batch/program.h) to carry out: the end of the process, a batch, or the settings
// window.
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

  DroppedFileSlots DroppedFiles{};
  std::uint8_t DroppedCount = 0;  // 0, 1 to 10, or kDropDeclined

  BatchRun& Batch() { return batch_; }
  // What the last Load decided.
  const StartDecision& Decision() const { return decision_; }

  void Load();

 private:
  // The run's kind, from the settings on; collected: this start's drop was collected already (to
  // hand it over).
  StartDecision Decide(bool collected);

  Form1& settings_;
  platform::Services& services_;
  BatchRun batch_;
  StartDecision decision_;
};

}  // namespace morven
