// The program's entry function and its installation sequence.
#pragma once

// Starts the framework (1 when that fails), hides the console window, ends
// with 1113 or 206 when the program's folder cannot be used (see
// app/folder_checks.h), then either asks for an elevated copy (plain user: 5),
// or ends at once with ERROR_INSTALL_ALREADY_RUNNING (1618, logged here) while
// another run holds the run lock, or runs the installation sequence under that
// lock and returns its result. The result is the process exit code.
int SetupMain(int argc, char** argv);

// Hides the program's console window when no other process shares that
// console; a shared one (a cmd window we were started from) stays visible.
// Without a console window nothing happens.
void HideConsoleWindow();

// Runs the installation steps in order; 0 when all succeeded or were not
// needed, else the first failing step's result (logged here).
int RunInstallationSequence();
