// Win32WindowSystem::CreatePeer, on its own: the window system knows form windows as TopWindows
// only, and FormWindow builds on the window system; the one place that knows both stands above
// them, so that neither includes the other back.
#include <memory>

#include "platform/win32/form_window.h"
#include "platform/win32/window_system.h"

namespace morven::win32 {

std::unique_ptr<forms::FormPeer> Win32WindowSystem::CreatePeer(forms::Form& form) {
  return std::make_unique<FormWindow>(*this, form);
}

}  // namespace morven::win32
