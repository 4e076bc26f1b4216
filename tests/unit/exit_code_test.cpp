// The exit code of every outcome of a headless process, from its start to its end: 0 when all
// that was asked was done, 2 when a run ended with a dropped path not converted, 1 on a failure.
// A later batch of the same process never lowers it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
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

namespace morven {
namespace {

using platform::DropAnswer;
using test::MemoryMachine;
using test::ProcessTerminated;
using test::ScriptedSystem;
using test::ShownMessage;

const std::wstring kIni = L"C:\\MORVEN\\MORVEN.INI";
// Has the code and value lines of a DXF, unlike the "hello" of NOTE.DXF, so its row covers a
// refusal by origin and not by format.
const std::string kNotFromModeller = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  0\r\nEOF\r\n";

std::string Settings(const std::string& options) { return "[MORVEN]\r\n2," + options + ",\"_x\",\"C:\\OUT\"\r\n"; }
std::wstring F(int i) { return L"C:\\DATA\\F" + std::to_wstring(i) + L".DXF"; }

// One process on a machine with C:\DATA\F0.DXF .. F10.DXF from the modeller, NOTE.DXF (no DXF)
// and OTHER.DXF (another program's); outputs beside their sources, the report on.
struct Process {
  // Members are destroyed in reverse order, so the machine and the system, which the form and the
  // start-up are made with, must stay declared before them.
  MemoryMachine machine;
  ScriptedSystem system;
  std::optional<Form1> form;
  std::optional<StartUp> startUp;
  // Answers every box; Yes to questions by default.
  std::function<int(const ShownMessage&)> answer = test::YesToQuestions;

  Process() {
    // The bound is included: with a limit of ten this adds eleven files, F0 to F10, so in the
    // limit rows every dropped path exists.
    for (int i = 0; i <= int{kMostDroppedPaths}; ++i) machine.AddFile(F(i), test::kModellerDxf);
    machine.AddFile(L"C:\\DATA\\NOTE.DXF", "hello");
    machine.AddFile(L"C:\\DATA\\OTHER.DXF", kNotFromModeller);
    machine.AddFolder(L"C:\\OUT");
    machine.AddFile(kIni, Settings("1,0,0,1,0"));
    // Looks answer up at each box, so a row can replace it after construction. The captured this
    // ties the object to its place: it must not be copied or moved.
    system.answerer = [this](const ShownMessage& m) { return answer(m); };
  }
  // Delivers a drop as a later start would, straight to the receiver of the machine. Rows call it
  // from within a message box, while this process is still busy with its own run.
  DropAnswer Receive(const std::vector<std::wstring>& paths) { return machine.Receiver()(paths); }
  // startUp is empty until the start, so arrange may use this only inside callbacks that run
  // later.
  Form3& Progress() { return startUp->Batch().ProgressWindow(); }
};

struct Case {
  const char* what;
  std::wstring commandLine;
  std::function<void(Process&)> arrange;  // before the start
  // Also an expectation: left empty, the row fails if the settings window is shown at all.
  std::function<void(Form1&)> inWindow;   // the user in the settings window, when it is shown
  std::uint32_t code;
};

// Gives the answer to Yes/No boxes only, told by the low four bits of the style; every other box,
// such as a report, gets OK.
int Question(const ShownMessage& m, int answer) {
  return (m.style & 0xF) == forms::kMbYesNo ? answer : forms::kIdOk;
}

// The first count of F0 .. F10 on a command line.
std::wstring Dropped(std::size_t count) {
  std::wstring line;
  for (std::size_t i = 0; i < count; ++i) line += (i ? L" " : L"") + F(static_cast<int>(i));
  return line;
}
std::wstring Eleven() { return Dropped(kMostDroppedPaths + 1); }

TEST(ExitCode, OfEveryOutcome) {
  const auto nothing = [](Process&) {};
  // The inner lambda keeps its own copy of the answers, as the parameter is gone once this
  // returns. They are queued in the order given; an empty list sets the other instance running but
  // queues no answer.
  const auto otherRuns = [](std::vector<DropAnswer> answers) {
    return [answers](Process& p) {
      p.machine.SetOtherInstanceRunning(true);
      for (DropAnswer a : answers) p.machine.QueueDropAnswer(a);
    };
  };
  // Button 0 is OK and button 1 is Cancel.
  const auto press = [](int button) { return [button](Form1& f) { f.Com1[button].Press(); }; };
  const std::vector<Case> cases = {
      // ---- a batch ----
      {"every path converted", F(0) + L" " + F(1), nothing, {}, 0},
      {"not a DXF", F(0) + L" C:\\DATA\\NOTE.DXF", nothing, {}, 2},
      {"not the modeller's", L"C:\\DATA\\OTHER.DXF " + F(0), nothing, {}, 2},
      {"a path that is gone: the fatal error", F(0) + L" C:\\DATA\\GONE.DXF", nothing, {}, 1},
      {"an overwrite declined", F(0),
       [](Process& p) {
         p.machine.AddFile(L"C:\\DATA\\F0_x.DXF", "old");
         // The constructor has already added the settings, so they are taken out before the new
         // ones go in. Only the second option differs, 1 instead of 0; with F0_x.DXF in place it
         // brings up the overwrite question.
         p.machine.Remove(kIni);
         p.machine.AddFile(kIni, Settings("1,1,0,1,0"));
         p.answer = [](const ShownMessage& m) { return Question(m, forms::kIdNo); };
       },
       {}, 2},
      {"an overwrite accepted", F(0),
       [](Process& p) {
         p.machine.AddFile(L"C:\\DATA\\F0_x.DXF", "old");
         p.machine.Remove(kIni);
         p.machine.AddFile(kIni, Settings("1,1,0,1,0"));
       },
       {}, 0},
      {"ten paths, no question, every one converted", Dropped(kMostDroppedPaths), nothing, {}, 0},
      {"the limit question answered No", Eleven(),
       [](Process& p) { p.answer = [](const ShownMessage& m) { return Question(m, forms::kIdNo); }; }, {}, 2},
      // The user let the eleventh go, but it was dropped and not converted.
      {"the limit question answered Yes", Eleven(), nothing, {}, 2},
      {"Cancel", F(0) + L" " + F(1), [](Process& p) { p.system.AtYield(2, [&p] { p.Progress().Com1.Press(); }); }, {}, 2},
      {"a Cancel during the last path", F(0), [](Process& p) { p.system.AtYield(2, [&p] { p.Progress().Com1.Press(); }); },
       {}, 0},
      {"the session ends", F(0) + L" " + F(1),
       [](Process& p) {
         // The second yield falls within the first path. With two paths one is left unconverted
         // and the code is 2; the Cancel row with a single path stops at the same yield with
         // nothing left, and gives 0.
         p.system.AtYield(2, [&p] {
           EXPECT_FALSE(p.Progress().QuerySessionEnd(forms::kCloseBySessionEnd));
           p.Progress().SessionEnds();
         });
       },
       {}, 2},
      {"a session end called off", F(0) + L" " + F(1),
       [](Process& p) {
         // Only the query, without SessionEnds after it: the run must go on and convert both
         // paths, hence 0 where the row above gives 2.
         p.system.AtYield(2, [&p] { EXPECT_FALSE(p.Progress().QuerySessionEnd(forms::kCloseBySessionEnd)); });
       },
       {}, 0},
      {"the fatal error", F(0), [](Process& p) { p.machine.Lock(F(0)); }, {}, 1},
      {"the fatal error, then a drop handed over converted whole", F(0),
       [](Process& p) {
         p.machine.Lock(F(0));
         p.answer = [&p](const ShownMessage& m) {
           // Hands F1 over while the error box of F0 is still open. F1 is then converted whole,
           // yet the 1 of the failure has to stay.
           if (m.title == L"エラー") {
             EXPECT_EQ(p.Receive({F(1)}), DropAnswer::Taken);
           }
           return forms::kIdOk;
         };
       },
       {}, 1},
      {"a path refused, then a drop handed over converted whole", L"C:\\DATA\\NOTE.DXF",
       [](Process& p) {
         // Once: a run that never writes the output must not hand over again at each report.
         p.answer = [&p, handedOver = false](const ShownMessage& m) mutable {
           if (m.title == L"結果レポート" && !handedOver) {
             // Set before the drop goes in, so a report shown from within Receive would find it
             // set already. The flag lives in the lambda stored in answer and so lasts from box to
             // box.
             handedOver = true;
             EXPECT_EQ(p.Receive({F(1)}), DropAnswer::Taken);
           }
           return forms::kIdOk;
         };
       },
       {}, 2},
      {"this start's limit question No, a drop handed over meanwhile converted", Eleven(),
       [](Process& p) {
         p.answer = [&p](const ShownMessage& m) {
           // 308 is the style of the limit question. The drop is taken while that question is
           // open; the No then declines only the eleven paths of this start, and their 2 outlasts
           // the conversion of F0.
           if (m.style != 308) return forms::kIdOk;
           EXPECT_EQ(p.Receive({F(0)}), DropAnswer::Taken);
           return forms::kIdNo;
         };
       },
       {}, 2},
      // ---- the settings window ----
      {"OK, unchanged", L"", nothing, press(0), 0},
      {"OK, saved", L"", nothing, [](Form1& f) { f.T2.UserType(L"_y"); f.Com1[0].Press(); }, 0},
      {"Cancel", L"", nothing, press(1), 0},
      {"the close box", L"", nothing, [](Form1& f) { f.UserClose(); }, 0},
      {"a failed save", L"", [](Process& p) { p.machine.SetAttributes(kIni, core::kAttrReadOnly); },
       [](Form1& f) { f.T2.UserType(L"_y"); f.Com1[0].Press(); }, 1},
      {"a failed save as the session ends", L"", [](Process& p) { p.machine.SetAttributes(kIni, core::kAttrReadOnly); },
       [](Form1& f) { f.T2.UserType(L"_y"); f.SessionEnds(); }, 1},
      {"the session ends, saved", L"", nothing, [](Form1& f) { f.T2.UserType(L"_y"); f.SessionEnds(); }, 0},
      // ---- a later start ----
      {"a drop handed over and taken", F(0), otherRuns({DropAnswer::Taken}), {}, 0},
      {"no paths: the running one came to the front", L"", otherRuns({DropAnswer::Taken}), {}, 0},
      {"no paths, the settings window open: it came to the front", L"", otherRuns({DropAnswer::SettingsOpen}), {}, 0},
      {"a drop refused: the settings window is open", F(0), otherRuns({DropAnswer::SettingsOpen}), {}, 1},
      {"a drop refused as no drop of ours", F(0), otherRuns({DropAnswer::Refused}), {}, 1},
      {"a drop not answered", F(0), otherRuns({DropAnswer::NoInstance, DropAnswer::NoInstance, DropAnswer::NoInstance}),
       {}, 1},
      {"the limit question of a later start answered Yes: ten handed over", Eleven(), otherRuns({DropAnswer::Taken}),
       {}, 2},
      {"the limit question of a later start answered No", Eleven(),
       [&](Process& p) {
         otherRuns({DropAnswer::Taken})(p);
         p.answer = [](const ShownMessage& m) { return Question(m, forms::kIdNo); };
       },
       {}, 2},
      {"the running one ended first: this start converted", F(0), otherRuns({}), {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Process p;
    // Has to come before the start below, as it changes the settings file, locks and the other
    // instance that the start meets.
    c.arrange(p);
    p.machine.SetCommandLine(c.commandLine);
    bool shown = false;
    // Plays the user while a window is modal, and notes that one was shown. It reads p.form only
    // when called, after MakeStartedForm has filled it.
    p.system.whileModal = [&](forms::Form& form) {
      shown = true;
      if (c.inWindow) c.inWindow(*p.form);
      // The window's end stops its event loop, whether the window unloads or not.
      EXPECT_TRUE(!form.Loaded() || p.system.Quits() == 1) << "the window's loop goes on";
    };
    test::MakeStartedForm(p.form, p.startUp, p.system, p.machine);
    const ExitCode code = RunModes(*p.form, *p.startUp);
    EXPECT_EQ(shown, static_cast<bool>(c.inWindow)) << "the settings window shown";
    EXPECT_EQ(Number(code), c.code);
  }
}

// ---- a failure that no trap answers ----

// Windows that can't be made, and message boxes that fail or run out of memory when asked.
class BrokenSystem : public ScriptedSystem {
 public:
  enum class Box { Shows, Fails, OutOfMemory };
  explicit BrokenSystem(Box box) : box_(box) {}
  // No window can be made at all, so the first form that needs one raises a failure.
  std::unique_ptr<forms::FormPeer> CreatePeer(forms::Form& form) override {
    throw Failure(1816, L"create window", L"MORVEN_" + form.Style().name);
  }
  int MessageBox(const std::wstring& text, int style, const std::wstring& title) override {
    if (box_ == Box::Fails) throw Failure(1816, L"create window", L"#32770");
    // Not a Failure, so a handler for that type alone would let it through.
    if (box_ == Box::OutOfMemory) throw std::bad_alloc();
    return ScriptedSystem::MessageBox(text, style, title);
  }

 private:
  Box box_;
};

TEST(ExitCode, AnEscapedFailureEndsWithOneEvenWhenItsBoxFails) {
  for (BrokenSystem::Box box : {BrokenSystem::Box::Shows, BrokenSystem::Box::Fails, BrokenSystem::Box::OutOfMemory}) {
    SCOPED_TRACE(static_cast<int>(box));
    MemoryMachine machine;
    machine.AddFolder(L"C:\\OUT");
    machine.AddFile(kIni, Settings("1,0,0,1,0"));
    BrokenSystem system(box);
    system.answerer = [](const ShownMessage&) { return forms::kIdOk; };
    // The end of the process surfaces here as an exception: RunProgram must leave by terminating,
    // not by returning.
    EXPECT_THROW(RunProgram(machine, system), ProcessTerminated);
    EXPECT_EQ(machine.TerminateCalls(), 1);
    EXPECT_EQ(machine.ExitCode(), 1u);
    // Messages are recorded by the base class, which is reached only when the box shows; the other
    // two throw before it, hence 0.
    EXPECT_EQ(system.Messages().size(), box == BrokenSystem::Box::Shows ? 1u : 0u);
  }
}

}  // namespace
}  // namespace morven
