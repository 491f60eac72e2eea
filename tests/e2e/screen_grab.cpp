// Saves a picture of the whole X screen (or of one window) as PNG, and says which face the
// workbench's proportional font resolves to, so the end-to-end test can check what a user
// would see. Usage: mrv_screen_grab OUT.png [WINDOW_ID]
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRawFont>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png [WINDOW_ID]\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 3;
  WId window = argc > 2 ? static_cast<WId>(std::strtoull(argv[2], nullptr, 0)) : 0;
  QPixmap shot = screen->grabWindow(window);
  if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) return 4;
  // The face the captions resolve to, and whether it has a glyph for every character of the
  // window's Japanese captions (a missing one is drawn as an empty box).
  QFont font;
  font.setFamilies({QStringLiteral("IPAPGothic")});
  font.setPixelSize(12);
  QRawFont raw = QRawFont::fromFont(font);
  const QString captions = QStringLiteral(
      "プロジェクト実行ツール環境ヘルプＡＰ選択実行結果環境確認メイク再構築ｺﾝｿｰﾙファイラ"
      "名称：Homeフォルダメイクファイル編集参照再構築コマンド※全て");
  int missing = 0;
  for (QChar c : captions)
    if (!raw.supportsCharacter(c)) ++missing;
  std::printf("%d %d %s missing-glyphs=%d\n", shot.width(), shot.height(),
              QFontInfo(font).family().toUtf8().constData(), missing);
  return 0;
}
