#pragma once
// The log's text in the form the build wrote it, for the copy and the save of the log.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/codepage.h"
#include "core/exec_log_buffer.h"

namespace mrv {

/// The bytes [begin, end) of log as the build wrote them: the pieces of a line that the 80-byte
/// assembly cut are joined again, and every other line end in the range is one LF (the driver
/// sends line feeds and drops carriage returns). Code-page bytes, as the log holds them.
std::string WrittenText(const ExecLogBuffer& log, size_t begin, size_t end);

/// WrittenText converted from the code page cp to UTF-8 (bytes that do not convert become
/// U+FFFD): the text of a copy and of a saved log. Valid UTF-8 in a UTF-8 code page is taken
/// as it is, without a pass through the converter.
std::string WrittenUtf8(const ExecLogBuffer& log, size_t begin, size_t end, const CodePage& cp);

/// True when s is well-formed UTF-8 (no overlong forms, surrogates or code points past
/// U+10FFFF).
bool IsValidUtf8(std::string_view s);

}  // namespace mrv
