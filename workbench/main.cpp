// The workbench program: the program block over the forms library.
#include "forms/Program.h"

int main(int argc, char** argv) { return RunProgram(argc, argv); }
