// The message that hands a drop to the running instance: each path as UTF-16 units (little
// endian, as Windows lays them out), each ended by a NUL; no path at all asks the running one to
// come to the front. What arrives is another process's word: the running instance takes it only
// when it is what a later start of MORVEN sends.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/drop_limit.h"

namespace morven {

// As many paths as one start converts.
inline constexpr std::size_t kMostHandedOverPaths = kMostDroppedPaths;
// Ten of the longest paths the system names, each with its NUL: no message of ours is longer.
inline constexpr std::size_t kMostDropBytes = kMostHandedOverPaths * (32767 + 1) * 2;

// The message's bytes for paths, which the sender has made full.
std::string EncodeDrop(const std::vector<std::wstring>& paths);

// The paths of a message of size bytes, or none when it is not to be taken: bytes missing (null
// with a size), an odd count, more than kMostDropBytes, the last path not ended by a NUL, more
// than kMostHandedOverPaths paths, or a path that IsWellFormedDroppedPath refuses (a relative one
// would be read from the running instance's current folder, not the sender's).
std::optional<std::vector<std::wstring>> DecodeDrop(const void* bytes, std::size_t size);

}  // namespace morven
