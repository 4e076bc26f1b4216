// Reading and writing MORVEN.INI. The reader applies each value to its control as soon as it is
// read, through the controls' setters, so their handlers run as for a user's change; a failure
// ends the reading with what was applied so far left in place. The writer never overwrites the
// old file in place: a save that fails halfway would otherwise leave a short file, which the next
// start reads as a first run, and the user's settings would be gone. The new file is written beside
// it and renamed over it in one step, so that it is the old file or the new one at every instant.
//
// A copy in a folder the user may not write (Program Files, a read-only medium) could never keep
// its settings, and every start would welcome the user again: such a copy keeps them in
// %APPDATA%\MORVEN instead. The file beside the program still comes first, so a portable copy
// carries its settings with it.
#include "settings/settings_file.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/failure.h"
#include "core/item_file.h"
#include "core/paths.h"
#include "core/utf8.h"
#include "settings/suffix_rule.h"

namespace morven {
namespace {

// The file's first line, and the mark in front of it that says the file is UTF-8.
constexpr std::string_view kSettingsHeader = "[MORVEN]";
constexpr std::string_view kSettingsByteOrderMark = "\xEF\xBB\xBF";

constexpr std::int16_t kVersion = 2;
// A text of N UTF-16 units is at most 3N bytes in code page 932 or UTF-8: a text item is read no
// further than that, so a huge one costs one pass of the reader and no decoding.
constexpr std::size_t kBytesPerUnit = 3;

constexpr std::uint32_t kErrorWriteProtect = 19;  // a medium that can't be written

// No settings file comes near this size. Whatever holds more (a device that reads as endless
// zeros, a pipe, a huge file of junk) is not one, and is read no further than this.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

const std::wstring kWriteFailed = L"設定ファイルの作成に失敗しました。";
const std::wstring kFolderNotWritable = L"フォルダに書き込めません。";

// The file's bytes, or nothing when it holds more than kMaxSettingsBytes. The file is closed on
// return.
std::optional<std::string> ReadBounded(platform::Files& files, const std::wstring& path) {
  std::string bytes = core::ReadUpTo(*files.OpenRead(path), kMaxSettingsBytes + 1);
  if (bytes.size() > kMaxSettingsBytes) return std::nullopt;
  return bytes;
}

class BytesSource final : public core::ByteSource {
 public:
  explicit BytesSource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, bytes_.size() - next_);
    std::copy_n(bytes_.data() + next_, n, buffer);
    next_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t next_ = 0;
};

// A refusal to make the new file: the user may not write in the folder (or the old file is
// read-only). A refusal later on, once the file was made, says nothing of the folder.
bool WritingDenied(const Failure& failure) {
  return (failure.Number() == kErrorAccessDenied || failure.Number() == kErrorWriteProtect) &&
         (failure.Operation() == L"create" || failure.Operation() == L"create folder");
}

SettingsRead ReadSettingsFrom(const SettingsControls& form, const std::wstring& path);

}  // namespace

std::wstring SettingsFilePath(const std::wstring& programFolder) {
  return TrimTrailingBackslash(programFolder) + L"\\MORVEN.INI";
}

std::optional<std::wstring> UserSettingsFolder(platform::Process& process) {
  const std::wstring appData = TrimTrailingBackslash(process.Environment(L"APPDATA"));
  if (!IsOutputFolder(appData) || IsBareDrive(appData)) return std::nullopt;
  return appData + L"\\MORVEN";
}

bool IsSettingsFile(platform::Files& files, const std::wstring& path) {
  std::string head = core::ReadUpTo(*files.OpenRead(path), kSettingsByteOrderMark.size() + kSettingsHeader.size());
  if (head.rfind(kSettingsByteOrderMark, 0) == 0) head.erase(0, kSettingsByteOrderMark.size());
  return head.rfind(kSettingsHeader, 0) == 0;
}

SettingsRead ReadSettingsFile(const SettingsControls& form) {
  platform::Files& files = form.services.files;
  platform::Process& process = form.services.process;
  form.settingsHome = SettingsHome::ProgramFolderOrUser;
  SettingsRead read = ReadSettingsFrom(form, SettingsFilePath(process.ProgramFolder()));
  if (read.outcome == SettingsReadOutcome::Applied) {
    // A copy saved in the user's folder would hide behind this one.
    form.settingsHome = SettingsHome::ProgramFolder;
    return read;
  }
  const std::optional<std::wstring> folder = UserSettingsFolder(process);
  if (!folder) return read;
  const std::wstring user = SettingsFilePath(*folder);
  bool kept = false;
  CarryOn([&] { kept = (files.Attributes(user) & core::kAttrDirectory) == 0; });
  if (!kept) return read;
  form.settingsHome = SettingsHome::UserFolder;
  return ReadSettingsFrom(form, user);
}

namespace {

SettingsRead ReadSettingsFrom(const SettingsControls& form, const std::wstring& path) {
  platform::Files& files = form.services.files;
  platform::CodePage& codePage = form.services.codePage;
  SettingsRead result;
  std::wstring folder;
  bool utf8 = false;
  try {
    std::optional<std::string> bytes = ReadBounded(files, path);
    if (!bytes) return result;
    core::ItemReader reader(std::make_unique<BytesSource>(std::move(*bytes)));
    // A header longer than this can't be right, and junk with no delimiter is not read whole.
    std::string_view header = reader.ReadTextHead(kSettingsByteOrderMark.size() + kSettingsHeader.size() + 1);
    if (header.substr(0, kSettingsByteOrderMark.size()) == kSettingsByteOrderMark) {
      utf8 = true;
      header.remove_prefix(kSettingsByteOrderMark.size());
    }
    const bool headerRight = header == kSettingsHeader;
    const std::int16_t version = reader.ReadInteger();
    if (!headerRight || version != kVersion) {
      reader.Close();
      return result;
    }
    // The text, or nothing when it is longer than maxUnits.
    const auto readText = [&](std::size_t maxUnits) -> std::optional<std::wstring> {
      const std::string_view bytes = reader.ReadTextHead(maxUnits * kBytesPerUnit + 1);
      if (bytes.size() > maxUnits * kBytesPerUnit) return std::nullopt;
      std::wstring text = utf8 ? FromUtf8(bytes) : codePage.FromCodePage932(std::string(bytes));
      if (Utf16Length(text) > maxUnits) return std::nullopt;
      return text;
    };
    for (std::size_t i = 0; i < kOptionCount; ++i) form.Chk1[i].SetValue(reader.ReadInteger());
    // A suffix or folder that the window would not take, or that can't make a name, breaks the
    // file: it is not applied, and the window shows its default, which OK then saves.
    const std::optional<std::wstring> suffix = readText(kMaxSuffixLength);
    const bool suffixGood = suffix && !SuffixRefused(*suffix);
    if (suffixGood) form.T2.SetText(*suffix);
    const std::optional<std::wstring> folderText = readText(kMaxFolderLength);
    if (folderText) folder = *folderText;
    // A relative folder is one that can't be used; any other that breaks the name rules (a
    // control character, "..", a stream) breaks the file.
    const bool folderGood =
        folderText && (IsOutputFolder(folder) || (!IsFullPath(folder) && !HasControlCharacter(folder)));

    // Every item is read: from here a failure no longer ends the reading.
    const bool shown = folderGood && IsFullPath(folder) && CarryOn([&] { form.Dir1.SetPath(folder); });
    const bool closed = CarryOn([&] { reader.Close(); });
    if (!suffixGood || !folderGood) return result;
    result.outcome = shown && closed ? SettingsReadOutcome::Applied : SettingsReadOutcome::FolderUnusable;
    if (result.outcome == SettingsReadOutcome::FolderUnusable) result.folder = folder;
  } catch (const Failure&) {
    // The reader, and with it the file, is gone by now.
    result = SettingsRead{};
  }
  return result;
}

// Writes path through a neighbour and puts it in place. A failure is thrown as it came, named
// after the settings file whatever step failed.
void WriteTo(const SettingsControls& form, const std::wstring& path) {
  platform::Files& files = form.services.files;
  platform::CodePage& codePage = form.services.codePage;
  std::wstring neighbour;
  try {
    const std::wstring suffix = form.T2.Text();
    const std::wstring folder = form.Dir1.Path();
    const auto fits = [&](const std::wstring& text) {
      return codePage.FromCodePage932(codePage.ToCodePage932(text)) == text;
    };
    const bool codePage932 = fits(suffix) && fits(folder);
    const auto encode = [&](const std::wstring& text) {
      return codePage932 ? codePage.ToCodePage932(text) : ToUtf8(text);
    };

    platform::Files::Neighbour created = files.CreateNeighbour(path);
    neighbour = created.path;
    core::ItemWriter writer(std::move(created.sink));
    const std::string header(kSettingsHeader);
    writer.WriteLine(codePage932 ? header : std::string(kSettingsByteOrderMark) + header);
    writer.WriteRecordItem(kVersion, false);
    for (std::size_t i = 0; i < kOptionCount; ++i) writer.WriteRecordItem(form.Chk1[i].Value(), false);
    writer.WriteRecordItem(encode(suffix), false);
    writer.WriteRecordItem(encode(folder), true);
    writer.Close();
    files.ReplaceWith(neighbour, path);
  } catch (const Failure& failure) {
    if (!neighbour.empty()) CarryOn([&] { files.DeleteFile(neighbour); });
    // The user knows MORVEN.INI; the neighbour's name is ours alone.
    throw Failure(failure.Number(), failure.Operation(), path);
  }
}

}  // namespace

bool WriteSettingsFile(const SettingsControls& form) {
  platform::Files& files = form.services.files;
  platform::Process& process = form.services.process;
  std::vector<std::wstring> tried;
  bool denied = true;           // every place refused to make the new file
  bool folderRefused = false;   // a place refused it where no read-only file or folder stood in the way
  const auto attempt = [&](const std::function<std::wstring()>& where, const std::function<void()>& before) {
    std::wstring path;
    try {
      path = where();
      before();
      WriteTo(form, path);
      return true;
    } catch (const Failure& failure) {
      tried.push_back(path);
      denied = denied && WritingDenied(failure);
      // With a plain MORVEN.INI in place (a portable copy on a read-only medium) the refusal is the
      // folder's; a read-only file or a folder of that name refuses by itself.
      std::uint32_t attributes = 0;
      const bool exists = CarryOn([&] { attributes = files.Attributes(path); });
      if (WritingDenied(failure) && (!exists || (attributes & (core::kAttrReadOnly | core::kAttrDirectory)) == 0)) {
        folderRefused = true;
      }
      return false;
    }
  };
  const auto nothing = [] {};
  const std::optional<std::wstring> user = UserSettingsFolder(process);
  if (form.settingsHome != SettingsHome::UserFolder) {
    if (attempt([&] { return SettingsFilePath(process.ProgramFolder()); }, nothing)) return true;
  }
  // Only a refusal to write beside the program moves the settings: a full disk or a file another
  // program holds is reported as it is.
  const bool toUser = form.settingsHome == SettingsHome::UserFolder ||
                      (form.settingsHome == SettingsHome::ProgramFolderOrUser && denied && user);
  if (toUser && user) {
    if (attempt([&] { return SettingsFilePath(*user); }, [&] { files.CreateFolder(*user); })) return true;
  }
  std::wstring text = kWriteFailed;
  for (const std::wstring& path : tried) text += L"\r\n" + path;
  if (folderRefused) text += L"\r\n\r\n" + kFolderNotWritable;
  forms::MsgBox(form.system, text, forms::kMbIconExclamation);
  return false;
}

}  // namespace morven
