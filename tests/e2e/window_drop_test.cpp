// Files dragged from the shell onto an open window of MORVEN, as the shell delivers them: a
// WM_DROPFILES whose HDROP names the files. The settings and About windows answer as a drop on the
// icon is answered while the settings window is open; the progress window takes the files into
// its run.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/dxf_files.h"
#include "tests/e2e/morven_fixture.h"
#include "tests/support/designed_messages.h"

namespace morven::e2e {
namespace {

// Large enough that its cut is under way while the drop comes.
constexpr std::size_t kLargeBytes = 64u << 20;

// Posts to window of child's process the drop the shell makes of paths: a DROPFILES block, the
// paths wide, each ended by a zero, the list by one more. The shell hands the block over in the
// receiver's memory; so does this, as fixed memory, whose address is its handle.
void PostDrop(const Child& child, HWND window, const std::vector<std::wstring>& paths) {
  std::wstring list;
  for (const std::wstring& path : paths) list += path + L'\0';
  list += L'\0';
  std::string block(sizeof(DROPFILES) + list.size() * sizeof(wchar_t), '\0');
  DROPFILES header{};
  header.pFiles = sizeof(DROPFILES);
  header.fWide = TRUE;
  std::memcpy(block.data(), &header, sizeof header);
  std::memcpy(block.data() + sizeof header, list.data(), list.size() * sizeof(wchar_t));
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, child.Id());
  if (process == nullptr) throw HarnessError(L"opening the process for a drop");
  void* memory = VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  const bool written = memory != nullptr && WriteProcessMemory(process, memory, block.data(), block.size(), nullptr);
  CloseHandle(process);
  if (!written || !PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0)) {
    throw HarnessError(L"posting a drop to " + ClassOf(window));
  }
}

class WindowDropTest : public MorvenTest {};

// Nothing converted, the message said, and the window as it was: the settings window carries on
// (and ends with ｷｬﾝｾﾙ as ever).
TEST_F(WindowDropTest, TheSettingsAndTheAboutWindowAnswerWithTheSettingsOpenMessage) {
  const DxfPair a = ModellerFile("A");
  const std::wstring path = Put(models_, L"A.DXF", a.source);
  for (bool onAbout : {false, true}) {
    SCOPED_TRACE(onAbout ? "the About window" : "the settings window");
    auto child = Drop({});
    const HWND settings = WaitForWindow(*child, L"MORVEN_Form1");
    HWND target = settings;
    if (onAbout) {
      Click(ButtonOf(settings, L"&About"));
      target = WaitForWindow(*child, L"MORVEN_Form2");
    }
    // The shell drops files only on a window that says it takes them.
    EXPECT_NE(GetWindowLongW(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    PostDrop(*child, target, {path});
    const MessageBoxView refused = WaitForMessageBox(*child);
    ExpectBox(refused, test::kSettingsOpenText, MB_OK | MB_ICONEXCLAMATION, L"MORVEN");
    Answer(refused, IDOK);
    EXPECT_TRUE(IsWindowVisible(target)) << "the window stays";
    if (onAbout) {
      Click(ButtonOf(target, L"OK"));
      WaitUntilGone(target);
    }
    Until([&] { return IsWindowEnabled(settings) != FALSE; }, L"the settings window enabled");
    Click(ButtonOf(settings, L"ｷｬﾝｾﾙ"));
    EXPECT_EQ(child->WaitForExit(), 0u);
    ExpectFolderHolds(models_, {});
  }
  ExpectNoLeftovers();
}

// The dropped file follows the first in the same window and report; the counter's total grows at
// once. The old output's question holds the run however soon the cut ends.
TEST_F(WindowDropTest, TheProgressWindowTakesTheFilesIntoItsRun) {
  const DxfPair large = LargeModellerFile(kLargeBytes);
  const DxfPair small = ModellerFile("S");
  const std::wstring otherFolder = Folder(L"other");
  WriteBytes(models_ + L"\\LARGE(修正).DXF", "old\r\n");
  auto child = Drop({Put(models_, L"LARGE.DXF", large.source)});
  const HWND form = WaitForWindow(*child, L"MORVEN_Form3");
  const std::vector<ChildControl> controls = ChildControls(form);
  const ChildControl* label = At(controls, 120, 120, GetDpiForWindow(form));
  ASSERT_NE(label, nullptr) << "no status label";

  EXPECT_NE(GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
  PostDrop(*child, form, {Put(otherFolder, L"S.DXF", small.source)});
  const MessageBoxView question = WaitForMessageBox(*child);
  EXPECT_EQ(question.text, test::OverwriteQuestionText(L"LARGE(修正).DXF"));
  Until([&] { return TextOf(label->hwnd) == L"LARGE.DXF を修正中...\r\n[ 1/2 ]"; }, L"the counter of two files");
  Answer(question, IDYES);

  ExpectReportThenEnd(*child, L"2個のファイルを修正しました。");
  EXPECT_EQ(child->ExitCode(), 0u);
  ExpectFolderHolds(models_, {{L"LARGE(修正).DXF", large.cut}});
  ExpectFolderHolds(otherFolder, {{L"S(修正).DXF", small.cut}});
  ExpectNoLeftovers();
}

}  // namespace
}  // namespace morven::e2e
