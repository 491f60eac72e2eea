// The workbench's log-line parser: never crashes; a success names a non-empty file; the word
// splitter gives back words joined in quotes unchanged; a number printed in decimal reads back.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/codepage.h"
#include "core/log_line_parser.h"
#include "core/make_directories.h"

namespace {

// Quotes a word as the splitter reads it: only quote characters of their own are doubled.
// Returns false when the word ends inside a multibyte character, which no quoting can keep
// apart from the closing quote.
bool QuoteWord(const std::string& w, std::string& out) {
  const mrv::CodePage& cp = mrv::CodePage::Current();
  out.assign(1, '"');
  for (size_t i = 0; i < w.size();) {
    size_t len = std::max<size_t>(1, cp.CharLength(w, i));
    if (cp.LeadLength(static_cast<unsigned char>(w[i])) > w.size() - i) return false;
    if (len == 1 && w[i] == '"') out += '"';
    out.append(w, i, len);
    i += len;
  }
  out += '"';
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  auto tag = mrv::ParseLogLine(line);
  if (tag && tag->file_name.empty()) std::abort();
  auto words = mrv::SplitLogWords(line);
  std::string joined;
  bool quotable = true;
  for (const auto& w : words) {
    std::string quoted;
    quotable = quotable && QuoteWord(w, quoted);
    if (!joined.empty()) joined += ' ';
    joined += quoted;
  }
  if (quotable && mrv::SplitLogWords(joined) != words) std::abort();
  // Folders announced in a log of these bytes: whatever the lines, the scan ends with a folder
  // only when one was announced.
  // A first line that make printed itself scans a second time for its own level's folder.
  mrv::MakeDirectoryScan scan, own;
  const std::optional<int> level = mrv::MakeLineLevel(line.substr(0, line.find('\n')));
  if (level) own.SetOwnLevel(*level);
  size_t announced = 0;
  for (size_t start = 0; start <= line.size();) {
    size_t end = line.find('\n', start);
    if (end == std::string::npos) end = line.size();
    std::string_view piece(line.data() + start, end - start);
    announced += mrv::ReadMakeDirectoryMessage(piece).has_value();
    scan.Feed(piece);
    own.Feed(piece);
    start = end + 1;
  }
  if (scan.Folder("/h/") && announced == 0) std::abort();
  if (!own.Folders("/h/").empty() && announced == 0) std::abort();
  if (auto n = mrv::ReadWholeNumber(line)) {
    if (mrv::ReadWholeNumber(std::to_string(*n)) != n) std::abort();
  }
  return 0;
}
