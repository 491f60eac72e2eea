#include "core/environment.h"

#include <unistd.h>

#include <algorithm>

#include "core/mrv_error.h"
#include "core/path_rules.h"
#include "core/text_case.h"

extern char** environ;

namespace mrv {
namespace {

// One replacement pass never builds a text longer than this plus the original text. A stop
// here always concerns a composition that the size rule refuses anyway: a pass can only grow
// a text t by (t / 3) times the value's length, and a t and a value that together stay below
// the block limit grow to 1.4 MB at most.
constexpr size_t kExpandPassCap = 2 * 1024 * 1024;
// Bytes one expansion may rewrite in total; a text with very many references, or a loop that
// the self-reference check does not see, ends here instead of hanging the window.
constexpr size_t kExpandWorkBudget = 8 * 1024 * 1024;
// Beyond these totals a composition is far past the block limit: further lines are taken as
// they stand, so that a file of huge or looping lines costs neither memory nor time without end.
constexpr size_t kComposedBytesBudget = 64 * 1024 * 1024;
constexpr size_t kComposedWorkBudget = 64 * 1024 * 1024;

unsigned char Upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

}  // namespace

size_t EnvBlockLimit() {
  static const size_t limit = [] {
    long arg_max = ::sysconf(_SC_ARG_MAX);
    // POSIX's smallest ARG_MAX when the system does not say.
    return static_cast<size_t>(arg_max > 0 ? arg_max : 4096) / 2;
  }();
  return limit;
}

std::string EnvEntryName(std::string_view entry) {
  size_t eq = entry.find('=');
  if (entry.size() < 2 || eq == std::string_view::npos) return {};
  return std::string(TrimControls(entry.substr(0, eq)));
}

std::string EnvEntryValue(std::string_view entry) {
  size_t eq = entry.find('=');
  if (entry.size() < 2 || eq == std::string_view::npos) return {};
  return std::string(TrimControls(entry.substr(eq + 1)));
}

std::string FirstPercentRef(std::string_view text) {
  size_t first = text.find('%');
  if (first == std::string_view::npos) return {};
  size_t second = text.find('%', first + 1);
  if (second == std::string_view::npos) return {};
  return std::string(text.substr(first, second - first + 1));
}

std::vector<std::string> MrvEntries(const MrvValues& v, const CodePage& cp) {
  const PathStyle style = PathStyle::Posix;
  // The root keeps its "/": without it the value would name no folder at all.
  std::string home =
      v.home_folder == "/" ? v.home_folder : StripTrailingBackslash(v.home_folder, style, cp);
  return {
      "MRVDIR=" + v.program_folder,
      "MRVDRIVE=" + DrivePart(v.program_folder, style, cp),
      "MRVTOOLS=" + AddTrailingBackslash(v.program_folder, style, cp) + "tools",
      "MRVEDITOR=" + v.editor_prog,
      "MRVFILER=" + v.filer_prog,
      "MRVTOOL1=" + v.tool1_prog,
      "MRVTOOL2=" + v.tool2_prog,
      "MRVTOOL3=" + v.tool3_prog,
      "MRVHOME=" + home,
      "MRVHOMEDRIVE=" + DrivePart(home, style, cp),
      "MRVHOMEPATH=" + FolderPart(home, style, cp),
  };
}

std::vector<std::string> ProcessEnvironment() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

std::string ComposedEnvironment::Fold(std::string_view text) const {
  return UpperAscii(text, *cp_);
}

bool ComposedEnvironment::FoldedEquals(std::string_view text, std::string_view key) const {
  if (text.size() != key.size()) return false;
  for (size_t i = 0; i < text.size();) {
    size_t n = cp_->CharLength(text, i);
    if (n == 1) {
      if (Upper(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(key[i]))
        return false;
    } else if (text.compare(i, n, key, i, n) != 0) {
      return false;
    }
    i += n;
  }
  return true;
}

void ComposedEnvironment::Add(std::string_view entry) {
  Entry e{std::string(entry.substr(0, kEnvEntryLimit)), {}, entry.size()};
  e.key = Fold(e.text);
  total_bytes_ += e.text.size();
  block_bytes_ += e.full_size + 1;
  if (e.full_size != e.text.size()) ++cut_entries_;
  entries_.insert(std::move(e));
  order_.stale = true;
}

ComposedEnvironment::EntrySet::const_iterator ComposedEnvironment::FindName(
    std::string_view name) const {
  // Names hold no "=": an entry matches when its folded text starts with the folded name and
  // "=". Such keys are contiguous in the sorted list, and the first of them is the first match
  // in list order.
  if (name.find('=') != std::string_view::npos) return entries_.end();
  std::string prefix = Fold(name) + "=";
  auto at = entries_.lower_bound(std::string_view(prefix));
  if (at == entries_.end() || at->key.compare(0, prefix.size(), prefix) != 0) return entries_.end();
  return at;
}

const ComposedEnvironment::Entry& ComposedEnvironment::At(size_t i) const {
  if (order_.stale) {
    order_.rows.clear();
    order_.rows.reserve(entries_.size());
    for (const Entry& e : entries_) order_.rows.push_back(&e);
    order_.stale = false;
  }
  return *order_.rows[i];
}

void ComposedEnvironment::Erase(EntrySet::const_iterator at) {
  total_bytes_ -= at->text.size();
  block_bytes_ -= at->full_size + 1;
  if (at->full_size != at->text.size()) --cut_entries_;
  entries_.erase(at);
  order_.stale = true;
}

void ComposedEnvironment::PutEnvEntry(std::string_view entry) {
  if (!entry.empty() && entry[0] == '/') return;
  // A line far beyond what one entry may hold is refused whatever its references give: it is
  // taken as it stands, and only its name is looked at.
  const bool expand = entry.find('%') != std::string_view::npos &&
                      entry.size() < 2 * kEnvEntryLimit && block_bytes_ <= kComposedBytesBudget &&
                      work_spent_ <= kComposedWorkBudget;
  std::string expanded;
  if (expand) {
    expanded = ExpandEnvRefs(entry);
    entry = expanded;
  }
  auto old = FindName(EnvEntryName(entry));
  if (old != entries_.end()) Erase(old);
  Add(entry);
}

std::string ComposedEnvironment::ExpandEnvRefs(std::string_view input) const {
  std::string text(input);
  const size_t cap = kExpandPassCap + text.size();
  size_t work = 0;
  size_t from = 0;  // text before this holds no reference still to expand
  // The stretches of text that a value brought in, with the name whose value it was. A
  // reference to that name lying wholly inside its own stretch would bring the same text in
  // again without end; one that only opens there is closed by a sign from the text after the
  // stretch, which its replacement uses up, so it expands like any other.
  struct Region {
    std::string key;
    size_t end;
  };
  std::vector<Region> regions;
  std::vector<size_t> hits;
  std::string out;

  for (;;) {
    size_t p1 = text.find('%', from);
    if (p1 == std::string::npos) break;
    size_t p2 = text.find('%', p1 + 1);
    if (p2 == std::string::npos) break;
    if (p2 - p1 < 2) break;  // two adjacent percent signs: the rest stays as written

    std::erase_if(regions, [p1](const Region& r) { return r.end <= p1; });
    std::string name = text.substr(p1 + 1, p2 - p1 - 1);
    std::string name_key = Fold(name);
    if (std::any_of(regions.begin(), regions.end(),
                    [&](const Region& r) { return r.key == name_key && p2 < r.end; })) {
      from = p2 + 1;  // self-reference: leave it as written
      continue;
    }
    auto found = FindName(name);
    std::string value = found != entries_.end() ? EnvEntryValue(found->text) : std::string();

    work += text.size() - p1;
    work_spent_ += text.size() - p1;
    if (work > kExpandWorkBudget) break;

    // Replace every occurrence of the reference from p1 on, case-blind, in one pass. Only the
    // text from p1 is rebuilt (the text before it is done with), so a pass costs what the
    // work budget counts, however long the text before it has grown.
    const std::string ref_key = "%" + name_key + "%";
    const size_t ref_len = ref_key.size();
    out.clear();
    hits.clear();
    bool too_big = false;
    for (size_t i = p1; i < text.size();) {
      size_t j = text.find('%', i);
      if (j == std::string::npos) j = text.size();
      out.append(text, i, j - i);
      if (j == text.size()) break;
      if (j + ref_len <= text.size() &&
          Upper(static_cast<unsigned char>(text[j + 1])) ==
              static_cast<unsigned char>(ref_key[1]) &&
          FoldedEquals(std::string_view(text).substr(j, ref_len), ref_key)) {
        out += value;
        hits.push_back(j);
        i = j + ref_len;
      } else {
        out += '%';
        i = j + 1;
      }
      if (p1 + out.size() > cap) {
        too_big = true;
        break;
      }
    }
    if (too_big || p1 + out.size() > cap) break;  // the tail after the last reference counts too

    const long delta = static_cast<long>(value.size()) - static_cast<long>(ref_len);
    for (Region& r : regions) {
      // Replacements that lie before the stretch's end move it; one that runs across the end
      // cuts the stretch where that replacement begins.
      const size_t end = r.end;
      auto moved = std::partition_point(hits.begin(), hits.end(),
                                        [&](size_t h) { return h + ref_len <= end; });
      const long before = moved - hits.begin();
      const size_t old_end = (moved != hits.end() && *moved < end) ? *moved : end;
      r.end = static_cast<size_t>(static_cast<long>(old_end) + delta * before);
    }
    regions.push_back({name_key, p1 + value.size()});
    text.resize(p1);
    text += out;
    from = p1;
  }
  return text;
}

std::vector<std::string> ComposedEnvironment::Entries() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_) out.push_back(e.text);
  return out;
}

size_t ComposedEnvironment::BlockSize() const { return block_bytes_; }

bool ComposedEnvironment::FitsLimit() const {
  return cut_entries_ == 0 && block_bytes_ <= EnvBlockLimit() &&
         std::all_of(entries_.begin(), entries_.end(),
                     [](const Entry& e) { return e.text.size() < kEnvEntryLimit; });
}

std::string ComposedEnvironment::MakeEnvironmentBlock() const {
  if (!FitsLimit()) throw MrvError(cp_->FromUtf8(kEnvTooLargeMessage));
  std::string block;
  block.reserve(block_bytes_);
  for (const Entry& e : entries_) {
    block += e.text;
    block += '\0';
  }
  block += '\0';
  return block;
}

size_t ComposeEnvironment(ComposedEnvironment& env, const std::vector<std::string>& process_env,
                          const std::vector<std::string>& mrv_entries,
                          const std::vector<std::string>& common_lines,
                          const std::vector<std::string>& set_lines) {
  env.Clear();
  for (const std::string& e : process_env) env.Add(e);
  for (const std::string& e : mrv_entries) env.PutEnvEntry(e);
  for (const std::string& e : common_lines) env.PutEnvEntry(e);
  for (const std::string& e : set_lines) env.PutEnvEntry(e);
  return env.BlockSize();
}

}  // namespace mrv
