/*
 * Reads, edits and writes registry keys and values in the REGEDIT4 text form. RegeditParser fills
 * the section list once, merging repeated keys and values and keeping unreadable lines as raw
 * entries; Write turns the same list back into text. Lookups go through an index of folded names
 * that is built on first use, extended when a section or value is added, and dropped on deletion
 * because positions shift. Text is walked by character of the code page rather than by byte
 * wherever a backslash, quote or bracket matters.
 */
#include "core/regedit_file.h"

#include <cstdio>
#include <unordered_map>

namespace mrv {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

std::string_view TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return s.substr(0, n);
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

// Gives -1 for anything that is not a hex digit; Gather also uses this to recognise a continuation
// line.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[i]) != Lower(prefix[i])) return false;
  return true;
}

// 1 to 8 hex digits, the whole of s.
std::optional<uint32_t> ParseHexNumber(std::string_view s) {
  // Eight digits fill 32 bits exactly, so the sum below cannot overflow.
  if (s.empty() || s.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return v;
}

// "01,02,ff": bytes of one or two hex digits separated by commas; blanks allowed around them.
std::optional<std::string> ParseHexBytes(std::string_view s) {
  std::string out;
  s = Trim(s);
  // No text at all is a value with zero data bytes, not an error.
  if (s.empty()) return out;
  size_t i = 0;
  while (true) {
    size_t comma = s.find(',', i);
    std::string_view tok =
        Trim(s.substr(i, comma == std::string_view::npos ? s.size() - i : comma - i));
    // An empty piece, as after a trailing comma, makes the whole value unreadable, and the caller
    // then keeps its lines raw.
    if (tok.empty() || tok.size() > 2) return std::nullopt;
    auto v = ParseHexNumber(tok);
    if (!v) return std::nullopt;
    out += static_cast<char>(*v);
    if (comma == std::string_view::npos) break;
    i = comma + 1;
  }
  return out;
}

}  // namespace

// Reads a file line by line; a private helper so the parsing steps share the code page.
class RegeditParser {
 public:
  // Holds references into file, so the parser must not outlive it.
  explicit RegeditParser(RegeditFile& file) : f_(file), cp_(file.cp_) {}

  void Run(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
      f_.has_bom_ = true;
      bytes.remove_prefix(3);
    }
    std::vector<std::string_view> lines;
    size_t start = 0;
    // A last line without a line feed is still taken, while a final line feed adds no empty line
    // after it.
    while (start < bytes.size()) {
      size_t lf = bytes.find('\n', start);
      size_t end = lf == std::string_view::npos ? bytes.size() : lf;
      std::string_view line = bytes.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines.push_back(line);
      if (lf == std::string_view::npos) break;
      start = lf + 1;
    }
    size_t i = 0;
    // The header is optional: without it the first line is handled like any other.
    if (!lines.empty() && TrimRight(lines[0]) == "REGEDIT4") {
      f_.has_header_ = true;
      i = 1;
    }
    // Index of the section that takes the lines, and whether it is a key's.
    std::optional<size_t> current;
    bool in_key = false;
    while (i < lines.size()) {
      std::string_view t = Trim(lines[i]);
      // Blank lines leave no entry behind; Write puts its own blank line before each section.
      if (t.empty()) {
        ++i;
        continue;
      }
      if (t[0] == '[') {
        if (auto path = ParseHeader(t)) {
          std::string folded;
          // The length before each component keeps different paths apart: AB then c folds to
          // 2:ab1:c, A then Bc to 1:a2:bc.
          for (const auto& c : *path) folded += std::to_string(c.size()) + ':' + Fold(c);
          // The section count is taken before the section is added, so it is the new section's
          // index. For a key seen before, emplace changes nothing and the lines below go to its
          // first section.
          auto [it, added] = section_index_.emplace(folded, f_.sections_.size());
          if (added) AddSection(RegSection{*path, {}});
          current = it->second;
          in_key = true;
        } else {
          // An unreadable header: its lines must not be taken for the previous key's values.
          AddSection(RegSection{{}, {RegEntry{std::nullopt, {std::string(lines[i])}}}});
          current = f_.sections_.size() - 1;
          in_key = false;
        }
        ++i;
        continue;
      }
      if (!in_key) {
        if (!current) {
          // Lines before the first header share one section without a path, made when the first of
          // them turns up.
          AddSection(RegSection{});
          current = f_.sections_.size() - 1;
        }
        f_.sections_[*current].entries.push_back(RegEntry{std::nullopt, {std::string(lines[i])}});
        ++i;
        continue;
      }
      size_t first = i;
      std::string logical = Gather(lines, i);  // advances i past the value's lines
      RegSection& sec = f_.sections_[*current];
      if (auto v = ParseValue(logical)) {
        // The entry count is the position the new value will take. Raw entries are counted but
        // never indexed, so an index found here leads to an entry that holds a value.
        auto [it, added] = value_index_[*current].emplace(Fold(v->name), sec.entries.size());
        if (added) {
          sec.entries.push_back(RegEntry{std::move(*v), {}});
        } else {
          // A repeated value overwrites type and data only; the place and the spelling of the
          // first one stay.
          sec.entries[it->second].value->type = v->type;
          sec.entries[it->second].value->data = std::move(v->data);
        }
      } else {
        RegEntry raw;
        // Takes the physical lines rather than the joined text, so a broken value over several
        // lines is written back as it stood.
        for (size_t k = first; k < i; ++k) raw.raw_lines.emplace_back(lines[k]);
        sec.entries.push_back(std::move(raw));
      }
    }
  }

  // "[A\B\C]" gives its components; "[-A]" (delete on import), "[]" and anything without the
  // closing bracket give nothing.
  std::optional<std::vector<std::string>> ParseHeader(std::string_view t) const {
    // The bracket must be a character of its own, not the second byte of a longer one.
    if (t.size() < 2 || !cp_.EndsWithChar(t, ']')) return std::nullopt;
    std::string_view inner = t.substr(1, t.size() - 2);
    if (!inner.empty() && inner[0] == '-') return std::nullopt;
    auto path = f_.SplitPath(inner);
    // Looks at the dash again because SplitPath drops empty components: "[\-A]" passes the test
    // above but yields -A as its root. Components are never empty, so path[0][0] exists.
    if (path.empty() || path[0][0] == '-') return std::nullopt;
    return path;
  }

  // The logical line of the value starting at lines[i]: hex data goes on over lines that end
  // with a backslash, each continuation starting with a hex digit. i ends past the lines used.
  std::string Gather(const std::vector<std::string_view>& lines, size_t& i) const {
    std::string_view first = TrimRight(lines[i]);
    ++i;
    std::string logical(first);
    // Values other than hex never continue, so a backslash at the end of such a line is left to
    // ParseValue.
    if (!StartsHexValue(first)) return logical;
    // Only the piece added last is looked at, so a long value is read in linear time; the text
    // before it ends on a character boundary.
    std::string_view last = first;
    while (cp_.EndsWithChar(last, '\\') && i < lines.size()) {
      std::string_view next = Trim(lines[i]);
      // A line that cannot be hex data is left for the main loop. The backslash then stays in the
      // joined text, ParseHexBytes refuses it, and the value is kept raw.
      if (next.empty() || HexDigit(next[0]) < 0) break;
      while (!logical.empty() && IsBlank(logical.back())) logical.pop_back();
      logical.pop_back();
      logical += next;
      last = next;
      ++i;
    }
    return logical;
  }

  // Tests for "hex" alone, which covers both hex: and hex(N):. Anything that merely starts that
  // way is refused later by ParseValue.
  bool StartsHexValue(std::string_view line) const {
    size_t p = 0;
    if (!ParseName(line, p)) return false;
    std::string_view rest = TrimLeft(line.substr(p));
    if (rest.empty() || rest[0] != '=') return false;
    return StartsWithNoCase(TrimLeft(rest.substr(1)), "hex");
  }

  // A quoted text with the escapes \\ and \"; p at the opening quote, left past the closing one.
  std::optional<std::string> ParseQuoted(std::string_view s, size_t& p) const {
    if (p >= s.size() || s[p] != '"') return std::nullopt;
    std::string out;
    size_t i = p + 1;
    while (i < s.size()) {
      size_t n = cp_.CharLength(s, i);
      // A longer character is copied whole, so a trail byte equal to a quote or backslash neither
      // ends the text nor starts an escape.
      if (n > 1) {
        out.append(s.substr(i, n));
        i += n;
        continue;
      }
      char c = s[i];
      if (c == '"') {
        p = i + 1;
        return out;
      }
      if (c == '\\') {
        // Any other escape makes the text unreadable instead of being guessed at. p moves only on
        // success.
        if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return std::nullopt;
        out += s[i + 1];
        i += 2;
        continue;
      }
      out += c;
      ++i;
    }
    return std::nullopt;
  }

  // Both @ and an empty quoted name give the empty name, the key's default value; WriteValue
  // writes either as @.
  std::optional<std::string> ParseName(std::string_view s, size_t& p) const {
    while (p < s.size() && IsBlank(s[p])) ++p;
    if (p < s.size() && s[p] == '@') {
      ++p;
      return std::string();
    }
    return ParseQuoted(s, p);
  }

  // Gives nothing unless the whole line is understood, since the caller keeps the original lines
  // only in that case.
  std::optional<RegValue> ParseValue(std::string_view s) const {
    size_t p = 0;
    auto name = ParseName(s, p);
    if (!name) return std::nullopt;
    std::string_view rest = TrimLeft(s.substr(p));
    if (rest.empty() || rest[0] != '=') return std::nullopt;
    rest = Trim(rest.substr(1));
    RegValue v;
    v.name = std::move(*name);
    if (!rest.empty() && rest[0] == '"') {
      size_t q = 0;
      auto text = ParseQuoted(rest, q);
      // Text after the closing quote would be lost in a rewrite, so it makes the line unreadable.
      if (!text || !Trim(rest.substr(q)).empty()) return std::nullopt;
      v.type = kRegSz;
      v.data = std::move(*text);
      // The file form leaves out the terminating NUL that the stored data has; WriteValue takes it
      // off again.
      v.data += '\0';
      return v;
    }
    if (StartsWithNoCase(rest, "dword:")) {
      auto n = ParseHexNumber(Trim(rest.substr(6)));
      if (!n) return std::nullopt;
      v.type = kRegDword;
      // Low byte first: dword:00000010 becomes the bytes 10 00 00 00.
      for (int b = 0; b < 4; ++b) v.data += static_cast<char>((*n >> (8 * b)) & 0xFF);
      return v;
    }
    std::string_view bytes;
    if (StartsWithNoCase(rest, "hex:")) {
      v.type = kRegBinary;
      bytes = rest.substr(4);
    } else if (StartsWithNoCase(rest, "hex(")) {
      // In hex(2):61,00 the bracket closes at 5, so the type is the one character at 4 and the
      // data starts at 7.
      size_t close = rest.find(')');
      if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
        return std::nullopt;
      auto t = ParseHexNumber(rest.substr(4, close - 4));
      if (!t) return std::nullopt;
      // The type may be any 32-bit number, not just those with a named constant.
      v.type = *t;
      bytes = rest.substr(close + 2);
    } else {
      return std::nullopt;
    }
    auto data = ParseHexBytes(bytes);
    if (!data) return std::nullopt;
    v.data = std::move(*data);
    return v;
  }

 private:
  // Equal for names that NamesEqual finds equal: single-byte letters lowered, characters of
  // two or more bytes as they are (their bytes never include a lead byte of another).
  std::string Fold(std::string_view name) const {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
      size_t n = cp_.CharLength(name, i);
      if (n == 1)
        out += Lower(name[i]);
      else
        out.append(name.substr(i, n));
      i += n;
    }
    return out;
  }

  // Sections are added through here alone while reading, so that value_index_ has one map for each
  // section, even one without a path, and both share the same index.
  void AddSection(RegSection s) {
    f_.sections_.push_back(std::move(s));
    value_index_.emplace_back();
  }

  RegeditFile& f_;
  const CodePage& cp_;
  // Lookups while reading, so a file of many keys or values is read in linear time.
  std::unordered_map<std::string, size_t> section_index_;
  std::vector<std::unordered_map<std::string, size_t>> value_index_;
};

RegeditFile::RegeditFile(const CodePage& cp) : cp_(cp) {}

RegeditFile RegeditFile::Parse(std::string_view bytes, const CodePage& cp) {
  RegeditFile f(cp);
  RegeditParser(f).Run(bytes);
  return f;
}

std::vector<std::string> RegeditFile::SplitPath(std::string_view path) const {
  std::vector<std::string> out;
  std::string part;
  for (size_t i = 0; i < path.size();) {
    size_t n = cp_.CharLength(path, i);
    // In some code pages the second byte of a character has the value of a backslash. Such a
    // character has length 2 and stays in its component.
    if (n == 1 && path[i] == '\\') {
      if (!part.empty()) out.push_back(std::move(part));
      part.clear();
    } else {
      part.append(path.substr(i, n));
    }
    i += n;
  }
  if (!part.empty()) out.push_back(std::move(part));
  return out;
}

bool RegeditFile::NamesEqual(std::string_view a, std::string_view b) const {
  // Equal sizes keep every read of b in range, as the loop is bounded by a only.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size();) {
    size_t n = cp_.CharLength(a, i);
    if (cp_.CharLength(b, i) != n) return false;
    if (n == 1) {
      if (Lower(a[i]) != Lower(b[i])) return false;
    } else if (a.substr(i, n) != b.substr(i, n)) {
      return false;
    }
    i += n;
  }
  return true;
}

// True when text followed by a closing character keeps its last character as it is: a lead
// byte at the end of text would take the closing quote or bracket as its trail.
bool RegeditFile::TextFitsQuotes(std::string_view text) const {
  // A line break would end the physical line in the middle of the text.
  if (text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos)
    return false;
  if (text.empty()) return true;
  size_t last = 0;
  // Walks from the start because a byte alone does not tell whether it begins a character or ends
  // one.
  for (size_t i = 0; i < text.size(); i += cp_.CharLength(text, i)) last = i;
  std::string probe(text.substr(last));
  probe += '"';
  // If the last character becomes longer with a quote after it, it has swallowed the quote. A lone
  // lead byte has 1 byte left but would then measure 2.
  return cp_.CharLength(probe, 0) == text.size() - last;
}

bool RegeditFile::CanWriteValueName(std::string_view name) const { return TextFitsQuotes(name); }

bool RegeditFile::CanWriteKeyPath(const std::vector<std::string>& path) const {
  // A header that starts with a dash asks for deletion, so such a root would not read back as a
  // key.
  if (path.empty() || path[0].empty() || path[0][0] == '-') return false;
  for (const auto& c : path) {
    // Splitting must give the component back whole. "a\b" comes back as two parts, and "a\" comes
    // back as one but without its backslash.
    if (c.empty() || !TextFitsQuotes(c) || SplitPath(c).size() != 1 || SplitPath(c)[0] != c)
      return false;
  }
  return true;
}

bool RegeditFile::PathsEqual(const std::vector<std::string>& a,
                             const std::vector<std::string>& b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!NamesEqual(a[i], b[i])) return false;
  return true;
}

// A path counts as under itself, and an empty top is above every path.
bool RegeditFile::IsUnder(const std::vector<std::string>& path,
                          const std::vector<std::string>& top) const {
  if (path.size() < top.size()) return false;
  for (size_t i = 0; i < top.size(); ++i)
    if (!NamesEqual(path[i], top[i])) return false;
  return true;
}

// Must agree with NamesEqual: two names have the same folded form exactly when it calls them
// equal, or index lookups and direct scans would give different answers.
std::string RegeditFile::FoldName(std::string_view name) const {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    size_t n = cp_.CharLength(name, i);
    if (n == 1)
      out += Lower(name[i]);
    else
      out.append(name.substr(i, n));
    i += n;
  }
  return out;
}

std::string RegeditFile::FoldPath(const std::vector<std::string>& path) const {
  std::string key;
  for (const auto& c : path) key += std::to_string(c.size()) + ':' + FoldName(c);
  return key;
}

// The index is mutable, so const lookups can build it too.
RegeditFile::Index& RegeditFile::Indexed() const {
  if (!index_.p) {
    index_.p = std::make_unique<Index>();
    for (size_t i = 0; i < sections_.size(); ++i) IndexSection(i);
  }
  return *index_.p;
}

// Needs index_.p to be set. The section must already be in sections_, at position i.
void RegeditFile::IndexSection(size_t i) const {
  Index& index = *index_.p;
  const RegSection& s = sections_[i];
  // Grown even for a section without a path, so that values and sections_ keep the same numbering.
  if (index.values.size() <= i) index.values.resize(i + 1);
  if (s.path.empty()) return;
  // emplace keeps an entry that is already there, so the first section or value of a name wins.
  index.sections.emplace(FoldPath(s.path), i);
  for (size_t e = 0; e < s.entries.size(); ++e)
    if (s.entries[e].value) index.values[i].emplace(FoldName(s.entries[e].value->name), e);
}

// Builds the index even when it finds nothing; FindValue and SetValue rely on this when they use
// index_.p directly. The pointer is into sections_, so adding or removing a section makes it
// invalid.
RegSection* RegeditFile::FindSection(const std::vector<std::string>& path) {
  const Index& index = Indexed();
  auto it = index.sections.find(FoldPath(path));
  return it == index.sections.end() ? nullptr : &sections_[it->second];
}

// The other overload changes nothing but the mutable index, so dropping const here leaves the
// file's content alone.
const RegSection* RegeditFile::FindSection(const std::vector<std::string>& path) const {
  return const_cast<RegeditFile*>(this)->FindSection(path);
}

// Scans the sections instead of asking the index, because a key that exists only as the parent of
// another has no section to find.
bool RegeditFile::KeyExists(const std::vector<std::string>& path) const {
  for (const auto& s : sections_)
    if (!s.path.empty() && IsUnder(s.path, path)) return true;
  return false;
}

bool RegeditFile::CreateKey(const std::vector<std::string>& path) {
  if (!CanWriteKeyPath(path)) return false;
  if (!KeyExists(path)) {
    // KeyExists does not build the index, and IndexSection below needs it.
    Indexed();
    sections_.push_back(RegSection{path, {}});
    IndexSection(sections_.size() - 1);
  }
  return true;
}

bool RegeditFile::DeleteKey(const std::vector<std::string>& path) {
  // The empty path lies above every key, so without this test it would delete them all.
  if (path.empty()) return false;
  size_t before = sections_.size();
  std::erase_if(sections_,
                [&](const RegSection& s) { return !s.path.empty() && IsUnder(s.path, path); });
  // Erasing moves later sections down, which leaves the stored positions wrong; the next lookup
  // builds them anew.
  index_.p.reset();
  return sections_.size() != before;
}

const RegValue* RegeditFile::FindValue(const std::vector<std::string>& path,
                                       std::string_view name) const {
  const RegSection* s = FindSection(path);
  if (!s) return nullptr;
  // The distance from the start of sections_ is the section's number, which is also its place in
  // the index.
  const auto& values = index_.p->values[static_cast<size_t>(s - sections_.data())];
  auto it = values.find(FoldName(name));
  return it == values.end() ? nullptr : &*s->entries[it->second].value;
}

bool RegeditFile::SetValue(const std::vector<std::string>& path, const RegValue& value) {
  // Both names are checked before anything changes, so a refused call leaves the file as it was.
  if (!CanWriteValueName(value.name) || !CanWriteKeyPath(path)) return false;
  RegSection* s = FindSection(path);
  if (!s) {
    sections_.push_back(RegSection{path, {}});
    IndexSection(sections_.size() - 1);
    // Taken after push_back, which may move the sections. IndexSection has already made the map
    // that is used next.
    s = &sections_.back();
  }
  auto& values = index_.p->values[static_cast<size_t>(s - sections_.data())];
  // Records the position the value will have, so a new value must be appended below without any
  // other entry going in first.
  auto [it, added] = values.emplace(FoldName(value.name), s->entries.size());
  if (!added) {
    RegValue& old = *s->entries[it->second].value;
    old.type = value.type;
    old.data = value.data;
    return true;
  }
  s->entries.push_back(RegEntry{value, {}});
  return true;
}

bool RegeditFile::DeleteValue(const std::vector<std::string>& path, std::string_view name) {
  RegSection* s = FindSection(path);
  if (!s) return false;
  size_t before = s->entries.size();
  std::erase_if(s->entries,
                [&](const RegEntry& e) { return e.value && NamesEqual(e.value->name, name); });
  index_.p.reset();
  return s->entries.size() != before;
}

std::vector<std::string> RegeditFile::ValueNames(const std::vector<std::string>& path) const {
  std::vector<std::string> out;
  if (const RegSection* s = FindSection(path))
    for (const auto& e : s->entries)
      if (e.value) out.push_back(e.value->name);
  return out;
}

std::vector<std::string> RegeditFile::SubkeyNames(const std::vector<std::string>& path) const {
  std::vector<std::string> out;
  for (const auto& s : sections_) {
    // Only strictly deeper paths have a component at path.size(). For the path A, the sections
    // A\B\C and A\b give one name, B.
    if (s.path.size() <= path.size() || !IsUnder(s.path, path)) continue;
    const std::string& name = s.path[path.size()];
    bool seen = false;
    for (const auto& o : out) seen = seen || NamesEqual(o, name);
    if (!seen) out.push_back(name);
  }
  return out;
}

std::string RegeditFile::Quote(std::string_view text) const {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    size_t n = cp_.CharLength(text, i);
    // The inverse of ParseQuoted: C:\x becomes "C:\\x". Only single-byte characters are escaped,
    // so a trail byte with the same value is left alone.
    if (n == 1 && (text[i] == '\\' || text[i] == '"')) out += '\\';
    out.append(text.substr(i, n));
    i += n;
  }
  out += '"';
  return out;
}

void RegeditFile::WriteValue(const RegValue& v, std::string& out) const {
  std::string line = v.name.empty() ? "@" : Quote(v.name);
  line += '=';
  // The quoted form stands for text with exactly one NUL, at the end. Text without it, with a NUL
  // inside, or that does not fit in quotes is written as hex(1): and so keeps its exact bytes.
  if (v.type == kRegSz && !v.data.empty() && v.data.back() == '\0') {
    std::string_view text(v.data.data(), v.data.size() - 1);
    if (text.find('\0') == std::string_view::npos && TextFitsQuotes(text)) {
      out += line + Quote(text) + "\r\n";
      return;
    }
  }
  char buf[32];
  // A value of this type with any other length cannot be written as dword: and goes out as
  // hex(4):.
  if (v.type == kRegDword && v.data.size() == 4) {
    uint32_t n = 0;
    // Goes from the highest byte down: 10 00 00 00 gives 0x10, written as dword:00000010.
    for (int b = 3; b >= 0; --b)
      n = n * 256 + static_cast<unsigned char>(v.data[static_cast<size_t>(b)]);
    std::snprintf(buf, sizeof buf, "dword:%08x", n);
    out += line + buf + "\r\n";
    return;
  }
  if (v.type == kRegBinary) {
    line += "hex:";
  } else {
    std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
    line += buf;
  }
  // Wrapped as an export wraps it: lines of about 80 columns, each continued by a backslash.
  for (size_t k = 0; k < v.data.size(); ++k) {
    std::snprintf(buf, sizeof buf, k + 1 < v.data.size() ? "%02x," : "%02x",
                  static_cast<unsigned char>(v.data[k]));
    // Leaves column 80 for the backslash. A continuation holds 25 bytes: 2 blanks and 25 pieces of
    // 3 make 77, and one more would make 80. The break always follows a comma, so the next line
    // starts with a hex digit after its blanks, as Gather requires.
    if (k > 0 && line.size() + 3 > 79) {
      out += line + "\\\r\n";
      line = "  ";
    }
    line += buf;
  }
  out += line + "\r\n";
}

std::string RegeditFile::Write() const {
  std::string out;
  if (has_bom_) out += "\xEF\xBB\xBF";
  // Written even when the parsed text had no such line, unlike the byte-order mark, which is only
  // kept if it was there.
  out += "REGEDIT4\r\n";
  for (const auto& s : sections_) {
    out += "\r\n";
    if (!s.path.empty()) {
      out += '[';
      for (size_t i = 0; i < s.path.size(); ++i) out += (i ? "\\" : "") + s.path[i];
      out += "]\r\n";
    }
    for (const auto& e : s.entries) {
      if (e.value) {
        WriteValue(*e.value, out);
        continue;
      }
      // Raw lines go out unchanged apart from their line ends, which become CR LF.
      for (const auto& l : e.raw_lines) out += l + "\r\n";
      // A kept line that asks for a continuation must not take the next line as one.
      if (!e.raw_lines.empty() && cp_.EndsWithChar(TrimRight(e.raw_lines.back()), '\\'))
        out += "\r\n";
    }
  }
  out += "\r\n";
  return out;
}

}  // namespace mrv
