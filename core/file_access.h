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
inline constexpr std::uint32_t kAttrTemporary = 0x100;
// The mark of MORVEN's own files (neighbours, the temporary file) until they take their names:
// temporary, so that Windows keeps them in its cache instead of writing them to the disk, and
// hidden, as Office's ~$ files are, which every file system of Windows and Wine keeps (Wine keeps
// no other bit of the two). The clean-up tests the hidden bit.
inline constexpr std::uint32_t kOwnFileMark = kAttrTemporary | kAttrHidden;
inline constexpr bool BearsOwnMark(std::uint32_t attributes) { return (attributes & kAttrHidden) != 0; }

// What a file is, whatever path names it: its volume and its file id on that volume. Two paths
// (a short name, a link, another spelling) name one file when their identities are equal.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// A file open for sequential reading. The destructor closes it.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to size bytes into buffer and returns how many; 0 only at the end of the file.
  // Throws Failure when the read fails.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// The next bytes of source, up to limit: fewer only at its end. Throws Failure as Read does.
inline std::string ReadUpTo(ByteSource& source, std::size_t limit) {
  std::string bytes(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    const std::size_t n = source.Read(bytes.data() + got, limit - got);
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return bytes;
}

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

// A source held open from the first byte of its check to the last of its cut, so that both read
// one version of it: while it is held, no other program can write, rename or delete it. A file
// that another program already holds open for writing is shared with that writer instead, and
// Changed tells whether it wrote.
class SourceFile : public ByteSource {
 public:
  // The next Read starts again at the first byte. Throws Failure.
  virtual void Rewind() = 0;
  // Whether the file's size or last-write time differs from what they were when it was opened.
  // Throws Failure.
  virtual bool Changed() = 0;
  // The open file's identity, as its handle tells it.
  virtual FileIdentity Identity() = 0;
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
  // Opens a source to check and cut (SourceFile). Throws Failure as OpenRead does; a file that
  // another program holds without sharing reading is refused (sharing violation).
  virtual std::unique_ptr<SourceFile> OpenSource(const std::wstring& path) = 0;
  // Creates the file new, marked kOwnFileMark, in place of a file of that name (a link there is
  // replaced itself, never followed). Throws Failure when the old file can't be replaced
  // (read-only, held open, a folder) or the new one can't be made.
  virtual std::unique_ptr<ByteSink> CreateTemporary(const std::wstring& path) = 0;
  // Next number of a pseudo-random sequence, uniform in [0, 1). Never seeded by the program.
  virtual double Random() = 0;
};

}  // namespace morven::core
