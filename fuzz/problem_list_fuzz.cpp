// A log line read for the problems list, in either code page (the first byte picks it): never
// out of bounds; the cheap test before classifying never drops a line that the classifier
// counts; and the line cut into the log's 80-byte pieces, fed in two parts, is one entry of the
// classifier's kind or none.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/codepage.h"
#include "core/exec_log_buffer.h"
#include "core/log_line_kind.h"
#include "core/problem_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const mrv::CodePage sj = mrv::CodePage::FromName("CP932");
  static const mrv::CodePage u8 = mrv::CodePage::FromName("UTF-8");
  const mrv::CodePage& cp = data[0] & 1 ? sj : u8;
  mrv::CodePage::SetCurrent(cp);
  const size_t split = data[1];
  std::string line(reinterpret_cast<const char*>(data) + 2, size - 2);
  line.erase(
      std::remove_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }),
      line.end());
  const mrv::LineKind kind = mrv::ClassifyLogLine(line);
  if (kind != mrv::LineKind::kPlain && !mrv::MayNameProblem(line)) std::abort();
  const mrv::ProblemInfo info = mrv::ReadProblem(line, cp);
  // The line number is the reader's (ParseLogLine takes a sign); a column is never negative.
  if (info.kind != kind || info.column < 0) std::abort();

  // The pieces as the assembly leaves them (cut at 80 bytes, whatever the characters).
  std::string text;
  std::vector<size_t> cuts;
  size_t pieces = 0;
  for (size_t at = 0; at < line.size() || pieces == 0; at += 80, ++pieces) {
    if (at + 80 < line.size()) cuts.push_back(text.size());
    text += line.substr(at, 80);
    text += "\r\n";
  }
  mrv::ExecLogBuffer log;
  log.Append(mrv::LogBatch{text, {}, cuts});
  mrv::ProblemList list;
  list.SetKinds(mrv::kShowAllKinds);
  const size_t complete = log.LineCount() - 1;
  const size_t middle = std::min(split, complete);
  list.Add(log, 0, middle);
  list.Add(log, middle, complete);
  const bool whole = line.size() <= 4096;
  if (list.EntryCount() > 1) std::abort();
  if (whole && list.EntryCount() != (kind != mrv::LineKind::kPlain ? 1u : 0u)) std::abort();
  if (list.EntryCount() == 1 &&
      (list.EntryAt(0).line != 0 || (whole && list.EntryAt(0).kind != kind)))
    std::abort();
  return 0;
}
