// The forms toolkit's contract, headless: what each setter and each user entry point does to the
// value, which handlers run, what the peer is told, and when the form loads. A recording peer and
// the handlers write one shared log, so every case states the whole sequence it expects.
#include "forms/forms.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/failure.h"
#include "tests/support/failure_number.h"
#include "tests/support/memory_machine.h"
#include "tests/support/scripted_system.h"

namespace morven::forms {
namespace {

using Log = std::vector<std::wstring>;

// The names become part of the expected log lines, so changing one here means changing it in the
// tables below. A value outside the enumeration comes out as "?", which matches no expected line.
std::wstring PropertyName(Property property) {
  switch (property) {
    case Property::Value: return L"Value";
    case Property::Text: return L"Text";
    case Property::Enabled: return L"Enabled";
    case Property::BackColour: return L"BackColour";
    case Property::Bounds: return L"Bounds";
    case Property::Focus: return L"Focus";
    case Property::Picture: return L"Picture";
  }
  return L"?";
}

// Logs what the model reports as changed, as "peer Name.Property".
class RecordingPeer : public FormPeer {
 public:
  // The peer keeps a reference to the system's log and owns nothing, so the system must outlive
  // the form that holds the peer.
  explicit RecordingPeer(Log& log) : log_(log) {}
  void Show() override { log_.push_back(L"peer Show"); }
  // Logs which property changed but not its new value; the tests read the value from the control
  // itself. Where this line stands relative to a handler's line shows who was told first.
  void Changed(Control& control, Property property) override {
    log_.push_back(L"peer " + control.Name() + L"." + PropertyName(property));
  }
  // Leaves no line, so a move the model reports can't be seen in the log.
  void Moved() override {}
  float OuterWidth() override { return 0; }
  float OuterHeight() override { return 0; }

 private:
  Log& log_;
};

// Owns the one log that its peers and the test form both append to, which is what puts peer calls,
// handlers and load events in a single order.
class RecordingSystem : public test::ScriptedSystem {
 public:
  Log log;
  // Logs the window's making with the check box's value it is made from.
  std::unique_ptr<FormPeer> CreatePeer(Form& form) override;
};

// Exists so that the form's initializer list can hand its base a style that differs from the
// default in the close box alone.
FormStyle TestStyle(bool closeBox) {
  FormStyle style;
  style.closeBox = closeBox;
  return style;
}

// The starting values matter to the "same value" cases: the check box starts at 1, the text at
// "(修正)", both lists on what the folders service reports, and the shape at a width of 150.
// Changing one here turns such a case into a real change and adds a handler line. The handlers
// capture this, so the form has to stay where it was built.
class TestForm : public Form {
 public:
  TestForm(RecordingSystem& system, forms::Folders& services, bool closeBox = true)
      : Form(system, TestStyle(closeBox)),
        Ok(*this, L"Ok", -1, Bounds{}, L"OK"),
        Cancel(*this, L"Cancel", -1, Bounds{}, L"ｷｬﾝｾﾙ"),
        Chk(*this, L"Chk", -1, Bounds{}, L"上書きの確認をする(&C)", 1),
        Txt(*this, L"Txt", Bounds{}, L"(修正)"),
        Link(*this, L"Link", -1, Bounds{}, L"http://example.invalid/"),
        Drv(*this, L"Drv", Bounds{}, services),
        Dir(*this, L"Dir", Bounds{}, services),
        Bar(*this, L"Bar", Bounds{0, 0, 150, 100}),
        log_(system.log) {
    // These two flags are what PressDefault and PressCancel go by; the Enter and Esc cases expect
    // the handlers of these buttons.
    Ok.isDefault = true;
    Cancel.isCancel = true;
    Ok.onClick = [this] { log_.push_back(L"Ok_Click"); };
    Cancel.onClick = [this] { log_.push_back(L"Cancel_Click"); };
    // The value is read when the handler runs, not when it is attached, so the logged number
    // proves that the new value was already stored by then. The text, drive and folder handlers
    // below do the same.
    Chk.onClick = [this] { log_.push_back(L"Chk_Click " + std::to_wstring(Chk.Value())); };
    // The limit binds typing only. SetText in the first test puts in 20 characters and all of them
    // stay.
    Txt.maxLength = 16;
    Txt.onChange = [this] { log_.push_back(L"Txt_Change " + Txt.Text()); };
    Link.onClick = [this] { log_.push_back(L"Link_Click"); };
    Drv.onChange = [this] { log_.push_back(L"Drv_Change " + Drv.Drive()); };
    Dir.onChange = [this] { log_.push_back(L"Dir_Change " + Dir.Path()); };
  }

  CommandButton Ok;
  CommandButton Cancel;
  CheckBox Chk;
  TextBox Txt;
  Label Link;
  DriveList Drv;
  FolderList Dir;
  Shape Bar;
  // Set by a test to make QueryUnload veto the close.
  bool refuseClose = false;

 protected:
  void Load() override { log_.push_back(L"Load"); }
  void QueryUnload(bool& cancel, int reason) override {
    // Logged before the answer is given, so a vetoed close still leaves this line, with no
    // "Unload" after it. The tests expect reason 0 from the close box and 1 from a call of Unload.
    log_.push_back(L"QueryUnload " + std::to_wstring(reason));
    cancel = refuseClose;
  }
  void OnUnload() override { log_.push_back(L"Unload"); }

 private:
  Log& log_;
};

// Defined down here because it reads Chk, which needs TestForm to be complete. The cast is
// unchecked: it holds as long as each form shown on a RecordingSystem is a TestForm.
std::unique_ptr<FormPeer> RecordingSystem::CreatePeer(Form& form) {
  // Written before the peer exists, so this line comes ahead of "peer Show" and gives the value
  // the window would be drawn from.
  log.push_back(L"window made, Chk " + std::to_wstring(static_cast<TestForm&>(form).Chk.Value()));
  return std::make_unique<RecordingPeer>(log);
}

// c: holds the current folder C:\MORVEN and C:\MORVEN\SUB; d: is labelled DATA and its current
// folder is D:\WORK; e: is not ready.
class FormsTest : public ::testing::Test {
 protected:
  // The current folder is not set here; the tests rely on the machine starting out in C:\MORVEN.
  FormsTest() {
    machine_.AddFolder(L"C:\\MORVEN\\SUB");
    machine_.AddDrive(L"d:", true, L"DATA");
    machine_.AddFolder(L"D:\\WORK");
    // This is the folder that a bare "d:" resolves to in the folder list.
    machine_.SetFolderOfDrive(L"d:", L"D:\\WORK");
    machine_.AddDrive(L"e:", false);
  }
  // A form loaded and shown (so that it has a window), with the log cleared.
  TestForm& LoadedForm(bool closeBox = true) {
    // Replaces the fixture's form, so a reference returned by an earlier call dangles from here
    // on. The new form is built before the old one is destroyed.
    form_ = std::make_unique<TestForm>(system_, machine_, closeBox);
    form_->Show();
    // Drops the lines of loading and showing, so that a test's expected log begins with its own
    // action.
    system_.log.clear();
    return *form_;
  }
  TestForm& UnloadedForm() {
    // Neither loads nor shows the form and leaves the log as it is; a caller that compares the log
    // from the start clears it itself.
    form_ = std::make_unique<TestForm>(system_, machine_);
    return *form_;
  }

  // The form refers to the machine and the system, so it is declared last and destroyed first.
  test::MemoryMachine machine_;
  RecordingSystem system_;
  std::unique_ptr<TestForm> form_;
};

// One row of the two large tables. Where an action has no value to look at, value is null and
// expected is ignored; only the user action test allows that, as the setter test calls value
// unconditionally.
struct Case {
  const char* what;
  std::function<void(TestForm&)> act;
  Log log;                                       // everything that happened, in order
  std::function<std::wstring(TestForm&)> value;  // the value afterwards
  std::wstring expected;
};

std::wstring ChkValue(TestForm& f) { return std::to_wstring(f.Chk.Value()); }
std::wstring TxtText(TestForm& f) { return f.Txt.Text(); }
std::wstring DrvDrive(TestForm& f) { return f.Drv.Drive(); }
std::wstring DirPath(TestForm& f) { return f.Dir.Path(); }

// Every setter is a first touch: each case starts on a form that is not loaded. A form that is
// not shown has no window to tell.
TEST_F(FormsTest, ASetterLoadsTheFormAndRunsTheHandlerOnceForAChangeAndNothingForTheSameValue) {
  // The shape's bounds are not in pixels: 120 pixels give a width of 1800, 15 units each, and so
  // 10 pixels equal the 150 the shape was built with. For the drive, "D:\ANY" is cut to its drive
  // letter, matched without regard to case and shown with its label as "d: [DATA]". A caption, an
  // enabled state and a width have no handler, so a real change of them logs nothing beyond
  // "Load".
  const Case cases[] = {
      {"check box cleared", [](TestForm& f) { f.Chk.SetValue(0); },
       {L"Load", L"Chk_Click 0"}, ChkValue, L"0"},
      {"check box grayed", [](TestForm& f) { f.Chk.SetValue(2); },
       {L"Load", L"Chk_Click 2"}, ChkValue, L"2"},
      {"check box, the same value", [](TestForm& f) { f.Chk.SetValue(1); }, {L"Load"}, ChkValue, L"1"},
      {"text, beyond the typing limit from code",
       [](TestForm& f) { f.Txt.SetText(L"0123456789abcdefghij"); },
       {L"Load", L"Txt_Change 0123456789abcdefghij"}, TxtText, L"0123456789abcdefghij"},
      {"text, the same value", [](TestForm& f) { f.Txt.SetText(L"(修正)"); }, {L"Load"}, TxtText, L"(修正)"},
      {"drive, from any text that starts with it", [](TestForm& f) { f.Drv.SetDrive(L"D:\\ANY"); },
       {L"Load", L"Drv_Change d: [DATA]"}, DrvDrive, L"d: [DATA]"},
      {"drive, the same one in capitals", [](TestForm& f) { f.Drv.SetDrive(L"C:"); }, {L"Load"}, DrvDrive, L"c:"},
      {"folder", [](TestForm& f) { f.Dir.SetPath(L"C:\\MORVEN\\SUB"); },
       {L"Load", L"Dir_Change C:\\MORVEN\\SUB"}, DirPath, L"C:\\MORVEN\\SUB"},
      {"folder, the same one with trailing backslashes", [](TestForm& f) { f.Dir.SetPath(L"C:\\MORVEN\\\\"); },
       {L"Load"}, DirPath, L"C:\\MORVEN"},
      {"caption", [](TestForm& f) { f.Link.SetCaption(L"MORVEN"); }, {L"Load"},
       [](TestForm& f) { return f.Link.Caption(); }, L"MORVEN"},
      {"enabled state", [](TestForm& f) { f.Cancel.SetEnabled(false); }, {L"Load"},
       [](TestForm& f) { return std::to_wstring(f.Cancel.Enabled()); }, L"0"},
      {"enabled state, the same value", [](TestForm& f) { f.Cancel.SetEnabled(true); }, {L"Load"},
       [](TestForm& f) { return std::to_wstring(f.Cancel.Enabled()); }, L"1"},
      {"shape width in pixels", [](TestForm& f) { f.Bar.SetWidthPixels(120.0f); }, {L"Load"},
       [](TestForm& f) { return std::to_wstring(f.Bar.GetBounds().width); }, L"1800"},
      {"shape width, the same value", [](TestForm& f) { f.Bar.SetWidthPixels(10.0f); }, {L"Load"},
       [](TestForm& f) { return std::to_wstring(f.Bar.GetBounds().width); }, L"150"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestForm& form = UnloadedForm();
    // Clears what the previous case logged, since the system lives through the whole loop.
    system_.log.clear();
    c.act(form);
    // Holds for the "same value" rows too: the load comes from the call, not from the change.
    EXPECT_TRUE(form.Loaded());
    EXPECT_EQ(system_.log, c.log);
    EXPECT_EQ(c.value(form), c.expected);
  }
}

TEST_F(FormsTest, ARefusedValueThrowsAndChangesNothing) {
  struct Refusal {
    const char* what;
    std::function<void(TestForm&)> act;
    std::uint32_t number;
  };
  // The three folder failures are told apart: nothing at the path gives "file not found", a file
  // at the path gives "path not found", and a bare drive fails as the drive does, because its
  // current folder has to be asked for first.
  const Refusal cases[] = {
      {"check box 3", [](TestForm& f) { f.Chk.SetValue(3); }, kErrorInvalidParameter},
      {"check box 7", [](TestForm& f) { f.Chk.SetValue(7); }, kErrorInvalidParameter},
      {"check box -1", [](TestForm& f) { f.Chk.SetValue(-1); }, kErrorInvalidParameter},
      {"a drive without a colon", [](TestForm& f) { f.Drv.SetDrive(L"d"); }, kErrorInvalidDrive},
      {"a drive that is not ready", [](TestForm& f) { f.Drv.SetDrive(L"e:"); }, kErrorNotReady},
      {"a folder that is not there", [](TestForm& f) { f.Dir.SetPath(L"C:\\GONE"); }, kErrorFileNotFound},
      {"a file, not a folder", [](TestForm& f) { f.Dir.SetPath(L"C:\\MORVEN\\A.DXF"); }, kErrorPathNotFound},
      {"the bare drive of a drive that is not ready", [](TestForm& f) { f.Dir.SetPath(L"e:"); }, kErrorNotReady},
  };
  // Has to exist before the loop runs. Without it the "a file, not a folder" row would be just
  // another missing path and give the other number.
  machine_.AddFile(L"C:\\MORVEN\\A.DXF", "0\r\n");
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    TestForm& form = LoadedForm();
    EXPECT_EQ(test::FailureNumber([&] { c.act(form); }), c.number);
    // The form has a window here, so an empty log means that neither the handler nor the peer
    // heard of the refused value.
    EXPECT_EQ(system_.log, Log{});
    // All three values are checked after each refusal, whichever control refused.
    EXPECT_EQ(form.Chk.Value(), 1);
    EXPECT_EQ(form.Drv.Drive(), L"c:");
    EXPECT_EQ(form.Dir.Path(), L"C:\\MORVEN");
  }
}

// A bare drive stands for that drive's current folder, except that the drive of the folder shown
// keeps the folder shown.
TEST_F(FormsTest, TheFolderListsBareDriveRule) {
  struct Row {
    const char* what;
    std::wstring path;
    std::wstring shown;
  };
  // A drive root keeps its backslash because "C:" alone would mean something else: the bare drive,
  // which here stands for C:\MORVEN\SUB.
  const Row rows[] = {
      {"the drive of the folder shown", L"c:", L"C:\\MORVEN\\SUB"},
      {"the same in capitals", L"C:", L"C:\\MORVEN\\SUB"},
      {"another drive: its current folder", L"d:", L"D:\\WORK"},
      {"a drive root keeps its backslash", L"C:\\", L"C:\\"},
      {"trailing backslashes go", L"C:\\MORVEN\\\\", L"C:\\MORVEN"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TestForm& form = LoadedForm();
    // Moves the list away from the machine's current folder C:\MORVEN. Otherwise a bare "c:" would
    // give the same answer whether the list kept its folder or asked the system.
    form.Dir.SetPath(L"C:\\MORVEN\\SUB");
    form.Dir.SetPath(row.path);
    EXPECT_EQ(form.Dir.Path(), row.shown);
  }
  // A drive whose current folder is its root.
  machine_.AddDrive(L"f:");
  TestForm& form = LoadedForm();
  // The new form shows C:\MORVEN, so "f:" is another drive and its current folder is looked up.
  // The result is a root and keeps its backslash.
  form.Dir.SetPath(L"f:");
  EXPECT_EQ(form.Dir.Path(), L"F:\\");
}

TEST_F(FormsTest, TheDriveListShowsTheCurrentDriveAndSpellsDrivesWithTheirLabels) {
  TestForm& form = LoadedForm();
  EXPECT_EQ(form.Drv.Drive(), L"c:");
  // A drive without a label to show is listed bare, and a drive that is not ready is still listed.
  EXPECT_EQ(form.Drv.Entries(), (std::vector<std::wstring>{L"c:", L"d: [DATA]", L"e:"}));
  // The user's choice of a drive that is not ready is shown: the Change handler meets it.
  form.Drv.UserSelect(L"e:");
  // SetDrive refuses this same drive with "not ready", as the refusal test shows; the user's
  // choice goes through, and the peer is told before the handler runs.
  EXPECT_EQ(form.Drv.Drive(), L"e:");
  EXPECT_EQ(system_.log, (Log{L"peer Drv.Value", L"Drv_Change e:"}));
}

// The window is made when the form is first shown, from the model as Load and the code left it;
// a form that loads and is never shown never gets one.
TEST_F(FormsTest, AFormGetsItsWindowWhenFirstShownNotWhenItLoads) {
  TestForm& form = UnloadedForm();
  form.Chk.SetValue(0);
  EXPECT_TRUE(form.Loaded());
  // The setter loaded the form and ran the click handler, yet no window was made.
  EXPECT_EQ(form.Peer(), nullptr);
  form.Show();
  // The second call reaches the same window again: one more "peer Show", but no second "Load" or
  // "window made".
  form.Show();
  EXPECT_NE(form.Peer(), nullptr);
  EXPECT_EQ(system_.log, (Log{L"Load", L"Chk_Click 0", L"window made, Chk 0", L"peer Show", L"peer Show"}));
  // Loaded again, it has no window until it is shown again.
  system_.log.clear();
  ASSERT_TRUE(form.Unload());
  form.Chk.SetValue(2);
  // Unloading did away with the first window, and loading again through the setter does not bring
  // one back.
  EXPECT_EQ(form.Peer(), nullptr);
  form.Show();
  EXPECT_EQ(system_.log, (Log{L"QueryUnload 1", L"Unload", L"Load", L"Chk_Click 2", L"window made, Chk 2", L"peer Show"}));
}

// Counts what the lists ask of the system.
class CountingFolders : public forms::Folders {
 public:
  explicit CountingFolders(forms::Folders& real) : real_(real) {}
  int calls = 0;
  // The comma operator counts first and then returns the real answer, so a call that fails is
  // counted as well.
  std::wstring CurrentFolder() override { return ++calls, real_.CurrentFolder(); }
  std::vector<std::wstring> Drives() override { return ++calls, real_.Drives(); }
  std::wstring DriveLabel(const std::wstring& d) override { return ++calls, real_.DriveLabel(d); }
  void CheckDrive(const std::wstring& d) override { ++calls, real_.CheckDrive(d); }
  std::wstring FolderOfDrive(const std::wstring& d) override { return ++calls, real_.FolderOfDrive(d); }
  std::vector<std::wstring> Subfolders(const std::wstring& f) override { return ++calls, real_.Subfolders(f); }
  bool IsFolder(const std::wstring& p) override { return ++calls, real_.IsFolder(p); }

 private:
  forms::Folders& real_;
};

TEST_F(FormsTest, BuildingAFormReadsNothingFromTheSystemUntilItLoads) {
  // Differs from the folder the machine starts in, so the values seen after loading must have come
  // from the system at that time.
  machine_.SetCurrentFolder(L"D:\\WORK");
  CountingFolders folders(machine_);
  TestForm form(system_, folders);
  EXPECT_EQ(folders.calls, 0);
  // Reading a value does not load the form: before the load both lists are simply empty.
  EXPECT_EQ(form.Drv.Drive(), L"");
  EXPECT_EQ(form.Dir.Path(), L"");

  // Loads the form without changing any control.
  form.Touch();
  EXPECT_GT(folders.calls, 0);
  EXPECT_EQ(form.Drv.Drive(), L"d: [DATA]");
  EXPECT_EQ(form.Dir.Path(), L"D:\\WORK");

  // Loaded again, the lists keep what they show.
  form.Dir.SetPath(L"C:\\MORVEN");
  ASSERT_TRUE(form.Unload());
  form.Touch();
  // The machine's current folder is still D:\WORK, so a list that read it again on the second load
  // would show that instead. The drive list stays on d: although the folder list moved to c:, as
  // nothing here ties the two together.
  EXPECT_EQ(form.Dir.Path(), L"C:\\MORVEN");
  EXPECT_EQ(form.Drv.Drive(), L"d: [DATA]");
}

// Each user action on a loaded form. A disabled control does nothing, not even a beep.
TEST_F(FormsTest, EachUserActionIsOneModelCall) {
  // The form is shown when this runs, so the peer is told; that is why each disabled case starts
  // with an "Enabled" line.
  auto disable = [](Control& control) { control.SetEnabled(false); };
  const std::wstring full = L"0123456789abcdef";  // 16 characters, the limit
  // Two UTF-16 units, as the Win32 peer hands a character past U+FFFF over, whatever wchar_t is.
  const std::wstring pair = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
  // UserType takes the whole new text of the box, and the model works out what was inserted. In
  // the paste case the old "(修正)" has 4 characters, which leaves room for 12 of the 20 pasted
  // between "修" and "正": "0123456789ab". When nothing fits, or the box is read-only or disabled,
  // the peer is still told of Text so that the window goes back to the text kept, and no handler
  // runs. A text already over the limit may get shorter: 20 characters to 19 is accepted.
  const Case cases[] = {
      {"check box click clears a checked box", [](TestForm& f) { f.Chk.UserClick(); },
       {L"peer Chk.Value", L"Chk_Click 0"}, ChkValue, L"0"},
      {"two clicks", [](TestForm& f) { f.Chk.UserClick(); f.Chk.UserClick(); },
       {L"peer Chk.Value", L"Chk_Click 0", L"peer Chk.Value", L"Chk_Click 1"}, ChkValue, L"1"},
      {"a click checks a grayed box",
       [](TestForm& f) { f.Chk.SetValue(2); f.Chk.UserClick(); },
       {L"peer Chk.Value", L"Chk_Click 2", L"peer Chk.Value", L"Chk_Click 1"}, ChkValue, L"1"},
      {"check box disabled", [&](TestForm& f) { disable(f.Chk); f.Chk.UserClick(); },
       {L"peer Chk.Enabled"}, ChkValue, L"1"},

      {"typing", [](TestForm& f) { f.Txt.UserType(L"(修正済)"); },
       {L"peer Txt.Text", L"Txt_Change (修正済)"}, TxtText, L"(修正済)"},
      {"typing up to the limit", [&](TestForm& f) { f.Txt.UserType(full); },
       {L"peer Txt.Text", L"Txt_Change " + full}, TxtText, full},
      {"a paste beyond the limit keeps what fits",
       [](TestForm& f) { f.Txt.UserType(L"(修0123456789abcdefghij正)"); },
       {L"peer Txt.Text", L"Txt_Change (修0123456789ab正)"}, TxtText, L"(修0123456789ab正)"},
      {"a key on a full box is refused; the peer shows the text kept",
       [&](TestForm& f) { f.Txt.UserType(full); f.Txt.UserType(full + L"g"); },
       {L"peer Txt.Text", L"Txt_Change " + full, L"peer Txt.Text"}, TxtText, full},
      {"deleting from a text longer than the limit",
       [](TestForm& f) { f.Txt.SetText(L"0123456789abcdefghij"); f.Txt.UserType(L"0123456789abcdefghi"); },
       {L"peer Txt.Text", L"Txt_Change 0123456789abcdefghij", L"peer Txt.Text",
        L"Txt_Change 0123456789abcdefghi"}, TxtText, L"0123456789abcdefghi"},
      {"a surrogate pair is one character",
       [&](TestForm& f) { f.Txt.UserType(full.substr(1) + pair + pair); },
       {L"peer Txt.Text", L"Txt_Change " + full.substr(1) + pair}, TxtText, full.substr(1) + pair},
      {"a pair in the text kept is one character too",
       [&](TestForm& f) { f.Txt.SetText(pair + full.substr(2)); f.Txt.UserType(pair + full.substr(2) + L"x"); },
       {L"peer Txt.Text", L"Txt_Change " + pair + full.substr(2), L"peer Txt.Text",
        L"Txt_Change " + pair + full.substr(2) + L"x"}, TxtText, pair + full.substr(2) + L"x"},
      {"no limit (maxLength 0) takes any length",
       [&](TestForm& f) { f.Txt.maxLength = 0; f.Txt.UserType(full + full + pair); },
       {L"peer Txt.Text", L"Txt_Change " + full + full + pair}, TxtText, full + full + pair},
      {"typing into a read-only box", [](TestForm& f) { f.Txt.readOnly = true; f.Txt.UserType(L"x"); },
       {L"peer Txt.Text"}, TxtText, L"(修正)"},
      {"typing into a disabled box", [&](TestForm& f) { disable(f.Txt); f.Txt.UserType(L"x"); },
       {L"peer Txt.Enabled", L"peer Txt.Text"}, TxtText, L"(修正)"},

      {"label click", [](TestForm& f) { f.Link.UserClick(); }, {L"Link_Click"}, nullptr, L""},
      {"label disabled", [&](TestForm& f) { disable(f.Link); f.Link.UserClick(); }, {L"peer Link.Enabled"},
       nullptr, L""},
      {"button press", [](TestForm& f) { f.Cancel.Press(); }, {L"Cancel_Click"}, nullptr, L""},
      {"button disabled", [&](TestForm& f) { disable(f.Ok); f.Ok.Press(); }, {L"peer Ok.Enabled"}, nullptr, L""},
      {"Enter presses the default button", [](TestForm& f) { f.PressDefault(); }, {L"Ok_Click"}, nullptr, L""},
      {"Esc presses the cancel button", [](TestForm& f) { f.PressCancel(); }, {L"Cancel_Click"}, nullptr, L""},
      {"Esc while the cancel button is disabled", [&](TestForm& f) { disable(f.Cancel); f.PressCancel(); },
       {L"peer Cancel.Enabled"}, nullptr, L""},

      {"a drive chosen", [](TestForm& f) { f.Drv.UserSelect(L"d: [DATA]"); },
       {L"peer Drv.Value", L"Drv_Change d: [DATA]"}, DrvDrive, L"d: [DATA]"},
      {"the drive shown chosen again", [](TestForm& f) { f.Drv.UserSelect(L"c:"); }, {}, DrvDrive, L"c:"},
      {"drive list disabled", [&](TestForm& f) { disable(f.Drv); f.Drv.UserSelect(L"d: [DATA]"); },
       {L"peer Drv.Enabled"}, DrvDrive, L"c:"},

      {"a folder opened", [](TestForm& f) { f.Dir.UserOpen(L"C:\\MORVEN\\SUB"); },
       {L"peer Dir.Value", L"Dir_Change C:\\MORVEN\\SUB"}, DirPath, L"C:\\MORVEN\\SUB"},
      {"a folder that went away: the list stays, with a beep", [](TestForm& f) { f.Dir.UserOpen(L"C:\\GONE"); },
       {L"beep"}, DirPath, L"C:\\MORVEN"},
      {"folder list disabled", [&](TestForm& f) { disable(f.Dir); f.Dir.UserOpen(L"C:\\MORVEN\\SUB"); },
       {L"peer Dir.Enabled"}, DirPath, L"C:\\MORVEN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestForm& form = LoadedForm();
    // The system counts beeps over its whole life, so each case compares with the count before its
    // action.
    int beeps = system_.Beeps();
    c.act(form);
    // The beep is added after the action has finished, so its place at the end of the log says
    // nothing about when it sounded.
    if (system_.Beeps() != beeps) system_.log.push_back(L"beep");
    EXPECT_EQ(system_.log, c.log);
    // An empty std::function tests as false, which skips the rows that have no value to compare.
    if (c.value) {
      EXPECT_EQ(c.value(form), c.expected);
    }
  }
}

// A failure of the Change handler is the handler's own: it is not taken for a folder that can't
// be opened.
TEST_F(FormsTest, AFolderOpenedPassesOnTheChangeHandlersFailure) {
  TestForm& form = LoadedForm();
  // Replaces the logging handler. The folder exists, so the failure can only come from here, after
  // the list has accepted the folder.
  form.Dir.onChange = [] { throw Failure(kErrorAccessDenied, L"test handler"); };
  EXPECT_THROW(form.Dir.UserOpen(L"C:\\MORVEN\\SUB"), Failure);
  // A folder that can't be opened is answered with a beep and no exception; this failure must take
  // the other way out.
  EXPECT_EQ(system_.Beeps(), 0);
}

TEST_F(FormsTest, TheCloseBoxAsksTheFormWithTheUsersReason) {
  struct Row {
    const char* what;
    bool closeBox, refuse;
    Log log;
    bool loaded;
  };
  const Row rows[] = {
      {"closed", true, false, {L"QueryUnload 0", L"Unload"}, false},
      {"QueryUnload cancels", true, true, {L"QueryUnload 0"}, true},
      {"no close box: only the program closes it", false, false, {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TestForm& form = LoadedForm(row.closeBox);
    form.refuseClose = row.refuse;
    // UserClose returns true when the form was really unloaded, hence the negated column.
    EXPECT_EQ(form.UserClose(), !row.loaded);
    // Without a close box the form is not even asked: the expected log is empty, with no
    // "QueryUnload".
    EXPECT_EQ(system_.log, row.log);
    EXPECT_EQ(form.Loaded(), row.loaded);
  }
  // The program's unload comes with its own reason, with or without a close box.
  TestForm& form = LoadedForm(false);
  EXPECT_TRUE(form.Unload());
  EXPECT_EQ(system_.log, (Log{L"QueryUnload 1", L"Unload"}));
}

}  // namespace
}  // namespace morven::forms

namespace morven::forms {
namespace {

// Each UTF-16 unit one unit wide, so that the widths read as lengths.
int Units(const std::wstring& text) { return static_cast<int>(text.size()); }

TEST(ShortenPathToFit, KeepsTheRootAndTheLastNameAndGivesWayInTheMiddle) {
  const std::wstring installed = L"C:\\users\\root\\AppData\\Local\\Programs\\MORVEN";  // 43 units
  struct Case {
    std::wstring path;
    int width;
    std::wstring shown;
  };
  // Whole names give way from the right of the middle, next to the last name. At 42 the full 43
  // units don't fit, so "Programs" becomes "…", which gives 36 units; at 35 "Local" goes too and
  // 30 are left. Only when the root, "…" and the last name are still too wide is the last name
  // cut: at 10, "C:\…\" takes 5 and "…" takes 1, so 4 letters remain. For a share the root is
  // "\\server\share\", 15 units. A trailing backslash survives only if the path fits unshortened.
  const Case cases[] = {
      {installed, 43, installed},
      {installed, 42, L"C:\\users\\root\\AppData\\Local\\…\\MORVEN"},
      {installed, 36, L"C:\\users\\root\\AppData\\Local\\…\\MORVEN"},
      {installed, 35, L"C:\\users\\root\\AppData\\…\\MORVEN"},
      {installed, 29, L"C:\\users\\root\\…\\MORVEN"},
      {installed, 17, L"C:\\users\\…\\MORVEN"},
      {installed, 16, L"C:\\…\\MORVEN"},
      {installed, 11, L"C:\\…\\MORVEN"},
      {installed, 10, L"C:\\…\\MORV…"},
      {installed, 6, L"C:\\…\\…"},
      {installed, 0, L"C:\\…\\…"},
      {L"C:\\", 3, L"C:\\"},
      {L"C:\\A\\B\\", 8, L"C:\\A\\B\\"},
      {L"C:\\AAAA\\BBBB\\", 10, L"C:\\…\\BBBB"},
      {L"C:\\ONE-LONG-NAME", 10, L"C:\\ONE-LO…"},
      {L"\\\\server\\share\\data\\2025\\MORVEN", 25, L"\\\\server\\share\\…\\MORVEN"},
      {L"\\\\server\\share\\data\\2025\\MORVEN", 29, L"\\\\server\\share\\data\\…\\MORVEN"},
      // Never half of a surrogate pair (spelt out: wchar_t is 32 bits wide on Linux).
      {L"C:\\a\\b\\\xD83D\xDE00\xD83D\xDE00x", 10, L"C:\\…\\\xD83D\xDE00\xD83D\xDE00x"},
      {L"C:\\a\\b\\\xD83D\xDE00\xD83D\xDE00x", 9, L"C:\\…\\\xD83D\xDE00…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(c.path) << " in " << c.width);
    // The width is in whatever unit the measuring function returns; with Units it is a number of
    // UTF-16 units, so the table needs no font.
    const std::wstring shown = ShortenPathToFit(c.path, c.width, Units);
    EXPECT_EQ(shown, c.shown);
    // It fits, unless even the root and the ellipses don't.
    if (c.width >= 6) {
      // The result may be narrower than asked for. With 9 units for the surrogate path, 3 are free
      // for the name, but a pair takes 2 and the next would be split, so the result is 8 units
      // wide.
      EXPECT_LE(Units(shown), c.width);
    }
  }
}

}  // namespace
}  // namespace morven::forms
