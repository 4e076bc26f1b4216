// Copying a convertible source (core/source_check.h) byte for byte without its comment group,
// the progress bar stepping with the lines copied.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/file_access.h"

namespace morven::core {

// What the progress window lends the cut. Bar widths are logical pixels, 0 to 240.
class ProgressOps {
 public:
  virtual ~ProgressOps() = default;
  virtual float BarWidth() = 0;
  virtual void SetBarWidth(int pixels) = 0;
  // Processes pending repaints and clicks, then returns.
  virtual void Yield() = 0;
  // The clock by which the cut paces its yields; tests put in their own.
  virtual std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }
};

inline constexpr int kFullBar = 240;
inline constexpr int kLinesPerProgressStep = 1024;
// During the copy the window is pumped at most this often: under Wine every pump is a round trip
// to the server, and a Cancel click still comes through within a fraction of a second.
inline constexpr std::chrono::milliseconds kYieldInterval{30};
// The copy's block: measured in bench/ (a few hundred KiB to a few MiB are all near the copy's
// speed).
inline constexpr std::size_t kCutBlock = std::size_t{1} << 20;

// Where the comment group lies in a source: the bytes [from, to) are left out.
struct CommentGroupSpan {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

// Finds the comment group of a Convertible source by the item rules, reading it from its start.
// Failures name sourcePath. Throws Failure.
CommentGroupSpan FindCommentGroup(SourceFile& source, const std::wstring& sourcePath);

// Copies source (a Convertible result's, named sourcePath) to tempPath byte for byte without its
// comment group, reading it again from its start, through blocks of block bytes (the benchmark
// tries other sizes). The temporary file is made anew (SourceFiles::CreateTemporary), a file left
// from before removed first. Throws Failure; whatever it opened is released by unwinding, and
// source stays open, the caller's.
void CutComment(SourceFiles& files, SourceFile& source, const std::wstring& sourcePath, const std::wstring& tempPath,
                ProgressOps& progress, std::size_t block = kCutBlock);
// The same for a source that was not checked first: it is opened here.
void CutComment(SourceFiles& files, const std::wstring& sourcePath, const std::wstring& tempPath,
                ProgressOps& progress, std::size_t block = kCutBlock);

// Line ends in a stream of blocks, for the bar: CR LF, a lone CR and a lone LF each count once,
// and so does a last line without a line end. Counted over each block as a whole, with no work
// per line.
class LineCounter {
 public:
  // Line ends completed by these bytes; a CR at the end waits for the next block's first byte.
  std::uint64_t Count(const char* bytes, std::size_t size);
  // Lines left open at the end of the stream: a CR waiting, or a last line without a line end.
  std::uint64_t Finish();

 private:
  bool pendingCr_ = false;
  bool openLine_ = false;
};

}  // namespace morven::core
