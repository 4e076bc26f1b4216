// What the conversion core needs of the file system, as small interfaces: byte streams and the
// few path queries of the source check. The platform layer implements them; the core sees nothing
// else of the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace morven::core {

// Win32 FILE_ATTRIBUTE_* bits.
inline constexpr std::uint32_t kAttrReadOnly = 1;
inline constexpr std::uint32_t kAttrHidden = 2;
inline constexpr std::uint32_t kAttrSystem = 4;
inline constexpr std::uint32_t kAttrDirectory = 16;

// A file open for sequential reading. The destructor closes it.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to size bytes into buffer and returns how many; 0 only at the end of the file.
  // Throws Failure when the read fails.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// A file open for sequential writing, created empty. The destructor closes the handle without
// flushing anything further: only Close() promises that everything written is in the file.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes every byte or throws Failure; what was written before a failure stays in the file.
  virtual void Write(const char* data, std::size_t size) = 0;
  // Everything written is in the file and the handle is released. Throws Failure. Called at most
  // once, and nothing is written after it.
  virtual void Close() = 0;
};

class SourceFiles {
 public:
  virtual ~SourceFiles() = default;
  // FILE_ATTRIBUTE_* bits of path; throws Failure when the path does not exist or can't be reached.
  virtual std::uint32_t Attributes(const std::wstring& path) = 0;
  // Name, without its folder and spelled as the folder stores it, of the first ordinary file that
  // matches path; hidden, system and folder entries never match. Empty when nothing matches.
  virtual std::wstring FirstMatch(const std::wstring& path) = 0;
  // Throws Failure when the file is missing, unreachable, locked or not readable.
  virtual std::unique_ptr<ByteSource> OpenRead(const std::wstring& path) = 0;
  // Creates the file or empties it. Throws Failure when it can't be created or written.
  virtual std::unique_ptr<ByteSink> OpenWrite(const std::wstring& path) = 0;
  // Next number of a pseudo-random sequence, uniform in [0, 1). Never seeded by the program.
  virtual double Random() = 0;
};

}  // namespace morven::core
