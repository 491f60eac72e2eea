/*
 * Reads globs2 text into rules and picks the MIME type of a file name by matching that name
 * against them. ParseGlobs2 makes one rule list from one text; MimeTypeForFileName takes several
 * such lists, most important first, removes the rules that an earlier list switched off, and tests
 * the rest with GlobMatches. It tries literal patterns, then suffix patterns, then other globs,
 * and a later group is tried only when the earlier ones matched nothing, so weights are compared
 * within one group only. Nothing is kept between calls.
 */
#include "core/mime_globs.h"

#include <set>

namespace mrv {

namespace {

// Only ASCII letters change, whatever the locale, so the bytes of multi-byte characters pass
// through untouched.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameChar(char a, char b, bool case_sensitive) {
  return case_sensitive ? a == b : Lower(a) == Lower(b);
}

// An unclosed "[" also counts here, so "a[b" is tried with the globs and not with the literal
// patterns, although its "[" then stands for itself.
bool HasWildcard(std::string_view pattern) {
  return pattern.find_first_of("*?[") != std::string_view::npos;
}

// "*.ext" with no other wildcard: the suffix rules the database looks up first.
bool IsSuffixGlob(std::string_view pattern) {
  // The size test leaves out a lone "*", which would otherwise compete with real suffixes; it is
  // tried in the last group. "*.tar.gz" passes, "*.[ch]" does not.
  return pattern.size() > 1 && pattern[0] == '*' && !HasWildcard(pattern.substr(1));
}

// A bracket expression at pattern[p] ("[" already seen at p - 1). Sets end past the "]" and
// returns whether c is in the set; false with end = npos when the bracket is not closed, and
// then "[" is an ordinary character.
bool MatchBracket(std::string_view pattern, size_t p, char c, bool case_sensitive, size_t& end) {
  bool negate = false;
  if (p < pattern.size() && (pattern[p] == '!' || pattern[p] == '^')) {
    negate = true;
    ++p;
  }
  bool found = false;
  // A "]" in first place, also after the negation sign, is a member and not the end: "[]a]" holds
  // "]" and "a".
  bool first = true;
  while (p < pattern.size() && (first || pattern[p] != ']')) {
    first = false;
    char lo = pattern[p];
    char hi = lo;
    // A "-" makes a range only with a character other than "]" after it, so "[a-]" holds "a" and
    // "-".
    if (p + 2 < pattern.size() && pattern[p + 1] == '-' && pattern[p + 2] != ']') {
      hi = pattern[p + 2];
      p += 3;
    } else {
      ++p;
    }
    // The bytes are compared as unsigned because char may be signed, which would sort bytes above
    // 0x7F below the ASCII ones. A reversed range such as "z-a" holds nothing.
    auto in = [&](char x) {
      return static_cast<unsigned char>(x) >= static_cast<unsigned char>(lo) &&
             static_cast<unsigned char>(x) <= static_cast<unsigned char>(hi);
    };
    // Both cases of c are tried because the range itself is not folded: "q" is in "[A-Z]" through
    // its upper case.
    if (in(c) || (!case_sensitive && (in(Lower(c)) || in(Upper(c))))) found = true;
  }
  if (p >= pattern.size()) {
    end = std::string_view::npos;
    return false;
  }
  end = p + 1;
  return found != negate;
}

}  // namespace

std::vector<GlobRule> ParseGlobs2(std::string_view text) {
  std::vector<GlobRule> rules;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string_view> fields;
    // Empty fields are kept, so each field keeps its position: "50::*.c" has an empty type and is
    // skipped below.
    for (size_t start = 0;;) {
      size_t colon = line.find(':', start);
      fields.push_back(line.substr(start, colon == std::string_view::npos ? colon : colon - start));
      if (colon == std::string_view::npos) break;
      start = colon + 1;
    }
    // No pattern ends in a CR: a line written with CR LF and a flags field keeps one there.
    while (fields.size() > 2 && !fields[2].empty() && fields[2].back() == '\r')
      fields[2].remove_suffix(1);
    // The limit of three characters also keeps the weight sum below from overflowing.
    if (fields.size() < 3 || fields[0].empty() || fields[0].size() > 3 || fields[1].empty() ||
        fields[2].empty())
      continue;
    int weight = 0;
    bool digits = true;
    for (char c : fields[0]) {
      if (c < '0' || c > '9')
        digits = false;
      else
        weight = weight * 10 + (c - '0');
    }
    if (!digits || weight > 100) continue;
    GlobRule rule{weight, std::string(fields[1]), std::string(fields[2]), false};
    if (fields.size() > 3) {
      // Flags are separated by commas, and those other than "cs" are ignored, as are fields after
      // this one.
      std::string_view flags = fields[3];
      for (size_t start = 0; start <= flags.size();) {
        size_t comma = flags.find(',', start);
        if (flags.substr(start, comma == std::string_view::npos ? comma : comma - start) == "cs")
          rule.case_sensitive = true;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
    }
    rules.push_back(std::move(rule));
  }
  return rules;
}

bool GlobMatches(std::string_view pattern, std::string_view name, bool case_sensitive) {
  size_t p = 0;
  size_t n = 0;
  // The last "*" seen and the name position it was tried at: on a mismatch the star takes one
  // more character. One back-up point is enough, so a match costs at most pattern x name steps.
  size_t star_p = std::string_view::npos;
  size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = ++p;
      star_n = n;
      continue;
    }
    // A pattern that is used up before the name also falls through to the back-up below: "*.c"
    // first matches the ".c" inside "a.c.c", backs up, and then matches the one at the end.
    if (p < pattern.size()) {
      if (pattern[p] == '?') {
        ++p;
        ++n;
        continue;
      }
      if (pattern[p] == '[') {
        size_t end = 0;
        bool in = MatchBracket(pattern, p + 1, name[n], case_sensitive, end);
        // A closed bracket that does not hold the character is a mismatch; only an unclosed one is
        // compared as a plain "[".
        if (end != std::string_view::npos) {
          if (in) {
            p = end;
            ++n;
            continue;
          }
        } else if (SameChar('[', name[n], true)) {
          ++p;
          ++n;
          continue;
        }
      } else if (SameChar(pattern[p], name[n], case_sensitive)) {
        ++p;
        ++n;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    p = star_p;
    n = ++star_n;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string MimeTypeForFileName(const std::vector<std::vector<GlobRule>>& files,
                                std::string_view name) {
  // The rules in force, most important file first.
  std::vector<const GlobRule*> rules;
  std::set<std::string> dropped;
  for (const auto& file : files) {
    // Kept apart from dropped until the file is done, so a file's "__NOGLOBS__" line never removes
    // rules of that same file, wherever it stands in it.
    std::set<std::string> dropped_here;
    for (const GlobRule& rule : file) {
      if (rule.pattern == "__NOGLOBS__")
        dropped_here.insert(rule.mime_type);
      else if (!dropped.count(rule.mime_type))
        rules.push_back(&rule);
    }
    dropped.insert(dropped_here.begin(), dropped_here.end());
  }
  const GlobRule* best = nullptr;
  // The strict comparisons leave the earlier rule in place on a full tie, which relies on rules
  // being in order of importance. For "a.tar.gz" with equal weights, "*.tar.gz" beats "*.gz" by
  // length.
  auto consider = [&](const GlobRule& rule) {
    if (!best || rule.weight > best->weight ||
        (rule.weight == best->weight && rule.pattern.size() > best->pattern.size()))
      best = &rule;
  };
  // A literal match ends the search whatever its weight: "README" at weight 10 wins over "READ*"
  // at weight 80.
  for (const GlobRule* rule : rules)
    if (!HasWildcard(rule->pattern) && rule->pattern.size() == name.size() &&
        GlobMatches(rule->pattern, name, rule->case_sensitive))
      consider(*rule);
  if (!best)
    for (const GlobRule* rule : rules)
      if (IsSuffixGlob(rule->pattern) && GlobMatches(rule->pattern, name, rule->case_sensitive))
        consider(*rule);
  if (!best)
    for (const GlobRule* rule : rules)
      if (HasWildcard(rule->pattern) && !IsSuffixGlob(rule->pattern) &&
          GlobMatches(rule->pattern, name, rule->case_sensitive))
        consider(*rule);
  return best ? best->mime_type : std::string();
}

}  // namespace mrv
