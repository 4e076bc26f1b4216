#include "settings/suffix_rule.h"

namespace morven {

// Control characters are refused too: pasted into the suffix, they would make every output name
// invalid.
bool SuffixRefused(const std::wstring& text) {
  return Utf16Length(text) > kMaxSuffixLength || text.find_first_of(kForbiddenInSuffix) != std::wstring::npos ||
         HasControlCharacter(text);
}

}  // namespace morven
