/*
 * Starts the program under test as a child process, drives its windows from outside and prepares
 * and reads back the files it works on. A test writes its inputs into a scratch folder, starts a
 * Child there, waits for a window or message box of that process, answers it, and then takes the
 * exit code and the bytes on disk. Windows are found by process id and polled for, with a deadline
 * on each wait. Most failures end in a HarnessError whose text names the operation and the path or
 * window, while clean-up and plain attribute queries stay silent.
 */
#include "tests/e2e/harness.h"

#include <algorithm>
#include <atomic>
#include <cwctype>

namespace morven::e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::wstring LastErrorText(const std::wstring& operation, const std::wstring& path) {
  // Read before the text is built, since a later system call could replace the thread's last
  // error.
  DWORD error = GetLastError();
  return operation + L" failed (error " + std::to_wstring(error) + L"): " + path;
}

// Call it straight after the system call that failed, with nothing between that could set another
// error. The text reads like "opening failed (error 2): " and the path.
[[noreturn]] void Fail(const std::wstring& operation, const std::wstring& path = {}) {
  throw HarnessError(LastErrorText(operation, path));
}

// Closes its handle when the scope ends, also when Fail throws halfway through a read or write.
// Both failure values are skipped because Win32 calls differ in which one they return. Don't copy
// one: both copies would close the same handle.
struct Handle {
  HANDLE value;
  ~Handle() {
    if (value != INVALID_HANDLE_VALUE && value != nullptr) CloseHandle(value);
  }
};

// Compares without regard to case, for environment names and window classes. The sizes must be
// compared first, because std::equal reads as many characters from b as a has.
bool SameName(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towupper(x) == std::towupper(y);
         });
}

// Callbacks are plain functions: an i686 lambda does not convert to a CALLBACK pointer.
struct TopCollect {
  DWORD id;
  std::vector<WindowInfo>* windows;
};

// Runs once for each top-level window on the desktop, whichever process owns it, so the owner is
// checked before anything is recorded. Titles over 511 characters are cut.
BOOL CALLBACK CollectTop(HWND hwnd, LPARAM param) {
  auto* collect = reinterpret_cast<TopCollect*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  if (owner == collect->id) {
    WindowInfo info;
    info.hwnd = hwnd;
    info.className = ClassOf(hwnd);
    wchar_t title[512] = {};
    // Internal text only: never waits for the window's thread.
    InternalGetWindowText(hwnd, title, 512);
    info.text = title;
    info.visible = IsWindowVisible(hwnd) != FALSE;
    collect->windows->push_back(std::move(info));
  }
  // TRUE keeps the enumeration going; FALSE would end it and lose the windows that follow.
  return TRUE;
}

struct ChildCollect {
  HWND parent;
  std::vector<ChildControl>* controls;
};

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM param) {
  auto* collect = reinterpret_cast<ChildCollect*>(param);
  if (GetParent(hwnd) != collect->parent) return TRUE;  // grandchildren come too; skip them
  ChildControl control;
  control.hwnd = hwnd;
  control.className = ClassOf(hwnd);
  control.id = GetDlgCtrlID(hwnd);
  // The low bits hold the kind of button or static, which WaitForMessageBox tests later.
  control.style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  control.visible = IsWindowVisible(hwnd) != FALSE;
  control.enabled = IsWindowEnabled(hwnd) != FALSE;
  GetWindowRect(hwnd, &control.bounds);
  // GetWindowRect gives screen coordinates. Mapping the rectangle as two points makes them
  // relative to the parent's client area, so At can compare them wherever the window stands on the
  // screen.
  MapWindowPoints(nullptr, collect->parent, reinterpret_cast<POINT*>(&control.bounds), 2);
  collect->controls->push_back(std::move(control));
  return TRUE;
}

// The text static of a message box has the id 0xFFFF (as a 16-bit control id).
constexpr int kBoxTextId = 0xFFFF;

}  // namespace

// Deletes as much as it can and reports nothing, so it suits a destructor and a path that doesn't
// exist. A caller that needs the folder gone must check that itself, as the ScratchFolder
// constructor does by creating it anew.
void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      // Without this the recursion would enter the same folder again and also climb into its
      // parent.
      if (name == L"." || name == L"..") continue;
      std::wstring full = path + L"\\" + name;
      // A read-only file can't be deleted, and tests do set that attribute, so it is cleared
      // first.
      SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(full);
      } else {
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(search, &found));
    // Closed before the folder is removed, because an open search keeps the folder in use.
    FindClose(search);
  }
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(path.c_str());
}


// The base class takes narrow text only, so what() holds UTF-8.
HarnessError::HarnessError(const std::wstring& what) : std::runtime_error(Utf8(what)) {}

std::string Utf8(std::wstring_view text) {
  // The conversion treats a length of 0 as an error, so empty text is answered here. Otherwise it
  // is called twice: once without a buffer for the size, then to fill the string. The explicit
  // length keeps a terminator out of the count.
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

// Gives the bytes for text that goes into the settings file. "(修正)" becomes 6 bytes: one for each
// bracket and two for each kanji. A character the code page lacks is replaced, not reported; Fail
// is reached only when the conversion itself gives no size.
std::string CodePage932(std::wstring_view text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(932, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  if (size <= 0) Fail(L"encoding in code page 932", std::wstring(text));
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(932, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

// --- Files -------------------------------------------------------------------------------------

void WriteBytes(const std::wstring& path, std::string_view bytes) {
  // Replaces the content of an existing file. The share mode 0 keeps others from opening it until
  // the handle closes at the end of the function.
  Handle file{CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.value == INVALID_HANDLE_VALUE) Fail(L"creating", path);
  while (!bytes.empty()) {
    // At most 16 MiB a call, so the size fits a DWORD however long the text is: 40 MiB goes out as
    // 16, 16 and 8.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 24));
    DWORD written = 0;
    // A call that succeeds but writes nothing counts as a failure, since the loop would otherwise
    // never end.
    if (!WriteFile(file.value, bytes.data(), chunk, &written, nullptr) || written == 0) Fail(L"writing", path);
    bytes.remove_prefix(written);
  }
}

std::string ReadBytes(const std::wstring& path) {
  // Sharing for writing lets the read succeed while another process still has the file open for
  // writing, provided that process shares reading.
  Handle file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.value == INVALID_HANDLE_VALUE) Fail(L"opening", path);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.value, &size)) Fail(L"reading the size of", path);
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 24));
    DWORD got = 0;
    if (!ReadFile(file.value, bytes.data() + done, chunk, &got, nullptr)) Fail(L"reading", path);
    // The file may have shrunk since its size was taken. The loop then stops early and the resize
    // below drops the unread zero bytes.
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

// True for folders as well as files. A query that fails for another reason, such as denied access,
// also counts as absent.
bool Exists(const std::wstring& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

DWORD Attributes(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

FILETIME WriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    throw HarnessError(L"no attributes of " + path);
  }
  return data.ftLastWriteTime;
}

// Sets the whole attribute set and doesn't add to it: FILE_ATTRIBUTE_READONLY drops the others,
// and FILE_ATTRIBUTE_NORMAL clears them.
void SetAttributes(const std::wstring& path, DWORD attributes) {
  if (!SetFileAttributesW(path.c_str(), attributes)) Fail(L"setting the attributes of", path);
}

// The parent must exist, and a folder that is already there is a failure too.
void MakeFolder(const std::wstring& path) {
  if (!CreateDirectoryW(path.c_str(), nullptr)) Fail(L"creating the folder", path);
}

// The target is the full path of the new file, not a folder. TRUE makes the copy fail when that
// file exists, so nothing is overwritten unnoticed.
void CopyInto(const std::wstring& from, const std::wstring& to) {
  if (!CopyFileW(from.c_str(), to.c_str(), TRUE)) Fail(L"copying " + from + L" to", to);
}

// Takes one level only: files with their full bytes, subfolders by name. Unlike RemoveTree it
// throws when the folder can't be listed, so a missing folder isn't mistaken for an empty one.
FolderContents ReadFolder(const std::wstring& folder) {
  FolderContents contents;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) Fail(L"listing", folder);
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      contents.folders.insert(name);
    } else {
      contents.files.emplace(name, ReadBytes(folder + L"\\" + name));
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return contents;
}

ScratchFolder::ScratchFolder() {
  // Shared by all scratch folders of the process, so two that live at once get different names. In
  // process 52 the first one ends in "morven-e2e-52-1".
  static std::atomic<unsigned> serial{0};
  wchar_t temp[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0) Fail(L"reading the temporary folder");
  std::wstring base(temp, length);
  if (!base.empty() && base.back() == L'\\') base.pop_back();
  // Wine reuses process ids: a folder an earlier run left (killed, or holding what RemoveTree
  // can't remove) is removed, or passed over for the next serial.
  for (unsigned attempt = 0;; ++attempt) {
    path_ = base + L"\\morven-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
    RemoveTree(path_);
    // Success here proves that the folder is new and so empty, whatever RemoveTree managed to
    // delete. If the name is still taken, the next round tries a higher serial.
    if (CreateDirectoryW(path_.c_str(), nullptr)) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS || attempt >= 100) Fail(L"creating the folder", path_);
  }
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

// Turns "/home/x" into "Z:\home\x", as Wine by default shows the Unix root as drive Z:. A path
// that doesn't begin with a slash comes back unchanged.
std::wstring WindowsPath(const std::wstring& path) {
  if (path.empty() || path.front() != L'/') return path;
  std::wstring windows = L"Z:" + path;
  std::replace(windows.begin(), windows.end(), L'/', L'\\');
  return windows;
}

// --- The child process -------------------------------------------------------------------------

Child::Child(const std::wstring& program, const std::wstring& arguments, const std::wstring& folder,
             const std::map<std::wstring, std::wstring>& overrides) {
  // The block is a run of "name=value" entries, each closed by a zero, with one more zero at the
  // end. The parent's entries are copied except those an override names, compared without case
  // because Windows treats Temp and TEMP as one variable. The overrides are then appended.
  std::wstring environment;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
      std::wstring_view text(entry);
      std::size_t equals = text.find(L'=', 1);  // "=C:=C:\..." entries begin with '='
      std::wstring_view name = text.substr(0, equals);
      bool replaced = std::any_of(overrides.begin(), overrides.end(),
                                  [&](const auto& item) { return SameName(item.first, name); });
      if (!replaced) environment.append(text).push_back(L'\0');
    }
    FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : overrides) environment.append(name + L"=" + value).push_back(L'\0');
  environment.push_back(L'\0');

  // The quotes keep a program path with spaces in one piece. The arguments are added as they are,
  // so the caller must quote its own paths.
  std::wstring commandLine = L"\"" + program + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // Wine now and then refuses a start that comes while another process is starting, with
  // ERROR_INTERNAL_ERROR; a moment later the same start goes through.
  for (int attempt = 0;; ++attempt) {
    // CreateProcessW may write into the command line, hence the modifiable buffer. Without
    // CREATE_UNICODE_ENVIRONMENT the wide block would be read as narrow text.
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                       environment.data(), folder.c_str(), &startup, &info)) {
      break;
    }
    // Gives up after five starts with four pauses, about 80 ms in all. Other errors fail at once.
    if (GetLastError() != ERROR_INTERNAL_ERROR || attempt >= 4) Fail(L"starting", commandLine);
    Sleep(20);
  }
  CloseHandle(info.hThread);
  // Kept open until the destructor, since the exit code can be read after the process ends only
  // through an open handle.
  process_ = info.hProcess;
  id_ = info.dwProcessId;
}

// A test that fails early leaves its child running. TerminateProcess returns before the process is
// gone, so the wait gives it up to 10 seconds to let go of its files before a scratch folder is
// removed.
Child::~Child() {
  if (Running()) {
    TerminateProcess(process_, 99);
    WaitForSingleObject(process_, 10000);
  }
  CloseHandle(process_);
}

bool Child::Running() const { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

// Meaningful only once the process has ended; before that the system reports STILL_ACTIVE (259).
DWORD Child::ExitCode() const {
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return code;
}

// On a timeout the error lists the child's windows, which often shows the unexpected box that
// holds it up.
DWORD Child::WaitForExit(std::chrono::milliseconds timeout) const {
  if (WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
    throw HarnessError(L"the process did not end within " + std::to_wstring(timeout.count()) +
                       L" ms; its windows: " + Describe(TopWindows(id_)));
  }
  return ExitCode();
}

// --- Windows -----------------------------------------------------------------------------------

std::vector<WindowInfo> TopWindows(DWORD id) {
  std::vector<WindowInfo> windows;
  TopCollect collect{id, &windows};
  // EnumWindows returns only after the last callback, so the pointers to locals in collect stay
  // valid throughout.
  EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&collect));
  return windows;
}

std::wstring Describe(const std::vector<WindowInfo>& windows) {
  std::wstring text;
  for (const WindowInfo& window : windows) {
    if (!text.empty()) text += L", ";
    text += window.className + L" \"" + window.text + L"\"" + (window.visible ? L"" : L" (hidden)");
  }
  return text.empty() ? L"none" : text;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  return name;
}

// Sends a message but waits only for the given time, so a hung child fails the test and doesn't
// block it. The answer comes back through result, because the return value tells only whether
// there was one; an answer of 0 is therefore not an error.
LRESULT Ask(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
            std::chrono::milliseconds timeout) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_NORMAL,
                           static_cast<UINT>(timeout.count()), &result)) {
    throw HarnessError(L"window " + ClassOf(hwnd) + L" did not answer message " +
                       std::to_wstring(message) + L" within " + std::to_wstring(timeout.count()) +
                       L" ms");
  }
  return static_cast<LRESULT>(result);
}

std::wstring TextOf(HWND hwnd, std::chrono::milliseconds timeout) {
  // One message, so a text that changes meanwhile is never read half old, half new.
  std::wstring text(4096, L'\0');
  auto got = static_cast<std::size_t>(Ask(hwnd, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                          reinterpret_cast<LPARAM>(text.data()), timeout));
  // Cuts the buffer to the length received, at most 4095 characters because one place is for the
  // terminator. Longer text is lost without notice.
  text.resize(std::min(got, text.size() - 1));
  return text;
}

// Returns the first visible window whose class matches exactly, case included. The windows are
// looked at before the deadline is, so even a timeout of zero gets one look.
HWND WaitForWindow(const Child& child, const std::wstring& className,
                   std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    bool ended = !child.Running();  // read before the windows, so none shown last is missed
    std::vector<WindowInfo> windows = TopWindows(child.Id());
    for (const WindowInfo& window : windows) {
      if (window.visible && window.className == className) return window.hwnd;
    }
    if (ended) {
      // A process that ends at once may have met another instance (of any test run in the same
      // Wine server).
      throw HarnessError(L"the process ended (exit code " + std::to_wstring(child.ExitCode()) +
                         L") while a window " + className + L" was awaited");
    }
    if (Clock::now() > deadline) {
      throw HarnessError(L"no window " + className + L" after " + std::to_wstring(timeout.count()) +
                         L" ms; the process has: " + Describe(windows));
    }
    Sleep(kPollMs);
  }
}

// Waits for the window to be destroyed; one that is only hidden still counts as there.
void WaitUntilGone(HWND hwnd, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (IsWindow(hwnd)) {
    if (Clock::now() > deadline) {
      throw HarnessError(L"window " + ClassOf(hwnd) + L" still there after " +
                         std::to_wstring(timeout.count()) + L" ms");
    }
    Sleep(kPollMs);
  }
}

// Asks done at least once and again after each pause, so it must be cheap and harmless to repeat.
// The deadline is checked only between calls: a done that blocks isn't cut short.
void Until(const std::function<bool()>& done, const std::wstring& what, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > deadline) throw HarnessError(L"waited in vain for " + what);
    Sleep(kPollMs);
  }
}

// GetFocus sees only the caller's own thread, so the focus is read from the thread that owns the
// window. Null means that nothing there has the focus or that the query failed.
HWND FocusOf(HWND window) {
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &gui) ? gui.hwndFocus : nullptr;
}

// The caption must match in full, with the & of an access key. Check boxes and option buttons have
// the class Button too, so they are found as well.
HWND ButtonOf(HWND form, const std::wstring& caption) {
  for (const ChildControl& control : ChildControls(form)) {
    if (_wcsicmp(control.className.c_str(), L"Button") == 0 && TextOf(control.hwnd) == caption) return control.hwnd;
  }
  throw HarnessError(L"no button " + caption + L" in " + ClassOf(form));
}

// A twip is 1/1440 inch, so at 96 dpi 15 twips make a pixel. MulDiv rounds to the nearest: 100
// twips give 7 pixels, and Twips turns those into 105, so a round trip isn't exact.
int Pixels(int twips, UINT dpi) { return MulDiv(twips, static_cast<int>(dpi), 1440); }
int Twips(int pixels, UINT dpi) { return MulDiv(pixels, 1440, static_cast<int>(dpi)); }

RECT PixelRect(int left, int top, int width, int height, UINT dpi) {
  // Converts the edges, not the width, so neighbours that share an edge in twips share it in
  // pixels. At 96 dpi, left 100 and width 100 give the edges 7 and 13: 6 pixels wide, although
  // Pixels(100) is 7.
  return RECT{Pixels(left, dpi), Pixels(top, dpi), Pixels(left + width, dpi), Pixels(top + height, dpi)};
}

std::string Show(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

// Finds a control by its top left corner, given in twips and compared exactly after rounding to
// pixels. The result points into controls, so it holds only while that vector lives unchanged.
// When nothing matches, the result is null and *at keeps its old value.
const ChildControl* At(const std::vector<ChildControl>& controls, int left, int top, UINT dpi, std::size_t* at) {
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (controls[i].bounds.left == Pixels(left, dpi) && controls[i].bounds.top == Pixels(top, dpi)) {
      if (at != nullptr) *at = i;
      return &controls[i];
    }
  }
  return nullptr;
}

std::vector<ChildControl> ChildControls(HWND parent) {
  std::vector<ChildControl> controls;
  ChildCollect collect{parent, &controls};
  EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&collect));
  return controls;
}

// --- Message boxes -----------------------------------------------------------------------------

std::vector<int> MessageBoxView::ButtonIds() const {
  std::vector<int> ids;
  for (const BoxButton& button : buttons) ids.push_back(button.id);
  // Sorted by id, as LookOfStyle does, so the two lists compare equal whatever order the buttons
  // were found in.
  std::sort(ids.begin(), ids.end());
  return ids;
}

int MessageBoxView::DefaultId() const {
  for (const BoxButton& button : buttons) {
    if (button.isDefault) return button.id;
  }
  // No message box button has the id 0, so it stands for no default.
  return 0;
}

MessageBoxView WaitForMessageBox(const Child& child, std::chrono::milliseconds timeout) {
  MessageBoxView box;
  // #32770 is the class of every standard dialog, so any visible dialog of the child is taken for
  // the box. What follows is a snapshot of it, not kept up to date.
  box.hwnd = WaitForWindow(child, L"#32770", timeout);
  box.title = TextOf(box.hwnd);
  for (const ChildControl& control : ChildControls(box.hwnd)) {
    if (!control.visible) continue;
    if (SameName(control.className, L"Static")) {
      if ((control.style & SS_TYPEMASK) == SS_ICON) {
        // An icon static counts only when it really holds an icon.
        box.hasIcon = box.hasIcon || Ask(control.hwnd, STM_GETICON, 0, 0) != 0;
      } else if ((control.id & 0xFFFF) == kBoxTextId) {
        box.text = TextOf(control.hwnd);
      }
    } else if (SameName(control.className, L"Button")) {
      DWORD type = control.style & BS_TYPEMASK;
      // The default button is known by its style, read at this moment.
      box.buttons.push_back({control.hwnd, control.id, TextOf(control.hwnd), type == BS_DEFPUSHBUTTON});
    }
  }
  return box;
}

// Returns only when the box is destroyed. Without that wait, the next WaitForMessageBox could find
// this same box again and take it for the following one.
void Answer(const MessageBoxView& box, int id) {
  auto button = std::find_if(box.buttons.begin(), box.buttons.end(),
                             [id](const BoxButton& b) { return b.id == id; });
  if (button == box.buttons.end()) {
    throw HarnessError(L"message box \"" + box.text + L"\" has no button " + std::to_wstring(id));
  }
  Click(button->hwnd);
  WaitUntilGone(box.hwnd);
}

// Works out from the MB_ flags what a box should show, for comparison with a MessageBoxView. An
// unknown button type leaves the list empty and the default id unset.
BoxLook LookOfStyle(unsigned style) {
  BoxLook look;
  switch (style & MB_TYPEMASK) {
    case MB_OK: look.buttons = {IDOK}; break;
    case MB_OKCANCEL: look.buttons = {IDOK, IDCANCEL}; break;
    case MB_ABORTRETRYIGNORE: look.buttons = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: look.buttons = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: look.buttons = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: look.buttons = {IDRETRY, IDCANCEL}; break;
    default: break;
  }
  // Taken from the list in display order, so it must come before the sort. For MB_YESNO with
  // MB_DEFBUTTON2 the index is 1, which gives IDNO. For MB_YESNOCANCEL, sorting first would put
  // IDCANCEL at index 0 in place of IDYES.
  std::size_t defaultIndex = (style & MB_DEFMASK) >> 8;  // MB_DEFBUTTON2 is 0x100
  if (defaultIndex < look.buttons.size()) look.defaultId = look.buttons[defaultIndex];
  look.icon = (style & MB_ICONMASK) != 0;
  std::sort(look.buttons.begin(), look.buttons.end());
  return look;
}

// --- Keyboard and mouse ------------------------------------------------------------------------

void Click(HWND button) {
  // Posted: the child takes it from its queue like a real click, when it next pumps messages.
  if (!PostMessageW(button, BM_CLICK, 0, 0)) Fail(L"clicking " + ClassOf(button));
}

// Posts the key to one window and leaves the keyboard state alone, so it can't stand for a
// combination with Shift or Ctrl. With scan code 0x1C, down is 0x001C0001 and up is 0xC01C0001.
void PressKey(HWND focus, UINT virtualKey) {
  UINT scan = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
  // Repeat count 1 and the scan code; a key-up also has the previous-state and transition bits.
  auto down = static_cast<LPARAM>(static_cast<LONG>(0x00000001u | (scan << 16)));
  auto up = static_cast<LPARAM>(static_cast<LONG>(0xC0000001u | (scan << 16)));
  if (!PostMessageW(focus, WM_KEYDOWN, virtualKey, down) || !PostMessageW(focus, WM_KEYUP, virtualKey, up)) {
    Fail(L"pressing a key in " + ClassOf(focus));
  }
}

}  // namespace morven::e2e
