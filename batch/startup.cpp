// Start-up, the Load event of Form1: the run's kind is decided here. It returns only when the
// settings window is to be shown; every other run ends the process before it returns.
//
// After a first run or an unusable saved folder, Cancel is disabled and SettingsChanged stays set
// (the toggle sets it), so every way out of the window checks the suffix and saves.
#include "batch/dropped_files.h"
#include "batch/leftovers.h"
#include "core/failure.h"
#include "core/paths.h"
#include "settings/form1.h"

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

void Form1::PrepareSettingsWindow(bool carryOn) {
  const auto step = [carryOn](auto&& action) {
    if (carryOn) {
      CarryOn(action);
    } else {
      action();
    }
  };
  step([this] { Chk1_Click(0); });
  step([this] { Drv1_Change(); });
  step([this] { CentreOnScreen(); });
}

void Form1::Load() {
  // Before the instance test: a start that finds this process running must be able to reach it.
  services_.ReceiveDrops([this](const std::vector<std::wstring>& paths) { return ReceiveDrop(paths); });
  bool collected = false;
  if (services_.OtherInstanceRunning()) {
    HandOverToRunningInstance();
    collected = true;
  }
  // Before the settings are read: a save that an earlier version left half done is put right.
  CleanLeftovers(services_, services_.ProgramFolder());

  const SettingsRead read = ReadSettingsFile();
  switch (read.outcome) {
    case SettingsReadOutcome::FirstRun:
      RefuseDrops();
      forms::MsgBox(System(), kWelcome, forms::kMbIconAsterisk);
      // A file broken only in its suffix has put its folder into the list: the drive list follows
      // it, so that preparing the window doesn't take the list back to the drive shown.
      CarryOn([this] {
        if (!DriveOf(Dir1.Path()).empty()) Drv1.SetDrive(DriveOf(Dir1.Path()));
      });
      PrepareSettingsWindow(false);
      Com1[1].SetEnabled(false);
      return;
    case SettingsReadOutcome::FolderUnusable:
      RefuseDrops();
      CarryOn([&] { forms::MsgBox(System(), kFolderUnusable + read.folder, forms::kMbIconExclamation); });
      PrepareSettingsWindow(true);
      CarryOn([this] { Com1[1].SetEnabled(false); });
      return;
    case SettingsReadOutcome::Applied:
      break;
  }

  if (!collected) DroppedCount = CollectDroppedFiles(services_, System(), DroppedFiles);
  // Drops handed over while this start asked its own question are converted even when the user
  // declined this one's, or dropped nothing.
  if (DroppedCount == kDropDeclined) {
    if (runPaths_.empty()) services_.Terminate();
    DroppedCount = 0;
  }
  if (DroppedCount == 0 && runPaths_.empty()) {
    RefuseDrops();
    // The drive sync is for the window alone: a batch never shows the drive list, and the sync
    // queries the drive's volume twice (its check and its label). A folder that is not on a
    // drive letter (a network path the folder list took) has no drive to show: the drive list
    // stays where it is.
    if (!DriveOf(Dir1.Path()).empty()) Drv1.SetDrive(DriveOf(Dir1.Path()));
    PrepareSettingsWindow(false);
    SettingsChanged = 0;
    return;
  }
  ConvertDroppedFiles();
}

}  // namespace morven
