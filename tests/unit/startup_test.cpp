// Start-up, headless: each path from the instance check to the shown settings window or the end
// of the process, with the state Form1 is left in.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch/program.h"
#include "batch/startup.h"
#include "core/failure.h"
#include "settings/form1.h"
#include "tests/support/memory_machine.h"
#include "tests/support/scripted_system.h"
#include "tests/support/started_form1.h"
#include "tests/support/designed_messages.h"

namespace morven {
namespace {

using test::MemoryMachine;
using test::ProcessTerminated;
using test::ScriptedSystem;
using test::ShownMessage;

const std::wstring kIni = L"C:\\MORVEN\\MORVEN.INI";
const std::string kModellerDxf =
    "  0\r\nSECTION\r\n  2\r\nHEADER\r\n999\r\nCreated using Rokkaku-Daioh\r\n  0\r\nEOF\r\n";

const std::wstring& kWelcome = test::kWelcomeText;
std::wstring Unusable(const std::wstring& folder) {
  return L"下記のフォルダは現在使用できません。\r\n出力先を再設定してください。\r\n\r\n" + folder;
}

// Options 0 to 4, suffix "_x"; the output folder on d:, so that the drive sync shows.
std::string Settings(const std::string& folder) {
  return "[MORVEN]\r\n2,0,1,0,1,0,\"_x\",\"" + folder + "\"\r\n";
}

std::wstring Paths(int count) {
  std::wstring text;
  for (int i = 0; i < count; ++i) text += (i ? L" " : L"") + (L"C:\\DATA\\F" + std::to_wstring(i) + L".DXF");
  return text;
}

struct Process {
  MemoryMachine machine;
  ScriptedSystem system;
  std::optional<Form1> form;
  std::optional<StartUp> startUp;

  Process() {
    machine.AddDrive(L"d:");
    machine.AddFolder(L"D:\\OUT");
    for (int i = 0; i < 11; ++i) machine.AddFile(L"C:\\DATA\\F" + std::to_wstring(i) + L".DXF", kModellerDxf);
  }
  // The exit code the last start (and its batch) ended with.
  std::optional<ExitCode> code;

  // Start-up and the batch it decided on; true when the settings window is to be shown, false when
  // the process ends.
  bool Start() {
    test::MakeStartedForm(form, startUp, system, machine);
    code = StartAndConvert(*form, *startUp);
    return !code;
  }
  int Outputs() const {
    int count = 0;
    for (const auto& path : machine.List()) count += path.find(L"_x.DXF") != std::wstring::npos;
    return count;
  }
};

TEST(StartUp, StateAtTheEndForEveryPath) {
  struct Case {
    const char* what;
    bool otherInstance;
    std::optional<std::string> settings;
    int dropped;
    std::vector<int> answers;
    // What start-up showed: style and text (empty: not compared).
    std::vector<std::pair<int, std::wstring>> shown;
    bool returned;  // the settings window is to be shown
    std::wstring drive;
    std::size_t handedOver;  // paths handed to the running instance
    std::optional<bool> settingsChanged;  // when the window is shown
    bool cancelEnabled;
    int outputs;
  };
  const std::string good = Settings("D:\\OUT");
  const std::vector<Case> cases = {
      // It collects its drop, to hand it over, and reads no settings.
      {"another instance runs", true, good, 1, {}, {}, false, L"c:", 1, {}, true, 0},
      {"applied, no path", false, good, 0, {}, {}, true, L"d:", 0, false, true, 0},
      {"applied, one path", false, good, 1, {forms::kIdOk}, {{0, L"1個のファイルを修正しました。"}}, false, L"c:", 0,
       {}, true, 1},
      {"applied, eleven paths declined", false, good, 11, {forms::kIdNo}, {{308, L""}}, false, L"c:", 0, {}, true, 0},
      {"applied, eleven paths accepted", false, good, 11, {forms::kIdYes, forms::kIdOk},
       {{308, L""}, {0, L"10個のファイルを修正しました。"}}, false, L"c:", 0, {}, true, 10},
      {"first run, paths ignored", false, {}, 3, {forms::kIdOk}, {{64, kWelcome}}, true, L"c:", 0, true, false, 0},
      {"wrong version, paths ignored", false, "[MORVEN]\r\n1,0,1,0,1,0,\"_x\",\"D:\\OUT\"\r\n", 3, {forms::kIdOk},
       {{64, kWelcome}}, true, L"c:", 0, true, false, 0},
      {"folder unusable, paths ignored", false, Settings("D:\\GONE"), 3, {forms::kIdOk},
       {{48, Unusable(L"D:\\GONE")}}, true, L"c:", 0, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Process r;
    r.machine.SetOtherInstanceRunning(c.otherInstance);
    if (c.otherInstance) r.machine.QueueDropAnswer(platform::DropAnswer::Taken);
    if (c.settings) r.machine.AddFile(kIni, *c.settings);
    r.machine.SetCommandLine(Paths(c.dropped));
    for (int answer : c.answers) r.system.Answer(answer);

    EXPECT_EQ(r.Start(), c.returned);

    ASSERT_EQ(r.system.Messages().size(), c.shown.size());
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      EXPECT_EQ(r.system.Messages()[i].style, c.shown[i].first);
      // The report has a title of its own.
      if (c.shown[i].first != 0) {
        EXPECT_EQ(r.system.Messages()[i].title, L"MORVEN");
      }
      if (!c.shown[i].second.empty()) {
        EXPECT_EQ(r.system.Messages()[i].text, c.shown[i].second);
      }
    }
    EXPECT_EQ(r.form->Outcome(), std::nullopt) << "the window has not ended";
    // Only the settings window needs the drive list in step with the folder: a run that does not
    // show it never reaches a drive's volume.
    if (!c.returned) {
      EXPECT_EQ(r.machine.VolumeQueries(), 0);
    }
    EXPECT_EQ(r.form->Drv1.Drive(), c.drive);
    std::size_t handedOver = 0;
    for (const auto& drop : r.machine.HandedOver()) handedOver += drop.size();
    EXPECT_EQ(handedOver, c.handedOver);
    if (c.settingsChanged) {
      EXPECT_EQ(r.form->SettingsChanged, *c.settingsChanged);
    }
    EXPECT_EQ(r.form->Com1[1].Enabled(), c.cancelEnabled);
    EXPECT_EQ(r.Outputs(), c.outputs);
    if (c.returned) {
      // Centred: (1024 px - outer width) and (768 px - outer height), each size halved alone.
      EXPECT_EQ(r.form->Left(), 15360 / 2 - 4320 / 2);
      EXPECT_EQ(r.form->Top(), 11520 / 2 - 4830 / 2);
    }
    if (c.otherInstance) {
      EXPECT_EQ(r.machine.MostOpenFiles(), 0) << "the settings file was read";
      EXPECT_EQ(r.form->T2.Text(), L"(修正)");
    } else if (c.settings == good || c.settingsChanged == true) {
      EXPECT_EQ(r.machine.OpenFiles(), 0);
    }
    // Start-up itself never writes the settings file.
    EXPECT_EQ(r.machine.Contents(kIni), c.settings.value_or(""));
  }
}

// A suffix or folder that breaks the name rules breaks the file: the welcome, the paths ignored,
// the bad value at its default and the rest applied, and OK writes a file that the next start takes.
TEST(StartUp, HostileSettingsFileIsABrokenOne) {
  const auto record = [](const std::string& suffix, const std::string& folder) {
    return "[MORVEN]\r\n2,0,1,0,1,0,\"" + suffix + "\",\"" + folder + "\"\r\n";
  };
  const std::string huge(100 << 20, 'x');
  struct Case {
    const char* what;
    std::string file;
    std::wstring suffix;  // what T2 then holds
    std::wstring folder;  // and Dir1
  };
  const std::wstring start = L"C:\\MORVEN";
  const Case cases[] = {
      {"a suffix up to the neighbour", record("\\..\\B", "D:\\OUT"), L"(修正)", L"D:\\OUT"},
      {"a suffix up to the source", record("\\..\\A", "D:\\OUT"), L"(修正)", L"D:\\OUT"},
      {"a suffix two folders up", record("\\..\\..\\ESCAPED", "D:\\OUT"), L"(修正)", L"D:\\OUT"},
      {"a suffix .DXF and a NUL", record(std::string(".DXF\0", 5), "D:\\OUT"), L"(修正)", L"D:\\OUT"},
      {"a suffix with a NUL inside", record(std::string("(\0)", 3), "D:\\OUT"), L"(修正)", L"D:\\OUT"},
      {"a suffix naming a stream", record(":stream", "D:\\OUT"), L"(修正)", L"D:\\OUT"},
      {"a suffix of 252 characters", record(std::string(252, 'x'), "D:\\OUT"), L"(修正)", L"D:\\OUT"},
      // Past 64 KiB a file is no settings file at all: nothing of it is applied.
      {"a suffix of 100 MB", record(huge, "D:\\OUT"), L"(修正)", start},
      {"a folder over the path limit", record("_x", "C:\\" + std::string(1000000, 'd')), L"(修正)", start},
      {"a folder with ..", record("_x", "D:\\OUT\\..\\..\\OUT"), L"_x", start},
      {"a folder naming a stream", record("_x", "D:\\OUT:stream"), L"_x", start},
      {"a folder with a control character", record("_x", "D:\\OUT\x01"), L"_x", start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Process r;
    r.machine.AddFile(kIni, c.file);
    r.machine.SetCommandLine(Paths(2));
    r.system.Answer(forms::kIdOk);
    ASSERT_TRUE(r.Start());
    ASSERT_EQ(r.system.Messages().size(), 1u);
    EXPECT_EQ(r.system.Messages()[0].text, kWelcome);
    EXPECT_EQ(r.Outputs(), 0);
    EXPECT_FALSE(r.form->Com1[1].Enabled());
    EXPECT_EQ(r.form->T2.Text(), c.suffix);
    EXPECT_EQ(r.form->Dir1.Path(), c.folder);
    EXPECT_EQ(r.form->Chk1[1].Value(), 1) << "the options before the bad value are applied";

    r.form->Com1_Click(0);
    ASSERT_EQ(r.form->Outcome(), ExitCode::Done);
    r.machine.SetCommandLine(L"");
    ASSERT_TRUE(r.Start());
    EXPECT_EQ(r.system.Messages().size(), 1u) << "the saved file is taken without a message";
    EXPECT_EQ(r.form->T2.Text(), c.suffix);
    EXPECT_EQ(r.form->Dir1.Path(), c.folder);
  }
}

TEST(StartUp, AFolderUnusableRunCarriesOnPastAFailingStep) {
  Process r;
  r.machine.AddFile(kIni, Settings("D:\\GONE"));
  r.system.answerer = [](const ShownMessage&) -> int { throw Failure(kErrorInvalidParameter, L"show message"); };
  EXPECT_TRUE(r.Start());
  EXPECT_EQ(r.system.Messages().size(), 1u);
  EXPECT_FALSE(r.form->Com1[1].Enabled());
  EXPECT_TRUE(r.form->SettingsChanged);
  EXPECT_EQ(r.form->T2.Text(), L"_x");
}

// A relative folder would follow the current folder: it is one that can't be used, even where it
// exists, and the drive list stays where it is.
TEST(StartUp, ARelativeFolderIsUnusable) {
  Process r;
  r.machine.AddFolder(L"C:\\MORVEN\\REL");
  r.machine.AddFile(kIni, Settings("REL"));
  r.system.Answer(forms::kIdOk);
  EXPECT_TRUE(r.Start());
  ASSERT_EQ(r.system.Messages().size(), 1u);
  EXPECT_EQ(r.system.Messages()[0].text, L"下記のフォルダは現在使用できません。\r\n出力先を再設定してください。\r\n\r\nREL");
  EXPECT_EQ(r.form->Drv1.Drive(), L"c:");
  EXPECT_FALSE(r.form->Com1[1].Enabled());
}

TEST(StartUp, CentresByHalvingEachSizeAlone) {
  // Outer size of Form1 without a window: 4320 x 4830 twips.
  const struct {
    float width, height;
    float left, top;
  } cases[] = {
      {15360, 11520, 5520, 3345},
      {15361, 11521, 5520, 3345},    // an odd screen: its half drops the remainder
      {15360.6f, 11519.4f, 5520, 3344},  // rounded to whole twips first
      {4000, 3000, -160, -915},       // a screen smaller than the window
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    Process r;
    r.machine.AddFile(kIni, Settings("D:\\OUT"));
    r.system.SetScreen(c.width, c.height);
    ASSERT_TRUE(r.Start());
    EXPECT_EQ(r.form->Left(), c.left);
    EXPECT_EQ(r.form->Top(), c.top);
  }
}

// From start-up through the window's OK to the file the next start reads.
TEST(StartUp, TheWindowsOkSavesOnlyWhatStartUpLeftMarkedChanged) {
  struct Case {
    const char* what;
    std::optional<std::string> settings;
    std::function<void(Form1&)> user;
    std::string saved;  // MORVEN.INI afterwards
  };
  const std::string good = Settings("D:\\OUT");
  const std::vector<Case> cases = {
      {"applied, nothing changed", good, [](Form1&) {}, good},
      {"applied, the suffix changed", good, [](Form1& f) { f.T2.SetText(L"_y"); },
       "[MORVEN]\r\n2,0,1,0,1,0,\"_y\",\"D:\\OUT\"\r\n"},
      {"first run, nothing changed: the defaults are saved", {}, [](Form1&) {},
       "[MORVEN]\r\n2,1,1,0,1,0,\"\x28\x8F\x43\x90\xB3\x29\",\"C:\\MORVEN\"\r\n"},
      {"folder unusable, nothing changed", Settings("D:\\GONE"), [](Form1&) {},
       "[MORVEN]\r\n2,0,1,0,1,0,\"_x\",\"C:\\MORVEN\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Process r;
    if (c.settings) r.machine.AddFile(kIni, *c.settings);
    r.system.answerer = [](const ShownMessage&) { return forms::kIdOk; };
    ASSERT_TRUE(r.Start());
    r.form->Show();
    EXPECT_TRUE(r.form->Visible());
    c.user(*r.form);

    r.form->Com1[0].Press();

    EXPECT_FALSE(r.form->Loaded());
    EXPECT_EQ(r.form->Outcome(), ExitCode::Done);
    EXPECT_EQ(r.machine.Contents(kIni), c.saved);
  }
}

// A setting saved by one run steers the next one's batch.
TEST(StartUp, ASavedSettingSteersTheNextBatch) {
  MemoryMachine machine;
  machine.AddFolder(L"C:\\OUT");
  machine.AddFile(L"C:\\DATA\\A.DXF", kModellerDxf);
  {
    ScriptedSystem system;
    system.Answer(forms::kIdOk);  // the Welcome
    Form1 form(system, machine);
    StartUp startUp(form, machine);
    form.Touch();
    form.Chk1[0].SetValue(0);
    form.Dir1.SetPath(L"C:\\OUT");
    form.T2.SetText(L"-2");
    form.Chk1[3].SetValue(0);
    form.Com1[0].Press();
    ASSERT_EQ(form.Outcome(), ExitCode::Done);
  }
  machine.SetCommandLine(L"C:\\DATA\\A.DXF");
  ScriptedSystem system;
  EXPECT_THROW(RunProgram(machine, system), ProcessTerminated);
  EXPECT_TRUE(system.Messages().empty()) << "the report is off";
  EXPECT_TRUE(machine.Exists(L"C:\\OUT\\A-2.DXF"));
  EXPECT_FALSE(machine.Exists(L"C:\\DATA\\A-2.DXF"));
}

}  // namespace
}  // namespace morven
