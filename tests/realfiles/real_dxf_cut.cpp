// The cut on DXF files written by other programs: each file named on standard input gets the
// modeller's comment group as its lines 5 and 6, in the file's own line end, and its cut copy must
// be the file again, byte for byte. Usage: real_dxf_cut OUTDIR < list of files
// Writes OUTDIR/pairs.tsv (original, cut copy) for the readers that load both; exits 1 when a copy
// differs from its original or nothing could be tried.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "core/cut_comment.h"
#include "core/failure.h"
#include "core/source_check.h"
#include "tests/support/quiet_progress.h"
#include "tests/support/stdio_streams.h"

namespace {

using namespace morven;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Offset just past the fourth line end (CR LF, CR or LF); npos when the file has fewer lines.
std::size_t AfterFourLines(const std::string& bytes) {
  std::size_t at = 0;
  for (int line = 0; line < 4; ++line) {
    at = bytes.find_first_of("\r\n", at);
    if (at == std::string::npos) return at;
    at += bytes.compare(at, 2, "\r\n") == 0 ? 2 : 1;
  }
  return at;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: real_dxf_cut OUTDIR < files\n");
    return 2;
  }
  const std::filesystem::path outDir = argv[1];
  std::ofstream pairs(outDir / "pairs.tsv");
  test::StdioFiles files;
  test::QuietProgress progress;
  int same = 0, different = 0, binary = 0, short_ = 0, refused = 0, index = 0;
  for (std::string name; std::getline(std::cin, name);) {
    if (name.empty()) continue;
    const std::filesystem::path original = name;
    const std::string bytes = ReadAll(original);
    if (bytes.rfind("AutoCAD Binary DXF", 0) == 0) {
      ++binary;
      continue;
    }
    const std::size_t head = AfterFourLines(bytes);
    if (head == std::string::npos) {
      ++short_;
      std::printf("fewer than five lines: %s\n", name.c_str());
      continue;
    }
    const std::size_t firstEnd = bytes.find_first_of("\r\n");
    const std::string lineEnd =
        bytes.compare(firstEnd, 2, "\r\n") == 0 ? "\r\n" : std::string(1, bytes[firstEnd]);
    const std::string modelled = bytes.substr(0, head) + "999" + lineEnd +
                                 "Created using Rokkaku-Daioh Ver.5.0" + lineEnd + bytes.substr(head);

    const std::string stem = std::to_string(index++);
    const std::filesystem::path source = outDir / (stem + ".dxf");
    const std::filesystem::path cut = outDir / (stem + ".cut.dxf");
    WriteAll(source, modelled);
    try {
      const core::SourceCheckResult check =
          core::SourceCheck(files, source.wstring(), source.parent_path().wstring());
      if (check.kind != core::SourceKind::Convertible) {
        // Items 1 to 4 share lines (a comma or a quote in the first lines): by the item rules
        // items 5 and 6 are no longer the inserted group, and the check rightly refuses.
        ++refused;
        std::printf("not convertible after the insertion: %s\n", name.c_str());
        std::filesystem::remove(source);
        continue;
      }
      core::CutComment(files, check.sourcePath, cut.wstring(), progress);
    } catch (const Failure& failure) {
      std::printf("FAILED %s: %ls\n", name.c_str(), failure.Describe().c_str());
      ++different;
      continue;
    }
    std::filesystem::remove(source);
    const std::string copy = ReadAll(cut);
    if (copy == bytes) {
      ++same;
      pairs << original.string() << '\t' << cut.string() << '\n';
    } else {
      ++different;
      std::size_t at = 0;
      while (at < copy.size() && at < bytes.size() && copy[at] == bytes[at]) ++at;
      std::printf("DIFFERENT %s: first difference at byte %zu (%zu bytes, original %zu)\n", name.c_str(), at,
                  copy.size(), bytes.size());
    }
  }
  std::printf("cut copies equal to their originals: %d; different or failed: %d; binary DXF skipped: %d; "
              "fewer than five lines: %d; not convertible after the insertion: %d\n",
              same, different, binary, short_, refused);
  return different == 0 && same > 0 ? 0 : 1;
}
