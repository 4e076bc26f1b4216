// The shell role: what the program hands to other programs, and returns at once: Explorer on the
// output folder after a run, the manual, the web page of the About window.
#pragma once

#include <cstdint>
#include <string>

namespace morven::platform {

class Shell {
 public:
  virtual ~Shell() = default;
  // Starts program (its file's full path; a bare name is the Windows folder's program of that
  // name, never looked for beside MORVEN or in the current folder) with arguments, in a normal
  // window with the focus, and returns at once. Throws Failure when it can't be started.
  virtual void StartProgram(const std::wstring& program, const std::wstring& arguments) = 0;
  // The shell's "open" of a document or web address. Returns the ShellExecute result: greater
  // than 32 when the associated program was started.
  virtual std::int32_t ShellOpen(const std::wstring& target) = 0;
  // Opens the file with the system's own text editor (Notepad), whatever its type is associated
  // with. Returns as ShellOpen does.
  virtual std::int32_t OpenWithTextEditor(const std::wstring& path) = 0;
};

}  // namespace morven::platform
