// What the suffix of the output names may hold: the settings window checks it as it is typed and
// closed, the settings file before it applies a saved one.
#pragma once

#include <cstddef>
#include <string>

#include "core/paths.h"

namespace morven {

// The characters the suffix message lists, in its order.
inline constexpr wchar_t kForbiddenInSuffix[] = L"\\/:;.,*?\"<>|";

// The longest suffix: with the shortest name it goes into, ".dxf", it still makes a file name.
inline constexpr std::size_t kMaxSuffixLength = kMaxNameLength - 4;

// Whether the suffix check refuses text: one of the twelve characters of the suffix message, a
// control character, or more than kMaxSuffixLength UTF-16 units. What it lets through makes a
// file name of every name the batch puts it into, but for a name that the length breaks.
bool SuffixRefused(const std::wstring& text);

}  // namespace morven
