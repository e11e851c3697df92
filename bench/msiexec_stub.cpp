// Stands in for the Windows Installer in the benchmark. setup.exe starts
// "msiexec.exe" from the Windows system folder, so scripts/bench.sh puts
// this copy there in its throw-away prefix. It appends its command line to
// "<its own path>.calls", the proof that it ran rather than Wine's msiexec,
// and exits with 0.
#include <windows.h>

extern "C" void StubMain() {
  static const char kSuffix[] = ".calls";
  char path[MAX_PATH + sizeof(kSuffix)];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    lstrcpyA(path + length, kSuffix);
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      const char* commandLine = GetCommandLineA();
      DWORD written = 0;
      WriteFile(file, commandLine, static_cast<DWORD>(lstrlenA(commandLine)), &written, nullptr);
      WriteFile(file, "\r\n", 2, &written, nullptr);
      CloseHandle(file);
    }
  }
  ExitProcess(0);
}
