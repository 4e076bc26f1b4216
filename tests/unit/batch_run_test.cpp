// The batch run and start-up, headless on the in-memory machine: settings are put into Form1's
// controls before start-up runs, message boxes are answered and recorded, and clicks on the
// progress window are scheduled for the run's yields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "batch/program.h"
#include "batch/startup.h"
#include "core/failure.h"
#include "core/file_access.h"
#include "settings/form1.h"
#include "settings/settings_file.h"
#include "tests/support/batch_inputs.h"
#include "tests/support/designed_messages.h"
#include "tests/support/memory_machine.h"
#include "tests/support/scripted_system.h"
#include "tests/support/started_form1.h"

namespace morven {
namespace {

using test::kModellerDxf;
using test::MemoryMachine;
using test::ProcessTerminated;
using test::ScriptedSystem;
using test::ShownMessage;

const std::string kCutDxf = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  0\r\nEOF\r\n";
// The same kind of file with a different body, to tell which of two files was converted.
const std::string kOtherModellerDxf =
    "  0\r\nSECTION\r\n  2\r\nHEADER\r\n999\r\nCreated using Rokkaku-Daioh\r\n  0\r\nENDSEC\r\n";
const std::string kOtherCutDxf = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  0\r\nENDSEC\r\n";
const std::string kForeignDxf = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  0\r\nEOF\r\n";

const std::wstring kDefaultTemp = L"C:\\MORVEN\\morven.tmp";

// A message box as the tests compare it: text, style, title.
using Box = std::tuple<std::wstring, int, std::wstring>;

Box Notice(const std::wstring& text) { return {text, forms::kMbIconExclamation, L"MORVEN"}; }
Box Report(const std::wstring& text) { return {text, forms::kMbOk, L"結果レポート"}; }
Box Question(const std::wstring& outputName) { return {test::OverwriteQuestionText(outputName), 52, L"MORVEN"}; }
Box Fatal(const std::wstring& tempPath) { return {test::FatalErrorText(tempPath), 16, L"エラー"}; }

const std::wstring kHiddenText = L"システム、隠し属性は使用できません。";
const std::wstring kFolderText = L"フォルダのドロップはできません。";

// A Form1 whose start-up reads the settings a test chose: they are put into the controls and
// saved to the settings file, which start-up then applies.
class TestForm1 : public Form1 {
 public:
  TestForm1(ScriptedSystem& system, MemoryMachine& machine, std::function<void(Form1&)> arrange)
      : Form1(system, machine), arrange_(std::move(arrange)) {}

 protected:
  void Load() override {
    if (arrange_) arrange_(*this);
    WriteSettingsFile(*this);
    Form1::Load();
  }

 private:
  std::function<void(Form1&)> arrange_;
};

// One process: a machine with C:\DATA, a window system that answers Yes to questions and OK to
// everything else unless told otherwise, and the Form1 of the run.
struct Batch {
  MemoryMachine machine;
  ScriptedSystem system;
  std::optional<TestForm1> form;
  std::optional<StartUp> startUp;

  Batch() {
    machine.AddFolder(L"C:\\DATA");
    system.answerer = test::YesToQuestions;
  }

  // The exit code the batch ended with.
  std::optional<ExitCode> code;

  // Drops the paths of commandLine and runs start-up and the batch, which must end the process.
  void Drop(const std::wstring& commandLine, std::function<void(Form1&)> arrange = {}) {
    machine.SetCommandLine(commandLine);
    test::MakeStartedForm(form, startUp, system, machine, std::move(arrange));
    code = StartAndConvert(*form, *startUp);
    EXPECT_TRUE(code) << "the settings window was to be shown";
  }

  // Runs action at every yield of the run.
  void AtEveryYield(std::function<void()> action) {
    struct Repeat {
      ScriptedSystem* system;
      std::function<void()> action;
      void operator()() const {
        action();
        system->AtYield(1, *this);
      }
    };
    system.AtYield(1, Repeat{&system, std::move(action)});
  }

  std::wstring Status() { return startUp->Batch().ProgressWindow().L1[0].Caption(); }

  std::vector<Box> Shown() const {
    std::vector<Box> boxes;
    for (const auto& m : system.Messages()) boxes.emplace_back(m.text, m.style, m.title);
    return boxes;
  }
};

// ---- start-up ----

TEST(StartUp, ChoosesTheRunFromTheInstanceAndTheDrop) {
  std::wstring eleven;
  for (int i = 0; i < 11; ++i) eleven += (i ? L" " : L"") + (L"C:\\DATA\\F" + std::to_wstring(i) + L".DXF");
  struct Case {
    const char* what;
    bool otherInstance;
    std::wstring commandLine;
    int limitAnswer;  // 0: no limit question expected
    int converted;    // F0.DXF upwards
    bool window;      // the settings window shown (and closed with its close box)
    std::uint32_t code;
  };
  const Case cases[] = {
      {"another instance runs", true, L"C:\\DATA\\F0.DXF", 0, 0, false, 0},
      {"no paths", false, L"", 0, 0, true, 0},
      {"one path", false, L"C:\\DATA\\F0.DXF", 0, 1, false, 0},
      {"eleven paths declined", false, eleven, forms::kIdNo, 0, false, 2},
      {"eleven paths accepted", false, eleven, forms::kIdYes, 10, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryMachine machine;
    ScriptedSystem system;
    for (int i = 0; i < 11; ++i) machine.AddFile(L"C:\\DATA\\F" + std::to_wstring(i) + L".DXF", kModellerDxf);
    machine.AddFile(L"C:\\MORVEN\\MORVEN.INI", "[MORVEN]\r\n2,1,1,0,1,0,\"_x\",\"C:\\MORVEN\"\r\n");
    machine.SetCommandLine(c.commandLine);
    machine.SetOtherInstanceRunning(c.otherInstance);
    if (c.otherInstance) machine.QueueDropAnswer(platform::DropAnswer::Taken);
    if (c.limitAnswer) system.Answer(c.limitAnswer);
    if (c.converted) system.Answer(forms::kIdOk);
    int shown = 0;
    system.whileModal = [&](forms::Form& form) {
      ++shown;
      form.UserClose();
    };
    const std::vector<std::wstring> before = machine.List();

    EXPECT_THROW(RunProgram(machine, system), ProcessTerminated);

    EXPECT_EQ(machine.TerminateCalls(), 1);
    EXPECT_EQ(machine.ExitCode(), c.code);
    EXPECT_EQ(shown, c.window ? 1 : 0);
    std::size_t boxes = (c.limitAnswer ? 1 : 0) + (c.converted ? 1 : 0);
    ASSERT_EQ(system.Messages().size(), boxes);
    if (c.limitAnswer) {
      EXPECT_EQ(system.Messages()[0].style, 308);
    }
    if (c.converted) {
      EXPECT_EQ(system.Messages().back().text, std::to_wstring(c.converted) + L"個のファイルを修正しました。");
    }
    for (int i = 0; i < 11; ++i) {
      EXPECT_EQ(machine.Exists(L"C:\\DATA\\F" + std::to_wstring(i) + L"_x.DXF"), i < c.converted) << i;
    }
    if (!c.converted) {
      EXPECT_EQ(machine.List(), before);
    }
  }
}

// ---- per-path answers and the report ----

TEST(BatchRun, RefusedPathIsLoggedAndShownAtOnceOnlyWhenAsked) {
  struct Case {
    const char* what;
    std::function<void(MemoryMachine&)> setUp;
    std::wstring dropped;
    std::wstring message;
  };
  const Case cases[] = {
      {"hidden file", [](MemoryMachine& m) { m.AddFile(L"C:\\DATA\\B.DXF", kModellerDxf, core::kAttrHidden); },
       L"C:\\DATA\\B.DXF", kHiddenText},
      {"system file", [](MemoryMachine& m) { m.AddFile(L"C:\\DATA\\B.DXF", kModellerDxf, core::kAttrSystem); },
       L"C:\\DATA\\B.DXF", kHiddenText},
      {"folder", [](MemoryMachine& m) { m.AddFolder(L"C:\\DATA\\SUB.DXF"); }, L"C:\\DATA\\SUB.DXF", kFolderText},
      {"not a DXF, named as stored", [](MemoryMachine& m) { m.AddFile(L"C:\\DATA\\Notes.txt", kModellerDxf); },
       L"C:\\DATA\\NOTES.TXT", L"Notes.txt は DXF ではありません。"},
      {"not from the modeller", [](MemoryMachine& m) { m.AddFile(L"C:\\DATA\\b.dxf", kForeignDxf); },
       L"C:\\DATA\\B.DXF", L"b.dxf は、六角大王で作成した DXF ではありません。"},
      {"five items", [](MemoryMachine& m) { m.AddFile(L"C:\\DATA\\B.DXF", "  0\r\nSECTION\r\n  2\r\nHEADER\r\n999\r\n"); },
       L"C:\\DATA\\B.DXF", L"B.DXF は、六角大王で作成した DXF ではありません。"},
      {"empty", [](MemoryMachine& m) { m.AddFile(L"C:\\DATA\\B.DXF", ""); }, L"C:\\DATA\\B.DXF",
       L"B.DXF は、六角大王で作成した DXF ではありません。"},
  };
  for (const Case& c : cases) {
    // A grayed box (2, from a hand-edited settings file) counts as checked.
    for (int immediate : {0, 1, 2}) {
      SCOPED_TRACE(std::string(c.what) + (immediate ? ", reported at once" : ", logged only"));
      Batch b;
      b.machine.AddFile(L"C:\\DATA\\A.DXF", kModellerDxf);
      b.machine.AddFile(L"C:\\DATA\\C.DXF", kModellerDxf);
      c.setUp(b.machine);
      // What had been written when the notice came.
      bool firstWritten = false, thirdWritten = true;
      b.system.answerer = [&](const ShownMessage& m) {
        if (m.style == forms::kMbIconExclamation) {
          firstWritten = b.machine.Exists(L"C:\\DATA\\A(修正).DXF");
          thirdWritten = b.machine.Exists(L"C:\\DATA\\C(修正).DXF");
        }
        return forms::kIdOk;
      };

      b.Drop(L"C:\\DATA\\A.DXF " + c.dropped + L" C:\\DATA\\C.DXF",
             [&](Form1& f) { f.Chk1[4].SetValue(immediate); });

      std::vector<Box> expected;
      if (immediate) expected.push_back(Notice(c.message));
      expected.push_back(Report(L"3個のうち 2個のファイルを修正しました。\r\n\r\nｴﾗｰﾛｸﾞ :\r\n" + c.message));
      EXPECT_EQ(b.Shown(), expected);
      if (immediate) {
        EXPECT_TRUE(firstWritten);
        EXPECT_FALSE(thirdWritten);
      }
      EXPECT_EQ(b.machine.Contents(L"C:\\DATA\\A(修正).DXF"), kCutDxf);
      EXPECT_EQ(b.machine.Contents(L"C:\\DATA\\C(修正).DXF"), kCutDxf);
      EXPECT_FALSE(b.machine.Exists(kDefaultTemp));
    }
  }
}

// The progress window's Cancel, Enter and Esc set the run's cancel request. Each press is made at
// every yield while the status text begins with pressWhile.
TEST(BatchRun, ReportComposedFromCountLogAndStop) {
  enum class Press { Click, Enter, Esc };
  struct Case {
    const char* what;
    std::wstring commandLine;
    std::wstring pressWhile;  // empty: no cancel
    Press press;
    std::vector<std::wstring> written;
    std::wstring report;
  };
  const std::wstring logHeader = L"\r\n\r\nｴﾗｰﾛｸﾞ :\r\n";
  const Case cases[] = {
      {"all converted", L"C:\\DATA\\A.DXF C:\\DATA\\B.DXF C:\\DATA\\C.DXF", L"", Press::Click, {L"A", L"B", L"C"},
       L"3個のファイルを修正しました。"},
      {"two logged, in path order", L"C:\\DATA\\SUB C:\\DATA\\A.DXF C:\\DATA\\notes.txt", L"", Press::Click, {L"A"},
       L"3個のうち 1個のファイルを修正しました。" + logHeader + kFolderText + L"\r\nnotes.txt は DXF ではありません。"},
      {"nothing converted", L"C:\\DATA\\SUB", L"", Press::Click, {},
       L"1個のうち 0個のファイルを修正しました。" + logHeader + kFolderText},
      {"stopped during the first copy", L"C:\\DATA\\A.DXF C:\\DATA\\B.DXF C:\\DATA\\C.DXF", L"A.DXF を修正中",
       Press::Click, {L"A"}, L"処理を中止しました。\r\n1個のファイルを修正しました。"},
      {"stopped after a logged path", L"C:\\DATA\\SUB C:\\DATA\\A.DXF C:\\DATA\\B.DXF C:\\DATA\\C.DXF",
       L"A.DXF を修正中", Press::Enter, {L"A"},
       L"処理を中止しました。\r\n2個のうち 1個のファイルを修正しました。" + logHeader + kFolderText},
      {"stopped while the second path is checked", L"C:\\DATA\\A.DXF C:\\DATA\\B.DXF C:\\DATA\\C.DXF",
       L"ﾌｧｲﾙのﾁｪｯｸ中...\r\n[ 2/3 ]", Press::Esc, {L"A"}, L"処理を中止しました。\r\n1個のファイルを修正しました。"},
      {"cancel during the last copy is not seen", L"C:\\DATA\\A.DXF C:\\DATA\\B.DXF", L"B.DXF を修正中", Press::Esc,
       {L"A", L"B"}, L"2個のファイルを修正しました。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Batch b;
    for (const wchar_t* name : {L"A", L"B", L"C"}) {
      b.machine.AddFile(L"C:\\DATA\\" + std::wstring(name) + L".DXF", kModellerDxf);
    }
    b.machine.AddFolder(L"C:\\DATA\\SUB");
    b.machine.AddFile(L"C:\\DATA\\notes.txt", "text");
    if (!c.pressWhile.empty()) {
      b.AtEveryYield([&] {
        if (b.Status().rfind(c.pressWhile, 0) != 0) return;
        Form3& progress = b.startUp->Batch().ProgressWindow();
        switch (c.press) {
          case Press::Click: progress.Com1.Press(); break;
          case Press::Enter: progress.PressDefault(); break;
          case Press::Esc: progress.PressCancel(); break;
        }
      });
    }

    b.Drop(c.commandLine);

    EXPECT_EQ(b.Shown(), std::vector<Box>{Report(c.report)});
    for (const wchar_t* name : {L"A", L"B", L"C"}) {
      bool wanted = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
      EXPECT_EQ(b.machine.Exists(L"C:\\DATA\\" + std::wstring(name) + L"(修正).DXF"), wanted) << name;
    }
    EXPECT_FALSE(b.machine.Exists(kDefaultTemp));
    EXPECT_FALSE(b.startUp->Batch().ProgressWindow().Loaded());
  }
}

TEST(BatchRun, ReportOnlyWhenWanted) {
  for (int report : {0, 2}) {
    SCOPED_TRACE(report);
    Batch b;
    b.machine.AddFile(L"C:\\DATA\\A.DXF", kModellerDxf);
    b.machine.AddFolder(L"C:\\DATA\\SUB");
    b.Drop(L"C:\\DATA\\A.DXF C:\\DATA\\SUB", [&](Form1& f) { f.Chk1[3].SetValue(report); });
    // A grayed box counts as checked.
    EXPECT_EQ(b.Shown().size(), report == 0 ? 0u : 1u);
    EXPECT_EQ(b.machine.Contents(L"C:\\DATA\\A(修正).DXF"), kCutDxf);
  }
}

// The status text at each yield, and the bar: empty when the copy starts, full when it ends.
TEST(BatchRun, StatusNamesTheStepAndCountsThePaths) {
  Batch b;
  b.machine.AddFile(L"C:\\DATA\\Model.Dxf", kModellerDxf);
  b.machine.AddFolder(L"C:\\DATA\\SUB");
  std::vector<std::wstring> statuses;
  std::vector<float> bars;
  bool shownThroughout = true;
  b.AtEveryYield([&] {
    statuses.push_back(b.Status());
    bars.push_back(b.startUp->Batch().ProgressWindow().BarWidth());
    shownThroughout = shownThroughout && b.startUp->Batch().ProgressWindow().Visible();
  });

  b.Drop(L"C:\\DATA\\SUB c:\\data\\MODEL.DXF");

  const std::wstring converting = L"Model.Dxf を修正中...";
  // The last: the wait for hand-overs before the report, the window as the last path left it.
  EXPECT_EQ(statuses, (std::vector<std::wstring>{L"ﾌｧｲﾙのﾁｪｯｸ中...\r\n[ 1/2 ]", L"ﾌｧｲﾙのﾁｪｯｸ中...\r\n[ 2/2 ]",
                                                  converting + L"\r\n[ 2/2 ]", converting + L"\r\n[ 2/2 ]",
                                                  converting + L"\r\n[ 2/2 ]"}));
  EXPECT_EQ(bars, (std::vector<float>{0, 0, 0, 240, 240}));
  EXPECT_TRUE(shownThroughout);
  EXPECT_EQ(b.machine.Contents(L"C:\\DATA\\Model(修正).Dxf"), kCutDxf);
}

TEST(BatchRun, OutputNameTakesTheSuffixBeforeTheStoredExtension) {
  struct Case {
    std::wstring stored, dropped, suffix, output;
  };
  const Case cases[] = {
      {L"MODEL.DXF", L"C:\\DATA\\MODEL.DXF", L"(修正)", L"MODEL(修正).DXF"},
      {L"model.dxf", L"C:\\DATA\\MODEL.DXF", L"(修正)", L"model(修正).dxf"},
      {L"a.b.Dxf", L"C:\\DATA\\A.B.DXF", L"_x", L"a.b_x.Dxf"},
      {L".dxf", L"C:\\DATA\\.DXF", L"-2", L"-2.dxf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.output));
    Batch b;
    b.machine.AddFile(L"C:\\DATA\\" + c.stored, kModellerDxf);
    b.Drop(c.dropped, [&](Form1& f) { f.T2.SetText(c.suffix); });
    const auto files = b.machine.List();
    EXPECT_NE(std::find(files.begin(), files.end(), L"C:\\DATA\\" + c.output), files.end());
    EXPECT_EQ(b.machine.Contents(L"C:\\DATA\\" + c.output), kCutDxf);
  }
}

TEST(BatchRun, OverwriteQuestion) {
  struct Case {
    const char* what;
    int ask;             // Chk1(1)
    std::wstring suffix;
    bool exists;         // the output is there before the run
    int answer;          // 0: no question expected
    bool replaced;
  };
  const Case cases[] = {
      {"declined", 1, L"(修正)", true, forms::kIdNo, false},
      {"accepted", 1, L"(修正)", true, forms::kIdYes, true},
      {"no output yet", 1, L"(修正)", false, 0, true},
      {"not asked", 0, L"(修正)", true, 0, true},
      {"held open by another program: asked", 1, L"(修正)", true, forms::kIdNo, false},
      {"grayed asks", 2, L"(修正)", true, forms::kIdNo, false},
      {"empty suffix replaces the source on Yes", 1, L"", true, forms::kIdYes, true},
      {"empty suffix keeps the source on No", 1, L"", true, forms::kIdNo, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Batch b;
    const std::wstring outputName = L"A" + c.suffix + L".DXF";
    const std::wstring output = L"C:\\DATA\\" + outputName;
    b.machine.AddFile(L"C:\\DATA\\A.DXF", kModellerDxf);
    const std::string old = c.suffix.empty() ? kModellerDxf : "old output";
    if (c.exists) b.machine.AddFile(output, old);
    if (std::string(c.what).find("held open") != std::string::npos) b.machine.Lock(output);
    if (c.answer) b.system.Answer(c.answer);
    b.system.Answer(forms::kIdOk);

    b.Drop(L"C:\\DATA\\A.DXF", [&](Form1& f) {
      f.Chk1[1].SetValue(c.ask);
      f.T2.SetText(c.suffix);
    });

    std::vector<Box> expected;
    if (c.answer) expected.push_back(Question(outputName));
    // A declined overwrite is counted nowhere and logged nowhere.
    expected.push_back(Report(c.replaced ? L"1個のファイルを修正しました。" : L"0個のファイルを修正しました。"));
    EXPECT_EQ(b.Shown(), expected);
    EXPECT_EQ(b.machine.Contents(output), c.replaced ? kCutDxf : old);
    EXPECT_FALSE(b.machine.Exists(kDefaultTemp));
  }
}

// ---- where things go ----

TEST(BatchRun, TemporaryFileFromTmpThenTempThenTheProgramFolder) {
  struct Case {
    std::wstring tmp, temp, programFolder, expected;
  };
  const Case cases[] = {
      {L"C:\\TMP1\\", L"C:\\TMP2", L"C:\\MORVEN", L"C:\\TMP1\\morven.tmp"},
      {L"", L"C:\\TMP2", L"C:\\MORVEN", L"C:\\TMP2\\morven.tmp"},
      {L"", L"", L"C:\\MORVEN", L"C:\\MORVEN\\morven.tmp"},
      {L"", L"", L"C:\\", L"C:\\morven.tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.expected));
    Batch b;
    b.machine.AddFolder(L"C:\\TMP1");
    b.machine.AddFolder(L"C:\\TMP2");
    if (!c.tmp.empty()) b.machine.SetEnvironment(L"TMP", c.tmp);
    if (!c.temp.empty()) b.machine.SetEnvironment(L"TEMP", c.temp);
    b.machine.SetProgramFolder(c.programFolder);
    b.machine.AddFile(L"C:\\DATA\\A.DXF", kModellerDxf);
    bool seen = false;
    b.AtEveryYield([&] { seen = seen || b.machine.Exists(c.expected); });

    b.Drop(L"C:\\DATA\\A.DXF");

    EXPECT_TRUE(seen);
    EXPECT_FALSE(b.machine.Exists(c.expected));
    EXPECT_EQ(b.machine.Contents(L"C:\\DATA\\A(修正).DXF"), kCutDxf);
  }
}

// A folder at the temporary file's name (or a link to one, on Windows) can't be replaced: the
// run takes a name of its own beside it, and the folder stays as it is.
TEST(BatchRun, AFolderAtTheTemporaryFilesNameIsPassedOver) {
  Batch b;
  b.machine.AddFolder(L"C:\\TMP1");
  b.machine.AddFolder(L"C:\\TMP1\\morven.tmp");
  b.machine.AddFile(L"C:\\TMP1\\morven.tmp\\KEEP.TXT", "kept");
  b.machine.SetEnvironment(L"TMP", L"C:\\TMP1");
  b.machine.AddFile(L"C:\\DATA\\A.DXF", kModellerDxf);
  const std::wstring own = L"C:\\TMP1\\~morven" + std::to_wstring(b.machine.ProcessId()) + L"-0.morven.tmp.tmp";
  bool seen = false;
  b.AtEveryYield([&] { seen = seen || b.machine.Exists(own); });

  b.Drop(L"C:\\DATA\\A.DXF");

  EXPECT_TRUE(seen);
  EXPECT_FALSE(b.machine.Exists(own));
  EXPECT_EQ(b.machine.Contents(L"C:\\TMP1\\morven.tmp\\KEEP.TXT"), "kept");
  EXPECT_EQ(b.machine.Contents(L"C:\\DATA\\A(修正).DXF"), kCutDxf);
}

TEST(BatchRun, OutputFolderAndExplorer) {
  struct Case {
    const char* what;
    std::wstring commandLine;
    int sourceFolder;   // Chk1(0)
    std::wstring dir1;  // the folder list's folder, when not empty
    int open;           // Chk1(2)
    std::wstring output;
    std::vector<std::wstring> started;
  };
  const Case cases[] = {
      {"not asked", L"C:\\DATA\\A.DXF", 1, L"", 0, L"C:\\DATA\\A(修正).DXF", {}},
      {"source folder", L"C:\\DATA\\A.DXF", 1, L"", 1, L"C:\\DATA\\A(修正).DXF", {L"explorer.exe \"C:\\DATA\""}},
      {"source folder at a root", L"C:\\A.DXF", 1, L"", 1, L"C:\\A(修正).DXF", {L"explorer.exe \"C:\\\""}},
      {"the folder list", L"C:\\DATA\\A.DXF", 0, L"C:\\OUT", 1, L"C:\\OUT\\A(修正).DXF",
       {L"explorer.exe \"C:\\OUT\""}},
      {"the folder list at a root", L"C:\\DATA\\A.DXF", 0, L"C:\\", 1, L"C:\\A(修正).DXF", {L"explorer.exe \"C:\\\""}},
      {"grayed means the source folder", L"C:\\DATA\\A.DXF", 2, L"C:\\OUT", 1, L"C:\\DATA\\A(修正).DXF",
       {L"explorer.exe \"C:\\DATA\""}},
      {"grayed opens the folder", L"C:\\DATA\\A.DXF", 1, L"", 2, L"C:\\DATA\\A(修正).DXF",
       {L"explorer.exe \"C:\\DATA\""}},
      {"blanks and commas", L"\"C:\\My Models, old\\A.DXF\"", 1, L"", 1, L"C:\\My Models, old\\A(修正).DXF",
       {L"explorer.exe \"C:\\My Models, old\""}},
      {"nothing written", L"C:\\DATA\\SUB", 1, L"", 1, L"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Batch b;
    b.machine.AddFile(L"C:\\DATA\\A.DXF", kModellerDxf);
    b.machine.AddFile(L"C:\\A.DXF", kModellerDxf);
    b.machine.AddFile(L"C:\\My Models, old\\A.DXF", kModellerDxf);
    b.machine.AddFolder(L"C:\\DATA\\SUB");
    b.machine.AddFolder(L"C:\\OUT");

    b.Drop(c.commandLine, [&](Form1& f) {
      if (!c.dir1.empty()) f.Dir1.SetPath(c.dir1);
      f.Chk1[0].SetValue(c.sourceFolder);
      f.Chk1[2].SetValue(c.open);
    });

    if (!c.output.empty()) {
      EXPECT_EQ(b.machine.Contents(c.output), kCutDxf);
    }
    EXPECT_EQ(b.machine.StartedPrograms(), c.started);
    // Asked for before any box: the report then comes up in front of the folder's window.
    EXPECT_EQ(b.system.KeptInFront(), c.started.empty() ? std::vector<std::size_t>{} : std::vector<std::size_t>{0});
  }
}

// While the question waits, the cut stays as it was written, and the folder it goes to may vanish.
TEST(BatchRun, WhileTheQuestionWaits) {
  {
    SCOPED_TRACE("another program tries to change the temporary file");
    Batch b;
    b.machine.AddFile(L"C:\\DATA\\A.DXF", kModellerDxf);
    b.machine.AddFile(L"C:\\DATA\\A(修正).DXF", "old");
    std::uint32_t refused = 0;
    b.system.answerer = [&](const ShownMessage& m) {
      try {
        if (m.style == 52) b.machine.OpenWrite(kDefaultTemp);
      } catch (const Failure& failure) {
        refused = failure.Number();
      }
      return m.style == 52 ? forms::kIdYes : forms::kIdOk;
    };
    b.Drop(L"C:\\DATA\\A.DXF");
    EXPECT_EQ(refused, kErrorSharingViolation);
    EXPECT_EQ(b.machine.Contents(L"C:\\DATA\\A(修正).DXF"), kCutDxf);
    EXPECT_FALSE(b.machine.Exists(kDefaultTemp));
  }
  {
    SCOPED_TRACE("the output folder is removed");
    Batch b;
    b.machine.AddFile(L"C:\\DATA\\A.DXF", kModellerDxf);
    b.machine.AddFile(L"C:\\OUT\\A(修正).DXF", "old");
    b.system.answerer = [&](const ShownMessage& m) {
      if (m.style == 52) b.machine.Remove(L"C:\\OUT");
      return m.style == 52 ? forms::kIdYes : forms::kIdOk;
    };
    b.Drop(L"C:\\DATA\\A.DXF", [](Form1& f) {
      f.Dir1.SetPath(L"C:\\OUT");
      f.Chk1[0].SetValue(0);
    });
    EXPECT_EQ(b.Shown(), (std::vector<Box>{Question(L"A(修正).DXF"), Fatal(kDefaultTemp)}));
    EXPECT_FALSE(b.machine.Exists(kDefaultTemp));
    EXPECT_EQ(b.machine.Contents(L"C:\\DATA\\A.DXF"), kModellerDxf);
  }
}

TEST(BatchRun, ExplorerNotStartedWhenEveryOverwriteWasDeclined) {
  Batch b;
  b.machine.AddFile(L"C:\\DATA\\A.DXF", kModellerDxf);
  b.machine.AddFile(L"C:\\DATA\\A(修正).DXF", "old");
  b.system.Answer(forms::kIdNo);
  b.system.Answer(forms::kIdOk);
  b.Drop(L"C:\\DATA\\A.DXF", [](Form1& f) { f.Chk1[2].SetValue(1); });
  EXPECT_TRUE(b.machine.StartedPrograms().empty());
  EXPECT_TRUE(b.system.KeptInFront().empty());
  EXPECT_EQ(b.machine.Contents(L"C:\\DATA\\A(修正).DXF"), "old");
}

// The run takes the settings as they were when it began: controls that change under it (nothing
// in the program does that, the window being hidden) change nothing of the run.
TEST(BatchRun, TheSettingsAreReadOnceAsTheRunBegins) {
  Batch b;
  b.machine.AddFile(L"C:\\DATA\\A.DXF", kModellerDxf);
  b.machine.AddFile(L"C:\\DATA\\B.DXF", kModellerDxf);
  b.machine.AddFolder(L"C:\\DATA\\SUB");
  b.system.AtYield(1, [&] {
    b.form->T2.SetText(L"_z");
    b.form->Chk1[0].SetValue(0);
    b.form->Chk1[3].SetValue(0);
    b.form->Chk1[4].SetValue(1);
  });
  b.Drop(L"C:\\DATA\\A.DXF C:\\DATA\\SUB C:\\DATA\\B.DXF");
  EXPECT_TRUE(b.machine.Exists(L"C:\\DATA\\A(修正).DXF"));
  EXPECT_TRUE(b.machine.Exists(L"C:\\DATA\\B(修正).DXF"));
  EXPECT_EQ(b.Shown(), std::vector<Box>{Report(L"3個のうち 2個のファイルを修正しました。\r\n\r\nｴﾗｰﾛｸﾞ :\r\n" + kFolderText)});
}

// Paths from two folders, as Explorer's search results drop them: each is read where it was dropped.
// A file is known by what it is: met again in one run under another spelling (another case, dots,
// the long form, an alias or a linked folder), it is converted and counted once, with no
// question about the output just written.
TEST(BatchRun, OneFileUnderAnotherSpellingConvertsOnce) {
  const std::wstring spellings[] = {
      L"c:\\data\\a.dxf", L"C:\\DATA\\..\\DATA\\A.DXF", L"C:\\DATA\\.\\A.DXF", L"\\\\?\\C:\\DATA\\A.DXF",
      L"C:\\DATA\\AAAAAA~1.DXF", L"C:\\LINKED\\A.DXF", L"A.DXF",
  };
  for (const std::wstring& other : spellings) {
    SCOPED_TRACE(testing::PrintToString(other));
    Batch b;
    b.machine.AddFile(L"C:\\DATA\\A.DXF", kModellerDxf);
    b.machine.AddLink(L"C:\\DATA\\AAAAAA~1.DXF", L"C:\\DATA\\A.DXF");
    b.machine.AddLink(L"C:\\LINKED\\A.DXF", L"C:\\DATA\\A.DXF");
    b.machine.SetCurrentFolder(L"C:\\DATA");
    b.Drop(L"C:\\DATA\\A.DXF " + other + L" " + other);
    EXPECT_EQ(b.Shown(), std::vector<Box>{Report(L"1個のファイルを修正しました。")});
    EXPECT_EQ(b.machine.Contents(L"C:\\DATA\\A(修正).DXF"), kCutDxf);
    EXPECT_EQ(b.machine.Contents(L"C:\\DATA\\A.DXF"), kModellerDxf);
    EXPECT_EQ(b.code, ExitCode::Done);
  }
}

// An output never replaces a file the run reads, whether that file was converted before or is
// still to come, and whatever path names it: it is refused and logged, the rest converts.
TEST(BatchRun, AnOutputNeverReplacesADroppedFile) {
  const std::wstring refused = L"A(修正).DXF は、ドロップした別のファイルと同じ名前のため、出力しませんでした。";
  const std::wstring report = L"2個のうち 1個のファイルを修正しました。\r\n\r\nｴﾗｰﾛｸﾞ :\r\n" + refused;
  struct Case {
    const char* what;
    std::wstring commandLine;
    int ask;
    std::vector<Box> shown;
  };
  const Case cases[] = {
      {"the other file still to come", L"C:\\DATA\\A.DXF C:\\DATA\\A(修正).DXF", 0, {Report(report)}},
      {"the other file converted before", L"C:\\DATA\\A(修正).DXF C:\\DATA\\A.DXF", 0, {Report(report)}},
      {"no question is asked for it", L"C:\\DATA\\A.DXF C:\\DATA\\A(修正).DXF", 1, {Report(report)}},
      {"dropped through a link elsewhere", L"C:\\DATA\\A.DXF C:\\ELSEWHERE\\B.DXF", 0, {Report(report)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Batch b;
    b.machine.AddFile(L"C:\\DATA\\A.DXF", kModellerDxf);
    b.machine.AddFile(L"C:\\DATA\\A(修正).DXF", kOtherModellerDxf);
    b.machine.AddLink(L"C:\\ELSEWHERE\\B.DXF", L"C:\\DATA\\A(修正).DXF");
    b.Drop(c.commandLine, [&](Form1& f) { f.Chk1[1].SetValue(c.ask); });
    EXPECT_EQ(b.Shown(), c.shown);
    EXPECT_EQ(b.machine.Contents(L"C:\\DATA\\A.DXF"), kModellerDxf);
    EXPECT_EQ(b.machine.Contents(L"C:\\DATA\\A(修正).DXF"), kOtherModellerDxf);
    EXPECT_EQ(b.code, ExitCode::NotAllConverted);
    EXPECT_FALSE(b.machine.Exists(kDefaultTemp));
  }
}

// A drive-relative path is made full from that drive's own current folder, once: the check, the
// cut and the output all take that one file.
TEST(BatchRun, ADriveRelativePathConvertsTheFileItNames) {
  Batch b;
  b.machine.AddFile(L"M:\\Y\\A.DXF", kModellerDxf);
  b.machine.AddFile(L"C:\\DATA\\A.DXF", kOtherModellerDxf);
  b.machine.SetFolderOfDrive(L"m:", L"M:\\Y");
  b.machine.SetCurrentFolder(L"C:\\DATA");
  b.Drop(L"M:A.DXF");
  EXPECT_EQ(b.Shown(), std::vector<Box>{Report(L"1個のファイルを修正しました。")});
  EXPECT_EQ(b.machine.Contents(L"M:\\Y\\A(修正).DXF"), kCutDxf);
  EXPECT_FALSE(b.machine.Exists(L"C:\\DATA\\A(修正).DXF"));
  EXPECT_EQ(b.code, ExitCode::Done);
}

// Into the source folders each output goes beside its own source; into one output folder the
// second output of a name is refused, so no output replaces another of the same run.
TEST(BatchRun, TwoSourcesNeverGoToOneOutput) {
  const std::wstring refused = L"B(修正).DXF は、同じ名前のファイルを既に出力しています。";
  struct Case {
    const char* what;
    std::wstring commandLine;
    int sourceFolder;  // Chk1(0)
    int immediate;     // Chk1(4)
    int ask;           // Chk1(1)
    std::wstring suffix;
    std::vector<std::pair<std::wstring, std::string>> outputs;
    std::vector<Box> shown;
  };
  const std::wstring two = L"C:\\DATA\\B.DXF C:\\OTHER\\B.DXF";
  const Case cases[] = {
      {"beside each source", two, 1, 0, 1, L"(修正)",
       {{L"C:\\DATA\\B(修正).DXF", kCutDxf}, {L"C:\\OTHER\\B(修正).DXF", kOtherCutDxf}},
       {Report(L"2個のファイルを修正しました。")}},
      {"a forward slash separates too", L"C:/DATA/B.DXF Z:/OTHER/B.DXF", 1, 0, 1, L"(修正)",
       {{L"C:\\DATA\\B(修正).DXF", kCutDxf}, {L"Z:\\OTHER\\B(修正).DXF", kOtherCutDxf}},
       {Report(L"2個のファイルを修正しました。")}},
      {"empty suffix: each source replaced by its own cut", two, 1, 0, 1, L"",
       {{L"C:\\DATA\\B.DXF", kCutDxf}, {L"C:\\OTHER\\B.DXF", kOtherCutDxf}},
       {Question(L"B.DXF"), Question(L"B.DXF"), Report(L"2個のファイルを修正しました。")}},
      {"one output folder: the second refused and logged", two, 0, 0, 1, L"(修正)",
       {{L"C:\\OUT\\B(修正).DXF", kCutDxf}, {L"C:\\OTHER\\B(修正).DXF", ""}},
       {Report(L"2個のうち 1個のファイルを修正しました。\r\n\r\nｴﾗｰﾛｸﾞ :\r\n" + refused)}},
      {"one output folder, no question: still refused", two, 0, 0, 0, L"(修正)",
       {{L"C:\\OUT\\B(修正).DXF", kCutDxf}},
       {Report(L"2個のうち 1個のファイルを修正しました。\r\n\r\nｴﾗｰﾛｸﾞ :\r\n" + refused)}},
      {"one output folder: shown at once when asked", two, 0, 1, 1, L"(修正)",
       {{L"C:\\OUT\\B(修正).DXF", kCutDxf}},
       {Notice(refused), Report(L"2個のうち 1個のファイルを修正しました。\r\n\r\nｴﾗｰﾛｸﾞ :\r\n" + refused)}},
      {"names that differ only in letter case are one output", L"C:\\DATA\\B.DXF C:\\THIRD\\b.dxf", 0, 0, 1,
       L"(修正)", {{L"C:\\OUT\\B(修正).DXF", kCutDxf}},
       {Report(L"2個のうち 1個のファイルを修正しました。\r\n\r\nｴﾗｰﾛｸﾞ :\r\nb(修正).dxf は、同じ名前のファイルを既に出力しています。")}},
      // As NTFS folds them, not only ASCII.
      {"é and É are one output", L"C:\\D1\\é.DXF C:\\D2\\É.DXF", 0, 0, 0, L"(修正)",
       {{L"C:\\OUT\\é(修正).DXF", kCutDxf}},
       {Report(L"2個のうち 1個のファイルを修正しました。\r\n\r\nｴﾗｰﾛｸﾞ :\r\nÉ(修正).DXF は、同じ名前のファイルを既に出力しています。")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Batch b;
    b.machine.AddFile(L"C:\\DATA\\B.DXF", kModellerDxf);
    b.machine.AddFile(L"C:\\OTHER\\B.DXF", kOtherModellerDxf);
    b.machine.AddFile(L"Z:\\OTHER\\B.DXF", kOtherModellerDxf);
    b.machine.AddFile(L"C:\\THIRD\\b.dxf", kOtherModellerDxf);
    b.machine.AddFile(L"C:\\D1\\é.DXF", kModellerDxf);
    b.machine.AddFile(L"C:\\D2\\É.DXF", kOtherModellerDxf);
    b.machine.AddFolder(L"C:\\OUT");

    b.Drop(c.commandLine, [&](Form1& f) {
      f.Dir1.SetPath(L"C:\\OUT");
      f.Chk1[0].SetValue(c.sourceFolder);
      f.Chk1[1].SetValue(c.ask);
      f.Chk1[2].SetValue(1);
      f.Chk1[4].SetValue(c.immediate);
      f.T2.SetText(c.suffix);
    });

    EXPECT_EQ(b.Shown(), c.shown);
    for (const auto& [path, contents] : c.outputs) {
      EXPECT_EQ(b.machine.Contents(path), contents) << testing::PrintToString(path);
    }
    // Explorer opens each folder that received an output, or the output folder once, as the
    // dropped path was made full (a slash a backslash).
    const bool slashes = c.commandLine.rfind(L"C:/", 0) == 0;
    const std::vector<std::wstring> opened =
        c.sourceFolder ? std::vector<std::wstring>{L"C:\\DATA", slashes ? L"Z:\\OTHER" : L"C:\\OTHER"}
                       : std::vector<std::wstring>{L"C:\\OUT"};
    std::vector<std::wstring> commands;
    for (const std::wstring& folder : opened) commands.push_back(L"explorer.exe \"" + folder + L"\"");
    EXPECT_EQ(b.machine.StartedPrograms(), commands);
    EXPECT_FALSE(b.machine.Exists(kDefaultTemp));
  }
}

// An overwrite declined wrote nothing: a later source of the same name is asked about the same
// output, not refused as already written.
TEST(BatchRun, ADeclinedOverwriteLeavesTheOutputFreeForTheNextSource) {
  Batch b;
  b.machine.AddFile(L"C:\\DATA\\B.DXF", kModellerDxf);
  b.machine.AddFile(L"C:\\OTHER\\B.DXF", kOtherModellerDxf);
  b.machine.AddFile(L"C:\\OUT\\B(修正).DXF", "old");
  b.system.Answer(forms::kIdNo);
  b.system.Answer(forms::kIdYes);
  b.system.Answer(forms::kIdOk);
  b.Drop(L"C:\\DATA\\B.DXF C:\\OTHER\\B.DXF", [](Form1& f) {
    f.Dir1.SetPath(L"C:\\OUT");
    f.Chk1[0].SetValue(0);
    f.Chk1[1].SetValue(1);
  });
  const std::vector<Box> shown = b.Shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], Question(L"B(修正).DXF"));
  EXPECT_EQ(shown[1], Question(L"B(修正).DXF"));
  EXPECT_EQ(b.machine.Contents(L"C:\\OUT\\B(修正).DXF"), kOtherCutDxf);
}

TEST(BatchRun, BareFirstNameLiesInTheCurrentFolder) {
  struct Case {
    std::wstring currentFolder, output;
  };
  const Case cases[] = {
      {L"C:\\WORK", L"C:\\WORK\\A(修正).DXF"},
      {L"C:\\", L"C:\\A(修正).DXF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.currentFolder));
    Batch b;
    b.machine.AddFolder(L"C:\\WORK");
    b.machine.AddFile(L"C:\\WORK\\A.DXF", kModellerDxf);
    b.machine.AddFile(L"C:\\A.DXF", kModellerDxf);
    b.machine.SetCurrentFolder(c.currentFolder);

    b.Drop(L"A.DXF");

    EXPECT_EQ(b.Shown(), std::vector<Box>{Report(L"1個のファイルを修正しました。")});
    EXPECT_EQ(b.machine.Contents(c.output), kCutDxf);
  }
}

// ---- the fatal-error path ----

TEST(BatchRun, FailureEndsTheRunRemovingTheTemporaryFile) {
  struct Case {
    const char* what;
    std::wstring commandLine;
    std::function<void(MemoryMachine&)> setUp;
    std::function<void(MemoryMachine&, Form1&)> arrange;
    int written;  // paths converted before the failure: A, then B
    bool asked;  // the overwrite question for B(修正).DXF came first
    std::wstring temp;
    std::string tempLeft;  // what a temporary file the run could not remove holds
  };
  using M = MemoryMachine&;
  const std::wstring ab = L"C:\\DATA\\A.DXF C:\\DATA\\B.DXF";
  const std::wstring t = kDefaultTemp;
  const Case cases[] = {
      {"missing path", ab, [](M m) { m.Remove(L"C:\\DATA\\B.DXF"); }, {}, 1, false, t, ""},
      {"empty entry", L"C:\\DATA\\A.DXF  C:\\DATA\\B.DXF", [](M) {}, {}, 1, false, t, ""},
      {"empty first entry", L" C:\\DATA\\A.DXF", [](M) {}, {}, 0, false, t, ""},
      {"source locked", ab, [](M m) { m.Lock(L"C:\\DATA\\B.DXF"); }, {}, 1, false, t, ""},
      {"temporary folder missing", ab, [](M m) { m.SetEnvironment(L"TMP", L"C:\\NOWHERE"); }, {}, 0, false,
       L"C:\\NOWHERE\\morven.tmp", ""},
      {"temporary file cannot be written in full", ab,
       [](M m) {
         std::string big = kModellerDxf;
         for (int i = 0; i < 200; ++i) big += "  8\r\nLAYER\r\n";
         m.AddFile(L"C:\\DATA\\B.DXF", big);
         m.FailWritesAfter(kDefaultTemp, 500);
       },
       {}, 1, false, t, ""},
      {"temporary file read-only", ab, [](M m) { m.AddFile(kDefaultTemp, "kept", core::kAttrReadOnly); }, {},
       0, false, t, "kept"},
      {"output read-only, replacing accepted", ab,
       [](M m) { m.AddFile(L"C:\\DATA\\B(修正).DXF", "old", core::kAttrReadOnly); }, {}, 1, true, t, ""},
      {"output read-only, not asked", ab,
       [](M m) { m.AddFile(L"C:\\DATA\\B(修正).DXF", "old", core::kAttrReadOnly); },
       [](M, Form1& f) { f.Chk1[1].SetValue(0); }, 1, false, t, ""},
      {"output held by another program: asked, then the copy fails", ab,
       [](M m) {
         m.AddFile(L"C:\\DATA\\B(修正).DXF", "old");
         m.Lock(L"C:\\DATA\\B(修正).DXF");
       },
       {}, 1, true, t, ""},
      // The clean-up does what it can and the message comes all the same.
      {"stale temporary file held by another program", ab,
       [](M m) {
         m.AddFile(kDefaultTemp, "stale");
         m.Lock(kDefaultTemp);
       },
       {}, 0, false, t, "stale"},
      {"TMP names a device", ab, [](M m) { m.SetEnvironment(L"TMP", L"\\\\.\\NUL"); }, {}, 0, false,
       L"\\\\.\\NUL\\morven.tmp", ""},
      {"TMP longer than 260 characters, missing", ab,
       [](M m) { m.SetEnvironment(L"TMP", L"C:\\" + std::wstring(300, L'T')); }, {}, 0, false,
       L"C:\\" + std::wstring(300, L'T') + L"\\morven.tmp", ""},
      {"TMP with quotes", ab, [](M m) { m.SetEnvironment(L"TMP", L"\"C:\\TMP\""); }, {}, 0, false,
       L"\"C:\\TMP\"\\morven.tmp", ""},
      {"TMP is a file", ab, [](M m) { m.AddFile(L"C:\\TMPFILE", "a file"); m.SetEnvironment(L"TMP", L"C:\\TMPFILE"); },
       {}, 0, false, L"C:\\TMPFILE\\morven.tmp", ""},
      {"output folder is a file", ab, [](M) {},
       [](M m, Form1& f) {
         f.Dir1.SetPath(L"C:\\OUT");
         f.Chk1[0].SetValue(0);
         static_cast<ScriptedSystem&>(f.System()).AtYield(1, [&m] {
           m.Remove(L"C:\\OUT");
           m.AddFile(L"C:\\OUT", "a file");
         });
       },
       0, false, t, ""},
      // Hidden, as the mark is: the look-up that passes over hidden files does not find it.
      {"an earlier run's marked temporary file, a failure before this run's cut", ab,
       [](M m) {
         m.AddFile(kDefaultTemp, "stale", core::kOwnFileMark);
         m.Lock(L"C:\\DATA\\A.DXF");
       },
       {}, 0, false, t, ""},
      {"hidden temporary file written by the run", ab,
       [](M m) {
         m.AddFile(kDefaultTemp, "stale", core::kAttrHidden);
         m.AddFile(L"C:\\DATA\\A(修正).DXF", "old", core::kAttrReadOnly);
       },
       [](M, Form1& f) { f.Chk1[1].SetValue(0); }, 0, false, t, ""},
      {"output folder gone", ab, [](M) {},
       [](M m, Form1& f) {
         f.Dir1.SetPath(L"C:\\OUT");
         f.Chk1[0].SetValue(0);
         // Gone once the run has started: start-up still found it.
         static_cast<ScriptedSystem&>(f.System()).AtYield(1, [&m] { m.Remove(L"C:\\OUT"); });
       },
       0, false, t, ""},
      {"explorer cannot be started", ab, [](M m) { m.FailStartProgram(); },
       [](M, Form1& f) { f.Chk1[2].SetValue(1); }, 2, false, t, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Batch b;
    b.machine.AddFile(L"C:\\DATA\\A.DXF", kModellerDxf);
    b.machine.AddFile(L"C:\\DATA\\B.DXF", kModellerDxf);
    b.machine.AddFolder(L"C:\\OUT");
    c.setUp(b.machine);
    int openAtFatal = -1;
    b.system.answerer = [&](const ShownMessage& m) {
      if (m.style == forms::kMbIconHand) openAtFatal = b.machine.OpenFiles();
      return m.style == 52 ? forms::kIdYes : forms::kIdOk;
    };
    const std::string oldA = b.machine.Contents(L"C:\\DATA\\A(修正).DXF");
    const std::string oldB = b.machine.Contents(L"C:\\DATA\\B(修正).DXF");

    b.Drop(c.commandLine, [&](Form1& f) {
      if (c.arrange) c.arrange(b.machine, f);
    });

    std::vector<Box> expected;
    if (c.asked) expected.push_back(Question(L"B(修正).DXF"));
    expected.push_back(Fatal(c.temp));
    EXPECT_EQ(b.Shown(), expected);
    EXPECT_EQ(openAtFatal, 0);
    EXPECT_EQ(b.machine.Exists(c.temp), !c.tempLeft.empty());
    if (!c.tempLeft.empty()) {
      EXPECT_EQ(b.machine.Contents(c.temp), c.tempLeft);
    }
    if (c.written >= 1) {
      EXPECT_EQ(b.machine.Contents(L"C:\\DATA\\A(修正).DXF"), kCutDxf);
    } else {
      EXPECT_EQ(b.machine.Exists(L"C:\\DATA\\A(修正).DXF"), !oldA.empty());
      EXPECT_EQ(b.machine.Contents(L"C:\\DATA\\A(修正).DXF"), oldA);
    }
    // Earlier outputs stay, the failing one keeps what it held.
    EXPECT_EQ(b.machine.Contents(L"C:\\DATA\\B(修正).DXF"), c.written >= 2 ? kCutDxf : oldB);
    EXPECT_EQ(b.machine.Contents(L"C:\\DATA\\A.DXF"), kModellerDxf);
  }
}

// An output name longer than a file name can be ends the run before anything is written; one of
// exactly 255 units is written.
TEST(BatchRun, OutputNameOverTheNameLimitEndsTheRun) {
  for (const std::size_t length : {255u, 256u}) {
    SCOPED_TRACE(length);
    Batch b;
    // The stored name and "(修正)" make length units.
    const std::wstring stem(length - 4 - 4, L'x');
    b.machine.AddFile(L"C:\\DATA\\" + stem + L".DXF", kModellerDxf);
    b.machine.AddFile(L"C:\\DATA\\B.DXF", kModellerDxf);
    b.Drop(L"C:\\DATA\\" + stem + L".DXF C:\\DATA\\B.DXF");
    const std::wstring output = L"C:\\DATA\\" + stem + L"(修正).DXF";
    if (length == 255) {
      EXPECT_EQ(b.Shown(), std::vector<Box>{Report(L"2個のファイルを修正しました。")});
      EXPECT_EQ(b.machine.Contents(output), kCutDxf);
    } else {
      EXPECT_EQ(b.Shown(), std::vector<Box>{Fatal(kDefaultTemp)});
      for (const std::wstring& path : b.machine.List()) {
        EXPECT_EQ(path.find(L"(修正)"), std::wstring::npos) << testing::PrintToString(path);
      }
      EXPECT_FALSE(b.machine.Exists(kDefaultTemp));
    }
  }
}

// The window stays up on the fatal path; the process ends with the message still the last thing.
TEST(BatchRun, ProgressWindowIsNotUnloadedOnTheFatalPath) {
  Batch b;
  b.machine.AddFile(L"C:\\DATA\\A.DXF", kModellerDxf);
  b.Drop(L"C:\\DATA\\A.DXF C:\\DATA\\MISSING.DXF");
  EXPECT_EQ(b.Shown(), std::vector<Box>{Fatal(kDefaultTemp)});
  EXPECT_TRUE(b.startUp->Batch().ProgressWindow().Loaded());
  EXPECT_TRUE(b.startUp->Batch().ProgressWindow().Visible());
}

// A source that its writer (a drawing program keeping it open) changes while it converts gets no
// output and no file of MORVEN's beside it, and goes into the log; the run goes on. Unchanged, a
// source held by a writer converts as any other.
TEST(BatchRun, ASourceChangedWhileItConvertsIsNotWritten) {
  const std::wstring changed = L"A.DXF は、修正中に変更されたため修正しませんでした。";
  for (const bool writes : {true, false}) {
    for (const int immediate : {0, 1}) {
      SCOPED_TRACE(std::string(writes ? "the writer writes" : "the writer writes nothing") +
                   (immediate ? ", reported at once" : ", logged only"));
      Batch b;
      b.machine.AddFile(L"C:\\DATA\\A.DXF", kModellerDxf);
      b.machine.AddFile(L"C:\\DATA\\B.DXF", kOtherModellerDxf);
      std::unique_ptr<core::ByteSink> writer = b.machine.HoldOpenForWriting(L"C:\\DATA\\A.DXF");
      int wrote = 0;
      b.AtEveryYield([&] {
        if (writes && wrote == 0 && b.Status().rfind(L"A.DXF を修正中...", 0) == 0) {
          writer->Write("  0\r\n", 5);
          ++wrote;
        }
      });
      b.Drop(L"C:\\DATA\\A.DXF C:\\DATA\\B.DXF", [&](Form1& f) { f.Chk1[4].SetValue(immediate); });

      std::vector<Box> expected;
      std::vector<std::wstring> files = {L"C:\\DATA", L"C:\\DATA\\A.DXF"};
      if (writes) {
        EXPECT_EQ(wrote, 1);
        if (immediate) expected.push_back(Notice(changed));
        expected.push_back(Report(L"2個のうち 1個のファイルを修正しました。\r\n\r\nｴﾗｰﾛｸﾞ :\r\n" + changed));
      } else {
        expected.push_back(Report(L"2個のファイルを修正しました。"));
        files.push_back(L"C:\\DATA\\A(修正).DXF");
        EXPECT_EQ(b.machine.Contents(L"C:\\DATA\\A(修正).DXF"), kCutDxf);
        EXPECT_EQ(b.machine.Attributes(L"C:\\DATA\\A(修正).DXF"), 0u) << "an output bears no mark";
      }
      files.insert(files.end(), {L"C:\\DATA\\B(修正).DXF", L"C:\\DATA\\B.DXF"});
      EXPECT_EQ(b.Shown(), expected);
      EXPECT_EQ(b.machine.Contents(L"C:\\DATA\\B(修正).DXF"), kOtherCutDxf);
      // Nothing else in the folder: no neighbour, no output of the changed source.
      std::vector<std::wstring> inData;
      for (const std::wstring& path : b.machine.List())
        if (path.rfind(L"C:\\DATA", 0) == 0) inData.push_back(path);
      std::sort(files.begin(), files.end());
      EXPECT_EQ(inData, files);
      EXPECT_FALSE(b.machine.Exists(kDefaultTemp));
    }
  }
}

// Another program puts one version after another at each source's path (the modeller's two, then
// a file of another program's, and again), as a save by rename would, trying before every file
// operation of the run: each output is the cut of one whole version, or there is none and the
// log says why.
TEST(BatchRun, EachOutputIsTheCutOfOneVersionOfItsSource) {
  const std::wstring names[] = {L"A", L"B", L"C"};
  const std::wstring versions[] = {L"C:\\SAVED\\1.DXF", L"C:\\SAVED\\2.DXF", L"C:\\SAVED\\F.DXF"};
  Batch b;
  for (const std::wstring& name : names) b.machine.AddFile(L"C:\\DATA\\" + name + L".DXF", kModellerDxf);
  b.machine.AddFile(versions[0], kModellerDxf);
  b.machine.AddFile(versions[1], kOtherModellerDxf);
  b.machine.AddFile(versions[2], kForeignDxf);
  std::size_t saved[3] = {0, 0, 0};  // each path's versions put in place so far
  int refused = 0;
  b.machine.BeforeEveryOperation([&] {
    for (std::size_t i = 0; i < 3; ++i) {
      const std::wstring& next = versions[(saved[i] + 1) % 3];
      if (CarryOn([&] { b.machine.CopyFile(next, L"C:\\DATA\\" + names[i] + L".DXF"); })) {
        ++saved[i];
      } else {
        ++refused;
      }
    }
  });
  b.Drop(L"C:\\DATA\\A.DXF C:\\DATA\\B.DXF C:\\DATA\\C.DXF");
  b.machine.BeforeEveryOperation({});

  EXPECT_GT(saved[0] + saved[1] + saved[2], 0u);
  EXPECT_GT(refused, 0);
  ASSERT_EQ(b.Shown().size(), 1u);
  const std::wstring report = std::get<0>(b.Shown()[0]);
  int written = 0;
  for (const std::wstring& name : names) {
    SCOPED_TRACE(testing::PrintToString(name));
    const std::wstring output = L"C:\\DATA\\" + name + L"(修正).DXF";
    if (b.machine.Exists(output)) {
      ++written;
      const std::string cut = b.machine.Contents(output);
      EXPECT_TRUE(cut == kCutDxf || cut == kOtherCutDxf) << testing::PrintToString(cut);
    } else {
      EXPECT_NE(report.find(name + L".DXF は、六角大王で作成した DXF ではありません。"), std::wstring::npos) << report;
    }
  }
  EXPECT_GT(written, 0) << report;
  EXPECT_NE(report.find(std::to_wstring(written) + L"個のファイルを修正しました。"), std::wstring::npos) << report;
  EXPECT_FALSE(b.machine.Exists(kDefaultTemp));
}

}  // namespace
}  // namespace morven
