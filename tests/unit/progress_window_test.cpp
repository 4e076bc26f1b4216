// The progress window headless: where its first touch places it, and what its Cancel does.
#include "ui/progress_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/scripted_system.h"

namespace morven {
namespace {

// Counts the caption changes that reach the progress window's window.
class RecordingPeer : public forms::FormPeer {
 public:
  explicit RecordingPeer(int& textChanges) : textChanges_(textChanges) {}
  void Show() override {}
  void Changed(forms::Control&, forms::Property property) override {
    if (property == forms::Property::Text) ++textChanges_;
  }
  void Moved() override {}
  float OuterWidth() override { return 0; }
  float OuterHeight() override { return 0; }

 private:
  int& textChanges_;
};

class RecordingSystem : public test::ScriptedSystem {
 public:
  forms::Form* recorded = nullptr;
  int textChanges = 0;
  std::unique_ptr<forms::FormPeer> CreatePeer(forms::Form& form) override {
    if (&form != recorded) return nullptr;
    return std::make_unique<RecordingPeer>(textChanges);
  }
};

// Headless, the window's outer size is its client area and a one-pixel border: 3870 x 1245 twips.
TEST(ProgressWindow, FirstTouchCentresItAndRaisesIt200Twips) {
  struct Case {
    const char* what;
    float screenWidth, screenHeight;
    float left, top;
  };
  const Case cases[] = {
      // Even screen, odd outer height: 5760 - 622 - 200, one more than the halved difference.
      {"1024 x 768 pixels", 15360, 11520, 5745, 4938},
      {"odd screen sizes drop their halves' remainders", 15361, 11521, 5745, 4938},
      {"sizes are rounded to whole twips first", 15361.6f, 11521.6f, 5746, 4939},
      {"a screen smaller than the window", 3000, 1000, -435, -322},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScriptedSystem system;
    system.SetScreen(c.screenWidth, c.screenHeight);
    bool cancelRequest = false;
    Form3 progress(system, cancelRequest);
    ASSERT_EQ(progress.Width(), 3870);
    ASSERT_EQ(progress.Height(), 1245);

    progress.SetBarWidth(0);

    EXPECT_TRUE(progress.Loaded());
    EXPECT_FALSE(progress.Visible());
    EXPECT_EQ(progress.Left(), c.left);
    EXPECT_EQ(progress.Top(), c.top);
    EXPECT_EQ(progress.BarWidth(), 0);
  }
}

// The bar is in logical pixels: full at 240, exactly over the track.
TEST(ProgressWindow, BarWidthInLogicalPixels) {
  test::ScriptedSystem system;
  bool cancelRequest = false;
  Form3 progress(system, cancelRequest);
  for (int pixels : {0, 45, 240}) {
    progress.SetBarWidth(pixels);
    EXPECT_EQ(progress.BarWidth(), static_cast<float>(pixels));
    EXPECT_EQ(progress.Sh2.GetBounds().width, pixels * forms::kTwipsPerPixel);
  }
  EXPECT_EQ(progress.Sh2.GetBounds().width, progress.Sh1.GetBounds().width);
}

TEST(ProgressWindow, CancelEnterAndEscSetTheRequestOnce) {
  enum class Press { Click, Enter, Esc };
  const std::vector<std::vector<Press>> cases = {
      {Press::Click},
      {Press::Enter},
      {Press::Esc},
      {Press::Click, Press::Click, Press::Enter, Press::Esc, Press::Esc},
  };
  for (const auto& presses : cases) {
    SCOPED_TRACE(presses.size());
    RecordingSystem system;
    bool cancelRequest = false;
    Form3 progress(system, cancelRequest);
    system.recorded = &progress;
    progress.SetBarWidth(0);
    progress.Show();
    progress.SetStatus(L"ﾌｧｲﾙのﾁｪｯｸ中...\r\n[ 1/1 ]");
    ASSERT_EQ(system.textChanges, 1);
    ASSERT_FALSE(cancelRequest);

    for (Press press : presses) {
      switch (press) {
        case Press::Click: progress.Com1.Press(); break;
        case Press::Enter: progress.PressDefault(); break;
        case Press::Esc: progress.PressCancel(); break;
      }
    }

    EXPECT_TRUE(cancelRequest);
    // Nothing else happens: the window stays up as it was, no text changes, and nothing is said.
    EXPECT_EQ(system.textChanges, 1);
    EXPECT_TRUE(progress.Visible());
    EXPECT_TRUE(progress.Com1.Enabled());
    EXPECT_EQ(progress.L1[0].Caption(), L"ﾌｧｲﾙのﾁｪｯｸ中...\r\n[ 1/1 ]");
    EXPECT_TRUE(system.Messages().empty());
  }
}

}  // namespace
}  // namespace morven
