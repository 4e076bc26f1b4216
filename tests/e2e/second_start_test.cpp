// A second start while MORVEN runs, through the real windows: its drop is handed to the running
// process, which converts it, or says why it can't; the second start ends at once either way.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/drop_message.h"
#include "tests/e2e/dxf_files.h"
#include "tests/e2e/morven_fixture.h"
#include "tests/support/designed_messages.h"

namespace morven::e2e {
namespace {

const std::wstring& kSettingsOpen = test::kSettingsOpenText;

// Large enough that its cut is under way while a second start begins.
constexpr std::size_t kLargeBytes = 64u << 20;

// The text the window system keeps for hwnd, read without a message (the child pumps only every
// few tens of milliseconds during a cut).
std::wstring StoredText(HWND hwnd) {
  wchar_t text[256] = {};
  InternalGetWindowText(hwnd, text, 256);
  return text;
}

class SecondStartTest : public MorvenTest {
 protected:
  // The second start ends at once, with code 0, without showing any window.
  static void ExpectEndsSilently(Child& second) {
    std::set<std::wstring> shown;
    auto deadline = std::chrono::steady_clock::now() + kExitTimeout;
    while (second.Running() && std::chrono::steady_clock::now() < deadline) {
      for (const WindowInfo& window : TopWindows(second.Id())) {
        if (window.visible) shown.insert(window.className + L" \"" + window.text + L"\"");
      }
      Sleep(kPollMs);
    }
    for (const std::wstring& window : shown) ADD_FAILURE() << "the second start showed " << Utf8(window);
    EXPECT_EQ(second.WaitForExit(std::chrono::milliseconds(0)), 0u);
  }
};

// Started within a moment of each other, again and again: one converts both drops, in one
// report, whichever of the two got the instance.
TEST_F(SecondStartTest, TwoStartsAtTheSameInstantAreBothConverted) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::string tag = std::to_string(round);
    DxfPair a = ModellerFile("A" + tag), b = ModellerFile("B" + tag);
    const std::wstring aFolder = Folder(L"a" + std::to_wstring(round));
    const std::wstring bFolder = Folder(L"b" + std::to_wstring(round));
    std::wstring aPath = Put(aFolder, L"A.DXF", a.source), bPath = Put(bFolder, L"B.DXF", b.source);
    auto first = Drop({aPath});
    auto second = Drop({bPath});

    // The reports come from whichever took the instance; the other has ended. The drop that came
    // second joined the run, during its path or while it waited for such starts before its report.
    Child* running = nullptr;
    Until([&] {
      for (Child* child : {first.get(), second.get()}) {
        for (const WindowInfo& window : TopWindows(child->Id())) {
          if (window.visible && window.className == L"#32770") running = child;
        }
      }
      return running != nullptr;
    }, L"a report from one of the two");
    Child& other = running == first.get() ? *second : *first;
    EXPECT_EQ(other.WaitForExit(), 0u);
    std::vector<std::wstring> reports;
    while (running->Running()) {
      MessageBoxView report;
      try {
        report = WaitForMessageBox(*running);
      } catch (const HarnessError&) {
        if (!running->Running()) break;
        throw;
      }
      EXPECT_EQ(report.title, L"結果レポート");
      reports.push_back(report.text);
      Answer(report, IDOK);
    }
    EXPECT_EQ(reports, std::vector<std::wstring>{L"2個のファイルを修正しました。"});
    EXPECT_EQ(running->WaitForExit(), 0u);
    ExpectFolderHolds(aFolder, {{L"A(修正).DXF", a.cut}});
    ExpectFolderHolds(bFolder, {{L"B(修正).DXF", b.cut}});
  }
  ExpectNoLeftovers();
}

// During a long conversion: the second file follows the first in the same window and the same
// report, and the counter's total grows at once. The old output's question keeps the run going
// however soon the cut ends, so the second start is sure to come during the run.
TEST_F(SecondStartTest, AStartDuringALongRunJoinsIt) {
  DxfPair large = LargeModellerFile(kLargeBytes);
  DxfPair small = ModellerFile("S");
  const std::wstring otherFolder = Folder(L"other");
  WriteBytes(models_ + L"\\LARGE(修正).DXF", "old\r\n");
  auto first = Drop({Put(models_, L"LARGE.DXF", large.source)});
  HWND form = WaitForWindow(*first, L"MORVEN_Form3");
  const ChildControl* label = At(ChildControls(form), 120, 120, GetDpiForWindow(form));
  ASSERT_NE(label, nullptr) << "no status label";
  const HWND status = label->hwnd;

  auto second = Drop({Put(otherFolder, L"S.DXF", small.source)});
  ExpectEndsSilently(*second);
  EXPECT_EQ(StoredText(status), L"LARGE.DXF を修正中...\r\n[ 1/2 ]");
  MessageBoxView question = WaitForMessageBox(*first);
  EXPECT_EQ(question.text, test::OverwriteQuestionText(L"LARGE(修正).DXF"));
  Answer(question, IDYES);

  ExpectReportThenEnd(*first, L"2個のファイルを修正しました。");
  ExpectFolderHolds(models_, {{L"LARGE(修正).DXF", large.cut}});
  ExpectFolderHolds(otherFolder, {{L"S(修正).DXF", small.cut}});
  ExpectNoLeftovers();
}

// At the report the run is over: the drop is the next run, once the report is closed.
TEST_F(SecondStartTest, AStartAtTheReportIsTheNextRun) {
  DxfPair a = ModellerFile("A"), b = ModellerFile("B");
  const std::wstring otherFolder = Folder(L"other");
  auto first = Drop({Put(models_, L"A.DXF", a.source)});
  MessageBoxView report = WaitForMessageBox(*first);
  ExpectBox(report, L"1個のファイルを修正しました。", MB_OK, L"結果レポート");

  auto second = Drop({Put(otherFolder, L"B.DXF", b.source)});
  ExpectEndsSilently(*second);
  EXPECT_FALSE(Exists(otherFolder + L"\\B(修正).DXF")) << "converted before the report was closed";
  Answer(report, IDOK);

  ExpectReportThenEnd(*first, L"1個のファイルを修正しました。");
  ExpectFolderHolds(models_, {{L"A(修正).DXF", a.cut}});
  ExpectFolderHolds(otherFolder, {{L"B(修正).DXF", b.cut}});
  ExpectNoLeftovers();
}

// The settings window converts nothing: the second start says so, and the settings window comes
// to the front; a start without paths only brings it to the front.
TEST_F(SecondStartTest, AStartWhileTheSettingsWindowIsOpenSaysSoAndBringsItToTheFront) {
  DxfPair b = ModellerFile("B");
  const std::wstring otherFolder = Folder(L"other");
  auto first = Drop({});
  HWND form = WaitForWindow(*first, L"MORVEN_Form1");

  auto second = Drop({Put(otherFolder, L"B.DXF", b.source)});
  MessageBoxView refused = WaitForMessageBox(*second);
  ExpectBox(refused, kSettingsOpen, MB_OK | MB_ICONEXCLAMATION, L"MORVEN");
  Answer(refused, IDOK);
  EXPECT_EQ(second->WaitForExit(), 1u) << "its drop was refused";
  ExpectFolderHolds(otherFolder, {});

  ShowWindow(form, SW_MINIMIZE);
  Until([&] { return IsIconic(form) != FALSE; }, L"the settings window minimised");
  auto third = Drop({});
  ExpectEndsSilently(*third);
  Until([&] { return !IsIconic(form) && GetForegroundWindow() == form; }, L"the settings window in front");

  EXPECT_TRUE(first->Running());
  PostMessageW(form, WM_CLOSE, 0, 0);  // the close box with Cancel enabled: nothing saved
  first->WaitForExit();
  ExpectNoLeftovers();
}

// A relative path is the second start's: completed from the folder it runs in, not from the
// running one's. The overwrite question holds the first run while the second start hands over.
TEST_F(SecondStartTest, ARelativePathIsTheFileInTheSecondStartsFolder) {
  DxfPair a = ModellerFile("A"), mine = ModellerFile("MINE"), decoy = ModellerFile("DECOY");
  const std::wstring aFolder = Folder(L"a"), bFolder = Folder(L"b");
  const std::wstring aPath = Put(aFolder, L"A.DXF", a.source);
  Put(aFolder, L"REL.DXF", decoy.source);
  Put(bFolder, L"REL.DXF", mine.source);
  WriteBytes(aFolder + L"\\A(修正).DXF", "old\r\n");
  const std::map<std::wstring, std::wstring> environment{{L"TMP", temp_}, {L"TEMP", temp_}};
  Child first(exe_, aPath, aFolder, environment);
  MessageBoxView question = WaitForMessageBox(first);
  EXPECT_EQ(question.text, test::OverwriteQuestionText(L"A(修正).DXF"));

  Child second(exe_, L"REL.DXF", bFolder, environment);
  ExpectEndsSilently(second);
  Answer(question, IDYES);
  ExpectReportThenEnd(first, L"2個のファイルを修正しました。");
  EXPECT_EQ(first.ExitCode(), 0u);
  ExpectFolderHolds(aFolder, {{L"A(修正).DXF", a.cut}});
  ExpectFolderHolds(bFolder, {{L"REL(修正).DXF", mine.cut}});
  ExpectNoLeftovers();
}

constexpr ULONG_PTR kDropData = 0x4D524F50;  // what marks a drop
constexpr LRESULT kTaken = 1;
constexpr LRESULT kRefused = 3;

// The window of child's process that receives drops.
HWND InstanceWindow(const Child& child) {
  HWND found = nullptr;
  Until([&] {
    for (HWND window = nullptr; (window = FindWindowExW(HWND_MESSAGE, window, L"MORVEN_Instance", nullptr)) != nullptr;) {
      DWORD process = 0;
      GetWindowThreadProcessId(window, &process);
      if (process == child.Id()) found = window;
    }
    return found != nullptr;
  }, L"the instance window");
  return found;
}

LRESULT SendDrop(HWND window, const std::string& bytes, DWORD size) {
  COPYDATASTRUCT data{};
  data.dwData = kDropData;
  data.cbData = size;
  data.lpData = bytes.empty() ? nullptr : const_cast<char*>(bytes.data());
  DWORD_PTR answer = 0;
  // -1: no answer.
  if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 20000, &answer) == 0) {
    return -1;
  }
  return static_cast<LRESULT>(answer);
}

// What arrives at the running instance is another process's word: a message that no start of
// MORVEN sends is answered as refused and converts nothing; the run goes on and takes a good one.
TEST_F(SecondStartTest, AMessageThatIsNoDropOfOursIsRefusedAndConvertsNothing) {
  DxfPair a = ModellerFile("A"), g = ModellerFile("G"), r = ModellerFile("R");
  const std::wstring aPath = Put(models_, L"A.DXF", a.source);
  const std::wstring otherFolder = Folder(L"other");
  const std::wstring gPath = Put(otherFolder, L"G.DXF", g.source);
  std::vector<std::wstring> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back(Put(otherFolder, L"R" + std::to_wstring(i) + L".DXF", r.source));
  WriteBytes(models_ + L"\\A(修正).DXF", "old\r\n");
  auto first = Drop({aPath});
  MessageBoxView question = WaitForMessageBox(*first);
  const HWND instance = InstanceWindow(*first);

  const std::string one = EncodeDrop({eleven[0]});
  // From the program folder, the running one's own, it would name R0.DXF.
  const std::string relative = EncodeDrop({L"..\\other\\R0.DXF"});
  // 2 MB: over the limit, not so large that the system takes long to carry it across.
  const std::string oversized = EncodeDrop(std::vector<std::wstring>(100000, L"C:\\R.DXF"));
  struct Case {
    const char* what;
    std::string bytes;
    DWORD size;
  };
  const Case cases[] = {
      {"a relative path", relative, static_cast<DWORD>(relative.size())},
      {"eleven paths", EncodeDrop(eleven), static_cast<DWORD>(EncodeDrop(eleven).size())},
      {"100,000 paths", oversized, static_cast<DWORD>(oversized.size())},
      {"unterminated", one, static_cast<DWORD>(one.size() - 2)},
      {"an odd byte count", one, static_cast<DWORD>(one.size() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SendDrop(instance, c.bytes, c.size), kRefused);
  }
  const std::string good = EncodeDrop({gPath});
  EXPECT_EQ(SendDrop(instance, good, static_cast<DWORD>(good.size())), kTaken);

  Answer(question, IDYES);
  ExpectReportThenEnd(*first, L"2個のファイルを修正しました。");
  EXPECT_EQ(first->ExitCode(), 0u);
  ExpectFolderHolds(models_, {{L"A(修正).DXF", a.cut}});
  ExpectFolderHolds(otherFolder, {{L"G(修正).DXF", g.cut}});
  ExpectNoLeftovers();
}

}  // namespace
}  // namespace morven::e2e
