// A small retained forms toolkit: forms own controls that hold their state and raise events.
//
// Contract shared by every control:
// - Setting a value from code that differs from the current one runs the control's handler
//   (onClick / onChange) before the setter returns, exactly as a user's change does. Setting the
//   same value again runs nothing.
// - Any setter is a first touch: on a form that is not loaded it loads the form (runs Load) first.
// - Every user action is one entry point of the model (CheckBox::UserClick, TextBox::UserType,
//   Label::UserClick, CommandButton::Press, DriveList::UserSelect, FolderList::UserOpen,
//   Form::PressDefault / PressCancel, Form::UserClose). The entry points hold the rules: a disabled
//   control does nothing, the typing limit, a folder that can't be opened, the close reason. They
//   change values through the same path as the setters, so handlers run once whatever the source.
// - A peer (FormPeer) may mirror the model into a real window. It turns each notification of the
//   window into one entry point call and writes back what the model reports as changed; it decides
//   nothing itself.
// Geometry is in twips (1/1440 inch) relative to the client area; a logical pixel is 15 twips.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/folders.h"

namespace morven::forms {

inline constexpr int kTwipsPerPixel = 15;

// RGB as 0x00BBGGRR, or a system colour: the high bit set and the system's colour index in the
// low byte (the window definitions' own numbers, which the named ones below spell).
using Colour = std::uint32_t;
constexpr Colour Rgb(int r, int g, int b) {
  return static_cast<Colour>(r) | (static_cast<Colour>(g) << 8) | (static_cast<Colour>(b) << 16);
}
constexpr Colour SystemColour(int index) { return 0x80000000u | static_cast<Colour>(index); }
constexpr bool IsSystemColour(Colour c) { return (c & 0x80000000u) != 0; }
constexpr int SystemColourIndex(Colour c) { return static_cast<int>(c & 0xFFu); }
inline constexpr Colour kColourActiveCaption = SystemColour(2);
inline constexpr Colour kColourWindow = SystemColour(5);
inline constexpr Colour kColourAppWorkspace = SystemColour(12);
inline constexpr Colour kColourButtonFace = SystemColour(15);
inline constexpr Colour kColourButtonShadow = SystemColour(16);
inline constexpr Colour kColourButtonText = SystemColour(18);
inline constexpr Colour kColourButtonHighlight = SystemColour(20);
inline constexpr Colour kColourHotLight = SystemColour(26);  // links, as the theme draws them

// The character set a face is asked for in.
enum class Charset { Default, Japanese, Western };

// An empty face means the windows' default font (the system's message font).
struct Font {
  std::wstring face;
  int points = 9;
  bool bold = false;
  bool underline = false;
  Charset charset = Charset::Default;
};

struct Bounds {
  int left = 0, top = 0, width = 0, height = 0;  // twips
};

enum class ControlKind { CheckBox, TextBox, Label, CommandButton, DriveList, FolderList, Shape, Line, Image };

// What changed, for the peer.
enum class Property { Value, Text, Enabled, BackColour, Bounds, Focus, Picture };

// Close reasons passed to QueryUnload.
inline constexpr int kCloseByUser = 0;     // close box or window menu
inline constexpr int kCloseByProgram = 1;  // the program unloaded the form
inline constexpr int kCloseBySessionEnd = 2;      // the user logs off or shuts Windows down
inline constexpr int kCloseByAnotherProgram = 3;  // another program (an installer) asks it to close

class Form;
class WindowSystem;

class Control {
 public:
  Control(Form& owner, ControlKind kind, std::wstring name, int index, Bounds bounds);
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  Form& Owner() const { return owner_; }
  ControlKind Kind() const { return kind_; }
  const std::wstring& Name() const { return name_; }
  int Index() const { return index_; }  // -1 when not part of a control array
  const Bounds& GetBounds() const { return bounds_; }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  Colour BackColour() const { return backColour_; }
  void SetBackColour(Colour colour);
  // For a window definition: the designed colour, set without touching the form.
  void DesignBackColour(Colour colour) { backColour_ = colour; }
  // Moves the keyboard focus here (remembered by the form when it has no window yet).
  void SetFocus();
  // For a window definition: whether the Tab key stops here, on the kinds that take the focus.
  bool tabStop = true;

 protected:
  // First touch: loads the owner. Called at the start of every setter.
  void Touch();
  // The form is loading, before its window is made: a control takes what it shows from the system.
  virtual void Loading() {}
  // Tells the peer, if the owner has one, that property changed.
  void Changed(Property property);
  Bounds bounds_;

 private:
  friend class Form;
  Form& owner_;
  ControlKind kind_;
  std::wstring name_;
  int index_;
  bool enabled_ = true;
  Colour backColour_;
};

class CheckBox : public Control {
 public:
  CheckBox(Form& owner, std::wstring name, int index, Bounds bounds, std::wstring caption, int value);
  const std::wstring& Caption() const { return caption_; }
  int Value() const { return value_; }  // 0 clear, 1 checked, 2 grayed
  // Throws Failure (kErrorInvalidParameter) for a value outside 0..2; runs onClick on a change.
  void SetValue(int value);
  // The user's click: checked becomes clear, anything else becomes checked. Nothing when disabled.
  void UserClick();
  std::function<void()> onClick;

 private:
  std::wstring caption_;
  int value_;
};

class TextBox : public Control {
 public:
  TextBox(Form& owner, std::wstring name, Bounds bounds, std::wstring text);
  const std::wstring& Text() const { return text_; }
  // No limit applies to code; runs onChange on a change.
  void SetText(const std::wstring& text);
  // The user's edit, as the text it would give. What it inserts beyond maxLength characters is cut
  // off; a disabled or read-only box keeps its text. Whenever the text kept differs from the text
  // offered, the peer is told to show the text kept; onChange runs when the text changed.
  void UserType(const std::wstring& text);
  // Limit on what the user can type, in characters (a surrogate pair is one) (0: none).
  int maxLength = 0;
  bool readOnly = false;
  bool border = true;
  // A read-only box that shows a path: a path too wide for the box is drawn shortened in its
  // middle (ShortenPathToFit), while the box's text, what is read and copied, stays the whole path.
  bool pathEllipsis = false;
  std::function<void()> onChange;

 private:
  std::wstring text_;
};

// path as it fits width, measure giving the width of a text in the same unit: whole when it fits;
// else its root (the drive "C:" or the share "\\server\share") and its last name stay, and the
// names between give way to one "…", the last ones first ("C:\users\…\MORVEN"); when even
// that is too wide, the last name is cut at its end with "…".
std::wstring ShortenPathToFit(const std::wstring& path, int width, const std::function<int(const std::wstring&)>& measure);

enum class Alignment { Left, Centre };

class Label : public Control {
 public:
  Label(Form& owner, std::wstring name, int index, Bounds bounds, std::wstring caption);
  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);
  Font font;
  Colour foreColour = kColourButtonText;
  Alignment alignment = Alignment::Left;
  bool autoSize = false;     // takes the size of its text, keeping its top-left corner
  bool transparent = true;   // background style
  bool handCursor = false;   // the pointing hand over it
  // The user's click (a quick second click included): runs onClick when enabled. A label that
  // takes the focus (tabStop, off for labels by default) is a link: Tab reaches it, and Enter and
  // Space give it this click.
  void UserClick();
  std::function<void()> onClick;

 private:
  std::wstring caption_;
};

class CommandButton : public Control {
 public:
  CommandButton(Form& owner, std::wstring name, int index, Bounds bounds, std::wstring caption);
  const std::wstring& Caption() const { return caption_; }
  bool isDefault = false;  // Enter presses it
  bool isCancel = false;   // Esc presses it
  // A press by the user (click, Enter, Esc, access key): runs onClick when enabled.
  void Press();
  std::function<void()> onClick;

 private:
  std::wstring caption_;
};

// The drive list: its drive is text beginning with the drive letter and a colon ("c: [LABEL]").
// It shows the current folder's drive from the first load of its form on; empty before. The label
// of the drive it loads with is asked for when the drive is first read, not at the load: a run
// that never shows the list (a batch) never queries a volume for it.
class DriveList : public Control {
 public:
  DriveList(Form& owner, std::wstring name, Bounds bounds, forms::Folders& folders);
  const std::wstring& Drive() const;
  // Selects the drive that text begins with ("d:" of "d: [DATA]"). Throws Failure when that drive
  // can't be selected; runs onChange when the drive differs from the one shown.
  void SetDrive(const std::wstring& text);
  // The user's choice from the list: shown without a check, so that the Change handler meets an
  // unreachable drive itself (as the list of a real window does). Nothing when disabled.
  void UserSelect(const std::wstring& text);
  // Shows the drive that text begins with again without a check, enabled or not: the way back
  // from a change that could not be completed. Runs onChange when the drive differs.
  void ShowUnchecked(const std::wstring& text);
  // Drives to show, as Drive() spells them.
  std::vector<std::wstring> Entries() const;
  std::function<void()> onChange;

 private:
  void Loading() override;
  std::wstring Spell(const std::wstring& drive) const;
  forms::Folders& folders_;
  mutable std::wstring drive_;
  mutable bool labelled_ = true;  // false while drive_ is the bare drive of the load
};

// The folder list: its path has no trailing backslash but at a drive root ("C:\"). It shows the
// current folder from the first load of its form on; empty before.
class FolderList : public Control {
 public:
  FolderList(Form& owner, std::wstring name, Bounds bounds, forms::Folders& folders);
  const std::wstring& Path() const { return path_; }
  // Shows folder path. A bare drive ("d:") that is the drive of the folder shown leaves the list
  // as it is; another bare drive shows that drive's current folder. Throws Failure when the
  // folder or drive can't be reached; runs onChange when the path differs from the one shown.
  void SetPath(const std::wstring& path);
  // The user opens an entry (double-click): shows path as SetPath does. A folder that went away or
  // can't be read leaves the list as it is, with a beep. Nothing when disabled.
  void UserOpen(const std::wstring& path);
  struct Entry {
    std::wstring name;  // the drive root as "C:\", else the folder's name
    std::wstring path;  // full path
    int depth;          // 0 for the root
    bool open;          // the path shown and its ancestors
  };
  // The tree as the list shows it: the shown folder's ancestors from the root, then its subfolders.
  std::vector<Entry> Entries() const;
  std::function<void()> onChange;

 private:
  // The folder that SetPath(path) shows; throws Failure when it can't be reached.
  std::wstring Resolve(const std::wstring& path);
  void Show(const std::wstring& folder);
  void Loading() override;
  forms::Folders& folders_;
  std::wstring path_;
};

// A rectangle; its width is also handled in logical pixels (the bar of the progress window).
class Shape : public Control {
 public:
  Shape(Form& owner, std::wstring name, Bounds bounds);
  float WidthPixels() const { return static_cast<float>(bounds_.width) / kTwipsPerPixel; }
  void SetWidthPixels(float pixels);
  bool filled = false;  // opaque fill in fillColour, else a transparent interior
  Colour fillColour = Rgb(0, 0, 0);
  bool outlined = true;  // a one-pixel outline in outlineColour
  Colour outlineColour = kColourButtonText;
};

class Line : public Control {
 public:
  // From (x1, y1) to (x2, y2), twips.
  Line(Form& owner, std::wstring name, int x1, int y1, int x2, int y2, Colour colour);
  int x1, y1, x2, y2;
  Colour colour;
};

class Image : public Control {
 public:
  Image(Form& owner, std::wstring name, Bounds bounds);
  bool ShowsIcon() const { return showsIcon_; }
  // Takes the form's icon as its picture, at the icon's own size.
  void SetPictureFromIcon();

 private:
  bool showsIcon_ = false;
};

// Control arrays: like controls indexed from 0 that share one handler receiving the index.
// A form adds them front to back, which need not be their index order: the array keeps them in
// index order.
template <class C>
class ControlArray {
 public:
  template <class... Args>
  C& Add(Args&&... args) {
    auto item = std::make_unique<C>(std::forward<Args>(args)...);
    C& added = *item;
    auto at = std::upper_bound(items_.begin(), items_.end(), added.Index(),
                               [](int index, const std::unique_ptr<C>& other) { return index < other->Index(); });
    items_.insert(at, std::move(item));
    return added;
  }
  C& operator[](std::size_t index) { return *items_.at(index); }
  const C& operator[](std::size_t index) const { return *items_.at(index); }
  std::size_t size() const { return items_.size(); }

 private:
  std::vector<std::unique_ptr<C>> items_;
};

enum class Border {
  FixedSingle,  // a one-line border
  FixedDialog,  // a dialog frame
};

struct FormStyle {
  // The form's name ("Form3"); a real window's class is named after it, and tests find the
  // windows by it.
  std::wstring name = L"Form";
  std::wstring caption;
  int clientWidth = 0, clientHeight = 0;  // twips
  Border border = Border::FixedDialog;
  bool titleBar = true;       // false: no caption bar at all
  bool closeBox = true;       // the window menu and close box
  bool showInTaskbar = true;
  int designedLeft = 0, designedTop = 0;  // twips, replaced by centring
};

// A form's real window. Created from the model's state when the form is first shown, destroyed
// when it unloads.
class FormPeer {
 public:
  virtual ~FormPeer() = default;  // destroys the window
  virtual void Show() = 0;
  virtual void Changed(Control& control, Property property) = 0;
  virtual void Moved() = 0;  // the form's Left or Top changed
  // Outer size of the window, frame included, in twips.
  virtual float OuterWidth() = 0;
  virtual float OuterHeight() = 0;
};

class Form {
 public:
  Form(WindowSystem& system, FormStyle style);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  WindowSystem& System() const { return system_; }
  const FormStyle& Style() const { return style_; }
  bool Loaded() const { return loaded_; }
  bool Visible() const { return visible_; }

  // First touch: loads the form (no window yet) and runs Load, unless it is loaded.
  void Touch();
  // Shows the form, making its window first, and returns at once.
  void Show();
  // Shows the form; returns after it was unloaded.
  void ShowModal();
  // A close request: QueryUnload(cancel, reason), then, unless cancelled, the Unload event and the
  // destruction of the window. Returns whether the form was unloaded.
  bool Unload(int reason = kCloseByProgram);
  // The close box, the window menu's Close, Alt+F4: Unload(kCloseByUser), unless the form has no
  // close box, when only the program closes it. Returns whether the form was unloaded.
  bool UserClose();
  // The session is about to end (reason kCloseBySessionEnd or kCloseByAnotherProgram):
  // QueryUnload(cancel, reason). Returns whether the form lets it end; the form stays loaded.
  bool QuerySessionEnd(int reason);
  // The session ends after all: whatever the form must do before the process is gone.
  void SessionEnds() { SessionEnd(); }

  // Outer geometry, twips, frame included.
  float Left() const { return left_; }
  float Top() const { return top_; }
  float Width() const;
  float Height() const;
  void Move(float left, float top);

  // The controls, front to back in the order the form declares them.
  const std::vector<Control*>& Controls() const { return controls_; }
  Control* Focused() const { return focused_; }
  // Enter and Esc: press the default or the cancel button (an Esc is ignored while the cancel
  // button is disabled).
  void PressDefault();
  void PressCancel();
  // Files dragged onto the window and dropped, as the shell names them: runs onDropFiles.
  void UserDropFiles(const std::vector<std::wstring>& paths);
  std::function<void(const std::vector<std::wstring>&)> onDropFiles;

  FormPeer* Peer() const { return peer_.get(); }

 protected:
  virtual void Load() {}
  virtual void QueryUnload(bool& cancel, int reason) {
    (void)cancel;
    (void)reason;
  }
  virtual void OnUnload() {}
  virtual void SessionEnd() {}
  // For a window definition: the controls front to back, which is also their tab order. Takes
  // every control of the form once; called before the form loads.
  void Arrange(const std::vector<Control*>& order);
  // Left = S\2 - W\2 and Top = S\2 - H\2 - raise, each size rounded to whole twips and each half
  // dropping its remainder before the subtraction.
  void CentreOnScreen(int raise = 0);

 private:
  friend class Control;
  void Register(Control* control) { controls_.push_back(control); }
  void ControlChanged(Control& control, Property property);
  void FocusMoved(Control* control);
  // Presses the first button, front to back, that has the role.
  void PressFirst(const std::function<bool(const CommandButton&)>& role);

  WindowSystem& system_;
  FormStyle style_;
  std::vector<Control*> controls_;
  std::unique_ptr<FormPeer> peer_;
  Control* focused_ = nullptr;
  bool loaded_ = false;
  bool loading_ = false;
  bool visible_ = false;
  float left_, top_;
};

inline const std::wstring kAppTitle = L"MORVEN";

// Message box styles and answers: the Win32 numbers.
inline constexpr int kMbOk = 0;
inline constexpr int kMbYesNo = 4;
inline constexpr int kMbRetryCancel = 5;
inline constexpr int kMbIconHand = 16;
inline constexpr int kMbIconExclamation = 48;
inline constexpr int kMbIconAsterisk = 64;
inline constexpr int kMbDefButton2 = 256;
inline constexpr int kIdOk = 1, kIdCancel = 2, kIdRetry = 4, kIdYes = 6, kIdNo = 7;

struct Size {
  float width = 0, height = 0;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // Modal; returns the Win32 answer code.
  virtual int MessageBox(const std::wstring& text, int style, const std::wstring& title) = 0;
  // Processes pending repaints and input, then returns.
  virtual void Yield() = 0;
  // The clock that WaitUntil waits by.
  virtual std::chrono::steady_clock::time_point Now() = 0;
  // Processes events as they come until deadline, or until done holds after them.
  virtual void WaitUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done) = 0;
  // The short sound of a refused action.
  virtual void Beep() = 0;
  // Screen size in twips.
  virtual float ScreenWidth() = 0;
  virtual float ScreenHeight() = 0;
  // A window for form, or nullptr to run it headless.
  virtual std::unique_ptr<FormPeer> CreatePeer(Form& form) = 0;
  // The outer size, twips, of a form without a window (headless, or not shown yet): its client
  // area and the frame its style would give a window.
  virtual Size HeadlessOuterSize(const FormStyle& style) = 0;
  // Dispatches events until form is no longer loaded, or until Quit.
  virtual void RunModal(Form& form) = 0;
  // The process is about to end with the forms as they are: the loops that dispatch events stop
  // (RunModal returns with its form still loaded), and nothing more is shown.
  virtual void Quit() = 0;
  // Brings the program's uppermost shown window to the front, when it has one.
  virtual void BringToFront() = 0;
  // Asks the system to hold off a logoff or shutdown, giving reason, while work that must not be
  // cut off goes on; an empty reason lets it go ahead again.
  virtual void HoldSessionEnd(const std::wstring& reason) = 0;
  // Called while the program's window is in front and before it starts a program that opens a
  // window (Explorer on the output folder): the message boxes of the next seconds come up in
  // front of that window, with the keyboard, all the same.
  virtual void KeepInFront() = 0;
};

// A message box with the application title unless one is given.
inline int MsgBox(WindowSystem& system, const std::wstring& text, int style,
                  const std::wstring& title = kAppTitle) {
  return system.MessageBox(text, style, title);
}


}  // namespace morven::forms
