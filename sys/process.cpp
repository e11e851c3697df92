#include "sys/process.h"

#include <memory>
#include <new>

#include "sys/seams.h"
#include "sys/later_windows.h"
#include "sys/text.h"

// Output drain. Nobody in the program reads the child's output, and a pipe
// holds only a few kilobytes (4096 bytes under Wine): a child that writes
// more would block until its time limit. So once the child runs, the parent
// closes its copies of the child's ends (outputWrite, inputRead) and a small
// thread reads outputRead and throws the bytes away. The thread ends by
// itself when the last write end closes. A grandchild that inherited the
// write end (msiexec's helpers, say) keeps the pipe open after the child is
// gone, so closing the record must stop a read that may never complete:
// - Where Windows can cancel another thread's I/O (Vista and later), the
//   output pipe is an anonymous one and the blocked read is cancelled with
//   CancelSynchronousIo, repeated because a cancel that lands between two
//   reads is lost.
// - Windows XP cannot, so there the output pipe is a named pipe of our own
//   whose read end the thread reads with overlapped reads: it waits for its
//   read or for the stop event, and then cancels its own read (CancelIo).
// Should the thread still not stop, it is left behind with its pipe handle
// rather than having the handle closed under its read; the record never
// waits without a bound.

#ifndef _WIN64
static_assert(sizeof(SECURITY_ATTRIBUTES) == 12, "SECURITY_ATTRIBUTES layout");
static_assert(sizeof(STARTUPINFOA) == 68, "STARTUPINFOA layout");
#endif

namespace {

constexpr int kDrainStopAttempts = 100;
constexpr DWORD kDrainStopPollMs = 20;
constexpr SIZE_T kDrainStackSize = 64 * 1024;
constexpr DWORD kPipeBufferSize = 4096;

void CloseHandleIfAny(HANDLE& handle) {
  if (handle == nullptr) return;
  CloseHandle(handle);
  handle = nullptr;
}

// Handed to an overlapped drain, which frees it; the thread owns readDone.
struct OverlappedDrain {
  HANDLE pipe;
  HANDLE stop;
  HANDLE readDone;
};

DWORD WINAPI DrainOutput(void* pipe) {
  char buffer[kPipeBufferSize];
  DWORD bytesRead = 0;
  while (ReadFile(static_cast<HANDLE>(pipe), buffer, sizeof(buffer), &bytesRead, nullptr)) {
  }
  return 0;
}

DWORD WINAPI DrainOutputOverlapped(void* parameter) {
  const OverlappedDrain drain = *static_cast<OverlappedDrain*>(parameter);
  delete static_cast<OverlappedDrain*>(parameter);
  char buffer[kPipeBufferSize];
  for (;;) {
    OVERLAPPED read = {};
    read.hEvent = drain.readDone;
    DWORD bytesRead = 0;
    if (!ReadFile(drain.pipe, buffer, sizeof(buffer), nullptr, &read) &&
        GetLastError() != ERROR_IO_PENDING) {
      break;  // every write end is closed
    }
    const HANDLE events[] = {drain.readDone, drain.stop};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
      CancelIo(drain.pipe);
      GetOverlappedResult(drain.pipe, &read, &bytesRead, TRUE);  // the buffer is in use until then
      break;
    }
    if (!GetOverlappedResult(drain.pipe, &read, &bytesRead, FALSE)) break;
  }
  CloseHandle(drain.readDone);
  return 0;
}

DWORD StartOutputDrain(ChildProcess& child) {
  if (child.outputDrainStop == nullptr) {
    child.outputDrain = CreateThread(nullptr, kDrainStackSize, DrainOutput, child.outputRead,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    return child.outputDrain != nullptr ? ERROR_SUCCESS : GetLastError();
  }
  const HANDLE readDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (readDone == nullptr) return GetLastError();
  OverlappedDrain* drain =
      new (std::nothrow) OverlappedDrain{child.outputRead, child.outputDrainStop, readDone};
  if (drain == nullptr) {
    CloseHandle(readDone);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  child.outputDrain = CreateThread(nullptr, kDrainStackSize, DrainOutputOverlapped, drain,
                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (child.outputDrain != nullptr) return ERROR_SUCCESS;
  const DWORD error = GetLastError();
  delete drain;
  CloseHandle(readDone);
  return error;
}

void StopOutputDrain(ChildProcess& child) {
  if (child.outputDrain == nullptr) return;
  const bool cancellable = child.outputDrainStop == nullptr;
  if (!cancellable) SetEvent(child.outputDrainStop);
  bool stopped = WaitForSingleObject(child.outputDrain, 0) == WAIT_OBJECT_0;
  for (int attempt = 0; !stopped && attempt < kDrainStopAttempts; ++attempt) {
    if (cancellable) CancelSynchronousIoOrLeaveRunning(child.outputDrain);
    stopped = WaitForSingleObject(child.outputDrain, kDrainStopPollMs) == WAIT_OBJECT_0;
  }
  if (!stopped) {  // still in use by the abandoned thread
    child.outputRead = nullptr;
    child.outputDrainStop = nullptr;
  }
  CloseHandleIfAny(child.outputDrain);
  CloseHandleIfAny(child.outputDrainStop);
}

// Windows XP's output pipe: a named pipe whose read end takes overlapped
// reads, and the event that stops the drain. One instance only, so that no
// other process's pipe of that name is ever used.
DWORD CreateStoppableOutputPipe(ChildProcess& child, SECURITY_ATTRIBUTES* inheritable) {
  static LONG pipeCount = 0;
  char name[64];
  wsprintfA(name, "\\\\.\\pipe\\setup-output-%lu-%ld", GetCurrentProcessId(),
            InterlockedIncrement(&pipeCount));
  const HANDLE readEnd = CreateNamedPipeA(
      name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, kPipeBufferSize, kPipeBufferSize, 0,
      nullptr);
  if (readEnd == INVALID_HANDLE_VALUE) return GetLastError();
  child.outputRead = readEnd;
  // The access of an anonymous pipe's write end.
  const HANDLE writeEnd = CreateFileA(name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, inheritable,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (writeEnd == INVALID_HANDLE_VALUE) return GetLastError();
  child.outputWrite = writeEnd;
  child.outputDrainStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return child.outputDrainStop != nullptr ? ERROR_SUCCESS : GetLastError();
}

// The parent's ends must not reach the child (handle inheritance is on): a
// child holding the input pipe's write end would never see its input end.
DWORD CreateRedirectionPipes(ChildProcess& child) {
  SECURITY_ATTRIBUTES attributes = {};
  attributes.nLength = sizeof(attributes);
  attributes.lpSecurityDescriptor = nullptr;
  attributes.bInheritHandle = TRUE;
  if (CanCancelSynchronousIo()) {
    if (!CreatePipe(&child.outputRead, &child.outputWrite, &attributes, 0)) return GetLastError();
  } else {
    const DWORD error = CreateStoppableOutputPipe(child, &attributes);
    if (error != ERROR_SUCCESS) return error;
  }
  if (!SetHandleInformation(child.outputRead, HANDLE_FLAG_INHERIT, 0)) return GetLastError();
  if (!CreatePipe(&child.inputRead, &child.inputWrite, &attributes, 0)) return GetLastError();
  if (!SetHandleInformation(child.inputWrite, HANDLE_FLAG_INHERIT, 0)) return GetLastError();
  return ERROR_SUCCESS;
}

// A program named without a folder is one of Windows's own ("msiexec.exe").
// Left to the search, it would be taken from setup.exe's folder first, and
// whoever can write there would choose what runs elevated. So it is taken
// from the system folder; a 32-bit program on 64-bit Windows gets the 32-bit
// one there, as the search would have given it.
DWORD ResolveProgram(const std::string& executable, std::string& program) {
  if (executable.find_first_of("\\/:") != std::string::npos) {
    program = executable;
    return ERROR_SUCCESS;
  }
  char folder[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
  if (length == 0) return GetLastError();
  if (length >= MAX_PATH) return ERROR_INSUFFICIENT_BUFFER;
  program = std::string(folder, length) + "\\" + executable;
  return ERROR_SUCCESS;
}

// A package that outruns its time limit is ended together with whatever it
// started (a bootstrapper's msiexec, say), which would otherwise keep running
// and make the next package fail with "another installation is in progress".
// So each child starts suspended and runs in a job of its own. Where this
// program already runs in a job that takes no nested one (Windows 7 and
// earlier), the child stays outside any job of ours and only the child
// itself is ended at the limit. A process that asks to break away from the
// job may do so, as it could before.
void PutInOwnJob(ChildProcess& child) {
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (job == nullptr) return;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                               sizeof(limits)) ||
      !SeamAssignProcessToJobObject(job, child.processInfo.hProcess)) {
    CloseHandle(job);
    return;
  }
  child.job = job;
}

DWORD CreateChildProcess(ChildProcess& child, bool redirect, const std::string& executable,
                         const std::string& arguments, const std::string& workingFolder) {
  child.processInfo = PROCESS_INFORMATION{};
  std::string program;
  const DWORD resolved = ResolveProgram(executable, program);
  if (resolved != ERROR_SUCCESS) return resolved;
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW | (redirect ? STARTF_USESTDHANDLES : 0);
  startup.wShowWindow = static_cast<WORD>(child.showCommand & 0xFFFF);
  startup.hStdInput = child.inputRead;
  startup.hStdOutput = child.outputWrite;
  startup.hStdError = child.outputWrite;

  // CreateProcessA may write into its command line.
  std::unique_ptr<char[]> commandLine(
      DuplicateString(FormatString("\"%s\" %s", program.c_str(), arguments.c_str())));
  if (!commandLine) return ERROR_NOT_ENOUGH_MEMORY;
  if (!CreateProcessA(nullptr, commandLine.get(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                      nullptr, workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup,
                      &child.processInfo)) {
    return GetLastError();
  }
  PutInOwnJob(child);
  // A child that cannot be resumed is ended when its record is closed.
  if (ResumeThread(child.processInfo.hThread) == static_cast<DWORD>(-1)) return GetLastError();
  return ERROR_SUCCESS;
}

}  // namespace

ChildProcess::ChildProcess()
    : outputRead(nullptr),
      outputWrite(nullptr),
      inputRead(nullptr),
      inputWrite(nullptr),
      processInfo(),
      showCommand(0),
      outputDrain(nullptr),
      job(nullptr),
      outputDrainStop(nullptr) {}

ChildProcess::~ChildProcess() {
  StopOutputDrain(*this);
  CloseHandleIfAny(outputDrainStop);  // a start that failed has no drain to stop
  CloseHandleIfAny(outputRead);
  CloseHandleIfAny(outputWrite);
  CloseHandleIfAny(inputRead);
  CloseHandleIfAny(inputWrite);
  CloseChildProcess(*this);
}

DWORD LaunchChildProcess(ChildProcess& child, const std::string& executable,
                         const std::string& arguments, bool redirect,
                         const std::string& workingFolder) {
  if (redirect) {
    const DWORD error = CreateRedirectionPipes(child);
    if (error != ERROR_SUCCESS) return error;
  }
  const DWORD error = CreateChildProcess(child, redirect, executable, arguments, workingFolder);
  if (error != ERROR_SUCCESS || !redirect) return error;
  // The child holds its own copies now; ours would keep the output pipe from
  // ever reaching its end and would leak into later children.
  CloseHandleIfAny(child.outputWrite);
  CloseHandleIfAny(child.inputRead);
  return StartOutputDrain(child);
}

DWORD WaitChildProcess(ChildProcess& child, DWORD timeoutMs) {
  if (child.processInfo.hProcess == nullptr) return ERROR_INVALID_HANDLE;
  const DWORD wait = WaitForSingleObject(child.processInfo.hProcess, timeoutMs);
  if (wait == WAIT_FAILED) return GetLastError();
  if (wait != WAIT_OBJECT_0) return wait;
  DWORD exitCode = 0;
  if (!GetExitCodeProcess(child.processInfo.hProcess, &exitCode)) return GetLastError();
  return exitCode;
}

void CloseChildProcess(ChildProcess& child) {
  if (child.processInfo.hProcess != nullptr) {
    DWORD exitCode = 0;
    if (GetExitCodeProcess(child.processInfo.hProcess, &exitCode) && exitCode == STILL_ACTIVE &&
        (child.job == nullptr || !TerminateJobObject(child.job, 0))) {
      TerminateProcess(child.processInfo.hProcess, 0);
    }
    CloseHandle(child.processInfo.hProcess);
    CloseHandleIfAny(child.processInfo.hThread);
    child.processInfo = PROCESS_INFORMATION{};
  }
  CloseHandleIfAny(child.job);  // what runs in it goes on running
  StopOutputDrain(child);
}
