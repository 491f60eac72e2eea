#include "widgets/qt_text.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "core/codepage.h"
#include "tests/support/qt_test_app.h"

namespace mrv {
namespace {

// Names that are no text in the code page come back byte for byte, through a line edit too;
// text shows as FromQt/ToQt show it, and the bytes that do not convert are marked.
TEST(NameText, BytesThatAreNoTextComeBackAsTheyWent) {
  test::EnsureApplication();
  const CodePage saved = CodePage::Current();
  struct Row {
    const char* code_page;
    std::string bytes;
    int marks;  // characters shown for bytes that do not convert
  } rows[] = {
      {"UTF-8", "/home/u/mk\xff\xfe/", 2},
      {"UTF-8", "/home/u/\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88/", 0},  // テスト
      {"UTF-8", "\xe3\x83", 2},                                       // a character cut short
      {"UTF-8",
       "a\xef\xbf\xbd"
       "b\x80",
       1},                            // U+FFFD itself, then a stray byte
      {"UTF-8", "\xed\xa0\x80x", 3},  // an encoded surrogate
      {"UTF-8", "make -f%s", 0},
      {"CP932", "\x83\x65\x83\x58\x83\x67/", 0},  // テスト
      {"CP932", "mk\xff/\x81", 2},                // no lead byte, and a lead byte at the end
      {"CP932", "\x81\x20z", 1},                  // a lead byte before a byte no trail can be
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.code_page) + " " + r.bytes);
    CodePage::SetCurrent(CodePage::FromName(r.code_page));
    const QString shown = NameToQt(r.bytes);
    EXPECT_EQ(NameFromQt(shown), r.bytes);
    int marks = 0;
    for (QChar c : shown) marks += c.isLowSurrogate() && c.unicode() >= 0xDC80;
    EXPECT_EQ(marks, r.marks);
    if (r.marks == 0) {
      EXPECT_EQ(shown, ToQt(r.bytes));
    }
    QLineEdit edit;
    edit.setText(shown);
    edit.end(false);
    edit.insert(QStringLiteral("sub"));
    EXPECT_EQ(NameFromQt(edit.text()), r.bytes + "sub");
  }
  // A character beyond the first plane whose second half lies in the marks' range is text.
  CodePage::SetCurrent(CodePage::FromName("UTF-8"));
  const QString astral = QString::fromUtf8("\xf0\x90\x82\x80");  // U+10080
  EXPECT_EQ(NameFromQt(astral), "\xf0\x90\x82\x80");
  CodePage::SetCurrent(saved);
}

}  // namespace
}  // namespace mrv
