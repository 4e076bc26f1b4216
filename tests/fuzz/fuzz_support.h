// What the fuzz targets share: byte streams over memory that hand out reads in chunks of a chosen
// size and fail at a chosen byte, a sink that runs out of room, and a plain model of the item rules
// that the reader is compared with. A broken expectation aborts, so that libFuzzer keeps the input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/file_access.h"

class FuzzedDataProvider;

namespace morven::fuzz {

// Each target's one input, as libFuzzer hands it to fuzz_main.cpp.
void Run(FuzzedDataProvider& in);

// The error the injected faults fail with, told apart from any the code makes itself.
inline constexpr std::uint32_t kReadFault = 23;  // ERROR_CRC: a bad sector

[[noreturn]] inline void Broken(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "expectation broken: %s %s\n", what, detail.c_str());
  std::abort();
}

inline void Expect(bool holds, const char* what, const std::string& detail = {}) {
  if (!holds) Broken(what, detail);
}

// Reads of at most chunk bytes; the read that would pass failAt fails (kReadFault) instead.
class ChunkSource final : public core::SourceFile {
 public:
  ChunkSource(const std::string& bytes, std::size_t chunk, std::optional<std::size_t> failAt)
      : bytes_(bytes), chunk_(std::max<std::size_t>(chunk, 1)), failAt_(failAt) {}

  std::size_t Read(char* buffer, std::size_t size) override {
    std::size_t n = std::min({size, chunk_, bytes_.size() - position_});
    if (failAt_ && position_ + n > *failAt_) {
      // The bytes before the faulty one still arrive; the read that reaches it fails.
      if (position_ < *failAt_) {
        n = *failAt_ - position_;
      } else {
        throw Failure(kReadFault, L"read");
      }
    }
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  void Rewind() override { position_ = 0; }
  bool Changed() override { return false; }  // nothing else writes the bytes
  core::FileIdentity Identity() override { return {}; }

 private:
  const std::string& bytes_;
  std::size_t chunk_;
  std::optional<std::size_t> failAt_;
  std::size_t position_ = 0;
};

// Collects what is written; once room bytes are in, a write fails with a full disk, keeping what
// fitted, as a file on a full disk does.
class RoomSink final : public core::ByteSink {
 public:
  RoomSink(std::string& out, std::optional<std::size_t> room) : out_(out), room_(room) {}

  void Write(const char* data, std::size_t size) override {
    Expect(!closed_, "no write after Close");
    if (room_ && out_.size() + size > *room_) {
      out_.append(data, *room_ - out_.size());
      throw Failure(kErrorDiskFull, L"write");
    }
    out_.append(data, size);
  }
  void Close() override {
    Expect(!closed_, "one Close");
    closed_ = true;
  }

 private:
  std::string& out_;
  std::optional<std::size_t> room_;
  bool closed_ = false;
};

// The items of a file by the rules, spelled out plainly: blanks in front are skipped; a double
// quote opens a quoted stretch that runs to the next double quote (or to the end of the file),
// and what follows it up to the delimiter is kept; a comma, CR LF, a lone CR or a lone LF ends an
// item; nothing but blanks before the end is one empty item.
struct ModelItem {
  std::string text;
  std::size_t begin = 0;  // the first byte of the item, its blanks included
  std::size_t end = 0;    // one past its delimiter
  bool endedAtComma = false;
};

// The item that starts at pos (pos < s.size()).
inline ModelItem NextModelItem(const std::string& s, std::size_t pos) {
  const std::size_t n = s.size();
  ModelItem item;
  item.begin = pos;
  pos = std::min(s.find_first_not_of(' ', pos), n);
  if (pos < n && s[pos] == '"') {
    const std::size_t close = s.find('"', pos + 1);
    if (close == std::string::npos) {
      item.text = s.substr(pos + 1);
      item.end = n;
      return item;
    }
    item.text = s.substr(pos + 1, close - pos - 1);
    pos = close + 1;
  }
  // Scans by the library's find, not a loop here: the fuzzer's coverage hooks would cost more per
  // byte of the model than the reader under test spends.
  const std::size_t d = std::min(s.find_first_of(",\r\n", pos), n);
  item.text += s.substr(pos, d - pos);
  pos = d;
  if (pos < n) {
    ++pos;
    if (s[d] == '\r' && pos < n && s[pos] == '\n') ++pos;
  }
  item.end = pos;
  item.endedAtComma = d < n && s[d] == ',';
  return item;
}

// The first limit items of s (all by default).
inline std::vector<ModelItem> ModelItems(const std::string& s, std::size_t limit = SIZE_MAX) {
  std::vector<ModelItem> items;
  for (std::size_t pos = 0; pos < s.size() && items.size() < limit; pos = items.back().end) {
    items.push_back(NextModelItem(s, pos));
  }
  return items;
}

// The rest of the line from `from` (commas and quotes are ordinary there): where its line end
// begins (the end of the file when it has none), and where the next line starts.
inline std::pair<std::size_t, std::size_t> LineEndFrom(const std::string& s, std::size_t from) {
  const std::size_t at = std::min(s.find_first_of("\r\n", from), s.size());
  std::size_t next = at;
  if (next < s.size()) {
    ++next;
    if (s[at] == '\r' && next < s.size() && s[next] == '\n') ++next;
  }
  return {at, next};
}

// The file system of one source and one temporary file, for the source check and the cut.
class OneSourceFiles final : public core::SourceFiles {
 public:
  OneSourceFiles(std::string source, std::size_t chunk, std::optional<std::size_t> readFault,
                 std::optional<std::size_t> room)
      : source_(std::move(source)), chunk_(chunk), readFault_(readFault), room_(room) {}

  std::uint32_t Attributes(const std::wstring&) override { return 0; }
  std::wstring FirstMatch(const std::wstring&) override { return L"MODEL.DXF"; }
  std::unique_ptr<core::ByteSource> OpenRead(const std::wstring&) override {
    return std::make_unique<ChunkSource>(source_, chunk_, readFault_);
  }
  std::unique_ptr<core::ByteSink> OpenWrite(const std::wstring&) override {
    temp_.clear();
    return std::make_unique<RoomSink>(temp_, room_);
  }
  std::unique_ptr<core::SourceFile> OpenSource(const std::wstring&) override {
    return std::make_unique<ChunkSource>(source_, chunk_, readFault_);
  }
  std::unique_ptr<core::ByteSink> CreateTemporary(const std::wstring& path) override { return OpenWrite(path); }
  double Random() override {
    random_ = random_ * 1103515245u + 12345u;
    return static_cast<double>(random_ >> 8) / 16777216.0;
  }

  const std::string& Source() const { return source_; }
  const std::string& Temp() const { return temp_; }

 private:
  std::string source_;
  std::size_t chunk_;
  std::optional<std::size_t> readFault_;
  std::optional<std::size_t> room_;
  std::string temp_;
  std::uint32_t random_ = 1;
};

}  // namespace morven::fuzz
