// The one failure type of the program. Every failing file, platform or toolkit operation throws a
// Failure; nothing returns error codes. A routine's trap is a try/catch (const Failure&) around its
// stretch. Process termination in tests is a different type that no trap catches.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace morven {

// Win32 error numbers, used by the portable code too so that a failure reads the same everywhere.
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidDrive = 15;
inline constexpr std::uint32_t kErrorNotReady = 21;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorHandleEof = 38;  // a read past the end of a file
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorDiskFull = 112;
inline constexpr std::uint32_t kErrorInvalidName = 123;       // not a name the file system takes
inline constexpr std::uint32_t kErrorFilenameTooLong = 206;  // ERROR_FILENAME_EXCED_RANGE
inline constexpr std::uint32_t kErrorArithmeticOverflow = 534;  // a number outside its type

class Failure : public std::runtime_error {
 public:
  // operation: what was attempted ("open for reading", "read item"); path: what it was done to.
  Failure(std::uint32_t number, std::wstring operation, std::wstring path = {})
      : std::runtime_error("MORVEN failure"),
        number_(number),
        operation_(std::move(operation)),
        path_(std::move(path)) {}

  std::uint32_t Number() const { return number_; }
  const std::wstring& Operation() const { return operation_; }
  const std::wstring& Path() const { return path_; }
  // "error N: operation: path": what the realfiles check and the benchmarks print of a failure.
  std::wstring Describe() const {
    std::wstring text = L"error " + std::to_wstring(number_) + L": " + operation_;
    if (!path_.empty()) text += L": " + path_;
    return text;
  }

 private:
  std::uint32_t number_;
  std::wstring operation_;
  std::wstring path_;
};

// Carry-on mode: runs one step; a Failure in it is skipped. Returns false when the step failed, so
// a caller can probe whether a file or folder can be used.
template <class Step>
bool CarryOn(Step&& step) {
  try {
    step();
    return true;
  } catch (const Failure&) {
    return false;
  }
}

}  // namespace morven
