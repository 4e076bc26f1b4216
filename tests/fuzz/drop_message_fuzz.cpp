// DecodeDrop on any message, against a plain model of what a later start sends: a message is
// taken exactly when it is an even number of bytes within the limit, ends with a NUL unit and
// splits at its NULs into at most ten paths that the path rules take (in the long forms too); what is taken encodes back
// to the same bytes. Half the inputs are raw bytes, half messages built from paths of the
// fuzzer's choosing, long ones up to past the longest path and past the limit included.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/drop_message.h"
#include "core/paths.h"
#include "tests/fuzz/fuzz_support.h"

namespace morven::fuzz {
namespace {

// The units that matter to the rules, and some that must not.
constexpr char16_t kAlphabet[] = {u'C', u':', u'\\', u'/', u'.', u' ', u'a', u'*', u'"', u'\t', u'\0',
                                  u'\u5909', 0xD83D, 0xDE00, 0xDC00, u'N', u'U', u'L', u'?'};

std::string Unit(std::uint32_t unit) {
  return std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
}

// The message as UTF-16 units, split at its NULs.
std::optional<std::vector<std::u16string>> ModelSplit(const std::string& bytes) {
  if (bytes.size() % 2 != 0 || bytes.size() > kMostDropBytes) return std::nullopt;
  std::vector<std::u16string> pieces;
  if (bytes.empty()) return pieces;
  std::u16string piece;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (unit == 0) {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece += unit;
    }
  }
  if (!piece.empty() || bytes[bytes.size() - 2] != 0 || bytes[bytes.size() - 1] != 0) return std::nullopt;
  return pieces;
}

// A piece as the program holds it: on a host with 32-bit wchar_t a pair is one character.
std::wstring Wide(const std::u16string& units) {
  std::wstring out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t c = units[i];
    if (sizeof(wchar_t) > 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    out += static_cast<wchar_t>(c);
  }
  return out;
}

// Whether the path rules take a piece, spelled out: a drive root or two separators first, then
// names the file-name rules take, one separator between two and perhaps one at the end; on a
// share, a server and a share first.
bool ModelPath(const std::u16string& units) {
  if (units.size() > kMaxPathLength) return false;
  const std::wstring path = Wide(units);
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  const auto letter = [](wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); };
  std::wstring rest;
  std::size_t least = 0;
  if (path.size() >= 3 && letter(path[0]) && path[1] == L':' && separator(path[2])) {
    rest = path.substr(3);
  } else if (path.size() >= 2 && separator(path[0]) && separator(path[1])) {
    rest = path.substr(2);
    least = 2;
  } else {
    return false;
  }
  if (!rest.empty() && separator(rest.back())) rest.pop_back();
  if (rest.empty()) return least == 0;
  std::size_t names = 0;
  std::wstring name;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || separator(rest[i])) {
      if (!IsFileName(name)) return false;  // an empty one: two separators in a row
      ++names;
      name.clear();
    } else {
      name += rest[i];
    }
  }
  return names >= least;
}

// The long forms Windows opens as well: "\\?\" before a path from a drive, "\\?\UNC\" before a
// share's in place of its two separators.
bool ModelDroppedPath(const std::u16string& units) {
  const std::u16string longShare = u"\\\\?\\UNC\\";
  const std::u16string longForm = u"\\\\?\\";
  if (units.compare(0, longShare.size(), longShare) == 0) return ModelPath(u"\\\\" + units.substr(longShare.size()));
  if (units.compare(0, longForm.size(), longForm) == 0) {
    const std::u16string rest = units.substr(longForm.size());
    return !rest.empty() && rest[0] != u'\\' && rest[0] != u'/' && ModelPath(rest);
  }
  return ModelPath(units);
}

std::string Built(FuzzedDataProvider& in) {
  std::string bytes;
  const int paths = in.ConsumeIntegralInRange(0, 12);
  for (int p = 0; p < paths; ++p) {
    // Stretches of units, some repeated many times: the longest path and the limit are in reach.
    const int stretches = in.ConsumeIntegralInRange(1, 6);
    for (int s = 0; s < stretches; ++s) {
      std::string stretch;
      const int length = in.ConsumeIntegralInRange(1, 8);
      for (int i = 0; i < length; ++i) {
        const std::uint8_t b = in.ConsumeIntegral<std::uint8_t>();
        stretch += Unit(b < 0x80 ? b : kAlphabet[b % (sizeof kAlphabet / sizeof kAlphabet[0])]);
      }
      const std::uint16_t times = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint16_t>(1, 5000) : 1;
      for (std::uint16_t t = 0; t < times; ++t) bytes += stretch;
    }
    if (!in.ConsumeBool() || p + 1 < paths) bytes += Unit(0);
  }
  return bytes;
}

}  // namespace

void Run(FuzzedDataProvider& in) {
  const std::string bytes = in.ConsumeBool() ? Built(in) : in.ConsumeRemainingBytesAsString();
  const std::optional<std::vector<std::wstring>> paths = DecodeDrop(bytes.data(), bytes.size());

  const std::optional<std::vector<std::u16string>> pieces = ModelSplit(bytes);
  bool taken = pieces && pieces->size() <= kMostHandedOverPaths;
  if (taken) {
    for (const std::u16string& piece : *pieces) taken = taken && ModelDroppedPath(piece);
  }
  Expect(paths.has_value() == taken, taken ? "a message of ours refused" : "a message not ours taken",
         std::to_string(bytes.size()) + " bytes");
  if (!paths) return;
  Expect(paths->size() == pieces->size(), "one path per NUL");
  for (std::size_t i = 0; i < paths->size(); ++i) Expect((*paths)[i] == Wide((*pieces)[i]), "each path as sent");
  Expect(EncodeDrop(*paths) == bytes, "the paths encode back to the message");
}

}  // namespace morven::fuzz
