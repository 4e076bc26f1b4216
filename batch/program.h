// The program as the process runs it: loads the settings window and runs its Load, which is
// start-up (a batch ends in it, before the window is shown and so before its real window is made);
// then dispatches events until the process ends. Every run ends by services.Terminate().
#pragma once

#include "platform/forms/forms.h"
#include "platform/services.h"

namespace morven {

void RunProgram(platform::Services& services, forms::WindowSystem& system);

}  // namespace morven
