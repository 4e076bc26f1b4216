#include "core/drop_message.h"

#include <cstdint>

#include "core/paths.h"

namespace morven {

namespace {

void AppendUnit(std::string& out, std::uint32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>((unit >> 8) & 0xFF);
}

}  // namespace

std::string EncodeDrop(const std::vector<std::wstring>& paths) {
  std::string out;
  for (const std::wstring& path : paths) {
    for (wchar_t c : path) {
      const auto code = static_cast<std::uint32_t>(c);
      // Past U+FFFF where wchar_t is 32 bits: a surrogate pair, as Windows holds it.
      if (code > 0xFFFF) {
        AppendUnit(out, 0xD800 + ((code - 0x10000) >> 10));
        AppendUnit(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
      } else {
        AppendUnit(out, code);
      }
    }
    AppendUnit(out, 0);
  }
  return out;
}

std::optional<std::vector<std::wstring>> DecodeDrop(const void* bytes, std::size_t size) {
  std::vector<std::wstring> paths;
  if (size == 0) return paths;
  if (bytes == nullptr || size % 2 != 0 || size > kMostDropBytes) return std::nullopt;
  const auto* b = static_cast<const unsigned char*>(bytes);
  const std::size_t units = size / 2;
  const auto unitAt = [b](std::size_t i) { return static_cast<std::uint32_t>(b[2 * i] | (b[2 * i + 1] << 8)); };
  if (unitAt(units - 1) != 0) return std::nullopt;
  std::wstring path;
  for (std::size_t i = 0; i < units; ++i) {
    std::uint32_t unit = unitAt(i);
    if (unit == 0) {
      if (paths.size() == kMostHandedOverPaths || !IsWellFormedDroppedPath(path)) return std::nullopt;
      paths.push_back(std::move(path));
      path.clear();
      continue;
    }
    if constexpr (sizeof(wchar_t) > 2) {
      // A pair is one character here; a lone surrogate stays as itself, as on Windows.
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
        const std::uint32_t low = unitAt(i + 1);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    path += static_cast<wchar_t>(unit);
  }
  return paths;
}

}  // namespace morven
