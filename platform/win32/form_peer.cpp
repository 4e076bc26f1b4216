/*
 * Shows a form of the model as a Win32 window: most controls become native child windows, while
 * shapes and lines get no child and are painted by the form. Changes in the model arrive in
 * Changed and are written to the children; input arrives in HandleMessage and OnCommand and is
 * passed to the model. The two directions share writing_, which makes OnCommand drop the
 * notifications that the window's own writes cause. Model geometry is in twips and becomes pixels
 * at dpi_, so a DPI change means running Layout again. A slot's index in slots_ gives the child
 * its id.
 */
#include "platform/win32/form_peer.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/win32/win32_failure.h"
#include "platform/win32/window_system.h"

namespace morven::win32 {
namespace {

using forms::ControlKind;
using forms::Property;

// Child window ids start above IDOK and IDCANCEL, which IsDialogMessage sends for Enter and Esc.
constexpr int kFirstId = 100;

// Logical pixels of the folder list's rows: the glyph box and the indent per level.
constexpr int kGlyphSize = 16;
constexpr int kIndent = 10;
// Rows the drive list's drop-down shows.
constexpr int kDropRows = 8;

std::wstring WindowText(HWND hwnd) {
  int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  // The length asked for above may exceed the real one, so the count of characters copied sets the
  // final size. A failed call gives 0 and thus an empty string.
  int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

// Values other than 1 and 2 count as unchecked.
int CheckState(int value) {
  switch (value) {
    case 1: return BST_CHECKED;
    case 2: return BST_INDETERMINATE;
    default: return BST_UNCHECKED;
  }
}

// The windows were designed for a 9-point font whose line is 12 logical pixels (180 twips): two
// lines fill the progress window's 375-twip status label, one fills an 18-pixel text box. That is
// "MS UI Gothic", which every Japanese system has; it is the default font where it is installed.
// Elsewhere the default is the system's message font, kept to that line height: newer message
// fonts have taller lines at 9 points (Yu Gothic UI, Segoe UI: 16 pixels) and would be cut off.
constexpr int kDesignLinePixels = 12;
constexpr wchar_t kDesignFace[] = L"MS UI Gothic";

// The callback runs once per matching font, so the first call proves the face exists. found
// carries the address of the caller's bool.
int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  // Zero ends the enumeration.
  return 0;
}

// The answer is worked out on the first call and kept for the life of the process, so a font
// installed later is not noticed until a restart.
bool DesignFaceInstalled() {
  static const bool installed = [] {
    LOGFONTW wanted{};
    // With DEFAULT_CHARSET the face is looked for in every character set, not just the one of the
    // system's language.
    wanted.lfCharSet = DEFAULT_CHARSET;
    // std::size counts the terminator too: 12 letters and spaces plus one, well within
    // LF_FACESIZE.
    std::copy_n(kDesignFace, std::size(kDesignFace), wanted.lfFaceName);
    bool found = false;
    WindowDc screen(nullptr);
    EnumFontFamiliesExW(screen.Get(), &wanted, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
    return found;
  }();
  return installed;
}

// Returns 0 when the metrics cannot be read, which DefaultFont takes as a line that fits.
int LineHeight(HFONT font) {
  WindowDc screen(nullptr);
  Selection selected(screen.Get(), font);
  TEXTMETRICW metrics{};
  return GetTextMetricsW(screen.Get(), &metrics) ? metrics.tmHeight : 0;
}

// The windows' default font at dpi.
LOGFONTW DefaultFont(UINT dpi) {
  // Tries the message font at the wanted DPI, then the message font of the system DPI scaled by
  // hand, then a bare 9-point request. Whichever succeeds is the base that the design face or the
  // line limit below adjusts.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  LOGFONTW font{};
  if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    font = metrics.lfMessageFont;
  } else if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    font = metrics.lfMessageFont;
    // This call knows nothing of dpi and answers for the system DPI. A height of -12 at a system
    // DPI of 96 becomes -18 for a window at 144.
    font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(GetDpiForSystem()));
  } else {
    // A negative height asks for the character height without internal leading: 9 points at 96 DPI
    // give -12, at 144 DPI -18. The face name stays empty, so the font mapper chooses one.
    font.lfHeight = -MulDiv(9, static_cast<int>(dpi), 72);
    font.lfCharSet = DEFAULT_CHARSET;
  }
  if (DesignFaceInstalled()) {
    // Face, height and character set are replaced; the weight and the other attributes stay those
    // of the base font.
    std::copy_n(kDesignFace, std::size(kDesignFace), font.lfFaceName);
    font.lfHeight = -MulDiv(9, static_cast<int>(dpi), 72);
    font.lfCharSet = SHIFTJIS_CHARSET;
    return font;
  }
  // The limit grows with the DPI: 12 pixels at 96, 18 at 144. The line height is known only from a
  // real font, hence the probe; if it cannot be made, the font stays as it is.
  int line = MulDiv(kDesignLinePixels, static_cast<int>(dpi), 96);
  GdiObject<HFONT> probe(CreateFontIndirectW(&font));
  if (probe && LineHeight(probe.Get()) > line) font.lfHeight = line;  // positive: the cell height
  return font;
}

// Where a face is not installed, the font mapper takes one of the same family.
BYTE FamilyOf(const std::wstring& face) {
  // The words are matched anywhere in the face name and with regard to case. A name that holds
  // none of them leaves the family open to the mapper.
  for (const wchar_t* serif : {L"Serif", L"明朝", L"Mincho", L"Roman", L"Times"}) {
    if (face.find(serif) != std::wstring::npos) return FF_ROMAN;
  }
  for (const wchar_t* sans : {L"ゴシック", L"Gothic", L"Sans", L"Arial"}) {
    if (face.find(sans) != std::wstring::npos) return FF_SWISS;
  }
  return FF_DONTCARE;
}

// Default and unknown values let the font mapper decide by the face.
BYTE CharsetOf(forms::Charset charset) {
  switch (charset) {
    case forms::Charset::Japanese: return SHIFTJIS_CHARSET;
    case forms::Charset::Western: return ANSI_CHARSET;
    case forms::Charset::Default: break;
  }
  return DEFAULT_CHARSET;
}

// An empty face means the default font, and then points and charset of the request are ignored;
// bold and underline still apply. The caller owns the returned handle, which is null if creation
// fails.
HFONT MakeFont(const forms::Font& wanted, UINT dpi) {
  LOGFONTW font = DefaultFont(dpi);
  if (!wanted.face.empty()) {
    font.lfHeight = -MulDiv(wanted.points, static_cast<int>(dpi), 72);
    // The base font's width, slant and strike-out would otherwise carry over to a face they were
    // not meant for. Width 0 lets the mapper pick the natural one.
    font.lfWidth = 0;
    font.lfItalic = FALSE;
    font.lfStrikeOut = FALSE;
    font.lfCharSet = CharsetOf(wanted.charset);
    font.lfPitchAndFamily = static_cast<BYTE>(DEFAULT_PITCH | FamilyOf(wanted.face));
    // lfFaceName holds 32 characters with the terminator, so a longer face is cut to 31.
    std::size_t length = std::min<std::size_t>(wanted.face.size(), LF_FACESIZE - 1);
    std::copy_n(wanted.face.c_str(), length, font.lfFaceName);
    font.lfFaceName[length] = L'\0';
    font.lfWeight = FW_NORMAL;
  }
  // Bold is only ever added: a default font that is heavier by itself keeps its weight when bold
  // is not asked for.
  if (wanted.bold) font.lfWeight = FW_BOLD;
  font.lfUnderline = wanted.underline ? TRUE : FALSE;
  return CreateFontIndirectW(&font);
}

// Check boxes share the Button class with push buttons, so the class name alone is not enough and
// the type bits of the style decide.
bool IsPushButton(HWND hwnd) {
  wchar_t name[16] = {};
  if (GetClassNameW(hwnd, name, 16) == 0 || lstrcmpiW(name, L"Button") != 0) return false;
  LONG type = GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

}  // namespace

// ---- creation ----

void FormWindow::RegisterClassOnce(Win32WindowSystem& system, const std::wstring& name) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // Forms with the same style name share one class; the first one registers it and later ones
  // leave here.
  if (GetClassInfoExW(system.Instance(), name.c_str(), &wc)) return;
  // Cleared after the query, so that the registration starts from zeros. The background brush
  // stays null, as WM_PAINT fills the whole area itself.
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

// The result is used twice: to create the window and, through style_ and exStyle_, to work out the
// frame around the client area. WS_VISIBLE is left out, so the window stays hidden until Show.
// WS_CLIPCHILDREN keeps the form's painting off its children.
WindowStyles StylesOf(const forms::FormStyle& style) {
  WindowStyles styles{WS_POPUP | WS_CLIPCHILDREN, 0};
  if (style.titleBar) {
    styles.style |= WS_CAPTION;
    // The close box lives in the caption, so closeBox has no effect without a title bar.
    if (style.closeBox) styles.style |= WS_SYSMENU;
  } else if (style.border == forms::Border::FixedDialog) {
    styles.style |= WS_DLGFRAME;
  } else {
    styles.style |= WS_BORDER;
  }
  // A dialog frame, and no icon in the caption.
  if (style.border == forms::Border::FixedDialog) styles.exStyle |= WS_EX_DLGMODALFRAME;
  if (style.showInTaskbar) styles.exStyle |= WS_EX_APPWINDOW;
  return styles;
}

std::wstring ClassNameOf(const forms::FormStyle& style) { return L"MORVEN_" + style.name; }

// The order matters: the window must exist before its DPI is known, the DPI before any control is
// made or measured, and the controls before Layout can size them.
FormWindow::FormWindow(Win32WindowSystem& system, forms::Form& form) : system_(system), form_(form) {
  const forms::FormStyle& style = form.Style();
  const std::wstring className = ClassNameOf(style);
  RegisterClassOnce(system, className);

  const WindowStyles styles = StylesOf(style);
  style_ = styles.style;
  exStyle_ = styles.exStyle;
  // An owned window has no taskbar button.
  HWND owner = style.showInTaskbar ? nullptr : system.OwnerWindow();

  // Created with no size, because the pixel size depends on the DPI of the place where the window
  // lands; Layout sets it. The result is not stored here: hwnd_ has to be set from the this
  // pointer, passed as creation parameter, while the call runs, and the test below relies on that.
  CreateWindowExW(exStyle_, className.c_str(), style.caption.c_str(), style_,
                  system.ScreenPixels(form.Left()), system.ScreenPixels(form.Top()), 0, 0, owner,
                  nullptr, system.Instance(), this);
  if (hwnd_ == nullptr) ThrowLastError(L"create window", className);
  UINT dpi = GetDpiForWindow(hwnd_);
  dpi_ = dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;

  try {
    const auto& controls = form.Controls();
    // Sized once before any child exists: messages that a child sends during its creation already
    // look up slots by id, and references to slots must not move.
    slots_.resize(controls.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
      // The control is set before its window is made, for the same messages. The first child gets
      // id 100, the second 101, and SlotOfId turns them back into indexes.
      slots_[i].control = controls[i];
      CreateControl(slots_[i], kFirstId + static_cast<int>(i));
    }
    Layout();
  } catch (...) {
    DestroyWindow(hwnd_);  // no destructor runs for a half-made window
    throw;
  }
  // Registered last, so the window system does not hold a pointer to an object whose constructor
  // may still throw.
  system_.Register(this);
}

FormWindow::~FormWindow() {
  // The reverse of the constructor: the window system lets go before the window is taken down.
  system_.Unregister(this);
  if (hwnd_ != nullptr) {
    // Hand the activation back to the window that had it, not to another program.
    if (GetActiveWindow() == hwnd_ && activeBefore_ != nullptr && IsWindow(activeBefore_) &&
        IsWindowVisible(activeBefore_) && IsWindowEnabled(activeBefore_)) {
      // Show noted this handle, possibly long ago; the window may have been closed, hidden or
      // disabled since, hence the tests. It must happen before DestroyWindow, which would make
      // Windows choose the next active window itself.
      SetActiveWindow(activeBefore_);
    }
    DestroyWindow(hwnd_);
  }
}

// The first switch picks class, style and text; the second loads what needs a finished window. The
// child has no size or font yet, as Layout supplies both. Shapes and lines leave early with
// slot.hwnd null, and the other methods take that null as the mark of a painted control.
void FormWindow::CreateControl(Slot& slot, int id) {
  forms::Control& control = *slot.control;
  const wchar_t* className = nullptr;
  std::wstring text;
  DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  DWORD exStyle = 0;
  switch (control.Kind()) {
    case ControlKind::CheckBox: {
      auto& box = static_cast<forms::CheckBox&>(control);
      className = L"BUTTON";
      text = box.Caption();
      // Neither style is an automatic one: a click does not change the mark by itself. It goes to
      // the model through UserClick, and the mark follows when the value is written back by
      // WriteCheck.
      style |= WS_TABSTOP | (box.Value() == 2 ? BS_3STATE : BS_CHECKBOX);
      break;
    }
    case ControlKind::TextBox: {
      auto& box = static_cast<forms::TextBox&>(control);
      className = L"EDIT";
      text = box.Text();
      // ES_AUTOHSCROLL lets the user type more than the box is wide.
      style |= WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL | (box.readOnly ? ES_READONLY : 0);
      if (box.border) exStyle |= WS_EX_CLIENTEDGE;
      break;
    }
    case ControlKind::Label: {
      auto& label = static_cast<forms::Label&>(control);
      className = L"STATIC";
      text = label.Caption();
      // No access keys in labels: a web address may hold an ampersand.
      style |= SS_NOTIFY | SS_NOPREFIX;
      // Left-aligned text breaks only where it holds a line break: a long file name in the
      // progress window's status must not push the counter below out of the label.
      style |= label.alignment == forms::Alignment::Centre ? SS_CENTER : SS_LEFTNOWORDWRAP;
      break;
    }
    case ControlKind::CommandButton: {
      auto& button = static_cast<forms::CommandButton&>(control);
      className = L"BUTTON";
      text = button.Caption();
      style |= WS_TABSTOP | (button.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
      break;
    }
    case ControlKind::DriveList:
      className = L"COMBOBOX";
      // Without CBS_SORT the drives keep the order of the model's entries.
      style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS;
      break;
    case ControlKind::FolderList:
      className = L"LISTBOX";
      // LBS_SORT must stay out: DrawFolderRow and OpenFolder use the row number as an index into
      // slot.folders. The owner-draw style also makes the list send WM_MEASUREITEM and WM_DRAWITEM
      // to the form.
      style |= WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
               LBS_NOINTEGRALHEIGHT;
      exStyle |= WS_EX_CLIENTEDGE;
      break;
    case ControlKind::Image:
      className = L"STATIC";
      style |= SS_ICON | SS_REALSIZEIMAGE;
      break;
    case ControlKind::Shape:
    case ControlKind::Line:
      return;  // painted by the form
  }
  // Done after the switch, so that it overrides the tab stop which the kinds above ask for by
  // default.
  if (!control.tabStop) style &= ~static_cast<DWORD>(WS_TABSTOP);
  if (!control.Enabled()) style |= WS_DISABLED;

  // For a child window the menu parameter carries the id that comes back in WM_COMMAND and
  // WM_DRAWITEM.
  slot.hwnd = CreateWindowExW(exStyle, className, text.c_str(), style, 0, 0, 0, 0, hwnd_,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), system_.Instance(),
                              nullptr);
  // The constructor catches this and destroys the window together with the children made so far.
  if (slot.hwnd == nullptr) ThrowLastError(L"create control", control.Name());
  // Children in the form's order from the top: the tab order and the overlap order.
  SetWindowPos(slot.hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  // Loading contents can send notifications to the form at once; OnCommand must not take them for
  // the user's input.
  writing_ = true;
  switch (control.Kind()) {
    case ControlKind::CheckBox:
      WriteCheck(slot);
      break;
    case ControlKind::DriveList: {
      COMBOBOXINFO info{};
      info.cbSize = sizeof info;
      // The drop-down list is a window of its own. Its handle lets FindSlot match it to this slot
      // and lets a new background colour repaint it. If the query fails, listHwnd stays as it was
      // and the combo box still works.
      if (GetComboBoxInfo(slot.hwnd, &info)) slot.listHwnd = info.hwndList;
      FillDrives(slot);
      break;
    }
    case ControlKind::FolderList:
      FillFolders(slot);
      break;
    case ControlKind::Image:
      if (static_cast<forms::Image&>(control).ShowsIcon()) SetIcon(slot);
      break;
    default:
      break;
  }
  writing_ = false;
}

// ---- geometry ----

int FormWindow::Px(int twips) const { return MulDiv(twips, static_cast<int>(dpi_), 1440); }

// A logical pixel is 1/96 inch. MulDiv rounds to the nearest whole: at 144 DPI Scale(16) is 24 and
// Scale(1), which is 1.5, becomes 2.
int FormWindow::Scale(int logical) const { return MulDiv(logical, static_cast<int>(dpi_), 96); }

// At 120 DPI a pixel is 12 twips. Bounds from 100 with width 100 give edges 8 and 17, so 9 pixels;
// a neighbour that starts at 200 starts at 17 as well. Converting the width alone would give 8 and
// leave a gap.
RECT FormWindow::PixelRect(const forms::Bounds& b) const {
  // Edges from twips on their own, so that shapes that share an edge meet at every DPI.
  return RECT{Px(b.left), Px(b.top), Px(b.left + b.width), Px(b.top + b.height)};
}

SIZE FormWindow::ClientPixels() const {
  return SIZE{Px(form_.Style().clientWidth), Px(form_.Style().clientHeight)};
}

// The frame is known in pixels only, so the client size goes to pixels, gets its frame, and the
// sum is turned back into twips: 200 pixels are 3000 twips at 96 DPI and 2400 at 120. Float keeps
// fractions of a twip.
float FormWindow::OuterWidth() {
  SIZE client = ClientPixels();
  RECT outer{0, 0, client.cx, client.cy};
  AdjustWindowRectExForDpi(&outer, style_, FALSE, exStyle_, dpi_);
  return static_cast<float>(outer.right - outer.left) * 1440.0f / static_cast<float>(dpi_);
}

float FormWindow::OuterHeight() {
  SIZE client = ClientPixels();
  RECT outer{0, 0, client.cx, client.cy};
  AdjustWindowRectExForDpi(&outer, style_, FALSE, exStyle_, dpi_);
  return static_cast<float>(outer.bottom - outer.top) * 1440.0f / static_cast<float>(dpi_);
}

// Brings size, fonts, positions and icons in line with dpi_. It runs once at creation and again
// when the DPI or the message font changes, so it must not depend on the sizes set before.
void FormWindow::Layout() {
  SIZE client = ClientPixels();
  RECT outer{0, 0, client.cx, client.cy};
  AdjustWindowRectExForDpi(&outer, style_, FALSE, exStyle_, dpi_);
  SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (Slot& slot : slots_) {
    if (slot.hwnd == nullptr) continue;
    forms::Font font;
    // Labels bring their own font; the other kinds take a default-made forms::Font.
    if (slot.control->Kind() == ControlKind::Label) font = static_cast<forms::Label&>(*slot.control).font;
    // WM_SETFONT does not hand over ownership, so the slot holds the font for as long as the
    // control draws with it. The font must be set before PlaceControl, which measures with it.
    slot.font.Reset(MakeFont(font, dpi_));
    SendMessageW(slot.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(slot.font.Get()), FALSE);
    PlaceControl(slot);
    if (slot.control->Kind() == ControlKind::Image && static_cast<forms::Image&>(*slot.control).ShowsIcon()) {
      // The icon is chosen by pixel size and so has to be fetched anew for another DPI.
      SetIcon(slot);
    }
  }
  // Shapes and lines have no window that would repaint on its own.
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// Most kinds simply take their bounds. Labels with autoSize measure their text, the drive list
// needs two steps, the folder list also sets its row height, and images keep the size of their
// icon.
void FormWindow::PlaceControl(Slot& slot) {
  RECT r = PixelRect(slot.control->GetBounds());
  int width = r.right - r.left, height = r.bottom - r.top;
  switch (slot.control->Kind()) {
    case ControlKind::Label: {
      auto& label = static_cast<forms::Label&>(*slot.control);
      if (label.autoSize) {
        // The text's extent, keeping the top-left corner.
        WindowDc dc(slot.hwnd);
        Selection font(dc.Get(), slot.font.Get());
        RECT extent{0, 0, 0, 0};
        std::wstring text = label.Caption();
        // DT_CALCRECT draws nothing and widens extent instead; as it starts at 0, right and bottom
        // are the width and height. The flags leave out word breaking, so a line ends only at a
        // line break in the text.
        DrawTextW(dc.Get(), text.c_str(), static_cast<int>(text.size()), &extent,
                  DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
        width = extent.right;
        height = extent.bottom;
        // Empty text has no height of its own; the label then keeps the height of one line and a
        // width of 0.
        if (text.empty()) {
          TEXTMETRICW metrics{};
          GetTextMetricsW(dc.Get(), &metrics);
          height = metrics.tmHeight;
        }
      }
      break;
    }
    case ControlKind::DriveList: {
      // The window's height includes the drop-down; the closed field takes the designed height.
      int row = static_cast<int>(SendMessageW(slot.hwnd, CB_GETITEMHEIGHT, 0, 0));
      // With a designed height of 20 and rows of 14 pixels the window gets 20 + 8 * 14 = 132. A
      // failed query returns a negative row, which counts as 1.
      MoveWindow(slot.hwnd, r.left, r.top, width, height + kDropRows * std::max(row, 1), TRUE);
      // Index -1 stands for the closed field, not for a row of the list.
      int field = static_cast<int>(SendMessageW(slot.hwnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
      RECT closed{};
      GetWindowRect(slot.hwnd, &closed);
      // The border around the field is constant, so changing the field by the difference changes
      // the closed height by as much. If the box is 22 high, the design says 20 and the field is
      // 16, grow is -2 and the field becomes 14.
      int grow = height - (closed.bottom - closed.top);
      if (grow != 0 && field + grow > 0) {
        SendMessageW(slot.hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field + grow);
      }
      return;
    }
    case ControlKind::FolderList: {
      WindowDc dc(slot.hwnd);
      Selection font(dc.Get(), slot.font.Get());
      TEXTMETRICW metrics{};
      GetTextMetricsW(dc.Get(), &metrics);
      // A row holds the text with some air and at least the glyph. At 96 DPI a 12-pixel line gives
      // 14, so the glyph's 16 wins.
      int row = std::max<int>(metrics.tmHeight + Scale(2), Scale(kGlyphSize));
      SendMessageW(slot.hwnd, LB_SETITEMHEIGHT, 0, row);
      break;
    }
    case ControlKind::Image:
      // An icon static takes the icon's size itself.
      SetWindowPos(slot.hwnd, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return;
    default:
      break;
  }
  MoveWindow(slot.hwnd, r.left, r.top, width, height, TRUE);
}

// The position goes through the window system's ScreenPixels, as in the constructor, and not
// through Px, which uses this window's own DPI.
void FormWindow::Moved() {
  SetWindowPos(hwnd_, nullptr, system_.ScreenPixels(form_.Left()), system_.ScreenPixels(form_.Top()), 0,
               0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- showing, focus ----

void FormWindow::Show() {
  // A second call must not get further: activeBefore_ would then name this window itself, and the
  // destructor would have nothing to give the activation back to.
  if (IsWindowVisible(hwnd_)) return;
  activeBefore_ = GetActiveWindow();
  // A focus that the model set while the window was hidden is taken up here, before the activation
  // needs it.
  if (forms::Control* focused = form_.Focused()) focus_ = ControlHandle(*focused);
  ShowWindow(hwnd_, SW_SHOW);  // WM_ACTIVATE gives focus_ the focus
  FollowFocus();
  // Paints at once, so the content shows even if the caller goes on working before messages are
  // handled again.
  UpdateWindow(hwnd_);
}

// Null for a control that is not on this form and for a painted one.
HWND FormWindow::ControlHandle(const forms::Control& control) const {
  for (const Slot& slot : slots_) {
    if (slot.control == &control) return slot.hwnd;
  }
  return nullptr;
}

// Keeps the heavy default border on one button: the push button with the focus or, when the focus
// is elsewhere, the form's own default button. It reads the real focus, so it has to run after the
// focus has moved.
void FormWindow::FollowFocus() {
  HWND focus = GetFocus();
  HWND target = nullptr;
  if (focus != nullptr && GetParent(focus) == hwnd_ && IsPushButton(focus)) {
    target = focus;
  } else {
    for (const Slot& slot : slots_) {
      if (slot.control->Kind() == ControlKind::CommandButton &&
          static_cast<const forms::CommandButton&>(*slot.control).isDefault) {
        target = slot.hwnd;
        break;
      }
    }
  }
  for (const Slot& slot : slots_) {
    if (slot.control->Kind() != ControlKind::CommandButton) continue;
    bool isDefault = (GetWindowLongW(slot.hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    // Only a button whose style differs gets the message, which spares the others a repaint.
    if (isDefault != (slot.hwnd == target)) {
      SendMessageW(slot.hwnd, BM_SETSTYLE, slot.hwnd == target ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
  }
}

// ---- model -> window ----

void FormWindow::Changed(forms::Control& control, Property property) {
  Slot* slot = nullptr;
  for (Slot& s : slots_) {
    if (s.control == &control) slot = &s;
  }
  // A control without a slot here is ignored.
  if (slot == nullptr) return;
  // Child windows send their notifications before the writing call returns, so the flag covers the
  // whole switch and OnCommand drops them.
  writing_ = true;
  switch (property) {
    case Property::Value:
      if (control.Kind() == ControlKind::CheckBox) WriteCheck(*slot);
      if (control.Kind() == ControlKind::DriveList) SelectDrive(*slot);
      // Opening a folder can change which rows there are, so the list is filled anew rather than
      // only reselected.
      if (control.Kind() == ControlKind::FolderList) FillFolders(*slot);
      break;
    case Property::Text:
      WriteText(*slot);
      break;
    case Property::Enabled:
      if (slot->hwnd != nullptr) EnableWindow(slot->hwnd, control.Enabled() ? TRUE : FALSE);
      if (slot->hwnd == nullptr) InvalidatePainted(*slot);
      break;
    case Property::BackColour:
      if (slot->hwnd != nullptr) InvalidateRect(slot->hwnd, nullptr, TRUE);
      if (slot->listHwnd != nullptr) InvalidateRect(slot->listHwnd, nullptr, TRUE);
      if (slot->hwnd == nullptr) InvalidatePainted(*slot);
      break;
    case Property::Bounds:
      if (slot->hwnd != nullptr) {
        PlaceControl(*slot);
      } else {
        InvalidatePainted(*slot);
      }
      break;
    case Property::Focus:
      if (slot->hwnd != nullptr) {
        // Remembered even while the window is hidden; the next WM_ACTIVATE then puts the focus
        // there.
        focus_ = slot->hwnd;
        if (IsWindowVisible(hwnd_)) SetFocus(slot->hwnd);
      }
      break;
    case Property::Picture:
      SetIcon(*slot);
      break;
  }
  writing_ = false;
  // Follows SetFocus above, since FollowFocus asks for the current focus.
  if (property == Property::Focus) FollowFocus();
}

// The button type is set before the state, and goes back to a plain check box once the value is no
// longer 2.
void FormWindow::WriteCheck(Slot& slot) {
  auto& box = static_cast<forms::CheckBox&>(*slot.control);
  // A grayed value needs the three-state button to show.
  DWORD type = box.Value() == 2 ? BS_3STATE : BS_CHECKBOX;
  if ((static_cast<DWORD>(GetWindowLongW(slot.hwnd, GWL_STYLE)) & BS_TYPEMASK) != type) {
    SendMessageW(slot.hwnd, BM_SETSTYLE, type, TRUE);
  }
  SendMessageW(slot.hwnd, BM_SETCHECK, static_cast<WPARAM>(CheckState(box.Value())), 0);
}

// Handles text boxes and labels; other kinds, painted ones included, leave it unchanged.
void FormWindow::WriteText(Slot& slot) {
  std::wstring text;
  if (slot.control->Kind() == ControlKind::TextBox) {
    text = static_cast<forms::TextBox&>(*slot.control).Text();
  } else if (slot.control->Kind() == ControlKind::Label) {
    text = static_cast<forms::Label&>(*slot.control).Caption();
  } else {
    return;
  }
  // The user's typing reaches the model first: the window holds the text already.
  std::wstring shown = WindowText(slot.hwnd);
  // Setting equal text would move the caret to the start in the middle of typing.
  if (shown == text) return;
  DWORD caret = 0;
  bool typing = slot.control->Kind() == ControlKind::TextBox && GetFocus() == slot.hwnd;
  // The end of the selection is read as the caret; the start is not asked for.
  if (typing) SendMessageW(slot.hwnd, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&caret));
  SetWindowTextW(slot.hwnd, text.c_str());
  if (typing) {
    // Text the model refused is gone: the caret stays where the kept typing ends.
    auto cut = static_cast<DWORD>(shown.size() - std::min(shown.size(), text.size()));
    // If the box shows 12a3 with the caret after the a, at 3, and the model keeps 123, cut is 1
    // and the caret goes to 2, before the 3. The inner minimum stops the unsigned subtraction at
    // 0, the outer one keeps the caret within the new text.
    DWORD at = std::min<DWORD>(caret - std::min(caret, cut), static_cast<DWORD>(text.size()));
    SendMessageW(slot.hwnd, EM_SETSEL, at, at);
  }
  // The label's size follows its text, so it is measured again.
  if (slot.control->Kind() == ControlKind::Label && static_cast<forms::Label&>(*slot.control).autoSize) {
    PlaceControl(slot);
  }
}

// Callers set writing_ around it. Emptying the list drops the selection too, so SelectDrive has to
// follow.
void FormWindow::FillDrives(Slot& slot) {
  auto& list = static_cast<forms::DriveList&>(*slot.control);
  SendMessageW(slot.hwnd, CB_RESETCONTENT, 0, 0);
  for (const std::wstring& entry : list.Entries()) {
    SendMessageW(slot.hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }
  SelectDrive(slot);
}

void FormWindow::SelectDrive(Slot& slot) {
  auto& list = static_cast<forms::DriveList&>(*slot.control);
  const std::wstring& drive = list.Drive();
  // Start index -1 searches from the first row. The comparison covers the whole entry but ignores
  // case.
  LRESULT found = SendMessageW(slot.hwnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                               reinterpret_cast<LPARAM>(drive.c_str()));
  if (found == CB_ERR && !drive.empty()) {
    // A drive the list did not offer when it was filled (the user's choice of a gone drive).
    found = SendMessageW(slot.hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(drive.c_str()));
  }
  // With no drive in the model found is CB_ERR, which is -1, and that clears the selection.
  SendMessageW(slot.hwnd, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
}

void FormWindow::FillFolders(Slot& slot) {
  auto& list = static_cast<forms::FolderList&>(*slot.control);
  // The slot keeps a copy of the entries, one per row in the same order, for drawing and opening.
  // It is replaced before the rows are added, so that a row drawn early finds its entry.
  slot.folders = list.Entries();
  // Redrawing is off while rows are added, to avoid flicker. Switching it on again does not
  // repaint what was missed, hence the InvalidateRect at the end.
  SendMessageW(slot.hwnd, WM_SETREDRAW, FALSE, 0);
  SendMessageW(slot.hwnd, LB_RESETCONTENT, 0, 0);
  int current = -1;
  for (std::size_t i = 0; i < slot.folders.size(); ++i) {
    SendMessageW(slot.hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(slot.folders[i].name.c_str()));
    // With rows C, Users, a and b, of which the first two are open, current ends as 1. If no row
    // is open it stays -1, which selects nothing.
    if (slot.folders[i].open) current = static_cast<int>(i);  // the folder shown: the last open row
  }
  SendMessageW(slot.hwnd, LB_SETCURSEL, static_cast<WPARAM>(current), 0);
  SendMessageW(slot.hwnd, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(slot.hwnd, nullptr, TRUE);
}

void FormWindow::SetIcon(Slot& slot) {
  if (slot.hwnd == nullptr || !static_cast<forms::Image&>(*slot.control).ShowsIcon()) return;
  // The icon at its own size: 32 logical pixels.
  HICON icon = system_.Icon(Scale(32));
  // The static control does not own the icon, and nothing here destroys it: the handle comes from
  // the window system.
  SendMessageW(slot.hwnd, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

void FormWindow::InvalidatePainted(Slot& slot) {
  // The old and the new place of a painted control; children over it repaint too.
  RECT now = PixelRect(slot.control->GetBounds());
  // The extra logical pixel covers the thickness PaintLine adds beyond the coordinates. It also
  // keeps a line of no height from being skipped by UnionRect, which ignores empty rectangles.
  InflateRect(&now, Scale(1), Scale(1));
  RECT both{};
  UnionRect(&both, &slot.painted, &now);
  // Marks the area without painting it, so several quick changes end in one WM_PAINT. Children
  // must be named explicitly because a transparent label shows what the form paints beneath it.
  RedrawWindow(hwnd_, &both, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  // Kept up to date here as well as in PaintContent, so that a further move before the next paint
  // still starts from the latest place.
  slot.painted = now;
}

// ---- window -> model ----

FormWindow::Slot* FormWindow::SlotOfId(int id) {
  // Undoes the numbering of the constructor: 100 is slot 0. Ids below 100 or past the last slot
  // give null.
  int index = id - kFirstId;
  if (index < 0 || index >= static_cast<int>(slots_.size())) return nullptr;
  return &slots_[static_cast<std::size_t>(index)];
}

FormWindow::Slot* FormWindow::FindSlot(HWND hwnd) {
  for (Slot& slot : slots_) {
    // Without the null test a null handle would match the first painted control, or the first slot
    // without a drop-down list.
    if (hwnd != nullptr && (slot.hwnd == hwnd || slot.listHwnd == hwnd)) return &slot;
  }
  return nullptr;
}

// Each call into the model is the last thing done on its path, because its handler may unload the
// form and with it this object. New code after such a call must not touch a member.
LRESULT FormWindow::OnCommand(int id, int code) {
  // From IsDialogMessage: Enter and Esc. Enter on a focused push button comes with its own id.
  if (id == IDOK) {
    form_.PressDefault();
    return 0;
  }
  if (id == IDCANCEL) {
    form_.PressCancel();
    return 0;
  }
  Slot* slot = SlotOfId(id);
  // Drops notifications caused by the form's own writes. Enter and Esc are handled before this
  // test, as they come from the keyboard and not from a child being written.
  if (slot == nullptr || writing_) return 0;
  forms::Control& control = *slot->control;
  switch (control.Kind()) {
    case ControlKind::CheckBox:
      if (code == BN_CLICKED) static_cast<forms::CheckBox&>(control).UserClick();
      break;
    case ControlKind::CommandButton:
      if (code == BN_CLICKED) static_cast<forms::CommandButton&>(control).Press();
      break;
    case ControlKind::TextBox:
      // The model sees the whole new text, not the single key. If it keeps something else,
      // WriteText puts that back and places the caret.
      if (code == EN_CHANGE) static_cast<forms::TextBox&>(control).UserType(WindowText(slot->hwnd));
      break;
    case ControlKind::Label:
      // A second click in quick succession arrives as a double-click: it is a click all the same.
      if (code == STN_CLICKED || code == STN_DBLCLK) static_cast<forms::Label&>(control).UserClick();
      break;
    case ControlKind::DriveList:
      if (code == CBN_DROPDOWN) {
        writing_ = true;
        FillDrives(*slot);  // drives come and go: offer the ones there now
        writing_ = false;
      } else if (code == CBN_SELENDOK ||
                 (code == CBN_SELCHANGE && !SendMessageW(slot->hwnd, CB_GETDROPPEDSTATE, 0, 0))) {
        // A choice is made when the list closes on it, or by the arrow keys on the closed list.
        CommitDrive(*slot);
      } else if (code == CBN_SELENDCANCEL) {
        // The highlight may have moved while the list was open; closing it without a choice brings
        // back the model's drive.
        writing_ = true;
        SelectDrive(*slot);
        writing_ = false;
      }
      break;
    case ControlKind::FolderList:
      // A single click only moves the selection.
      if (code == LBN_DBLCLK) OpenFolder(*slot);
      break;
    default:
      break;
  }
  return 0;
}

// Passes the chosen row to the model as text, since rows are refilled when the list drops down and
// an index would mean little to it.
void FormWindow::CommitDrive(Slot& slot) {
  int index = static_cast<int>(SendMessageW(slot.hwnd, CB_GETCURSEL, 0, 0));
  if (index < 0) return;
  int length = static_cast<int>(SendMessageW(slot.hwnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
  if (length <= 0) return;
  // One character more than the length, because CB_GETLBTEXT writes the terminator as well; the
  // resize takes it off again.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(slot.hwnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  // The Change handler may unload the form; nothing is touched afterwards.
  static_cast<forms::DriveList&>(*slot.control).UserSelect(text);
}

void FormWindow::OpenFolder(Slot& slot) {
  int index = static_cast<int>(SendMessageW(slot.hwnd, LB_GETCURSEL, 0, 0));
  // LB_GETCURSEL gives a negative value when no row is selected.
  if (index < 0 || index >= static_cast<int>(slot.folders.size())) return;
  // A copy, not a reference: UserOpen can lead through Changed to FillFolders, which replaces
  // slot.folders while the path is still in use.
  std::wstring path = slot.folders[static_cast<std::size_t>(index)].path;
  static_cast<forms::FolderList&>(*slot.control).UserOpen(path);
}

// ---- painting ----

HBRUSH FormWindow::Brush(forms::Colour colour) {
  // Callers must not delete the result: system brushes belong to Windows, and the others stay in
  // brushes_ for reuse, one per colour value.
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

// Serves WM_PAINT, WM_PRINTCLIENT and PaintUnder, so dc may belong to the screen, a bitmap or a
// child. area is in the form's client coordinates and limits the background fill; shapes and lines
// are drawn whole and cut off by dc.
void FormWindow::PaintContent(HDC dc, const RECT& area) {
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  // The controls are listed front to back: paint from the back.
  for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
    forms::Control& control = *it->control;
    if (control.Kind() == ControlKind::Shape) {
      PaintShape(dc, static_cast<forms::Shape&>(control));
      // The place last painted is what InvalidatePainted must clear when the control moves.
      it->painted = PixelRect(control.GetBounds());
    } else if (control.Kind() == ControlKind::Line) {
      PaintLine(dc, static_cast<forms::Line&>(control));
      it->painted = PixelRect(control.GetBounds());
    }
  }
}

void FormWindow::PaintShape(HDC dc, const forms::Shape& shape) {
  RECT r = PixelRect(shape.GetBounds());
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (shape.filled) FillRect(dc, &r, Brush(shape.fillColour));
  if (shape.outlined) {
    // A one-pixel outline inside the bounds, as thick as a logical pixel.
    int t = std::max(1, Scale(1));
    HBRUSH brush = Brush(shape.outlineColour);
    // The top, bottom, left and right strips are held inside the bounds. At 144 DPI t is 2; a
    // shape one pixel high then gets a top strip of one pixel instead of one that sticks out
    // below.
    std::array<RECT, 4> edges{RECT{r.left, r.top, r.right, std::min(r.top + t, r.bottom)},
                              RECT{r.left, std::max(r.bottom - t, r.top), r.right, r.bottom},
                              RECT{r.left, r.top, std::min(r.left + t, r.right), r.bottom},
                              RECT{std::max(r.right - t, r.left), r.top, r.right, r.bottom}};
    for (const RECT& edge : edges) FillRect(dc, &edge, brush);
  }
}

void FormWindow::PaintLine(HDC dc, const forms::Line& line) {
  // Never thinner than one pixel, even where scaling would round to 0.
  int t = std::max(1, Scale(1));
  int x1 = Px(line.x1), y1 = Px(line.y1), x2 = Px(line.x2), y2 = Px(line.y2);
  HBRUSH brush = Brush(line.colour);
  // The thickness grows down or to the right: a horizontal line at y 10 with t 2 fills rows 10 and
  // 11.
  if (y1 == y2 || x1 == x2) {
    // Straight lines as rectangles: the end point is left out, as GDI's LineTo does.
    RECT r = y1 == y2 ? RECT{std::min(x1, x2), y1, std::max(x1, x2), y1 + t}
                      : RECT{x1, std::min(y1, y2), x1 + t, std::max(y1, y2)};
    FillRect(dc, &r, brush);
    return;
  }
  LOGBRUSH logBrush{BS_SOLID, ToColorRef(line.colour), 0};
  // A geometric pen takes a width in pixels and flat ends, so a slanted line does not reach past
  // its end points.
  GdiObject<HPEN> pen(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, static_cast<DWORD>(t),
                                   &logBrush, 0, nullptr));
  // Declared after the pen and so destroyed before it: a pen must not be deleted while it is
  // selected.
  Selection selected(dc, pen.Get());
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

void FormWindow::PaintUnder(HDC dc, HWND child) {
  // What the form paints under the child, into the child's own device context.
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
  POINT origin{};
  // For a child at 40, 30 the origin moves by -40, -30, so what the form paints at 40, 30 lands on
  // the child's top-left corner.
  OffsetViewportOrgEx(dc, -r.left, -r.top, &origin);
  PaintContent(dc, r);
  // The child goes on to draw its own text or icon into the same device context and needs its
  // origin back.
  SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
}

// Sets the text colours in the child's device context and returns the brush the child fills its
// background with. Windows does not delete that brush, so a cached one from Brush is fine.
LRESULT FormWindow::ControlColour(UINT message, HDC dc, HWND child) {
  Slot* slot = FindSlot(child);
  if (slot == nullptr) return DefWindowProcW(hwnd_, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(child));
  forms::Control& control = *slot->control;
  switch (control.Kind()) {
    case ControlKind::Label: {
      auto& label = static_cast<forms::Label&>(control);
      SetTextColor(dc, ToColorRef(label.foreColour));
      if (label.transparent) {
        // The form's picture is painted first and the null brush then keeps the label from filling
        // over it; the text follows with a transparent background.
        PaintUnder(dc, child);
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
      }
      SetBkColor(dc, ToColorRef(control.BackColour()));
      return reinterpret_cast<LRESULT>(Brush(control.BackColour()));
    }
    case ControlKind::Image:
      PaintUnder(dc, child);
      return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    case ControlKind::CommandButton:
      break;
    default:
      // Text boxes (read-only ones come as WM_CTLCOLORSTATIC), check boxes, the two lists.
      SetTextColor(dc, GetSysColor(IsWindowEnabled(slot->hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
      SetBkColor(dc, ToColorRef(control.BackColour()));
      return reinterpret_cast<LRESULT>(Brush(control.BackColour()));
  }
  return DefWindowProcW(hwnd_, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(child));
}

namespace {

// A folder glyph in a box of kGlyphSize logical pixels; open folders show their front flap.
void DrawFolderGlyph(HDC dc, int x, int y, int size, bool open, bool enabled) {
  // The glyph is drawn on a grid of 16 by 16 and scaled to size: at a size of 24 the grid point
  // 16, 8 lies 24, 12 from the corner.
  auto at = [&](int px, int py) { return POINT{x + MulDiv(px, size, kGlyphSize), y + MulDiv(py, size, kGlyphSize)}; };
  COLORREF edge = enabled ? RGB(128, 96, 0) : GetSysColor(COLOR_GRAYTEXT);
  COLORREF back = enabled ? RGB(230, 184, 60) : GetSysColor(COLOR_BTNFACE);
  COLORREF front = enabled ? RGB(255, 222, 110) : GetSysColor(COLOR_BTNFACE);
  GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, edge));
  GdiObject<HBRUSH> backBrush(CreateSolidBrush(back));
  GdiObject<HBRUSH> frontBrush(CreateSolidBrush(front));
  Selection selectedPen(dc, pen.Get());
  {
    // A closed folder is one body in the front colour; an open one has the body in the darker back
    // colour with the flap over it.
    Selection brush(dc, open ? backBrush.Get() : frontBrush.Get());
    std::array<POINT, 6> body{at(1, 3), at(6, 3), at(7, 5), at(14, 5), at(14, 14), at(1, 14)};
    Polygon(dc, body.data(), static_cast<int>(body.size()));
  }
  if (open) {
    Selection brush(dc, frontBrush.Get());
    std::array<POINT, 4> flap{at(4, 8), at(16, 8), at(13, 14), at(1, 14)};
    Polygon(dc, flap.data(), static_cast<int>(flap.size()));
  }
}

}  // namespace

void FormWindow::DrawFolderRow(const DRAWITEMSTRUCT& item) {
  Slot* slot = SlotOfId(static_cast<int>(item.CtlID));
  if (slot == nullptr) return;
  HDC dc = item.hDC;
  RECT r = item.rcItem;
  bool enabled = IsWindowEnabled(item.hwndItem) != FALSE;
  // A disabled list shows no highlight, so the text keeps its gray.
  bool selected = (item.itemState & ODS_SELECTED) != 0 && enabled;
  FillRect(dc, &r, selected ? GetSysColorBrush(COLOR_HIGHLIGHT) : Brush(slot->control->BackColour()));
  // An empty list that has the focus asks for row -1, which as an unsigned number is past the end.
  // It then gets background and focus frame but no entry.
  if (item.itemID < slot->folders.size()) {
    const auto& entry = slot->folders[item.itemID];
    int glyph = Scale(kGlyphSize);
    // At 96 DPI a folder at depth 2 has its glyph 2 + 2 * 10 = 22 pixels from the left edge.
    int x = r.left + Scale(2) + entry.depth * Scale(kIndent);
    int y = r.top + (r.bottom - r.top - glyph) / 2;
    DrawFolderGlyph(dc, x, y, glyph, entry.open, enabled);
    RECT text{x + glyph + Scale(3), r.top, r.right, r.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    Selection font(dc, slot->font.Get());
    DrawTextW(dc, entry.name.c_str(), static_cast<int>(entry.name.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  // Drawn last, because the focus frame inverts the pixels already there.
  if ((item.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &r);
}

// ---- messages ----

LRESULT FormWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Cases that return have dealt with the message in full; those that break go on to
  // DefWindowProcW.
  switch (message) {
    case WM_COMMAND:
      // The handler may unload the form, destroying this object: return at once.
      return OnCommand(LOWORD(wParam), HIWORD(wParam));
    case WM_CLOSE:
      // The close box, the window menu, Alt+F4.
      form_.UserClose();
      // Not passed on, as the default handling would destroy the window; whether it closes is up
      // to the form.
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT paints everything
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd_, &paint);
      RECT area = paint.rcPaint;
      int width = area.right - area.left, height = area.bottom - area.top;
      // An empty area skips the painting but not BeginPaint and EndPaint, without which Windows
      // would keep sending WM_PAINT.
      if (width > 0 && height > 0) {
        // Through a bitmap, so that the growing bar does not flicker.
        MemoryDc memory(dc);
        // Made to match dc and not memory: a new memory device context holds a monochrome bitmap.
        GdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(dc, width, height));
        if (memory.Get() != nullptr && bitmap) {
          Selection selected(memory.Get(), bitmap.Get());
          // The bitmap is only as large as the area. With an area from 100, 50 the form's point
          // 100, 50 goes to the bitmap's 0, 0.
          SetViewportOrgEx(memory.Get(), -area.left, -area.top, nullptr);
          PaintContent(memory.Get(), area);
          // BitBlt reads its source in logical coordinates, so the shift has to be undone before
          // copying from 0, 0.
          SetViewportOrgEx(memory.Get(), 0, 0, nullptr);
          BitBlt(dc, area.left, area.top, width, height, memory.Get(), 0, 0, SRCCOPY);
        } else {
          // Without a bitmap the form still appears, painted straight to the window.
          PaintContent(dc, area);
        }
      }
      EndPaint(hwnd_, &paint);
      return 0;
    }
    case WM_PRINTCLIENT: {
      // Themed controls ask for the form's background this way.
      RECT client{};
      GetClientRect(hwnd_, &client);
      PaintContent(reinterpret_cast<HDC>(wParam), client);
      return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      return ControlColour(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      // The list box asks while it is being created, before it has a font; PlaceControl sets the
      // final row height later.
      measure->itemHeight = static_cast<UINT>(Scale(kGlyphSize));
      return TRUE;
    }
    case WM_DRAWITEM:
      DrawFolderRow(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_SETCURSOR: {
      Slot* slot = FindSlot(reinterpret_cast<HWND>(wParam));
      if (slot != nullptr && slot->control->Kind() == ControlKind::Label &&
          static_cast<forms::Label&>(*slot->control).handCursor && LOWORD(lParam) == HTCLIENT) {
        // The child's cursor message reaches the parent first, and TRUE ends it here; otherwise
        // the arrow would come back. Labels are hit by the mouse at all because CreateControl
        // gives them SS_NOTIFY.
        SetCursor(system_.HandCursor());
        return TRUE;
      }
      break;
    }
    case WM_DPICHANGED: {
      // Must be set before Layout, which takes all its conversions from it.
      dpi_ = HIWORD(wParam);
      Layout();
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      // Only the suggested position is used. The size was just worked out by Layout from the
      // twips, which avoids rounding errors that add up over several moves between screens.
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETTINGCHANGE:
      if (wParam == SPI_SETNONCLIENTMETRICS) Layout();  // the message font changed
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // Noted as the window loses the activation, so that the same control gets the focus when
        // it returns.
        if (focus != nullptr && IsChild(hwnd_, focus)) focus_ = focus;
      } else if (HIWORD(wParam) == 0) {
        // Back to the control that had the focus: no dialog manager keeps it for this window.
        if (focus_ == nullptr || !IsWindow(focus_) || !IsWindowEnabled(focus_)) {
          // The remembered control may be gone or disabled by now; the first one with a tab stop
          // takes its place.
          focus_ = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
        }
        if (focus_ != nullptr) SetFocus(focus_);
        // The default handling would set the focus to the form window itself and undo the line
        // above.
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace morven::win32
