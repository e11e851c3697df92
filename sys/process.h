// Runs a package program as a child process: starts it, optionally with its
// standard handles on two pipes, waits for it with a time limit and ends it,
// with everything it started, if it is still running when its record is
// closed. Results are Win32 codes; nothing here logs, callers log the codes
// they get.
#pragma once

#include <windows.h>

#include <string>

// One child process and everything the parent holds for it. Every field
// starts at zero; the record owns all its handles and is not reused for a
// second start. Destruction stops the output drain, closes the pipe handles
// that are not null and then calls CloseChildProcess.
struct ChildProcess {
  ChildProcess();
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Parent's end of the output pipe (read end); never inherited.
  HANDLE outputRead;
  // Child's stdout and stderr (write end). Closed in the parent, and null,
  // once the child has started.
  HANDLE outputWrite;
  // Child's stdin (read end). Closed in the parent, and null, once the child
  // has started.
  HANDLE inputRead;
  // Parent's end of the input pipe (write end); never inherited.
  HANDLE inputWrite;
  PROCESS_INFORMATION processInfo;
  // Low 16 bits are the show command of the child's first window (0 hides it).
  int showCommand;
  // Thread that reads and discards the child's output so that the child
  // never blocks on a full pipe; null when there is none.
  HANDLE outputDrain;
  // Job object holding the child and every process it starts; null when the
  // child could not be put in one of its own.
  HANDLE job;
  // Event that stops the drain where Windows cannot cancel a blocked read
  // from another thread (Windows XP); null elsewhere.
  HANDLE outputDrainStop;
};

// Starts `executable` with the command line "\"executable\" arguments" (cut at
// 1023 characters). An `executable` without a folder ("msiexec.exe") is
// Windows's own program: it is taken from the system folder, never searched
// for, and the command line names it with that folder. With `redirect`, the
// child's stdout and stderr go to one pipe, drained and discarded by the
// parent, and its stdin comes from another pipe whose write end stays with the
// parent. (The output pipe is an anonymous one, or on Windows XP a named one of
// this process.) An empty `workingFolder` lets the child start in our current
// folder.
// The child runs in a job object of its own where Windows allows (not when this
// program already runs in a job that takes no nested one, as on Windows 7 and
// earlier); a failure there is no failure of the start. Returns 0, or the Win32
// error of the step that failed; handles created before the failure stay in
// `child` for its destruction.
DWORD LaunchChildProcess(ChildProcess& child, const std::string& executable,
                         const std::string& arguments, bool redirect,
                         const std::string& workingFolder);

// Waits up to `timeoutMs` (INFINITE allowed) for the child to end. Returns its
// exit code; WAIT_TIMEOUT (258) when it is still running; ERROR_INVALID_HANDLE
// (6) when the record has no process; the Win32 error of a failed wait or
// exit-code query.
DWORD WaitChildProcess(ChildProcess& child, DWORD timeoutMs);

// Ends a child that is still running, with exit code 0, together with every
// process of its job (without a job, the child alone); a child that has
// ended leaves what it started alone. Closes the process, thread and job
// handles, zeroes processInfo and stops the output drain. Does nothing for a
// record without a process or drain, so a second call is harmless.
void CloseChildProcess(ChildProcess& child);
