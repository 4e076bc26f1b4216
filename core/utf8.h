// UTF-8, for the settings file's texts that code page 932 can't hold. wchar_t is UTF-16 on Windows
// and UTF-32 elsewhere; both are handled.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morven {

// The code point at text[i], a surrogate pair joined where the next unit completes one; i is left
// on its last unit. A lone surrogate comes back as itself: the caller decides what it becomes.
inline char32_t CodePointAt(const std::wstring& text, std::size_t& i) {
  char32_t c = static_cast<char32_t>(text[i]);
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
    const char32_t low = static_cast<char32_t>(text[i + 1]);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++i;
      return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  return c;
}

// The bytes of one code point; c must be at most U+10FFFF.
inline void AppendUtf8(std::string& out, char32_t c) {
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

// UTF-8 of text, and back; a sequence that is not UTF-8 (an overlong form, a lone surrogate, a
// truncated sequence) becomes U+FFFD.
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(std::string_view bytes);

}  // namespace morven
