// SourceCheck and CutComment on the in-memory machine.
#include "core/cut_comment.h"
#include "core/source_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#define MORVEN_HAS_RUSAGE 1
#endif

#include "core/failure.h"
#include "tests/support/failure_number.h"
#include "tests/support/memory_machine.h"

namespace morven::core {
namespace {

using namespace std::string_literals;

const std::string kHeader = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n";
const std::string kComment = "999\r\nCreated using Rokkaku-Daioh Ver.5.0\r\n";
const std::string kBody = "  9\r\n$ACADVER\r\n  1\r\nAC1009\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
const std::string kModellerFile = kHeader + kComment + kBody;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

using test::FailureNumber;

// Line ends and other control bytes spelled out, for messages.
std::string Show(const std::string& bytes) {
  std::string shown;
  for (char c : bytes) shown += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  return shown;
}


class SourceCheckTest : public ::testing::Test {
 protected:
  SourceCheckTest() { machine.AddFolder(L"C:\\DATA"); }
  test::MemoryMachine machine;
};

TEST(SourceCheck, Answers) {
  struct Case {
    const char* what;
    std::function<void(test::MemoryMachine&)> setUp;
    std::wstring dropped;
    SourceKind kind;
    std::wstring foundName;
    std::wstring sourcePath;
  };
  using M = test::MemoryMachine&;
  const auto file = [](const wchar_t* path, std::string bytes, std::uint32_t attributes = 0) {
    return [=](M m) { m.AddFile(path, bytes, attributes); };
  };
  const std::string item6 = "Created using Rokkaku-Daioh";
  std::string oneItem(1 << 20, '\0');
  for (std::size_t i = 0; i < oneItem.size(); ++i) oneItem[i] = static_cast<char>("\x01\x80\xff\x1a "[i % 5]);
  const auto items56 = [&](const std::string& five, const std::string& six) {
    return file(L"C:\\DATA\\A.DXF", kHeader + five + "\r\n" + six + "\r\n" + kBody);
  };
  const Case cases[] = {
      {"a modeller file", file(L"C:\\DATA\\MODEL.DXF", kModellerFile), L"C:\\DATA\\MODEL.DXF",
       SourceKind::Convertible, L"MODEL.DXF", L"C:\\DATA\\MODEL.DXF"},
      {"hidden, whatever it holds", file(L"C:\\DATA\\H.DXF", kModellerFile, kAttrHidden),
       L"C:\\DATA\\H.DXF", SourceKind::HiddenOrSystem, L"", L""},
      {"system", file(L"C:\\DATA\\S.DXF", kModellerFile, kAttrSystem | kAttrReadOnly),
       L"C:\\DATA\\S.DXF", SourceKind::HiddenOrSystem, L"", L""},
      {"a hidden folder", [](M m) { m.AddFolder(L"C:\\DATA\\HID.DXF", kAttrHidden); },
       L"C:\\DATA\\HID.DXF", SourceKind::HiddenOrSystem, L"", L""},
      {"a folder", [](M m) { m.AddFolder(L"C:\\DATA\\SUB.DXF"); }, L"C:\\DATA\\SUB.DXF",
       SourceKind::NotAFile, L"", L""},
      {"read-only is no obstacle", file(L"C:\\DATA\\R.DXF", kModellerFile, kAttrReadOnly),
       L"C:\\DATA\\R.DXF", SourceKind::Convertible, L"R.DXF", L"C:\\DATA\\R.DXF"},
      {"the stored spelling", file(L"C:\\DATA\\Model.Dxf", kModellerFile), L"c:\\data\\MODEL.DXF",
       SourceKind::Convertible, L"Model.Dxf", L"C:\\DATA\\Model.Dxf"},
      // Locked: opening it would fail, so the name test comes first.
      {"model.dxf.bak, never opened",
       [](M m) {
         m.AddFile(L"C:\\DATA\\model.dxf.bak", kModellerFile);
         m.Lock(L"C:\\DATA\\model.dxf.bak");
       },
       L"C:\\DATA\\model.dxf.bak", SourceKind::NotDxf, L"model.dxf.bak", L"C:\\DATA\\model.dxf.bak"},
      {"a text file", file(L"C:\\DATA\\A.TXT", kModellerFile), L"C:\\DATA\\A.TXT", SourceKind::NotDxf,
       L"A.TXT", L"C:\\DATA\\A.TXT"},
      {"a name that is only an extension", file(L"C:\\DATA\\DXF", kModellerFile), L"C:\\DATA\\DXF",
       SourceKind::NotDxf, L"DXF", L"C:\\DATA\\DXF"},
      {"five nines", items56("9999", item6), L"C:\\DATA\\A.DXF", SourceKind::NotFromModeller,
       L"A.DXF", L"C:\\DATA\\A.DXF"},
      {"999 and letters", items56("999A", item6), L"C:\\DATA\\A.DXF", SourceKind::NotFromModeller,
       L"A.DXF", L"C:\\DATA\\A.DXF"},
      {"999 and a blank", items56("999 ", item6), L"C:\\DATA\\A.DXF", SourceKind::NotFromModeller,
       L"A.DXF", L"C:\\DATA\\A.DXF"},
      {"99", items56("99", item6), L"C:\\DATA\\A.DXF", SourceKind::NotFromModeller, L"A.DXF",
       L"C:\\DATA\\A.DXF"},
      {"999 after blanks", items56("   999", item6), L"C:\\DATA\\A.DXF", SourceKind::Convertible,
       L"A.DXF", L"C:\\DATA\\A.DXF"},
      {"999 in quotes", items56("\"999\"", item6), L"C:\\DATA\\A.DXF", SourceKind::Convertible,
       L"A.DXF", L"C:\\DATA\\A.DXF"},
      {"the text in small letters", items56("999", "created using rokkaku-daioh"), L"C:\\DATA\\A.DXF",
       SourceKind::NotFromModeller, L"A.DXF", L"C:\\DATA\\A.DXF"},
      {"the text cut short", items56("999", "Created using Rokkaku-Daio"), L"C:\\DATA\\A.DXF",
       SourceKind::NotFromModeller, L"A.DXF", L"C:\\DATA\\A.DXF"},
      {"exactly the text", items56("999", item6), L"C:\\DATA\\A.DXF", SourceKind::Convertible,
       L"A.DXF", L"C:\\DATA\\A.DXF"},
      {"the text and more", items56("999", item6 + "!!,x"), L"C:\\DATA\\A.DXF",
       SourceKind::Convertible, L"A.DXF", L"C:\\DATA\\A.DXF"},
      {"the text after blanks", items56("999", "  " + item6), L"C:\\DATA\\A.DXF",
       SourceKind::Convertible, L"A.DXF", L"C:\\DATA\\A.DXF"},
      {"item 5 wrong, item 6 right", items56("0", item6), L"C:\\DATA\\A.DXF",
       SourceKind::NotFromModeller, L"A.DXF", L"C:\\DATA\\A.DXF"},
      {"item 5 right, item 6 wrong", items56("999", "Created using another"), L"C:\\DATA\\A.DXF",
       SourceKind::NotFromModeller, L"A.DXF", L"C:\\DATA\\A.DXF"},
      {"exactly six items, no line end",
       file(L"C:\\DATA\\SIX.DXF", "0,SECTION,2,HEADER,999,Created using Rokkaku-Daioh"),
       L"C:\\DATA\\SIX.DXF", SourceKind::Convertible, L"SIX.DXF", L"C:\\DATA\\SIX.DXF"},
      {"the header on one line, LF only",
       file(L"C:\\DATA\\LF.DXF", "0,SECTION,2,HEADER\n999\nCreated using Rokkaku-Daioh\n0\n"),
       L"C:\\DATA\\LF.DXF", SourceKind::Convertible, L"LF.DXF", L"C:\\DATA\\LF.DXF"},
      {"binary junk",
       file(L"C:\\DATA\\JUNK.DXF", "\x01\xff\r\n\0\0,\x1a\n\x80\"\r\n\x7f\x81\r\n,,,\x9f\r\n"s),
       L"C:\\DATA\\JUNK.DXF", SourceKind::NotFromModeller, L"JUNK.DXF", L"C:\\DATA\\JUNK.DXF"},
      // Too short to hold the comment group: an answer, not a read past the end.
      {"five items, the fifth 999", file(L"C:\\DATA\\FIVE.DXF", "0\r\nSECTION\r\n2\r\nHEADER\r\n999\r\n"),
       L"C:\\DATA\\FIVE.DXF", SourceKind::NotFromModeller, L"FIVE.DXF", L"C:\\DATA\\FIVE.DXF"},
      {"five items, the last behind a comma", file(L"C:\\DATA\\FIVE.DXF", "0,SECTION,2,HEADER,999,"),
       L"C:\\DATA\\FIVE.DXF", SourceKind::NotFromModeller, L"FIVE.DXF", L"C:\\DATA\\FIVE.DXF"},
      {"empty", file(L"C:\\DATA\\EMPTY.DXF", ""), L"C:\\DATA\\EMPTY.DXF", SourceKind::NotFromModeller,
       L"EMPTY.DXF", L"C:\\DATA\\EMPTY.DXF"},
      {"a megabyte without a delimiter", file(L"C:\\DATA\\ONE.DXF", oneItem), L"C:\\DATA\\ONE.DXF",
       SourceKind::NotFromModeller, L"ONE.DXF", L"C:\\DATA\\ONE.DXF"},
  };
  for (const Case& c : cases) {
    test::MemoryMachine m;
    m.AddFolder(L"C:\\DATA");
    c.setUp(m);
    const SourceCheckResult result = SourceCheck(m, c.dropped, L"C:\\DATA");
    EXPECT_EQ(result.kind, c.kind) << c.what;
    EXPECT_EQ(result.foundName, c.foundName) << c.what;
    EXPECT_EQ(result.sourcePath, c.sourcePath) << c.what;
    // Only a convertible source stays open, handed on to the cut.
    const bool convertible = c.kind == SourceKind::Convertible;
    EXPECT_EQ(result.source != nullptr, convertible) << c.what;
    EXPECT_EQ(m.OpenFiles(), convertible ? 1 : 0) << c.what;
  }
}

// The check reads no more than kSourceCheckBytes: the sixth item and its delimiter end within them
// or the file is not the modeller's, at once, however much more it holds or whether it ends.
TEST(SourceCheck, ReadsABoundedHead) {
  constexpr std::uint64_t kBound = kSourceCheckBytes;
  const std::string fifth = kHeader + "999\r\n";
  const std::string text = "Created using Rokkaku-Daioh";
  // Blanks in front of item 6 so that its delimiter (lineEnd) ends exactly at end.
  const auto sixEndingAt = [&](std::uint64_t end, const std::string& lineEnd, const std::string& rest) {
    const std::size_t blanks = static_cast<std::size_t>(end) - fifth.size() - text.size() - lineEnd.size();
    return fifth + std::string(blanks, ' ') + text + lineEnd + rest;
  };
  const std::string noBlanks = fifth + text;
  const struct {
    const char* what;
    std::string content;
    SourceKind kind;
  } cases[] = {
      {"CR LF ends one byte under the bound", sixEndingAt(kBound - 1, "\r\n", kBody), SourceKind::Convertible},
      {"CR LF ends at the bound", sixEndingAt(kBound, "\r\n", kBody), SourceKind::Convertible},
      {"CR LF ends one byte over", sixEndingAt(kBound + 1, "\r\n", kBody), SourceKind::NotFromModeller},
      {"LF ends at the bound", sixEndingAt(kBound, "\n", kBody), SourceKind::Convertible},
      {"LF ends one byte over", sixEndingAt(kBound + 1, "\n", kBody), SourceKind::NotFromModeller},
      {"a comma ends at the bound", sixEndingAt(kBound, ",", "x\r\n" + kBody), SourceKind::Convertible},
      {"the file ends with item 6 at the bound", sixEndingAt(kBound, "", ""), SourceKind::Convertible},
      {"the file ends with item 6 one byte over", sixEndingAt(kBound + 1, "", ""), SourceKind::NotFromModeller},
      {"a version text that runs over the bound",
       noBlanks + " Ver.5.0 " + std::string(kBound, 'v') + "\r\n" + kBody, SourceKind::NotFromModeller},
      {"a first item longer than the bound", std::string(kBound + 1, '0') + "\r\n" + kModellerFile.substr(3),
       SourceKind::NotFromModeller},
  };
  for (const auto& c : cases) {
    test::MemoryMachine m;
    m.AddFile(L"C:\\DATA\\A.DXF", c.content);
    const SourceCheckResult result = SourceCheck(m, L"C:\\DATA\\A.DXF", L"C:\\DATA");
    EXPECT_EQ(result.kind, c.kind) << c.what;
  }
}

// Files that never end (a device, endless zeros) or end far away are answered from their head.
TEST(SourceCheck, AnEndlessSourceIsAnsweredFromItsHead) {
  const std::uint64_t kEndless = std::uint64_t{1} << 62;
  const struct {
    const char* what;
    std::string head;  // then zeros without end
    SourceKind kind;
  } cases[] = {
      {"zeros from the first byte", "", SourceKind::NotFromModeller},
      {"an endless first line", "  0", SourceKind::NotFromModeller},
      {"an endless sixth item", kHeader + "999\r\nCreated using Rokkaku-Daioh", SourceKind::NotFromModeller},
      {"a modeller's head, then endless zeros", kHeader + kComment, SourceKind::Convertible},
  };
  for (const auto& c : cases) {
    test::MemoryMachine m;
    std::uint64_t readTo = 0;
    const std::string head = c.head;
    m.AddGeneratedFile(L"C:\\DATA\\DEVICE.DXF", kEndless, [&](std::uint64_t offset, char* buffer, std::size_t count) {
      readTo = std::max(readTo, offset + count);
      for (std::size_t i = 0; i < count; ++i) buffer[i] = offset + i < head.size() ? head[offset + i] : '\0';
    });
    const SourceCheckResult result = SourceCheck(m, L"C:\\DATA\\DEVICE.DXF", L"C:\\DATA");
    EXPECT_EQ(result.kind, c.kind) << c.what;
    EXPECT_LE(readTo, kSourceCheckBytes + 1) << c.what;
  }
}

TEST_F(SourceCheckTest, ReadsTheFoundNameInTheGivenFolder) {
  machine.AddFile(L"C:\\DROP\\X.DXF", "no comment group\r\n");
  machine.AddFile(L"C:\\DATA\\X.DXF", kModellerFile);
  const SourceCheckResult result = SourceCheck(machine, L"C:\\DROP\\X.DXF", L"C:\\DATA");
  EXPECT_EQ(result.kind, SourceKind::Convertible);
  EXPECT_EQ(result.sourcePath, L"C:\\DATA\\X.DXF");
}

TEST_F(SourceCheckTest, FailuresReachTheCaller) {
  machine.AddFile(L"C:\\DATA\\LOCKED.DXF", kModellerFile);
  machine.Lock(L"C:\\DATA\\LOCKED.DXF");

  const struct {
    const wchar_t* dropped;
    std::uint32_t number;
  } cases[] = {
      {L"C:\\DATA\\MISSING.DXF", kErrorFileNotFound},
      {L"C:\\NOWHERE\\A.DXF", kErrorPathNotFound},
      {L"C:\\DATA\\LOCKED.DXF", kErrorSharingViolation},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FailureNumber([&] { SourceCheck(machine, c.dropped, L"C:\\DATA"); }), c.number)
        << Narrow(c.dropped);
  }
}

// A read error is no short file, also where the file would end: the first read, or for five items
// the read that would find the end.
TEST(SourceCheckReadError, IsAFailureWhereverItComes) {
  constexpr std::uint32_t kCrc = 23;
  const struct {
    std::string content;
    std::uint64_t failingRead;
  } cases[] = {{kModellerFile, 1}, {"", 1}, {"0\r\nSECTION\r\n2\r\nHEADER\r\n999\r\n", 1},
               {"0\r\nSECTION\r\n2\r\nHEADER\r\n999\r\n", 2}};
  for (const auto& c : cases) {
    test::MemoryMachine m;
    m.AddFile(L"C:\\DATA\\A.DXF", c.content);
    m.FailOperation(test::Operation::Read, c.failingRead, kCrc);
    EXPECT_EQ(FailureNumber([&] { SourceCheck(m, L"C:\\DATA\\A.DXF", L"C:\\DATA"); }), kCrc)
        << testing::PrintToString(c.content) << " read " << c.failingRead;
  }
}

// Records the progress operations as events; the bar reads back what was set. The clock moves
// by tick at each reading: 0 stands it still, so that only the cut's fixed yields remain.
class RecordingProgress : public ProgressOps {
 public:
  float BarWidth() override { return width_; }
  void SetBarWidth(int pixels) override {
    width_ = static_cast<float>(pixels);
    events.push_back(pixels);
  }
  void Yield() override { events.push_back(kYield); }
  std::chrono::steady_clock::time_point Now() override {
    now_ += tick;
    return now_;
  }

  static constexpr int kYield = -1;
  std::vector<int> events;
  std::chrono::steady_clock::duration tick{0};

 private:
  float width_ = 37;  // whatever a previous file left
  std::chrono::steady_clock::time_point now_;
};

class CutCommentTest : public ::testing::Test {
 protected:
  CutCommentTest() {
    machine.AddFolder(L"C:\\DATA");
    machine.AddFolder(L"C:\\TMP");
  }
  std::string Cut(const std::string& source) {
    machine.AddFile(L"C:\\DATA\\A.DXF", source);
    CutComment(machine, L"C:\\DATA\\A.DXF", kTemp, progress);
    EXPECT_EQ(machine.OpenFiles(), 0);
    return machine.Contents(kTemp);
  }

  const std::wstring kTemp = L"C:\\TMP\\morven.tmp";
  test::MemoryMachine machine;
  RecordingProgress progress;
};

// Every source here passes the check; the copy is the source less its comment group, every other
// byte as it was.
TEST_F(CutCommentTest, KeepsEveryByteButTheCommentGroup) {
  const std::string body = "  0\r\nEOF\r\n";
  const struct {
    const char* what;
    std::string source;
    std::string copy;
  } cases[] = {
      {"the modeller's file", kModellerFile, kHeader + kBody},
      {"exactly six items", kHeader + kComment, kHeader},
      {"a sixth line without a line end", kHeader + "999\r\nCreated using Rokkaku-Daioh", kHeader},
      {"the sixth line goes whole, commas and all", kHeader + "999\r\nCreated using Rokkaku-Daioh, Ver 5,1 ,\r\n" + body,
       kHeader + body},
      {"blanks in front of the code go with its line", kHeader + "  999\r\nCreated using Rokkaku-Daioh\r\n" + body,
       kHeader + body},
      {"commas, blanks, quotes and blank lines after the group",
       kHeader + kComment + "  1\r\n3,2\r\n  1\r\n mm\r\n  1\r\n\"상세,참조\"\r\n  1\r\n \r\n\r\n  0\r\nEOF\r\n",
       kHeader + "  1\r\n3,2\r\n  1\r\n mm\r\n  1\r\n\"상세,참조\"\r\n  1\r\n \r\n\r\n  0\r\nEOF\r\n"},
      {"LF lines", "  0\nSECTION\n  2\nHEADER\n999\nCreated using Rokkaku-Daioh\n  0\nEOF\n",
       "  0\nSECTION\n  2\nHEADER\n  0\nEOF\n"},
      {"CR lines", "  0\rSECTION\r  2\rHEADER\r999\rCreated using Rokkaku-Daioh\r  0\rEOF\r",
       "  0\rSECTION\r  2\rHEADER\r  0\rEOF\r"},
      {"mixed line ends", kHeader + "999\nCreated using Rokkaku-Daioh\r  0\nEOF",
       kHeader + "  0\nEOF"},
      {"NUL, Ctrl+Z and code page 932 bytes, valid or not",
       kHeader + kComment + "  1\r\n\x8e\x4f\x8a\x70\x95\x5c \r\n\x1a\0\xff\x81\r\n\x1a"s,
       kHeader + "  1\r\n\x8e\x4f\x8a\x70\x95\x5c \r\n\x1a\0\xff\x81\r\n\x1a"s},
      {"a quoted code and text", kHeader + "\"999\"\r\n\"Created using Rokkaku-Daioh\"\r\n" + body, kHeader + body},
      {"a quoted fourth item over two lines",
       "  0\r\nSECTION\r\n  2\r\n\"HEAD,\r\nER\"\r\n999\r\nCreated using Rokkaku-Daioh\r\n" + body,
       "  0\r\nSECTION\r\n  2\r\n\"HEAD,\r\nER\"\r\n" + body},
      // A DXF reader takes the line after the value as a line of its own: so does the cut.
      {"a quote opened by the text takes only its line",
       kHeader + "999\r\n\"Created using Rokkaku-Daioh\r\n  0\r\nEOF\"\r\n", kHeader + "  0\r\nEOF\"\r\n"},
      // Items sharing a line: the group is cut from the comma in front of the code to the end
      // of the text's line, and that line end stays.
      {"the code behind the fourth item", "  0\r\nSECTION\r\n  2\r\nHEADER,999\r\nCreated using Rokkaku-Daioh\r\n" + body,
       "  0\r\nSECTION\r\n  2\r\nHEADER\r\n" + body},
      {"the code and the text on one line", kHeader + "999,Created using Rokkaku-Daioh,x\r\n" + body, kHeader + body},
      {"everything on one line", "0,SECTION,2,HEADER,  999,Created using Rokkaku-Daioh,x\r\n0,EOF",
       "0,SECTION,2,HEADER\r\n0,EOF"},
      {"one line without a line end", "0,SECTION,2,HEADER,999,Created using Rokkaku-Daioh", "0,SECTION,2,HEADER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::MemoryMachine m;
    m.AddFolder(L"C:\\TMP");
    m.AddFile(L"C:\\A.DXF", c.source);
    ASSERT_EQ(SourceCheck(m, L"C:\\A.DXF", L"C:").kind, SourceKind::Convertible);
    RecordingProgress p;
    CutComment(m, L"C:\\A.DXF", kTemp, p);
    EXPECT_EQ(m.Contents(kTemp), c.copy);
    EXPECT_EQ(m.Contents(L"C:\\A.DXF"), c.source);
    EXPECT_EQ(m.OpenFiles(), 0);
    EXPECT_LE(m.MostOpenFiles(), 2);
  }
}

// The group wherever the copy's blocks begin and end around it.
TEST_F(CutCommentTest, GroupAcrossBlockBoundaries) {
  const std::string tail = "  0\r\n" + std::string(kCutBlock, 'b') + "\r\n  0\r\nEOF\r\n";
  for (std::size_t shift = 0; shift < 60; ++shift) {
    const std::string head = "  0\r\nSECTION\r\n  2\r\n" + std::string(kCutBlock - 30 + shift, 'h') + "\r\n";
    test::MemoryMachine m;
    m.AddFolder(L"C:\\TMP");
    m.AddFile(L"C:\\A.DXF", head + kComment + tail);
    RecordingProgress p;
    CutComment(m, L"C:\\A.DXF", kTemp, p);
    EXPECT_TRUE(m.Contents(kTemp) == head + tail) << "shift " << shift;
  }
}

// An old temporary file is removed and the cut goes to a new one, marked as MORVEN's own; one that
// can't be removed ends the cut before anything is written.
TEST_F(CutCommentTest, ReplacesAnOldTemporaryFileByANewMarkedOne) {
  machine.AddFile(kTemp, std::string(100000, 'o'), kAttrHidden);
  EXPECT_EQ(Cut(kHeader + kComment + "EOF"), kHeader + "EOF");
  EXPECT_EQ(machine.Operations(test::Operation::Delete), 1u);
  EXPECT_EQ(machine.Attributes(kTemp), kOwnFileMark);

  for (const std::uint32_t attributes : {kAttrReadOnly, kAttrDirectory}) {
    test::MemoryMachine m;
    m.AddFile(L"C:\\A.DXF", kModellerFile);
    if (attributes == kAttrDirectory) {
      m.AddFolder(kTemp);
    } else {
      m.AddFile(kTemp, "the user's", attributes);
    }
    EXPECT_EQ(FailureNumber([&] { CutComment(m, L"C:\\A.DXF", kTemp, progress); }), kErrorAccessDenied);
    EXPECT_TRUE(m.Exists(kTemp));
  }
}

// The check and the cut read one handle: the source is opened once, and while it is held no other
// program writes, replaces or deletes it. A version put at its path anyway (as a program that
// ignores share modes would) is not what is cut.
TEST_F(CutCommentTest, TheCheckAndTheCutReadOneHandle) {
  machine.AddFile(L"C:\\DATA\\A.DXF", kModellerFile);
  machine.AddFile(L"C:\\DATA\\B.DXF", "another program's");
  SourceCheckResult check = SourceCheck(machine, L"C:\\DATA\\A.DXF", L"C:\\DATA");
  ASSERT_EQ(check.kind, SourceKind::Convertible);
  const struct {
    const char* what;
    std::function<void()> step;
  } others[] = {
      {"open for writing", [&] { machine.OpenWrite(L"C:\\DATA\\A.DXF"); }},
      {"copy over", [&] { machine.CopyFile(L"C:\\DATA\\B.DXF", L"C:\\DATA\\A.DXF"); }},
      {"delete", [&] { machine.DeleteFile(L"C:\\DATA\\A.DXF"); }},
      {"rename over", [&] {
         auto neighbour = machine.CreateNeighbour(L"C:\\DATA\\A.DXF");
         neighbour.sink->Close();
         machine.ReplaceWith(neighbour.path, L"C:\\DATA\\A.DXF");
       }},
  };
  for (const auto& other : others) EXPECT_EQ(FailureNumber(other.step), kErrorSharingViolation) << other.what;
  machine.AddFile(L"C:\\DATA\\A.DXF", "  0\r\nSECTION\r\n999\r\nCreated using Rokkaku-Daioh\r\n  0\r\nEOF\r\n");

  const std::uint64_t opens = machine.Operations(test::Operation::Open);
  CutComment(machine, *check.source, check.sourcePath, kTemp, progress);
  EXPECT_EQ(machine.Operations(test::Operation::Open), opens + 1) << "the temporary file alone is opened";
  EXPECT_FALSE(check.source->Changed());
  EXPECT_EQ(machine.Contents(kTemp), kHeader + kBody);
  check.source.reset();
  EXPECT_EQ(machine.OpenFiles(), 0);
}

// A file that another program holds open for writing (sharing reading and writing, as a drawing
// program keeps its file) is read sharing with that writer; whether it wrote shows in Changed.
TEST_F(CutCommentTest, ASourceHeldByAWriterIsSharedAndItsWritesSeen) {
  machine.AddFile(L"C:\\DATA\\A.DXF", kModellerFile);
  std::unique_ptr<ByteSink> writer = machine.HoldOpenForWriting(L"C:\\DATA\\A.DXF");
  EXPECT_EQ(FailureNumber([&] { machine.OpenRead(L"C:\\DATA\\A.DXF"); }), kErrorSharingViolation);
  SourceCheckResult check = SourceCheck(machine, L"C:\\DATA\\A.DXF", L"C:\\DATA");
  ASSERT_EQ(check.kind, SourceKind::Convertible);
  CutComment(machine, *check.source, check.sourcePath, kTemp, progress);
  EXPECT_EQ(machine.Contents(kTemp), kHeader + kBody);
  EXPECT_FALSE(check.source->Changed());
  writer->Write("  0\r\n", 5);
  EXPECT_TRUE(check.source->Changed());
  // A file held by a program that does not share reading stays refused.
  check.source.reset();
  machine.Lock(L"C:\\DATA\\A.DXF");
  EXPECT_EQ(FailureNumber([&] { SourceCheck(machine, L"C:\\DATA\\A.DXF", L"C:\\DATA"); }), kErrorSharingViolation);
}

// Lines behind the comment group, half of them group codes with blanks in front.
std::string BodyOf(int lines, const char* lineEnd = "\r\n") {
  std::string body;
  for (int i = 0; i < lines; ++i) body += (i % 2 ? "  0" : "LINE") + std::string(lineEnd);
  return body;
}

// The bar steps at the 1019th line behind the group and at every 1024th after it; with the clock
// standing still the cut yields only after the group and at the end.
TEST_F(CutCommentTest, ProgressSteps) {
  constexpr int Y = RecordingProgress::kYield;
  const struct {
    int linesBehind;
    std::vector<int> events;
  } cases[] = {
      {0, {0, Y, 240, Y}},
      {1018, {0, Y, 240, Y}},
      {1019, {0, Y, 44, 240, Y}},
      {1019 + 1023, {0, Y, 44, 240, Y}},
      // 44 + 40 + 0.5 and 84 + 40 + 1.5 are halves: they go to the even neighbour.
      {1019 + 1024, {0, Y, 44, 84, 240, Y}},
      {1019 + 2 * 1024, {0, Y, 44, 84, 126, 240, Y}},
      // 126 + 40 + 7.992 = 174, then 214, then 258 clamped to 240; a full bar takes no more steps.
      {1019 + 7 * 1024, {0, Y, 44, 84, 126, 174, 214, 240, 240, Y}},
  };
  for (const char* lineEnd : {"\r\n", "\n", "\r"}) {
    for (const auto& c : cases) {
      for (bool lastLineOpen : {false, true}) {
        test::MemoryMachine m;
        m.AddFolder(L"C:\\TMP");
        m.SetRandomSequence({0.5, 0.0625, 0.1875, 0.999, 0.0});
        std::string body = BodyOf(c.linesBehind, lineEnd);
        // A last line without its line end is a line all the same.
        if (lastLineOpen && !body.empty()) body.resize(body.size() - std::strlen(lineEnd));
        m.AddFile(L"C:\\A.DXF", kHeader + kComment + body);
        RecordingProgress p;
        CutComment(m, L"C:\\A.DXF", kTemp, p);
        EXPECT_EQ(p.events, c.events) << c.linesBehind << " lines behind the group, line end "
                                      << Show(lineEnd) << (lastLineOpen ? ", the last one open" : "");
        EXPECT_TRUE(m.Contents(kTemp) == kHeader + body) << c.linesBehind << " lines behind the group";
      }
    }
  }
}

// With the clock running the window is pumped between blocks once the interval has passed, and
// the bar steps at the same counts as with the clock standing still.
TEST_F(CutCommentTest, YieldsPacedByTheClock) {
  // Over about eight blocks of the copy.
  const std::string body = BodyOf(static_cast<int>(8 * kCutBlock / 11 * 2));
  const std::string source = kHeader + kComment + body;
  const auto run = [&](std::chrono::milliseconds tick) {
    test::MemoryMachine m;
    m.AddFolder(L"C:\\TMP");
    m.SetRandomSequence({0.5});
    m.AddFile(L"C:\\A.DXF", source);
    RecordingProgress p;
    p.tick = tick;
    CutComment(m, L"C:\\A.DXF", kTemp, p);
    EXPECT_TRUE(m.Contents(kTemp) == kHeader + body);
    return p.events;
  };
  const std::vector<int> still = run(std::chrono::milliseconds(0));
  const std::vector<int> fast = run(kYieldInterval);
  const std::vector<int> slow = run(kYieldInterval / 2);
  const auto yields = [](const std::vector<int>& events) { return std::count(events.begin(), events.end(), RecordingProgress::kYield); };
  const auto bars = [](std::vector<int> events) {
    events.erase(std::remove(events.begin(), events.end(), RecordingProgress::kYield), events.end());
    return events;
  };
  const std::size_t blocks = (source.size() + kCutBlock - 1) / kCutBlock;
  EXPECT_EQ(yields(still), 2);
  // Each block's end reads the clock once; a pump reads it once more.
  EXPECT_EQ(yields(fast), 2 + static_cast<long>(blocks));
  EXPECT_EQ(yields(slow), 2 + static_cast<long>(blocks) / 2);
  EXPECT_EQ(bars(still), (std::vector<int>{0, 44, 88, 132, 176, 220, 240, 240}));
  EXPECT_EQ(bars(fast), bars(still));
  EXPECT_EQ(bars(slow), bars(still));
}

// Line ends counted over blocks split at every place, against a byte-by-byte count: long runs so
// that whole vector rounds are counted, and every kind of line end at every split.
TEST(LineCounter, CountsLinesOverAnySplit) {
  std::string mixed;
  std::uint32_t seed = 7;
  for (int i = 0; i < 9000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    mixed += "ab\r\n\r\n\n\r\r\n"[(seed >> 16) % 11];
  }
  const std::string inputs[] = {"", "a", "\r", "\n", "\r\n", "\n\r", "a\r\nb", "a\rb\r", std::string(5000, '\n'),
                                std::string(5000, '\r'), BodyOf(3000), mixed};
  for (const std::string& input : inputs) {
    std::uint64_t expected = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
      expected += input[i] == '\n' || (input[i] == '\r' && (i + 1 == input.size() || input[i + 1] != '\n'));
    }
    if (!input.empty() && input.back() != '\n' && input.back() != '\r') ++expected;
    const std::size_t step = input.size() > 100 ? 97 : 1;
    for (std::size_t split = 0; split <= input.size(); split += step) {
      LineCounter counter;
      std::uint64_t counted = counter.Count(input.data(), split);
      counted += counter.Count(input.data() + split, input.size() - split);
      counted += counter.Finish();
      EXPECT_EQ(counted, expected) << "input of " << input.size() << " bytes split at " << split;
    }
  }
}

// The machine's files, each read noting whether its buffer starts on a page.
class PageCheckingFiles : public SourceFiles {
 public:
  explicit PageCheckingFiles(SourceFiles& real) : real_(real) {}
  std::uint32_t Attributes(const std::wstring& path) override { return real_.Attributes(path); }
  std::wstring FirstMatch(const std::wstring& path) override { return real_.FirstMatch(path); }
  std::unique_ptr<ByteSource> OpenRead(const std::wstring& path) override {
    return std::make_unique<Source>(real_.OpenRead(path), *this);
  }
  std::unique_ptr<ByteSink> OpenWrite(const std::wstring& path) override { return real_.OpenWrite(path); }
  std::unique_ptr<SourceFile> OpenSource(const std::wstring& path) override {
    return std::make_unique<CheckingSource>(real_.OpenSource(path), *this);
  }
  std::unique_ptr<ByteSink> CreateTemporary(const std::wstring& path) override { return real_.CreateTemporary(path); }
  double Random() override { return real_.Random(); }

  int reads = 0;
  int offPage = 0;

 private:
  template <class Real>
  class Checking : public Real {
   public:
    Checking(std::unique_ptr<Real> real, PageCheckingFiles& files) : real_(std::move(real)), files_(files) {}
    std::size_t Read(char* buffer, std::size_t size) override {
      ++files_.reads;
      files_.offPage += reinterpret_cast<std::uintptr_t>(buffer) % 4096 != 0;
      return real_->Read(buffer, size);
    }

   protected:
    std::unique_ptr<Real> real_;
    PageCheckingFiles& files_;
  };
  using Source = Checking<ByteSource>;
  class CheckingSource : public Checking<SourceFile> {
   public:
    using Checking::Checking;
    void Rewind() override { real_->Rewind(); }
    bool Changed() override { return real_->Changed(); }
    FileIdentity Identity() override { return real_->Identity(); }
  };
  SourceFiles& real_;
};

// Copying from the system's cache into a buffer a few bytes past a page start runs at half speed:
// the head's reads and the copy's blocks, at every block size, start on a page.
TEST_F(CutCommentTest, ReadsIntoBuffersThatStartOnAPage) {
  machine.AddFile(L"C:\\DATA\\A.DXF", kHeader + kComment + BodyOf(300000));
  for (std::size_t block : {std::size_t{4096}, std::size_t{65536} + 16, kCutBlock}) {
    SCOPED_TRACE(block);
    PageCheckingFiles files(machine);
    CutComment(files, L"C:\\DATA\\A.DXF", kTemp, progress, block);
    EXPECT_GT(files.reads, 2);
    EXPECT_EQ(files.offPage, 0);
  }
}

TEST_F(CutCommentTest, FailuresReachTheCaller) {
  {
    machine.AddFile(L"C:\\DATA\\A.DXF", kModellerFile);
    EXPECT_EQ(FailureNumber([&] { CutComment(machine, L"C:\\DATA\\A.DXF", L"C:\\GONE\\morven.tmp", progress); }),
              kErrorPathNotFound);
  }
  {
    // The source is opened first: a locked source leaves an old temporary file alone.
    test::MemoryMachine m;
    m.AddFolder(L"C:\\TMP");
    m.AddFile(kTemp, "old");
    m.AddFile(L"C:\\A.DXF", kModellerFile);
    m.Lock(L"C:\\A.DXF");
    EXPECT_EQ(FailureNumber([&] { CutComment(m, L"C:\\A.DXF", kTemp, progress); }), kErrorSharingViolation);
    EXPECT_EQ(m.Contents(kTemp), "old");
  }
  {
    test::MemoryMachine m;
    m.AddFolder(L"C:\\TMP");
    m.AddFile(L"C:\\A.DXF", kHeader + kComment + BodyOf(400000));
    m.FailWritesAfter(kTemp, 300000);
    EXPECT_EQ(FailureNumber([&] { CutComment(m, L"C:\\A.DXF", kTemp, progress); }), kErrorDiskFull);
    EXPECT_LE(m.SizeOf(kTemp), 300000u);
  }
  {
    // Fewer than six items: a read past the end.
    test::MemoryMachine m;
    m.AddFolder(L"C:\\TMP");
    m.AddFile(L"C:\\A.DXF", "0\r\nSECTION\r\n2\r\nHEADER\r\n999\r\n");
    EXPECT_EQ(FailureNumber([&] { CutComment(m, L"C:\\A.DXF", kTemp, progress); }), kErrorHandleEof);
  }
}

// Lines of 100 MB without a line end, in the header, as the modeller's text and behind the group:
// the file is made as it is read, and the copy keeps only its tail. The check turns away the
// first two, whose six items do not fit in what it reads; the cut alone still takes them.
TEST_F(CutCommentTest, LinesOf100MBInConstantMemory) {
  const std::uint64_t kLong = 100u << 20;
  const std::string text = "Created using Rokkaku-Daioh";
  const struct {
    const char* what;
    std::string before;  // then kLong bytes of x, then after
    std::string after;
    std::string copyBefore;  // what the copy holds, then (when keepsLong) kLong bytes of x
    bool keepsLong;
    std::string copyAfter;
    SourceKind checked;
  } cases[] = {
      {"a fourth item", "  0\r\nSECTION\r\n  2\r\n", "\r\n999\r\n" + text + "\r\n  0\r\nEOF", "  0\r\nSECTION\r\n  2\r\n",
       true, "\r\n  0\r\nEOF", SourceKind::NotFromModeller},
      {"the modeller's text", kHeader + "999\r\n" + text, "\r\n  0\r\nEOF", kHeader, false, "  0\r\nEOF",
       SourceKind::NotFromModeller},
      {"the last line", kHeader + kComment + "  1\r\n", "", kHeader + "  1\r\n", true, "", SourceKind::Convertible},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::MemoryMachine m;
    m.AddFolder(L"C:\\TMP");
    const std::uint64_t size = c.before.size() + kLong + c.after.size();
    m.AddGeneratedFile(L"C:\\LONG.DXF", size, [&](std::uint64_t offset, char* buffer, std::size_t count) {
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = offset + i;
        buffer[i] = at < c.before.size()         ? c.before[at]
                    : at < c.before.size() + kLong ? 'x'
                                                   : c.after[at - c.before.size() - kLong];
      }
    });
    m.KeepOnlyTail(kTemp);
    EXPECT_EQ(SourceCheck(m, L"C:\\LONG.DXF", L"C:").kind, c.checked);
    RecordingProgress p;
    CutComment(m, L"C:\\LONG.DXF", kTemp, p);
    EXPECT_EQ(m.SizeOf(kTemp), c.copyBefore.size() + (c.keepsLong ? kLong : 0) + c.copyAfter.size());
    const std::string tail = m.Contents(kTemp);
    const std::string expected = c.keepsLong ? std::string(1000, 'x') + c.copyAfter : c.copyBefore + c.copyAfter;
    ASSERT_GE(tail.size(), std::min<std::size_t>(expected.size(), 1000));
    EXPECT_EQ(tail.substr(tail.size() - std::min(tail.size(), expected.size())),
              expected.substr(expected.size() - std::min(tail.size(), expected.size())));
  }
}

#ifdef MORVEN_HAS_RUSAGE
long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}
#endif

// Files over 4 GiB, made on reading and kept only by their tail when written, so the test itself
// holds no more than a block. One has DXF lines, one is a single item with no line end at all.
TEST_F(CutCommentTest, FilesOver4GiBInConstantMemory) {
  const std::uint64_t kSize = (std::uint64_t{4} << 30) + (std::uint64_t{300} << 20);
  const std::string head = kHeader + kComment;
  const std::string lineBody = "  0\r\n" + std::string(4000, 'x') + "\r\n";
  std::string oneItem(4096, ' ');
  for (std::size_t i = 0; i < oneItem.size(); ++i) oneItem[i] = "0123456789abcdef"[i % 16];
  const struct {
    const char* what;
    std::string pattern;  // repeated after head
  } cases[] = {
      {"DXF lines", lineBody},
      {"one item", oneItem},
  };
  for (const auto& c : cases) {
    const std::uint64_t repeats = (kSize - head.size()) / c.pattern.size();
    const std::uint64_t size = head.size() + repeats * c.pattern.size();
    test::MemoryMachine m;
    m.AddFolder(L"C:\\TMP");
    m.AddGeneratedFile(L"C:\\BIG.DXF", size, [&](std::uint64_t offset, char* buffer, std::size_t count) {
      for (std::size_t i = 0; i < count;) {
        const std::uint64_t at = offset + i;
        const std::string& from = at < head.size() ? head : c.pattern;
        const std::size_t start = at < head.size() ? at : (at - head.size()) % c.pattern.size();
        const std::size_t n = std::min(count - i, from.size() - start);
        std::memcpy(buffer + i, from.data() + start, n);
        i += n;
      }
    });
    m.KeepOnlyTail(kTemp);

    ASSERT_EQ(SourceCheck(m, L"C:\\BIG.DXF", L"C:").kind, SourceKind::Convertible) << c.what;
    RecordingProgress p;
    CutComment(m, L"C:\\BIG.DXF", kTemp, p);

    EXPECT_EQ(m.SizeOf(kTemp), kHeader.size() + repeats * c.pattern.size()) << c.what;
    const std::string tail = m.Contents(kTemp);
    ASSERT_GE(tail.size(), 1000u) << c.what;
    std::string expectedTail;
    while (expectedTail.size() < tail.size() + c.pattern.size()) expectedTail += c.pattern;
    EXPECT_TRUE(tail == expectedTail.substr(expectedTail.size() - tail.size())) << c.what;
    EXPECT_EQ(p.events.back(), RecordingProgress::kYield);
    EXPECT_EQ(p.events[p.events.size() - 2], kFullBar);
  }
#ifdef MORVEN_HAS_RUSAGE
  // A file or an item held in memory would take gigabytes.
  EXPECT_LT(PeakResidentKiB(), 512 * 1024);
#endif
}

}  // namespace
}  // namespace morven::core
