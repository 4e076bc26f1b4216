// CollectDroppedFiles on any command line: the count stays in its range, the limit question comes
// exactly when an eleventh entry ends, and the slots hold the command line's characters, quotes
// and separating blanks taken out, in order.
#include <fuzzer/FuzzedDataProvider.h>

#include "batch/dropped_files.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/memory_machine.h"
#include "tests/support/scripted_system.h"

namespace morven::fuzz {
namespace {

// The characters that matter to the split, and some that must not.
constexpr wchar_t kAlphabet[] = {L' ', L'"', L'\\', L'a', L'B', L'.', L':', L'\t', L'\u3000', L'\u5909', L',', L'/'};

}  // namespace

void Run(FuzzedDataProvider& in) {
  const bool declines = in.ConsumeBool();
  std::wstring line;
  while (in.remaining_bytes() > 0) {
    const std::uint8_t b = in.ConsumeIntegral<std::uint8_t>();
    if (b >= 0x20 && b < 0x7F) {
      line += static_cast<wchar_t>(b);
    } else {
      line += b < 0xC0 ? kAlphabet[b % (sizeof kAlphabet / sizeof kAlphabet[0])] : static_cast<wchar_t>(0x3000 + b);
    }
  }

  test::MemoryMachine machine;
  test::ScriptedSystem system;
  int questions = 0;
  system.answerer = [&](const test::ShownMessage& m) {
    ++questions;
    Expect(m.style == 308, "the limit question's style");
    return declines ? forms::kIdNo : forms::kIdYes;
  };
  machine.SetCommandLine(line);
  const DroppedFileList drop = CollectDroppedFiles(machine, system);
  const DroppedFileSlots& slots = drop.DroppedFiles;

  // The entries as the shell makes them: blanks outside quotes separate; quotes are dropped.
  std::vector<std::wstring> entries(1);
  bool quoted = false;
  for (wchar_t c : line) {
    if (c == L'"') {
      quoted = !quoted;
    } else if (c == L' ' && !quoted) {
      entries.emplace_back();
    } else {
      entries.back() += c;
    }
  }
  if (line.empty()) entries.clear();

  Expect(questions == (entries.size() > kMostDroppedPaths ? 1 : 0), "the question exactly when more than ten entries end");
  if (entries.size() > kMostDroppedPaths && declines) {
    Expect(drop.declined && drop.DroppedCount == 0, "a declined question converts none");
    return;
  }
  Expect(!drop.declined, "only a question declines");
  Expect(drop.DroppedCount == std::min<std::size_t>(entries.size(), kMostDroppedPaths),
         "the count of the entries, at most ten");
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const std::wstring want = i < entries.size() ? entries[i] : std::wstring();
    Expect(slots[i] == want, "each slot holds its entry");
  }
}

}  // namespace morven::fuzz
