#pragma once
// The parser of the tag-jump tool: finds the file and the line that one line of build output
// names. Pure byte work, no file system.

#include <cstddef>
#include <string_view>

#include "core/codepage.h"

namespace mrv::lineleap {

/// Size of the file buffer the tool parses into: at most 259 bytes of name and a NUL.
inline constexpr size_t kFileBufferSize = 260;

/// The number at the start of text as atol reads it: white space skipped, an optional sign,
/// then decimal digits up to the first other byte; no digits give 0. A value outside the
/// 32-bit range saturates at INT_MIN or INT_MAX, as atol does where long has 32 bits.
int ReadLeadingNumber(std::string_view text);

/// Recognises the compiler-message, file(line), file:line:, "File" header and the two
/// directory-listing forms in one line, whose words are split at blanks only (at most five are
/// looked at; a NUL ends the line). Returns 0 with the file name NUL-terminated in file and
/// the line number in line_no, or -1 when no form matched. A file name that does not fit
/// file_size bytes with its NUL rejects the line (-1); nothing is written past file_size. The
/// fixed words "エラー" and "警告" are compared in the bytes of cp.
int parseDiagnosticLine(std::string_view line, char* file, size_t file_size, int& line_no,
                        const CodePage& cp = CodePage::Current());

}  // namespace mrv::lineleap
