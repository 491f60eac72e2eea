#pragma once
// The fonts of the windows: the proportional and the fixed-pitch Japanese Gothic faces first,
// then the desktop's fallbacks, so Japanese captions render wherever the IPA fonts are missing.

#include <QFont>

namespace mrv {

/// The proportional face (IPAPGothic) at the given pixel size.
QFont ProportionalFont(int pixel_size = 12);
/// The fixed-pitch face (IPAGothic) at the given pixel size.
QFont FixedFont(int pixel_size = 12);

}  // namespace mrv
