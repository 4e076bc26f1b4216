#include "batch/leftovers.h"

#include <optional>

#include "core/failure.h"
#include "core/own_files.h"
#include "core/paths.h"
#include "settings/settings_file.h"

namespace morven {

void CleanLeftovers(LeftoverServices services, const std::wstring& folder) {
  platform::Files& files = services.files;
  platform::Process& process = services.process;
  const std::wstring prefix = TrimTrailingBackslash(folder) + L"\\";
  std::vector<std::wstring> names;
  if (!CarryOn([&] { names = files.FileNames(prefix + L"~morven*"); })) return;
  const std::uint32_t self = process.ProcessId();
  bool programFolder = false;
  CarryOn([&] {
    programFolder = SamePath(TrimTrailingBackslash(process.ProgramFolder()), TrimTrailingBackslash(folder));
  });
  for (const std::wstring& name : names) {
    const std::optional<core::OwnFile> own = core::ParseOwnName(name);
    if (!own) continue;
    const std::wstring path = prefix + name;
    CarryOn([&] {
      // This process has written nothing here yet: a name of its own id is a dead process's whose
      // id came round again.
      if (own->process != self && process.ProcessRunning(own->process)) return;
      // A name alone is no proof: a user may name a file so. Only MORVEN's own bear the mark, and
      // its hidden bit is the one tested: Wine, where a killed run leaves neighbours as much,
      // keeps that bit of a file's attributes and drops the temporary one.
      if (own->kind == core::OwnFile::Kind::Neighbour) {
        if (core::BearsOwnMark(files.Attributes(path))) files.DeleteFile(path);
        return;
      }
      // Earlier versions moved the old settings file aside under this name while they saved,
      // in the program folder, unmarked: put back where the settings are missing, else kept.
      if (!programFolder || !IsSettingsFile(files, path)) return;
      const std::wstring settings = SettingsFilePath(folder);
      if (!CarryOn([&] { files.Attributes(settings); })) files.ReplaceWith(path, settings);
    });
  }
}

}  // namespace morven
