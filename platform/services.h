// Everything the program asks of the system, by role: files (platform/files.h, on the conversion
// core's core::SourceFiles), this process (process.h), the shell (shell.h), the code page
// (code_page.h), the folders of the drive and folder lists (forms/folders.h) and the instance
// (instance.h). A routine takes the roles it uses; the program's top is handed them all in one
// object. One implementation runs on Win32 (platform/win32/), another is the in-memory machine of
// the tests (tests/support/). Paths are Unicode; Win32 implements every operation with
// wide-character calls.
#pragma once

#include "core/file_access.h"
#include "forms/folders.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "platform/process.h"
#include "platform/shell.h"

namespace morven::platform {

class Services : public Files, public Process, public Shell, public CodePage, public forms::Folders, public Instance {
 public:
  // The folder lists ask what the file role's attributes tell.
  bool IsFolder(const std::wstring& path) final { return (Attributes(path) & core::kAttrDirectory) != 0; }
};

}  // namespace morven::platform
