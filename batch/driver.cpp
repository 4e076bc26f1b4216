// The batch run: each dropped path is checked, cut into the temporary file and copied to its
// output name; the run ends with the result report and the end of the process. From the first
// path on, any failure ends the whole run through the fatal-error path.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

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
constexpr int kOverwriteStyle = forms::kMbYesNo | forms::kMbIconExclamation;

// The folder in front of path's last separator. A path without one (a bare name typed in a
// console, an empty entry) lies in the current folder.
std::wstring FolderOf(const std::wstring& path, platform::Services& services) {
  if (std::optional<std::wstring> folder = FolderInFront(path)) return *folder;
  return TrimTrailingBackslash(services.CurrentFolder());
}

std::wstring Status(const std::wstring& line, std::uint8_t index, std::uint8_t count) {
  return line + L"\r\n[ " + std::to_wstring(index + 1) + L"/" + std::to_wstring(count) + L" ]";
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

// keptAs: where a failed replacement left the old output, when it could not be put back.
std::wstring FatalText(const std::wstring& tempPath, const std::wstring& keptAs) {
  std::wstring text = L"エラーが発生しました。処理を中止します。\r\n"
                      L"原因としては、以下のことが考えられます。\r\n\r\n"
                      L"・ドロップしたファイルが読めなかった。\r\n"
                      L"・出力先に書き込めなかった。\r\n"
                      L"・テンポラリファイル " +
                      tempPath + L" の読み書きができなかった。";
  if (!keptAs.empty()) text += L"\r\n\r\n上書き前のファイルは " + keptAs + L" として残っています。";
  return text;
}

}  // namespace

void Form1::ConvertDroppedFiles() {
  // The start has no trap of its own: nothing here is expected to fail.
  progress_.SetBarWidth(0);
  progress_.Show();

  std::wstring tempFolder = services_.Environment(L"TMP");
  if (tempFolder.empty()) tempFolder = services_.Environment(L"TEMP");
  if (tempFolder.empty()) tempFolder = services_.ProgramFolder();
  const std::wstring tempPath = TrimTrailingBackslash(tempFolder) + L"\\morven.tmp";

  // 0 is the folder list's folder; 1, and any other value a hand-edited settings file brings, is
  // each source's own folder. Explorer opens the first path's.
  const bool intoSourceFolder = Chk1[0].Value() != 0;
  const std::wstring explorerFolder =
      intoSourceFolder ? FolderOf(DroppedFiles[0], services_) : TrimTrailingBackslash(Dir1.Path());

  std::uint8_t index = 0;
  std::uint8_t fixedCount = 0;
  std::wstring errorLog;
  bool stopped = false;
  // The outputs this run wrote: a second source of the same name never replaces one of them.
  std::set<std::wstring> written;
  // Set from the cut on: a temporary file the run wrote is removed even when it is hidden.
  bool tempOurs = false;

  try {
    for (index = 0; index < DroppedCount; ++index) {
      progress_.SetStatus(Status(kChecking, index, DroppedCount));
      System().Yield();
      // Read once per path: a Cancel during a copy lets that path finish.
      if (CancelRequested()) {
        stopped = true;
        break;
      }

      // Each path is checked and read in its own folder, so that paths from several folders
      // convert the files that were dropped.
      const std::wstring& path = DroppedFiles[index];
      const std::wstring sourceFolder = FolderOf(path, services_);
      const core::SourceCheckResult check = core::SourceCheck(services_, path, sourceFolder);
      std::wstring outputName;
      std::wstring outputPath;
      std::wstring refusal;
      if (check.kind != core::SourceKind::Convertible) {
        refusal = Refusal(check);
      } else {
        outputName = OutputName(check.foundName, T2.Text());
        // A name that is no file name fails here, before anything is written.
        outputPath = OutputPathIn(intoSourceFolder ? sourceFolder : explorerFolder, outputName);
        if (written.count(PathKey(outputPath)) != 0) {
          refusal = outputName + L" は、同じ名前のファイルを既に出力しています。";
        }
      }
      if (!refusal.empty()) {
        if (Chk1[4].Value() != 0) forms::MsgBox(System(), refusal, forms::kMbIconExclamation);
        errorLog += L"\r\n" + refusal;
        continue;
      }

      progress_.SetStatus(Status(check.foundName + kConverting, index, DroppedCount));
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
        services_.CopyFile(tempPath, outputPath);
        written.insert(PathKey(outputPath));
        ++fixedCount;
      }
      held.reset();
      services_.DeleteFile(tempPath);
      tempOurs = false;
    }

    progress_.Unload();

    if (Chk1[2].Value() != 0 && fixedCount > 0) services_.StartProgram(ExplorerCommand(explorerFolder));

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
  } catch (const Failure& failure) {
    // Unwinding has closed whatever the failing step held open, so the temporary file can go.
    // Best effort: a file that another program holds, or a TMP that names a device, stays as it
    // is, and the message comes all the same. A read-only file is never this run's.
    CarryOn([&] {
      const bool visible = !services_.FirstMatch(tempPath).empty();
      const std::uint32_t attributes = services_.Attributes(tempPath);
      if ((visible || tempOurs) && (attributes & (core::kAttrReadOnly | core::kAttrDirectory)) == 0) {
        services_.DeleteFile(tempPath);
      }
    });
    forms::MsgBox(System(), FatalText(tempPath, failure.OldKeptAs()), forms::kMbIconHand, kFatalTitle);
  }
  services_.Terminate();
}

}  // namespace morven
