// The in-memory machine's Windows rules and faults, which the other tests take for granted.
#include "tests/support/memory_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "tests/support/failure_number.h"

namespace morven {
namespace {

using core::kAttrDirectory;
using core::kAttrHidden;
using core::kAttrReadOnly;
using core::kAttrSystem;
using test::MemoryMachine;

using test::FailureNumber;
using test::kNoFailure;

// Sends the bytes through one sink in a single Write. A failure in any step passes to the caller,
// so the tests can wrap a call in FailureNumber to get its error.
void WriteFile(MemoryMachine& m, const std::wstring& path, const std::string& bytes) {
  auto sink = m.OpenWrite(path);
  sink->Write(bytes.data(), bytes.size());
  sink->Close();
}

// Reads until Read returns 0, which is the only end mark. A file of 5 bytes takes two calls: the
// first gives 5 bytes, the second 0.
std::string ReadAll(MemoryMachine& m, const std::wstring& path) {
  auto source = m.OpenRead(path);
  std::string all;
  char buffer[7];  // small, so that reads end inside the file
  while (std::size_t n = source->Read(buffer, sizeof buffer)) all.append(buffer, n);
  return all;
}

// C:\DATA with files of each kind, an unready drive d: and a ready drive e:.
class MemoryMachineTest : public testing::Test {
 protected:
  // Runs anew for each test, so a test may delete or overwrite these files without touching the
  // next one. The mixed spelling of Model.Dxf matters: tests ask for it in other cases and expect
  // this spelling back.
  MemoryMachineTest() {
    m.AddFile(L"C:\\DATA\\Model.Dxf", "model");
    m.AddFile(L"C:\\DATA\\A.TXT", "a");
    m.AddFile(L"C:\\DATA\\HIDDEN.DXF", "h", kAttrHidden);
    m.AddFile(L"C:\\DATA\\AAA.DXF", "s", kAttrSystem);
    m.AddFile(L"C:\\DATA\\RO.DXF", "read-only", kAttrReadOnly);
    m.AddFolder(L"C:\\DATA\\SUB.DXF");
    m.AddDrive(L"d:", false);
    // The file does exist on the unready drive, so kErrorNotReady in the tests comes from the
    // drive's state and not from a missing file. Once a test makes the drive ready, the file is
    // found.
    m.AddFile(L"D:\\X.DXF", "x");
    m.AddDrive(L"e:", true, L"DISK");
  }
  MemoryMachine m;
};

// The errors tell which part of a path fails: a missing last name in an existing folder is
// kErrorFileNotFound, while a missing folder, an unknown drive or a file used as a folder is
// kErrorPathNotFound.
TEST_F(MemoryMachineTest, AttributesFollowWindowsPathRules) {
  const struct {
    const wchar_t* path;
    // Compared only in the rows that expect kNoFailure; in the failing rows the 0 is a filler.
    std::uint32_t attributes;
    std::uint32_t error;
  } cases[] = {
      {L"c:\\data\\MODEL.DXF", 0, kNoFailure},
      {L"C:/DATA/model.dxf", 0, kNoFailure},
      {L"..\\DATA\\.\\Model.Dxf", 0, kNoFailure},  // relative to C:\MORVEN
      {L"\\DATA\\Model.Dxf", 0, kNoFailure},       // the current drive's root
      {L"C:\\DATA\\HIDDEN.DXF", kAttrHidden, kNoFailure},
      {L"C:\\DATA\\RO.DXF", kAttrReadOnly, kNoFailure},
      {L"C:\\DATA\\SUB.DXF\\", kAttrDirectory, kNoFailure},
      {L"C:\\", kAttrDirectory, kNoFailure},
      {L"C:\\DATA\\NONE.DXF", 0, kErrorFileNotFound},
      {L"C:\\NOPE\\A.DXF", 0, kErrorPathNotFound},
      {L"C:\\DATA\\Model.Dxf\\X", 0, kErrorPathNotFound},
      {L"C:\\DATA\\*.DXF", 0, 123},  // a wildcard is no name
      {L"", 0, kErrorPathNotFound},
      {L"D:\\X.DXF", 0, kErrorNotReady},
      {L"Q:\\X.DXF", 0, kErrorPathNotFound},
  };
  for (const auto& c : cases) {
    std::uint32_t attributes = 0;
    // The lambda stores the attributes outside itself, because FailureNumber returns only the
    // error.
    EXPECT_EQ(FailureNumber([&] { attributes = m.Attributes(c.path); }), c.error) << testing::PrintToString(c.path);
    if (c.error == kNoFailure) {
      EXPECT_EQ(attributes, c.attributes) << testing::PrintToString(c.path);
    }
  }
}

// Finding nothing is an empty name and not a failure, even for a missing folder or an unknown
// drive. Hidden files, system files and folders are passed over, by exact name as well as by
// wildcard. A ? needs a character to stand for: ?.DXF finds nothing, as no file here has a
// one-letter name before .DXF.
TEST_F(MemoryMachineTest, FirstMatchGivesTheStoredNameOfAnOrdinaryFile) {
  const struct {
    const wchar_t* path;
    const wchar_t* found;
  } cases[] = {
      {L"C:\\DATA\\MODEL.DXF", L"Model.Dxf"},
      {L"c:\\data\\model.dxf", L"Model.Dxf"},
      {L"C:\\DATA\\HIDDEN.DXF", L""},
      {L"C:\\DATA\\AAA.DXF", L""},
      {L"C:\\DATA\\SUB.DXF", L""},
      {L"C:\\DATA\\NONE.DXF", L""},
      {L"C:\\NOPE\\MODEL.DXF", L""},
      {L"C:\\DATA\\", L""},
      {L"C:\\DATA\\*.DXF", L"Model.Dxf"},  // AAA and HIDDEN come first in name order, but don't count
      {L"C:\\DATA\\*", L"A.TXT"},
      {L"C:\\DATA\\*.*", L"A.TXT"},
      {L"C:\\DATA\\m?DEL.*", L"Model.Dxf"},
      {L"C:\\DATA\\?.DXF", L""},
      {L"C:\\DATA\\\"MODEL.DXF\"", L""},
      {L"Q:\\MODEL.DXF", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(m.FirstMatch(c.path), c.found) << testing::PrintToString(c.path);
  // An unready drive is the exception: it fails, where the unknown drive Q: in the table merely
  // finds nothing.
  EXPECT_EQ(FailureNumber([&] { m.FirstMatch(L"D:\\X.DXF"); }), kErrorNotReady);
}

TEST_F(MemoryMachineTest, WritingEmptiesAtOnceAndShowsEachWriteAsItIsMade) {
  auto sink = m.OpenWrite(L"C:\\DATA\\model.dxf");
  // The old content is gone as soon as the file is opened for writing, before any Write. Code that
  // opens its output too early loses the old file even if it then writes nothing.
  EXPECT_EQ(m.Contents(L"C:\\DATA\\Model.Dxf"), "");
  sink->Write("abc", 3);
  EXPECT_EQ(m.Contents(L"C:\\DATA\\Model.Dxf"), "abc");
  sink->Write("de", 2);
  sink->Close();
  EXPECT_EQ(ReadAll(m, L"C:\\DATA\\MODEL.DXF"), "abcde");
  EXPECT_EQ(m.FirstMatch(L"C:\\DATA\\MODEL.DXF"), L"Model.Dxf") << "an overwritten file keeps its spelling";

  // There is no folder called "new folder": the .. is folded away in the text of the path before
  // anything is looked up, leaving C:\DATA\New.dxf. A new file is stored with the spelling it was
  // created under.
  WriteFile(m, L"C:\\DATA\\new folder\\..\\New.dxf", "new");
  EXPECT_EQ(m.FirstMatch(L"C:\\DATA\\NEW.DXF"), L"New.dxf");
}

TEST_F(MemoryMachineTest, FullDiskLeavesTheBytesUpToTheLimit) {
  // The limit counts the file's bytes over all writes: "abc" uses 3 of the 5, so of "defg" only
  // "de" fits before the failure, and the file is left as "abcde".
  m.FailWritesAfter(L"C:\\DATA\\OUT.DXF", 5);
  auto sink = m.OpenWrite(L"C:\\DATA\\OUT.DXF");
  sink->Write("abc", 3);
  EXPECT_EQ(FailureNumber([&] { sink->Write("defg", 4); }), kErrorDiskFull);
  EXPECT_EQ(m.Contents(L"C:\\DATA\\OUT.DXF"), "abcde");
  sink.reset();
  // A limit set for one path leaves writes to other paths alone.
  EXPECT_EQ(FailureNumber([&] { WriteFile(m, L"C:\\DATA\\OTHER.DXF", "not limited"); }), kNoFailure);

  m.FailWritesAfter(L"", 2);
  EXPECT_EQ(FailureNumber([&] { WriteFile(m, L"C:\\DATA\\OTHER.DXF", "abc"); }), kErrorDiskFull);
  // The second WriteFile emptied the file first, so these are the two bytes of "abc" that fitted
  // and nothing of the earlier "not limited".
  EXPECT_EQ(m.Contents(L"C:\\DATA\\OTHER.DXF"), "ab");
}

TEST_F(MemoryMachineTest, OpeningDeletingAndCopyingFailLikeWin32) {
  m.Lock(L"c:\\data\\a.txt");
  // Held open through the whole table: the rows that expect a sharing violation on Model.Dxf
  // depend on it.
  auto reader = m.OpenRead(L"C:\\DATA\\Model.Dxf");
  const struct {
    const char* what;
    // Runs only when the loop reaches its row. The rows share one machine and act in order, so a
    // row that changed a file would affect the rows after it.
    std::function<void()> step;
    std::uint32_t error;
  } cases[] = {
      {"read a missing file", [&] { m.OpenRead(L"C:\\DATA\\NONE.DXF"); }, kErrorFileNotFound},
      {"read a folder", [&] { m.OpenRead(L"C:\\DATA\\SUB.DXF"); }, kErrorAccessDenied},
      {"read a locked file", [&] { m.OpenRead(L"C:\\DATA\\A.TXT"); }, kErrorSharingViolation},
      {"read on an unready drive", [&] { m.OpenRead(L"D:\\X.DXF"); }, kErrorNotReady},
      {"read an open file again", [&] { m.OpenRead(L"C:\\DATA\\Model.Dxf"); }, kNoFailure},
      {"write a read-only file", [&] { m.OpenWrite(L"C:\\DATA\\RO.DXF"); }, kErrorAccessDenied},
      {"write into a missing folder", [&] { m.OpenWrite(L"C:\\NOPE\\A.DXF"); }, kErrorPathNotFound},
      {"write a locked file", [&] { m.OpenWrite(L"C:\\DATA\\A.TXT"); }, kErrorSharingViolation},
      {"write a file open for reading", [&] { m.OpenWrite(L"C:\\DATA\\Model.Dxf"); }, kErrorSharingViolation},
      {"write a folder", [&] { m.OpenWrite(L"C:\\DATA\\SUB.DXF"); }, kErrorAccessDenied},
      {"write a name that ends in a backslash", [&] { m.OpenWrite(L"C:\\DATA\\NEW.DXF\\"); }, 123},
      {"delete a missing file", [&] { m.DeleteFile(L"C:\\DATA\\NONE.DXF"); }, kErrorFileNotFound},
      {"delete an open file", [&] { m.DeleteFile(L"C:\\DATA\\Model.Dxf"); }, kErrorSharingViolation},
      {"delete a locked file", [&] { m.DeleteFile(L"C:\\DATA\\A.TXT"); }, kErrorSharingViolation},
      {"delete a read-only file", [&] { m.DeleteFile(L"C:\\DATA\\RO.DXF"); }, kErrorAccessDenied},
      {"copy onto a read-only file", [&] { m.CopyFile(L"C:\\DATA\\HIDDEN.DXF", L"C:\\DATA\\RO.DXF"); }, kErrorAccessDenied},
      {"copy onto a locked file", [&] { m.CopyFile(L"C:\\DATA\\HIDDEN.DXF", L"C:\\DATA\\A.TXT"); }, kErrorSharingViolation},
      {"copy onto an open file", [&] { m.CopyFile(L"C:\\DATA\\HIDDEN.DXF", L"C:\\DATA\\Model.Dxf"); }, kErrorSharingViolation},
      {"copy into a missing folder", [&] { m.CopyFile(L"C:\\DATA\\HIDDEN.DXF", L"C:\\NOPE\\A.DXF"); }, kErrorPathNotFound},
      {"copy a locked file", [&] { m.CopyFile(L"C:\\DATA\\A.TXT", L"C:\\DATA\\B.TXT"); }, kErrorSharingViolation},
      {"copy a missing file", [&] { m.CopyFile(L"C:\\DATA\\NONE.DXF", L"C:\\DATA\\B.TXT"); }, kErrorFileNotFound},
      {"copy onto an unready drive", [&] { m.CopyFile(L"C:\\DATA\\HIDDEN.DXF", L"D:\\X.DXF"); }, kErrorNotReady},
  };
  for (const auto& c : cases) EXPECT_EQ(FailureNumber(c.step), c.error) << c.what;
  EXPECT_EQ(m.OpenFiles(), 1) << "failed opens leave nothing open";
  reader.reset();
  EXPECT_EQ(m.OpenFiles(), 0);
  // The peak outlasts the closing: the reader and one more file beside it, as in the row that
  // reads the open file again.
  EXPECT_EQ(m.MostOpenFiles(), 2);
  // Since a successful OpenWrite empties its file at once, unchanged contents show that the
  // refused opens were turned down before the emptying.
  EXPECT_EQ(m.Contents(L"C:\\DATA\\RO.DXF"), "read-only");
  EXPECT_EQ(m.Contents(L"C:\\DATA\\Model.Dxf"), "model");
  // B.TXT was the target of two failed copies; neither may leave it behind.
  EXPECT_FALSE(m.Exists(L"C:\\DATA\\B.TXT"));

  m.DeleteFile(L"c:\\data\\MODEL.dxf");
  EXPECT_FALSE(m.Exists(L"C:\\DATA\\Model.Dxf"));
}

// Share modes as Win32 has them: a source shares reading only; beside another program's writer it
// shares reading, writing and deletion with it; the temporary file is made anew and marked.
TEST_F(MemoryMachineTest, SourcesShareAsWin32Does) {
  // Three cases are set up, and the order of the opens makes them: Model.Dxf has only a source,
  // HELD.DXF has a writer that stays open beside its source, and SHARED.DXF has a writer that was
  // there when its source was opened but is closed before the table runs.
  m.AddFile(L"C:\\DATA\\HELD.DXF", "held");
  m.AddFile(L"C:\\DATA\\SHARED.DXF", "shared");
  auto source = m.OpenSource(L"C:\\DATA\\Model.Dxf");
  std::unique_ptr<core::ByteSink> writer = m.HoldOpenForWriting(L"C:\\DATA\\HELD.DXF");
  // Succeeds beside the open writer, where OpenRead on the same file is refused in the table
  // below.
  auto shared = m.OpenSource(L"C:\\DATA\\HELD.DXF");
  std::unique_ptr<core::ByteSink> sharedWriter = m.HoldOpenForWriting(L"C:\\DATA\\SHARED.DXF");
  auto sharedSource = m.OpenSource(L"C:\\DATA\\SHARED.DXF");
  // With the writer gone, the rows on SHARED.DXF meet only the source. It keeps the wide sharing
  // it was opened with, so a copy over it succeeds while the same copy over Model.Dxf fails.
  sharedWriter.reset();
  const struct {
    const char* what;
    std::function<void()> step;
    std::uint32_t error;
  } cases[] = {
      {"read a source again", [&] { m.OpenRead(L"C:\\DATA\\Model.Dxf"); }, kNoFailure},
      {"write a source", [&] { m.OpenWrite(L"C:\\DATA\\Model.Dxf"); }, kErrorSharingViolation},
      {"delete a source", [&] { m.DeleteFile(L"C:\\DATA\\Model.Dxf"); }, kErrorSharingViolation},
      {"copy over a source", [&] { m.CopyFile(L"C:\\DATA\\A.TXT", L"C:\\DATA\\Model.Dxf"); }, kErrorSharingViolation},
      {"read, sharing reading only, what another program writes", [&] { m.OpenRead(L"C:\\DATA\\HELD.DXF"); },
       kErrorSharingViolation},
      {"copy what another program writes", [&] { m.CopyFile(L"C:\\DATA\\HELD.DXF", L"C:\\DATA\\B.TXT"); },
       kErrorSharingViolation},
      {"write over a shared source", [&] { m.OpenWrite(L"C:\\DATA\\SHARED.DXF"); }, kErrorSharingViolation},
      {"copy over a shared source", [&] { m.CopyFile(L"C:\\DATA\\A.TXT", L"C:\\DATA\\SHARED.DXF"); }, kNoFailure},
      {"make a temporary file over an open one", [&] { m.CreateTemporary(L"C:\\DATA\\Model.Dxf"); },
       kErrorSharingViolation},
  };
  for (const auto& c : cases) EXPECT_EQ(FailureNumber(c.step), c.error) << c.what;
  // The path now leads to the copied content, while the source opened earlier still reads the old
  // one, as the next lines show.
  EXPECT_EQ(m.Contents(L"C:\\DATA\\SHARED.DXF"), "a");
  std::string kept(16, '\0');
  // Read returns 6 for "shared", and the resize cuts the 16-byte buffer to that, so no zero bytes
  // enter the comparison.
  kept.resize(sharedSource->Read(kept.data(), kept.size()));
  EXPECT_EQ(kept, "shared") << "a shared source replaced by rename reads the version it opened";
  EXPECT_FALSE(shared->Changed());
  // The change comes through the other program's writer, after the source was opened. Only the
  // source of that file reports it; the one on Model.Dxf does not.
  writer->Write("!", 1);
  EXPECT_TRUE(shared->Changed());
  EXPECT_FALSE(source->Changed());

  // The source has to be closed first: the table shows that CreateTemporary over an open file is a
  // sharing violation.
  source.reset();
  auto temp = m.CreateTemporary(L"C:\\DATA\\Model.Dxf");
  temp->Close();
  EXPECT_EQ(m.Contents(L"C:\\DATA\\Model.Dxf"), "");
  EXPECT_EQ(m.Attributes(L"C:\\DATA\\Model.Dxf"), core::kOwnFileMark);
}

TEST_F(MemoryMachineTest, CopyReplacesTheContentAndKeepsTheTargetsAttributes) {
  // Only the content moves: HIDDEN.DXF takes the "a" of A.TXT but stays hidden, although A.TXT is
  // not.
  m.CopyFile(L"C:\\DATA\\A.TXT", L"C:\\DATA\\hidden.dxf");
  EXPECT_EQ(m.Contents(L"C:\\DATA\\HIDDEN.DXF"), "a");
  EXPECT_EQ(m.Attributes(L"C:\\DATA\\HIDDEN.DXF"), kAttrHidden);
  EXPECT_EQ(m.FirstMatch(L"C:\\DATA\\*.TXT"), L"A.TXT");

  // A new file takes none of the source's attributes.
  m.CopyFile(L"C:\\DATA\\RO.DXF", L"E:\\RO.DXF");
  EXPECT_EQ(m.Attributes(L"E:\\RO.DXF"), 0u);
  EXPECT_EQ(m.Contents(L"E:\\RO.DXF"), "read-only");

  // "read-only" has 9 bytes, so the copy passes the limit of 3. Unlike a write through a sink,
  // which would leave "rea", the copy leaves the whole old content.
  m.FailWritesAfter(L"C:\\DATA\\Model.Dxf", 3);
  EXPECT_EQ(FailureNumber([&] { m.CopyFile(L"C:\\DATA\\RO.DXF", L"C:\\DATA\\Model.Dxf"); }), kErrorDiskFull);
  EXPECT_EQ(m.Contents(L"C:\\DATA\\Model.Dxf"), "model") << "a failed copy leaves the target as it was";
  EXPECT_EQ(FailureNumber([&] { m.CopyFile(L"C:\\DATA\\RO.DXF", L"C:\\DATA\\NEW.DXF"); }), kNoFailure);
  m.FailWritesAfter(L"", 0);
  EXPECT_EQ(FailureNumber([&] { m.CopyFile(L"C:\\DATA\\RO.DXF", L"C:\\DATA\\NEWER.DXF"); }), kErrorDiskFull);
  EXPECT_FALSE(m.Exists(L"C:\\DATA\\NEWER.DXF")) << "no half-written file is left";
}

// The fault tier's hook: operations are counted by kind, and the armed one fails with its error
// while the others (and a later one of the same kind) go through. A failed copy changes nothing.
TEST_F(MemoryMachineTest, TheNthOperationOfAKindFails) {
  using test::Operation;
  // Each kind has its own count, so the three faults wait independently: the second Write, the
  // second Rename and the first Delete of this test.
  m.FailOperation(Operation::Write, 2, kErrorDiskFull);
  m.FailOperation(Operation::Rename, 2, kErrorAccessDenied);
  m.FailOperation(Operation::Delete, 1, kErrorSharingViolation);
  auto sink = m.OpenWrite(L"C:\\DATA\\OUT.TXT");
  sink->Write("ab", 2);
  // Unlike a full disk, an armed fault lets none of its bytes through, and the sink stays usable:
  // "ab" and "ef" remain, without "cd".
  EXPECT_EQ(FailureNumber([&] { sink->Write("cd", 2); }), kErrorDiskFull);
  sink->Write("ef", 2);
  sink->Close();
  sink.reset();
  EXPECT_EQ(m.Contents(L"C:\\DATA\\OUT.TXT"), "abef");
  // The failed write counts too: "ab", "cd" and "ef" make 3.
  EXPECT_EQ(m.Operations(Operation::Write), 3u);
  // No step here flushes by itself; the one flush comes from Close. The reset after Close adds no
  // second close to the count.
  EXPECT_EQ(m.Operations(Operation::Flush), 1u);
  EXPECT_EQ(m.Operations(Operation::Close), 1u);

  // A new target and a replacement alike: one rename of the neighbour. When it fails, the target
  // is as it was and the neighbour is gone.
  const std::vector<std::wstring> before = m.List();
  m.CopyFile(L"C:\\DATA\\A.TXT", L"C:\\DATA\\NEW.TXT");
  // This is the second rename, so the armed fault hits it; the copy to NEW.TXT used the first.
  EXPECT_EQ(FailureNumber([&] { m.CopyFile(L"C:\\DATA\\A.TXT", L"C:\\DATA\\OUT.TXT"); }), kErrorAccessDenied);
  EXPECT_EQ(m.Contents(L"C:\\DATA\\OUT.TXT"), "abef");
  EXPECT_EQ(m.Operations(Operation::Rename), 2u);
  std::vector<std::wstring> expected = before;
  expected.push_back(L"C:\\DATA\\NEW.TXT");
  std::sort(expected.begin(), expected.end());
  // The list comes in sorted order, so the new name has to be sorted in. A neighbour left behind
  // by the failed copy would show up here as an extra entry.
  EXPECT_EQ(m.List(), expected);

  // The fault armed for the first Delete is still waiting here, so clearing away the neighbour
  // after the failed copy did not count as a Delete. It fires once, and the same call then
  // succeeds.
  EXPECT_EQ(FailureNumber([&] { m.DeleteFile(L"C:\\DATA\\NEW.TXT"); }), kErrorSharingViolation);
  EXPECT_TRUE(m.Exists(L"C:\\DATA\\NEW.TXT"));
  m.DeleteFile(L"C:\\DATA\\NEW.TXT");
  EXPECT_FALSE(m.Exists(L"C:\\DATA\\NEW.TXT"));

  // The count runs from the machine's start and may already include reads made by the copies
  // above, so the next read is named relative to it.
  m.FailOperation(Operation::Read, m.Operations(Operation::Read) + 1, kErrorNotReady);
  auto source = m.OpenRead(L"C:\\DATA\\A.TXT");
  char byte;
  EXPECT_EQ(FailureNumber([&] { source->Read(&byte, 1); }), kErrorNotReady);
  // A.TXT holds a single byte, so getting it now shows that the failed read did not move the
  // position.
  EXPECT_EQ(source->Read(&byte, 1), 1u);
}

TEST_F(MemoryMachineTest, FilesOverFourGibibytesCostNoMemory) {
  // 5 GiB and 3 bytes, beyond the 4,294,967,296 that 32 bits can count: a size cut to 32 bits
  // would come out as 1,073,741,827. The 3 is the length of "end", written below after 5 GiB of
  // blocks.
  constexpr std::uint64_t kSize = (5ull << 30) + 3;
  // Each byte follows from its offset in the file alone, so reads of any length agree and nothing
  // need be stored. Offset 24 gives y, 25 gives z and 26 starts again at a.
  const auto fill = [](std::uint64_t offset, char* buffer, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) buffer[i] = static_cast<char>('a' + (offset + i) % 26);
  };
  m.AddGeneratedFile(L"C:\\BIG.DXF", kSize, fill);
  EXPECT_EQ(m.SizeOf(L"C:\\BIG.DXF"), kSize);
  auto source = m.OpenRead(L"C:\\BIG.DXF");
  char head[30];
  ASSERT_EQ(source->Read(head, sizeof head), sizeof head);
  EXPECT_EQ(std::string(head + 24, 6), "yzabcd");
  source.reset();

  // Copied through a sink that keeps only the tail, and copied on by CopyFile.
  m.KeepOnlyTail(L"C:\\OUT.DXF");
  auto sink = m.OpenWrite(L"C:\\OUT.DXF");
  const std::string block(1 << 20, 'x');
  // 5 * 1024 blocks of 1 MiB are 5 GiB; with the 3 bytes of "end" the size is kSize.
  for (int i = 0; i < 5 * 1024; ++i) sink->Write(block.data(), block.size());
  sink->Write("end", 3);
  sink->Close();
  EXPECT_EQ(m.SizeOf(L"C:\\OUT.DXF"), kSize);
  // Contents holds just the last 64 KiB, here 65,533 times x and then "end", while SizeOf still
  // counts every byte written.
  EXPECT_EQ(m.Contents(L"C:\\OUT.DXF"), std::string(64 * 1024 - 3, 'x') + "end");

  m.CopyFile(L"C:\\OUT.DXF", L"C:\\COPY.DXF");
  EXPECT_EQ(m.SizeOf(L"C:\\COPY.DXF"), kSize);
  EXPECT_EQ(m.Contents(L"C:\\COPY.DXF"), m.Contents(L"C:\\OUT.DXF"));
  m.KeepOnlyTail(L"C:\\BIGCOPY.DXF");
  m.CopyFile(L"C:\\BIG.DXF", L"C:\\BIGCOPY.DXF");
  EXPECT_EQ(m.SizeOf(L"C:\\BIGCOPY.DXF"), kSize);
  EXPECT_EQ(m.Contents(L"C:\\BIGCOPY.DXF").substr(64 * 1024 - 4), "hijk");  // (kSize - 1) % 26 is 10
}

TEST_F(MemoryMachineTest, DrivesAndFoldersForTheLists) {
  // The fixture adds only d: and e:, so c: comes with the machine. An unready drive is listed all
  // the same; CheckDrive is what tells it from a ready one, and from a drive that does not exist.
  EXPECT_EQ(m.Drives(), (std::vector<std::wstring>{L"c:", L"d:", L"e:"}));
  EXPECT_EQ(FailureNumber([&] { m.CheckDrive(L"e:"); }), kNoFailure);
  EXPECT_EQ(FailureNumber([&] { m.CheckDrive(L"d:"); }), kErrorNotReady);
  EXPECT_EQ(FailureNumber([&] { m.CheckDrive(L"q:"); }), kErrorInvalidDrive);
  EXPECT_EQ(m.DriveLabel(L"E:"), L"DISK");
  EXPECT_EQ(m.FolderOfDrive(L"e:"), L"E:\\");
  EXPECT_EQ(m.FolderOfDrive(L"c:"), L"C:\\MORVEN");
  // Setting a folder that does not exist is accepted; only the later question falls back to the
  // drive's root.
  m.SetFolderOfDrive(L"e:", L"E:\\GONE");
  EXPECT_EQ(m.FolderOfDrive(L"e:"), L"E:\\") << "a current folder that is gone";
  EXPECT_EQ(FailureNumber([&] { m.FolderOfDrive(L"d:"); }), kErrorNotReady);
  m.SetDriveReady(L"d:", true);
  EXPECT_EQ(m.Attributes(L"d:X.DXF"), 0u) << "a bare drive stands for its current folder";

  m.AddFolder(L"C:\\DATA\\beta");
  m.AddFolder(L"C:\\DATA\\Alpha");
  m.AddFolder(L"C:\\DATA\\.hidden", kAttrHidden);
  m.AddFolder(L"C:\\DATA\\system", kAttrSystem);
  // Sorted without regard to case: by plain character codes SUB.DXF would come before beta. Hidden
  // folders are left out, but system folders are kept.
  EXPECT_EQ(m.Subfolders(L"c:\\data"), (std::vector<std::wstring>{L"Alpha", L"beta", L"SUB.DXF", L"system"}));
  // A folder with nothing below it gives an empty list; a missing folder is a failure.
  EXPECT_EQ(m.Subfolders(L"E:\\"), std::vector<std::wstring>{});
  EXPECT_EQ(FailureNumber([&] { m.Subfolders(L"C:\\NOPE"); }), kErrorPathNotFound);
}

TEST(MemoryMachineCodePage, ConvertsCodePage932BothWays) {
  MemoryMachine m;
  const struct {
    std::wstring text;
    std::string bytes;
  } cases[] = {
      {L"(修正)", "(\x8f\x43\x90\xb3)"},
      {L"ﾌｧｲﾙ", "\xcc\xa7\xb2\xd9"},  // half-width katakana are single bytes
      {L"～", "\x81\x60"},             // the full-width tilde, as code page 932 maps it
      {L"C:\\A", "C:\\A"},
      {L"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m.ToCodePage932(c.text), c.bytes) << testing::PrintToString(c.text);
    EXPECT_EQ(m.FromCodePage932(c.bytes), c.text) << testing::PrintToString(c.bytes);
  }
  // A character that code page 932 lacks becomes a question mark, so this direction can lose text
  // without failing.
  EXPECT_EQ(m.ToCodePage932(L"a한b"), "a?b");
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // b would belong to the escape.
  EXPECT_EQ(m.FromCodePage932("a\x85\x40" "b"), L"a\u30FBb") << "an unassigned double-byte code";
  EXPECT_EQ(m.FromCodePage932("a\x8f"), L"a\u30FB") << "a lead byte with nothing behind it";
}

TEST(MemoryMachineProcess, RecordsWhatTheProgramAskedFor) {
  MemoryMachine m;
  m.StartProgram(L"explorer.exe", L"C:\\DATA");
  // Program and argument are recorded as one string with a space between them.
  EXPECT_EQ(m.StartedPrograms(), std::vector<std::wstring>{L"explorer.exe C:\\DATA"});
  m.FailStartProgram();
  EXPECT_NE(FailureNumber([&] { m.StartProgram(L"explorer.exe", L"C:\\"); }), kNoFailure);
  // The failed start is not recorded.
  EXPECT_EQ(m.StartedPrograms().size(), 1u);

  m.SetShellResult(2);
  // ShellOpen returns the preset result, and the path is recorded with it.
  EXPECT_EQ(m.ShellOpen(L"C:\\MORVEN\\MORVEN.TXT"), 2);
  EXPECT_EQ(m.ShellOpened(), std::vector<std::wstring>{L"C:\\MORVEN\\MORVEN.TXT"});

  // Terminate throws instead of ending the process, so the test goes on and can count the call.
  EXPECT_THROW(m.Terminate(), test::ProcessTerminated);
  EXPECT_EQ(m.TerminateCalls(), 1);

  m.SetEnvironment(L"TMP", L"C:\\TMP");
  // Names of variables are matched without regard to case; one that was not set reads as empty
  // text.
  EXPECT_EQ(m.Environment(L"tmp"), L"C:\\TMP");
  EXPECT_EQ(m.Environment(L"TEMP"), L"");
}

// Two new machines must give the same numbers, draw by draw, each from 0 up to but not including
// 1. The loop takes one from each per round to keep them in step.
TEST(MemoryMachineProcess, RandomIsTheSameInEveryRun) {
  MemoryMachine a, b;
  for (int i = 0; i < 100; ++i) {
    const double value = a.Random();
    EXPECT_GE(value, 0.0);
    EXPECT_LT(value, 1.0);
    EXPECT_EQ(value, b.Random());
  }
  a.SetRandomSequence({0.25, 0.5});
  EXPECT_EQ(a.Random(), 0.25);
  EXPECT_EQ(a.Random(), 0.5);
  // A set sequence starts over when it is used up: the third draw gives the first value again.
  EXPECT_EQ(a.Random(), 0.25);
}

}  // namespace
}  // namespace morven
