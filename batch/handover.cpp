// A start while another MORVEN runs: its drop goes to the running one, which converts it after the
// paths it has, or tells why it can't. Nothing a user drops is lost without a word.
//
// The running process answers while it pumps window events, on its one thread: the answer is
// final when it is given, so the start that handed the drop over can end at once.
#include "batch/dropped_files.h"
#include "settings/form1.h"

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

}  // namespace

platform::DropAnswer Form1::ReceiveDrop(const std::vector<std::wstring>& paths) {
  if (paths.empty() || dropsGo_ == DropsGo::Refused) {
    System().BringToFront();
    return paths.empty() ? platform::DropAnswer::Taken : platform::DropAnswer::SettingsOpen;
  }
  if (dropsGo_ == DropsGo::IntoNextRun) {
    nextRun_.insert(nextRun_.end(), paths.begin(), paths.end());
    return platform::DropAnswer::Taken;
  }
  runPaths_.insert(runPaths_.end(), paths.begin(), paths.end());
  // The counter's total grows at once, not only at the next path.
  if (progress_.Loaded() && !statusLine_.empty()) ShowRunStatus();
  return platform::DropAnswer::Taken;
}

void Form1::HandOverToRunningInstance() {
  DroppedCount = CollectDroppedFiles(services_, System(), DroppedFiles);
  if (DroppedCount == kDropDeclined) services_.Terminate();
  const std::vector<std::wstring> paths(DroppedFiles.begin(), DroppedFiles.begin() + DroppedCount);
  for (int attempt = 0; attempt < kHandOverAttempts; ++attempt) {
    const platform::DropAnswer answer = services_.HandOverDrop(paths);
    if (answer == platform::DropAnswer::SettingsOpen && !paths.empty()) {
      forms::MsgBox(System(), kSettingsOpen, forms::kMbIconExclamation);
    }
    if (answer != platform::DropAnswer::NoInstance) services_.Terminate();
    // It ended before it took the drop: this start is the one that converts.
    if (!services_.OtherInstanceRunning()) return;
  }
  if (!paths.empty()) forms::MsgBox(System(), kNoAnswer, forms::kMbIconExclamation);
  services_.Terminate();
}

void Form1::RefuseDrops() {
  dropsGo_ = DropsGo::Refused;
  if (runPaths_.empty()) return;
  runPaths_.clear();
  forms::MsgBox(System(), kSettingsOpen, forms::kMbIconExclamation);
}

}  // namespace morven
