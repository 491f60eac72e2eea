/*
 * Builds and takes apart command lines in which only the double quote, the blank and the tab are
 * special. QuoteText wraps one text; SplitCommandLine walks the line once, with one flag for an
 * open quote and another for an argument begun.
 */
#include "core/quoting.h"

namespace mrv {

std::string QuoteText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  std::string cur;
  bool in_arg = false;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < line.size() && line[i + 1] == '"') {
          cur += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        cur += c;
      }
    } else if (c == ' ' || c == '\t') {
      if (in_arg) {
        args.push_back(std::move(cur));
        cur.clear();
        in_arg = false;
      }
    } else if (c == '"') {
      quoted = true;
      // Set at the quote itself, so that an empty quoted run still yields an argument.
      in_arg = true;
    } else {
      cur += c;
      in_arg = true;
    }
  }
  if (in_arg) args.push_back(std::move(cur));
  return args;
}

}  // namespace mrv
