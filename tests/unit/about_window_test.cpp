// The About window headless: what its load does, where it stands, what its clicks do, and the
// settings window's About button, which shows a fresh one each time.
#include "ui/about_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "settings/form1.h"
#include "tests/support/memory_machine.h"
#include "tests/support/scripted_system.h"

namespace morven {
namespace {

using test::MemoryMachine;
using test::ScriptedSystem;

// A window system whose frame, for a form without a window yet, is given in twips, as a real
// frame may make it.
class SizedSystem : public ScriptedSystem {
 public:
  std::optional<std::pair<float, float>> outer;  // none: the scripted system's own frame
  forms::Size HeadlessOuterSize(const forms::FormStyle& style) override {
    if (!outer) return ScriptedSystem::HeadlessOuterSize(style);
    return {outer->first, outer->second};
  }
};

// Centred at load, before the window is made. Headless the outer size is the client area and a
// three-pixel dialog frame: 4170 x 1890 twips.
TEST(AboutWindow, LoadShowsTheIconAndCentresByHalvingEachSizeOnItsOwn) {
  struct Case {
    const char* what;
    float screenWidth, screenHeight;
    std::optional<std::pair<float, float>> outer;
    float left, top;
  };
  const Case cases[] = {
      {"even screen, even window: half the difference", 15360, 11520, std::nullopt, 5595, 4815},
      // 7680 - 2085 and 5760 - 945: one more than the halved differences, 5594.5 and 4814.5.
      {"even screen, odd window", 15360, 11520, std::pair{4171.f, 1891.f}, 5595, 4815},
      {"sizes are rounded to whole twips first", 15360.4f, 11521.6f, std::pair{4170.6f, 1890.4f}, 5595, 4816},
      {"odd screen, odd window", 15361, 11521, std::pair{4171.f, 1891.f}, 5595, 4815},
      {"a window larger than the screen stands partly off it", 3000, 1000, std::nullopt, -585, -445},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryMachine machine;
    SizedSystem system;
    system.SetScreen(c.screenWidth, c.screenHeight);
    system.outer = c.outer;
    Form2 about(system, machine);
    EXPECT_FALSE(about.Img1.ShowsIcon()) << "empty until the window loads";

    about.Touch();

    EXPECT_TRUE(about.Img1.ShowsIcon());
    EXPECT_EQ(about.Left(), c.left);
    EXPECT_EQ(about.Top(), c.top);
    EXPECT_FALSE(about.Visible());
  }
}

// The labels are declared front to back (the rights notice over the link's top row), yet the
// array answers by index.
TEST(AboutWindow, LabelsStandFrontToBackAndAnswerByIndex) {
  MemoryMachine machine;
  ScriptedSystem system;
  Form2 about(system, machine);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(about.L1[static_cast<std::size_t>(i)].Index(), i);
  std::vector<const forms::Control*> expected = {&about.Com1, &about.Lin1, &about.Sha1, &about.Img1,
                                                 &about.L1[3],  &about.L1[4], &about.L1[2], &about.L1[1],
                                                 &about.L1[0]};
  EXPECT_EQ(std::vector<const forms::Control*>(about.Controls().begin(), about.Controls().end()), expected);
  // Tab reaches the link, after OK; the other labels are no stops.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(about.L1[static_cast<std::size_t>(i)].tabStop, i == 0) << "L1(" << i << ")";
}

// What a command prints, or nothing when it fails.
std::optional<std::string> Output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (pclose(pipe) != 0) return std::nullopt;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The designed form of the line, filled with the version of CMakeLists.txt (the one the version
// resource, the installer and the manual say) and the day of the last commit in UTC, the date
// that the release's time stamps take.
TEST(AboutWindow, VersionLineIsTheProjectsVersionAndTheLastCommitsDay) {
  MemoryMachine machine;
  ScriptedSystem system;
  Form2 about(system, machine);
  const std::string line = ToUtf8(about.L1[3].Caption());
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(line, parts, std::regex(R"(Version (\d+\.\d+\.\d+) \[(\d{4})/(\d{2})/(\d{2})\])")))
      << "\"" << line << "\" is not of the form \"Version X [YYYY/MM/DD]\"";
  EXPECT_EQ(parts[1].str(), MORVEN_PROJECT_VERSION);
  const std::optional<std::string> day = Output(
      "cd '" MORVEN_SOURCE_DIR "' && TZ=UTC git log -1 --format=%cd --date=format-local:%Y/%m/%d 2>/dev/null");
  if (!day) GTEST_SKIP() << "no git history to take the date from";
  EXPECT_EQ(parts[2].str() + "/" + parts[3].str() + "/" + parts[4].str(), *day);
}

TEST(AboutWindow, OkEnterAndEscUnloadIt) {
  enum class Press { Click, Enter, Esc };
  for (Press press : {Press::Click, Press::Enter, Press::Esc}) {
    SCOPED_TRACE(static_cast<int>(press));
    MemoryMachine machine;
    ScriptedSystem system;
    Form2 about(system, machine);
    about.Show();
    ASSERT_TRUE(about.Visible());
    switch (press) {
      case Press::Click: about.Com1.Press(); break;
      case Press::Enter: about.PressDefault(); break;
      case Press::Esc: about.PressCancel(); break;
    }
    EXPECT_FALSE(about.Loaded());
    EXPECT_FALSE(about.Visible());
    EXPECT_TRUE(machine.ShellOpened().empty());
    EXPECT_TRUE(system.Messages().empty());
  }
}

// Only the link opens anything; it opens its own caption, twice for two clicks, and the window
// stays open and unchanged whether the shell succeeds or fails.
TEST(AboutWindow, OnlyTheLinkOpensItsCaptionAndTheWindowStaysOpen) {
  for (std::int32_t result : {42, 31, 32}) {
    SCOPED_TRACE(result);
    MemoryMachine machine;
    ScriptedSystem system;
    machine.SetShellResult(result);
    system.answerer = [](const test::ShownMessage&) { return forms::kIdOk; };
    Form2 about(system, machine);
    about.Show();

    for (int index : {1, 2, 3, 4}) about.L1[static_cast<std::size_t>(index)].UserClick();
    EXPECT_TRUE(machine.ShellOpened().empty()) << "a label other than the link opened something";
    EXPECT_TRUE(system.Messages().empty());

    about.L1[0].UserClick();
    about.L1[0].UserClick();

    EXPECT_EQ(machine.ShellOpened(), std::vector<std::wstring>(2, L"https://morven.example/"));
    EXPECT_EQ(about.L1[0].Caption(), kWebAddress);
    if (result > 32) {
      EXPECT_TRUE(system.Messages().empty());
    } else {
      ASSERT_EQ(system.Messages().size(), 2u);
      EXPECT_EQ(system.Messages()[0].text, L"実行に失敗しました。");
      EXPECT_EQ(system.Messages()[0].style, 16);
      EXPECT_EQ(system.Messages()[0].title, L"MORVEN");
    }
    EXPECT_TRUE(about.Loaded());
    EXPECT_TRUE(about.Visible());
    // The link keeps its look.
    EXPECT_EQ(about.L1[0].foreColour, forms::kColourHotLight);
    EXPECT_TRUE(about.L1[0].font.underline);
  }
}

// Each click on About shows a fresh window, loaded and centred anew on the screen of the moment,
// and the settings window goes on once it is closed.
TEST(AboutButton, ShowsAFreshAboutWindowModallyEachTime) {
  MemoryMachine machine;
  ScriptedSystem system;
  Form1 settings(system, machine);
  std::vector<float> lefts;
  std::vector<forms::Form*> shown;
  system.whileModal = [&](forms::Form& form) {
    auto* about = dynamic_cast<Form2*>(&form);
    ASSERT_NE(about, nullptr) << "the modal window is not the About window";
    EXPECT_TRUE(about->Visible());
    EXPECT_TRUE(about->Img1.ShowsIcon());
    lefts.push_back(about->Left());
    shown.push_back(about);
    about->PressCancel();
  };

  settings.Com1[2].Press();
  system.SetScreen(30720, 17280);
  settings.Com1[2].Press();

  EXPECT_EQ(lefts, (std::vector<float>{5595, 15360 - 2085}));
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_FALSE(settings.SettingsChanged) << "showing the About window changes no setting";
  EXPECT_TRUE(system.Messages().empty());
  EXPECT_TRUE(machine.ShellOpened().empty());
  EXPECT_EQ(machine.TerminateCalls(), 0);
}

}  // namespace
}  // namespace morven
