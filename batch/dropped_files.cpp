// The dropped paths. The shell joins them with single spaces and puts a path that contains a
// space in double quotes; nothing else is escaped, so a backslash before a quote is just a
// backslash (paths end in one only at a drive root, "C:\").
#include "batch/dropped_files.h"

namespace morven {

namespace {

const std::wstring kLimitQuestion =
    L"1度に処理できるファイルは 10個までです。\r\nそれ以上は無視されますが、続行しますか？";
constexpr int kLimitQuestionStyle = forms::kMbYesNo | forms::kMbIconExclamation | forms::kMbDefButton2;  // 308

}  // namespace

DroppedFileList CollectDroppedFiles(platform::Process& process, forms::WindowSystem& system) {
  DroppedFileList drop;
  const std::wstring text = process.CommandLineArguments();
  if (text.empty()) return drop;
  DroppedFileSlots& slots = drop.DroppedFiles;

  std::uint8_t slot = 0;
  bool quoted = false;
  // The text with one space appended: that space ends the last entry even inside an unclosed
  // quote, so the last entry is counted like the others.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    const wchar_t c = end ? L' ' : text[i];
    if (c == L'"' && !end) {
      quoted = !quoted;
    } else if (c != L' ' || (quoted && !end)) {
      slots[slot] += c;
    } else if (slot == kMostDroppedPaths) {
      // An eleventh entry has ended; its characters are in slot 10, which is never converted.
      drop.declined = !GoOnWithTheFirstTen(system);
      if (drop.declined) return drop;
      break;
    } else {
      ++slot;
    }
  }
  drop.DroppedCount = slot;
  return drop;
}

bool GoOnWithTheFirstTen(forms::WindowSystem& system) {
  return forms::MsgBox(system, kLimitQuestion, kLimitQuestionStyle) != forms::kIdNo;
}

}  // namespace morven
