// The number of the Failure a step throws, for tables of expected failures in every tier.
#pragma once

#include <cstdint>

#include "core/failure.h"

namespace morven::test {

inline constexpr std::uint32_t kNoFailure = 0;

// The Win32 error number the step fails with; kNoFailure when it throws none.
template <class Step>
std::uint32_t FailureNumber(Step&& step) {
  try {
    step();
  } catch (const Failure& failure) {
    return failure.Number();
  }
  return kNoFailure;
}

}  // namespace morven::test
