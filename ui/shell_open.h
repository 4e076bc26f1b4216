// ShellOpen: opens a document or a web address with whatever program the desktop associates with
// it, for the settings window's Manual button and the About window's link.
#pragma once

#include <string>

#include "forms/forms.h"
#include "platform/files.h"
#include "platform/services.h"
#include "platform/shell.h"

namespace morven {

// What opening a document of the program's asks of the system: the shell, and the files, to tell
// a missing document.
struct DocumentServices {
  // Not explicit: a caller hands over the program's services as they are.
  DocumentServices(platform::Services& services) : shell(services), files(services) {}

  platform::Shell& shell;
  platform::Files& files;
};

// Asks the shell anew on every call and keeps nothing. Success is silent; when the shell fails
// (its result is 32 or less) one stop box says "実行に失敗しました。" followed by extra exactly
// as given (the caller puts in any line break it wants), under the application title. Nothing
// is raised to the caller, which carries on either way.
void ShellOpen(platform::Shell& shell, forms::WindowSystem& system, const std::wstring& target,
               const std::wstring& extra);

// A document of the program's own, the manual: opened as ShellOpen opens it, and where nothing is
// associated with its type (a Windows that has lost the link of .txt), with the system's text
// editor. When neither opens it, the stop box says "実行に失敗しました。", followed by missing only
// when the file is not there.
void OpenDocument(DocumentServices services, forms::WindowSystem& system, const std::wstring& path,
                  const std::wstring& missing);

}  // namespace morven
