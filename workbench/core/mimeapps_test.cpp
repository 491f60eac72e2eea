#include "core/mimeapps.h"

#include <gtest/gtest.h>

namespace mrv {
namespace {

// The same key stands in two groups with different values, and text/plain only under the removed
// ones, so code that ignored the group would give a wrong answer. The blanks around one "=" and
// after its value exercise trimming.
const char kList[] =
    "# the user's own comment\n"
    "[Added Associations]\n"
    "text/x-mak-mrv-file=editor.desktop;\n"
    "\n"
    "[Default Applications]\n"
    "text/html=firefox.desktop;\n"
    "text/x-mak-mrv-file = old.desktop;  \n"
    "image/png=viewer.desktop;\n"
    "\n"
    "[Removed Associations]\n"
    "text/plain=bad.desktop;\n";

TEST(KeyFile, Values) {
  // The optional tells a key with an empty value, which gives "", from an absent key, which gives
  // nothing.
  struct Row {
    const char* text;
    const char* group;
    const char* key;
    std::optional<std::string> value;
  } rows[] = {
      {kList, "Default Applications", "text/x-mak-mrv-file", "old.desktop;"},
      {kList, "Added Associations", "text/x-mak-mrv-file", "editor.desktop;"},
      {kList, "Default Applications", "text/plain", std::nullopt},
      {kList, "default applications", "text/html", std::nullopt},  // group names are exact
      {"[G]\nName=a\nName[ja]=b\n", "G", "Name", "a"},
      {"[G]\nName=a\nName[ja]=b\n", "G", "Name[ja]", "b"},
      {"[G]\r\nk=one\r\nk=two\r\n", "G", "k", "two"},   // the last repeat wins
      {"[G]\nk=1\n[H]\nk=2\n[G]\nj=3", "G", "j", "3"},  // a group split in two is one group
      {"k=outside\n[G]\n", "G", "k", std::nullopt},
      {"[G]\n# k=comment\n k =  spaced value \n", "G", "k", "spaced value"},
      {"[G]\nk=\n", "G", "k", ""},
      {"[G]\nk=v\r", "G", "k", "v"},  // a CR ends the last line as CR LF would
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.group) + "/" + r.key);
    EXPECT_EQ(KeyFileValue(r.text, r.group, r.key), r.value);
  }
}

// Each row sets the same key to the same value, so the rows differ only in the text they start
// from. A replaced line is written anew as key=value, which drops the blanks kList has around its
// "=", but it keeps its own line end, even a missing one.
TEST(KeyFile, SetChangesOnlyTheOneLine) {
  // In the row "x=1\r" no line ends in LF, so LF is used for new lines. The lone CR first gets its
  // LF, then one more LF makes the blank line before the new group, which gives "x=1\r\n\n[Default
  // Applications]\n".
  struct Row {
    const char* what;
    std::string text;
    std::string expected;
  } rows[] = {
      {"replaces the line in place", kList,
       "# the user's own comment\n"
       "[Added Associations]\n"
       "text/x-mak-mrv-file=editor.desktop;\n"
       "\n"
       "[Default Applications]\n"
       "text/html=firefox.desktop;\n"
       "text/x-mak-mrv-file=morvane-mak.desktop;\n"
       "image/png=viewer.desktop;\n"
       "\n"
       "[Removed Associations]\n"
       "text/plain=bad.desktop;\n"},
      {"empty file", "", "[Default Applications]\ntext/x-mak-mrv-file=morvane-mak.desktop;\n"},
      {"group added after the others, CRLF kept", "[Added Associations]\r\na=b\r\n",
       "[Added Associations]\r\na=b\r\n\r\n[Default Applications]\r\n"
       "text/x-mak-mrv-file=morvane-mak.desktop;\r\n"},
      {"added at the end of the group, before its blank lines",
       "[Default Applications]\na=b;\n\n\n[X]\nc=d\n",
       "[Default Applications]\na=b;\ntext/x-mak-mrv-file=morvane-mak.desktop;\n\n\n[X]\nc=d\n"},
      {"group at the end without a final line end", "[Default Applications]\na=b;",
       "[Default Applications]\na=b;\ntext/x-mak-mrv-file=morvane-mak.desktop;\n"},
      {"repeats removed, other groups untouched",
       "[Default Applications]\ntext/x-mak-mrv-file=a;\n[X]\ntext/x-mak-mrv-file=x;\n"
       "[Default Applications]\ntext/x-mak-mrv-file=b;\n",
       "[Default Applications]\ntext/x-mak-mrv-file=morvane-mak.desktop;\n[X]\n"
       "text/x-mak-mrv-file=x;\n[Default Applications]\n"},
      {"a last line without end keeps it", "[Default Applications]\ntext/x-mak-mrv-file=a;",
       "[Default Applications]\ntext/x-mak-mrv-file=morvane-mak.desktop;"},
      {"a group added after a last line ending in CR", "[G]\r\na=b\r",
       "[G]\r\na=b\r\n\r\n[Default Applications]\r\ntext/x-mak-mrv-file=morvane-mak.desktop;\r\n"},
      {"a text whose only line end is a CR", "x=1\r",
       "x=1\r\n\n[Default Applications]\ntext/x-mak-mrv-file=morvane-mak.desktop;\n"},
      {"added to a group whose last line ends in CR", "[Default Applications]\na=b;\r",
       "[Default Applications]\na=b;\r\ntext/x-mak-mrv-file=morvane-mak.desktop;\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string out = SetKeyFileValue(r.text, kDefaultApplicationsGroup,
                                            "text/x-mak-mrv-file", "morvane-mak.desktop;");
    EXPECT_EQ(out, r.expected);
    // The last of repeated keys wins on reading, so a repeat left behind in the group would show
    // up here in place of the new id. The ";" at the end of the value must not add an empty id.
    EXPECT_EQ(DefaultApplications(out, "text/x-mak-mrv-file"),
              std::vector<std::string>{"morvane-mak.desktop"});
  }
}

TEST(KeyFile, RemoveKeepsEveryOtherLine) {
  const std::string out =
      RemoveKeyFileValue(kList, kDefaultApplicationsGroup, "text/x-mak-mrv-file");
  // The line with the same key under "Added Associations" has to stay, since only the named group
  // is edited.
  EXPECT_EQ(out,
            "# the user's own comment\n"
            "[Added Associations]\n"
            "text/x-mak-mrv-file=editor.desktop;\n"
            "\n"
            "[Default Applications]\n"
            "text/html=firefox.desktop;\n"
            "image/png=viewer.desktop;\n"
            "\n"
            "[Removed Associations]\n"
            "text/plain=bad.desktop;\n");
  // Removing a key that is no longer there returns the text unchanged.
  EXPECT_EQ(RemoveKeyFileValue(out, kDefaultApplicationsGroup, "text/x-mak-mrv-file"), out);
  // Set, then remove, on a file without our line gives the file back.
  const std::string plain = "[Default Applications]\ntext/html=firefox.desktop;\n";
  // This holds because plain already has the group and ends in LF. Otherwise the set would also
  // add a header or a line end, which the removal leaves in place.
  EXPECT_EQ(RemoveKeyFileValue(SetKeyFileValue(plain, kDefaultApplicationsGroup, "t/x", "a;"),
                               kDefaultApplicationsGroup, "t/x"),
            plain);
}

TEST(KeyFile, UndoOfASetGivesTheTextBack) {
  const char* const kType = "text/x-mak-mrv-file";
  const char* const kOurs = "morvane-mak.desktop;";
  const std::string texts[] = {
      "",
      "\n",
      "\n\n",
      "# a comment only",
      "# a comment only\n",
      kList,
      "[Added Associations]\r\na=b\r\n",
      "[Added Associations]\na=b",
      "[Default Applications]\n",
      "[Default Applications]",
      "[Default Applications]\na=b;\n\n\n[X]\nc=d\n",
      "[Default Applications]\na=b;",
      "[Default Applications]\na=b;\r",
      "[Default Applications]\ntext/x-mak-mrv-file=a;",
      "[Default Applications]\r\n  text/x-mak-mrv-file = editor.desktop;  \r\n",
      "[G]\r\na=b\r",
      "x=1\r",
      "[X]\nc=d\n\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    KeyFileSetUndo undo;
    const std::string set = SetKeyFileValue(text, kDefaultApplicationsGroup, kType, kOurs, undo);
    EXPECT_EQ(set, SetKeyFileValue(text, kDefaultApplicationsGroup, kType, kOurs));
    EXPECT_EQ(UndoSetKeyFileValue(set, kDefaultApplicationsGroup, kType, kOurs, undo), text);
  }

  // Written to since the set: our line goes, what was written stays; a line that names
  // another program is not ours.
  KeyFileSetUndo undo;
  std::string set = SetKeyFileValue("[A]\nx=1", kDefaultApplicationsGroup, kType, kOurs, undo);
  EXPECT_EQ(UndoSetKeyFileValue(set + "[B]\ny=2\n", kDefaultApplicationsGroup, kType, kOurs, undo),
            "[A]\nx=1\n\n[B]\ny=2\n");
  set = SetKeyFileValue("[Default Applications]\nt=a;\n", kDefaultApplicationsGroup, kType, kOurs,
                        undo);
  EXPECT_EQ(UndoSetKeyFileValue(set + "u=b;\n", kDefaultApplicationsGroup, kType, kOurs, undo),
            "[Default Applications]\nt=a;\nu=b;\n");
  const std::string other = "[Default Applications]\ntext/x-mak-mrv-file=other.desktop;\n";
  EXPECT_EQ(UndoSetKeyFileValue(other, kDefaultApplicationsGroup, kType, kOurs, undo), other);
}

TEST(KeyFile, DefaultApplicationsList) {
  EXPECT_EQ(DefaultApplications(kList, "text/x-mak-mrv-file"),
            std::vector<std::string>{"old.desktop"});
  // The value splits at ";" into "a.desktop ", an empty item and "b.desktop"; the first is
  // trimmed, the second dropped, and the last needs no ";" after it.
  EXPECT_EQ(DefaultApplications("[Default Applications]\nt/x= a.desktop ;;b.desktop\n", "t/x"),
            (std::vector<std::string>{"a.desktop", "b.desktop"}));
  // The type is listed only under "Removed Associations", which names no default.
  EXPECT_TRUE(DefaultApplications(kList, "text/plain").empty());
}

}  // namespace
}  // namespace mrv
