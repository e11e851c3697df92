// The logging library's engine: appends each line to the log file and
// forwards its text to the debug mailslot. Nothing here ever fails towards
// the caller: a line that cannot be written to the file is dropped from it,
// and a mailslot without a reader gets nothing.
#pragma once

#include <windows.h>

#include <string>

#include "logging/guarded_log_file.h"
#include "sys/handles.h"

// The debug mailslot that a viewer creates and every line is forwarded to.
extern const char kDebugMailslotName[];

// Where an administrator finds the log of the running program:
// "<common application data>\Tallyx\Logs\<executable base name>.log", e.g.
// "C:\ProgramData\Tallyx\Logs\setup.log". Base and file name are empty when
// the folder or the executable's name cannot be determined.
LogLocation DefaultLogLocation();

class CLogWriter {
 public:
  // Writes to the file of `location` (no file output when its path is
  // empty), opened through OpenGuardedLogFile, and forwards to the mailslot
  // `mailslotName`. Touches neither until the first line.
  CLogWriter(LogLocation location, std::string mailslotName);
  ~CLogWriter();
  CLogWriter(const CLogWriter&) = delete;
  CLogWriter& operator=(const CLogWriter&) = delete;

  // Appends one formatted line (the run's header first, once per writer) and
  // sends `text` unchanged as one mailslot message. When the guard refuses
  // the file, the line that says why goes to the mailslot before the text,
  // once per writer. Serialised across threads; returns quickly whatever
  // fails. A null text does nothing.
  void Write(DWORD threadId, int level, const char* text);

 private:
  // One open-append-close per call, so that other runs of the program (an
  // elevated copy) and readers of the file share it. False when the file
  // could not be opened or written, or was refused.
  bool AppendToFile(const std::string& bytes);
  void ForwardToMailslot(const char* text);

  const LogLocation location_;
  const std::string mailslotName_;
  bool headerWritten_;
  bool refusalSent_;
  UniqueFileHandle mailslot_;
  CRITICAL_SECTION lock_;
};
