// The right-click verb on a selection: Explorer starts the verb's command, "morven.exe" "%1", once
// per selected file, all at about the same moment. The selection is one run with one report.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/dxf_files.h"
#include "tests/e2e/morven_fixture.h"

namespace morven::e2e {
namespace {

class SelectionTest : public MorvenTest {};

TEST_F(SelectionTest, TheVerbOnASelectionIsOneRunWithOneReport) {
  const std::map<std::wstring, std::wstring> environment{{L"TMP", temp_}, {L"TEMP", temp_}};
  for (int count : {3, 8, 12}) {
    SCOPED_TRACE(count);
    const std::wstring folder = Folder(L"selection" + std::to_wstring(count));
    std::map<std::wstring, std::string> outputs;
    std::vector<std::wstring> paths;
    for (int i = 0; i < count; ++i) {
      const std::wstring name = L"M" + std::to_wstring(i);
      const DxfPair file = ModellerFile(Utf8(name));
      paths.push_back(Put(folder, name + L".DXF", file.source));
      outputs[name + L"(修正).DXF"] = file.cut;
    }
    // As Explorer does: one start per file, one after the other without waiting, each in the
    // file's folder.
    std::vector<std::unique_ptr<Child>> starts;
    for (const std::wstring& path : paths) {
      starts.push_back(std::make_unique<Child>(exe_, L"\"" + path + L"\"", folder, environment));
    }

    // Every report comes from the start that took the instance; the others end with 0 meanwhile.
    std::vector<std::wstring> reports;
    for (;;) {
      Child* showing = nullptr;
      Until([&] {
        bool running = false;
        for (const auto& start : starts) {
          running = running || start->Running();
          for (const WindowInfo& window : TopWindows(start->Id())) {
            if (window.visible && window.className == L"#32770") showing = start.get();
          }
        }
        return showing != nullptr || !running;
      }, L"a report, or every start ended");
      if (showing == nullptr) break;
      const MessageBoxView report = WaitForMessageBox(*showing);
      EXPECT_EQ(report.title, L"結果レポート");
      reports.push_back(report.text);
      Answer(report, IDOK);
    }
    const std::vector<std::wstring> one{std::to_wstring(count) + L"個のファイルを修正しました。"};
    EXPECT_EQ(reports, one) << testing::PrintToString(reports);
    for (const auto& start : starts) EXPECT_EQ(start->WaitForExit(), 0u);
    ExpectFolderHolds(folder, outputs);
  }
  ExpectNoLeftovers();
}

}  // namespace
}  // namespace morven::e2e
