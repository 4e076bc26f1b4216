// The forms toolkit on Win32: message boxes, the message pump, the screen, and one top-level
// window per form that was shown and is still loaded (a FormWindow, form_window.h; here they are
// TopWindows). The process is per-monitor DPI aware (its manifest says so): the screen is
// measured in physical pixels and converted to twips at the primary monitor's DPI.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/forms.h"
#include "platform/win32/window_api.h"

namespace morven::win32 {

// A form's window as the window system sees it: the pump gives it its dialog keys, modal sessions
// and message boxes are owned by it.
class TopWindow {
 public:
  virtual HWND Root() const = 0;
  virtual const forms::Form& ShownForm() const = 0;
  // The pump dispatched a message to the window or one of its children.
  virtual void FocusMayHaveMoved() = 0;

 protected:
  ~TopWindow() = default;
};

struct WindowStyles {
  DWORD style, exStyle;
};
// The frame styles of a form's window.
WindowStyles StylesOf(const forms::FormStyle& style);

class Win32WindowSystem final : public forms::WindowSystem {
 public:
  // iconId and handCursorId name resources of instance (the application icon, the pointing-hand
  // pointer); 0, or a resource that is missing, takes the system's own.
  explicit Win32WindowSystem(HINSTANCE instance, int iconId = 0, int handCursorId = 0);
  ~Win32WindowSystem() override;
  Win32WindowSystem(const Win32WindowSystem&) = delete;
  Win32WindowSystem& operator=(const Win32WindowSystem&) = delete;

  // MessageBoxW with the style number unchanged, owned by the active visible form window (or by
  // none); returns the answer code.
  int MessageBox(const std::wstring& text, int style, const std::wstring& title) override;
  // Dispatches every pending message (dialog keys of the forms included), then returns.
  void Yield() override;
  std::chrono::steady_clock::time_point Now() override;
  void WaitUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done) override;
  void Beep() override;
  float ScreenWidth() override;
  float ScreenHeight() override;
  // A hidden top-level window with the form's controls as child windows.
  std::unique_ptr<forms::FormPeer> CreatePeer(forms::Form& form) override;
  // The frame a window of the style gets at the screen's DPI: what a form that is not shown yet
  // measures (its window is made when it is first shown, on the screen it was measured for).
  forms::Size HeadlessOuterSize(const forms::FormStyle& style) override;
  // Disables the process's other visible windows and dispatches until the form is unloaded.
  void RunModal(forms::Form& form) override;
  // PostQuitMessage; from here message boxes are not shown (they answer IDCANCEL at once).
  void Quit() override;
  // The uppermost form window, or the box it shows, restored and made the foreground window
  // (which Windows allows when the start that asked for it let this process take the foreground).
  void BringToFront() override;
  // ShutdownBlockReasonCreate on the uppermost form window: Windows shows the reason to a user who
  // logs off or shuts down while it holds.
  void HoldSessionEnd(const std::wstring& reason) override;
  // An anchor window of its own takes the foreground from the form window in front, which may go
  // then, and owns the boxes that follow; the foreground is locked against other programs
  // (Windows lifts the lock at the user's Alt or click). Where the lock does not hold (Wine), a
  // box that another program's new window covers is brought back in front. Nothing of this when
  // another program has the foreground: the user left this one while it worked.
  void KeepInFront() override;

  // ---- for the form windows ----
  HINSTANCE Instance() const { return instance_; }
  // The application icon at size x size pixels (owned here).
  HICON Icon(int size);
  HCURSOR HandCursor();
  // The owner of a form that stays out of the taskbar: the visible form window it is opened from
  // (as a message box's), so that it stays over that window whatever brings it to the top (the
  // About window over the settings window); with none visible, a hidden window of its own.
  HWND OwnerWindow();
  // Dots per inch of the primary monitor, which screen twips are measured at.
  UINT ScreenDpi() const;
  // A screen position in twips as physical pixels.
  int ScreenPixels(float twips) const;
  void Register(TopWindow* window);
  // Called before the window is destroyed: ends its modal session, re-enabling the windows.
  void Unregister(TopWindow* window);

 private:
  struct ModalSession {
    HWND window;
    std::vector<HWND> disabled;
  };
  void Dispatch(MSG& message);
  // Dispatches every pending message; false at WM_QUIT, which it posts again for the outermost loop.
  bool DispatchPending();
  // Until a message is posted or sent to the thread, or milliseconds pass.
  static void WaitForInput(DWORD milliseconds);
  TopWindow* FindForm(HWND root) const;
  // The active visible form window, else the most recently created visible one, else nullptr.
  HWND UppermostForm() const;
  static void EndSession(ModalSession& session);
  // KeepInFront's watch, every kWatchMs until it ends.
  void WatchForeground();
  class Anchor;

  HINSTANCE instance_;
  int iconId_;
  int handCursorId_;
  HCURSOR handCursor_ = nullptr;
  struct LoadedIcon {
    int size;
    HICON icon;
    bool owned;  // loaded from the module, destroyed here; else a shared system icon
  };
  std::vector<LoadedIcon> icons_;
  HWND owner_ = nullptr;
  bool quitting_ = false;
  HWND holding_ = nullptr;  // the window of the reason given to HoldSessionEnd
  std::unique_ptr<Anchor> anchor_;  // shown by KeepInFront, made at its first call
  ULONGLONG keepInFrontUntil_ = 0;  // GetTickCount64 at which KeepInFront's watch ends
  std::vector<TopWindow*> forms_;        // in the order they were created
  std::vector<ModalSession*> sessions_;  // innermost last
};

}  // namespace morven::win32
