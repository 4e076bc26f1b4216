// The program's interface to the file and process services of the system. One implementation runs
// on Win32 (platform/win32/), another is the in-memory machine of the tests (tests/support/).
// Paths are Unicode; Win32 implements every operation with wide-character calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/file_access.h"
#include "forms/folders.h"
#include "platform/instance.h"

namespace morven::platform {

class Services : public core::SourceFiles, public forms::Folders, public Instance {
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

  // Puts a copy of from at to, through a neighbour as below: at every instant to holds its old
  // content or the whole new one, under its own name, and keeps its attributes. A failure removes
  // the neighbour. Throws Failure when to can't be written (read-only, locked, folder missing)
  // before a byte is written.
  virtual void CopyFile(const std::wstring& from, const std::wstring& to) = 0;

  // A replacement in two steps that nothing can split: the new content is written to a neighbour
  // (a new file of this process's own in target's folder, named by core::NeighbourName; a name
  // that is taken, by any file or folder, is passed over), and ReplaceWith puts it in place.
  struct Neighbour {
    std::wstring path;
    std::unique_ptr<core::ByteSink> sink;  // its Close flushes the content to the disk
  };
  // Refuses, before anything is created, a target that can't be replaced: a read-only file or a
  // folder (access denied), one that another program holds (sharing violation), a missing folder.
  virtual Neighbour CreateNeighbour(const std::wstring& target) = 0;
  // Carries target's attributes over onto the closed neighbour, then renames it to target in one
  // step that replaces an existing target. Throws Failure, leaving both as they were.
  virtual void ReplaceWith(const std::wstring& neighbour, const std::wstring& target) = 0;
  // Names, without their folder, of every file (hidden and system ones too, no folders) that
  // matches pattern, a folder and a name with * and ?. Throws Failure when the folder can't be read.
  virtual std::vector<std::wstring> FileNames(const std::wstring& pattern) = 0;
  // This process's id, and whether a process of that id runs now.
  virtual std::uint32_t ProcessId() = 0;
  virtual bool ProcessRunning(std::uint32_t process) = 0;
  // Makes the folder, whose parent is there; one that is there already is fine. Throws Failure
  // when it can't be made, or a file holds its name.
  virtual void CreateFolder(const std::wstring& path) = 0;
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
  // Opens the file with the system's own text editor (Notepad), whatever its type is associated
  // with. Returns as ShellOpen does.
  virtual std::int32_t OpenWithTextEditor(const std::wstring& path) = 0;
};

}  // namespace morven::platform
