// Wide texts in failure messages as UTF-8, so that a Japanese text reads as itself and not as
// L"\x30C9\x30E9...". Every test binary is compiled with this header included first.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "core/utf8.h"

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
      // Where wchar_t is 16 bits, or a test spells a pair unit by unit, a pair prints as one.
      const char32_t c = morven::CodePointAt(text, i);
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
        // A lone surrogate is shown as the unit it is, not as the replacement the codec makes.
        escape(c);
      } else {
        morven::AppendUtf8(out, c);
      }
    }
    *os << out << '"';
  }
};

}  // namespace testing::internal
