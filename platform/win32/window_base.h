// A window procedure that binds its C++ object once, at WM_NCCREATE, and forwards every later
// message to the object's HandleMessage: no table from window handles to objects.
//
// Exceptions must not unwind through the system's code between DispatchMessage and a window
// procedure (user32 frames on i686 have no unwind data for them). A handler's exception is kept
// instead and rethrown by the message pump once the system call has returned (RethrowPending).
#pragma once

#include <exception>
#include <utility>

#include "platform/win32/window_api.h"

namespace morven::win32 {

// The exception a window procedure caught and the pump has not yet rethrown (the first one wins).
inline std::exception_ptr& PendingException() {
  thread_local std::exception_ptr pending;
  return pending;
}

// Rethrows the exception a window procedure caught, if any.
inline void RethrowPending() {
  if (std::exception_ptr pending = std::exchange(PendingException(), nullptr)) {
    std::rethrow_exception(pending);
  }
}

// Derived provides LRESULT HandleMessage(UINT, WPARAM, LPARAM) and creates its window with
// itself as the creation parameter (CreateWindowExW's last argument).
template <class Derived>
class WindowBase {
 public:
  HWND Handle() const { return hwnd_; }

 protected:
  WindowBase() = default;
  ~WindowBase() = default;
  WindowBase(const WindowBase&) = delete;
  WindowBase& operator=(const WindowBase&) = delete;

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Derived* self = nullptr;
    if (message == WM_NCCREATE) {
      self = static_cast<Derived*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      self->hwnd_ = hwnd;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
      self = reinterpret_cast<Derived*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      self->hwnd_ = nullptr;
      return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    try {
      // The object may be gone when this returns (a handler unloaded its form): don't touch it.
      return self->HandleMessage(message, wParam, lParam);
    } catch (...) {
      if (!PendingException()) PendingException() = std::current_exception();
      return 0;
    }
  }

  HWND hwnd_ = nullptr;
};

}  // namespace morven::win32
