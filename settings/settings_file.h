// MORVEN.INI, the settings file in the program folder: a header line "[MORVEN]" and one record of
// eight items (version 2, the five options, the suffix, the output folder), CR LF after each line.
//
// The file is code page 932 whenever both texts fit it. A suffix or folder that the code page
// can't hold (José, a character outside Japanese) would come back as "?": such a file is written
// as UTF-8 behind a byte-order mark instead, and a file that starts with the mark is read as
// UTF-8. An older reader sees a wrong header there and starts as on a first run.
#pragma once

#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/process.h"
#include "settings/settings_controls.h"

namespace morven {


enum class SettingsReadOutcome {
  Applied,         // every item read and applied, the folder list took the saved folder
  FirstRun,        // missing, unreadable, wrong or short file, or a suffix or folder that breaks the
                   // name rules (that one is not applied); what was applied stays applied
  FolderUnusable,  // every item read, but the saved folder is relative or the folder list refused it
};

struct SettingsRead {
  SettingsReadOutcome outcome = SettingsReadOutcome::FirstRun;
  std::wstring folder;  // for FolderUnusable: the folder text as the file holds it
};

// programFolder without one trailing backslash, then "\MORVEN.INI": "C:\" gives "C:\MORVEN.INI".
std::wstring SettingsFilePath(const std::wstring& programFolder);

// %APPDATA%\MORVEN, the user's settings folder, where a copy that can't write beside itself keeps
// its settings; nothing when APPDATA is unset or no full path.
std::optional<std::wstring> UserSettingsFolder(platform::Process& process);

// Whether the file at path begins as a settings file does, in either of its encodings.
bool IsSettingsFile(platform::Files& files, const std::wstring& path);

// Applies MORVEN.INI to the settings window's controls as it reads it, through their setters, so that their
// handlers run as for a user's change; the file is closed on every outcome. The file beside the
// program comes first; unless it applied whole, one in the user's folder, where there is one, is
// read after it and gives the outcome. The form's settingsHome records which. A file is read no
// further than 64 KiB: a longer one is a first run, however long it would go on.
SettingsRead ReadSettingsFile(const SettingsControls& form);
// Writes the form's controls into MORVEN.INI where settingsHome says: beside the program, and in
// the user's folder (made when missing) when writing beside the program is denied and no file
// there hides the new one. A failure is reported with the settings file's paths, and whether the
// folder refused writing; false then.
bool WriteSettingsFile(const SettingsControls& form);

}  // namespace morven
