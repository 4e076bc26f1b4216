// Text files as streams of delimited items, in the raw bytes of the file (code page 932 text is
// never decoded here: every delimiter byte is below 64, which no second byte of a double-byte
// character can be).
//
// ItemReader: an item ends at a comma, a line end or the end of the file; blanks in front of an
// item are skipped; a double quote at the start of an item opens a quoted item in which commas and
// line ends belong to the item. ItemWriter writes lines (text, CR LF) and records (items separated
// by commas, texts in double quotes, CR LF after the last item).
//
// Reading rules beyond those (each is stated again where it is implemented):
// - CR LF, a lone CR and a lone LF each end an item; CR LF counts as one line end.
// - Only blanks (32) are skipped in front of an item. Tabs, Ctrl+Z, NUL and every other byte are
//   ordinary characters, and blanks at the end of an unquoted item are kept.
// - A double quote inside an unquoted item is an ordinary character.
// - Text between a closing quote and the next delimiter is kept, appended to the quoted text.
// - A quote that is never closed runs to the end of the file, line ends included.
// - Nothing but blanks before the end of the file reads as one empty item.
//
// Both stream through blocks of kItemBlock (256 KiB) and never hold a whole file; positions in the file are
// 64-bit, so files over 4 GiB work on 32-bit builds too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/file_access.h"

namespace morven::core {

// The block through which both stream; tests and the fuzz targets give smaller ones, which reach
// every boundary with small files.
inline constexpr std::size_t kItemBlock = 256 * 1024;

class ItemReader {
 public:
  // Reads through source in blocks of block bytes; never holds the whole file.
  explicit ItemReader(std::unique_ptr<ByteSource> source, std::size_t block = kItemBlock);
  // Reads source from where it stands; the source stays the caller's and must outlive the
  // reader. Failures of the reader name path.
  static ItemReader Borrowing(ByteSource& source, const std::wstring& path);
  ItemReader(ItemReader&&) noexcept;
  ItemReader& operator=(ItemReader&&) noexcept;
  ~ItemReader();

  // The next item. Throws Failure (kErrorHandleEof) when the whole file was already consumed.
  // The returned view stays valid until the next call on this reader. An item that spans blocks
  // is assembled in storage the reader reuses; a single item costs memory of its own length.
  std::string_view ReadText();
  // The next item, as ReadText consumes it, but only its first limit bytes are kept: memory stays
  // constant however long the item is. A limit of 0 skips the item.
  std::string_view ReadTextHead(std::size_t limit);
  // Bytes of the file consumed so far, 64-bit: where the blanks in front of the next item begin.
  // A CR LF split between two blocks is counted whole, which may need a read (and may throw).
  std::uint64_t Position();
  // True when the last item read ended at a comma, so that the next item shares its line.
  bool EndedAtComma() const;
  // Consumes the rest of the current line whatever it holds (commas and quotes are ordinary
  // here) and its line end. Returns the position at which that line end begins; the end of the
  // file when the line has none. Memory stays constant however long the line is.
  std::uint64_t SkipLine();
  // The next item as a 16-bit signed integer; an item that is not a number gives 0. Throws as
  // ReadText does, and kErrorArithmeticOverflow for a number outside -32768..32767.
  std::int16_t ReadInteger();
  // True when every byte of the file has been consumed. Never throws: a read error here is
  // reported by the next ReadText instead.
  bool AtEnd();
  // Releases the file. A closed reader is not used again: it stands at its end.
  void Close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class ItemWriter {
 public:
  // Buffers block bytes before writing to sink.
  explicit ItemWriter(std::unique_ptr<ByteSink> sink, std::size_t block = kItemBlock);
  ItemWriter(ItemWriter&&) noexcept;
  ItemWriter& operator=(ItemWriter&&) noexcept;
  // Closes the handle without flushing: a writer abandoned by a failure writes nothing more.
  ~ItemWriter();

  // The bytes unchanged, then CR LF.
  void WriteLine(std::string_view bytes);
  // A text item: a double quote, the bytes, a double quote, nothing escaped: a double quote in
  // bytes ends the item when the file is read back. Then a comma, or CR LF when last.
  void WriteRecordItem(std::string_view bytes, bool last);
  // An integer item: its decimal digits, a minus sign in front of a negative value, no blanks.
  void WriteRecordItem(int value, bool last);
  // Everything written is in the file and the handle is released. Throws Failure. A second Close
  // does nothing; writing after Close throws.
  void Close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace morven::core
