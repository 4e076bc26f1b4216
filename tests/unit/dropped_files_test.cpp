// The dropped-path list: argument texts and what they become, and the limit question.
#include "batch/dropped_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/memory_machine.h"
#include "tests/support/scripted_system.h"

namespace morven {
namespace {

// "C:\D\P1.DXF C:\D\P2.DXF ..." up to Pn, and the list of those paths.
std::vector<std::wstring> Paths(int n) {
  std::vector<std::wstring> paths;
  for (int i = 1; i <= n; ++i) paths.push_back(L"C:\\D\\P" + std::to_wstring(i) + L".DXF");
  return paths;
}

// Sets a space before each path except while the text is still empty, so an empty path at the
// front leaves no leading space: the table writes those rows out as literals instead.
std::wstring Joined(const std::vector<std::wstring>& paths) {
  std::wstring text;
  for (const auto& path : paths) text += (text.empty() ? L"" : L" ") + path;
  return text;
}

// Takes the list by value, so the shared ten stays ten paths for the other rows while this copy
// gets the eleventh entry.
std::vector<std::wstring> Plus(std::vector<std::wstring> paths, const std::wstring& more) {
  paths.push_back(more);
  return paths;
}

TEST(CollectDroppedFiles, SplitsTheArgumentTextIntoSlots) {
  // Holds a space inside a folder name: it stays one entry only where quotes cover that space,
  // otherwise it would split after "My".
  const std::wstring kMy = L"C:\\Users\\me\\My Models\\A.DXF";
  // The limit's paths, and one more.
  constexpr std::uint8_t kTen = kMostDroppedPaths;
  const std::vector<std::wstring> ten = Paths(kTen);
  const std::vector<std::wstring> eleven = Paths(kTen + 1);
  const struct {
    const char* what;
    std::wstring arguments;
    std::optional<int> answer;  // the limit question is asked exactly when set
    // Zero and none differ: 0 is an accepted drop without entries, none means that the user
    // answered No, which the loop checks as declined with a DroppedCount of 0.
    std::optional<std::uint8_t> count;  // none: declined
    // May be longer than count. Ten paths and a trailing space make eleven entries: the question
    // is asked, Yes gives a count of 10, and slot 10 still holds the empty eleventh. After No the
    // slots stay filled too.
    std::vector<std::wstring> slots;  // from slot 0; the others stay empty
  } cases[] = {
      {"nothing", L"", {}, 0, {}},
      {"two paths", L"C:\\A.DXF C:\\B.DXF", {}, 2, {L"C:\\A.DXF", L"C:\\B.DXF"}},
      {"two spaces make an empty entry", L"C:\\A.DXF  C:\\B.DXF", {}, 3, {L"C:\\A.DXF", L"", L"C:\\B.DXF"}},
      {"a leading space", L" C:\\A.DXF", {}, 2, {L"", L"C:\\A.DXF"}},
      {"a single space", L" ", {}, 2, {L"", L""}},
      {"a trailing space", L"C:\\A.DXF ", {}, 2, {L"C:\\A.DXF", L""}},
      {"only spaces separate", L"C:\\A\tB.DXF C:\\あ　い.DXF", {}, 2, {L"C:\\A\tB.DXF", L"C:\\あ　い.DXF"}},
      {"ten paths", Joined(ten), {}, kTen, ten},
      {"ten paths and a space, Yes", Joined(ten) + L" ", forms::kIdYes, kTen, Plus(ten, L"")},
      {"ten paths and a space, No", Joined(ten) + L" ", forms::kIdNo, {}, Plus(ten, L"")},
      {"eleven paths, Yes", Joined(eleven), forms::kIdYes, kTen, eleven},
      {"eleven paths, No", Joined(eleven), forms::kIdNo, {}, eleven},
      {"any answer but No goes on", Joined(eleven), forms::kIdOk, kTen, eleven},
      {"fifteen paths: the rest is not read", Joined(Paths(15)), forms::kIdYes, kTen, eleven},
      {"a quoted path keeps its space", L"\"" + kMy + L"\" C:\\B.DXF", {}, 2, {kMy, L"C:\\B.DXF"}},
      {"a quoted stretch inside an entry", L"C:\\Users\\me\\My\" \"Models\\A.DXF", {}, 1, {kMy}},
      {"two spaces inside quotes", L"\"C:\\A  B.DXF\"", {}, 1, {L"C:\\A  B.DXF"}},
      {"empty quotes are an empty entry", L"\"\" C:\\A.DXF", {}, 2, {L"", L"C:\\A.DXF"}},
      {"an unclosed quote ends with the text", L"C:\\A.DXF \"" + kMy, {}, 2, {L"C:\\A.DXF", kMy}},
      {"a quoted root", L"\"C:\\\" \"D:\\My Models\\\"", {}, 2, {L"C:\\", L"D:\\My Models\\"}},
      {"ten quoted paths with spaces", Joined(std::vector<std::wstring>(kTen, L"\"" + kMy + L"\"")), {}, kTen,
       std::vector<std::wstring>(kTen, kMy)},
      {"quotes and the limit", Joined(ten) + L" \"" + kMy + L"\" C:\\X.DXF", forms::kIdYes, kTen,
       Plus(ten, kMy)},
  };
  // Spelled out with its own 10 and the line break as \r\n, so a change of kMostDroppedPaths has
  // to be made here as well.
  const std::wstring kQuestion =
      L"1度に処理できるファイルは 10個までです。\r\nそれ以上は無視されますが、続行しますか？";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::MemoryMachine machine;
    test::ScriptedSystem system;
    machine.SetCommandLine(c.arguments);
    // Queued before the call, as the question comes up inside CollectDroppedFiles.
    if (c.answer) system.Answer(*c.answer);
    const DroppedFileList drop = CollectDroppedFiles(machine, system);
    EXPECT_EQ(drop.declined, !c.count);
    EXPECT_EQ(drop.DroppedCount, c.count.value_or(0));
    const DroppedFileSlots& slots = drop.DroppedFiles;
    // Runs over the slots of the result, not those of the row, so a text left in a slot past the
    // expected ones fails too.
    for (std::size_t i = 0; i < slots.size(); ++i) {
      EXPECT_EQ(slots[i], i < c.slots.size() ? c.slots[i] : L"") << "slot " << i;
    }
    if (c.answer) {
      // ASSERT rather than EXPECT: without a message, the index 0 below would reach into an empty
      // list.
      ASSERT_EQ(system.Messages().size(), 1u);
      EXPECT_EQ(system.Messages()[0].text, kQuestion);
      EXPECT_EQ(system.Messages()[0].style, 308);
      EXPECT_EQ(system.Messages()[0].title, L"MORVEN");
    } else {
      EXPECT_TRUE(system.Messages().empty());
    }
  }
}

}  // namespace
}  // namespace morven
