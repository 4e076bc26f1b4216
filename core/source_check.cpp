#include "core/source_check.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "core/item_file.h"
#include "core/paths.h"

namespace morven::core {

namespace {

constexpr std::string_view kCommentGroupCode = "999";
constexpr std::string_view kModellerText = "Created using Rokkaku-Daioh";

// Hands on at most limit bytes of source, then reports its end.
class BoundedSource final : public ByteSource {
 public:
  BoundedSource(ByteSource& source, std::uint64_t limit) : source_(source), left_(limit) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, left_));
    if (size == 0) return 0;
    const std::size_t got = source_.Read(buffer, size);
    left_ -= got;
    return got;
  }

 private:
  ByteSource& source_;
  std::uint64_t left_;
};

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

  std::unique_ptr<SourceFile> source = files.OpenSource(result.sourcePath);
  // One byte past the bound: a sixth item that ends there did not fit, and the reader never waits
  // on an item that does not end.
  BoundedSource bounded(*source, kSourceCheckBytes + 1);
  ItemReader reader = ItemReader::Borrowing(bounded, result.sourcePath);
  // A file that ends before item 6 can't hold the comment group: not the modeller's. A read error
  // is still a failure (AtEnd leaves it to the next read).
  bool complete = true;
  const auto item = [&](std::size_t limit) {
    complete = complete && !reader.AtEnd();
    return complete ? reader.ReadTextHead(limit) : std::string_view();
  };
  for (int i = 1; i <= 4; ++i) item(0);
  // One byte more than the code, so that a longer item never matches.
  const bool codeMatches = item(kCommentGroupCode.size() + 1) == kCommentGroupCode;
  // Read even when item 5 did not match.
  const bool textMatches = item(kModellerText.size()) == kModellerText;
  // Past the sixth item's delimiter, its line end whole.
  const bool fits = complete && reader.Position() <= kSourceCheckBytes;
  reader.Close();

  result.kind = fits && codeMatches && textMatches ? SourceKind::Convertible : SourceKind::NotFromModeller;
  if (result.kind == SourceKind::Convertible) result.source = std::move(source);
  return result;
}

}  // namespace morven::core
