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

#include "core/failure.h"
#include "core/item_file.h"
#include "core/paths.h"
#include "settings/form1.h"

namespace morven {
namespace {

constexpr std::string_view kHeader = "[MORVEN]";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::int16_t kVersion = 2;
constexpr char32_t kReplacement = 0xFFFD;
// A text of N UTF-16 units is at most 3N bytes in code page 932 or UTF-8: a text item is read no
// further than that, so a huge one costs one pass of the reader and no decoding.
constexpr std::size_t kBytesPerUnit = 3;

const std::wstring kWriteFailed = L"設定ファイルの作成に失敗しました。\r\n";

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendWide(std::wstring& out, char32_t c) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(c);
}

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

std::wstring SettingsFilePath(const std::wstring& programFolder) {
  return TrimTrailingBackslash(programFolder) + L"\\MORVEN.INI";
}

std::string ToUtf8(const std::wstring& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char32_t>(text[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
        const char32_t low = static_cast<char32_t>(text[i + 1]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    if (IsSurrogate(c) || c > 0x10FFFF) c = kReplacement;
    AppendUtf8(out, c);
  }
  return out;
}

std::wstring FromUtf8(std::string_view bytes) {
  std::wstring out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;  // below this the sequence is an overlong form
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, c = lead & 0x07, least = 0x10000;
    }
    std::size_t taken = 1;
    bool valid = length != 0;
    for (; valid && taken < length; ++taken) {
      if (i + taken >= bytes.size()) {
        valid = false;
        break;
      }
      const auto next = static_cast<unsigned char>(bytes[i + taken]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      c = (c << 6) | (next & 0x3F);
    }
    if (valid && (c < least || IsSurrogate(c) || c > 0x10FFFF)) valid = false;
    AppendWide(out, valid ? c : kReplacement);
    // An invalid sequence gives one replacement for the bytes that began to form it.
    i += taken;
  }
  return out;
}

std::wstring Form1::SettingsFilePath() { return morven::SettingsFilePath(services_.ProgramFolder()); }

SettingsRead Form1::ReadSettingsFile() {
  SettingsRead result;
  std::wstring folder;
  bool utf8 = false;
  try {
    core::ItemReader reader = core::ItemReader::Open(services_, SettingsFilePath());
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
      std::wstring text = utf8 ? FromUtf8(bytes) : services_.FromCodePage932(std::string(bytes));
      if (Utf16Length(text) > maxUnits) return std::nullopt;
      return text;
    };
    for (std::size_t i = 0; i < 5; ++i) Chk1[i].SetValue(reader.ReadInteger());
    // A suffix or folder that the window would not take, or that can't make a name, breaks the
    // file: it is not applied, and the window shows its default, which OK then saves.
    const std::optional<std::wstring> suffix = readText(kMaxSuffixLength);
    const bool suffixGood = suffix && !SuffixRefused(*suffix);
    if (suffixGood) T2.SetText(*suffix);
    const std::optional<std::wstring> folderText = readText(kMaxFolderLength);
    if (folderText) folder = *folderText;
    // A relative folder is one that can't be used; any other that breaks the name rules (a
    // control character, "..", a stream) breaks the file.
    const auto clean = [](const std::wstring& text) {
      return std::none_of(text.begin(), text.end(), [](wchar_t c) { return c < L' '; });
    };
    const bool folderGood = folderText && (IsOutputFolder(folder) || (!IsFullPath(folder) && clean(folder)));

    // Every item is read: from here a failure no longer ends the reading.
    const bool shown = folderGood && IsFullPath(folder) && CarryOn([&] { Dir1.SetPath(folder); });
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

void Form1::WriteSettingsFile() {
  std::wstring path;
  std::wstring neighbour;
  try {
    path = SettingsFilePath();
    const std::wstring suffix = T2.Text();
    const std::wstring folder = Dir1.Path();
    const auto fits = [&](const std::wstring& text) {
      return services_.FromCodePage932(services_.ToCodePage932(text)) == text;
    };
    const bool codePage932 = fits(suffix) && fits(folder);
    const auto encode = [&](const std::wstring& text) {
      return codePage932 ? services_.ToCodePage932(text) : ToUtf8(text);
    };

    platform::Services::Neighbour created = services_.CreateNeighbour(path);
    neighbour = created.path;
    core::ItemWriter writer(std::move(created.sink));
    writer.WriteLine(codePage932 ? std::string(kHeader) : std::string(kByteOrderMark) + std::string(kHeader));
    writer.WriteRecordItem(kVersion, false);
    for (std::size_t i = 0; i < 5; ++i) writer.WriteRecordItem(Chk1[i].Value(), false);
    writer.WriteRecordItem(encode(suffix), false);
    writer.WriteRecordItem(encode(folder), true);
    writer.Close();
    services_.ReplaceWith(neighbour, path);
  } catch (const Failure& failure) {
    if (!neighbour.empty()) CarryOn([&] { services_.DeleteFile(neighbour); });
    // The file that failed: the settings file, or the neighbour that could not be written.
    const std::wstring& culprit = failure.Path().empty() ? path : failure.Path();
    forms::MsgBox(System(), kWriteFailed + culprit, forms::kMbIconExclamation);
  }
}

void Form1::OnUnload() {
  if (SettingsChanged != 0) WriteSettingsFile();
  services_.Terminate();
}

}  // namespace morven
