// The paths dropped on the program's icon, as the shell passes them on the command line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/drop_limit.h"
#include "forms/forms.h"
#include "platform/process.h"

namespace morven {

// The most paths one drop converts, as the slot index counts them.
inline constexpr std::uint8_t kMostDropped = kMostDroppedPaths;
static_assert(kMostDropped == kMostDroppedPaths, "the slot index is a byte");

// Slots 0 to 9 receive the entries to convert; slot 10 gathers an eleventh entry, never converted.
using DroppedFileSlots = std::array<std::wstring, kMostDropped + 1>;

// The count of dropped paths when the user declined to go on with more than ten.
inline constexpr std::uint8_t kDropDeclined = 255;

// Splits the command line's argument text into slots (appending only; the slots start empty) and
// returns the number of entries 0..10, or kDropDeclined when the user declined to go on with more
// than ten. Single spaces separate entries; a double-quoted stretch keeps its spaces and loses
// its quotes.
std::uint8_t CollectDroppedFiles(platform::Process& process, forms::WindowSystem& system, DroppedFileSlots& slots);

// The question for a drop of more than ten paths: whether to go on with the first ten.
bool GoOnWithTheFirstTen(forms::WindowSystem& system);

// The first count slots, as the paths to convert; none for kDropDeclined.
std::vector<std::wstring> DroppedPaths(const DroppedFileSlots& slots, std::uint8_t count);

// Whether the drop named an eleventh path, which is never converted (the user let it go).
inline bool EleventhLeftOut(const DroppedFileSlots& slots) { return !slots[kMostDropped].empty(); }

}  // namespace morven
