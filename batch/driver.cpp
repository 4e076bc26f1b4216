// The batch run: each dropped path is checked, cut into the temporary file and copied to its
// output name; the run ends with the result report. Paths that later starts hand over join the
// run while it goes, or make the next run once the report is closed; the last run ends the
// process. From the first path on, any failure ends the run through the fatal-error path.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "batch/leftovers.h"
#include "core/failure.h"
#include "core/paths.h"
#include "core/source_check.h"
#include "settings/form1.h"

namespace morven {
namespace {

const std::wstring kChecking = L"ﾌｧｲﾙのﾁｪｯｸ中...";
const std::wstring kConverting = L" を修正中...";
const std::wstring kReportTitle = L"結果レポート";
const std::wstring kFatalTitle = L"エラー";
const std::wstring kHoldReason = L"DXF ファイルを修正中です。";
constexpr int kOverwriteStyle = forms::kMbYesNo | forms::kMbIconExclamation;

// The folder in front of path's last separator. A path without one (a bare name typed in a
// console, an empty entry) lies in the current folder.
std::wstring FolderOf(const std::wstring& path, platform::Services& services) {
  if (std::optional<std::wstring> folder = FolderInFront(path)) return *folder;
  return TrimTrailingBackslash(services.CurrentFolder());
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

// The suffix goes in front of the last four characters, the extension in the stored letter case.
std::wstring OutputName(const std::wstring& foundName, const std::wstring& suffix) {
  std::size_t stem = foundName.size() >= 4 ? foundName.size() - 4 : 0;
  return foundName.substr(0, stem) + suffix + foundName.substr(stem);
}

// Quoted, so that a folder with blanks or commas opens as itself; a bare drive as its root.
std::wstring ExplorerCommand(const std::wstring& folder) {
  const std::wstring target = IsBareDrive(folder) ? DriveRoot(folder) : folder;
  return L"explorer.exe \"" + target + L"\"";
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

void Form1::ConvertDroppedFiles() {
  runPaths_.insert(runPaths_.begin(), DroppedFiles.begin(), DroppedFiles.begin() + DroppedCount);
  // A Cancel ends one run, not the drops that come after it.
  const std::wstring cancelCaption = L1[0].Caption();
  for (;;) {
    dropsGo_ = DropsGo::IntoThisRun;
    if (ConvertRun() || nextRun_.empty()) break;
    runPaths_ = std::exchange(nextRun_, {});
    L1[0].SetCaption(cancelCaption);
  }
  services_.Terminate();
}

void Form1::ShowRunStatus() {
  progress_.SetStatus(statusLine_ + L"\r\n[ " + std::to_wstring(runIndex_ + 1) + L"/" +
                      std::to_wstring(runPaths_.size()) + L" ]");
}

bool Form1::ConvertRun() {
  std::wstring tempPath;
  std::size_t& index = runIndex_;
  index = 0;
  statusLine_.clear();
  std::size_t fixedCount = 0;
  std::wstring errorLog;
  bool stopped = false;
  bool sessionEnding = false;
  // The outputs this run wrote: a second source of the same name never replaces one of them.
  std::set<std::wstring> written;
  // Each folder that received an output, once, in the order of the drop; what killed runs left
  // in it was cleaned before its first copy.
  std::vector<std::wstring> outputFolders;
  // Set from the cut on: a temporary file the run wrote is removed even when it is hidden.
  bool tempOurs = false;

  // The start is under the fatal trap too: a failure there is as much the end of the run.
  try {
    progress_.SetBarWidth(0);
    progress_.Show();
    System().HoldSessionEnd(kHoldReason);

    std::wstring tempFolder = services_.Environment(L"TMP");
    if (tempFolder.empty()) tempFolder = services_.Environment(L"TEMP");
    if (tempFolder.empty()) tempFolder = services_.ProgramFolder();
    tempPath = TrimTrailingBackslash(tempFolder) + L"\\morven.tmp";

    // 0 is the folder list's folder; 1, and any other value a hand-edited settings file brings,
    // is each source's own folder.
    const bool intoSourceFolder = Chk1[0].Value() != 0;
    const std::wstring chosenFolder = intoSourceFolder ? std::wstring() : TrimTrailingBackslash(Dir1.Path());

    // Drops handed over during the run join it, up to the moment the loop is past its last path.
    for (index = 0; index < runPaths_.size(); ++index) {
      statusLine_ = kChecking;
      ShowRunStatus();
      System().Yield();
      // Read once per path: a Cancel during a copy lets that path finish.
      if (progress_.SessionEnding()) {
        sessionEnding = true;
        break;
      }
      if (CancelRequested()) {
        stopped = true;
        break;
      }

      // Each path is checked and read in its own folder, so that paths from several folders
      // convert the files that were dropped.
      const std::wstring path = runPaths_[index];
      const std::wstring sourceFolder = FolderOf(path, services_);
      const core::SourceCheckResult check = core::SourceCheck(services_, path, sourceFolder);
      const std::wstring& outputFolder = intoSourceFolder ? sourceFolder : chosenFolder;
      std::wstring outputName;
      std::wstring outputPath;
      std::wstring refusal;
      if (check.kind != core::SourceKind::Convertible) {
        refusal = Refusal(check);
      } else {
        outputName = OutputName(check.foundName, T2.Text());
        // A name that is no file name fails here, before anything is written.
        outputPath = OutputPathIn(outputFolder, outputName);
        if (written.count(PathKey(outputPath)) != 0) {
          refusal = outputName + L" は、同じ名前のファイルを既に出力しています。";
        }
      }
      if (!refusal.empty()) {
        if (Chk1[4].Value() != 0) forms::MsgBox(System(), refusal, forms::kMbIconExclamation);
        errorLog += L"\r\n" + refusal;
        continue;
      }

      statusLine_ = check.foundName + kConverting;
      ShowRunStatus();
      tempOurs = true;
      core::CutComment(services_, check.sourcePath, tempPath, progress_);
      // Held open, sharing reading only, until the copy: no other program changes the cut while
      // the question waits.
      std::unique_ptr<core::ByteSource> held = services_.OpenRead(tempPath);

      bool wanted = true;
      if (Chk1[1].Value() != 0) {
        // Carry-on mode up to the copy: a missing output (or a folder of that name) brings no
        // question, and a question that fails leaves the copy wanted. The attributes are there
        // whoever holds the file open, and in whatever share mode.
        bool exists = false;
        CarryOn([&] { exists = (services_.Attributes(outputPath) & core::kAttrDirectory) == 0; });
        if (exists) {
          CarryOn([&] {
            wanted = forms::MsgBox(System(), outputName + L" は既に存在しています。\r\n上書きしてもよろしいですか？",
                                   kOverwriteStyle) != forms::kIdNo;
          });
        }
      }

      if (wanted) {
        const bool firstInto = std::none_of(outputFolders.begin(), outputFolders.end(),
                                            [&](const std::wstring& known) { return SamePath(known, outputFolder); });
        if (firstInto) CleanLeftovers(services_, outputFolder);
        services_.CopyFile(tempPath, outputPath);
        written.insert(PathKey(outputPath));
        ++fixedCount;
        if (firstInto) outputFolders.push_back(outputFolder);
      }
      held.reset();
      services_.DeleteFile(tempPath);
      tempOurs = false;
    }

    dropsGo_ = DropsGo::IntoNextRun;
    System().HoldSessionEnd(L"");
    progress_.Unload();
    // The user is leaving: what is done is done, and nothing more is shown.
    if (sessionEnding) return true;

    if (Chk1[2].Value() != 0) {
      for (const std::wstring& folder : outputFolders) services_.StartProgram(ExplorerCommand(folder));
    }

    if (Chk1[3].Value() != 0) {
      std::wstring text;
      if (!errorLog.empty()) {
        text = std::to_wstring(index) + L"個のうち ";
        errorLog = L"\r\n\r\nｴﾗｰﾛｸﾞ :" + errorLog;
      }
      if (stopped) text = L"処理を中止しました。\r\n" + text;
      forms::MsgBox(System(), text + std::to_wstring(fixedCount) + L"個のファイルを修正しました。" + errorLog,
                    forms::kMbOk, kReportTitle);
    }
    return false;
  } catch (const Failure&) {
    // The drops that joined this run end with it; a later one is a run of its own.
    dropsGo_ = DropsGo::IntoNextRun;
    System().HoldSessionEnd(L"");
    // Unwinding has closed whatever the failing step held open, so the temporary file can go.
    // Best effort: a file that another program holds, or a TMP that names a device, stays as it
    // is, and the message comes all the same. A read-only file is never this run's.
    if (!tempPath.empty()) {
      CarryOn([&] {
        const bool visible = !services_.FirstMatch(tempPath).empty();
        const std::uint32_t attributes = services_.Attributes(tempPath);
        if ((visible || tempOurs) && (attributes & (core::kAttrReadOnly | core::kAttrDirectory)) == 0) {
          services_.DeleteFile(tempPath);
        }
      });
    }
    forms::MsgBox(System(), FatalText(tempPath), forms::kMbIconHand, kFatalTitle);
    if (nextRun_.empty()) services_.Terminate(1);
    // The run's window stays up under the message; the next run makes its own.
    CarryOn([this] { progress_.Unload(); });
    return false;
  }
}

}  // namespace morven
