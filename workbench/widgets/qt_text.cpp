#include "widgets/qt_text.h"

#include <algorithm>

#include "core/codepage.h"

namespace mrv {

QString ToQt(std::string_view bytes) {
  std::string utf8 = CodePage::Current().ToUtf8(bytes);
  QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  if (s.contains(QLatin1Char('\r'))) {
    // Pairs go first; otherwise "\r\n" would turn into two breaks. "a\r\nb\rc" becomes "a\nb\nc",
    // and FromQt does not restore the CRs.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  }
  return s;
}

std::string FromQt(const QString& text) {
  QByteArray u = text.toUtf8();
  return CodePage::Current().FromUtf8(
      std::string_view(u.constData(), static_cast<size_t>(u.size())));
}

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // + a byte of 0x80 and above

// True when the bytes of one character (as the code page delimits it) convert to text.
bool Converts(const CodePage& cp, std::string_view character) {
  if (cp.kind() == CodePageKind::Utf8) {
    if (character == "\xEF\xBF\xBD") return true;  // U+FFFD itself
    return !QString::fromUtf8(character.data(), static_cast<qsizetype>(character.size()))
                .contains(QChar(0xFFFD));
  }
  return cp.ToUtf8(character).find("\xEF\xBF\xBD") == std::string::npos;
}

}  // namespace

QString NameToQt(std::string_view bytes) {
  const CodePage& cp = CodePage::Current();
  if (cp.ToUtf8(bytes).find("\xEF\xBF\xBD") == std::string::npos) return ToQt(bytes);
  QString out;
  size_t run = 0;  // start of the bytes that convert, not yet added
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t n = std::max<size_t>(1, cp.CharLength(bytes, i));
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x80 && !Converts(cp, bytes.substr(i, n))) {
      out += ToQt(bytes.substr(run, i - run));
      out += QChar(static_cast<char16_t>(kEscapeBase + b));
      run = ++i;  // the bytes after it may start characters of their own
      continue;
    }
    i += n;
  }
  out += ToQt(bytes.substr(run));
  return out;
}

std::string NameFromQt(const QString& text) {
  std::string out;
  qsizetype run = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text[i].unicode();
    const bool escaped = u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF &&
                         !(i > 0 && text[i - 1].isHighSurrogate());
    if (!escaped) continue;
    out += FromQt(text.mid(run, i - run));
    out += static_cast<char>(u - kEscapeBase);
    run = i + 1;
  }
  out += FromQt(text.mid(run));
  return out;
}

std::string CpText(std::string_view utf8) { return CodePage::Current().FromUtf8(utf8); }

}  // namespace mrv
