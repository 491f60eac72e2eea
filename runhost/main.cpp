// runhost: runs one command and relays its output (see runhost/driver.h).
#include "core/spawn.h"
#include "runhost/driver.h"

int main(int argc, char** argv) {
  mrv::OpenClosedStandardDescriptors();
  return mrv::RunDriver(argc, argv);
}
