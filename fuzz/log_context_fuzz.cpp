// The contexts of a log kept while its lines arrive, on any bytes as a log: fed in pieces whose
// sizes the first byte picks (lines cut as the 80-byte assembly cuts them), the index gives
// every line the folders that the scan of the log above it gives, and its other contexts only
// absolute folders and files; a compile line names no empty or option word as its source.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/codepage.h"
#include "core/exec_log_buffer.h"
#include "core/make_directories.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  static const mrv::CodePage u8 = mrv::CodePage::FromName("UTF-8");
  mrv::CodePage::SetCurrent(u8);
  const unsigned step = data[0] % 7 + 1;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  mrv::ExecLogBuffer log;
  mrv::LogContextIndex index;
  size_t reported = 0;
  size_t pos = 0;
  for (unsigned round = 0; pos < text.size(); ++round) {
    size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view row = text.substr(pos, end - pos);
    pos = end;
    // A long row arrives cut into pieces of 80 bytes.
    std::string bytes;
    std::vector<size_t> cuts;
    while (row.size() > 81) {
      cuts.push_back(bytes.size());
      bytes.append(row.substr(0, 80));
      bytes += '\n';
      row.remove_prefix(80);
    }
    bytes.append(row);
    log.Append(mrv::LogBatch{bytes, {}, cuts});
    if (round % step == 0 && log.LineCount() > 0) {
      index.Add(log, reported, log.LineCount() - 1);
      reported = log.LineCount() - 1;
    }
  }
  const std::string home = "/h/";
  for (size_t i = 0; i < log.LineCount(); ++i) {
    if (index.MakeFolders(log, i, home) != mrv::OpenMakeDirectories(log, i, home)) std::abort();
    mrv::LogLineContext context = index.Context(log, i, home);
    for (const std::string& folder : context.extra_folders)
      if (folder.empty() || folder.front() != '/' || folder.back() != '/') std::abort();
    if (!context.header_file.empty() && context.header_file.front() != '/') std::abort();
    for (const mrv::CompiledSource& source : mrv::ReadCompiledSources(mrv::LogOutputLine(log, i)))
      if (source.file.empty() || source.file.front() == '-') std::abort();
  }
  return 0;
}
