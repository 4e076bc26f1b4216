// Start-up, the Load event of Form1: the run's kind is decided here.
#include "batch/dropped_files.h"
#include "settings/form1.h"

namespace morven {

void Form1::Load() {
  if (services_.OtherInstanceRunning()) services_.Terminate();
  DroppedCount = CollectDroppedFiles(services_, System(), DroppedFiles);
  // Without paths the settings window is to be shown; until it exists the run ends here.
  if (DroppedCount == 0) services_.Terminate();
  if (DroppedCount == kDropDeclined) services_.Terminate();
  ConvertDroppedFiles();
}

}  // namespace morven
