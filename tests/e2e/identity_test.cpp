// A file is known by what it is, not by how its path is spelled, and a neighbour's moment is
// waited out: through the real program, with paths as hostile or unlucky users drop them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/dxf_files.h"
#include "tests/e2e/morven_fixture.h"
#include "tests/e2e/scanner.h"
#include "tests/support/designed_messages.h"

namespace morven::e2e {
namespace {

const std::wstring kOtherDropped = L"A(修正).DXF は、ドロップした別のファイルと同じ名前のため、出力しませんでした。";

std::wstring SelfPath() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

std::wstring Variable(const wchar_t* name) {
  wchar_t value[32768] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, 32768);
  return length == 0 || length >= 32768 ? std::wstring() : std::wstring(value, length);
}

class IdentityTest : public MorvenTest {
 protected:
  std::map<std::wstring, std::wstring> Environment() const {
    return {{L"TMP", temp_}, {L"TEMP", temp_}, {L"APPDATA", appData_}};
  }
  // A folder on a drive other than the scratch folder's: Wine's Z:, the Unix root.
  std::wstring OtherDriveFolder() {
    other_ = L"Z:\\tmp\\morven-e2e-drive-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(reinterpret_cast<std::uintptr_t>(this));
    RemoveTree(other_);
    MakeFolder(other_);
    return other_;
  }
  void TearDown() override {
    if (!other_.empty()) RemoveTree(other_);
    MorvenTest::TearDown();
  }
  // The scanner, watching folder from now on.
  std::unique_ptr<Child> StartScanner(const std::wstring& folder) {
    const std::wstring ready = scratch_->Path() + L"\\scanner-ready";
    DeleteFileW(ready.c_str());
    auto scanner = std::make_unique<Child>(SelfPath(), std::wstring(kScannerMode) + L" " + folder + L" 700 " + ready,
                                           scratch_->Path(), std::map<std::wstring, std::wstring>{});
    Until([&] { return Exists(ready); }, L"the scanner's first look");
    DeleteFileW(ready.c_str());
    return scanner;
  }

  std::wstring other_;
};

// A modeller's file that the user named A(修正).DXF, dropped with A.DXF, the question off: in
// either order A's output would be that file. It is refused; both files stay as they were.
TEST_F(IdentityTest, AnOutputNeverReplacesAnotherDroppedFile) {
  settings_ = "[MORVEN]\r\n2,1,0,0,1,0,\"" + CodePage932(L"(修正)") + "\",\"" + CodePage932(models_) + "\"\r\n";
  WriteBytes(program_ + L"\\MORVEN.INI", settings_);
  DxfPair a = ModellerFile("A"), named = ModellerFile("NAMED");
  const std::wstring aPath = Put(models_, L"A.DXF", a.source);
  const std::wstring namedPath = Put(models_, L"A(修正).DXF", named.source);
  for (const auto& order : {std::vector<std::wstring>{aPath, namedPath}, std::vector<std::wstring>{namedPath, aPath}}) {
    SCOPED_TRACE(order[0] == aPath ? "A first" : "A(修正) first");
    auto child = Drop(order);
    ExpectReportThenEnd(*child, L"2個のうち 1個のファイルを修正しました。\r\n\r\nｴﾗｰﾛｸﾞ :\r\n" + kOtherDropped);
    EXPECT_EQ(child->ExitCode(), 2u);
    ExpectFolderHolds(models_, {{L"A(修正)(修正).DXF", named.cut}});
    DeleteFileW((models_ + L"\\A(修正)(修正).DXF").c_str());
  }
  ExpectNoLeftovers();
}

// One file under six spellings in one drop: its long name, its short name, with "..", with ".",
// in the long form and through a linked folder (a Unix link that the build made, as Wine makes
// none). It is converted once, without a question about the output just written.
TEST_F(IdentityTest, OneFileUnderManySpellingsConvertsOnce) {
  const std::wstring d = WindowsPath(Variable(L"MORVEN_LINK_TARGET"));
  const std::wstring linked = WindowsPath(Variable(L"MORVEN_LINKED_FOLDER"));
  ASSERT_FALSE(d.empty() || linked.empty()) << "MORVEN_LINK_TARGET and MORVEN_LINKED_FOLDER name no folders";
  other_ = d + L"\\" + std::to_wstring(GetCurrentProcessId());
  RemoveTree(other_);
  MakeFolder(other_);
  DxfPair model = ModellerFile("MODEL");
  const std::wstring path = other_ + L"\\LONGMODELNAME.DXF";
  WriteBytes(path, model.source);
  const std::wstring folderName = other_.substr(d.size() + 1);
  std::vector<std::wstring> spellings = {path, other_ + L"\\..\\" + folderName + L"\\LONGMODELNAME.DXF",
                                         other_ + L"\\.\\LONGMODELNAME.DXF", L"\\\\?\\" + path,
                                         linked + L"\\" + folderName + L"\\LONGMODELNAME.DXF"};
  wchar_t shortName[MAX_PATH] = {};
  ASSERT_NE(GetShortPathNameW(path.c_str(), shortName, MAX_PATH), 0u);
  EXPECT_NE(std::wstring(shortName), path);
  spellings.push_back(shortName);
  auto child = Drop(spellings);
  ExpectReportThenEnd(*child, L"1個のファイルを修正しました。");
  EXPECT_EQ(child->ExitCode(), 0u);
  EXPECT_EQ(ReadBytes(other_ + L"\\LONGMODELNAME(修正).DXF"), model.cut);
  EXPECT_EQ(ReadBytes(path), model.source);
  ExpectNoLeftovers();
}

// Started in one folder with "Z:A.DXF", where Z:'s own current folder is another: the file in
// Z:'s folder is checked, cut and written beside itself; the one in the start's folder is left.
TEST_F(IdentityTest, ADriveRelativePathIsTheFileOfThatDrivesFolder) {
  DxfPair mine = ModellerFile("MINE"), decoy = ModellerFile("DECOY");
  const std::wstring y = OtherDriveFolder();
  WriteBytes(y + L"\\A.DXF", mine.source);
  Put(models_, L"A.DXF", decoy.source);
  auto environment = Environment();
  environment[L"=Z:"] = y;
  Child child(exe_, L"Z:A.DXF", models_, environment);
  ExpectReportThenEnd(child, L"1個のファイルを修正しました。");
  EXPECT_EQ(child.ExitCode(), 0u);
  EXPECT_EQ(ReadBytes(y + L"\\A(修正).DXF"), mine.cut);
  EXPECT_EQ(ReadBytes(y + L"\\A.DXF"), mine.source);
  ExpectFolderHolds(models_, {});
  ExpectNoLeftovers();
}

// Handed over to a running MORVEN (held by its overwrite question): a drive-relative path goes as
// the second start resolves it, and a path in the long form is taken as a single start takes it.
TEST_F(IdentityTest, HandedOverPathsAreTheSecondStartsFiles) {
  DxfPair a = ModellerFile("A"), mine = ModellerFile("MINE"), decoy = ModellerFile("DECOY"), b = ModellerFile("B");
  const std::wstring aFolder = Folder(L"a"), bFolder = Folder(L"b");
  const std::wstring aPath = Put(aFolder, L"A.DXF", a.source);
  const std::wstring bPath = Put(bFolder, L"B.DXF", b.source);
  Put(bFolder, L"MINE.DXF", decoy.source);
  const std::wstring y = OtherDriveFolder();
  WriteBytes(y + L"\\MINE.DXF", mine.source);
  WriteBytes(aFolder + L"\\A(修正).DXF", "old\r\n");
  Child first(exe_, aPath, aFolder, Environment());
  MessageBoxView question = WaitForMessageBox(first);
  EXPECT_EQ(question.text, test::OverwriteQuestionText(L"A(修正).DXF"));

  auto environment = Environment();
  environment[L"=Z:"] = y;
  Child relative(exe_, L"Z:MINE.DXF", bFolder, environment);
  EXPECT_EQ(relative.WaitForExit(), 0u);
  Child longForm(exe_, L"\\\\?\\" + bPath, bFolder, Environment());
  EXPECT_EQ(longForm.WaitForExit(), 0u);
  Answer(question, IDYES);
  ExpectReportThenEnd(first, L"3個のファイルを修正しました。");
  EXPECT_EQ(first.ExitCode(), 0u);
  ExpectFolderHolds(aFolder, {{L"A(修正).DXF", a.cut}});
  ExpectFolderHolds(bFolder, {{L"B(修正).DXF", b.cut}});
  EXPECT_EQ(ReadBytes(y + L"\\MINE(修正).DXF"), mine.cut);
  ExpectNoLeftovers();
}

// A scanner that opens each new file for a moment, sharing nothing, on the output folder or on
// the temporary folder: every file converts, and nothing of MORVEN's stays behind.
TEST_F(IdentityTest, AScannersMomentIsWaitedOut) {
  // Large enough that a neighbour lives for a while: the scanner meets it as it closes.
  DxfPair one = LargeModellerFile(8u << 20), two = LargeModellerFile(8u << 20), three = LargeModellerFile(8u << 20);
  const std::vector<std::wstring> paths = {Put(models_, L"ONE.DXF", one.source), Put(models_, L"TWO.DXF", two.source),
                                           Put(models_, L"THREE.DXF", three.source)};
  for (const std::wstring* watched : {&models_, &temp_}) {
    SCOPED_TRACE(watched == &models_ ? "on the output folder" : "on the temporary folder");
    auto scanner = StartScanner(*watched);
    auto child = Drop(paths);
    ExpectReportThenEnd(*child, L"3個のファイルを修正しました。");
    EXPECT_EQ(child->ExitCode(), 0u);
    scanner.reset();
    ExpectFolderHolds(models_, {{L"ONE(修正).DXF", one.cut}, {L"TWO(修正).DXF", two.cut}, {L"THREE(修正).DXF", three.cut}});
    ExpectNoLeftovers();
    for (const wchar_t* name : {L"ONE(修正).DXF", L"TWO(修正).DXF", L"THREE(修正).DXF"}) {
      DeleteFileW((models_ + L"\\" + name).c_str());
    }
  }
}

}  // namespace
}  // namespace morven::e2e
