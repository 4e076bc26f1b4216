// Times the comment cut on a large DXF-like file against a plain buffered copy of the same file,
// in one run, through std::FILE*. Usage:
//   bench_cut [MiB]    makes (or reuses) morven_bench.dxf of MiB mebibytes (default 1024) in the
//                      system's temporary folder
//   bench_cut FILE     times FILE, which must be a convertible DXF file
// The made file has the modeller's comment group as items 5 and 6, then entities written as
// group-code and value lines with the blanks in front of the codes that DXF writers use.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/source_check.h"

namespace {

using namespace morven;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBlock = 256 * 1024;

class FileSource : public core::ByteSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  ~FileSource() override { std::fclose(file_); }
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::fread(buffer, 1, size, file_);
    if (n == 0 && std::ferror(file_)) throw Failure(kErrorNotReady, L"read");
    return n;
  }

 private:
  std::FILE* file_;
};

class FileSink : public core::ByteSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  ~FileSink() override {
    if (file_) std::fclose(file_);
  }
  void Write(const char* data, std::size_t size) override {
    if (std::fwrite(data, 1, size, file_) != size) throw Failure(kErrorDiskFull, L"write");
  }
  void Close() override {
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok) throw Failure(kErrorDiskFull, L"close");
  }

 private:
  std::FILE* file_;
};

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

  Files files;
  try {
    const core::SourceCheckResult check =
        core::SourceCheck(files, source.wstring(), source.parent_path().wstring());
    if (check.kind != core::SourceKind::Convertible) {
      std::fprintf(stderr, "%s is not a convertible file\n", source.string().c_str());
      return 1;
    }
    // Warm the page cache once, so both contenders read from memory.
    PlainCopy(source.string(), copyPath.string());

    double bestCopy = 1e300;
    double bestCut = 1e300;
    QuietProgress progress;
    for (int round = 0; round < 3; ++round) {
      Clock::time_point start = Clock::now();
      PlainCopy(source.string(), copyPath.string());
      bestCopy = std::min(bestCopy, Seconds(start));
      start = Clock::now();
      core::CutComment(files, check.sourcePath, cutPath.wstring(), progress);
      bestCut = std::min(bestCut, Seconds(start));
    }
    const double mb = static_cast<double>(size) / 1e6;
    std::printf("source      %s, %.1f MB\n", source.string().c_str(), mb);
    std::printf("cut copy    %.1f MB, bar %d, %ld yields per cut\n",
                static_cast<double>(std::filesystem::file_size(cutPath)) / 1e6, progress.width,
                progress.yields / 3);
    std::printf("plain copy  %8.3f s  %8.1f MB/s\n", bestCopy, mb / bestCopy);
    std::printf("comment cut %8.3f s  %8.1f MB/s\n", bestCut, mb / bestCut);
    std::printf("cut / copy  %8.2f x the time\n", bestCut / bestCopy);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "%ls\n", failure.Describe().c_str());
    return 1;
  }
  std::filesystem::remove(copyPath);
  std::filesystem::remove(cutPath);
  return 0;
}
