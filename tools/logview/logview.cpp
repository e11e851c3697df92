// logview: shows the lines that a running setup sends to the debug mailslot.
// It creates the mailslot, prints each message with the time it arrived and
// optionally appends it to a file. Ends on Ctrl+C, after a given process has
// ended, or after a given silence. Exit code: 0, 87 for a bad command line,
// otherwise the Win32 error that stopped it (183: another viewer is running).
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sys/handles.h"

namespace {

const char kMailslotName[] = "\\\\.\\mailslot\\QRVD_DEBUG";
const DWORD kPollMs = 20;

const char kUsage[] =
    "Usage: logview [--file PATH] [--until-pid PID] [--idle-exit MS]\r\n"
    "Shows the messages of the debug mailslot \\\\.\\mailslot\\QRVD_DEBUG as they\r\n"
    "arrive, one line each, with the local time of arrival. Ends on Ctrl+C.\r\n"
    "  --file PATH      also append each line to PATH\r\n"
    "  --until-pid PID  end once process PID has ended and its lines are shown\r\n"
    "  --idle-exit MS   end after MS milliseconds without a message\r\n"
    "  --help           show this text\r\n";

volatile LONG g_stopRequested = 0;

struct Options {
  bool help = false;
  std::string filePath;
  DWORD untilPid = 0;
  DWORD idleExitMs = 0;  // 0: no idle limit
};

bool ParseNumber(const char* text, DWORD* value) {
  char* end = nullptr;
  const unsigned long number = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0') return false;
  *value = static_cast<DWORD>(number);
  return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      options->help = true;
    } else if (arg == "--file" && hasValue) {
      options->filePath = argv[++i];
    } else if (arg == "--until-pid" && hasValue) {
      if (!ParseNumber(argv[++i], &options->untilPid) || options->untilPid == 0) return false;
    } else if (arg == "--idle-exit" && hasValue) {
      if (!ParseNumber(argv[++i], &options->idleExitMs) || options->idleExitMs == 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

BOOL WINAPI OnConsoleControl(DWORD) {
  InterlockedExchange(&g_stopRequested, 1);
  return TRUE;
}

int Fail(const char* what, DWORD error) {
  std::fprintf(stderr, "logview: %s failed, error %lu.\n", what,
               static_cast<unsigned long>(error));
  return static_cast<int>(error);
}

std::string TimestampedLine(const std::string& message) {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  char stamp[32] = {};
  std::snprintf(stamp, sizeof(stamp), "%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.wYear,
                now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                now.wMilliseconds);
  return stamp + message + "\r\n";
}

// Reads the next waiting message; false when none is waiting.
bool ReadNextMessage(HANDLE mailslot, std::string* message) {
  DWORD nextSize = 0;
  if (!GetMailslotInfo(mailslot, nullptr, &nextSize, nullptr, nullptr) ||
      nextSize == MAILSLOT_NO_MESSAGE) {
    return false;
  }
  message->assign(nextSize + 1, '\0');  // an empty message still needs a buffer
  DWORD read = 0;
  if (!ReadFile(mailslot, &(*message)[0], nextSize, &read, nullptr)) {
    return false;
  }
  message->resize(read);
  return true;
}

void Show(const std::string& line, HANDLE file) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
}

bool ProcessHasEnded(HANDLE process) {
  return process != nullptr && WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return ERROR_INVALID_PARAMETER;
  }
  _setmode(_fileno(stdout), _O_BINARY);  // the lines carry their own "\r\n"
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }

  UniqueFileHandle file;
  if (!options.filePath.empty()) {
    file.Reset(CreateFileA(options.filePath.c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return Fail("opening the output file", GetLastError());
  }
  UniqueHandleNull watched;
  if (options.untilPid != 0) {
    watched.Reset(OpenProcess(SYNCHRONIZE, FALSE, options.untilPid));
    if (!watched.IsValid()) return Fail("opening the process to wait for", GetLastError());
  }
  UniqueFileHandle mailslot(CreateMailslotA(kMailslotName, 0, 0, nullptr));
  if (!mailslot.IsValid()) return Fail("creating the mailslot", GetLastError());
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);

  // Unsigned 32-bit differences stay right across the tick count's wrap after
  // 49.7 days (GetTickCount64 does not exist on Windows XP).
  DWORD lastMessage = GetTickCount();
  for (;;) {
    // Decided before draining, so that a process's last lines are still shown.
    const bool ending = g_stopRequested != 0 || ProcessHasEnded(watched.Get()) ||
                        (options.idleExitMs != 0 &&
                         GetTickCount() - lastMessage >= options.idleExitMs);
    std::string message;
    while (ReadNextMessage(mailslot.Get(), &message)) {
      Show(TimestampedLine(message), file.Get());
      lastMessage = GetTickCount();
    }
    if (ending) break;
    Sleep(kPollMs);
  }
  return 0;
}
