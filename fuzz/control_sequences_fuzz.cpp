// The control-sequence filter and the line assembler over build output: the first byte picks
// the code page and the sizes of the reads. Whatever the reads, the filter gives the one-shot
// strip and the same style changes, and the assembler the same lines, styles and cut marks;
// no ESC reaches the log, lines keep within 80 bytes and styled runs within their lines.
// max_len: 8192
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/codepage.h"
#include "core/control_sequences.h"
#include "core/line_assembler.h"

namespace {

struct Record : mrv::ControlSequenceFilter::Sink {
  std::string text;
  std::vector<std::pair<size_t, mrv::TextStyle>> styles;
  void OnText(std::string_view t) override {
    if (t.empty()) std::abort();
    text += t;
  }
  void OnStyle(const mrv::TextStyle& s) override { styles.emplace_back(text.size(), s); }
};

struct Log {
  std::string text;
  std::vector<mrv::StyleRun> styles;
  std::vector<size_t> cuts;
  void Add(const mrv::LogBatch& b) {
    for (mrv::StyleRun r : b.styles) {
      if (r.begin >= r.end || r.end > b.text.size() || r.style.IsPlain()) std::abort();
      r.begin += text.size(), r.end += text.size();
      if (!styles.empty() && styles.back().end > r.begin) std::abort();
      styles.push_back(r);
    }
    for (size_t c : b.cuts) cuts.push_back(text.size() + c);
    text += b.text;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const mrv::CodePage sj = mrv::CodePage::FromName("CP932");
  static const mrv::CodePage u8 = mrv::CodePage::FromName("UTF-8");
  const mrv::CodePage& cp = data[0] & 1 ? sj : u8;
  const size_t stride = 1 + (data[0] >> 1);
  const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);

  mrv::ControlSequenceFilter whole, split;
  Record a, b;
  whole.Feed(in, a);
  for (size_t at = 0; at < in.size(); at += stride) split.Feed(in.substr(at, stride), b);
  if (a.text != mrv::StripControlSequences(in) || b.text != a.text) std::abort();
  if (a.text.find('\x1b') != std::string::npos) std::abort();
  if (a.styles.size() != b.styles.size()) std::abort();
  for (size_t i = 0; i < a.styles.size(); ++i)
    if (a.styles[i].first != b.styles[i].first || !(a.styles[i].second == b.styles[i].second))
      std::abort();
  if (!(whole.style() == split.style()) || whole.InSequence() != split.InSequence()) std::abort();

  Log one, many;
  mrv::LineAssembler one_read([&](const mrv::LogBatch& l) { one.Add(l); }, cp);
  mrv::LineAssembler reads([&](const mrv::LogBatch& l) { many.Add(l); }, cp);
  one_read.Feed(in);
  for (size_t at = 0; at < in.size(); at += stride) reads.Feed(in.substr(at, stride));
  one_read.FlushLogLine();
  one_read.Deliver();
  reads.FlushLogLine();
  reads.Deliver();
  if (one.text != many.text || one.styles != many.styles || one.cuts != many.cuts) std::abort();
  if (one.text.find('\x1b') != std::string::npos) std::abort();
  // Lines: at most 80 bytes; a cut mark at a line start; a run never spans a line end.
  std::vector<size_t> starts{0};
  for (size_t i = 0; i + 1 < one.text.size(); ++i) {
    if (one.text[i] == '\r' && one.text[i + 1] == '\n') {
      if (i - starts.back() > 80) std::abort();
      starts.push_back(i + 2);
      ++i;
    }
  }
  for (size_t c : one.cuts)
    if (!std::binary_search(starts.begin(), starts.end(), c)) std::abort();
  for (const mrv::StyleRun& r : one.styles) {
    auto it = std::upper_bound(starts.begin(), starts.end(), r.begin);
    if (it != starts.end() && r.end > *it - 2) std::abort();
  }
  return 0;
}
