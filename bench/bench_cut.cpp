// Times the comment cut on a large DXF-like file against a plain buffered copy of the same file
// and, when ezdxf is at hand, against `ezdxf strip` on a fresh copy of it, in one run. Usage:
//   bench_cut [MiB]    makes (or reuses) morven_bench.dxf of MiB mebibytes (default 1024) in the
//                      system's temporary folder
//   bench_cut FILE     times FILE, which must be a convertible DXF file
// The made file has the modeller's comment group as items 5 and 6, then entities written as
// group-code and value lines with the blanks in front of the codes that DXF writers use.
// ezdxf is looked up on PATH; MORVEN_EZDXF names it instead, and an empty MORVEN_EZDXF skips it.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "core/source_check.h"
#include "tests/support/stdio_streams.h"

namespace {

using namespace morven;
using Clock = std::chrono::steady_clock;
using test::FileSink;
using test::FileSource;

constexpr std::size_t kBlock = 256 * 1024;
constexpr int kRounds = 3;

// The check builds the source path with a backslash, as on Windows.
std::string Narrow(std::wstring path) {
#ifndef _WIN32
  std::replace(path.begin(), path.end(), L'\\', L'/');
#endif
  return std::filesystem::path(path).string();
}

class Files : public core::SourceFiles {
 public:
  std::uint32_t Attributes(const std::wstring& path) override {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) throw Failure(kErrorFileNotFound, L"attributes", path);
    return std::filesystem::is_directory(status) ? core::kAttrDirectory : 0;
  }
  std::wstring FirstMatch(const std::wstring& path) override {
    return std::filesystem::is_regular_file(path) ? std::filesystem::path(path).filename().wstring()
                                                  : std::wstring();
  }
  std::unique_ptr<core::ByteSource> OpenRead(const std::wstring& path) override {
    std::FILE* file = std::fopen(Narrow(path).c_str(), "rb");
    if (!file) throw Failure(kErrorFileNotFound, L"open for reading", path);
    return std::make_unique<FileSource>(file);
  }
  std::unique_ptr<core::ByteSink> OpenWrite(const std::wstring& path) override {
    std::FILE* file = std::fopen(Narrow(path).c_str(), "wb");
    if (!file) throw Failure(kErrorPathNotFound, L"open for writing", path);
    return std::make_unique<FileSink>(file);
  }
  double Random() override { return 0.5; }
};

class QuietProgress : public core::ProgressOps {
 public:
  float BarWidth() override { return static_cast<float>(width); }
  void SetBarWidth(int pixels) override { width = pixels; }
  void Yield() override { ++yields; }
  int width = 0;
  long yields = 0;
};

// A LINE or a 3DFACE entity with coordinates from a fixed pseudo-random sequence.
void AppendEntity(std::string& out, std::uint32_t& seed) {
  const auto number = [&] {
    seed = seed * 1664525u + 1013904223u;
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(seed >> 8) / 1000.0 - 8000.0);
    return std::string(text);
  };
  const bool face = (seed >> 3) & 1;
  out += face ? "  0\r\n3DFACE\r\n  8\r\n0\r\n" : "  0\r\nLINE\r\n  8\r\n0\r\n 62\r\n     7\r\n";
  const int corners = face ? 4 : 2;
  for (int corner = 0; corner < corners; ++corner) {
    for (int axis = 0; axis < 3; ++axis) {
      out += ' ';
      out += std::to_string(10 * (axis + 1) + corner);
      out += "\r\n";
      out += number();
      out += "\r\n";
    }
  }
}

void Generate(const std::string& path, std::uint64_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "cannot create %s\n", path.c_str());
    std::exit(1);
  }
  std::string chunk =
      "  0\r\nSECTION\r\n  2\r\nHEADER\r\n999\r\nCreated using Rokkaku-Daioh Ver.5.0\r\n"
      "  9\r\n$ACADVER\r\n  1\r\nAC1009\r\n  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  const std::string tail = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  std::uint32_t seed = 12345;
  std::uint64_t written = 0;
  for (;;) {
    while (chunk.size() < (4u << 20)) AppendEntity(chunk, seed);
    const std::uint64_t room = size - tail.size() - written;
    if (chunk.size() + 8 > room) {
      // Whole entities only, then a comment group that fills the file to its exact size.
      const std::size_t cut = chunk.rfind("  0\r\n", static_cast<std::size_t>(room - 8));
      std::fwrite(chunk.data(), 1, cut, file);
      written += cut;
      const std::string pad =
          "999\r\n" + std::string(static_cast<std::size_t>(size - tail.size() - written - 7), '-') + "\r\n";
      std::fwrite(pad.data(), 1, pad.size(), file);
      break;
    }
    std::fwrite(chunk.data(), 1, chunk.size(), file);
    written += chunk.size();
    chunk.clear();
  }
  std::fwrite(tail.data(), 1, tail.size(), file);
  std::fclose(file);
}

void PlainCopy(const std::string& from, const std::string& to) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  std::FILE* out = std::fopen(to.c_str(), "wb");
  if (!in || !out) {
    std::fprintf(stderr, "cannot copy %s to %s\n", from.c_str(), to.c_str());
    std::exit(1);
  }
  std::vector<char> buffer(kBlock);
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in)) != 0;) {
    std::fwrite(buffer.data(), 1, n, out);
  }
  std::fclose(in);
  std::fclose(out);
}

// What ezdxf reads: lines split at LF, every other one a group code; 999 is a comment.
struct GroupScan {
  std::uint64_t lines = 0;
  std::uint64_t comments = 0;
  std::uint64_t commentBytes = 0;  // the code and value lines of the comments, line ends included
};

bool IsCommentCode(std::string_view line) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  if (!line.empty() && line.front() == '+') line.remove_prefix(1);
  int code = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), code);
  return error == std::errc() && end == line.data() + line.size() && code == 999;
}

GroupScan ScanGroups(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  GroupScan scan;
  std::vector<char> buffer(kBlock);
  // Of each line only its head is kept: no code line that reads as 999 is longer.
  constexpr std::size_t kHead = 32;
  std::string head;
  std::uint64_t length = 0;
  std::uint64_t codeLength = 0;
  bool inComment = false;
  const auto endLine = [&] {
    if (scan.lines % 2 == 0) {
      inComment = length <= kHead && IsCommentCode(head);
      codeLength = length;
    } else if (inComment) {
      ++scan.comments;
      scan.commentBytes += codeLength + length;
    }
    ++scan.lines;
    head.clear();
    length = 0;
  };
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), file)) != 0;) {
    const char* at = buffer.data();
    const char* const end = at + n;
    while (at < end) {
      const char* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
      const char* stop = lf ? lf + 1 : end;
      const std::size_t piece = static_cast<std::size_t>(stop - at);
      if (head.size() < kHead) head.append(at, std::min(piece, kHead - head.size()));
      length += piece;
      if (lf) endLine();
      at = stop;
    }
  }
  if (length != 0) endLine();
  std::fclose(file);
  return scan;
}

// The ezdxf to run: MORVEN_EZDXF, else the first ezdxf on PATH; empty when there is none.
std::string FindEzdxf(std::string& why) {
  if (const char* given = std::getenv("MORVEN_EZDXF")) {
    why = *given ? "" : "MORVEN_EZDXF is empty";
    return given;
  }
#ifdef _WIN32
  constexpr char kSeparator = ';';
  const char* const names[] = {"ezdxf.exe", "ezdxf.cmd", "ezdxf.bat"};
#else
  constexpr char kSeparator = ':';
  const char* const names[] = {"ezdxf"};
#endif
  const char* pathVariable = std::getenv("PATH");
  std::string_view rest = pathVariable ? pathVariable : "";
  while (!rest.empty()) {
    const std::size_t cut = std::min(rest.find(kSeparator), rest.size());
    const std::filesystem::path folder(rest.substr(0, cut));
    rest.remove_prefix(std::min(cut + 1, rest.size()));
    if (folder.empty()) continue;
    for (const char* name : names) {
      std::error_code error;
      const auto status = std::filesystem::status(folder / name, error);
      const auto exec = std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                        std::filesystem::perms::others_exec;
      if (!error && std::filesystem::is_regular_file(status) &&
          (status.permissions() & exec) != std::filesystem::perms::none) {
        return (folder / name).string();
      }
    }
  }
  why = "not found on PATH (apt-get install python3-ezdxf, or set MORVEN_EZDXF)";
  return "";
}

std::string Quote(const std::string& text) {
#ifdef _WIN32
  return "\"" + text + "\"";
#else
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
#endif
}

// Runs `ezdxf strip FILE` (no backup, the default), its messages into log; false when it failed.
bool RunEzdxfStrip(const std::string& ezdxf, const std::string& file, const std::string& log) {
  std::string command = Quote(ezdxf) + " strip " + Quote(file) + " >" + Quote(log) + " 2>&1";
#ifdef _WIN32
  command = "\"" + command + "\"";  // cmd drops the outer pair of quotes
#endif
  return std::system(command.c_str()) == 0;
}

std::string LastLine(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return "";
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) != 0;) text.append(buffer, n);
  std::fclose(file);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::size_t start = text.find_last_of('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string argument = argc > 1 ? argv[1] : "1024";
  const bool make = argument.find_first_not_of("0123456789") == std::string::npos;
  const std::filesystem::path source =
      make ? std::filesystem::temp_directory_path() / "morven_bench.dxf" : std::filesystem::path(argument);
  if (make) {
    const std::uint64_t size = std::strtoull(argument.c_str(), nullptr, 10) << 20;
    std::error_code error;
    if (std::filesystem::file_size(source, error) != size) {
      std::printf("making %s (%llu bytes)\n", source.string().c_str(), static_cast<unsigned long long>(size));
      Generate(source.string(), size);
    }
  }
  const std::uint64_t size = std::filesystem::file_size(source);
  const std::filesystem::path copyPath = source.string() + ".copy";
  const std::filesystem::path cutPath = source.string() + ".cut";
  // ezdxf strips in place, writing a temporary file beside it and renaming that over it.
  const std::filesystem::path peerPath = source.string() + ".ezdxf.dxf";
  const std::filesystem::path peerTemp = source.string() + ".ezdxf.ezdxf.tmp";
  const std::filesystem::path peerLog = source.string() + ".ezdxf.log";
  std::string whyNoPeer;
  const std::string ezdxf = FindEzdxf(whyNoPeer);

  Files files;
  try {
    const core::SourceCheckResult check =
        core::SourceCheck(files, source.wstring(), source.parent_path().wstring());
    if (check.kind != core::SourceKind::Convertible) {
      std::fprintf(stderr, "%s is not a convertible file\n", source.string().c_str());
      return 1;
    }
    GroupScan sourceGroups;
    if (!ezdxf.empty()) sourceGroups = ScanGroups(source.string());
    // Warm the page cache once, so all contenders read from memory.
    PlainCopy(source.string(), copyPath.string());

    double bestCopy = 1e300;
    double bestCut = 1e300;
    double bestPeer = 1e300;
    std::string peerSays;
    QuietProgress progress;
    for (int round = 0; round < kRounds; ++round) {
      Clock::time_point start = Clock::now();
      PlainCopy(source.string(), copyPath.string());
      bestCopy = std::min(bestCopy, Seconds(start));
      start = Clock::now();
      core::CutComment(files, check.sourcePath, cutPath.wstring(), progress);
      bestCut = std::min(bestCut, Seconds(start));
      if (ezdxf.empty()) continue;

      // A fresh copy each round, outside the timing: ezdxf overwrites what it strips.
      PlainCopy(source.string(), peerPath.string());
      start = Clock::now();
      const bool ran = RunEzdxfStrip(ezdxf, peerPath.string(), peerLog.string());
      const double seconds = Seconds(start);
      peerSays = LastLine(peerLog.string());
      const GroupScan stripped = ScanGroups(peerPath.string());
      const std::uint64_t strippedSize = std::filesystem::file_size(peerPath);
      if (!ran || stripped.comments != 0 || strippedSize != size - sourceGroups.commentBytes) {
        std::fprintf(stderr, "ezdxf strip did not strip %s: %s, %llu comments left, %llu bytes of %llu\n",
                     peerPath.string().c_str(), ran ? "exit 0" : "failed",
                     static_cast<unsigned long long>(stripped.comments),
                     static_cast<unsigned long long>(strippedSize),
                     static_cast<unsigned long long>(size - sourceGroups.commentBytes));
        std::fprintf(stderr, "ezdxf said: %s\n", peerSays.c_str());
        return 1;
      }
      bestPeer = std::min(bestPeer, seconds);
    }
    const double mb = static_cast<double>(size) / 1e6;
    std::printf("source      %s, %.1f MB\n", source.string().c_str(), mb);
    std::printf("cut copy    %.1f MB, bar %d, %ld yields per cut\n",
                static_cast<double>(std::filesystem::file_size(cutPath)) / 1e6, progress.width,
                progress.yields / kRounds);
    std::printf("plain copy  %8.3f s  %8.1f MB/s\n", bestCopy, mb / bestCopy);
    std::printf("comment cut %8.3f s  %8.1f MB/s\n", bestCut, mb / bestCut);
    std::printf("cut / copy  %8.2f x the time\n", bestCut / bestCopy);
    if (ezdxf.empty()) {
      std::printf("ezdxf strip skipped: %s\n", whyNoPeer.c_str());
    } else {
      std::printf("ezdxf       %s: %s; all %llu comment groups gone, %.1f MB left\n", ezdxf.c_str(),
                  peerSays.c_str(), static_cast<unsigned long long>(sourceGroups.comments),
                  static_cast<double>(size - sourceGroups.commentBytes) / 1e6);
      std::printf("ezdxf strip %8.3f s  %8.1f MB/s\n", bestPeer, mb / bestPeer);
      std::printf("ezdxf / cut %8.2f x the time\n", bestPeer / bestCut);
    }
  } catch (const Failure& failure) {
    std::fprintf(stderr, "%ls\n", failure.Describe().c_str());
    return 1;
  }
  for (const auto& path : {copyPath, cutPath, peerPath, peerTemp, peerLog}) {
    std::error_code error;
    std::filesystem::remove(path, error);
  }
  return 0;
}
