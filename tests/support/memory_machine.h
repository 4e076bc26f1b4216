// The in-memory machine: the file and process services of platform::Services over files, folders,
// drives and attributes that a test sets up, with faults that a test injects. Paths compare
// without regard to letter case, as on Windows, and keep the spelling they were created with.
//
// The faults follow the Win32 services and their share modes: a file open for writing can't be
// opened again; one open for reading can be read again but not written, replaced or deleted. A
// source (OpenSource) shares reading only, or, beside another program's writer
// (HoldOpenForWriting), reading, writing and deletion. Every file MORVEN makes of its own (a
// neighbour, the temporary file) is marked kOwnFileMark until it takes its target's name. A
// missing file fails with kErrorFileNotFound, a missing folder on its way with
// kErrorPathNotFound, an unready drive with kErrorNotReady. A copy is made in full before it
// replaces its target, so a failing copy changes nothing; a new target gets no attributes, an
// existing one keeps its own hidden and system bits. Set-up calls ignore every fault. Breaches of the stream contracts (a write after Close) fail the test.
//
// The machine runs one process at a time, which a test can kill after any number of operations
// and then follow by the next process, as a user starts MORVEN again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"

namespace morven::test {

// Thrown by Terminate(). Derives from nothing the program catches.
struct ProcessTerminated {};
// Thrown by the operation at which a killed process stopped, and by every operation after it
// (destructors while unwinding included) until the next process starts: none of them happens.
struct ProcessKilled {};

// The file operations that a test can make fail, as the Win32 services make them: a copy is an
// open of its source and of a new neighbour, a read, a write, a flush when it replaces a file, a
// close and one rename. A sink's Close is a flush and a close; CreateNeighbour is an open and
// ReplaceWith a rename.
enum class Operation { Open, Read, Write, Flush, Close, Rename, Delete };
inline constexpr Operation kAllOperations[] = {Operation::Open,  Operation::Read,   Operation::Write, Operation::Flush,
                                               Operation::Close, Operation::Rename, Operation::Delete};
const char* NameOf(Operation operation);

class MemoryMachine : public platform::Services {
 public:
  // A machine with the ready drive c: holding the folder C:\MORVEN, which is the program folder
  // and the current folder. No environment variables, an empty command line.
  MemoryMachine();
  ~MemoryMachine() override;

  // ---- set-up ----
  // Parent folders are created as needed, and a drive not yet added is added, ready.
  void AddFolder(const std::wstring& path, std::uint32_t attributes = 0);
  void AddFile(const std::wstring& path, const std::string& bytes, std::uint32_t attributes = 0);
  // A file of size bytes whose content fill(offset, buffer, count) generates on reading, so that
  // files of any size cost no memory.
  using Fill = std::function<void(std::uint64_t offset, char* buffer, std::size_t count)>;
  void AddGeneratedFile(const std::wstring& path, std::uint64_t size, Fill fill);
  // Writes to path keep only their size and the last 64 KiB (for copies of huge files); Contents
  // gives those bytes. A copy of such a file, or onto such a path, keeps only its tail too.
  void KeepOnlyTail(const std::wstring& path);
  // A second name for the file at target (a hard link, an 8.3 alias, the file seen through a
  // linked folder): both names open the same file, with one identity.
  void AddLink(const std::wstring& path, const std::wstring& target);
  void SetAttributes(const std::wstring& path, std::uint32_t attributes);
  // Making a file or a folder in folder fails with access denied, as where the user may not
  // write; what is there can still be written over.
  void DenyCreationIn(const std::wstring& folder);
  void Remove(const std::wstring& path);
  // A drive such as L"d:". An unready drive fails CheckDrive, and every path on it fails.
  void AddDrive(const std::wstring& drive, bool ready = true, const std::wstring& label = L"");
  void SetDriveReady(const std::wstring& drive, bool ready);
  // The folder that FolderOfDrive gives for drive (default: its root; for the current folder's
  // drive, the current folder).
  void SetFolderOfDrive(const std::wstring& drive, const std::wstring& folder);
  // Opening path for reading or writing, and deleting it, fail with a sharing violation.
  void Lock(const std::wstring& path, bool locked = true);
  // Another program opens path for writing, sharing reading and writing, as a drawing program
  // keeps its file: opening it sharing reading only is refused while the handle lives, and what
  // is written through it goes on at the file's end and moves its last-write time.
  std::unique_ptr<core::ByteSink> HoldOpenForWriting(const std::wstring& path);
  // Writes to path fail with a full disk once it holds bytes bytes. An empty path: every file.
  void FailWritesAfter(const std::wstring& path, std::uint64_t bytes);
  // The n-th operation of that kind from the machine's creation (1 the first) fails with error;
  // several faults can be armed at once.
  void FailOperation(Operation operation, std::uint64_t n, std::uint32_t error);
  // Another program's action, run before each file operation of the program (not before those
  // the action makes itself): it meets the program's files as they are between two operations.
  void BeforeEveryOperation(std::function<void()> action);
  // The process is killed after its operations-th operation (of any kind, counted from the
  // machine's creation as AllOperations counts): the next one throws ProcessKilled instead.
  void StopAfter(std::uint64_t operations);
  // The next process: a new process id, the killed (or ended) one no longer running.
  void StartNextProcess();
  // Whether a process of that id counts as running (this process's own always does).
  void SetProcessRunning(std::uint32_t process, bool running);
  // StartProgram fails.
  void FailStartProgram(bool fail = true);
  void SetEnvironment(const std::wstring& name, const std::wstring& value);
  void SetCommandLine(const std::wstring& arguments);
  void SetProgramFolder(const std::wstring& folder);
  void SetCurrentFolder(const std::wstring& folder);
  void SetOtherInstanceRunning(bool running);
  // What the running instance answers to HandOverDrop, one answer per call, in order. With none
  // left, the other instance has ended: the call gives NoInstance and the instance is free.
  void QueueDropAnswer(platform::DropAnswer answer);
  // The drops handed over so far, in order.
  const std::vector<std::vector<std::wstring>>& HandedOver() const;
  // The receiver that the program set, to play a later start handing a drop to this process;
  // empty when none was set.
  const platform::Instance::DropReceiver& Receiver() const;
  // Result that ShellOpen returns (default 42: success), and OpenWithTextEditor.
  void SetShellResult(std::int32_t result);
  void SetTextEditorResult(std::int32_t result);
  // The sequence Random() returns, repeated; default a fixed sequence in [0, 1).
  void SetRandomSequence(std::vector<double> values);

  // ---- inspection ----
  bool Exists(const std::wstring& path) const;
  // "" for a folder or a missing path; a generated file is generated whole.
  std::string Contents(const std::wstring& path) const;
  std::uint64_t SizeOf(const std::wstring& path) const;
  // Every file and folder, as "C:\A\B.DXF", sorted.
  std::vector<std::wstring> List() const;
  // How many operations of that kind were made (failed ones included), and of every kind.
  std::uint64_t Operations(Operation operation) const;
  std::uint64_t AllOperations() const;
  int OpenFiles() const;      // readers and writers not yet destroyed
  int MostOpenFiles() const;  // the most that were open at once
  const std::vector<std::wstring>& StartedPrograms() const;
  const std::vector<std::wstring>& ShellOpened() const;
  const std::vector<std::wstring>& OpenedWithTextEditor() const;
  int TerminateCalls() const;
  std::uint32_t ExitCode() const;  // of the last Terminate
  // Calls of DriveLabel and CheckDrive (FolderOfDrive's own check included): what reaches a
  // drive's volume on Win32.
  int VolumeQueries() const;

  // ---- platform::Services ----
  std::uint32_t Attributes(const std::wstring& path) override;
  std::wstring FirstMatch(const std::wstring& path) override;
  std::unique_ptr<core::ByteSource> OpenRead(const std::wstring& path) override;
  std::unique_ptr<core::ByteSink> OpenWrite(const std::wstring& path) override;
  std::unique_ptr<core::SourceFile> OpenSource(const std::wstring& path) override;
  std::unique_ptr<core::ByteSink> CreateTemporary(const std::wstring& path) override;
  double Random() override;
  std::wstring CommandLineArguments() override;
  bool OtherInstanceRunning() override;
  void ReceiveDrops(DropReceiver receiver) override;
  platform::DropAnswer HandOverDrop(const std::vector<std::wstring>& paths) override;
  std::wstring ProgramFolder() override;
  std::wstring CurrentFolder() override;
  std::wstring Environment(const std::wstring& name) override;
  void CopyFile(const std::wstring& from, const std::wstring& to) override;
  Neighbour CreateNeighbour(const std::wstring& target) override;
  void ReplaceWith(const std::wstring& neighbour, const std::wstring& target) override;
  std::vector<std::wstring> FileNames(const std::wstring& pattern) override;
  std::uint32_t ProcessId() override;
  bool ProcessRunning(std::uint32_t process) override;
  void CreateFolder(const std::wstring& path) override;
  void DeleteFile(const std::wstring& path) override;
  std::wstring FullPath(const std::wstring& path) override;
  std::optional<core::FileIdentity> IdentityOf(const std::wstring& path) override;
  // Records program, a blank and arguments.
  void StartProgram(const std::wstring& program, const std::wstring& arguments) override;
  [[noreturn]] void Terminate(std::uint32_t exitCode = 0) override;
  std::vector<std::wstring> Drives() override;
  std::wstring DriveLabel(const std::wstring& drive) override;
  void CheckDrive(const std::wstring& drive) override;
  std::wstring FolderOfDrive(const std::wstring& drive) override;
  std::vector<std::wstring> Subfolders(const std::wstring& folder) override;
  std::string ToCodePage932(const std::wstring& text) override;
  std::wstring FromCodePage932(const std::string& bytes) override;
  std::int32_t ShellOpen(const std::wstring& target) override;
  std::int32_t OpenWithTextEditor(const std::wstring& path) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morven::test
