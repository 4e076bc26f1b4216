#include "batch/program.h"

#include <exception>
#include <optional>
#include <utility>

namespace morven {
namespace {

// The operations a failure names, as the user reads them.
const std::pair<const wchar_t*, const wchar_t*> kOperations[] = {
    {L"open for reading", L"ファイルを読み込み用に開く"},
    {L"open for writing", L"ファイルを書き込み用に開く"},
    {L"read", L"ファイルの読み込み"},
    {L"read item", L"ファイルの読み込み"},
    {L"read integer", L"ファイルの読み込み"},
    {L"write", L"ファイルへの書き込み"},
    {L"write to a closed file", L"ファイルへの書き込み"},
    {L"close", L"ファイルを閉じる"},
    {L"delete", L"ファイルの削除"},
    {L"copy", L"ファイルのコピー"},
    {L"create", L"ファイルの作成"},
    {L"flush", L"ファイルへの書き込み"},
    {L"replace", L"ファイルの置き換え"},
    {L"look up", L"ファイルの検索"},
    {L"read folder", L"フォルダの読み取り"},
    {L"name", L"ファイル名の確認"},
    {L"make output name", L"出力ファイル名の作成"},
    {L"read attributes", L"ファイル属性の読み取り"},
    {L"start program", L"プログラムの起動"},
    {L"find the program file", L"プログラムの場所の取得"},
    {L"read the current folder", L"カレントフォルダの取得"},
    {L"reach drive", L"ドライブの選択"},
    {L"check drive", L"ドライブの選択"},
    {L"select drive", L"ドライブの選択"},
    {L"set folder list path", L"フォルダの表示"},
    {L"set check box value", L"設定の表示"},
    {L"register window class", L"ウィンドウの作成"},
    {L"create window", L"ウィンドウの作成"},
    {L"create control", L"ウィンドウの作成"},
    {L"arrange controls", L"ウィンドウの作成"},
    {L"convert to code page 932", L"文字コードの変換"},
    {L"convert from code page 932", L"文字コードの変換"},
};

std::wstring OperationText(const std::wstring& operation) {
  for (const auto& [name, text] : kOperations) {
    if (operation == name) return text;
  }
  return L"システムの操作";
}

// The box may fail as well (no memory, no window): the exit code still tells.
void ShowEscapedFailure(forms::WindowSystem& system, const Failure& failure) {
  try {
    forms::MsgBox(system, EscapedFailureText(failure), forms::kMbIconHand, L"エラー");
  } catch (const std::exception&) {
  }
}

}  // namespace

std::wstring EscapedFailureText(const Failure& failure) {
  std::wstring text = L"エラーが発生しました。MORVENを終了します。\r\n"
                      L"次の操作ができませんでした。\r\n\r\n・" +
                      OperationText(failure.Operation());
  if (!failure.Path().empty()) text += L"\r\n・" + failure.Path();
  return text;
}

std::optional<ExitCode> StartAndConvert(Form1& form, StartUp& startUp) {
  const StartDecision start = startUp.Start();
  switch (start.next) {
    case StartDecision::Next::End:
      return start.code;
    case StartDecision::Next::Convert:
      return Worse(start.code, startUp.Batch().ConvertDroppedFiles(form.SettingsForRun(), start.paths));
    case StartDecision::Next::ShowSettingsWindow:
      break;
  }
  return std::nullopt;
}

ExitCode RunModes(Form1& form, StartUp& startUp) {
  if (const std::optional<ExitCode> code = StartAndConvert(form, startUp)) return *code;
  form.ShowModal();
  // A loop that stopped without the window's end (none is expected to) ends as Cancel does.
  return form.Outcome().value_or(ExitCode::Done);
}

void RunProgram(platform::Services& services, forms::WindowSystem& system) {
  // Alive until the process ends, which ends with them as they are (ExitProcess runs no
  // destructor): no window is destroyed and no handler runs on the way here, and the progress
  // window of a failed run stays on the screen to the end.
  std::optional<Form1> form;
  std::optional<StartUp> startUp;
  ExitCode code = ExitCode::Done;
  std::optional<Failure> escaped;
  try {
    form.emplace(system, services);
    startUp.emplace(*form, services);
    code = RunModes(*form, *startUp);
  } catch (const Failure& failure) {
    // Only a step that has no trap of its own gets here (none is expected to fail).
    escaped = failure;
  } catch (const std::exception&) {
    // Out of memory or the like, which no step names.
    escaped = Failure(0, L"");
  }
  if (escaped) {
    // The forms go with their windows before the message, and with them the receiver of drops: a
    // start that hands one over meanwhile hears that it was not taken. A batch has its own trap,
    // so no temporary file is left.
    services.ReceiveDrops({});
    startUp.reset();
    form.reset();
    ShowEscapedFailure(system, *escaped);
    code = ExitCode::Failed;
  }
  services.Terminate(Number(code));
}

}  // namespace morven
