// The program as the process runs it: creates the settings window hidden and runs its Load, which
// is start-up; then dispatches events until the process ends. Every run ends by
// services.Terminate().
#pragma once

#include "platform/forms/forms.h"
#include "platform/services.h"

namespace morven {

void RunProgram(platform::Services& services, forms::WindowSystem& system);

}  // namespace morven
