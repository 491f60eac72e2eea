/*
 * Sends synthetic key events to a HotKeyField and checks the resulting code, text and signal, then
 * tests the page that joins five such fields to the settings. Most events carry no native scan
 * code or symbol, so they exercise the lookup by Qt key; one test supplies native symbols. The
 * page tests count the register and release callbacks instead of touching real hot keys. Each test
 * makes sure the application object exists before it creates a widget.
 */
#include "widgets/HotKeyField.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "tests/support/qt_test_app.h"
#include "widgets/HotKeyPage.h"

namespace mrv {
namespace {

constexpr auto kNone = Qt::NoModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kAlt = Qt::AltModifier;
constexpr auto kPad = Qt::KeypadModifier;

// A key alone or with Shift alone is taken with Ctrl and Alt; the field shows the stored text.
TEST(HotKeyFieldTest, APressBecomesTheFieldsCombination) {
  test::EnsureApplication();
  // In the codes, 0x2000 is Shift, 0x4000 Ctrl and 0x8000 Alt, added to the key: 0xE031 is all
  // three with the key 0x31, and 0xA074 is Shift and Alt with F5 (0x74).
  struct Row {
    int key;
    Qt::KeyboardModifiers mods;
    ShortCut code;
    const char* text;
  } rows[] = {
      {Qt::Key_J, kNone, 0xC04A, "Ctrl+Alt+J"},
      {Qt::Key_A, kShift, 0xC041, "Ctrl+Alt+A"},
      {Qt::Key_F5, kNone, 0xC074, "Ctrl+Alt+F5"},
      {Qt::Key_F5, kShift | kAlt, 0xA074, "Shift+Alt+F5"},
      {Qt::Key_K, kCtrl, 0x404B, "Ctrl+K"},
      {Qt::Key_Home, kAlt, 0x8024, "Alt+Home"},
      {Qt::Key_1, kShift | kCtrl | kAlt, 0xE031, "Shift+Ctrl+Alt+1"},
      {Qt::Key_5, kPad, 0xC065, "Ctrl+Alt+5"},
      {Qt::Key_Plus, kPad | kCtrl, 0x406B, ""},  // the keypad's + has no fixed name
      {Qt::Key_Escape, kNone, 0xC01B, "Ctrl+Alt+Esc"},
      {Qt::Key_Return, kNone, 0xC00D, "Ctrl+Alt+Enter"},
      {Qt::Key_Tab, kCtrl, 0x4009, "Ctrl+Tab"},
      {Qt::Key_Semicolon, kCtrl, 0x40BA, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    HotKeyField field;
    // Starts at 0, which no row expects, so a signal that never comes fails the row.
    ShortCut signalled = 0;
    QObject::connect(&field, &HotKeyField::HotKeyChanged, [&](ShortCut c) { signalled = c; });
    QKeyEvent press(QEvent::KeyPress, r.key, r.mods);
    QApplication::sendEvent(&field, &press);
    EXPECT_EQ(field.HotKey(), r.code);
    EXPECT_EQ(signalled, r.code);
    // An empty text in a row means the text is not checked, not that the field must be empty.
    if (*r.text) {
      EXPECT_EQ(field.text().toStdString(), r.text);
    }
  }
}

TEST(HotKeyFieldTest, AModifierAloneOrAnUnknownKeyChangesNothing) {
  test::EnsureApplication();
  HotKeyField field;
  // A non-zero start value lets the test tell "left alone" from "cleared".
  field.SetHotKey(0xC04A);
  int signals_seen = 0;
  QObject::connect(&field, &HotKeyField::HotKeyChanged, [&] { ++signals_seen; });
  for (int key : {int(Qt::Key_Shift), int(Qt::Key_Control), int(Qt::Key_Alt), int(Qt::Key_Meta),
                  int(Qt::Key_unknown), int(Qt::Key_VolumeUp)}) {
    // Ctrl and Alt are held, so a key that was wrongly let through would yield a code with both
    // flags and overwrite the start value.
    QKeyEvent press(QEvent::KeyPress, key, kCtrl | kAlt);
    QApplication::sendEvent(&field, &press);
  }
  EXPECT_EQ(field.HotKey(), 0xC04A);
  EXPECT_EQ(field.text().toStdString(), "Ctrl+Alt+J");
  EXPECT_EQ(signals_seen, 0);
}

// The desktop's key symbol decides where it is known: the keypad's 1 with Num Lock off is End.
TEST(HotKeyFieldTest, TheKeySymbolOfAPressGivesItsCode) {
  test::EnsureApplication();
  // The last three arguments are the native scan code, symbol and modifiers. A scan code of 0
  // skips the unshifting step.
  QKeyEvent kp_end(QEvent::KeyPress, Qt::Key_End, kPad | kCtrl, 0, 0xff9c, 0);
  EXPECT_EQ(VirtualKeyOfKeyEvent(kp_end), 0x23u);
  QKeyEvent kp_1(QEvent::KeyPress, Qt::Key_1, kPad, 0, 0xffb1, 0);
  EXPECT_EQ(VirtualKeyOfKeyEvent(kp_1), 0x61u);
  // With no scan code the "!" cannot be traced back to the key 1, and neither the symbol nor the
  // Qt key has a code of its own, so the result is 0.
  QKeyEvent exclam(QEvent::KeyPress, Qt::Key_Exclam, kShift, 0, '!', 0);
  EXPECT_EQ(VirtualKeyOfKeyEvent(exclam), 0u);  // offscreen knows no key codes to unshift
}

TEST(HotKeyFieldTest, TabMovesTheFocusAndTheDialogsKeysDoNotFire) {
  test::EnsureApplication();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* first = new HotKeyField(&window);
  auto* second = new HotKeyField(&window);
  layout->addWidget(first);
  layout->addWidget(second);
  window.show();
  QApplication::setActiveWindow(&window);
  // Without an active window QApplication::focusWidget() is null, so the focus checks below would
  // mean nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  first->setFocus();
  QTest::keyClick(first, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), second);
  QTest::keyClick(second, Qt::Key_Backtab, kShift);
  EXPECT_EQ(QApplication::focusWidget(), first);
  // The Tab presses moved the focus without being recorded as a combination, so both fields keep
  // their initial 0.
  EXPECT_EQ(first->HotKey(), 0);
  EXPECT_EQ(second->HotKey(), 0);
}

class HotKeyPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    // Built here and not in a constructor, because a widget needs the application object first.
    // The lambdas only count calls, so a test can tell exactly when the page registers or
    // releases.
    page_ = std::make_unique<THotKeyPage>(
        settings_, [this] { ++registered_; }, [this] { ++released_; });
  }
  AppSettings settings_;
  int registered_ = 0;
  int released_ = 0;
  // Declared last so that it is destroyed first, while the settings and the counters used by its
  // callbacks still exist.
  std::unique_ptr<THotKeyPage> page_;

  // Checks the whole state at once: fields, check boxes and Apply are enabled together, and Change
  // is enabled exactly when they are not.
  void ExpectEditing(bool editing) {
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(page_->HotKey[i]->isEnabled(), editing) << i;
      EXPECT_EQ(page_->HotKeyEnable[i]->isEnabled(), editing) << i;
    }
    EXPECT_EQ(page_->HotKeyApplyBtn->isEnabled(), editing);
    EXPECT_EQ(page_->HotKeyChangeBtn->isEnabled(), !editing);
    EXPECT_EQ(page_->Editing(), editing);
  }
};

TEST_F(HotKeyPageTest, ControlsCarryTheirNamesAndTheSettings) {
  for (int n = 1; n <= 5; ++n) {
    const QString name = "HotKey" + QString::number(n);
    auto* field = page_->findChild<HotKeyField*>(name);
    auto* box = page_->findChild<QCheckBox*>(name + "Enable");
    ASSERT_NE(field, nullptr) << n;
    ASSERT_NE(box, nullptr) << n;
    EXPECT_EQ(field->HotKey(), settings_.HotKey(n));
    EXPECT_EQ(box->text(), QStringLiteral("有効"));
    EXPECT_TRUE(box->isChecked());
    // Names and settings count from 1, the arrays from 0. The title ends in a full-width digit:
    // for n = 1, 0xFF10 + 1 is U+FF11.
    EXPECT_EQ(page_->Groups[n - 1]->title(), QStringLiteral("ホットキー") + QChar(0xFF10 + n));
  }
  EXPECT_EQ(page_->HotKey[0]->text().toStdString(), "Ctrl+Alt+J");
  EXPECT_EQ(page_->HotKeyChangeBtn->text(), QStringLiteral("変更"));
  EXPECT_EQ(page_->HotKeyApplyBtn->text(), QStringLiteral("適用"));
  ExpectEditing(false);
}

TEST_F(HotKeyPageTest, ChangeReleasesApplyRegistersAndEditsReachTheSettingsAtOnce) {
  page_->HotKeyChangeBtn->click();
  EXPECT_EQ(released_, 1);
  EXPECT_EQ(registered_, 0);
  ExpectEditing(true);

  // P alone (0x50) becomes 0xC050 with Ctrl and Alt added. Index 2 is the third field, so the
  // value must appear in HotKey3 before Apply is clicked.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_P, kNone);
  QApplication::sendEvent(page_->HotKey[2], &press);
  EXPECT_EQ(settings_.HotKey3, 0xC050);
  // The box starts checked, so one click turns the setting off.
  page_->HotKeyEnable[3]->click();
  EXPECT_FALSE(settings_.HotKey4Enable);

  // A reload (Cancel of the dialog) shows the values and registers nothing.
  settings_.HotKey3 = 0x4041;
  settings_.HotKey4Enable = true;
  // The settings were changed behind the page's back, so only this call brings the new values into
  // the controls. It does not end editing.
  page_->SettingsLoaded();
  EXPECT_EQ(page_->HotKey[2]->text().toStdString(), "Ctrl+A");
  EXPECT_TRUE(page_->HotKeyEnable[3]->isChecked());
  EXPECT_EQ(registered_, 0);
  ExpectEditing(true);

  page_->HotKeyApplyBtn->click();
  EXPECT_EQ(registered_, 1);
  EXPECT_EQ(released_, 1);
  ExpectEditing(false);
  // Apply keeps the reloaded value; the earlier 0xC050 does not come back.
  EXPECT_EQ(settings_.HotKey3, 0x4041);
}

}  // namespace
}  // namespace mrv
