// After a first run or an unusable saved folder, Cancel is disabled and SettingsChanged stays set
// (the toggle sets it), so every way out of the window checks the suffix and saves.
#include "batch/startup.h"

#include <utility>

#include "core/exit_code.h"
#include "batch/handover.h"
#include "batch/leftovers.h"
#include "core/failure.h"
#include "settings/settings_file.h"

namespace morven {
namespace {

const std::wstring kWelcome =
    L"ご利用ありがとうございます。\r\n\r\n"
    L"MORVENは、六角大王で作成した DXF を\r\n"
    L"3D Studio MAX で読めるように修正します。\r\n"
    L"詳しくは [Manual] をお読みください。";

const std::wstring kFolderUnusable =
    L"下記のフォルダは現在使用できません。\r\n"
    L"出力先を再設定してください。\r\n\r\n";

}  // namespace

StartUp::StartUp(Form1& settings, platform::Services& services)
    : settings_(settings), services_(services), batch_(settings.System(), services) {
  settings_.onLoad = [this] { Load(); };
  settings_.onDropFiles = [this](const std::vector<std::wstring>& paths) { batch_.ReceiveWindowDrop(paths); };
}

StartDecision StartUp::Start() {
  settings_.Touch();
  return std::exchange(decided_, std::nullopt).value_or(StartDecision{});
}

void StartUp::Load() {
  // Before the instance test: a start that finds this process running must be able to reach it.
  services_.ReceiveDrops([this](const std::vector<std::wstring>& paths) { return batch_.ReceiveDrop(paths); });
  std::optional<DroppedFileList> collected;
  if (services_.OtherInstanceRunning()) {
    // The limit question is this start's, before the drop goes.
    collected = CollectDroppedFiles(services_, settings_.System());
    if (const std::optional<ExitCode> code = HandOverToRunningInstance(services_, settings_.System(), *collected)) {
      decided_.emplace().code = *code;
      return;
    }
  }
  // Before the settings are read: a save that an earlier version left half done is put right.
  CleanLeftovers(services_, services_.ProgramFolder());
  if (const auto user = UserSettingsFolder(services_)) CleanLeftovers(services_, *user);

  decided_ = Decide(std::move(collected));
}

StartDecision StartUp::Decide(std::optional<DroppedFileList> collected) {
  StartDecision decision;
  decision.next = StartDecision::Next::ShowSettingsWindow;
  const SettingsRead read = ReadSettingsFile(settings_);
  switch (read.outcome) {
    case SettingsReadOutcome::FirstRun:
      batch_.RefuseDrops();
      forms::MsgBox(settings_.System(), kWelcome, forms::kMbIconAsterisk);
      // A file broken only in its suffix has put its folder into the list: the drive list follows
      // it, so that preparing the window doesn't take the list back to the drive shown.
      CarryOn([this] { settings_.SyncDriveList(); });
      settings_.PrepareSettingsWindow(false);
      settings_.Com1[1].SetEnabled(false);
      return decision;
    case SettingsReadOutcome::FolderUnusable:
      batch_.RefuseDrops();
      CarryOn([&] { forms::MsgBox(settings_.System(), kFolderUnusable + read.folder, forms::kMbIconExclamation); });
      settings_.PrepareSettingsWindow(true);
      CarryOn([this] { settings_.Com1[1].SetEnabled(false); });
      return decision;
    case SettingsReadOutcome::Applied:
      break;
  }

  const DroppedFileList drop = collected ? std::move(*collected) : CollectDroppedFiles(services_, settings_.System());
  if (drop.EleventhLeftOut()) decision.code = ExitCode::NotAllConverted;
  // Drops handed over while this start asked its own question are converted even when the user
  // declined this one's, or dropped nothing.
  if (drop.declined) {
    decision.code = ExitCode::NotAllConverted;
    if (!batch_.HasHandedOverPaths()) {
      decision.next = StartDecision::Next::End;
      return decision;
    }
  }
  if (drop.DroppedCount == 0 && !batch_.HasHandedOverPaths()) {
    batch_.RefuseDrops();
    // The drive sync is for the window alone: a batch never shows the drive list, and the sync
    // queries the drive's volume twice (its check and its label).
    settings_.SyncDriveList();
    settings_.PrepareSettingsWindow(false);
    settings_.SettingsChanged = false;
    return decision;
  }
  decision.next = StartDecision::Next::Convert;
  decision.paths = drop.Paths();
  return decision;
}

}  // namespace morven
