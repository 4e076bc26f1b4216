// Reading and writing MORVEN.INI. The reader applies each value to its control as soon as it is
// read, through the controls' setters, so their handlers run as for a user's change; a failure
// ends the reading with what was applied so far left in place. The writer never overwrites the
// old file in place: a save that fails halfway would otherwise leave a short file, which the next
// start reads as a first run, and the user's settings would be gone. The new file is written beside
// it and renamed over it in one step, so that it is the old file or the new one at every instant.
#include "settings/settings_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/failure.h"
#include "core/item_file.h"
#include "core/paths.h"
#include "core/utf8.h"
#include "settings/form1.h"

namespace morven {
namespace {

constexpr std::string_view kHeader = "[MORVEN]";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::int16_t kVersion = 2;
// A text of N UTF-16 units is at most 3N bytes in code page 932 or UTF-8: a text item is read no
// further than that, so a huge one costs one pass of the reader and no decoding.
constexpr std::size_t kBytesPerUnit = 3;

const std::wstring kWriteFailed = L"設定ファイルの作成に失敗しました。\r\n";

}  // namespace

std::wstring SettingsFilePath(const std::wstring& programFolder) {
  return TrimTrailingBackslash(programFolder) + L"\\MORVEN.INI";
}

SettingsRead ReadSettingsFile(Form1& form) {
  platform::Services& services = form.Services();
  SettingsRead result;
  std::wstring folder;
  bool utf8 = false;
  try {
    core::ItemReader reader = core::ItemReader::Open(services, SettingsFilePath(services.ProgramFolder()));
    // A header longer than this can't be right, and junk with no delimiter is not read whole.
    std::string_view header = reader.ReadTextHead(kByteOrderMark.size() + kHeader.size() + 1);
    if (header.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      utf8 = true;
      header.remove_prefix(kByteOrderMark.size());
    }
    const bool headerRight = header == kHeader;
    const std::int16_t version = reader.ReadInteger();
    if (!headerRight || version != kVersion) {
      reader.Close();
      return result;
    }
    // The text, or nothing when it is longer than maxUnits.
    const auto readText = [&](std::size_t maxUnits) -> std::optional<std::wstring> {
      const std::string_view bytes = reader.ReadTextHead(maxUnits * kBytesPerUnit + 1);
      if (bytes.size() > maxUnits * kBytesPerUnit) return std::nullopt;
      std::wstring text = utf8 ? FromUtf8(bytes) : services.FromCodePage932(std::string(bytes));
      if (Utf16Length(text) > maxUnits) return std::nullopt;
      return text;
    };
    for (std::size_t i = 0; i < kOptionCount; ++i) form.Chk1[i].SetValue(reader.ReadInteger());
    // A suffix or folder that the window would not take, or that can't make a name, breaks the
    // file: it is not applied, and the window shows its default, which OK then saves.
    const std::optional<std::wstring> suffix = readText(Form1::kMaxSuffixLength);
    const bool suffixGood = suffix && !Form1::SuffixRefused(*suffix);
    if (suffixGood) form.T2.SetText(*suffix);
    const std::optional<std::wstring> folderText = readText(kMaxFolderLength);
    if (folderText) folder = *folderText;
    // A relative folder is one that can't be used; any other that breaks the name rules (a
    // control character, "..", a stream) breaks the file.
    const auto clean = [](const std::wstring& text) {
      return std::none_of(text.begin(), text.end(), [](wchar_t c) { return c < L' '; });
    };
    const bool folderGood = folderText && (IsOutputFolder(folder) || (!IsFullPath(folder) && clean(folder)));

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

bool WriteSettingsFile(Form1& form) {
  platform::Services& services = form.Services();
  std::wstring path;
  std::wstring neighbour;
  try {
    path = SettingsFilePath(services.ProgramFolder());
    const std::wstring suffix = form.T2.Text();
    const std::wstring folder = form.Dir1.Path();
    const auto fits = [&](const std::wstring& text) {
      return services.FromCodePage932(services.ToCodePage932(text)) == text;
    };
    const bool codePage932 = fits(suffix) && fits(folder);
    const auto encode = [&](const std::wstring& text) {
      return codePage932 ? services.ToCodePage932(text) : ToUtf8(text);
    };

    platform::Services::Neighbour created = services.CreateNeighbour(path);
    neighbour = created.path;
    core::ItemWriter writer(std::move(created.sink));
    writer.WriteLine(codePage932 ? std::string(kHeader) : std::string(kByteOrderMark) + std::string(kHeader));
    writer.WriteRecordItem(kVersion, false);
    for (std::size_t i = 0; i < kOptionCount; ++i) writer.WriteRecordItem(form.Chk1[i].Value(), false);
    writer.WriteRecordItem(encode(suffix), false);
    writer.WriteRecordItem(encode(folder), true);
    writer.Close();
    services.ReplaceWith(neighbour, path);
    return true;
  } catch (const Failure& failure) {
    if (!neighbour.empty()) CarryOn([&] { services.DeleteFile(neighbour); });
    // The file that failed: the settings file, or the neighbour that could not be written.
    const std::wstring& culprit = failure.Path().empty() ? path : failure.Path();
    forms::MsgBox(form.System(), kWriteFailed + culprit, forms::kMbIconExclamation);
    return false;
  }
}

}  // namespace morven
