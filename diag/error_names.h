// Symbolic names of Win32 error codes, for the "last error: %s." part of
// failure messages.
#pragma once

#include <string>

// Returns the winerror.h name of `code` ("ERROR_FILE_NOT_FOUND" for 2) when
// the code is one of the program's fixed table of system and Windows Sockets
// errors, otherwise "ERROR_UNMAPPED_#<code>" with the code as a signed
// decimal (an HRESULT such as 0x80070005 prints negative). Never fails, keeps
// no state, safe on any thread.
std::string GetSystemErrorName(int code);
