#include "batch/batch_run.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "batch/dropped_files.h"
#include "batch/handover.h"
#include "batch/leftovers.h"
#include "core/cut_comment.h"
#include "core/failure.h"
#include "core/own_files.h"
#include "core/paths.h"
#include "core/source_check.h"

namespace morven {
namespace {

const std::wstring kChecking = L"ﾌｧｲﾙのﾁｪｯｸ中...";
const std::wstring kConverting = L" を修正中...";
const std::wstring kChangedWhileConverting = L" は、修正中に変更されたため修正しませんでした。";
const std::wstring kReportTitle = L"結果レポート";
const std::wstring kFatalTitle = L"エラー";
const std::wstring kHoldReason = L"DXF ファイルを修正中です。";
constexpr int kOverwriteStyle = forms::kMbYesNo | forms::kMbIconExclamation;

// The folder in front of path's last separator. A path without one (a bare name typed in a
// console, an empty entry) lies in the current folder.
std::wstring FolderOf(const std::wstring& path, forms::Folders& folders) {
  if (std::optional<std::wstring> folder = FolderInFront(path)) return *folder;
  return TrimTrailingBackslash(folders.CurrentFolder());
}

// What the run says, shown or logged, about a path it does not convert.
std::wstring Refusal(const core::SourceCheckResult& check) {
  switch (check.kind) {
    case core::SourceKind::HiddenOrSystem:
      return L"システム、隠し属性は使用できません。";
    case core::SourceKind::NotAFile:
      return L"フォルダのドロップはできません。";
    case core::SourceKind::NotDxf:
      return check.foundName + L" は DXF ではありません。";
    case core::SourceKind::NotFromModeller:
    default:
      return check.foundName + L" は、六角大王で作成した DXF ではありません。";
  }
}

// Quoted, so that a folder with blanks or commas opens as itself; a bare drive as its root.
std::wstring ExplorerArguments(const std::wstring& folder) {
  const std::wstring target = IsBareDrive(folder) ? DriveRoot(folder) : folder;
  return L"\"" + target + L"\"";
}

std::wstring FatalText(const std::wstring& tempPath) {
  std::wstring text = L"エラーが発生しました。処理を中止します。\r\n"
                      L"原因としては、以下のことが考えられます。\r\n\r\n"
                      L"・ドロップしたファイルが読めなかった。\r\n"
                      L"・出力先に書き込めなかった。\r\n"
                      L"・テンポラリファイル " +
                      tempPath + L" の読み書きができなかった。";
  return text;
}

}  // namespace

// What one run has done so far.
struct BatchRun::Tally {
  std::wstring tempPath;
  // Set from the cut on: a temporary file the run wrote is removed even when it is hidden.
  bool tempOurs = false;
  std::size_t fixedCount = 0;
  std::wstring errorLog;
  bool stopped = false;
  // The outputs this run wrote: a second source of the same name never replaces one of them.
  std::set<std::wstring> written;
  // The sources this run has cut, by identity: a file met again under another spelling is not
  // converted twice.
  std::set<core::FileIdentity> converted;
  std::size_t metAgain = 0;
  // Each folder that received an output, once, in the order of the drop; what killed runs left
  // in it was cleaned before its first copy.
  std::vector<std::wstring> outputFolders;
};

BatchRun::BatchRun(forms::WindowSystem& system, platform::Services& services)
    : services_(services), system_(system), progress_(system_, CancelRequest) {
  progress_.onDropFiles = [this](const std::vector<std::wstring>& paths) { ReceiveWindowDrop(paths); };
}

void BatchRun::AddPaths(std::vector<std::wstring>& to, std::vector<std::wstring>::iterator at,
                        const std::vector<std::wstring>& paths) {
  std::vector<std::wstring> full;
  for (const std::wstring& path : paths) full.push_back(services_.FullPath(path));
  to.insert(at, full.begin(), full.end());
}

ExitCode BatchRun::ConvertDroppedFiles(const RunSettings& settings, const std::vector<std::wstring>& dropped) {
  AddPaths(runPaths_, runPaths_.begin(), dropped);
  ExitCode worst = ExitCode::Done;
  for (;;) {
    dropsGo_ = DropsGo::IntoThisRun;
    const RunEnd end = ConvertRun(settings);
    worst = Worse(worst, end.code);
    if (end.sessionEnding || nextRun_.empty()) break;
    runPaths_ = std::exchange(nextRun_, {});
  }
  // A drop on the progress window that named more than ten paths left the others out.
  return windowDropLeftOut_ ? Worse(worst, ExitCode::NotAllConverted) : worst;
}

platform::DropAnswer BatchRun::ReceiveDrop(const std::vector<std::wstring>& paths) {
  if (paths.empty() || dropsGo_ == DropsGo::Refused) {
    system_.BringToFront();
    return paths.empty() ? platform::DropAnswer::Taken : platform::DropAnswer::SettingsOpen;
  }
  if (dropsGo_ == DropsGo::IntoNextRun) {
    AddPaths(nextRun_, nextRun_.end(), paths);
    return platform::DropAnswer::Taken;
  }
  AddPaths(runPaths_, runPaths_.end(), paths);
  quietSince_ = system_.Now();
  // The counter's total grows at once, not only at the next path.
  if (progress_.Loaded() && !statusLine_.empty()) ShowRunStatus();
  return platform::DropAnswer::Taken;
}

void BatchRun::ReceiveWindowDrop(const std::vector<std::wstring>& paths) {
  if (paths.empty()) return;
  if (dropsGo_ == DropsGo::Refused) {
    ShowSettingsOpen(system_);
    return;
  }
  if (paths.size() <= kMostDroppedPaths) {
    ReceiveDrop(paths);
    return;
  }
  windowDropLeftOut_ = true;
  if (GoOnWithTheFirstTen(system_)) ReceiveDrop({paths.begin(), paths.begin() + kMostDroppedPaths});
}

void BatchRun::RefuseDrops() {
  dropsGo_ = DropsGo::Refused;
  if (runPaths_.empty()) return;
  runPaths_.clear();
  ShowSettingsOpen(system_);
}

void BatchRun::ShowRunStatus() {
  progress_.SetStatus(statusLine_ + L"\r\n[ " + std::to_wstring(runIndex_ + 1) + L"/" +
                      std::to_wstring(runPaths_.size()) + L" ]");
}

std::wstring BatchRun::ChooseTemporaryFile() const {
  std::wstring tempFolder = services_.Environment(L"TMP");
  if (tempFolder.empty()) tempFolder = services_.Environment(L"TEMP");
  if (tempFolder.empty()) tempFolder = services_.ProgramFolder();
  const std::wstring folder = TrimTrailingBackslash(tempFolder);
  // A folder at that name, or a link to one, can't be replaced: a name of MORVEN's own beside it
  // serves instead, and the fatal message names that.
  bool taken = false;
  CarryOn([&] { taken = (services_.Attributes(folder + L"\\morven.tmp") & core::kAttrDirectory) != 0; });
  if (!taken) return folder + L"\\morven.tmp";
  return folder + L"\\" + core::NeighbourName(services_.ProcessId(), 0, L"morven.tmp");
}

BatchRun::RunEnd BatchRun::ConvertRun(const RunSettings& settings) {
  Tally tally;
  CancelRequest = false;
  runIndex_ = 0;
  statusLine_.clear();
  quietSince_ = system_.Now();
  // The start is under the fatal trap too: a failure there is as much the end of the run.
  try {
    progress_.SetBarWidth(0);
    progress_.Show();
    system_.HoldSessionEnd(kHoldReason);
    tally.tempPath = ChooseTemporaryFile();
    // Read once: the folder list's folder, or none when each output goes beside its source.
    std::optional<std::wstring> chosenFolder;
    if (!settings.intoSourceFolder) chosenFolder = TrimTrailingBackslash(settings.outputFolder);

    // Drops handed over during the run join it, up to the moment the loop is past its last path.
    for (runIndex_ = 0; runIndex_ < runPaths_.size() || MorePathsCame(settings); ++runIndex_) {
      statusLine_ = kChecking;
      ShowRunStatus();
      system_.Yield();
      // Read once per path: a Cancel during a copy lets that path finish.
      if (progress_.SessionEnding()) break;
      if (CancelRequest) {
        tally.stopped = true;
        break;
      }
      // A copy: a drop handed over during the question may grow runPaths_.
      const std::wstring path = runPaths_[runIndex_];
      ConvertOnePath(settings, path, chosenFolder, tally);
    }

    dropsGo_ = DropsGo::IntoNextRun;
    system_.HoldSessionEnd(L"");
    // While the progress window still holds the foreground.
    if (OpensFolders(settings, tally)) system_.KeepInFront();
    progress_.Unload();
    // Each path converts to one output at most: a refusal, a declined overwrite, a Cancel or the
    // session's end left one out.
    // A file met again under another spelling was converted all the same.
    const ExitCode code =
        tally.fixedCount + tally.metAgain < runPaths_.size() ? ExitCode::NotAllConverted : ExitCode::Done;
    // The user is leaving: what is done is done, and nothing more is shown.
    if (progress_.SessionEnding()) return {code, true};
    Report(settings, tally);
    return {code, false};
  } catch (const Failure&) {
    CleanUpAfterFailure(tally);
    return {ExitCode::Failed, false};
  }
}

void BatchRun::ConvertOnePath(const RunSettings& settings, const std::wstring& path,
                              const std::optional<std::wstring>& chosenFolder, Tally& tally) {
  // Each path is checked and read in its own folder, so that paths from several folders convert
  // the files that were dropped.
  const std::wstring sourceFolder = FolderOf(path, services_);
  // The check hands on the source it read, held open until the cut is done with it.
  core::SourceCheckResult check = core::SourceCheck(services_, path, sourceFolder);
  const std::wstring& outputFolder = chosenFolder ? *chosenFolder : sourceFolder;
  std::wstring outputName;
  std::wstring outputPath;
  std::wstring refusal;
  core::FileIdentity identity;
  if (check.kind != core::SourceKind::Convertible) {
    refusal = Refusal(check);
  } else {
    identity = check.source->Identity();
    if (tally.converted.count(identity) != 0) {
      ++tally.metAgain;
      return;
    }
    outputName = OutputName(check.foundName, settings.suffix);
    // A name that is no file name fails here, before anything is written.
    outputPath = OutputPathIn(outputFolder, outputName);
    if (tally.written.count(PathKey(outputPath)) != 0) {
      refusal = outputName + L" は、同じ名前のファイルを既に出力しています。";
    } else if (NamesAnotherSource(outputPath, identity)) {
      refusal = outputName + L" は、ドロップした別のファイルと同じ名前のため、出力しませんでした。";
    }
  }
  // Shown at once when the option asks for it, and logged for the report.
  const auto refuse = [&](const std::wstring& message) {
    if (settings.reportErrorsAtOnce) forms::MsgBox(system_, message, forms::kMbIconExclamation);
    tally.errorLog += L"\r\n" + message;
  };
  if (!refusal.empty()) {
    check.source.reset();
    refuse(refusal);
    return;
  }

  tally.converted.insert(identity);
  statusLine_ = check.foundName + kConverting;
  ShowRunStatus();
  tally.tempOurs = true;
  core::CutComment(services_, *check.source, check.sourcePath, tally.tempPath, progress_);
  // Shared with a writer that wrote meanwhile, the cut may mix two versions: it is not written.
  const bool changed = check.source->Changed();
  // Released before the copy: with an empty suffix the output is the source itself.
  check.source.reset();
  if (changed) {
    services_.DeleteFile(tally.tempPath);
    tally.tempOurs = false;
    refuse(check.foundName + kChangedWhileConverting);
    return;
  }
  // Held open, sharing reading only, until the copy: no other program changes the cut while the
  // question waits.
  std::unique_ptr<core::ByteSource> held = services_.OpenRead(tally.tempPath);
  if (OverwriteWanted(settings, outputPath, outputName)) {
    const bool firstInto = std::none_of(tally.outputFolders.begin(), tally.outputFolders.end(),
                                        [&](const std::wstring& known) { return SamePath(known, outputFolder); });
    if (firstInto) CleanLeftovers(services_, outputFolder);
    services_.CopyFile(tally.tempPath, outputPath);
    tally.written.insert(PathKey(outputPath));
    ++tally.fixedCount;
    if (firstInto) tally.outputFolders.push_back(outputFolder);
  }
  held.reset();
  services_.DeleteFile(tally.tempPath);
  tally.tempOurs = false;
}

bool BatchRun::MorePathsCame(const RunSettings& settings) {
  // A run that shows nothing at its end loses nothing by ending: what comes later is a run of its own.
  if (!settings.showReport && !settings.openOutputFolder) return false;
  const auto stops = [this] { return runPaths_.size() > runIndex_ || CancelRequest || progress_.SessionEnding(); };
  if (stops()) return runPaths_.size() > runIndex_;
  system_.WaitUntil(quietSince_ + kGatherQuiet, stops);
  return runPaths_.size() > runIndex_;
}

bool BatchRun::NamesAnotherSource(const std::wstring& outputPath, const core::FileIdentity& source) {
  const std::optional<core::FileIdentity> output = services_.IdentityOf(outputPath);
  // Nothing there, or the source itself (an empty suffix): the designed replacement.
  if (!output || *output == source) return false;
  // Every path of the run, done or to come, as it stands now; one that is gone names nothing.
  return std::any_of(runPaths_.begin(), runPaths_.end(), [&](const std::wstring& path) {
    std::optional<core::FileIdentity> other;
    CarryOn([&] { other = services_.IdentityOf(path); });
    return other == output;
  });
}

bool BatchRun::OverwriteWanted(const RunSettings& settings, const std::wstring& outputPath,
                               const std::wstring& outputName) {
  if (!settings.askBeforeOverwrite) return true;
  // Carry-on mode up to the copy: a missing output (or a folder of that name) brings no question,
  // and a question that fails leaves the copy wanted. The attributes are there whoever holds the
  // file open, and in whatever share mode.
  bool exists = false;
  CarryOn([&] { exists = (services_.Attributes(outputPath) & core::kAttrDirectory) == 0; });
  bool wanted = true;
  if (exists) {
    CarryOn([&] {
      wanted = forms::MsgBox(system_, outputName + L" は既に存在しています。\r\n上書きしてもよろしいですか？",
                             kOverwriteStyle) != forms::kIdNo;
    });
  }
  return wanted;
}

bool BatchRun::OpensFolders(const RunSettings& settings, const Tally& tally) {
  return settings.openOutputFolder && !tally.outputFolders.empty();
}

// The folders open first; the report comes up in front of them (KeepInFront before the progress
// window went).
void BatchRun::Report(const RunSettings& settings, const Tally& tally) {
  if (OpensFolders(settings, tally)) {
    for (const std::wstring& folder : tally.outputFolders) services_.StartProgram(L"explorer.exe", ExplorerArguments(folder));
  }
  if (!settings.showReport) return;
  std::wstring text;
  std::wstring errorLog = tally.errorLog;
  if (!errorLog.empty()) {
    // The paths looked at: all of them, or those before the Cancel.
    text = std::to_wstring(runIndex_) + L"個のうち ";
    errorLog = L"\r\n\r\nｴﾗｰﾛｸﾞ :" + errorLog;
  }
  if (tally.stopped) text = L"処理を中止しました。\r\n" + text;
  forms::MsgBox(system_, text + std::to_wstring(tally.fixedCount) + L"個のファイルを修正しました。" + errorLog,
                forms::kMbOk, kReportTitle);
}

void BatchRun::CleanUpAfterFailure(const Tally& tally) {
  // The drops that joined this run end with it; a later one is a run of its own.
  dropsGo_ = DropsGo::IntoNextRun;
  system_.HoldSessionEnd(L"");
  // Unwinding has closed whatever the failing step held open, so the temporary file can go.
  // Best effort: a file that another program holds, or a TMP that names a device, stays as it
  // is, and the message comes all the same. A read-only file is never this run's.
  const std::wstring& tempPath = tally.tempPath;
  if (!tempPath.empty()) {
    CarryOn([&] {
      const std::uint32_t attributes = services_.Attributes(tempPath);
      // Only a file of MORVEN's: this run's, or one bearing the mark (an earlier run's). Any other
      // file at that name may be a link, whose deletion reaches what it names (under Wine); the
      // next run's temporary file replaces it without following it.
      if ((core::BearsOwnMark(attributes) || tally.tempOurs) && (attributes & (core::kAttrReadOnly | core::kAttrDirectory)) == 0) {
        services_.DeleteFile(tempPath);
      }
    });
  }
  forms::MsgBox(system_, FatalText(tempPath), forms::kMbIconHand, kFatalTitle);
  // The run's window stays up under the message, and to the end of the process when no drops
  // wait; the next run makes its own.
  if (nextRun_.empty()) return;
  CarryOn([this] { progress_.Unload(); });
}

}  // namespace morven
