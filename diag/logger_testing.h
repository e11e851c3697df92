// Test-only hook: while a sink is set, WriteLog hands every line to it in
// place of the library, the console and the mailslot. Null restores.
#pragma once

using LogSinkFn = void (*)(int level, const char* text, void* context);

void SetLogRedirect(LogSinkFn sink, void* context);
