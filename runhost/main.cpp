// runhost: runs one command and relays its output (see runhost/driver.h).
#include "runhost/driver.h"

int main(int argc, char** argv) { return mrv::RunDriver(argc, argv); }
