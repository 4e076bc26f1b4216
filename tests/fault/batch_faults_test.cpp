// The fault-injection tier: a whole batch run once for every file operation it makes, with that
// one operation failing, and a settings save likewise. Whatever fails, no file is lost: the
// sources are unchanged, no output is left truncated or partial, no temporary file remains, the
// outputs written before stay, and the designed message is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "batch/program.h"
#include "core/failure.h"
#include "settings/settings_file.h"
#include "tests/support/batch_inputs.h"
#include "tests/support/designed_messages.h"
#include "tests/support/form1_doubles.h"
#include "tests/support/memory_machine.h"
#include "tests/support/scripted_system.h"

namespace morven {
namespace {

using test::kModellerDxf;
using test::MemoryMachine;
using test::Operation;
using test::ProcessTerminated;
using test::ScriptedSystem;
using test::ShownMessage;

const std::string kOldOutput = "the output of an earlier run";
const std::wstring kTemp = L"C:\\MORVEN\\morven.tmp";
const std::wstring kSourceA = L"C:\\DATA\\A.DXF";
const std::wstring kSourceB = L"C:\\DATA\\B.DXF";
const std::wstring kOutputA = L"C:\\DATA\\A(修正).DXF";
const std::wstring kOutputB = L"C:\\DATA\\B(修正).DXF";

std::wstring FatalText() { return test::FatalErrorText(kTemp); }

// The error each kind of operation fails with: what a full disk, a pulled drive or another
// program brings.
std::uint32_t ErrorFor(Operation operation) {
  switch (operation) {
    case Operation::Open: return kErrorSharingViolation;
    case Operation::Read: return kErrorNotReady;
    case Operation::Write:
    case Operation::Flush: return kErrorDiskFull;
    case Operation::Close:
    case Operation::Rename: return kErrorAccessDenied;
    case Operation::Delete: return kErrorSharingViolation;
  }
  return kErrorAccessDenied;
}

// Three dropped paths with the default settings: A is new, a text file is refused, B replaces the
// output of an earlier run after the question.
struct BatchRun {
  MemoryMachine machine;
  ScriptedSystem system;
  int openAtFatal = -1;
  std::vector<std::wstring> before;

  BatchRun() {
    machine.AddFile(kSourceA, kModellerDxf);
    machine.AddFile(L"C:\\DATA\\notes.txt", "text");
    machine.AddFile(kSourceB, kModellerDxf + "  0\r\nENDSEC\r\n");
    machine.AddFile(kOutputB, kOldOutput);
    machine.AddFile(L"C:\\MORVEN\\MORVEN.INI",
                    machine.ToCodePage932(L"[MORVEN]\r\n2,1,1,0,1,0,\"(修正)\",\"C:\\MORVEN\"\r\n"));
    machine.SetCommandLine(L"C:\\DATA\\A.DXF C:\\DATA\\notes.txt C:\\DATA\\B.DXF");
    system.answerer = [this](const ShownMessage& m) {
      if (m.style == forms::kMbIconHand) openAtFatal = machine.OpenFiles();
      return test::YesToQuestions(m);
    };
    before = machine.List();
  }

  void Go() {
    EXPECT_THROW(RunProgram(machine, system), ProcessTerminated);
    EXPECT_EQ(machine.TerminateCalls(), 1);
  }
};

TEST(BatchFaults, NoFileIsLostWhicheverOperationFails) {
  // The clean run: how many operations of each kind it makes, how many start-up made before the
  // batch began (reading the settings file: a failure there is a first run, not a batch), and how
  // many had been made when A's output was in place.
  BatchRun clean;
  std::map<Operation, std::uint64_t> atStart, atFirstOutput;
  struct Watch {
    BatchRun* run;
    std::map<Operation, std::uint64_t>* start;
    std::map<Operation, std::uint64_t>* firstOutput;
    void operator()() const {
      auto* at = start->empty() ? start : firstOutput->empty() && run->machine.Exists(kOutputA) ? firstOutput : nullptr;
      if (at != nullptr) {
        for (Operation op : test::kAllOperations) (*at)[op] = run->machine.Operations(op);
      }
      run->system.AtYield(1, *this);
    }
  };
  clean.system.AtYield(1, Watch{&clean, &atStart, &atFirstOutput});
  clean.Go();
  ASSERT_EQ(clean.system.Messages().back().text, L"3個のうち 2個のファイルを修正しました。\r\n\r\nｴﾗｰﾛｸﾞ :\r\nnotes.txt は DXF ではありません。");
  // The whole outputs, as the cut makes them.
  const std::string cutA = clean.machine.Contents(kOutputA);
  const std::string cutB = clean.machine.Contents(kOutputB);
  ASSERT_NE(cutA.find("$ACADVER"), std::string::npos);
  ASSERT_NE(cutB.find("ENDSEC"), std::string::npos);
  ASSERT_FALSE(atFirstOutput.empty());

  int runs = 0;
  for (Operation op : test::kAllOperations) {
    const std::uint64_t last = clean.machine.Operations(op);
    EXPECT_GT(last, atStart[op]) << test::NameOf(op);
    for (std::uint64_t n = atStart[op] + 1; n <= last; ++n) {
      SCOPED_TRACE(std::string(test::NameOf(op)) + " #" + std::to_string(n));
      BatchRun r;
      r.machine.FailOperation(op, n, ErrorFor(op));
      r.Go();
      ++runs;

      // The designed message, last, with nothing held open; no report after it.
      ASSERT_FALSE(r.system.Messages().empty());
      const ShownMessage& shown = r.system.Messages().back();
      EXPECT_EQ(shown.text, FatalText());
      EXPECT_EQ(shown.style, forms::kMbIconHand);
      EXPECT_EQ(shown.title, L"エラー");
      EXPECT_EQ(r.openAtFatal, 0);
      EXPECT_EQ(std::count_if(r.system.Messages().begin(), r.system.Messages().end(),
                              [](const ShownMessage& m) { return m.title == L"結果レポート"; }),
                0);

      // Sources unchanged; each output absent, as it was, or whole.
      EXPECT_EQ(r.machine.Contents(kSourceA), kModellerDxf);
      EXPECT_EQ(r.machine.Contents(kSourceB), kModellerDxf + "  0\r\nENDSEC\r\n");
      if (r.machine.Exists(kOutputA)) {
        EXPECT_EQ(r.machine.Contents(kOutputA), cutA);
      }
      const std::string b = r.machine.Contents(kOutputB);
      EXPECT_TRUE(b == kOldOutput || b == cutB) << b;
      // A failure after A's output was written leaves it there.
      if (n > atFirstOutput[op]) {
        EXPECT_EQ(r.machine.Contents(kOutputA), cutA);
      }

      // No temporary file, no neighbour, nothing else new.
      std::vector<std::wstring> allowed = r.before;
      allowed.push_back(kOutputA);
      std::sort(allowed.begin(), allowed.end());
      for (const std::wstring& path : r.machine.List()) {
        EXPECT_TRUE(std::binary_search(allowed.begin(), allowed.end(), path)) << testing::PrintToString(path);
      }
    }
  }
  EXPECT_GT(runs, 20);
  std::printf("%d runs, one for each file operation of the batch\n", runs);
}

// The settings save, once for every file operation it makes with that one failing: the settings
// file is the old one or the new one, whole, nothing is left beside it, and a failure says so.
TEST(SettingsSaveFaults, TheOldFileOrTheNewOneWhicheverOperationFails) {
  const std::wstring ini = L"C:\\MORVEN\\MORVEN.INI";
  const std::string old = "[MORVEN]\r\n2,0,0,1,0,1,\"_old\",\"C:\\MORVEN\"\r\n";
  struct Save {
    MemoryMachine machine;
    ScriptedSystem system;
    Form1 form{system, machine};
    std::vector<std::wstring> before;
    Save(const std::wstring& ini, const std::string& old) {
      machine.AddFile(ini, old);
      form.Touch();
      form.T2.SetText(L"_new");
      before = machine.List();
      system.answerer = [](const ShownMessage&) { return forms::kIdOk; };
    }
  };
  Save clean(ini, old);
  WriteSettingsFile(clean.form);
  ASSERT_TRUE(clean.system.Messages().empty());
  const std::string saved = clean.machine.Contents(ini);
  ASSERT_NE(saved.find("_new"), std::string::npos);

  int runs = 0;
  for (Operation op : test::kAllOperations) {
    for (std::uint64_t n = 1; n <= clean.machine.Operations(op); ++n) {
      SCOPED_TRACE(std::string(test::NameOf(op)) + " #" + std::to_string(n));
      Save s(ini, old);
      s.machine.FailOperation(op, n, ErrorFor(op));
      WriteSettingsFile(s.form);
      ++runs;
      const std::string now = s.machine.Contents(ini);
      EXPECT_TRUE(now == old || now == saved) << now;
      if (now == old) {
        // Named as the user knows it, whichever step failed: never by the new file beside it.
        ASSERT_EQ(s.system.Messages().size(), 1u);
        EXPECT_EQ(s.system.Messages()[0].text, L"設定ファイルの作成に失敗しました。\r\n" + ini);
      } else {
        EXPECT_TRUE(s.system.Messages().empty());
      }
      EXPECT_EQ(s.machine.List(), s.before);
      EXPECT_EQ(s.machine.OpenFiles(), 0);
    }
  }
  EXPECT_GE(runs, 5);  // open, write, flush, close, rename
  std::printf("%d runs, one for each file operation of the save\n", runs);
}

}  // namespace
}  // namespace morven
