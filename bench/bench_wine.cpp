// The whole conversion by the real morven.exe, timed from outside against the system's own copy,
// each pair in the same run; built for Windows and run under Wine (or on Windows):
//   bench_wine convert MORVEN.EXE SOURCE ROUNDS   morven.exe converting SOURCE onto a new output
//                                                 and over an existing one, against a process
//                                                 doing one CopyFileW of SOURCE (new and over) and
//                                                 against one CopyFileW in this process; with the
//                                                 peak working set and where the time goes
//   bench_wine memory MORVEN.EXE SMALL LARGE ROUNDS
//                                                 morven.exe's peak working set on SMALL and LARGE
//   bench_wine drop MORVEN.EXE SOURCE ROUNDS      ten copies of SOURCE dropped at once, against
//                                                 ten runs of one file each, in series of ROUNDS
//                                                 until two series agree
//   bench_wine pair MORVEN.EXE BEFORE.EXE SOURCE ROUNDS
//                                                 morven.exe against an earlier build of it, each
//                                                 converting SOURCE onto a new output, in turns
// The contenders of a round run in another order each round. This process uses the window
// system, so Wine's desktop process runs throughout, as Explorer does on Windows; run.sh times
// lone starts without it.
// SOURCE is a modeller's file as bench_cut makes it (the group is lines 5 and 6, CR LF). morven.exe
// runs from a program folder of its own beside SOURCE, with its temporary file there too. Its
// settings file turns the question, the folder and the report off, so a run shows no box and ends
// by itself: a box, or a run that does not end, stops the benchmark with what the program shows.
#include <windows.h>
#include <psapi.h>
#undef Yield  // winbase.h's macros, which would rename the program's own operations
#undef CopyFile
#undef DeleteFile

#include <algorithm>
#include <cmath>
#include <chrono>
#include <functional>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/aligned_block.h"
#include "core/cut_comment.h"
#include "platform/win32/win32_services.h"
#include "tests/support/quiet_progress.h"

namespace {

using Clock = std::chrono::steady_clock;
using morven::bench::PrintSpread;
using morven::bench::PrintSpreadHeader;
using morven::bench::Ratios;

constexpr unsigned long long kGroupBytes = 5 + 37;  // "999" and the modeller's text, CR LF each

std::string Utf8(const std::wstring& text) {
  std::string out(text.size() * 3, '\0');
  out.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                          out.data(), static_cast<int>(out.size()), nullptr, nullptr)));
  return out;
}

[[noreturn]] void Die(const std::wstring& why) {
  const DWORD error = GetLastError();
  std::fprintf(stderr, "bench_wine: %s (error %lu)\n", Utf8(why).c_str(), error);
  std::exit(1);
}

// A path of the test folders, which are ASCII, for the standard library's narrow file names.
std::string Narrow(const std::wstring& path) { return std::string(path.begin(), path.end()); }

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

unsigned long long SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return ~0ull;
  return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A program folder of its own: morven.exe, the contender processes, and a settings file with the
// output beside the source and the question, the folder and the report off.
struct Installation {
  std::wstring folder;
  std::wstring exe;
  std::wstring copier;    // bench_copy.exe
  std::wstring windowed;  // bench_window.exe
  std::wstring temp;
};

// folderName: the program folder's, and its temporary folder's after a dash.
Installation Install(const std::wstring& morven, const std::wstring& dataFolder,
                     const std::wstring& folderName = L"morven-program") {
  Installation installation;
  installation.folder = dataFolder + L"\\" + folderName;
  installation.temp = dataFolder + L"\\" + (folderName == L"morven-program" ? L"morven-temp" : folderName + L"-temp");
  CreateDirectoryW(installation.folder.c_str(), nullptr);
  CreateDirectoryW(installation.temp.c_str(), nullptr);
  installation.exe = installation.folder + L"\\morven.exe";
  if (!CopyFileW(morven.c_str(), installation.exe.c_str(), FALSE)) Die(L"cannot install " + morven);
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const auto installBeside = [&](const wchar_t* name) {
    const std::wstring from = FolderOf(self) + L"\\" + name, to = installation.folder + L"\\" + name;
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) Die(L"cannot install " + from);
    return to;
  };
  installation.copier = installBeside(L"bench_copy.exe");
  installation.windowed = installBeside(L"bench_window.exe");
  // Code page 932: "(修正)" is 28 8F 43 90 B3 29.
  std::string settings = "[MORVEN]\r\n2,1,0,0,0,0,\"(\x8F\x43\x90\xB3)\",\"" + Narrow(dataFolder) + "\"\r\n";
  HANDLE file = CreateFileW((installation.folder + L"\\MORVEN.INI").c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD put = 0;
  if (file == INVALID_HANDLE_VALUE || !WriteFile(file, settings.data(), static_cast<DWORD>(settings.size()), &put, nullptr)) {
    Die(L"cannot write the settings file");
  }
  CloseHandle(file);
  return installation;
}

std::wstring OutputOf(const std::wstring& source) {
  return source.substr(0, source.size() - 4) + L"(\u4FEE\u6B63)" + source.substr(source.size() - 4);
}

struct RunFigures {
  double seconds = 0;  // from the start to the end of the process
  double peakMiB = 0;  // peak working set
};

// What a process shows: its visible top-level windows, a message box with its text.
struct WindowSearch {
  DWORD process;
  bool box = false;
  std::wstring shown;
};

BOOL CALLBACK DescribeWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->process || !IsWindowVisible(window)) return TRUE;
  wchar_t name[64] = {}, caption[256] = {}, text[1024] = {};
  GetClassNameW(window, name, 64);
  GetWindowTextW(window, caption, 256);
  const bool box = lstrcmpW(name, L"#32770") == 0;
  if (box) GetDlgItemTextW(window, 0xFFFF, text, 1024);  // a message box's text is its item 0xFFFF
  search->box = search->box || box;
  search->shown += std::wstring(L"\n  ") + name + L" \"" + caption + L"\"" + (box ? L": " + std::wstring(text) : L"");
  return TRUE;
}

// No run here takes this long; one that does waits on a window.
constexpr DWORD kLongestRunMs = 120000;

// Starts exe with arguments in the installation's folder, its TMP the installation's temporary
// folder, as every run here is started, and waits for its end. Every 10 ms it reads the peak
// working set (once the process has ended, Wine no longer tells) and looks for a message box: a
// box, a run that does not end, or an exit code other than 0 stops the benchmark.
RunFigures StartAndWait(const Installation& installation, const std::wstring& exe, const std::wstring& arguments) {
  std::wstring commandLine = L"\"" + exe + L"\"" + arguments;
  std::wstring environment;
  for (const wchar_t* entry = GetEnvironmentStringsW(); *entry; entry += wcslen(entry) + 1) {
    if (_wcsnicmp(entry, L"TMP=", 4) != 0 && _wcsnicmp(entry, L"TEMP=", 5) != 0) environment += entry + std::wstring(1, L'\0');
  }
  environment += L"TMP=" + installation.temp + std::wstring(1, L'\0') + std::wstring(1, L'\0');

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const Clock::time_point start = Clock::now();
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                      environment.data(), installation.folder.c_str(), &startup, &process)) {
    Die(L"cannot start " + exe);
  }
  RunFigures figures;
  const auto samplePeak = [&] {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (K32GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters)) {
      figures.peakMiB = std::max(figures.peakMiB, static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0));
    }
  };
  const auto stop = [&](const std::wstring& why, const std::wstring& shown) {
    TerminateProcess(process.hProcess, 1);
    Die(commandLine + L": " + why + (shown.empty() ? L"" : L"; its windows:" + shown));
  };
  while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
    samplePeak();
    WindowSearch search{process.dwProcessId, false, {}};
    EnumWindows(DescribeWindow, reinterpret_cast<LPARAM>(&search));
    if (search.box) stop(L"a message box came", search.shown);
    if (Seconds(start) * 1000 > kLongestRunMs) stop(L"it did not end", search.shown);
  }
  figures.seconds = Seconds(start);
  samplePeak();
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (code != 0) Die(commandLine + L": exit code " + std::to_wstring(code));
  return figures;
}

// Whether a run writes a new file or replaces the one the last run of its kind left.
enum class Target { New, Over };

// The installed morven.exe with paths dropped on it; each cut copy is checked, and deleted unless
// the next run is to replace it. The settings file has the question off: an existing output is
// replaced without a box.
RunFigures RunMorven(const Installation& installation, const std::vector<std::wstring>& paths,
                     Target next = Target::New) {
  std::wstring arguments;
  for (const std::wstring& path : paths) arguments += L" " + path;
  const RunFigures figures = StartAndWait(installation, installation.exe, arguments);
  for (const std::wstring& path : paths) {
    const std::wstring output = OutputOf(path);
    if (SizeOf(output) != SizeOf(path) - kGroupBytes) Die(L"no cut copy of the right size: " + output);
    if (next == Target::New) DeleteFileW(output.c_str());
  }
  return figures;
}

// The contender as a process of its own: one CopyFileW of from to to, a new file or over the one
// the last such run left.
double CopyProcess(const Installation& installation, const std::wstring& from, const std::wstring& to,
                   Target target = Target::New) {
  if (target == Target::New) DeleteFileW(to.c_str());
  const double seconds = StartAndWait(installation, installation.copier, L" " + from + L" " + to).seconds;
  if (SizeOf(to) != SizeOf(from)) Die(L"no copy of the right size: " + to);
  if (target == Target::New) DeleteFileW(to.c_str());
  return seconds;
}

// Runs each of steps once per round, in an order that moves on every round: rotated by one more
// every other round, and backwards in the rounds between, so that no step keeps its place or
// always follows the same one.
void InTurns(const std::vector<std::function<void()>>& steps, int round) {
  const std::size_t n = steps.size();
  const std::size_t shift = static_cast<std::size_t>(round / 2) % n;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = (shift + i) % n;
    steps[round % 2 ? n - 1 - at : at]();
  }
}

// The program's two passes and the deletion, in this process, through its own Win32 file
// services: the cut into the temporary file, its copy to the output name, the deletion of the
// temporary file. Each part's seconds.
struct Passes {
  double cut = 0, copy = 0, remove = 0, streamCopy = 0;
};

Passes TimedPasses(const std::wstring& from, const std::wstring& temp, const std::wstring& output) {
  morven::win32::Win32Services services(L"MORVEN-bench");
  morven::test::QuietProgress progress;
  Passes passes;
  DeleteFileW(output.c_str());
  Clock::time_point start = Clock::now();
  morven::core::CutComment(services, from, temp, progress);
  passes.cut = Seconds(start);
  start = Clock::now();
  services.CopyFile(temp, output);
  passes.copy = Seconds(start);
  start = Clock::now();
  services.DeleteFile(temp);
  passes.remove = Seconds(start);
  // The contender of the cut: the same streams and block, nothing done to the bytes.
  start = Clock::now();
  {
    std::unique_ptr<morven::core::ByteSource> in = services.OpenRead(from);
    std::unique_ptr<morven::core::ByteSink> out = services.OpenWrite(temp);
    morven::core::AlignedBlock block(morven::core::kCutBlock);
    for (std::size_t n; (n = in->Read(block.get(), morven::core::kCutBlock)) != 0;) out->Write(block.get(), n);
    out->Close();
  }
  passes.streamCopy = Seconds(start);
  DeleteFileW(temp.c_str());
  DeleteFileW(output.c_str());
  return passes;
}

double TimedCopy(const std::wstring& from, const std::wstring& to) {
  DeleteFileW(to.c_str());
  const Clock::time_point start = Clock::now();
  if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) Die(L"CopyFileW failed");
  const double seconds = Seconds(start);
  DeleteFileW(to.c_str());
  return seconds;
}

int Convert(const std::wstring& morven, const std::wstring& source, int rounds) {
  const std::wstring folder = FolderOf(source);
  const Installation installation = Install(morven, folder);
  const std::wstring copy = source + L".copy";
  const std::wstring copyOver = source + L".over";
  // A modeller's file of 1 kB: the conversion's fixed cost, the start of the program above all.
  const std::wstring tiny = folder + L"\\TINY.DXF";
  if (!morven::bench::MakeModellerFile(Narrow(tiny), 1000)) Die(L"cannot make " + tiny);
  // The over-output runs replace a file of their own: the source's twin with its own output.
  const std::wstring twin = folder + L"\\TWIN.DXF";
  if (SizeOf(twin) != SizeOf(source) && !CopyFileW(source.c_str(), twin.c_str(), FALSE)) Die(L"cannot copy " + source);
  DeleteFileW(OutputOf(source).c_str());
  DeleteFileW(OutputOf(tiny).c_str());
  // Warms the caches and Wine, and leaves the files that the over-output runs replace.
  RunMorven(installation, {source});
  RunMorven(installation, {twin}, Target::Over);
  CopyProcess(installation, source, copy);
  CopyProcess(installation, source, copyOver, Target::Over);
  std::vector<double> run, runOver, copyProcesses, copyOverProcesses, copies, peaks, empty, windows, tinyRuns, cuts,
      passCopies, removes, streamCopies;
  const std::vector<std::function<void()>> steps = {
      [&] {
        const RunFigures figures = RunMorven(installation, {source});
        run.push_back(figures.seconds);
        peaks.push_back(figures.peakMiB);
      },
      [&] { runOver.push_back(RunMorven(installation, {twin}, Target::Over).seconds); },
      [&] { copyProcesses.push_back(CopyProcess(installation, source, copy)); },
      [&] { copyOverProcesses.push_back(CopyProcess(installation, source, copyOver, Target::Over)); },
      [&] { copies.push_back(TimedCopy(source, copy)); },
      [&] { empty.push_back(StartAndWait(installation, installation.copier, L"").seconds); },
      [&] { windows.push_back(StartAndWait(installation, installation.windowed, L"").seconds); },
      [&] { tinyRuns.push_back(RunMorven(installation, {tiny}).seconds); },
      [&] {
        const Passes passes = TimedPasses(source, installation.temp + L"\\bench.tmp", OutputOf(source));
        cuts.push_back(passes.cut);
        passCopies.push_back(passes.copy);
        removes.push_back(passes.remove);
        streamCopies.push_back(passes.streamCopy);
      },
  };
  for (int round = 0; round < rounds; ++round) InTurns(steps, round);
  DeleteFileW(tiny.c_str());
  DeleteFileW(copyOver.c_str());
  DeleteFileW(OutputOf(twin).c_str());
  std::printf("\n%s, %.1f MB\n", Utf8(source).c_str(), static_cast<double>(SizeOf(source)) / 1e6);
  PrintSpreadHeader("under Wine, the desktop process running: morven.exe against one CopyFileW", run.size());
  PrintSpread("morven.exe, start to end, new output", run, "s");
  PrintSpread("a process doing one CopyFileW, new file", copyProcesses, "s");
  PrintSpread("one CopyFileW in this process, new file", copies, "s");
  PrintSpread("morven.exe / a CopyFileW process", Ratios(run, copyProcesses), "x  (goal <= 2.5)");
  PrintSpread("morven.exe / CopyFileW in this process", Ratios(run, copies), "x");
  PrintSpread("morven.exe, over an existing output", runOver, "s");
  PrintSpread("a CopyFileW process, over a file", copyOverProcesses, "s");
  PrintSpread("morven.exe over / a CopyFileW process over", Ratios(runOver, copyOverProcesses), "x");
  PrintSpread("morven.exe over / morven.exe new", Ratios(runOver, run), "x");
  PrintSpread("an empty Windows process", empty, "s");
  PrintSpread("a Windows process showing one window", windows, "s");
  PrintSpread("morven.exe converting 1 kB", tinyRuns, "s");
  PrintSpread("morven.exe peak working set", peaks, "MiB");
  PrintSpread("in this process: its cut", cuts, "s");
  PrintSpread("in this process: its copy", passCopies, "s");
  PrintSpread("in this process: its deletion", removes, "s");
  PrintSpread("in this process: a plain stream copy", streamCopies, "s");
  PrintSpread("its cut / CopyFileW in this process", Ratios(cuts, copies), "x");
  PrintSpread("its cut / the plain stream copy", Ratios(cuts, streamCopies), "x");
  return 0;
}

int Memory(const std::wstring& morven, const std::wstring& small, const std::wstring& large, int rounds) {
  const Installation installation = Install(morven, FolderOf(small));
  std::vector<double> a, b;
  for (int round = 0; round < rounds; ++round) {
    a.push_back(RunMorven(installation, {small}).peakMiB);
    b.push_back(RunMorven(installation, {large}).peakMiB);
  }
  PrintSpreadHeader("under Wine: morven.exe's peak working set", a.size());
  char name[64];
  std::snprintf(name, sizeof name, "converting %.0f MB", static_cast<double>(SizeOf(small)) / 1e6);
  PrintSpread(name, a, "MiB");
  std::snprintf(name, sizeof name, "converting %.0f MB", static_cast<double>(SizeOf(large)) / 1e6);
  PrintSpread(name, b, "MiB");
  PrintSpread("large / small", Ratios(b, a), "x  (goal: flat, 1.0)");
  return 0;
}

// A series agrees with the one before when their medians differ by less than this share.
constexpr double kAgreement = 0.05;
constexpr int kMostSeries = 4;

int Drop(const std::wstring& morven, const std::wstring& source, int rounds) {
  const std::wstring folder = FolderOf(source);
  const Installation installation = Install(morven, folder);
  std::vector<std::wstring> paths;
  for (int i = 0; i < 10; ++i) {
    paths.push_back(folder + L"\\DROP" + std::to_wstring(i) + L".DXF");
    if (SizeOf(paths.back()) != SizeOf(source) && !CopyFileW(source.c_str(), paths.back().c_str(), FALSE)) {
      Die(L"cannot copy " + source);
    }
    DeleteFileW(OutputOf(paths.back()).c_str());
  }
  RunMorven(installation, paths);  // warms the caches
  double lastMedian = 0;
  bool agreed = false;
  for (int series = 1; series <= kMostSeries && !agreed; ++series) {
    std::vector<double> together, apart;
    const std::vector<std::function<void()>> steps = {
        [&] { together.push_back(RunMorven(installation, paths).seconds); },
        [&] {
          double sum = 0;
          for (const std::wstring& path : paths) sum += RunMorven(installation, {path}).seconds;
          apart.push_back(sum);
        },
    };
    for (int round = 0; round < rounds; ++round) InTurns(steps, round);
    const std::vector<double> ratios = Ratios(together, apart);
    const double median = morven::bench::SpreadOf(ratios).median;
    agreed = series > 1 && std::abs(median - lastMedian) < kAgreement * lastMedian;
    char what[160];
    std::snprintf(what, sizeof what, "under Wine: ten files in one drop against ten runs of one file, series %d", series);
    PrintSpreadHeader(what, together.size());
    PrintSpread("one drop of ten", together, "s");
    PrintSpread("ten runs of one", apart, "s");
    PrintSpread("one drop / ten runs", ratios, "x  (goal <= 1.0)");
    lastMedian = median;
  }
  std::printf("  %s\n", agreed ? "the last two series agree within 5 % at the median"
                               : "no two series in a row agreed within 5 % at the median");
  for (const std::wstring& path : paths) DeleteFileW(path.c_str());
  return 0;
}

// Two builds of morven.exe, each in a program folder of its own, converting the same source onto
// a new output in turns; the ratio is taken within each round.
int Pair(const std::wstring& morven, const std::wstring& before, const std::wstring& source, int rounds) {
  const std::wstring folder = FolderOf(source);
  const Installation now = Install(morven, folder, L"morven-program-now");
  const Installation then = Install(before, folder, L"morven-program-before");
  DeleteFileW(OutputOf(source).c_str());
  RunMorven(now, {source});
  RunMorven(then, {source});
  std::vector<double> runsNow, runsThen;
  const std::vector<std::function<void()>> steps = {
      [&] { runsNow.push_back(RunMorven(now, {source}).seconds); },
      [&] { runsThen.push_back(RunMorven(then, {source}).seconds); },
  };
  for (int round = 0; round < rounds; ++round) InTurns(steps, round);
  std::printf("\n%s, %.1f MB\n", Utf8(source).c_str(), static_cast<double>(SizeOf(source)) / 1e6);
  PrintSpreadHeader("under Wine, the desktop process running: morven.exe against its earlier build", runsNow.size());
  PrintSpread("morven.exe, start to end, new output", runsNow, "s");
  PrintSpread("the earlier build, the same", runsThen, "s");
  PrintSpread("the earlier build / morven.exe", Ratios(runsThen, runsNow), "x  (goal >= 1.25)");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == L"convert") return Convert(args[1], args[2], _wtoi(args[3].c_str()));
  if (args.size() == 5 && args[0] == L"memory") return Memory(args[1], args[2], args[3], _wtoi(args[4].c_str()));
  if (args.size() == 4 && args[0] == L"drop") return Drop(args[1], args[2], _wtoi(args[3].c_str()));
  if (args.size() == 5 && args[0] == L"pair") return Pair(args[1], args[2], args[3], _wtoi(args[4].c_str()));
  std::fprintf(stderr, "usage: see the top of bench/bench_wine.cpp\n");
  return 2;
}
