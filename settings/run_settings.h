// The settings as a batch run takes them: a plain value, read from the settings window once as the
// run starts (Form1::SettingsForRun), so that the run reads no control of that window, which stays
// hidden throughout.
#pragma once

#include <string>

namespace morven {

struct RunSettings {
  bool intoSourceFolder = false;  // each output beside its source, not in outputFolder
  bool askBeforeOverwrite = false;
  bool openOutputFolder = false;  // after the run, each folder that received an output
  bool showReport = false;        // the result report at the end of the run
  bool reportErrorsAtOnce = false;  // a box for each path refused, as it is refused
  std::wstring suffix;        // put before the extension of each output name
  std::wstring outputFolder;  // the folder list's path, as it shows it
};

}  // namespace morven
