// FormWindow: a form's real window. It creates a hidden top-level window with one child window
// per windowed control (check box, text box, label, command button, drive list, folder list,
// image) and paints shapes and lines itself; it mirrors every model change into the windows and
// turns the user's actions into the model's own calls, so handlers run exactly as for code.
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

#include <string>
#include <vector>

#include "platform/forms/forms.h"
#include "platform/win32/window_base.h"
#include "platform/win32/window_gdi.h"

namespace morven::win32 {

class Win32WindowSystem;

struct WindowStyles {
  DWORD style, exStyle;
};
// The frame styles of a form's window.
WindowStyles StylesOf(const forms::FormStyle& style);
// The window class of a form's window: "MORVEN_" and the form's name.
std::wstring ClassNameOf(const forms::FormStyle& style);

class FormWindow final : public forms::FormPeer, public WindowBase<FormWindow> {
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

  forms::Form& GetForm() const { return form_; }
  UINT Dpi() const { return dpi_; }
  // The child window of a control; nullptr for painted ones (shapes, lines).
  HWND ControlHandle(const forms::Control& control) const;
  // Gives the default-button look to the focused push button, else to the form's default one.
  void FollowFocus();

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  friend class WindowBase<FormWindow>;

  struct Slot {
    forms::Control* control = nullptr;
    HWND hwnd = nullptr;      // nullptr for shapes and lines
    HWND listHwnd = nullptr;  // the drop-down part of a drive list
    GdiObject<HFONT> font;
    std::vector<forms::FolderList::Entry> folders;  // rows of a folder list
    RECT painted{};                                 // where a shape or line was last painted
  };

  static void RegisterClassOnce(Win32WindowSystem& system, const std::wstring& name);
  void CreateControl(Slot& slot, int id);
  void Layout();
  void PlaceControl(Slot& slot);
  SIZE ClientPixels() const;
  RECT PixelRect(const forms::Bounds& bounds) const;
  int Px(int twips) const;          // twips to pixels at the window's DPI
  int Scale(int logical) const;     // logical pixels (1/96 inch) to pixels
  HBRUSH Brush(forms::Colour colour);
  Slot* FindSlot(HWND hwnd);
  Slot* SlotOfId(int id);

  // Mirroring model -> window, with the echo guard set.
  void WriteCheck(Slot& slot);
  void WriteText(Slot& slot);
  void FillDrives(Slot& slot);
  void SelectDrive(Slot& slot);
  void FillFolders(Slot& slot);
  void SetIcon(Slot& slot);
  void InvalidatePainted(Slot& slot);

  // User actions -> model.
  LRESULT OnCommand(int id, int code);
  void CommitDrive(Slot& slot);
  void OpenFolder(Slot& slot);

  // Painting.
  void PaintContent(HDC dc, const RECT& area);
  void PaintShape(HDC dc, const forms::Shape& shape);
  void PaintLine(HDC dc, const forms::Line& line);
  void PaintUnder(HDC dc, HWND child);
  LRESULT ControlColour(UINT message, HDC dc, HWND child);
  void DrawFolderRow(const DRAWITEMSTRUCT& item);

  Win32WindowSystem& system_;
  forms::Form& form_;
  std::vector<Slot> slots_;  // one per control, in the form's order (front to back)
  UINT dpi_ = 96;
  DWORD style_ = 0, exStyle_ = 0;
  bool writing_ = false;     // the peer itself is writing into a control: no echo to the model
  HWND focus_ = nullptr;     // the child to refocus when the window is activated again
  HWND activeBefore_ = nullptr;
  std::vector<std::pair<COLORREF, GdiObject<HBRUSH>>> brushes_;
};

}  // namespace morven::win32
