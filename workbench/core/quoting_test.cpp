/*
 * Fixes the exact output of QuoteText, the rules of SplitCommandLine case by case, and that
 * splitting a line of quoted texts gives the texts back.
 */
#include "core/quoting.h"

#include <gtest/gtest.h>

namespace mrv {
namespace {

using Args = std::vector<std::string>;

TEST(Quoting, QuoteDoublesInnerQuotes) {
  EXPECT_EQ(QuoteText(""), "\"\"");
  EXPECT_EQ(QuoteText("a b"), "\"a b\"");
  EXPECT_EQ(QuoteText("say \"hi\""), "\"say \"\"hi\"\"\"");
}

TEST(Quoting, SplitTable) {
  // In the row "a""b" the two middle quotes stand for one literal quote, not for a run closed and
  // reopened, so the result is a"b.
  struct Row { const char* line; Args args; } rows[] = {
      {"", {}},
      {"  \t ", {}},
      {"make -f makefile", {"make", "-f", "makefile"}},
      {"a\tb  c", {"a", "b", "c"}},
      {"\"/opt/my tools/runhost\" \"make -f x\" 1 5", {"/opt/my tools/runhost", "make -f x", "1", "5"}},
      {"\"\"", {""}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"\"a\"b c", {"ab", "c"}},
      {"\"unclosed arg", {"unclosed arg"}},
      {"x \"\" y", {"x", "", "y"}},
      {"a\"b c\"d e", {"ab cd", "e"}},
      {"\"tab\there\" \\\"", {"tab\there", "\\"}},  // a backslash is an ordinary byte
      {"\"\x82\xA0 x\"", {"\x82\xA0 x"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(SplitCommandLine(r.line), r.args);
  }
}

TEST(Quoting, SplitOfQuotedJoinGivesTheSameArguments) {
  Args samples[] = {{"plain"}, {"with blank", "\"quoted\"", ""}, {"tab\there", "\"\"\"", "x y z"}};
  for (const auto& args : samples) {
    std::string line;
    // An empty argument still adds two quotes, so line is empty only before the first argument.
    for (const auto& a : args) line += (line.empty() ? "" : " ") + QuoteText(a);
    EXPECT_EQ(SplitCommandLine(line), args) << line;
  }
}

}  // namespace
}  // namespace mrv
