// The item reader and writer through any sequence of the calls the program makes (the check's
// heads, the cut's positions and line skips, the settings file's texts and integers), on any
// bytes, read in chunks of any size through blocks of any size, with a read fault or a full disk
// at any byte. Every item must
// be the one the plain model gives, and every byte written the one the calls asked for.
#include <fuzzer/FuzzedDataProvider.h>

#include "core/item_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace morven::fuzz {
namespace {

// Val's reading of an item: blanks and tabs, a sign, digits; anything after is ignored.
std::optional<int> ModelInteger(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > 40000) return std::nullopt;
  }
  const long long value = negative ? -magnitude : magnitude;
  if (value < -32768 || value > 32767) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

void Run(FuzzedDataProvider& in) {
  const std::size_t chunk = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::size_t>(1, 16)
                                             : in.ConsumeIntegralInRange<std::size_t>(1, 64 * 1024);
  std::optional<std::size_t> readFault, room;
  if (in.ConsumeBool()) readFault = in.ConsumeIntegralInRange<std::size_t>(0, 64 * 1024);
  if (in.ConsumeBool()) room = in.ConsumeIntegralInRange<std::size_t>(0, 64 * 1024);
  // Blocks of a few bytes to a few kilobytes reach every block boundary with small files, at a
  // fraction of the cost of files past the program's 256 KiB block (the unit tests take that).
  const std::size_t readBlock = in.ConsumeIntegralInRange<std::size_t>(1, 4096);
  const std::size_t writeBlock = in.ConsumeIntegralInRange<std::size_t>(1, 4096);
  const std::vector<std::uint8_t> script = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 96));
  const std::string content = in.ConsumeRemainingBytesAsString();
  // The model's reader: how far it has consumed, and how its last item ended.
  std::size_t pos = 0;
  bool endedAtComma = false;
  const auto atEnd = [&] { return pos == content.size(); };
  const auto take = [&] {
    const ModelItem item = NextModelItem(content, pos);
    pos = item.end;
    endedAtComma = item.endedAtComma;
    return item.text;
  };
  std::string written, expected;
  core::ItemReader reader(std::make_unique<ChunkSource>(content, chunk, readFault), readBlock);
  core::ItemWriter writer(std::make_unique<RoomSink>(written, room), writeBlock);
  bool readerUsable = true, writerUsable = true;

  // A failure is right only when it is the injected one, or the end of the file when the model is
  // at its end too; after either, the program drops the stream, and so does this.
  const auto failed = [&](const Failure& failure) {
    if (failure.Number() == kErrorDiskFull) {
      Expect(room.has_value(), "a write fails only on a full disk");
      writerUsable = false;
    } else {
      const bool end = failure.Number() == kErrorHandleEof && atEnd();
      Expect(end || (readFault && failure.Number() == kReadFault), "a read fails only as the file does");
      readerUsable = false;
    }
  };

  for (std::size_t s = 0; s < script.size(); ++s) {
    const std::uint8_t op = script[s] % 12;
    const std::uint8_t arg = s + 1 < script.size() ? script[s + 1] : 0;
    const bool reads = op <= 5 || op == 11;
    if (reads && !readerUsable) continue;
    if (!reads && !writerUsable) continue;
    try {
      switch (op) {
        case 0: {  // ReadText
          const std::string text(reader.ReadText());
          Expect(!atEnd() && text == take(), "ReadText gives the model's item");
          break;
        }
        case 1: {  // ReadTextHead, the check's limits among others
          const std::size_t limit = arg % 4 == 0 ? 0 : arg % 4 == 1 ? 4 : arg % 4 == 2 ? 27 : arg;
          const std::string head(reader.ReadTextHead(limit));
          Expect(!atEnd() && head == take().substr(0, limit), "ReadTextHead keeps a prefix");
          break;
        }
        case 2:  // Position: where the next item's blanks begin
          Expect(reader.Position() == pos, "Position counts the bytes consumed");
          break;
        case 3:
          Expect(reader.EndedAtComma() == endedAtComma, "EndedAtComma tells how the last item ended");
          break;
        case 4: {  // ReadInteger
          const std::optional<int> model = atEnd() ? std::nullopt : ModelInteger(NextModelItem(content, pos).text);
          try {
            const int value = reader.ReadInteger();
            Expect(model && value == *model, "ReadInteger reads as Val does");
            take();
          } catch (const Failure& failure) {
            if (failure.Number() != kErrorArithmeticOverflow) throw;
            Expect(!atEnd() && !model, "overflow only outside -32768..32767");
            readerUsable = false;
          }
          break;
        }
        case 5:  // AtEnd
          // A deferred read fault makes AtEnd false; the next read throws it.
          if (reader.AtEnd()) {
            Expect(atEnd(), "AtEnd only when every byte was consumed");
          } else {
            Expect(!atEnd() || readFault, "not AtEnd only while bytes are left");
          }
          break;
        case 11: {  // SkipLine, the cut's step over the comment's line
          const auto [lineEnd, next] = LineEndFrom(content, pos);
          Expect(reader.SkipLine() == lineEnd, "SkipLine gives where the line end begins");
          pos = next;
          endedAtComma = false;
          break;
        }
        case 6: {  // WriteLine
          const std::string bytes(static_cast<std::size_t>(arg % 40), static_cast<char>('A' + arg % 26));
          expected += bytes + "\r\n";
          writer.WriteLine(bytes);
          break;
        }
        case 7: {  // WriteRecordItem, text
          const std::string bytes(static_cast<std::size_t>(arg % 20), static_cast<char>('a' + arg % 26));
          expected += "\"" + bytes + "\"" + ((arg & 1) ? "\r\n" : ",");
          writer.WriteRecordItem(bytes, arg & 1);
          break;
        }
        case 8: {  // WriteRecordItem, integer
          const int value = static_cast<int>(arg) * 301 - 32768;
          expected += std::to_string(value) + ((arg & 1) ? "\r\n" : ",");
          writer.WriteRecordItem(value, arg & 1);
          break;
        }
        case 9:  // the writer's Close comes at the end; a long line past its buffer
          if (arg > 250) {
            const std::string bytes(300 * 1024, 'x');
            expected += bytes + "\r\n";
            writer.WriteLine(bytes);
          }
          break;
        case 10:  // the reader closed: it is not used again
          reader.Close();
          readerUsable = false;
          break;
      }
    } catch (const Failure& failure) {
      failed(failure);
    }
  }

  if (writerUsable) {
    try {
      writer.Close();
      Expect(written == expected, "the writer wrote what it was given, in order");
      return;
    } catch (const Failure& failure) {
      failed(failure);
    }
  }
  // Whatever reached the file before a full disk is the start of what was asked for.
  Expect(written.size() <= expected.size() && expected.compare(0, written.size(), written) == 0,
         "a full disk keeps a prefix");
}

}  // namespace morven::fuzz
