// The file services on real files: attributes, the first-match lookup, sequential files, the
// safe copy and deletion, with hidden, system, read-only, locked and Japanese-named files.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "core/paths.h"
#include "core/source_check.h"
#include "platform/win32/fault_seam.h"
#include "platform/win32/win32_services.h"
#include "tests/win32/win32_test_support.h"

namespace morven::win32::test {
namespace {

// The mask is 1 + 2 + 4 + 16 = 23. Bits that the system may set by itself, such as the archive bit
// on a new file, fall outside it, so an ordinary file compares as 0.
constexpr std::uint32_t kFourBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_DIRECTORY;

// Each byte depends only on its index, so two calls with one size give equal bytes and a shorter
// pattern is the start of a longer one. Seven times the index alone would repeat after 256 bytes;
// the i / 251 term shifts the sequence, so byte 0 is 0 and byte 256 is (1792 + 1) & 0xFF = 1. A
// block that is repeated, dropped or read from the wrong offset therefore shows up in a
// comparison.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// Only a count of zero ends the loop. A short read is no end: just the bytes it delivered are
// appended, so the rest of the buffer, still holding the block before, stays out of the result.
std::string ReadAll(core::ByteSource& source, std::size_t block) {
  std::string bytes;
  std::string buffer(block, '\0');
  for (std::size_t got; (got = source.Read(buffer.data(), block)) > 0;) bytes.append(buffer, 0, got);
  return bytes;
}

// The sink is closed here because the file is locked while the sink is open; callers read the file
// back as soon as this returns.
void WriteThrough(Win32Services& services, const std::wstring& path, const std::string& bytes) {
  auto sink = services.OpenWrite(path);
  sink->Write(bytes.data(), bytes.size());
  sink->Close();
}

// A handle that another program holds on a file.
struct Holder {
  HANDLE handle;
  // OPEN_EXISTING creates nothing, so the test must write the file first. The share argument says
  // what later openers may do: FILE_SHARE_READ admits readers and refuses anyone who asks for
  // writing or deletion.
  Holder(const std::wstring& path, DWORD access, DWORD share)
      : handle(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    // A constructor can't use the ASSERT macros, which return from the function; a failed open is
    // recorded here and the test runs on with an invalid handle, which the destructor passes over.
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << "holder " << GetLastError();
  }
  // A copy would close the same handle a second time.
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  ~Holder() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

// A handle this test opened itself, closed when it goes.
struct Handle {
  HANDLE handle;
  explicit Handle(HANDLE opened) : handle(opened) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

using FileServices = ScratchTest;

// The expected values are written as plain numbers and add up from the single bits: hidden and
// system give 2 + 4 = 6, a hidden folder 2 + 16 = 18. A missing file and a missing folder on the
// way to it fail with different numbers.
TEST_F(FileServices, AttributesAreTheWin32BitsOfFilesAndFolders) {
  struct Case {
    const wchar_t* name;
    bool folder;
    // The bits the file or folder is made with. The folder bit is not among them: it comes from
    // the entry being a folder and appears only in the expected value.
    DWORD set;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {L"plain.dxf", false, 0, 0},
      {L"readonly.dxf", false, FILE_ATTRIBUTE_READONLY, 1},
      {L"hidden.dxf", false, FILE_ATTRIBUTE_HIDDEN, 2},
      {L"system.dxf", false, FILE_ATTRIBUTE_SYSTEM, 4},
      {L"hidden system.dxf", false, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 6},
      {L"folder", true, 0, 16},
      {L"hidden folder", true, FILE_ATTRIBUTE_HIDDEN, 18},
      {L"system folder", true, FILE_ATTRIBUTE_SYSTEM, 20},
  };
  Win32Services services;
  for (const Case& c : cases) {
    if (c.folder) {
      MakeFolder(At(c.name), c.set);
    } else {
      WriteRaw(At(c.name), "x", c.set);
    }
    EXPECT_EQ(services.Attributes(At(c.name)) & kFourBits, c.expected) << testing::PrintToString(std::wstring(c.name));
  }
  EXPECT_EQ(FailureNumber([&] { services.Attributes(At(L"missing.dxf")); }), kErrorFileNotFound);
  EXPECT_EQ(FailureNumber([&] { services.Attributes(At(L"no folder\\a.dxf")); }), kErrorPathNotFound);
}

TEST_F(FileServices, LookupGivesTheNameAsTheFolderStoresIt) {
  Win32Services services;
  WriteRaw(At(L"Model.DXF"), "x");
  // The result is the name alone, without its folder, in the stored spelling and not in the one
  // asked for.
  EXPECT_EQ(services.FirstMatch(At(L"MODEL.dxf")), L"Model.DXF");

  // The 8.3 alias of a long name finds the long name.
  WriteRaw(At(L"LongModelName.dxf"), "x");
  wchar_t alias[MAX_PATH];
  ASSERT_GT(GetShortPathNameW(At(L"LongModelName.dxf").c_str(), alias, MAX_PATH), 0u);
  // On a volume that keeps no 8.3 names the call gives the long path back. The lookup below would
  // then prove nothing about aliases, so the test stops here.
  ASSERT_NE(std::wstring(alias), At(L"LongModelName.dxf"));
  EXPECT_EQ(services.FirstMatch(alias), L"LongModelName.dxf");

  // A pattern passes over hidden, system and folder entries to an ordinary file.
  MakeFolder(At(L"pick"));
  // Four hidden or system files and a folder bear names that sort before f.dxf. Where the file
  // system lists by name, the lookup meets all five first and has to go on to the sixth.
  for (const wchar_t* name : {L"a.dxf", L"b.dxf", L"c.dxf", L"d.dxf"}) {
    WriteRaw(At(L"pick\\") + name, "x", name[0] == L'b' ? FILE_ATTRIBUTE_SYSTEM : FILE_ATTRIBUTE_HIDDEN);
  }
  MakeFolder(At(L"pick\\e.dxf"));
  WriteRaw(At(L"pick\\f.dxf"), "x");
  EXPECT_EQ(services.FirstMatch(At(L"pick\\*.dxf")), L"f.dxf");
}

// Here the names are given exactly, without a pattern, and are still passed over. Finding nothing
// is an empty string and no failure, even when the folder itself is missing, where Attributes
// fails.
TEST_F(FileServices, LookupNeverMatchesHiddenSystemOrFolderEntries) {
  Win32Services services;
  WriteRaw(At(L"hidden.dxf"), "x", FILE_ATTRIBUTE_HIDDEN);
  WriteRaw(At(L"system.dxf"), "x", FILE_ATTRIBUTE_SYSTEM);
  MakeFolder(At(L"folder.dxf"));
  for (const wchar_t* name : {L"hidden.dxf", L"system.dxf", L"folder.dxf", L"missing.dxf", L"no folder\\a.dxf"}) {
    EXPECT_EQ(services.FirstMatch(At(name)), L"") << testing::PrintToString(std::wstring(name));
  }
}

TEST_F(FileServices, ReadGivesTheBytesInTheCallersBlocks) {
  Win32Services services;
  // The size is a multiple of neither block: 300001 leaves 37857 bytes after four blocks of 65536
  // and 1212 after 73 blocks of 4093. Both rounds thus end with a partly filled buffer.
  const std::string bytes = Pattern(300001);
  WriteRaw(At(L"big.dxf"), bytes);
  for (std::size_t block : {std::size_t{1} << 16, std::size_t{4093}}) {
    auto source = services.OpenRead(At(L"big.dxf"));
    EXPECT_EQ(ReadAll(*source, block), bytes) << block;
    char more[8];
    // ReadAll has already received one zero; a further read must give zero again and not fail.
    EXPECT_EQ(source->Read(more, sizeof more), 0u);  // and again at the end
  }
}

// An expected number of 0 stands for a call that succeeds. Both holders stay open until the test
// ends, so their locks are in force for every case.
TEST_F(FileServices, OpenReadRefusesWhatCantBeRead) {
  Win32Services services;
  WriteRaw(At(L"written.dxf"), "x");
  WriteRaw(At(L"read.dxf"), "x");
  MakeFolder(At(L"folder"));
  // This holder admits readers, so the refusal comes from the other side: OpenRead does not accept
  // a file that somebody has open for writing.
  Holder writer(At(L"written.dxf"), GENERIC_WRITE, FILE_SHARE_READ);
  Holder reader(At(L"read.dxf"), GENERIC_READ, FILE_SHARE_READ);
  const std::pair<const wchar_t*, std::uint32_t> cases[] = {
      {L"missing.dxf", kErrorFileNotFound},
      {L"no folder\\a.dxf", kErrorPathNotFound},
      {L"written.dxf", kErrorSharingViolation},  // another program writes it
      {L"read.dxf", 0},                          // another reader doesn't lock it
      {L"folder", kErrorAccessDenied},
  };
  for (const auto& [name, number] : cases) {
    // The source that a successful OpenRead returns is dropped inside the lambda, so it holds no
    // file open for the next case.
    EXPECT_EQ(FailureNumber([&] { services.OpenRead(At(name)); }), number) << testing::PrintToString(std::wstring(name));
  }
}

TEST_F(FileServices, OpenWriteCreatesOrEmptiesAndLocksWhileOpen) {
  Win32Services services;
  WriteThrough(services, At(L"new.tmp"), "fresh");
  EXPECT_EQ(ReadRaw(At(L"new.tmp")), "fresh");

  // The old content is far longer than the new, so a file that was overwritten without being
  // emptied would show its tail.
  WriteRaw(At(L"old.tmp"), Pattern(100000));
  WriteThrough(services, At(L"old.tmp"), "short");
  EXPECT_EQ(ReadRaw(At(L"old.tmp")), "short");

  // Windows refuses with access denied when CREATE_ALWAYS meets an existing hidden file and the
  // call doesn't name the hidden bit. OpenWrite has to get past that and leave the bit set.
  WriteRaw(At(L"hidden.tmp"), Pattern(1000), FILE_ATTRIBUTE_HIDDEN);
  WriteThrough(services, At(L"hidden.tmp"), "kept hidden");
  EXPECT_EQ(ReadRaw(At(L"hidden.tmp")), "kept hidden");
  EXPECT_NE(GetFileAttributesW(At(L"hidden.tmp").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

  auto sink = services.OpenWrite(At(L"open.tmp"));
  sink->Write("abc", 3);
  // A reader is kept out while the sink is open, so nobody sees a half-written file.
  EXPECT_EQ(FailureNumber([&] { services.OpenRead(At(L"open.tmp")); }), kErrorSharingViolation);
  // Close itself releases the lock: the sink object lives on to the end of the test, and yet the
  // read below succeeds.
  sink->Close();
  auto source = services.OpenRead(At(L"open.tmp"));
  EXPECT_EQ(ReadAll(*source, 16), "abc");
}

// A source is held from its check to the end of its cut: sharing reading only, so that no other
// program writes, replaces, renames or deletes it meanwhile, and read again from its start.
TEST_F(FileServices, OpenSourceSharesReadingOnlyAndReadsAgainFromTheStart) {
  Win32Services services;
  const std::string bytes = Pattern(300000);
  WriteRaw(At(L"model.dxf"), bytes);
  WriteRaw(At(L"other.dxf"), "another version");
  std::unique_ptr<core::SourceFile> source = services.OpenSource(At(L"model.dxf"));
  std::string head(1000, '\0');
  ASSERT_EQ(source->Read(head.data(), head.size()), head.size());

  const std::wstring path = LongPathForm(At(L"model.dxf"));
  const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_FALSE(MoveFileExW(At(L"other.dxf").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) << "replaced by rename";
  EXPECT_FALSE(MoveFileExW(path.c_str(), At(L"moved.dxf").c_str(), 0)) << "renamed away";
  EXPECT_FALSE(DeleteFileW(path.c_str())) << "deleted";
  EXPECT_EQ(FailureNumber([&] { services.OpenWrite(At(L"model.dxf")); }), kErrorSharingViolation);
  EXPECT_EQ(FailureNumber([&] { services.CopyFile(At(L"other.dxf"), At(L"model.dxf")); }), kErrorSharingViolation);

  source->Rewind();
  EXPECT_EQ(ReadAll(*source, 65536), bytes);
  EXPECT_FALSE(source->Changed());
  source.reset();
  EXPECT_TRUE(DeleteFileW(path.c_str()));
}

// The check hands its open source on to the cut: until the caller lets it go, another program
// can't open it for writing, rename it or delete it.
TEST_F(FileServices, TheCheckHoldsItsSourceSharingReadingOnly) {
  Win32Services services;
  WriteRaw(At(L"MODEL.DXF"), "  0\r\nSECTION\r\n  2\r\nHEADER\r\n999\r\nCreated using Rokkaku-Daioh\r\n  0\r\nEOF\r\n");
  WriteRaw(At(L"other.dxf"), "another version");
  const std::wstring path = At(L"MODEL.DXF");
  core::SourceCheckResult check = core::SourceCheck(services, path, dir_);
  ASSERT_EQ(check.kind, core::SourceKind::Convertible);
  ASSERT_NE(check.source, nullptr);
  const auto writable = [&] {
    Handle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return writer.handle != INVALID_HANDLE_VALUE;
  };
  EXPECT_FALSE(writable());
  EXPECT_FALSE(MoveFileExW(At(L"other.dxf").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  check.source.reset();
  EXPECT_TRUE(writable());
}

// A file that another program holds open for writing is opened sharing with it (no share-read
// open gets it); what it writes meanwhile shows in Changed, by the size or the last-write time.
TEST_F(FileServices, OpenSourceBesideAWriterSharesWithItAndSeesItsWrites) {
  Win32Services services;
  WriteRaw(At(L"held.dxf"), Pattern(5000));
  Holder writer(At(L"held.dxf"), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_EQ(FailureNumber([&] { services.OpenRead(At(L"held.dxf")); }), kErrorSharingViolation);
  {
    std::unique_ptr<core::SourceFile> source = services.OpenSource(At(L"held.dxf"));
    EXPECT_EQ(ReadAll(*source, 4096), Pattern(5000));
    EXPECT_FALSE(source->Changed());
    DWORD put = 0;
    SetFilePointer(writer.handle, 0, nullptr, FILE_END);
    ASSERT_TRUE(WriteFile(writer.handle, "more", 4, &put, nullptr));
    EXPECT_TRUE(source->Changed()) << "a write at the end";
  }
  {
    std::unique_ptr<core::SourceFile> source = services.OpenSource(At(L"held.dxf"));
    Sleep(50);  // past the file system's clock step
    DWORD put = 0;
    SetFilePointer(writer.handle, 0, nullptr, FILE_BEGIN);
    ASSERT_TRUE(WriteFile(writer.handle, "same", 4, &put, nullptr));
    EXPECT_TRUE(source->Changed()) << "a write that keeps the size";
  }
  // A program that holds the file without sharing reading still keeps it.
  WriteRaw(At(L"locked.dxf"), "x");
  Holder locker(At(L"locked.dxf"), GENERIC_READ, 0);
  EXPECT_EQ(FailureNumber([&] { services.OpenSource(At(L"locked.dxf")); }), kErrorSharingViolation);
}

// The temporary file is made anew: an old one is replaced (whatever its attributes, but for
// read-only), and the new one bears MORVEN's mark, not the old file's attributes. A refusal leaves
// nothing of MORVEN's beside it.
TEST_F(FileServices, CreateTemporaryMakesANewFile) {
  Win32Services services;
  WriteRaw(At(L"morven.tmp"), Pattern(100000), FILE_ATTRIBUTE_SYSTEM);
  auto sink = services.CreateTemporary(At(L"morven.tmp"));
  sink->Write("cut", 3);
  EXPECT_EQ(FailureNumber([&] { services.OpenRead(At(L"morven.tmp")); }), kErrorSharingViolation);
  sink->Close();
  EXPECT_EQ(ReadRaw(At(L"morven.tmp")), "cut");
  const DWORD attributes = GetFileAttributesW(At(L"morven.tmp").c_str());
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_SYSTEM, 0u) << "the old file's attributes went with it";
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << "the new one is marked";

  WriteRaw(At(L"readonly.tmp"), "keep", FILE_ATTRIBUTE_READONLY);
  MakeFolder(At(L"folder.tmp"));
  EXPECT_EQ(FailureNumber([&] { services.CreateTemporary(At(L"readonly.tmp")); }), kErrorAccessDenied);
  EXPECT_EQ(FailureNumber([&] { services.CreateTemporary(At(L"folder.tmp")); }), kErrorAccessDenied);
  EXPECT_EQ(ReadRaw(At(L"readonly.tmp")), "keep");
  {
    // The rename that would replace it is refused: access denied.
    Holder holder(At(L"morven.tmp"), GENERIC_READ, FILE_SHARE_READ);
    EXPECT_EQ(FailureNumber([&] { services.CreateTemporary(At(L"morven.tmp")); }), kErrorAccessDenied);
  }
  EXPECT_EQ(ReadRaw(At(L"morven.tmp")), "cut");
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(At(L"~morven*").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "left beside: " << testing::PrintToString(std::wstring(found.cFileName));
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

// MORVEN's own files bear the mark, hidden and temporary, until they take their target's name:
// then a new target bears neither bit and an existing one keeps its own attributes. Wine keeps
// only the hidden bit of the two, so there the temporary one is not looked for.
TEST_F(FileServices, OwnFilesAreMarkedUntilTheyTakeTheirTargetsName) {
  WriteRaw(At(L"probe"), "x");
  SetFileAttributesW(At(L"probe").c_str(), FILE_ATTRIBUTE_TEMPORARY);
  const bool keepsTemporary = (GetFileAttributesW(At(L"probe").c_str()) & FILE_ATTRIBUTE_TEMPORARY) != 0;
  DeleteFileW(At(L"probe").c_str());
  const DWORD mark = FILE_ATTRIBUTE_HIDDEN | (keepsTemporary ? FILE_ATTRIBUTE_TEMPORARY : 0);
  const auto bits = [&](const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY);
  };
  Win32Services services;
  services.CreateTemporary(At(L"morven.tmp"))->Close();
  EXPECT_EQ(bits(At(L"morven.tmp")), mark);
  Win32Services::Neighbour neighbour = services.CreateNeighbour(At(L"MORVEN.INI"));
  neighbour.sink->Close();
  EXPECT_EQ(bits(neighbour.path), mark);
  services.ReplaceWith(neighbour.path, At(L"MORVEN.INI"));
  EXPECT_EQ(bits(At(L"MORVEN.INI")), 0u) << "a new target";
  services.CopyFile(At(L"morven.tmp"), At(L"OUT.DXF"));
  EXPECT_EQ(bits(At(L"OUT.DXF")), 0u) << "a new target";
  // Replacing, the target's own bits stay: none, or hidden.
  services.CopyFile(At(L"morven.tmp"), At(L"OUT.DXF"));
  EXPECT_EQ(bits(At(L"OUT.DXF")), 0u) << "a plain target";
  SetFileAttributesW(At(L"MORVEN.INI").c_str(), FILE_ATTRIBUTE_HIDDEN);
  neighbour = services.CreateNeighbour(At(L"MORVEN.INI"));
  neighbour.sink->Close();
  services.ReplaceWith(neighbour.path, At(L"MORVEN.INI"));
  EXPECT_EQ(bits(At(L"MORVEN.INI")), FILE_ATTRIBUTE_HIDDEN) << "a hidden target";
  EXPECT_EQ(Entries(dir_), (std::vector<std::wstring>{L"MORVEN.INI", L"OUT.DXF", L"morven.tmp"}));
}

TEST_F(FileServices, OpenWriteRefusesWhatCantBeWritten) {
  Win32Services services;
  WriteRaw(At(L"readonly.tmp"), "keep", FILE_ATTRIBUTE_READONLY);
  MakeFolder(At(L"folder"));
  const std::pair<const wchar_t*, std::uint32_t> cases[] = {
      {L"readonly.tmp", kErrorAccessDenied},
      {L"folder", kErrorAccessDenied},
      {L"no folder\\a.tmp", kErrorPathNotFound},
  };
  for (const auto& [name, number] : cases) {
    EXPECT_EQ(FailureNumber([&] { services.OpenWrite(At(name)); }), number) << testing::PrintToString(std::wstring(name));
  }
  // The refusal must come before the file is emptied.
  EXPECT_EQ(ReadRaw(At(L"readonly.tmp")), "keep");
}

TEST_F(FileServices, CopyReplacesTheWholeTargetAndKeepsItsAttributes) {
  Win32Services services;
  const std::string cut = Pattern(70000);
  WriteRaw(At(L"morven.tmp"), cut);
  // The old target has 250008 bytes and starts with the same 70000 bytes as the source. Only
  // cutting off the rest makes the two equal, so a copy that leaves the tail fails below.
  WriteRaw(At(L"MODEL(修正).DXF"), Pattern(250000) + "old tail", FILE_ATTRIBUTE_HIDDEN);

  services.CopyFile(At(L"morven.tmp"), At(L"MODEL(修正).DXF"));
  EXPECT_EQ(ReadRaw(At(L"MODEL(修正).DXF")), cut);
  EXPECT_NE(GetFileAttributesW(At(L"MODEL(修正).DXF").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

  services.CopyFile(At(L"morven.tmp"), At(L"NEW(修正).DXF"));
  EXPECT_EQ(ReadRaw(At(L"NEW(修正).DXF")), cut);
  EXPECT_EQ(ReadRaw(At(L"morven.tmp")), cut);
  // Nothing is left beside the outputs.
  EXPECT_EQ(Entries(dir_), (std::vector<std::wstring>{L"MODEL(修正).DXF", L"NEW(修正).DXF", L"morven.tmp"}));
}

// The neighbour and the backup are reserved names: a user's file that happens to bear one is
// neither replaced nor removed. A forward slash splits the path as a backslash does.
TEST_F(FileServices, CopyTakesNoFileOfTheUsersAndSplitsAtEitherSlash) {
  Win32Services services;
  // The process number is part of the names CopyFile picks for its own temporary files, so the
  // test can occupy them beforehand.
  const std::wstring own = L"~morven" + std::to_wstring(GetCurrentProcessId());
  // Number 0 is taken for both endings and number 1 for the backup only, so the search for a free
  // name has to step on for each ending.
  const std::vector<std::wstring> users = {own + L"-0.old", own + L"-0.tmp", own + L"-1.old"};
  // Turning the name into narrow characters unit by unit works because these names are plain
  // ASCII.
  for (const auto& name : users) WriteRaw(At(name), "the user's " + std::string(name.begin(), name.end()));
  WriteRaw(At(L"morven.tmp"), Pattern(3000));
  WriteRaw(At(L"out.dxf"), "old output");
  MakeFolder(At(L"sub"));
  WriteRaw(At(L"sub\\out.dxf"), "old output");

  services.CopyFile(At(L"morven.tmp"), At(L"out.dxf"));
  std::wstring slashed = At(L"sub/out.dxf");
  services.CopyFile(At(L"morven.tmp"), slashed);
  // No old file exists under this name, so the copy runs without anything to back up.
  services.CopyFile(At(L"morven.tmp"), At(L"sub/new.dxf"));

  EXPECT_EQ(ReadRaw(At(L"out.dxf")), Pattern(3000));
  EXPECT_EQ(ReadRaw(At(L"sub\\out.dxf")), Pattern(3000));
  EXPECT_EQ(ReadRaw(At(L"sub\\new.dxf")), Pattern(3000));
  for (const auto& name : users) EXPECT_EQ(ReadRaw(At(name)), "the user's " + std::string(name.begin(), name.end()));
  std::vector<std::wstring> expected = users;
  expected.insert(expected.end(), {L"morven.tmp", L"out.dxf", L"sub"});
  // Both lists are sorted, so the comparison doesn't hang on the order in which the file system
  // lists names. A leftover neighbour or backup would be an extra entry.
  std::sort(expected.begin(), expected.end());
  auto entries = Entries(dir_);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(Entries(At(L"sub")), (std::vector<std::wstring>{L"new.dxf", L"out.dxf"}));
}

TEST_F(FileServices, RefusedCopyLeavesTargetAndFolderAsTheyWere) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<Holder>(FileServices&)> prepare;
    const wchar_t* from;
    const wchar_t* to;
    std::uint32_t number;
  };
  const Case cases[] = {
      {"read-only target",
       [](FileServices& t) {
         SetFileAttributesW(t.At(L"out.dxf").c_str(), FILE_ATTRIBUTE_READONLY);
         return nullptr;
       },
       L"morven.tmp", L"out.dxf", kErrorAccessDenied},
      {"target another program writes",
       [](FileServices& t) { return std::make_unique<Holder>(t.At(L"out.dxf"), GENERIC_WRITE, FILE_SHARE_READ); },
       L"morven.tmp", L"out.dxf", kErrorSharingViolation},
      {"target another program reads without sharing",
       [](FileServices& t) { return std::make_unique<Holder>(t.At(L"out.dxf"), GENERIC_READ, FILE_SHARE_READ); },
       L"morven.tmp", L"out.dxf", kErrorSharingViolation},
      {"target is a folder",
       [](FileServices& t) {
         MakeFolder(t.At(L"out folder"));
         return nullptr;
       },
       L"morven.tmp", L"out folder", kErrorAccessDenied},
      {"target folder missing", [](FileServices&) { return nullptr; }, L"morven.tmp", L"no folder\\out.dxf",
       kErrorPathNotFound},
      {"source missing", [](FileServices&) { return nullptr; }, L"missing.tmp", L"out.dxf", kErrorFileNotFound},
      {"target folder is a file", [](FileServices&) { return nullptr; }, L"morven.tmp", L"out.dxf\\x.dxf",
       kErrorPathNotFound},
      // Only Windows refuses a flush (a disk that fills as the cache is written out): injected.
      {"the replacement's flush fails",
       [](FileServices&) {
         seam::FailNext(seam::Call::FlushFileBuffers, kErrorDiskFull);
         return nullptr;
       },
       L"morven.tmp", L"out.dxf", kErrorDiskFull},
      // The mark is cleared before the rename: a failure there leaves the target untouched.
      {"clearing the neighbour's mark fails",
       [](FileServices&) {
         seam::FailNext(seam::Call::ClearMark, kErrorAccessDenied);
         return nullptr;
       },
       L"morven.tmp", L"out.dxf", kErrorAccessDenied},
  };
  Win32Services services;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveTree(dir_);
    MakeFolder(dir_);
    WriteRaw(At(L"morven.tmp"), Pattern(5000));
    WriteRaw(At(L"out.dxf"), "the good file");
    auto holder = c.prepare(*this);
    const auto before = Entries(dir_);
    EXPECT_EQ(FailureNumber([&] { services.CopyFile(At(c.from), At(c.to)); }), c.number);
    EXPECT_FALSE(seam::Pending()) << "the injected failure was not met";
    seam::Disarm();
    holder.reset();
    EXPECT_EQ(Entries(dir_), before);
    EXPECT_EQ(ReadRaw(At(L"out.dxf")), "the good file");
    EXPECT_EQ(GetFileAttributesW(At(L"out.dxf").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  }
}

// The settings save's two steps. Neighbour names that anything holds (a stale file, a read-only
// one, a folder) are passed over; the rename carries the hidden bit over and leaves nothing beside.
TEST_F(FileServices, ANeighbourReplacesItsTargetInOneRenameWhateverHoldsItsFirstNames) {
  Win32Services services;
  const std::wstring own = L"~morven" + std::to_wstring(GetCurrentProcessId());
  WriteRaw(At(own + L"-0.MORVEN.INI.tmp"), "stale", FILE_ATTRIBUTE_READONLY);
  MakeFolder(At(own + L"-1.MORVEN.INI.tmp"));
  WriteRaw(At(L"MORVEN.INI.new"), "stale", FILE_ATTRIBUTE_READONLY);
  WriteRaw(At(L"MORVEN.INI"), "old settings", FILE_ATTRIBUTE_HIDDEN);

  Win32Services::Neighbour neighbour = services.CreateNeighbour(At(L"MORVEN.INI"));
  EXPECT_EQ(neighbour.path, At(own + L"-2.MORVEN.INI.tmp"));
  neighbour.sink->Write("new settings", 12);
  neighbour.sink->Close();
  EXPECT_EQ(ReadRaw(At(L"MORVEN.INI")), "old settings");
  services.ReplaceWith(neighbour.path, At(L"MORVEN.INI"));

  EXPECT_EQ(ReadRaw(At(L"MORVEN.INI")), "new settings");
  EXPECT_NE(GetFileAttributesW(At(L"MORVEN.INI").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_FALSE(Exists(neighbour.path));
  EXPECT_EQ(ReadRaw(At(own + L"-0.MORVEN.INI.tmp")), "stale");

  // A new target too; a read-only or held target is refused before a neighbour exists.
  Win32Services::Neighbour fresh = services.CreateNeighbour(At(L"NEW.INI"));
  fresh.sink->Close();
  services.ReplaceWith(fresh.path, At(L"NEW.INI"));
  EXPECT_EQ(ReadRaw(At(L"NEW.INI")), "");
  SetFileAttributesW(At(L"NEW.INI").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(FailureNumber([&] { services.CreateNeighbour(At(L"NEW.INI")); }), kErrorAccessDenied);
  {
    Holder holder(At(L"MORVEN.INI"), GENERIC_READ, FILE_SHARE_READ);
    EXPECT_EQ(FailureNumber([&] { services.CreateNeighbour(At(L"MORVEN.INI")); }), kErrorSharingViolation);
  }
  // A flush that the disk refuses (only Windows does: injected) fails the close, so the caller
  // never puts the neighbour in place.
  Win32Services::Neighbour unflushed = services.CreateNeighbour(At(L"MORVEN.INI"));
  unflushed.sink->Write("lost settings", 13);
  seam::FailNext(seam::Call::FlushFileBuffers, kErrorDiskFull);
  EXPECT_EQ(FailureNumber([&] { unflushed.sink->Close(); }), kErrorDiskFull);
  EXPECT_FALSE(seam::Pending()) << "the injected failure was not met";
  seam::Disarm();
  unflushed.sink.reset();
  EXPECT_TRUE(DeleteFileW(unflushed.path.c_str()));
  EXPECT_EQ(ReadRaw(At(L"MORVEN.INI")), "new settings");
  auto entries = Entries(dir_);
  std::sort(entries.begin(), entries.end());
  std::vector<std::wstring> expected = {L"MORVEN.INI", L"MORVEN.INI.new", L"NEW.INI", own + L"-0.MORVEN.INI.tmp",
                                        own + L"-1.MORVEN.INI.tmp"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries, expected);
}

// Windows refuses a new file where a folder of that name stands with access denied, not with
// "exists" as Wine does (injected here): the name is taken all the same and passed over. Refused
// where nothing stands (a folder the user may not write), the neighbour fails.
TEST_F(FileServices, ANeighbourNameRefusedWithAccessDeniedIsTakenOnlyWhenSomethingStandsThere) {
  Win32Services services;
  const std::wstring first = L"~morven" + std::to_wstring(GetCurrentProcessId()) + L"-0.MORVEN.INI.tmp";
  const std::wstring second = L"~morven" + std::to_wstring(GetCurrentProcessId()) + L"-1.MORVEN.INI.tmp";
  for (const bool folderThere : {true, false}) {
    SCOPED_TRACE(folderThere ? "a folder of the first name" : "nothing of that name");
    RemoveTree(dir_);
    MakeFolder(dir_);
    WriteRaw(At(L"MORVEN.INI"), "old settings");
    if (folderThere) MakeFolder(At(first));
    seam::FailNext(seam::Call::CreateNewFile, kErrorAccessDenied);
    if (folderThere) {
      Win32Services::Neighbour neighbour = services.CreateNeighbour(At(L"MORVEN.INI"));
      EXPECT_EQ(neighbour.path, At(second));
      neighbour.sink->Close();
    } else {
      EXPECT_EQ(FailureNumber([&] { services.CreateNeighbour(At(L"MORVEN.INI")); }), kErrorAccessDenied);
    }
    EXPECT_FALSE(seam::Pending()) << "the injected failure was not met";
    seam::Disarm();
    std::vector<std::wstring> expected = {L"MORVEN.INI"};
    if (folderThere) expected = {L"MORVEN.INI", first, second};
    auto entries = Entries(dir_);
    std::sort(entries.begin(), entries.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(ReadRaw(At(L"MORVEN.INI")), "old settings");
  }
}

// What the next run looks through for leftovers: files of any attributes, no folders.
// A file is known by its identity, whatever names it: a hard link, its short name, the long form,
// dots on the way; the open source tells the same.
TEST_F(FileServices, EveryNameOfAFileGivesItsIdentity) {
  Win32Services services;
  MakeFolder(At(L"d"));
  WriteRaw(At(L"d\\A LONG NAME.DXF"), "one");
  WriteRaw(At(L"d\\OTHER.DXF"), "two");
  ASSERT_TRUE(CreateHardLinkW(At(L"LINK.DXF").c_str(), At(L"d\\A LONG NAME.DXF").c_str(), nullptr));
  const std::optional<core::FileIdentity> identity = services.IdentityOf(At(L"d\\A LONG NAME.DXF"));
  ASSERT_TRUE(identity);
  std::vector<std::wstring> names = {At(L"LINK.DXF"), At(L"d\\..\\d\\A LONG NAME.DXF"), At(L"d\\.\\a long name.dxf"),
                                     L"\\\\?\\" + At(L"d\\A LONG NAME.DXF")};
  wchar_t shortName[MAX_PATH] = {};
  if (GetShortPathNameW(At(L"d\\A LONG NAME.DXF").c_str(), shortName, MAX_PATH) != 0) names.push_back(shortName);
  for (const std::wstring& name : names) {
    SCOPED_TRACE(testing::PrintToString(name));
    EXPECT_EQ(services.IdentityOf(name), identity);
    EXPECT_EQ(services.OpenSource(name)->Identity(), *identity);
  }
  EXPECT_NE(services.IdentityOf(At(L"d\\OTHER.DXF")), identity);
  EXPECT_NE(services.IdentityOf(At(L"d")), identity);
  EXPECT_EQ(services.IdentityOf(At(L"MISSING.DXF")), std::nullopt);
  EXPECT_EQ(services.IdentityOf(At(L"missing\\A.DXF")), std::nullopt);
  // Held without sharing by another program, it is still told.
  Holder holder(At(L"d\\OTHER.DXF"), GENERIC_READ, 0);
  EXPECT_TRUE(services.IdentityOf(At(L"d\\OTHER.DXF")));
}

// As Windows opens a path here: from the current folder, or another drive's own current folder
// ("M:A.DXF"), which the system keeps in the environment variable "=M:".
TEST_F(FileServices, FullPathResolvesAsWindowsDoes) {
  Win32Services services;
  MakeFolder(At(L"x"));
  wchar_t before[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, before);
  ASSERT_TRUE(SetCurrentDirectoryW(At(L"x").c_str()));
  const wchar_t other = dir_[0] == L'M' || dir_[0] == L'm' ? L'N' : L'M';
  const std::wstring drive = std::wstring(1, other) + L":";
  ASSERT_TRUE(SetEnvironmentVariableW((L"=" + drive).c_str(), (drive + L"\\Y").c_str()));
  EXPECT_EQ(services.FullPath(drive + L"A.DXF"), drive + L"\\Y\\A.DXF");
  EXPECT_EQ(services.FullPath(L"A.DXF"), At(L"x\\A.DXF"));
  EXPECT_EQ(services.FullPath(L"..\\x\\.\\A.DXF"), At(L"x\\A.DXF"));
  EXPECT_EQ(services.FullPath(L"\\\\?\\" + At(L"x\\A.DXF")), L"\\\\?\\" + At(L"x\\A.DXF"));
  EXPECT_EQ(services.FullPath(L""), L"");
  SetEnvironmentVariableW((L"=" + drive).c_str(), nullptr);
  SetCurrentDirectoryW(before);
}

// A thread procedure, not a lambda: an i686 lambda does not convert to a WINAPI pointer.
DWORD WINAPI CloseAfterAMoment(void* handle) {
  Sleep(300);
  CloseHandle(static_cast<HANDLE>(handle));
  return 0;
}

// Another program (a scanner) holds a file without sharing for a moment, from another thread
// here: each operation waits it out, pumping meanwhile, and then does what it was asked.
TEST_F(FileServices, AMomentsLockIsWaitedOut) {
  struct Case {
    const char* what;
    const wchar_t* held;
    std::function<void(Win32Services&, FileServices&)> operation;
  };
  const Case cases[] = {
      {"a copy onto a held output", L"out.dxf",
       [](Win32Services& s, FileServices& t) { s.CopyFile(t.At(L"morven.tmp"), t.At(L"out.dxf")); }},
      {"a copy from a held temporary file", L"morven.tmp",
       [](Win32Services& s, FileServices& t) { s.CopyFile(t.At(L"morven.tmp"), t.At(L"out.dxf")); }},
      {"opening a held source", L"source.dxf",
       [](Win32Services& s, FileServices& t) { s.OpenSource(t.At(L"source.dxf")); }},
      {"reading a held temporary file", L"morven.tmp",
       [](Win32Services& s, FileServices& t) { s.OpenRead(t.At(L"morven.tmp")); }},
      {"deleting a held temporary file", L"morven.tmp",
       [](Win32Services& s, FileServices& t) { s.DeleteFile(t.At(L"morven.tmp")); }},
      {"making the temporary file over a held one", L"morven.tmp",
       [](Win32Services& s, FileServices& t) { s.CreateTemporary(t.At(L"morven.tmp"))->Close(); }},
      {"replacing a held settings file", L"MORVEN.INI", [](Win32Services& s, FileServices& t) {
         Win32Services::Neighbour neighbour = s.CreateNeighbour(t.At(L"MORVEN.INI"));
         neighbour.sink->Close();
         s.ReplaceWith(neighbour.path, t.At(L"MORVEN.INI"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveTree(dir_);
    MakeFolder(dir_);
    WriteRaw(At(L"morven.tmp"), Pattern(5000));
    WriteRaw(At(L"out.dxf"), "the old file");
    WriteRaw(At(L"source.dxf"), "a source");
    WriteRaw(At(L"MORVEN.INI"), "old settings");
    Win32Services services;
    int pumped = 0;
    services.PumpWhileWaiting([&pumped] { ++pumped; });
    HANDLE held = CreateFileW(At(c.held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Input for the pump: the waits dispatch what comes.
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    HANDLE release = CreateThread(nullptr, 0, &CloseAfterAMoment, held, 0, nullptr);
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(FailureNumber([&] { c.operation(services, *this); }), 0u);
    WaitForSingleObject(release, INFINITE);
    CloseHandle(release);
    EXPECT_GT(pumped, 0) << "the wait pumped nothing";
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_FALSE(Exists(At(L"~morven" + std::to_wstring(GetCurrentProcessId()) + L"-0.out.dxf.tmp")));
  }
}

// What the next run looks through for leftovers: files of any attributes, no folders.
TEST_F(FileServices, FileNamesListsEveryMatchingFileButNoFolder) {
  Win32Services services;
  // FirstMatch passes over hidden and system files; FileNames must list them, or a leftover that
  // carries its target's attributes would be missed.
  WriteRaw(At(L"~morven1-0.A.DXF.tmp"), "x", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  WriteRaw(At(L"~morven2-0.old"), "x");
  WriteRaw(At(L"A.DXF"), "x");
  MakeFolder(At(L"~morven3-0.B.DXF.tmp"));
  auto names = services.FileNames(At(L"~morven*"));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"~morven1-0.A.DXF.tmp", L"~morven2-0.old"}));
  // A missing folder gives an empty list and no failure.
  EXPECT_EQ(services.FileNames(At(L"no folder\\~morven*")), std::vector<std::wstring>{});
}

TEST_F(FileServices, DeleteFailsOnMissingAndOpenFiles) {
  Win32Services services;
  WriteRaw(At(L"gone.tmp"), "x");
  services.DeleteFile(At(L"gone.tmp"));
  EXPECT_FALSE(Exists(At(L"gone.tmp")));
  // Deleting twice is a failure the second time: a missing file is not taken as already done.
  EXPECT_EQ(FailureNumber([&] { services.DeleteFile(At(L"gone.tmp")); }), kErrorFileNotFound);

  WriteRaw(At(L"open.tmp"), "x");
  {
    // The open source alone blocks the deletion, so the program can't delete a file that it is
    // still reading.
    auto source = services.OpenRead(At(L"open.tmp"));
    EXPECT_EQ(FailureNumber([&] { services.DeleteFile(At(L"open.tmp")); }), kErrorSharingViolation);
  }
  EXPECT_TRUE(Exists(At(L"open.tmp")));
}

TEST_F(FileServices, JapanesePathsWorkThroughout) {
  Win32Services services;
  MakeFolder(At(L"六角"));
  const std::wstring model = At(L"六角\\モデル.dxf");
  // The bytes above 0x7F must come back unchanged: only paths are text to the services, the
  // content is plain bytes.
  const std::string bytes = "  0\r\nSECTION\r\n\x8F\x43\x90\xB3\r\n";
  WriteThrough(services, model, bytes);
  EXPECT_EQ(ReadRaw(model), bytes);
  EXPECT_EQ(services.FirstMatch(At(L"六角\\モデル.DXF")), L"モデル.dxf");
  EXPECT_EQ(services.Attributes(model) & kFourBits, 0u);
  auto source = services.OpenRead(model);
  // With blocks of 7 the 20 bytes arrive in at least three reads, the last of them not full.
  EXPECT_EQ(ReadAll(*source, 7), bytes);
  // The source must be gone before the model is deleted below, since an open source refuses the
  // deletion.
  source.reset();
  services.CopyFile(model, At(L"六角\\モデル(修正).dxf"));
  EXPECT_EQ(ReadRaw(At(L"六角\\モデル(修正).dxf")), bytes);
  EXPECT_EQ(services.Subfolders(dir_), std::vector<std::wstring>{L"六角"});
  services.DeleteFile(model);
  EXPECT_EQ(Entries(At(L"六角")), std::vector<std::wstring>{L"モデル(修正).dxf"});
}

// The case folding by which the batch run finds one output under two spellings is the system's own,
// unit for unit.
TEST(UpcaseTable, IsTheSystems) {
  using Upcase = WCHAR(NTAPI*)(WCHAR);
  // The function is looked up in ntdll while the test runs. The cast goes by way of void* because
  // a direct cast between unlike function types can draw a compiler warning.
  const auto system = reinterpret_cast<Upcase>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
  ASSERT_NE(system, nullptr);
  int differ = 0;
  // The counter is wider than 16 bits: a wchar_t would wrap from 0xFFFF to 0 and the loop would
  // not end.
  for (unsigned u = 0; u <= 0xFFFF; ++u) {
    const wchar_t c = static_cast<wchar_t>(u);
    // Every difference is counted, but only the first ten are reported one by one; the check after
    // the loop gives the total.
    if (UpcaseUnit(c) != static_cast<wchar_t>(system(c)) && ++differ <= 10) {
      ADD_FAILURE() << std::hex << "U+" << u << ": " << static_cast<unsigned>(UpcaseUnit(c)) << " against the system's "
                    << static_cast<unsigned>(system(c));
    }
  }
  EXPECT_EQ(differ, 0);
}

TEST(LongPathForm, PrefixesOnlyPathsTooLongForPlainCalls) {
  // 300 units alone take a path past MAX_PATH, which is 260.
  const std::wstring name(300, L'x');
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"C:\\DATA\\A.DXF", L"C:\\DATA\\A.DXF"},
      {L"C:\\" + name + L"\\A.DXF", L"\\\\?\\C:\\" + name + L"\\A.DXF"},
      {L"C:/" + name + L"/A.DXF", L"\\\\?\\C:\\" + name + L"\\A.DXF"},
      {L"C:\\" + name + L"\\sub\\..\\A.DXF", L"\\\\?\\C:\\" + name + L"\\A.DXF"},
      {L"\\\\server\\share\\" + name, L"\\\\?\\UNC\\server\\share\\" + name},
      {L"\\\\?\\C:\\" + name, L"\\\\?\\C:\\" + name},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(LongPathForm(path), expected);
  // Past the system's 32,767 units a path would wrap: refused, also when its full form is longer.
  for (const std::wstring& path : {L"C:\\" + std::wstring(1000000, L'd'), L"\\\\?\\C:\\" + std::wstring(32764, L'd'),
                                   L"C:\\" + std::wstring(32762, L'd')}) {
    // The second path has 7 + 32764 = 32771 units. The third has only 3 + 32762 = 32765, but the
    // four units of the prefix take it to 32769.
    try {
      LongPathForm(path);
      // The message gives the length only, as the path itself can run to a million units.
      ADD_FAILURE() << path.size() << " units taken";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Number(), kErrorFilenameTooLong);
    }
  }
  // The longest path accepted: 7 + 32760 is exactly 32767.
  EXPECT_EQ(LongPathForm(L"\\\\?\\C:\\" + std::wstring(32760, L'd')).size(), 32767u);
}

TEST_F(FileServices, PathsLongerThanMaxPathWork) {
  Win32Services services;
  std::wstring folder = dir_;
  // Each level adds a backslash and 100 letters, so three add 303 units and pass MAX_PATH wherever
  // the scratch folder lies. The prefix is needed here because a plain CreateDirectoryW call fails
  // on such lengths.
  for (wchar_t c : {L'a', L'b', L'c'}) {
    folder += L"\\" + std::wstring(100, c);
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
  }
  const std::wstring file = folder + L"\\Model.DXF";
  ASSERT_GT(file.size(), std::size_t{MAX_PATH});
  WriteThrough(services, file, "long");
  EXPECT_EQ(services.FirstMatch(folder + L"\\model.dxf"), L"Model.DXF");
  EXPECT_EQ(services.Attributes(file) & kFourBits, 0u);
  auto source = services.OpenRead(file);
  EXPECT_EQ(ReadAll(*source, 64), "long");
  source.reset();
  services.CopyFile(file, folder + L"\\Copy.DXF");
  // Cutting 101 units, the backslash and 100 letters, leaves the parent folder, whose one
  // subfolder is the row of c's.
  EXPECT_EQ(services.Subfolders(folder.substr(0, folder.size() - 101)), std::vector<std::wstring>{std::wstring(100, L'c')});
  services.DeleteFile(file);
  services.DeleteFile(folder + L"\\Copy.DXF");
  // The folders still exist, so the number is the one for a missing file and not for a missing
  // path.
  EXPECT_EQ(FailureNumber([&] { services.Attributes(file); }), kErrorFileNotFound);
}

}  // namespace
}  // namespace morven::win32::test
