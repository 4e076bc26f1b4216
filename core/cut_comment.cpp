#include "core/cut_comment.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/aligned_block.h"
#include "core/failure.h"
#include "core/item_file.h"

// SSE2 is part of every x86-64 target; a 32-bit build gets it when it asks for it.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define MORVEN_LINE_COUNT_SSE2 1
#endif

namespace morven::core {
namespace {

// Returns whether the bar is full after the step: from then on no step changes anything.
bool ProgressStep(SourceFiles& files, ProgressOps& progress) {
  int width = static_cast<int>(std::lround(progress.BarWidth()));
  if (width >= kFullBar) return true;
  // nearbyint in the default rounding mode: a half goes to the even neighbour.
  width = static_cast<int>(std::nearbyint(width + 40 + 8 * files.Random()));
  if (width > kFullBar) width = kFullBar;
  progress.SetBarWidth(width);
  return width >= kFullBar;
}

// Line ends among bytes[0, size): an LF, or a CR whose next byte is not an LF. bytes[size] is
// read as the next byte and must exist.
std::uint64_t CountLineEnds(const char* bytes, std::size_t size) {
  std::uint64_t count = 0;
  std::size_t i = 0;
#ifdef MORVEN_LINE_COUNT_SSE2
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i zero = _mm_setzero_si128();
  while (size - i >= 16) {
    // Each lane counts down by one per line end; 255 rounds cannot wrap a lane.
    __m128i lanes = zero;
    for (int round = 0; round < 255 && size - i >= 16; ++round, i += 16) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
      const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(here, lf),
                                        _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(here, cr)));
      lanes = _mm_sub_epi8(lanes, ends);
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; i < size; ++i) {
    count += bytes[i] == '\n' || (bytes[i] == '\r' && bytes[i + 1] != '\n');
  }
  return count;
}

}  // namespace

std::uint64_t LineCounter::Count(const char* bytes, std::size_t size) {
  if (size == 0) return 0;
  std::uint64_t count = 0;
  // A lone CR at the end of the last block, unless this block goes on with its LF.
  if (pendingCr_ && bytes[0] != '\n') ++count;
  count += CountLineEnds(bytes, size - 1);
  const char last = bytes[size - 1];
  pendingCr_ = last == '\r';
  if (last == '\n') ++count;
  openLine_ = last != '\n' && last != '\r';
  return count;
}

std::uint64_t LineCounter::Finish() {
  const bool open = pendingCr_ || openLine_;
  pendingCr_ = openLine_ = false;
  return open ? 1 : 0;
}

// The comment group is items 5 and 6 by the item rules, and its removal keeps every other byte:
// - Item 5 first on its line (every file of the modeller): the group is that line and the line
//   on which item 6 begins, each with its line end. The sixth line goes whole, whatever it holds
//   after the modeller's text (a comma, a version), as a DXF reader takes it: one value line.
// - Item 5 behind a comma on the line of item 4: the group runs from that comma to the end of
//   the line on which item 6 begins, and that line's end stays, so item 4's line keeps its end.
// A quote that opens item 6 and runs past its line takes only that line with it: a DXF reader
// reads the next line as a line of its own too.
CommentGroupSpan FindCommentGroup(SourceFile& source, const std::wstring& sourcePath) {
  source.Rewind();
  ItemReader reader = ItemReader::Borrowing(source, sourcePath);
  for (int item = 1; item <= 4; ++item) reader.ReadTextHead(0);
  const bool sharesLine = reader.EndedAtComma();
  const std::uint64_t fifth = reader.Position();
  reader.ReadTextHead(0);
  // As a read of item 6 would: a source that lost it since the check fails.
  if (reader.AtEnd()) throw Failure(kErrorHandleEof, L"read item", sourcePath);
  // Item 6 begins on the line that item 5's delimiter leaves us on.
  const std::uint64_t sixthLineEnd = reader.SkipLine();
  CommentGroupSpan span;
  span.from = sharesLine ? fifth - 1 : fifth;
  span.to = sharesLine ? sixthLineEnd : reader.Position();
  reader.Close();
  return span;
}

void CutComment(SourceFiles& files, const std::wstring& sourcePath, const std::wstring& tempPath,
                ProgressOps& progress, std::size_t block) {
  const std::unique_ptr<SourceFile> source = files.OpenSource(sourcePath);
  CutComment(files, *source, sourcePath, tempPath, progress, block);
}

void CutComment(SourceFiles& files, SourceFile& source, const std::wstring& sourcePath, const std::wstring& tempPath,
                ProgressOps& progress, std::size_t block) {
  progress.SetBarWidth(0);
  // The head is read by the item rules; the copy then goes through the same file as raw blocks.
  const CommentGroupSpan group = FindCommentGroup(source, sourcePath);
  source.Rewind();
  std::unique_ptr<ByteSink> temp = files.CreateTemporary(tempPath);
  progress.Yield();
  auto lastYield = progress.Now();

  // The counter has counted the four header lines and stopped one past them; each line behind
  // the comment group adds one, and at 1024 the bar steps and the count starts again from 0.
  // Once the bar is full no step can change it, and the lines are no longer counted.
  int counter = 5;
  bool counting = true;
  LineCounter lines;
  const auto stepFor = [&](std::uint64_t newLines) {
    while (newLines > 0) {
      const std::uint64_t toStep = static_cast<std::uint64_t>(kLinesPerProgressStep - counter);
      if (newLines < toStep) {
        counter += static_cast<int>(newLines);
        return;
      }
      newLines -= toStep;
      counter = 0;
      if (ProgressStep(files, progress)) {
        counting = false;
        return;
      }
    }
  };

  AlignedBlock bytes(block);
  for (std::uint64_t at = 0;;) {
    const std::size_t size = source.Read(bytes.get(), block);
    if (size == 0) break;
    const std::uint64_t blockEnd = at + size;
    if (at < group.from) {
      const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(size, group.from - at));
      temp->Write(bytes.get(), head);
    }
    if (blockEnd > group.to) {
      const std::size_t skip = at >= group.to ? 0 : static_cast<std::size_t>(group.to - at);
      temp->Write(bytes.get() + skip, size - skip);
      if (counting) stepFor(lines.Count(bytes.get() + skip, size - skip));
    }
    at = blockEnd;
    // The bar has stepped at its counts; the window shows it at the next pump.
    const auto now = progress.Now();
    if (now - lastYield >= kYieldInterval) {
      progress.Yield();
      lastYield = progress.Now();
    }
  }
  if (counting) stepFor(lines.Finish());
  temp->Close();
  progress.SetBarWidth(kFullBar);
  progress.Yield();
}

}  // namespace morven::core
