#include "core/codepage.h"

#include <gtest/gtest.h>

namespace mrv {
namespace {

TEST(CodePage, NamesMapToKinds) {
  struct Row { const char* name; CodePageKind kind; } rows[] = {
      {"CP932", CodePageKind::Cp932},      {"sjis", CodePageKind::Cp932},
      {"Shift_JIS", CodePageKind::Cp932},  {"UTF-8", CodePageKind::Utf8},
      {"utf8", CodePageKind::Utf8},        {"ANSI_X3.4-1968", CodePageKind::Utf8},
      {"ISO-8859-1", CodePageKind::SingleByte},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(CodePage::FromName(r.name).kind(), r.kind);
  }
}

TEST(CodePage, Cp932LeadBytesTakeTheirTrailWhateverItIs) {
  CodePage cp = CodePage::FromName("CP932");
  // 表 is 0x95 0x5C and ソ is 0x83 0x5C: the 0x5C belongs to the character.
  std::string hyo = "C:\\\x95\x5C";
  EXPECT_EQ(cp.CharLength(hyo, 3), 2u);
  EXPECT_FALSE(cp.IsCharStart(hyo, 4));
  EXPECT_FALSE(cp.EndsWithChar(hyo, '\\'));
  EXPECT_TRUE(cp.EndsWithChar(hyo + "\\", '\\'));
  EXPECT_TRUE(cp.IsLeadByte(0x81));
  EXPECT_TRUE(cp.IsLeadByte(0x9F));
  EXPECT_TRUE(cp.IsLeadByte(0xE0));
  EXPECT_TRUE(cp.IsLeadByte(0xFC));
  EXPECT_FALSE(cp.IsLeadByte(0xA0));  // half-width katakana are single bytes
  EXPECT_FALSE(cp.IsLeadByte(0xFD));
  // A lead byte at the very end is a character of its own.
  EXPECT_EQ(cp.CharLength(std::string("a\x95"), 1), 1u);
}

TEST(CodePage, Utf8StepsOverWholeCharactersOnly) {
  CodePage cp = CodePage::FromName("UTF-8");
  std::string s = "a\xE8\xA1\xA8/";  // a表/
  EXPECT_EQ(cp.CharLength(s, 1), 3u);
  EXPECT_TRUE(cp.IsCharStart(s, 4));
  EXPECT_EQ(cp.LeadLength(0xF0), 4u);
  // Malformed: a lead byte followed by a separator does not swallow the separator.
  std::string bad = "\xE8/x";
  EXPECT_EQ(cp.CharLength(bad, 0), 1u);
  EXPECT_TRUE(cp.IsCharStart(bad, 1));
}

TEST(CodePage, ConvertsBothWays) {
  CodePage sj = CodePage::FromName("CP932");
  EXPECT_EQ(sj.ToUtf8("\x95\x5C"), "\xE8\xA1\xA8");  // 表
  EXPECT_EQ(sj.FromUtf8("\xE8\xA1\xA8"), "\x95\x5C");
  EXPECT_EQ(sj.ToUtf8("ok\xFF"), "ok\xEF\xBF\xBD");  // invalid byte replaced, rest kept
  EXPECT_EQ(sj.FromUtf8("a\xF0\x9F\x98\x80z"), "a?z");  // no CP932 form: one ? per character
  CodePage u8 = CodePage::FromName("UTF-8");
  EXPECT_EQ(u8.ToUtf8("x\xC3y"), "x\xEF\xBF\xBDy");
}

}  // namespace
}  // namespace mrv
