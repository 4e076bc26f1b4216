// The forms toolkit on Win32: message boxes, the message pump, the screen, and one FormWindow
// (form_peer.h) per loaded form. The process is per-monitor DPI aware (its manifest says so): the
// screen is measured in physical pixels and converted to twips at the primary monitor's DPI.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/forms/forms.h"
#include "platform/win32/window_api.h"

namespace morven::win32 {

class FormWindow;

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
  void Beep() override;
  float ScreenWidth() override;
  float ScreenHeight() override;
  // A hidden top-level window with the form's controls as child windows.
  std::unique_ptr<forms::FormPeer> CreatePeer(forms::Form& form) override;
  // The frame a window of the style gets at the screen's DPI (forms here always have a window).
  forms::Size HeadlessOuterSize(const forms::FormStyle& style) override;
  // Disables the process's other visible windows and dispatches until the form is unloaded.
  void RunModal(forms::Form& form) override;
  // Dispatches until WM_QUIT (the program normally ends the process before that).
  void Run() override;

  // ---- for the form windows ----
  HINSTANCE Instance() const { return instance_; }
  // The application icon at size x size pixels (owned here).
  HICON Icon(int size);
  HCURSOR HandCursor();
  // A hidden window that owns the forms that stay out of the taskbar.
  HWND OwnerWindow();
  // Dots per inch of the primary monitor, which screen twips are measured at.
  UINT ScreenDpi() const;
  // A screen position in twips as physical pixels.
  int ScreenPixels(float twips) const;
  void Register(FormWindow* window);
  // Called before the form window is destroyed: ends its modal session, re-enabling the windows.
  void Unregister(FormWindow* window);

 private:
  struct ModalSession {
    HWND window;
    std::vector<HWND> disabled;
  };
  void Dispatch(MSG& message);
  FormWindow* FindForm(HWND root) const;
  static void EndSession(ModalSession& session);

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
  std::vector<FormWindow*> forms_;       // in the order they were created
  std::vector<ModalSession*> sessions_;  // innermost last
};

}  // namespace morven::win32
