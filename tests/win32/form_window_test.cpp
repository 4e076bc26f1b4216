// The forms toolkit's Win32 peer: real windows for a test form, driven both ways. The model is
// changed from code and the windows are read back; the windows get the messages a user's
// actions produce (clicks, typing, Enter, Esc, the close box) and the model is read back.
#include "platform/win32/window_api.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/failure.h"
#include "forms/folders.h"
#include "forms/forms.h"
#include "platform/win32/form_window.h"
#include "platform/win32/win32_services.h"
#include "platform/win32/window_gdi.h"
#include "platform/win32/window_system.h"

namespace morven::win32 {
namespace {

using forms::Bounds;

forms::FormStyle TestStyle() {
  forms::FormStyle style;
  style.name = L"PeerTest";
  style.caption = L"Peer test";
  style.clientWidth = 4230;
  style.clientHeight = 3400;
  style.border = forms::Border::FixedDialog;
  return style;
}

class TestForm : public forms::Form {
 public:
  TestForm(forms::WindowSystem& system, forms::Folders& folders, forms::FormStyle style = TestStyle())
      : forms::Form(system, std::move(style)),
        Ok(*this, L"Ok", -1, Bounds{1515, 1980, 1215, 345}, L"OK"),
        Cancel(*this, L"Cancel", -1, Bounds{2835, 1980, 1215, 345}, L"ｷｬﾝｾﾙ"),
        Chk(*this, L"Chk", -1, Bounds{180, 180, 2415, 255}, L"上書きの確認をする(&C)", 1),
        Txt(*this, L"Txt", Bounds{2820, 180, 1230, 270}, L"(修正)"),
        Fit(*this, L"Fit", -1, Bounds{180, 600, 100, 100}, L"出力先 :"),
        Status(*this, L"Status", -1, Bounds{180, 900, 3600, 375}, L""),
        Drv(*this, L"Drv", Bounds{180, 1400, 2655, 300}, folders),
        Dir(*this, L"Dir", Bounds{180, 2400, 3870, 900}, folders),
        Img(*this, L"Img", Bounds{3300, 600, 480, 480}),
        Bar(*this, L"Bar", Bounds{120, 1750, 135, 180}),
        Track(*this, L"Track", Bounds{120, 1750, 3600, 180}) {
    Ok.isDefault = true;
    Cancel.isCancel = true;
    Ok.onClick = [this] { ++okPresses; };
    Cancel.onClick = [this] { ++cancelPresses; };
    Chk.onClick = [this] { clickValues.push_back(Chk.Value()); };
    Txt.maxLength = 16;
    Txt.onChange = [this] { changes.push_back(Txt.Text()); };
    Fit.autoSize = true;
    Fit.onClick = [this] { ++labelClicks; };
    Fit.handCursor = true;
    Drv.onChange = [this] { drives.push_back(Drv.Drive()); };
    Dir.onChange = [this] { paths.push_back(Dir.Path()); };
    Bar.filled = true;
    Bar.fillColour = forms::Rgb(200, 0, 0);
    Bar.outlined = false;
    Track.filled = true;
    Track.fillColour = forms::Rgb(255, 255, 255);
    Track.outlined = false;
  }

  forms::CommandButton Ok;
  forms::CommandButton Cancel;
  forms::CheckBox Chk;
  forms::TextBox Txt;
  forms::Label Fit;     // sizes itself to its text
  forms::Label Status;  // keeps its size
  forms::DriveList Drv;
  forms::FolderList Dir;
  forms::Image Img;
  forms::Shape Bar;    // in front of the track
  forms::Shape Track;

  int okPresses = 0, cancelPresses = 0, labelClicks = 0;
  std::vector<int> clickValues;
  std::vector<std::wstring> changes;
  std::vector<std::wstring> drives;
  std::vector<std::wstring> paths;
  std::vector<int> closeReasons;
  bool refuseClose = false;

  // Null once the form is unloaded: a test that finds no window fails instead of crashing.
  FormWindow* Window() { return static_cast<FormWindow*>(Peer()); }
  HWND Hwnd() { return Window() != nullptr ? Window()->Root() : nullptr; }
  HWND Of(const forms::Control& control) { return Window() != nullptr ? Window()->ControlHandle(control) : nullptr; }
  UINT Dpi() { return Window() != nullptr ? Window()->Dpi() : USER_DEFAULT_SCREEN_DPI; }

 protected:
  void QueryUnload(bool& cancel, int reason) override {
    closeReasons.push_back(reason);
    cancel = refuseClose;
  }
};

std::wstring TextOf(HWND hwnd) {
  wchar_t buffer[512] = {};
  SendMessageW(hwnd, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t buffer[64] = {};
  GetClassNameW(hwnd, buffer, 64);
  return buffer;
}

// A child's rectangle in its parent's client coordinates.
RECT ChildRect(HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

int Px(int twips, UINT dpi) { return MulDiv(twips, static_cast<int>(dpi), 1440); }

// The pixels a window paints into a bitmap through WM_PRINTCLIENT.
class Capture {
 public:
  explicit Capture(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    WindowDc screen(hwnd);
    memory_ = CreateCompatibleDC(screen.Get());
    bitmap_.Reset(CreateCompatibleBitmap(screen.Get(), client.right, client.bottom));
    previous_ = SelectObject(memory_, bitmap_.Get());
    SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory_), PRF_CLIENT | PRF_ERASEBKGND);
  }
  ~Capture() {
    SelectObject(memory_, previous_);
    DeleteDC(memory_);
  }
  COLORREF At(int x, int y) const { return GetPixel(memory_, x, y); }

 private:
  HDC memory_;
  GdiObject<HBITMAP> bitmap_;
  HGDIOBJ previous_;
};

class FormWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { previousAwareness_ = SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2); }
  void TearDown() override {
    form_.reset();
    if (previousAwareness_ != nullptr) SetThreadDpiAwarenessContext(previousAwareness_);
  }

  TestForm& MakeForm(forms::FormStyle style = TestStyle()) {
    form_ = std::make_unique<TestForm>(system_, services_, std::move(style));
    form_->Show();
    EXPECT_NE(form_->Window(), nullptr) << "the form has no window";
    return *form_;
  }
  TestForm& ShownForm() {
    TestForm& form = MakeForm();
    form.Show();
    SetForegroundWindow(form.Hwnd());
    system_.Yield();
    return form;
  }

  // Posts a message as the user's input would arrive and lets the window system handle it.
  void Post(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    PostMessageW(hwnd, message, wParam, lParam);
    system_.Yield();
  }
  void Key(HWND hwnd, WPARAM key) {
    PostMessageW(hwnd, WM_KEYDOWN, key, 1);
    PostMessageW(hwnd, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    system_.Yield();
  }

  Win32Services services_;
  Win32WindowSystem system_{GetModuleHandleW(nullptr)};
  std::unique_ptr<TestForm> form_;
  DPI_AWARENESS_CONTEXT previousAwareness_ = nullptr;
};

// A loaded form has no window until it is first shown; the window is then made from the model
// as it stands.
TEST_F(FormWindowTest, ShowingMakesTheWindowWithTheControlsAsChildWindows) {
  form_ = std::make_unique<TestForm>(system_, services_, TestStyle());
  TestForm& form = *form_;
  form.Touch();
  EXPECT_EQ(form.Window(), nullptr);
  EXPECT_EQ(FindWindowW(L"MORVEN_PeerTest", nullptr), nullptr);
  form.Cancel.SetEnabled(false);
  form.Chk.SetValue(2);
  form.Move(1500.0f, 600.0f);
  form.Show();
  HWND hwnd = form.Hwnd();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(ClassOf(hwnd), L"MORVEN_PeerTest");
  EXPECT_EQ(TextOf(hwnd), L"Peer test");
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_FALSE(IsWindowEnabled(form.Of(form.Cancel)));
  EXPECT_EQ(SendMessageW(form.Of(form.Chk), BM_GETCHECK, 0, 0), BST_INDETERMINATE);
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  EXPECT_EQ(outer.left, system_.ScreenPixels(1500.0f));
  EXPECT_EQ(outer.top, system_.ScreenPixels(600.0f));
  form.Chk.SetValue(1);
  form.Cancel.SetEnabled(true);

  // Found as a test of the real program finds them: standard class and text.
  struct Row {
    const wchar_t* className;
    const wchar_t* text;
    forms::Control* control;
    LONG type;  // low style bits
  };
  const Row rows[] = {
      {L"Button", L"OK", &form.Ok, BS_DEFPUSHBUTTON},
      {L"Button", L"ｷｬﾝｾﾙ", &form.Cancel, BS_PUSHBUTTON},
      {L"Button", L"上書きの確認をする(&C)", &form.Chk, BS_CHECKBOX},
      {L"Edit", nullptr, &form.Txt, -1},  // an edit keeps its text to itself: WM_GETTEXT reads it
      {L"Static", L"出力先 :", &form.Fit, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "control " << std::string(row.control->Name().begin(), row.control->Name().end()));
    HWND child = FindWindowExW(hwnd, nullptr, row.className, row.text);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child, form.Of(*row.control));
    if (row.type >= 0) {
      EXPECT_EQ(GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK, row.type);
    }
  }
  EXPECT_EQ(TextOf(form.Of(form.Txt)), L"(修正)");
  EXPECT_EQ(form.Of(form.Bar), nullptr);  // painted by the form
  EXPECT_EQ(SendMessageW(form.Of(form.Chk), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(ClassOf(form.Of(form.Drv)), L"ComboBox");
  EXPECT_GT(SendMessageW(form.Of(form.Drv), CB_GETCOUNT, 0, 0), 0);

  // The tab order follows the form's order of controls.
  EXPECT_EQ(GetNextDlgTabItem(hwnd, nullptr, FALSE), form.Of(form.Ok));
  EXPECT_EQ(GetNextDlgTabItem(hwnd, form.Of(form.Ok), FALSE), form.Of(form.Cancel));
}

// The OK button where its twips put it at dpi. Each edge is converted on its own, so that
// controls sharing an edge meet at any DPI.
void ExpectOkButtonAt(TestForm& form, UINT dpi) {
  RECT ok = ChildRect(form.Of(form.Ok));
  EXPECT_EQ(ok.left, Px(1515, dpi));
  EXPECT_EQ(ok.top, Px(1980, dpi));
  EXPECT_EQ(ok.right, Px(1515 + 1215, dpi));
  EXPECT_EQ(ok.bottom, Px(1980 + 345, dpi));
}

TEST_F(FormWindowTest, GeometryIsTheTwipsAtTheWindowsDpi) {
  TestForm& form = MakeForm();
  UINT dpi = form.Dpi();
  RECT client{};
  GetClientRect(form.Hwnd(), &client);
  EXPECT_EQ(client.right, Px(4230, dpi));
  EXPECT_EQ(client.bottom, Px(3400, dpi));

  ExpectOkButtonAt(form, dpi);

  // The outer size in twips is the frame the system gives the window.
  RECT outer{};
  GetWindowRect(form.Hwnd(), &outer);
  EXPECT_FLOAT_EQ(form.Width(), static_cast<float>(outer.right - outer.left) * 1440.0f / static_cast<float>(dpi));
  EXPECT_FLOAT_EQ(form.Height(), static_cast<float>(outer.bottom - outer.top) * 1440.0f / static_cast<float>(dpi));
  EXPECT_GT(form.Height() - form.Width(), 3400.0f - 4230.0f);  // a caption bar on top

  // Left and Top are the outer position, in screen twips.
  form.Move(1500.0f, -300.0f);
  GetWindowRect(form.Hwnd(), &outer);
  EXPECT_EQ(outer.left, system_.ScreenPixels(1500.0f));
  EXPECT_EQ(outer.top, system_.ScreenPixels(-300.0f));
  EXPECT_LT(outer.top, 0);

  UINT screenDpi = system_.ScreenDpi();
  EXPECT_NEAR(system_.ScreenWidth() * static_cast<float>(screenDpi) / 1440.0f, GetSystemMetrics(SM_CXSCREEN), 0.01);
  EXPECT_NEAR(system_.ScreenHeight() * static_cast<float>(screenDpi) / 1440.0f, GetSystemMetrics(SM_CYSCREEN), 0.01);
}

// Moved to a monitor of another DPI (or its scaling changed), the window is laid out anew at that
// DPI where the system suggests. Wine sends no WM_DPICHANGED of its own: the test sends Windows'.
TEST_F(FormWindowTest, ANewDpiLaysTheWindowOutAgainWhereTheSystemSays) {
  TestForm& form = ShownForm();
  const UINT dpi = form.Dpi() == 192 ? 144 : 192;
  RECT suggested{40, 60, 640, 560};
  SendMessageW(form.Hwnd(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  ASSERT_EQ(form.Dpi(), dpi);
  ExpectOkButtonAt(form, dpi);
  RECT outer{};
  GetWindowRect(form.Hwnd(), &outer);
  EXPECT_EQ(outer.left, suggested.left);
  EXPECT_EQ(outer.top, suggested.top);
  // The frame the window was given is its outer size in twips at that DPI.
  EXPECT_FLOAT_EQ(form.Width(), static_cast<float>(outer.right - outer.left) * 1440.0f / static_cast<float>(dpi));
  EXPECT_GT(outer.right - outer.left, Px(4230, dpi));
}

TEST_F(FormWindowTest, FrameStylesFollowTheFormStyle) {
  struct Row {
    const char* name;
    forms::Border border;
    bool titleBar, closeBox, showInTaskbar;
    DWORD frame;  // the WS_CAPTION bits
    bool sysMenu;
  };
  const Row rows[] = {
      {"dialog with title", forms::Border::FixedDialog, true, true, true, WS_CAPTION, true},
      {"dialog with title, no close box", forms::Border::FixedDialog, true, false, true, WS_CAPTION, false},
      {"dialog frame only", forms::Border::FixedDialog, false, false, false, WS_DLGFRAME, false},
      {"single border only", forms::Border::FixedSingle, false, false, false, WS_BORDER, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    forms::FormStyle style = TestStyle();
    style.border = row.border;
    style.titleBar = row.titleBar;
    style.closeBox = row.closeBox;
    style.showInTaskbar = row.showInTaskbar;
    TestForm& form = MakeForm(style);
    LONG windowStyle = GetWindowLongW(form.Hwnd(), GWL_STYLE);
    LONG exStyle = GetWindowLongW(form.Hwnd(), GWL_EXSTYLE);
    EXPECT_EQ(static_cast<DWORD>(windowStyle) & WS_CAPTION, row.frame);
    EXPECT_EQ((windowStyle & WS_SYSMENU) != 0, row.sysMenu);
    EXPECT_EQ(windowStyle & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    // Out of the taskbar: owned, and not an application window.
    EXPECT_EQ(GetWindow(form.Hwnd(), GW_OWNER) == nullptr, row.showInTaskbar);
    EXPECT_EQ((exStyle & WS_EX_APPWINDOW) != 0, row.showInTaskbar);
    RECT outer{};
    GetWindowRect(form.Hwnd(), &outer);
    float dpi = static_cast<float>(form.Dpi());
    EXPECT_FLOAT_EQ(form.Width(), static_cast<float>(outer.right - outer.left) * 1440.0f / dpi);
    EXPECT_FLOAT_EQ(form.Height(), static_cast<float>(outer.bottom - outer.top) * 1440.0f / dpi);
    // What the window system tells a form without a window is that same frame.
    if (form.Dpi() == system_.ScreenDpi()) {
      EXPECT_FLOAT_EQ(system_.HeadlessOuterSize(style).width, form.Width());
      EXPECT_FLOAT_EQ(system_.HeadlessOuterSize(style).height, form.Height());
    }
  }
}

TEST_F(FormWindowTest, ModelChangesReachTheWindowsWithoutEchoes) {
  TestForm& form = MakeForm();
  HWND check = form.Of(form.Chk);
  form.Chk.SetValue(2);
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
  EXPECT_EQ(GetWindowLongW(check, GWL_STYLE) & BS_TYPEMASK, BS_3STATE);
  form.Chk.SetValue(0);
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(GetWindowLongW(check, GWL_STYLE) & BS_TYPEMASK, BS_CHECKBOX);
  EXPECT_EQ(form.clickValues, (std::vector<int>{2, 0}));  // one handler run per change

  // Code is not held to the typing limit; the window's EN_CHANGE does not run the handler again.
  const std::wstring longText = L"0123456789abcdefghij";
  form.Txt.SetText(longText);
  EXPECT_EQ(TextOf(form.Of(form.Txt)), longText);
  EXPECT_EQ(form.changes, std::vector<std::wstring>{longText});

  form.Status.SetCaption(L"ﾌｧｲﾙのﾁｪｯｸ中...\r\n[ 1/2 ]");
  EXPECT_EQ(TextOf(form.Of(form.Status)), L"ﾌｧｲﾙのﾁｪｯｸ中...\r\n[ 1/2 ]");

  form.Cancel.SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(form.Of(form.Cancel)));
  form.Cancel.SetEnabled(true);
  EXPECT_TRUE(IsWindowEnabled(form.Of(form.Cancel)));

  form.Img.SetPictureFromIcon();
  EXPECT_NE(SendMessageW(form.Of(form.Img), STM_GETICON, 0, 0), 0);
}

TEST_F(FormWindowTest, LabelsSizedToTheirTextKeepTheirTopLeftAndOthersKeepTheirSize) {
  TestForm& form = MakeForm();
  UINT dpi = form.Dpi();
  RECT fit = ChildRect(form.Of(form.Fit));
  EXPECT_EQ(fit.left, Px(180, dpi));
  EXPECT_EQ(fit.top, Px(600, dpi));
  EXPECT_NE(fit.right - fit.left, Px(100, dpi));  // not the designed width

  form.Fit.SetCaption(L"出力先 : もっと長い文字列");
  RECT longer = ChildRect(form.Of(form.Fit));
  EXPECT_EQ(longer.left, fit.left);
  EXPECT_EQ(longer.top, fit.top);
  EXPECT_GT(longer.right, fit.right);

  form.Status.SetCaption(std::wstring(300, L'W') + L"\r\n" + std::wstring(300, L'W'));
  RECT status = ChildRect(form.Of(form.Status));
  EXPECT_EQ(status.right, Px(180 + 3600, dpi));
  EXPECT_EQ(status.bottom, Px(900 + 375, dpi));
}

TEST_F(FormWindowTest, UserActionsBecomeModelCalls) {
  TestForm& form = ShownForm();

  Post(form.Of(form.Chk), BM_CLICK);
  EXPECT_EQ(form.Chk.Value(), 0);
  Post(form.Of(form.Chk), BM_CLICK);
  EXPECT_EQ(form.Chk.Value(), 1);
  EXPECT_EQ(form.clickValues, (std::vector<int>{0, 1}));
  EXPECT_EQ(SendMessageW(form.Of(form.Chk), BM_GETCHECK, 0, 0), BST_CHECKED);

  // Typing, as another process types: the edit's text reaches the model once.
  SendMessageW(form.Of(form.Txt), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"(済)"));
  EXPECT_EQ(form.Txt.Text(), L"(済)");
  EXPECT_EQ(form.changes, std::vector<std::wstring>{L"(済)"});

  // Typing beyond the limit: the model keeps what fits and the edit shows what the model kept,
  // the caret after it.
  HWND edit = form.Of(form.Txt);
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 1, 1);
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"0123456789abcdefghij"));
  EXPECT_EQ(form.Txt.Text(), L"(0123456789abc済)");
  EXPECT_EQ(TextOf(edit), L"(0123456789abc済)");
  DWORD caret = 0;
  SendMessageW(edit, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&caret));
  EXPECT_EQ(caret, 14u);
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"x"));
  EXPECT_EQ(TextOf(edit), L"(0123456789abc済)");
  EXPECT_EQ(form.changes, (std::vector<std::wstring>{L"(済)", L"(0123456789abc済)"}));

  Post(form.Of(form.Ok), BM_CLICK);
  EXPECT_EQ(form.okPresses, 1);

  Post(form.Of(form.Fit), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  Post(form.Of(form.Fit), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  EXPECT_EQ(form.labelClicks, 1);
}

TEST_F(FormWindowTest, ADriveChosenWithTheArrowKeysReachesTheModel) {
  TestForm& form = ShownForm();
  HWND drives = form.Of(form.Drv);
  LRESULT count = SendMessageW(drives, CB_GETCOUNT, 0, 0);
  if (count < 2) GTEST_SKIP() << "one drive only";
  SetFocus(drives);
  LRESULT before = SendMessageW(drives, CB_GETCURSEL, 0, 0);
  Key(drives, before + 1 < count ? VK_DOWN : VK_UP);
  LRESULT after = SendMessageW(drives, CB_GETCURSEL, 0, 0);
  ASSERT_NE(after, before);
  wchar_t shown[64] = {};
  SendMessageW(drives, CB_GETLBTEXT, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(shown));
  EXPECT_EQ(form.Drv.Drive(), shown);
  EXPECT_EQ(form.drives, std::vector<std::wstring>{shown});
}

// Three drives, whose listing fails once when told to (drives come and go while the list opens).
class FlakyDrives final : public forms::Folders {
 public:
  bool failNext = false;

  std::wstring CurrentFolder() override { return L"c:\\"; }
  std::vector<std::wstring> Drives() override {
    if (failNext) {
      failNext = false;
      throw Failure(kErrorNotReady, L"list drives");
    }
    return {L"c:", L"d:", L"e:"};
  }
  std::wstring DriveLabel(const std::wstring&) override { return L""; }
  void CheckDrive(const std::wstring&) override {}
  std::wstring FolderOfDrive(const std::wstring& drive) override { return drive + L"\\"; }
  std::vector<std::wstring> Subfolders(const std::wstring&) override { return {}; }
  bool IsFolder(const std::wstring&) override { return true; }
};

class DriveForm : public forms::Form {
 public:
  DriveForm(forms::WindowSystem& system, forms::Folders& folders)
      : forms::Form(system, TestStyle()), Drv(*this, L"Drv", Bounds{180, 1400, 2655, 300}, folders) {
    Drv.onChange = [this] { drives.push_back(Drv.Drive()); };
  }
  HWND List() {
    auto* window = static_cast<FormWindow*>(Peer());
    return window != nullptr ? window->ControlHandle(Drv) : nullptr;
  }

  forms::DriveList Drv;
  std::vector<std::wstring> drives;
};

// What the peer writes into its window is no user action; a write that fails must not leave the
// control deaf to the user afterwards.
TEST_F(FormWindowTest, ADriveListWhoseFillFailedStillHearsTheUser) {
  FlakyDrives folders;
  DriveForm form(system_, folders);
  form.Show();
  HWND list = form.List();
  ASSERT_NE(list, nullptr);
  SetForegroundWindow(GetAncestor(list, GA_ROOT));
  system_.Yield();
  ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 3);
  auto open = [list] {
    SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);  // CBN_DROPDOWN: the peer fills the list anew
    SendMessageW(list, CB_SHOWDROPDOWN, FALSE, 0);
  };

  // The fill fails inside the notification; the failure comes out of the pump.
  folders.failNext = true;
  open();
  try {
    system_.Yield();
    ADD_FAILURE() << "the failed fill was swallowed";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Number(), kErrorNotReady);
  }
  ASSERT_FALSE(folders.failNext) << "the list was not filled on opening";

  // Opened again, the list asks the model for the drives and shows them...
  open();
  system_.Yield();
  EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 3);
  // ...and a drive chosen with the arrow keys reaches the model.
  SetFocus(list);
  Key(list, VK_DOWN);
  EXPECT_EQ(form.Drv.Drive(), L"d:");
  EXPECT_EQ(form.drives, std::vector<std::wstring>{L"d:"});
}

// The folder list's rows, as the list shows them.
std::vector<std::wstring> Rows(HWND list) {
  std::vector<std::wstring> rows;
  LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[MAX_PATH] = {};
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    rows.emplace_back(text);
  }
  return rows;
}

TEST_F(FormWindowTest, ADoubleClickedFolderOpensAndOneThatIsGoneOnlyBeeps) {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring root = std::wstring(temp) + L"morven-peer-" + std::to_wstring(GetCurrentProcessId());
  for (const wchar_t* name : {L"", L"\\alpha", L"\\beta"}) CreateDirectoryW((root + name).c_str(), nullptr);
  struct Cleanup {
    std::wstring root;
    ~Cleanup() {
      for (const wchar_t* name : {L"\\alpha", L"\\beta", L""}) RemoveDirectoryW((root + name).c_str());
    }
  } cleanup{root};

  TestForm& form = ShownForm();
  form.Dir.SetPath(root);
  HWND list = form.Of(form.Dir);
  std::vector<std::wstring> rows = Rows(list);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[rows.size() - 2], L"alpha");
  EXPECT_EQ(rows[rows.size() - 1], L"beta");
  // The folder shown is the selected row, just above its subfolders.
  const auto shownRow = static_cast<LRESULT>(rows.size() - 3);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), shownRow);

  auto doubleClick = [&](LRESULT row) {
    RECT item{};
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    LPARAM at = MAKELPARAM(item.left + 30, (item.top + item.bottom) / 2);
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(list, WM_LBUTTONUP, 0, at);
    PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageW(list, WM_LBUTTONUP, 0, at);
    system_.Yield();
  };
  form.paths.clear();
  doubleClick(shownRow + 1);
  EXPECT_EQ(form.Dir.Path(), root + L"\\alpha");
  EXPECT_EQ(form.paths, std::vector<std::wstring>{root + L"\\alpha"});
  EXPECT_EQ(Rows(list).back(), L"alpha");  // the list shows the new folder, which has none below

  form.Dir.SetPath(root);
  RemoveDirectoryW((root + L"\\beta").c_str());
  form.paths.clear();
  doubleClick(shownRow + 2);  // the row of the folder that went away
  EXPECT_EQ(form.Dir.Path(), root);
  EXPECT_TRUE(form.paths.empty());
}

TEST_F(FormWindowTest, EnterAndEscPressTheDefaultAndTheCancelButton) {
  TestForm& form = ShownForm();
  HWND check = form.Of(form.Chk);
  SetFocus(check);
  system_.Yield();

  Key(check, VK_RETURN);
  EXPECT_EQ(form.okPresses, 1);
  Key(check, VK_ESCAPE);
  EXPECT_EQ(form.cancelPresses, 1);
  // An Esc while the cancel button is disabled does nothing.
  form.Cancel.SetEnabled(false);
  Key(check, VK_ESCAPE);
  EXPECT_EQ(form.cancelPresses, 1);
  form.Cancel.SetEnabled(true);

  // Enter on a focused push button presses that one, which then looks like the default.
  SetFocus(form.Of(form.Cancel));
  system_.Yield();
  EXPECT_EQ(GetWindowLongW(form.Of(form.Cancel), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongW(form.Of(form.Ok), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  Key(form.Of(form.Cancel), VK_RETURN);
  EXPECT_EQ(form.cancelPresses, 2);
  EXPECT_EQ(form.okPresses, 1);
  // Away from the buttons, the designed default is the default again.
  SetFocus(check);
  system_.Yield();
  EXPECT_EQ(GetWindowLongW(form.Of(form.Ok), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(form.clickValues, std::vector<int>{});  // no key reached the check box as a click
}

// No dialog manager keeps the focus of this window: the window itself gives it back, on each
// activation, to the control that had it, or to the first in the tab order when that one can no
// longer take it.
TEST_F(FormWindowTest, AnActivatedWindowGivesTheFocusBackToTheControlThatHadIt) {
  TestForm& form = ShownForm();
  forms::FormStyle style = TestStyle();
  style.name = L"PeerTestOther";
  TestForm other(system_, services_, style);
  struct Row {
    const char* what;
    bool disabledMeanwhile;
    HWND expected;
  };
  const Row rows[] = {
      {"the control that had it", false, form.Of(form.Txt)},
      {"the first in the tab order: the one that had it was disabled", true, form.Of(form.Ok)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetFocus(form.Of(form.Txt));  // as the user's click puts it there
    system_.Yield();
    ASSERT_EQ(GetFocus(), form.Of(form.Txt));
    other.Show();
    SetForegroundWindow(other.Hwnd());
    system_.Yield();
    ASSERT_NE(GetActiveWindow(), form.Hwnd());
    if (row.disabledMeanwhile) form.Txt.SetEnabled(false);
    SetForegroundWindow(form.Hwnd());
    system_.Yield();
    ASSERT_EQ(GetActiveWindow(), form.Hwnd());
    EXPECT_EQ(GetFocus(), row.expected);
    form.Txt.SetEnabled(true);
  }
}

TEST_F(FormWindowTest, TheCloseBoxAsksTheFormAsTheUser) {
  TestForm& form = ShownForm();
  form.refuseClose = true;
  Post(form.Hwnd(), WM_CLOSE);
  EXPECT_EQ(form.closeReasons, std::vector<int>{forms::kCloseByUser});
  ASSERT_TRUE(form.Loaded());
  EXPECT_TRUE(IsWindow(form.Hwnd()));

  form.refuseClose = false;
  HWND hwnd = form.Hwnd();
  Post(hwnd, WM_CLOSE);
  EXPECT_FALSE(form.Loaded());
  EXPECT_FALSE(IsWindow(hwnd));

  // A form without a close box closes only when the program unloads it.
  forms::FormStyle style = TestStyle();
  style.titleBar = false;
  style.closeBox = false;
  TestForm& bare = MakeForm(style);
  bare.Show();
  Post(bare.Hwnd(), WM_CLOSE);
  EXPECT_TRUE(bare.Loaded());
  EXPECT_TRUE(bare.closeReasons.empty());
}

TEST_F(FormWindowTest, AHandlersFailureComesOutOfTheYield) {
  TestForm& form = ShownForm();
  form.Ok.onClick = [] { throw Failure(kErrorAccessDenied, L"test handler"); };
  PostMessageW(form.Of(form.Ok), BM_CLICK, 0, 0);
  try {
    system_.Yield();
    ADD_FAILURE() << "the handler's failure was swallowed";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Number(), kErrorAccessDenied);
    EXPECT_EQ(failure.Operation(), L"test handler");
  }
  // The window system goes on working afterwards.
  form.Ok.onClick = [&form] { ++form.okPresses; };
  Post(form.Of(form.Ok), BM_CLICK);
  EXPECT_EQ(form.okPresses, 1);
}

TEST_F(FormWindowTest, TheBarCoversTheTrackAndTransparentLabelsShowWhatLiesBehind) {
  TestForm& form = ShownForm();
  UINT dpi = form.Dpi();
  int top = Px(1750, dpi) + 2;
  int left = Px(120, dpi);
  int right = Px(120 + 3600, dpi);  // the track's right edge, excluded
  const COLORREF bar = RGB(200, 0, 0), white = RGB(255, 255, 255);
  for (float pixels : {0.0f, 120.0f, 240.0f}) {
    SCOPED_TRACE(testing::Message() << "bar width " << pixels);
    form.Bar.SetWidthPixels(pixels);
    Capture capture(form.Hwnd());
    int end = Px(120 + static_cast<int>(pixels) * 15, dpi);  // first pixel past the bar
    if (end > left) {
      EXPECT_EQ(capture.At(left, top), bar);
      EXPECT_EQ(capture.At(end - 1, top), bar);
    }
    if (end < right) {
      EXPECT_EQ(capture.At(end, top), white);
      EXPECT_EQ(capture.At(right - 1, top), white);
    }
    EXPECT_NE(capture.At(right, top), white);  // the form's face beyond the track
  }

  // An empty label moved over the track paints the track as its background.
  form.Bar.SetWidthPixels(120.0f);
  HWND status = form.Of(form.Status);
  MoveWindow(status, right - Px(600, dpi), top, Px(600, dpi) - 4, Px(150, dpi), FALSE);
  Capture label(status);
  ASSERT_NE(GetSysColor(COLOR_BTNFACE), white);  // else the check below proves nothing
  EXPECT_EQ(label.At(2, 2), white);
}

// A form for what is read of a window: a path box that shortens what it draws, a link and a
// plain label.
forms::FormStyle ReadingStyle() {
  forms::FormStyle style = TestStyle();
  style.name = L"PeerReading";
  style.clientHeight = 2500;
  return style;
}

class ReadingForm : public forms::Form {
 public:
  explicit ReadingForm(forms::WindowSystem& system)
      : forms::Form(system, ReadingStyle()),
        Ok(*this, L"Ok", -1, Bounds{1515, 1980, 1215, 345}, L"OK"),
        Link(*this, L"Link", -1, Bounds{180, 1500, 2000, 180}, L"https://morven.example/"),
        Note(*this, L"Note", -1, Bounds{180, 1200, 2000, 180}, L"出力先 :"),
        Path(*this, L"Path", Bounds{900, 600, 3150, 270}, L"") {
    Ok.isDefault = true;
    Ok.onClick = [this] { ++okPresses; };
    Link.font = forms::Font{L"ＭＳ Ｐゴシック", 9, false, true, forms::Charset::Japanese};
    Link.foreColour = forms::kColourHotLight;
    Link.autoSize = true;
    Link.tabStop = true;
    Link.onClick = [this] { ++linkClicks; };
    Note.autoSize = true;
    Path.readOnly = true;
    Path.border = false;
    Path.pathEllipsis = true;
    Path.DesignBackColour(forms::kColourButtonFace);
  }
  forms::CommandButton Ok;
  forms::Label Link;
  forms::Label Note;
  forms::TextBox Path;
  int okPresses = 0, linkClicks = 0;

  FormWindow* Window() { return static_cast<FormWindow*>(Peer()); }
  HWND Hwnd() { return Window() != nullptr ? Window()->Root() : nullptr; }
  HWND Of(const forms::Control& control) { return Window() != nullptr ? Window()->ControlHandle(control) : nullptr; }
};

// A child's pixels as it paints them (WM_PRINTCLIENT), row by row.
std::vector<COLORREF> PixelsOf(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  Capture capture(hwnd);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < client.bottom; ++y) {
    for (int x = 0; x < client.right; ++x) pixels.push_back(capture.At(x, y));
  }
  return pixels;
}

// The first and the last column of hwnd that hold a pixel other than background; -1 when none.
std::pair<int, int> InkColumns(HWND hwnd, COLORREF background) {
  RECT client{};
  GetClientRect(hwnd, &client);
  Capture capture(hwnd);
  std::pair<int, int> columns{-1, -1};
  for (int x = 0; x < client.right; ++x) {
    for (int y = 0; y < client.bottom; ++y) {
      if (capture.At(x, y) == background) continue;
      if (columns.first < 0) columns.first = x;
      columns.second = x;
      break;
    }
  }
  return columns;
}

struct TipSearch {
  HWND form, control;
  std::optional<std::wstring> text;
};

BOOL CALLBACK FindTip(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<TipSearch*>(param);
  if (ClassOf(hwnd) != TOOLTIPS_CLASSW || GetWindow(hwnd, GW_OWNER) != s->form) return TRUE;
  const auto count = static_cast<int>(SendMessageW(hwnd, TTM_GETTOOLCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t text[1024] = {};
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.lpszText = text;
    if (!SendMessageW(hwnd, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tool))) continue;
    if (tool.uId != reinterpret_cast<UINT_PTR>(s->control)) continue;
    text[0] = L'\0';
    tool.lpszText = text;
    SendMessageW(hwnd, TTM_GETTEXTW, std::size(text), reinterpret_cast<LPARAM>(&tool));
    s->text = text;
    return FALSE;
  }
  return TRUE;
}

// The text of the tooltip that the form's window keeps for control; nullopt when there is none.
std::optional<std::wstring> TipOf(HWND form, HWND control) {
  TipSearch search{form, control, std::nullopt};
  EnumThreadWindows(GetCurrentThreadId(), FindTip, reinterpret_cast<LPARAM>(&search));
  return search.text;
}

class FormWindowReadingTest : public FormWindowTest {
 protected:
  ReadingForm& ShownReadingForm() {
    reading_ = std::make_unique<ReadingForm>(system_);
    reading_->Show();
    EXPECT_NE(reading_->Window(), nullptr) << "the form has no window";
    SetForegroundWindow(reading_->Hwnd());
    system_.Yield();
    return *reading_;
  }
  void TearDown() override {
    reading_.reset();
    FormWindowTest::TearDown();
  }
  std::unique_ptr<ReadingForm> reading_;
};

// The box's text, what a screen reader reads and a copy takes, is the whole path. Drawn without
// the focus, a path too wide keeps its root and fits between the margins, at any DPI; the tooltip
// holds the whole path. With the focus the edit draws the whole path itself, from the same root.
TEST_F(FormWindowReadingTest, APathTooWideIsDrawnToFitWhileTheBoxHoldsItWhole) {
  ReadingForm& form = ShownReadingForm();
  HWND box = form.Of(form.Path);
  const std::wstring root = L"C:\\users\\";
  const std::wstring path = root + L"root\\AppData\\Local\\Programs\\出力先のフォルダ\\MORVEN";
  form.Path.SetText(path);
  EXPECT_EQ(TextOf(box), path);
  EXPECT_EQ(TipOf(form.Hwnd(), box), path);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);

  for (const UINT dpi : {form.Window()->Dpi(), form.Window()->Dpi() == 144u ? 192u : 144u}) {
    SCOPED_TRACE(testing::Message() << dpi << " dpi");
    if (dpi != form.Window()->Dpi()) {
      RECT suggested{40, 60, 640, 560};
      SendMessageW(form.Hwnd(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
      system_.Yield();
    }
    SetFocus(form.Of(form.Ok));
    system_.Yield();
    RECT client{};
    GetClientRect(box, &client);
    const auto margins = static_cast<DWORD>(SendMessageW(box, EM_GETMARGINS, 0, 0));
    const auto [first, last] = InkColumns(box, face);
    EXPECT_GE(first, static_cast<int>(LOWORD(margins)));
    EXPECT_LT(last, client.right - static_cast<int>(HIWORD(margins))) << "cut off";
    EXPECT_GT(last, client.right / 2) << "shortened more than it needs";
    const std::vector<COLORREF> drawn = PixelsOf(box);

    SetFocus(box);
    system_.Yield();
    HideCaret(box);
    const std::vector<COLORREF> whole = PixelsOf(box);
    ShowCaret(box);
    EXPECT_NE(whole, drawn) << "with the focus the box draws the same as without";
    // The root stands in the same pixels in both.
    HDC dc = GetDC(box);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(box, WM_GETFONT, 0, 0)));
    SIZE rootSize{};
    GetTextExtentPoint32W(dc, root.c_str(), static_cast<int>(root.size()), &rootSize);
    SelectObject(dc, previous);
    ReleaseDC(box, dc);
    for (int y = 0; y < client.bottom; ++y) {
      for (int x = 0; x < LOWORD(margins) + rootSize.cx; ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * client.right + x;
        ASSERT_EQ(whole[at], drawn[at]) << "the root differs at " << x << ", " << y;
      }
    }
    SetFocus(form.Of(form.Ok));
    system_.Yield();
    EXPECT_EQ(PixelsOf(box), drawn) << "without the focus again";
    EXPECT_EQ(TipOf(form.Hwnd(), box), path);
    EXPECT_EQ(TextOf(box), path);
  }

  // A path that fits is drawn by the edit as it is, and no tooltip repeats it.
  form.Path.SetText(L"C:\\OUT");
  EXPECT_EQ(TextOf(box), L"C:\\OUT");
  EXPECT_EQ(TipOf(form.Hwnd(), box), L"");
}

// A label that takes the focus is a link: after OK in the tab order, with a focus rectangle;
// Enter and Space click it (a held key once), Enter without pressing the default button.
TEST_F(FormWindowReadingTest, TabReachesALinkAndEnterAndSpaceClickIt) {
  ReadingForm& form = ShownReadingForm();
  HWND ok = form.Of(form.Ok), link = form.Of(form.Link);
  EXPECT_EQ(GetNextDlgTabItem(form.Hwnd(), ok, FALSE), link);
  EXPECT_FALSE(GetWindowLongW(form.Of(form.Note), GWL_STYLE) & WS_TABSTOP) << "a plain label is no stop";
  SetFocus(ok);
  system_.Yield();
  const std::vector<COLORREF> unfocused = PixelsOf(link);

  Key(ok, VK_TAB);
  ASSERT_EQ(GetFocus(), link);
  EXPECT_NE(PixelsOf(link), unfocused) << "no focus rectangle";
  Key(link, VK_RETURN);
  EXPECT_EQ(form.linkClicks, 1);
  EXPECT_EQ(form.okPresses, 0) << "Enter pressed the default button";
  Key(link, VK_SPACE);
  EXPECT_EQ(form.linkClicks, 2);
  // A held key repeats its key-down, with the previous state down.
  PostMessageW(link, WM_KEYDOWN, VK_SPACE, static_cast<LPARAM>(0x40000001));
  system_.Yield();
  EXPECT_EQ(form.linkClicks, 2);

  Key(link, VK_TAB);
  EXPECT_EQ(GetFocus(), form.Of(form.Path)) << "Tab goes on";
  EXPECT_EQ(PixelsOf(link), unfocused);
}

// The system's colours as a high-contrast theme sets them, for a test's time; the old ones come
// back afterwards (Wine keeps them in the prefix's registry).
class SystemColours {
 public:
  SystemColours(std::vector<int> indexes, const std::vector<COLORREF>& colours) : indexes_(std::move(indexes)) {
    for (int index : indexes_) old_.push_back(GetSysColor(index));
    SetSysColors(static_cast<int>(indexes_.size()), indexes_.data(), colours.data());
  }
  ~SystemColours() { SetSysColors(static_cast<int>(indexes_.size()), indexes_.data(), old_.data()); }
  SystemColours(const SystemColours&) = delete;
  SystemColours& operator=(const SystemColours&) = delete;

 private:
  std::vector<int> indexes_;
  std::vector<COLORREF> old_;
};

// The relative luminance contrast of two colours (1 to 21).
double Contrast(COLORREF a, COLORREF b) {
  const auto luminance = [](COLORREF c) {
    const auto channel = [](int value) {
      const double v = value / 255.0;
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
  };
  const double x = luminance(a) + 0.05, y = luminance(b) + 0.05;
  return x > y ? x / y : y / x;
}

// A link in the link colour stays readable whatever theme the user switches to while the window
// is open: the colour most of its ink has (the rest is the glyphs' smoothed edges) is the theme's
// link colour, which stands out from the theme's face.
TEST_F(FormWindowReadingTest, ALinkTakesTheThemesLinkColour) {
  struct Scheme {
    const char* name;
    COLORREF face, text, link;
  };
  const Scheme schemes[] = {
      {"High Contrast Black", RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 255, 0)},
      {"High Contrast White", RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 0, 159)},
      {"High Contrast #1", RGB(0, 0, 0), RGB(255, 255, 0), RGB(0, 255, 0)},
      {"High Contrast #2", RGB(0, 0, 0), RGB(0, 255, 0), RGB(128, 128, 255)},
      {"standard", RGB(240, 240, 240), RGB(0, 0, 0), RGB(0, 102, 204)},
  };
  ReadingForm& form = ShownReadingForm();
  for (const Scheme& scheme : schemes) {
    SCOPED_TRACE(scheme.name);
    SystemColours theme({COLOR_BTNFACE, COLOR_BTNTEXT, COLOR_HOTLIGHT}, {scheme.face, scheme.text, scheme.link});
    system_.Yield();
    std::map<COLORREF, int> ink;
    for (COLORREF c : PixelsOf(form.Of(form.Link))) {
      if (c != scheme.face) ++ink[c];
    }
    ASSERT_FALSE(ink.empty()) << "the link shows nothing";
    const auto most = std::max_element(ink.begin(), ink.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(most->first, scheme.link) << "drawn in " << std::hex << most->first;
    EXPECT_GE(Contrast(most->first, scheme.face), 4.5);
  }
}

// A new layout paints every control anew, not only the form: a child given a new font keeps its
// old pixels otherwise, where it stays in place (a new message font) or where the system copies
// its pixels along as it moves (a new DPI, on a display).
TEST_F(FormWindowTest, ANewLayoutRepaintsEveryChildWindow) {
  struct Row {
    const char* what;
    UINT message;
    bool newDpi;
  };
  const Row rows[] = {{"a new DPI", WM_DPICHANGED, true}, {"a new message font", WM_SETTINGCHANGE, false}};
  TestForm& form = ShownForm();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RedrawWindow(form.Hwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    std::vector<HWND> children;
    for (HWND child = GetWindow(form.Hwnd(), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      RECT client{};
      GetClientRect(child, &client);
      if (IsRectEmpty(&client)) continue;  // an image without its picture yet: nothing to paint
      children.push_back(child);
      ASSERT_FALSE(GetUpdateRect(child, nullptr, FALSE)) << "painted before the change";
    }
    ASSERT_GE(children.size(), 8u);
    if (row.newDpi) {
      const UINT dpi = form.Dpi() == 192 ? 144 : 192;
      RECT suggested{40, 60, 640, 560};
      SendMessageW(form.Hwnd(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    } else {
      SendMessageW(form.Hwnd(), WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS, 0);
    }
    for (HWND child : children) {
      const std::wstring className = ClassOf(child);
      SCOPED_TRACE(testing::Message() << "a child of class " << std::string(className.begin(), className.end()));
      RECT client{}, update{};
      GetClientRect(child, &client);
      ASSERT_TRUE(GetUpdateRect(child, &update, FALSE)) << "not to be painted";
      EXPECT_TRUE(EqualRect(&client, &update)) << "only a part of it to be painted";
    }
  }
}

TEST_F(FormWindowTest, AModalFormDisablesTheOtherWindowsUntilItIsUnloaded) {
  TestForm& main = ShownForm();
  forms::FormStyle style = TestStyle();
  style.name = L"PeerTestModal";
  style.showInTaskbar = false;
  TestForm modal(system_, services_, style);
  // The label's click and the close request, posted once the window is there (it is made when
  // shown), are handled by the modal loop.
  bool mainEnabledWhileModal = true;
  modal.Fit.onClick = [&] { mainEnabledWhileModal = IsWindowEnabled(main.Hwnd()) != FALSE; };
  std::thread user([] {
    for (int i = 0; i < 200; ++i) {
      // The frame exists a moment before its children and before it is shown: wait for both.
      HWND window = FindWindowW(L"MORVEN_PeerTestModal", nullptr);
      HWND fit = window != nullptr ? FindWindowExW(window, nullptr, L"Static", L"出力先 :") : nullptr;
      if (fit != nullptr && IsWindowVisible(window)) {
        PostMessageW(fit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
        PostMessageW(fit, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
        PostMessageW(window, WM_CLOSE, 0, 0);
        return;
      }
      Sleep(10);
    }
  });
  modal.ShowModal();
  user.join();
  EXPECT_FALSE(modal.Loaded());
  EXPECT_EQ(modal.closeReasons, std::vector<int>{forms::kCloseByUser});
  EXPECT_FALSE(mainEnabledWhileModal);
  EXPECT_TRUE(IsWindowEnabled(main.Hwnd()));
}

TEST_F(FormWindowTest, AMessageBoxIsOwnedByTheActiveFormAndGivesTheAnswer) {
  TestForm& form = ShownForm();
  std::atomic<HWND> owner{nullptr};
  std::atomic<bool> found{false};
  std::thread answer([&] {
    for (int i = 0; i < 200 && !found; ++i) {
      if (HWND box = FindWindowW(L"#32770", L"Peer question")) {
        owner = GetWindow(box, GW_OWNER);
        found = true;
        PostMessageW(box, WM_COMMAND, IDNO, 0);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
  });
  int result = system_.MessageBox(L"上書きしてもよろしいですか？", MB_YESNO | MB_ICONEXCLAMATION, L"Peer question");
  answer.join();
  ASSERT_TRUE(found);
  EXPECT_EQ(result, IDNO);
  EXPECT_EQ(owner.load(), form.Hwnd());
}

}  // namespace
}  // namespace morven::win32
