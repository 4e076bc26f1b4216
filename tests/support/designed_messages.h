// The program's own message texts that the unit, fault and end-to-end tiers compare with, spelled
// out once here rather than taken from the program, so that a changed text fails the tests.
#pragma once

#include <string>

namespace morven::test {

// The fatal error of a batch run; temporaryFile is the full path of morven.tmp.
inline std::wstring FatalErrorText(const std::wstring& temporaryFile) {
  return L"エラーが発生しました。処理を中止します。\r\n原因としては、以下のことが考えられます。\r\n\r\n"
         L"・ドロップしたファイルが読めなかった。\r\n・出力先に書き込めなかった。\r\n・テンポラリファイル " +
         temporaryFile + L" の読み書きができなかった。";
}

// The question before an existing output is replaced; outputName is the file's name alone.
inline std::wstring OverwriteQuestionText(const std::wstring& outputName) {
  return outputName + L" は既に存在しています。\r\n上書きしてもよろしいですか？";
}

}  // namespace morven::test
