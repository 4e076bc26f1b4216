#include "tests/e2e/dxf_files.h"

namespace morven::e2e {
namespace {

constexpr std::string_view kEnd = "\r\n";

// One source line, which the cut keeps as it stands unless it belongs to the comment group.
void Add(DxfPair& file, std::string_view source, bool kept = true) {
  file.source.append(source).append(kEnd);
  if (kept) file.cut.append(source).append(kEnd);
}

// Items 1 to 6: the section header, then the comment group that only the source keeps.
void Head(DxfPair& file, std::string_view tag) {
  Add(file, "  0");
  Add(file, "SECTION");
  Add(file, "  2");
  Add(file, "HEADER");
  Add(file, "999", false);
  Add(file, "Created using Rokkaku-Daioh Ver4.0 " + std::string(tag), false);
}

}  // namespace

DxfPair ModellerFile(std::string_view tag) {
  DxfPair file;
  Head(file, tag);
  const std::string layer = "\x83\x8C\x83\x43\x83\x84" + std::string(tag);  // "レイヤ" in Shift_JIS
  Add(file, "  9");
  Add(file, "$ACADVER");
  Add(file, "  1");
  Add(file, "AC1009");
  Add(file, "  0");
  Add(file, "ENDSEC");
  Add(file, "  0");
  Add(file, "SECTION");
  Add(file, "  2");
  Add(file, "ENTITIES");
  Add(file, "  0");
  Add(file, "3DFACE");
  Add(file, "  8");
  Add(file, layer);
  Add(file, " 10");
  Add(file, "1.5");
  Add(file, "999");  // a later comment group stays
  Add(file, "A note,  with a comma");
  Add(file, "\x80\xFD\xFE");
  Add(file, "  0");
  Add(file, "ENDSEC");
  Add(file, "  0");
  Add(file, "EOF");
  return file;
}

std::string OtherProgramFile() {
  return "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1009\r\n  0\r\nENDSEC\r\n"
         "  0\r\nEOF\r\n";
}

DxfPair LargeModellerFile(std::size_t bytes) {
  DxfPair file;
  Head(file, "large");
  const std::string_view entity = "  0\r\nPOINT\r\n  8\r\n0\r\n 10\r\n1.25\r\n 20\r\n2.5\r\n 30\r\n0.0\r\n";
  file.source.reserve(bytes + entity.size() * 2);
  file.cut.reserve(bytes);
  while (file.source.size() < bytes) {
    file.source.append(entity);
    file.cut.append(entity);
  }
  Add(file, "  0");
  Add(file, "EOF");
  return file;
}

}  // namespace morven::e2e
