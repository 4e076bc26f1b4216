#include "platform/win32/window_system.h"

#include <shellscalingapi.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/win32/system_function.h"
#include "platform/win32/window_base.h"

namespace morven::win32 {
namespace {

constexpr wchar_t kOwnerClass[] = L"MORVEN_Owner";
constexpr wchar_t kAnchorClass[] = L"MORVEN_Anchor";
// How long after KeepInFront a window of another program may still come up: Explorer opens its
// folder window well within this. The watch looks every kWatchMs.
constexpr ULONGLONG kKeepInFrontMs = 5000;
constexpr UINT kWatchMs = 100;
constexpr UINT_PTR kWatchTimer = 1;

bool OfThisProcess(HWND hwnd) {
  DWORD process = 0;
  if (hwnd != nullptr) GetWindowThreadProcessId(hwnd, &process);
  return process == GetCurrentProcessId();
}

// Carries RunModal's arguments through the LPARAM of the enumeration; windows points at the
// session's own list.
struct Collect {
  HWND except;
  std::vector<HWND>* windows;
};

// Windows that are already disabled are left out, so a nested session re-enables only what it
// disabled itself and leaves the outer session's windows blocked. Returning TRUE keeps the
// enumeration going.
BOOL CALLBACK CollectEnabledWindow(HWND hwnd, LPARAM param) {
  auto* collect = reinterpret_cast<Collect*>(param);
  if (hwnd != collect->except && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
    collect->windows->push_back(hwnd);
  }
  return TRUE;
}

}  // namespace

// The window that KeepInFront shows: no size, no taskbar button, not in Alt+Tab, nothing the user
// sees, but a window that can be in front. At the screen's centre, where the boxes it owns come
// up. Its timer runs the watch.
class Win32WindowSystem::Anchor final : public WindowBase<Anchor> {
 public:
  explicit Anchor(Win32WindowSystem& system) : system_(system) {
    RegisterPlainClass(system.instance_, kAnchorClass, &Anchor::Procedure);
    CreateWindowExW(WS_EX_TOOLWINDOW, kAnchorClass, L"MORVEN", WS_POPUP, GetSystemMetrics(SM_CXSCREEN) / 2,
                    GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr, system.instance_, this);
  }
  ~Anchor() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  }

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kWatchTimer) {
      system_.WatchForeground();
      return 0;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
  }

 private:
  Win32WindowSystem& system_;
};

Win32WindowSystem::Win32WindowSystem(HINSTANCE instance, int iconId, int handCursorId)
    : instance_(instance), iconId_(iconId), handCursorId_(handCursorId) {}

Win32WindowSystem::~Win32WindowSystem() {
  if (owner_ != nullptr) DestroyWindow(owner_);
  anchor_.reset();
  for (const auto& loaded : icons_) {
    if (loaded.owned) DestroyIcon(loaded.icon);
  }
}

int Win32WindowSystem::MessageBox(const std::wstring& text, int style, const std::wstring& title) {
  // The quit message would end the box's own loop at once, after it had flashed up.
  if (quitting_) return IDCANCEL;
  HWND owner = UppermostForm();
  UINT flags = static_cast<UINT>(style);
  if (owner == nullptr && anchor_ != nullptr && IsWindowVisible(anchor_->Handle())) {
    owner = anchor_->Handle();
    flags |= MB_SETFOREGROUND;
  }
  int answer = MessageBoxW(owner, text.c_str(), title.c_str(), flags);
  RethrowPending();  // a handler that ran in the box's own message loop
  return answer;
}

void Win32WindowSystem::Yield() { DispatchPending(); }

bool Win32WindowSystem::DispatchPending() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));  // left for the outermost loop
      return false;
    }
    Dispatch(message);
  }
  RethrowPending();  // a handler that ran in a message sent outside the pump
  return true;
}

void Win32WindowSystem::WaitForInput(DWORD milliseconds) {
  // Wakes for a message sent from another thread or process too; PeekMessage then handles it and
  // finds nothing to return.
  MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

std::chrono::steady_clock::time_point Win32WindowSystem::Now() { return std::chrono::steady_clock::now(); }

void Win32WindowSystem::WaitUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done) {
  for (;;) {
    if (!DispatchPending() || done()) return;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Now());
    if (left.count() <= 0) return;
    WaitForInput(static_cast<DWORD>(left.count()));
  }
}

void Win32WindowSystem::Beep() { MessageBeep(MB_OK); }

// IsDialogMessageW delivers a message it accepts, so translating and dispatching follow only when
// it declines or the message belongs to no registered form. Thread messages have no window and
// take that path too.
void Win32WindowSystem::Dispatch(MSG& message) {
  HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  // Tab, arrows, access keys, Enter (IDOK) and Esc (IDCANCEL) as in a dialog.
  if (root == nullptr || FindForm(root) == nullptr || !IsDialogMessageW(root, &message)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Looked up again by handle, because the dispatched message may have unregistered the form; a
  // pointer kept from before could dangle.
  if (TopWindow* form = FindForm(root)) form->FocusMayHaveMoved();
  RethrowPending();
}

UINT Win32WindowSystem::ScreenDpi() const {
  UINT dpiX = 0, dpiY = 0;
  HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  using DpiForMonitor = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
  static const auto dpiForMonitor = SystemFunction<DpiForMonitor>(L"shcore.dll", "GetDpiForMonitor");
  if (dpiForMonitor != nullptr && SUCCEEDED(dpiForMonitor(primary, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) && dpiX != 0) {
    return dpiX;
  }
  UINT system = GetDpiForSystem();
  return system != 0 ? system : USER_DEFAULT_SCREEN_DPI;
}

// At 144 DPI, 1920 pixels give 1920 * 1440 / 144 = 19200 twips.
float Win32WindowSystem::ScreenWidth() {
  return static_cast<float>(GetSystemMetrics(SM_CXSCREEN)) * 1440.0f / static_cast<float>(ScreenDpi());
}

float Win32WindowSystem::ScreenHeight() {
  return static_cast<float>(GetSystemMetrics(SM_CYSCREEN)) * 1440.0f / static_cast<float>(ScreenDpi());
}

// Rounds to whole twips, then MulDiv rounds to the nearest pixel: 1095 twips at 96 DPI are 73
// pixels.
int Win32WindowSystem::ScreenPixels(float twips) const {
  return MulDiv(static_cast<int>(std::lround(twips)), static_cast<int>(ScreenDpi()), 1440);
}

WindowStyles StylesOf(const forms::FormStyle& style) {
  WindowStyles styles{WS_POPUP | WS_CLIPCHILDREN, 0};
  if (style.titleBar) {
    styles.style |= WS_CAPTION;
    // WS_SYSMENU needs WS_CAPTION, so closeBox has no effect without a title bar.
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

// Grows the client rectangle by the frame and converts back: a client of 4230 x 4455 twips is 282
// x 297 pixels at 96 DPI before the frame is added. The adjusted left and top can be negative,
// hence the differences.
forms::Size Win32WindowSystem::HeadlessOuterSize(const forms::FormStyle& style) {
  const UINT dpi = ScreenDpi();
  RECT frame{0, 0, MulDiv(style.clientWidth, static_cast<int>(dpi), 1440),
             MulDiv(style.clientHeight, static_cast<int>(dpi), 1440)};
  const WindowStyles styles = StylesOf(style);
  AdjustWindowRectExForDpi(&frame, styles.style, FALSE, styles.exStyle, dpi);
  const float perPixel = 1440.0f / static_cast<float>(dpi);
  return {static_cast<float>(frame.right - frame.left) * perPixel, static_cast<float>(frame.bottom - frame.top) * perPixel};
}

void Win32WindowSystem::RunModal(forms::Form& form) {
  auto found = std::find_if(forms_.begin(), forms_.end(), [&form](const TopWindow* window) { return &window->ShownForm() == &form; });
  if (found == forms_.end()) return;
  const HWND window = (*found)->Root();
  ModalSession session{window, {}};
  Collect collect{window, &session.disabled};
  EnumThreadWindows(GetCurrentThreadId(), CollectEnabledWindow, reinterpret_cast<LPARAM>(&collect));
  for (HWND hwnd : session.disabled) EnableWindow(hwnd, FALSE);
  sessions_.push_back(&session);
  // Ends the session however the loop is left (the form unloads, WM_QUIT, a handler's exception).
  struct Close {
    Win32WindowSystem& system;
    ModalSession& session;
    ~Close() {
      EndSession(session);
      std::erase(system.sessions_, &session);
    }
  } close{*this, session};

  // The form is looked at after every message, posted or sent: a button that another program
  // clicks with a sent BM_CLICK unloads the form inside PeekMessage, with nothing in the queue.
  while (form.Loaded()) {
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      Dispatch(message);
      continue;
    }
    RethrowPending();
    if (form.Loaded()) WaitForInput(INFINITE);
  }
}

// Clearing the list makes a second call harmless: Unregister may end the session before RunModal's
// Close does. Handles destroyed in the meantime are skipped.
void Win32WindowSystem::EndSession(ModalSession& session) {
  for (HWND hwnd : session.disabled) {
    if (IsWindow(hwnd)) EnableWindow(hwnd, TRUE);
  }
  session.disabled.clear();
}

void Win32WindowSystem::Quit() {
  quitting_ = true;
  // Every loop that meets WM_QUIT posts it again and returns (RunModal, Yield, a message box's),
  // so it reaches the outermost one.
  PostQuitMessage(0);
}

void Win32WindowSystem::BringToFront() {
  HWND form = UppermostForm();
  if (form == nullptr) return;
  if (IsIconic(form)) ShowWindow(form, SW_RESTORE);
  // The last active popup is the form itself when it has none, otherwise for example its message
  // box.
  SetForegroundWindow(GetLastActivePopup(form));
}

// Drops the earlier reason first, so one window at most holds one; an empty reason only releases
// it. holding_ is set only if Windows accepted the new reason.
void Win32WindowSystem::HoldSessionEnd(const std::wstring& reason) {
  if (holding_ != nullptr && IsWindow(holding_)) ShutdownBlockReasonDestroy(holding_);
  holding_ = nullptr;
  if (reason.empty()) return;
  HWND window = UppermostForm();
  if (window == nullptr) window = OwnerWindow();
  if (ShutdownBlockReasonCreate(window, reason.c_str())) holding_ = window;
}

void Win32WindowSystem::KeepInFront() {
  const HWND front = GetForegroundWindow();
  if (front != nullptr && !OfThisProcess(front)) return;
  if (anchor_ == nullptr) {
    auto anchor = std::make_unique<Anchor>(*this);
    if (anchor->Handle() == nullptr) return;
    anchor_ = std::move(anchor);
  }
  const HWND anchor = anchor_->Handle();
  ShowWindow(anchor, SW_SHOW);
  SetForegroundWindow(anchor);
  LockSetForegroundWindow(LSFW_LOCK);
  keepInFrontUntil_ = GetTickCount64() + kKeepInFrontMs;
  SetTimer(anchor, kWatchTimer, kWatchMs, nullptr);
}

void Win32WindowSystem::WatchForeground() {
  const HWND anchor = anchor_->Handle();
  if (GetTickCount64() >= keepInFrontUntil_) {
    KillTimer(anchor, kWatchTimer);
    LockSetForegroundWindow(LSFW_UNLOCK);
    return;
  }
  // What this program shows now: a box, over the anchor or over a form window.
  HWND form = UppermostForm();
  HWND shown = GetLastActivePopup(form != nullptr ? form : anchor);
  if (shown == anchor || !IsWindowVisible(shown)) return;
  if (!OfThisProcess(GetForegroundWindow())) SetForegroundWindow(shown);
}

// Each size is loaded once and cached, the fallback included, so a missing resource isn't looked
// for again.
HICON Win32WindowSystem::Icon(int size) {
  for (const auto& loaded : icons_) {
    if (loaded.size == size) return loaded.icon;
  }
  HICON icon = nullptr;
  if (iconId_ != 0) {
    icon = static_cast<HICON>(
        LoadImageW(instance_, MAKEINTRESOURCEW(iconId_), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
  }
  bool owned = icon != nullptr;
  if (icon == nullptr) icon = LoadIconW(nullptr, IDI_APPLICATION);
  icons_.push_back({size, icon, owned});
  return icon;
}

HCURSOR Win32WindowSystem::HandCursor() {
  if (handCursor_ == nullptr && handCursorId_ != 0) {
    // A shared standard-size cursor: the system keeps and frees it.
    handCursor_ = static_cast<HCURSOR>(LoadImageW(instance_, MAKEINTRESOURCEW(handCursorId_),
                                                  IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  }
  if (handCursor_ == nullptr) handCursor_ = LoadCursorW(nullptr, IDC_HAND);
  return handCursor_;
}

HWND Win32WindowSystem::UppermostForm() const {
  if (TopWindow* active = FindForm(GetActiveWindow()); active && IsWindowVisible(active->Root())) {
    return active->Root();
  }
  // The most recently created visible form, so that what it owns never hides behind it.
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) {
    if (IsWindowVisible((*it)->Root())) return (*it)->Root();
  }
  return nullptr;
}

HWND Win32WindowSystem::OwnerWindow() {
  if (HWND form = UppermostForm()) return form;
  if (owner_ == nullptr) {
    RegisterPlainClass(instance_, kOwnerClass, DefWindowProcW);
    // Never shown: a window owned by it has no taskbar button.
    owner_ = CreateWindowExW(0, kOwnerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance_,
                             nullptr);
  }
  return owner_;
}

void Win32WindowSystem::Register(TopWindow* window) { forms_.push_back(window); }

// Root() must still return the form's handle here, since sessions are matched by it. The session
// stays in sessions_ until RunModal's Close erases it.
void Win32WindowSystem::Unregister(TopWindow* window) {
  for (ModalSession* session : sessions_) {
    // Before the window goes, so that activation passes to one of the re-enabled windows.
    if (session->window == window->Root()) EndSession(*session);
  }
  std::erase(forms_, window);
}

TopWindow* Win32WindowSystem::FindForm(HWND root) const {
  // Without this, a registered window whose Root() is null would match a null handle.
  if (root == nullptr) return nullptr;
  auto it = std::find_if(forms_.begin(), forms_.end(),
                         [root](const TopWindow* window) { return window->Root() == root; });
  return it != forms_.end() ? *it : nullptr;
}

}  // namespace morven::win32
