// The instance test and the hand-over of a drop to the running instance.
//
// Two starts at the same instant: each makes its window first and only then tries the mutex, so
// the one that gets the mutex has a window before the other can look for it. A window answers
// only once its process holds the mutex, so a start that lost the race is never handed a drop.
// The holder answers a WM_COPYDATA while its one thread pumps: during a yield of the batch, in a
// message box, in the settings window. Between its last pump and its end it answers nothing; the
// sender then sees the window go, and takes the instance over itself.
#include "platform/win32/window_api.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/drop_message.h"
#include "platform/win32/win32_services.h"
#include "platform/win32/window_base.h"

namespace morven::win32 {
namespace {

// Marks a COPYDATASTRUCT as a drop (core/drop_message.h).
constexpr ULONG_PTR kDropData = 0x4D524F50;  // "MROP"
constexpr LRESULT kAnswerTaken = 1;
constexpr LRESULT kAnswerSettingsOpen = 2;
constexpr LRESULT kAnswerRefused = 3;
constexpr DWORD kRetryMs = 50;

struct Claim;

// The message-only window through which a claim receives drops (WM_COPYDATA). Like its claim, it
// lasts as long as the process.
class InstanceWindow final : public WindowBase<InstanceWindow> {
 public:
  explicit InstanceWindow(Claim& claim) : claim_(claim) {}
  // Without a window the process still runs; only a later start can't hand it a drop.
  void Create(const std::wstring& name);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  Claim& claim_;
};

struct Claim {
  InstanceWindow window{*this};
  HANDLE mutex = nullptr;  // never closed: the name stays claimed until the process ends
  bool held = false;
  platform::Instance::DropReceiver receiver;
};

// Per instance name (the tests use names of their own); map nodes don't move.
std::map<std::wstring, Claim>& Claims() {
  static std::map<std::wstring, Claim> claims;
  return claims;
}

LRESULT Answer(Claim& claim, const COPYDATASTRUCT& data) {
  if (data.dwData != kDropData || !claim.held || !claim.receiver) return 0;
  const std::optional<std::vector<std::wstring>> paths = DecodeDrop(data.lpData, data.cbData);
  if (!paths) return kAnswerRefused;
  switch (claim.receiver(*paths)) {
    case platform::DropAnswer::Taken:
      return kAnswerTaken;
    case platform::DropAnswer::SettingsOpen:
      return kAnswerSettingsOpen;
    case platform::DropAnswer::Refused:
      return kAnswerRefused;
    case platform::DropAnswer::NoInstance:
      break;
  }
  return 0;
}

void InstanceWindow::Create(const std::wstring& name) {
  if (hwnd_ != nullptr) return;
  HINSTANCE module = GetModuleHandleW(nullptr);
  RegisterPlainClass(module, kInstanceClass, &InstanceWindow::Procedure);
  CreateWindowExW(0, kInstanceClass, name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, this);
}

LRESULT InstanceWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // A failure goes to the pump, not through the system's frames; the sender tries again.
  if (message == WM_COPYDATA) return Answer(claim_, *reinterpret_cast<const COPYDATASTRUCT*>(lParam));
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// Whether some process still holds the name.
bool Held(const std::wstring& name) {
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
  if (mutex != nullptr) {
    CloseHandle(mutex);
    return true;
  }
  return GetLastError() == ERROR_ACCESS_DENIED;  // made by an instance under other rights
}

}  // namespace

void Win32Services::ReceiveDrops(DropReceiver receiver) {
  Claim& claim = Claims()[instanceName_];
  claim.receiver = std::move(receiver);
  claim.window.Create(instanceName_);
}

bool Win32Services::OtherInstanceRunning() {
  Claim& claim = Claims()[instanceName_];
  if (claim.held) return false;
  claim.window.Create(instanceName_);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, instanceName_.c_str());
  const DWORD error = GetLastError();
  if (mutex != nullptr && error != ERROR_ALREADY_EXISTS) {
    claim.mutex = mutex;
    claim.held = true;
    return false;
  }
  // Another's: let go of it, so that the name goes when that process ends.
  if (mutex != nullptr) CloseHandle(mutex);
  // Access denied: the name exists, made by another instance under other rights. Any other
  // failure says nothing about other instances, and the program runs.
  if (mutex == nullptr && error != ERROR_ACCESS_DENIED) {
    claim.held = true;
    return false;
  }
  return true;
}

platform::DropAnswer Win32Services::HandOverDrop(const std::vector<std::wstring>& paths) {
  // The running instance has a current folder (and drives' folders) of its own: it is handed what
  // this start would open.
  std::vector<std::wstring> full;
  for (const std::wstring& path : paths) full.push_back(FullPath(path));
  std::string text = EncodeDrop(full);
  COPYDATASTRUCT data{};
  data.dwData = kDropData;
  data.cbData = static_cast<DWORD>(text.size());
  data.lpData = text.empty() ? nullptr : text.data();

  const ULONGLONG deadline = GetTickCount64() + kHandOverWaitMs;
  for (;;) {
    HWND window = nullptr;
    while ((window = FindWindowExW(HWND_MESSAGE, window, kInstanceClass, instanceName_.c_str())) != nullptr) {
      DWORD process = 0;
      GetWindowThreadProcessId(window, &process);
      if (process == GetCurrentProcessId()) continue;
      // The holder shows its window in front of whatever the user works in.
      AllowSetForegroundWindow(process);
      DWORD_PTR answer = 0;
      if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, kAnswerWaitMs,
                              &answer) == 0) {
        continue;
      }
      if (answer == kAnswerTaken) return platform::DropAnswer::Taken;
      if (answer == kAnswerSettingsOpen) return platform::DropAnswer::SettingsOpen;
      if (answer == kAnswerRefused) return platform::DropAnswer::Refused;
    }
    if (!Held(instanceName_) || GetTickCount64() >= deadline) return platform::DropAnswer::NoInstance;
    Sleep(kRetryMs);
  }
}

}  // namespace morven::win32
