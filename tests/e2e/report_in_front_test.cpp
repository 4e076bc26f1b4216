// With the output folder opened after the run, the result report, and the message of the
// immediate-error option, still come up in front of the folder's window and take the keyboard.
#include <gtest/gtest.h>

#include "tests/e2e/dxf_files.h"
#include "tests/e2e/morven_fixture.h"

namespace morven::e2e {
namespace {

using ReportInFrontTest = MorvenTest;

struct Search {
  DWORD except;
  std::wstring title;
  HWND found = nullptr;
};

BOOL CALLBACK FindFolderWindow(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  wchar_t title[1024] = {};
  InternalGetWindowText(hwnd, title, 1024);
  if (process != search->except && IsWindowVisible(hwnd) && std::wstring(title).find(search->title) != std::wstring::npos) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The folder window another process shows with title in its title; nullptr at the deadline.
HWND WaitForFolderWindow(const Child& child, const std::wstring& title) {
  Search search{child.Id(), title};
  for (auto deadline = std::chrono::steady_clock::now() + kWindowTimeout;
       search.found == nullptr && std::chrono::steady_clock::now() < deadline; Sleep(kPollMs)) {
    EnumWindows(FindFolderWindow, reinterpret_cast<LPARAM>(&search));
  }
  return search.found;
}

// After the folder's window came up, box comes (or is) in front, and stays there with the
// keyboard while the folder's window settles.
void ExpectInFrontWithTheKeyboard(const MessageBoxView& box, HWND folder) {
  const auto describe = [&](HWND front) {
    return "in front: \"" + Utf8(TextOf(front)) + "\" (" + Utf8(ClassOf(front)) + ")" +
           (front == folder ? ", the folder's window" : "");
  };
  // The box's thread takes the keyboard a moment after its window was put in front.
  const auto focus = [&] {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(box.hwnd, nullptr), &info) || info.hwndFocus == nullptr) {
      return HWND{};
    }
    return GetAncestor(info.hwndFocus, GA_ROOT);
  };
  const auto deadline = std::chrono::steady_clock::now() + kWindowTimeout;
  while ((GetForegroundWindow() != box.hwnd || focus() != box.hwnd) && std::chrono::steady_clock::now() < deadline) {
    Sleep(kPollMs);
  }
  for (int i = 0; i < 20; ++i) {
    const HWND front = GetForegroundWindow();
    ASSERT_EQ(front, box.hwnd) << describe(front);
    ASSERT_EQ(focus(), box.hwnd) << "the keyboard is elsewhere";
    Sleep(kPollMs * 2);
  }
}

// Closes the folder's window however the test ends.
struct FolderWindow {
  HWND hwnd;
  ~FolderWindow() {
    if (hwnd != nullptr) PostMessageW(hwnd, WM_CLOSE, 0, 0);
  }
};

TEST_F(ReportInFrontTest, TheReportComesUpInFrontOfTheOpenedFolder) {
  const std::wstring out = Folder(L"opened");
  settings_ = "[MORVEN]\r\n2,0,1,1,1,0,\"" + CodePage932(L"(修正)") + "\",\"" + CodePage932(out) + "\"\r\n";
  WriteBytes(program_ + L"\\MORVEN.INI", settings_);
  const DxfPair a = ModellerFile("A");
  auto child = Drop({Put(models_, L"A.DXF", a.source)});

  const FolderWindow window{WaitForFolderWindow(*child, L"opened")};
  const HWND folder = window.hwnd;
  ASSERT_NE(folder, nullptr) << "no window shows the output folder";
  MessageBoxView report = WaitForMessageBox(*child);
  ExpectBox(report, L"1個のファイルを修正しました。", MB_OK, L"結果レポート");
  ExpectInFrontWithTheKeyboard(report, folder);
  Answer(report, IDOK);
  child->WaitForExit();
  ExpectFolderHolds(out, {{L"A(修正).DXF", a.cut}});
}

}  // namespace
}  // namespace morven::e2e
