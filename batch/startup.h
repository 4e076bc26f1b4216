// Start-up, the Load event of the settings window: the run's kind is decided here. It returns only
// when the settings window is to be shown; every other run ends the process before it returns.
#pragma once

#include <cstdint>

#include "batch/batch_run.h"
#include "batch/dropped_files.h"
#include "platform/services.h"
#include "settings/form1.h"

namespace morven {

class StartUp {
 public:
  // Becomes settings' Load event; settings must outlive it.
  StartUp(Form1& settings, platform::Services& services);
  StartUp(const StartUp&) = delete;
  StartUp& operator=(const StartUp&) = delete;

  DroppedFileSlots DroppedFiles{};
  std::uint8_t DroppedCount = 0;  // 0, 1 to 10, or kDropDeclined

  BatchRun& Batch() { return batch_; }

  void Load();

 private:
  Form1& settings_;
  platform::Services& services_;
  BatchRun batch_;
};

}  // namespace morven
