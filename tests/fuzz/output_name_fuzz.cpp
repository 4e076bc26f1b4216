// The output-name rules on any folder, name and suffix: an output path is the folder, one
// backslash and the name, and nothing else; it is refused exactly when a plain model of the rules
// says so; and a suffix that the settings window lets through makes a file name of every stored
// name but one that its length or a device breaks. The case folding keeps a path's length and
// folds a folded key no further.
#include <fuzzer/FuzzedDataProvider.h>

#include "core/paths.h"
#include "settings/suffix_rule.h"
#include "tests/fuzz/fuzz_support.h"

namespace morven::fuzz {
namespace {

// Characters the rules are about, most of the time; any UTF-16 unit now and then.
std::wstring Text(FuzzedDataProvider& in, std::size_t maxTokens) {
  static constexpr wchar_t kAlphabet[] = L"\\/:.. *?\"<>|\x01\x1F\t\x7F" L"AcCoOnNuUlLpPrRxX19" L"éÉωΩяЯａＡ修正ｱ";
  std::wstring text;
  const std::size_t tokens = in.ConsumeIntegralInRange<std::size_t>(0, maxTokens);
  for (std::size_t i = 0; i < tokens && in.remaining_bytes() > 0; ++i) {
    const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
    if (pick < 200) {
      text += kAlphabet[pick % (std::size(kAlphabet) - 1)];
    } else if (pick < 240) {
      text += static_cast<wchar_t>(in.ConsumeIntegral<std::uint16_t>());
    } else if (pick == 240) {
      text += L'\0';
    } else {
      // A run, to reach the length limits.
      const wchar_t c = text.empty() ? L'x' : text.back();
      text.append(in.ConsumeIntegralInRange<std::size_t>(1, 300), c);
    }
  }
  return text;
}

bool ModelDevice(const std::wstring& name) {
  std::wstring base = name.substr(0, name.find(L'.'));
  for (wchar_t& c : base) c = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c;
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL"}) {
    if (base == device) return true;
  }
  return base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
         base[3] >= L'1' && base[3] <= L'9';
}

// What makes name no file name, spelled out.
bool ModelNameRefused(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return true;
  if (name.back() == L'.' || name.back() == L' ') return true;
  for (wchar_t c : name) {
    if (c < 0x20 || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos) return true;
  }
  return Utf16Length(name) > kMaxNameLength || ModelDevice(name);
}

}  // namespace

void Run(FuzzedDataProvider& in) {
  std::wstring folder;
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: folder = L"C:\\DATA"; break;
    case 1: folder = L"C:\\"; break;
    case 2: folder = L"C:"; break;
    default: folder = L"C:\\" + std::wstring(in.ConsumeIntegralInRange<std::size_t>(1, kMaxPathLength), L'd');
  }
  const std::wstring name = Text(in, 64);
  const std::wstring suffix = Text(in, 24);

  const std::wstring expected = TrimTrailingBackslash(folder) + L"\\" + name;
  const bool refused = ModelNameRefused(name) || Utf16Length(expected) > kMaxPathLength;
  try {
    const std::wstring path = OutputPathIn(folder, name);
    Expect(!refused, "a name the rules refuse is taken");
    Expect(path == expected, "the path is the folder, a backslash and the name");
    // One name behind the folder: the path splits where the folder ends.
    Expect(path.substr(NameStart(path)) == name, "the name is the path's last name, whole");
    Expect(IsFileName(name), "a taken name is a file name");
  } catch (const Failure& failure) {
    Expect(refused, "a name the rules take is refused");
    Expect(failure.Number() == kErrorInvalidName || failure.Number() == kErrorFilenameTooLong,
           "a refusal is an invalid or over-long name");
  }

  // A suffix the window takes, put into a stored name as the batch does.
  if (!SuffixRefused(suffix) && IsFileName(name) && name.size() >= 4) {
    const std::wstring output = OutputName(name, suffix);
    if (Utf16Length(output) <= kMaxNameLength && !ModelDevice(output)) {
      Expect(IsFileName(output), "a suffix the window takes makes a file name");
    }
  }

  const std::wstring key = PathKey(name);
  Expect(key.size() == name.size(), "folding keeps the length");
  Expect(PathKey(key) == key, "a folded key folds no further");
  Expect(SamePath(name, key) && SamePath(key, name), "a name and its key are one file");
}

}  // namespace morven::fuzz
