#include "core/own_files.h"

#include <limits>

#include "core/paths.h"

namespace morven::core {
namespace {

constexpr wchar_t kPrefix[] = L"~morven";
constexpr std::size_t kPrefixLength = sizeof kPrefix / sizeof kPrefix[0] - 1;

bool EndsWith(const std::wstring& text, std::size_t from, const wchar_t* tail) {
  const std::wstring t = tail;
  return text.size() >= from + t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

// Decimal digits from at, as a 32-bit number; at moves past them. Nothing when there are none,
// when a number has a leading zero (this program never writes one) or when it overflows.
std::optional<std::uint32_t> Number(const std::wstring& text, std::size_t& at) {
  const std::size_t start = at;
  std::uint64_t value = 0;
  while (at < text.size() && text[at] >= L'0' && text[at] <= L'9') {
    value = value * 10 + static_cast<std::uint64_t>(text[at] - L'0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    ++at;
  }
  if (at == start || (text[start] == L'0' && at - start > 1)) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::wstring NeighbourName(std::uint32_t process, unsigned attempt, const std::wstring& targetName) {
  const std::wstring head = kPrefix + std::to_wstring(process) + L"-" + std::to_wstring(attempt) + L".";
  const std::wstring tail = L".tmp";
  std::wstring name = targetName;
  const std::size_t room = kMaxNameLength - head.size() - tail.size();
  if (name.size() > room) {
    name.resize(room);
    if (!name.empty() && name.back() >= 0xD800 && name.back() <= 0xDBFF) name.pop_back();
  }
  return head + name + tail;
}

std::optional<OwnFile> ParseOwnName(const std::wstring& name) {
  if (name.compare(0, kPrefixLength, kPrefix) != 0) return std::nullopt;
  std::size_t at = kPrefixLength;
  const std::optional<std::uint32_t> process = Number(name, at);
  if (!process || at >= name.size() || name[at] != L'-') return std::nullopt;
  ++at;
  if (!Number(name, at)) return std::nullopt;
  const std::wstring rest = name.substr(at);
  if (rest == L".old") return OwnFile{OwnFile::Kind::KeptOld, *process};
  // Earlier versions wrote "~morven<process>-<n>.tmp"; this one puts the target's name between.
  if (rest == L".tmp" || (rest.size() > 5 && rest[0] == L'.' && EndsWith(rest, 1, L".tmp"))) {
    return OwnFile{OwnFile::Kind::Neighbour, *process};
  }
  return std::nullopt;
}

}  // namespace morven::core
