// ShellOpen headless: what the shell is asked and what the user is told, and the settings
// window's Manual button, which opens the manual through it.
#include "ui/shell_open.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/form1.h"
#include "tests/support/memory_machine.h"
#include "tests/support/scripted_system.h"

namespace morven {
namespace {

using test::MemoryMachine;
using test::ScriptedSystem;

const std::wstring kFailed = L"実行に失敗しました。";
const std::wstring kManualMissing = L"\r\nMORVEN.TXT が見つかりません。";

TEST(ShellOpen, OnlyAResultOf32OrLessIsReportedWithTheExtraTextAppended) {
  struct Case {
    std::int32_t result;
    std::wstring extra;
    bool reported;
  };
  const Case cases[] = {
      {0, L"", true},  {2, kManualMissing, true}, {31, L"", true},
      {32, kManualMissing, true}, {32, L"", true},  {33, kManualMissing, false},
      {42, L"", false}, {-1, L"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "result " << c.result << ", extra " << testing::PrintToString(c.extra));
    MemoryMachine machine;
    ScriptedSystem system;
    machine.SetShellResult(c.result);
    system.answerer = [](const test::ShownMessage&) { return forms::kIdOk; };
    const std::wstring target = L"C:\\MORVEN\\MORVEN.TXT";

    ShellOpen(machine, system, target, c.extra);

    EXPECT_EQ(machine.ShellOpened(), std::vector<std::wstring>{target});
    if (c.reported) {
      ASSERT_EQ(system.Messages().size(), 1u);
      // Nothing between the two texts, nothing after them.
      EXPECT_EQ(system.Messages()[0].text, kFailed + c.extra);
      EXPECT_EQ(system.Messages()[0].style, forms::kMbIconHand);
      EXPECT_EQ(system.Messages()[0].title, L"MORVEN");
    } else {
      EXPECT_TRUE(system.Messages().empty());
    }
  }
}

// No record of earlier calls: a second call after a failure or a success asks the shell again.
TEST(ShellOpen, EveryCallGoesToTheShellAnew) {
  MemoryMachine machine;
  ScriptedSystem system;
  const std::wstring address = L"https://morven.example/";
  machine.SetShellResult(2);
  system.Answer(forms::kIdOk);
  system.Answer(forms::kIdOk);
  ShellOpen(machine, system, address, L"");
  ShellOpen(machine, system, address, L"");
  machine.SetShellResult(42);
  ShellOpen(machine, system, address, L"");
  ShellOpen(machine, system, address, L"");

  EXPECT_EQ(machine.ShellOpened(), std::vector<std::wstring>(4, address));
  // One box for each failed call, none for the later successes.
  ASSERT_EQ(system.Messages().size(), 2u);
  EXPECT_EQ(system.Messages()[1].text, kFailed);
}

// The program folder is taken as it is; the shell gets the wide path, whatever its characters.
TEST(ManualButton, OpensTheManualInTheProgramFolder) {
  struct Case {
    const char* what;
    std::wstring programFolder;
    std::wstring target;
  };
  const Case cases[] = {
      {"a folder", L"C:\\TOOLS\\MORVEN", L"C:\\TOOLS\\MORVEN\\MORVEN.TXT"},
      {"a drive root keeps its backslash", L"D:\\", L"D:\\\\MORVEN.TXT"},
      {"Japanese", L"C:\\ツール\\モデル変換", L"C:\\ツール\\モデル変換\\MORVEN.TXT"},
      {"outside code page 932", L"C:\\Ünïcode 한국어 ㉿", L"C:\\Ünïcode 한국어 ㉿\\MORVEN.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryMachine machine;
    ScriptedSystem system;
    machine.SetProgramFolder(c.programFolder);
    Form1 form(system, machine);

    form.Com1[3].Press();

    EXPECT_EQ(machine.ShellOpened(), std::vector<std::wstring>{c.target});
    EXPECT_TRUE(system.Messages().empty());
    EXPECT_FALSE(form.SettingsChanged) << "opening the manual changes no setting";
  }
}

// The manual opens with the text editor when nothing is associated with .txt, and the box says
// that it is missing only when it is.
TEST(OpenDocument, TheTextEditorWhereNothingIsAssociatedAndMissingOnlyWhenMissing) {
  const std::wstring manual = L"C:\\MORVEN\\MORVEN.TXT";
  enum class File { Present, Missing, Folder };
  struct Case {
    const char* what;
    File file;
    std::int32_t shell, editor;
    bool editorAsked;
    std::wstring message;  // empty: none
  };
  const Case cases[] = {
      {"opened by its program", File::Present, 42, 2, false, L""},
      {"nothing associated: the text editor", File::Present, 31, 42, true, L""},
      {"nothing associated, no text editor either", File::Present, 31, 2, true, kFailed},
      {"missing", File::Missing, 2, 42, false, kFailed + kManualMissing},
      {"missing, and nothing associated", File::Missing, 31, 42, false, kFailed + kManualMissing},
      {"a folder of that name", File::Folder, 31, 42, false, kFailed + kManualMissing},
      {"present, but the shell refused it", File::Present, 5, 42, false, kFailed},
      {"present, the shell answered 32", File::Present, 32, 42, false, kFailed},
      {"present, the shell answered 33", File::Present, 33, 2, false, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryMachine machine;
    ScriptedSystem system;
    system.answerer = [](const test::ShownMessage&) { return forms::kIdOk; };
    if (c.file == File::Present) machine.AddFile(manual, "manual");
    if (c.file == File::Folder) machine.AddFolder(manual);
    machine.SetShellResult(c.shell);
    machine.SetTextEditorResult(c.editor);

    OpenDocument(machine, system, manual, kManualMissing);

    EXPECT_EQ(machine.ShellOpened(), std::vector<std::wstring>{manual});
    EXPECT_EQ(machine.OpenedWithTextEditor(), c.editorAsked ? std::vector<std::wstring>{manual} : std::vector<std::wstring>{});
    if (c.message.empty()) {
      EXPECT_TRUE(system.Messages().empty());
    } else {
      ASSERT_EQ(system.Messages().size(), 1u);
      EXPECT_EQ(system.Messages()[0].text, c.message);
      EXPECT_EQ(system.Messages()[0].style, forms::kMbIconHand);
      EXPECT_EQ(system.Messages()[0].title, L"MORVEN");
    }
  }
}

// A missing manual: the two-line message each time, and the window carries on.
TEST(ManualButton, AMissingManualIsReportedOnTwoLinesEveryTime) {
  MemoryMachine machine;
  ScriptedSystem system;
  machine.SetShellResult(2);  // ERROR_FILE_NOT_FOUND
  Form1 form(system, machine);
  system.Answer(forms::kIdOk);
  system.Answer(forms::kIdOk);

  form.Com1[3].Press();
  form.Com1[3].Press();

  EXPECT_EQ(machine.ShellOpened().size(), 2u);
  ASSERT_EQ(system.Messages().size(), 2u);
  for (const test::ShownMessage& shown : system.Messages()) {
    EXPECT_EQ(shown.text, L"実行に失敗しました。\r\nMORVEN.TXT が見つかりません。");
    EXPECT_EQ(shown.style, 16);
    EXPECT_EQ(shown.title, L"MORVEN");
  }
  EXPECT_EQ(machine.TerminateCalls(), 0);
  EXPECT_FALSE(form.SettingsChanged);
}

}  // namespace
}  // namespace morven
