// The path rules, one table per rule.
#include "core/paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/failure.h"

namespace morven {
namespace {

// Runs the path helpers over tables of literal inputs and expected results, with no file system
// behind them. Splitting and trimming come first, then drive letters and the command line, then
// the rules for a file name and for an output folder, the joining of the two, and last the case
// folding that decides whether two paths are one file. Row serves the helpers that turn one string
// into another; tests with another kind of result declare a local row. The row checks are EXPECTs,
// so a run goes on past a bad row, and PrintToString shows its input with control characters
// escaped.
struct Row {
  std::wstring in, out;
};

TEST(Paths, TrimTrailingBackslashRemovesOneBackslashAtTheEnd) {
  const Row rows[] = {
      {L"C:\\", L"C:"},
      {L"C:\\DATA", L"C:\\DATA"},
      {L"C:\\DATA\\\\", L"C:\\DATA\\"},
      {L"C:\\DATA/", L"C:\\DATA/"},  // the name says it: a slash stays
      {L"\\", L""},
      {L"", L""},
  };
  for (const Row& row : rows) EXPECT_EQ(TrimTrailingBackslash(row.in), row.out) << testing::PrintToString(row.in);
}

TEST(Paths, FolderFormKeepsABackslashOnlyAtADriveRoot) {
  const Row rows[] = {
      {L"C:\\MORVEN", L"C:\\MORVEN"},
      {L"C:\\MORVEN\\", L"C:\\MORVEN"},
      {L"C:\\MORVEN\\\\", L"C:\\MORVEN"},
      {L"C:\\MORVEN/", L"C:\\MORVEN"},
      {L"C:\\", L"C:\\"},
      {L"C:/", L"C:\\"},
      {L"C:\\\\", L"C:\\"},
      {L"c:", L"c:\\"},
      {L"\\\\server\\share\\", L"\\\\server\\share"},
      {L"\\", L"\\"},
      {L"", L""},
  };
  for (const Row& row : rows) EXPECT_EQ(FolderForm(row.in), row.out) << testing::PrintToString(row.in);
}

TEST(Paths, TheFolderInFrontOfAPathEndsBeforeItsLastSeparator) {
  // An empty folder and no folder are different answers. \A.DXF has its separator at index 0, so
  // the text before it is empty; A.DXF has no separator, so the result is nullopt. The folder of
  // C:\A.DXF is C: without its backslash, which a caller must put back to name the root.
  const struct {
    std::wstring path;
    std::optional<std::wstring> folder;
  } rows[] = {
      {L"C:\\DATA\\A.DXF", L"C:\\DATA"},
      {L"C:\\A.DXF", L"C:"},
      {L"Z:/data/MODEL.DXF", L"Z:/data"},
      {L"C:\\DATA/A.DXF", L"C:\\DATA"},
      {L"\\A.DXF", L""},
      {L"C:\\DATA\\", L"C:\\DATA"},
      {L"A.DXF", std::nullopt},
      {L"C:A.DXF", std::nullopt},  // drive-relative: no separator to split at
      {L"", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(FolderInFront(row.path), row.folder) << testing::PrintToString(row.path);
}

TEST(Paths, ANameStartsAfterTheLastSeparatorOrADrive) {
  // The start is an index into the path. In C:\DATA\A.DXF the last separator is at 7, so the name
  // starts at 8; in C:A.DXF the colon at 1 ends the drive, so it starts at 2. It never passes the
  // end of these texts, even the empty one.
  const struct {
    std::wstring path;
    std::size_t start;
  } rows[] = {
      {L"C:\\DATA\\A.DXF", 8}, {L"C:/DATA/A.DXF", 8}, {L"C:A.DXF", 2}, {L"A.DXF", 0},
      {L"\\A.DXF", 1},         {L"", 0},              {L"1:A.DXF", 0},  // not a drive letter
  };
  for (const auto& row : rows) EXPECT_EQ(NameStart(row.path), row.start) << testing::PrintToString(row.path);
}

TEST(Paths, DriveLettersAndTheDriveATextBeginsWith) {
  // The last row holds a full-width d, a letter by Unicode's reckoning but no drive, so the test
  // for a drive letter must compare against A to Z and a to z and not ask a general letter
  // function.
  const struct {
    std::wstring text, drive;
  } rows[] = {
      {L"A:", L"A:"}, {L"Z:\\DATA", L"Z:"}, {L"a:", L"a:"}, {L"z: [NET]", L"z:"}, {L"d:A.DXF", L"d:"},
      // The neighbours of the letters in ASCII, and a colon with no letter before it.
      {L"@:", L""}, {L"[:", L""}, {L"`:", L""}, {L"{:", L""}, {L":", L""}, {L":\\DATA", L""},
      {L"1:", L""}, {L"\\\\server\\share", L""}, {L"d", L""}, {L"", L""}, {L"ｄ:", L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.text));
    EXPECT_EQ(DriveOf(row.text), row.drive);
    // The expected root is built from the drive column, so both functions have to agree on each
    // row: z: [NET] gives z: and z:\, and where there is no drive the root is empty, not a single
    // backslash.
    EXPECT_EQ(DriveRoot(row.text), row.drive.empty() ? L"" : row.drive + L"\\");
  }
  // The four letters are the ends of the two ranges, where an off-by-one comparison would show.
  for (wchar_t c : std::wstring(L"AZaz")) EXPECT_TRUE(IsDriveLetter(c)) << static_cast<int>(c);
  for (wchar_t c : std::wstring(L"@[`{:1\\ ｄ")) EXPECT_FALSE(IsDriveLetter(c)) << static_cast<int>(c);
}

TEST(Paths, DrivesAndTheirRoots) {
  const struct {
    // A bare drive is a letter and a colon with nothing behind them. The root needs only that
    // beginning, so d: [DATA] is not bare and still has the root d:\.
    std::wstring text;
    bool bare;
    std::wstring root;
  } rows[] = {
      {L"d:", true, L"d:\\"},   {L"D:", true, L"D:\\"},        {L"d:\\DATA", false, L"d:\\"},
      {L"d: [DATA]", false, L"d:\\"}, {L"1:", false, L""},     {L"d", false, L""},
      {L"", false, L""},        {L"\\\\server", false, L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.text));
    EXPECT_EQ(IsBareDrive(row.text), row.bare);
    EXPECT_EQ(DriveRoot(row.text), row.root);
  }
}

TEST(Paths, ArgumentsAreWhatFollowsTheProgramName) {
  // A quoted program name ends at its closing quote, even with no blank after it; an unquoted one
  // ends at the first blank or tab. The blanks that follow are skipped, while those between and
  // after the arguments stay as typed. An unclosed quote takes the whole rest of the line, so no
  // arguments are left.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"\"C:\\Program Files\\MORVEN\\morven.exe\" C:\\DATA\\A.DXF C:\\DATA\\B.DXF", L"C:\\DATA\\A.DXF C:\\DATA\\B.DXF"},
      {L"morven.exe C:\\A.DXF", L"C:\\A.DXF"},
      {L"morven.exe   C:\\A.DXF  C:\\B.DXF ", L"C:\\A.DXF  C:\\B.DXF "},
      {L"morven.exe\t\"C:\\My Models\\A.DXF\"", L"\"C:\\My Models\\A.DXF\""},
      {L"\"C:\\MORVEN\\morven.exe\"C:\\A.DXF", L"C:\\A.DXF"},
      {L"\"C:\\MORVEN\\morven.exe\"", L""},
      {L"morven.exe", L""},
      {L"\"C:\\unclosed name\\morven.exe C:\\A.DXF", L""},
      {L"", L""},
      {L"C:\\六角\\morven.exe C:\\六角\\モデル.dxf", L"C:\\六角\\モデル.dxf"},
  };
  for (const auto& [line, arguments] : cases) EXPECT_EQ(ArgumentsOf(line), arguments) << testing::PrintToString(std::wstring(line));
}

TEST(Paths, FileNames) {
  // Built from the constant, so that the rows for the longest name and for one character more stay
  // on the limit if it changes.
  const std::wstring longest(kMaxNameLength, L'n');
  // The names with a NUL in them are built with an explicit length, because a string made from the
  // literal alone would end at the NUL and test plain A.DXF. Characters below a blank are refused,
  // such as 0x01, tab and 0x1F, but 0x7F is taken. COM0 and CONSOLE are no devices.
  const struct {
    std::wstring name;
    bool taken;
  } rows[] = {
      {L"A(修正).DXF", true}, {L"a.b.dxf", true}, {L".dxf", true}, {L"..dxf", true}, {longest, true},
      {L"COM0.DXF", true}, {L"CONSOLE.DXF", true}, {L"\x7F", true},
      {L"", false}, {L".", false}, {L"..", false}, {longest + L"n", false},
      {L"\\..\\B.DXF", false}, {L"A/B.DXF", false}, {L"A:stream", false}, {L"A.DXF:", false},
      {std::wstring(L"A.DXF\0", 6), false}, {std::wstring(L"(\0).DXF", 8), false}, {L"A\x01.DXF", false},
      {L"A\x1F", false}, {L"A\t.DXF", false}, {L"A*.DXF", false}, {L"A?.DXF", false}, {L"A\".DXF", false},
      {L"A<.DXF", false}, {L"A>.DXF", false}, {L"A|.DXF", false},
      // Win32 drops a dot or blank at the end and names another file.
      {L"A.DXF.", false}, {L"A.DXF ", false}, {L"...", false},
      {L"CON", false}, {L"con.dxf", false}, {L"NUL.DXF", false}, {L"Aux", false}, {L"PRN.x", false},
      {L"COM1.DXF", false}, {L"lpt9", false}, {L"CON .DXF", false}, {L"con.txt.bak", false},
  };
  for (const auto& row : rows) EXPECT_EQ(IsFileName(row.name), row.taken) << testing::PrintToString(row.name);
  // Counted in UTF-16 units, whatever wchar_t is: 128 characters past U+FFFF are 256 units.
  std::wstring astral;
  // Where wchar_t has 16 bits each character is a surrogate pair, elsewhere a single unit. Either
  // way 128 characters must count as 256.
  for (int i = 0; i < 128; ++i) astral += sizeof(wchar_t) == 2 ? std::wstring(L"\xD83D\xDE00") : std::wstring(1, wchar_t(0x1F600));
  EXPECT_EQ(Utf16Length(astral), 256u);
  EXPECT_FALSE(IsFileName(astral));
  // Drops one whole character, two units or one depending on wchar_t, so no half pair is left
  // behind. The remaining 254 UTF-16 units are within the limit.
  EXPECT_TRUE(IsFileName(astral.substr(0, astral.size() - (sizeof(wchar_t) == 2 ? 2 : 1))));
}

// Every name Windows takes for a device, in each spelling that still names the device: either
// case, any extension, blanks in front of the extension. None is a file name; a name that only
// begins like one is.
TEST(Paths, NoDeviceNameIsAFileName) {
  std::vector<std::wstring> devices = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  // Two kinds with nine plain and three superscript digits each make 24 names, 30 with the six
  // above.
  for (const wchar_t* kind : {L"COM", L"LPT"}) {
    // Starts at 1 because COM0 and LPT0 are ordinary names, as the last loop of this test expects.
    for (wchar_t digit = L'1'; digit <= L'9'; ++digit) devices.push_back(kind + std::wstring(1, digit));
    // The superscript digits one to three, which Windows reads as devices too.
    for (wchar_t digit : {L'\u00B9', L'\u00B2', L'\u00B3'}) devices.push_back(kind + std::wstring(1, digit));
  }
  // Shifts A to Z alone, so the result doesn't depend on a locale, and digits, superscripts and
  // the dollar sign stay as they are.
  const auto lower = [](std::wstring text) {
    for (wchar_t& c : text) c = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c;
    return text;
  };
  // Lowers every second character from index 1: CON becomes CoN and CONOUT$ becomes CoNoUt$.
  const auto mixed = [](std::wstring text) {
    for (std::size_t i = 1; i < text.size(); i += 2) {
      if (text[i] >= L'A' && text[i] <= L'Z') text[i] = static_cast<wchar_t>(text[i] + 32);
    }
    return text;
  };
  for (const std::wstring& device : devices) {
    for (const std::wstring& spelled : {device, lower(device), mixed(device)}) {
      // The tails with blanks or a second dot in front of the extension matter most: CON  .DXF and
      // CON. .DXF still name the device, so comparing just the text before the dot, blanks
      // included, would let the first one through.
      for (const wchar_t* tail : {L"", L".DXF", L".dxf", L".txt.bak", L" .DXF", L"  .DXF", L". .DXF", L"..DXF"}) {
        EXPECT_FALSE(IsFileName(spelled + tail)) << testing::PrintToString(spelled + tail);
        // The same name as the last part of an otherwise good path, so the full-path check can't
        // be looser than the name check.
        EXPECT_FALSE(IsWellFormedFullPath(L"C:\\DATA\\" + spelled + tail)) << testing::PrintToString(spelled + tail);
      }
      // Trailing blanks or dots: no file name either way.
      for (const wchar_t* tail : {L" ", L".", L" . "}) EXPECT_FALSE(IsFileName(spelled + tail));
      // Only the name before the first dot is the device's.
      EXPECT_TRUE(IsFileName(spelled + L"X.DXF")) << testing::PrintToString(spelled + L"X.DXF");
      // The device name has to start the file name; XCON.DXF is ordinary.
      EXPECT_TRUE(IsFileName(L"X" + spelled + L".DXF")) << testing::PrintToString(L"X" + spelled + L".DXF");
    }
  }
  // Near misses: zero and superscript four are no device digits, COM10 has a digit too many, CONIN
  // lacks its dollar sign and CONOUT$$ has one extra.
  for (const wchar_t* name : {L"COM0", L"LPT0", L"COM\u2074.DXF", L"COM10", L"CONIN", L"CONOUT$$", L"NULL.DXF"}) {
    EXPECT_TRUE(IsFileName(name)) << testing::PrintToString(name);
  }
}

TEST(Paths, OutputFolders) {
  const std::wstring name(200, L'f');
  std::wstring longest = L"C:";
  while (longest.size() + 201 < kMaxFolderLength) longest += L"\\" + name;
  // The loop stops with at most 201 characters to go, so this last backslash and name fill the
  // folder to exactly kMaxFolderLength. No name is longer than 200, which leaves the total length
  // as the only rule the next character can break.
  longest += L"\\" + std::wstring(kMaxFolderLength - longest.size() - 1, L'g');
  const struct {
    std::wstring folder;
    bool taken;
  } rows[] = {
      {L"C:\\", true}, {L"C:\\OUT", true}, {L"c:\\OUT\\", true}, {L"C:/OUT/SUB", true},
      {L"\\\\server\\share", true}, {L"\\\\server\\share\\OUT", true}, {longest, true},
      {L"", false}, {L"OUT", false}, {L"C:", false}, {L"C:OUT", false}, {L"\\OUT", false},
      {L"\\\\server", false}, {L"\\\\server\\", false}, {L"\\\\?\\C:\\OUT", false}, {L"\\\\.\\NUL", false},
      {L"C:\\OUT\\..\\..\\X", false}, {L"C:\\.\\OUT", false}, {L"C:\\OUT:stream", false},
      {L"C:\\OUT\\\\SUB", false}, {L"C:\\OUT\\\\", false}, {L"C:\\OUT\r\n", false}, {L"C:\\CON", false},
      {L"C:\\" + std::wstring(256, L'x'), false}, {longest + L"g", false},
      {L"C:\\" + std::wstring(1000000, L'd'), false},
  };
  for (const auto& row : rows) {
    // Cuts the printed folder to 80 characters; one row is a million long.
    EXPECT_EQ(IsOutputFolder(row.folder), row.taken) << testing::PrintToString(row.folder.substr(0, 80));
  }
}

TEST(Paths, AnOutputPathIsOneFolderAndOneCheckedName) {
  EXPECT_EQ(OutputPathIn(L"C:\\DATA", L"A(修正).DXF"), L"C:\\DATA\\A(修正).DXF");
  EXPECT_EQ(OutputPathIn(L"C:", L"A.DXF"), L"C:\\A.DXF");
  EXPECT_EQ(OutputPathIn(L"C:\\", L"A.DXF"), L"C:\\A.DXF");
  // The last row is one past the limit: 3 characters of C:\, the run of d and the 6 of \A.DXF add
  // up to kMaxPathLength + 1. With one d less the path is taken, though its folder is a single
  // huge name, so this function leaves the folder's own rules to its callers.
  const struct {
    std::wstring folder, name;
    std::uint32_t number;
  } refused[] = {
      {L"C:\\DATA", L"A\\..\\B.DXF", kErrorInvalidName},
      {L"C:\\DATA", L"A\\..\\..\\ESCAPED.DXF", kErrorInvalidName},
      {L"C:\\DATA", std::wstring(L"A.DXF\0(修正).DXF", 15), kErrorInvalidName},
      {L"C:\\DATA", L"A:stream.DXF", kErrorInvalidName},
      {L"C:\\DATA", std::wstring(256, L'x'), kErrorInvalidName},
      {L"C:\\" + std::wstring(kMaxPathLength - 3 - 6 + 1, L'd'), L"A.DXF", kErrorFilenameTooLong},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(testing::PrintToString(row.name));
    try {
      OutputPathIn(row.folder, row.name);
      // Reached only when nothing was thrown; without it a bad name that is accepted would pass
      // the test.
      ADD_FAILURE() << "taken";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Number(), row.number);
    }
  }
  // The longest path that is taken.
  EXPECT_EQ(OutputPathIn(L"C:\\" + std::wstring(kMaxPathLength - 3 - 6, L'd'), L"A.DXF").size(), kMaxPathLength);
}

// Case folded one UTF-16 unit at a time, as NTFS's upcase table does: what compares equal there
// is one file.
TEST(Paths, SamePathFoldsCaseAsNtfs) {
  // The first row also has slashes against backslashes: the two separators compare equal.
  const struct {
    std::wstring a, b;
    bool same;
  } rows[] = {
      {L"C:\\D\\a.dxf", L"c:/d/A.DXF", true},
      {L"é", L"É", true},                       // Latin-1
      {L"ÿ", L"Ÿ", true},                       // U+00FF and U+0178, outside Latin-1
      {L"ā", L"Ā", true}, {L"ž", L"Ž", true}, // Latin Extended-A, pairs
      {L"ａ", L"Ａ", true}, {L"ｚ", L"Ｚ", true}, // full-width
      {L"ω", L"Ω", true}, {L"ά", L"Ά", true}, {L"σ", L"Σ", true},  // Greek
      {L"я", L"Я", true}, {L"ё", L"Ё", true}, {L"ґ", L"Ґ", true},  // Cyrillic
      {L"ա", L"Ա", true},                                           // Armenian
      {L"ⓐ", L"Ⓐ", true}, {L"ⅰ", L"Ⅰ", true},                     // circled letters, Roman numerals
      {L"ᾳ", L"ᾼ", true},                                           // Greek with ypogegrammeni
      {L"ǆ", L"Ǆ", true},                                           // digraphs
      // Where the upper case lowers to another letter, the system's table keeps the letter.
      {L"ς", L"Σ", false}, {L"ς", L"σ", false}, {L"ı", L"I", false}, {L"ſ", L"S", false},
      {L"µ", L"Μ", false}, {L"ǅ", L"Ǆ", false},
      {L"ß", L"SS", false}, {L"ß", L"ẞ", false},                    // no one-unit upper case
      {L"ﬀ", L"FF", false},
      {L"a", L"á", false}, {L"е", L"e", false},                     // Cyrillic е is not Latin e
      {L"i", L"İ", false},
      {L"(修正)", L"(修正)", true}, {L"ｱ", L"ア", false},            // no width folding
  };
  for (const auto& row : rows) {
    EXPECT_EQ(SamePath(row.a, row.b), row.same) << testing::PrintToString(row.a) << " " << testing::PrintToString(row.b);
  }
  // The table as a whole: upper case is its own upper case, and nothing maps out of the BMP.
  for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
    // The counter has 32 bits because a 16-bit one would wrap at 0xFFFF and the loop would not
    // end.
    const wchar_t upper = UpcaseUnit(static_cast<wchar_t>(u));
    ASSERT_LE(static_cast<std::uint32_t>(upper), 0xFFFFu);
    if (upper != static_cast<wchar_t>(u)) {
      // Folding a unit once has to be enough. If an upper case mapped on to a third unit, a letter
      // and its own upper case would fold differently and stop being the same path.
      EXPECT_EQ(UpcaseUnit(upper), upper) << std::hex << u;
    }
  }
  // A lone surrogate stays itself, as folding sees single units and never a whole pair.
  EXPECT_EQ(UpcaseUnit(static_cast<wchar_t>(0xD800)), static_cast<wchar_t>(0xD800));
}

}  // namespace
}  // namespace morven
