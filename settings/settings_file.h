// MORVEN.INI, the settings file in the program folder: a header line "[MORVEN]" and one record of
// eight items (version 2, the five options, the suffix, the output folder), CR LF after each line.
//
// The file is code page 932 whenever both texts fit it. A suffix or folder that the code page
// can't hold (José, a character outside Japanese) would come back as "?": such a file is written
// as UTF-8 behind a byte-order mark instead, and a file that starts with the mark is read as
// UTF-8. An older reader sees a wrong header there and starts as on a first run.
#pragma once

#include <string>

namespace morven {

class Form1;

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

// Applies MORVEN.INI to the form's controls as it reads it, through their setters, so that their
// handlers run as for a user's change; the file is closed on every outcome.
SettingsRead ReadSettingsFile(Form1& form);
// Writes the form's controls into MORVEN.INI; a failure is reported with the file's path. Returns
// whether the file was written.
bool WriteSettingsFile(Form1& form);

}  // namespace morven
