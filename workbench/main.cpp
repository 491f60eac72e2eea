// The workbench program: the program block over the forms library.
#include "core/spawn.h"
#include "forms/Program.h"

int main(int argc, char** argv) {
  mrv::OpenClosedStandardDescriptors();
  return RunProgram(argc, argv);
}
