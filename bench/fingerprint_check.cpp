// What the package check costs: OpenFingerprintedFile, the function that
// setup.exe calls before it runs a package or loads the logging library, on
// one file beside this program, against one plain pass of reads over the
// same file (the same 1 MiB reads, nothing else), the floor of any check that
// reads the whole file. scripts/bench.sh writes the file's fingerprint into
// this program first, as the deployment script does for setup.exe.
//   usage: fingerprint_check.exe [--runs N] FILE
// FILE lies in this program's folder. The two take turns, run by run, after
// one untimed pass of each (the file is then in the page cache, so the times
// are the check's own work, not the disk's). Prints the median and minimum
// times, both also per 100 MB, and the bytes each pass read (the process's
// read counter, where the system keeps one: Wine does not). Exit code 0 when every check passed,
// 1 otherwise, 2 for a usage error.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sys/fingerprints.h"
#include "sys/handles.h"

namespace {

constexpr DWORD kReadSize = 1024 * 1024;

double Now() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// This thread's processor time (user and kernel), in seconds: on a busy
// machine a steadier measure than the elapsed time.
double CpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  const auto ticks = [](const FILETIME& t) {
    return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };
  return (ticks(kernel) + ticks(user)) / 1e7;
}

ULONGLONG BytesRead() {
  IO_COUNTERS counters = {};
  return GetProcessIoCounters(GetCurrentProcess(), &counters) ? counters.ReadTransferCount : 0;
}

struct Pass {
  double seconds = 0;
  double cpuSeconds = 0;
  ULONGLONG bytesRead = 0;
  bool ok = false;
};

Pass Check(const std::string& path) {
  Pass pass;
  const ULONGLONG before = BytesRead();
  const double cpuStart = CpuSeconds();
  const double start = Now();
  UniqueFileHandle file;
  pass.ok = OpenFingerprintedFile(path, file) == ERROR_SUCCESS;
  file.Close();
  pass.seconds = Now() - start;
  pass.cpuSeconds = CpuSeconds() - cpuStart;
  pass.bytesRead = BytesRead() - before;
  return pass;
}

Pass PlainRead(const std::string& path, BYTE* buffer) {
  Pass pass;
  const ULONGLONG before = BytesRead();
  const double cpuStart = CpuSeconds();
  const double start = Now();
  UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  DWORD got = 0;
  pass.ok = file.IsValid();
  while (pass.ok && ReadFile(file.Get(), buffer, kReadSize, &got, nullptr) && got > 0) {
  }
  file.Close();
  pass.seconds = Now() - start;
  pass.cpuSeconds = CpuSeconds() - cpuStart;
  pass.bytesRead = BytesRead() - before;
  return pass;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Times {
  std::vector<double> seconds, cpuSeconds;
  ULONGLONG bytesRead = 0;
  void Add(const Pass& pass) {
    seconds.push_back(pass.seconds);
    cpuSeconds.push_back(pass.cpuSeconds);
    bytesRead = pass.bytesRead;
  }
};

void Report(const char* label, const Times& times, double size) {
  const double per100MB = 1e8 / size;
  const double median = Median(times.seconds);
  const double minimum = *std::min_element(times.seconds.begin(), times.seconds.end());
  const ULONGLONG bytesRead = times.bytesRead;
  std::printf("%s\n  elapsed median %.1f ms (min %.1f ms), per 100 MB %.1f ms, %.0f MB/s;"
              " processor time median per 100 MB %.1f ms; read ",
              label, median * 1000, minimum * 1000, median * per100MB * 1000, size / median / 1e6,
              Median(times.cpuSeconds) * per100MB * 1000);
  // Wine keeps no read counter: it reports 0.
  if (bytesRead == 0) {
    std::printf("(no counter)\n");
  } else {
    std::printf("%llu bytes\n", bytesRead);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
    if (i + 1 >= argc) return 2;
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    else return 2;
  }
  if (i + 1 != argc || runs < 1) {
    std::fprintf(stderr, "usage: fingerprint_check.exe [--runs N] FILE\n");
    return 2;
  }
  char folder[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, folder, MAX_PATH);
  *std::strrchr(folder, '\\') = '\0';
  const std::string path = std::string(folder) + "\\" + argv[i];

  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    std::fprintf(stderr, "%s: error %lu\n", path.c_str(), GetLastError());
    return 2;
  }
  const double size =
      static_cast<double>((static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  std::unique_ptr<BYTE[]> buffer(new BYTE[kReadSize]);

  bool ok = HasPackageFingerprints() && Check(path).ok && PlainRead(path, buffer.get()).ok;
  Times checks, reads;
  for (int run = 0; run < runs && ok; ++run) {
    const Pass check = Check(path);
    const Pass read = PlainRead(path, buffer.get());
    ok = check.ok && read.ok;
    checks.Add(check);
    reads.Add(read);
  }
  if (!ok) {
    std::fprintf(stderr, "%s: the check did not pass (fingerprint not written in?)\n",
                 path.c_str());
    return 1;
  }
  std::printf("%s: %.0f bytes, %d runs each\n", argv[i], size, runs);
  Report("check (open, SHA-256 in one pass, compare):", checks, size);
  Report("plain read of the same file (the floor):", reads, size);
  std::printf("check minus plain read: %.1f ms elapsed, %.1f ms processor time per 100 MB\n",
              (Median(checks.seconds) - Median(reads.seconds)) * 1e8 / size * 1000,
              (Median(checks.cpuSeconds) - Median(reads.cpuSeconds)) * 1e8 / size * 1000);
  return 0;
}
