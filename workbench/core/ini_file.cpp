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

}  // namespace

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
      Section s{std::string(inner.substr(from, to - from))};
      ini.index_[LowerAscii(s.name, cp)] = ini.sections_.size();
      ini.sections_.push_back(std::move(s));
      cur = &ini.sections_.back();
      continue;
    }
    if (!cur) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      ini.AddLine(*cur, std::string(line), std::string::npos);
    } else {
      std::string_view key = TrimControls(line.substr(0, eq));
      std::string text(key);
      text += '=';
      text += TrimControls(line.substr(eq + 1));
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
  index_.clear();
  for (size_t i = 0; i < sections_.size(); ++i) index_[LowerAscii(sections_[i].name, cp_)] = i;
}

const IniFile::Section* IniFile::Find(std::string_view section) const {
  auto it = index_.find(LowerAscii(section, cp_));
  return it == index_.end() ? nullptr : &sections_[it->second];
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

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  auto found = index_.find(LowerAscii(section, cp_));
  Section* s;
  if (found == index_.end()) {
    index_[LowerAscii(section, cp_)] = sections_.size();
    sections_.emplace_back(std::string(section));
    s = &sections_.back();
  } else {
    s = &sections_[found->second];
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
  auto found = index_.find(LowerAscii(section, cp_));
  if (found == index_.end()) return;
  sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(found->second));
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
