// Test-only switch for sys/later_windows.h.
#pragma once

// While `hidden` is true, every lookup of a later Windows function fails, so
// that tests run the fallbacks that Windows XP takes.
void HideLaterWindowsFunctions(bool hidden);
