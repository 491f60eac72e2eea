/*
 * Checks the argument count, settles editor and template, each from argument, environment or
 * default, and hands them with the build line to startEditorAt.
 */
#include "lineleap/tool.h"

#include <cstdlib>

#include "lineleap/editor_start.h"

namespace mrv::lineleap {

std::string ChooseSetting(const char* argument, const char* env_name, const char* fallback) {
  if (argument) return argument;
  if (const char* value = std::getenv(env_name)) return value;
  return fallback;
}

int RunLineleap(int argc, const char* const* argv, std::FILE* out) {
  if (argc < 2 || argc > 4) {
    std::fprintf(out, "%s\n", kVersionLine);
    std::fputs(kUsageText, out);
    std::fflush(out);
    return 1;
  }
  std::string editor = ChooseSetting(argc > 2 ? argv[2] : nullptr, "EDITOR", kDefaultEditor);
  std::string tmpl = ChooseSetting(argc > 3 ? argv[3] : nullptr, "EDITOR_TAGOPT", kDefaultTemplate);
  // Any failure becomes 2, because 1 already means a wrong number of arguments.
  return startEditorAt(argv[1], editor, tmpl) == 0 ? 0 : 2;
}

}  // namespace mrv::lineleap
