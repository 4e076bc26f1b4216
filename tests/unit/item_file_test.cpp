// ItemReader and ItemWriter over in-test byte streams (delivered in chunks of chosen sizes, so that
// every item boundary also falls on a refill) and over real files.
#include "core/item_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/failure.h"
#include "tests/support/stdio_streams.h"

namespace morven::core {
namespace {

using namespace std::string_literals;

// Hands out text in pieces of at most chunk bytes; throws failAfter's failure once that many bytes
// were read.
class StringSource : public ByteSource {
 public:
  StringSource(std::string text, std::size_t chunk, std::size_t failAfter = std::string::npos)
      : text_(std::move(text)), chunk_(chunk), failAfter_(failAfter) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    if (offset_ >= failAfter_) throw Failure(kErrorNotReady, L"read", L"D:\\X.DXF");
    const std::size_t n = std::min({size, chunk_, text_.size() - offset_, failAfter_ - offset_});
    std::copy_n(text_.data() + offset_, n, buffer);
    offset_ += n;
    return n;
  }

 private:
  std::string text_;
  std::size_t chunk_;
  std::size_t failAfter_;
  std::size_t offset_ = 0;
};

// Appends to *out; fails with a full disk once *out would exceed capacity.
class StringSink : public ByteSink {
 public:
  StringSink(std::string* out, bool* closed, std::size_t capacity = std::string::npos)
      : out_(out), closed_(closed), capacity_(capacity) {}
  void Write(const char* data, std::size_t size) override {
    const std::size_t room = capacity_ - std::min(capacity_, out_->size());
    out_->append(data, std::min(size, room));
    if (size > room) throw Failure(kErrorDiskFull, L"write", L"C:\\TMP\\morven.tmp");
  }
  void Close() override { *closed_ = true; }

 private:
  std::string* out_;
  bool* closed_;
  std::size_t capacity_;
};

ItemReader ReaderOf(const std::string& text, std::size_t chunk = 1 << 20) {
  return ItemReader(std::make_unique<StringSource>(text, chunk));
}

std::vector<std::string> ReadAll(const std::string& text, std::size_t chunk) {
  ItemReader reader = ReaderOf(text, chunk);
  std::vector<std::string> items;
  while (!reader.AtEnd()) items.emplace_back(reader.ReadText());
  return items;
}

std::string Show(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127) {
      shown += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    }
  }
  return shown;
}

struct ReadCase {
  std::string input;
  std::vector<std::string> items;
};

// Chunk sizes: one byte (every boundary is a refill), small odd sizes, everything at once.
constexpr std::size_t kChunks[] = {1, 2, 3, 7, 1 << 20};

const ReadCase kReadCases[] = {
    // Item rules.
    {"  0\r\n", {"0"}},
    {"a,b\r\n", {"a", "b"}},
    {"\"x,y\"\r\n", {"x,y"}},
    {"\r\n", {""}},
    {"\r\n\r\n", {"", ""}},
    {",\r\n", {"", ""}},
    {"a,", {"a"}},
    {"a\r\nb", {"a", "b"}},
    {"\"\"\r\n", {""}},
    {"\"a\r\nb\",c\r\n", {"a\r\nb", "c"}},
    {"", {}},
    // Line ends from other systems: a lone LF or CR ends an item; CR LF is one line end.
    {"a\nb\n", {"a", "b"}},
    {"a\rb\r", {"a", "b"}},
    {"a\r\r\nb", {"a", "", "b"}},
    {"a\n\rb", {"a", "", "b"}},
    {"\"q\"\r\r\n", {"q", ""}},
    // Only blanks are skipped, only in front; tabs and trailing blanks stay.
    {"\t5\r\n", {"\t5"}},
    {"  \tx \r\n", {"\tx "}},
    {"ab  \r\n", {"ab  "}},
    {"a\r\n   ", {"a", ""}},
    // Quotes: text after the closing one is kept, an unclosed one runs to the end, one inside an
    // unquoted item is a character.
    {"\"ab\"cd,e\r\n", {"abcd", "e"}},
    {"\"ab\" ,e", {"ab ", "e"}},
    {"\"ab\"\"cd\"\r\n", {"ab\"cd\""}},
    {"\"ab\r\ncd", {"ab\r\ncd"}},
    {"12\"x\r\n", {"12\"x"}},
    {"  \"q\"\r\n", {"q"}},
    // Ctrl+Z and NUL are ordinary; code page 932 bytes pass untouched (0x5c as a second byte).
    {"a\x1a"s + '\0' + "b\r\n\x1a", {"a\x1a"s + '\0' + "b", "\x1a"}},
    {"\x95\x5c,\x83\x5c\x83\x74\x83\x67\r\n", {"\x95\x5c", "\x83\x5c\x83\x74\x83\x67"}},
};

TEST(ItemReader, ReadsItemsAtAnyChunking) {
  for (const ReadCase& c : kReadCases) {
    for (std::size_t chunk : kChunks) {
      EXPECT_EQ(ReadAll(c.input, chunk), c.items) << "input " << Show(c.input) << ", chunk " << chunk;
    }
  }
}

// ReadTextHead scans the same way ReadText does, and Position follows the bytes consumed up to the
// end of the input, a CR LF split by a refill included.
TEST(ItemReader, HeadAndPositionAgreeWithReadText) {
  for (const ReadCase& c : kReadCases) {
    for (std::size_t chunk : kChunks) {
      ItemReader header = ReaderOf(c.input, chunk);
      std::uint64_t last = header.Position();
      EXPECT_EQ(last, 0u);
      for (const std::string& item : c.items) {
        EXPECT_EQ(header.ReadTextHead(2), item.substr(0, 2)) << "input " << Show(c.input);
        const std::uint64_t now = header.Position();
        EXPECT_GT(now, last) << "input " << Show(c.input) << ", chunk " << chunk;
        last = now;
      }
      EXPECT_EQ(last, c.input.size()) << "input " << Show(c.input) << ", chunk " << chunk;
      EXPECT_TRUE(header.AtEnd()) << "input " << Show(c.input);
    }
  }
}

// What the cut needs to find the comment group: where each item ends, whether it ended at a
// comma, and where the current line ends whatever it holds.
TEST(ItemReader, PositionsOfItemsAndLines) {
  const struct {
    std::string input;
    int itemsFirst;
    std::vector<std::uint64_t> positions;  // after each of the items read first
    bool endedAtComma;
    std::uint64_t lineEnd, afterLine;  // SkipLine's answer, and Position after it
  } cases[] = {
      {"a,b\r\nc\rd\ne", 5, {2, 5, 7, 9, 10}, false, 10, 10},
      {"999, Created, x\r\nnext", 1, {4}, true, 15, 17},
      {"999\r\nCreated, x\r\nnext", 1, {5}, false, 15, 17},
      // Quotes and commas are ordinary to SkipLine.
      {"\"q,\r\nr\"\r\n", 0, {}, false, 3, 5},
      {"x\"q,r", 0, {}, false, 5, 5},
      {"a\rb", 0, {}, false, 1, 2},
      {"a\nb", 0, {}, false, 1, 2},
      {"a\n\rb", 0, {}, false, 1, 2},
      {"", 0, {}, false, 0, 0},
      {"  \r\n", 0, {}, false, 2, 4},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : kChunks) {
      ItemReader reader = ReaderOf(c.input, chunk);
      std::vector<std::uint64_t> positions;
      for (int i = 0; i < c.itemsFirst; ++i) {
        reader.ReadTextHead(0);
        positions.push_back(reader.Position());
      }
      EXPECT_EQ(positions, c.positions) << "input " << Show(c.input) << ", chunk " << chunk;
      EXPECT_EQ(reader.EndedAtComma(), c.endedAtComma) << "input " << Show(c.input) << ", chunk " << chunk;
      EXPECT_EQ(reader.SkipLine(), c.lineEnd) << "input " << Show(c.input) << ", chunk " << chunk;
      EXPECT_EQ(reader.Position(), c.afterLine) << "input " << Show(c.input) << ", chunk " << chunk;
      EXPECT_FALSE(reader.EndedAtComma());
    }
  }
}

TEST(ItemReader, EveryByteValueInsideAnItemIsKept) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (c == ',' || c == '\r' || c == '\n') continue;
    const std::string item = "x"s + c + "y";
    EXPECT_EQ(ReadAll(item + "\r\n" + c + "\r\n", 3),
              (std::vector<std::string>{item, c == ' ' ? "" : c == '"' ? "\r\n" : std::string(1, c)}))
        << "byte " << b;
  }
}

TEST(ItemReader, ReadPastTheEndFails) {
  for (const std::string& input : {"a,b\r\nc\r\nd"s, "a,b\r\nc\r\nd\r\n"s}) {
    ItemReader reader = ReaderOf(input, 2);
    for (const char* item : {"a", "b", "c", "d"}) EXPECT_EQ(reader.ReadText(), item);
    EXPECT_TRUE(reader.AtEnd());
    try {
      reader.ReadText();
      ADD_FAILURE() << "a fifth item was read from " << Show(input);
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Number(), kErrorHandleEof);
    }
  }
}

TEST(ItemReader, ItemsLongerThanABlockComeWhole) {
  const std::string longItem(600 * 1024, 'x');
  const std::string quoted = "\"" + std::string(300 * 1024, 'q') + "," + std::string(300 * 1024, 'r') + "\"";
  const std::string input = "  " + longItem + "\r\n" + quoted + "tail,end";
  for (std::size_t chunk : {std::size_t{4093}, std::size_t{1} << 20}) {
    ItemReader reader = ReaderOf(input, chunk);
    EXPECT_EQ(reader.ReadText(), longItem);
    EXPECT_EQ(reader.ReadText(), quoted.substr(1, quoted.size() - 2) + "tail");
    EXPECT_EQ(reader.ReadText(), "end");
    EXPECT_TRUE(reader.AtEnd());
  }
}

TEST(ItemReader, ReadFailureMetByAtEndReachesTheNextRead) {
  ItemReader reader(std::make_unique<StringSource>("a\r\nb\r\n", 3, 3));
  EXPECT_EQ(reader.ReadText(), "a");
  EXPECT_FALSE(reader.AtEnd());
  try {
    reader.ReadText();
    ADD_FAILURE() << "the read failure was lost";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Number(), kErrorNotReady);
  }
}

TEST(ItemReader, ReadInteger) {
  struct Case {
    std::string item;
    std::int16_t value;
  };
  const Case cases[] = {
      {"0", 0},        {"  12", 12},   {"-32768", -32768}, {"32767", 32767}, {"+7", 7},
      {"007", 7},      {"\"42\"", 42}, {"\" -3\"", -3},    {"1.5", 1},       {"12abc", 12},
      {"abc", 0},      {"", 0},        {"-", 0},           {"- 5", 0},       {"0000000000000000001", 1},
  };
  for (const Case& c : cases) {
    ItemReader reader = ReaderOf(c.item + ",9");
    EXPECT_EQ(reader.ReadInteger(), c.value) << "item " << c.item;
    EXPECT_EQ(reader.ReadInteger(), 9) << "after " << c.item;
  }
  for (const char* item : {"32768", "-32769", "99999999999999999999", "65536"}) {
    ItemReader reader = ReaderOf(item);
    try {
      reader.ReadInteger();
      ADD_FAILURE() << item << " was read as a 16-bit integer";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Number(), kErrorArithmeticOverflow) << item;
    }
  }
}

TEST(ItemWriter, WritesLinesAndRecords) {
  std::string out;
  bool closed = false;
  ItemWriter writer(std::make_unique<StringSink>(&out, &closed));
  writer.WriteLine("0");
  writer.WriteLine("");
  for (int value : {2, 1, 1, 0, 1, 0}) writer.WriteRecordItem(value, false);
  writer.WriteRecordItem("(\x8f\x43\x90\xb3)", false);  // (修正) in code page 932
  writer.WriteRecordItem("C:\\OUT", true);
  writer.WriteRecordItem(-32768, false);
  writer.WriteRecordItem("", true);
  EXPECT_TRUE(out.empty()) << "written before Close: " << Show(out);
  writer.Close();
  EXPECT_TRUE(closed);
  EXPECT_EQ(out,
            "0\r\n\r\n2,1,1,0,1,0,\"(\x8f\x43\x90\xb3)\",\"C:\\OUT\"\r\n"
            "-32768,\"\"\r\n");
}

TEST(ItemWriter, RecordsReadBack) {
  std::string out;
  bool closed = false;
  ItemWriter writer(std::make_unique<StringSink>(&out, &closed));
  writer.WriteRecordItem(-1, false);
  writer.WriteRecordItem("a,b", false);
  writer.WriteRecordItem("", false);
  writer.WriteRecordItem("  c", true);
  writer.Close();
  ItemReader reader = ReaderOf(out);
  EXPECT_EQ(reader.ReadInteger(), -1);
  EXPECT_EQ(reader.ReadText(), "a,b");
  EXPECT_EQ(reader.ReadText(), "");
  EXPECT_EQ(reader.ReadText(), "  c");
  EXPECT_TRUE(reader.AtEnd());
}

TEST(ItemWriter, LargeOutputArrivesInOrder) {
  std::string out;
  bool closed = false;
  std::string expected;
  ItemWriter writer(std::make_unique<StringSink>(&out, &closed));
  const std::string big(700 * 1024, 'b');
  for (int i = 0; i < 100000; ++i) {
    const std::string line = std::to_string(i);
    writer.WriteLine(line);
    expected += line + "\r\n";
    if (i == 5000) {
      writer.WriteLine(big);
      expected += big + "\r\n";
    }
  }
  writer.Close();
  EXPECT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

TEST(ItemWriter, FailuresReachTheCaller) {
  {
    // Buffered bytes meet the full disk at Close; what fitted stays.
    std::string out;
    bool closed = false;
    ItemWriter writer(std::make_unique<StringSink>(&out, &closed, 4));
    writer.WriteLine("abcdef");
    try {
      writer.Close();
      ADD_FAILURE() << "Close swallowed the full disk";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Number(), kErrorDiskFull);
    }
    EXPECT_EQ(out, "abcd");
  }
  {
    // A full disk met while writing; the writer abandoned afterwards writes nothing more.
    std::string out;
    bool closed = false;
    {
      ItemWriter writer(std::make_unique<StringSink>(&out, &closed, 1000));
      try {
        for (int i = 0; i < 1000000; ++i) writer.WriteLine("  10");
        ADD_FAILURE() << "a million lines fitted into 1000 bytes";
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.Number(), kErrorDiskFull);
      }
    }
    EXPECT_EQ(out.size(), 1000u);
    EXPECT_FALSE(closed);
  }
  {
    std::string out;
    bool closed = false;
    ItemWriter writer(std::make_unique<StringSink>(&out, &closed));
    writer.WriteLine("a");
    writer.Close();
    EXPECT_THROW(writer.WriteLine("b"), Failure);
    EXPECT_EQ(out, "a\r\n");
  }
}

TEST(ItemWriter, AbandonedWriterWritesNothing) {
  std::string out;
  bool closed = false;
  {
    ItemWriter writer(std::make_unique<StringSink>(&out, &closed));
    writer.WriteLine("unsaved");
  }
  EXPECT_EQ(out, "");
  EXPECT_FALSE(closed);
}

// Real files through std::FILE*.
using RealFiles = test::StdioFiles;

TEST(ItemFiles, RealFileRoundTripAcrossBlocks) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "morven_item_file_test";
  std::filesystem::create_directories(folder);
  const std::wstring path = (folder / "round.dxf").wstring();
  RealFiles files;

  // A CR LF that straddles the 256 KiB block edge, and an item longer than a block.
  const std::size_t block = 256 * 1024;
  std::vector<std::string> lines = {std::string(block - 1, 'L'), "0", "SECTION",
                                    std::string(block + 5, 'M')};
  for (int i = 0; i < 100000; ++i) lines.push_back(std::to_string(i * 7919 % 100000));
  ItemWriter writer(files.OpenWrite(path));
  for (const std::string& line : lines) writer.WriteLine(line);
  writer.Close();

  ItemReader reader(files.OpenRead(path));
  std::size_t count = 0;
  while (!reader.AtEnd()) {
    ASSERT_LT(count, lines.size());
    ASSERT_EQ(reader.ReadText(), lines[count]) << "item " << count;
    ++count;
  }
  EXPECT_EQ(count, lines.size());
  reader.Close();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace morven::core
