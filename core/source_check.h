// Recognising a DXF file of the modeller Rokkaku-Daioh by its comment group (items 5 and 6: the
// group code 999 and a text beginning "Created using Rokkaku-Daioh") and copying it without that
// group, one item per line.
#pragma once

#include <string>

#include "core/file_access.h"

namespace morven::core {

// The numbers are those by which the batch driver picks its message.
enum class SourceKind {
  HiddenOrSystem = 0,
  NotAFile = 1,
  NotDxf = 2,
  NotFromModeller = 3,
  Convertible = 4,
};

struct SourceCheckResult {
  SourceKind kind = SourceKind::NotAFile;
  std::wstring foundName;   // the first-match lookup's name; empty when it found nothing
  std::wstring sourcePath;  // sourceFolder + "\" + foundName, once the first two tests passed
};

// Decides whether droppedPath is a convertible file. sourceFolder has no trailing backslash.
// Platform and file failures (a missing path, a locked source, fewer than six items) are not
// answers: they reach the caller as Failure.
SourceCheckResult SourceCheck(SourceFiles& files, const std::wstring& droppedPath,
                              const std::wstring& sourceFolder);

// What the progress window lends the cut. Bar widths are logical pixels, 0 to 240.
class ProgressOps {
 public:
  virtual ~ProgressOps() = default;
  virtual float BarWidth() = 0;
  virtual void SetBarWidth(int pixels) = 0;
  // Processes pending repaints and clicks, then returns.
  virtual void Yield() = 0;
};

inline constexpr int kFullBar = 240;
inline constexpr int kItemsPerProgressStep = 1024;

// Copies sourcePath (a Convertible result) to tempPath without items 5 and 6, emptying a temporary
// file left from before. Throws Failure; whatever it opened is released by unwinding.
void CutComment(SourceFiles& files, const std::wstring& sourcePath, const std::wstring& tempPath,
                ProgressOps& progress);

}  // namespace morven::core
