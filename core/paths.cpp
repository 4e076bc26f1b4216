#include "core/paths.h"

namespace morven {
namespace {

bool IsDriveLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

bool BeginsWithDrive(const std::wstring& text) {
  return text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == L':';
}

}  // namespace

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsBareDrive(const std::wstring& path) { return path.size() == 2 && BeginsWithDrive(path); }

std::wstring DriveRoot(const std::wstring& text) {
  if (!BeginsWithDrive(text)) return {};
  return text.substr(0, 2) + L"\\";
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

}  // namespace morven
