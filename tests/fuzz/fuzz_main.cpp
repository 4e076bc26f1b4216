// libFuzzer's entry point, the same for every target: the input as a FuzzedDataProvider, to the
// target's Run.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  morven::fuzz::Run(in);
  return 0;
}
