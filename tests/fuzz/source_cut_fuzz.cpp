// SourceCheck and CutComment on any bytes, read in chunks of any size and cut in blocks of any
// size, with a read fault or a full disk at any byte, against a plain model of the rules: a file
// is the modeller's when it has six items or more, item 5 is "999", item 6 begins "Created
// using Rokkaku-Daioh" and ends within the check's bound (a shorter file is an answer, not a
// failure), and its cut is the source less the comment group. A fault may stop either at any
// point, but only with the fault's own failure, and what reached the temporary file is then the
// start of the cut.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>

#include "core/cut_comment.h"
#include "core/source_check.h"
#include "tests/fuzz/fuzz_support.h"

namespace morven::fuzz {
namespace {

// The cut, spelled out: item 5 first on its line takes that line and the line on which item 6
// begins, line ends included; item 5 behind a comma takes that comma up to the end of item 6's
// line, whose line end stays.
std::string ModelCut(const std::string& s, const std::vector<ModelItem>& items) {
  const std::size_t fifth = items[3].end;
  const bool sharesLine = s[fifth - 1] == ',';
  const auto [lineEnd, nextLine] = LineEndFrom(s, items[4].end);
  const std::size_t from = sharesLine ? fifth - 1 : fifth;
  const std::size_t to = sharesLine ? lineEnd : nextLine;
  return s.substr(0, from) + s.substr(to);
}

class Progress final : public core::ProgressOps {
 public:
  float BarWidth() override { return static_cast<float>(width_); }
  void SetBarWidth(int pixels) override {
    Expect(pixels >= 0 && pixels <= core::kFullBar, "the bar stays in its track");
    Expect(pixels == 0 || pixels >= width_, "the bar only grows during a cut");
    width_ = pixels;
  }
  void Yield() override {}
  // A clock that runs fast, so that the cut's pacing of its yields is taken too.
  std::chrono::steady_clock::time_point Now() override { return now_ += std::chrono::milliseconds(7); }
  int Width() const { return width_; }

 private:
  int width_ = 0;
  std::chrono::steady_clock::time_point now_{};
};

}  // namespace

void Run(FuzzedDataProvider& in) {
  // Small reads and blocks reach every boundary with small inputs: the cost of an input is its
  // size over the smaller of the two, so both stay in kilobytes unless the input is.
  const std::size_t chunk = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::size_t>(1, 64)
                                             : in.ConsumeIntegralInRange<std::size_t>(1, 128 << 10);
  const std::size_t block = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::size_t>(1, 4096) : core::kCutBlock;
  std::optional<std::size_t> readFault, room;
  if (in.ConsumeBool()) readFault = in.ConsumeIntegralInRange<std::size_t>(0, 64 << 10);
  if (in.ConsumeBool()) room = in.ConsumeIntegralInRange<std::size_t>(0, 64 << 10);
  const bool long_ = in.ConsumeIntegral<std::uint8_t>() == 0xA5;
  std::string content = in.ConsumeRemainingBytesAsString();
  // Now and then a body behind the fuzzed head long enough for every step of the bar (six steps
  // of 1024 lines), read in reads of a kilobyte or more.
  if (long_) {
    const std::string unit = "  0\r\nLINE\r\n  8\r\n0\r\n";
    while (content.size() < 48 * 1024) content += unit;
  }
  const std::size_t reads = long_ ? std::max<std::size_t>(chunk, 1024) : chunk;

  OneSourceFiles files(content, reads, readFault, room);
  // The check and the cut look at six items; the model stops there too.
  const std::vector<ModelItem> items = ModelItems(content, 6);
  const auto faultOnly = [&](const Failure& failure) {
    const bool fault = (readFault && failure.Number() == kReadFault) || (room && failure.Number() == kErrorDiskFull);
    Expect(fault, "only the injected fault stops the cut");
  };

  core::SourceCheckResult check;
  try {
    check = core::SourceCheck(files, L"C:\\D\\MODEL.DXF", L"C:\\D");
  } catch (const Failure& failure) {
    faultOnly(failure);
    return;
  }
  // A file of fewer than six items can't hold the comment group, nor one whose sixth item (its
  // delimiter included) ends past what the check reads.
  const bool modeller = items.size() >= 6 && items[4].text == "999" &&
                        items[5].text.rfind("Created using Rokkaku-Daioh", 0) == 0 &&
                        items[5].end <= core::kSourceCheckBytes;
  Expect(check.kind == (modeller ? core::SourceKind::Convertible : core::SourceKind::NotFromModeller),
         "the check decides by items 5 and 6");
  Expect((check.source != nullptr) == modeller, "only a convertible source is handed on open");
  if (!modeller) return;

  const std::string expected = ModelCut(content, items);
  Progress progress;
  try {
    // The source the check read, still open.
    core::CutComment(files, *check.source, check.sourcePath, L"C:\\T\\morven.tmp", progress, block);
  } catch (const Failure& failure) {
    faultOnly(failure);
    const std::string& temp = files.Temp();
    Expect(temp.size() <= expected.size() && expected.compare(0, temp.size(), temp) == 0,
           "what was written before a fault is the start of the cut");
    return;
  }
  Expect(files.Temp() == expected, "the cut is the source less the comment group",
         std::to_string(files.Temp().size()) + " bytes for " + std::to_string(expected.size()));
  Expect(progress.Width() == core::kFullBar, "the bar is full at the end");
}

}  // namespace morven::fuzz
