// What the settings file (settings/settings_file.h) reads into and writes from: the controls of
// the settings window that hold the settings, and where a save puts them. The window hands them
// over itself (settings/form1.cpp), so that the settings file needs nothing else of it.
#pragma once

#include <cstddef>

#include "forms/forms.h"
#include "platform/services.h"

namespace morven {

class Form1;

// The number of options: the check boxes of Chk1, the integers of the settings file.
inline constexpr std::size_t kOptionCount = 5;

// Where a save puts MORVEN.INI.
enum class SettingsHome {
  ProgramFolderOrUser,  // beside the program; in the user's folder when that is denied
  ProgramFolder,        // beside the program only: the file there was applied, and comes first
  UserFolder,           // the user's folder: the file start-up read was there
};

struct SettingsControls {
  // Not explicit: a caller hands over the window as it is.
  SettingsControls(Form1& form);

  forms::ControlArray<forms::CheckBox>& Chk1;
  forms::TextBox& T2;
  forms::FolderList& Dir1;
  SettingsHome& settingsHome;
  forms::WindowSystem& system;
  platform::Services& services;
};

}  // namespace morven
