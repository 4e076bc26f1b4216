// The settings window headless: its close handling with the suffix check, the source-folder toggle
// and the drive handler, on the in-memory machine. Start-up is left out (Load does nothing here), so
// each test sets the state that start-up would leave and then acts as the user does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/file_access.h"
#include "settings/form1.h"
#include "settings/suffix_rule.h"
#include "tests/support/form1_doubles.h"
#include "tests/support/memory_machine.h"
#include "tests/support/scripted_system.h"

namespace morven {
namespace {

using test::MemoryMachine;
using test::ScriptedSystem;

const std::wstring kSuffixMessage =
    L"追加する文字列が不正です。\r\n下記の半角文字は使えません。\r\n\r\n\\ / : ; . , * ? \" < > | ";

// Every change the model reports to the window, in order.
struct Change {
  std::wstring control;
  forms::Property property;
  bool operator==(const Change&) const = default;
};

class RecordingPeer : public forms::FormPeer {
 public:
  explicit RecordingPeer(std::vector<Change>& changes) : changes_(changes) {}
  void Show() override {}
  void Changed(forms::Control& control, forms::Property property) override {
    changes_.push_back({control.Name(), property});
  }
  void Moved() override {}
  float OuterWidth() override { return 0; }
  float OuterHeight() override { return 0; }

 private:
  std::vector<Change>& changes_;
};

class RecordingSystem : public ScriptedSystem {
 public:
  std::vector<Change> changes;
  std::unique_ptr<forms::FormPeer> CreatePeer(forms::Form& form) override {
    if (form.Style().name != L"Form1") return nullptr;
    return std::make_unique<RecordingPeer>(changes);
  }
};

// Form1 with start-up left out and its Unload event recorded instead of saving and ending.
class TestForm1 : public Form1 {
 public:
  using Form1::Form1;
  bool unloaded = false;

 protected:
  void OnUnload() override { unloaded = true; }
};

// One process with the settings window loaded, as start-up leaves it on the plain path: the drive
// handler has run once, nothing is marked changed. C:\MORVEN is the program and current folder.
struct Window {
  MemoryMachine machine;
  RecordingSystem system;
  std::unique_ptr<TestForm1> form;

  explicit Window(const std::function<void(MemoryMachine&)>& arrange = {}) {
    if (arrange) arrange(machine);
    // The About button's window, closed by Esc as soon as it is shown.
    system.whileModal = [](forms::Form& about) { about.PressCancel(); };
    form = std::make_unique<TestForm1>(system, machine);
    form->Show();  // shown, so that the changes reach a window
    form->Chk1_Click(0);
    form->Drv1_Change();
    form->SettingsChanged = false;
    system.changes.clear();
  }

  // The close request's outcome. EndedAtOnce: the window ended the process's work without an
  // unload, nothing checked or saved; its event loop is told to stop.
  enum class End { EndedAtOnce, Unloaded, KeptOpen };
  End Outcome() const {
    if (form->Outcome()) {
      EXPECT_EQ(form->Outcome(), ExitCode::Done);
      EXPECT_EQ(system.Quits(), 1);
      return End::EndedAtOnce;
    }
    EXPECT_EQ(system.Quits(), 0);
    return form->unloaded ? End::Unloaded : End::KeptOpen;
  }
  // The close box is the user's close request; any other reason comes as the program's unload.
  End Close(int reason) {
    const bool unloaded = reason == forms::kCloseByUser ? form->UserClose() : form->Unload(reason);
    EXPECT_EQ(unloaded, form->unloaded);
    return Outcome();
  }

  std::vector<std::wstring> MessageTexts() const {
    std::vector<std::wstring> texts;
    for (const auto& m : system.Messages()) texts.push_back(m.text);
    return texts;
  }
};

// ---- close handling ----

TEST(SettingsWindowClose, EveryReasonCancelStateAndChangeFlag) {
  using End = Window::End;
  struct Case {
    int reason;
    bool cancelEnabled;
    bool changed;
    End withBadSuffix, withGoodSuffix;
  };
  const Case cases[] = {
      // The close box is Cancel while Cancel is enabled: nothing checked, nothing saved.
      {forms::kCloseByUser, true, false, End::EndedAtOnce, End::EndedAtOnce},
      {forms::kCloseByUser, true, true, End::EndedAtOnce, End::EndedAtOnce},
      // And OK while it is disabled.
      {forms::kCloseByUser, false, false, End::Unloaded, End::Unloaded},
      {forms::kCloseByUser, false, true, End::KeptOpen, End::Unloaded},
      // OK, and a close that comes from the system, check the suffix only when something changed.
      {forms::kCloseByProgram, true, false, End::Unloaded, End::Unloaded},
      {forms::kCloseByProgram, true, true, End::KeptOpen, End::Unloaded},
      {forms::kCloseByProgram, false, false, End::Unloaded, End::Unloaded},
      {forms::kCloseByProgram, false, true, End::KeptOpen, End::Unloaded},
      {2, true, true, End::KeptOpen, End::Unloaded},
      {3, false, false, End::Unloaded, End::Unloaded},
  };
  for (const Case& c : cases) {
    for (bool bad : {true, false}) {
      SCOPED_TRACE(testing::Message() << "reason " << c.reason << ", Cancel " << (c.cancelEnabled ? "enabled" : "disabled")
                                      << ", SettingsChanged " << c.changed << (bad ? ", suffix a.b" : ", suffix ab"));
      Window w;
      w.system.answerer = [](const test::ShownMessage&) { return forms::kIdOk; };
      w.form->T2.SetText(bad ? L"a.b" : L"ab");
      w.form->Com1[1].SetEnabled(c.cancelEnabled);
      w.form->SettingsChanged = c.changed;
      w.form->Chk1[2].SetFocus();

      const End expected = bad ? c.withBadSuffix : c.withGoodSuffix;
      EXPECT_EQ(w.Close(c.reason), expected);

      EXPECT_EQ(w.form->unloaded, expected == End::Unloaded);
      EXPECT_EQ(w.form->Loaded(), expected != End::Unloaded);
      if (expected == End::KeptOpen) {
        ASSERT_EQ(w.system.Messages().size(), 1u);
        EXPECT_EQ(w.system.Messages()[0].text, kSuffixMessage);
        EXPECT_EQ(w.system.Messages()[0].style, forms::kMbIconExclamation);
        EXPECT_EQ(w.system.Messages()[0].title, L"MORVEN");
        EXPECT_TRUE(w.form->Loaded());
        EXPECT_EQ(w.form->Focused(), &w.form->T2);
        EXPECT_TRUE(w.form->SettingsChanged);
        EXPECT_EQ(w.form->T2.Text(), L"a.b");
      } else {
        EXPECT_TRUE(w.system.Messages().empty());
      }
    }
  }
}

TEST(SettingsWindowClose, ButtonsEnterAndEsc) {
  using End = Window::End;
  struct Case {
    const char* what;
    bool cancelEnabled;
    std::function<void(Form1&)> act;
    End end;
  };
  const Case cases[] = {
      {"OK", true, [](Form1& f) { f.Com1[0].Press(); }, End::Unloaded},
      {"Enter", true, [](Form1& f) { f.PressDefault(); }, End::Unloaded},
      {"Cancel, even with a changed, refused suffix", true, [](Form1& f) { f.Com1[1].Press(); }, End::EndedAtOnce},
      {"Esc", true, [](Form1& f) { f.PressCancel(); }, End::EndedAtOnce},
      {"Esc while Cancel is disabled", false, [](Form1& f) { f.PressCancel(); }, End::KeptOpen},
      {"About and Manual close nothing", true, [](Form1& f) { f.Com1[2].Press(); f.Com1[3].Press(); }, End::KeptOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window w;
    w.form->T2.SetText(c.end == End::EndedAtOnce || c.end == End::KeptOpen ? L"a:b" : L"ab");
    w.form->Com1[1].SetEnabled(c.cancelEnabled);
    c.act(*w.form);
    const End end = w.Outcome();
    EXPECT_EQ(end, c.end);
    EXPECT_TRUE(w.system.Messages().empty());  // the refused suffix is never checked here
    EXPECT_EQ(w.form->Loaded(), end != End::Unloaded);
  }
}

// Ended at once (Cancel, or the close box as Cancel), the window takes nothing more in the moment
// the process has left: no later press, close or end of the session checks, saves or shows
// anything, and a session's end need not wait for it.
TEST(SettingsWindowClose, EndedAtOnceItSavesAndShowsNothingMore) {
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "the close box" : "Cancel");
    MemoryMachine machine;
    test::ScriptedSystem system;
    Form1 form(system, machine);
    form.Show();
    form.T2.UserType(L"a.b");
    if (closeBox) {
      EXPECT_FALSE(form.UserClose());
    } else {
      form.Com1[1].Press();
    }
    ASSERT_EQ(form.Outcome(), ExitCode::Done);

    form.T2.UserType(L"_y");
    form.Com1[0].Press();
    EXPECT_FALSE(form.UserClose());
    EXPECT_TRUE(form.QuerySessionEnd(forms::kCloseBySessionEnd));
    form.SessionEnds();

    EXPECT_TRUE(form.Loaded());
    EXPECT_EQ(form.Outcome(), ExitCode::Done);
    EXPECT_EQ(system.Quits(), 1);
    EXPECT_TRUE(system.Messages().empty());
    EXPECT_FALSE(machine.Exists(L"C:\\MORVEN\\MORVEN.INI"));
  }
}

// ---- the suffix check ----

TEST(SettingsWindowSuffix, TheTwelveCharactersAndControlCharactersAreRefused) {
  std::vector<std::wstring> refused;
  for (wchar_t c : std::wstring(L"\\/:;.,*?\"<>|")) {
    refused.push_back(std::wstring(1, c));
    refused.push_back(L"(修" + std::wstring(1, c) + L"正)");
  }
  for (wchar_t c : {L'\0', L'\x01', L'\t', L'\n', L'\r', L'\x1B', L'\x1F'}) refused.push_back(L"ab" + std::wstring(1, c));
  refused.push_back(L"a.b:c|d");  // several: the message once
  // Longer than any name it could go into: the batch would refuse it.
  refused.push_back(std::wstring(kMaxSuffixLength + 1, L'z'));
  // Every suffix of the hostile settings files that the batch refuses.
  for (const std::wstring& hostile : {std::wstring(L"\\..\\B"), std::wstring(L"\\..\\..\\ESCAPED"),
                                      std::wstring(L".DXF\0", 5), std::wstring(L"(\0)", 3), std::wstring(L":stream")}) {
    refused.push_back(hostile);
  }

  const std::vector<std::wstring> accepted = {
      L"",          L"(修正)",     L"_v2 -x",  L"\x7F",
      // Full-width look-alikes of the twelve, and the yen sign.
      L"＼", L"／", L"：", L"；", L"．", L"，", L"＊", L"？", L"＂", L"＜", L"＞", L"｜", L"。", L"¥",
      // Past the typing limit only the names' limit counts.
      std::wstring(16, L'x'), std::wstring(40, L'y'), std::wstring(kMaxSuffixLength, L'y'),
  };
  for (bool isRefused : {true, false}) {
    for (const std::wstring& suffix : isRefused ? refused : accepted) {
      SCOPED_TRACE(testing::PrintToString(suffix));
      Window w;
      w.system.answerer = [](const test::ShownMessage&) { return forms::kIdOk; };
      w.form->T2.SetText(suffix);
      w.form->SettingsChanged = true;
      w.form->Com1[0].Press();
      EXPECT_EQ(SuffixRefused(suffix), isRefused);
      if (isRefused) {
        EXPECT_EQ(w.MessageTexts(), std::vector<std::wstring>{kSuffixMessage});
        EXPECT_TRUE(w.form->Loaded());
        EXPECT_EQ(w.form->Focused(), &w.form->T2);
      } else {
        EXPECT_TRUE(w.system.Messages().empty());
        EXPECT_TRUE(w.form->unloaded);
      }
    }
  }
}

TEST(SettingsWindowSuffix, ARefusedSuffixMendedThenAccepted) {
  Window w;
  w.system.answerer = [](const test::ShownMessage&) { return forms::kIdOk; };
  w.form->T2.SetText(L"v1.0");
  w.form->Com1[0].Press();
  w.form->Com1[0].Press();
  EXPECT_EQ(w.system.Messages().size(), 2u);
  w.form->T2.SetText(L"v1_0");
  w.form->Com1[0].Press();
  EXPECT_EQ(w.system.Messages().size(), 2u);
  EXPECT_TRUE(w.form->unloaded);
}

// ---- change tracking ----

TEST(SettingsWindowChanges, EverySettingMarksTheWindowChanged) {
  std::vector<std::pair<std::string, std::function<void(Form1&)>>> cases = {
      {"typing in the suffix", [](Form1& f) { f.T2.UserType(L"(修正)2"); }},
      {"opening another folder", [](Form1& f) { f.Dir1.UserOpen(L"C:\\OUT"); }},
  };
  for (std::size_t i = 0; i < 5; ++i) {
    cases.push_back({"check box " + std::to_string(i), [i](Form1& f) { f.Chk1[i].UserClick(); }});
  }
  for (const auto& [what, act] : cases) {
    SCOPED_TRACE(what);
    Window w([](MemoryMachine& m) { m.AddFolder(L"C:\\OUT"); });
    w.form->Chk1[0].SetValue(0);
    w.form->SettingsChanged = false;
    act(*w.form);
    EXPECT_TRUE(w.form->SettingsChanged);
  }
  Window w;
  w.form->Com1[2].Press();
  w.form->Com1[3].Press();
  EXPECT_FALSE(w.form->SettingsChanged);
}

// ---- the source-folder toggle ----

TEST(SettingsWindowToggle, SourceFolderOptionSetsT1AndBothLists) {
  using forms::Property;
  struct Case {
    int value;
    std::wstring t1;
    bool enabled;
    forms::Colour colour;
  };
  const Case cases[] = {
      {0, L"C:\\MORVEN", true, forms::SystemColour(5)},
      {1, L"ｿｰｽﾌｫﾙﾀﾞ", false, forms::SystemColour(15)},
      {2, L"ｿｰｽﾌｫﾙﾀﾞ", false, forms::SystemColour(15)},  // grayed: as the batch treats it
  };
  for (const Case& c : cases) {
    for (int before : {0, 1, 2}) {
      if (before == c.value) continue;
      SCOPED_TRACE(testing::Message() << before << " -> " << c.value);
      Window w;
      w.form->Chk1[0].SetValue(before);
      w.form->SettingsChanged = false;
      w.system.changes.clear();

      w.form->Chk1[0].SetValue(c.value);

      EXPECT_TRUE(w.form->SettingsChanged);
      EXPECT_EQ(w.form->T1.Text(), c.t1);
      EXPECT_EQ(w.form->Drv1.Enabled(), c.enabled);
      EXPECT_EQ(w.form->Dir1.Enabled(), c.enabled);
      EXPECT_EQ(w.form->Drv1.BackColour(), c.colour);
      EXPECT_EQ(w.form->Dir1.BackColour(), c.colour);
      // In this order: the drive list's state and colour, then the folder list's.
      std::vector<Change> lists;
      for (const Change& change : w.system.changes) {
        if (change.control == L"Drv1" || change.control == L"Dir1") lists.push_back(change);
      }
      const bool sameLook = (before == 0) == (c.value == 0);
      const std::vector<Change> expected =
          sameLook ? std::vector<Change>{}
                   : std::vector<Change>{{L"Drv1", Property::Enabled}, {L"Drv1", Property::BackColour},
                                         {L"Dir1", Property::Enabled}, {L"Dir1", Property::BackColour}};
      EXPECT_EQ(lists, expected);
    }
  }
}

TEST(SettingsWindowToggle, TheOtherOptionsLeaveT1AndTheListsAlone) {
  Window w;
  w.form->Chk1[0].SetValue(0);
  w.form->T1.SetText(L"unchanged");
  for (int i = 1; i < 5; ++i) w.form->Chk1[static_cast<std::size_t>(i)].UserClick();
  EXPECT_EQ(w.form->T1.Text(), L"unchanged");
  EXPECT_TRUE(w.form->Drv1.Enabled());
}

TEST(SettingsWindowFolder, AnotherFolderShowsInT1WhateverTheOption) {
  for (int option : {0, 1}) {
    Window w([](MemoryMachine& m) { m.AddFolder(L"C:\\OUT\\DXF"); });
    w.form->Chk1[0].SetValue(option);
    w.form->SettingsChanged = false;
    w.form->Dir1.SetPath(L"C:\\OUT\\DXF");
    EXPECT_EQ(w.form->T1.Text(), L"C:\\OUT\\DXF");
    EXPECT_TRUE(w.form->SettingsChanged);
  }
}

// ---- the drive handler ----

// C: holds C:\MORVEN, D: ("DATA") has D:\WORK as its current folder, A: is a floppy drive without
// a disk, and F: a drive that disappears during a test when asked.
void Drives(MemoryMachine& m) {
  m.AddDrive(L"a:", false);
  m.AddDrive(L"d:", true, L"DATA");
  m.AddFolder(L"D:\\WORK");
  m.SetFolderOfDrive(L"d:", L"D:\\WORK");
  m.AddFolder(L"E:\\PARTS");
}

struct Expected {
  std::wstring drive, folder, lastDrive, t1;
  bool changed;
  std::vector<std::wstring> messages;  // the drive letters the drive message named
};

void ExpectState(Window& w, const Expected& e) {
  EXPECT_EQ(w.form->Drv1.Drive(), e.drive);
  EXPECT_EQ(w.form->Dir1.Path(), e.folder);
  EXPECT_EQ(w.form->LastDrive, e.lastDrive);
  EXPECT_EQ(w.form->T1.Text(), e.t1);
  EXPECT_EQ(w.form->SettingsChanged, e.changed);
  EXPECT_FALSE(w.form->RestoringDrive);
  std::vector<std::wstring> expected;
  for (const auto& letter : e.messages) expected.push_back(L"ドライブ " + letter + L" にアクセスできません。");
  EXPECT_EQ(w.MessageTexts(), expected);
  for (const auto& m : w.system.Messages()) {
    EXPECT_EQ(m.style, 53);
    EXPECT_EQ(m.title, L"MORVEN");
  }
}

TEST(SettingsWindowDrive, FirstRunKeepsTheRestoredFolder) {
  MemoryMachine machine;
  Drives(machine);
  machine.AddFolder(L"C:\\OUT");
  RecordingSystem system;
  TestForm1 form(system, machine);
  form.Touch();
  form.Dir1.SetPath(L"C:\\OUT");  // restored from the settings file
  form.Chk1[0].SetValue(0);
  form.SettingsChanged = false;

  form.Drv1_Change();

  EXPECT_EQ(form.LastDrive, L"c:");
  EXPECT_EQ(form.Dir1.Path(), L"C:\\OUT");
  EXPECT_EQ(form.T1.Text(), L"C:\\OUT");
  EXPECT_FALSE(form.SettingsChanged);
  EXPECT_TRUE(system.Messages().empty());
}

TEST(SettingsWindowDrive, EachRowOfTheBehaviour) {
  struct Case {
    const char* what;
    std::function<void(MemoryMachine&)> arrange;
    std::function<void(Window&)> act;
    std::vector<int> answers;
    Expected expected;
  };
  const Case cases[] = {
      {"the drive recorded in LastDrive: nothing", nullptr,
       [](Window& w) { w.form->Drv1.UserSelect(L"c:"); }, {},
       {L"c:", L"C:\\MORVEN", L"c:", L"C:\\MORVEN", false, {}}},
      {"a reachable drive: the folder list follows", nullptr,
       [](Window& w) { w.form->Drv1.UserSelect(L"d: [DATA]"); }, {},
       {L"d: [DATA]", L"D:\\WORK", L"d:", L"D:\\WORK", true, {}}},
      {"a drive without a current folder of its own: its root", nullptr,
       [](Window& w) { w.form->Drv1.UserSelect(L"e:"); }, {},
       {L"e:", L"E:\\", L"e:", L"E:\\", true, {}}},
      {"an unreachable drive, Cancel: back to LastDrive, nothing moved", nullptr,
       [](Window& w) { w.form->Drv1.UserSelect(L"a:"); }, {forms::kIdCancel},
       {L"c:", L"C:\\MORVEN", L"c:", L"C:\\MORVEN", false, {L"A"}}},
      {"an unreachable drive, Retry twice, then Cancel", nullptr,
       [](Window& w) { w.form->Drv1.UserSelect(L"a:"); }, {forms::kIdRetry, forms::kIdRetry, forms::kIdCancel},
       {L"c:", L"C:\\MORVEN", L"c:", L"C:\\MORVEN", false, {L"A", L"A", L"A"}}},
      {"the disk is put in during the message, Retry: the move goes through", nullptr,
       [](Window& w) {
         w.system.answerer = [&w](const test::ShownMessage&) {
           w.machine.SetDriveReady(L"a:", true);
           return forms::kIdRetry;
         };
         w.form->Drv1.UserSelect(L"a:");
       },
       {}, {L"a:", L"A:\\", L"a:", L"A:\\", true, {L"A"}}},
      {"the way back fails too, Cancel: the program folder's drive", nullptr,
       [](Window& w) {
         w.form->Drv1.UserSelect(L"d: [DATA]");
         w.form->SettingsChanged = false;
         w.machine.SetDriveReady(L"d:", false);
         w.form->Drv1.UserSelect(L"a:");
       },
       {forms::kIdCancel, forms::kIdCancel},
       // The nested run finds "c:" from the list against "C:" from the program folder, and moves.
       {L"c:", L"C:\\MORVEN", L"c:", L"C:\\MORVEN", true, {L"A", L"D"}}},
      {"the way back fails, Retry on it until the drive is back", nullptr,
       [](Window& w) {
         w.form->Drv1.UserSelect(L"d: [DATA]");
         w.form->SettingsChanged = false;
         w.machine.SetDriveReady(L"d:", false);
         int answered = 0;
         w.system.answerer = [&w, answered](const test::ShownMessage&) mutable {
           if (++answered == 3) w.machine.SetDriveReady(L"d:", true);
           return answered == 1 ? forms::kIdCancel : forms::kIdRetry;
         };
         w.form->Drv1.UserSelect(L"a:");
       },
       {}, {L"d: [DATA]", L"D:\\WORK", L"d:", L"D:\\WORK", false, {L"A", L"D", L"D"}}},
      {"the program folder on a network path: the third Cancel leaves things as they were",
       [](MemoryMachine& m) { m.SetProgramFolder(L"\\\\SERVER\\TOOLS\\MORVEN"); },
       [](Window& w) {
         w.form->Drv1.UserSelect(L"d: [DATA]");
         w.form->SettingsChanged = false;
         w.machine.SetDriveReady(L"d:", false);
         w.form->Drv1.UserSelect(L"a:");
       },
       {forms::kIdCancel, forms::kIdCancel, forms::kIdCancel},
       {L"d:", L"D:\\WORK", L"d:", L"D:\\WORK", false, {L"A", L"D", L"\\"}}},
      {"the program folder's drive gone as well: the same way out",
       [](MemoryMachine& m) { m.SetProgramFolder(L"G:\\MORVEN"); },
       [](Window& w) {
         w.form->Drv1.UserSelect(L"d: [DATA]");
         w.form->SettingsChanged = false;
         w.machine.SetDriveReady(L"d:", false);
         w.form->Drv1.UserSelect(L"a:");
       },
       {forms::kIdCancel, forms::kIdCancel, forms::kIdRetry, forms::kIdCancel},
       {L"d:", L"D:\\WORK", L"d:", L"D:\\WORK", false, {L"A", L"D", L"G", L"G"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window w([&c](MemoryMachine& m) {
      Drives(m);
      if (c.arrange) c.arrange(m);
    });
    w.form->Chk1[0].SetValue(0);
    w.form->SettingsChanged = false;
    for (int answer : c.answers) w.system.Answer(answer);
    c.act(w);
    ExpectState(w, c.expected);
  }
}

// At start-up the drive handler's first run may meet an unreachable drive with LastDrive still
// empty: the way back then names no drive, and the program folder's drive is the way out.
TEST(SettingsWindowDrive, FirstRunOnAnUnreachableDrive) {
  MemoryMachine machine;
  Drives(machine);
  machine.SetCurrentFolder(L"D:\\WORK");
  RecordingSystem system;
  TestForm1 form(system, machine);
  form.Touch();
  form.Dir1.SetPath(L"C:\\MORVEN");
  machine.SetDriveReady(L"d:", false);
  form.SettingsChanged = false;
  system.Answer(forms::kIdCancel);
  system.Answer(forms::kIdCancel);

  form.Drv1_Change();

  std::vector<std::wstring> texts;
  for (const auto& m : system.Messages()) texts.push_back(m.text);
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"ドライブ D にアクセスできません。", L"ドライブ  にアクセスできません。"}));
  EXPECT_EQ(form.Drv1.Drive(), L"c:");
  EXPECT_EQ(form.Dir1.Path(), L"C:\\MORVEN");
  EXPECT_EQ(form.LastDrive, L"c:");
  EXPECT_FALSE(form.RestoringDrive);
}

// The same first run with the program folder on a share: three Cancels, one box each, and the
// drive list back on the drive it showed (LastDrive names none to go back to), now without the
// label it can't read: putting it back must not raise the handler again.
TEST(SettingsWindowDrive, FirstRunOnAnUnreachableDriveWithTheProgramOnAShare) {
  MemoryMachine machine;
  Drives(machine);
  machine.SetCurrentFolder(L"D:\\WORK");
  machine.SetProgramFolder(L"\\\\SERVER\\TOOLS\\MORVEN");
  RecordingSystem system;
  TestForm1 form(system, machine);
  form.Touch();
  form.Dir1.SetPath(L"C:\\MORVEN");
  ASSERT_EQ(form.Drv1.Drive(), L"d: [DATA]");  // shown with its label before the disk went
  machine.SetDriveReady(L"d:", false);
  form.SettingsChanged = false;
  for (int i = 0; i < 6; ++i) system.Answer(forms::kIdCancel);

  form.Drv1_Change();

  std::vector<std::wstring> texts;
  for (const auto& m : system.Messages()) texts.push_back(m.text);
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"ドライブ D にアクセスできません。", L"ドライブ  にアクセスできません。",
                                              L"ドライブ \\ にアクセスできません。"}));
  EXPECT_EQ(form.Drv1.Drive(), L"d:");
  EXPECT_EQ(form.Dir1.Path(), L"C:\\MORVEN");
  EXPECT_EQ(form.LastDrive, L"");
  EXPECT_FALSE(form.RestoringDrive);
  EXPECT_FALSE(form.SettingsChanged);
}

// A machine on which one network folder exists, as the Win32 folder list can show one.
class NetworkMachine : public MemoryMachine {
 public:
  std::uint32_t Attributes(const std::wstring& path) override {
    if (path == L"\\\\SERVER\\SHARE\\DXF\\OUT") return core::kAttrDirectory;
    return MemoryMachine::Attributes(path);
  }
};

// The folder list shows a network folder from its share down, as it shows a folder from its drive.
TEST(SettingsWindowFolder, ANetworkFolderShowsFromItsShareDown) {
  NetworkMachine machine;
  RecordingSystem system;
  TestForm1 form(system, machine);
  form.Touch();
  form.Dir1.SetPath(L"\\\\SERVER\\SHARE\\DXF\\OUT");
  std::vector<std::tuple<std::wstring, std::wstring, int>> rows;
  for (const auto& entry : form.Dir1.Entries()) rows.emplace_back(entry.name, entry.path, entry.depth);
  EXPECT_EQ(rows, (std::vector<std::tuple<std::wstring, std::wstring, int>>{
                      {L"\\\\SERVER\\SHARE", L"\\\\SERVER\\SHARE", 0},
                      {L"DXF", L"\\\\SERVER\\SHARE\\DXF", 1},
                      {L"OUT", L"\\\\SERVER\\SHARE\\DXF\\OUT", 2}}));
  EXPECT_EQ(form.T1.Text(), L"\\\\SERVER\\SHARE\\DXF\\OUT");
}

// ---- the window definition ----

TEST(SettingsWindowDefinition, TabOrderFromTheTopDown) {
  MemoryMachine machine;
  ScriptedSystem system;
  TestForm1 form(system, machine);
  std::vector<std::wstring> order;
  for (const forms::Control* control : form.Controls()) {
    order.push_back(control->Name() + (control->Index() >= 0 ? L"(" + std::to_wstring(control->Index()) + L")" : L""));
  }
  EXPECT_EQ(order, (std::vector<std::wstring>{L"Chk1(1)", L"Chk1(2)", L"Chk1(3)", L"Chk1(4)", L"Com1(2)", L"Com1(3)",
                                              L"L1(0)", L"T2", L"L1(1)", L"Drv1", L"T1", L"Dir1", L"Chk1(0)",
                                              L"Com1(0)", L"Com1(1)"}));
  EXPECT_TRUE(form.Com1[0].isDefault);
  EXPECT_TRUE(form.Com1[1].isCancel);
  form.Touch();
  form.T2.UserType(L"(修正)" + std::wstring(20, L'ｱ'));
  EXPECT_EQ(form.T2.Text(), L"(修正)" + std::wstring(12, L'ｱ'));  // 16 characters, whatever their bytes
  EXPECT_TRUE(form.T1.readOnly);
  EXPECT_FALSE(form.T1.border);
  EXPECT_TRUE(form.T1.tabStop) << "the keyboard reaches the whole folder";
  EXPECT_EQ(form.T1.BackColour(), forms::SystemColour(15));
}

}  // namespace
}  // namespace morven
