#include "core/paths.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "core/failure.h"

namespace morven {
namespace {

struct UpcaseRun {
  std::uint16_t first;
  std::uint16_t last;
  std::int32_t delta;
  std::uint8_t stride;
};

constexpr UpcaseRun kUpcaseRuns[] = {
#include "core/upcase_table.inc"
};

// The names Win32 takes for devices, whatever extension follows: COM and LPT with a digit or a
// superscript one, two or three, and the console's CONIN$ and CONOUT$.
bool IsDeviceName(std::wstring_view name) {
  const std::wstring_view base = name.substr(0, name.find(L'.'));
  std::wstring upper;
  for (wchar_t c : base) upper += c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c;
  while (!upper.empty() && upper.back() == L' ') upper.pop_back();
  if (upper == L"CON" || upper == L"PRN" || upper == L"AUX" || upper == L"NUL" || upper == L"CONIN$" ||
      upper == L"CONOUT$") {
    return true;
  }
  if (upper.size() != 4 || (upper.rfind(L"COM", 0) != 0 && upper.rfind(L"LPT", 0) != 0)) return false;
  const wchar_t digit = upper[3];
  return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

bool BeginsWithDrive(const std::wstring& text) {
  return text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == L':';
}

}  // namespace

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDriveLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

std::wstring DriveOf(const std::wstring& text) { return BeginsWithDrive(text) ? text.substr(0, 2) : std::wstring(); }

bool IsBareDrive(const std::wstring& path) { return path.size() == 2 && BeginsWithDrive(path); }

std::wstring DriveRoot(const std::wstring& text) {
  const std::wstring drive = DriveOf(text);
  return drive.empty() ? drive : drive + L"\\";
}

std::wstring TrimTrailingBackslash(const std::wstring& path) {
  if (!path.empty() && path.back() == L'\\') return path.substr(0, path.size() - 1);
  return path;
}

std::wstring FolderForm(std::wstring folder) {
  if (IsBareDrive(folder)) return folder + L"\\";
  const auto isRoot = [&folder] { return folder.size() == 3 && BeginsWithDrive(folder); };
  while (folder.size() > 1 && IsSeparator(folder.back()) && !isRoot()) folder.pop_back();
  if (isRoot()) folder[2] = L'\\';
  return folder;
}

std::optional<std::wstring> FolderInFront(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return std::nullopt;
  return path.substr(0, separator);
}

std::size_t NameStart(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator != std::wstring::npos) return separator + 1;
  return BeginsWithDrive(path) ? 2 : 0;
}

std::wstring ArgumentsOf(const std::wstring& commandLine) {
  const std::size_t n = commandLine.size();
  std::size_t i = 0;
  if (n > 0 && commandLine[0] == L'"') {
    // The name is the text between the quotes; the arguments start right after the closing one.
    const std::size_t close = commandLine.find(L'"', 1);
    i = close == std::wstring::npos ? n : close + 1;
  } else {
    while (i < n && commandLine[i] != L' ' && commandLine[i] != L'\t') ++i;
  }
  while (i < n && (commandLine[i] == L' ' || commandLine[i] == L'\t')) ++i;
  return commandLine.substr(i);
}

std::size_t Utf16Length(std::wstring_view text) {
  if constexpr (sizeof(wchar_t) == 2) {
    return text.size();
  } else {
    return text.size() + static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](wchar_t c) {
             return (static_cast<std::uint32_t>(c) >> 16) != 0;
           }));
  }
}

bool IsControlCharacter(wchar_t c) { return c < L' '; }

bool HasControlCharacter(std::wstring_view text) {
  return std::any_of(text.begin(), text.end(), IsControlCharacter);
}

bool IsFileName(std::wstring_view name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  if (name.back() == L'.' || name.back() == L' ') return false;
  for (wchar_t c : name) {
    if (IsControlCharacter(c) || IsSeparator(c) || std::wstring_view(L":*?\"<>|").find(c) != std::wstring_view::npos) {
      return false;
    }
  }
  return Utf16Length(name) <= kMaxNameLength && !IsDeviceName(name);
}

bool IsFullPath(std::wstring_view path) {
  const bool fromDrive = path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2]);
  return fromDrive || (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]));
}

bool IsOutputFolder(std::wstring_view folder) {
  return Utf16Length(folder) <= kMaxFolderLength && IsWellFormedFullPath(folder);
}

bool IsWellFormedFullPath(std::wstring_view path) {
  if (Utf16Length(path) > kMaxPathLength || !IsFullPath(path)) return false;
  const bool share = IsSeparator(path[0]);
  const std::size_t start = share ? 2 : 3;
  const std::size_t leastNames = share ? 2 : 0;  // a server and a share
  std::wstring_view rest = path.substr(start);
  if (!rest.empty() && IsSeparator(rest.back())) rest.remove_suffix(1);
  std::size_t names = 0;
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of(L"\\/");
    if (!IsFileName(rest.substr(0, end))) return false;
    ++names;
    if (end == std::wstring_view::npos) break;
    rest.remove_prefix(end + 1);
    if (rest.empty()) return false;  // two separators in a row
  }
  return names >= leastNames;
}

bool IsWellFormedDroppedPath(std::wstring_view path) {
  constexpr std::wstring_view kLong = L"\\\\?\\";
  constexpr std::wstring_view kLongShare = L"\\\\?\\UNC\\";
  if (path.substr(0, kLongShare.size()) == kLongShare) {
    return IsWellFormedFullPath(L"\\\\" + std::wstring(path.substr(kLongShare.size())));
  }
  if (path.substr(0, kLong.size()) == kLong) {
    const std::wstring_view rest = path.substr(kLong.size());
    return !rest.empty() && !IsSeparator(rest[0]) && IsWellFormedFullPath(rest);
  }
  return IsWellFormedFullPath(path);
}

std::wstring OutputPathIn(const std::wstring& folder, const std::wstring& name) {
  const std::wstring path = TrimTrailingBackslash(folder) + L"\\" + name;
  if (!IsFileName(name)) throw Failure(kErrorInvalidName, L"make output name", path);
  if (Utf16Length(path) > kMaxPathLength) throw Failure(kErrorFilenameTooLong, L"make output name", path);
  return path;
}

std::wstring OutputName(const std::wstring& foundName, const std::wstring& suffix) {
  std::size_t stem = foundName.size() >= 4 ? foundName.size() - 4 : 0;
  return foundName.substr(0, stem) + suffix + foundName.substr(stem);
}

bool EndsInDxf(const std::wstring& path) {
  // Windows names compare without case; only ASCII letters can lower to ".dxf".
  const auto lowerAscii = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; };
  const std::wstring_view tail = std::wstring_view(path).substr(path.size() < 4 ? 0 : path.size() - 4);
  constexpr std::wstring_view kDxf = L".dxf";
  if (tail.size() != kDxf.size()) return false;
  for (std::size_t i = 0; i < kDxf.size(); ++i) {
    if (lowerAscii(tail[i]) != kDxf[i]) return false;
  }
  return true;
}

wchar_t UpcaseUnit(wchar_t c) {
  const auto unit = static_cast<std::uint32_t>(c);
  if ((unit >> 16) != 0) return c;  // past the BMP, where wchar_t is 32 bits
  // The last run that starts at or below the unit.
  const auto* run = std::upper_bound(std::begin(kUpcaseRuns), std::end(kUpcaseRuns), unit,
                                     [](std::uint32_t u, const UpcaseRun& r) { return u < r.first; });
  if (run == std::begin(kUpcaseRuns)) return c;
  --run;
  if (unit > run->last || (unit - run->first) % run->stride != 0) return c;
  return static_cast<wchar_t>(static_cast<std::int32_t>(unit) + run->delta);
}

std::wstring PathKey(std::wstring_view path) {
  std::wstring key(path);
  for (wchar_t& c : key) c = c == L'/' ? L'\\' : UpcaseUnit(c);
  return key;
}

bool SamePath(std::wstring_view a, std::wstring_view b) { return PathKey(a) == PathKey(b); }

}  // namespace morven
