// The manual, app/MORVEN.TXT, and the release notes beside it, app/RELNOTES.TXT, as Notepad on a
// Japanese Windows reads them: code page 932 with CR LF, and every text that a box of the program
// can show quoted in the manual, so that a new message does not reach users unexplained; its
// contents as its sections are, the version of this build, what it says of the installer as the
// installer does it, and no placeholder that the release cannot fill.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "tests/support/memory_machine.h"

namespace morven {
namespace {

std::string FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char kNotesPath[] = MORVEN_SOURCE_DIR "/app/RELNOTES.TXT";

std::string ManualBytes() { return FileBytes(MORVEN_MANUAL); }

std::wstring Text932(const std::string& bytes) {
  test::MemoryMachine machine;
  return machine.FromCodePage932(bytes);
}

std::wstring ManualText() { return Text932(ManualBytes()); }
std::wstring NotesText() { return Text932(FileBytes(kNotesPath)); }

std::vector<std::wstring> Lines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(L"\r\n", at);
    if (end == std::wstring::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

const std::wstring kVersion = FromUtf8(MORVEN_PROJECT_VERSION);

void ExpectCodePage932WithCrLf(const std::string& bytes);

TEST(Manual, IsCodePage932WithCrLf) {
  for (const char* path : {MORVEN_MANUAL, kNotesPath}) {
    SCOPED_TRACE(path);
    const std::string bytes = FileBytes(path);
    ASSERT_FALSE(bytes.empty()) << "no file at " << path;
    ExpectCodePage932WithCrLf(bytes);
  }
}

void ExpectCodePage932WithCrLf(const std::string& bytes) {
  test::MemoryMachine machine;
  // A byte sequence that code page 932 does not hold comes back changed.
  const std::string back = machine.ToCodePage932(machine.FromCodePage932(bytes));
  std::size_t same = 0;
  while (same < bytes.size() && same < back.size() && bytes[same] == back[same]) ++same;
  EXPECT_EQ(same, bytes.size()) << "not code page 932 from byte " << same;
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "a bare LF at byte " << i;
    } else if (bytes[i] == '\r') {
      ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "a bare CR at byte " << i;
    }
  }
}

// One line of each box as the program writes it (the manual may break a message where the box
// does, so each line stands alone).
TEST(Manual, QuotesEveryMessage) {
  const std::wstring manual = ManualText();
  const wchar_t* const lines[] = {
      L"ご利用ありがとうございます。",
      L"下記のフォルダは現在使用できません。",
      L"出力先を再設定してください。",
      L"1度に処理できるファイルは 10個までです。",
      L"それ以上は無視されますが、続行しますか？",
      L"システム、隠し属性は使用できません。",
      L"フォルダのドロップはできません。",
      L" は DXF ではありません。",
      L" は、六角大王で作成した DXF ではありません。",
      L" は、同じ名前のファイルを既に出力しています。",
      L" は、修正中に変更されたため修正しませんでした。",
      L" は既に存在しています。",
      L"上書きしてもよろしいですか？",
      L"個のファイルを修正しました。",
      L"個のうち ",
      L"ｴﾗｰﾛｸﾞ :",
      L"処理を中止しました。",
      L"エラーが発生しました。処理を中止します。",
      L"・ドロップしたファイルが読めなかった。",
      L"・出力先に書き込めなかった。",
      L"・テンポラリファイル ",
      L"エラーが発生しました。MORVENを終了します。",
      L"次の操作ができませんでした。",
      L"MORVENの設定画面が開いているため、",
      L"ドロップしたファイルは修正されませんでした。",
      L"設定画面を閉じてから、もう一度ドロップしてください。",
      L"実行中のMORVENが応答しないため、",
      L"実行中のMORVENがドロップしたファイルを受け付けなかったため、",
      L" は、ドロップした別のファイルと同じ名前のため、出力しません",
      L"追加する文字列が不正です。",
      L"下記の半角文字は使えません。",
      L"\\ / : ; . , * ? \" < > |",
      L"ドライブ ",
      L" にアクセスできません。",
      L"設定ファイルの作成に失敗しました。",
      L"フォルダに書き込めません。",
      L"実行に失敗しました。",
      L"MORVEN.TXT が見つかりません。",
  };
  for (const wchar_t* line : lines) {
    EXPECT_NE(manual.find(line), std::wstring::npos) << "the manual does not quote \"" << ToUtf8(line) << "\"";
  }
}

// The contents first, listing every numbered section in its order, and the use before the
// installation.
TEST(Manual, ContentsListTheSectionsInTheirOrder) {
  const std::vector<std::wstring> lines = Lines(ManualText());
  std::vector<std::wstring> contents, sections;
  bool inContents = false;
  const std::wregex entry(LR"(  (\d+\. .+))"), heading(L"■ (\\d+\\. .+)");
  std::size_t firstSection = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::wsmatch match;
    if (lines[i] == L"■ 目次") {
      inContents = true;
      EXPECT_TRUE(sections.empty()) << "the contents come after a section";
    } else if (std::regex_match(lines[i], match, heading)) {
      inContents = false;
      sections.push_back(match[1].str());
      firstSection = std::min(firstSection, i);
    } else if (inContents && std::regex_match(lines[i], match, entry)) {
      contents.push_back(match[1].str());
    }
  }
  ASSERT_FALSE(sections.empty()) << "no numbered sections";
  EXPECT_EQ(contents, sections);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    EXPECT_EQ(sections[i].substr(0, sections[i].find(L'.')), std::to_wstring(i + 1)) << ToUtf8(sections[i]);
  }
  auto position = [&](const std::wstring& title) {
    for (std::size_t i = 0; i < sections.size(); ++i) {
      if (sections[i].find(title) != std::wstring::npos) return i;
    }
    ADD_FAILURE() << "no section " << ToUtf8(title);
    return sections.size();
  };
  EXPECT_LT(position(L"使い方"), position(L"インストール"));
  EXPECT_LT(position(L"設定"), position(L"インストール"));
  EXPECT_LT(position(L"メッセージ"), position(L"インストール"));
}

// The titles, what is new (in the release notes, which the manual names) and the history's latest
// entry say this build's version, the one the About window and the installer say.
TEST(Manual, SaysTheProjectsVersion) {
  const std::vector<std::wstring> lines = Lines(ManualText());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], L"  MORVEN  Version " + kVersion);
  const std::vector<std::wstring> notes = Lines(NotesText());
  ASSERT_GE(notes.size(), 3u);
  EXPECT_EQ(notes[1], L"  MORVEN  Version " + kVersion + L"  リリースノート");
  EXPECT_NE(NotesText().find(L"  Version " + kVersion + L" では、次の点が変わりました。"), std::wstring::npos)
      << "what is new is not of this version";
  const std::wstring manual = ManualText();
  EXPECT_NE(manual.find(L"  Version " + kVersion + L" で変わった点は、同じフォルダの RELNOTES.TXT"),
            std::wstring::npos)
      << "the manual does not send the reader to this version's release notes";
  const std::size_t history = manual.find(L"■ ", manual.rfind(L"履歴") - 10);
  ASSERT_NE(history, std::wstring::npos);
  const std::wregex first(L"\\r\\n  Version ([0-9.]+)");
  std::wsmatch match;
  const std::wstring rest = manual.substr(history);
  ASSERT_TRUE(std::regex_search(rest, match, first)) << "no version in the history";
  EXPECT_EQ(match[1].str(), kVersion) << "the history's latest entry";
}

// What the manual tells of the installer and the verb is what scripts/installer.nsi does: the
// verb's caption and key (also for the commands that add it by hand), the install folder, how
// long a silent install waits and the exit code it gives up with.
TEST(Manual, TellsOfTheInstallerAsItIs) {
  const std::string script = FileBytes(MORVEN_SOURCE_DIR "/scripts/installer.nsi");
  ASSERT_FALSE(script.empty());
  auto defined = [&](const std::string& name) {
    std::smatch match;
    const bool found = std::regex_search(script, match, std::regex("!define " + name + " \"?([^\"\\r\\n]+)\"?"));
    EXPECT_TRUE(found) << "installer.nsi defines no " << name;
    return found ? match[1].str() : std::string();
  };
  std::string verbKey = defined("VERB_KEY");
  const std::string shellKey = defined("DXF_SHELL_KEY");
  const std::size_t use = verbKey.find("${DXF_SHELL_KEY}");
  if (use != std::string::npos) verbKey.replace(use, 16, shellKey);
  std::smatch caption;
  ASSERT_TRUE(std::regex_search(script, caption, std::regex(R"re(WriteRegStr SHCTX "\$\{VERB_KEY\}" "" "([^"]+)")re")));
  std::smatch folder;
  ASSERT_TRUE(std::regex_search(script, folder, std::regex(R"re(InstallDir "\$LOCALAPPDATA(\\[^"]+)")re")));

  const std::wstring manual = ManualText();
  const std::wstring verb = FromUtf8(caption[1].str());
  const std::wstring key = FromUtf8(verbKey);
  const std::wstring quoted[] = {
      L"「" + verb + L"」",
      L"%LOCALAPPDATA%" + FromUtf8(folder[1].str()),
      L"reg add \"HKCU\\" + key + L"\" /ve /d \"" + verb + L"\" /f",
      L"reg add \"HKCU\\" + key + L"\\command\" /ve /d \"\\\"C:\\MORVEN\\morven.exe\\\" \\\"%1\\\"\" /f",
      L"reg delete \"HKCU\\" + key + L"\" /f",
      FromUtf8(defined("SILENT_WAIT_SECONDS")) + L" 秒まで",
      L"終了コード " + FromUtf8(defined("EXIT_MORVEN_RUNNING")),
      L"終了コード " + FromUtf8(defined("EXIT_NEEDS_ADMIN")),
      L"      " + FromUtf8(defined("ALLUSERS_SWITCH")) + L" ",
      L"      /D=フォルダ ",
  };
  for (const std::wstring& text : quoted) {
    EXPECT_NE(manual.find(text), std::wstring::npos) << "the manual does not say \"" << ToUtf8(text) << "\"";
  }
  // Every switch that declines a component, in the manual's list of options.
  const std::regex decline(R"re(!insertmacro DECLINE "(/[A-Z]+)")re");
  int switches = 0;
  for (auto it = std::sregex_iterator(script.begin(), script.end(), decline); it != std::sregex_iterator(); ++it) {
    ++switches;
    EXPECT_NE(manual.find(L"      " + FromUtf8((*it)[1].str()) + L" "), std::wstring::npos)
        << "the manual does not list " << (*it)[1].str();
  }
  EXPECT_EQ(switches, 3) << "the verb, Send To and the desktop shortcut can each be declined";
}

// The copyright and the licence are placeholders that scripts/release.sh fills from
// app/release-info.ini: each one the manual or the notes hold is defined there, and both say them.
TEST(Manual, PlaceholdersAreThoseTheReleaseFills) {
  const std::string info = FileBytes(MORVEN_SOURCE_DIR "/app/release-info.ini");
  ASSERT_FALSE(info.empty());
  const std::regex placeholder("@([A-Z_]+)@");
  for (const std::wstring& text : {ManualText(), NotesText()}) {
    const std::string utf8 = ToUtf8(text);
    for (auto it = std::sregex_iterator(utf8.begin(), utf8.end(), placeholder); it != std::sregex_iterator(); ++it) {
      EXPECT_TRUE(std::regex_search(info, std::regex("(^|\n)" + (*it)[1].str() + " = ")))
          << "app/release-info.ini sets no " << (*it)[1].str();
    }
    for (const wchar_t* name : {L"@COPYRIGHT@", L"@LICENSE_JA@"}) {
      EXPECT_NE(text.find(name), std::wstring::npos) << "no " << ToUtf8(name);
    }
  }
}

// The codes a script reads, each explained; what is the program's business alone stays out: its
// own files' names, the file system's case rules, the settings file's internal limits, and a
// 32-bit Windows 11, which does not exist.
TEST(Manual, ListsTheExitCodesAndKeepsToWhatAUserNeeds) {
  const std::wstring manual = ManualText();
  for (const wchar_t* code : {L"\r\n  0   ", L"\r\n  1   ", L"\r\n  2   "}) {
    EXPECT_NE(manual.find(code), std::wstring::npos) << "the exit code" << ToUtf8(code) << "is not explained";
  }
  for (const wchar_t* text : {L"~morven", L"NTFS", L"251"}) {
    EXPECT_EQ(manual.find(text), std::wstring::npos) << "the manual speaks of " << ToUtf8(text);
  }
  for (const std::wstring& line : Lines(manual)) {
    EXPECT_FALSE(line.find(L"Windows 11") != std::wstring::npos && line.find(L"32 ビット") != std::wstring::npos)
        << ToUtf8(line);
  }
}

}  // namespace
}  // namespace morven
