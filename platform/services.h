// The program's interface to the file and process services of the system. One implementation runs
// on Win32 (platform/win32/), another is the in-memory machine of the tests (tests/support/).
// Paths are Unicode; Win32 implements every operation with wide-character calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/file_access.h"
#include "platform/folders.h"
#include "platform/instance.h"

namespace morven::platform {

class Services : public core::SourceFiles, public Folders, public Instance {
 public:
  bool IsFolder(const std::wstring& path) final { return (Attributes(path) & core::kAttrDirectory) != 0; }

  // Command line: everything after the program's own name, as one text.
  virtual std::wstring CommandLineArguments() = 0;
  // Whether another instance of the program runs. When none does, the call claims the instance for
  // this process for good, so that a later start sees this one; while another holds it, each call
  // tries again.
  virtual bool OtherInstanceRunning() = 0;
  // Folder of the program's own file; it ends in a backslash only at a drive root ("C:\").
  virtual std::wstring ProgramFolder() = 0;
  // Text of an environment variable; empty when unset.
  virtual std::wstring Environment(const std::wstring& name) = 0;

  // Puts a copy of from at to. An existing file at to is replaced only once the whole copy is
  // written and flushed beside it, keeping its attributes; a failure never leaves a truncated
  // file at to. Throws Failure when to can't be written (read-only, locked, folder missing).
  virtual void CopyFile(const std::wstring& from, const std::wstring& to) = 0;
  // Throws Failure when the file is missing or still open.
  virtual void DeleteFile(const std::wstring& path) = 0;
  // Starts a program in a normal window with the focus and returns at once. Throws Failure when
  // it can't be started.
  virtual void StartProgram(const std::wstring& commandLine) = 0;
  // Ends the process at once: no handler runs, no window is unloaded, nothing is saved. A run
  // that a failure ended gives a code other than 0.
  [[noreturn]] virtual void Terminate(std::uint32_t exitCode = 0) = 0;

  // Code page 932 on every system: the program's texts and the modeller's files are Japanese.
  // A character the code page can't represent becomes "?".
  virtual std::string ToCodePage932(const std::wstring& text) = 0;
  virtual std::wstring FromCodePage932(const std::string& bytes) = 0;

  // The shell's "open" of a document or web address. Returns the ShellExecute result: greater
  // than 32 when the associated program was started.
  virtual std::int32_t ShellOpen(const std::wstring& target) = 0;
};

}  // namespace morven::platform
