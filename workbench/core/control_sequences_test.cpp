/*
 * Checks the control sequence filter from both ends: tables of inputs with the text or style they
 * must leave, and generated streams that compare one way of feeding the filter with another. A
 * recording sink joins the text runs and notes at which byte offset each style change arrived, so
 * the tests can check the order of text and styles as well as their content. Further tests cover
 * the sequence memo, the conversion of colours to RGB and input cut at arbitrary places.
 */
#include "core/control_sequences.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace mrv {
namespace {

// Some literals are split in two because a hex escape takes in every hex digit after it: "\x1b"
// directly followed by "7b" would be read as one longer escape.
TEST(StripControlSequences, LeavesThePlainText) {
  struct Row {
    std::string in, out;
  } rows[] = {
      {"plain text", "plain text"},
      {"\x1b[01m\x1b[Klz4.c:1270:5:\x1b[m\x1b[K warning", "lz4.c:1270:5: warning"},
      {"\x1b[38;5;196mred\x1b[0m", "red"},
      {"\x1b[38;2;255;0;0mtrue\x1b[39m", "true"},
      {"\x1b]0;title\x07"
       "after",
       "after"},
      {"\x1b]8;;file:///x\x1b\\link\x1b]8;;\x1b\\", "link"},
      {"\x1b(Bcharset", "charset"},
      {"a\x1b"
       "7b\x1b"
       "8c",
       "abc"},
      {"cut at the end \x1b[3", "cut at the end "},
      {"lone \x1b", "lone "},
      {"\xe6\x97\xa5\xe6\x9c\xac\x1b[31m\xe8\xaa\x9e", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
      {"\x83\x5b\x1b[1m\x82\xa0", "\x83\x5b\x82\xa0"},
      // A sequence never swallows a line end: an unended title or a lone ESC loses at most
      // the rest of its line.
      {"\x1b]0;title\rnext", "\rnext"},
      {"a\x1b\nb", "a\nb"},
      {"a\x1b(\rb", "a\rb"},
      {"\x1b[3\rx", "\rx"},
      // An ESC inside a string that is not its end ends the string and starts a sequence of
      // its own; what follows that sequence is text again, a BEL as anywhere else.
      {"\x1b]0;t\x1b"
       "x\x07"
       "y",
       "\x07y"},
      {"\x1b]0;unended\x1b[31mred", "red"},
      // A stray ESC before another sequence, a multibyte character or a control byte loses
      // nothing but itself.
      {"a\x1b\x1b[31mb", "ab"},
      {"\x1b(\x1b[1mx", "x"},
      {"\x1b\xe6\x97\xa5x", "\xe6\x97\xa5x"},
      {"\x1b\x83\x47", "\x83\x47"},
      {"a\x1b\tb", "a\tb"},
      {"\x1b(\x82\xa0", "\x82\xa0"},
      {"\x1b[?25lhidden cursor\x1b[?25h", "hidden cursor"},
  };
  for (const Row& row : rows) EXPECT_EQ(StripControlSequences(row.in), row.out) << row.in;
}

struct Recorder : ControlSequenceFilter::Sink {
  std::string text;
  std::vector<std::pair<size_t, TextStyle>> styles;  // at text offset
  void OnText(std::string_view t) override {
    // Feed calls OnText only when there are bytes before the next ESC, so adjacent sequences must
    // not produce an empty run.
    EXPECT_FALSE(t.empty());
    text += t;
  }
  // The offset is the length of the text so far, so it names the first byte that will have the new
  // style. Changes with no text between them share an offset.
  void OnStyle(const TextStyle& s) override { styles.emplace_back(text.size(), s); }
};

TEST(ControlSequenceFilter, SgrSetsTheStyleOfWhatFollows) {
  const TextStyle plain;
  auto fg = [](uint32_t c, bool bold = false) {
    TextStyle s;
    s.fg = c;
    s.bold = bold;
    return s;
  };
  TextStyle red_on_blue = fg(kPaletteColor | 1);
  red_on_blue.bg = kPaletteColor | 4;
  TextStyle inverse;
  inverse.inverse = true;
  // The colon forms differ by count: 38:2:10:20:30 has five values and its colour starts at the
  // third, while 38:2::10:20:30 has six, the empty one being the colour space, and starts at the
  // fourth. In 38;9;1 the kind 9 ends the list before the 1 can set bold.
  struct Row {
    const char* what;
    std::string in;
    TextStyle style;  // after the sequence
  } rows[] = {
      {"gcc's bold red", "\x1b[01;31m\x1b[K", fg(kPaletteColor | 1, true)},
      {"bright colour", "\x1b[91m", fg(kPaletteColor | 9)},
      {"background", "\x1b[31;44m", red_on_blue},
      {"256 colours", "\x1b[38;5;208m", fg(kPaletteColor | 208)},
      {"256 colours with colons", "\x1b[38:5:208m", fg(kPaletteColor | 208)},
      {"true colour", "\x1b[38;2;10;20;30m", fg(kRgbColor | 0x0A141E)},
      {"true colour with colons", "\x1b[38:2:10:20:30m", fg(kRgbColor | 0x0A141E)},
      {"true colour with a colour space", "\x1b[38:2::10:20:30m", fg(kRgbColor | 0x0A141E)},
      {"reset by an empty list", "\x1b[1;32m\x1b[m", plain},
      {"reset by 0", "\x1b[1;32m\x1b[0m", plain},
      {"default colour and normal weight", "\x1b[1;32m\x1b[39;22m", plain},
      {"inverse", "\x1b[7m", inverse},
      {"out-of-range colour ignored", "\x1b[38;5;300m", plain},
      {"an unreadable colour stops the list", "\x1b[38;9;1m", plain},
      {"private CSI is no SGR", "\x1b[?1m", plain},
      {"other final byte", "\x1b[31K", plain},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A whole read takes the one-step CSI path in Feed; single bytes go through Step and collect
    // their parameters in the filter's own buffer. Both must end in the same style.
    for (bool bytewise : {false, true}) {  // one read, and a read per byte
      ControlSequenceFilter filter;
      Recorder rec;
      if (bytewise) {
        for (char c : row.in) filter.Feed(std::string_view(&c, 1), rec);
      } else {
        filter.Feed(row.in, rec);
      }
      EXPECT_EQ(rec.text, "");
      EXPECT_EQ(filter.style(), row.style);
      EXPECT_FALSE(filter.InSequence());
    }
  }
}

TEST(ControlSequenceFilter, StylesComeBetweenTheTextsAndOnlyWhenTheyChange) {
  ControlSequenceFilter filter;
  Recorder rec;
  // The last sequence is cut after its parameter 1, which the filter has to keep until the "m" at
  // the start of the next read completes it.
  filter.Feed("a\x1b[31mb\x1b[31m\x1b[1", rec);
  EXPECT_TRUE(filter.InSequence());
  filter.Feed("mc\x1b[0md", rec);
  EXPECT_EQ(rec.text, "abcd");
  ASSERT_EQ(rec.styles.size(), 3u);  // red, bold red, plain; the repeated red is no change
  EXPECT_EQ(rec.styles[0].first, 1u);
  EXPECT_EQ(rec.styles[1].first, 2u);
  EXPECT_TRUE(rec.styles[1].second.bold);
  EXPECT_EQ(rec.styles[2].first, 3u);
  EXPECT_TRUE(rec.styles[2].second.IsPlain());
  // Leaves both a red style and an open string behind, so Reset has two things to clear. Without
  // it the "e" fed below would be swallowed as part of the title.
  filter.Feed("\x1b[31m\x1b]0;unended", rec);
  filter.Reset();
  EXPECT_FALSE(filter.InSequence());
  EXPECT_TRUE(filter.style().IsPlain());
  filter.Feed("e", rec);
  EXPECT_EQ(rec.text, "abcde");
}

TEST(ControlSequenceFilter, ARepeatedSequenceActsOnTheStyleItMeets) {
  // The same short sequences over and over from ever other styles, against the same ones
  // written long (zero-padded, read afresh each time): every step ends in the same style.
  const char* codes[] = {"01", "", "01;35", "31", "1", "22", "7", "27", "0", "39", "4;2", "38;5;9"};
  uint32_t seed = 99;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  ControlSequenceFilter short_form, long_form;
  Recorder a, b;
  for (int i = 0; i < 2000; ++i) {
    const std::string code = codes[next() % std::size(codes)];
    std::string padded;
    // The leading ";" gives the first parameter its zeros too and is cut off again below. Code 31
    // becomes 000000031, nine bytes, more than the seven PackParams accepts, so it bypasses the
    // memo yet has the same value.
    for (char c : ";" + code) padded += c == ';' ? std::string(";0000000") : std::string(1, c);
    short_form.Feed("\x1b[" + code + "m" + "x", a);
    long_form.Feed("\x1b[" + padded.substr(1) + "m" + "x", b);
    ASSERT_EQ(short_form.style(), long_form.style()) << i << " " << code;
  }
  // Equal lists also show that a memo hit reports a style change exactly where a full reading
  // does.
  EXPECT_EQ(a.styles, b.styles);
  EXPECT_EQ(a.text, b.text);
}

TEST(ControlSequenceFilter, EveryColourMapsToRgb) {
  EXPECT_EQ(ColorRgb(kDefaultColor, 0xC0C0C0), 0xC0C0C0u);
  EXPECT_EQ(ColorRgb(kRgbColor | 0x123456, 0), 0x123456u);
  EXPECT_EQ(ColorRgb(kPaletteColor | 16, 0), 0x000000u);   // cube corner
  // 196 - 16 = 180, which is 5 * 36 with nothing left for green and blue; step 5 is 55 + 40 * 5 =
  // 255.
  EXPECT_EQ(ColorRgb(kPaletteColor | 196, 0), 0xFF0000u);  // cube red
  EXPECT_EQ(ColorRgb(kPaletteColor | 231, 0), 0xFFFFFFu);
  EXPECT_EQ(ColorRgb(kPaletteColor | 232, 0), 0x080808u);  // grey ramp
  EXPECT_EQ(ColorRgb(kPaletteColor | 255, 0), 0xEEEEEEu);
  TextStyle s;
  s.fg = kPaletteColor | 1;
  const uint32_t red = ForegroundRgb(s, 0xC0C0C0, 0);
  s.bold = true;
  EXPECT_EQ(ForegroundRgb(s, 0xC0C0C0, 0), ColorRgb(kPaletteColor | 9, 0));  // bold is bright
  EXPECT_NE(ForegroundRgb(s, 0xC0C0C0, 0), red);
  EXPECT_EQ(BackgroundRgb(s, 0xC0C0C0), kDefaultColor);
  s.inverse = true;
  EXPECT_EQ(ForegroundRgb(s, 0xC0C0C0, 0x000000), 0x000000u);
  // Bold is still set, but only ForegroundRgb brightens, so the swapped background stays index 1
  // and not 9.
  EXPECT_EQ(BackgroundRgb(s, 0xC0C0C0), kRgbColor | ColorRgb(kPaletteColor | 1, 0));
}

TEST(ControlSequenceFilter, AnySplitGivesTheOneShotText) {
  uint32_t seed = 7;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  const std::string parts[] = {
      "\x1b[", "\x1b]", "\x1b", "\x07", "\x1b\\", "31",           ";", "m", "K",
      "\r",    "\n",    "x",    "(",    "?",      "\xe3\x81\x82", ":"};
  for (int round = 0; round < 300; ++round) {
    std::string in;
    for (int i = next() % 40; i > 0; --i) in += parts[next() % std::size(parts)];
    ControlSequenceFilter filter;
    Recorder rec;
    for (size_t at = 0; at < in.size();) {
      // Reads of one to five bytes, so a cut can fall inside a sequence or inside the three-byte
      // character.
      size_t n = std::min<size_t>(in.size() - at, 1 + next() % 5);
      filter.Feed(std::string_view(in).substr(at, n), rec);
      at += n;
    }
    // StripControlSequences runs the same filter in one read, so this proves independence from the
    // split; what the text should be is fixed by the table in the first test.
    ASSERT_EQ(rec.text, StripControlSequences(in)) << round;
  }
}

}  // namespace
}  // namespace mrv
