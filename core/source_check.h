// Recognising a DXF file of the modeller Rokkaku-Daioh by its comment group (items 5 and 6: the
// group code 999 and a text beginning "Created using Rokkaku-Daioh"); core/cut_comment.h copies it
// without that group.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/file_access.h"

namespace morven::core {

// What a dropped path turned out to be; the batch run picks its refusal by it.
enum class SourceKind {
  HiddenOrSystem,
  NotAFile,
  NotDxf,
  NotFromModeller,
  Convertible,
};

struct SourceCheckResult {
  SourceKind kind = SourceKind::NotAFile;
  std::wstring foundName;   // the first-match lookup's name; empty when it found nothing
  std::wstring sourcePath;  // sourceFolder + "\" + foundName, once the first two tests passed
  // Convertible: the source, still open, for the cut to read the version that was checked.
  std::unique_ptr<SourceFile> source;
};

// The most of a source the check reads. The modeller writes its first six items ("  0", "SECTION",
// "  2", "HEADER", "999" and "Created using Rokkaku-Daioh" with its version) in under 100 bytes
// with CR LF; 4 KiB leaves room forty times over for blanks in front of items and a long version
// text, and is a single read of one page however the file ends, if it ends at all.
inline constexpr std::uint64_t kSourceCheckBytes = 4096;

// Decides whether droppedPath is a convertible file. sourceFolder has no trailing backslash.
// A file of fewer than six items, or whose sixth item and its delimiter end past the first
// kSourceCheckBytes bytes, is NotFromModeller: no more of it is read. Platform and file failures (a missing path, a
// locked source, a read error) are not answers: they reach the caller as Failure. The source is
// opened once (SourceFiles::OpenSource) and, when Convertible, handed on open in the result.
SourceCheckResult SourceCheck(SourceFiles& files, const std::wstring& droppedPath,
                              const std::wstring& sourceFolder);

}  // namespace morven::core
