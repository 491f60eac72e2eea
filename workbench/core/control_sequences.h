#pragma once
// Terminal control sequences in build output (colours, cursor moves, window titles): what a
// build prints for a terminal is read here as the plain text a person sees, and its colours
// and bold as a style of that text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mrv {

/// A colour of TextStyle: kDefaultColor, kPaletteColor | index (0-255) or kRgbColor | 0xRRGGBB.
inline constexpr uint32_t kDefaultColor = 0;
inline constexpr uint32_t kPaletteColor = 1u << 24;
inline constexpr uint32_t kRgbColor = 2u << 24;

/// How a run of text is shown, as the select-graphic-rendition sequences (ESC "[" ... "m") of
/// the output set it. The default style is plain text.
struct TextStyle {
  uint32_t fg = kDefaultColor;
  uint32_t bg = kDefaultColor;
  bool bold = false;
  bool inverse = false;
  bool IsPlain() const { return fg == kDefaultColor && bg == kDefaultColor && !bold && !inverse; }
  bool operator==(const TextStyle&) const = default;
};

/// 0xRRGGBB of a colour; kDefaultColor gives fallback. Indexes 0-15 are a palette that reads
/// well on black, 16-231 the 6x6x6 cube, 232-255 the grey ramp.
uint32_t ColorRgb(uint32_t color, uint32_t fallback);
/// The text colour of a style as 0xRRGGBB over the given default colours: bold turns the eight
/// basic colours into their bright forms, inverse swaps text and background.
uint32_t ForegroundRgb(const TextStyle& style, uint32_t default_fg, uint32_t default_bg);
/// The background colour of a style as kRgbColor | 0xRRGGBB, or kDefaultColor when it has none
/// of its own.
uint32_t BackgroundRgb(const TextStyle& style, uint32_t default_fg);

/// text without its control sequences: CSI (ESC "[" parameters, intermediates and one final
/// byte 0x40-0x7E), OSC, DCS, SOS, PM and APC strings (to BEL or ESC "\"), and other
/// two-byte ESC sequences. An unfinished sequence at the end is dropped; a line end (CR or LF)
/// is never part of a sequence and ends an unfinished one. An ESC starts a new sequence
/// wherever it stands (inside a string too, unless it is the string's ESC "\"), and one
/// followed by a control or non-ASCII byte is dropped alone. Other bytes, multibyte characters
/// included, are kept as they are.
std::string StripControlSequences(std::string_view text);

/// The same removal over a stream, read by read: a sequence may be split across reads. Plain
/// text and changes of style go to a sink in the order of the stream; fed with any split of a
/// text, the sink gets exactly StripControlSequences of the whole text.
class ControlSequenceFilter {
 public:
  class Sink {
   public:
    virtual ~Sink() = default;
    /// A run of plain text (never empty).
    virtual void OnText(std::string_view text) = 0;
    /// The style of the text that follows changed.
    virtual void OnStyle(const TextStyle& style) = 0;
  };

  void Feed(std::string_view bytes, Sink& sink);
  /// Forgets an unfinished sequence and the style: back to plain text.
  void Reset();
  const TextStyle& style() const { return style_; }
  /// True while an unfinished sequence waits for more bytes.
  bool InSequence() const { return state_ != State::kText; }

 private:
  enum class State : uint8_t { kText, kEsc, kEscIntermediate, kCsi, kString, kStringEsc };
  /// One byte inside a sequence; false when the byte is text after all.
  bool Step(unsigned char byte, Sink& sink);
  void EndCsi(std::string_view params, unsigned char final_byte, Sink& sink);
  void ApplySgr(std::string_view params);

  State state_ = State::kText;
  TextStyle style_;
  /// The last SGR sequences applied and what they made of the style before them, a build
  /// repeats a few sequences millions of times: parameters of up to 7 bytes packed with their
  /// length (0: unused).
  struct SgrMemo {
    uint64_t params = 0;
    TextStyle before, after;
  };
  std::array<SgrMemo, 8> sgr_memo_{};
  size_t sgr_memo_next_ = 0;
  static constexpr size_t kMaxParams = 64;
  std::array<char, kMaxParams> params_{};  ///< parameter and intermediate bytes of a CSI
  size_t params_len_ = 0;
  bool params_overflow_ = false;
};

}  // namespace mrv
