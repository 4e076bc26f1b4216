// The program's own message texts that the unit, fault and end-to-end tiers compare with, spelled
// out once here rather than taken from the program, so that a changed text fails the tests.
#pragma once

#include <string>

namespace morven::test {

// The first run's greeting, before the settings window.
inline const std::wstring kWelcomeText =
    L"ご利用ありがとうございます。\r\n\r\nMORVENは、六角大王で作成した DXF を\r\n"
    L"3D Studio MAX で読めるように修正します。\r\n詳しくは [Manual] をお読みください。";

// The saved output folder can't be used; the folder follows.
inline const std::wstring kFolderUnusableText = L"下記のフォルダは現在使用できません。\r\n出力先を再設定してください。\r\n\r\n";

// The fatal error of a batch run; temporaryFile is the full path of morven.tmp.
inline std::wstring FatalErrorText(const std::wstring& temporaryFile) {
  return L"エラーが発生しました。処理を中止します。\r\n原因としては、以下のことが考えられます。\r\n\r\n"
         L"・ドロップしたファイルが読めなかった。\r\n・出力先に書き込めなかった。\r\n・テンポラリファイル " +
         temporaryFile + L" の読み書きができなかった。";
}

// A start whose drop the running MORVEN can't take while its settings window is open.
inline const std::wstring kSettingsOpenText =
    L"MORVENの設定画面が開いているため、\r\nドロップしたファイルは修正されませんでした。\r\n\r\n"
    L"設定画面を閉じてから、もう一度ドロップしてください。";

// The question before an existing output is replaced; outputName is the file's name alone.
inline std::wstring OverwriteQuestionText(const std::wstring& outputName) {
  return outputName + L" は既に存在しています。\r\n上書きしてもよろしいですか？";
}

}  // namespace morven::test
