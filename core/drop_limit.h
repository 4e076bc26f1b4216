// The most paths one drop converts: what a start takes from its command line, what a window drop
// takes, and what a hand-over carries. A drop that names more asks whether to go on with these.
#pragma once

#include <cstddef>

namespace morven {

inline constexpr std::size_t kMostDroppedPaths = 10;

}  // namespace morven
