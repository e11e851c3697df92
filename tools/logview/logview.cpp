// logview: shows the lines that a running setup sends to the debug mailslot.
// It creates the mailslot, prints each message with the time it arrived and
// optionally appends it to a file (UTF-8 or ANSI messages, shown alike).
// Ends on Ctrl+C, after a given process has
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

std::wstring Widen(const std::string& text, UINT codePage, DWORD flags) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, flags, text.data(), size, &wide[0], length);
  return wide;
}

// setup.exe sends UTF-8 where Windows runs it with UTF-8 as its code page
// (10 version 1903 and later); older Windows and other senders send their
// ANSI code page. Valid UTF-8 is read as UTF-8, anything else as ANSI.
std::wstring DecodeMessage(const std::string& message) {
  const std::wstring utf8 = Widen(message, CP_UTF8, MB_ERR_INVALID_CHARS);
  return !utf8.empty() || message.empty() ? utf8 : Widen(message, CP_ACP, 0);
}

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, &bytes[0], length, nullptr, nullptr);
  return bytes;
}

std::wstring TimestampedLine(const std::string& message) {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  char stamp[32] = {};
  std::snprintf(stamp, sizeof(stamp), "%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.wYear,
                now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  return Widen(stamp, CP_ACP, 0) + DecodeMessage(message) + L"\r\n";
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

// A console shows the line in its own characters, whatever its code page;
// redirected output and the file get UTF-8, one encoding for every sender.
void Show(const std::wstring& line, HANDLE file) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0, written = 0;
  const std::string utf8 = ToUtf8(line);
  if (GetConsoleMode(output, &mode)) {
    WriteConsoleW(output, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  } else {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
  }
  if (file != INVALID_HANDLE_VALUE) {
    WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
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
