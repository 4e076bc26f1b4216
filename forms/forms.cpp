/*
 * Keeps the state of forms and their controls and carries a change from a setter or a user action
 * to the window and the program's handler. A change typically loads the owning form first,
 * compares with the value held, stores the new one, tells the form's peer if there is one, and
 * runs the handler last, so both the peer and the handler read the new value. Controls enter their
 * form's list as they are constructed; the first touch lets them take their start values from the
 * system and then runs Load. A window is made only in Form::Show, from whatever the model holds by
 * then. The path and text helpers work in characters, so that no surrogate pair is cut in half.
 */
#include "forms/forms.h"

#include <algorithm>
#include <cmath>

#include "core/failure.h"
#include "core/paths.h"

namespace morven::forms {
namespace {

// Touches A to Z only, which is enough for the drive letters it is used on; other letters keep
// their case.
std::wstring LowerAscii(std::wstring text) {
  for (auto& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return text;
}

// Where wchar_t has 32 bits, a character past U+FFFF is one unit outside both ranges, so it counts
// as one character there too.
bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Characters, a surrogate pair counting as one.
int Characters(const std::wstring& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](wchar_t c) { return !IsLowSurrogate(c); }));
}

// The first count characters of text.
std::wstring FirstCharacters(const std::wstring& text, int count) {
  std::size_t end = 0;
  for (int taken = 0; end < text.size() && taken < count; ++taken) {
    end += IsHighSurrogate(text[end]) && end + 1 < text.size() && IsLowSurrogate(text[end + 1]) ? 2 : 1;
  }
  return text.substr(0, end);
}

// What an edit of before into after keeps under a limit of characters: the text on both sides of
// the edit stays, what it inserts is cut to the room that is left. Deleting is always possible.
std::wstring FitEdit(const std::wstring& before, const std::wstring& after, int limit) {
  // A limit of 0 means none. Otherwise, with before "abcd", after "abXYZcd" and limit 5, the kept
  // sides are "ab" and "cd", the room is 5 - 2 - 2 = 1, and the result is "abXcd".
  if (limit <= 0 || Characters(after) <= limit) return after;
  std::size_t prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
  std::size_t suffix = 0;
  // Stopping at the prefix keeps the two sides from overlapping when characters repeat: "aa"
  // edited to "aaa" gives prefix 2 and suffix 0, so one inserted "a".
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  // Never split a surrogate pair between the kept text and the inserted one.
  if (prefix > 0 && IsHighSurrogate(after[prefix - 1])) --prefix;
  if (suffix > 0 && IsLowSurrogate(after[after.size() - suffix])) --suffix;
  std::wstring head = after.substr(0, prefix);
  std::wstring tail = after.substr(after.size() - suffix);
  std::wstring inserted = after.substr(prefix, after.size() - suffix - prefix);
  // The sides alone can exceed the limit, since code may set a longer text than the user can type;
  // the room is then 0 and not negative. A pure deletion inserts nothing and comes through whole.
  int room = std::max(0, limit - Characters(head) - Characters(tail));
  return head + FirstCharacters(inserted, room) + tail;
}

}  // namespace

// ---- Control ----

Control::Control(Form& owner, ControlKind kind, std::wstring name, int index, Bounds bounds)
    : bounds_(bounds),
      owner_(owner),
      kind_(kind),
      name_(std::move(name)),
      index_(index),
      backColour_(kind == ControlKind::TextBox || kind == ControlKind::DriveList ||
                          kind == ControlKind::FolderList
                      ? kColourWindow
                      : kColourButtonFace)
{
  // Stores a bare pointer, and there is no way to take it back: a control has to live as long as
  // its form uses the list. Only the base part exists at this point, so registering must not call
  // anything virtual on the control.
  owner_.Register(this);
}

void Control::Touch() { owner_.Touch(); }

void Control::Changed(Property property) { owner_.ControlChanged(*this, property); }

// Touch comes before the comparison because loading runs Load, which may itself change this
// property; it also means that setting the value already held still loads the form.
void Control::SetEnabled(bool enabled) {
  Touch();
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed(Property::Enabled);
}

void Control::SetBackColour(Colour colour) {
  Touch();
  if (backColour_ == colour) return;
  backColour_ = colour;
  Changed(Property::BackColour);
}

void Control::SetFocus() {
  Touch();
  owner_.FocusMoved(this);
}

// ---- CheckBox ----

CheckBox::CheckBox(Form& owner, std::wstring name, int index, Bounds bounds, std::wstring caption,
                   int value)
    : Control(owner, ControlKind::CheckBox, std::move(name), index, bounds),
      caption_(std::move(caption)),
      value_(value) {}

void CheckBox::SetValue(int value) {
  Touch();
  // Refused before anything is stored, so the old value stands; the form has been loaded by then
  // all the same.
  if (value < 0 || value > 2) throw Failure(kErrorInvalidParameter, L"set check box value", Name());
  if (value == value_) return;
  value_ = value;
  Changed(Property::Value);
  if (onClick) onClick();
}

void CheckBox::UserClick() {
  if (!Enabled()) return;
  SetValue(value_ == 1 ? 0 : 1);
}

// ---- TextBox ----

TextBox::TextBox(Form& owner, std::wstring name, Bounds bounds, std::wstring text)
    : Control(owner, ControlKind::TextBox, std::move(name), -1, bounds), text_(std::move(text)) {}

void TextBox::SetText(const std::wstring& text) {
  Touch();
  if (text == text_) return;
  text_ = text;
  Changed(Property::Text);
  if (onChange) onChange();
}

void TextBox::UserType(const std::wstring& text) {
  Touch();
  // With maxLength 3 and "abc" in the box, typing "abcd" gives "abc" again: the peer is told,
  // because its window already shows the fourth character, but onChange does not run.
  std::wstring kept = Enabled() && !readOnly ? FitEdit(text_, text, maxLength) : text_;
  if (kept == text_) {
    if (kept != text) Changed(Property::Text);  // the window shows what was refused
    return;
  }
  text_ = kept;
  Changed(Property::Text);
  if (onChange) onChange();
}

// ---- Label ----

Label::Label(Form& owner, std::wstring name, int index, Bounds bounds, std::wstring caption)
    : Control(owner, ControlKind::Label, std::move(name), index, bounds), caption_(std::move(caption)) {
  tabStop = false;
}

void Label::SetCaption(const std::wstring& caption) {
  Touch();
  if (caption == caption_) return;
  caption_ = caption;
  Changed(Property::Text);
}

void Label::UserClick() {
  if (!Enabled()) return;
  if (onClick) onClick();
}

// ---- CommandButton ----

CommandButton::CommandButton(Form& owner, std::wstring name, int index, Bounds bounds,
                             std::wstring caption)
    : Control(owner, ControlKind::CommandButton, std::move(name), index, bounds),
      caption_(std::move(caption)) {}

void CommandButton::Press() {
  if (!Enabled()) return;
  if (onClick) onClick();
}

// ---- DriveList ----

DriveList::DriveList(Form& owner, std::wstring name, Bounds bounds, forms::Folders& folders)
    : Control(owner, ControlKind::DriveList, std::move(name), -1, bounds), folders_(folders) {}

// Writes drive_ directly rather than through SetDrive, so loading neither checks the drive nor
// runs onChange.
void DriveList::Loading() {
  if (!drive_.empty()) return;  // a form loaded again keeps its drive
  const std::wstring drive = DriveOf(folders_.CurrentFolder());
  // A current folder on a network share has no drive letter; the list then starts at "c:".
  drive_ = LowerAscii(drive.empty() ? L"c:" : drive);
  labelled_ = false;
}

// The first read after a load replaces the bare "c:" by its spelling with the label, which is why
// both members are mutable. The reference is to the member itself, so a later selection changes
// what it shows.
const std::wstring& DriveList::Drive() const {
  if (!labelled_) {
    drive_ = Spell(drive_);
    labelled_ = true;
  }
  return drive_;
}

// Takes only the drive from its argument and asks for the label afresh, so "D: [OLD]" becomes "d:
// [DATA]" when the label is now DATA, and "d:" when there is none.
std::wstring DriveList::Spell(const std::wstring& drive) const {
  std::wstring spelled = LowerAscii(DriveOf(drive));
  std::wstring label = folders_.DriveLabel(spelled);
  if (!label.empty()) spelled += L" [" + label + L"]";
  return spelled;
}

void DriveList::SetDrive(const std::wstring& text) {
  Touch();
  std::wstring drive = LowerAscii(DriveOf(text));
  if (drive.empty()) throw Failure(kErrorInvalidDrive, L"select drive", text);
  // Throws before anything is changed, so a drive that can't be selected leaves the list as it
  // was.
  folders_.CheckDrive(drive);
  std::wstring spelled = Spell(drive);
  // Whole spellings are compared: the same drive with a new label counts as a change and runs
  // onChange. Calling Drive() here also settles the pending label, so the text stored next is not
  // spelled again on its first read.
  if (spelled == Drive()) return;
  drive_ = spelled;
  Changed(Property::Value);
  if (onChange) onChange();
}

void DriveList::UserSelect(const std::wstring& text) {
  Touch();
  if (Enabled()) ShowUnchecked(text);
}

void DriveList::ShowUnchecked(const std::wstring& text) {
  Touch();
  const std::wstring drive = DriveOf(text);
  // Text without a drive letter and colon is shown as it stands, with no label lookup.
  std::wstring spelled = drive.empty() ? text : Spell(drive);
  if (spelled == Drive()) return;
  drive_ = spelled;
  Changed(Property::Value);
  if (onChange) onChange();
}

std::vector<std::wstring> DriveList::Entries() const {
  std::vector<std::wstring> entries;
  for (const auto& drive : folders_.Drives()) entries.push_back(Spell(drive));
  return entries;
}

// ---- FolderList ----

FolderList::FolderList(Form& owner, std::wstring name, Bounds bounds, forms::Folders& folders)
    : Control(owner, ControlKind::FolderList, std::move(name), -1, bounds), folders_(folders) {}

void FolderList::Loading() {
  if (path_.empty()) path_ = FolderForm(folders_.CurrentFolder());  // a form loaded again keeps it
}

void FolderList::SetPath(const std::wstring& path) {
  Touch();
  Show(Resolve(path));
}

// Resolve changes nothing in the list, so a failure caught here needs nothing undone.
void FolderList::UserOpen(const std::wstring& path) {
  Touch();
  if (!Enabled()) return;
  std::wstring target;
  try {
    target = Resolve(path);
  } catch (const Failure&) {
    Owner().System().Beep();
    return;
  }
  Show(target);  // the Change handler's own failures are not the list's
}

// Turns what was asked for into the form path_ is held in, without showing it. With "D:\DATA"
// shown, "d:" gives "D:\DATA" back, and Show then finds no change; "D:\DATA\" loses its last
// backslash first and compares equal too.
std::wstring FolderList::Resolve(const std::wstring& path) {
  if (IsBareDrive(path)) {
    // A bare drive keeps the folder shown when it is on that drive.
    if (LowerAscii(path) == LowerAscii(DriveOf(path_))) return path_;
    return FolderForm(folders_.FolderOfDrive(path));
  }
  std::wstring target = FolderForm(path);
  // A path that exists but is a file ends here; one that can't be reached has already thrown from
  // IsFolder.
  if (!folders_.IsFolder(target)) {
    throw Failure(kErrorPathNotFound, L"set folder list path", path);
  }
  return target;
}

void FolderList::Show(const std::wstring& folder) {
  // An exact comparison: the same folder in another letter case counts as a change and runs
  // onChange.
  if (folder == path_) return;
  path_ = folder;
  Changed(Property::Value);
  if (onChange) onChange();
}

// For "C:\A\B" the rows are "C:\" at depth 0, "A" at 1 and "B" at 2, then the subfolders of B at
// 3.
std::vector<FolderList::Entry> FolderList::Entries() const {
  std::vector<Entry> entries;
  // Ancestors: the root "X:\", or the share "\\server\share" of a network folder, then each
  // folder on the way down to the one shown.
  std::wstring root = path_.substr(0, std::min<std::size_t>(3, path_.size()));
  std::size_t start = root.size();
  // In "\\srv\pub\A" the backslash after the server is at 5 and the one after the share at 9, so
  // the root is "\\srv\pub" and the names start at 10. With no folder behind the share, the whole
  // path is the root and the loop below adds nothing.
  if (path_.rfind(L"\\\\", 0) == 0) {
    std::size_t server = path_.find(L'\\', 2);
    std::size_t share = server == std::wstring::npos ? std::wstring::npos : path_.find(L'\\', server + 1);
    root = path_.substr(0, share);
    start = share == std::wstring::npos ? path_.size() : share + 1;
  }
  entries.push_back({root, root, 0, true});
  int depth = 1;
  while (start < path_.size()) {
    std::size_t end = path_.find(L'\\', start);
    if (end == std::wstring::npos) end = path_.size();
    entries.push_back({path_.substr(start, end - start), path_.substr(0, end), depth++, true});
    start = end + 1;
  }
  std::vector<std::wstring> subfolders;
  // Assigned only once Subfolders has returned, so a read that throws leaves the list empty.
  CarryOn([&] { subfolders = folders_.Subfolders(path_); });
  // A drive root already ends in a backslash; a second one would give "C:\\A" and never match the
  // form path_ is held in.
  std::wstring prefix = path_.back() == L'\\' ? path_ : path_ + L"\\";
  for (const auto& name : subfolders) entries.push_back({name, prefix + name, depth, false});
  return entries;
}

// ---- Shape, Line, Image ----

Shape::Shape(Form& owner, std::wstring name, Bounds bounds)
    : Control(owner, ControlKind::Shape, std::move(name), -1, bounds) {}

void Shape::SetWidthPixels(float pixels) {
  Touch();
  // Compared after rounding to whole twips, so a step too small to show tells the peer nothing:
  // from 10 pixels (150 twips), 10.01 still gives 150.
  int twips = static_cast<int>(std::nearbyint(pixels * kTwipsPerPixel));
  if (twips == bounds_.width) return;
  bounds_.width = twips;
  Changed(Property::Bounds);
}

Line::Line(Form& owner, std::wstring name, int x1_, int y1_, int x2_, int y2_, Colour colour_)
    : Control(owner, ControlKind::Line, std::move(name), -1,
              Bounds{std::min(x1_, x2_), std::min(y1_, y2_), std::abs(x2_ - x1_), std::abs(y2_ - y1_)}),
      x1(x1_),
      y1(y1_),
      x2(x2_),
      y2(y2_),
      colour(colour_) {}

Image::Image(Form& owner, std::wstring name, Bounds bounds)
    : Control(owner, ControlKind::Image, std::move(name), -1, bounds) {}

void Image::SetPictureFromIcon() {
  Touch();
  if (showsIcon_) return;
  showsIcon_ = true;
  Changed(Property::Picture);
}

// ---- Form ----

Form::Form(WindowSystem& system, FormStyle style)
    : system_(system),
      style_(std::move(style)),
      left_(static_cast<float>(style_.designedLeft)),
      top_(static_cast<float>(style_.designedTop)) {}

// Destroying a form that is still loaded destroys its window with it, but asks no QueryUnload and
// runs no OnUnload.
Form::~Form() = default;

// While loading_ is set, a nested touch from a control's Loading returns at once instead of
// starting the load again.
void Form::Touch() {
  if (loaded_ || loading_) return;
  loading_ = true;
  try {
    for (Control* control : controls_) control->Loading();
  } catch (...) {
    loading_ = false;  // a later touch tries again
    throw;
  }
  // Set before Load runs, because the setters Load calls touch the form again and would otherwise
  // start a second load. If Load throws, the form stays loaded and Load does not run again until
  // it has been unloaded.
  loaded_ = true;
  loading_ = false;
  Load();
}

void Form::Show() {
  Touch();
  if (!loaded_) return;  // Load itself may have unloaded the form
  // The window is made from the model as it stands now: a form that loads and is never shown
  // costs no window.
  if (!visible_) {
    // A null peer means headless: the form still counts as visible, and the changes that follow
    // stay in the model.
    if (!peer_) peer_ = system_.CreatePeer(*this);
    visible_ = true;
  }
  if (peer_) peer_->Show();
}

void Form::ShowModal() {
  Show();
  if (loaded_) system_.RunModal(*this);
}

bool Form::Unload(int reason) {
  if (!loaded_) return true;
  bool cancel = false;
  QueryUnload(cancel, reason);
  if (cancel) return false;
  // Runs while the form still counts as loaded and has its window, so a setter used here does not
  // load it again. The controls keep their values through an unload, and a later load finds them.
  OnUnload();
  peer_.reset();
  loaded_ = false;
  visible_ = false;
  focused_ = nullptr;
  return true;
}

bool Form::QuerySessionEnd(int reason) {
  if (!loaded_) return true;
  bool cancel = false;
  QueryUnload(cancel, reason);
  return !cancel;
}

void Form::UserDropFiles(const std::vector<std::wstring>& paths) {
  if (onDropFiles) onDropFiles(paths);
}

// False covers both a form without a close box and a close that QueryUnload cancelled.
bool Form::UserClose() {
  if (!style_.closeBox) return false;
  return Unload(kCloseByUser);
}

float Form::Width() const { return peer_ ? peer_->OuterWidth() : system_.HeadlessOuterSize(style_).width; }
float Form::Height() const { return peer_ ? peer_->OuterHeight() : system_.HeadlessOuterSize(style_).height; }

// Stores the position before telling the peer, which can then read it from the form. Unlike the
// setters of the controls it does not compare, so moving to the same place is reported too.
void Form::Move(float left, float top) {
  Touch();
  left_ = left;
  top_ = top;
  if (peer_) peer_->Moved();
}

// Sorted copies are compared, so the order is free but the set is not: for controls a, b, c, the
// order c, a, b is taken, while c, a throws and leaves the old order in place.
void Form::Arrange(const std::vector<Control*>& order) {
  std::vector<Control*> sorted = order, current = controls_;
  std::sort(sorted.begin(), sorted.end());
  std::sort(current.begin(), current.end());
  if (loaded_ || sorted != current || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
    throw Failure(kErrorInvalidParameter, L"arrange controls", style_.name);
  }
  controls_ = order;
}

void Form::CentreOnScreen(int raise) {
  // Each size is halved on its own: 15360 and 5001 twips give 7680 - 2500 = 5180, where halving
  // the difference would give 5179.
  auto half = [](float size) { return static_cast<long>(std::nearbyint(size)) / 2; };
  float left = static_cast<float>(half(system_.ScreenWidth()) - half(Width()));
  float top = static_cast<float>(half(system_.ScreenHeight()) - half(Height()) - raise);
  Move(left, top);
}

void Form::ControlChanged(Control& control, Property property) {
  // Without a window the notice is dropped, and nothing is lost, since a window made later starts
  // from the model.
  if (peer_) peer_->Changed(control, property);
}

void Form::FocusMoved(Control* control) {
  focused_ = control;
  if (peer_) peer_->Changed(*control, Property::Focus);
}

void Form::PressDefault() { PressFirst([](const CommandButton& b) { return b.isDefault; }); }

void Form::PressCancel() { PressFirst([](const CommandButton& b) { return b.isCancel; }); }

void Form::PressFirst(const std::function<bool(const CommandButton&)>& role) {
  Touch();
  for (Control* control : controls_) {
    if (control->Kind() != ControlKind::CommandButton) continue;
    // The cast rests on Kind alone, so no other class may register itself as a CommandButton.
    auto* button = static_cast<CommandButton*>(control);
    if (role(*button)) {
      // The search ends at the first button with the role even when it is disabled and Press does
      // nothing; a later one is not tried.
      button->Press();
      return;
    }
  }
}

std::wstring ShortenPathToFit(const std::wstring& path, int width,
                              const std::function<int(const std::wstring&)>& measure) {
  if (measure(path) <= width) return path;
  static const std::wstring kEllipsis = L"\u2026";
  // The root: a drive ("C:"), or a share with its server ("\\server\share").
  std::size_t rootEnd = 0;
  if (path.rfind(L"\\\\", 0) == 0) {
    const std::size_t server = path.find(L'\\', 2);
    rootEnd = server == std::wstring::npos ? path.size() : path.find(L'\\', server + 1);
  } else {
    rootEnd = path.find(L'\\');
  }
  if (rootEnd == std::wstring::npos) rootEnd = path.size();
  const std::wstring root = path.substr(0, rootEnd);
  std::vector<std::wstring> names;
  for (std::size_t start = rootEnd; start < path.size();) {
    // With no further backslash, find gives npos and the minimum turns it into the path's end. The
    // test below skips empty names, so "C:\A\" yields just "A".
    const std::size_t end = std::min(path.find(L'\\', start + 1), path.size());
    if (end > start + 1) names.push_back(path.substr(start + 1, end - start - 1));
    start = end;
  }
  std::wstring head = root + L"\\";
  std::wstring last = names.empty() ? std::wstring() : names.back();
  if (names.size() > 1) {
    // Keeping front names of the front, from all but one down to none.
    for (std::size_t front = names.size() - 1; front-- > 0;) {
      std::wstring text = root;
      for (std::size_t i = 0; i < front; ++i) text += L"\\" + names[i];
      text += L"\\" + kEllipsis + L"\\" + last;
      if (measure(text) <= width) return text;
    }
    head += kEllipsis + L"\\";
  } else if (names.empty()) {
    // A path that is all root has no name to keep, so the whole text is cut from its end instead.
    head.clear();
    last = path;
  }
  // A single name is cut as "C:\MORV…", one of several as "C:\…\MORV…". The loop also ends when
  // last is used up, so for a very small width the result can still be wider than asked.
  while (!last.empty() && measure(head + last + kEllipsis) > width) {
    last.pop_back();
    // Never half of a surrogate pair.
    if (!last.empty() && last.back() >= 0xD800 && last.back() < 0xDC00) last.pop_back();
  }
  return head + last + kEllipsis;
}

}  // namespace morven::forms
