// Hand-edited settings files that once steered outputs onto other files: suffixes with a path in
// them, a NUL or a stream, texts past the system's limits and a relative folder. Each is a broken
// file or an unusable folder: the user is told, the drop is ignored, nothing is written anywhere,
// and OK in the settings window saves a file that the next batch obeys.
#include <gtest/gtest.h>

#include <cctype>

#include "tests/e2e/dxf_files.h"
#include "tests/e2e/morven_fixture.h"
#include "tests/support/designed_messages.h"

namespace morven::e2e {
namespace {

const std::wstring& kWelcome = test::kWelcomeText;
const std::wstring& kUnusable = test::kFolderUnusableText;
const std::string kDefaultSuffix = "\x28\x8F\x43\x90\xB3\x29";  // (修正) in code page 932

struct Hostile {
  const char* what;
  std::string suffix;  // the suffix item's bytes
  std::string folder;  // the folder item's bytes; empty: the test's output folder
  bool relative;       // the folder message instead of the welcome
};

std::ostream& operator<<(std::ostream& out, const Hostile& c) { return out << c.what; }

class HostileSettingsTest : public MorvenTest, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileSettingsTest, TellsTheUserWritesNothingAndOkSavesAGoodFile) {
  const Hostile& c = GetParam();
  // Sources two folders down, so that two ".." stay inside the scratch folder where they can
  // be seen; B.DXF is the source's neighbour, which "\..\B" once replaced.
  const std::wstring top = Folder(L"top");
  const std::wstring mid = Folder(L"mid", top);
  const std::wstring src = Folder(L"src", mid);
  const std::wstring out = Folder(L"out");
  const DxfPair a = ModellerFile("A"), b = ModellerFile("B");
  const std::wstring model = Put(src, L"A.DXF", a.source);
  Put(src, L"B.DXF", b.source);
  const std::string folder = c.folder.empty() ? CodePage932(out) : c.folder;
  // Into the output folder, asking before overwriting, with the report.
  settings_ = "[MORVEN]\r\n2,0,1,0,1,0,\"" + c.suffix + "\",\"" + folder + "\"\r\n";
  WriteBytes(program_ + L"\\MORVEN.INI", settings_);
  // A file past 64 KiB is none at all: nothing of it is applied, and the window shows its design.
  const bool read = settings_.size() <= 64 * 1024;
  const std::wstring kept = c.folder.empty() && read ? out : program_;
  const std::string options = read ? "0,1,0,1,0" : "1,1,0,1,0";

  {
    auto child = Drop({model});
    MessageBoxView box = WaitForMessageBox(*child);
    ExpectBox(box, c.relative ? kUnusable + L"out" : kWelcome,
              MB_OK | (c.relative ? MB_ICONEXCLAMATION : MB_ICONASTERISK), L"MORVEN");
    Answer(box, IDOK);

    const HWND form = WaitForWindow(*child, L"MORVEN_Form1");
    HWND suffix = nullptr, shown = nullptr, ok = nullptr;
    for (const ChildControl& control : ChildControls(form)) {
      if (_wcsicmp(control.className.c_str(), L"Edit") == 0) ((control.style & ES_READONLY) ? shown : suffix) = control.hwnd;
      if (_wcsicmp(control.className.c_str(), L"Button") == 0 && TextOf(control.hwnd) == L"OK") ok = control.hwnd;
    }
    ASSERT_TRUE(suffix && shown && ok);
    EXPECT_EQ(TextOf(suffix), L"(修正)") << "a bad suffix is replaced by the default";
    // A good folder after a bad suffix is kept, a bad one gives way to the list's own folder, the
    // program's.
    if (read) {
      EXPECT_EQ(TextOf(shown), kept);
    } else {
      EXPECT_EQ(TextOf(shown), L"ｿｰｽﾌｫﾙﾀﾞ");
    }

    // Nothing was written, anywhere the suffix or folder could have led.
    ExpectFolderHolds(src, {});
    ExpectFolderHolds(mid, {});
    ExpectFolderHolds(top, {});
    ExpectFolderHolds(out, {});
    ExpectNoLeftovers();

    Click(ok);
    child->WaitForExit();
    settings_ = "[MORVEN]\r\n2," + options + ",\"" + kDefaultSuffix + "\",\"" + CodePage932(kept) + "\"\r\n";
    ExpectSameBytes(L"MORVEN.INI", settings_, ReadBytes(program_ + L"\\MORVEN.INI"));
  }
  if (kept != out) return;  // the folder list's own folder is the program's: no batch there

  // The saved file steers the next batch as designed.
  auto child = Drop({model});
  ExpectReportThenEnd(*child, L"1個のファイルを修正しました。");
  ExpectFolderHolds(out, {{L"A(修正).DXF", a.cut}});
  ExpectFolderHolds(src, {});
  ExpectFolderHolds(top, {});
  ExpectNoLeftovers();
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileSettingsTest,
    ::testing::Values(Hostile{"the neighbour", "\\..\\B", "", false}, Hostile{"the source", "\\..\\A", "", false},
                      Hostile{"two folders up", "\\..\\..\\ESCAPED", "", false},
                      Hostile{".DXF and a NUL", std::string(".DXF\0", 5), "", false},
                      Hostile{"a NUL inside", std::string("(\0)", 3), "", false},
                      Hostile{"a stream", ":stream", "", false},
                      Hostile{"a suffix of 100 MB", std::string(100 << 20, 'x'), "", false},
                      Hostile{"a folder of a million characters", kDefaultSuffix, "C:\\" + std::string(1000000, 'd'),
                              false},
                      Hostile{"a relative folder", kDefaultSuffix, "out", true}),
    [](const ::testing::TestParamInfo<Hostile>& info) {
      std::string name;
      for (const char* c = info.param.what; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

}  // namespace
}  // namespace morven::e2e
