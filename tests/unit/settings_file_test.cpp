// MORVEN.INI read into Form1's controls and written back, headless on the in-memory machine. The
// reader runs on a loaded Form1 whose start-up does nothing, so that each case sees the designed
// state plus exactly what the file applied.
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/paths.h"
#include "settings/form1.h"
#include "tests/support/form1_doubles.h"
#include "tests/support/memory_machine.h"
#include "tests/support/scripted_system.h"

namespace morven {
namespace {

using test::MemoryMachine;
using test::ScriptedSystem;

// Checks the settings reader and writer by the bytes of the file, the controls, the messages and
// the folder listing. Reading tests put down a file, load the form, read, and compare the outcome
// and the controls; writing tests arrange the controls, save, and compare the file. Later tests
// chain the two over several starts, because where a save goes depends on what the read before it
// found. The machine has to be arranged before the read, whose outcome comes from the files as
// they stand then. The last tests tie the save to unloading the form and to its exit code.
const std::wstring kIni = L"C:\\MORVEN\\MORVEN.INI";
const std::string kDefaultSuffix = "\x28\x8F\x43\x90\xB3\x29";  // (修正) in code page 932

using Controls = test::SettingsControls;
using M = MemoryMachine&;

// The expected controls wherever a file is refused before its first option. The options are the
// values of Chk1[0] to Chk1[4], in that order.
const Controls kDesigned = {{1, 1, 0, 1, 0}, L"(修正)", L"C:\\MORVEN"};

// Compares member by member, so that a failure shows which of the three is off. These are EXPECTs:
// the caller goes on after a mismatch.
void ExpectControls(const Controls& expected, const Controls& actual) {
  EXPECT_EQ(actual.options, expected.options);
  EXPECT_EQ(actual.suffix, expected.suffix);
  EXPECT_EQ(actual.folder, expected.folder);
}

// The order of the members matters: the form is built from references to the system and the
// machine, so they have to be constructed before it and outlive it.
struct Machine {
  MemoryMachine machine;
  ScriptedSystem system;
  Form1 form{system, machine};

  // Makes the one output folder most records name, and a drive d: that is not ready. The form is
  // not touched here, so that a test can still arrange the machine before it loads.
  Machine() {
    machine.AddFolder(L"C:\\OUT");
    machine.AddDrive(L"d:", false);
  }
  // Loads the form first, so that the file's values land on the designed state and are not
  // overwritten by a later load.
  SettingsRead ReadFile() {
    form.Touch();
    return ReadSettingsFile(form);
  }
};

// The eight items of a good file, each followed by its delimiter, with values that all differ
// from the designed ones.
const std::vector<std::string> kItems = {"[MORVEN]\r\n", "2,", "0,", "0,", "1,", "0,", "1,", "\"_s\",",
                                         "\"C:\\OUT\"\r\n"};

// Gives a file cut off behind its first count items: 1 leaves [MORVEN], 3 leaves the header, the
// version 2 and option 0. The count must not exceed the size of kItems, as the index is not
// checked.
std::string FirstItems(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += kItems[i];
  // The last item ends at the end of the file, not at its delimiter.
  while (!text.empty() && (text.back() == ',' || text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The options go in as given, so the caller writes all five with their commas; the 2 in front of
// them is the version. Nothing is escaped, which lets a case put a NUL, a comma or a wrong number
// into the record.
std::string Record(const std::string& options, const std::string& suffix, const std::string& folder) {
  return "[MORVEN]\r\n2," + options + ",\"" + suffix + "\",\"" + folder + "\"\r\n";
}

TEST(ReadSettingsFile, OutcomeAndWhatWasApplied) {
  // The values kItems holds. Each option is the opposite of its designed value, so an option the
  // reader skipped would show.
  const Controls good = {{0, 0, 1, 0, 1}, L"_s", L"C:\\OUT"};
  std::string junk;
  // Repeatable junk: 73 is odd, so each run of 256 steps passes through all 256 byte values, NUL,
  // quotes and line ends included.
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 73 + 11) & 0xFF);
  std::string manyItems = Record("0,0,1,0,1", "_s", "C:\\OUT");
  // Ten items to a line, 21,000 bytes in all, which keeps the file below the 64 KiB bound so that
  // only the number of items is tested.
  for (int i = 0; i < 10000; ++i) manyItems += i % 10 ? "9," : "9\r\n";
  // 3 + 120 + 1 + 120 + 1 + 40 = 285 characters, past the classic 260 of Windows, while each name
  // in it stays short enough for a file name.
  const std::wstring longFolder = L"C:\\" + std::wstring(120, L'a') + L"\\" + std::wstring(120, L'b') + L"\\" +
                                  std::wstring(40, L'c');
  // Narrowing character by character is right only because the folder is plain ASCII.
  const std::string longFolderBytes(longFolder.begin(), longFolder.end());
  const std::string utf8Suffix = "(\xE4\xBF\xAE\xE6\xAD\xA3)";  // (修正) in UTF-8
  // What code page 932 makes of those bytes: other characters, but no failure.
  const std::wstring misread = MemoryMachine().FromCodePage932(utf8Suffix);
  // Guards the case built on it: if code page 932 gave the right characters here, that case could
  // not tell the two encodings apart.
  ASSERT_NE(misread, L"(修正)");
  std::string wide251;
  // 251 characters in 502 bytes, to show that the limit on a suffix counts characters and not
  // bytes.
  for (int i = 0; i < 251; ++i) wide251 += "\x8F\x43";  // 修 in code page 932
  // A folder of exactly the longest length the rules allow, in names of 200.
  std::wstring limitFolder = L"C:";
  while (limitFolder.size() + 201 < kMaxFolderLength) limitFolder += L"\\" + std::wstring(200, L'f');
  // Fills up to the limit exactly. The size on the right is read before the append, and the loop
  // leaves room for the backslash and for a name of at most 200.
  limitFolder += L"\\" + std::wstring(kMaxFolderLength - limitFolder.size() - 1, L'g');
  // Stops the test if the sum is off, since both cases at the limit would then test some other
  // length.
  ASSERT_EQ(limitFolder.size(), kMaxFolderLength);

  struct Case {
    const char* what;
    std::function<void(MemoryMachine&)> setUp;  // puts down MORVEN.INI, or not
    SettingsReadOutcome outcome;
    // What the controls hold after the read, also when the outcome is FirstRun: items are applied
    // one at a time, so a file that breaks halfway has already changed the controls before the
    // break.
    Controls controls;
    std::wstring folderText;  // for FolderUnusable
  };
  // Captures the bytes by value, because the returned function runs long after this call has
  // ended.
  const auto file = [](std::string bytes) { return [bytes](M m) { m.AddFile(kIni, bytes); }; };
  const auto firstRun = SettingsReadOutcome::FirstRun;
  const auto applied = SettingsReadOutcome::Applied;
  const auto unusable = SettingsReadOutcome::FolderUnusable;
  // The cut-off rows show how far the reader got. After option 2 the controls are 0,0,1 from the
  // file and 1,0 as designed. An option 5 in third place stops the read with two options applied,
  // which gives 0,0,0,1,0. Applied needs the whole record and a folder that can be used.
  // FolderUnusable means a complete record whose folder is well formed but relative, gone, not
  // ready or empty: options and suffix stay applied, and the folder's text goes back to the
  // caller.
  const std::vector<Case> cases = {
      {"a good file", file(FirstItems(9)), applied, good, L""},
      {"missing", [](M) {}, firstRun, kDesigned, L""},
      {"empty", file(""), firstRun, kDesigned, L""},
      {"binary junk", file(junk), firstRun, kDesigned, L""},
      {"a folder named MORVEN.INI", [](M m) { m.AddFolder(kIni); }, firstRun, kDesigned, L""},
      {"locked by another program", [&](M m) { m.AddFile(kIni, FirstItems(9)); m.Lock(kIni); }, firstRun,
       kDesigned, L""},
      {"header in other case", file("[Morven]\r\n2,0,0,1,0,1,\"_s\",\"C:\\OUT\"\r\n"), firstRun, kDesigned, L""},
      {"header with more behind it", file("[MORVEN] \r\n2,0,0,1,0,1,\"_s\",\"C:\\OUT\"\r\n"), firstRun, kDesigned,
       L""},
      {"version 1", file("[MORVEN]\r\n1,0,0,1,0,1,\"_s\",\"C:\\OUT\"\r\n"), firstRun, kDesigned, L""},
      {"version 3", file("[MORVEN]\r\n3,0,0,1,0,1,\"_s\",\"C:\\OUT\"\r\n"), firstRun, kDesigned, L""},
      {"ends after the header", file(FirstItems(1)), firstRun, kDesigned, L""},
      {"ends after the version", file(FirstItems(2)), firstRun, kDesigned, L""},
      {"ends after option 0", file(FirstItems(3)), firstRun, {{0, 1, 0, 1, 0}, L"(修正)", L"C:\\MORVEN"}, L""},
      {"ends after option 2", file(FirstItems(5)), firstRun, {{0, 0, 1, 1, 0}, L"(修正)", L"C:\\MORVEN"}, L""},
      {"ends after option 4", file(FirstItems(7)), firstRun, {{0, 0, 1, 0, 1}, L"(修正)", L"C:\\MORVEN"}, L""},
      {"ends after the suffix", file(FirstItems(8)), firstRun, {{0, 0, 1, 0, 1}, L"_s", L"C:\\MORVEN"}, L""},
      {"an option 5", file(Record("0,0,5,0,1", "_s", "C:\\OUT")), firstRun,
       {{0, 0, 0, 1, 0}, L"(修正)", L"C:\\MORVEN"}, L""},
      {"an option -1", file(Record("-1,0,0,0,1", "_s", "C:\\OUT")), firstRun, kDesigned, L""},
      {"an option past 16 bits", file(Record("0,70000,0,0,1", "_s", "C:\\OUT")), firstRun,
       {{0, 1, 0, 1, 0}, L"(修正)", L"C:\\MORVEN"}, L""},
      {"an option 2 is grayed", file(Record("2,2,2,2,2", "_s", "C:\\OUT")), applied,
       {{2, 2, 2, 2, 2}, L"_s", L"C:\\OUT"}, L""},
      {"an empty suffix", file(Record("0,0,1,0,1", "", "C:\\OUT")), applied, {{0, 0, 1, 0, 1}, L"", L"C:\\OUT"},
       L""},
      {"a suffix longer than 16 is taken whole", file(Record("0,0,1,0,1", "_abcdefghijklmnopqrst", "C:\\OUT")),
       applied, {{0, 0, 1, 0, 1}, L"_abcdefghijklmnopqrst", L"C:\\OUT"}, L""},
      // A suffix the window refuses breaks the file: not applied, the folder after it is.
      {"a NUL in the suffix", file(Record("0,0,1,0,1", std::string("a\0b", 3), "C:\\OUT")), firstRun,
       {{0, 0, 1, 0, 1}, L"(修正)", L"C:\\OUT"}, L""},
      {"a backslash in the suffix", file(Record("0,0,1,0,1", "\\..\\B", "C:\\OUT")), firstRun,
       {{0, 0, 1, 0, 1}, L"(修正)", L"C:\\OUT"}, L""},
      {"a suffix of 251 is taken", file(Record("0,0,1,0,1", std::string(251, 's'), "C:\\OUT")), applied,
       {{0, 0, 1, 0, 1}, std::wstring(251, L's'), L"C:\\OUT"}, L""},
      {"a suffix of 251 double-byte characters is taken", file(Record("0,0,1,0,1", wide251, "C:\\OUT")), applied,
       {{0, 0, 1, 0, 1}, std::wstring(251, L'\u4FEE'), L"C:\\OUT"}, L""},
      {"a suffix of 252 breaks the file", file(Record("0,0,1,0,1", std::string(252, 's'), "C:\\OUT")), firstRun,
       {{0, 0, 1, 0, 1}, L"(修正)", L"C:\\OUT"}, L""},
      {"a relative folder, present, is unusable",
       [](M m) {
         // The folder exists below the program folder, so the case is decided by its being
         // relative and not by its being missing.
         m.AddFolder(L"C:\\MORVEN\\OUT");
         m.AddFile(kIni, Record("0,0,1,0,1", "_s", "OUT"));
       },
       unusable, {{0, 0, 1, 0, 1}, L"_s", L"C:\\MORVEN"}, L"OUT"},
      // A relative folder is unusable only while it keeps the name rules.
      {"a relative folder with a control character breaks the file", file(Record("0,0,1,0,1", "_s", "OUT\tA")),
       firstRun, {{0, 0, 1, 0, 1}, L"_s", L"C:\\MORVEN"}, L""},
      {"a folder relative to a drive is unusable", file(Record("0,0,1,0,1", "_s", "C:OUT")), unusable,
       {{0, 0, 1, 0, 1}, L"_s", L"C:\\MORVEN"}, L"C:OUT"},
      {"a folder at the length limit",
       [&](M m) {
         // Created first, because a missing folder would be unusable whatever its length.
         m.AddFolder(limitFolder);
         m.AddFile(kIni, Record("0,0,1,0,1", "_s", std::string(limitFolder.begin(), limitFolder.end())));
       },
       applied, {{0, 0, 1, 0, 1}, L"_s", limitFolder}, L""},
      {"a folder one past the length limit, present, breaks the file",
       [&](M m) {
         // Present as well: too long is a broken file, FirstRun, while a missing folder of allowed
         // length would be FolderUnusable.
         m.AddFolder(limitFolder + L"a");
         m.AddFile(kIni, Record("0,0,1,0,1", "_s", std::string(limitFolder.begin(), limitFolder.end()) + "a"));
       },
       firstRun, {{0, 0, 1, 0, 1}, L"_s", L"C:\\MORVEN"}, L""},
      {"a folder with a comma",
       [&](M m) {
         // Inside quotes a comma belongs to the item; a reader that split at each comma would end
         // the folder at C:\A.
         m.AddFolder(L"C:\\A,B");
         m.AddFile(kIni, Record("0,0,1,0,1", "_s", "C:\\A,B"));
       },
       applied, {{0, 0, 1, 0, 1}, L"_s", L"C:\\A,B"}, L""},
      {"a folder over 260 characters",
       [&](M m) {
         m.AddFolder(longFolder);
         m.AddFile(kIni, Record("0,0,1,0,1", "_s", longFolderBytes));
       },
       applied, {{0, 0, 1, 0, 1}, L"_s", longFolder}, L""},
      {"items spread over lines", file("[MORVEN]\r\n2\r\n0\n0\r1\r\n0,1\r\n\"_s\"\r\n\"C:\\OUT\""), applied, good,
       L""},
      {"10,000 items after the record are ignored", file(manyItems), applied, good, L""},
      {"a folder that is gone", file(Record("0,0,1,0,1", "_s", "C:\\GONE")), unusable,
       {{0, 0, 1, 0, 1}, L"_s", L"C:\\MORVEN"}, L"C:\\GONE"},
      {"a folder on a drive that is not ready", file(Record("0,0,1,0,1", "_s", "D:\\OUT")), unusable,
       {{0, 0, 1, 0, 1}, L"_s", L"C:\\MORVEN"}, L"D:\\OUT"},
      {"a folder over 260 characters that is gone", file(Record("0,0,1,0,1", "_s", longFolderBytes)), unusable,
       {{0, 0, 1, 0, 1}, L"_s", L"C:\\MORVEN"}, longFolder},
      {"an empty folder", file(Record("0,0,1,0,1", "_s", "")), unusable, {{0, 0, 1, 0, 1}, L"_s", L"C:\\MORVEN"},
       L""},
      // The quote runs to the end of the file and takes the line end with it: a control character
      // in the folder breaks the file.
      {"an unclosed quote", file("[MORVEN]\r\n2,0,0,1,0,1,\"_s\",\"C:\\OUT\r\n"), firstRun,
       {{0, 0, 1, 0, 1}, L"_s", L"C:\\MORVEN"}, L""},
      {"UTF-8 behind a byte-order mark",
       [&](M m) {
         // Code page 932 has no é, so this folder can be stored only in the UTF-8 form, and it has
         // to exist for the record to be applied.
         m.AddFolder(L"C:\\Users\\José\\out");
         m.AddFile(kIni, "\xEF\xBB\xBF" + Record("0,0,1,0,1", "_\xC3\xA9" + utf8Suffix, "C:\\Users\\Jos\xC3\xA9\\out"));
       },
       applied, {{0, 0, 1, 0, 1}, L"_é(修正)", L"C:\\Users\\José\\out"}, L""},
      {"a byte-order mark before a wrong header", file("\xEF\xBB\xBF[MORVEN]x\r\n2,0,0,1,0,1,\"_s\",\"C:\\OUT\"\r\n"),
       firstRun, kDesigned, L""},
      {"UTF-8 without the mark is read as code page 932", file(Record("0,0,1,0,1", utf8Suffix, "C:\\OUT")), applied,
       {{0, 0, 1, 0, 1}, misread, L"C:\\OUT"}, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new machine and form for each case, so that no control keeps a value from the case before.
    Machine m;
    c.setUp(m.machine);
    const SettingsRead read = m.ReadFile();
    EXPECT_EQ(read.outcome, c.outcome);
    // Empty for each outcome but FolderUnusable, and for that one too when the file's folder is
    // empty, so a caller has to go by the outcome and not by this text.
    EXPECT_EQ(read.folder, c.folderText);
    ExpectControls(c.controls, test::ReadControls(m.form));
    EXPECT_EQ(m.machine.OpenFiles(), 0) << "the settings file is left open";
    // The reader shows nothing itself, even for an unusable folder; it only reports.
    EXPECT_TRUE(m.system.Messages().empty());
  }
}

// However long a file would go on, it is read no further than 64 KiB, and past that it is no
// settings file: a device reading as endless zeros, or a good record with endless junk behind it.
TEST(ReadSettingsFile, ReadsNoFurtherThan64KiB) {
  constexpr std::size_t kBound = 64 * 1024;
  // The line end closes the folder item, so that what is put behind it is a further item and not a
  // part of the folder.
  const std::string good = FirstItems(9) + "\r\n";
  // Pads to exactly size bytes. The size must not be below that of the good record, or the
  // unsigned subtraction wraps.
  const auto padded = [&](std::size_t size) { return good + std::string(size - good.size(), 'x'); };
  // The file claims 2^62 bytes and makes them up as they are asked for, so a reader without a
  // bound would never come to the end. The head is held by value, since the callback is used after
  // this function has returned.
  const auto endless = [&](M m, std::string head) {
    m.AddGeneratedFile(kIni, std::uint64_t{1} << 62, [head](std::uint64_t offset, char* buffer, std::size_t count) {
      // Offsets are those of the whole file: bytes inside the head come from it and all later ones
      // are NUL, however the reader divides its reads.
      for (std::size_t i = 0; i < count; ++i) buffer[i] = offset + i < head.size() ? head[offset + i] : '\0';
    });
  };
  // The first two cases differ by one byte: 65,536 is still read and 65,537 is refused, although
  // the record in front is good in both. The size is therefore judged before any value is applied.
  struct Case {
    const char* what;
    std::function<void(M)> setUp;
    SettingsReadOutcome outcome;
  };
  const std::vector<Case> cases = {
      {"a good file of exactly 64 KiB", [&](M m) { m.AddFile(kIni, padded(kBound)); }, SettingsReadOutcome::Applied},
      {"a good file one byte longer", [&](M m) { m.AddFile(kIni, padded(kBound + 1)); }, SettingsReadOutcome::FirstRun},
      {"endless zeros", [&](M m) { endless(m, ""); }, SettingsReadOutcome::FirstRun},
      {"a good record, then endless zeros", [&](M m) { endless(m, good); }, SettingsReadOutcome::FirstRun},
      {"4 GiB of zeros", [&](M m) { m.AddGeneratedFile(kIni, std::uint64_t{4} << 30, [](std::uint64_t, char* b, std::size_t n) { std::fill_n(b, n, '\0'); }); },
       SettingsReadOutcome::FirstRun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    c.setUp(m.machine);
    EXPECT_EQ(m.ReadFile().outcome, c.outcome);
    // Nothing of a file that is refused reaches the controls.
    if (c.outcome == SettingsReadOutcome::FirstRun) ExpectControls(kDesigned, test::ReadControls(m.form));
    // A file refused for its length has to be closed like any other.
    EXPECT_EQ(m.machine.OpenFiles(), 0);
  }
}

TEST(ReadSettingsFile, ValuesGoThroughTheControlsSetters) {
  Machine m;
  // Option 0 is the only option that differs from the designed 1,1,0,1,0, and the suffix is the
  // designed one.
  m.machine.AddFile(kIni, Record("0,1,0,1,0", kDefaultSuffix, "C:\\OUT"));
  m.form.Touch();
  // The flag must be clear after loading; otherwise finding it set after the read would prove
  // nothing.
  ASSERT_FALSE(m.form.SettingsChanged);
  EXPECT_EQ(ReadSettingsFile(m.form).outcome, SettingsReadOutcome::Applied);
  // Chk1(0) changed (its Click ran) and the folder list's Change put the path into T1.
  EXPECT_TRUE(m.form.SettingsChanged);
  EXPECT_EQ(m.form.T1.Text(), L"C:\\OUT");
}

TEST(SettingsFilePath, TheProgramFolderLosesOneTrailingBackslash) {
  EXPECT_EQ(SettingsFilePath(L"C:\\TOOLS"), L"C:\\TOOLS\\MORVEN.INI");
  EXPECT_EQ(SettingsFilePath(L"C:\\"), L"C:\\MORVEN.INI");
  EXPECT_EQ(SettingsFilePath(L"\\\\server\\share\\MORVEN\\"), L"\\\\server\\share\\MORVEN\\MORVEN.INI");
}

// ---- writing ----

TEST(WriteSettingsFile, BytesAsTheControlsHoldThem) {
  // The case is arranged on a loaded form; path is where the file must turn up for that program
  // folder, and bytes is its whole content.
  struct Case {
    const char* what;
    std::wstring programFolder;
    std::function<void(Form1&)> arrange;
    std::wstring path;
    std::string bytes;
  };
  // In the first case 2,1,1,0,1,0 is the version followed by the five options. One character that
  // code page 932 lacks switches the whole file to UTF-8 with a byte-order mark: with José in the
  // folder, the suffix is written as UTF-8 too, though the code page could hold it.
  const std::vector<Case> cases = {
      {"the designed values", L"C:\\MORVEN", [](Form1& f) { f.Dir1.SetPath(L"C:\\OUT"); }, kIni,
       "[MORVEN]\r\n2,1,1,0,1,0,\"" + kDefaultSuffix + "\",\"C:\\OUT\"\r\n"},
      {"grayed options are written as 2", L"C:\\MORVEN",
       [](Form1& f) {
         // Options 0 and 3 become 2, so the line reads 2,2,1,0,2,0, where the first 2 is the
         // version.
         f.Chk1[0].SetValue(2);
         f.Chk1[3].SetValue(2);
       },
       kIni, "[MORVEN]\r\n2,2,1,0,2,0,\"" + kDefaultSuffix + "\",\"C:\\MORVEN\"\r\n"},
      {"cleared options and an empty suffix", L"C:\\MORVEN",
       [](Form1& f) {
         for (std::size_t i = 0; i < 5; ++i) f.Chk1[i].SetValue(0);
         f.T2.SetText(L"");
       },
       kIni, "[MORVEN]\r\n2,0,0,0,0,0,\"\",\"C:\\MORVEN\"\r\n"},
      {"a drive-root program folder", L"C:\\", [](Form1& f) { f.Dir1.SetPath(L"C:\\"); }, L"C:\\MORVEN.INI",
       "[MORVEN]\r\n2,1,1,0,1,0,\"" + kDefaultSuffix + "\",\"C:\\\"\r\n"},
      {"a folder with a comma", L"C:\\MORVEN", [](Form1& f) { f.Dir1.SetPath(L"C:\\A,B"); }, kIni,
       "[MORVEN]\r\n2,1,1,0,1,0,\"" + kDefaultSuffix + "\",\"C:\\A,B\"\r\n"},
      {"a folder code page 932 can't hold: UTF-8", L"C:\\MORVEN",
       [](Form1& f) { f.Dir1.SetPath(L"C:\\Users\\José\\out"); }, kIni,
       "\xEF\xBB\xBF[MORVEN]\r\n2,1,1,0,1,0,\"(\xE4\xBF\xAE\xE6\xAD\xA3)\",\"C:\\Users\\Jos\xC3\xA9\\out\"\r\n"},
      // The wave dash has no place in code page 932 (its look-alike is the full-width tilde).
      {"a suffix code page 932 can't hold: UTF-8", L"C:\\MORVEN", [](Form1& f) { f.T2.SetText(L"\u301C1"); },
       kIni, "\xEF\xBB\xBF[MORVEN]\r\n2,1,1,0,1,0,\"\xE3\x80\x9C" "1\",\"C:\\MORVEN\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    // The folders are there for each case, since the record has to name one that exists to be
    // applied when it is read back.
    m.machine.AddFolder(L"C:\\A,B");
    m.machine.AddFolder(L"C:\\Users\\José\\out");
    m.machine.SetProgramFolder(c.programFolder);
    m.form.Touch();
    c.arrange(m.form);
    // Taken after arranging and just before the save, so that any difference comes from the save
    // alone.
    const std::vector<std::wstring> before = m.machine.List();

    WriteSettingsFile(m.form);

    EXPECT_TRUE(m.system.Messages().empty());
    EXPECT_EQ(m.machine.Contents(c.path), c.bytes);
    // Nothing else is left in the program folder.
    std::vector<std::wstring> after = m.machine.List();
    // With the settings file taken out, the two lists must match. A temporary file left behind
    // would show up here.
    std::erase(after, c.path);
    EXPECT_EQ(after, before);

    // And it reads back as it was written.
    const Controls written = test::ReadControls(m.form);
    // A second machine and a form at its designed values, so that everything found in the controls
    // afterwards came out of the file's bytes.
    Machine next;
    next.machine.AddFolder(L"C:\\A,B");
    next.machine.AddFolder(L"C:\\Users\\José\\out");
    next.machine.SetProgramFolder(c.programFolder);
    // The expected bytes stand in for the written ones; the comparison above has shown them equal.
    next.machine.AddFile(c.path, c.bytes);
    EXPECT_EQ(next.ReadFile().outcome, SettingsReadOutcome::Applied);
    ExpectControls(written, test::ReadControls(next.form));
  }
}

TEST(WriteSettingsFile, AFailedSaveLeavesTheOldFileWholeAndSaysWhere) {
  // Its suffix differs from the _new typed below, so the old and the new content can't be
  // confused.
  const std::string old = Record("0,0,1,0,1", "_old", "C:\\OUT");
  struct Case {
    const char* what;
    std::function<void(MemoryMachine&)> fault;
    std::wstring path;  // in the message
  };
  // The full disk strikes after 20 bytes. The header line alone takes 10 and the record is longer
  // than 20, so the write breaks in the middle; a writer that went straight into MORVEN.INI would
  // have destroyed the old settings.
  const std::vector<Case> cases = {
      {"read-only settings file", [](MemoryMachine& m) { m.SetAttributes(kIni, core::kAttrReadOnly); }, kIni},
      {"locked settings file", [](MemoryMachine& m) { m.Lock(kIni); }, kIni},
      // The new file beside it failed, but the user knows MORVEN.INI alone.
      {"disk full halfway", [](MemoryMachine& m) { m.FailWritesAfter(L"", 20); }, kIni},
      {"program folder gone", [](MemoryMachine& m) { m.SetProgramFolder(L"C:\\GONE"); },
       L"C:\\GONE\\MORVEN.INI"},
      {"program drive not ready",
       [](MemoryMachine& m) {
         m.AddFile(L"D:\\TOOLS\\MORVEN.INI", "");
         m.SetProgramFolder(L"D:\\TOOLS");
       },
       L"D:\\TOOLS\\MORVEN.INI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    // Put down in C:\MORVEN for each case, also where the program folder then moves elsewhere, so
    // that the check for the old content holds for all of them.
    m.machine.AddFile(kIni, old);
    m.form.Touch();
    m.form.T2.SetText(L"_new");
    // Comes after loading and editing, so that the fault meets the save only.
    c.fault(m.machine);
    // Listed after the fault, because one case adds a file of its own.
    const std::vector<std::wstring> before = m.machine.List();
    // The answer has to be ready beforehand, as the message is shown during the save.
    m.system.Answer(forms::kIdOk);

    WriteSettingsFile(m.form);

    // An ASSERT, because the next lines index the first message.
    ASSERT_EQ(m.system.Messages().size(), 1u);
    EXPECT_EQ(m.system.Messages()[0].text, L"設定ファイルの作成に失敗しました。\r\n" + c.path);
    EXPECT_EQ(m.system.Messages()[0].style, 48);
    EXPECT_EQ(m.system.Messages()[0].title, L"MORVEN");
    // The old settings survive byte for byte: a failed save may lose the new values but not the
    // saved ones.
    EXPECT_EQ(m.machine.Contents(kIni), old);
    EXPECT_EQ(m.machine.List(), before) << "a half-written file was left behind";
    EXPECT_EQ(m.machine.OpenFiles(), 0);
  }
}

// ---- where the settings are kept ----

const std::wstring kAppData = L"C:\\Users\\u\\AppData\\Roaming";
// The user's settings lie in a MORVEN folder of their own below APPDATA.
const std::wstring kUserIni = kAppData + L"\\MORVEN\\MORVEN.INI";

// One start after another on one machine whose program folder the user may not write: each reads
// what the last one saved, and saves as the user leaves the window with OK.
struct Starts {
  // The only thing that lasts from one start to the next besides the collected messages; each
  // start gets a new form.
  MemoryMachine machine;
  std::vector<std::wstring> messages;

  Starts() {
    machine.AddFolder(L"C:\\OUT");
    machine.AddFolder(L"C:\\OTHER");
    machine.AddFolder(kAppData);
    // The trailing backslash is deliberate input: the path made from it must still come out as
    // kUserIni, with a single one. The MORVEN folder below it does not exist yet, so a save there
    // has to make it.
    machine.SetEnvironment(L"APPDATA", kAppData + L"\\");
  }
  // Reads, then saves with the folder list on folder; the outcome of the read.
  SettingsReadOutcome Start(const std::wstring& folder, bool* saved = nullptr) {
    ScriptedSystem system;
    // Answers OK to each message, so a test need not know in advance how many a start shows.
    system.answerer = [](const test::ShownMessage&) { return forms::kIdOk; };
    Form1 form(system, machine);
    form.Touch();
    // The read has to come before the save on the same form, as the place of the save may depend
    // on what the read found.
    const SettingsReadOutcome outcome = ReadSettingsFile(form).outcome;
    form.Dir1.SetPath(folder);
    const bool done = WriteSettingsFile(form);
    if (saved != nullptr) *saved = done;
    for (const auto& shown : system.Messages()) messages.push_back(shown.text);
    return outcome;
  }
};

TEST(SettingsHome, ACopyThatCantWriteBesideItselfKeepsItsSettingsInTheUsersFolder) {
  Starts s;
  // Creation in the program folder is refused, which sends the save on to the user's folder.
  s.machine.DenyCreationIn(L"C:\\MORVEN");
  bool saved = false;
  EXPECT_EQ(s.Start(L"C:\\OUT", &saved), SettingsReadOutcome::FirstRun);
  EXPECT_TRUE(saved);
  EXPECT_FALSE(s.machine.Exists(kIni));
  // The designed options and suffix with the folder chosen in this start.
  EXPECT_EQ(s.machine.Contents(kUserIni), Record("1,1,0,1,0", kDefaultSuffix, "C:\\OUT"));
  // The next start applies it, and saves there again.
  EXPECT_EQ(s.Start(L"C:\\OTHER"), SettingsReadOutcome::Applied);
  // The record is replaced in the same place, and no longer names C:\OUT.
  EXPECT_EQ(s.machine.Contents(kUserIni), Record("1,1,0,1,0", kDefaultSuffix, "C:\\OTHER"));
  // A third start reads what the second one saved, so saving over an existing user file is covered
  // too.
  EXPECT_EQ(s.Start(L"C:\\OTHER"), SettingsReadOutcome::Applied);
  EXPECT_TRUE(s.messages.empty());
  // Only the settings file and its folder were made.
  std::vector<std::wstring> made = s.machine.List();
  // No temporary file of the save may stay in either folder, after three saves that each tried or
  // used them.
  EXPECT_EQ(std::count_if(made.begin(), made.end(), [](const std::wstring& p) { return p.find(L"~morven") != std::wstring::npos; }), 0);
}

TEST(SettingsHome, WhereEachStartReadsAndSaves) {
  // The two records differ in the suffix alone, so the suffix in the window tells which file was
  // read.
  const std::string beside = Record("0,0,1,0,1", "_b", "C:\\OUT");
  const std::string user = Record("0,0,1,0,1", "_u", "C:\\OUT");
  struct Case {
    const char* what;
    std::function<void(MemoryMachine&)> setUp;
    SettingsReadOutcome outcome;
    std::wstring suffix;  // as read
    // nullopt means that no such file may exist after the save, which is stricter than leaving its
    // content unchecked.
    std::optional<std::string> besideAfter, userAfter;
    std::wstring message;  // of the save, empty when it succeeded
  };
  // The options and the suffix as they were read, with the folder the test picks before saving.
  const auto saved = [](const std::string& suffix) { return Record("0,0,1,0,1", suffix, "C:\\OTHER"); };
  // When both places fail, both paths are named, the program's first. The last line about the
  // folder appears only where creation was denied, not for a read-only file or a full disk.
  const std::wstring bothFailed = L"設定ファイルの作成に失敗しました。\r\n" + kIni + L"\r\n" + kUserIni +
                                  L"\r\n\r\nフォルダに書き込めません。";
  // The program folder refuses, and APPDATA is appData.
  const auto deniedWith = [](std::wstring appData) {
    return [appData](M m) {
      m.SetEnvironment(L"APPDATA", appData);
      m.DenyCreationIn(L"C:\\MORVEN");
    };
  };
  const std::wstring besideDenied = L"設定ファイルの作成に失敗しました。\r\n" + kIni + L"\r\n\r\nフォルダに書き込めません。";
  // Reading tries the file beside the program first and goes on to the user's when that one is
  // missing or broken. Saving falls back to the user's folder when the program's refuses, with two
  // exceptions. A good file beside the program would be read first again and hide the copy, so the
  // save fails with a message instead. A full disk is reported and not worked around.
  const std::vector<Case> cases = {
      {"a portable copy: beside the program first",
       [&](M m) {
         m.AddFile(kIni, beside);
         // Both files are present; the user's one must be neither read nor changed.
         m.AddFile(kUserIni, user);
       },
       SettingsReadOutcome::Applied, L"_b", saved("_b"), user, L""},
      {"beside the program, its folder writable: the user's folder is never made", [&](M) {},
       SettingsReadOutcome::FirstRun, L"(修正)", Record("1,1,0,1,0", kDefaultSuffix, "C:\\OTHER"), std::nullopt, L""},
      {"only in the user's folder", [&](M m) { m.AddFile(kUserIni, user); }, SettingsReadOutcome::Applied, L"_u",
       std::nullopt, saved("_u"), L""},
      {"a broken file beside the program in a folder the user can't write: the user's one is read",
       [&](M m) {
         m.AddFile(kIni, "[MORVEN]\r\n2,0");
         m.DenyCreationIn(L"C:\\MORVEN");
         m.AddFile(kUserIni, user);
       },
       SettingsReadOutcome::Applied, L"_u", "[MORVEN]\r\n2,0", saved("_u"), L""},
      {"an unusable folder beside the program, read-only: saved in the user's folder",
       [&](M m) {
         // C:\GONE does not exist, so the record is well formed but unusable, and in this state
         // the save may go to the user's folder.
         m.AddFile(kIni, Record("0,0,1,0,1", "_b", "C:\\GONE"), core::kAttrReadOnly);
       },
       SettingsReadOutcome::FolderUnusable, L"_b", Record("0,0,1,0,1", "_b", "C:\\GONE"), saved("_b"), L""},
      {"a good file beside the program, read-only: a copy in the user's folder would hide behind it",
       [&](M m) { m.AddFile(kIni, beside, core::kAttrReadOnly); }, SettingsReadOutcome::Applied, L"_b", beside,
       std::nullopt, L"設定ファイルの作成に失敗しました。\r\n" + kIni},
      {"a good file beside the program in a folder the user can't write: the folder is said to refuse",
       [&](M m) {
         m.AddFile(kIni, beside);
         m.DenyCreationIn(L"C:\\MORVEN");
       },
       SettingsReadOutcome::Applied, L"_b", beside, std::nullopt, besideDenied},
      {"folders named MORVEN.INI in both places",
       [&](M m) {
         m.AddFolder(kIni);
         m.AddFolder(kUserIni);
       },
       SettingsReadOutcome::FirstRun, L"(修正)", std::nullopt, std::nullopt,
       L"設定ファイルの作成に失敗しました。\r\n" + kIni + L"\r\n" + kUserIni},
      {"neither folder can be written",
       [&](M m) {
         m.DenyCreationIn(L"C:\\MORVEN");
         m.DenyCreationIn(kAppData);
       },
       SettingsReadOutcome::FirstRun, L"(修正)", std::nullopt, std::nullopt, bothFailed},
      {"a full disk beside the program is no reason to move", [&](M m) { m.FailWritesAfter(L"", 10); },
       SettingsReadOutcome::FirstRun, L"(修正)", std::nullopt, std::nullopt,
       L"設定ファイルの作成に失敗しました。\r\n" + kIni},
      {"no APPDATA: beside the program alone", deniedWith(L""), SettingsReadOutcome::FirstRun, L"(修正)",
       std::nullopt, std::nullopt, besideDenied},
      {"a relative APPDATA is none", deniedWith(L"Roaming"), SettingsReadOutcome::FirstRun, L"(修正)", std::nullopt,
       std::nullopt, besideDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Starts s;
    // Runs after the constructor of Starts, so a case can replace APPDATA or deny its folder.
    c.setUp(s.machine);
    ScriptedSystem system;
    system.answerer = [](const test::ShownMessage&) { return forms::kIdOk; };
    Form1 form(system, s.machine);
    form.Touch();
    EXPECT_EQ(ReadSettingsFile(form).outcome, c.outcome);
    EXPECT_EQ(form.T2.Text(), c.suffix);
    // Differs from the C:\OUT in both records, so a saved file can be told from an untouched one.
    form.Dir1.SetPath(L"C:\\OTHER");
    // The result and the message go together: true means saved and silent, false means exactly one
    // message.
    EXPECT_EQ(WriteSettingsFile(form), c.message.empty());
    if (c.message.empty()) {
      EXPECT_TRUE(system.Messages().empty());
    } else {
      ASSERT_EQ(system.Messages().size(), 1u);
      EXPECT_EQ(system.Messages()[0].text, c.message);
    }
    // A folder of that name exists as well but is no settings file, which the case with two
    // folders named MORVEN.INI depends on.
    const auto isFile = [&](const std::wstring& path) { return s.machine.Exists(path) && !s.machine.IsFolder(path); };
    EXPECT_EQ(isFile(kIni), c.besideAfter.has_value());
    if (c.besideAfter) {
      EXPECT_EQ(s.machine.Contents(kIni), *c.besideAfter);
    }
    EXPECT_EQ(isFile(kUserIni), c.userAfter.has_value());
    if (c.userAfter) {
      EXPECT_EQ(s.machine.Contents(kUserIni), *c.userAfter);
    }
    EXPECT_EQ(s.machine.OpenFiles(), 0);
  }
}

TEST(Unload, WritesOnlyWhenSomethingChangedAndEndsDone) {
  const std::string old = Record("1,1,0,1,0", "_old", "C:\\MORVEN");
  for (bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed" : "unchanged");
    Machine m;
    m.machine.AddFile(kIni, old);
    m.form.Touch();
    m.form.T2.SetText(L"_new");
    // Set after the text, so that the case decides the flag whatever the edit did to it.
    m.form.SettingsChanged = changed;

    EXPECT_TRUE(m.form.Unload(forms::kCloseByProgram));

    EXPECT_EQ(m.form.Outcome(), ExitCode::Done);
    // With the flag clear, the edited suffix is dropped and the file stays as it was; with it set,
    // the record holds _new with the designed options.
    EXPECT_EQ(m.machine.Contents(kIni), changed ? Record("1,1,0,1,0", "_new", "C:\\MORVEN") : old);
  }
}

TEST(Unload, AFailedSaveStillUnloadsAndEndsFailed) {
  Machine m;
  // The content needn't be a record, because this test never reads the file; it only has to be
  // found unchanged.
  m.machine.AddFile(kIni, "kept", core::kAttrReadOnly);
  m.form.Touch();
  m.form.SettingsChanged = true;
  m.system.Answer(forms::kIdOk);
  // The window closes even though nothing was saved, so a file that can't be written doesn't keep
  // the user in the program. The loss shows in the message and in the exit code.
  EXPECT_TRUE(m.form.Unload(forms::kCloseByProgram));
  EXPECT_EQ(m.form.Outcome(), ExitCode::Failed);
  EXPECT_EQ(m.system.Messages().size(), 1u);
  EXPECT_EQ(m.machine.Contents(kIni), "kept");
}

}  // namespace
}  // namespace morven
