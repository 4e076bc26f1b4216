// The names of MORVEN's own files beside the user's: a neighbour that takes a replacement's new
// content, and the kept old files of earlier versions. Each name says whose it is (the prefix and
// the process id), so that a later run removes what a killed process left and nothing else.
// Pure string work; the cleaning itself is in batch/leftovers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace morven::core {

// "~morven<process>-<attempt>.<target name>.tmp". A target name too long for one file name
// (255 UTF-16 units on NTFS) is cut, never a surrogate pair halved.
std::wstring NeighbourName(std::uint32_t process, unsigned attempt, const std::wstring& targetName);

struct OwnFile {
  enum class Kind {
    Neighbour,  // new content that never reached its target: removable
    KeptOld,    // "~morven<process>-<n>.old": a replaced file kept by an earlier version
  };
  Kind kind;
  std::uint32_t process;
};

// Which of MORVEN's own files name is (a name without its folder), if any. The prefix is matched
// exactly: a user's "~Morven1-0.tmp" or "~morven-notes.tmp" is the user's.
std::optional<OwnFile> ParseOwnName(const std::wstring& name);

}  // namespace morven::core
