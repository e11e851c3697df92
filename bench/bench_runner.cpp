// Runs command lines many times and reports their times, exit codes, output
// lines and peak memory; the Windows side of scripts/bench.sh.
//   usage: bench_runner.exe [--runs N] [--warmup N] [--memory-runs N]
//                           [--show-output] LABEL COMMAND [LABEL COMMAND ...]
// Each command runs with its standard output and error on a pipe that the
// runner reads (and counts the lines of), and standard input on NUL. Timed
// runs measure CreateProcess to the end of the process with
// QueryPerformanceCounter. Memory runs are separate: Wine's process memory
// counters read zero once a process has ended, so the runner samples them
// every millisecond while the child runs, which would disturb the timing.
// Wine reports the working set's high-water mark (VmHWM) as the peak working
// set, but the current private bytes as the "peak" pagefile usage, so the
// latter's peak is the largest sample. The commands take turns, run by run.
// The second command is the baseline: with two or more commands it prints
// the ratio of every other command's median (and minimum) time to its. Exit code 0 when every run of every
// command ended with 0, otherwise 1; 2 for a usage error.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Options {
  int runs = 20;
  int warmups = 2;
  int memoryRuns = 3;
  bool showOutput = false;
  std::vector<std::pair<std::string, std::string>> commands;  // label, command line
};

struct RunResult {
  bool started = false;
  DWORD startError = 0;
  double milliseconds = 0;
  DWORD exitCode = 0;
  size_t lines = 0;
  std::string output;
  SIZE_T peakWorkingSet = 0;
  SIZE_T peakPrivateBytes = 0;
};

struct OutputReader {
  HANDLE pipe = nullptr;
  bool keepText = false;
  size_t lines = 0;
  std::string text;
};

DWORD WINAPI ReadOutput(void* context) {
  OutputReader& reader = *static_cast<OutputReader*>(context);
  char buffer[4096];
  DWORD bytesRead = 0;
  while (ReadFile(reader.pipe, buffer, sizeof(buffer), &bytesRead, nullptr) && bytesRead > 0) {
    reader.lines += static_cast<size_t>(std::count(buffer, buffer + bytesRead, '\n'));
    if (reader.keepText) reader.text.append(buffer, bytesRead);
  }
  return 0;
}

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 /
         static_cast<double>(frequency.QuadPart);
}

void Sample(HANDLE process, RunResult& result) {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(process, &counters, sizeof(counters))) return;
  result.peakWorkingSet = std::max(result.peakWorkingSet, counters.PeakWorkingSetSize);
  result.peakPrivateBytes = std::max(
      result.peakPrivateBytes, std::max(counters.PagefileUsage, counters.PeakPagefileUsage));
}

// One run of `commandLine`; `sampleMemory` polls the memory counters.
RunResult RunOnce(const std::string& commandLine, bool sampleMemory, bool keepOutput) {
  RunResult result;
  SECURITY_ATTRIBUTES inheritable = {};
  inheritable.nLength = sizeof(inheritable);
  inheritable.bInheritHandle = TRUE;
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
    result.startError = GetLastError();
    return result;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, 0, nullptr);

  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process = {};
  std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back('\0');

  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  const BOOL created = CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process);
  const DWORD createError = GetLastError();
  CloseHandle(writeEnd);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (!created) {
    CloseHandle(readEnd);
    result.startError = createError;
    return result;
  }
  OutputReader reader;
  reader.pipe = readEnd;
  reader.keepText = keepOutput;
  HANDLE readerThread = CreateThread(nullptr, 0, ReadOutput, &reader, 0, nullptr);

  if (sampleMemory) {
    do {
      Sample(process.hProcess, result);
    } while (WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT);
  } else {
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  QueryPerformanceCounter(&end);

  result.started = true;
  result.milliseconds = Milliseconds(start, end);
  GetExitCodeProcess(process.hProcess, &result.exitCode);
  // A grandchild may still hold the pipe; the count is complete when it ends.
  if (readerThread != nullptr && WaitForSingleObject(readerThread, 30000) == WAIT_TIMEOUT) {
    CancelSynchronousIo(readerThread);
    WaitForSingleObject(readerThread, 5000);
  }
  if (readerThread != nullptr) CloseHandle(readerThread);
  CloseHandle(readEnd);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  result.lines = reader.lines;
  result.output = std::move(reader.text);
  return result;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string Bytes(SIZE_T bytes) {
  char text[64];
  std::snprintf(text, sizeof(text), "%llu bytes (%.1f MiB)", static_cast<unsigned long long>(bytes),
                static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

// Everything seen of one command over all its runs.
struct Tally {
  std::vector<double> times;
  std::vector<DWORD> exitCodes;  // each distinct code once
  bool allZero = true;
  bool started = true;
  DWORD startError = 0;
  size_t lines = 0;
  SIZE_T peakWorkingSet = 0;
  SIZE_T peakPrivateBytes = 0;
};

void Record(const RunResult& result, bool first, bool timed, Tally& tally) {
  if (!result.started) {
    tally.started = false;
    tally.startError = result.startError;
    tally.allZero = false;
    return;
  }
  if (result.exitCode != 0) tally.allZero = false;
  if (std::find(tally.exitCodes.begin(), tally.exitCodes.end(), result.exitCode) ==
      tally.exitCodes.end()) {
    tally.exitCodes.push_back(result.exitCode);
  }
  if (first) tally.lines = result.lines;
  if (timed) tally.times.push_back(result.milliseconds);
  tally.peakWorkingSet = std::max(tally.peakWorkingSet, result.peakWorkingSet);
  tally.peakPrivateBytes = std::max(tally.peakPrivateBytes, result.peakPrivateBytes);
}

// The commands take turns run by run, so that a change in the machine's load
// falls on all of them alike rather than on whichever ran at the time.
std::vector<Tally> MeasureAll(const Options& options) {
  std::vector<Tally> tallies(options.commands.size());
  const int total = options.warmups + options.runs + options.memoryRuns;
  for (int run = 0; run < total; ++run) {
    const bool timed = run >= options.warmups && run < options.warmups + options.runs;
    const bool memory = run >= options.warmups + options.runs;
    const bool show = options.showOutput && run == 0;
    for (size_t i = 0; i < options.commands.size(); ++i) {
      if (!tallies[i].started) continue;
      const RunResult result = RunOnce(options.commands[i].second, memory, show);
      if (show) {
        std::printf("--- output of %s ---\n%s--- end of output ---\n",
                    options.commands[i].first.c_str(), result.output.c_str());
      }
      Record(result, run == 0, timed, tallies[i]);
    }
  }
  return tallies;
}

void PrintTally(const std::string& label, const std::string& commandLine, const Tally& tally,
                const Options& options) {
  std::printf("%s\n  command: %s\n", label.c_str(), commandLine.c_str());
  if (!tally.started) {
    std::printf("  cannot be started: error %lu\n", tally.startError);
    return;
  }
  std::printf("  exit code:");
  for (DWORD code : tally.exitCodes) std::printf(" %lu (0x%08lX)", code, code);
  std::printf(tally.allZero ? " in every run\n" : "  <-- not 0\n");
  std::printf("  output lines: %zu\n", tally.lines);
  if (!tally.times.empty()) {
    std::printf("  time over %zu runs (after %d warm-up): median %.2f ms, min %.2f ms, max %.2f ms\n",
                tally.times.size(), options.warmups, Median(tally.times),
                *std::min_element(tally.times.begin(), tally.times.end()),
                *std::max_element(tally.times.begin(), tally.times.end()));
  }
  if (options.memoryRuns > 0) {
    std::printf("  peak working set: %s\n  peak private bytes: %s  (largest of %d sampled runs)\n",
                Bytes(tally.peakWorkingSet).c_str(), Bytes(tally.peakPrivateBytes).c_str(),
                options.memoryRuns);
  }
}

bool ParseCount(const char* text, int* value) {
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed < 0 || parsed > 100000) return false;
  *value = static_cast<int>(parsed);
  return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    const std::string name = argv[i];
    if (name == "--show-output") {
      options->showOutput = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    int* target = name == "--runs"          ? &options->runs
                  : name == "--warmup"      ? &options->warmups
                  : name == "--memory-runs" ? &options->memoryRuns
                                            : nullptr;
    if (target == nullptr || !ParseCount(argv[++i], target)) return false;
  }
  for (; i + 1 < argc; i += 2) options->commands.emplace_back(argv[i], argv[i + 1]);
  return i == argc && !options->commands.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::printf("usage: bench_runner.exe [--runs N] [--warmup N] [--memory-runs N] "
                "[--show-output] LABEL COMMAND [LABEL COMMAND ...]\n");
    return 2;
  }
  const std::vector<Tally> tallies = MeasureAll(options);
  bool allZero = true;
  for (size_t i = 0; i < tallies.size(); ++i) {
    PrintTally(options.commands[i].first, options.commands[i].second, tallies[i], options);
    allZero = allZero && tallies[i].allZero;
  }
  for (size_t i = 0; tallies.size() >= 2 && i < tallies.size(); ++i) {
    const auto& measured = tallies[i].times;
    const auto& baseline = tallies[1].times;
    if (i == 1 || measured.empty() || baseline.empty()) continue;
    std::printf("ratio %s / %s: %.2f (medians), %.2f (minimums)\n",
                options.commands[i].first.c_str(), options.commands[1].first.c_str(),
                Median(measured) / Median(baseline),
                *std::min_element(measured.begin(), measured.end()) /
                    *std::min_element(baseline.begin(), baseline.end()));
  }
  return allZero ? 0 : 1;
}
