/*
 * Checks RegeditFile against REGEDIT4 text held in string literals: parsing it, looking up and
 * changing keys and values, and writing it back. Expected data is built by Sz and Dword in the
 * byte form of a stored registry value. Apart from the key-merging test, every test also goes
 * through RoundTrip, which holds the writer to what the parser accepts.
 */
#include "core/regedit_file.h"

#include <gtest/gtest.h>

namespace mrv {
namespace {

const CodePage kUtf8 = CodePage::FromName("UTF-8");
const CodePage kCp932 = CodePage::FromName("CP932");

// Path elements are passed separately, root first, so a backslash byte inside a multibyte name
// cannot be taken for a separator.
const std::vector<std::string> kKey = {"HKEY_CURRENT_USER", "SOFTWARE", "Fenwarde", "Morvane"};

// String data counts its closing NUL, so the empty text is one byte long, not zero.
std::string Sz(std::string text) { return text + '\0'; }
// Lowest byte first: 0xC04A becomes 4A C0 00 00.
std::string Dword(uint32_t n) {
  std::string d;
  for (int b = 0; b < 4; ++b) d += static_cast<char>((n >> (8 * b)) & 0xFF);
  return d;
}

// The check is EXPECT because a fatal gtest assertion cannot stand in a function that returns a
// value. The reparsed file goes back to the caller for further lookups.
RegeditFile RoundTrip(const RegeditFile& f, const CodePage& cp) {
  auto again = RegeditFile::Parse(f.Write(), cp);
  EXPECT_EQ(again.sections(), f.sections());
  return again;
}

TEST(RegeditFile, ReadsAnExportOfTheOriginalPlatform) {
  // As the original's editor exports it: CR LF, escapes, hex continued over lines.
  std::string text =
      "REGEDIT4\r\n\r\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\r\n"
      "\"EditorProg\"=\"C:\\\\Program Files\\\\Hidemaru\\\\Hidemaru.exe\"\r\n"
      "\"Quote\"=\"say \\\"hi\\\"\"\r\n"
      "\"Last_ApTreeIndex\"=dword:0000000a\r\n"
      "\"Path\"=hex(2):25,55,53,45,52,25,5c,61,2e,65,78,65,00\r\n"
      "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
      "  16,17\r\n"
      "\"Raw\"=hex(4):01,02\r\n"
      "@=\"default\"\r\n"
      "\"Empty\"=\"\"\r\n\r\n";
  auto f = RegeditFile::Parse(text, kUtf8);
  EXPECT_TRUE(f.has_header());
  // Some names differ in case from the text, since lookup is case-blind. Long needs its explicit
  // length of 24 because the data begins with a NUL. Raw shows that hex(4) gives the DWORD type
  // while its two bytes are not padded to four.
  struct Row { const char* name; uint32_t type; std::string data; } rows[] = {
      {"EditorProg", kRegSz, Sz("C:\\Program Files\\Hidemaru\\Hidemaru.exe")},
      {"quote", kRegSz, Sz("say \"hi\"")},
      {"LAST_APTREEINDEX", kRegDword, Dword(10)},
      {"Path", kRegExpandSz, Sz("%USER%\\a.exe")},
      {"Long", kRegBinary, std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e"
                                       "\x0f\x10\x11\x12\x13\x14\x15\x16\x17", 24)},
      {"Raw", kRegDword, "\x01\x02"},
      {"", kRegSz, Sz("default")},
      {"Empty", kRegSz, Sz("")},
  };
  for (const auto& r : rows) {
    const RegValue* v = f.FindValue(kKey, r.name);
    ASSERT_NE(v, nullptr) << r.name;
    EXPECT_EQ(v->type, r.type) << r.name;
    EXPECT_EQ(v->data, r.data) << r.name;
  }
  EXPECT_EQ(f.ValueNames(kKey).size(), 8u);
  RoundTrip(f, kUtf8);
}

TEST(RegeditFile, WritesTheCanonicalForm) {
  RegeditFile f(kUtf8);
  ASSERT_TRUE(f.SetValue(kKey, {"Text", kRegSz, Sz("a\\b\"c")}));
  ASSERT_TRUE(f.SetValue(kKey, {"Num", kRegDword, Dword(0xC04A)}));
  ASSERT_TRUE(f.SetValue(kKey, {"Exp", kRegExpandSz, Sz("%A%")}));
  ASSERT_TRUE(f.SetValue(kKey, {"", kRegSz, Sz("d")}));
  ASSERT_TRUE(f.SetValue(kKey, {"Lines", kRegSz, Sz("a\rb")}));  // no quoted form for a CR
  ASSERT_TRUE(f.SetValue({"HKEY_CURRENT_USER", "Other"}, {"b", kRegBinary, ""}));
  // Values keep the order in which they were set. Expandable text goes out as hex(2) even when it
  // is plain: %A% and its NUL are 25,41,25,00.
  EXPECT_EQ(f.Write(),
            "REGEDIT4\r\n\r\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\r\n"
            "\"Text\"=\"a\\\\b\\\"c\"\r\n"
            "\"Num\"=dword:0000c04a\r\n"
            "\"Exp\"=hex(2):25,41,25,00\r\n"
            "@=\"d\"\r\n"
            "\"Lines\"=hex(1):61,0d,62,00\r\n"
            "\r\n[HKEY_CURRENT_USER\\Other]\r\n"
            "\"b\"=hex:\r\n\r\n");
  RoundTrip(f, kUtf8);
  // Wrapped hex data reads back whole.
  RegeditFile big(kUtf8);
  big.SetValue(kKey, {"Big", kRegBinary, std::string(300, '\x5a')});
  std::string big_text = big.Write();
  // Unwrapped, this file would have five line ends, as in the form above, so more than ten proves
  // that the data was wrapped.
  EXPECT_GT(std::count(big_text.begin(), big_text.end(), '\n'), 10);
  EXPECT_EQ(RoundTrip(big, kUtf8).FindValue(kKey, "Big")->data, std::string(300, '\x5a'));
}

TEST(RegeditFile, KeepsWhatItCannotReadThroughARewrite) {
  std::string text =
      "REGEDIT4\n"
      "[HKEY_CURRENT_USER\\A]\n"
      "; a comment\n"
      "\"ok\"=\"1\"\n"
      "\"broken\"=\"no end\n"
      "\"trunc\"=hex:01,02,\\\n"
      "[HKEY_CURRENT_USER\\B\n"
      "\"under bad header\"=\"x\"\n"
      "[-HKEY_CURRENT_USER\\C]\n"
      "[HKEY_CURRENT_USER\\D]\n"
      "\"d\"=dword:zz\n"
      "\"tail\"=hex:0";
  auto f = RegeditFile::Parse(text, kUtf8);
  const std::vector<std::string> a = {"HKEY_CURRENT_USER", "A"};
  const std::vector<std::string> d = {"HKEY_CURRENT_USER", "D"};
  // The unclosed quote and the hex data cut off by a header give no values, though their lines are
  // kept.
  EXPECT_EQ(f.ValueNames(a), std::vector<std::string>{"ok"});
  EXPECT_EQ(f.FindValue(a, "under bad header"), nullptr);  // not taken for A's
  EXPECT_EQ(f.FindValue(d, "tail")->data, std::string(1, '\0'));  // read as far as valid
  EXPECT_FALSE(f.KeyExists({"HKEY_CURRENT_USER", "B"}));

  // A value added to A lands before the unreadable header, and every kept line survives.
  ASSERT_TRUE(f.SetValue(a, {"new", kRegDword, Dword(1)}));
  std::string out = f.Write();
  for (const char* line : {"; a comment", "\"broken\"=\"no end", "\"trunc\"=hex:01,02,\\",
                           "[HKEY_CURRENT_USER\\B", "\"under bad header\"=\"x\"",
                           "[-HKEY_CURRENT_USER\\C]", "\"d\"=dword:zz"})
    EXPECT_NE(out.find(std::string(line) + "\r\n"), std::string::npos) << line;
  auto again = RoundTrip(f, kUtf8);
  // Written after the bad header instead, new would be missing from A in this second parse.
  EXPECT_EQ(again.ValueNames(a), (std::vector<std::string>{"ok", "new"}));
}

TEST(RegeditFile, ADanglingContinuationNeverSwallowsTheNextLine) {
  // The truncated value of the first [A] is followed, after the merge, by a line of hex digits.
  std::string text = "REGEDIT4\n[K\\A]\n\"x\"=hex:01,\\\n[K\\B]\n[K\\A]\n02,03\n";
  // Merging the two [K\A] sections brings 02,03 right behind the line that ends in a backslash.
  // Written next to each other, they would read back as x with the bytes 01 02 03, so the second
  // parse has to find no x either.
  auto f = RegeditFile::Parse(text, kUtf8);
  EXPECT_EQ(f.FindValue({"K", "A"}, "x"), nullptr);
  auto again = RoundTrip(f, kUtf8);
  EXPECT_EQ(again.FindValue({"K", "A"}, "x"), nullptr);
}

TEST(RegeditFile, KeysAreCaseBlindMergedAndDeletedWithTheirSubkeys) {
  std::string text =
      "REGEDIT4\n"
      "[HKEY_CURRENT_USER\\Software\\Fenwarde\\Morvane\\Sub]\n\"s\"=\"1\"\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\FENWARDE\\Morvane]\n\"v\"=\"old\"\n\"V\"=\"new\"\n"
      "[hkey_current_user\\software\\fenwarde\\morvane]\n\"w\"=\"2\"\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Other]\n";
  auto f = RegeditFile::Parse(text, kUtf8);
  EXPECT_EQ(f.sections().size(), 3u);
  EXPECT_EQ(f.ValueNames(kKey), (std::vector<std::string>{"v", "w"}));
  EXPECT_EQ(f.FindValue(kKey, "v")->data, Sz("new"));
  EXPECT_TRUE(f.KeyExists({"HKEY_CURRENT_USER", "SOFTWARE"}));  // implied by its subkeys
  EXPECT_EQ(f.SubkeyNames({"HKEY_CURRENT_USER", "software", "fenwarde"}),
            (std::vector<std::string>{"Morvane", "Other"}));
  EXPECT_TRUE(f.DeleteKey({"HKEY_CURRENT_USER", "SOFTWARE", "Fenwarde", "MORVANE"}));
  // A surviving Sub would still imply this key, so the check covers the subkeys too.
  EXPECT_FALSE(f.KeyExists(kKey));
  EXPECT_TRUE(f.KeyExists({"HKEY_CURRENT_USER", "SOFTWARE", "Fenwarde", "Other"}));
  EXPECT_FALSE(f.DeleteKey(kKey));
}

TEST(RegeditFile, MultibyteCharactersOfTheCodePageStayWhole) {
  // CP932 "表" is 95 5C and "ソ" is 83 5C: their second byte is a backslash.
  const std::string hyo = "\x95\x5C", so = "\x83\x5C";
  // The trail bytes are written single, not doubled as an escaped backslash would be. A
  // byte-by-byte reader would split the key inside a character and take the 5C before a closing
  // quote as an escape.
  std::string text = "REGEDIT4\r\n[HKEY_CURRENT_USER\\" + so + "\\" + hyo + "]\r\n\"" + hyo +
                     "\"=\"" + so + "\"\r\n";
  auto f = RegeditFile::Parse(text, kCp932);
  const std::vector<std::string> key = {"HKEY_CURRENT_USER", so, hyo};
  ASSERT_NE(f.FindValue(key, hyo), nullptr);
  EXPECT_EQ(f.FindValue(key, hyo)->data, Sz(so));
  RoundTrip(f, kCp932);
  // "ア" (83 41) and 83 61 differ although their second bytes differ only in letter case.
  EXPECT_FALSE(f.NamesEqual("\x83\x41", "\x83\x61"));
  EXPECT_TRUE(f.NamesEqual("a\x83\x41", "A\x83\x41"));
  // A text ending in a lone lead byte would take the closing quote: it is written as hex.
  RegeditFile g(kCp932);
  ASSERT_TRUE(g.SetValue(key, {"x", kRegSz, Sz("ab\x95")}));
  EXPECT_EQ(RoundTrip(g, kCp932).FindValue(key, "x")->data, Sz("ab\x95"));
  // Names have no hex form to fall back on, so one ending in a lone lead byte is refused.
  EXPECT_FALSE(g.SetValue(key, {"x\x95", kRegSz, Sz("")}));
  EXPECT_FALSE(g.CreateKey({"HKEY_CURRENT_USER", "a\x95"}));
}

TEST(RegeditFile, AnythingElseIsKeptAsLinesAndHasNoHeader) {
  // The first sample is UTF-16 text with its byte order mark, given with its length because it
  // contains NULs.
  for (std::string text : {std::string("\xFF\xFEW\0i\0n\0\r\0\n\0[\0H\0]\0", 18),
                           std::string("REGE"), std::string("garbage\n\"a\"=\"b\"\n")}) {
    auto f = RegeditFile::Parse(text, kUtf8);
    EXPECT_FALSE(f.has_header());
    RoundTrip(f, kUtf8);
  }
}

}  // namespace
}  // namespace mrv
