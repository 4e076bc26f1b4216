// What a killed run of MORVEN left in a folder, cleaned by the next run that writes there.
#pragma once

#include <string>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/services.h"

namespace morven {

// What cleaning asks of the system: the folder's files, and this process (its id, its folder and
// whether another process of an id runs).
struct LeftoverServices {
  // Not explicit: a caller hands over the program's services as they are.
  LeftoverServices(platform::Services& services) : files(services), process(services) {}

  platform::Files& files;
  platform::Process& process;
};

// In folder, for each file of MORVEN's name shape (core::ParseOwnName) whose process no longer runs
// (one of this process's id counts as such, as this is called before the process writes in
// folder): a neighbour that bears the mark (the hidden bit of core::kOwnFileMark) is removed, an
// unmarked one is the user's and stays. In the program folder alone, a settings file kept by an
// earlier version goes back to MORVEN.INI when that is missing, and stays when it is there. Any
// other kept old file stays, as its target is unknown. Never fails: what can't be done is left
// as it is.
void CleanLeftovers(LeftoverServices services, const std::wstring& folder);

}  // namespace morven
