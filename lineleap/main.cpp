// lineleap: opens an editor at the file and line that one line of build output names.
#include <cstdio>

#include "core/spawn.h"
#include "lineleap/tool.h"

int main(int argc, char** argv) {
  mrv::OpenClosedStandardDescriptors();
  return mrv::lineleap::RunLineleap(argc, argv, stdout);
}
