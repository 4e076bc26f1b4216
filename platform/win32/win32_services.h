// Every role of platform::Services on the Win32 API. Every path goes through the wide-character
// calls, so any path that Windows can name works, long ones included.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/services.h"

namespace morven::win32 {

// The name whose mutex marks a running instance, one per logon session.
inline constexpr wchar_t kInstanceName[] = L"Local\\MORVEN.SingleInstance";
inline constexpr wchar_t kInstanceClass[] = L"MORVEN_Instance";
inline constexpr unsigned kHandOverWaitMs = 5000;
inline constexpr unsigned kAnswerWaitMs = 60000;

class Win32Services final : public platform::Services {
 public:
  // instanceName: the mutex name of the instance test; tests give one of their own.
  explicit Win32Services(std::wstring instanceName = kInstanceName) : instanceName_(std::move(instanceName)) {}

  // A file call that meets a moment's lock (a sharing violation; on MORVEN's own files an access
  // denied, as while a deletion is pending) tries again for about two seconds, with growing
  // pauses, before it fails; pump runs during the pauses, so that the windows keep painting and
  // Cancel keeps working. Without one the pauses only sleep.
  void PumpWhileWaiting(std::function<void()> pump) { pump_ = std::move(pump); }

  std::uint32_t Attributes(const std::wstring& path) override;
  std::wstring FirstMatch(const std::wstring& path) override;
  // Shares reading only, so a file that another program writes is refused (sharing violation).
  std::unique_ptr<core::ByteSource> OpenRead(const std::wstring& path) override;
  // Shares nothing while open. A read-only file is refused (access denied); a hidden or system
  // file is emptied and keeps those attributes.
  std::unique_ptr<core::ByteSink> OpenWrite(const std::wstring& path) override;
  // Shares reading only; a file that another program holds open for writing (sharing reading) is
  // opened sharing writing and deletion with it instead. Changed compares the size and the
  // last-write time that the handle reports.
  std::unique_ptr<core::SourceFile> OpenSource(const std::wstring& path) override;
  // A read-only file or a folder of that name is refused (access denied), one held open by
  // another program too (access denied: the rename that replaces it is refused). Made under a
  // name of MORVEN's own and renamed by its handle, so that a link at that name is replaced,
  // never followed. Shares nothing while open.
  std::unique_ptr<core::ByteSink> CreateTemporary(const std::wstring& path) override;
  // A fixed sequence: the state starts at the same value in every run.
  double Random() override;

  std::wstring CommandLineArguments() override;
  // The instance (win32_instance.cpp): a named mutex, and a message-only window of the class
  // kInstanceClass titled with the mutex's name that receives the drops (WM_COPYDATA). The window
  // is made before the mutex is claimed, so the holder of the mutex can always be reached; a
  // window whose process does not hold it answers nothing. A claim lasts as long as the process,
  // for every services object with that name.
  bool OtherInstanceRunning() override;
  void ReceiveDrops(DropReceiver receiver) override;
  // Tries each window of the class and name in other processes, waiting up to kHandOverWaitMs
  // while the mutex is held but no window takes the drop; the holder may take up to
  // kAnswerWaitMs to answer (it answers while it pumps). Lets the holder take the foreground.
  platform::DropAnswer HandOverDrop(const std::vector<std::wstring>& paths) override;
  std::wstring ProgramFolder() override;
  std::wstring CurrentFolder() override;
  std::wstring Environment(const std::wstring& name) override;

  // The copy goes to a neighbour, is flushed when it replaces something, takes the old file's
  // hidden, system and not-indexed bits and is renamed over to (MoveFileExW). The old file's ACL,
  // streams and creation time are not carried over: the new file gets its folder's.
  void CopyFile(const std::wstring& from, const std::wstring& to) override;
  Neighbour CreateNeighbour(const std::wstring& target) override;
  void ReplaceWith(const std::wstring& neighbour, const std::wstring& target) override;
  std::vector<std::wstring> FileNames(const std::wstring& pattern) override;
  std::uint32_t ProcessId() override;
  // OpenProcess: a process this user may not query counts as running.
  bool ProcessRunning(std::uint32_t process) override;
  void CreateFolder(const std::wstring& path) override;
  void DeleteFile(const std::wstring& path) override;
  // GetFullPathNameW.
  std::wstring FullPath(const std::wstring& path) override;
  // GetFileInformationByHandle's volume serial number and file index.
  std::optional<core::FileIdentity> IdentityOf(const std::wstring& path) override;
  // By that full path (lpApplicationName), quoted in the command line.
  void StartProgram(const std::wstring& program, const std::wstring& arguments) override;
  [[noreturn]] void Terminate(std::uint32_t exitCode = 0) override;

  std::vector<std::wstring> Drives() override;
  std::wstring DriveLabel(const std::wstring& drive) override;
  void CheckDrive(const std::wstring& drive) override;
  // Upper-case drive letter, as Windows spells the current folder ("C:\DATA", "D:\").
  std::wstring FolderOfDrive(const std::wstring& drive) override;
  // Hidden folders are left out; system folders without the hidden bit (customised shell
  // folders) are shown, as Explorer shows them.
  std::vector<std::wstring> Subfolders(const std::wstring& folder) override;

  std::string ToCodePage932(const std::wstring& text) override;
  std::wstring FromCodePage932(const std::string& bytes) override;
  std::int32_t ShellOpen(const std::wstring& target) override;
  std::int32_t OpenWithTextEditor(const std::wstring& path) override;

 private:
  std::wstring instanceName_;
  std::function<void()> pump_;
  std::uint64_t randomState_ = 0x4D4F5256454E2121;
};

// The folder of a program file's full path; it ends in a backslash only at a drive root.
std::wstring ProgramFolderOf(const std::wstring& modulePath);

// path as the file calls accept it whatever its length: a path that a plain call would refuse
// for its length becomes a full path with the \\?\ (or \\?\UNC\) prefix; others stay as given.
// Throws Failure (kErrorFilenameTooLong) for a path longer than the system can name.
std::wstring LongPathForm(const std::wstring& path);

}  // namespace morven::win32
