// What the settings file (settings/settings_file.h) reads into and writes from: the controls of
// the settings window that hold the settings, and where a save puts them. The window hands them
// over itself (settings/form1.cpp), so that the settings file needs nothing else of it.
#pragma once

#include <cstddef>

#include "forms/forms.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/process.h"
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

// What the settings file asks of the system: its files, where the program and the user keep it
// (the program folder, APPDATA) and the code page of its texts.
struct SettingsServices {
  // Not explicit: the window hands over the program's services as they are.
  SettingsServices(platform::Services& services) : files(services), process(services), codePage(services) {}

  platform::Files& files;
  platform::Process& process;
  platform::CodePage& codePage;
};

struct SettingsControls {
  // Not explicit: a caller hands over the window as it is.
  SettingsControls(Form1& form);

  forms::ControlArray<forms::CheckBox>& Chk1;
  forms::TextBox& T2;
  forms::FolderList& Dir1;
  SettingsHome& settingsHome;
  forms::WindowSystem& system;
  SettingsServices services;
};

}  // namespace morven
