// morven_watch.exe: the Windows half of morven.sh. It starts morven.exe with the given paths as
// a drop on its icon would (as Explorer writes them: joined by single spaces, a path that holds
// a space in double quotes), and stands in for a user who only answers message boxes: each box
// is read, described on the standard output, pictured and answered with its default button.
// The settings window is pictured and closed with its Cancel button (with OK when asked to, or
// when Cancel is disabled and OK is the only way out); no other control of the program is ever
// touched, the progress window included. Ends with the program's exit code.
//
// Usage: morven_watch.exe [--ok] PROGRAM [PATH...]
//        morven_watch.exe --hold FILE SECONDS
//
// With --hold it only keeps Wine's desktop process, which otherwise ends a second after the last
// program that uses it and takes a third of a second to start again, until FILE has not been
// written for SECONDS (morven.sh writes it at every run).
//
// Pictures are taken by morven.sh, which sees the X display: the line "@picture NAME WxH+X+Y"
// asks for one of that part of the display, and the answer on the standard input is the
// picture's path (empty when none was taken).
// Every other line is meant for the user. Output is UTF-8.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using namespace morven::e2e;

constexpr wchar_t kSettingsClass[] = L"MORVEN_Form1";
constexpr wchar_t kBoxClass[] = L"#32770";
constexpr wchar_t kCancelCaption[] = L"ｷｬﾝｾﾙ";
constexpr wchar_t kOkCaption[] = L"OK";

void SayBytes(std::string bytes) {
  bytes += "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
            nullptr);
}

void Say(const std::wstring& line) { SayBytes(Utf8(line)); }

std::wstring ReadLine() {
  std::string bytes;
  char c = 0;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got == 1 && c != '\n') {
    bytes.push_back(c);
  }
  int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
  return text;
}

// A button's caption as the user reads it: without the access-key ampersands.
std::wstring Shown(std::wstring caption) {
  caption.erase(std::remove(caption.begin(), caption.end(), L'&'), caption.end());
  return caption;
}

// Has window painted itself and its controls, and handed the pixels to the display, before the
// picture is taken. The window's thread must be pumping messages: a box or a modal window.
void Settle(HWND window) {
  Ask(window, WM_NULL, 0, 0);  // throws rather than hang when the thread does not answer
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN |
                                             RDW_UPDATENOW);
  // Answered once the thread is back in its message loop, where Wine flushes what was painted.
  Ask(window, WM_NULL, 0, 0);
}

std::wstring Picture(HWND window, const std::wstring& name) {
  Settle(window);
  // Where the window lies on the display: Wine's desktop window covers it from its top left.
  RECT r{};
  GetWindowRect(window, &r);
  Say(L"@picture " + name + L" " + std::to_wstring(r.right - r.left) + L"x" +
      std::to_wstring(r.bottom - r.top) + L"+" + std::to_wstring(r.left) + L"+" + std::to_wstring(r.top));
  return ReadLine();
}

std::wstring Numbered(int serial, const wchar_t* what) {
  wchar_t prefix[8];
  swprintf(prefix, 8, L"%02d-", serial);
  return prefix + std::wstring(what);
}

void SayPicture(const std::wstring& path) {
  Say(L"  picture: " + (path.empty() ? std::wstring(L"none (it could not be taken)") : path));
}

void AnswerBox(const Child& child, int serial) {
  MessageBoxView box = WaitForMessageBox(child);
  Say(L"message box \"" + box.title + L"\":");
  std::wstring text = box.text;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    Say(L"    " + line);
    start = end + 1;
  }
  // In the order the user reads them, from the left.
  std::vector<BoxButton> buttons = box.buttons;
  std::sort(buttons.begin(), buttons.end(), [](const BoxButton& a, const BoxButton& b) {
    RECT ra{}, rb{};
    GetWindowRect(a.hwnd, &ra);
    GetWindowRect(b.hwnd, &rb);
    return ra.left < rb.left;
  });
  std::wstring names;
  for (const BoxButton& button : buttons) names += L" [" + Shown(button.text) + L"]";
  Say(L"  buttons:" + names);
  SayPicture(Picture(box.hwnd, Numbered(serial, L"message-box")));
  // The default button is the one Enter presses; a box without one gets its first.
  const BoxButton* chosen = buttons.empty() ? nullptr : &buttons.front();
  for (const BoxButton& button : buttons) {
    if (button.isDefault) chosen = &button;
  }
  if (chosen == nullptr) throw HarnessError(L"the message box has no button");
  Say(L"  answer: " + Shown(chosen->text) + (chosen->isDefault ? L" (its default)" : L""));
  Answer(box, chosen->id);
}

HWND ButtonCaptioned(HWND form, const std::wstring& caption) {
  for (const ChildControl& control : ChildControls(form)) {
    if (control.visible && ClassOf(control.hwnd) == L"Button" && TextOf(control.hwnd) == caption) {
      return control.hwnd;
    }
  }
  return nullptr;
}

void CloseSettings(HWND form, int serial, bool ok, bool gotPaths) {
  Say(L"the settings window \"" + TextOf(form) + L"\" is shown.");
  if (gotPaths) {
    Say(L"  The dropped files are not converted: the program wants its settings confirmed first;");
    Say(L"  run again once they are.");
  }
  SayPicture(Picture(form, Numbered(serial, L"settings-window")));
  HWND cancel = ButtonCaptioned(form, kCancelCaption);
  HWND press = nullptr;
  if (!ok && cancel != nullptr && IsWindowEnabled(cancel)) {
    press = cancel;
    Say(L"  closing it with " + std::wstring(kCancelCaption) + L" (Cancel): nothing is saved.");
  } else {
    press = ButtonCaptioned(form, kOkCaption);
    Say(ok ? L"  closing it with OK, as asked: changed settings are saved."
           : L"  its Cancel button is disabled: closing it with OK, which saves the settings.");
  }
  if (press == nullptr) throw HarnessError(L"the settings window has no such button");
  Click(press);
}

// The command line's arguments as Explorer writes them for a drop. Nothing is escaped: a path
// with a double quote of its own could not be written, and Windows names hold none.
std::wstring DropArguments(const std::vector<std::wstring>& paths) {
  std::wstring arguments;
  for (const std::wstring& path : paths) {
    if (path.find(L'"') != std::wstring::npos) throw HarnessError(L"no drop carries a path with \": " + path);
    if (!arguments.empty()) arguments += L' ';
    arguments += path.find(L' ') == std::wstring::npos ? path : L'"' + path + L'"';
  }
  return arguments;
}

int Run(bool ok, const std::wstring& program, const std::vector<std::wstring>& paths) {
  const std::wstring arguments = DropArguments(paths);
  wchar_t here[MAX_PATH + 1] = {};
  GetCurrentDirectoryW(MAX_PATH + 1, here);
  Child child(program, arguments, here, {});

  int serial = 0;
  std::set<HWND> closedSettings;  // pressed already: it may stay up while a box asks something
  for (;;) {
    bool ended = !child.Running();  // read before the windows, so none shown last is missed
    std::vector<WindowInfo> windows = TopWindows(child.Id());
    auto shown = [&](const wchar_t* className) {
      return std::find_if(windows.begin(), windows.end(), [&](const WindowInfo& window) {
        return window.visible && window.className == className;
      });
    };
    if (shown(kBoxClass) != windows.end()) {
      AnswerBox(child, ++serial);
      continue;  // the windows have changed
    }
    // Only while the user could press its buttons: a box over it disables it.
    auto settings = shown(kSettingsClass);
    if (settings != windows.end() && IsWindowEnabled(settings->hwnd) &&
        closedSettings.insert(settings->hwnd).second) {
      CloseSettings(settings->hwnd, ++serial, ok, !paths.empty());
      continue;
    }
    if (ended) break;
    Sleep(kPollMs);
  }
  return static_cast<int>(child.ExitCode());
}

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

int Hold(const std::wstring& file, int seconds) {
  int windows = 0;
  EnumWindows(CountWindow, reinterpret_cast<LPARAM>(&windows));  // a user of the desktop from here
  const ULONGLONG limit = static_cast<ULONGLONG>(seconds) * 10000000;  // in 100 ns
  for (;;) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return 0;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) { return (ULONGLONG{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
    if (ticks(now) > ticks(data.ftLastWriteTime) + limit) return 0;
    Sleep(1000);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Window geometry in real pixels: the buttons are ordered by where they stand.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  std::vector<std::wstring> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == L"--hold") return Hold(args[1], _wtoi(args[2].c_str()));
  bool ok = !args.empty() && args.front() == L"--ok";
  if (ok) args.erase(args.begin());
  if (args.empty()) {
    Say(L"usage: morven_watch.exe [--ok] PROGRAM [PATH...]");
    return 2;
  }
  try {
    int code = Run(ok, args.front(), {args.begin() + 1, args.end()});
    Say(L"@exit " + std::to_wstring(code));
    return code;
  } catch (const HarnessError& error) {
    SayBytes(std::string("morven_watch: ") + error.what());
    return 125;
  }
}
