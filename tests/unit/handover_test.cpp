// Drops that later starts hand over, headless: the running process receives them through the
// receiver it gave the in-memory machine, at the moments a test chooses (a yield of the batch, a
// message box); the later start answers from the machine's queued answers. Also the session end
// and a failure that no trap answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch/program.h"
#include "batch/startup.h"
#include "core/drop_limit.h"
#include "core/failure.h"
#include "settings/form1.h"
#include "tests/support/batch_inputs.h"
#include "tests/support/memory_machine.h"
#include "tests/support/scripted_system.h"
#include "tests/support/started_form1.h"
#include "tests/support/designed_messages.h"

namespace morven {
namespace {

using platform::DropAnswer;
using test::kModellerDxf;
using test::MemoryMachine;
using test::ProcessTerminated;
using test::ScriptedSystem;
using test::ShownMessage;

const std::wstring kIni = L"C:\\MORVEN\\MORVEN.INI";
const std::wstring& kSettingsOpenText = test::kSettingsOpenText;
const std::wstring kNoAnswerText = L"実行中のMORVENが応答しないため、\r\nドロップしたファイルは修正されませんでした。";
const std::wstring kRefusedText =
    L"実行中のMORVENがドロップしたファイルを受け付けなかったため、\r\nドロップしたファイルは修正されませんでした。";
const std::wstring kHoldReason = L"DXF ファイルを修正中です。";

std::wstring Report(std::size_t fixed) { return std::to_wstring(fixed) + L"個のファイルを修正しました。"; }

// Options 0 to 4 as given, suffix "_x", output folder C:\OUT.
std::string Settings(const std::string& options) { return "[MORVEN]\r\n2," + options + ",\"_x\",\"C:\\OUT\"\r\n"; }

// One process of MORVEN on a machine with C:\DATA\F0.DXF .. F11.DXF and C:\OTHER\G0.DXF .. G3.DXF.
struct Process {
  MemoryMachine machine;
  ScriptedSystem system;
  std::optional<Form1> form;
  std::optional<StartUp> startUp;
  // Called for every message box before it is answered (Yes to questions, OK to the rest).
  std::function<void(const ShownMessage&)> atBox;

  explicit Process(const std::string& options = "1,0,0,1,0") {
    for (int i = 0; i < 12; ++i) machine.AddFile(L"C:\\DATA\\F" + std::to_wstring(i) + L".DXF", kModellerDxf);
    for (int i = 0; i < 4; ++i) machine.AddFile(L"C:\\OTHER\\G" + std::to_wstring(i) + L".DXF", kModellerDxf);
    machine.AddFolder(L"C:\\OUT");
    machine.AddFile(kIni, Settings(options));
    system.answerer = [this](const ShownMessage& m) {
      if (atBox) atBox(m);
      return test::YesToQuestions(m);
    };
  }
  // The exit code the last start (and its batch) ended with.
  std::optional<ExitCode> code;

  // Start-up with commandLine and the batch it decided on; true when the settings window is to be
  // shown, false when the process ends.
  bool Start(const std::wstring& commandLine) {
    machine.SetCommandLine(commandLine);
    test::MakeStartedForm(form, startUp, system, machine);
    code = StartAndConvert(*form, *startUp);
    return !code;
  }
  // The code the process ends with, as its number.
  std::uint32_t Code() const { return code ? Number(*code) : 99; }
  // A later start hands paths over to this process.
  DropAnswer Receive(const std::vector<std::wstring>& paths) {
    EXPECT_TRUE(machine.Receiver()) << "no receiver set";
    return machine.Receiver() ? machine.Receiver()(paths) : DropAnswer::NoInstance;
  }
  std::vector<std::wstring> Reports() const {
    std::vector<std::wstring> texts;
    for (const ShownMessage& m : system.Messages()) {
      if (m.title == L"結果レポート") texts.push_back(m.text);
    }
    return texts;
  }
};

std::wstring F(int i) { return L"C:\\DATA\\F" + std::to_wstring(i) + L".DXF"; }
std::wstring G(int i) { return L"C:\\OTHER\\G" + std::to_wstring(i) + L".DXF"; }
std::wstring FOut(int i) { return L"C:\\DATA\\F" + std::to_wstring(i) + L"_x.DXF"; }
std::wstring GOut(int i) { return L"C:\\OTHER\\G" + std::to_wstring(i) + L"_x.DXF"; }

// ---- the running process ----

TEST(HandOver, ADropDuringTheRunJoinsItAndTheCounterGrows) {
  Process p;
  std::vector<std::wstring> statuses;
  std::optional<DropAnswer> answer;
  // The first path's check yields first: the drop comes while F0 is being looked at.
  p.system.AtYield(1, [&] {
    answer = p.Receive({G(0), G(1), G(2)});
    statuses.push_back(p.startUp->Batch().ProgressWindow().L1[0].Caption());
  });
  EXPECT_FALSE(p.Start(F(0) + L" " + F(1)));

  EXPECT_EQ(answer, DropAnswer::Taken);
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0], L"ﾌｧｲﾙのﾁｪｯｸ中...\r\n[ 1/5 ]") << "the total grows at once";
  EXPECT_EQ(p.Reports(), std::vector<std::wstring>{Report(5)});
  for (const std::wstring& out : {FOut(0), FOut(1), GOut(0), GOut(1), GOut(2)}) {
    EXPECT_TRUE(p.machine.Exists(out)) << testing::PrintToString(out);
  }
  EXPECT_EQ(p.Code(), 0u);
}

// The path index of the report counts the paths of every drop; the limit of ten is per drop.
TEST(HandOver, DropsBeyondTenPathsInAllAndFailuresAreCountedInOneReport) {
  Process p;
  std::wstring ten;
  for (int i = 0; i < 10; ++i) ten += (i ? L" " : L"") + F(i);
  p.machine.AddFolder(L"C:\\DATA\\FOLDER.DXF");
  p.system.AtYield(1, [&] { p.Receive({L"C:\\DATA\\FOLDER.DXF", G(0)}); });
  EXPECT_FALSE(p.Start(ten));
  EXPECT_EQ(p.Reports(), std::vector<std::wstring>{L"12個のうち 11個のファイルを修正しました。\r\n\r\nｴﾗｰﾛｸﾞ :\r\n"
                                                   L"フォルダのドロップはできません。"});
  EXPECT_TRUE(p.machine.Exists(GOut(0)));
}

TEST(HandOver, ADropAtTheReportIsTheNextRunOnceTheReportIsClosed) {
  struct Case {
    const char* what;
    bool cancelFirst;  // Cancel during the first run
    std::vector<std::wstring> reports;
  };
  const Case cases[] = {
      {"after a full run", false, {Report(2), Report(1)}},
      // The Cancel stopped the first run; the next one is not stopped by it.
      {"after a cancelled run", true, {L"処理を中止しました。\r\n1個のファイルを修正しました。", Report(1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Process p;
    int drops = 0;
    p.atBox = [&](const ShownMessage& m) {
      if (m.title == L"結果レポート" && drops++ == 0) {
        EXPECT_EQ(p.Receive({G(3)}), DropAnswer::Taken);
      }
    };
    // The yields of F0: its check, then the cut's.
    if (c.cancelFirst) p.system.AtYield(2, [&] { p.startUp->Batch().ProgressWindow().Com1.Press(); });
    EXPECT_FALSE(p.Start(F(0) + L" " + F(1)));
    EXPECT_EQ(p.Reports(), c.reports);
    EXPECT_TRUE(p.machine.Exists(GOut(3)));
    EXPECT_EQ(p.machine.Exists(FOut(1)), !c.cancelFirst);
    EXPECT_EQ(p.Code(), c.cancelFirst ? 2u : 0u);
  }
}

// Explorer starts the right-click verb once per selected file: the starts that hand their file
// over while the run waits out its quiet time join it, each arrival beginning the quiet time
// again; a run that shows nothing at its end, or was cancelled, does not wait.
TEST(HandOver, StartsDuringTheQuietTimeJoinTheRunAndItsReport) {
  using std::chrono::milliseconds;
  struct Case {
    const char* what;
    std::string options;
    int dropsAtWaits;         // one hand-over at each of the first waits
    bool longFirstPath;       // the first path takes longer than the quiet time
    bool cancel;              // Cancel during the first path
    int waits;
    milliseconds waited;      // where the clock stands at the end
    std::vector<std::wstring> reports;
  };
  const milliseconds quiet = BatchRun::kGatherQuiet;
  const Case cases[] = {
      {"nobody hands over", "1,0,0,1,0", 0, false, false, 1, quiet, {Report(1)}},
      {"three hand over, one by one", "1,0,0,1,0", 3, false, false, 4, quiet, {Report(4)}},
      {"after a long path, one hands over", "1,0,0,1,0", 1, true, false, 2, milliseconds(2000) + quiet, {Report(2)}},
      {"after a long path, nobody", "1,0,0,1,0", 0, true, false, 1, milliseconds(2000), {Report(1)}},
      {"only the folders open at the end", "1,0,1,0,0", 1, false, false, 2, quiet, {}},
      {"nothing shown at the end", "1,0,0,0,0", 0, false, false, 0, milliseconds(0), {}},
      {"cancelled", "1,0,0,1,0", 0, false, true, 0, milliseconds(0),
       {L"処理を中止しました。\r\n1個のファイルを修正しました。"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Process p(c.options);
    const auto began = p.system.Now();
    // The yields of F0: its check, then the cut's.
    if (c.longFirstPath) p.system.AtYield(2, [&] { p.system.Advance(milliseconds(2000)); });
    if (c.cancel) p.system.AtYield(2, [&] { p.startUp->Batch().ProgressWindow().Com1.Press(); });
    int handedOver = 0;
    std::function<void()> atYield = [&] {
      if (p.system.Waits() > handedOver && handedOver < c.dropsAtWaits) {
        EXPECT_EQ(p.Receive({G(handedOver)}), DropAnswer::Taken);
        ++handedOver;
      }
      p.system.AtYield(1, atYield);
    };
    p.system.AtYield(1, atYield);
    EXPECT_FALSE(p.Start(c.cancel ? F(0) + L" " + F(1) : F(0)));
    EXPECT_EQ(handedOver, c.dropsAtWaits);
    EXPECT_EQ(p.system.Waits(), c.waits);
    EXPECT_EQ(p.system.Now() - began, c.waited);
    EXPECT_EQ(p.Reports(), c.reports);
    for (int i = 0; i < c.dropsAtWaits; ++i) EXPECT_TRUE(p.machine.Exists(GOut(i))) << i;
    EXPECT_EQ(p.Code(), c.cancel ? 2u : 0u);
  }
}

// A drop during the fatal error's message is a run of its own; the paths after the failed one
// end with the run that failed.
TEST(HandOver, ADropAtTheFatalErrorIsConvertedAfterIt) {
  Process p;
  p.atBox = [&](const ShownMessage& m) {
    if (m.title == L"エラー") {
      EXPECT_EQ(p.Receive({G(0)}), DropAnswer::Taken);
    }
  };
  EXPECT_FALSE(p.Start(L"C:\\DATA\\MISSING.DXF " + F(1)));
  ASSERT_EQ(p.system.Messages().size(), 2u);
  EXPECT_EQ(p.system.Messages()[0].title, L"エラー");
  EXPECT_EQ(p.Reports(), std::vector<std::wstring>{Report(1)});
  EXPECT_FALSE(p.machine.Exists(FOut(1)));
  EXPECT_TRUE(p.machine.Exists(GOut(0)));
  EXPECT_EQ(p.Code(), 1u) << "the run that went well after it does not lower the code";
}

TEST(HandOver, TheSettingsWindowRefusesDropsAndComesToTheFront) {
  struct Case {
    const char* what;
    std::optional<std::string> settings;  // empty: none, a first run
    std::wstring commandLine;
    std::vector<std::wstring> drop;
    DropAnswer answer;
  };
  const Case cases[] = {
      {"settings mode, a drop", Settings("1,0,0,1,0"), L"", {G(0)}, DropAnswer::SettingsOpen},
      {"settings mode, a start without paths", Settings("1,0,0,1,0"), L"", {}, DropAnswer::Taken},
      {"first run, a drop", std::nullopt, F(0), {G(0)}, DropAnswer::SettingsOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Process p;
    if (!c.settings) p.machine.Remove(kIni);
    EXPECT_TRUE(p.Start(c.commandLine));
    const std::size_t shown = p.system.Messages().size();
    EXPECT_EQ(p.Receive(c.drop), c.answer);
    EXPECT_EQ(p.system.BroughtToFront(), 1);
    EXPECT_EQ(p.system.Messages().size(), shown) << "the running process shows nothing";
    EXPECT_FALSE(p.machine.Exists(GOut(0)));
    EXPECT_FALSE(p.machine.Exists(FOut(0)));
  }
}

// Files dragged onto a window of the running process: refused with the settings-open message
// while the settings window (or the About window over it) is open, the window staying as it was;
// taken into the run by the progress window, with the limit question of a drop of more than ten.
TEST(HandOver, ADropOnAWindowIsAnsweredAsAHandOver) {
  const std::wstring kLimitQuestion =
      L"1度に処理できるファイルは 10個までです。\r\nそれ以上は無視されますが、続行しますか？";
  std::vector<std::wstring> eleven;
  for (int i = 1; i <= int{kMostDroppedPaths} + 1; ++i) eleven.push_back(F(i));
  std::vector<std::wstring> firstTen(eleven.begin(), eleven.begin() + kMostDroppedPaths);

  for (bool onAbout : {false, true}) {
    SCOPED_TRACE(onAbout ? "the About window" : "the settings window");
    Process p;
    ASSERT_TRUE(p.Start(L""));
    bool aboutStayed = false;
    if (onAbout) {
      p.system.whileModal = [&](forms::Form& about) {
        about.UserDropFiles({G(0)});
        aboutStayed = about.Loaded();
        about.Unload();
      };
      p.form->Com1[2].Press();
      EXPECT_TRUE(aboutStayed);
    } else {
      p.form->UserDropFiles({G(0)});
    }
    ASSERT_EQ(p.system.Messages().size(), 1u);
    EXPECT_EQ(p.system.Messages()[0].text, kSettingsOpenText);
    EXPECT_EQ(p.system.Messages()[0].style, forms::kMbIconExclamation);
    EXPECT_TRUE(p.form->Loaded());
    EXPECT_FALSE(p.form->Outcome());
    EXPECT_FALSE(p.machine.Exists(GOut(0)));
  }

  struct Case {
    const char* what;
    std::vector<std::wstring> drop;
    int limitAnswer;  // 0: no question
    std::vector<std::wstring> converted;
    std::wstring report;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"two files", {G(0), G(1)}, 0, {G(0), G(1)}, Report(3), 0},
      {"ten, taken without a question", firstTen, 0, firstTen, Report(11), 0},
      {"eleven, the first ten taken", eleven, forms::kIdYes, firstTen, Report(11), 2},
      {"eleven, none taken", eleven, forms::kIdNo, {}, Report(1), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Process p;
    std::vector<std::wstring> questions;
    p.system.answerer = [&](const ShownMessage& m) {
      if (m.text == kLimitQuestion) {
        questions.push_back(m.text);
        return c.limitAnswer;
      }
      return test::YesToQuestions(m);
    };
    p.system.AtYield(1, [&] { p.startUp->Batch().ProgressWindow().UserDropFiles(c.drop); });
    EXPECT_FALSE(p.Start(F(0)));
    EXPECT_EQ(questions.size(), c.limitAnswer != 0 ? 1u : 0u);
    EXPECT_EQ(p.Reports(), std::vector<std::wstring>{c.report});
    for (const std::wstring& path : c.drop) {
      const bool converted = std::find(c.converted.begin(), c.converted.end(), path) != c.converted.end();
      const std::wstring out = path.substr(0, path.size() - 4) + L"_x.DXF";
      EXPECT_EQ(p.machine.Exists(out), converted) << testing::PrintToString(out);
    }
    EXPECT_EQ(p.Code(), c.code);
  }
}

TEST(HandOver, ADropWhileThisStartAsksItsLimitQuestionIsConvertedWhateverTheAnswer) {
  for (int limitAnswer : {forms::kIdYes, forms::kIdNo}) {
    SCOPED_TRACE(limitAnswer);
    Process p;
    p.system.answerer = [&](const ShownMessage& m) {
      if (m.style == 308) {
        EXPECT_EQ(p.Receive({G(0)}), DropAnswer::Taken);
        return limitAnswer;
      }
      return forms::kIdOk;
    };
    std::wstring eleven;
    for (int i = 0; i < 11; ++i) eleven += (i ? L" " : L"") + F(i);
    EXPECT_FALSE(p.Start(eleven));
    EXPECT_EQ(p.Reports(), std::vector<std::wstring>{Report(limitAnswer == forms::kIdYes ? 11 : 1)});
    EXPECT_TRUE(p.machine.Exists(GOut(0)));
    EXPECT_EQ(p.machine.Exists(FOut(0)), limitAnswer == forms::kIdYes);
  }
}

// ---- the later start ----

TEST(HandOver, ALaterStartHandsItsDropOverAndEnds) {
  struct Case {
    const char* what;
    std::wstring commandLine;
    std::vector<DropAnswer> answers;  // of the running instance, in turn; none left: it ended
    int limitAnswer;                  // 0: no limit question
    std::vector<std::vector<std::wstring>> handedOver;
    std::vector<std::wstring> shown;  // style 48 boxes, the report aside
    std::wstring report;              // when this start converted after all
  };
  std::wstring eleven;
  std::vector<std::wstring> ten;
  for (int i = 0; i < 11; ++i) eleven += (i ? L" " : L"") + F(i);
  for (int i = 0; i < 10; ++i) ten.push_back(F(i));
  const Case cases[] = {
      {"taken", F(0) + L" " + F(1), {DropAnswer::Taken}, 0, {{F(0), F(1)}}, {}, L""},
      {"no paths: the running one comes to the front", L"", {DropAnswer::Taken}, 0, {{}}, {}, L""},
      {"the settings window is open", F(0), {DropAnswer::SettingsOpen}, 0, {{F(0)}}, {kSettingsOpenText}, L""},
      {"the settings window, no paths: no word", L"", {DropAnswer::SettingsOpen}, 0, {{}}, {}, L""},
      {"eleven, accepted: ten handed over", eleven, {DropAnswer::Taken}, forms::kIdYes, {ten}, {}, L""},
      {"eleven, declined: nothing handed over", eleven, {}, forms::kIdNo, {}, {}, L""},
      {"it ended before it took them: this start converts", F(0), {}, 0, {{F(0)}}, {}, Report(1)},
      {"silent, then taken", F(0), {DropAnswer::NoInstance, DropAnswer::Taken}, 0, {{F(0)}, {F(0)}}, {}, L""},
      {"silent three times: said so", F(0), {DropAnswer::NoInstance, DropAnswer::NoInstance, DropAnswer::NoInstance},
       0, {{F(0)}, {F(0)}, {F(0)}}, {kNoAnswerText}, L""},
      {"refused as no drop of ours: said so at once, as refused", F(0), {DropAnswer::Refused}, 0, {{F(0)}}, {kRefusedText}, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Process p;
    p.machine.SetOtherInstanceRunning(true);
    for (DropAnswer answer : c.answers) p.machine.QueueDropAnswer(answer);
    if (c.limitAnswer) p.system.Answer(c.limitAnswer);
    EXPECT_FALSE(p.Start(c.commandLine));

    EXPECT_EQ(p.machine.HandedOver(), c.handedOver);
    std::vector<std::wstring> shown;
    for (const ShownMessage& m : p.system.Messages()) {
      if (m.style == forms::kMbIconExclamation) {
        shown.push_back(m.text);
        EXPECT_EQ(m.title, L"MORVEN");
      }
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(p.Reports(), c.report.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.report});
    EXPECT_EQ(p.machine.Exists(FOut(0)), !c.report.empty());
  }
}

// ---- every output folder opened ----

TEST(OpenFolders, EachFolderThatReceivedAnOutputOnceInDropOrder) {
  struct Case {
    const char* what;
    std::string options;
    std::wstring commandLine;
    std::vector<std::wstring> opened;
  };
  const Case cases[] = {
      {"beside each source", "1,0,1,1,0", G(0) + L" " + F(0) + L" " + G(1) + L" c:\\other\\g2.dxf",
       {L"C:\\OTHER", L"C:\\DATA"}},
      {"a folder whose path failed is not opened", "1,0,1,1,0", L"C:\\OTHER\\NONE.TXT " + F(0), {L"C:\\DATA"}},
      {"the output folder, once", "0,0,1,1,0", G(0) + L" " + F(0), {L"C:\\OUT"}},
      {"not asked for", "1,0,0,1,0", G(0) + L" " + F(0), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Process p(c.options);
    p.machine.AddFile(L"C:\\OTHER\\NONE.TXT", "x");
    EXPECT_FALSE(p.Start(c.commandLine));
    std::vector<std::wstring> commands;
    for (const std::wstring& folder : c.opened) commands.push_back(L"explorer.exe \"" + folder + L"\"");
    EXPECT_EQ(p.machine.StartedPrograms(), commands);
  }
}

// ---- the session end ----

// The end is refused while the run converts. Only when the session ends after all does the run
// stop, after the file it is on; an end called off (WM_ENDSESSION FALSE, or none) drops nothing.
TEST(SessionEnd, ARefusedEndDropsNothingUnlessTheSessionEndsAfterAll) {
  struct Case {
    const char* what;
    std::optional<bool> ends;  // WM_ENDSESSION's word; none: no such message
    bool rest;                 // F1 and F2 converted, the report shown and the folders opened
    std::uint32_t code;
  };
  const Case cases[] = {
      {"the session ends", true, false, 2},
      {"the end is called off", false, true, 0},
      {"no word after the refusal", std::nullopt, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Process p("1,0,1,1,0");
    std::optional<bool> allowed;
    // F0's check yields first, then its cut: the end comes while F0 is cut.
    p.system.AtYield(2, [&] {
      Form3& progress = p.startUp->Batch().ProgressWindow();
      allowed = progress.QuerySessionEnd(forms::kCloseBySessionEnd);
      // WM_ENDSESSION FALSE reaches no form: the window system passes only a real end on.
      if (c.ends == true) progress.SessionEnds();
    });
    EXPECT_FALSE(p.Start(F(0) + L" " + F(1) + L" " + F(2)));
    EXPECT_EQ(allowed, false) << "Windows is asked to wait";
    EXPECT_TRUE(p.machine.Exists(FOut(0)));
    EXPECT_EQ(p.machine.Exists(FOut(1)), c.rest);
    EXPECT_EQ(p.machine.Exists(FOut(2)), c.rest);
    EXPECT_EQ(p.Reports(), c.rest ? std::vector<std::wstring>{Report(3)} : std::vector<std::wstring>{});
    EXPECT_EQ(p.machine.StartedPrograms().size(), c.rest ? 1u : 0u) << "the folder opened";
    EXPECT_EQ(p.system.SessionEndHolds(), (std::vector<std::wstring>{kHoldReason, L""}));
    EXPECT_FALSE(p.machine.Exists(L"C:\\MORVEN\\morven.tmp"));
    EXPECT_EQ(p.Code(), c.code);
  }
}

// An end that comes during the last file leaves nothing undone: the run ends without its report.
TEST(SessionEnd, DuringTheLastFileAllIsConvertedAndNothingShown) {
  Process p;
  p.system.AtYield(2, [&] {
    Form3& progress = p.startUp->Batch().ProgressWindow();
    EXPECT_FALSE(progress.QuerySessionEnd(forms::kCloseBySessionEnd));
    progress.SessionEnds();
  });
  EXPECT_FALSE(p.Start(F(0)));
  EXPECT_TRUE(p.machine.Exists(FOut(0)));
  EXPECT_TRUE(p.system.Messages().empty());
  EXPECT_EQ(p.Code(), 0u);
}

TEST(SessionEnd, EachRunHoldsTheEndWhileItConverts) {
  Process p;
  int reports = 0;
  p.atBox = [&](const ShownMessage& m) {
    if (m.title == L"結果レポート" && reports++ == 0) p.Receive({G(0)});
    // The report waits with the end let go.
    EXPECT_EQ(p.system.SessionEndHolds().back(), L"");
  };
  EXPECT_FALSE(p.Start(F(0)));
  EXPECT_EQ(p.system.SessionEndHolds(), (std::vector<std::wstring>{kHoldReason, L"", kHoldReason, L""}));
}

TEST(SessionEnd, TheSettingsWindowChecksTheSuffixAndSavesWhenTheEndGoesAhead) {
  struct Case {
    const char* what;
    std::wstring suffix;  // typed by the user; empty: nothing changed
    int reason;
    bool allowed;
    bool saved;
  };
  const Case cases[] = {
      {"nothing changed", L"", forms::kCloseBySessionEnd, true, false},
      {"a good suffix", L"_y", forms::kCloseBySessionEnd, true, true},
      {"another program closes it", L"_y", forms::kCloseByAnotherProgram, true, true},
      {"a refused suffix vetoes the end", L"a.b", forms::kCloseBySessionEnd, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Process p;
    const std::string before = Settings("1,0,0,1,0");
    EXPECT_TRUE(p.Start(L""));
    if (!c.suffix.empty()) p.form->T2.UserType(c.suffix);
    // With Cancel enabled, unlike the close box: the end is no Cancel.
    EXPECT_EQ(p.form->QuerySessionEnd(c.reason), c.allowed);
    EXPECT_EQ(p.form->Outcome(), std::nullopt) << "asked, not ended";
    if (!c.allowed) {
      ASSERT_EQ(p.system.Messages().size(), 1u);
      EXPECT_EQ(p.system.Messages()[0].style, forms::kMbIconExclamation);
      EXPECT_EQ(p.form->Focused(), &p.form->T2);
    } else {
      EXPECT_TRUE(p.system.Messages().empty());
    }
    // Forced or not, the end comes: the window's event loop is told to stop, the window left as
    // it is.
    p.form->SessionEnds();
    EXPECT_EQ(p.form->Outcome(), ExitCode::Done);
    EXPECT_EQ(p.system.Quits(), 1);
    EXPECT_TRUE(p.form->Loaded());
    const std::string saved = p.machine.Contents(kIni);
    EXPECT_EQ(saved != before, c.saved) << saved;
    if (c.saved) {
      EXPECT_NE(saved.find("\"_y\""), std::string::npos) << saved;
    }
  }
}

// ---- a failure that no trap answers ----

// A window system whose windows can't be made: the settings window fails when it is shown.
class NoWindows : public ScriptedSystem {
 public:
  std::unique_ptr<forms::FormPeer> CreatePeer(forms::Form& form) override {
    throw Failure(1816, L"create window", L"MORVEN_" + form.Style().name);
  }
};

TEST(EscapedFailure, ShowsAJapaneseMessageWithTheOperationAndPathAndEndsWithCodeOne) {
  MemoryMachine machine;
  machine.AddFolder(L"C:\\OUT");
  machine.AddFile(kIni, Settings("1,0,0,1,0"));
  NoWindows system;
  // A later start that hands its drop over during the message finds nobody to take it.
  std::optional<bool> receiving;
  system.answerer = [&](const ShownMessage&) {
    receiving = static_cast<bool>(machine.Receiver());
    return forms::kIdOk;
  };
  EXPECT_THROW(RunProgram(machine, system), ProcessTerminated);
  EXPECT_EQ(receiving, false);
  ASSERT_EQ(system.Messages().size(), 1u);
  EXPECT_EQ(system.Messages()[0].text,
            L"エラーが発生しました。MORVENを終了します。\r\n次の操作ができませんでした。\r\n\r\n・ウィンドウの作成\r\n・MORVEN_Form1");
  EXPECT_EQ(system.Messages()[0].style, forms::kMbIconHand);
  EXPECT_EQ(system.Messages()[0].title, L"エラー");
  EXPECT_EQ(machine.TerminateCalls(), 1);
  EXPECT_EQ(machine.ExitCode(), 1u);
}

TEST(EscapedFailure, NamesNoEnglishOperation) {
  EXPECT_EQ(EscapedFailureText(Failure(5, L"an operation nobody named")),
            L"エラーが発生しました。MORVENを終了します。\r\n次の操作ができませんでした。\r\n\r\n・システムの操作");
}

}  // namespace
}  // namespace morven
