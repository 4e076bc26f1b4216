// A start while another MORVEN runs: its drop goes to the running one, which converts it after the
// paths it has, or tells why it can't. Nothing a user drops is lost without a word.
//
// The running process answers while it pumps window events, on its one thread: the answer is
// final when it is given, so the start that handed the drop over can end at once.
#pragma once

#include <optional>

#include "batch/dropped_files.h"
#include "core/exit_code.h"
#include "forms/forms.h"
#include "platform/instance.h"

namespace morven {

// Hands this start's own drop over (collected by this start, whose limit question it was).
// Returns the exit code this start ends with, having told the user what became of the drop; none
// when the running instance ended before it took the drop and this process holds the instance
// now, to convert the drop itself.
std::optional<ExitCode> HandOverToRunningInstance(platform::Instance& instance, forms::WindowSystem& system,
                                                  const DroppedFileList& drop);

// The message of a drop refused because the settings window is open.
void ShowSettingsOpen(forms::WindowSystem& system);

}  // namespace morven
