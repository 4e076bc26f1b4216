// FormWindow: a form's real window. It creates a hidden top-level window with one control peer
// per control (control_peer.h), lays them out, keeps the keyboard focus and paints the form; the
// control peers mirror the model into their child windows and turn the user's actions into the
// model's own calls, so handlers run exactly as for code.
//
// Geometry: the model's twips become pixels at the window's DPI (twips * dpi / 1440) and its
// logical pixels (a shape's width) scale by dpi / 96; WM_DPICHANGED lays the window out again.
// Painted shapes and lines lie behind every child window, as in the model's own lightweight
// controls; transparent labels show the form's painting through.
//
// Lifetime: owned by the Form; destroyed (with its window) when the form unloads, which may
// happen inside one of this window's own messages: nothing touches the object after a model
// call that can unload it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "forms/forms.h"
#include "platform/win32/control_peer.h"
#include "platform/win32/window_base.h"
#include "platform/win32/window_gdi.h"
#include "platform/win32/window_system.h"

#include <shellapi.h>  // after <windows.h>

namespace morven::win32 {

class FormWindow final : public forms::FormPeer,
                         public WindowBase<FormWindow>,
                         public TopWindow,
                         private ControlHost {
 public:
  // Creates the window hidden, at the form's position, sized and laid out at its DPI.
  // Throws Failure when a window can't be created.
  FormWindow(Win32WindowSystem& system, forms::Form& form);
  ~FormWindow() override;

  void Show() override;
  void Changed(forms::Control& control, forms::Property property) override;
  void Moved() override;
  float OuterWidth() override;
  float OuterHeight() override;

  UINT Dpi() const override { return dpi_; }
  // The child window of a control; nullptr for painted ones (shapes, lines).
  HWND ControlHandle(const forms::Control& control) const;

  // ---- TopWindow ----
  HWND Root() const override { return hwnd_; }
  const forms::Form& ShownForm() const override { return form_; }
  // Gives the default-button look to the focused push button, else to the form's default one.
  void FocusMayHaveMoved() override;

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  friend class WindowBase<FormWindow>;

  static void RegisterClassOnce(Win32WindowSystem& system, const std::wstring& name);
  void Layout();
  // Invalidates the window and every child window, to be painted anew.
  void RepaintAll();
  SIZE OuterPixels() const;
  ControlPeer* PeerOf(HWND hwnd) const;
  ControlPeer* PeerOfId(UINT id) const;
  void PaintContent(HDC dc, const RECT& area);

  // ---- the steps of HandleMessage ----
  // A control's notification, or Enter and Esc from IsDialogMessage.
  void OnCommand(int id, int code);
  // The close box, the window menu, Alt+F4.
  void OnClose();
  // Files dropped from the shell (every form window takes them).
  void OnDropFiles(HDROP drop);
  // A logoff or shutdown, or (ENDSESSION_CLOSEAPP in reason) an installer's restart manager
  // closing the program: whether the form lets it happen.
  bool MaySessionEnd(LPARAM reason);
  // The session ends after all: the form may end the process; else the system ends it after this.
  void OnSessionEnds();
  void OnPaint();
  // Paints area through a bitmap, so that the growing bar does not flicker.
  void PaintBuffered(HDC dc, const RECT& area);
  // Themed controls ask for the form's background this way.
  void OnPrintClient(HDC dc);
  // WM_CTLCOLOR*: the brush of control's peer; nullptr leaves the colours to the system.
  HBRUSH ControlBrush(HWND control, HDC dc);
  void OnMeasureItem(MEASUREITEMSTRUCT& measure);
  void OnDrawItem(const DRAWITEMSTRUCT& item);
  // Whether the peer of the control under the pointer set the pointer.
  bool SetControlPointer(HWND over);
  // Moved to a monitor of another DPI, or its scaling changed: laid out anew where the system says.
  void OnDpiChanged(UINT dpi, const RECT& suggested);
  // A change of the message font lays the window out anew.
  void OnSettingChange(WPARAM what);
  // Keeps the focused control on deactivation and gives it the focus back on activation: no
  // dialog manager does it for this window. Whether the activation was handled here.
  bool OnActivate(UINT state, bool minimized);

  // ---- ControlHost ----
  HWND HostWindow() const override { return hwnd_; }
  Win32WindowSystem& System() const override { return system_; }
  int Px(int twips) const override;
  int Scale(int logical) const override;
  RECT PixelRect(const forms::Bounds& bounds) const override;
  HBRUSH Brush(forms::Colour colour) override;
  void PaintUnder(HDC dc, HWND child) override;
  void Redraw(const RECT& area) override;

  Win32WindowSystem& system_;
  forms::Form& form_;
  std::vector<std::unique_ptr<ControlPeer>> peers_;  // one per control, in the form's order (front to back)
  UINT dpi_ = 96;
  DWORD style_ = 0, exStyle_ = 0;
  HWND focus_ = nullptr;     // the child to refocus when the window is activated again
  HWND activeBefore_ = nullptr;
  std::vector<std::pair<COLORREF, GdiObject<HBRUSH>>> brushes_;
};

}  // namespace morven::win32
