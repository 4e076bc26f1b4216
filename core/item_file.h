// Text files as streams of delimited items, in the raw bytes of the file (code page 932 text is
// never decoded here: every delimiter byte is below 64, which no second byte of a double-byte
// character can be).
//
// ItemReader: an item ends at a comma, a line end or the end of the file; blanks in front of an
// item are skipped; a double quote at the start of an item opens a quoted item in which commas and
// line ends belong to the item. ItemWriter writes lines (text, CR LF) and records (items separated
// by commas, texts in double quotes, CR LF after the last item).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_access.h"

namespace morven::core {

class ItemReader {
 public:
  // Reads through source in large blocks; never holds the whole file.
  explicit ItemReader(std::unique_ptr<ByteSource> source);
  // Opens path through files; throws Failure as SourceFiles::OpenRead does.
  static ItemReader Open(SourceFiles& files, const std::wstring& path);
  ItemReader(ItemReader&&) noexcept;
  ItemReader& operator=(ItemReader&&) noexcept;
  ~ItemReader();

  // The next item. Throws Failure (kErrorHandleEof) when the whole file was already consumed.
  // The returned view stays valid until the next call on this reader.
  std::string_view ReadText();
  // The next item as a 16-bit signed integer; an item that is not a number gives 0. Throws as
  // ReadText does, and kErrorArithmeticOverflow for a number outside -32768..32767.
  std::int16_t ReadInteger();
  // True when every byte of the file has been consumed. Never throws: a read error here is
  // reported by the next ReadText instead.
  bool AtEnd();
  // Releases the file. A closed reader is not used again.
  void Close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class ItemWriter {
 public:
  explicit ItemWriter(std::unique_ptr<ByteSink> sink);
  // Creates or empties path through files; throws Failure as SourceFiles::OpenWrite does.
  static ItemWriter Open(SourceFiles& files, const std::wstring& path);
  ItemWriter(ItemWriter&&) noexcept;
  ItemWriter& operator=(ItemWriter&&) noexcept;
  // Closes the handle without flushing: a writer abandoned by a failure writes nothing more.
  ~ItemWriter();

  // The bytes unchanged, then CR LF.
  void WriteLine(std::string_view bytes);
  // A text item: a double quote, the bytes, a double quote (nothing escaped; callers never pass a
  // double quote). Then a comma, or CR LF when last.
  void WriteRecordItem(std::string_view bytes, bool last);
  // An integer item: its decimal digits, a minus sign in front of a negative value, no blanks.
  void WriteRecordItem(int value, bool last);
  // Everything written is in the file. Throws Failure.
  void Close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace morven::core
