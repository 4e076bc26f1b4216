// The crash tier: a batch that replaces existing files, and a settings save, each killed after
// every one of its operations in turn (no clean-up runs, as when the process is ended from
// outside), then started again as the user would. Whenever the kill comes, no file is lost or
// misplaced: each file that existed is there under its own name with its old or its new content,
// and after the next run nothing of MORVEN's own is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "batch/program.h"
#include "batch/startup.h"
#include "core/own_files.h"
#include "core/paths.h"
#include "settings/settings_file.h"
#include "tests/support/batch_inputs.h"
#include "tests/support/form1_doubles.h"
#include "tests/support/memory_machine.h"
#include "tests/support/scripted_system.h"

namespace morven {
namespace {

using test::kModellerDxf;
using test::MemoryMachine;
using test::ProcessKilled;
using test::ProcessTerminated;
using test::ScriptedSystem;

const std::wstring kIni = L"C:\\MORVEN\\MORVEN.INI";
const std::wstring kTemp = L"C:\\MORVEN\\morven.tmp";
const std::string kSourceB = kModellerDxf + "  0\r\nENDSEC\r\n";
const std::string kOldOutput = "the output of an earlier run";
// Files of the user's whose names look like MORVEN's own, and one of MORVEN's from a process that
// still runs: none of them is touched.
const std::uint32_t kOtherMorven = 77;
const std::map<std::wstring, std::string> kBystanders = {
    {L"C:\\DATA\\notes.txt", "text"},
    {L"C:\\DATA\\~morven-notes.tmp", "the user's"},
    {L"C:\\DATA\\~Morven5-0.tmp", "the user's"},
    {L"C:\\DATA\\~morven5-0.txt", "the user's"},
    {L"C:\\DATA\\~morven77-0.B.DXF.tmp", "another MORVEN's, still running"},
};

// MORVEN's own files of a process that does not run (ours while it runs counts too).
std::vector<std::wstring> Leftovers(MemoryMachine& machine) {
  std::vector<std::wstring> found;
  for (const std::wstring& path : machine.List()) {
    const auto own = core::ParseOwnName(path.substr(NameStart(path)));
    if (own && own->process != kOtherMorven) found.push_back(path);
  }
  return found;
}

// One machine state: A has no output yet, notes.txt is refused, B's output exists (with an empty
// suffix, each output is its source).
struct Batch {
  std::wstring suffix;
  std::wstring sourceA = L"C:\\DATA\\A.DXF";
  std::wstring sourceB = L"C:\\DATA\\B.DXF";
  std::wstring outputA, outputB;
  MemoryMachine machine;

  explicit Batch(std::wstring s) : suffix(std::move(s)) {
    outputA = L"C:\\DATA\\A" + suffix + L".DXF";
    outputB = L"C:\\DATA\\B" + suffix + L".DXF";
    machine.AddFile(sourceA, kModellerDxf);
    machine.AddFile(sourceB, kSourceB);
    if (!suffix.empty()) machine.AddFile(outputB, kOldOutput);
    for (const auto& [path, bytes] : kBystanders) machine.AddFile(path, bytes);
    machine.AddFile(kIni, machine.ToCodePage932(L"[MORVEN]\r\n2,1,1,0,1,0,\"" + suffix + L"\",\"C:\\MORVEN\"\r\n"));
    machine.SetProcessRunning(kOtherMorven, true);
    machine.SetCommandLine(sourceA + L" C:\\DATA\\notes.txt " + sourceB);
  }

  // One process: started, and killed after `stop` operations unless it ends first.
  bool Run(std::uint64_t stop = ~std::uint64_t{0}) {
    ScriptedSystem system;
    system.answerer = test::YesToQuestions;
    machine.StopAfter(stop);
    try {
      RunProgram(machine, system);
    } catch (const ProcessKilled&) {
      return false;
    } catch (const ProcessTerminated&) {
    }
    EXPECT_EQ(machine.OpenFiles(), 0);
    return true;
  }

  std::string OldB() const { return suffix.empty() ? kSourceB : kOldOutput; }
};

TEST(Crash, ABatchKilledAfterAnyOperationLosesNoFile) {
  for (const std::wstring suffix : {L"(修正)", L""}) {
    SCOPED_TRACE(suffix.empty() ? "empty suffix: the sources are replaced" : "outputs beside the sources");
    Batch clean(suffix);
    ASSERT_TRUE(clean.Run());
    const std::uint64_t total = clean.machine.AllOperations();
    const std::string cutA = clean.machine.Contents(clean.outputA);
    const std::string cutB = clean.machine.Contents(clean.outputB);
    ASSERT_NE(cutA, kModellerDxf);
    ASSERT_NE(cutB.find("ENDSEC"), std::string::npos);
    ASSERT_EQ(Leftovers(clean.machine), std::vector<std::wstring>{});

    int kills = 0;
    for (std::uint64_t n = 0; n < total; ++n) {
      SCOPED_TRACE("killed after operation " + std::to_string(n));
      Batch b(suffix);
      if (b.Run(n)) continue;  // ended before the n-th operation's successor
      ++kills;

      // At the instant of the kill.
      for (const auto& [path, bytes] : kBystanders) EXPECT_EQ(b.machine.Contents(path), bytes);
      EXPECT_EQ(b.machine.Contents(kIni), clean.machine.Contents(kIni));
      const std::string a = b.machine.Contents(b.outputA);
      const std::string bOut = b.machine.Contents(b.outputB);
      if (suffix.empty()) {
        EXPECT_TRUE(a == kModellerDxf || a == cutA) << a;
      } else {
        EXPECT_EQ(b.machine.Contents(b.sourceA), kModellerDxf);
        EXPECT_EQ(b.machine.Contents(b.sourceB), kSourceB);
        EXPECT_TRUE(!b.machine.Exists(b.outputA) || a == cutA) << a;
      }
      EXPECT_TRUE(b.machine.Exists(b.outputB));
      EXPECT_TRUE(bOut == b.OldB() || bOut == cutB) << bOut;

      // The next run, by a new process: everything converted, nothing of MORVEN's left over.
      b.machine.StartNextProcess();
      ASSERT_TRUE(b.Run());
      for (const auto& [path, bytes] : kBystanders) EXPECT_EQ(b.machine.Contents(path), bytes);
      EXPECT_EQ(b.machine.Contents(b.outputA), cutA);
      EXPECT_EQ(b.machine.Contents(b.outputB), cutB);
      if (!suffix.empty()) {
        EXPECT_EQ(b.machine.Contents(b.sourceA), kModellerDxf);
        EXPECT_EQ(b.machine.Contents(b.sourceB), kSourceB);
      }
      EXPECT_EQ(Leftovers(b.machine), std::vector<std::wstring>{});
      // The temporary file goes with the next cut; with an empty suffix a kill after both sources
      // were replaced leaves nothing to cut, and the stale one stays in TMP until a later run.
      if (!suffix.empty()) {
        EXPECT_FALSE(b.machine.Exists(kTemp));
      }
    }
    EXPECT_GT(kills, 10);
    std::printf("%d kills of a batch of %llu operations\n", kills, static_cast<unsigned long long>(total));
  }
}

TEST(Crash, ASettingsSaveKilledAfterAnyOperationLosesNoSetting) {
  const std::string old = "[MORVEN]\r\n2,0,0,1,0,1,\"_old\",\"C:\\MORVEN\"\r\n";
  struct Save {
    MemoryMachine machine;
    Save(const std::string& old) {
      machine.AddFile(kIni, old);
      machine.AddFile(L"C:\\MORVEN\\~morven-notes.tmp", "the user's");
    }
    // The settings window's OK with the suffix changed.
    bool Run(std::uint64_t stop = ~std::uint64_t{0}) {
      ScriptedSystem system;
      Form1 form(system, machine);
      form.Touch();
      form.T2.SetText(L"_new");
      machine.StopAfter(stop);
      try {
        WriteSettingsFile(form);
      } catch (const ProcessKilled&) {
        return false;
      }
      EXPECT_TRUE(system.Messages().empty());
      return true;
    }
  };
  Save clean(old);
  const std::uint64_t before = clean.machine.AllOperations();
  ASSERT_TRUE(clean.Run());
  const std::string saved = clean.machine.Contents(kIni);
  ASSERT_NE(saved.find("_new"), std::string::npos);

  int kills = 0;
  for (std::uint64_t n = before; n < clean.machine.AllOperations(); ++n) {
    SCOPED_TRACE("killed after operation " + std::to_string(n));
    Save s(old);
    ASSERT_FALSE(s.Run(n));
    ++kills;
    const std::string now = s.machine.Contents(kIni);
    EXPECT_TRUE(now == old || now == saved) << now;

    // The next start reads the settings of one save or the other, and leaves nothing behind.
    s.machine.StartNextProcess();
    ScriptedSystem system;
    Form1 next(system, s.machine);
    StartUp startUp(next, s.machine);
    next.Touch();
    EXPECT_EQ(next.T2.Text(), now == old ? L"_old" : L"_new");
    EXPECT_TRUE(system.Messages().empty()) << "no welcome";
    EXPECT_EQ(Leftovers(s.machine), std::vector<std::wstring>{});
    EXPECT_EQ(s.machine.Contents(L"C:\\MORVEN\\~morven-notes.tmp"), "the user's");
  }
  EXPECT_GE(kills, 5);  // open, write, flush, close, rename
}

}  // namespace
}  // namespace morven
