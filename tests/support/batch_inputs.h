// What the headless batch runs of the unit and fault tiers start from: a source as the modeller
// writes it, and a user who agrees to everything.
#pragma once

#include <string>

#include "forms/forms.h"
#include "tests/support/scripted_system.h"

namespace morven::test {

// A modeller's file: the comment group as items 5 and 6, a header variable behind it.
inline const std::string kModellerDxf =
    "  0\r\nSECTION\r\n  2\r\nHEADER\r\n999\r\nCreated using Rokkaku-Daioh Ver.5.0\r\n"
    "  9\r\n$ACADVER\r\n  0\r\nEOF\r\n";

// Yes to every question, OK to every other box.
inline int YesToQuestions(const ShownMessage& m) {
  return (m.style & 0xF) == forms::kMbYesNo ? forms::kIdYes : forms::kIdOk;
}

}  // namespace morven::test
