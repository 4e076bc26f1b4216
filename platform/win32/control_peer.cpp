#include "platform/win32/control_peer.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include <commctrl.h>

#include "core/paths.h"
#include "platform/win32/win32_failure.h"
#include "platform/win32/window_system.h"

namespace morven::win32 {
namespace {

// Logical pixels of the lists' rows: the glyph box, and the folder list's indent per level.
constexpr int kGlyphSize = 16;
constexpr int kIndent = 10;
// Rows the drive list's drop-down shows.
constexpr int kDropRows = 8;

std::wstring WindowText(HWND hwnd) {
  int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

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
// Elsewhere the default is the system's message font. Either is kept to that line height, as
// measured: newer message fonts have taller lines at 9 points (Yu Gothic UI, Segoe UI: 16
// pixels), and so may a font that stands in for the designed face; they would be cut off.
constexpr int kDesignLinePixels = 12;
constexpr wchar_t kDesignFace[] = L"MS UI Gothic";

int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool DesignFaceInstalled() {
  static const bool installed = [] {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    std::copy_n(kDesignFace, std::size(kDesignFace), wanted.lfFaceName);
    bool found = false;
    WindowDc screen(nullptr);
    EnumFontFamiliesExW(screen.Get(), &wanted, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
    return found;
  }();
  return installed;
}

int LineHeight(HFONT font) {
  WindowDc screen(nullptr);
  Selection selected(screen.Get(), font);
  TEXTMETRICW metrics{};
  return GetTextMetricsW(screen.Get(), &metrics) ? metrics.tmHeight : 0;
}

// The windows' default font at dpi.
LOGFONTW DefaultFont(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  LOGFONTW font{};
  if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    font = metrics.lfMessageFont;
  } else if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    font = metrics.lfMessageFont;
    font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(GetDpiForSystem()));
  } else {
    font.lfHeight = -MulDiv(9, static_cast<int>(dpi), 72);
    font.lfCharSet = DEFAULT_CHARSET;
  }
  if (DesignFaceInstalled()) {
    std::copy_n(kDesignFace, std::size(kDesignFace), font.lfFaceName);
    font.lfHeight = -MulDiv(9, static_cast<int>(dpi), 72);
    font.lfCharSet = SHIFTJIS_CHARSET;
  }
  int line = MulDiv(kDesignLinePixels, static_cast<int>(dpi), 96);
  GdiObject<HFONT> probe(CreateFontIndirectW(&font));
  if (probe && LineHeight(probe.Get()) > line) font.lfHeight = line;  // positive: the cell height
  return font;
}

// Where a face is not installed, the font mapper takes one of the same family.
BYTE FamilyOf(const std::wstring& face) {
  for (const wchar_t* serif : {L"Serif", L"明朝", L"Mincho", L"Roman", L"Times"}) {
    if (face.find(serif) != std::wstring::npos) return FF_ROMAN;
  }
  for (const wchar_t* sans : {L"ゴシック", L"Gothic", L"Sans", L"Arial"}) {
    if (face.find(sans) != std::wstring::npos) return FF_SWISS;
  }
  return FF_DONTCARE;
}

BYTE CharsetOf(forms::Charset charset) {
  switch (charset) {
    case forms::Charset::Japanese: return SHIFTJIS_CHARSET;
    case forms::Charset::Western: return ANSI_CHARSET;
    case forms::Charset::Default: break;
  }
  return DEFAULT_CHARSET;
}

HFONT MakeFont(const forms::Font& wanted, UINT dpi) {
  LOGFONTW font = DefaultFont(dpi);
  if (!wanted.face.empty()) {
    font.lfHeight = -MulDiv(wanted.points, static_cast<int>(dpi), 72);
    font.lfWidth = 0;
    font.lfItalic = FALSE;
    font.lfStrikeOut = FALSE;
    font.lfCharSet = CharsetOf(wanted.charset);
    font.lfPitchAndFamily = static_cast<BYTE>(DEFAULT_PITCH | FamilyOf(wanted.face));
    std::size_t length = std::min<std::size_t>(wanted.face.size(), LF_FACESIZE - 1);
    std::copy_n(wanted.face.c_str(), length, font.lfFaceName);
    font.lfFaceName[length] = L'\0';
    font.lfWeight = FW_NORMAL;
  }
  if (wanted.bold) font.lfWeight = FW_BOLD;
  font.lfUnderline = wanted.underline ? TRUE : FALSE;
  return CreateFontIndirectW(&font);
}

// A folder glyph in a box of kGlyphSize logical pixels; open folders show their front flap.
void DrawFolderGlyph(HDC dc, int x, int y, int size, bool open, bool enabled) {
  auto at = [&](int px, int py) { return POINT{x + MulDiv(px, size, kGlyphSize), y + MulDiv(py, size, kGlyphSize)}; };
  COLORREF edge = enabled ? RGB(128, 96, 0) : GetSysColor(COLOR_GRAYTEXT);
  COLORREF back = enabled ? RGB(230, 184, 60) : GetSysColor(COLOR_BTNFACE);
  COLORREF front = enabled ? RGB(255, 222, 110) : GetSysColor(COLOR_BTNFACE);
  GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, edge));
  GdiObject<HBRUSH> backBrush(CreateSolidBrush(back));
  GdiObject<HBRUSH> frontBrush(CreateSolidBrush(front));
  Selection selectedPen(dc, pen.Get());
  {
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

// WM_GETDLGCODE of a subclassed control that, where take says so, takes Enter itself instead of
// the dialog's pressing the default button.
LRESULT DialogCodeTakingEnter(HWND hwnd, WPARAM wParam, LPARAM lParam, bool take) {
  const auto* key = reinterpret_cast<const MSG*>(lParam);
  LRESULT code = DefSubclassProc(hwnd, WM_GETDLGCODE, wParam, lParam);
  if (take && key != nullptr && key->message == WM_KEYDOWN && key->wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
  return code;
}

// The colours of a field: text boxes (read-only ones come as WM_CTLCOLORSTATIC), check boxes and
// the two lists.
HBRUSH FieldColour(HDC dc, HWND hwnd, forms::Colour back, ControlHost& host) {
  SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  SetBkColor(dc, ToColorRef(back));
  return host.Brush(back);
}

// A drive glyph of the drive's kind (GetDriveTypeW) in a box of kGlyphSize logical pixels: a disk
// box with its lamp, a box with a slot for removable media, a disc, a box on a cable for the
// network.
void DrawDriveGlyph(HDC dc, int x, int y, int size, UINT type, bool enabled) {
  auto at = [&](int px, int py) { return POINT{x + MulDiv(px, size, kGlyphSize), y + MulDiv(py, size, kGlyphSize)}; };
  auto box = [&](int l, int t, int r, int b) {
    POINT a = at(l, t), z = at(r, b);
    Rectangle(dc, a.x, a.y, z.x, z.y);
  };
  COLORREF edge = enabled ? RGB(64, 64, 64) : GetSysColor(COLOR_GRAYTEXT);
  COLORREF body = enabled ? RGB(200, 200, 200) : GetSysColor(COLOR_BTNFACE);
  GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, edge));
  GdiObject<HBRUSH> bodyBrush(CreateSolidBrush(body));
  GdiObject<HBRUSH> edgeBrush(CreateSolidBrush(edge));
  Selection selectedPen(dc, pen.Get());
  Selection selectedBrush(dc, bodyBrush.Get());
  switch (type) {
    case DRIVE_CDROM: {
      POINT a = at(1, 1), z = at(16, 16), c = at(7, 7), d = at(10, 10);
      Ellipse(dc, a.x, a.y, z.x, z.y);
      Ellipse(dc, c.x, c.y, d.x, d.y);
      break;
    }
    case DRIVE_REMOTE: {
      box(2, 2, 15, 9);
      POINT top = at(8, 9), bottom = at(8, 13), left = at(3, 13), right = at(14, 13);
      MoveToEx(dc, top.x, top.y, nullptr);
      LineTo(dc, bottom.x, bottom.y);
      MoveToEx(dc, left.x, left.y, nullptr);
      LineTo(dc, right.x, right.y);
      break;
    }
    case DRIVE_REMOVABLE: {
      box(1, 5, 16, 12);
      Selection slot(dc, edgeBrush.Get());
      box(4, 8, 13, 9);
      break;
    }
    default: {
      box(1, 5, 16, 12);
      GdiObject<HBRUSH> lampBrush(CreateSolidBrush(enabled ? RGB(0, 192, 0) : GetSysColor(COLOR_GRAYTEXT)));
      RECT lamp{at(11, 9).x, at(11, 9).y, at(14, 10).x, at(14, 10).y + 1};
      FillRect(dc, &lamp, lampBrush.Get());
      break;
    }
  }
}

class CheckBoxPeer final : public ControlPeer {
 public:
  CheckBoxPeer(forms::CheckBox& box, ControlHost& host) : ControlPeer(box, host), box_(box) {}
  void Create(int id) override {
    MakeWindow(L"BUTTON", box_.Caption(), WS_TABSTOP | (box_.Value() == 2 ? BS_3STATE : BS_CHECKBOX), 0, id);
    Writing([this] { WriteCheck(); });
  }

 private:
  void WriteContent() override { WriteCheck(); }
  void OnNotify(int code) override {
    if (code == BN_CLICKED) box_.UserClick();
  }
  void WriteCheck() {
    // A grayed value needs the three-state button to show.
    DWORD type = box_.Value() == 2 ? BS_3STATE : BS_CHECKBOX;
    if ((static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE)) & BS_TYPEMASK) != type) {
      SendMessageW(hwnd_, BM_SETSTYLE, type, TRUE);
    }
    SendMessageW(hwnd_, BM_SETCHECK, static_cast<WPARAM>(CheckState(box_.Value())), 0);
  }
  forms::CheckBox& box_;
};

class TextBoxPeer final : public ControlPeer {
 public:
  TextBoxPeer(forms::TextBox& box, ControlHost& host) : ControlPeer(box, host), box_(box) {}
  void Create(int id) override {
    MakeWindow(L"EDIT", box_.Text(), WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL | (box_.readOnly ? ES_READONLY : 0),
               box_.border ? WS_EX_CLIENTEDGE : 0, id);
    if (!Shortens()) return;
    SetWindowSubclass(hwnd_, &TextBoxPeer::Drawn, 0, reinterpret_cast<DWORD_PTR>(this));
    MakeTip();
  }
  ~TextBoxPeer() override {
    if (hwnd_ != nullptr && Shortens()) RemoveWindowSubclass(hwnd_, &TextBoxPeer::Drawn, 0);
  }

 private:
  void Layout() override {
    ControlPeer::Layout();
    if (tip_ != nullptr) {
      SendMessageW(tip_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
      UpdateTip();  // the new font and size may shorten another part of the path
    }
  }
  void WriteContent() override {
    WriteText();
    if (tip_ != nullptr) UpdateTip();
  }
  void OnNotify(int code) override {
    if (code == EN_CHANGE) box_.UserType(WindowText(hwnd_));
  }
  bool Shortens() const { return box_.pathEllipsis && box_.readOnly; }
  // The model's text as the box draws it: a path shortened to the box's width, measured in its
  // font, where the model asks for it.
  std::wstring Shown() const {
    if (!Shortens()) return box_.Text();
    RECT client{};
    GetClientRect(hwnd_, &client);
    const auto margins = static_cast<DWORD>(SendMessageW(hwnd_, EM_GETMARGINS, 0, 0));
    // The caret's pixel and a little room, as the edit itself would need.
    const int width = client.right - LOWORD(margins) - HIWORD(margins) - host_.Scale(2);
    if (width <= 0) return box_.Text();  // not placed yet
    WindowDc dc(hwnd_);
    Selection font(dc.Get(), Font());
    return forms::ShortenPathToFit(box_.Text(), width, [&](const std::wstring& text) {
      SIZE size{};
      GetTextExtentPoint32W(dc.Get(), text.c_str(), static_cast<int>(text.size()), &size);
      return static_cast<int>(size.cx);
    });
  }
  void WriteText() {
    const std::wstring& text = box_.Text();
    // The user's typing reaches the model first: the window holds the text already.
    std::wstring shown = WindowText(hwnd_);
    if (shown == text) return;
    DWORD caret = 0;
    bool typing = GetFocus() == hwnd_;
    if (typing) SendMessageW(hwnd_, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&caret));
    SetWindowTextW(hwnd_, text.c_str());
    if (typing) {
      // Text the model refused is gone: the caret stays where the kept typing ends.
      auto cut = static_cast<DWORD>(shown.size() - std::min(shown.size(), text.size()));
      DWORD at = std::min<DWORD>(caret - std::min(caret, cut), static_cast<DWORD>(text.size()));
      SendMessageW(hwnd_, EM_SETSEL, at, at);
    }
  }

  // The window's text is the whole path, for whoever reads or copies it; without the focus a
  // path too wide is drawn shortened in its place. With the focus the edit draws the whole path
  // itself, to scroll through and select; a tooltip shows it to the pointer.
  void PaintShortened(HDC dc, const std::wstring& shown) {
    RECT client{};
    GetClientRect(hwnd_, &client);
    HBRUSH brush = Colour(dc);
    FillRect(dc, &client, brush);
    const auto margins = static_cast<DWORD>(SendMessageW(hwnd_, EM_GETMARGINS, 0, 0));
    // The line where the edit puts its text: its first character's row.
    const auto first = static_cast<DWORD>(SendMessageW(hwnd_, EM_POSFROMCHAR, 0, 0));
    const int y = first == static_cast<DWORD>(-1) ? 0 : static_cast<short>(HIWORD(first));
    Selection font(dc, Font());
    SetBkMode(dc, TRANSPARENT);
    ExtTextOutW(dc, LOWORD(margins), y, ETO_CLIPPED, &client, shown.c_str(), static_cast<UINT>(shown.size()), nullptr);
  }
  // What the box draws shortened now; empty when the edit draws its text itself.
  std::wstring ShortenedNow() const {
    if (GetFocus() == hwnd_) return {};
    std::wstring shown = Shown();
    return shown == box_.Text() ? std::wstring() : shown;
  }
  static LRESULT CALLBACK Drawn(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* peer = reinterpret_cast<TextBoxPeer*>(data);
    switch (message) {
      case WM_PAINT: {
        const std::wstring shown = peer->ShortenedNow();
        if (shown.empty()) break;
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        peer->PaintShortened(dc, shown);
        EndPaint(hwnd, &paint);
        return 0;
      }
      case WM_PRINTCLIENT: {
        const std::wstring shown = peer->ShortenedNow();
        if (shown.empty()) break;
        peer->PaintShortened(reinterpret_cast<HDC>(wParam), shown);
        return 0;
      }
      case WM_SETFOCUS:
      case WM_KILLFOCUS: {
        // The focus changes who draws the text.
        LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return result;
      }
      default:
        break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
  }

  void MakeTip() {
    tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, host_.HostWindow(), nullptr,
                           host_.System().Instance(), nullptr);
    if (tip_ == nullptr) return;  // the box itself still shows the whole path with the focus
    TOOLINFOW tool = Tool();
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  TOOLINFOW Tool() const {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // Under the box, centred on it: at the pointer a long path would run off the screen.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS | TTF_CENTERTIP;
    tool.hwnd = host_.HostWindow();
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    return tool;
  }
  // The whole path where the box draws it shortened; an empty tip, which never shows, elsewhere.
  void UpdateTip() {
    std::wstring text = Shown() != box_.Text() ? box_.Text() : std::wstring();
    TOOLINFOW tool = Tool();
    tool.lpszText = text.data();
    SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  }

  forms::TextBox& box_;
  HWND tip_ = nullptr;  // owned by the form's window, which destroys it
};

class LabelPeer final : public ControlPeer {
 public:
  LabelPeer(forms::Label& label, ControlHost& host) : ControlPeer(label, host), label_(label) {}
  void Create(int id) override {
    // No access keys in labels: a web address may hold an ampersand. Left-aligned text breaks
    // only where it holds a line break: a long file name in the progress window's status must not
    // push the counter below out of the label.
    DWORD align = label_.alignment == forms::Alignment::Centre ? SS_CENTER : SS_LEFTNOWORDWRAP;
    MakeWindow(L"STATIC", label_.Caption(), SS_NOTIFY | SS_NOPREFIX | align | (label_.tabStop ? WS_TABSTOP : 0), 0, id);
    if (label_.tabStop) SetWindowSubclass(hwnd_, &LabelPeer::Link, 0, reinterpret_cast<DWORD_PTR>(this));
  }
  ~LabelPeer() override {
    if (hwnd_ != nullptr && label_.tabStop) RemoveWindowSubclass(hwnd_, &LabelPeer::Link, 0);
  }
  HBRUSH Colour(HDC dc) override {
    SetTextColor(dc, ToColorRef(label_.foreColour));
    if (label_.transparent) {
      host_.PaintUnder(dc, hwnd_);
      SetBkMode(dc, TRANSPARENT);
      return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }
    SetBkColor(dc, ToColorRef(label_.BackColour()));
    return host_.Brush(label_.BackColour());
  }
  bool SetPointer() override {
    if (!label_.handCursor) return false;
    SetCursor(host_.System().HandCursor());
    return true;
  }

 private:
  forms::Font FontWanted() const override { return label_.font; }
  void WriteContent() override {
    if (WindowText(hwnd_) == label_.Caption()) return;
    SetWindowTextW(hwnd_, label_.Caption().c_str());
    if (label_.autoSize) Place();
  }
  void OnNotify(int code) override {
    // A second click in quick succession arrives as a double-click: it is a click all the same.
    if (code == STN_CLICKED || code == STN_DBLCLK) label_.UserClick();
  }
  // The label as the static paints it, and the focus rectangle round it.
  static void PaintFocused(HWND hwnd, HDC dc) {
    DefSubclassProc(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    RECT client{};
    GetClientRect(hwnd, &client);
    DrawFocusRect(dc, &client);
  }
  // A label that takes the focus is a link: Enter and Space click it, as they press a button,
  // and a focus rectangle shows where the keyboard is.
  static LRESULT CALLBACK Link(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* peer = reinterpret_cast<LabelPeer*>(data);
    switch (message) {
      case WM_GETDLGCODE:
        return DialogCodeTakingEnter(hwnd, wParam, lParam, true);
      case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_SPACE) {
          // A held key repeats; the link opens once.
          if ((lParam & (1 << 30)) == 0) peer->label_.UserClick();  // may unload the form: nothing after it
          return 0;
        }
        break;
      case WM_CHAR:
        if (wParam == L'\r' || wParam == L' ') return 0;
        break;
      case WM_SETFOCUS:
      case WM_KILLFOCUS: {
        LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return result;
      }
      case WM_PAINT:
        if (GetFocus() == hwnd) {
          // The whole label, so that the rectangle is drawn once over fresh pixels.
          InvalidateRect(hwnd, nullptr, TRUE);
          PAINTSTRUCT paint;
          HDC dc = BeginPaint(hwnd, &paint);
          PaintFocused(hwnd, dc);
          EndPaint(hwnd, &paint);
          return 0;
        }
        break;
      case WM_PRINTCLIENT:
        if (GetFocus() == hwnd) {
          PaintFocused(hwnd, reinterpret_cast<HDC>(wParam));
          return 0;
        }
        break;
      default:
        break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
  }
  void Place() override {
    if (!label_.autoSize) {
      ControlPeer::Place();
      return;
    }
    // The text's extent, keeping the top-left corner.
    RECT r = host_.PixelRect(label_.GetBounds());
    WindowDc dc(hwnd_);
    Selection font(dc.Get(), Font());
    RECT extent{0, 0, 0, 0};
    const std::wstring& text = label_.Caption();
    DrawTextW(dc.Get(), text.c_str(), static_cast<int>(text.size()), &extent, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    int height = extent.bottom;
    if (text.empty()) {
      TEXTMETRICW metrics{};
      GetTextMetricsW(dc.Get(), &metrics);
      height = metrics.tmHeight;
    }
    MoveWindow(hwnd_, r.left, r.top, extent.right, height, TRUE);
  }
  forms::Label& label_;
};

class CommandButtonPeer final : public ControlPeer {
 public:
  CommandButtonPeer(forms::CommandButton& button, ControlHost& host) : ControlPeer(button, host), button_(button) {}
  void Create(int id) override {
    MakeWindow(L"BUTTON", button_.Caption(), WS_TABSTOP | (button_.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0, id);
  }
  HBRUSH Colour(HDC) override { return nullptr; }
  bool IsPushButton() const override { return true; }
  bool IsDefaultButton() const override { return button_.isDefault; }
  void ShowAsDefault(bool isDefault) override {
    bool shown = (GetWindowLongW(hwnd_, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    if (shown != isDefault) SendMessageW(hwnd_, BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }

 private:
  void OnNotify(int code) override {
    if (code == BN_CLICKED) button_.Press();
  }
  forms::CommandButton& button_;
};

// The drive list and the folder list: owner-drawn rows, each a glyph and a text, as the system's
// own lists show them.
class GlyphListPeer : public ControlPeer {
 public:
  using ControlPeer::ControlPeer;
  // Asked while the window is made, before it has a font: Place sets the rows' height again.
  void MeasureItem(MEASUREITEMSTRUCT& item) override { item.itemHeight = static_cast<UINT>(host_.Scale(kGlyphSize)); }

 protected:
  // A line of the font and a little, at least the glyph's box.
  int RowHeight() const {
    WindowDc dc(hwnd_);
    Selection font(dc.Get(), Font());
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.Get(), &metrics);
    return std::max<int>(metrics.tmHeight + host_.Scale(2), host_.Scale(kGlyphSize));
  }
  // The list's background, or the selection's colour while the list is enabled; then, for a row
  // with text, a glyph of glyph pixels indent pixels in (paintGlyph(dc, x, y, glyph, enabled))
  // and the text after it; then the focus rectangle, where focusRect allows it.
  template <class PaintGlyph>
  void PaintRow(const DRAWITEMSTRUCT& item, const std::wstring* text, int indent, int glyph, bool focusRect,
                PaintGlyph paintGlyph) {
    HDC dc = item.hDC;
    const RECT& r = item.rcItem;
    const bool enabled = IsWindowEnabled(hwnd_) != FALSE;
    const bool selected = (item.itemState & ODS_SELECTED) != 0 && enabled;
    FillRect(dc, &r, selected ? GetSysColorBrush(COLOR_HIGHLIGHT) : host_.Brush(control_.BackColour()));
    if (text != nullptr) {
      const int x = r.left + host_.Scale(2) + indent;
      paintGlyph(dc, x, r.top + (r.bottom - r.top - glyph) / 2, glyph, enabled);
      RECT textRect{x + glyph + host_.Scale(3), r.top, r.right, r.bottom};
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
      Selection font(dc, Font());
      DrawTextW(dc, text->c_str(), static_cast<int>(text->size()), &textRect,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (focusRect && (item.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &r);
  }
};

class DriveListPeer final : public GlyphListPeer {
 public:
  DriveListPeer(forms::DriveList& list, ControlHost& host) : GlyphListPeer(list, host), list_(list) {}
  void Create(int id) override {
    MakeWindow(L"COMBOBOX", L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 0,
               id);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (GetComboBoxInfo(hwnd_, &info)) dropDown_ = info.hwndList;
    Writing([this] { FillDrives(); });
  }
  bool Owns(HWND hwnd) const override { return ControlPeer::Owns(hwnd) || (hwnd != nullptr && hwnd == dropDown_); }
  // Each drive with the glyph of its kind, no taller than the row (the closed field's row may be
  // lower than the glyph); the focus rectangle only where the keyboard cues are shown.
  void DrawItem(const DRAWITEMSTRUCT& item) override {
    const bool row = item.itemID != static_cast<UINT>(-1);
    std::wstring text;
    UINT type = DRIVE_UNKNOWN;
    if (row) {
      auto length = std::max<LRESULT>(SendMessageW(hwnd_, CB_GETLBTEXTLEN, item.itemID, 0), 0);
      text.assign(static_cast<std::size_t>(length) + 1, L'\0');
      SendMessageW(hwnd_, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
      text.resize(static_cast<std::size_t>(length));
      // The drive's kind, asked of the system without touching the drive's medium.
      const std::wstring root = DriveRoot(text);
      if (!root.empty()) type = GetDriveTypeW(root.c_str());
    }
    const int glyph = std::min<int>(host_.Scale(kGlyphSize), item.rcItem.bottom - item.rcItem.top);
    PaintRow(item, row ? &text : nullptr, 0, glyph, (item.itemState & ODS_NOFOCUSRECT) == 0,
             [type](HDC dc, int x, int y, int size, bool enabled) { DrawDriveGlyph(dc, x, y, size, type, enabled); });
  }

 private:
  void WriteContent() override { SelectDrive(); }
  void WriteProperty(forms::Property property) override {
    if (property == forms::Property::BackColour && dropDown_ != nullptr) InvalidateRect(dropDown_, nullptr, TRUE);
    ControlPeer::WriteProperty(property);
  }
  void OnNotify(int code) override {
    if (code == CBN_DROPDOWN) {
      Writing([this] { FillDrives(); });  // drives come and go: offer the ones there now
    } else if (code == CBN_SELENDOK || (code == CBN_SELCHANGE && !SendMessageW(hwnd_, CB_GETDROPPEDSTATE, 0, 0))) {
      // A choice is made when the list closes on it, or by the arrow keys on the closed list.
      CommitDrive();
    } else if (code == CBN_SELENDCANCEL) {
      Writing([this] { SelectDrive(); });
    }
  }
  void Place() override {
    // The window's height includes the drop-down; the closed field takes the designed height.
    RECT r = host_.PixelRect(list_.GetBounds());
    int width = r.right - r.left, height = r.bottom - r.top;
    SendMessageW(hwnd_, CB_SETITEMHEIGHT, 0, RowHeight());
    int row = static_cast<int>(SendMessageW(hwnd_, CB_GETITEMHEIGHT, 0, 0));
    MoveWindow(hwnd_, r.left, r.top, width, height + kDropRows * std::max(row, 1), TRUE);
    // The window is the field and a frame; what a set height becomes differs (Wine adds its
    // padding to it): correct by what the window measures after each try.
    auto closedHeight = [this] {
      RECT closed{};
      GetWindowRect(hwnd_, &closed);
      return static_cast<int>(closed.bottom - closed.top);
    };
    int ask = static_cast<int>(SendMessageW(hwnd_, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    for (int attempt = 0; attempt < 3; ++attempt) {
      int off = height - closedHeight();
      if (off == 0 || ask + off <= 0) break;
      ask += off;
      SendMessageW(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), ask);
    }
  }
  void FillDrives() {
    SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0);
    for (const std::wstring& entry : list_.Entries()) {
      SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    }
    SelectDrive();
  }
  void SelectDrive() {
    const std::wstring& drive = list_.Drive();
    LRESULT found = SendMessageW(hwnd_, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(drive.c_str()));
    if (found == CB_ERR && !drive.empty()) {
      // A drive the list did not offer when it was filled (the user's choice of a gone drive).
      found = SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(drive.c_str()));
    }
    SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
  }
  void CommitDrive() {
    int index = static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0));
    if (index < 0) return;
    int length = static_cast<int>(SendMessageW(hwnd_, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
    if (length <= 0) return;
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(hwnd_, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    // The Change handler may unload the form; nothing is touched afterwards.
    list_.UserSelect(text);
  }
  forms::DriveList& list_;
  HWND dropDown_ = nullptr;
};

class FolderListPeer final : public GlyphListPeer {
 public:
  FolderListPeer(forms::FolderList& list, ControlHost& host) : GlyphListPeer(list, host), list_(list) {}
  void Create(int id) override {
    MakeWindow(L"LISTBOX", L"",
               WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
               WS_EX_CLIENTEDGE, id);
    SetWindowSubclass(hwnd_, &FolderListPeer::Keys, 0, reinterpret_cast<DWORD_PTR>(this));
    Writing([this] { FillFolders(); });
  }
  ~FolderListPeer() override {
    if (hwnd_ != nullptr) RemoveWindowSubclass(hwnd_, &FolderListPeer::Keys, 0);
  }
  void DrawItem(const DRAWITEMSTRUCT& item) override;

 private:
  void WriteContent() override { FillFolders(); }
  void OnNotify(int code) override {
    if (code == LBN_DBLCLK) OpenSelected();
  }
  // The row the selection is on, unless it is the folder shown.
  const forms::FolderList::Entry* SelectedOther() const {
    int index = static_cast<int>(SendMessageW(hwnd_, LB_GETCURSEL, 0, 0));
    if (index < 0 || index >= static_cast<int>(rows_.size())) return nullptr;
    const auto& row = rows_[static_cast<std::size_t>(index)];
    return row.path == list_.Path() ? nullptr : &row;
  }
  void OpenSelected() {
    if (const auto* row = SelectedOther()) {
      std::wstring path = row->path;
      list_.UserOpen(path);
    }
  }
  // Enter opens the folder the arrow keys chose, as a double-click does; on the folder shown it
  // is the dialog's Enter, the default button.
  static LRESULT CALLBACK Keys(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* peer = reinterpret_cast<FolderListPeer*>(data);
    switch (message) {
      case WM_GETDLGCODE:
        return DialogCodeTakingEnter(hwnd, wParam, lParam, peer->SelectedOther() != nullptr);
      case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
          peer->OpenSelected();  // may unload the form: nothing after it
          return 0;
        }
        break;
      case WM_CHAR:
        if (wParam == L'\r') return 0;
        break;
      default:
        break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
  }
  void Place() override {
    SendMessageW(hwnd_, LB_SETITEMHEIGHT, 0, RowHeight());
    ControlPeer::Place();
  }
  void FillFolders() {
    rows_ = list_.Entries();
    SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(hwnd_, LB_RESETCONTENT, 0, 0);
    int current = -1;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      SendMessageW(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rows_[i].name.c_str()));
      if (rows_[i].open) current = static_cast<int>(i);  // the folder shown: the last open row
    }
    SendMessageW(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(current), 0);
    SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
  forms::FolderList& list_;
  std::vector<forms::FolderList::Entry> rows_;
};

// Each folder indented by its depth, open or closed; the focus rectangle whatever the keyboard
// cues.
void FolderListPeer::DrawItem(const DRAWITEMSTRUCT& item) {
  const forms::FolderList::Entry* entry = item.itemID < rows_.size() ? &rows_[item.itemID] : nullptr;
  const bool open = entry != nullptr && entry->open;
  const int indent = entry != nullptr ? entry->depth * host_.Scale(kIndent) : 0;
  PaintRow(item, entry != nullptr ? &entry->name : nullptr, indent, host_.Scale(kGlyphSize), true,
           [open](HDC dc, int x, int y, int size, bool enabled) { DrawFolderGlyph(dc, x, y, size, open, enabled); });
}

class ImagePeer final : public ControlPeer {
 public:
  ImagePeer(forms::Image& image, ControlHost& host) : ControlPeer(image, host), image_(image) {}
  void Create(int id) override {
    MakeWindow(L"STATIC", L"", SS_ICON | SS_REALSIZEIMAGE, 0, id);
    Writing([this] { SetIcon(); });
  }
  void Layout() override {
    ControlPeer::Layout();
    SetIcon();  // the icon at the new DPI
  }
  HBRUSH Colour(HDC dc) override {
    host_.PaintUnder(dc, hwnd_);
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  }

 private:
  void WriteContent() override { SetIcon(); }
  void Place() override {
    // An icon static takes the icon's size itself.
    RECT r = host_.PixelRect(image_.GetBounds());
    SetWindowPos(hwnd_, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void SetIcon() {
    if (!image_.ShowsIcon()) return;
    // The icon at its own size: 32 logical pixels.
    HICON icon = host_.System().Icon(host_.Scale(32));
    SendMessageW(hwnd_, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  }
  forms::Image& image_;
};

// Shapes and lines: painted onto the form, behind every child window.
class PaintedPeer : public ControlPeer {
 public:
  using ControlPeer::ControlPeer;
  void Create(int) override {}
  void Layout() override {}
  void PaintBehind(HDC dc) override {
    Paint(dc);
    painted_ = host_.PixelRect(control_.GetBounds());
  }

 protected:
  virtual void Paint(HDC dc) = 0;

 private:
  void WriteProperty(forms::Property property) override {
    if (property == forms::Property::Enabled || property == forms::Property::BackColour ||
        property == forms::Property::Bounds) {
      // The old and the new place; children over it repaint too.
      RECT now = host_.PixelRect(control_.GetBounds());
      InflateRect(&now, host_.Scale(1), host_.Scale(1));
      RECT both{};
      UnionRect(&both, &painted_, &now);
      host_.Redraw(both);
      painted_ = now;
    }
  }
  RECT painted_{};  // where it was last painted
};

class ShapePeer final : public PaintedPeer {
 public:
  ShapePeer(forms::Shape& shape, ControlHost& host) : PaintedPeer(shape, host), shape_(shape) {}

 private:
  void Paint(HDC dc) override {
    RECT r = host_.PixelRect(shape_.GetBounds());
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (shape_.filled) FillRect(dc, &r, host_.Brush(shape_.fillColour));
    if (!shape_.outlined) return;
    // A one-pixel outline inside the bounds, as thick as a logical pixel.
    int t = std::max(1, host_.Scale(1));
    HBRUSH brush = host_.Brush(shape_.outlineColour);
    std::array<RECT, 4> edges{RECT{r.left, r.top, r.right, std::min(r.top + t, r.bottom)},
                              RECT{r.left, std::max(r.bottom - t, r.top), r.right, r.bottom},
                              RECT{r.left, r.top, std::min(r.left + t, r.right), r.bottom},
                              RECT{std::max(r.right - t, r.left), r.top, r.right, r.bottom}};
    for (const RECT& edge : edges) FillRect(dc, &edge, brush);
  }
  forms::Shape& shape_;
};

class LinePeer final : public PaintedPeer {
 public:
  LinePeer(forms::Line& line, ControlHost& host) : PaintedPeer(line, host), line_(line) {}

 private:
  void Paint(HDC dc) override {
    int t = std::max(1, host_.Scale(1));
    int x1 = host_.Px(line_.x1), y1 = host_.Px(line_.y1), x2 = host_.Px(line_.x2), y2 = host_.Px(line_.y2);
    HBRUSH brush = host_.Brush(line_.colour);
    if (y1 == y2 || x1 == x2) {
      // Straight lines as rectangles: the end point is left out, as GDI's LineTo does.
      RECT r = y1 == y2 ? RECT{std::min(x1, x2), y1, std::max(x1, x2), y1 + t}
                        : RECT{x1, std::min(y1, y2), x1 + t, std::max(y1, y2)};
      FillRect(dc, &r, brush);
      return;
    }
    LOGBRUSH logBrush{BS_SOLID, ToColorRef(line_.colour), 0};
    GdiObject<HPEN> pen(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, static_cast<DWORD>(t), &logBrush, 0, nullptr));
    Selection selected(dc, pen.Get());
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
  }
  forms::Line& line_;
};

}  // namespace

// ---- the base ----

void ControlPeer::MakeWindow(const wchar_t* className, const std::wstring& text, DWORD style, DWORD exStyle, int id) {
  style |= WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  if (!control_.tabStop) style &= ~static_cast<DWORD>(WS_TABSTOP);
  if (!control_.Enabled()) style |= WS_DISABLED;
  hwnd_ = CreateWindowExW(exStyle, className, text.c_str(), style, 0, 0, 0, 0, host_.HostWindow(),
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), host_.System().Instance(), nullptr);
  if (hwnd_ == nullptr) ThrowLastError(L"create control", control_.Name());
  SetWindowPos(hwnd_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void ControlPeer::Layout() {
  font_.Reset(MakeFont(FontWanted(), host_.Dpi()));
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
  Place();
}

void ControlPeer::Place() {
  RECT r = host_.PixelRect(control_.GetBounds());
  MoveWindow(hwnd_, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void ControlPeer::Write(forms::Property property) {
  Writing([&] { WriteProperty(property); });
}

void ControlPeer::Notify(int code) {
  if (!writing_) OnNotify(code);  // an echo of the peer's own writing is no user action
}

void ControlPeer::WriteProperty(forms::Property property) {
  switch (property) {
    case forms::Property::Enabled:
      EnableWindow(hwnd_, control_.Enabled() ? TRUE : FALSE);
      break;
    case forms::Property::BackColour:
      InvalidateRect(hwnd_, nullptr, TRUE);
      break;
    case forms::Property::Bounds:
      Place();
      break;
    case forms::Property::Value:
    case forms::Property::Text:
    case forms::Property::Picture:
      WriteContent();
      break;
    case forms::Property::Focus:
      break;
  }
}

HBRUSH ControlPeer::Colour(HDC dc) { return FieldColour(dc, hwnd_, control_.BackColour(), host_); }

std::unique_ptr<ControlPeer> MakeControlPeer(forms::Control& control, ControlHost& host) {
  using forms::ControlKind;
  switch (control.Kind()) {
    case ControlKind::CheckBox: return std::make_unique<CheckBoxPeer>(static_cast<forms::CheckBox&>(control), host);
    case ControlKind::TextBox: return std::make_unique<TextBoxPeer>(static_cast<forms::TextBox&>(control), host);
    case ControlKind::Label: return std::make_unique<LabelPeer>(static_cast<forms::Label&>(control), host);
    case ControlKind::CommandButton:
      return std::make_unique<CommandButtonPeer>(static_cast<forms::CommandButton&>(control), host);
    case ControlKind::DriveList: return std::make_unique<DriveListPeer>(static_cast<forms::DriveList&>(control), host);
    case ControlKind::FolderList:
      return std::make_unique<FolderListPeer>(static_cast<forms::FolderList&>(control), host);
    case ControlKind::Image: return std::make_unique<ImagePeer>(static_cast<forms::Image&>(control), host);
    case ControlKind::Shape: return std::make_unique<ShapePeer>(static_cast<forms::Shape&>(control), host);
    case ControlKind::Line: return std::make_unique<LinePeer>(static_cast<forms::Line&>(control), host);
  }
  throw Failure(kErrorInvalidParameter, L"create control", control.Name());
}

}  // namespace morven::win32
