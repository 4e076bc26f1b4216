// The end-to-end harness: runs the real morven.exe as a child process and looks at it from the
// outside, the way a user would: through its top-level windows, their child controls and the files
// it leaves behind. Everything here is plain Win32 with wide-character calls.
//
// Waiting: every wait polls (kPollMs) up to a deadline and throws HarnessError describing what
// was there instead, so a test that fails names the windows it found. A wait for a window also
// ends early when the child process has ended.
//
// Reading another process's controls: their texts come through WM_GETTEXT sent with a timeout
// (GetWindowTextW does not ask another process's window for its text). A sent message is only
// answered while the child's thread pumps messages, i.e. while a message box is up or while the
// batch run yields.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morven::e2e {

inline constexpr int kPollMs = 20;
inline constexpr std::chrono::milliseconds kWindowTimeout{20000};
inline constexpr std::chrono::milliseconds kExitTimeout{30000};

// A harness step that failed or timed out; what() is UTF-8.
class HarnessError : public std::runtime_error {
 public:
  explicit HarnessError(const std::wstring& what);
};

std::string Utf8(std::wstring_view text);
// Code page 932 bytes of text (the program's file encoding).
std::string CodePage932(std::wstring_view text);

// --- Files -------------------------------------------------------------------------------------

void WriteBytes(const std::wstring& path, std::string_view bytes);
// Throws HarnessError when the file can't be read.
std::string ReadBytes(const std::wstring& path);
bool Exists(const std::wstring& path);
// The time path was last written; throws HarnessError when it can't be read.
FILETIME WriteTime(const std::wstring& path);
// INVALID_FILE_ATTRIBUTES when the path does not exist.
DWORD Attributes(const std::wstring& path);
void SetAttributes(const std::wstring& path, DWORD attributes);
void MakeFolder(const std::wstring& path);
// The folder and everything in it, read-only entries too; nothing when it is not there.
void RemoveTree(const std::wstring& path);
void CopyInto(const std::wstring& from, const std::wstring& to);

// What a folder holds, hidden and read-only entries included.
struct FolderContents {
  std::map<std::wstring, std::string> files;  // name -> bytes
  std::set<std::wstring> folders;
};
FolderContents ReadFolder(const std::wstring& folder);

// A fresh folder under the harness's temporary folder, removed with everything in it (read-only
// entries too) when the object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

// The path of a file given by CMake, which under Wine is a Unix path: "/x/y" is "Z:\x\y".
std::wstring WindowsPath(const std::wstring& path);

// --- The child process -------------------------------------------------------------------------

class Child {
 public:
  // Starts program with "program" arguments as its command line (the program's name in quotes,
  // as the shell writes it), in folder, with the harness's environment changed by overrides.
  Child(const std::wstring& program, const std::wstring& arguments, const std::wstring& folder,
        const std::map<std::wstring, std::wstring>& overrides);
  // Kills the process if it still runs, so that a failed test leaves nothing behind.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  DWORD Id() const { return id_; }
  bool Running() const;
  // The exit code of a process that has ended (STILL_ACTIVE while it runs).
  DWORD ExitCode() const;
  // The exit code; throws HarnessError when the process is still running at the deadline.
  DWORD WaitForExit(std::chrono::milliseconds timeout = kExitTimeout) const;

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

// --- Windows -----------------------------------------------------------------------------------

struct WindowInfo {
  HWND hwnd = nullptr;
  std::wstring className;
  std::wstring text;  // the title as the window manager keeps it (no message sent)
  bool visible = false;
};
// Top-level windows of process id, in z-order.
std::vector<WindowInfo> TopWindows(DWORD id);
std::wstring Describe(const std::vector<WindowInfo>& windows);

std::wstring ClassOf(HWND hwnd);
// The window's text, asked of its thread with WM_GETTEXT; throws HarnessError when the thread
// does not answer within timeout.
std::wstring TextOf(HWND hwnd, std::chrono::milliseconds timeout = kWindowTimeout);
// Sends message and waits for the answer; throws HarnessError when there is none within timeout.
LRESULT Ask(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
            std::chrono::milliseconds timeout = kWindowTimeout);

// A visible top-level window of child's process with class name; throws HarnessError (naming the
// windows found) at the deadline or when the process ends first.
HWND WaitForWindow(const Child& child, const std::wstring& className,
                   std::chrono::milliseconds timeout = kWindowTimeout);
// Waits until hwnd is gone.
void WaitUntilGone(HWND hwnd, std::chrono::milliseconds timeout = kWindowTimeout);
// Polls done until it holds; throws HarnessError naming what at the deadline.
void Until(const std::function<bool()>& done, const std::wstring& what,
           std::chrono::milliseconds timeout = kWindowTimeout);
// The control that has the keyboard focus on window's thread; nullptr when none or unreadable.
HWND FocusOf(HWND window);

struct ChildControl {
  HWND hwnd = nullptr;
  std::wstring className;
  int id = 0;
  DWORD style = 0;
  bool visible = false;
  bool enabled = false;
  RECT bounds{};  // in the parent's client coordinates, pixels
};
// The direct child windows of parent, in z-order (front first).
std::vector<ChildControl> ChildControls(HWND parent);

// The push button of form whose caption is caption; throws HarnessError when there is none.
HWND ButtonOf(HWND form, const std::wstring& caption);

// --- Layout: the forms are designed in twips, their windows measured in pixels ---------------

int Pixels(int twips, UINT dpi);
int Twips(int pixels, UINT dpi);
// The pixels of a designed rectangle.
RECT PixelRect(int left, int top, int width, int height, UINT dpi);
// "(left,top)-(right,bottom)", for failure messages.
std::string Show(const RECT& r);
// The child window whose top-left corner stands at (left, top) twips, nullptr when none; its
// index in z-order in *at.
const ChildControl* At(const std::vector<ChildControl>& controls, int left, int top, UINT dpi,
                       std::size_t* at = nullptr);

// --- Message boxes -----------------------------------------------------------------------------

struct BoxButton {
  HWND hwnd = nullptr;
  int id = 0;
  std::wstring text;
  bool isDefault = false;
};

struct MessageBoxView {
  HWND hwnd = nullptr;
  std::wstring title;
  std::wstring text;
  bool hasIcon = false;
  std::vector<BoxButton> buttons;  // the visible ones, in z-order
  std::vector<int> ButtonIds() const;
  int DefaultId() const;  // 0 when no button is the default
};

// Waits for a visible message box ("#32770") of child's process and reads it.
MessageBoxView WaitForMessageBox(const Child& child,
                                 std::chrono::milliseconds timeout = kWindowTimeout);
// Clicks the button id of box and waits until the box is gone.
void Answer(const MessageBoxView& box, int id);

// What a Win32 MessageBox style number shows: the buttons, the default one, an icon or none.
struct BoxLook {
  std::vector<int> buttons;
  int defaultId = 0;
  bool icon = false;
};
BoxLook LookOfStyle(unsigned style);

// --- Keyboard and mouse, as a user gives them to a control that has the focus ----------------

void Click(HWND button);
void PressKey(HWND focus, UINT virtualKey);

}  // namespace morven::e2e
