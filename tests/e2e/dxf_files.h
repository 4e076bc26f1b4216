// DXF sources for the end-to-end runs, each with the exact bytes the program must write for it.
// The expected copies are spelled out line by line, not computed by a second cutter: every source
// line stays as it is, but for the comment group's two lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morven::e2e {

struct DxfPair {
  std::string source;
  std::string cut;  // what the program writes for source
};

// A file as the modeller writes it. tag (ASCII) makes files tell apart; the body also holds a line
// split by a comma, Shift_JIS text and bytes that code page 932 cannot decode.
DxfPair ModellerFile(std::string_view tag);

// A DXF written by some other program: item 5 is not the comment group code.
std::string OtherProgramFile();

// A modeller's file of at least bytes bytes: a long run of short entities, so that the cut takes
// many thousands of items and yields often.
DxfPair LargeModellerFile(std::size_t bytes);

}  // namespace morven::e2e
