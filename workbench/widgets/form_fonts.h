#pragma once
// The fonts of the windows: the proportional and the fixed-pitch Japanese Gothic faces first,
// then the desktop's fallbacks, so Japanese captions render wherever the IPA fonts are missing.

#include <QFont>

namespace mrv {

/// The proportional face (IPAPGothic) at the given pixel size.
QFont ProportionalFont(int pixel_size = 12);
/// The fixed-pitch face (IPAGothic) at the given pixel size.
QFont FixedFont(int pixel_size = 12);

/// Looks up the proportional font and its fallbacks in Qt's font database, which every thread
/// shares, so that the first window to measure its text finds them there. For a thread of its
/// own while the window is made; needs the application object.
void WarmUpFormFonts();

}  // namespace mrv
