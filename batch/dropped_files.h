// The paths dropped on the program's icon, as the shell passes them on the command line.
#pragma once

#include <cstdint>
#include <string>

#include "core/dropped_paths.h"
#include "core/paths.h"
#include "platform/forms/forms.h"
#include "platform/services.h"

namespace morven {

// Splits the command line's argument text into slots (appending only; the slots start empty) and
// returns the number of entries 0..10, or kDropDeclined when the user declined to go on with more
// than ten. Single spaces separate entries; a double-quoted stretch keeps its spaces and loses
// its quotes.
std::uint8_t CollectDroppedFiles(platform::Services& services, forms::WindowSystem& system,
                                 DroppedFileSlots& slots);

}  // namespace morven
