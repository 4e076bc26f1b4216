// The in-memory machine. Its folders form one tree per drive; every operation resolves its path
// the way Win32 does (drive letters, the current folder, "." and "..", either slash) and fails
// with the Win32 error number that the real call gives for the same situation, so that the
// program's traps see the same failures here as on Windows.
#include "tests/support/memory_machine.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "core/failure.h"
#include "core/own_files.h"
#include "core/paths.h"

namespace morven::test {

namespace {

using core::kAttrDirectory;
using core::kAttrHidden;
using core::kAttrReadOnly;
using core::kAttrSystem;

constexpr std::size_t kTailBytes = 64 * 1024;

// NTFS compares names by its upper-case table, as the program does.
wchar_t Fold(wchar_t c) { return UpcaseUnit(c); }

std::wstring Folded(const std::wstring& text) {
  std::wstring out = text;
  for (auto& c : out) c = Fold(c);
  return out;
}

bool HasWildcard(const std::wstring& name) { return name.find_first_of(L"*?") != std::wstring::npos; }

bool HasForbidden(const std::wstring& name) { return name.find_first_of(L"*?\"<>|:") != std::wstring::npos; }

// * any run of characters, ? one character, letter case ignored; "*.*" is every name, as in a
// Win32 lookup.
bool Matches(const std::wstring& pattern, const std::wstring& name) {
  const std::wstring p = pattern == L"*.*" ? L"*" : Folded(pattern);
  const std::wstring n = Folded(name);
  std::size_t pi = 0, ni = 0, star = std::wstring::npos, resume = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == L'?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == L'*') {
      star = pi++;
      resume = ni;
    } else if (star != std::wstring::npos) {
      pi = star + 1;
      ni = ++resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == L'*') ++pi;
  return pi == p.size();
}

// What a file holds: its bytes, bytes generated on reading, or only its size and last bytes.
// Every drive is one volume: identities differ by their file ids alone.
constexpr std::uint64_t kVolume = 0x4D454D;

struct FileData {
  // The file's id on its volume: a new file, a copy put in place included, gets a new one; the
  // names of one file (AddLink) share it.
  std::uint64_t id = NextFileId();
  static std::uint64_t NextFileId() {
    static std::uint64_t next = 0;
    return ++next;
  }
  enum class Kind { Bytes, Generated, Tail };
  Kind kind = Kind::Bytes;
  std::string bytes;  // Bytes: everything; Tail: the last bytes written (at least kTailBytes)
  std::uint64_t size = 0;  // Generated and Tail
  MemoryMachine::Fill fill;
  // Who holds the file open, by their share modes: readers share reading only, sharedReaders
  // everything, the writer (this program's) nothing, otherWriters (another program's) reading
  // and writing.
  int readers = 0;
  int sharedReaders = 0;
  bool writer = false;
  int otherWriters = 0;
  // Stands for the last-write time: every write moves it on.
  std::uint64_t stamp = 0;

  std::uint64_t Size() const { return kind == Kind::Bytes ? bytes.size() : size; }

  void Read(std::uint64_t offset, char* buffer, std::size_t count) const {
    switch (kind) {
      case Kind::Bytes:
        std::memcpy(buffer, bytes.data() + offset, count);
        break;
      case Kind::Generated:
        fill(offset, buffer, count);
        break;
      case Kind::Tail: {
        const std::uint64_t kept = size - bytes.size();
        if (offset < kept) {
          ADD_FAILURE() << "a read of the part of a file that KeepOnlyTail discarded";
          std::memset(buffer, 0, count);
          return;
        }
        std::memcpy(buffer, bytes.data() + (offset - kept), count);
        break;
      }
    }
  }

  void Append(const char* data, std::size_t count) {
    ++stamp;
    if (kind == Kind::Bytes) {
      bytes.append(data, count);
      return;
    }
    size += count;
    bytes.append(data, count);
    if (bytes.size() > 2 * kTailBytes) bytes.erase(0, bytes.size() - kTailBytes);
  }

  std::string Contents() const {
    if (kind == Kind::Bytes) return bytes;
    if (kind == Kind::Tail) return bytes.size() > kTailBytes ? bytes.substr(bytes.size() - kTailBytes) : bytes;
    std::string all(static_cast<std::size_t>(size), '\0');
    if (size != 0) fill(0, all.data(), all.size());
    return all;
  }

  // The last kTailBytes of the content, for a copy that keeps only its tail.
  std::shared_ptr<FileData> TailCopy() const {
    auto copy = std::make_shared<FileData>();
    copy->kind = Kind::Tail;
    copy->size = Size();
    if (kind == Kind::Tail) {
      copy->bytes = Contents();
    } else {
      const std::uint64_t count = std::min<std::uint64_t>(copy->size, kTailBytes);
      copy->bytes.resize(static_cast<std::size_t>(count));
      if (count != 0) Read(copy->size - count, copy->bytes.data(), copy->bytes.size());
    }
    return copy;
  }
};

struct Node {
  std::wstring name;  // as stored
  std::uint32_t attributes = 0;
  bool folder = false;
  bool creationDenied = false;  // folders: the user may not make a file or folder in it
  std::map<std::wstring, std::unique_ptr<Node>> children;  // by folded name: name order
  std::shared_ptr<FileData> data;                           // files only
};

struct Drive {
  bool ready = true;
  std::wstring label;
  std::wstring folder;  // its current folder
  Node root;
};

// A resolved path: the drive letter (lower case) and the names below its root.
struct Resolved {
  wchar_t drive = 0;
  std::vector<std::wstring> names;
  bool trailingBackslash = false;
};

struct OpenCount {
  int open = 0;
  int peak = 0;
};

// Counts every operation, fails those a test armed and stops a killed process. Shared with the
// open streams.
struct Faults {
  std::map<Operation, std::uint64_t> made;
  std::map<std::pair<Operation, std::uint64_t>, std::uint32_t> armed;
  std::uint64_t all = 0;
  std::optional<std::uint64_t> stopAfter;
  bool killed = false;
  std::function<void()> before;
  bool inBefore = false;

  // Another program's action, at the start of an operation of the program's, before it looks at
  // any file (the action may replace them), and not within the action's own operations.
  void RunBefore() {
    if (!before || inBefore) return;
    inBefore = true;
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{inBefore};
    before();
  }

  void Count(Operation operation, const wchar_t* what, const std::wstring& path) {
    if (killed || (stopAfter && all >= *stopAfter)) {
      killed = true;
      throw ProcessKilled{};
    }
    ++all;
    const std::uint64_t n = ++made[operation];
    auto it = armed.find({operation, n});
    if (it != armed.end()) throw Failure(it->second, what, path);
  }
};

class MemorySource : public core::SourceFile {
 public:
  // shared: opened sharing writing and deletion with another program's writer.
  MemorySource(std::shared_ptr<FileData> data, std::shared_ptr<OpenCount> count, std::shared_ptr<Faults> faults,
               std::wstring path, bool shared = false)
      : data_(std::move(data)),
        count_(std::move(count)),
        faults_(std::move(faults)),
        path_(std::move(path)),
        shared_(shared),
        size_(data_->Size()),
        stamp_(data_->stamp) {
    ++(shared_ ? data_->sharedReaders : data_->readers);
    count_->peak = std::max(count_->peak, ++count_->open);
  }
  ~MemorySource() override {
    --(shared_ ? data_->sharedReaders : data_->readers);
    --count_->open;
  }
  void Rewind() override { position_ = 0; }
  bool Changed() override { return data_->Size() != size_ || data_->stamp != stamp_; }
  core::FileIdentity Identity() override { return {kVolume, data_->id}; }
  std::size_t Read(char* buffer, std::size_t size) override {
    faults_->RunBefore();
    faults_->Count(Operation::Read, L"read", path_);
    const std::uint64_t total = data_->Size();
    if (position_ >= total) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, total - position_));
    data_->Read(position_, buffer, n);
    position_ += n;
    return n;
  }

 private:
  std::shared_ptr<FileData> data_;
  std::shared_ptr<OpenCount> count_;
  std::shared_ptr<Faults> faults_;
  std::wstring path_;
  bool shared_;
  std::uint64_t size_;
  std::uint64_t stamp_;
  std::uint64_t position_ = 0;
};

// Another program's handle, open for writing while sharing reading and writing: its writes go
// on at the end of the file as they come.
class OtherProgramsWriter : public core::ByteSink {
 public:
  explicit OtherProgramsWriter(std::shared_ptr<FileData> data) : data_(std::move(data)) { ++data_->otherWriters; }
  ~OtherProgramsWriter() override { --data_->otherWriters; }
  void Write(const char* data, std::size_t size) override { data_->Append(data, size); }
  void Close() override {}

 private:
  std::shared_ptr<FileData> data_;
};

class MemorySink : public core::ByteSink {
 public:
  MemorySink(std::shared_ptr<FileData> data, std::shared_ptr<OpenCount> count, std::shared_ptr<Faults> faults,
             std::wstring path, std::optional<std::uint64_t> limit)
      : data_(std::move(data)),
        count_(std::move(count)),
        faults_(std::move(faults)),
        path_(std::move(path)),
        limit_(limit) {
    data_->writer = true;
    count_->peak = std::max(count_->peak, ++count_->open);
  }
  ~MemorySink() override {
    if (!closed_) data_->writer = false;
    --count_->open;
  }
  void Write(const char* data, std::size_t size) override {
    if (closed_) {
      ADD_FAILURE() << "a write after Close";
      return;
    }
    faults_->RunBefore();
    faults_->Count(Operation::Write, L"write", path_);
    if (limit_ && data_->Size() + size > *limit_) {
      const std::uint64_t room = *limit_ > data_->Size() ? *limit_ - data_->Size() : 0;
      data_->Append(data, static_cast<std::size_t>(room));
      throw Failure(kErrorDiskFull, L"write", path_);
    }
    data_->Append(data, size);
  }
  void Close() override {
    if (closed_) {
      ADD_FAILURE() << "a second Close";
      return;
    }
    faults_->RunBefore();
    faults_->Count(Operation::Flush, L"flush", path_);
    faults_->Count(Operation::Close, L"close", path_);
    closed_ = true;
    data_->writer = false;
  }

 private:
  std::shared_ptr<FileData> data_;
  std::shared_ptr<OpenCount> count_;
  std::shared_ptr<Faults> faults_;
  std::wstring path_;
  std::optional<std::uint64_t> limit_;
  bool closed_ = false;
};

// A code page conversion by iconv; a character that can't be converted becomes "?".
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) ADD_FAILURE() << "iconv has no " << from << " to " << to;
  }
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // skip(at, left): how many input bytes an unconvertible character takes; replacement: what
  // stands for it, in the output encoding.
  template <class Skip>
  std::string Convert(const char* input, std::size_t size, Skip skip, const std::string& replacement) {
    std::string out;
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input);
    std::size_t inLeft = size;
    char buffer[4096];
    while (inLeft > 0) {
      char* o = buffer;
      std::size_t oLeft = sizeof buffer;
      const std::size_t r = iconv(cd_, &in, &inLeft, &o, &oLeft);
      out.append(buffer, static_cast<std::size_t>(o - buffer));
      if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
        // EILSEQ, or a sequence cut short at the end.
        out += replacement;
        const std::size_t n = std::min<std::size_t>(skip(in, inLeft), inLeft);
        in += n;
        inLeft -= n;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    char* o = buffer;
    std::size_t oLeft = sizeof buffer;
    iconv(cd_, nullptr, nullptr, &o, &oLeft);
    out.append(buffer, static_cast<std::size_t>(o - buffer));
    return out;
  }

 private:
  iconv_t cd_;
};

std::string WideBytes(const std::wstring& text) {
  std::string bytes(text.size() * 4, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<std::uint32_t>(text[i]);
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<char>((c >> (8 * b)) & 0xFF);
  }
  return bytes;
}

std::wstring FromWideBytes(const std::string& bytes) {
  std::wstring text(bytes.size() / 4, L'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = 0;
    for (int b = 0; b < 4; ++b) c |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i * 4 + b])) << (8 * b);
    text[i] = static_cast<wchar_t>(c);
  }
  return text;
}

}  // namespace

struct MemoryMachine::Impl {
  std::map<wchar_t, Drive> drives;
  std::map<std::wstring, std::wstring> environment;  // by folded name
  std::wstring commandLine;
  std::wstring programFolder = L"C:\\MORVEN";
  std::wstring currentFolder = L"C:\\MORVEN";
  bool otherInstance = false;
  std::vector<platform::DropAnswer> dropAnswers;
  std::vector<std::vector<std::wstring>> handedOver;
  platform::Instance::DropReceiver receiver;
  std::uint32_t exitCode = 0;
  bool failStart = false;
  std::int32_t shellResult = 42;
  std::vector<std::wstring> started;
  std::vector<std::wstring> shellOpened;
  std::int32_t textEditorResult = 42;
  std::vector<std::wstring> openedWithTextEditor;
  int terminateCalls = 0;
  int volumeQueries = 0;
  std::vector<double> randomSequence;
  std::size_t randomNext = 0;
  std::minstd_rand generator;
  std::set<std::wstring> locked;    // folded full paths
  std::set<std::wstring> tailOnly;  // folded full paths
  std::map<std::wstring, std::uint64_t> writeLimits;  // folded full paths; L"" for every file
  std::shared_ptr<OpenCount> openCount = std::make_shared<OpenCount>();
  std::shared_ptr<Faults> faults = std::make_shared<Faults>();
  std::uint32_t process = 4100;
  std::set<std::uint32_t> running{4100};
  Converter toCp932{"CP932", "UTF-32LE"};
  Converter fromCp932{"UTF-32LE", "CP932"};

  static wchar_t DriveLetter(const std::wstring& text) {
    if (text.empty()) return 0;
    const wchar_t c = Fold(text[0]);
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : 0;
  }

  // Splits a path into its drive and names, with "." and ".." applied and the relative forms
  // (no drive, a bare "d:", a leading backslash) taken from the current folders.
  std::optional<Resolved> Resolve(std::wstring path) const {
    std::replace(path.begin(), path.end(), L'/', L'\\');
    if (path.rfind(L"\\\\?\\", 0) == 0) path.erase(0, 4);
    if (path.empty() || path.rfind(L"\\\\", 0) == 0) return std::nullopt;  // no UNC shares here
    Resolved r;
    std::wstring rest;
    // A folder's part below its drive letter and colon.
    const auto below = [](const std::wstring& folder) { return folder.size() > 2 ? folder.substr(2) : L""; };
    const auto folderOf = [this](wchar_t drive) {
      auto it = drives.find(drive);
      return it != drives.end() && DriveLetter(it->second.folder) == drive ? it->second.folder : std::wstring();
    };
    if (path.size() >= 2 && path[1] == L':') {
      r.drive = DriveLetter(path);
      if (r.drive == 0) return std::nullopt;
      rest = path.substr(2);
      if (rest.empty() || rest[0] != L'\\') rest = below(folderOf(r.drive)) + L"\\" + rest;
    } else {
      r.drive = DriveLetter(currentFolder);
      if (r.drive == 0) r.drive = L'c';
      rest = path[0] == L'\\' ? path : below(currentFolder) + L"\\" + path;
    }
    r.trailingBackslash = rest.size() > 1 && rest.back() == L'\\';
    std::size_t start = 0;
    while (start <= rest.size()) {
      std::size_t end = rest.find(L'\\', start);
      if (end == std::wstring::npos) end = rest.size();
      std::wstring name = rest.substr(start, end - start);
      if (name == L"..") {
        if (!r.names.empty()) r.names.pop_back();
      } else if (!name.empty() && name != L".") {
        r.names.push_back(std::move(name));
      }
      start = end + 1;
    }
    return r;
  }

  Drive* DriveFor(wchar_t letter) {
    auto it = drives.find(letter);
    return it == drives.end() ? nullptr : &it->second;
  }

  std::wstring Key(const Resolved& r) const {
    std::wstring key(1, static_cast<wchar_t>(r.drive - 32));
    key += L':';
    for (const auto& name : r.names) key += L"\\" + Folded(name);
    return key;
  }

  // The node of a path; on failure the Win32 error for it. Faults of the drive count.
  struct Found {
    Node* node = nullptr;
    Node* parent = nullptr;  // the folder that holds, or would hold, the last name
    std::uint32_t error = 0;
  };

  Found Find(const Resolved& r, bool ignoreReady = false) {
    Found f;
    Drive* drive = DriveFor(r.drive);
    if (drive == nullptr) {
      f.error = kErrorPathNotFound;
      return f;
    }
    if (!drive->ready && !ignoreReady) {
      f.error = kErrorNotReady;
      return f;
    }
    Node* node = &drive->root;
    for (std::size_t i = 0; i < r.names.size(); ++i) {
      if (!node->folder) {
        f.error = kErrorPathNotFound;
        return f;
      }
      if (i + 1 == r.names.size()) f.parent = node;
      auto it = node->children.find(Folded(r.names[i]));
      if (it == node->children.end()) {
        f.error = i + 1 == r.names.size() ? kErrorFileNotFound : kErrorPathNotFound;
        return f;
      }
      node = it->second.get();
    }
    if (r.trailingBackslash && !node->folder) {
      f.error = kErrorInvalidName;
      return f;
    }
    f.node = node;
    return f;
  }

  // A path for an operation on files: resolved, with no forbidden character in its names.
  Resolved Need(const std::wstring& path, const wchar_t* operation) const {
    auto r = Resolve(path);
    if (!r) throw Failure(kErrorPathNotFound, operation, path);
    for (const auto& name : r->names)
      if (HasForbidden(name)) throw Failure(kErrorInvalidName, operation, path);
    return *r;
  }

  Node& FindExisting(const std::wstring& path, const wchar_t* operation) {
    const Resolved r = Need(path, operation);
    Found f = Find(r);
    if (f.node == nullptr) throw Failure(f.error, operation, path);
    return *f.node;
  }

  // Set-up: the node at path, made with its parent folders when missing.
  Node& Make(const std::wstring& path, bool folder) {
    auto r = Resolve(path);
    if (!r) {
      ADD_FAILURE() << "not a path the machine can hold: " << testing::PrintToString(path);
      static Node nowhere;
      return nowhere;
    }
    auto [it, added] = drives.try_emplace(r->drive);
    if (added) it->second.root.folder = true;
    Node* node = &it->second.root;
    node->attributes |= kAttrDirectory;
    for (std::size_t i = 0; i < r->names.size(); ++i) {
      const bool last = i + 1 == r->names.size();
      auto& slot = node->children[Folded(r->names[i])];
      if (!slot) {
        slot = std::make_unique<Node>();
        slot->name = r->names[i];
        slot->folder = !last || folder;
        slot->attributes = slot->folder ? kAttrDirectory : 0;
      }
      if (!last && !slot->folder)
        ADD_FAILURE() << "a file stands where a folder is set up: " << testing::PrintToString(path);
      node = slot.get();
    }
    if (node->folder != folder) {
      node->folder = folder;
      node->children.clear();
      node->attributes = folder ? kAttrDirectory : 0;
    }
    return *node;
  }

  std::optional<std::uint64_t> LimitFor(const std::wstring& key) const {
    auto it = writeLimits.find(key);
    if (it == writeLimits.end()) it = writeLimits.find(L"");
    if (it == writeLimits.end()) return std::nullopt;
    return it->second;
  }

  // Whether a handle that does not share deletion holds the node: it can't be replaced or deleted.
  bool IsOpen(const Node& node) const {
    return node.data && (node.data->readers > 0 || node.data->writer || node.data->otherWriters > 0);
  }
  // Whether any handle holds it: it can't be opened for writing sharing nothing.
  bool IsHeld(const Node& node) const { return IsOpen(node) || (node.data && node.data->sharedReaders > 0); }
  // Whether a handle with write access holds it: it can't be opened sharing reading only.
  static bool IsWritten(const Node& node) { return node.data->writer || node.data->otherWriters > 0; }

  Found Replaceable(const Resolved& target, const std::wstring& to, const wchar_t* operation);
  std::wstring FreeNeighbourName(const Node& folder, const std::wstring& targetName) const;
  Node& MakeNeighbour(Node& folder, const std::wstring& name);
  void PutInPlace(Node& folder, const std::wstring& neighbourName, Node& targetFolder, const std::wstring& targetName);

  void ListInto(const Node& node, const std::wstring& prefix, std::vector<std::wstring>& out) const {
    for (const auto& [key, child] : node.children) {
      const std::wstring path = prefix + L"\\" + child->name;
      out.push_back(path);
      if (child->folder) ListInto(*child, path, out);
    }
  }
};

MemoryMachine::MemoryMachine() : impl_(std::make_unique<Impl>()) {
  AddDrive(L"c:");
  AddFolder(L"C:\\MORVEN");
  SetCurrentFolder(L"C:\\MORVEN");
}

MemoryMachine::~MemoryMachine() = default;

// ---- set-up ----

void MemoryMachine::AddFolder(const std::wstring& path, std::uint32_t attributes) {
  impl_->Make(path, true).attributes = attributes | kAttrDirectory;
}

void MemoryMachine::AddFile(const std::wstring& path, const std::string& bytes, std::uint32_t attributes) {
  Node& node = impl_->Make(path, false);
  node.attributes = attributes & ~kAttrDirectory;
  node.data = std::make_shared<FileData>();
  node.data->bytes = bytes;
}

void MemoryMachine::AddGeneratedFile(const std::wstring& path, std::uint64_t size, Fill fill) {
  Node& node = impl_->Make(path, false);
  node.attributes = 0;
  node.data = std::make_shared<FileData>();
  node.data->kind = FileData::Kind::Generated;
  node.data->size = size;
  node.data->fill = std::move(fill);
}

void MemoryMachine::AddLink(const std::wstring& path, const std::wstring& target) {
  auto r = impl_->Resolve(target);
  Node* node = r ? impl_->Find(*r, true).node : nullptr;
  if (node == nullptr || node->folder) {
    ADD_FAILURE() << "AddLink to a missing file: " << testing::PrintToString(target);
    return;
  }
  const std::shared_ptr<FileData> data = node->data;
  const std::uint32_t attributes = node->attributes;
  Node& link = impl_->Make(path, false);
  link.data = data;
  link.attributes = attributes;
}

void MemoryMachine::KeepOnlyTail(const std::wstring& path) {
  if (auto r = impl_->Resolve(path)) impl_->tailOnly.insert(impl_->Key(*r));
}

void MemoryMachine::DenyCreationIn(const std::wstring& folder) {
  auto r = impl_->Resolve(folder);
  Node* node = r ? impl_->Find(*r, true).node : nullptr;
  if (node == nullptr || !node->folder) {
    ADD_FAILURE() << "DenyCreationIn of a missing folder: " << testing::PrintToString(folder);
    return;
  }
  node->creationDenied = true;
}

void MemoryMachine::SetAttributes(const std::wstring& path, std::uint32_t attributes) {
  auto r = impl_->Resolve(path);
  Node* node = r ? impl_->Find(*r, true).node : nullptr;
  if (node == nullptr) {
    ADD_FAILURE() << "SetAttributes of a missing path: " << testing::PrintToString(path);
    return;
  }
  node->attributes = (attributes & ~kAttrDirectory) | (node->folder ? kAttrDirectory : 0);
}

void MemoryMachine::Remove(const std::wstring& path) {
  auto r = impl_->Resolve(path);
  if (!r || r->names.empty()) return;
  auto f = impl_->Find(*r, true);
  if (f.node != nullptr) f.parent->children.erase(Folded(r->names.back()));
}

void MemoryMachine::AddDrive(const std::wstring& drive, bool ready, const std::wstring& label) {
  const wchar_t letter = Impl::DriveLetter(drive);
  if (letter == 0) {
    ADD_FAILURE() << "not a drive: " << testing::PrintToString(drive);
    return;
  }
  Drive& d = impl_->drives[letter];
  d.ready = ready;
  d.label = label;
  d.root.folder = true;
  d.root.attributes |= kAttrDirectory;
}

void MemoryMachine::SetDriveReady(const std::wstring& drive, bool ready) {
  if (Drive* d = impl_->DriveFor(Impl::DriveLetter(drive))) {
    d->ready = ready;
  } else {
    ADD_FAILURE() << "SetDriveReady of an unknown drive: " << testing::PrintToString(drive);
  }
}

void MemoryMachine::SetFolderOfDrive(const std::wstring& drive, const std::wstring& folder) {
  if (Drive* d = impl_->DriveFor(Impl::DriveLetter(drive))) {
    d->folder = folder;
  } else {
    ADD_FAILURE() << "SetFolderOfDrive of an unknown drive: " << testing::PrintToString(drive);
  }
}

void MemoryMachine::Lock(const std::wstring& path, bool locked) {
  auto r = impl_->Resolve(path);
  if (!r) return;
  if (locked) {
    impl_->locked.insert(impl_->Key(*r));
  } else {
    impl_->locked.erase(impl_->Key(*r));
  }
}

std::unique_ptr<core::ByteSink> MemoryMachine::HoldOpenForWriting(const std::wstring& path) {
  auto r = impl_->Resolve(path);
  Node* node = r ? impl_->Find(*r, true).node : nullptr;
  if (node == nullptr || node->folder) {
    ADD_FAILURE() << "HoldOpenForWriting of a missing file: " << testing::PrintToString(path);
    return nullptr;
  }
  if (node->data->readers > 0 || node->data->writer) {
    ADD_FAILURE() << "HoldOpenForWriting of a file held without sharing writing: " << testing::PrintToString(path);
  }
  return std::make_unique<OtherProgramsWriter>(node->data);
}

void MemoryMachine::FailWritesAfter(const std::wstring& path, std::uint64_t bytes) {
  if (path.empty()) {
    impl_->writeLimits[L""] = bytes;
  } else if (auto r = impl_->Resolve(path)) {
    impl_->writeLimits[impl_->Key(*r)] = bytes;
  }
}

const char* NameOf(Operation operation) {
  switch (operation) {
    case Operation::Open: return "open";
    case Operation::Read: return "read";
    case Operation::Write: return "write";
    case Operation::Flush: return "flush";
    case Operation::Close: return "close";
    case Operation::Rename: return "rename";
    case Operation::Delete: return "delete";
  }
  return "?";
}

void MemoryMachine::FailOperation(Operation operation, std::uint64_t n, std::uint32_t error) {
  impl_->faults->armed[{operation, n}] = error;
}

std::uint64_t MemoryMachine::Operations(Operation operation) const {
  auto it = impl_->faults->made.find(operation);
  return it == impl_->faults->made.end() ? 0 : it->second;
}

std::uint64_t MemoryMachine::AllOperations() const { return impl_->faults->all; }

void MemoryMachine::BeforeEveryOperation(std::function<void()> action) { impl_->faults->before = std::move(action); }

void MemoryMachine::StopAfter(std::uint64_t operations) { impl_->faults->stopAfter = operations; }

void MemoryMachine::StartNextProcess() {
  impl_->faults->killed = false;
  impl_->faults->stopAfter.reset();
  impl_->running.erase(impl_->process);
  impl_->running.insert(++impl_->process);
}

void MemoryMachine::SetProcessRunning(std::uint32_t process, bool running) {
  if (running) {
    impl_->running.insert(process);
  } else {
    impl_->running.erase(process);
  }
}

void MemoryMachine::FailStartProgram(bool fail) { impl_->failStart = fail; }

void MemoryMachine::SetEnvironment(const std::wstring& name, const std::wstring& value) {
  if (value.empty()) {
    impl_->environment.erase(Folded(name));
  } else {
    impl_->environment[Folded(name)] = value;
  }
}

void MemoryMachine::SetCommandLine(const std::wstring& arguments) { impl_->commandLine = arguments; }
void MemoryMachine::SetProgramFolder(const std::wstring& folder) { impl_->programFolder = folder; }

void MemoryMachine::SetCurrentFolder(const std::wstring& folder) {
  impl_->currentFolder = folder;
  // Like the process's current folder on Windows, it is also its drive's current folder.
  if (Drive* d = impl_->DriveFor(Impl::DriveLetter(folder))) d->folder = folder;
}

void MemoryMachine::SetOtherInstanceRunning(bool running) { impl_->otherInstance = running; }
void MemoryMachine::SetShellResult(std::int32_t result) { impl_->shellResult = result; }
void MemoryMachine::SetTextEditorResult(std::int32_t result) { impl_->textEditorResult = result; }

void MemoryMachine::SetRandomSequence(std::vector<double> values) {
  impl_->randomSequence = std::move(values);
  impl_->randomNext = 0;
}

// ---- inspection ----

bool MemoryMachine::Exists(const std::wstring& path) const {
  auto r = impl_->Resolve(path);
  return r && impl_->Find(*r, true).node != nullptr;
}

std::string MemoryMachine::Contents(const std::wstring& path) const {
  auto r = impl_->Resolve(path);
  Node* node = r ? impl_->Find(*r, true).node : nullptr;
  return node != nullptr && node->data ? node->data->Contents() : std::string();
}

std::uint64_t MemoryMachine::SizeOf(const std::wstring& path) const {
  auto r = impl_->Resolve(path);
  Node* node = r ? impl_->Find(*r, true).node : nullptr;
  return node != nullptr && node->data ? node->data->Size() : 0;
}

std::vector<std::wstring> MemoryMachine::List() const {
  std::vector<std::wstring> out;
  for (const auto& [letter, drive] : impl_->drives)
    impl_->ListInto(drive.root, std::wstring(1, static_cast<wchar_t>(letter - 32)) + L":", out);
  std::sort(out.begin(), out.end());
  return out;
}

int MemoryMachine::OpenFiles() const { return impl_->openCount->open; }
int MemoryMachine::MostOpenFiles() const { return impl_->openCount->peak; }
const std::vector<std::wstring>& MemoryMachine::StartedPrograms() const { return impl_->started; }
const std::vector<std::wstring>& MemoryMachine::ShellOpened() const { return impl_->shellOpened; }
const std::vector<std::wstring>& MemoryMachine::OpenedWithTextEditor() const {
  return impl_->openedWithTextEditor;
}
int MemoryMachine::TerminateCalls() const { return impl_->terminateCalls; }
std::uint32_t MemoryMachine::ExitCode() const { return impl_->exitCode; }

void MemoryMachine::QueueDropAnswer(platform::DropAnswer answer) { impl_->dropAnswers.push_back(answer); }
const std::vector<std::vector<std::wstring>>& MemoryMachine::HandedOver() const { return impl_->handedOver; }
const platform::Instance::DropReceiver& MemoryMachine::Receiver() const { return impl_->receiver; }
int MemoryMachine::VolumeQueries() const { return impl_->volumeQueries; }

// ---- platform::Services ----

std::uint32_t MemoryMachine::Attributes(const std::wstring& path) {
  return impl_->FindExisting(path, L"get attributes").attributes;
}

std::wstring MemoryMachine::FirstMatch(const std::wstring& path) {
  static const wchar_t* const kOperation = L"find first file";
  auto r = impl_->Resolve(path);
  if (!r || r->names.empty() || r->trailingBackslash) return {};
  const std::wstring pattern = r->names.back();
  // A missing file or folder, or a name Windows refuses, is "nothing matches"; an unready drive
  // is a failure.
  for (std::size_t i = 0; i + 1 < r->names.size(); ++i)
    if (HasForbidden(r->names[i])) return {};
  if (pattern.find_first_of(L"\"<>|:") != std::wstring::npos) return {};
  Resolved folder = *r;
  folder.names.pop_back();
  auto f = impl_->Find(folder);
  if (f.error == kErrorNotReady) throw Failure(f.error, kOperation, path);
  if (f.node == nullptr || !f.node->folder) return {};
  const auto ordinary = [](const Node& n) { return !n.folder && (n.attributes & (kAttrHidden | kAttrSystem)) == 0; };
  if (!HasWildcard(pattern)) {
    auto it = f.node->children.find(Folded(pattern));
    return it != f.node->children.end() && ordinary(*it->second) ? it->second->name : std::wstring();
  }
  for (const auto& [key, child] : f.node->children)
    if (ordinary(*child) && Matches(pattern, child->name)) return child->name;
  return {};
}

std::unique_ptr<core::ByteSource> MemoryMachine::OpenRead(const std::wstring& path) {
  static const wchar_t* const kOperation = L"open for reading";
  impl_->faults->RunBefore();
  const Resolved r = impl_->Need(path, kOperation);
  Node& node = impl_->FindExisting(path, kOperation);
  if (node.folder) throw Failure(kErrorAccessDenied, kOperation, path);
  if (impl_->locked.count(impl_->Key(r)) != 0 || Impl::IsWritten(node))
    throw Failure(kErrorSharingViolation, kOperation, path);
  impl_->faults->Count(Operation::Open, kOperation, path);
  return std::make_unique<MemorySource>(node.data, impl_->openCount, impl_->faults, path);
}

std::unique_ptr<core::SourceFile> MemoryMachine::OpenSource(const std::wstring& path) {
  static const wchar_t* const kOperation = L"open for reading";
  impl_->faults->RunBefore();
  const Resolved r = impl_->Need(path, kOperation);
  Node& node = impl_->FindExisting(path, kOperation);
  if (node.folder) throw Failure(kErrorAccessDenied, kOperation, path);
  // Sharing reading only, else, beside another program's writer, sharing with it as Win32 does.
  if (impl_->locked.count(impl_->Key(r)) != 0 || node.data->writer)
    throw Failure(kErrorSharingViolation, kOperation, path);
  impl_->faults->Count(Operation::Open, kOperation, path);
  return std::make_unique<MemorySource>(node.data, impl_->openCount, impl_->faults, path,
                                        node.data->otherWriters > 0);
}

std::unique_ptr<core::ByteSink> MemoryMachine::CreateTemporary(const std::wstring& path) {
  static const wchar_t* const kOperation = L"create";
  impl_->faults->RunBefore();
  const Resolved r = impl_->Need(path, kOperation);
  if (r.names.empty()) throw Failure(kErrorAccessDenied, kOperation, path);
  auto f = impl_->Find(r);
  const std::wstring key = impl_->Key(r);
  if (f.node == nullptr && f.error != kErrorFileNotFound) throw Failure(f.error, kOperation, path);
  if (f.node == nullptr && r.trailingBackslash) throw Failure(kErrorInvalidName, kOperation, path);
  if (f.node != nullptr) {
    if (f.node->folder || (f.node->attributes & kAttrReadOnly) != 0) throw Failure(kErrorAccessDenied, kOperation, path);
    if (impl_->locked.count(key) != 0 || impl_->IsOpen(*f.node)) throw Failure(kErrorSharingViolation, kOperation, path);
    impl_->faults->Count(Operation::Delete, kOperation, path);
    f.parent->children.erase(Folded(r.names.back()));
  }
  impl_->faults->Count(Operation::Open, kOperation, path);
  Node& node = impl_->MakeNeighbour(*f.parent, r.names.back());
  if (impl_->tailOnly.count(key) != 0) node.data->kind = FileData::Kind::Tail;
  return std::make_unique<MemorySink>(node.data, impl_->openCount, impl_->faults, path, impl_->LimitFor(key));
}

std::unique_ptr<core::ByteSink> MemoryMachine::OpenWrite(const std::wstring& path) {
  static const wchar_t* const kOperation = L"open for writing";
  impl_->faults->RunBefore();
  const Resolved r = impl_->Need(path, kOperation);
  if (r.names.empty()) throw Failure(kErrorAccessDenied, kOperation, path);
  auto f = impl_->Find(r);
  const std::wstring key = impl_->Key(r);
  Node* node = f.node;
  if (node == nullptr) {
    if (f.error != kErrorFileNotFound) throw Failure(f.error, kOperation, path);
    if (r.trailingBackslash) throw Failure(kErrorInvalidName, kOperation, path);
    if (f.parent->creationDenied) throw Failure(kErrorAccessDenied, kOperation, path);
    impl_->faults->Count(Operation::Open, kOperation, path);
    auto made = std::make_unique<Node>();
    made->name = r.names.back();
    node = made.get();
    f.parent->children[Folded(made->name)] = std::move(made);
  } else {
    if (node->folder || (node->attributes & kAttrReadOnly) != 0) throw Failure(kErrorAccessDenied, kOperation, path);
    if (impl_->locked.count(key) != 0 || impl_->IsHeld(*node)) throw Failure(kErrorSharingViolation, kOperation, path);
    impl_->faults->Count(Operation::Open, kOperation, path);
  }
  // Emptied at once: a reader of the old content, were there one, keeps it.
  node->data = std::make_shared<FileData>();
  if (impl_->tailOnly.count(key) != 0) node->data->kind = FileData::Kind::Tail;
  return std::make_unique<MemorySink>(node->data, impl_->openCount, impl_->faults, path, impl_->LimitFor(key));
}

double MemoryMachine::Random() {
  if (!impl_->randomSequence.empty()) {
    const double value = impl_->randomSequence[impl_->randomNext];
    impl_->randomNext = (impl_->randomNext + 1) % impl_->randomSequence.size();
    return value;
  }
  // minstd_rand is defined to the bit by the standard: the same values on every build.
  return static_cast<double>(impl_->generator() - 1) / static_cast<double>(std::minstd_rand::max());
}

std::wstring MemoryMachine::CommandLineArguments() { return impl_->commandLine; }
bool MemoryMachine::OtherInstanceRunning() { return impl_->otherInstance; }

void MemoryMachine::ReceiveDrops(DropReceiver receiver) { impl_->receiver = std::move(receiver); }

platform::DropAnswer MemoryMachine::HandOverDrop(const std::vector<std::wstring>& paths) {
  impl_->handedOver.push_back(paths);
  if (impl_->dropAnswers.empty()) {
    impl_->otherInstance = false;
    return platform::DropAnswer::NoInstance;
  }
  const platform::DropAnswer answer = impl_->dropAnswers.front();
  impl_->dropAnswers.erase(impl_->dropAnswers.begin());
  return answer;
}
std::wstring MemoryMachine::ProgramFolder() { return impl_->programFolder; }
std::wstring MemoryMachine::CurrentFolder() { return impl_->currentFolder; }

std::wstring MemoryMachine::Environment(const std::wstring& name) {
  auto it = impl_->environment.find(Folded(name));
  return it == impl_->environment.end() ? std::wstring() : it->second;
}

// The checks before a replacement writes anything: the target's folder is there, and the target,
// if any, is no folder, not read-only and held by no one.
MemoryMachine::Impl::Found MemoryMachine::Impl::Replaceable(const Resolved& target, const std::wstring& to,
                                                           const wchar_t* operation) {
  if (target.names.empty()) throw Failure(kErrorAccessDenied, operation, to);
  Found f = Find(target);
  if (f.node == nullptr && f.error != kErrorFileNotFound) throw Failure(f.error, operation, to);
  if (f.node == nullptr && target.trailingBackslash) throw Failure(kErrorInvalidName, operation, to);
  if (f.node != nullptr) {
    if (f.node->folder || (f.node->attributes & kAttrReadOnly) != 0) throw Failure(kErrorAccessDenied, operation, to);
    if (locked.count(Key(target)) != 0 || IsOpen(*f.node)) throw Failure(kErrorSharingViolation, operation, to);
  }
  return f;
}

// This process's first neighbour name for the target that nothing in folder holds.
std::wstring MemoryMachine::Impl::FreeNeighbourName(const Node& folder, const std::wstring& targetName) const {
  for (unsigned attempt = 0;; ++attempt) {
    std::wstring name = core::NeighbourName(process, attempt, targetName);
    if (folder.children.count(Folded(name)) == 0) return name;
  }
}

// A new, empty file of that name in folder, marked as MORVEN's own.
Node& MemoryMachine::Impl::MakeNeighbour(Node& folder, const std::wstring& name) {
  auto made = std::make_unique<Node>();
  made->name = name;
  made->attributes = core::kOwnFileMark;
  made->data = std::make_shared<FileData>();
  Node& node = *made;
  folder.children[Folded(name)] = std::move(made);
  return node;
}

// The rename over the target, the old file's attributes carried over first; its stored spelling
// stays.
void MemoryMachine::Impl::PutInPlace(Node& folder, const std::wstring& neighbourName, Node& targetFolder,
                                     const std::wstring& targetName) {
  std::unique_ptr<Node> moved = std::move(folder.children[Folded(neighbourName)]);
  folder.children.erase(Folded(neighbourName));
  auto& slot = targetFolder.children[Folded(targetName)];
  moved->name = slot ? slot->name : targetName;
  // The mark goes: a target is never a file of MORVEN's own.
  moved->attributes = slot ? slot->attributes & (kAttrHidden | kAttrSystem) : 0;
  slot = std::move(moved);
}

void MemoryMachine::CopyFile(const std::wstring& from, const std::wstring& to) {
  static const wchar_t* const kOperation = L"copy";
  impl_->faults->RunBefore();
  const Resolved source = impl_->Need(from, kOperation);
  Node& in = impl_->FindExisting(from, kOperation);
  if (in.folder) throw Failure(kErrorAccessDenied, kOperation, from);
  if (impl_->locked.count(impl_->Key(source)) != 0 || Impl::IsWritten(in))
    throw Failure(kErrorSharingViolation, kOperation, from);

  const Resolved target = impl_->Need(to, kOperation);
  const std::wstring key = impl_->Key(target);
  auto f = impl_->Replaceable(target, to, kOperation);
  if (f.node == &in) throw Failure(kErrorSharingViolation, kOperation, to);
  const bool replacing = f.node != nullptr;
  if (f.parent->creationDenied) throw Failure(kErrorAccessDenied, kOperation, to);

  // The copy is written in full to a neighbour, which then replaces the target by one rename: a
  // full disk, or any failing step before the rename, leaves the target as it was, and the
  // neighbour is removed. A kill leaves the neighbour for the next run.
  Faults& faults = *impl_->faults;
  faults.Count(Operation::Open, kOperation, from);
  faults.Count(Operation::Open, kOperation, to);
  const std::wstring neighbourName = impl_->FreeNeighbourName(*f.parent, target.names.back());
  Node& neighbour = impl_->MakeNeighbour(*f.parent, neighbourName);
  try {
    faults.Count(Operation::Read, kOperation, from);
    if (in.data->Size() != 0) faults.Count(Operation::Write, kOperation, to);
    if (impl_->tailOnly.count(key) != 0 || in.data->kind == FileData::Kind::Tail) {
      neighbour.data = in.data->TailCopy();
    } else {
      neighbour.data->kind = in.data->kind;
      neighbour.data->bytes = in.data->bytes;
      neighbour.data->size = in.data->size;
      neighbour.data->fill = in.data->fill;
    }
    if (auto limit = impl_->LimitFor(key); limit && in.data->Size() > *limit)
      throw Failure(kErrorDiskFull, kOperation, to);
    // Only a replacement is flushed before its rename, as on Win32.
    if (replacing) faults.Count(Operation::Flush, kOperation, to);
    faults.Count(Operation::Close, kOperation, to);
    faults.Count(Operation::Rename, kOperation, to);
  } catch (const Failure&) {
    f.parent->children.erase(Folded(neighbourName));
    throw;
  }
  impl_->PutInPlace(*f.parent, neighbourName, *f.parent, target.names.back());
}

platform::Services::Neighbour MemoryMachine::CreateNeighbour(const std::wstring& target) {
  static const wchar_t* const kOperation = L"create";
  impl_->faults->RunBefore();
  const Resolved r = impl_->Need(target, kOperation);
  auto f = impl_->Replaceable(r, target, kOperation);
  Neighbour neighbour;
  const std::wstring name = impl_->FreeNeighbourName(*f.parent, r.names.back());
  neighbour.path = target.substr(0, NameStart(target)) + name;
  if (f.parent->creationDenied) throw Failure(kErrorAccessDenied, kOperation, neighbour.path);
  impl_->faults->Count(Operation::Open, kOperation, neighbour.path);
  Node& node = impl_->MakeNeighbour(*f.parent, name);
  neighbour.sink = std::make_unique<MemorySink>(node.data, impl_->openCount, impl_->faults, neighbour.path,
                                                impl_->LimitFor(impl_->Key(r)));
  return neighbour;
}

void MemoryMachine::ReplaceWith(const std::wstring& neighbour, const std::wstring& target) {
  static const wchar_t* const kOperation = L"replace";
  impl_->faults->RunBefore();
  const Resolved from = impl_->Need(neighbour, kOperation);
  Node& node = impl_->FindExisting(neighbour, kOperation);
  if (node.folder || from.names.empty()) throw Failure(kErrorAccessDenied, kOperation, neighbour);
  if (impl_->IsOpen(node)) throw Failure(kErrorSharingViolation, kOperation, neighbour);
  const Resolved to = impl_->Need(target, kOperation);
  auto f = impl_->Replaceable(to, target, kOperation);
  impl_->faults->Count(Operation::Rename, kOperation, target);
  impl_->PutInPlace(*impl_->Find(from).parent, from.names.back(), *f.parent, to.names.back());
}

std::vector<std::wstring> MemoryMachine::FileNames(const std::wstring& pattern) {
  static const wchar_t* const kOperation = L"find files";
  std::vector<std::wstring> out;
  auto r = impl_->Resolve(pattern);
  if (!r || r->names.empty()) return out;
  Resolved folder = *r;
  folder.names.pop_back();
  auto f = impl_->Find(folder);
  if (f.error == kErrorNotReady) throw Failure(f.error, kOperation, pattern);
  if (f.node == nullptr || !f.node->folder) return out;
  for (const auto& [key, child] : f.node->children)
    if (!child->folder && Matches(r->names.back(), child->name)) out.push_back(child->name);
  return out;
}

std::uint32_t MemoryMachine::ProcessId() { return impl_->process; }

bool MemoryMachine::ProcessRunning(std::uint32_t process) { return impl_->running.count(process) != 0; }

void MemoryMachine::CreateFolder(const std::wstring& path) {
  static const wchar_t* const kOperation = L"create folder";
  const Resolved r = impl_->Need(path, kOperation);
  Impl::Found f = impl_->Find(r);
  if (f.node != nullptr) {
    if (!f.node->folder) throw Failure(183, kOperation, path);  // ERROR_ALREADY_EXISTS
    return;
  }
  if (f.error != kErrorFileNotFound || r.names.empty()) throw Failure(f.error, kOperation, path);
  if (f.parent->creationDenied) throw Failure(kErrorAccessDenied, kOperation, path);
  impl_->faults->Count(Operation::Open, kOperation, path);
  auto made = std::make_unique<Node>();
  made->name = r.names.back();
  made->folder = true;
  made->attributes = kAttrDirectory;
  f.parent->children[Folded(made->name)] = std::move(made);
}

std::wstring MemoryMachine::FullPath(const std::wstring& path) {
  auto r = impl_->Resolve(path);
  if (!r) return path;
  std::wstring full(1, static_cast<wchar_t>(r->drive - 32));
  full += L':';
  for (const auto& name : r->names) full += L"\\" + name;
  if (r->names.empty() || r->trailingBackslash) full += L'\\';
  return full;
}

std::optional<core::FileIdentity> MemoryMachine::IdentityOf(const std::wstring& path) {
  static const wchar_t* const kOperation = L"read file information";
  impl_->faults->RunBefore();
  const Resolved r = impl_->Need(path, kOperation);
  const auto f = impl_->Find(r);
  if (f.node == nullptr) {
    if (f.error == kErrorFileNotFound || f.error == kErrorPathNotFound) return std::nullopt;
    throw Failure(f.error, kOperation, path);
  }
  // A folder's id is its node's; files are numbered from 1 and never reach these.
  if (f.node->folder) return core::FileIdentity{kVolume, ~std::uint64_t{0} - reinterpret_cast<std::uintptr_t>(f.node)};
  return core::FileIdentity{kVolume, f.node->data->id};
}

void MemoryMachine::DeleteFile(const std::wstring& path) {
  static const wchar_t* const kOperation = L"delete";
  impl_->faults->RunBefore();
  const Resolved r = impl_->Need(path, kOperation);
  Node& node = impl_->FindExisting(path, kOperation);
  if (node.folder || (node.attributes & kAttrReadOnly) != 0 || r.names.empty())
    throw Failure(kErrorAccessDenied, kOperation, path);
  if (impl_->locked.count(impl_->Key(r)) != 0 || impl_->IsOpen(node))
    throw Failure(kErrorSharingViolation, kOperation, path);
  impl_->faults->Count(Operation::Delete, kOperation, path);
  impl_->Find(r).parent->children.erase(Folded(r.names.back()));
}

void MemoryMachine::StartProgram(const std::wstring& program, const std::wstring& arguments) {
  const std::wstring commandLine = program + L" " + arguments;
  if (impl_->failStart) throw Failure(kErrorFileNotFound, L"start program", commandLine);
  impl_->started.push_back(commandLine);
}

void MemoryMachine::Terminate(std::uint32_t exitCode) {
  ++impl_->terminateCalls;
  impl_->exitCode = exitCode;
  throw ProcessTerminated{};
}

std::vector<std::wstring> MemoryMachine::Drives() {
  std::vector<std::wstring> out;
  for (const auto& [letter, drive] : impl_->drives) out.push_back(std::wstring(1, letter) + L":");
  return out;
}

std::wstring MemoryMachine::DriveLabel(const std::wstring& drive) {
  ++impl_->volumeQueries;
  Drive* d = impl_->DriveFor(Impl::DriveLetter(drive));
  return d != nullptr && d->ready ? d->label : std::wstring();
}

void MemoryMachine::CheckDrive(const std::wstring& drive) {
  ++impl_->volumeQueries;
  Drive* d = impl_->DriveFor(Impl::DriveLetter(drive));
  if (d == nullptr) throw Failure(kErrorInvalidDrive, L"select drive", drive);
  if (!d->ready) throw Failure(kErrorNotReady, L"select drive", drive);
}

std::wstring MemoryMachine::FolderOfDrive(const std::wstring& drive) {
  CheckDrive(drive);
  const wchar_t letter = Impl::DriveLetter(drive);
  const std::wstring root = std::wstring(1, static_cast<wchar_t>(letter - 32)) + L":\\";
  std::wstring folder = impl_->DriveFor(letter)->folder;
  // A current folder that has gone since leaves the drive at its root.
  auto r = impl_->Resolve(folder);
  Node* node = r ? impl_->Find(*r).node : nullptr;
  if (folder.empty() || node == nullptr || !node->folder) return root;
  return FolderForm(folder);
}

std::vector<std::wstring> MemoryMachine::Subfolders(const std::wstring& folder) {
  static const wchar_t* const kOperation = L"list folders";
  // Listing looks for folder\*, so a missing folder is a missing path.
  const Resolved r = impl_->Need(folder, kOperation);
  auto f = impl_->Find(r);
  if (f.node == nullptr) throw Failure(f.error == kErrorFileNotFound ? kErrorPathNotFound : f.error, kOperation, folder);
  Node& node = *f.node;
  if (!node.folder) throw Failure(kErrorPathNotFound, kOperation, folder);
  // The children are kept by folded name, so this is already the case-insensitive order.
  std::vector<std::wstring> out;
  for (const auto& [key, child] : node.children)
    if (child->folder && (child->attributes & kAttrHidden) == 0) out.push_back(child->name);
  return out;
}

std::string MemoryMachine::ToCodePage932(const std::wstring& text) {
  const std::string wide = WideBytes(text);
  return impl_->toCp932.Convert(wide.data(), wide.size(), [](const char*, std::size_t) { return 4; }, "?");
}

std::wstring MemoryMachine::FromCodePage932(const std::string& bytes) {
  // As Windows decodes code page 932: a lead byte takes its trail byte with it, valid or not, and
  // what can't be decoded becomes the code page's default character, U+30FB.
  const auto skip = [](const char* at, std::size_t) {
    const auto lead = static_cast<unsigned char>(*at);
    return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
  };
  return FromWideBytes(impl_->fromCp932.Convert(bytes.data(), bytes.size(), skip, WideBytes(L"\u30FB")));
}

std::int32_t MemoryMachine::ShellOpen(const std::wstring& target) {
  impl_->shellOpened.push_back(target);
  return impl_->shellResult;
}

std::int32_t MemoryMachine::OpenWithTextEditor(const std::wstring& path) {
  impl_->openedWithTextEditor.push_back(path);
  return impl_->textEditorResult;
}

}  // namespace morven::test
