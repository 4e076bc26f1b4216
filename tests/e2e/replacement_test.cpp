// Replacing files under the real program: a stale file beside the settings file never blocks a
// save, what a killed run left is cleaned by the next one (and nothing of the user's is), and a
// run killed at any instant leaves each output whole under its own name.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "tests/e2e/dxf_files.h"
#include "tests/e2e/morven_fixture.h"
#include "tests/support/designed_messages.h"

namespace morven::e2e {
namespace {

const std::wstring& kWelcome = test::kWelcomeText;

// A process id that no process has: Windows gives out multiples of four, far below this.
constexpr DWORD kDeadProcess = 4000000001u;

class ReplacementTest : public MorvenTest {
 protected:
  std::wstring Ini() const { return program_ + L"\\MORVEN.INI"; }
  std::string Settings(const std::string& options, const std::wstring& suffix) const {
    return "[MORVEN]\r\n2," + options + ",\"" + CodePage932(suffix) + "\",\"" + CodePage932(models_) + "\"\r\n";
  }

  // The settings window's suffix typed, then OK; the process ends.
  static void SaveSuffix(const Child& child, const std::wstring& suffix) {
    HWND form = WaitForWindow(child, L"MORVEN_Form1");
    HWND edit = nullptr, ok = nullptr;
    for (const ChildControl& control : ChildControls(form)) {
      if (_wcsicmp(control.className.c_str(), L"Edit") == 0 && (control.style & ES_READONLY) == 0) edit = control.hwnd;
      if (_wcsicmp(control.className.c_str(), L"Button") == 0 && TextOf(control.hwnd) == L"OK") ok = control.hwnd;
    }
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(ok, nullptr);
    Ask(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(suffix.c_str()));
    Click(ok);
    child.WaitForExit();
  }
};

// A read-only file or a folder where earlier versions wrote the new settings: the save goes
// through, with or without a settings file before it, and the stale entry stays as it was.
TEST_F(ReplacementTest, AStaleNeighbourOfTheSettingsFileNeverBlocksASave) {
  for (const bool folder : {false, true}) {
    for (const bool firstRun : {false, true}) {
      SCOPED_TRACE(std::string(folder ? "a folder" : "a read-only file") + (firstRun ? ", no settings file" : ""));
      const std::wstring stale = Ini() + L".new";
      if (folder) {
        MakeFolder(stale);
      } else {
        WriteBytes(stale, "stale");
        SetAttributes(stale, FILE_ATTRIBUTE_READONLY);
      }
      if (firstRun) {
        DeleteFileW(Ini().c_str());
      } else {
        WriteBytes(Ini(), Settings("1,1,0,1,0", L"_old"));
      }
      auto child = Drop({});
      if (firstRun) {
        MessageBoxView welcome = WaitForMessageBox(*child);
        ExpectBox(welcome, kWelcome, MB_OK | MB_ICONASTERISK, L"MORVEN");
        Answer(welcome, IDOK);
      }
      SaveSuffix(*child, L"_new");
      EXPECT_TRUE(TopWindows(child->Id()).empty());
      const std::string saved = ReadBytes(Ini());
      EXPECT_NE(saved.find("\"_new\""), std::string::npos) << saved;

      const FolderContents program = ReadFolder(program_);
      EXPECT_EQ(program.files.size(), folder ? 2u : 3u) << "only the program, MORVEN.INI and the stale file";
      if (folder) {
        EXPECT_EQ(program.folders.count(L"MORVEN.INI.new"), 1u);
        RemoveDirectoryW(stale.c_str());
      } else {
        EXPECT_EQ(ReadBytes(stale), "stale");
        EXPECT_NE(Attributes(stale) & FILE_ATTRIBUTE_READONLY, 0u);
        SetAttributes(stale, 0);
        DeleteFileW(stale.c_str());
      }
    }
  }
}

// A dead process's marked neighbours are removed and its kept settings file is put back in the
// program folder before the settings are read; the user's files with names like those stay,
// unmarked neighbours and settings kept in an output folder among them.
TEST_F(ReplacementTest, WhatADeadProcessLeftIsCleanedAndTheUsersLookAlikesStay) {
  HANDLE probe = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, kDeadProcess);
  ASSERT_EQ(probe, nullptr) << "a process runs with the id meant to be dead";
  const std::wstring dead = L"~morven" + std::to_wstring(kDeadProcess);

  // MORVEN's own bear its mark (hidden and temporary): removed.
  const auto own = [&](const std::wstring& folder, const std::wstring& name, const std::string& bytes,
                       DWORD attributes) {
    const std::wstring path = folder + L"\\" + name;
    WriteBytes(path, bytes);
    SetAttributes(path, attributes | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY);
    return path;
  };

  // The settings of the killed save's earlier version: moved aside, none under their name.
  settings_ = Settings("1,0,0,1,0", L"_kept");
  DeleteFileW(Ini().c_str());
  WriteBytes(program_ + L"\\" + dead + L"-0.old", settings_);
  const std::wstring program = own(program_, dead + L"-0.MORVEN.INI.tmp", "[MORVEN]\r\n2,1,0,", 0);

  const DxfPair a = ModellerFile("A");
  const std::wstring model = Put(models_, L"A.DXF", a.source);
  own(models_, dead + L"-0.A_kept.DXF.tmp", a.cut.substr(0, 100), 0);
  own(models_, dead + L"-1.B_kept.DXF.tmp", "system, as its target was", FILE_ATTRIBUTE_SYSTEM);
  Put(models_, dead + L"-2.C_kept.DXF.tmp", "the user's: unmarked");
  Put(models_, dead + L"-3.C_kept.DXF.tmp", "the user's: system, not hidden", FILE_ATTRIBUTE_SYSTEM);
  Put(models_, dead + L"-0.tmp", "the user's, or an earlier version's: unmarked");
  Put(models_, dead + L"-1.old", settings_);  // settings kept aside in an output folder are the user's
  Put(models_, L"~morven-notes.tmp", "the user's");
  Put(models_, dead + L"-0.txt", "the user's");
  Put(models_, dead + L".tmp", "the user's");
  Put(models_, L"my" + dead + L"-0.tmp", "the user's");

  auto child = Drop({model});
  ExpectReportThenEnd(*child, L"1個のファイルを修正しました。");
  ExpectFolderHolds(models_, {{L"A_kept.DXF", a.cut}});
  EXPECT_TRUE(ReadFolder(temp_).files.empty());
  const FolderContents programFolder = ReadFolder(program_);
  EXPECT_EQ(programFolder.files.size(), 2u) << "the program and MORVEN.INI";
  EXPECT_EQ(programFolder.files.count(L"MORVEN.INI"), 1u);
  EXPECT_FALSE(Exists(program));
  ExpectSameBytes(L"MORVEN.INI", settings_, ReadBytes(Ini()));
}

// Microseconds on the performance counter.
long long Now() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return count.QuadPart * 1000000 / frequency.QuadPart;
}

// The names of process's files in folder.
std::vector<std::wstring> NeighboursOf(const std::wstring& folder, const Child& process) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\~morven" + std::to_wstring(process.Id()) + L"-*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

// Whether process has a file of its own in folder: its copy into it has begun.
bool Copying(const std::wstring& folder, const Child& process) { return !NeighboursOf(folder, process).empty(); }

// The output's old content is replaced while the process is killed at a random instant of the
// copy and its rename, again and again: the output is always there, whole, with its old content
// or its new one.
TEST_F(ReplacementTest, AKilledRunLeavesTheOutputWholeUnderItsOwnName) {
  settings_ = Settings("1,0,0,0,0", L"(修正)");  // no question, no report
  WriteBytes(Ini(), settings_);
  const DxfPair big = LargeModellerFile(std::size_t{48} << 20);
  const std::wstring model = Put(models_, L"BIG.DXF", big.source);
  const std::wstring output = models_ + L"\\BIG(修正).DXF";
  const std::string old = "the output of an earlier run\r\n";

  // How long the copy beside the output lives, to spread the kills over it.
  WriteBytes(output, old);
  long long copy = 0;
  {
    auto child = Drop({model});
    Until([&] { return Copying(models_, *child) || !child->Running(); }, L"the copy to begin");
    const long long began = Now();
    while (Copying(models_, *child)) {
    }
    copy = Now() - began;
    child->WaitForExit();
  }
  ExpectSameBytes(L"BIG(修正).DXF", big.cut, ReadBytes(output));

  // Each killed run leaves its neighbour, marked, unless it was killed after the rename; or, killed
  // in the instant after the mark went and before the rename, whole and unmarked: then it can't
  // be told from a user's file and stays. Each later run removes the marked ones.
  std::mt19937 random(20261220);
  int keptOld = 0, keptNew = 0;
  std::size_t marked = 0;
  std::map<std::wstring, std::string> kept = {{L"BIG(修正).DXF", big.cut}};
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    WriteBytes(output, old);
    auto child = Drop({model});
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, child->Id());
    ASSERT_NE(process, nullptr);
    Until([&] { return Copying(models_, *child) || !child->Running(); }, L"the copy to begin");
    const long long until = Now() + std::uniform_int_distribution<long long>(0, copy + copy / 4)(random);
    while (Now() < until) {
    }
    TerminateProcess(process, 9);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
    child->WaitForExit();
    ASSERT_TRUE(Exists(output)) << "the output is missing under its own name";
    const std::string now = ReadBytes(output);
    EXPECT_TRUE(now == old || now == big.cut) << now.size() << " bytes";
    (now == old ? keptOld : keptNew) += 1;
    const std::vector<std::wstring> left = NeighboursOf(models_, *child);
    EXPECT_EQ(left.size(), now == old ? 1u : 0u) << "its neighbour is there until its rename";
    for (const std::wstring& name : left) {
      if ((Attributes(models_ + L"\\" + name) & FILE_ATTRIBUTE_HIDDEN) != 0) {
        ++marked;
      } else {
        kept[name] = big.cut;
      }
    }
  }
  std::printf("killed with the old output in place %d times, with the new one %d times (the copy: %lld us); "
              "neighbours left marked %zu times, unmarked and whole %zu times\n",
              keptOld, keptNew, copy, marked, kept.size() - 1);

  // The next run cleans what the last killed one left beside the output and in TMP; only the
  // unmarked neighbours stay.
  WriteBytes(output, old);
  Drop({model})->WaitForExit();
  ExpectNoLeftovers();
  ExpectFolderHolds(models_, kept);
}

}  // namespace
}  // namespace morven::e2e
