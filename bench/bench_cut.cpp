// The comment cut timed against its contenders, each pair in the same run, natively:
//   bench_cut make SIZE PATH           makes PATH, a modeller's CR LF file of SIZE (185MB, 1500MB)
//   bench_cut process PATH ROUNDS [ezdxf]
//                                      the cut as a process of its own against cp and dd bs=1M,
//                                      each round in another order: warm onto a new output, warm
//                                      over the output of the last round, and cold (the page cache
//                                      dropped before each run, as root); with ezdxf,
//                                      `ezdxf strip` on a fresh copy against the cut process
//   bench_cut compare PATH ROUNDS      in this process: the cut against a plain copy through the
//                                      same byte streams and block (what the cut's own work costs)
//   bench_cut blocks PATH ROUNDS       the cut at block sizes from 64 KiB to 8 MiB
//   bench_cut memory SMALL LARGE ROUNDS
//                                      the peak resident memory of a process that cuts SMALL,
//                                      against one that cuts LARGE
//   bench_cut cut PATH OUT             one cut, nothing else: the process the others time
// ezdxf is looked up on PATH; MORVEN_EZDXF names it instead.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "core/aligned_block.h"
#include "core/cut_comment.h"
#include "core/failure.h"
#include "tests/support/quiet_progress.h"
#include "tests/support/stdio_streams.h"

extern char** environ;

namespace {

using namespace morven;
using Clock = std::chrono::steady_clock;
using test::FileSink;
using test::FileSource;
using test::QuietProgress;

constexpr std::size_t kBlock = std::size_t{1} << 20;

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "bench_cut: %s\n", why.c_str());
  std::exit(1);
}

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Remove(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
}

// The contender the cut must match: the same byte streams, the same block, no work on the bytes.
void StreamCopy(const std::string& from, const std::string& to) {
  test::StdioFiles files;
  std::unique_ptr<core::ByteSource> in = files.OpenRead(std::filesystem::path(from).wstring());
  std::unique_ptr<core::ByteSink> out = files.OpenWrite(std::filesystem::path(to).wstring());
  core::AlignedBlock block(kBlock);
  for (std::size_t n; (n = in->Read(block.get(), kBlock)) != 0;) out->Write(block.get(), n);
  out->Close();
}

void PlainCopy(const std::string& from, const std::string& to) { StreamCopy(from, to); }

// A finished process: wall seconds from its start to its reaping, and its peak resident memory.
struct ProcessFigures {
  double seconds = 0;
  double peakMiB = 0;
};

// Runs argv as a process of its own, its output thrown away, and waits for it; dies when it did
// not exit with 0.
ProcessFigures Run(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const Clock::time_point start = Clock::now();
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) Die("cannot start " + argv[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) Die("lost " + argv[0]);
  ProcessFigures figures{Seconds(start), static_cast<double>(usage.ru_maxrss) / 1024.0};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die(argv[0] + " failed");
  return figures;
}

double Cut(const std::string& from, const std::string& to, std::size_t block = core::kCutBlock,
           QuietProgress* seen = nullptr) {
  test::StdioFiles files;
  QuietProgress progress;
  const Clock::time_point start = Clock::now();
  core::CutComment(files, std::filesystem::path(from).wstring(), std::filesystem::path(to).wstring(), progress,
                   block);
  const double seconds = Seconds(start);
  if (seen) *seen = progress;
  return seconds;
}

// The cut copy must be the source less its comment group, byte for byte.
void CheckCut(const std::string& source, const std::string& cut) {
  test::StdioFiles files;
  const std::wstring path = std::filesystem::path(source).wstring();
  const core::CommentGroupSpan group = core::FindCommentGroup(*files.OpenSource(path), path);
  std::FILE* a = std::fopen(source.c_str(), "rb");
  std::FILE* b = std::fopen(cut.c_str(), "rb");
  if (!a || !b) Die("cannot compare " + source + " with " + cut);
  std::vector<char> x(kBlock), y(kBlock);
  std::uint64_t at = 0;
  bool same = true;
  for (std::size_t n; same && (n = std::fread(x.data(), 1, x.size(), a)) != 0; at += n) {
    std::size_t keep = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t offset = at + i;
      if (offset < group.from || offset >= group.to) x[keep++] = x[i];
    }
    same = std::fread(y.data(), 1, keep, b) == keep && std::memcmp(x.data(), y.data(), keep) == 0;
  }
  same = same && std::fgetc(b) == EOF;
  std::fclose(a);
  std::fclose(b);
  if (!same) Die(cut + " is not " + source + " less its comment group");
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


int Make(const std::string& sizeText, const std::string& path) {
  const std::uint64_t size = bench::ParseSize(sizeText);
  std::error_code error;
  if (std::filesystem::file_size(path, error) == size) return 0;
  std::printf("making %s (%llu bytes)\n", path.c_str(), static_cast<unsigned long long>(size));
  return bench::MakeModellerFile(path, size) ? 0 : 1;
}

// The page cache emptied, so that the next run reads its source from the disk; false when this
// process may not (drop_caches needs root).
bool DropCaches() {
  sync();
  const int file = open("/proc/sys/vm/drop_caches", O_WRONLY);
  if (file < 0) return false;
  const bool dropped = write(file, "3\n", 2) == 2;
  close(file);
  return dropped;
}

// One whole-process contender: its name and the command that writes its output.
struct Contender {
  std::string name;
  std::vector<std::string> argv;
  std::string output;
};

enum class Start { NewOutput, OverOutput, Cold };

// Every contender once per round, in an order that moves on each round through all of them (a
// contender never keeps its place, so none always runs after the same one). Dirty pages are
// written back before each run, outside its time, so that no run pays for the one before.
std::vector<std::vector<ProcessFigures>> Rounds(std::vector<Contender> contenders, int rounds, Start start) {
  std::vector<std::size_t> order(contenders.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::vector<std::vector<ProcessFigures>> figures(contenders.size());
  for (const Contender& c : contenders) {
    Remove(c.output);
    if (start == Start::OverOutput) Run(c.argv);  // the output to write over
  }
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i : order) {
      const Contender& c = contenders[i];
      if (start != Start::OverOutput) Remove(c.output);
      if (start == Start::Cold) {
        if (!DropCaches()) Die("cannot drop the page cache");
      } else {
        sync();
      }
      figures[i].push_back(Run(c.argv));
    }
    std::next_permutation(order.begin(), order.end());
  }
  return figures;
}

std::vector<double> SecondsOf(const std::vector<ProcessFigures>& runs) {
  std::vector<double> seconds;
  for (const ProcessFigures& run : runs) seconds.push_back(run.seconds);
  return seconds;
}

std::vector<double> PeaksOf(const std::vector<ProcessFigures>& runs) {
  std::vector<double> peaks;
  for (const ProcessFigures& run : runs) peaks.push_back(run.peakMiB);
  return peaks;
}

int Process(const std::string& self, const std::string& source, int rounds, bool withEzdxf) {
  const std::string cutPath = source + ".cut";
  const std::string cpPath = source + ".cp";
  const std::string ddPath = source + ".dd";
  const double mb = static_cast<double>(std::filesystem::file_size(source)) / 1e6;
  const std::vector<Contender> contenders = {
      {"the cut", {self, "cut", source, cutPath}, cutPath},
      {"cp", {"cp", source, cpPath}, cpPath},
      {"dd bs=1M", {"dd", "if=" + source, "of=" + ddPath, "bs=1M", "status=none"}, ddPath},
  };
  Run(contenders[0].argv);
  CheckCut(source, cutPath);
  std::printf("\n%s, %.1f MB; the cut copy checked byte for byte\n", source.c_str(), mb);
  const bool cold = DropCaches();
  const struct {
    Start start;
    const char* what;
  } starts[] = {
      {Start::NewOutput, "warm, each onto a new output"},
      {Start::OverOutput, "warm, each over its output of the last round"},
      {Start::Cold, "cold, the page cache dropped before each run, each onto a new output"},
  };
  for (const auto& start : starts) {
    if (start.start == Start::Cold && !cold) {
      std::printf("cold: not measured, this process may not drop the page cache (needs root)\n");
      continue;
    }
    if (start.start != Start::Cold) Run(contenders[0].argv);  // warms the page cache
    const auto figures = Rounds(contenders, rounds, start.start);
    const std::string what = std::string("native, whole processes, ") + start.what;
    bench::PrintSpreadHeader(what.c_str(), figures[0].size());
    for (std::size_t i = 0; i < contenders.size(); ++i) {
      bench::PrintSpread(contenders[i].name.c_str(), SecondsOf(figures[i]), "s");
    }
    bench::PrintSpread("cut / cp", bench::Ratios(SecondsOf(figures[0]), SecondsOf(figures[1])), "x  (goal <= 1.2)");
    bench::PrintSpread("cut / dd bs=1M", bench::Ratios(SecondsOf(figures[0]), SecondsOf(figures[2])), "x");
    bench::PrintSpread("the cut's peak resident memory", PeaksOf(figures[0]), "MiB");
  }
  for (const Contender& c : contenders) Remove(c.output);
  if (!withEzdxf) return 0;

  std::string whyNoPeer;
  const std::string ezdxf = FindEzdxf(whyNoPeer);
  if (ezdxf.empty()) Die("ezdxf " + whyNoPeer);
  const std::string peerPath = source + ".ezdxf.dxf";
  const std::string peerLog = source + ".ezdxf.log";
  const GroupScan sourceGroups = ScanGroups(source);
  std::vector<double> cut, peer;
  for (int round = 0; round < rounds; ++round) {
    // A fresh copy each round, outside the timing: ezdxf strips in place.
    PlainCopy(source, peerPath);
    Remove(cutPath);
    sync();
    const bool peerFirst = round % 2 == 1;
    if (!peerFirst) cut.push_back(Run(contenders[0].argv).seconds);
    const Clock::time_point start = Clock::now();
    const bool ran = RunEzdxfStrip(ezdxf, peerPath, peerLog);
    peer.push_back(Seconds(start));
    if (peerFirst) {
      sync();
      cut.push_back(Run(contenders[0].argv).seconds);
    }
    const GroupScan stripped = ScanGroups(peerPath);
    if (!ran || stripped.comments != 0 ||
        std::filesystem::file_size(peerPath) != std::filesystem::file_size(source) - sourceGroups.commentBytes) {
      Die("ezdxf strip did not strip " + peerPath + ": " + LastLine(peerLog));
    }
  }
  bench::PrintSpreadHeader("native, whole processes, warm: ezdxf strip (Python's start included) against the cut",
                           cut.size());
  bench::PrintSpread("the cut", cut, "s");
  bench::PrintSpread("ezdxf strip", peer, "s");
  bench::PrintSpread("ezdxf strip / cut", bench::Ratios(peer, cut), "x  (goal >= 30)");
  for (const std::string& out : {cutPath, peerPath, peerLog, peerPath + ".ezdxf.tmp"}) Remove(out);
  return 0;
}

// In this process, where a process's start and the first touch of its pages weigh nothing: what
// the cut's own work on the bytes costs over a copy through the same streams and block.
int Compare(const std::string& source, int rounds) {
  const std::string copyPath = source + ".copy";
  const std::string cutPath = source + ".cut";
  StreamCopy(source, copyPath);  // warms the page cache
  std::vector<double> copy, cut;
  QuietProgress seen;
  for (int round = 0; round < rounds; ++round) {
    Remove(copyPath);
    Remove(cutPath);
    sync();
    const auto timeCopy = [&] {
      const Clock::time_point start = Clock::now();
      StreamCopy(source, copyPath);
      copy.push_back(Seconds(start));
    };
    if (round % 2 == 0) timeCopy();
    cut.push_back(Cut(source, cutPath, core::kCutBlock, &seen));
    if (round % 2 == 1) timeCopy();
  }
  CheckCut(source, cutPath);
  std::printf("\n%s; bar %d, %ld yields per cut\n", source.c_str(), seen.width, seen.yields);
  bench::PrintSpreadHeader("native, in this process, in turns: the cut against a plain copy", copy.size());
  bench::PrintSpread("plain copy, same byte streams", copy, "s");
  bench::PrintSpread("comment cut", cut, "s");
  bench::PrintSpread("cut / plain copy", bench::Ratios(cut, copy), "x  (goal <= 1.1)");
  Remove(copyPath);
  Remove(cutPath);
  return 0;
}

int Blocks(const std::string& source, int rounds) {
  const std::string copyPath = source + ".copy";
  const std::string cutPath = source + ".cut";
  const std::size_t sizes[] = {64 << 10, 256 << 10, 512 << 10, 1 << 20, 2 << 20, 4 << 20, 8 << 20};
  std::vector<std::vector<double>> ratios(std::size(sizes));
  StreamCopy(source, copyPath);
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      Remove(copyPath);
      const Clock::time_point start = Clock::now();
      StreamCopy(source, copyPath);
      const double copy = Seconds(start);
      Remove(cutPath);
      ratios[i].push_back(Cut(source, cutPath, sizes[i]) / copy);
    }
  }
  bench::PrintSpreadHeader("native: the cut's block, as the cut's time over a plain copy's in 1 MiB blocks",
                           ratios[0].size());
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    const std::string name = "cut in blocks of " + std::to_string(sizes[i] >> 10) + " KiB";
    bench::PrintSpread(name.c_str(), ratios[i], "x");
  }
  Remove(copyPath);
  Remove(cutPath);
  return 0;
}

int Memory(const std::string& self, const std::string& small, const std::string& large, int rounds) {
  std::vector<double> a, b;
  const auto peak = [&](const std::string& path) {
    const double mib = Run({self, "cut", path, path + ".cut"}).peakMiB;
    Remove(path + ".cut");
    return mib;
  };
  for (int round = 0; round < rounds; ++round) {
    a.push_back(peak(small));
    b.push_back(peak(large));
  }
  bench::PrintSpreadHeader("native: peak resident memory of a process that cuts one file", a.size());
  bench::PrintSpread(("cut of " + std::filesystem::path(small).filename().string()).c_str(), a, "MiB");
  bench::PrintSpread(("cut of " + std::filesystem::path(large).filename().string()).c_str(), b, "MiB");
  bench::PrintSpread("large / small", bench::Ratios(b, a), "x  (goal: flat, 1.0)");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto self = [] { return std::filesystem::canonical("/proc/self/exe").string(); };
  try {
    if (args.size() == 3 && args[0] == "make") return Make(args[1], args[2]);
    if ((args.size() == 3 || args.size() == 4) && args[0] == "process") {
      return Process(self(), args[1], std::atoi(args[2].c_str()), args.size() == 4 && args[3] == "ezdxf");
    }
    if (args.size() == 3 && args[0] == "compare") return Compare(args[1], std::atoi(args[2].c_str()));
    if (args.size() == 3 && args[0] == "blocks") return Blocks(args[1], std::atoi(args[2].c_str()));
    if (args.size() == 3 && args[0] == "cut") {
      Cut(args[1], args[2]);
      return 0;
    }
    if (args.size() == 4 && args[0] == "memory") return Memory(self(), args[1], args[2], std::atoi(args[3].c_str()));
  } catch (const Failure& failure) {
    std::fprintf(stderr, "%ls\n", failure.Describe().c_str());
    return 1;
  }
  std::fprintf(stderr, "usage: see the top of bench/bench_cut.cpp\n");
  return 2;
}
