#include "lineleap/diagnostic_line.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

namespace mrv::lineleap {

namespace {

constexpr size_t kMaxWords = 5;

bool EndsWithColon(std::string_view word) { return word.size() >= 2 && word.back() == ':'; }

// hh:mm of a listing line.
bool IsTime(std::string_view word) { return word.size() == 5 && word[2] == ':'; }

// yyyy/mm/dd or yyyy-mm-dd of a listing line.
bool IsDate(std::string_view word, char sep) {
  return word.size() == 10 && word[4] == sep && word[7] == sep;
}

// A fixed word in the bytes of cp; empty (matching no word) when cp cannot write it, so that
// a page without Japanese characters does not turn "エラー" into "???".
std::string FixedWord(const CodePage& cp, std::string_view utf8) {
  std::string bytes = cp.FromUtf8(utf8);
  return cp.ToUtf8(bytes) == utf8 ? bytes : std::string();
}

int Deliver(std::string_view name, int number, char* file, size_t file_size, int& line_no) {
  // A cut name could open a different file, so a name that does not fit rejects the line.
  if (name.size() >= file_size) return -1;
  std::memcpy(file, name.data(), name.size());
  file[name.size()] = '\0';
  line_no = number;
  return 0;
}

}  // namespace

int ReadLeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The magnitude stops growing just past the 32-bit range; only saturation remains to decide.
  constexpr int64_t kCap = int64_t{INT_MAX} + 1;
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > kCap) magnitude = kCap;
  }
  int64_t value = negative ? -magnitude : magnitude;
  if (value > INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

int parseDiagnosticLine(std::string_view line, char* file, size_t file_size, int& line_no,
                        const CodePage& cp) {
  line = line.substr(0, line.find('\0'));

  // Step 1: the words, split as strtok splits at " ".
  std::string_view w[kMaxWords];
  size_t n = 0;
  size_t pos = 0;
  while (n < kMaxWords) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos == line.size()) break;
    size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    w[n++] = line.substr(pos, end - pos);
    pos = end;
  }
  if (n == 0) return -1;

  // Step 2: compiler message, "エラー E2451 main.c 27: ...".
  if (n >= 4 && EndsWithColon(w[3])) {
    const std::string error = FixedWord(cp, "エラー");
    const std::string warning = FixedWord(cp, "警告");
    if ((!error.empty() && w[0] == error) || (!warning.empty() && w[0] == warning))
      return Deliver(w[2], ReadLeadingNumber(w[3].substr(0, w[3].size() - 1)), file, file_size,
                     line_no);
  }

  // Step 3: file(line) in the head word; without ")" the head goes on as the part after "(".
  std::string_view head = w[0];
  if (size_t open = head.find('('); open != std::string_view::npos) {
    std::string_view name = head.substr(0, open);
    head = head.substr(open + 1);
    if (size_t close = head.find(')'); close != std::string_view::npos)
      return Deliver(name, ReadLeadingNumber(head.substr(0, close)), file, file_size, line_no);
  }

  // Step 4: file:line: ; the head is cut at its first ":" for the later steps too.
  if (size_t colon = head.find(':'); colon != std::string_view::npos) {
    std::string_view tail = head.substr(colon + 1);
    head = head.substr(0, colon);
    if (EndsWithColon(tail))
      return Deliver(head, ReadLeadingNumber(tail), file, file_size, line_no);
  }

  // Step 5: "File main.c:".
  if (head == "File" && n >= 2 && EndsWithColon(w[1]))
    return Deliver(w[1].substr(0, w[1].size() - 1), 1, file, file_size, line_no);

  // Step 6: "2006/10/14  14:07  12,345 main.c".
  if (IsDate(head, '/') && n >= 4 && IsTime(w[1]))
    return Deliver(w[3], 1, file, file_size, line_no);

  // Step 7: "-a-- 12345 2006-10-14 14:07 main.c".
  if (head.size() == 4 && n >= 5 && IsDate(w[2], '-') && IsTime(w[3]))
    return Deliver(w[4], 1, file, file_size, line_no);

  return -1;
}

}  // namespace mrv::lineleap
