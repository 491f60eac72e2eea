#pragma once
// The log's text in the form the build wrote it, for the copy and the save of the log.

#include <cstddef>
#include <string>

#include "core/exec_log_buffer.h"

namespace mrv {

/// The bytes [begin, end) of log as the build wrote them: the pieces of a line that the 80-byte
/// assembly cut are joined again, and every other line end in the range is one LF (the driver
/// sends line feeds and drops carriage returns). Code-page bytes, as the log holds them.
std::string WrittenText(const ExecLogBuffer& log, size_t begin, size_t end);

}  // namespace mrv
