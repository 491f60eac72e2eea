// Find in the log over assembled build output: byte 0 picks the code page (bit 0: CP932, else
// UTF-8), the case rule (bit 1: case kept) and the width of the display lines, byte 1 the
// length of the find text that follows, the rest is the driver's output (13 ends a line).
// Stepping forward and backward visits exactly the occurrences that a plain search of the
// text as written finds, and the marks asked for display line by line are every occurrence.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/line_assembler.h"
#include "core/log_find.h"
#include "core/log_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const mrv::CodePage utf8 = mrv::CodePage::FromName("UTF-8");
  static const mrv::CodePage cp932 = mrv::CodePage::FromName("CP932");
  const mrv::CodePage& cp = (data[0] & 1) ? cp932 : utf8;
  const bool match_case = data[0] & 2;
  const size_t n = std::min<size_t>(1 + data[1] % 16, size - 2);
  const std::string text(reinterpret_cast<const char*>(data + 2), n);
  // The find text is one line: it never holds a line end.
  if (text.find_first_of("\r\n") != std::string::npos) return 0;
  mrv::ExecLogBuffer log;
  mrv::LineAssembler assembler([&](const mrv::LogBatch& batch) { log.Append(batch); }, cp);
  assembler.Feed(std::string_view(reinterpret_cast<const char*>(data + 2 + n), size - 2 - n));
  assembler.FlushLogLine();
  assembler.Deliver();

  const mrv::LogPattern pattern(text, match_case, cp);
  const std::string written = mrv::WrittenText(log, 0, log.ByteSize());
  if (written.find('\r') != std::string::npos) std::abort();
  // The position in the written text of every log offset.
  std::vector<size_t> at(log.ByteSize() + 1);
  size_t w = 0;
  for (size_t i = 0; i < log.LineCount(); ++i) {
    const size_t start = log.LineStart(i);
    const size_t next = i + 1 < log.LineCount() ? log.LineStart(i + 1) : log.ByteSize();
    const size_t text_end = start + log.Line(i).size();
    for (size_t o = start; o < text_end; ++o) at[o] = w++;
    for (size_t o = text_end; o < next; ++o) at[o] = w;
    if (i + 1 < log.LineCount() && !log.IsCut(i)) ++w;
  }
  at[log.ByteSize()] = w;
  if (w != written.size()) std::abort();

  // Occurrences the plain way: in the written text, at character starts, each log line
  // taken as a piece of its own (a CP932 lead byte can take a line end as its trail, and
  // the log breaks the line there).
  std::vector<size_t> piece_starts;
  for (size_t i = 0; i < log.LineCount(); ++i) piece_starts.push_back(at[log.LineStart(i)]);
  const std::vector<size_t> all = pattern.FindIn(written, piece_starts);

  // Marks asked for as the view asks: display lines of a few characters each (a wrapped
  // line is shown on several).
  std::vector<size_t> marked;
  const size_t wrap = 1 + data[0] / 4 % 8;
  for (size_t i = 0; i < log.LineCount(); ++i) {
    const std::string_view line = log.Line(i);
    const size_t start = log.LineStart(i);
    size_t b = 0;
    do {
      size_t e = b;
      for (size_t k = 0; k < wrap && e < line.size(); ++k)
        e += std::max<size_t>(1, cp.CharLength(line, e));
      std::vector<mrv::LogRange> ranges;
      mrv::MatchesIn(log, pattern, start + b, start + e, &ranges);
      for (const auto& r : ranges) {
        if (at[r.second] - at[r.first] != n) std::abort();
        if (r.first >= start + e || r.second <= start + b) std::abort();
        marked.push_back(at[r.first]);
      }
      b = e;
    } while (b < line.size());
  }
  std::sort(marked.begin(), marked.end());
  marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
  if (marked != all) std::abort();

  auto run = [&](mrv::LogSearch::Direction direction, size_t from) {
    mrv::LogSearch search(log, pattern, direction, from);
    while (search.Step(log, 7) == mrv::LogSearch::State::Running) {
    }
    return search;
  };
  std::vector<size_t> back;
  size_t from = log.ByteSize();
  for (;;) {
    mrv::LogSearch s = run(mrv::LogSearch::Direction::Backward, from);
    if (s.state() != mrv::LogSearch::State::Found || s.wrapped()) break;
    back.push_back(at[s.match().first]);
    from = s.match().first;
  }
  std::reverse(back.begin(), back.end());
  if (back != all) std::abort();
  std::vector<size_t> steps, expect;
  for (size_t p : all)
    if (expect.empty() || p >= expect.back() + n) expect.push_back(p);
  from = 0;
  for (;;) {
    mrv::LogSearch s = run(mrv::LogSearch::Direction::Forward, from);
    if (s.state() != mrv::LogSearch::State::Found || s.wrapped()) break;
    steps.push_back(at[s.match().first]);
    from = s.match().second;
  }
  if (steps != expect) std::abort();
  return 0;
}
