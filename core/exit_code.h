// The process's exit code, as a script reads it: the worst outcome of the process, whatever ends
// it. A later batch (drops handed over) never lowers it.
#pragma once

#include <cstdint>

namespace morven {

enum class ExitCode : std::uint32_t {
  Done = 0,             // everything asked was done
  Failed = 1,           // a failure: the fatal error, a failed save, a drop refused or not answered
  NotAllConverted = 2,  // the run ended, but some dropped path was not converted
};

// A failure outweighs paths left unconverted, which outweigh everything done.
constexpr ExitCode Worse(ExitCode a, ExitCode b) {
  const auto rank = [](ExitCode code) {
    return code == ExitCode::Failed ? 2 : code == ExitCode::NotAllConverted ? 1 : 0;
  };
  return rank(a) >= rank(b) ? a : b;
}

constexpr std::uint32_t Number(ExitCode code) { return static_cast<std::uint32_t>(code); }

}  // namespace morven
