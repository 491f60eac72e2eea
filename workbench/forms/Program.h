#pragma once
// The program block of the workbench: the single-instance guard, the four windows created in
// order, the message loop, the release of the guard.

/// Runs the workbench with its command line; returns the process exit code.
int RunProgram(int argc, char** argv);
