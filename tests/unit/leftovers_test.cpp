// MORVEN's own files beside the user's: how their names are made and read back, and what the next
// run does with those of a process that no longer runs.
#include "batch/leftovers.h"
#include "batch/program.h"
#include "batch/startup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/own_files.h"
#include "settings/form1.h"
#include "settings/settings_file.h"
#include "tests/support/batch_inputs.h"
#include "tests/support/memory_machine.h"
#include "tests/support/scripted_system.h"

namespace morven {
namespace {

using core::OwnFile;
using test::MemoryMachine;
using test::ScriptedSystem;

// A name is built as ~morven, the process id, a dash, the attempt, the target's own name and .tmp,
// so ParseOwnName can tell from the name alone which process left the file.
TEST(OwnFiles, NeighbourNamesSayWhoseTheyAreAndFitOneName) {
  EXPECT_EQ(core::NeighbourName(4100, 0, L"A(修正).DXF"), L"~morven4100-0.A(修正).DXF.tmp");
  EXPECT_EQ(core::NeighbourName(7, 12, L"MORVEN.INI"), L"~morven7-12.MORVEN.INI.tmp");
  // A long target name is cut so that the whole name fits 255 units, never inside a pair.
  const std::wstring name = core::NeighbourName(4294967295u, 99, std::wstring(300, L'x'));
  // The longest process id and a two-digit attempt take 21 units with their punctuation and .tmp
  // takes 4, so 230 of the 300 letters are kept: 21 + 230 + 4 = 255. The tail must survive the
  // cut, or the name would no longer be recognised as MORVEN's.
  EXPECT_EQ(name.size(), 255u);
  EXPECT_EQ(name.substr(name.size() - 4), L".tmp");
  std::wstring pairs;
  for (int i = 0; i < 150; ++i) pairs += L"\xD83D\xDE00";
  const std::wstring cut = core::NeighbourName(1, 0, pairs);
  EXPECT_LE(cut.size(), 255u);
  // The last unit before the four of .tmp is at size - 5. A value from D800 to DBFF there would be
  // the first half of a surrogate pair whose second half was cut off.
  const wchar_t beforeTail = cut[cut.size() - 5];
  EXPECT_FALSE(beforeTail >= 0xD800 && beforeTail <= 0xDBFF);
  for (unsigned attempt : {0u, 5u}) {
    const auto own = core::ParseOwnName(core::NeighbourName(4100, attempt, L"B.DXF"));
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->kind, OwnFile::Kind::Neighbour);
    EXPECT_EQ(own->process, 4100u);
  }
}

// A file whose name passes this parse may be deleted by CleanLeftovers, so near misses must be
// refused: other letter case, a leading zero, a missing attempt, an empty target name, anything
// after the ending. The process number must fit 32 bits: 4294967295 is taken, while 4294967296 is
// refused and not wrapped round to 0.
TEST(OwnFiles, OnlyTheExactShapesAreMorvensOwn) {
  struct Case {
    const wchar_t* name;
    std::optional<OwnFile::Kind> kind;
    std::uint32_t process;
  };
  const Case cases[] = {
      {L"~morven12-0.A.DXF.tmp", OwnFile::Kind::Neighbour, 12},
      {L"~morven12-3.tmp", OwnFile::Kind::Neighbour, 12},  // an earlier version's
      {L"~morven12-0.old", OwnFile::Kind::KeptOld, 12},
      {L"~morven0-0.old", OwnFile::Kind::KeptOld, 0},
      {L"~morven4294967295-0.tmp", OwnFile::Kind::Neighbour, 4294967295u},
      {L"~morven4294967296-0.tmp", std::nullopt, 0},
      {L"~Morven12-0.tmp", std::nullopt, 0},
      {L"~MORVEN12-0.OLD", std::nullopt, 0},
      {L"~morven-notes.tmp", std::nullopt, 0},
      {L"~morven12.tmp", std::nullopt, 0},
      {L"~morven12-.tmp", std::nullopt, 0},
      {L"~morven012-0.tmp", std::nullopt, 0},
      {L"~morven12-0.txt", std::nullopt, 0},
      {L"~morven12-0.old.bak", std::nullopt, 0},
      {L"~morven12-0..tmp", std::nullopt, 0},
      {L"~morven12-0.A.DXF", std::nullopt, 0},
      {L"x~morven12-0.tmp", std::nullopt, 0},
      {L"~morven12-0.tmp ", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
    const auto own = core::ParseOwnName(c.name);
    // The assertion ends the test on a mismatch, so below it c.kind holds a value whenever own
    // does. The process in the refused rows is not compared.
    ASSERT_EQ(own.has_value(), c.kind.has_value());
    if (own) {
      EXPECT_EQ(own->kind, *c.kind);
      EXPECT_EQ(own->process, c.process);
    }
  }
}

const std::string kSettings = "[MORVEN]\r\n2,1,1,0,1,0,\"_kept\",\"C:\\MORVEN\"\r\n";

// Only a file of MORVEN's name shape, of a process that no longer runs, that bears the mark is
// removed: the user's look-alikes stay, whatever their name.
TEST(CleanLeftovers, RemovesWhatADeadProcessLeftAndKeepsTheUsersLookAlikes) {
  MemoryMachine m;
  const std::wstring self = std::to_wstring(m.ProcessId());
  m.SetProcessRunning(20, true);
  constexpr std::uint32_t kMark = core::kOwnFileMark;
  struct Case {
    std::wstring name;
    std::string bytes;
    std::uint32_t attributes;
    bool stays;
  };
  const std::vector<Case> cases = {
      {L"~morven10-0.A.DXF.tmp", "half a copy", kMark, false},
      {L"~morven10-1.A.DXF.tmp", "system, as its target", kMark | core::kAttrSystem, false},
      {L"~morven10-4.A.DXF.tmp", "the mark as Wine keeps it: its hidden bit alone", core::kAttrHidden, false},
      {L"~morven11-0.tmp", "an earlier version's name, marked", kMark, false},
      {L"~morven" + self + L"-0.A.DXF.tmp", "a dead process's, whose id this one has now", kMark, false},
      {L"~morven123-4.tmp", "the user's, unmarked", 0, true},
      {L"~morven99999-1.MODEL(修正).DXF.tmp", "the user's, unmarked", 0, true},
      {L"~morven10-3.A.DXF.tmp", "the user's, temporary but not hidden", core::kAttrTemporary, true},
      {L"~morven10-5.A.DXF.tmp", "the user's, system but not hidden", core::kAttrSystem, true},
      {L"~morven11-1.old", "an old output: its target is unknown", kMark, true},
      {L"~morven13-0.B.DXF.tmp", "read-only: can't be removed, and that is no failure", kMark | core::kAttrReadOnly,
       true},
      {L"~morven20-0.A.DXF.tmp", "another MORVEN's, running", kMark, true},
      {L"~Morven10-0.tmp", "the user's", kMark, true},
      {L"~morven-notes.tmp", "the user's", kMark, true},
      {L"~morven10-0.txt", "the user's", kMark, true},
      // Settings kept aside belong in the program folder alone: here they are the user's.
      {L"~morven7-1.old", kSettings, 0, true},
  };
  for (const Case& c : cases) m.AddFile(L"C:\\DATA\\" + c.name, c.bytes, c.attributes);
  m.AddFolder(L"C:\\DATA\\~morven10-2.A.DXF.tmp");

  CleanLeftovers(m, L"C:\\DATA");

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(m.Exists(L"C:\\DATA\\" + c.name), c.stays);
    if (c.stays) {
      EXPECT_EQ(m.Contents(L"C:\\DATA\\" + c.name), c.bytes);
    }
  }
  EXPECT_TRUE(m.Exists(L"C:\\DATA\\~morven10-2.A.DXF.tmp")) << "a folder is never removed";
  EXPECT_FALSE(m.Exists(L"C:\\DATA\\MORVEN.INI"));
  CleanLeftovers(m, L"C:\\GONE");
  m.SetDriveReady(L"c:", false);
  CleanLeftovers(m, L"C:\\DATA");
}

// A whole run cleans the folder its outputs go to before its first copy there, whichever that is;
// a folder it only reads from keeps what a dead process left, as the user's to see.
TEST(CleanLeftovers, ARunCleansTheFolderItWritesIntoNotTheOneItReads) {
  struct Case {
    const char* what;
    std::string options;  // the first is "each output beside its source"
    std::wstring outputFolder, readOnlyFolder;
  };
  const Case cases[] = {
      {"outputs into the folder list's folder", "0,0,0,0,0", L"C:\\OUT", L"C:\\DATA"},
      {"outputs beside their source", "1,0,0,0,0", L"C:\\DATA", L"C:\\OUT"},
  };
  const std::wstring leftover = L"\\~morven10-0.A_x.DXF.tmp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryMachine m;
    m.AddFile(L"C:\\MORVEN\\MORVEN.INI", "[MORVEN]\r\n2," + c.options + ",\"_x\",\"C:\\OUT\"\r\n");
    m.AddFile(L"C:\\DATA\\A.DXF", test::kModellerDxf);
    for (const wchar_t* folder : {L"C:\\DATA", L"C:\\OUT"}) {
      m.AddFile(folder + leftover, "half a copy", core::kOwnFileMark);
    }
    m.SetCommandLine(L"C:\\DATA\\A.DXF");
    ScriptedSystem system;
    EXPECT_THROW(RunProgram(m, system), test::ProcessTerminated);
    EXPECT_EQ(m.ExitCode(), 0u);
    EXPECT_TRUE(m.Exists(c.outputFolder + L"\\A_x.DXF")) << "the output was written";
    EXPECT_FALSE(m.Exists(c.outputFolder + leftover));
    EXPECT_TRUE(m.Exists(c.readOnlyFolder + leftover));
    EXPECT_TRUE(system.Messages().empty());
  }
}

// In the program folder a settings file that an earlier version kept aside goes back where the
// settings are missing, and stays beside them where they are there; the program folder named
// with its trailing backslash is the same folder.
TEST(CleanLeftovers, KeptSettingsGoBackInTheProgramFolderOnly) {
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present ? "MORVEN.INI is there" : "MORVEN.INI is missing");
    MemoryMachine m;
    if (present) m.AddFile(L"C:\\MORVEN\\MORVEN.INI", kSettings);
    m.AddFile(L"C:\\MORVEN\\~morven12-0.old", "\xEF\xBB\xBF" + kSettings);
    m.AddFile(L"C:\\MORVEN\\~morven12-1.old", "not settings");
    CleanLeftovers(m, L"C:\\MORVEN\\");
    EXPECT_EQ(m.Contents(L"C:\\MORVEN\\MORVEN.INI"), present ? kSettings : "\xEF\xBB\xBF" + kSettings);
    EXPECT_EQ(m.Exists(L"C:\\MORVEN\\~morven12-0.old"), present);
    EXPECT_TRUE(m.Exists(L"C:\\MORVEN\\~morven12-1.old"));
  }
}

// An earlier version killed in its save left the old settings aside and none under their name:
// the next start reads them, with no welcome.
TEST(CleanLeftovers, AStartAfterAnInterruptedSaveOfAnEarlierVersionKeepsTheSettings) {
  MemoryMachine m;
  m.AddFile(L"C:\\MORVEN\\~morven9-0.old", kSettings);
  m.AddFile(L"C:\\MORVEN\\~morven9-0.tmp", "[MORVEN]\r\n2,1,1,0,1,0,\"_new\"");
  ScriptedSystem system;
  Form1 form(system, m);
  StartUp startUp(form, m);
  form.Touch();
  EXPECT_TRUE(system.Messages().empty());
  EXPECT_EQ(form.T2.Text(), L"_kept");
  // The earlier version's neighbour bears no mark: it stays.
  EXPECT_EQ(m.List(),
            (std::vector<std::wstring>{L"C:\\MORVEN", L"C:\\MORVEN\\MORVEN.INI", L"C:\\MORVEN\\~morven9-0.tmp"}));
}

// Names that anything holds beside the target are passed over, by a conversion and a save alike;
// what held them stays as it was.
TEST(CleanLeftovers, ATakenNeighbourNameNeverBlocks) {
  MemoryMachine m;
  const std::wstring self = std::to_wstring(m.ProcessId());
  m.AddFile(L"C:\\DATA\\A.DXF", test::kModellerDxf);
  m.AddFile(L"C:\\DATA\\A(修正).DXF", "old output");
  m.AddFile(L"C:\\DATA\\~morven" + self + L"-0.A(修正).DXF.tmp", "stale", core::kAttrReadOnly);
  m.AddFolder(L"C:\\DATA\\~morven" + self + L"-1.A(修正).DXF.tmp");
  m.AddFile(L"C:\\MORVEN\\MORVEN.INI", kSettings);
  m.AddFile(L"C:\\MORVEN\\MORVEN.INI.new", "stale", core::kAttrReadOnly);
  m.AddFile(L"C:\\MORVEN\\~morven" + self + L"-0.MORVEN.INI.tmp", "stale", core::kAttrReadOnly);
  m.AddFolder(L"C:\\MORVEN\\~morven" + self + L"-1.MORVEN.INI.tmp");
  const std::vector<std::wstring> before = m.List();

  m.CopyFile(L"C:\\DATA\\A.DXF", L"C:\\DATA\\A(修正).DXF");
  ScriptedSystem system;
  Form1 form(system, m);
  StartUp startUp(form, m);
  form.Touch();
  form.T2.SetText(L"_new");
  WriteSettingsFile(form);

  EXPECT_TRUE(system.Messages().empty());
  EXPECT_EQ(m.Contents(L"C:\\DATA\\A(修正).DXF"), test::kModellerDxf);
  EXPECT_NE(m.Contents(L"C:\\MORVEN\\MORVEN.INI").find("_new"), std::string::npos);
  // The mark went before the names were taken.
  EXPECT_EQ(m.Attributes(L"C:\\MORVEN\\MORVEN.INI") & core::kOwnFileMark, 0u);
  EXPECT_EQ(m.Attributes(L"C:\\DATA\\A(修正).DXF") & core::kOwnFileMark, 0u);
  EXPECT_EQ(m.List(), before);
  EXPECT_EQ(m.Contents(L"C:\\MORVEN\\MORVEN.INI.new"), "stale");
}

}  // namespace
}  // namespace morven
