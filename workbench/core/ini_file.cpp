#include "core/ini_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/atomic_file.h"
#include "core/mrv_error.h"
#include "core/text_case.h"

namespace mrv {

namespace {

// A message of the form "ファイル %s ...": the fixed words are UTF-8 in the source and go to
// the code page; the path is code-page bytes already.
std::string FileMessage(const CodePage& cp, const std::string& path, const char* tail_utf8) {
  return cp.FromUtf8("ファイル ") + path + cp.FromUtf8(tail_utf8);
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

}  // namespace

void IniFile::NameIndex::Reserve(size_t count) {
  size_t want = 16;
  while (want < count * 2) want *= 2;
  if (want > slots_.size() && used_ == 0) slots_.assign(want, Slot{});
}

void IniFile::NameIndex::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(std::max<size_t>(16, old.size() * 2), Slot{});
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.pos == 0) continue;
    size_t i = s.hash & mask;
    while (slots_[i].pos != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

void IniFile::NameIndex::Put(const std::vector<Section>& sections, size_t pos, const CodePage& cp) {
  if ((used_ + 1) * 2 > slots_.size()) Grow();
  const std::string& name = sections[pos].name;
  const uint32_t h = FoldedHash(name, cp);
  const size_t mask = slots_.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.pos == 0) {
      s = Slot{h, static_cast<uint32_t>(pos + 1)};
      ++used_;
      return;
    }
    if (s.hash == h && SameFolded(sections[s.pos - 1].name, name, cp)) {
      s.pos = static_cast<uint32_t>(pos + 1);
      return;
    }
  }
}

size_t IniFile::NameIndex::Get(const std::vector<Section>& sections, std::string_view name,
                               const CodePage& cp) const {
  if (slots_.empty()) return std::string::npos;
  const uint32_t h = FoldedHash(name, cp);
  const size_t mask = slots_.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.pos == 0) return std::string::npos;
    if (s.hash == h && SameFolded(sections[s.pos - 1].name, name, cp)) return s.pos - 1;
  }
}

// Sections with this many lines get a key index.
static constexpr size_t kKeyIndexFrom = 16;

IniFile::Section::Section(const Section& o)
    : name(o.name), lines(o.lines), keys(o.keys ? std::make_unique<KeyIndex>(*o.keys) : nullptr) {}

IniFile::Section& IniFile::Section::operator=(const Section& o) {
  if (this != &o) *this = Section(o);
  return *this;
}

IniFile::IniFile(const CodePage& cp) : cp_(cp) {}

IniFile IniFile::Parse(std::string_view bytes, const CodePage& cp) {
  IniFile ini(cp);
  // A UTF-8 byte order mark (an editor's) is no text: left on the first line it would hide the
  // first header, and the next write would drop that whole section.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) {
    bytes = bytes.substr(0, nul);
    ini.ends_at_nul_ = true;
  }
  // The index is sized once for the brackets that open a line, instead of growing step by
  // step; never beyond a slot per 16 bytes, whatever the text is made of.
  size_t headers = 0;
  for (size_t at = bytes.find('['); at != std::string_view::npos; at = bytes.find('[', at + 1))
    if (at == 0 || static_cast<unsigned char>(bytes[at - 1]) <= 32) ++headers;
  ini.index_.Reserve(std::min(headers, bytes.size() / 16));
  Section* cur = nullptr;
  LineEnds line_ends(bytes);
  size_t pos = 0;
  while (pos < bytes.size()) {
    // Line ends are plain bytes: no multibyte character of the code pages contains CR or LF.
    size_t end = line_ends.From(pos);
    std::string_view line = TrimControls(bytes.substr(pos, end - pos));
    pos = end + 1;
    if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n') ++pos;

    if (line.empty() || line.front() == ';') continue;
    // The closing bracket must be a character of its own, not the trail byte of a CP932 one.
    if (line.size() >= 2 && line.front() == '[' && cp.EndsWithChar(line, ']')) {
      // Trimming must not cut a character in two (a lead byte whose trail is a control
      // code): the name keeps the whole character, so that it is written back as it was read.
      const std::string_view inner = line.substr(1, line.size() - 2);
      const std::string_view trimmed = TrimControls(inner);
      const size_t from = static_cast<size_t>(trimmed.data() - inner.data());
      size_t to = from + trimmed.size();
      while (to < inner.size() && !cp.IsCharStart(inner, to)) ++to;
      // Sections of a catalogue tend to be alike: room for as many lines as the last one had
      // (a few at most) saves growing each one step by step.
      const size_t room = cur ? std::min<size_t>(cur->lines.size(), 8) : 0;
      ini.sections_.emplace_back(std::string(inner.substr(from, to - from)));
      ini.index_.Put(ini.sections_, ini.sections_.size() - 1, cp);
      cur = &ini.sections_.back();
      cur->lines.reserve(room);
      continue;
    }
    if (!cur) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      ini.AddLine(*cur, std::string(line), std::string::npos);
    } else {
      std::string_view key = TrimControls(line.substr(0, eq));
      std::string_view value = TrimControls(line.substr(eq + 1));
      std::string text;
      text.reserve(key.size() + 1 + value.size());
      text += key;
      text += '=';
      text += value;
      ini.AddLine(*cur, std::move(text), key.size());
    }
  }
  return ini;
}

IniFile IniFile::Load(const std::string& path, const CodePage& cp) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    if (errno != ENOENT && errno != ENOTDIR) throw MrvError(FileMessage(cp, path, " を開けません"));
    bytes.clear();
  }
  IniFile ini = Parse(bytes, cp);
  ini.path_ = path;
  return ini;
}

void IniFile::AddLine(Section& s, std::string line, size_t key_len) {
  if (s.keys && key_len != std::string::npos)
    (*s.keys)[LowerAscii(std::string_view(line).substr(0, key_len), cp_)] = s.lines.size();
  s.lines.push_back(std::move(line));
  if (!s.keys && s.lines.size() == kKeyIndexFrom) {
    s.keys = std::make_unique<KeyIndex>();
    for (size_t i = 0; i < s.lines.size(); ++i) {
      size_t eq = s.lines[i].find('=');
      if (eq != std::string::npos)
        (*s.keys)[LowerAscii(std::string_view(s.lines[i]).substr(0, eq), cp_)] = i;
    }
  }
}

size_t IniFile::FindKey(const Section& s, std::string_view key) const {
  if (s.keys) {
    auto it = s.keys->find(LowerAscii(key, cp_));
    return it == s.keys->end() ? std::string::npos : it->second;
  }
  for (size_t i = s.lines.size(); i-- > 0;) {
    std::string_view line = s.lines[i];
    size_t eq = line.find('=');
    if (eq != std::string_view::npos && SameText(line.substr(0, eq), key, cp_)) return i;
  }
  return std::string::npos;
}

void IniFile::Reindex() {
  index_.Clear();
  index_.Reserve(sections_.size());
  for (size_t i = 0; i < sections_.size(); ++i) index_.Put(sections_, i, cp_);
}

const IniFile::Section* IniFile::Find(std::string_view section) const {
  const size_t pos = index_.Get(sections_, section, cp_);
  return pos == std::string::npos ? nullptr : &sections_[pos];
}

std::vector<std::string> IniFile::ReadSections() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const auto& s : sections_) names.push_back(s.name);
  return names;
}

bool IniFile::SectionExists(std::string_view section) const {
  const Section* s = Find(section);
  return s && !s->lines.empty();
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  const Section* s = Find(section);
  if (!s) return std::string(def);
  size_t k = FindKey(*s, key);
  if (k == std::string::npos) return std::string(def);
  const std::string& line = s->lines[k];
  return line.substr(line.find('=') + 1);
}

std::string IniFile::ReadStringIfExistsAt(size_t pos, std::string_view key) const {
  const Section* s = &sections_[pos];
  if (s->lines.empty()) return {};
  size_t k = FindKey(*s, key);
  if (k == std::string::npos) return {};
  const std::string& line = s->lines[k];
  return line.substr(line.find('=') + 1);
}

std::string IniFile::ReadStringIfExists(std::string_view section, std::string_view key) const {
  const Section* s = Find(section);
  if (!s || s->lines.empty()) return {};
  size_t k = FindKey(*s, key);
  if (k == std::string::npos) return {};
  const std::string& line = s->lines[k];
  return line.substr(line.find('=') + 1);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Section* s;
  const size_t pos = index_.Get(sections_, section, cp_);
  if (pos == std::string::npos) {
    sections_.emplace_back(std::string(section));
    index_.Put(sections_, sections_.size() - 1, cp_);
    s = &sections_.back();
  } else {
    s = &sections_[pos];
  }
  std::string line(key);
  line += '=';
  line += value;
  size_t k = FindKey(*s, key);
  if (k != std::string::npos)
    s->lines[k] = std::move(line);
  else
    AddLine(*s, std::move(line), key.size());
}

void IniFile::EraseSection(std::string_view section) {
  const size_t pos = index_.Get(sections_, section, cp_);
  if (pos == std::string::npos) return;
  sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(pos));
  // An earlier section of the same name, if any, becomes the one that lookups address.
  Reindex();
}

const std::vector<std::string>& IniFile::ReadSectionValues(std::string_view section) const {
  static const std::vector<std::string> none;
  const Section* s = Find(section);
  return s ? s->lines : none;
}

std::string IniFile::Serialize() const {
  size_t total = 0;
  for (const auto& s : sections_) {
    total += s.name.size() + 6;
    for (const auto& l : s.lines) total += l.size() + 2;
  }
  std::string out;
  out.reserve(total);
  for (const auto& s : sections_) {
    out += '[';
    out += s.name;
    out += "]\r\n";
    for (const auto& l : s.lines) {
      out += l;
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
