// The program as the process runs it: the settings window is made and loaded, and its Load event,
// start-up, decides the run; then the batch converts, or the settings window is shown until it
// ends. Each returns its outcome; RunProgram alone ends the process, once, with the exit code that
// the outcome gives.
#pragma once

#include <optional>
#include <string>

#include "batch/startup.h"
#include "core/exit_code.h"
#include "core/failure.h"
#include "forms/forms.h"
#include "platform/services.h"
#include "settings/form1.h"

namespace morven {

// Start-up (its Start, form's first touch) and the batch it decided on. Returns
// the exit code the process ends with; none when the settings window is to be shown. A failure
// that no trap answered escapes.
std::optional<ExitCode> StartAndConvert(Form1& form, StartUp& startUp);

// StartAndConvert, then the settings window when start-up decided on it, shown until it ends.
// Returns the exit code the process ends with; a failure that no trap answered escapes.
ExitCode RunModes(Form1& form, StartUp& startUp);

// A failure that no trap answered ends the run with a message naming the failed operation and
// path, and the exit code 1.
void RunProgram(platform::Services& services, forms::WindowSystem& system);

// That message: Japanese, without the error number.
std::wstring EscapedFailureText(const Failure& failure);

}  // namespace morven
