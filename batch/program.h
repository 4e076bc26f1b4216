// The program as the process runs it: loads the settings window and runs its Load, which is
// start-up (a batch ends in it, before the window is shown and so before its real window is made);
// then dispatches events until the process ends. Every run ends by services.Terminate().
#pragma once

#include <string>

#include "core/failure.h"
#include "forms/forms.h"
#include "platform/services.h"

namespace morven {

// A failure that no trap answered ends the run with a message naming the failed operation and
// path, and the exit code 1.
void RunProgram(platform::Services& services, forms::WindowSystem& system);

// That message: Japanese, without the error number.
std::wstring EscapedFailureText(const Failure& failure);

}  // namespace morven
