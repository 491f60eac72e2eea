/*
 * Builds the fonts from ordered lists of families, where Qt takes the first one installed and
 * turns to later ones for missing characters.
 */
#include "widgets/form_fonts.h"

#include <QFontMetrics>
#include <QStringList>

namespace mrv {

QFont ProportionalFont(int pixel_size) {
  QFont font;
  font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                    QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
                    QStringLiteral("Sans Serif")});
  // Pixels, not points, keep the size the same at any screen resolution.
  font.setPixelSize(pixel_size);
  return font;
}

QFont FixedFont(int pixel_size) {
  QFont font;
  font.setFamilies({QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP"),
                    QStringLiteral("VL Gothic"), QStringLiteral("Monospace")});
  // Guides Qt's choice when none of the families above is installed.
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(pixel_size);
  return font;
}

void WarmUpFormFonts() {
  // Measuring a text of the form's scripts fills the database and finds the fallbacks.
  QFontMetrics(ProportionalFont(12))
      .horizontalAdvance(QStringLiteral("プロジェクト実行結果 Ver1.0 (&P)"));
}

}  // namespace mrv
