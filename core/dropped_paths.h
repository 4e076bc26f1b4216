// The dropped paths as Form1 keeps them: filled by start-up, read by the batch driver (batch/),
// held by the settings window (settings/).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace morven {

// Slots 0 to 9 receive the entries to convert; slot 10 gathers an eleventh entry, never converted.
using DroppedFileSlots = std::array<std::wstring, 11>;

// The count of dropped paths when the user declined to go on with more than ten.
inline constexpr std::uint8_t kDropDeclined = 255;

}  // namespace morven
