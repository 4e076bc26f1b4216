// The whole conversion by the real morven.exe, timed from outside against the system's own copy,
// each pair in the same run; built for Windows and run under Wine (or on Windows):
//   bench_wine convert MORVEN.EXE SOURCE ROUNDS   morven.exe converting SOURCE, against one
//                                                 CopyFileW of SOURCE; with the peak working set
//   bench_wine memory MORVEN.EXE SMALL LARGE ROUNDS
//                                                 morven.exe's peak working set on SMALL and LARGE
//   bench_wine drop MORVEN.EXE SOURCE ROUNDS      ten copies of SOURCE dropped at once, against
//                                                 ten runs of one file each
// SOURCE is a modeller's file as bench_cut makes it (the group is lines 5 and 6, CR LF). morven.exe
// runs from a program folder of its own beside SOURCE, with its temporary file there too. Its
// settings file turns the question, the folder and the report off; a program that does not read
// one yet shows the report, which is answered at once, and the time until it appears is printed
// as well.
#include <windows.h>
#include <psapi.h>
#undef Yield  // winbase.h's macros, which would rename the program's own operations
#undef CopyFile
#undef DeleteFile

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/source_check.h"
#include "platform/win32/win32_services.h"

namespace {

using Clock = std::chrono::steady_clock;
using morven::bench::PrintSpread;
using morven::bench::PrintSpreadHeader;
using morven::bench::Ratios;

constexpr unsigned long long kGroupBytes = 5 + 37;  // "999" and the modeller's text, CR LF each

[[noreturn]] void Die(const std::wstring& why) {
  std::fwprintf(stderr, L"bench_wine: %ls (error %lu)\n", why.c_str(), GetLastError());
  std::exit(1);
}

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

unsigned long long SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return ~0ull;
  return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A program folder of its own: morven.exe, and a settings file with the output beside the source
// and the question, the folder and the report off.
struct Installation {
  std::wstring folder;
  std::wstring exe;
  std::wstring temp;
};

Installation Install(const std::wstring& morven, const std::wstring& dataFolder) {
  Installation installation;
  installation.folder = dataFolder + L"\\morven-program";
  installation.temp = dataFolder + L"\\morven-temp";
  CreateDirectoryW(installation.folder.c_str(), nullptr);
  CreateDirectoryW(installation.temp.c_str(), nullptr);
  installation.exe = installation.folder + L"\\morven.exe";
  if (!CopyFileW(morven.c_str(), installation.exe.c_str(), FALSE)) Die(L"cannot install " + morven);
  // Code page 932: "(修正)" is 28 8F 43 90 B3 29.
  std::string settings = "[MORVEN]\r\n2,1,0,0,0,0,\"(\x8F\x43\x90\xB3)\",\"";
  for (wchar_t c : dataFolder) settings += static_cast<char>(c);  // an ASCII folder
  settings += "\"\r\n";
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
  double seconds = 0;        // from the start to the end of the process
  double untilReport = 0;    // from the start to the report box; the whole run when none came
  double peakMiB = 0;        // peak working set
};

struct BoxSearch {
  DWORD process;
  HWND found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<BoxSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (owner == search->process && IsWindowVisible(window) && lstrcmpW(name, L"#32770") == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// Runs the installed morven.exe with paths dropped on it and waits for its end, answering the
// report box if one comes. Its TMP is the installation's temporary folder.
RunFigures RunMorven(const Installation& installation, const std::vector<std::wstring>& paths) {
  std::wstring commandLine = L"\"" + installation.exe + L"\"";
  for (const std::wstring& path : paths) commandLine += L" " + path;
  std::wstring environment;
  for (const wchar_t* entry = GetEnvironmentStringsW(); *entry; entry += wcslen(entry) + 1) {
    if (_wcsnicmp(entry, L"TMP=", 4) != 0 && _wcsnicmp(entry, L"TEMP=", 5) != 0) environment += entry + std::wstring(1, L'\0');
  }
  environment += L"TMP=" + installation.temp + std::wstring(1, L'\0') + std::wstring(1, L'\0');

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const Clock::time_point start = Clock::now();
  if (!CreateProcessW(installation.exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_UNICODE_ENVIRONMENT, environment.data(), installation.folder.c_str(), &startup, &process)) {
    Die(L"cannot start " + installation.exe);
  }
  RunFigures figures;
  bool answered = false;
  // Read while it runs: once it has ended, Wine no longer tells.
  const auto samplePeak = [&] {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (K32GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters)) {
      figures.peakMiB = std::max(figures.peakMiB, static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0));
    }
  };
  while (WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT) {
    samplePeak();
    if (answered) continue;
    BoxSearch search{process.dwProcessId, nullptr};
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    if (search.found) {
      figures.untilReport = Seconds(start);
      PostMessageW(search.found, WM_COMMAND, IDOK, 0);
      answered = true;
    }
  }
  figures.seconds = Seconds(start);
  if (!answered) figures.untilReport = figures.seconds;
  samplePeak();
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (const std::wstring& path : paths) {
    const std::wstring output = OutputOf(path);
    if (SizeOf(output) != SizeOf(path) - kGroupBytes) Die(L"no cut copy of the right size: " + output);
    DeleteFileW(output.c_str());
  }
  return figures;
}

class QuietProgress : public morven::core::ProgressOps {
 public:
  float BarWidth() override { return static_cast<float>(width_); }
  void SetBarWidth(int pixels) override { width_ = pixels; }
  void Yield() override {}

 private:
  int width_ = 0;
};

// The program's two passes and the deletion, in this process, through its own Win32 file
// services: the cut into the temporary file, its copy to the output name, the deletion of the
// temporary file. Each part's seconds.
struct Passes {
  double cut = 0, copy = 0, remove = 0, streamCopy = 0;
};

Passes TimedPasses(const std::wstring& from, const std::wstring& temp, const std::wstring& output) {
  morven::win32::Win32Services services(L"MORVEN-bench");
  QuietProgress progress;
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
    std::unique_ptr<char[]> block(new char[morven::core::kCutBlock]);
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
  const Installation installation = Install(morven, FolderOf(source));
  const std::wstring copy = source + L".copy";
  DeleteFileW(OutputOf(source).c_str());
  RunMorven(installation, {source});  // warms the caches and Wine
  std::vector<double> run, report, copies, peaks, idle, cuts, passCopies, removes, streamCopies;
  for (int round = 0; round < rounds; ++round) {
    const RunFigures figures = RunMorven(installation, {source});
    run.push_back(figures.seconds);
    report.push_back(figures.untilReport);
    peaks.push_back(figures.peakMiB);
    copies.push_back(TimedCopy(source, copy));
    // Started with nothing dropped it ends at once: what starting a program costs here.
    idle.push_back(RunMorven(installation, {}).seconds);
    const Passes passes = TimedPasses(source, installation.temp + L"\\bench.tmp", OutputOf(source));
    cuts.push_back(passes.cut);
    passCopies.push_back(passes.copy);
    removes.push_back(passes.remove);
    streamCopies.push_back(passes.streamCopy);
  }
  std::wprintf(L"\n%ls, %.1f MB\n", source.c_str(), static_cast<double>(SizeOf(source)) / 1e6);
  PrintSpreadHeader("under Wine: the whole conversion by morven.exe against one CopyFileW", run.size());
  PrintSpread("morven.exe, start to end", run, "s");
  PrintSpread("morven.exe, start to the report", report, "s");
  PrintSpread("CopyFileW", copies, "s");
  PrintSpread("morven.exe / CopyFileW", Ratios(run, copies), "x  (goal <= 2.5)");
  PrintSpread("morven.exe peak working set", peaks, "MiB");
  PrintSpread("morven.exe with nothing dropped", idle, "s");
  PrintSpread("in this process: its cut", cuts, "s");
  PrintSpread("in this process: its copy", passCopies, "s");
  PrintSpread("in this process: its deletion", removes, "s");
  PrintSpread("in this process: a plain stream copy", streamCopies, "s");
  PrintSpread("its cut / CopyFileW", Ratios(cuts, copies), "x");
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
  std::vector<double> together, apart;
  for (int round = 0; round < rounds; ++round) {
    together.push_back(RunMorven(installation, paths).seconds);
    double sum = 0;
    for (const std::wstring& path : paths) sum += RunMorven(installation, {path}).seconds;
    apart.push_back(sum);
  }
  PrintSpreadHeader("under Wine: ten files in one drop against ten runs of one file", together.size());
  PrintSpread("one drop of ten", together, "s");
  PrintSpread("ten runs of one", apart, "s");
  PrintSpread("one drop / ten runs", Ratios(together, apart), "x  (goal <= 1.0)");
  for (const std::wstring& path : paths) DeleteFileW(path.c_str());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == L"convert") return Convert(args[1], args[2], _wtoi(args[3].c_str()));
  if (args.size() == 5 && args[0] == L"memory") return Memory(args[1], args[2], args[3], _wtoi(args[4].c_str()));
  if (args.size() == 4 && args[0] == L"drop") return Drop(args[1], args[2], _wtoi(args[3].c_str()));
  std::fprintf(stderr, "usage: see the top of bench/bench_wine.cpp\n");
  return 2;
}
