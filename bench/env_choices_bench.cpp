// The project editor's environment box over a huge environment file: the time to fill it, to
// open its drop-down and to type into it with inline completion, for 10,000 and 1,000,000
// choices. Set up as the main window sets it up (offscreen unless QT_QPA_PLATFORM says).
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "widgets/TextListModel.h"

namespace {

// Times an editable combo box on a model of generated names, once per list size, with a new box
// and model each time. Each step is followed by processEvents inside its timed span, so the
// figures include the event handling and painting that the step caused. The steps build on one
// another: the box is filled, its popup is opened and closed, and then keys are sent to its line
// edit.
double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  // This has to come before QApplication is constructed, which is when Qt picks its platform
  // plugin.
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  for (size_t n : {10000u, 1000000u}) {
    std::vector<std::string> texts{"(None)"};
    // 7919 shares no factor with either n, so the numbers are all different and come unsorted:
    // with n = 10000, i = 1 gives gcc-7919 and i = 2 gives gcc-5838.
    for (size_t i = 1; i < n; ++i) texts.push_back("gcc-" + std::to_string(i * 7919 % n));
    QComboBox box;
    box.setEditable(true);
    box.setInsertPolicy(QComboBox::NoInsert);
    box.setFixedWidth(105);
    auto* model = new mrv::TextListModel(&box);
    box.setModel(model);
    // With this policy the size hint comes from the minimum contents length, not from measuring
    // every item.
    box.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Uniform sizes let the view measure one row and reuse the result, which matters at a million
    // rows.
    if (auto* list = qobject_cast<QListView*>(box.view())) list->setUniformItemSizes(true);
    box.show();
    QApplication::processEvents();

    auto start = std::chrono::steady_clock::now();
    model->SetTexts(texts);
    box.setEditText(QString());
    QApplication::processEvents();
    const double fill = Since(start);

    start = std::chrono::steady_clock::now();
    box.showPopup();
    QApplication::processEvents();
    const double popup = Since(start);
    box.hidePopup();
    QApplication::processEvents();

    box.lineEdit()->setFocus();
    double worst = 0;
    start = std::chrono::steady_clock::now();
    // No choice ends in a letter, so the final x makes a text that matches none of them, after six
    // keys that do have matches.
    for (QChar c : QStringLiteral("gcc-12x")) {
      auto key = std::chrono::steady_clock::now();
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(box.lineEdit(), &press);
      QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(box.lineEdit(), &release);
      QApplication::processEvents();
      // Taken before the optional print below, so printing does not count towards the worst key,
      // though it does count in the typing total.
      worst = std::max(worst, Since(key));
      if (std::getenv("ENV_CHOICES_KEYS"))
        std::printf("  key %c %7.1f ms -> \"%s\"\n", c.toLatin1(), Since(key),
                    box.currentText().toUtf8().constData());
    }
    const double typing = Since(start);
    std::printf(
        "env choices %8zu: fill %8.1f ms, drop-down %8.1f ms, 7 keys %8.1f ms (worst key %7.1f "
        "ms), text \"%s\"\n",
        n, fill, popup, typing, worst, box.currentText().toUtf8().constData());
  }
  return 0;
}
