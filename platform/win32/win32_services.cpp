// The Win32 file and process services. Each operation is one or a few wide-character calls; what
// is not obvious from the call is the Windows (and Wine) behaviour it works around, noted where
// it is handled.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

// windows.h maps these names to their W forms; the services name their own operations so.
#undef CopyFile
#undef DeleteFile

#include "platform/win32/win32_services.h"

#include <algorithm>
#include <cstddef>
#include <cwctype>
#include <functional>
#include <optional>
#include <utility>

#include "core/aligned_block.h"
#include "core/own_files.h"
#include "core/paths.h"
#include "platform/win32/fault_seam.h"
#include "platform/win32/system_function.h"
#include "platform/win32/win32_failure.h"

namespace morven::win32 {
namespace {

// One ReadFile or WriteFile moves at most this many bytes; a larger request is a loop (writes)
// or a short read (reads), which the callers handle.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;
constexpr std::size_t kCopyBlock = std::size_t{1} << 20;
constexpr DWORD kHiddenOrSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// core::kOwnFileMark, as the system spells it.
constexpr DWORD kOwnFileMark = FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN;
static_assert(kOwnFileMark == core::kOwnFileMark);
// A plain call refuses a folder path of MAX_PATH - 12 characters or more (room for an 8.3 name).
constexpr std::size_t kLongPath = MAX_PATH - 12;
// UNICODE_STRING: 65,534 bytes at most.
constexpr std::size_t kMaxSystemPath = 32767;

// FlushFileBuffers, which the tests fail through the seam as only a real disk does.
bool Flush(HANDLE file) { return !seam::Fails(seam::Call::FlushFileBuffers) && FlushFileBuffers(file) != 0; }

// Whose file a call is about: on a file of MORVEN's own an access denied is a moment's lock too,
// the one Windows gives while a deletion that another program holds up is pending.
enum class Whose { Users, Own };

// Another program (a virus scanner, a search indexer, a sync client) has the file open for a
// moment.
bool MomentsLock(DWORD error, Whose whose) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         (whose == Whose::Own && error == ERROR_ACCESS_DENIED);
}

// Tries attempt (true on success, the error left in GetLastError) again while it fails by a
// moment's lock, with pauses that grow to kMostPauseMs, for about kPatienceMs in all, as careful
// programs on Windows do. During the pauses pump runs (the window paints, Cancel is clicked).
// The last try's error stays in GetLastError.
constexpr DWORD kPatienceMs = 2000;
constexpr DWORD kFirstPauseMs = 10;
constexpr DWORD kMostPauseMs = 400;

class Patience {
 public:
  explicit Patience(const std::function<void()>& pump) : pump_(pump) {}

  template <class Attempt>
  bool operator()(Whose whose, Attempt&& attempt) const {
    const ULONGLONG deadline = GetTickCount64() + kPatienceMs;
    DWORD pause = kFirstPauseMs;
    for (;;) {
      if (attempt()) return true;
      const DWORD error = GetLastError();
      if (!MomentsLock(error, whose) || GetTickCount64() >= deadline) {
        SetLastError(error);
        return false;
      }
      Wait(pause);
      pause = std::min(pause * 2, kMostPauseMs);
      SetLastError(error);
    }
  }

 private:
  void Wait(DWORD ms) const {
    const ULONGLONG until = GetTickCount64() + ms;
    for (ULONGLONG now = GetTickCount64(); now < until; now = GetTickCount64()) {
      if (!pump_) {
        Sleep(static_cast<DWORD>(until - now));
        return;
      }
      if (MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(until - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE) ==
          WAIT_OBJECT_0) {
        pump_();
      }
    }
  }

  const std::function<void()>& pump_;
};

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  ~Handle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  HANDLE release() { return std::exchange(handle_, nullptr); }
  explicit operator bool() const { return handle_ != nullptr; }
  // Closes now; false (with the error in GetLastError) when the system refused.
  bool Close() {
    HANDLE handle = std::exchange(handle_, nullptr);
    return handle == nullptr || CloseHandle(handle) != FALSE;
  }

 private:
  HANDLE handle_ = nullptr;
};

class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  ~FindHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// No "insert a disk" box while a drive without a medium is asked about.
class QuietErrorMode {
 public:
  QuietErrorMode() { SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_); }
  QuietErrorMode(const QuietErrorMode&) = delete;
  QuietErrorMode& operator=(const QuietErrorMode&) = delete;
  ~QuietErrorMode() { SetThreadErrorMode(old_, nullptr); }

 private:
  DWORD old_ = 0;
};

HANDLE OpenForReading(const std::wstring& path, const Patience& patience) {
  const std::wstring name = LongPathForm(path);
  HANDLE handle = INVALID_HANDLE_VALUE;
  patience(Whose::Users, [&] {
    handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  return handle;
}

// Deletes a file of MORVEN's own, with patience.
bool DeleteOwnFile(const std::wstring& path, const Patience& patience) {
  const std::wstring name = LongPathForm(path);
  return patience(Whose::Own, [&] { return DeleteFileW(name.c_str()) != FALSE; });
}

std::size_t ReadSome(HANDLE handle, char* buffer, std::size_t size, const std::wstring& path) {
  DWORD got = 0;
  if (!ReadFile(handle, buffer, static_cast<DWORD>(std::min(size, kMaxTransfer)), &got, nullptr)) {
    ThrowLastError(L"read", path);
  }
  return got;
}

class FileSource final : public core::ByteSource {
 public:
  FileSource(HANDLE handle, std::wstring path) : handle_(handle), path_(std::move(path)) {}

  std::size_t Read(char* buffer, std::size_t size) override { return ReadSome(handle_.get(), buffer, size, path_); }

 private:
  Handle handle_;
  std::wstring path_;
};

// When it was last written and how long it is, as the handle sees the file.
struct Stamp {
  std::uint64_t size = 0;
  std::uint64_t written = 0;
  bool operator==(const Stamp&) const = default;
};

Stamp StampOf(HANDLE handle, const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) ThrowLastError(L"read file information", path);
  return {(std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
          (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime};
}

// The volume's serial number and the file's index on it: the same for every path that names the
// file (its short name, a hard link, a linked folder on the way).
core::FileIdentity IdentityOfHandle(HANDLE handle, const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) ThrowLastError(L"read file information", path);
  return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

class SourceHandle final : public core::SourceFile {
 public:
  SourceHandle(HANDLE handle, std::wstring path) : handle_(handle), path_(std::move(path)) {
    opened_ = StampOf(handle_.get(), path_);
  }

  std::size_t Read(char* buffer, std::size_t size) override { return ReadSome(handle_.get(), buffer, size, path_); }

  void Rewind() override {
    if (!SetFilePointerEx(handle_.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) ThrowLastError(L"read", path_);
  }

  bool Changed() override { return !(StampOf(handle_.get(), path_) == opened_); }

  core::FileIdentity Identity() override { return IdentityOfHandle(handle_.get(), path_); }

 private:
  Handle handle_;
  std::wstring path_;
  Stamp opened_;
};

void WriteAll(HANDLE handle, const char* data, std::size_t size, const std::wstring& path) {
  while (size > 0) {
    DWORD put = 0;
    if (!WriteFile(handle, data, static_cast<DWORD>(std::min(size, kMaxTransfer)), &put, nullptr)) {
      ThrowLastError(L"write", path);
    }
    if (put == 0) throw Failure(kErrorDiskFull, L"write", path);
    data += put;
    size -= put;
  }
}

class FileSink final : public core::ByteSink {
 public:
  // flush: Close puts the content on the disk first (a neighbour that is to replace a file).
  FileSink(HANDLE handle, std::wstring path, bool flush = false)
      : handle_(handle), path_(std::move(path)), flush_(flush) {}

  void Write(const char* data, std::size_t size) override { WriteAll(handle_.get(), data, size, path_); }

  // Nothing is buffered here: every Write went to WriteFile, so closing the handle is all.
  void Close() override {
    if (flush_ && !Flush(handle_.get())) ThrowLastError(L"flush", path_);
    if (!handle_.Close()) ThrowLastError(L"close", path_);
  }

 private:
  Handle handle_;
  std::wstring path_;
  bool flush_;
};

// Lookup errors that only say that nothing of that name is there.
bool MeansNoMatch(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_NO_MORE_FILES:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return true;
    default:
      return false;
  }
}

std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

// Whether target exists. What can't be replaced is refused before anything is written: a
// read-only file or a folder, and a file that another program holds without sharing writing and
// deletion, which the rename would need.
bool CheckReplaceable(const std::wstring& target, const wchar_t* operation, const Patience& patience) {
  const std::wstring path = LongPathForm(target);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) ThrowError(error, operation, target);  // folder missing, drive gone
    return false;
  }
  // Wine run as root would write and rename through a read-only file.
  if ((attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    throw Failure(kErrorAccessDenied, operation, target);
  }
  Handle probe;
  patience(Whose::Users, [&] {
    probe = Handle(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(probe);
  });
  if (!probe) ThrowLastError(operation, target);
  return true;
}

// The neighbour of target: a file created new in target's folder, so that the rename stays on one
// volume, under this process's name for it, marked as MORVEN's own. A name that anything holds
// (a stale file, a read-only one, a folder) is passed over. Its path, as target spells its
// folder, goes to name. Created new, so never through a link of that name.
Handle CreateNeighbourFile(const std::wstring& target, std::wstring& name, DWORD access = GENERIC_WRITE) {
  const std::size_t start = NameStart(target);
  for (unsigned attempt = 0;; ++attempt) {
    name = target.substr(0, start) + core::NeighbourName(GetCurrentProcessId(), attempt, target.substr(start));
    const std::wstring path = LongPathForm(name);
    Handle file(seam::Fails(seam::Call::CreateNewFile)
                    ? INVALID_HANDLE_VALUE
                    : CreateFileW(path.c_str(), access, 0, nullptr, CREATE_NEW,
                                  kOwnFileMark | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file) return file;
    const DWORD error = GetLastError();
    // A folder of that name refuses with access denied, not with "exists".
    const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                       GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!taken || attempt >= 99) ThrowError(error, L"create", name);
  }
}

// The one step of every replacement: the closed neighbour takes target's attributes and then its
// name, by one rename that replaces target. Windows keeps either file whole under its name at
// every instant of that call.
void PutInPlace(const std::wstring& neighbour, const std::wstring& target, const wchar_t* operation,
                const Patience& patience) {
  const std::wstring from = LongPathForm(neighbour);
  const std::wstring to = LongPathForm(target);
  DWORD flags = MOVEFILE_WRITE_THROUGH;
  DWORD carried = 0;
  const DWORD old = GetFileAttributesW(to.c_str());
  if (old != INVALID_FILE_ATTRIBUTES) {
    if ((old & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      throw Failure(kErrorAccessDenied, operation, target);
    }
    carried = old & (kHiddenOrSystem | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    flags |= MOVEFILE_REPLACE_EXISTING;
  }
  // The mark (both its bits) goes before the name: a target is never a file of MORVEN's own. A new
  // target is a plain file; an existing one keeps what it bore.
  if (seam::Fails(seam::Call::ClearMark) ||
      !patience(Whose::Own, [&] { return SetFileAttributesW(from.c_str(), carried | FILE_ATTRIBUTE_ARCHIVE) != FALSE; })) {
    ThrowLastError(operation, target);
  }
  if (!patience(Whose::Own, [&] { return MoveFileExW(from.c_str(), to.c_str(), flags) != FALSE; })) {
    ThrowLastError(operation, target);
  }
}

}  // namespace

std::wstring LongPathForm(const std::wstring& path) {
  // The system holds a path's length in 16 bits of bytes: a longer one is not refused but wraps
  // and names another file (C:\ and a million letters became a name at the root).
  const auto checked = [&path](std::wstring form) {
    if (form.size() > kMaxSystemPath) throw Failure(kErrorFilenameTooLong, L"name", path);
    return form;
  };
  if (path.size() < kLongPath || path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0) {
    return checked(path);
  }
  // The prefix turns off the name parsing, so the path is made full (and its slashes and dots
  // resolved) first.
  const std::wstring full = FullPath(checked(path));
  if (full.size() >= 2 && IsSeparator(full[0]) && IsSeparator(full[1])) return checked(L"\\\\?\\UNC\\" + full.substr(2));
  if (full.size() >= 3 && IsDriveLetter(full[0]) && full[1] == L':') return checked(L"\\\\?\\" + full);
  return checked(path);
}

std::wstring ProgramFolderOf(const std::wstring& modulePath) {
  const std::optional<std::wstring> folder = FolderInFront(modulePath);
  return folder ? FolderForm(*folder) : std::wstring();
}

std::uint32_t Win32Services::Attributes(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(LongPathForm(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) ThrowLastError(L"read attributes", path);
  return attributes;
}

std::wstring Win32Services::FirstMatch(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  FindHandle find(FindFirstFileExW(LongPathForm(path).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, 0));
  if (!find) {
    const DWORD error = GetLastError();
    if (MeansNoMatch(error)) return {};
    ThrowError(error, L"look up", path);
  }
  do {
    // cFileName is the stored long name, also when the path spelled it otherwise or by its alias.
    if ((data.dwFileAttributes & (kHiddenOrSystem | FILE_ATTRIBUTE_DIRECTORY)) == 0) return data.cFileName;
  } while (FindNextFileW(find.get(), &data));
  const DWORD error = GetLastError();
  if (error != ERROR_NO_MORE_FILES) ThrowError(error, L"look up", path);
  return {};
}

std::unique_ptr<core::ByteSource> Win32Services::OpenRead(const std::wstring& path) {
  HANDLE handle = OpenForReading(path, Patience(pump_));
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError(L"open for reading", path);
  // A pipe or a device is none of the files read here, and a pipe's read waits for as long as
  // its writer sends nothing.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    throw Failure(ERROR_BAD_FILE_TYPE, L"open for reading", path);
  }
  return std::make_unique<FileSource>(handle, path);
}

std::unique_ptr<core::ByteSink> Win32Services::OpenWrite(const std::wstring& path) {
  const std::wstring target = LongPathForm(path);
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  const DWORD existing = GetFileAttributesW(target.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    // Windows refuses a read-only file by itself; Wine run as root writes through it. Checked
    // here, the refusal is the same everywhere.
    if ((existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      throw Failure(kErrorAccessDenied, L"open for writing", path);
    }
    // CREATE_ALWAYS refuses a hidden or system file unless it is asked for the same attributes.
    if ((existing & kHiddenOrSystem) != 0) flags = existing & kHiddenOrSystem;
  }
  HANDLE handle = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              flags | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError(L"open for writing", path);
  return std::make_unique<FileSink>(handle, path);
}

std::unique_ptr<core::SourceFile> Win32Services::OpenSource(const std::wstring& path) {
  const std::wstring name = LongPathForm(path);
  HANDLE handle = INVALID_HANDLE_VALUE;
  // A program that holds it without sharing reading (a scanner's moment) is waited out.
  const Patience patience(pump_);
  patience(Whose::Users, [&] {
    handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
      // Held open for writing (a drawing program keeping its file): shared with that writer, whose
      // writes Changed then sees. Deletion is shared too, so that its save by rename goes through;
      // this handle keeps reading the version it opened.
      handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    }
    return handle != INVALID_HANDLE_VALUE;
  });
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError(L"open for reading", path);
  return std::make_unique<SourceHandle>(handle, path);
}

std::unique_ptr<core::ByteSink> Win32Services::CreateTemporary(const std::wstring& path) {
  const Patience patience(pump_);
  const std::wstring target = LongPathForm(path);
  const DWORD existing = GetFileAttributesW(target.c_str());
  // Windows refuses to replace a read-only file by itself; Wine run as root replaces it.
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    throw Failure(kErrorAccessDenied, L"create", path);
  }
  // Never through a link at that name (a planted one, to a file of the user's elsewhere): the
  // file is made new beside it under a name of MORVEN's own, then its handle renames it over
  // path, which replaces a link itself, dangling or not. Deleting or opening by the name reaches
  // what a link names, under Wine even with FILE_FLAG_OPEN_REPARSE_POINT. New, not emptied:
  // Wine creates over a file by truncating it, which ext4 writes out whole when it is closed. The
  // mark keeps the file in the cache on Windows.
  std::wstring own;
  Handle file = CreateNeighbourFile(path, own, GENERIC_WRITE | DELETE);
  const std::wstring full = FullPath(target);
  std::vector<std::byte> rename(sizeof(FILE_RENAME_INFO) + full.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(rename.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(full.size() * sizeof(wchar_t));
  std::copy(full.begin(), full.end(), info->FileName);
  // An old file at path that another program holds for a moment is waited for.
  if (!patience(Whose::Own, [&] {
        return SetFileInformationByHandle(file.get(), FileRenameInfo, info, static_cast<DWORD>(rename.size())) != FALSE;
      })) {
    const DWORD error = GetLastError();
    FILE_DISPOSITION_INFO remove{TRUE};
    SetFileInformationByHandle(file.get(), FileDispositionInfo, &remove, sizeof remove);
    ThrowError(error, L"create", path);
  }
  return std::make_unique<FileSink>(file.release(), path);
}

double Win32Services::Random() {
  // splitmix64; the top 53 bits give a double in [0, 1).
  std::uint64_t z = (randomState_ += 0x9E3779B97F4A7C15);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

std::wstring Win32Services::CommandLineArguments() { return ArgumentsOf(GetCommandLineW()); }

std::wstring Win32Services::ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) ThrowLastError(L"find the program file");
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // truncated: the buffer was too small
  }
  // A program started by a \\?\ path reports it so; its folder is named without the prefix.
  if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() > 6 && path[5] == L':') path.erase(0, 4);
  return ProgramFolderOf(path);
}

std::wstring Win32Services::CurrentFolder() {
  std::wstring folder;
  for (;;) {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) ThrowLastError(L"read the current folder");
    folder.assign(size, L'\0');
    const DWORD length = GetCurrentDirectoryW(size, folder.data());
    if (length == 0) ThrowLastError(L"read the current folder");
    if (length < size) {
      folder.resize(length);
      return FolderForm(folder);
    }
    // The folder changed between the two calls; ask again.
  }
}

std::wstring Win32Services::Environment(const std::wstring& name) {
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD length = GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return {};  // unset, or set to nothing
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);  // the size needed, the terminator included
  }
}

void Win32Services::CopyFile(const std::wstring& from, const std::wstring& to) {
  const wchar_t* const kCopy = L"copy";
  const Patience patience(pump_);
  const bool replacing = CheckReplaceable(to, kCopy, patience);

  Handle source(OpenForReading(from, patience));
  if (!source) ThrowLastError(kCopy, from);

  std::wstring neighbour;
  Handle output = CreateNeighbourFile(to, neighbour);
  // From here every failure removes the neighbour and leaves to as it was.
  // Patient without pumping: a handler's failure must not leave a destructor.
  struct RemoveOnFailure {
    Handle& output;
    const std::wstring& path;
    bool done = false;
    ~RemoveOnFailure() {
      if (done) return;
      output.Close();
      const std::function<void()> none;
      DeleteOwnFile(path, Patience(none));
    }
  } cleanup{output, neighbour};

  core::AlignedBlock block(kCopyBlock);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(source.get(), block.get(), static_cast<DWORD>(kCopyBlock), &got, nullptr)) {
      ThrowLastError(kCopy, from);
    }
    if (got == 0) break;
    WriteAll(output.get(), block.get(), got, to);
  }
  // Only a replacement is flushed: the file it replaces (the source itself, with an empty suffix)
  // would otherwise be lost with the new bytes on a crash. A new output risks nothing older.
  if (replacing && !Flush(output.get())) ThrowLastError(kCopy, to);
  if (!output.Close()) ThrowLastError(kCopy, to);
  source.Close();

  PutInPlace(neighbour, to, kCopy, patience);
  cleanup.done = true;
}

platform::Services::Neighbour Win32Services::CreateNeighbour(const std::wstring& target) {
  CheckReplaceable(target, L"create", Patience(pump_));
  Neighbour neighbour;
  Handle file = CreateNeighbourFile(target, neighbour.path);
  neighbour.sink = std::make_unique<FileSink>(file.release(), neighbour.path, true);
  return neighbour;
}

void Win32Services::ReplaceWith(const std::wstring& neighbour, const std::wstring& target) {
  PutInPlace(neighbour, target, L"replace", Patience(pump_));
}

std::vector<std::wstring> Win32Services::FileNames(const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  FindHandle find(FindFirstFileExW(LongPathForm(pattern).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, 0));
  if (!find) {
    const DWORD error = GetLastError();
    if (MeansNoMatch(error)) return names;
    ThrowError(error, L"look up", pattern);
  }
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(data.cFileName);
  } while (FindNextFileW(find.get(), &data));
  const DWORD error = GetLastError();
  if (error != ERROR_NO_MORE_FILES) ThrowError(error, L"look up", pattern);
  return names;
}

std::uint32_t Win32Services::ProcessId() { return GetCurrentProcessId(); }

bool Win32Services::ProcessRunning(std::uint32_t process) {
  if (process == GetCurrentProcessId()) return true;
  Handle handle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, process));
  // No such process: invalid parameter. Access denied: one runs that this user may not look at.
  if (!handle) return GetLastError() != ERROR_INVALID_PARAMETER;
  // A process that has ended lives on as an object while anyone holds a handle to it.
  return WaitForSingleObject(handle.get(), 0) == WAIT_TIMEOUT;
}

void Win32Services::CreateFolder(const std::wstring& path) {
  const std::wstring folder = LongPathForm(path);
  if (CreateDirectoryW(folder.c_str(), nullptr)) return;
  const DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return;
  }
  ThrowError(error, L"create folder", path);
}

void Win32Services::DeleteFile(const std::wstring& path) {
  if (!DeleteOwnFile(path, Patience(pump_))) ThrowLastError(L"delete", path);
}

std::wstring Win32Services::FullPath(const std::wstring& path) {
  if (path.empty()) return path;
  return win32::FullPath(path);
}

std::optional<core::FileIdentity> Win32Services::IdentityOf(const std::wstring& path) {
  // No access asked for: no share mode refuses it, whoever holds the file. Backup semantics open
  // a folder too.
  Handle handle(CreateFileW(LongPathForm(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    ThrowError(error, L"read file information", path);
  }
  return IdentityOfHandle(handle.get(), path);
}

void Win32Services::StartProgram(const std::wstring& program, const std::wstring& arguments) {
  // Named alone, CreateProcessW would look in the program's own folder and the current folder
  // (a folder of dropped files) before the Windows folder.
  std::wstring path = program;
  if (!FolderInFront(program)) {
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) ThrowLastError(L"start program", program);
    path = std::wstring(windows, length) + L"\\" + program;
  }
  const std::wstring commandLine = L"\"" + path + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  std::wstring line = commandLine;  // CreateProcessW may write into its command line
  if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    ThrowLastError(L"start program", commandLine);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

void Win32Services::Terminate(std::uint32_t exitCode) { ExitProcess(exitCode); }

std::vector<std::wstring> Win32Services::Drives() {
  std::vector<std::wstring> drives;
  const DWORD present = GetLogicalDrives();
  for (int letter = 0; letter < 26; ++letter) {
    if ((present & (DWORD{1} << letter)) != 0) drives.push_back({static_cast<wchar_t>(L'a' + letter), L':'});
  }
  return drives;
}

std::wstring Win32Services::DriveLabel(const std::wstring& drive) {
  const std::wstring root = DriveRoot(drive);
  if (root.empty()) return {};
  QuietErrorMode quiet;
  wchar_t label[MAX_PATH + 1] = {};
  if (!GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0)) return {};
  return label;
}

void Win32Services::CheckDrive(const std::wstring& drive) {
  const std::wstring root = DriveRoot(drive);
  if (root.empty()) throw Failure(kErrorInvalidDrive, L"check drive", drive);
  QuietErrorMode quiet;
  if (!GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0)) {
    ThrowLastError(L"check drive", drive);
  }
}

std::wstring Win32Services::FolderOfDrive(const std::wstring& drive) {
  std::wstring root = DriveRoot(drive);
  if (root.empty()) throw Failure(kErrorInvalidDrive, L"reach drive", drive);
  root[0] = static_cast<wchar_t>(std::towupper(root[0]));
  QuietErrorMode quiet;
  // "d:" alone is the drive's current folder (kept per drive in the environment); the call is
  // string work only, so whether that folder is still there is asked separately.
  std::wstring current = FullPath(DriveOf(root));
  if (!current.empty()) current[0] = static_cast<wchar_t>(std::towupper(current[0]));
  const DWORD attributes = GetFileAttributesW(LongPathForm(current).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return FolderForm(current);
  }
  if (GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES) ThrowLastError(L"reach drive", drive);
  return root;
}

std::vector<std::wstring> Win32Services::Subfolders(const std::wstring& folder) {
  const std::wstring pattern =
      LongPathForm(folder + (folder.empty() || IsSeparator(folder.back()) ? L"*" : L"\\*"));
  QuietErrorMode quiet;
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  FindHandle find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchLimitToDirectories,
                                   nullptr, 0));
  if (!find) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return names;  // an empty drive root has no . and ..
    ThrowError(error, L"read folder", folder);
  }
  do {
    const std::wstring name = data.cFileName;
    // The search limit is a hint that file systems may ignore; the attribute decides.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0) {
      continue;
    }
    if (name == L"." || name == L"..") continue;
    names.push_back(name);
  } while (FindNextFileW(find.get(), &data));
  const DWORD error = GetLastError();
  if (error != ERROR_NO_MORE_FILES) ThrowError(error, L"read folder", folder);

  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    const int order = CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                           static_cast<int>(b.size()), TRUE);
    // Names equal but for case exist only on case-sensitive folders; keep their order fixed.
    return order == CSTR_EQUAL ? a < b : order == CSTR_LESS_THAN;
  });
  return names;
}

std::string Win32Services::ToCodePage932(const std::wstring& text) {
  if (text.empty()) return {};
  // No best fit: a character the code page lacks becomes "?", not a look-alike such as e for é.
  const int length = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, "?", nullptr);
  if (length == 0) ThrowLastError(L"convert to code page 932");
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), bytes.data(), length,
                      "?", nullptr);
  return bytes;
}

std::wstring Win32Services::FromCodePage932(const std::string& bytes) {
  if (bytes.empty()) return {};
  const int length = MultiByteToWideChar(932, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (length == 0) ThrowLastError(L"convert from code page 932");
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(932, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
  return text;
}

namespace {

// The shell's "open" of file with parameters; the result as ShellExecute gives it.
std::int32_t ShellExecuteOpen(const std::wstring& file, const wchar_t* parameters) {
  // The wide form of the shell's "open": an ANSI call would read the target in the system's own
  // code page and lose a program folder with Japanese characters on any other system.
  const std::wstring directory;  // an empty text, not a null pointer
  // Some shell handlers are COM objects; the shell needs COM on the calling thread for them.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // Not imported: shell32's own imports would load at the start, before the DLL search is
  // restricted, and Wine takes them from the program's folder.
  using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
  static const auto shellExecute = SystemFunction<ShellExecuteFunction>(L"shell32.dll", "ShellExecuteW");
  HINSTANCE result = shellExecute == nullptr
                         ? reinterpret_cast<HINSTANCE>(SE_ERR_DLLNOTFOUND)
                         : shellExecute(GetDesktopWindow(), L"open", file.c_str(), parameters, directory.c_str(), SW_SHOW);
  if (SUCCEEDED(com)) CoUninitialize();
  return static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(result));
}

}  // namespace

std::int32_t Win32Services::ShellOpen(const std::wstring& target) { return ShellExecuteOpen(target, nullptr); }

std::int32_t Win32Services::OpenWithTextEditor(const std::wstring& path) {
  // By its full path in the system folder: a bare name would be looked for in the current folder
  // too, which may be a folder of dropped files.
  wchar_t system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return SE_ERR_FNF;
  const std::wstring parameters = L"\"" + path + L"\"";
  return ShellExecuteOpen(std::wstring(system, length) + L"\\notepad.exe", parameters.c_str());
}

}  // namespace morven::win32
