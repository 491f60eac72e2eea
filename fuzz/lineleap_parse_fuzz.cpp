// Diagnostic-line parser of the tag-jump tool, on any bytes and in two code pages: never reads
// or writes past the file buffer (the buffer is exactly as large as it is said to be); a
// recognised name is a blank-free part of the line; a name and number written back in the
// colon form parse to the same pair. The same bytes also go through the editor-argument
// formatter as a template, which must stay within its bound.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/codepage.h"
#include "core/control_sequences.h"
#include "core/diagnostic_forms.h"
#include "core/make_directories.h"
#include "lineleap/diagnostic_line.h"
#include "lineleap/editor_start.h"

using mrv::CodePage;
using mrv::lineleap::parseDiagnosticLine;

static void Check(std::string_view line, const CodePage& cp, size_t size) {
  std::unique_ptr<char[]> file(new char[size == 0 ? 1 : size]);
  int line_no = 0;
  if (parseDiagnosticLine(line, file.get(), size, line_no, cp) != 0) return;
  size_t length = strnlen(file.get(), size);
  if (length >= size) std::abort();
  std::string name(file.get(), length);
  std::string_view visible = line.substr(0, line.find('\0'));
  if (name.find(' ') != std::string::npos || visible.find(name) == std::string_view::npos)
    std::abort();
  // The colon form reads back what it is given, for a name that no earlier form takes apart.
  if (!name.empty() && name.find_first_of(":(") == std::string::npos) {
    std::string back = name + ":" + std::to_string(line_no) + ":";
    std::unique_ptr<char[]> again(new char[size]);
    int again_no = 0;
    if (parseDiagnosticLine(back, again.get(), size, again_no, cp) != 0 || name != again.get() ||
        again_no != line_no)
      std::abort();
  }
}

// The further forms on the plain line: every reading names a non-empty part of the line, and a
// folder announcement names a part of it too; stripping control sequences again changes nothing.
static void CheckFurther(std::string_view line, const CodePage& cp) {
  std::string plain = mrv::StripControlSequences(line);
  if (mrv::StripControlSequences(plain) != plain) std::abort();
  for (const mrv::DiagnosticPlace& place : mrv::ExtraDiagnosticPlaces(plain, cp)) {
    if (place.file.empty() || place.line_no < 0 || plain.find(place.file) == std::string::npos)
      std::abort();
  }
  if (auto message = mrv::ReadMakeDirectoryMessage(plain, cp)) {
    if (message->folder.empty() || plain.find(message->folder) == std::string::npos) std::abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const CodePage utf8 = CodePage::FromName("UTF-8");
  static const CodePage cp932 = CodePage::FromName("CP932");
  std::string_view line(reinterpret_cast<const char*>(data), size);
  const size_t small = size == 0 ? 0 : data[0] % 16;
  for (const CodePage* cp : {&utf8, &cp932}) {
    Check(line, *cp, mrv::lineleap::kFileBufferSize);
    Check(line, *cp, small);
    CheckFurther(line, *cp);
  }
  std::string tmpl(line.substr(0, line.find('\0')));
  auto formatted = mrv::lineleap::FormatEditorArgument(tmpl, -2147483647 - 1, "main.c");
  if (formatted && formatted->size() > mrv::lineleap::kMaxEditorArgument) std::abort();
  if (tmpl.find('%') == std::string::npos && tmpl.size() <= mrv::lineleap::kMaxEditorArgument &&
      formatted != tmpl)
    std::abort();
  return 0;
}
