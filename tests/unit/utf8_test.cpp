#include "core/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace morven {
namespace {

TEST(Utf8, RoundTripsAndReplacesWhatIsNotUtf8) {
  const std::wstring text = L"a\u00E9\u4FEE\U0001F600";
  EXPECT_EQ(ToUtf8(text), "a\xC3\xA9\xE4\xBF\xAE\xF0\x9F\x98\x80");
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
  const struct {
    std::string bytes;
    std::wstring text;
  } bad[] = {
      {"\xFF", L"\uFFFD"},
      {"\xC3", L"\uFFFD"},                     // cut short at the end
      {"\xC3" "a", L"\uFFFD" "a"},             // a lead byte without its trail
      {"\xC0\xAF", L"\uFFFD\uFFFD"},           // an overlong slash
      {"\xE0\x80\xAF", L"\uFFFD"},             // the same slash in three bytes
      {"\xF0\x80\x80\xAF", L"\uFFFD"},         // and in four
      {"\xE0\x9F\xBF", L"\uFFFD"},             // U+07FF, which takes two
      {"\xF0\x8F\xBF\xBF", L"\uFFFD"},         // U+FFFF, which takes three
      {"\xE0\xA0\x80" "\xF0\x90\x80\x80", L"\u0800\U00010000"},  // the shortest of three and four
      {"\xED\xA0\x80", L"\uFFFD"},             // a surrogate
      {"\xF4\x90\x80\x80", L"\uFFFD"},         // past U+10FFFF
      {std::string("\0", 1), std::wstring(L"\0", 1)},
  };
  for (const auto& b : bad) EXPECT_EQ(FromUtf8(b.bytes), b.text) << testing::PrintToString(b.bytes);
}

}  // namespace
}  // namespace morven
