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

// The count of a drop is a byte.
static_assert(kMostDroppedPaths < 255, "the limit fits the count's byte");

// Slots 0 to 9 receive the entries to convert; slot 10 gathers an eleventh entry, never converted.
using DroppedFileSlots = std::array<std::wstring, kMostDroppedPaths + 1>;

// What one start's command line dropped.
struct DroppedFileList {
  DroppedFileSlots DroppedFiles{};
  // The entries to convert, slots 0 upwards: 0 to 10; 0 when declined.
  std::uint8_t DroppedCount = 0;
  // The user declined to go on with more than ten: none of the drop is converted.
  bool declined = false;

  // The first DroppedCount slots, as the paths to convert.
  std::vector<std::wstring> Paths() const { return {DroppedFiles.begin(), DroppedFiles.begin() + DroppedCount}; }
  // Whether the drop named an eleventh path, which is never converted (the user let it go).
  bool EleventhLeftOut() const { return !DroppedFiles[kMostDroppedPaths].empty(); }
};

// Splits the command line's argument text into the list's slots and counts the entries, asking
// the limit question when an eleventh ends. Single spaces separate entries; a double-quoted
// stretch keeps its spaces and loses its quotes.
DroppedFileList CollectDroppedFiles(platform::Process& process, forms::WindowSystem& system);

// The question for a drop of more than ten paths: whether to go on with the first ten.
bool GoOnWithTheFirstTen(forms::WindowSystem& system);

}  // namespace morven
