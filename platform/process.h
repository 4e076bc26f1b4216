// The process role: this process as the system started it (its command line, its own folder,
// its environment), who it is among the running processes, and its end. The dropped paths, the
// settings file's places, the temporary folder and the clean-up of a killed run's files ask it.
#pragma once

#include <cstdint>
#include <string>

namespace morven::platform {

class Process {
 public:
  virtual ~Process() = default;
  // Command line: everything after the program's own name, as one text.
  virtual std::wstring CommandLineArguments() = 0;
  // Folder of the program's own file; it ends in a backslash only at a drive root ("C:\").
  virtual std::wstring ProgramFolder() = 0;
  // Text of an environment variable; empty when unset.
  virtual std::wstring Environment(const std::wstring& name) = 0;
  // This process's id, and whether a process of that id runs now.
  virtual std::uint32_t ProcessId() = 0;
  virtual bool ProcessRunning(std::uint32_t process) = 0;
  // Ends the process at once: no handler runs, no window is unloaded, nothing is saved. Called
  // by RunProgram alone, with the code of the process's outcome (core/exit_code.h).
  [[noreturn]] virtual void Terminate(std::uint32_t exitCode = 0) = 0;
};

}  // namespace morven::platform
