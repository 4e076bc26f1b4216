// The settings file reader on any bytes: it never fails or reads out of bounds, its outcome is one
// of the three, what it applied passes the suffix check and the folder rules, and is saved and
// read back the same.
#include <fuzzer/FuzzedDataProvider.h>

#include "core/paths.h"
#include "settings/form1.h"
#include "settings/suffix_rule.h"
#include "settings/settings_file.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/form1_doubles.h"
#include "tests/support/memory_machine.h"
#include "tests/support/scripted_system.h"

namespace morven::fuzz {
namespace {

struct Machine {
  test::MemoryMachine machine;
  test::ScriptedSystem system;
  Form1 form{system, machine};
  Machine() {
    machine.AddFolder(L"C:\\OUT");
    machine.AddFolder(L"C:\\データ");
    machine.AddDrive(L"d:", false);
    system.answerer = [](const test::ShownMessage&) { return forms::kIdOk; };
  }
};

}  // namespace

void Run(FuzzedDataProvider& in) {
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  Machine first;
  first.machine.AddFile(L"C:\\MORVEN\\MORVEN.INI", bytes);
  first.form.Touch();
  const SettingsRead read = ReadSettingsFile(first.form);
  Expect(read.outcome == SettingsReadOutcome::Applied || read.outcome == SettingsReadOutcome::FirstRun ||
             read.outcome == SettingsReadOutcome::FolderUnusable,
         "one of the three outcomes");
  Expect(first.machine.OpenFiles() == 0, "the file is closed after reading");
  if (read.outcome != SettingsReadOutcome::Applied) return;

  const test::SettingsControls applied = test::ReadControls(first.form);
  // Nothing applied breaks the rules: not even a double quote, which the record could not write.
  Expect(!SuffixRefused(applied.suffix), "an applied suffix passes the window's check");
  Expect(IsOutputFolder(applied.folder), "an applied folder is one the output rules take");
  WriteSettingsFile(first.form);
  Expect(first.system.Messages().empty(), "the applied settings save");
  Machine second;
  second.machine.AddFile(L"C:\\MORVEN\\MORVEN.INI", first.machine.Contents(L"C:\\MORVEN\\MORVEN.INI"));
  second.form.Touch();
  Expect(ReadSettingsFile(second.form).outcome == SettingsReadOutcome::Applied, "a saved file applies");
  Expect(test::ReadControls(second.form) == applied, "a saved file reads back the same");
}

}  // namespace morven::fuzz
