#include "tests/e2e/morven_fixture.h"

#include <algorithm>
#include <cstdio>

namespace morven::e2e {
namespace {

std::wstring EnvironmentText(const wchar_t* name) {
  wchar_t value[2048];
  DWORD length = GetEnvironmentVariableW(name, value, 2048);
  return length > 0 && length < 2048 ? std::wstring(value, length) : std::wstring();
}

// Printable ASCII as it is, other bytes as \xNN.
std::string Excerpt(const std::string& bytes, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < bytes.size() && i < from + 48; ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 32 && c < 127) {
      text.push_back(static_cast<char>(c));
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    }
  }
  return text;
}

}  // namespace

void ExpectSameBytes(const std::wstring& name, const std::string& expected, const std::string& actual) {
  if (expected == actual) return;
  auto mismatch = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  auto at = static_cast<std::size_t>(mismatch.first - expected.begin());
  ADD_FAILURE() << Utf8(name) << ": expected " << expected.size() << " bytes, found " << actual.size()
                << "; first difference at byte " << at << ":\n  expected \"" << Excerpt(expected, at)
                << "\"\n  found    \"" << Excerpt(actual, at) << "\"";
}

void MorvenTest::SetUp() {
  std::wstring built = WindowsPath(EnvironmentText(L"MORVEN_EXE"));
  ASSERT_FALSE(built.empty()) << "MORVEN_EXE names no program";
  ASSERT_TRUE(Exists(built)) << "no program at " << Utf8(built);

  scratch_ = std::make_unique<ScratchFolder>();
  program_ = Folder(L"program");
  models_ = Folder(L"models");
  temp_ = Folder(L"temp");
  appData_ = Folder(L"roaming");
  exe_ = program_ + L"\\morven.exe";
  CopyInto(built, exe_);
  // The designed defaults, with the models folder as output folder, so that start-up applies
  // the file and goes on to the dropped paths.
  settings_ = "[MORVEN]\r\n2,1,1,0,1,0,\"" + CodePage932(L"(修正)") + "\",\"" + CodePage932(models_) +
              "\"\r\n";
  WriteBytes(program_ + L"\\MORVEN.INI", settings_);
}

std::wstring MorvenTest::Folder(const std::wstring& name, const std::wstring& parent) {
  std::wstring in = parent.empty() ? scratch_->Path() : parent;
  std::wstring path = in + L"\\" + name;
  MakeFolder(path);
  subfolders_[in].push_back(name);
  return path;
}

std::wstring MorvenTest::Put(const std::wstring& folder, const std::wstring& name,
                             const std::string& bytes, DWORD attributes) {
  std::wstring path = folder + L"\\" + name;
  WriteBytes(path, bytes);
  if (attributes != 0) {
    SetAttributes(path, attributes);
    // Wine keeps DOS attributes in extended attributes; a file system without them would make
    // the test check something else than it says.
    DWORD kept = Attributes(path);
    if ((kept & attributes) != attributes) {
      throw HarnessError(L"the file system does not keep the attributes of " + path);
    }
  }
  sources_[folder][name] = Source{bytes, Attributes(path)};
  return path;
}

std::unique_ptr<Child> MorvenTest::Drop(const std::vector<std::wstring>& paths) {
  return DropWithTemp(paths, temp_);
}

std::unique_ptr<Child> MorvenTest::DropWithTemp(const std::vector<std::wstring>& paths,
                                                const std::wstring& temp) {
  std::wstring arguments;
  for (const std::wstring& path : paths) {
    if (!arguments.empty()) arguments += L' ';
    arguments += path.find(L' ') != std::wstring::npos ? L"\"" + path + L"\"" : path;
  }
  return std::make_unique<Child>(exe_, arguments, program_,
                                 std::map<std::wstring, std::wstring>{{L"TMP", temp}, {L"TEMP", temp}, {L"APPDATA", appData_}});
}

void MorvenTest::ExpectFolderHolds(const std::wstring& folder,
                                   const std::map<std::wstring, std::string>& outputs) {
  FolderContents found = ReadFolder(folder);
  std::map<std::wstring, std::string> expected = outputs;
  for (const auto& [name, source] : sources_[folder]) {
    expected.emplace(name, source.bytes);
    EXPECT_EQ(Attributes(folder + L"\\" + name), source.attributes) << "attributes of " << Utf8(name);
  }
  for (const auto& [name, bytes] : expected) {
    auto file = found.files.find(name);
    if (file == found.files.end()) {
      ADD_FAILURE() << "missing in " << Utf8(folder) << ": " << Utf8(name);
    } else {
      ExpectSameBytes(name, bytes, file->second);
    }
  }
  for (const auto& [name, bytes] : found.files) {
    EXPECT_TRUE(expected.count(name)) << "unexpected file in " << Utf8(folder) << ": " << Utf8(name)
                                      << " (" << bytes.size() << " bytes)";
  }
  std::vector<std::wstring> made = subfolders_[folder];
  std::set<std::wstring> madeSet(made.begin(), made.end());
  EXPECT_EQ(found.folders, madeSet) << "folders in " << Utf8(folder);
}

void MorvenTest::ExpectNoLeftovers() {
  FolderContents temp = ReadFolder(temp_);
  for (const auto& [name, bytes] : temp.files) {
    ADD_FAILURE() << "left in the temporary folder: " << Utf8(name) << " (" << bytes.size() << " bytes)";
  }
  const FolderContents user = ReadFolder(appData_);
  EXPECT_TRUE(user.files.empty() && user.folders.empty()) << "settings kept in the user's folder";
  FolderContents program = ReadFolder(program_);
  EXPECT_EQ(program.files.size(), 2u) << "the program folder holds more than the program and MORVEN.INI";
  auto settings = program.files.find(L"MORVEN.INI");
  ASSERT_NE(settings, program.files.end()) << "MORVEN.INI is gone";
  ExpectSameBytes(L"MORVEN.INI", settings_, settings->second);
}

void MorvenTest::ExpectBox(const MessageBoxView& box, const std::wstring& text, unsigned style,
                           const std::wstring& title) {
  EXPECT_EQ(box.title, title) << Utf8(box.title);
  EXPECT_EQ(box.text, text) << "shown:\n" << Utf8(box.text) << "\nexpected:\n" << Utf8(text);
  BoxLook look = LookOfStyle(style);
  EXPECT_EQ(box.ButtonIds(), look.buttons) << "buttons of \"" << Utf8(box.text) << "\"";
  EXPECT_EQ(box.DefaultId(), look.defaultId) << "default button of \"" << Utf8(box.text) << "\"";
  EXPECT_EQ(box.hasIcon, look.icon) << "icon of \"" << Utf8(box.text) << "\"";
}

void MorvenTest::ExpectReportThenEnd(Child& child, const std::wstring& text) {
  MessageBoxView report = WaitForMessageBox(child);
  ExpectBox(report, text, MB_OK, L"結果レポート");
  Answer(report, IDOK);
  child.WaitForExit();
}

}  // namespace morven::e2e
