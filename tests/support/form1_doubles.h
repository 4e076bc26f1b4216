// Form1 in the headless tiers. A plain Form1 loads as it is designed, without start-up, so that a
// test sees the designed controls plus exactly what it did; the program's start-up is a StartUp
// made over it. Also the controls the settings file sets, read as one value.
#pragma once

#include <array>
#include <string>

#include "settings/form1.h"

namespace morven::test {

// Chk1's five values, T2's suffix and Dir1's path.
struct SettingsControls {
  std::array<int, kOptionCount> options{};
  std::wstring suffix;
  std::wstring folder;
  bool operator==(const SettingsControls&) const = default;
};

inline SettingsControls ReadControls(Form1& form) {
  SettingsControls c;
  for (std::size_t i = 0; i < c.options.size(); ++i) c.options[i] = form.Chk1[i].Value();
  c.suffix = form.T2.Text();
  c.folder = form.Dir1.Path();
  return c;
}

}  // namespace morven::test
