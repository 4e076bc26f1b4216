// A progress window that shows nothing, for the cut run outside the program: the benchmarks and
// the check on real files. It keeps the bar's width and counts the yields, for a run to report.
#pragma once

#include "core/cut_comment.h"

namespace morven::test {

class QuietProgress : public core::ProgressOps {
 public:
  float BarWidth() override { return static_cast<float>(width); }
  void SetBarWidth(int pixels) override { width = pixels; }
  void Yield() override { ++yields; }
  int width = 0;
  long yields = 0;
};

}  // namespace morven::test
