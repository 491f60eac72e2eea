// The execution log's line index over process output: the first byte picks the chunk size and
// bytes 0x1F mark where one append ends and the next begins; 0x1E switches a style on or off
// for the bytes that follow, 0x1D marks a cut line there. Whatever the cuts, the text reads
// back byte for byte (whole, by ranges and in pieces), its lines are those of a plain reading
// (CR LF, lone CR, lone LF), each within one chunk, and the styles of every line's text are
// those the appends gave.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/exec_log_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  mrv::ExecLogBuffer buffer(1 + data[0] % 64);
  mrv::TextStyle red;
  red.fg = mrv::kPaletteColor | 1;
  std::string all;
  std::string piece;
  std::vector<bool> styled;  // of every byte of all
  std::vector<mrv::StyleRun> runs;
  std::vector<size_t> cuts;
  bool on = false;
  auto append = [&] {
    if (on && !runs.empty() && runs.back().end == 0) runs.back().end = piece.size();
    for (mrv::StyleRun& r : runs)
      if (r.end == 0) r.end = piece.size();
    buffer.Append(mrv::LogBatch{piece, runs, cuts});
    for (const mrv::StyleRun& r : runs)
      for (size_t k = r.begin; k < r.end; ++k) styled[all.size() + k] = true;
    all += piece;
    piece.clear();
    runs.clear();
    cuts.clear();
    if (on) runs.push_back({0, 0, red});
  };
  for (size_t i = 1; i < size; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\x1F') {
      append();
    } else if (c == '\x1E') {
      on = !on;
      if (on) {
        runs.push_back({piece.size(), 0, red});
      } else if (!runs.empty()) {
        runs.back().end = piece.size();
        if (runs.back().end == runs.back().begin) runs.pop_back();
      }
    } else if (c == '\x1D') {
      cuts.push_back(piece.size());
    } else {
      piece += c;
      styled.push_back(false);
    }
  }
  append();

  std::vector<std::string> lines(1);
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < all.size(); ++i) {
    char c = all[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < all.size() && all[i + 1] == '\n') ++i;
      lines.emplace_back();
      starts.push_back(i + 1);
    } else {
      lines.back() += c;
    }
  }
  if (buffer.ByteSize() != all.size() || buffer.Text() != all) std::abort();
  if (buffer.LineCount() != lines.size()) std::abort();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (buffer.Line(i) != lines[i]) std::abort();
    size_t start = buffer.LineStart(i);
    if (start != starts[i] || buffer.LineOfOffset(start) != i) std::abort();
    if (buffer.Bytes(start, start + lines[i].size()) != lines[i]) std::abort();
    // The styles of the line's text, byte by byte.
    std::vector<bool> got(lines[i].size(), false);
    for (const mrv::StyleRun& r : buffer.StylesIn(start, start + lines[i].size())) {
      if (r.begin < start || r.end > start + lines[i].size() || r.begin >= r.end) std::abort();
      for (size_t k = r.begin; k < r.end; ++k) got[k - start] = true;
    }
    for (size_t k = 0; k < lines[i].size(); ++k)
      if (got[k] != styled[start + k]) std::abort();
    if (buffer.IsCut(i) && i + 1 >= lines.size()) std::abort();
    auto [first, last] = buffer.OutputLineSpan(i);
    if (first > i || last < i || last >= lines.size()) std::abort();
  }
  std::string joined;
  for (std::string_view p : buffer.Pieces()) joined += p;
  if (joined != all) std::abort();
  return 0;
}
