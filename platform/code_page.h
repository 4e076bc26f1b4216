// The code page role: the settings file's texts (the suffix, the output folder) as the bytes of
// code page 932, where they leave and enter the program. The cut needs none: it copies bytes.
#pragma once

#include <string>

namespace morven::platform {

class CodePage {
 public:
  virtual ~CodePage() = default;
  // Code page 932 on every system: the program's texts and the modeller's files are Japanese.
  // A character the code page can't represent becomes "?".
  virtual std::string ToCodePage932(const std::wstring& text) = 0;
  virtual std::wstring FromCodePage932(const std::string& bytes) = 0;
};

}  // namespace morven::platform
