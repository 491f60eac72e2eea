/*
 * Works out from a build log in which folders the tool behind a given line ran, so that relative
 * file names can be resolved. Directory announcements are parsed and fed to a MakeDirectoryScan
 * from the line upwards, nearest first; the scan pairs leaving with entering lines and keeps the
 * folders still open. OpenMakeDirectories reads the log anew for each question, while
 * LogContextIndex stores the telling lines once, in log order, and replays them. The index also
 * draws on cargo, go test, lint headers, folder changes and compile lines. A scan must be told its
 * own level before the first message is fed.
 */
#include "core/make_directories.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "core/control_sequences.h"
#include "core/diagnostic_forms.h"
#include "core/exec_log_buffer.h"
#include "core/path_rules.h"

namespace mrv {

namespace {

// A fixed word in the bytes of cp; empty (matching nothing) when cp cannot write it.
std::string FixedWord(const CodePage& cp, std::string_view utf8) {
  std::string bytes = cp.FromUtf8(utf8);
  // Converting back and comparing shows whether the page could write the word: if characters were
  // replaced on the way, the texts differ.
  return cp.ToUtf8(bytes) == utf8 ? bytes : std::string();
}

// An empty prefix matches nothing here, although it would by the usual definition. Callers rely on
// this when FixedWord returns an empty word.
bool StartsWith(std::string_view s, std::string_view prefix) {
  return !prefix.empty() && s.substr(0, prefix.size()) == prefix;
}

// Blanks and the ideographic space that make's Japanese text puts before "に入ります".
std::string_view TrimBlanks(std::string_view s, std::string_view wide_space) {
  for (;;) {
    // Blanks and wide spaces may alternate, so the passes repeat until one of them removes
    // nothing.
    size_t before = s.size();
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
      s.remove_suffix(1);
    if (StartsWith(s, wide_space)) s.remove_prefix(wide_space.size());
    if (!wide_space.empty() && s.size() >= wide_space.size() &&
        s.substr(s.size() - wide_space.size()) == wide_space)
      s.remove_suffix(wide_space.size());
    if (s.size() == before) return s;
  }
}

// The program word: "make", "make[2]", "/usr/bin/make", "ninja"; followed by ": ".
bool IsProgramWord(std::string_view word) {
  if (word.empty()) return false;
  for (char c : word)
    if (c == ' ' || c == '\t') return false;
  return true;
}

bool IsAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string JoinFolder(std::string_view base, std::string_view name) {
  std::string out(base);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace

// Takes "make[2]: Entering directory '/a/b'" apart into level 2, entering and the folder "/a/b";
// without brackets the level is 0. Any word without blanks may stand before the colon, so ninja's
// announcements are read too. An empty folder is refused, which lets later code look at a folder's
// last byte.
std::optional<MakeDirectoryMessage> ReadMakeDirectoryMessage(std::string_view line,
                                                             const CodePage& cp) {
  size_t colon = line.find(": ");
  if (colon == std::string_view::npos || !IsProgramWord(line.substr(0, colon))) return std::nullopt;
  std::string_view rest = line.substr(colon + 2);
  std::string_view program = line.substr(0, colon);
  int level = 0;
  if (size_t open = program.find('['); open != std::string_view::npos && program.back() == ']') {
    // The bound stops the loop after at most seven significant digits, so level cannot overflow an
    // int.
    for (size_t k = open + 1; k + 1 < program.size() && level < 1000000; ++k) {
      if (program[k] < '0' || program[k] > '9') return std::nullopt;
      level = level * 10 + (program[k] - '0');
    }
  }
  const std::string wide_space = FixedWord(cp, "\u3000");
  MakeDirectoryMessage message;
  std::string_view quoted;
  if (StartsWith(rest, "Entering directory ") || StartsWith(rest, "Leaving directory ")) {
    message.entering = rest[0] == 'E';
    // Skips the first word, its blank and "directory", which serves both "Entering" and "Leaving".
    // The size test below makes sure that the opening and closing quotes are two separate bytes.
    quoted = TrimBlanks(rest.substr(rest.find(' ') + 1 + std::string_view("directory").size()),
                        wide_space);
    if (quoted.size() < 2 || (quoted.front() != '\'' && quoted.front() != '`') ||
        quoted.back() != '\'')
      return std::nullopt;
    message.folder = std::string(quoted.substr(1, quoted.size() - 2));
  } else {
    const std::string word = FixedWord(cp, "ディレクトリ ");
    if (!StartsWith(rest, word)) return std::nullopt;
    rest.remove_prefix(word.size());
    // The last quote closes the name, so a folder that has a quote in it is kept whole.
    size_t close = rest.rfind('\'');
    if (rest.empty() || rest.front() != '\'' || close == 0 || close == std::string_view::npos)
      return std::nullopt;
    std::string_view tail = TrimBlanks(rest.substr(close + 1), wide_space);
    const std::string enter = FixedWord(cp, "に入ります");
    const std::string leave = FixedWord(cp, "から出ます");
    // An empty word means that the page cannot write it; without the test an empty tail would
    // equal it and pass as an announcement.
    if (!enter.empty() && tail == enter)
      message.entering = true;
    else if (leave.empty() || tail != leave)
      return std::nullopt;
    message.folder = std::string(rest.substr(1, close - 1));
  }
  if (message.folder.empty()) return std::nullopt;
  message.level = level;
  return message;
}

// Tells make's own lines from those of other programs: "make[2]: ..." gives 2, "/usr/bin/make:
// ..." gives 0, "mingw32-make: ..." gives 0 as well, and "gcc: ..." gives none. The scan uses this
// both for the line asked about and for the announcements above it.
std::optional<int> MakeLineLevel(std::string_view line) {
  size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view program = line.substr(0, colon);
  if (!IsProgramWord(program)) return std::nullopt;
  int level = 0;
  if (!program.empty() && program.back() == ']') {
    size_t open = program.rfind('[');
    // At least one digit is needed: in "make[1]" the bracket is at 4 and the size is 7, so 6 > 6
    // is false and the line goes on.
    if (open == std::string_view::npos || open + 2 > program.size() - 1) return std::nullopt;
    for (size_t k = open + 1; k + 1 < program.size(); ++k) {
      if (program[k] < '0' || program[k] > '9' || level > 100000) return std::nullopt;
      level = level * 10 + (program[k] - '0');
    }
    program = program.substr(0, open);
  }
  std::string_view base = program.substr(program.rfind('/') + 1);
  const bool make = base == "make" || base == "gmake" ||
                    (base.size() > 5 && base.substr(base.size() - 5) == "-make");
  if (!make) return std::nullopt;
  return level;
}

bool MakeDirectoryScan::Feed(std::string_view line) {
  if (done_) return true;
  // Most lines are not announcements: a cheap test first.
  if (line.find(": ") == std::string_view::npos) return false;
  std::optional<MakeDirectoryMessage> message = ReadMakeDirectoryMessage(line, cp_);
  if (!message) return false;
  // Whether make wrote the line matters only when an own level is set, so it is not worked out
  // otherwise.
  return Feed(*message, own_level_ >= 0 && MakeLineLevel(line).has_value());
}

// Messages must come nearest first. A leaving line is met before its entering line and adds one to
// the folder's count; the entering line then takes that one away and is skipped. An entering line
// without such a count belongs to a folder still open at the starting line. True means that
// nothing further up is needed.
bool MakeDirectoryScan::Feed(const MakeDirectoryMessage& announced, bool make_line) {
  if (done_) return true;
  const MakeDirectoryMessage* message = &announced;
  // make's own line: another program's announcement (ninja's, at level 0) is none of its.
  if (own_level_ >= 0 && !make_line) return false;
  if (!message->entering) {
    ++closed_[message->folder];
    return false;
  }
  auto it = closed_.find(message->folder);
  if (it != closed_.end() && it->second > 0) {
    --it->second;
    return false;
  }
  // With own level 1, an open folder of level 2 is skipped, the first of level 1 becomes the
  // nearest, further absolute ones of level 1 go to parallel_, and one of level 0 ends the search.
  if (own_level_ >= 0) {
    // Sub-makes of the one that printed are passed over; its parent ends the search. Makes of
    // its level still open beside the nearest are parallel siblings, which print alike.
    if (message->level > own_level_) return false;
    done_ = message->level < own_level_;
    if (done_) {
      // Its parent's: a sub-make that announced no folder runs where its parent ran.
      if (open_.empty()) parent_ = message->folder;
      return true;
    }
    if (open_.empty())
      open_.push_back(message->folder);
    else if (IsAbsolute(message->folder))
      parallel_.push_back(message->folder);
    return false;
  }
  if (level_ >= 0) {
    // Above the nearest open folder: a sibling (or a sibling's sub-make) still open runs
    // beside it; a parent ends the search.
    if (message->level >= level_ && IsAbsolute(message->folder)) {
      parallel_.push_back(message->folder);
      return false;
    }
    done_ = message->level < level_;
    return done_;
  }
  // Relative folders pile up, nearest first, until an absolute one gives them a base: "out"
  // followed by "/w/src" leaves both in open_ and ends the scan. An absolute folder met first sets
  // level_ instead, and the search goes on for siblings.
  open_.push_back(message->folder);
  if (IsAbsolute(message->folder)) {
    level_ = message->level;
    // A relative chain (ninja -C) is taken as it stands, without siblings.
    done_ = open_.size() > 1;
  }
  return done_;
}

// The last element of open_ is the outermost folder, so the path is built from the back to the
// front: "out" and "/w/src" give "/w/src/out/". If that outermost one is relative too, home is its
// base.
std::optional<std::string> MakeDirectoryScan::Folder(std::string_view home) const {
  if (open_.empty()) return std::nullopt;
  std::string folder = IsAbsolute(open_.back()) ? open_.back() : JoinFolder(home, open_.back());
  for (size_t k = open_.size() - 1; k-- > 0;) folder = JoinFolder(folder, open_[k]);
  if (folder.back() != '/') folder += '/';
  return NormalizePath(folder);
}

std::optional<std::string> MakeDirectoryScan::ParentFolder(std::string_view home) const {
  if (parent_.empty()) return std::nullopt;
  std::string folder = IsAbsolute(parent_) ? parent_ : JoinFolder(home, parent_);
  if (folder.back() != '/') folder += '/';
  return NormalizePath(folder);
}

// The nearest folder comes first, and callers take front() as the folder of the line. The parallel
// ones are absolute already and so need no home. All get a final slash before they are compared,
// so that one folder in two spellings is not listed twice.
std::vector<std::string> MakeDirectoryScan::Folders(std::string_view home) const {
  std::vector<std::string> folders;
  std::optional<std::string> nearest = Folder(home);
  if (!nearest) return folders;
  folders.push_back(*nearest);
  for (const std::string& folder : parallel_) {
    std::string normal = NormalizePath(folder.back() == '/' ? folder : folder + "/");
    if (std::find(folders.begin(), folders.end(), normal) == folders.end())
      folders.push_back(normal);
  }
  return folders;
}

std::string LogOutputLine(const ExecLogBuffer& log, size_t i) {
  auto [first, last] = log.OutputLineSpan(i);
  std::string text;
  for (size_t k = first; k <= last && k < log.LineCount(); ++k) text += log.Line(k);
  return text;
}

std::optional<std::string> OpenMakeDirectory(const ExecLogBuffer& log, size_t i,
                                             std::string_view home) {
  std::vector<std::string> folders = OpenMakeDirectories(log, i, home);
  if (folders.empty()) return std::nullopt;
  return folders.front();
}

// Walks up from the line, one output line at a time, until the scan has enough or the log begins.
// When the line itself is make's, its level is set first, because it changes how Feed treats each
// message.
std::vector<std::string> OpenMakeDirectories(const ExecLogBuffer& log, size_t i,
                                             std::string_view home) {
  MakeDirectoryScan scan;
  if (i >= log.LineCount()) return {};
  if (std::optional<int> level = MakeLineLevel(StripControlSequences(LogOutputLine(log, i))))
    scan.SetOwnLevel(*level);
  // Only lines that hold the word are re-joined and cleaned: a long log is scanned quickly.
  const std::string japanese = FixedWord(CodePage::Current(), "ディレクトリ");
  size_t top = log.OutputLineSpan(i).first;
  while (top > 0) {
    auto [above, last] = log.OutputLineSpan(top - 1);
    bool candidate = false;
    // The word may be split across a cut, so an output line of several pieces is a candidate
    // without a match. Leaving out the first letter of "irectory" makes the test blind to its
    // case.
    for (size_t k = above; k <= last && !candidate; ++k) {
      std::string_view piece = log.Line(k);
      candidate = piece.find("irectory") != std::string_view::npos ||
                  (!japanese.empty() && piece.find(japanese) != std::string_view::npos) ||
                  last != above;
    }
    if (candidate && scan.Feed(StripControlSequences(LogOutputLine(log, above)))) break;
    // Goes on from the first piece, so the next step starts at the output line above and not
    // inside this one.
    top = above;
  }
  return scan.Folders(home);
}

namespace {

std::string_view TrimAscii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// cargo's "   Compiling name v1.2.3 (/path)" (and "Checking", "Documenting"): the path.
std::optional<std::string> CargoPackageFolder(std::string_view line) {
  std::string_view text = TrimAscii(line);
  bool verb = false;
  for (std::string_view word : {"Compiling ", "Checking ", "Documenting ", "Fresh "})
    verb = verb || StartsWith(text, word);
  if (!verb || text.back() != ')') return std::nullopt;
  size_t open = text.rfind(" (/");
  if (open == std::string_view::npos) return std::nullopt;
  // Three bytes are not part of the path, the blank and the two parentheses: "Compiling a v1.0.0
  // (/w/a)" gives "/w/a".
  std::string_view path = text.substr(open + 2, text.size() - open - 3);
  if (path.find(' ') != std::string_view::npos && path.find(')') != std::string_view::npos)
    return std::nullopt;
  return std::string(path);
}

// go test's "FAIL\timport/path\t0.01s", "ok  \timport/path\t(cached)": the import path.
std::optional<std::string> GoPackageLine(std::string_view line) {
  // Both markers are five bytes long, tab included. The package ends at the next tab or blank, and
  // a bare "FAIL" with nothing after its tab gives none.
  std::string_view rest;
  if (StartsWith(line, "FAIL\t"))
    rest = line.substr(5);
  else if (StartsWith(line, "ok  \t"))
    rest = line.substr(5);
  else
    return std::nullopt;
  rest = rest.substr(0, rest.find_first_of("\t "));
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

// A lint report's header: an absolute path alone on its line (ESLint's default output).
std::optional<std::string> LintHeader(std::string_view line) {
  // An absolute path can also begin a message or a command, so signs of further text rule the line
  // out: a colon with a blank, a tab, two blanks, or a closing colon or parenthesis.
  if (line.size() < 2 || line.front() != '/' || line.back() == ':' || line.back() == ')' ||
      line.find(": ") != std::string_view::npos || line.find('\t') != std::string_view::npos ||
      line.find("  ") != std::string_view::npos)
    return std::nullopt;
  return std::string(line);
}

// "make ... -C dir ..." and "cd dir && ...": the folder a command line changes to.
std::optional<std::string> ChangedFolder(std::string_view line) {
  std::string_view text = TrimAscii(line);
  if (StartsWith(text, "cd ")) {
    std::string_view rest = TrimAscii(text.substr(3));
    size_t end = rest.find_first_of(" ;&");
    std::string_view dir = rest.substr(0, end);
    // Something must follow the folder, as in "cd src && make"; a lone "cd src" is not taken.
    if (!dir.empty() && end != std::string_view::npos) return std::string(dir);
    return std::nullopt;
  }
  size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  std::string_view program = text.substr(0, blank);
  std::string_view base = program.substr(program.rfind('/') + 1);
  if (base != "make" && base != "gmake" && base != "ninja") return std::nullopt;
  // Handles "-C src" as well as "-Csrc". When what follows is itself an option, the search moves
  // to the next " -C" in the line.
  for (size_t at = text.find(" -C", blank); at != std::string_view::npos;
       at = text.find(" -C", at + 1)) {
    std::string_view rest = text.substr(at + 3);
    if (!rest.empty() && rest.front() == ' ') rest = TrimAscii(rest);
    std::string_view dir = rest.substr(0, rest.find(' '));
    if (!dir.empty() && dir.front() != '-') return std::string(dir);
  }
  return std::nullopt;
}

std::string AsFolder(std::string_view folder, std::string_view home) {
  std::string out = IsAbsolute(folder) ? std::string(folder) : JoinFolder(home, folder);
  if (out.back() != '/') out += '/';
  return NormalizePath(out);
}

// The folder of a Go package: the module's go.mod (in one of roots) maps its import path.
std::optional<std::string> GoPackageFolder(std::string_view import_path,
                                           const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    // The file name is appended as it is, so a root has to end in a slash. A file that cannot be
    // opened makes the loop end at once, and the next root is tried.
    std::ifstream in(root + "go.mod");
    std::string row;
    while (in && std::getline(in, row)) {
      std::string_view text = TrimAscii(row);
      if (!StartsWith(text, "module ")) continue;
      std::string_view module = TrimAscii(text.substr(7));
      if (module.size() >= 2 && module.front() == '"' && module.back() == '"')
        module = module.substr(1, module.size() - 2);
      if (import_path == module) return root;
      // With module "m" in root "/w/", the import path "m/pkg" gives "/w/pkg/". The test for the
      // slash keeps "mx/pkg" from being taken as part of "m".
      if (StartsWith(import_path, module) && import_path.size() > module.size() &&
          import_path[module.size()] == '/')
        return AsFolder(import_path.substr(module.size() + 1), root);
      break;
    }
  }
  return std::nullopt;
}

bool IsSourceName(std::string_view word) {
  if (word.empty() || word.front() == '-') return false;
  size_t dot = word.rfind('.');
  // Something has to stand before the dot, so neither ".c" nor "dir/.c" counts as a source.
  if (dot == std::string_view::npos || dot == 0 || word[dot - 1] == '/') return false;
  std::string_view suffix = word.substr(dot + 1);
  for (std::string_view known : {"c", "cc", "cp", "cpp", "cxx", "c++", "C", "m", "mm", "s", "S",
                                 "sx", "f", "for", "f90", "F90", "F", "cu"})
    if (suffix == known) return true;
  return false;
}

// Options of the compiler whose value is the next word.
bool TakesValue(std::string_view word) {
  // The whole word must match: "-I inc" takes the next word, while "-Iinc" carries its value and
  // takes none. Without this, the value in "-MT a.c" would be read as a source.
  for (std::string_view option : {"-o", "-MF", "-MT", "-MQ", "-include", "-imacros", "-isystem",
                                  "-iquote", "-idirafter", "-I", "-D", "-U", "-L", "-x", "-Xclang",
                                  "-isysroot", "--sysroot", "-aux-info", "-dumpbase"})
    if (word == option) return true;
  return false;
}

// " -c" somewhere in the line: most lines hold no "-" at all, which memchr passes over quickly.
bool HasCompileOption(std::string_view line) {
  if (line.size() < 3) return false;
  const char* begin = line.data();
  const char* end = begin + line.size();
  // Starting at the second byte keeps dash[-1] inside the line. The test is a coarse one that "
  // -coverage" passes as well; ReadCompiledSources then asks for "-c" as a whole word.
  for (const char* at = begin + 1; at < end;) {
    const void* found = std::memchr(at, '-', static_cast<size_t>(end - at));
    if (!found) return false;
    const char* dash = static_cast<const char*>(found);
    if (dash + 1 < end && dash[1] == 'c' && dash[-1] == ' ') return true;
    at = dash + 1;
  }
  return false;
}

}  // namespace

// From "cd sub && gcc -c -o a.o src/a.c && echo done" this gives one source, "src/a.c", compiled
// within "sub". The words from the second "&&" on are ignored, and "a.o" is skipped as the value
// of "-o". Without "-c" the result is empty; at most 4096 words are read and 8 sources returned.
std::vector<CompiledSource> ReadCompiledSources(std::string_view line) {
  std::vector<CompiledSource> sources;
  std::vector<std::string_view> words;
  std::string_view text = TrimAscii(line);
  while (!text.empty() && words.size() < 4096) {
    size_t end = text.find_first_of(" \t");
    std::string_view word = text.substr(0, end);
    if (word.size() >= 2 && (word.front() == '\'' || word.front() == '"') &&
        word.back() == word.front())
      word = word.substr(1, word.size() - 2);
    if (!word.empty()) words.push_back(word);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  size_t start = 0;
  std::string within;
  if (words.size() >= 3 && words[0] == "cd" && words[2] == "&&") {
    within = std::string(words[1]);
    start = 3;
  }
  // The first command after the folder change: the compile, and nothing chained after it.
  size_t stop = start;
  while (stop < words.size() && words[stop] != "&&" && words[stop] != ";" && words[stop] != "||" &&
         words[stop] != "|")
    ++stop;
  if (std::find(words.begin() + static_cast<std::ptrdiff_t>(start),
                words.begin() + static_cast<std::ptrdiff_t>(stop),
                "-c") == words.begin() + static_cast<std::ptrdiff_t>(stop))
    return sources;
  for (size_t k = start; k < stop && sources.size() < 8; ++k) {
    if (TakesValue(words[k])) {
      ++k;
      continue;
    }
    if (IsSourceName(words[k])) sources.push_back({std::string(words[k]), within});
  }
  return sources;
}

LogContextIndex::LogContextIndex(const CodePage& cp)
    : cp_(cp), japanese_(FixedWord(cp, "ディレクトリ")) {}

// These are cleared together: sources_ holds positions in entries_, and seen_ at 0 lets the first
// lines be read again.
void LogContextIndex::Reset() {
  entries_.clear();
  sources_.clear();
  seen_ = 0;
  joiner_.Reset();
}

void LogContextIndex::Add(const ExecLogBuffer& log, size_t first, size_t end) {
  end = std::min(end, log.LineCount());
  // Lines below seen_ have been read already and are skipped, so overlapping ranges do not enter a
  // line twice.
  joiner_.Add(log, std::max(first, seen_), end,
              [this](size_t first_line, size_t last_line, std::string_view text) {
                // As the scan above a line did: only lines that hold the word, or were cut, are
                // read as announcements.
                const bool candidate =
                    first_line != last_line || text.find("irectory") != std::string_view::npos ||
                    (!japanese_.empty() && text.find(japanese_) != std::string_view::npos);
                Finish(first_line, text, candidate);
              });
  seen_ = std::max(seen_, end);
}

// Entries are appended in log order, and the binary searches in Scan and Context depend on that.
// The tests before the folder change return on a match; that one does not, because "cd sub && gcc
// -c a.c" is both a change of folder and a compile line.
void LogContextIndex::Finish(size_t first, std::string_view joined, bool candidate) {
  if (candidate) {
    std::string cleaned = StripControlSequences(joined);
    if (cleaned.find(": ") != std::string::npos) {
      if (std::optional<MakeDirectoryMessage> message = ReadMakeDirectoryMessage(cleaned, cp_)) {
        entries_.push_back({first,
                            Kind::kDirectory,
                            std::move(*message),
                            MakeLineLevel(cleaned).has_value(),
                            {},
                            {}});
        return;
      }
    }
  }
  // Declared outside the block because joined may point into it for the rest of the method.
  std::string cleaned;
  if (joined.find('\x1b') != std::string_view::npos) {
    cleaned = StripControlSequences(joined);
    joined = cleaned;
  }
  if (joined.empty()) return;
  const char c = joined.front();
  if (c == ' ' || c == 'C' || c == 'D' || c == 'F') {
    if (std::optional<std::string> folder = CargoPackageFolder(joined)) {
      entries_.push_back({first, Kind::kCargoPackage, {}, false, std::move(*folder), {}});
      return;
    }
  }
  if (c == 'F' || c == 'o') {
    if (std::optional<std::string> package = GoPackageLine(joined)) {
      entries_.push_back({first, Kind::kGoPackage, {}, false, std::move(*package), {}});
      return;
    }
  }
  if (c == '/') {
    if (std::optional<std::string> file = LintHeader(joined)) {
      entries_.push_back({first, Kind::kLintHeader, {}, false, std::move(*file), {}});
      return;
    }
  }
  if (c == 'c' || c == 'm' || c == 'g' || c == 'n' || c == '/' || c == ' ' || c == '\t') {
    if (std::optional<std::string> folder = ChangedFolder(joined))
      entries_.push_back({first, Kind::kChangeFolder, {}, false, std::move(*folder), {}});
  }
  // A compile line: which source it compiles, and where (a cheap test first).
  if (HasCompileOption(joined)) {
    for (CompiledSource& source : ReadCompiledSources(joined)) {
      std::string base = source.file.substr(source.file.rfind('/') + 1);
      // The position of the entry pushed next, so this line must come first. Positions stay right
      // when the vector grows, where pointers would not.
      sources_[base].push_back(entries_.size());
      entries_.push_back({first,
                          Kind::kCompileSource,
                          {},
                          false,
                          std::move(source.file),
                          std::move(source.within)});
    }
  }
}

// Looks up the relative files that the line names among the sources of earlier compile lines, by
// base name. Each compile line is resolved to a full path through the make folder open at that
// point, or home if none was. A folder is added only when the matching compile lines agree on a
// single existing file. Up to 16 earlier lines are tried per place, since each one costs a scan.
void LogContextIndex::AddCompiledFolders(const ExecLogBuffer& log, size_t i, std::string_view home,
                                         LogLineContext& context) {
  if (sources_.empty()) return;
  const std::string plain = StripControlSequences(LogOutputLine(log, i));
  const size_t top = log.OutputLineSpan(i).first;
  const std::string tree = AsFolder(home, home);
  for (const DiagnosticPlace& place : ExtraDiagnosticPlaces(plain)) {
    if (place.file.empty() || IsAbsolute(place.file) ||
        (place.lookup != PlaceLookup::kPath && place.lookup != PlaceLookup::kBaseName))
      continue;
    auto named = sources_.find(place.file.substr(place.file.rfind('/') + 1));
    if (named == sources_.end()) continue;
    // The compile lines above that name a file of this name, nearest first: the one file they
    // agree on gives the folder (several files: none).
    std::vector<std::string> files;
    std::string folder;
    size_t tried = 0;
    for (auto it = named->second.rbegin(); it != named->second.rend() && tried < 16; ++it) {
      // The reference stays valid through the Scan below: Context has already scanned from line i,
      // so the lines above it are indexed and this Scan adds no entries.
      const Entry& entry = entries_[*it];
      if (entry.line >= top) continue;
      ++tried;
      std::vector<std::string> made = Scan(log, entry.line, home).Folders(home);
      std::string ran = made.empty() ? tree : made.front();
      if (!entry.within.empty()) ran = AsFolder(entry.within, ran);
      std::string source =
          NormalizePath(IsAbsolute(entry.text) ? entry.text : JoinFolder(ran, entry.text));
      if (std::find(files.begin(), files.end(), source) != files.end()) continue;
      struct stat st;
      // A NUL in the name would end the path early in stat, which would then look at another file.
      if (source.find('\0') != std::string::npos || stat(source.c_str(), &st) != 0 ||
          S_ISDIR(st.st_mode))
        continue;
      // If "../lib/a.c" was compiled in "/w/build/", the source is "/w/lib/a.c". A bare "a.c" in
      // the message then gives the source's own folder, "/w/lib/"; a message with "../lib/a.c"
      // gives "/w/build/", from where that path leads to the file.
      if (place.lookup == PlaceLookup::kBaseName) {
        // Only a file of the tree, as the bare name's own search.
        if (source.compare(0, tree.size(), tree) != 0) continue;
        if (files.empty()) folder = source.substr(0, source.rfind('/') + 1);
      } else {
        if (NormalizePath(JoinFolder(ran, place.file)) != source) continue;
        if (files.empty()) folder = ran;
      }
      files.push_back(source);
    }
    if (files.size() != 1) continue;
    if (std::find(context.extra_folders.begin(), context.extra_folders.end(), folder) ==
            context.extra_folders.end() &&
        std::find(context.make_folders.begin(), context.make_folders.end(), folder) ==
            context.make_folders.end())
      context.extra_folders.push_back(folder);
  }
}

// Does the work of OpenMakeDirectories on stored entries: the directory messages above the output
// line are fed from the nearest up. It may add missing lines to the index first, after which older
// iterators into entries_ no longer hold.
MakeDirectoryScan LogContextIndex::Scan(const ExecLogBuffer& log, size_t i, std::string_view home) {
  (void)home;
  MakeDirectoryScan scan(cp_);
  if (std::optional<int> level = MakeLineLevel(StripControlSequences(LogOutputLine(log, i))))
    scan.SetOwnLevel(*level);
  const size_t top = log.OutputLineSpan(i).first;
  // Lines above that the index has not been given yet (a log changed behind its back).
  if (seen_ < top) Add(log, seen_, top);
  auto end = std::lower_bound(entries_.begin(), entries_.end(), top,
                              [](const Entry& e, size_t line) { return e.line < line; });
  for (auto it = end; it != entries_.begin();) {
    --it;
    if (it->kind == Kind::kDirectory && scan.Feed(it->message, it->make_line)) break;
  }
  return scan;
}

std::vector<std::string> LogContextIndex::MakeFolders(const ExecLogBuffer& log, size_t i,
                                                      std::string_view home) {
  if (i >= log.LineCount()) return {};
  return Scan(log, i, home).Folders(home);
}

// Collects the folders to try for one line. The make folders come from the scan; the others go to
// extra_folders in the order in which they are found, without repeating a folder of either list. A
// line number past the end gives an empty context.
LogLineContext LogContextIndex::Context(const ExecLogBuffer& log, size_t i, std::string_view home) {
  LogLineContext context;
  if (i >= log.LineCount()) return context;
  MakeDirectoryScan scan = Scan(log, i, home);
  context.make_folders = scan.Folders(home);
  std::vector<std::string>& extra = context.extra_folders;
  auto add = [&](std::string folder) {
    if (std::find(extra.begin(), extra.end(), folder) == extra.end() &&
        std::find(context.make_folders.begin(), context.make_folders.end(), folder) ==
            context.make_folders.end())
      extra.push_back(std::move(folder));
  };
  if (std::optional<std::string> parent = scan.ParentFolder(home)) add(*parent);
  const size_t top = log.OutputLineSpan(i).first;
  // Taken after Scan, which may have added entries. The search stops at the line's own entries, so
  // walking back sees what is above and walking forward what follows.
  auto end = std::lower_bound(entries_.begin(), entries_.end(), top,
                              [](const Entry& e, size_t line) { return e.line < line; });
  const std::string base =
      context.make_folders.empty() ? std::string(home) : context.make_folders.front();
  bool cargo = false, header = false;
  std::vector<std::string_view> changes;  // nearest first
  for (auto it = end; it != entries_.begin();) {
    --it;
    if (it->kind == Kind::kCargoPackage && !cargo) {
      add(AsFolder(it->text, home));
      cargo = true;
    } else if (it->kind == Kind::kLintHeader && !header) {
      context.header_file = it->text;
      header = true;
    } else if (it->kind == Kind::kChangeFolder && changes.size() < 8) {
      changes.push_back(it->text);
    }
  }
  // "make -C src" then "make -C BLAS": a later -C may be taken within an earlier one.
  std::vector<std::string> chain;
  // Runs from the topmost change down. With base "/w/" and "src" above "BLAS", the chain becomes
  // "/w/src/", "/w/BLAS/", "/w/src/BLAS/". The bases are copied in each round because the chain
  // grows meanwhile. A round can double the chain and add one, so the limit of 8 changes allows at
  // most 255 folders.
  for (size_t k = changes.size(); k-- > 0;) {
    std::vector<std::string> bases{base};
    bases.insert(bases.end(), chain.begin(), chain.end());
    for (const std::string& within : bases) {
      std::string folder = AsFolder(changes[k], within);
      if (std::find(chain.begin(), chain.end(), folder) == chain.end()) chain.push_back(folder);
      if (IsAbsolute(changes[k])) break;
    }
  }
  // The nearest change first.
  for (size_t k = chain.size(); k-- > 0;) add(chain[k]);
  // go test names its package after the package's lines.
  for (auto it = end; it != entries_.end(); ++it) {
    // The first package entry from this line on decides, whether or not its folder is found; it
    // has to be in the index already, as Scan adds only the lines above.
    if (it->kind != Kind::kGoPackage) continue;
    std::vector<std::string> roots = context.make_folders;
    roots.emplace_back(home);
    if (std::optional<std::string> folder = GoPackageFolder(it->text, roots)) add(*folder);
    break;
  }
  // The folders where the log's compile lines compiled a source that the line names.
  AddCompiledFolders(log, i, home, context);
  return context;
}

}  // namespace mrv
