/*
 * Works out which folders make or ninja had open at a log line by walking the log upward from it.
 * OpenMakeDirectories re-joins the pieces of each output line, strips control sequences and passes
 * likely lines to MakeDirectoryScan::Feed, which cancels an Entering against a Leaving already met
 * below it. Feed returns true once nothing further up can change the answer, and Folders then
 * turns the collected names into normalized paths. The own level must be set before the first
 * Feed, and lines must arrive nearest first, because the pairing rests on that order.
 */
#include "core/make_directories.h"

#include <algorithm>

#include "core/control_sequences.h"
#include "core/exec_log_buffer.h"
#include "core/path_rules.h"

namespace mrv {

namespace {

// A fixed word in the bytes of cp; empty (matching nothing) when cp cannot write it.
std::string FixedWord(const CodePage& cp, std::string_view utf8) {
  std::string bytes = cp.FromUtf8(utf8);
  return cp.ToUtf8(bytes) == utf8 ? bytes : std::string();
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  // An empty prefix counts as no match, so a word that FixedWord could not write on this page does
  // not match every line.
  return !prefix.empty() && s.substr(0, prefix.size()) == prefix;
}

// Blanks and the ideographic space that make's Japanese text puts before "に入ります".
std::string_view TrimBlanks(std::string_view s, std::string_view wide_space) {
  // Repeats until a pass removes nothing, because blanks and wide spaces can alternate. An empty
  // wide_space removes nothing.
  for (;;) {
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

std::optional<MakeDirectoryMessage> ReadMakeDirectoryMessage(std::string_view line,
                                                             const CodePage& cp) {
  size_t colon = line.find(": ");
  if (colon == std::string_view::npos || !IsProgramWord(line.substr(0, colon))) return std::nullopt;
  std::string_view rest = line.substr(colon + 2);
  std::string_view program = line.substr(0, colon);
  int level = 0;
  if (size_t open = program.find('['); open != std::string_view::npos && program.back() == ']') {
    // For "make[2]" open is 4 and only index 5 is read, giving 2. The bound on level ends the loop
    // before int can overflow: the largest possible result is 9999999.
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
    // Counting from the first blank serves both verbs: in "Entering directory 'X'" the blank is at
    // 8, so the rest starts at 8 + 1 + 9 = 18, just after "directory".
    quoted = TrimBlanks(rest.substr(rest.find(' ') + 1 + std::string_view("directory").size()),
                        wide_space);
    // At least two characters are needed, or a lone quote would pass as both the opening and the
    // closing one.
    if (quoted.size() < 2 || (quoted.front() != '\'' && quoted.front() != '`') ||
        quoted.back() != '\'')
      return std::nullopt;
    message.folder = std::string(quoted.substr(1, quoted.size() - 2));
  } else {
    const std::string word = FixedWord(cp, "ディレクトリ ");
    if (!StartsWith(rest, word)) return std::nullopt;
    rest.remove_prefix(word.size());
    // The last quote closes the name, so an apostrophe inside the folder name is kept. A result of
    // 0 means the opening quote is the only one.
    size_t close = rest.rfind('\'');
    if (rest.empty() || rest.front() != '\'' || close == 0 || close == std::string_view::npos)
      return std::nullopt;
    std::string_view tail = TrimBlanks(rest.substr(close + 1), wide_space);
    const std::string enter = FixedWord(cp, "に入ります");
    const std::string leave = FixedWord(cp, "から出ます");
    // The emptiness tests matter on a page that cannot write these words: an empty tail would
    // otherwise equal the empty word.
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

std::optional<int> MakeLineLevel(std::string_view line) {
  size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view program = line.substr(0, colon);
  if (!IsProgramWord(program)) return std::nullopt;
  int level = 0;
  if (!program.empty() && program.back() == ']') {
    size_t open = program.rfind('[');
    // Brackets must hold at least one character: "make[2]" has open 4 and size 7, and 6 > 6 is
    // false, while "make[]" gives 6 > 5 and is refused.
    if (open == std::string_view::npos || open + 2 > program.size() - 1) return std::nullopt;
    for (size_t k = open + 1; k + 1 < program.size(); ++k) {
      if (program[k] < '0' || program[k] > '9' || level > 100000) return std::nullopt;
      level = level * 10 + (program[k] - '0');
    }
    program = program.substr(0, open);
  }
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole program word is the
  // base name.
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
  // make's own line: another program's announcement (ninja's, at level 0) is none of its.
  if (own_level_ >= 0 && !MakeLineLevel(line)) return false;
  if (!message->entering) {
    // Going upward, a Leaving is met before its Entering, so it is counted here and used up by the
    // next Entering of that folder. Names are compared as announced, and the level plays no part.
    ++closed_[message->folder];
    return false;
  }
  auto it = closed_.find(message->folder);
  if (it != closed_.end() && it->second > 0) {
    --it->second;
    return false;
  }
  if (own_level_ >= 0) {
    // Sub-makes of the one that printed are passed over; its parent ends the search. Makes of
    // its level still open beside the nearest are parallel siblings, which print alike.
    if (message->level > own_level_) return false;
    // Only the own level or a lower one gets here. A lower one belongs to a parent, and the search
    // ends with whatever open_ holds, possibly nothing.
    done_ = message->level < own_level_;
    if (done_) return true;
    if (open_.empty())
      open_.push_back(message->folder);
    else if (IsAbsolute(message->folder))
      parallel_.push_back(message->folder);
    return false;
  }
  // Reached only after an absolute folder was the first one found open. With level_ 2, an absolute
  // folder at level 2 or 3 is added as parallel, and one at level 1 ends the scan.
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
  // A relative folder leaves level_ at -1, so the search goes on upward for the folder that it is
  // relative to.
  open_.push_back(message->folder);
  if (IsAbsolute(message->folder)) {
    level_ = message->level;
    // A relative chain (ninja -C) is taken as it stands, without siblings.
    done_ = open_.size() > 1;
  }
  return done_;
}

std::optional<std::string> MakeDirectoryScan::Folder(std::string_view home) const {
  if (open_.empty()) return std::nullopt;
  std::string folder = IsAbsolute(open_.back()) ? open_.back() : JoinFolder(home, open_.back());
  // Goes from the second outermost name down to the innermost: open_ {"sub", "/x"} starts as "/x"
  // and becomes "/x/sub". With a single entry the loop does not run.
  for (size_t k = open_.size() - 1; k-- > 0;) folder = JoinFolder(folder, open_[k]);
  if (folder.back() != '/') folder += '/';
  return NormalizePath(folder);
}

std::vector<std::string> MakeDirectoryScan::Folders(std::string_view home) const {
  std::vector<std::string> folders;
  std::optional<std::string> nearest = Folder(home);
  if (!nearest) return folders;
  folders.push_back(*nearest);
  for (const std::string& folder : parallel_) {
    // back() is valid because ReadMakeDirectoryMessage rejects empty folder names. Adding the
    // slash first lets "/x" and "/x/" compare equal in the duplicate check.
    std::string normal = NormalizePath(folder.back() == '/' ? folder : folder + "/");
    if (std::find(folders.begin(), folders.end(), normal) == folders.end())
      folders.push_back(normal);
  }
  return folders;
}

std::string LogOutputLine(const ExecLogBuffer& log, size_t i) {
  auto [first, last] = log.OutputLineSpan(i);
  std::string text;
  // last is inclusive, and the pieces are joined with nothing between them.
  for (size_t k = first; k <= last && k < log.LineCount(); ++k) text += log.Line(k);
  return text;
}

std::optional<std::string> OpenMakeDirectory(const ExecLogBuffer& log, size_t i,
                                             std::string_view home) {
  std::vector<std::string> folders = OpenMakeDirectories(log, i, home);
  if (folders.empty()) return std::nullopt;
  return folders.front();
}

std::vector<std::string> OpenMakeDirectories(const ExecLogBuffer& log, size_t i,
                                             std::string_view home) {
  MakeDirectoryScan scan;
  if (i >= log.LineCount()) return {};
  if (std::optional<int> level = MakeLineLevel(StripControlSequences(LogOutputLine(log, i))))
    scan.SetOwnLevel(*level);
  // Only lines that hold the word are re-joined and cleaned: a long log is scanned quickly.
  const std::string japanese = FixedWord(CodePage::Current(), "ディレクトリ");
  // Starts at the first piece of the output line that holds i, so the line itself is not fed.
  size_t top = log.OutputLineSpan(i).first;
  while (top > 0) {
    auto [above, last] = log.OutputLineSpan(top - 1);
    bool candidate = false;
    for (size_t k = above; k <= last && !candidate; ++k) {
      std::string_view piece = log.Line(k);
      // An output line of several pieces is always a candidate, since the word may be cut where
      // two pieces meet and then appear in neither.
      candidate = piece.find("irectory") != std::string_view::npos ||
                  (!japanese.empty() && piece.find(japanese) != std::string_view::npos) ||
                  last != above;
    }
    if (candidate && scan.Feed(StripControlSequences(LogOutputLine(log, above)))) break;
    // Jumps to the first piece of the line just handled, so each output line is looked at once.
    top = above;
  }
  return scan.Folders(home);
}

}  // namespace mrv
