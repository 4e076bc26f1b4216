#include "batch/handover.h"

#include <string>
#include <vector>

#include "core/exit_code.h"

namespace morven {
namespace {

// The running instance is gone or silent this many times over before this start says so.
constexpr int kHandOverAttempts = 3;

const std::wstring kSettingsOpen =
    L"MORVENの設定画面が開いているため、\r\n"
    L"ドロップしたファイルは修正されませんでした。\r\n\r\n"
    L"設定画面を閉じてから、もう一度ドロップしてください。";

const std::wstring kNoAnswer =
    L"実行中のMORVENが応答しないため、\r\n"
    L"ドロップしたファイルは修正されませんでした。";

// The running one answered, and did not take the drop as one of ours.
const std::wstring kRefused =
    L"実行中のMORVENがドロップしたファイルを受け付けなかったため、\r\n"
    L"ドロップしたファイルは修正されませんでした。";

}  // namespace

void ShowSettingsOpen(forms::WindowSystem& system) {
  forms::MsgBox(system, kSettingsOpen, forms::kMbIconExclamation);
}

std::optional<ExitCode> HandOverToRunningInstance(platform::Instance& instance, forms::WindowSystem& system,
                                                  const DroppedFileList& drop) {
  if (drop.declined) return ExitCode::NotAllConverted;
  const std::vector<std::wstring> paths = drop.Paths();
  for (int attempt = 0; attempt < kHandOverAttempts; ++attempt) {
    const platform::DropAnswer answer = instance.HandOverDrop(paths);
    using platform::DropAnswer;
    if (answer == DropAnswer::Taken) return drop.EleventhLeftOut() ? ExitCode::NotAllConverted : ExitCode::Done;
    // Without paths the running one only came to the front, as asked.
    if (answer == DropAnswer::SettingsOpen && paths.empty()) return ExitCode::Done;
    if (answer == DropAnswer::SettingsOpen) {
      ShowSettingsOpen(system);
      return ExitCode::Failed;
    }
    // Asking again would get the same answer.
    if (answer == DropAnswer::Refused) {
      forms::MsgBox(system, kRefused, forms::kMbIconExclamation);
      return ExitCode::Failed;
    }
    // It ended before it took the drop: this start is the one that converts.
    if (!instance.OtherInstanceRunning()) return std::nullopt;
  }
  if (!paths.empty()) forms::MsgBox(system, kNoAnswer, forms::kMbIconExclamation);
  return ExitCode::Failed;
}

}  // namespace morven
