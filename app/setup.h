// The program's entry function and its installation sequence.
#pragma once

// Starts the framework (1 when that fails), hides the console window, ends
// with 1113 or 206 when the program's folder cannot be used (see
// app/folder_checks.h), then either asks for an elevated copy (plain user: 5)
// or runs the installation sequence and returns its result. The result is
// the process exit code.
int SetupMain(int argc, char** argv);

// Hides the program's console window, found by its title. Hides nothing
// when the title cannot be read or is empty.
void HideConsoleWindow();

// Runs the installation steps in order; 0 when all succeeded or were not
// needed, else the first failing step's result (logged here).
int RunInstallationSequence();
