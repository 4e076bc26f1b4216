// One small peer per kind of control: it makes the control's child window, writes the model's
// changes into it and turns the window's notifications into the one model call each stands for.
// Shapes and lines have no window: their peers paint them onto the form, behind every child.
//
// A peer sees its form window only through ControlHost. A notification may unload the form and
// destroy the peer with it: nothing touches the peer after the model call that handles one.
#pragma once

#include <memory>
#include <string>

#include "forms/forms.h"
#include "platform/win32/window_api.h"
#include "platform/win32/window_gdi.h"

namespace morven::win32 {

class Win32WindowSystem;

// What the form window offers its controls' peers.
class ControlHost {
 public:
  virtual HWND HostWindow() const = 0;
  virtual Win32WindowSystem& System() const = 0;
  virtual UINT Dpi() const = 0;
  virtual int Px(int twips) const = 0;       // twips to pixels at the window's DPI
  virtual int Scale(int logical) const = 0;  // logical pixels (1/96 inch) to pixels
  virtual RECT PixelRect(const forms::Bounds& bounds) const = 0;
  virtual HBRUSH Brush(forms::Colour colour) = 0;
  // Paints what the form shows under child into the child's device context.
  virtual void PaintUnder(HDC dc, HWND child) = 0;
  // Repaints area of the form, the children over it included.
  virtual void Redraw(const RECT& area) = 0;

 protected:
  ~ControlHost() = default;
};

class ControlPeer {
 public:
  ControlPeer(forms::Control& control, ControlHost& host) : control_(control), host_(host) {}
  virtual ~ControlPeer() = default;
  ControlPeer(const ControlPeer&) = delete;
  ControlPeer& operator=(const ControlPeer&) = delete;

  forms::Control& Model() const { return control_; }
  // The child window; nullptr for a painted control.
  HWND Handle() const { return hwnd_; }
  // Whether hwnd is this control's window or a part of it.
  virtual bool Owns(HWND hwnd) const { return hwnd != nullptr && hwnd == hwnd_; }

  // Makes the child window with id, below its earlier siblings (the form's order is the tab order
  // and the overlap order). Throws Failure when it can't be made.
  virtual void Create(int id) = 0;
  // The window's DPI or the system's message font changed: a new font, a new place.
  virtual void Layout();
  // The model changed property (the focus is the form window's own).
  void Write(forms::Property property);
  // A WM_COMMAND notification code from the window: one model call, unless it is the echo of the
  // peer's own writing.
  void Notify(int code);
  // WM_CTLCOLOR*: the brush to paint with, or nullptr for the system's default. By default the
  // colours of a field: the system's text colour, the control's background.
  virtual HBRUSH Colour(HDC dc);
  // WM_SETCURSOR over the window: whether the peer set the pointer.
  virtual bool SetPointer() { return false; }
  // Owner-drawn rows.
  virtual void MeasureItem(MEASUREITEMSTRUCT& item) { (void)item; }
  virtual void DrawItem(const DRAWITEMSTRUCT& item) { (void)item; }
  // What the control paints onto the form itself.
  virtual void PaintBehind(HDC dc) { (void)dc; }

  // Push buttons: the default-button look, which follows the focus.
  virtual bool IsPushButton() const { return false; }
  virtual bool IsDefaultButton() const { return false; }
  virtual void ShowAsDefault(bool isDefault) { (void)isDefault; }

 protected:
  // Enabled state, background and bounds here; the control's value, text or picture in
  // WriteContent.
  virtual void WriteProperty(forms::Property property);
  virtual void WriteContent() {}
  virtual void OnNotify(int code) { (void)code; }
  // Makes the child window with the control's enabled state.
  void MakeWindow(const wchar_t* className, const std::wstring& text, DWORD style, DWORD exStyle, int id);
  // Moves the window to the model's bounds.
  virtual void Place();
  // The font the control shows its text in.
  virtual forms::Font FontWanted() const { return forms::Font{}; }
  HFONT Font() const { return font_.Get(); }
  // Runs write with the echo guard set: what the peer writes itself is no user action. The guard
  // is put back however action ends, or a throw would leave the control deaf for good.
  template <class Action>
  void Writing(Action action) {
    struct Restore {
      bool& flag;
      bool was;
      ~Restore() { flag = was; }
    } restore{writing_, writing_};
    writing_ = true;
    action();
  }

  forms::Control& control_;
  ControlHost& host_;
  HWND hwnd_ = nullptr;

 private:
  GdiObject<HFONT> font_;
  bool writing_ = false;
};

// The peer for control's kind.
std::unique_ptr<ControlPeer> MakeControlPeer(forms::Control& control, ControlHost& host);

}  // namespace morven::win32
