/*
 * Builds icons from two sources: vector drawings painted at 16 and 32 pixels, and PNG files read
 * from an icon theme folder. The program's own icon prefers the files and is drawn only when none
 * could be used. Reading yields plain QImages, and the turn to QPixmap is a separate step, because
 * pixmaps belong to the GUI thread while images can be loaded on another.
 */
#include "forms/pictures.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace mrv {

namespace {

// Every picture is drawn on a 16-unit grid and scaled to the pixmap size.
void Draw(QPainter& p, Picture picture) {
  // The default outline for cases that set no pen of their own. Widths are in grid units too, so
  // 1.0 becomes 2 pixels at size 32.
  const QColor ink(40, 40, 40);
  p.setPen(QPen(ink, 1.0));
  switch (picture) {
    case Picture::Make: {  // a gear-like cog: build
      p.setBrush(QColor(70, 130, 200));
      p.drawEllipse(QRectF(3, 3, 10, 10));
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(6, 6, 4, 4));
      p.setPen(QPen(QColor(70, 130, 200), 2.0));
      // Eight teeth, 45 degrees apart, each from radius 5.5 to 7.5 around the centre (8, 8).
      // Restoring after each keeps the turns from adding up: i = 2 turns by 90 degrees and draws
      // from (13.5, 8) to (15.5, 8).
      for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(8, 8);
        p.rotate(i * 45.0);
        p.drawLine(QPointF(0, -5.5), QPointF(0, -7.5));
        p.restore();
      }
      break;
    }
    case Picture::Rebuild: {  // a circular arrow
      p.setPen(QPen(QColor(200, 90, 30), 2.0));
      p.setBrush(Qt::NoBrush);
      // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
      // arc runs from the top round the left side to three o'clock, leaving the upper right
      // quarter open for the head.
      p.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 270 * 16);
      p.setBrush(QColor(200, 90, 30));
      // Without a pen the head keeps its exact size; the 2-unit stroke would thicken it.
      p.setPen(Qt::NoPen);
      QPainterPath head;
      head.moveTo(8, 0.5);
      head.lineTo(12, 3);
      head.lineTo(8, 5.5);
      head.closeSubpath();
      p.drawPath(head);
      break;
    }
    case Picture::Console: {  // a terminal with a prompt
      p.setBrush(QColor(20, 20, 20));
      p.drawRect(QRectF(1.5, 2.5, 13, 11));
      p.setPen(QPen(QColor(200, 200, 200), 1.2));
      p.drawLine(QPointF(4, 6), QPointF(6.5, 8));
      p.drawLine(QPointF(6.5, 8), QPointF(4, 10));
      p.drawLine(QPointF(8, 10.5), QPointF(12, 10.5));
      break;
    }
    case Picture::Filer: {  // a folder
      p.setBrush(QColor(235, 190, 80));
      QPainterPath folder;
      folder.moveTo(1.5, 4);
      folder.lineTo(6, 4);
      folder.lineTo(7.5, 5.5);
      folder.lineTo(14.5, 5.5);
      folder.lineTo(14.5, 13.5);
      folder.lineTo(1.5, 13.5);
      folder.closeSubpath();
      p.drawPath(folder);
      break;
    }
    case Picture::Tool: {  // a wrench
      p.setPen(QPen(QColor(120, 120, 130), 2.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(4, 12), QPointF(10, 6));
      p.setPen(QPen(ink, 1.0));
      p.setBrush(QColor(120, 120, 130));
      p.drawEllipse(QRectF(9, 2, 5, 5));
      // Painted over the round head to form the jaw, so the notch is white, not transparent.
      p.setBrush(Qt::white);
      p.drawRect(QRectF(11, 1.5, 2, 3));
      break;
    }
    case Picture::Edit: {  // a pencil
      p.setBrush(QColor(240, 200, 60));
      QPainterPath pencil;
      pencil.moveTo(3, 13);
      pencil.lineTo(4, 10);
      pencil.lineTo(11, 3);
      pencil.lineTo(13, 5);
      pencil.lineTo(6, 12);
      pencil.closeSubpath();
      p.drawPath(pencil);
      break;
    }
    case Picture::Apply: {  // a check mark
      p.setPen(QPen(QColor(30, 150, 40), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawLine(QPointF(3, 8.5), QPointF(6.5, 12));
      p.drawLine(QPointF(6.5, 12), QPointF(13, 4));
      break;
    }
    case Picture::Cancel: {  // a cross
      p.setPen(QPen(QColor(200, 40, 40), 2.2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(4, 4), QPointF(12, 12));
      p.drawLine(QPointF(12, 4), QPointF(4, 12));
      break;
    }
    case Picture::Viewer: {  // a page with lines
      p.setBrush(Qt::white);
      p.drawRect(QRectF(3.5, 1.5, 9, 13));
      for (int y = 4; y <= 12; y += 2) p.drawLine(QPointF(5, y + 0.5), QPointF(11, y + 0.5));
      break;
    }
    case Picture::Paste: {  // a clipboard
      p.setBrush(QColor(190, 140, 80));
      p.drawRect(QRectF(2.5, 2.5, 11, 12));
      // Later shapes cover earlier ones: board, then sheet, then clip.
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 4.5, 7, 8));
      p.setBrush(QColor(120, 120, 120));
      p.drawRect(QRectF(5.5, 1.5, 5, 2));
      break;
    }
    case Picture::EnvRoot: {  // a closed box
      p.setBrush(QColor(110, 160, 210));
      p.drawRect(QRectF(2.5, 4.5, 11, 9));
      p.drawLine(QPointF(2.5, 7.5), QPointF(13.5, 7.5));
      break;
    }
    case Picture::Project: {  // a sheet with a folded corner
      p.setBrush(QColor(250, 250, 235));
      QPainterPath sheet;
      sheet.moveTo(3.5, 1.5);
      sheet.lineTo(9.5, 1.5);
      sheet.lineTo(12.5, 4.5);
      sheet.lineTo(12.5, 14.5);
      sheet.lineTo(3.5, 14.5);
      sheet.closeSubpath();
      p.drawPath(sheet);
      p.drawLine(QPointF(9.5, 1.5), QPointF(9.5, 4.5));
      p.drawLine(QPointF(9.5, 4.5), QPointF(12.5, 4.5));
      break;
    }
    case Picture::Program: {  // cog on a page
      // The page goes first so that the cog lies on top. The cog's point (x, y) lands at (3 +
      // 0.6x, 4 + 0.6y), which puts its centre (8, 8) at (7.8, 8.8); its pen widths shrink by the
      // same factor.
      Draw(p, Picture::Project);
      p.save();
      p.translate(3, 4);
      p.scale(0.6, 0.6);
      Draw(p, Picture::Make);
      p.restore();
      break;
    }
  }
}

// A new pixmap has undefined content, hence the transparent fill before painting. The scale maps
// the grid to pixels: at size 32 the factor is 2, and (8, 8) falls on pixel (16, 16).
QPixmap Render(Picture picture, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 16.0, size / 16.0);
  Draw(p, picture);
  return pixmap;
}

}  // namespace

// Returns the usable images from small to large, and an empty list when there are none. Both %1
// marks take the size, so 24 reads /24x24/apps/morvane.png.
std::vector<QImage> ProgramIconImages(const QString& program_folder) {
  std::vector<QImage> images;
  const QString theme = program_folder + QStringLiteral("/icons/hicolor");
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString file = theme + QStringLiteral("/%1x%1/apps/morvane.png").arg(size);
    // Read as what its name says, without sniffing its format.
    QImageReader reader(file, "png");
    QImage image;
    // A missing or unreadable file, or one whose real dimensions differ from its folder's name, is
    // skipped and the other sizes still count.
    if (reader.read(&image) && image.size() == QSize(size, size))
      images.push_back(std::move(image));
  }
  return images;
}

namespace {

QIcon IconOf(std::vector<QImage> images) {
  QIcon icon;
  for (QImage& image : images) icon.addPixmap(QPixmap::fromImage(std::move(image)));
  return icon;
}

}  // namespace

// Has no drawn fallback: the icon is null when no file was usable.
QIcon ProgramIconFiles(const QString& program_folder) {
  return IconOf(ProgramIconImages(program_folder));
}

QIcon ProgramIcon(std::vector<QImage> images) {
  QIcon icon = IconOf(std::move(images));
  // One usable image is enough to keep the drawings out; they are not mixed in to fill missing
  // sizes.
  if (icon.isNull()) {
    icon.addPixmap(Render(Picture::Program, 16));
    icon.addPixmap(Render(Picture::Program, 32));
  }
  return icon;
}

QIcon PictureIcon(Picture picture) {
  // The files are read again on each such call, from the folder of the running executable.
  if (picture == Picture::Program)
    return ProgramIcon(ProgramIconImages(QCoreApplication::applicationDirPath()));
  QIcon icon;
  icon.addPixmap(Render(picture, 16));
  icon.addPixmap(Render(picture, 32));
  return icon;
}

}  // namespace mrv
