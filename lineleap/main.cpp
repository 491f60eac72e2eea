// lineleap: opens an editor at the file and line that one line of build output names.
#include <cstdio>

#include "lineleap/tool.h"

int main(int argc, char** argv) { return mrv::lineleap::RunLineleap(argc, argv, stdout); }
