#include "platform/win32/form_window.h"

#include <algorithm>

#include "platform/win32/system_function.h"
#include "platform/win32/win32_failure.h"

namespace morven::win32 {
namespace {

// Child window ids start above IDOK and IDCANCEL, which IsDialogMessage sends for Enter and Esc.
constexpr int kFirstId = 100;

// The window class of a form's window: "MORVEN_" and the form's name.
std::wstring ClassNameOf(const forms::FormStyle& style) { return L"MORVEN_" + style.name; }

}  // namespace

// ---- creation ----

void FormWindow::RegisterClassOnce(Win32WindowSystem& system, const std::wstring& name) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (GetClassInfoExW(system.Instance(), name.c_str(), &wc)) return;
  wc = WNDCLASSEXW{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &FormWindow::Procedure;
  wc.hInstance = system.Instance();
  wc.hIcon = system.Icon(GetSystemMetrics(SM_CXICON));
  wc.hIconSm = system.Icon(GetSystemMetrics(SM_CXSMICON));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = name.c_str();
  if (RegisterClassExW(&wc) == 0) ThrowLastError(L"register window class", name);
}

FormWindow::FormWindow(Win32WindowSystem& system, forms::Form& form) : system_(system), form_(form) {
  const forms::FormStyle& style = form.Style();
  const std::wstring className = ClassNameOf(style);
  RegisterClassOnce(system, className);

  const WindowStyles styles = StylesOf(style);
  style_ = styles.style;
  exStyle_ = styles.exStyle;
  // An owned window has no taskbar button.
  HWND owner = style.showInTaskbar ? nullptr : system.OwnerWindow();

  CreateWindowExW(exStyle_, className.c_str(), style.caption.c_str(), style_,
                  system.ScreenPixels(form.Left()), system.ScreenPixels(form.Top()), 0, 0, owner,
                  nullptr, system.Instance(), this);
  if (hwnd_ == nullptr) ThrowLastError(L"create window", className);
  UINT dpi = GetDpiForWindow(hwnd_);
  dpi_ = dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;

  try {
    for (forms::Control* control : form.Controls()) {
      peers_.push_back(MakeControlPeer(*control, *this));
      peers_.back()->Create(kFirstId + static_cast<int>(peers_.size() - 1));
    }
    Layout();
  } catch (...) {
    DestroyWindow(hwnd_);  // no destructor runs for a half-made window
    throw;
  }
  if (const auto accept = SystemFunction<decltype(&DragAcceptFiles)>(L"shell32.dll", "DragAcceptFiles")) {
    accept(hwnd_, TRUE);
  }
  system_.Register(this);
}

FormWindow::~FormWindow() {
  system_.Unregister(this);
  if (hwnd_ != nullptr) {
    // Hand the activation back to the window that had it, not to another program.
    if (GetActiveWindow() == hwnd_ && activeBefore_ != nullptr && IsWindow(activeBefore_) &&
        IsWindowVisible(activeBefore_) && IsWindowEnabled(activeBefore_)) {
      SetActiveWindow(activeBefore_);
    }
    DestroyWindow(hwnd_);
  }
}

// ---- geometry ----

int FormWindow::Px(int twips) const { return MulDiv(twips, static_cast<int>(dpi_), 1440); }

int FormWindow::Scale(int logical) const { return MulDiv(logical, static_cast<int>(dpi_), 96); }

RECT FormWindow::PixelRect(const forms::Bounds& b) const {
  // Edges from twips on their own, so that shapes that share an edge meet at every DPI.
  return RECT{Px(b.left), Px(b.top), Px(b.left + b.width), Px(b.top + b.height)};
}

SIZE FormWindow::OuterPixels() const {
  RECT outer{0, 0, Px(form_.Style().clientWidth), Px(form_.Style().clientHeight)};
  AdjustWindowRectExForDpi(&outer, style_, FALSE, exStyle_, dpi_);
  return SIZE{outer.right - outer.left, outer.bottom - outer.top};
}

float FormWindow::OuterWidth() { return static_cast<float>(OuterPixels().cx) * 1440.0f / static_cast<float>(dpi_); }

float FormWindow::OuterHeight() { return static_cast<float>(OuterPixels().cy) * 1440.0f / static_cast<float>(dpi_); }

void FormWindow::Layout() {
  SIZE outer = OuterPixels();
  SetWindowPos(hwnd_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (const auto& peer : peers_) peer->Layout();
  // Every child too: a moved child keeps its old pixels where the system copies them along.
  RepaintAll();
}

void FormWindow::RepaintAll() { RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN); }

void FormWindow::Moved() {
  SetWindowPos(hwnd_, nullptr, system_.ScreenPixels(form_.Left()), system_.ScreenPixels(form_.Top()), 0,
               0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- showing, focus ----

void FormWindow::Show() {
  if (IsWindowVisible(hwnd_)) return;
  activeBefore_ = GetActiveWindow();
  if (forms::Control* focused = form_.Focused()) focus_ = ControlHandle(*focused);
  ShowWindow(hwnd_, SW_SHOW);  // WM_ACTIVATE gives focus_ the focus
  FocusMayHaveMoved();
  UpdateWindow(hwnd_);
}

HWND FormWindow::ControlHandle(const forms::Control& control) const {
  for (const auto& peer : peers_) {
    if (&peer->Model() == &control) return peer->Handle();
  }
  return nullptr;
}

void FormWindow::FocusMayHaveMoved() {
  ControlPeer* focused = PeerOf(GetFocus());
  ControlPeer* target = nullptr;
  if (focused != nullptr && focused->IsPushButton()) {
    target = focused;
  } else {
    for (const auto& peer : peers_) {
      if (peer->IsDefaultButton()) {
        target = peer.get();
        break;
      }
    }
  }
  for (const auto& peer : peers_) {
    if (peer->IsPushButton()) peer->ShowAsDefault(peer.get() == target);
  }
}

// ---- model -> window ----

void FormWindow::Changed(forms::Control& control, forms::Property property) {
  auto found = std::find_if(peers_.begin(), peers_.end(), [&control](const auto& peer) { return &peer->Model() == &control; });
  if (found == peers_.end()) return;
  ControlPeer& peer = **found;
  if (property != forms::Property::Focus) {
    peer.Write(property);
    return;
  }
  if (peer.Handle() != nullptr) {
    focus_ = peer.Handle();
    if (IsWindowVisible(hwnd_)) SetFocus(peer.Handle());
  }
  FocusMayHaveMoved();
}

// ---- window -> model ----

ControlPeer* FormWindow::PeerOfId(UINT id) const {
  if (id < static_cast<UINT>(kFirstId) || id - kFirstId >= peers_.size()) return nullptr;
  return peers_[id - kFirstId].get();
}

ControlPeer* FormWindow::PeerOf(HWND hwnd) const {
  if (hwnd == nullptr) return nullptr;
  for (const auto& peer : peers_) {
    if (peer->Owns(hwnd)) return peer.get();
  }
  return nullptr;
}

void FormWindow::OnCommand(int id, int code) {
  // From IsDialogMessage: Enter and Esc. Enter on a focused push button comes with its own id.
  if (id == IDOK) {
    form_.PressDefault();
  } else if (id == IDCANCEL) {
    form_.PressCancel();
  } else if (ControlPeer* peer = PeerOfId(static_cast<UINT>(id))) {
    peer->Notify(code);
  }
}

// ---- painting ----

HBRUSH FormWindow::Brush(forms::Colour colour) {
  if (forms::IsSystemColour(colour)) {
    if (HBRUSH system = GetSysColorBrush(forms::SystemColourIndex(colour))) return system;
  }
  COLORREF rgb = ToColorRef(colour);
  for (const auto& [key, brush] : brushes_) {
    if (key == rgb) return brush.Get();
  }
  brushes_.emplace_back(rgb, GdiObject<HBRUSH>(CreateSolidBrush(rgb)));
  return brushes_.back().second.Get();
}

void FormWindow::PaintContent(HDC dc, const RECT& area) {
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  // The controls are listed front to back: paint from the back.
  for (auto it = peers_.rbegin(); it != peers_.rend(); ++it) (*it)->PaintBehind(dc);
}

void FormWindow::Redraw(const RECT& area) { RedrawWindow(hwnd_, &area, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN); }

void FormWindow::PaintUnder(HDC dc, HWND child) {
  // What the form paints under the child, into the child's own device context.
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
  POINT origin{};
  OffsetViewportOrgEx(dc, -r.left, -r.top, &origin);
  PaintContent(dc, r);
  SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
}

// ---- messages ----

LRESULT FormWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // The handlers these five run may unload the form, destroying this object: nothing after them.
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_QUERYENDSESSION:
      return MaySessionEnd(lParam) ? TRUE : FALSE;
    case WM_ENDSESSION:
      if (wParam != FALSE) OnSessionEnds();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // OnPaint paints everything
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_PRINTCLIENT:
      OnPrintClient(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      if (HBRUSH brush = ControlBrush(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam))) {
        return reinterpret_cast<LRESULT>(brush);
      }
      break;
    case WM_MEASUREITEM:
      OnMeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_DRAWITEM:
      OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT && SetControlPointer(reinterpret_cast<HWND>(wParam))) return TRUE;
      break;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_SETTINGCHANGE:
      OnSettingChange(wParam);
      break;
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
      // A high-contrast theme, for one: the colours that carry meaning are the system's.
      RepaintAll();
      break;
    case WM_ACTIVATE:
      if (OnActivate(LOWORD(wParam), HIWORD(wParam) != 0)) return 0;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void FormWindow::OnClose() { form_.UserClose(); }

void FormWindow::OnDropFiles(HDROP drop) {
  // From the system folder, as every function of shell32 is: see system_function.h.
  static const auto query = SystemFunction<decltype(&DragQueryFileW)>(L"shell32.dll", "DragQueryFileW");
  static const auto finish = SystemFunction<decltype(&DragFinish)>(L"shell32.dll", "DragFinish");
  std::vector<std::wstring> paths;
  const UINT count = query != nullptr ? query(drop, 0xFFFFFFFF, nullptr, 0) : 0;
  for (UINT i = 0; i < count; ++i) {
    const UINT length = query(drop, i, nullptr, 0);
    if (length == 0) continue;
    std::wstring path(length + 1, L'\0');
    path.resize(query(drop, i, path.data(), length + 1));
    paths.push_back(std::move(path));
  }
  if (finish != nullptr) finish(drop);
  form_.UserDropFiles(paths);
}

bool FormWindow::MaySessionEnd(LPARAM reason) {
  return form_.QuerySessionEnd((reason & ENDSESSION_CLOSEAPP) != 0 ? forms::kCloseByAnotherProgram
                                                                  : forms::kCloseBySessionEnd);
}

void FormWindow::OnSessionEnds() { form_.SessionEnds(); }

void FormWindow::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd_, &paint);
  const RECT area = paint.rcPaint;
  if (area.right > area.left && area.bottom > area.top) PaintBuffered(dc, area);
  EndPaint(hwnd_, &paint);
}

void FormWindow::PaintBuffered(HDC dc, const RECT& area) {
  const int width = area.right - area.left, height = area.bottom - area.top;
  MemoryDc memory(dc);
  GdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(dc, width, height));
  if (memory.Get() == nullptr || !bitmap) {
    PaintContent(dc, area);
    return;
  }
  Selection selected(memory.Get(), bitmap.Get());
  // The bitmap holds area alone: its top-left is area's.
  SetViewportOrgEx(memory.Get(), -area.left, -area.top, nullptr);
  PaintContent(memory.Get(), area);
  SetViewportOrgEx(memory.Get(), 0, 0, nullptr);
  BitBlt(dc, area.left, area.top, width, height, memory.Get(), 0, 0, SRCCOPY);
}

void FormWindow::OnPrintClient(HDC dc) {
  RECT client{};
  GetClientRect(hwnd_, &client);
  PaintContent(dc, client);
}

HBRUSH FormWindow::ControlBrush(HWND control, HDC dc) {
  ControlPeer* peer = PeerOf(control);
  return peer != nullptr ? peer->Colour(dc) : nullptr;
}

void FormWindow::OnMeasureItem(MEASUREITEMSTRUCT& measure) {
  if (ControlPeer* peer = PeerOfId(measure.CtlID)) peer->MeasureItem(measure);
}

void FormWindow::OnDrawItem(const DRAWITEMSTRUCT& item) {
  if (ControlPeer* peer = PeerOfId(item.CtlID)) peer->DrawItem(item);
}

bool FormWindow::SetControlPointer(HWND over) {
  ControlPeer* peer = PeerOf(over);
  return peer != nullptr && peer->SetPointer();
}

void FormWindow::OnDpiChanged(UINT dpi, const RECT& suggested) {
  dpi_ = dpi;
  Layout();
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormWindow::OnSettingChange(WPARAM what) {
  if (what == SPI_SETNONCLIENTMETRICS) Layout();
}

bool FormWindow::OnActivate(UINT state, bool minimized) {
  if (state == WA_INACTIVE) {
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(hwnd_, focus)) focus_ = focus;
    return false;
  }
  if (minimized) return false;
  if (focus_ == nullptr || !IsWindow(focus_) || !IsWindowEnabled(focus_)) {
    focus_ = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
  }
  if (focus_ != nullptr) SetFocus(focus_);
  return true;
}

}  // namespace morven::win32
