#pragma once
// Terminal control sequences in build output (colours, cursor moves, window titles): what a
// build prints for a terminal is read here as the plain text a person sees.

#include <string>
#include <string_view>

namespace mrv {

/// text without its control sequences: CSI (ESC "[" parameters, intermediates and one final
/// byte 0x40-0x7E), OSC, DCS, SOS, PM and APC strings (to BEL or ESC "\"), and other
/// two-byte ESC sequences. An unfinished sequence at the end is dropped. Other bytes, multibyte
/// characters included, are kept as they are.
std::string StripControlSequences(std::string_view text);

}  // namespace mrv
