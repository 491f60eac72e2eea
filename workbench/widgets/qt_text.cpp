/*
 * Converts text between code-page bytes and QString, with UTF-8 as the step between.
 */
#include "widgets/qt_text.h"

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

std::string CpText(std::string_view utf8) { return CodePage::Current().FromUtf8(utf8); }

}  // namespace mrv
