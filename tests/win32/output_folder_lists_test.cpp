// The drive list and the folder list of a real window, worked with the keyboard as a user does:
// the arrow keys and a letter choose, Enter opens the folder chosen, and Enter on the folder shown
// is the dialog's Enter.
#include "platform/win32/window_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/forms.h"
#include "platform/win32/form_window.h"
#include "platform/win32/win32_services.h"
#include "platform/win32/window_system.h"
#include "tests/win32/win32_test_support.h"

namespace morven::win32 {
namespace {

using forms::Bounds;

forms::FormStyle ListsStyle() {
  forms::FormStyle style;
  style.name = L"ListsTest";
  style.caption = L"Lists test";
  style.clientWidth = 4230;
  style.clientHeight = 3400;
  return style;
}

class ListsForm : public forms::Form {
 public:
  ListsForm(forms::WindowSystem& system, forms::Folders& folders)
      : forms::Form(system, ListsStyle()),
        Drv(*this, L"Drv", Bounds{180, 180, 2655, 300}, folders),
        Dir(*this, L"Dir", Bounds{180, 600, 3870, 1800}, folders),
        Ok(*this, L"Ok", -1, Bounds{1515, 2700, 1215, 345}, L"OK") {
    Ok.isDefault = true;
    Ok.onClick = [this] { ++okPresses; };
    Drv.onChange = [this] { drives.push_back(Drv.Drive()); };
    Dir.onChange = [this] { paths.push_back(Dir.Path()); };
  }
  forms::DriveList Drv;
  forms::FolderList Dir;
  forms::CommandButton Ok;
  int okPresses = 0;
  std::vector<std::wstring> drives, paths;

  HWND Of(const forms::Control& control) { return static_cast<FormWindow*>(Peer())->ControlHandle(control); }
};

class OutputFolderListsTest : public test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    previousAwareness_ = SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    for (const wchar_t* name : {L"alpha", L"beta", L"gamma"}) test::MakeFolder(At(name));
    form_ = std::make_unique<ListsForm>(system_, services_);
    form_->Touch();
    form_->Dir.SetPath(dir_);
    form_->Show();
    SetForegroundWindow(static_cast<FormWindow*>(form_->Peer())->Root());
    form_->Dir.SetFocus();
    system_.Yield();
    form_->paths.clear();
  }
  void TearDown() override {
    form_.reset();
    if (previousAwareness_ != nullptr) SetThreadDpiAwarenessContext(previousAwareness_);
    ScratchTest::TearDown();
  }
  void Key(HWND hwnd, WPARAM key) {
    PostMessageW(hwnd, WM_KEYDOWN, key, 1);
    PostMessageW(hwnd, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    system_.Yield();
  }
  void Char(HWND hwnd, wchar_t c) {
    PostMessageW(hwnd, WM_CHAR, c, 1);
    system_.Yield();
  }

  Win32Services services_;
  Win32WindowSystem system_{GetModuleHandleW(nullptr)};
  std::unique_ptr<ListsForm> form_;
  DPI_AWARENESS_CONTEXT previousAwareness_ = nullptr;
};

TEST_F(OutputFolderListsTest, ArrowsChooseAndEnterOpens) {
  ListsForm& form = *form_;
  HWND list = form.Of(form.Dir);
  ASSERT_EQ(GetFocus(), list);

  Key(list, VK_DOWN);  // from the folder shown to its first subfolder: chosen, not opened
  EXPECT_TRUE(form.paths.empty());
  Key(list, VK_DOWN);
  Key(list, VK_RETURN);
  EXPECT_EQ(form.paths, std::vector<std::wstring>{At(L"beta")});
  EXPECT_EQ(form.okPresses, 0);
  EXPECT_EQ(GetFocus(), list);

  // On the folder shown, Enter is the default button's.
  Key(list, VK_RETURN);
  EXPECT_EQ(form.okPresses, 1);
  EXPECT_EQ(form.Dir.Path(), At(L"beta"));

  // Up to the parent, row by row, and open it.
  Key(list, VK_UP);
  Key(list, VK_RETURN);
  EXPECT_EQ(form.Dir.Path(), dir_);
  EXPECT_EQ(form.okPresses, 1);
}

TEST_F(OutputFolderListsTest, ALetterChoosesTheFolderItBegins) {
  ListsForm& form = *form_;
  HWND list = form.Of(form.Dir);
  Char(list, L'g');
  EXPECT_TRUE(form.paths.empty());
  Key(list, VK_RETURN);
  EXPECT_EQ(form.paths, std::vector<std::wstring>{At(L"gamma")});
}

TEST_F(OutputFolderListsTest, TheDriveListTakesArrowsAndLetters) {
  ListsForm& form = *form_;
  HWND drives = form.Of(form.Drv);
  const auto count = SendMessageW(drives, CB_GETCOUNT, 0, 0);
  ASSERT_GE(count, 2) << "Wine has c: and z:";
  const std::wstring first = form.Drv.Drive();
  const wchar_t other = first[0] == L'c' ? L'z' : L'c';
  SetFocus(drives);
  system_.Yield();

  // A letter picks the drive on the closed list at once, as a choice from the open one does.
  Char(drives, other);
  ASSERT_EQ(form.drives.size(), 1u);
  EXPECT_EQ(form.drives[0].substr(0, 2), (std::wstring{other, L':'}));
  Char(drives, first[0]);
  EXPECT_EQ(form.Drv.Drive(), first);
  EXPECT_EQ(form.drives.size(), 2u);
  // The arrow keys on the closed list choose as well.
  Key(drives, first[0] == L'c' ? VK_DOWN : VK_UP);
  EXPECT_EQ(form.drives.size(), 3u);
  EXPECT_EQ(form.okPresses, 0);
}

}  // namespace
}  // namespace morven::win32
