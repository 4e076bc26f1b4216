#include "core/source_check.h"

#include <cmath>
#include <string_view>

#include "core/item_file.h"

namespace morven::core {

namespace {

constexpr std::string_view kCommentGroupCode = "999";
constexpr std::string_view kModellerText = "Created using Rokkaku-Daioh";

// Windows names compare without case; only ASCII letters can lower to ".dxf".
wchar_t LowerAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; }

bool EndsInDxf(const std::wstring& path) {
  const std::wstring_view tail =
      std::wstring_view(path).substr(path.size() < 4 ? 0 : path.size() - 4);
  constexpr std::wstring_view kDxf = L".dxf";
  if (tail.size() != kDxf.size()) return false;
  for (std::size_t i = 0; i < kDxf.size(); ++i) {
    if (LowerAscii(tail[i]) != kDxf[i]) return false;
  }
  return true;
}

void ProgressStep(SourceFiles& files, ProgressOps& progress) {
  int width = static_cast<int>(std::lround(progress.BarWidth()));
  if (width >= kFullBar) return;
  // nearbyint in the default rounding mode: a half goes to the even neighbour.
  width = static_cast<int>(std::nearbyint(width + 40 + 8 * files.Random()));
  if (width > kFullBar) width = kFullBar;
  progress.SetBarWidth(width);
}

}  // namespace

SourceCheckResult SourceCheck(SourceFiles& files, const std::wstring& droppedPath,
                              const std::wstring& sourceFolder) {
  SourceCheckResult result;
  result.foundName = files.FirstMatch(droppedPath);
  // Throws for a missing path: that is a failure, not NotAFile.
  const std::uint32_t attributes = files.Attributes(droppedPath);
  // Before the folder test, so that a hidden folder is HiddenOrSystem.
  if (attributes & (kAttrHidden | kAttrSystem)) {
    result.kind = SourceKind::HiddenOrSystem;
    return result;
  }
  if ((attributes & kAttrDirectory) || result.foundName.empty()) {
    result.kind = SourceKind::NotAFile;
    return result;
  }
  result.sourcePath = sourceFolder + L"\\" + result.foundName;
  if (!EndsInDxf(result.sourcePath)) {
    result.kind = SourceKind::NotDxf;
    return result;
  }

  ItemReader reader = ItemReader::Open(files, result.sourcePath);
  for (int item = 1; item <= 4; ++item) reader.ReadTextHead(0);
  // One byte more than the code, so that a longer item never matches.
  const bool codeMatches = reader.ReadTextHead(kCommentGroupCode.size() + 1) == kCommentGroupCode;
  // Read even when item 5 did not match; a file of five items fails here.
  const bool textMatches = reader.ReadTextHead(kModellerText.size()) == kModellerText;
  reader.Close();

  result.kind = codeMatches && textMatches ? SourceKind::Convertible : SourceKind::NotFromModeller;
  return result;
}

void CutComment(SourceFiles& files, const std::wstring& sourcePath, const std::wstring& tempPath,
                ProgressOps& progress) {
  progress.SetBarWidth(0);
  ItemReader reader = ItemReader::Open(files, sourcePath);
  ItemWriter writer = ItemWriter::Open(files, tempPath);
  for (int item = 1; item <= 4; ++item) reader.CopyItemAsLine(writer);
  reader.ReadTextHead(0);
  reader.ReadTextHead(0);
  progress.Yield();

  // It has counted the four header items and stopped one past them. Items are copied in runs up
  // to the next step, which comes when the counter reaches 1024, even after the last item.
  int counter = 5;
  while (!reader.AtEnd()) {
    counter += static_cast<int>(
        reader.CopyItemsAsLines(writer, static_cast<std::size_t>(kItemsPerProgressStep - counter)));
    if (counter == kItemsPerProgressStep) {
      counter = 0;
      ProgressStep(files, progress);
      progress.Yield();
    }
  }
  reader.Close();
  writer.Close();
  progress.SetBarWidth(kFullBar);
  progress.Yield();
}

}  // namespace morven::core
