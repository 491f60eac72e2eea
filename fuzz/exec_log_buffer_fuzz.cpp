// The execution log's line index over process output: the first byte picks the chunk size and
// bytes 0x1F mark where one append ends and the next begins. Whatever the cuts, the text reads
// back byte for byte (whole, by ranges and in pieces) and its lines are those of a plain
// reading (CR LF, lone CR, lone LF), each within one chunk.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/exec_log_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  mrv::ExecLogBuffer buffer(1 + data[0] % 64);
  std::string all;
  std::string piece;
  auto append = [&] {
    buffer.Append(piece);
    all += piece;
    piece.clear();
  };
  for (size_t i = 1; i < size; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\x1F') {
      append();
    } else {
      piece += c;
    }
  }
  append();

  std::vector<std::string> lines(1);
  for (size_t i = 0; i < all.size(); ++i) {
    char c = all[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < all.size() && all[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  if (buffer.ByteSize() != all.size() || buffer.Text() != all) std::abort();
  if (buffer.LineCount() != lines.size()) std::abort();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (buffer.Line(i) != lines[i]) std::abort();
    size_t start = buffer.LineStart(i);
    if (buffer.LineOfOffset(start) != i) std::abort();
    if (buffer.Bytes(start, start + lines[i].size()) != lines[i]) std::abort();
  }
  std::string joined;
  for (std::string_view p : buffer.Pieces()) joined += p;
  if (joined != all) std::abort();
  return 0;
}
