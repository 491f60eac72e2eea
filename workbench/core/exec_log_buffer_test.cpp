#include "core/exec_log_buffer.h"

#include <gtest/gtest.h>

#include <random>

namespace mrv {
namespace {

std::vector<std::string> Lines(const ExecLogBuffer& b) {
  std::vector<std::string> out;
  for (size_t i = 0; i < b.LineCount(); ++i) out.emplace_back(b.Line(i));
  return out;
}

TEST(ExecLogBuffer, LinesAsAnEditBoxShowsThem) {
  struct Row { std::string text; std::vector<std::string> lines; } rows[] = {
      {"", {""}},
      {"one", {"one"}},
      {"a\r\nb\r\n", {"a", "b", ""}},
      {"a\nb\rc\r\n\r\nd", {"a", "b", "c", "", "d"}},
  };
  for (const auto& r : rows) {
    ExecLogBuffer b;
    b.SetText(r.text);
    EXPECT_EQ(Lines(b), r.lines) << r.text;
    EXPECT_EQ(b.Text(), r.text);
  }
}

TEST(ExecLogBuffer, AppendKeepsBytesAndJoinsSplitCrLf) {
  ExecLogBuffer b;
  b.Append("x\r");
  b.Append("\ny\r\n");
  EXPECT_EQ(Lines(b), (std::vector<std::string>{"x", "y", ""}));
  EXPECT_EQ(b.Text(), "x\r\ny\r\n");
  EXPECT_EQ(b.LineOfOffset(0), 0u);
  EXPECT_EQ(b.LineOfOffset(3), 1u);
  EXPECT_EQ(b.LineOfOffset(b.ByteSize()), 2u);
  uint64_t rev = b.Revision();
  b.Clear();
  EXPECT_NE(b.Revision(), rev);
  EXPECT_EQ(b.LineCount(), 1u);
}

// The lines of text as the buffer must show them, found the plain way.
std::vector<std::string> ReferenceLines(const std::string& text) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

TEST(ExecLogBuffer, ChunkBoundariesNeverSplitALineOrChangeTheBytes) {
  // Small chunks, so lines shorter than, as long as and longer than a chunk meet the
  // boundaries, with CR LF pairs split across appends and unfinished lines grown by appends.
  struct Row {
    std::vector<std::string> appends;
  } rows[] = {
      {{"1234567\r\n", "abcdefg\r\n"}},           // a line with its CR LF fills a chunk
      {{"12345678", "9\r", "\nxy\r\n"}},           // an unfinished line outgrows its chunk
      {{"abc\r", "\n", "def\r", "\r\n", "\n"}},    // CR LF split at every point
      {{"aa\r\nbbbbbbbbbbbbbbbbbbbbbbbb\r\ncc"}},  // a line longer than a chunk, in one append
      {{"a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n"}},
      {{"x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "\r\n", "y"}},
  };
  for (const auto& r : rows) {
    ExecLogBuffer b(8);
    std::string all;
    for (const auto& a : r.appends) {
      b.Append(a);
      all += a;
      ASSERT_EQ(Lines(b), ReferenceLines(all)) << all;
    }
    EXPECT_EQ(b.Text(), all);
    std::string joined;
    for (std::string_view piece : b.Pieces()) joined += piece;
    EXPECT_EQ(joined, all);
    EXPECT_EQ(b.ByteSize(), all.size());
  }

  // Random texts of short and long lines in random appends, against the plain reading.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    ExecLogBuffer b(1 + rng() % 24);
    std::string all;
    int appends = 1 + static_cast<int>(rng() % 30);
    for (int k = 0; k < appends; ++k) {
      std::string a;
      size_t len = rng() % 40;
      for (size_t i = 0; i < len; ++i) a += "ab\r\n "[rng() % 5];
      b.Append(a);
      all += a;
    }
    ASSERT_EQ(Lines(b), ReferenceLines(all)) << round;
    ASSERT_EQ(b.Text(), all) << round;
    for (size_t i = 0; i < b.LineCount(); ++i) {
      ASSERT_EQ(b.LineOfOffset(b.LineStart(i)), i);
      std::string tail = b.Bytes(b.LineStart(i), all.size());
      ASSERT_EQ(tail, all.substr(b.LineStart(i))) << round;
    }
    size_t bytes = 0;
    for (std::string_view piece : b.Pieces()) bytes += piece.size();
    ASSERT_EQ(bytes, all.size());
  }
}

TEST(ExecLogBuffer, AFloodFillsManyChunksWithoutMovingThem) {
  ExecLogBuffer b(1024);
  std::string line(79, 'w');
  line += "\r\n";
  b.Append(line);
  const char* first = b.Line(0).data();
  for (int i = 0; i < 1000; ++i) b.Append(line);
  EXPECT_EQ(b.Line(0).data(), first);  // the text already held stays where it is
  EXPECT_GE(b.ChunkCount(), 1001u * line.size() / 1024);
  EXPECT_EQ(b.LineCount(), 1002u);
  EXPECT_EQ(b.Line(1001), "");
  EXPECT_EQ(b.Line(1000), line.substr(0, 79));
}

}  // namespace
}  // namespace mrv
