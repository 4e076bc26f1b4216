#include "tests/e2e/dxf_files.h"

#include <initializer_list>

namespace morven::e2e {
namespace {

constexpr std::string_view kEnd = "\r\n";

// One source line and the lines the cut makes of it.
void Add(DxfPair& file, std::string_view source, std::initializer_list<std::string_view> cut) {
  file.source.append(source).append(kEnd);
  for (std::string_view line : cut) file.cut.append(line).append(kEnd);
}

// Items 1 to 6: the section header, then the comment group that only the source keeps.
void Head(DxfPair& file, std::string_view tag) {
  Add(file, "  0", {"0"});
  Add(file, "SECTION", {"SECTION"});
  Add(file, "  2", {"2"});
  Add(file, "HEADER", {"HEADER"});
  Add(file, "999", {});
  Add(file, "Created using Rokkaku-Daioh Ver4.0 " + std::string(tag), {});
}

}  // namespace

DxfPair ModellerFile(std::string_view tag) {
  DxfPair file;
  Head(file, tag);
  const std::string layer = "\x83\x8C\x83\x43\x83\x84" + std::string(tag);  // "レイヤ" in Shift_JIS
  Add(file, "  9", {"9"});
  Add(file, "$ACADVER", {"$ACADVER"});
  Add(file, "  1", {"1"});
  Add(file, "AC1009", {"AC1009"});
  Add(file, "  0", {"0"});
  Add(file, "ENDSEC", {"ENDSEC"});
  Add(file, "  0", {"0"});
  Add(file, "SECTION", {"SECTION"});
  Add(file, "  2", {"2"});
  Add(file, "ENTITIES", {"ENTITIES"});
  Add(file, "  0", {"0"});
  Add(file, "3DFACE", {"3DFACE"});
  Add(file, "  8", {"8"});
  Add(file, layer, {layer});
  Add(file, " 10", {"10"});
  Add(file, "1.5", {"1.5"});
  Add(file, "999", {"999"});  // a later comment group is an ordinary item
  Add(file, "A note,  two items", {"A note", "two items"});
  Add(file, "\x80\xFD\xFE", {"\x80\xFD\xFE"});
  Add(file, "  0", {"0"});
  Add(file, "ENDSEC", {"ENDSEC"});
  Add(file, "  0", {"0"});
  Add(file, "EOF", {"EOF"});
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
  const std::string_view entityCut = "0\r\nPOINT\r\n8\r\n0\r\n10\r\n1.25\r\n20\r\n2.5\r\n30\r\n0.0\r\n";
  file.source.reserve(bytes + entity.size() * 2);
  file.cut.reserve(bytes);
  while (file.source.size() < bytes) {
    file.source.append(entity);
    file.cut.append(entityCut);
  }
  Add(file, "  0", {"0"});
  Add(file, "EOF", {"EOF"});
  return file;
}

}  // namespace morven::e2e
