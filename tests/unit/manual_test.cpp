// The manual, app/MORVEN.TXT, as Notepad on a Japanese Windows reads it: code page 932 with CR LF,
// and every text that a box of the program can show quoted in it, so that a new message does not
// reach users unexplained.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/utf8.h"
#include "tests/support/memory_machine.h"

namespace morven {
namespace {

std::string ManualBytes() {
  std::ifstream in(MORVEN_MANUAL, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Manual, IsCodePage932WithCrLf) {
  const std::string bytes = ManualBytes();
  ASSERT_FALSE(bytes.empty()) << "no manual at " << MORVEN_MANUAL;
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
  test::MemoryMachine machine;
  const std::wstring manual = machine.FromCodePage932(ManualBytes());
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
      L"追加する文字列が不正です。",
      L"下記の半角文字は使えません。",
      L"\\ / : ; . , * ? \" < > |",
      L"ドライブ ",
      L" にアクセスできません。",
      L"設定ファイルの作成に失敗しました。",
      L"実行に失敗しました。",
      L"MORVEN.TXT が見つかりません。",
  };
  for (const wchar_t* line : lines) {
    EXPECT_NE(manual.find(line), std::wstring::npos) << "the manual does not quote \"" << ToUtf8(line) << "\"";
  }
}

}  // namespace
}  // namespace morven
