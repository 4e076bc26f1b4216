// Wide texts in failure messages as UTF-8, so that a Japanese text reads as itself and not as
// L"\x30C9\x30E9...". Every test binary is compiled with this header included first.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

namespace testing::internal {

template <>
class UniversalPrinter<std::wstring> {
 public:
  static void Print(const std::wstring& text, std::ostream* os) {
    std::string out = "L\"";
    const auto escape = [&out](std::uint32_t c) {
      char hex[12];
      std::snprintf(hex, sizeof hex, "\\x%X", static_cast<unsigned>(c));
      out += hex;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
      auto c = static_cast<std::uint32_t>(text[i]);
      // Where wchar_t is 16 bits, or a test spells a pair unit by unit.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
        const auto low = static_cast<std::uint32_t>(text[i + 1]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
      if (c == '\\' || c == '"') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\t') {
        out += "\\t";
      } else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        escape(c);
      } else if (c < 0x80) {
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
    *os << out << '"';
  }
};

}  // namespace testing::internal
