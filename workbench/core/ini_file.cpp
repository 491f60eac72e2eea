#include "core/ini_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/atomic_file.h"
#include "core/mrv_error.h"
#include "core/text_case.h"

namespace mrv {

namespace {

// Offsets are 32 bits: the arena never reaches this size.
constexpr size_t kMaxText = std::numeric_limits<uint32_t>::max();
// ParseText's cue to look for the NUL itself.
constexpr size_t kFindNul = std::string::npos - 1;
// Sections with this many lines get a key index when first looked up.
constexpr size_t kKeyIndexFrom = 16;

// A message of the form "ファイル %s ...": the fixed words are UTF-8 in the source and go to
// the code page; the path is code-page bytes already.
std::string FileMessage(const CodePage& cp, const std::string& path, const char* tail_utf8) {
  return cp.FromUtf8("ファイル ") + path + cp.FromUtf8(tail_utf8);
}

MrvError TooLarge(const CodePage& cp) {
  return MrvError(cp.FromUtf8("INI テキストが大きすぎます"));
}

// Finds line ends with memchr, far faster than a byte loop over a long line. The next CR and
// the next LF are each remembered until the reading passes them, so that a file of lone CRs
// (or lone LFs) is still read in one pass.
class LineEnds {
 public:
  explicit LineEnds(std::string_view bytes)
      : bytes_(bytes), cr_(Next('\r', 0)), lf_(Next('\n', 0)) {}
  /// The first CR or LF from pos on, or the size.
  size_t From(size_t pos) {
    if (pos > cr_) cr_ = Next('\r', pos);
    if (pos > lf_) lf_ = Next('\n', pos);
    return std::min(cr_, lf_);
  }

 private:
  size_t Next(char c, size_t pos) const {
    const void* p = std::memchr(bytes_.data() + pos, c, bytes_.size() - pos);
    return p ? static_cast<size_t>(static_cast<const char*>(p) - bytes_.data()) : bytes_.size();
  }
  std::string_view bytes_;
  size_t cr_, lf_;
};

// The byte of s at i with single-byte letters folded to lower case, as LowerAscii gives it;
// walks s once, keeping how many bytes of a multibyte character are still to come.
class FoldedBytes {
 public:
  FoldedBytes(std::string_view s, const CodePage& cp) : s_(s), cp_(cp) {}
  unsigned char Next() {
    const auto b = static_cast<unsigned char>(s_[i_]);
    if (rest_ == 0 && b < 0x80) {  // no code page has a lead byte below 0x80
      ++i_;
      return static_cast<unsigned>(b - 'A') < 26u ? static_cast<unsigned char>(b + 32) : b;
    }
    if (rest_ > 0) {
      --rest_;
      ++i_;
      return b;
    }
    const size_t n = cp_.CharLength(s_, i_);
    rest_ = n - 1;
    ++i_;
    return n == 1 && b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + 32) : b;
  }

 private:
  std::string_view s_;
  const CodePage& cp_;
  size_t i_ = 0, rest_ = 0;
};

uint32_t FoldedHash(std::string_view s, const CodePage& cp) {
  uint32_t h = 2166136261u;
  FoldedBytes f(s, cp);
  for (size_t i = 0; i < s.size(); ++i) h = (h ^ f.Next()) * 16777619u;
  // Mixed, so that the low bits that pick a slot differ for names that differ only at the end.
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

bool SameFolded(std::string_view a, std::string_view b, const CodePage& cp) {
  if (a.size() != b.size()) return false;
  FoldedBytes fa(a, cp), fb(b, cp);
  for (size_t i = 0; i < a.size(); ++i)
    if (fa.Next() != fb.Next()) return false;
  return true;
}

size_t SlotCountFor(size_t count) {
  size_t want = 16;
  while (want < count * 2) want *= 2;
  return want;
}

// Open addressing over position + 1 (0 is empty); the names are not kept in the slots but
// asked of name_of(position), so a slot costs four bytes. As a position is always below the
// slot count, the bits above it hold the same bits of the name's hash: most slots of other
// names are passed over without reading the name.
template <class NameOf>
void Rehash(std::vector<uint32_t>& slots, size_t want, const CodePage& cp, NameOf name_of) {
  std::vector<uint32_t> old;
  old.swap(slots);
  slots.assign(want, 0);
  const uint32_t old_mask = static_cast<uint32_t>(old.size() - 1);
  const uint32_t mask = static_cast<uint32_t>(want - 1);
  for (uint32_t v : old) {
    if (v == 0) continue;
    const uint32_t pos1 = v & old_mask;
    const uint32_t h = FoldedHash(name_of(pos1 - 1), cp);
    size_t i = h & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = (h & ~mask) | pos1;
  }
}

// Makes the name of pos address pos (a later occurrence replaces an earlier one).
template <class NameOf>
void SlotPut(std::vector<uint32_t>& slots, size_t& used, size_t pos, const CodePage& cp,
             NameOf name_of) {
  // Room for one more, and for pos below the slot count (repeated names leave positions
  // beyond the number of names).
  size_t want = std::max<size_t>(16, slots.size());
  while ((used + 1) * 2 > want || pos + 1 >= want) want *= 2;
  if (want != slots.size()) Rehash(slots, want, cp, name_of);
  const std::string_view name = name_of(pos);
  const uint32_t h = FoldedHash(name, cp);
  const uint32_t mask = static_cast<uint32_t>(slots.size() - 1);
  const uint32_t entry = (h & ~mask) | static_cast<uint32_t>(pos + 1);
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    uint32_t& s = slots[i];
    if (s == 0) {
      s = entry;
      ++used;
      return;
    }
    if ((s & ~mask) == (h & ~mask) && SameFolded(name_of((s & mask) - 1), name, cp)) {
      s = entry;
      return;
    }
  }
}

template <class NameOf>
size_t SlotGet(const std::vector<uint32_t>& slots, std::string_view name, const CodePage& cp,
               NameOf name_of) {
  if (slots.empty()) return std::string::npos;
  const uint32_t h = FoldedHash(name, cp);
  const uint32_t mask = static_cast<uint32_t>(slots.size() - 1);
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    const uint32_t s = slots[i];
    if (s == 0) return std::string::npos;
    if ((s & ~mask) == (h & ~mask) && SameFolded(name_of((s & mask) - 1), name, cp))
      return (s & mask) - 1;
  }
}

std::string_view UpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

}  // namespace

// ---- SectionNames ---------------------------------------------------------------------------

std::string_view SectionNames::view(size_t i) const {
  return std::string_view(text_->data() + (*sections_)[i].name);
}

std::vector<std::string> SectionNames::ToVector() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (size_t i = 0; i < size(); ++i) out.emplace_back(view(i));
  return out;
}

bool operator==(const SectionNames& a, const SectionNames& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a.view(i) != b.view(i)) return false;
  return true;
}

bool operator==(const SectionNames& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a.view(i) != b[i]) return false;
  return true;
}

// ---- IniFile --------------------------------------------------------------------------------

IniFile::IniFile(const CodePage& cp)
    : cp_(cp),
      arena_(std::make_shared<std::string>()),
      sections_(std::make_shared<std::vector<Section>>()) {}

std::vector<IniFile::Section>& IniFile::MutableSections() {
  if (sections_.use_count() > 1) sections_ = std::make_shared<std::vector<Section>>(*sections_);
  return *sections_;
}

IniFile::IniFile(const IniFile& o)
    : cp_(o.cp_),
      path_(o.path_),
      write_protected_(o.write_protected_),
      ends_at_nul_(o.ends_at_nul_),
      arena_(std::make_shared<std::string>(o.arena_ ? *o.arena_ : std::string())),
      sections_(std::make_shared<std::vector<Section>>(*o.sections_)),
      lines_(o.lines_),
      live_bytes_(o.live_bytes_),
      index_(o.index_),
      keys_(o.keys_),
      values_(o.values_),
      big_values_(o.big_values_),
      big_section_(o.big_section_) {}

IniFile& IniFile::operator=(const IniFile& o) {
  if (this != &o) *this = IniFile(o);
  return *this;
}

std::string_view IniFile::Text(uint32_t offset) const {
  return std::string_view(arena_->data() + offset);
}

size_t IniFile::KeyLength(uint32_t line) const {
  const char* p = arena_->data() + line;
  const char* eq = std::strchr(p, '=');
  return eq ? static_cast<size_t>(eq - p) : std::string::npos;
}

IniFile IniFile::Parse(std::string_view bytes, const CodePage& cp) {
  // Only the text up to a NUL is read: the rest is not copied.
  const size_t nul = bytes.find('\0', bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
  const size_t kept = nul == std::string_view::npos ? bytes.size() : nul + 1;
  if (kept >= kMaxText) throw TooLarge(cp);
  std::string text;
  text.reserve(kept + 1);
  text.assign(bytes.substr(0, kept));
  return ParseText(std::move(text), cp, nul);
}

IniFile IniFile::Load(const std::string& path, const CodePage& cp) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    if (errno != ENOENT && errno != ENOTDIR) throw MrvError(FileMessage(cp, path, " を開けません"));
    bytes.clear();
  }
  if (bytes.size() >= kMaxText) throw MrvError(FileMessage(cp, path, " を開けません"));
  IniFile ini = ParseText(std::move(bytes), cp, kFindNul);
  ini.path_ = path;
  return ini;
}

// Every line is rewritten where it lies into its stored form, which is never longer than the
// line, and ended with a NUL: the text becomes the arena without a second copy.
IniFile IniFile::ParseText(std::string text, const CodePage& cp, size_t nul) {
  IniFile ini(cp);
  ini.arena_ = std::make_shared<std::string>(std::move(text));
  std::string& arena = *ini.arena_;
  // A UTF-8 byte order mark (an editor's) is no text: left on the first line it would hide the
  // first header, and the next write would drop that whole section.
  const size_t begin = arena.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  if (nul == kFindNul) {
    const void* at = std::memchr(arena.data() + begin, '\0', arena.size() - begin);
    nul = at ? static_cast<size_t>(static_cast<const char*>(at) - arena.data()) : std::string::npos;
  }
  size_t end = arena.size();
  if (nul != std::string::npos) {
    end = nul;
    ini.ends_at_nul_ = true;
  } else {
    arena.push_back('\0');  // the NUL that ends the last line
  }
  char* data = arena.data();
  const std::string_view bytes(data, end);
  // Sized once for the brackets that open a line, instead of growing step by step; never
  // beyond a slot per 16 bytes, whatever the text is made of.
  size_t headers = 0;
  for (size_t at = bytes.find('[', begin); at != std::string_view::npos;
       at = bytes.find('[', at + 1))
    if (at == begin || static_cast<unsigned char>(bytes[at - 1]) <= 32) ++headers;
  headers = std::min(headers, (end - begin) / 16 + 1);
  std::vector<Section>& sections = *ini.sections_;
  sections.reserve(headers);
  // Room for every line at once: a bound that is never touched beyond the lines read costs no
  // memory, where growing step by step leaves the smaller steps behind.
  size_t ends = 1;
  for (size_t i = begin; i < end; ++i) ends += (data[i] == '\r') + (data[i] == '\n');
  // A stored line takes two bytes at least (a character and its line end).
  ini.lines_.reserve(std::min(ends, (end - begin) / 2 + 1));

  const bool cp932 = cp.kind() == CodePageKind::Cp932;
  size_t cur = std::string::npos;
  size_t live = 0;
  LineEnds line_ends(bytes);
  size_t pos = begin;
  while (pos < end) {
    // Line ends are plain bytes: no multibyte character of the code pages contains CR or LF.
    const size_t le = line_ends.From(pos);
    const std::string_view line = TrimControls(bytes.substr(pos, le - pos));
    pos = le + 1;
    if (le + 1 < end && data[le] == '\r' && data[le + 1] == '\n') ++pos;

    if (line.empty() || line.front() == ';') continue;
    const size_t at = static_cast<size_t>(line.data() - data);
    // The closing bracket must be a character of its own, not the trail byte of a CP932 one
    // (in the other code pages no byte below 0x80 belongs to a longer character).
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']' &&
        (!cp932 || cp.EndsWithChar(line, ']'))) {
      // Trimming must not cut a character in two (a lead byte whose trail is a control
      // code): the name keeps the whole character, so that it is written back as it was read.
      const std::string_view inner = line.substr(1, line.size() - 2);
      const std::string_view trimmed = TrimControls(inner);
      const size_t from = static_cast<size_t>(trimmed.data() - inner.data());
      size_t to = from + trimmed.size();
      while (cp932 && to < inner.size() && !cp.IsCharStart(inner, to)) ++to;
      data[at + 1 + to] = '\0';
      sections.push_back(
          Section{static_cast<uint32_t>(at + 1 + from), static_cast<uint32_t>(ini.lines_.size())});
      cur = sections.size() - 1;
      live += to - from + 1;
      continue;
    }
    if (cur == std::string::npos) continue;
    const size_t eq = line.find('=');
    size_t stored = line.size();
    if (eq != std::string_view::npos) {
      // The key begins the line (its first byte is no blank); the value moves up behind "=".
      const std::string_view key = TrimControls(line.substr(0, eq));
      const std::string_view value = TrimControls(line.substr(eq + 1));
      data[at + key.size()] = '=';
      char* to = data + at + key.size() + 1;
      if (to != value.data()) std::memmove(to, value.data(), value.size());
      stored = key.size() + 1 + value.size();
    }
    data[at + stored] = '\0';
    ini.lines_.push_back(static_cast<uint32_t>(at));
    live += stored + 1;
  }
  ini.live_bytes_ = live;
  ini.Reindex();
  return ini;
}

void IniFile::PutSection(size_t pos) {
  SlotPut(index_.cells, index_.used, pos, cp_,
          [this](size_t p) { return Text((*sections_)[p].name); });
}

size_t IniFile::FindSection(std::string_view name) const {
  return SlotGet(index_.cells, name, cp_, [this](size_t p) { return Text((*sections_)[p].name); });
}

void IniFile::Reindex() {
  // The hashes of a run of names first, in one pass over them; then each slot is fetched
  // ahead of its turn, so that a table far larger than the caches fills without waiting on
  // each miss.
  const std::vector<Section>& sections = *sections_;
  const size_t n = sections.size();
  constexpr size_t kRun = 4096;
  std::vector<uint32_t> hashes(std::min(n, kRun));
  std::vector<uint32_t>& slots = index_.cells;
  slots.assign(SlotCountFor(n), 0);
  index_.used = 0;
  const auto mask = static_cast<uint32_t>(slots.size() - 1);
  constexpr size_t kAhead = 16;
  for (size_t pos = 0; pos < n; ++pos) {
    const size_t at = pos % kRun;
    if (at == 0) {
      for (size_t i = 0; i < hashes.size() && pos + i < n; ++i)
        hashes[i] = FoldedHash(Text(sections[pos + i].name), cp_);
    }
    if (at + kAhead < hashes.size() && pos + kAhead < n)
      __builtin_prefetch(&slots[hashes[at + kAhead] & mask], 1);
    const uint32_t h = hashes[at];
    const uint32_t entry = (h & ~mask) | static_cast<uint32_t>(pos + 1);
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      uint32_t& slot = slots[i];
      if (slot == 0) {
        slot = entry;
        ++index_.used;
        break;
      }
      if ((slot & ~mask) == (h & ~mask) &&
          SameFolded(Text(sections[(slot & mask) - 1].name), Text(sections[pos].name), cp_)) {
        slot = entry;
        break;
      }
    }
  }
}

const IniFile::Slots* IniFile::KeyIndex(size_t section) const {
  const Span s = SpanOf(section);
  if (s.count < kKeyIndexFrom) return nullptr;
  auto it = keys_.find(static_cast<uint32_t>(section));
  if (it != keys_.end()) return &it->second;
  Slots& idx = keys_[static_cast<uint32_t>(section)];
  idx.cells.assign(SlotCountFor(s.count), 0);
  auto key_of = [this, &s](size_t k) {
    const uint32_t line = lines_[s.first + k];
    return Text(line).substr(0, KeyLength(line));
  };
  for (size_t k = 0; k < s.count; ++k)
    if (KeyLength(lines_[s.first + k]) != std::string::npos)
      SlotPut(idx.cells, idx.used, k, cp_, key_of);
  return &idx;
}

size_t IniFile::FindKey(size_t section, std::string_view key) const {
  const Span s = SpanOf(section);
  if (const Slots* idx = KeyIndex(section)) {
    return SlotGet(idx->cells, key, cp_, [this, &s](size_t k) {
      const uint32_t line = lines_[s.first + k];
      return Text(line).substr(0, KeyLength(line));
    });
  }
  // A short section is searched from its end; only the key's length of each line is read.
  const size_t n = key.size();
  for (size_t k = s.count; k-- > 0;) {
    const char* p = arena_->data() + lines_[s.first + k];
    size_t i = 0;
    while (i < n && p[i] != '\0' && p[i] != '=') ++i;
    if (i == n && p[n] == '=' && SameText(std::string_view(p, n), key, cp_)) return k;
  }
  return std::string::npos;
}

std::string IniFile::ValueOf(size_t section, size_t k) const {
  const uint32_t line = lines_[(*sections_)[section].first + k];
  return std::string(Text(line).substr(KeyLength(line) + 1));
}

std::vector<std::string> IniFile::ReadSections() const {
  std::vector<std::string> names;
  names.reserve(sections_->size());
  for (const Section& s : *sections_) names.emplace_back(Text(s.name));
  return names;
}

SectionNames IniFile::Names() const {
  SectionNames n;
  n.text_ = arena_;
  n.sections_ = sections_;
  return n;
}

bool IniFile::NamesAre(const SectionNames& names) const {
  // A snapshot of this INI as it is: the same records in the same text.
  if (names.sections_ == sections_ && names.text_ == arena_) return true;
  if (names.size() != sections_->size()) return false;
  for (size_t i = 0; i < names.size(); ++i)
    if (names.view(i) != Text((*sections_)[i].name)) return false;
  return true;
}

bool IniFile::SectionExists(std::string_view section) const {
  const size_t pos = FindSection(section);
  return pos != std::string::npos && SpanOf(pos).count > 0;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  const size_t pos = FindSection(section);
  if (pos == std::string::npos) return std::string(def);
  const size_t k = FindKey(pos, key);
  if (k == std::string::npos) return std::string(def);
  return ValueOf(pos, k);
}

std::string IniFile::ReadStringIfExistsAt(size_t pos, std::string_view key) const {
  if (SpanOf(pos).count == 0) return {};
  const size_t k = FindKey(pos, key);
  return k == std::string::npos ? std::string() : ValueOf(pos, k);
}

std::string IniFile::ReadStringIfExists(std::string_view section, std::string_view key) const {
  const size_t pos = FindSection(section);
  if (pos == std::string::npos) return {};
  return ReadStringIfExistsAt(pos, key);
}

uint32_t IniFile::Append(std::string_view a, std::string_view b, std::string_view c) {
  // Joined first: the texts may lie in the arena itself, which the append can move.
  std::string joined;
  joined.reserve(a.size() + b.size() + c.size() + 1);
  joined.append(a).append(b).append(c).push_back('\0');
  if (!arena_) arena_ = std::make_shared<std::string>();
  if (arena_->size() + joined.size() >= kMaxText) Compact();
  if (arena_->size() + joined.size() >= kMaxText) throw TooLarge(cp_);
  const auto offset = static_cast<uint32_t>(arena_->size());
  arena_->append(joined);
  live_bytes_ += joined.size();
  return offset;
}

void IniFile::AddLine(size_t section, uint32_t line) {
  const Span s = SpanOf(section);
  const size_t at = s.first + s.count;
  // A section before the last one grows in place; the runs after it (empty ones too) move up.
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), line);
  std::vector<Section>& sections = MutableSections();
  for (size_t p = section + 1; p < sections.size(); ++p) ++sections[p].first;
  auto it = keys_.find(static_cast<uint32_t>(section));
  if (it != keys_.end() && KeyLength(line) != std::string::npos) {
    SlotPut(it->second.cells, it->second.used, s.count, cp_, [this, &s](size_t k) {
      const uint32_t l = lines_[s.first + k];
      return Text(l).substr(0, KeyLength(l));
    });
  }
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  section = UpToNul(section);
  key = UpToNul(key);
  value = UpToNul(value);
  size_t pos = FindSection(section);
  if (pos == std::string::npos) {
    const uint32_t name = Append(section);
    MutableSections().push_back(Section{name, static_cast<uint32_t>(lines_.size())});
    pos = sections_->size() - 1;
    PutSection(pos);
  }
  const size_t k = FindKey(pos, key);
  const uint32_t line = Append(key, "=", value);
  if (k != std::string::npos) {
    uint32_t& slot = lines_[(*sections_)[pos].first + k];
    live_bytes_ -= Text(slot).size() + 1;
    slot = line;
  } else {
    AddLine(pos, line);
  }
  values_.clear();
  big_values_.clear();
  big_section_ = std::numeric_limits<uint32_t>::max();
  Changed();
}

void IniFile::EraseSection(std::string_view section) {
  const size_t pos = FindSection(section);
  if (pos == std::string::npos) return;
  const Span s = SpanOf(pos);
  live_bytes_ -= Text(s.name).size() + 1;
  for (size_t k = 0; k < s.count; ++k) live_bytes_ -= Text(lines_[s.first + k]).size() + 1;
  lines_.erase(lines_.begin() + s.first, lines_.begin() + s.first + s.count);
  std::vector<Section>& sections = MutableSections();
  sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(pos));
  for (size_t p = pos; p < sections.size(); ++p) sections[p].first -= s.count;
  // An earlier section of the same name, if any, becomes the one that lookups address.
  Reindex();
  keys_.clear();
  values_.clear();
  big_values_.clear();
  big_section_ = std::numeric_limits<uint32_t>::max();
  Changed();
}

void IniFile::Changed() {
  if (arena_->size() > 2 * live_bytes_ + 65536) Compact();
}

void IniFile::Compact() {
  auto text = std::make_shared<std::string>();
  text->reserve(live_bytes_);
  auto keep = [&](uint32_t offset) {
    const std::string_view t = Text(offset);
    const auto at = static_cast<uint32_t>(text->size());
    text->append(t).push_back('\0');
    return at;
  };
  for (Section& s : MutableSections()) s.name = keep(s.name);
  for (uint32_t& line : lines_) line = keep(line);
  arena_ = std::move(text);
  live_bytes_ = arena_->size();
}

const std::vector<std::string>& IniFile::ReadSectionValues(std::string_view section) const {
  static const std::vector<std::string> none;
  constexpr size_t kKeptUpTo = 64 * 1024;
  const size_t pos = FindSection(section);
  if (pos == std::string::npos) return none;
  const auto key = static_cast<uint32_t>(pos);
  if (auto it = values_.find(key); it != values_.end()) return it->second;
  if (key == big_section_) return big_values_;
  const Span s = SpanOf(pos);
  size_t bytes = 0;
  for (size_t k = 0; k < s.count && bytes <= kKeptUpTo; ++k)
    bytes += Text(lines_[s.first + k]).size();
  std::vector<std::string>* lines = &big_values_;
  if (bytes > kKeptUpTo) {
    big_values_.clear();
    big_values_.shrink_to_fit();
    big_section_ = key;
  } else {
    lines = &values_[key];
  }
  lines->reserve(s.count);
  for (size_t k = 0; k < s.count; ++k) lines->emplace_back(Text(lines_[s.first + k]));
  return *lines;
}

std::string IniFile::Serialize() const {
  // Each text's length is found once: long lines are not scanned twice.
  std::vector<uint32_t> lengths;
  lengths.reserve(sections_->size() + lines_.size());
  size_t total = 0;
  for (size_t i = 0; i < sections_->size(); ++i) {
    const Span s = SpanOf(i);
    lengths.push_back(static_cast<uint32_t>(Text(s.name).size()));
    total += lengths.back() + 6;
    for (size_t k = 0; k < s.count; ++k) {
      lengths.push_back(static_cast<uint32_t>(Text(lines_[s.first + k]).size()));
      total += lengths.back() + 2;
    }
  }
  std::string out;
  out.reserve(total);
  const char* text = arena_->data();
  size_t n = 0;
  for (size_t i = 0; i < sections_->size(); ++i) {
    const Span s = SpanOf(i);
    out += '[';
    out.append(text + s.name, lengths[n++]);
    out += "]\r\n";
    for (size_t k = 0; k < s.count; ++k) {
      out.append(text + lines_[s.first + k], lengths[n++]);
      out += "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

void IniFile::UpdateFile() const {
  // What follows a NUL was never read: a rewrite would lose it, so the file is left as it is.
  // The reason goes on a line of its own (CR LF: no viewer runs the two sentences together).
  if (ends_at_nul_)
    throw MrvError(FileMessage(cp_, path_, " を作成できません") +
                   cp_.FromUtf8("\r\nファイルに NUL バイトがあり、その後ろの内容を失わないよう"
                                "書き込みを止めました。NUL バイトを取り除いてください"));
  if (write_protected_ || !WriteFileAtomic(path_, Serialize()))
    throw MrvError(FileMessage(cp_, path_, " を作成できません"));
}

}  // namespace mrv
