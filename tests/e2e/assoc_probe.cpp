// The association service of the settings dialog, from the command line, over the XDG folders
// of the environment: assoc_probe set PROGRAM | clear | status. Set and clear send the change
// notice; status prints the command (empty when not associated).
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/file_association.h"

int main(int argc, char** argv) {
  auto assoc = mrv::MakeXdgFileAssociation(mrv::XdgFolders::FromEnvironment());
  try {
    if (argc == 3 && std::strcmp(argv[1], "set") == 0) {
      assoc->Set(argv[2]);
      assoc->NotifyChange();
    } else if (argc == 2 && std::strcmp(argv[1], "clear") == 0) {
      assoc->Clear();
      assoc->NotifyChange();
    } else if (argc == 2 && std::strcmp(argv[1], "status") == 0) {
      std::printf("%s\n", assoc->AssociatedCommand().c_str());
    } else {
      std::fprintf(stderr, "usage: assoc_probe set PROGRAM | clear | status\n");
      return 2;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
