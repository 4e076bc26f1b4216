// Item reading is one scan (State::Scan) that hands an item's bytes to a consumer in pieces: one
// piece when the item lies in the current block, more when it spans refills. ReadText keeps the
// pieces, ReadTextHead keeps a prefix.
//
// Delimiters are found eight bytes at a time, as memchr does, for all three delimiters at once: DXF
// items are a few bytes long, so a call per delimiter and item would cost more than the scan. A
// sentinel LF behind the data of the block ends every scan without a bounds test.
#include "core/item_file.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>

#include "core/aligned_block.h"
#include "core/failure.h"

namespace morven::core {

namespace {


constexpr std::uint64_t Bytes(unsigned char c) { return 0x0101010101010101ull * c; }

// High bit of each byte of word that is zero. Bits above the lowest zero byte may be wrong; the
// lowest set bit is exact.
constexpr std::uint64_t ZeroBytes(std::uint64_t word) {
  return (word - Bytes(1)) & ~word & Bytes(0x80);
}

}  // namespace

struct ItemReader::State {
  std::unique_ptr<ByteSource> source;
  std::wstring path;
  explicit State(std::size_t size) : blockSize(size), block(size + 8) {}
  std::size_t blockSize;
  // The data, the sentinel and room for a word read that starts at the sentinel, zeroed by the
  // constructor so that such a read never meets bytes nobody wrote.
  AlignedBlock block;
  std::size_t pos = 0;  // next unconsumed byte of block
  std::size_t end = 0;  // bytes of block that hold file data
  std::uint64_t blockStart = 0;  // position in the file of block[0]
  bool endedAtComma = false;
  bool sourceDone = false;
  // The last item ended in a CR at the end of a block: an LF first in the next block belongs to
  // that line end.
  bool lfMayFollow = false;
  // A read failure met by AtEnd, which never throws; the next read throws it.
  std::optional<Failure> deferred;
  std::string spill;  // an item that spans refills, assembled here and reused

  bool Refill() {
    blockStart += end;
    pos = 0;
    end = 0;
    if (!sourceDone && source) end = source->Read(block.get(), blockSize);
    block[end] = '\n';
    if (end == 0) sourceDone = true;
    return end != 0;
  }

  // Index of the first comma, CR or LF at or after from; end when the data holds none.
  std::size_t FindDelimiter(std::size_t from) const {
    const char* bytes = block.get();
    if constexpr (std::endian::native == std::endian::little) {
      for (std::size_t at = from;; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, sizeof word);
        const std::uint64_t found = ZeroBytes(word ^ Bytes(',')) | ZeroBytes(word ^ Bytes('\r')) |
                                    ZeroBytes(word ^ Bytes('\n'));
        if (found) return at + static_cast<std::size_t>(std::countr_zero(found)) / 8;
      }
    } else {
      std::size_t at = from;
      while (bytes[at] != ',' && bytes[at] != '\r' && bytes[at] != '\n') ++at;
      return at;
    }
  }

  void SettleLineEnd() {
    if (!lfMayFollow) return;
    lfMayFollow = false;
    if (pos == end) Refill();
    if (pos < end && block[pos] == '\n') ++pos;
  }

  bool AtEnd() {
    if (deferred) return false;
    try {
      SettleLineEnd();
      return pos == end && !Refill();
    } catch (const Failure& failure) {
      deferred = failure;
      return false;
    }
  }

  // Throws, once, the read failure that AtEnd kept.
  void ThrowDeferred() {
    if (!deferred) return;
    Failure failure = *deferred;
    deferred.reset();
    throw failure;
  }

  // Consumes the line end of the delimiter at block[delimiter]; a lone CR or LF ends a line as
  // CR LF does.
  void ConsumeDelimiter(std::size_t delimiter) {
    pos = delimiter + 1;
    endedAtComma = block[delimiter] == ',';
    if (block[delimiter] == '\r') {
      if (pos < end) {
        if (block[pos] == '\n') ++pos;
      } else {
        lfMayFollow = true;
      }
    }
  }

  // Consumes the next item and its delimiter. Out has Append(const char*, size_t), called with
  // the item's bytes in order, and BeforeRefill(), called when the block is about to be
  // overwritten while the item goes on.
  template <class Out>
  void Scan(Out& out) {
    ThrowDeferred();
    SettleLineEnd();
    endedAtComma = false;
    if (pos == end && !Refill()) throw Failure(kErrorHandleEof, L"read item", path);

    // Only blanks are skipped; a tab belongs to the item.
    for (;;) {
      while (pos < end && block[pos] == ' ') ++pos;
      if (pos < end) break;
      // Nothing but blanks before the end of the file: one empty item.
      if (!Refill()) return;
    }

    if (block[pos] == '"') {
      ++pos;
      for (;;) {
        const void* quote = std::memchr(block.get() + pos, '"', end - pos);
        if (quote) {
          const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(quote) - block.get());
          out.Append(block.get() + pos, at - pos);
          pos = at + 1;
          break;
        }
        out.Append(block.get() + pos, end - pos);
        pos = end;
        out.BeforeRefill();
        // A quote never closed: the item runs to the end of the file.
        if (!Refill()) return;
      }
      // Text between the closing quote and the delimiter is kept: it goes on as unquoted text.
    }

    // A double quote from here on is an ordinary character, and trailing blanks are kept.
    for (;;) {
      const std::size_t delimiter = FindDelimiter(pos);
      out.Append(block.get() + pos, delimiter - pos);
      if (delimiter < end) {
        ConsumeDelimiter(delimiter);
        return;
      }
      pos = end;
      out.BeforeRefill();
      if (!Refill()) return;
    }
  }
};

namespace {

// Keeps up to limit bytes of an item: a view into the block while the item stays in one block,
// else a copy in spill.
class Collect {
 public:
  Collect(std::string& spill, std::size_t limit) : spill_(spill), limit_(limit) {}

  void Append(const char* bytes, std::size_t size) {
    size = std::min(size, limit_ - Size());
    if (size == 0) return;
    if (!spilled_) {
      if (size_ == 0) {
        data_ = bytes;
        size_ = size;
        return;
      }
      if (data_ + size_ == bytes) {
        size_ += size;
        return;
      }
      BeforeRefill();
    }
    spill_.append(bytes, size);
  }

  void BeforeRefill() {
    if (spilled_) return;
    spill_.assign(data_ ? data_ : "", size_);
    spilled_ = true;
  }

  std::string_view View() const {
    return spilled_ ? std::string_view(spill_) : std::string_view(data_ ? data_ : "", size_);
  }

 private:
  std::size_t Size() const { return spilled_ ? spill_.size() : size_; }

  std::string& spill_;
  std::size_t limit_;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  bool spilled_ = false;
};

}  // namespace

struct ItemWriter::State {
  std::unique_ptr<ByteSink> sink;
  std::wstring path;
  explicit State(std::size_t size) : blockSize(size), block(size) {}
  std::size_t blockSize;
  AlignedBlock block;
  std::size_t used = 0;

  void Flush() {
    if (used == 0) return;
    const std::size_t size = used;
    // Emptied first: after a failed write the bytes are not written a second time by Close.
    used = 0;
    sink->Write(block.get(), size);
  }

  void Put(const char* bytes, std::size_t size) {
    if (size <= blockSize - used) {
      std::memcpy(block.get() + used, bytes, size);
      used += size;
      return;
    }
    Flush();
    if (size >= blockSize) {
      sink->Write(bytes, size);
      return;
    }
    std::memcpy(block.get(), bytes, size);
    used = size;
  }

  void Put(std::string_view bytes) { Put(bytes.data(), bytes.size()); }

  void CheckOpen() const {
    if (!sink) throw Failure(kErrorInvalidParameter, L"write to a closed file", path);
  }
};

ItemReader::ItemReader(std::unique_ptr<ByteSource> source, std::size_t block)
    : state_(std::make_unique<State>(std::max<std::size_t>(block, 1))) {
  std::memset(state_->block.get(), 0, state_->block.size());
  state_->source = std::move(source);
}

namespace {

class BorrowedSource final : public ByteSource {
 public:
  explicit BorrowedSource(ByteSource& source) : source_(source) {}
  std::size_t Read(char* buffer, std::size_t size) override { return source_.Read(buffer, size); }

 private:
  ByteSource& source_;
};

}  // namespace

ItemReader ItemReader::Borrowing(ByteSource& source, const std::wstring& path) {
  ItemReader reader(std::make_unique<BorrowedSource>(source));
  reader.state_->path = path;
  return reader;
}

ItemReader::ItemReader(ItemReader&&) noexcept = default;
ItemReader& ItemReader::operator=(ItemReader&&) noexcept = default;
ItemReader::~ItemReader() = default;

std::string_view ItemReader::ReadText() {
  return ReadTextHead(std::numeric_limits<std::size_t>::max());
}

std::string_view ItemReader::ReadTextHead(std::size_t limit) {
  Collect collect(state_->spill, limit);
  state_->Scan(collect);
  return collect.View();
}

std::uint64_t ItemReader::Position() {
  State& in = *state_;
  in.ThrowDeferred();
  in.SettleLineEnd();
  return in.blockStart + in.pos;
}

bool ItemReader::EndedAtComma() const { return state_->endedAtComma; }

std::uint64_t ItemReader::SkipLine() {
  State& in = *state_;
  in.ThrowDeferred();
  in.SettleLineEnd();
  for (;;) {
    if (in.pos == in.end && !in.Refill()) {
      in.endedAtComma = false;
      return in.blockStart;
    }
    std::size_t at = in.FindDelimiter(in.pos);
    while (at < in.end && in.block[at] == ',') at = in.FindDelimiter(at + 1);
    if (at < in.end) {
      const std::uint64_t lineEnd = in.blockStart + at;
      in.ConsumeDelimiter(at);
      return lineEnd;
    }
    in.pos = in.end;
  }
}

std::int16_t ItemReader::ReadInteger() {
  const std::string_view text = ReadText();
  // Like Val: leading blanks and tabs, a sign and the digits that follow are the number; whatever
  // comes after them (a fraction, a unit) is ignored, so "1.5" gives 1 and "12abc" gives 12, and
  // text without leading digits gives 0.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int32_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > 32768) {
      throw Failure(kErrorArithmeticOverflow, L"read integer", state_->path);
    }
  }
  const std::int32_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int16_t>::max()) {
    throw Failure(kErrorArithmeticOverflow, L"read integer", state_->path);
  }
  return static_cast<std::int16_t>(value);
}

bool ItemReader::AtEnd() { return state_->AtEnd(); }

void ItemReader::Close() {
  state_->source.reset();
  state_->sourceDone = true;
  state_->pos = state_->end = 0;
  state_->lfMayFollow = false;
  state_->deferred.reset();
}

ItemWriter::ItemWriter(std::unique_ptr<ByteSink> sink, std::size_t block)
    : state_(std::make_unique<State>(std::max<std::size_t>(block, 1))) {
  state_->sink = std::move(sink);
}

ItemWriter::ItemWriter(ItemWriter&&) noexcept = default;
ItemWriter& ItemWriter::operator=(ItemWriter&&) noexcept = default;
ItemWriter::~ItemWriter() = default;

void ItemWriter::WriteLine(std::string_view bytes) {
  state_->CheckOpen();
  state_->Put(bytes);
  state_->Put("\r\n", 2);
}

void ItemWriter::WriteRecordItem(std::string_view bytes, bool last) {
  state_->CheckOpen();
  state_->Put("\"", 1);
  state_->Put(bytes);
  state_->Put("\"", 1);
  state_->Put(last ? std::string_view("\r\n") : std::string_view(","));
}

void ItemWriter::WriteRecordItem(int value, bool last) {
  state_->CheckOpen();
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  state_->Put(digits, static_cast<std::size_t>(result.ptr - digits));
  state_->Put(last ? std::string_view("\r\n") : std::string_view(","));
}

void ItemWriter::Close() {
  if (!state_->sink) return;
  state_->Flush();
  // Released even when the sink's Close fails: a writer is closed once.
  std::unique_ptr<ByteSink> sink = std::move(state_->sink);
  sink->Close();
}

}  // namespace morven::core
