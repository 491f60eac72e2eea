/*
 * Builds five key rows bound straight to the shared settings object and switches them between
 * locked and editing. A change in a field or box is written to the settings at once through its
 * signal, so the apply button copies no values; it only locks the rows and calls the register
 * hook. SettingsLoaded carries values the other way, from settings to widgets. The settings object
 * is held by reference and must outlive the page.
 */
#include "widgets/HotKeyPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <utility>

#include "widgets/HotKeyField.h"

namespace {

const char* const kLabels[5] = {"MorvaneWフォーム表示：", "メイクコマンド：", "再構築コマンド：",
                                "コンソール起動：", "ファイラ起動："};
const char* const kGroupTitles[5] = {"ホットキー１", "ホットキー２", "ホットキー３", "ホットキー４",
                                     "ホットキー５"};
const char* const kNotes[3] = {
    "※キーの定義は、登録したいキーを実際に押して指定してください。",
    "※ホットキーは、他アプリがフォアグランドになっている場合にも有効です。",
    "従って、他アプリとキーが重複しないように注意して指定してください。"};

}  // namespace

THotKeyPage::THotKeyPage(mrv::AppSettings& settings, std::function<void()> register_hot_keys,
                         std::function<void()> unregister_hot_keys, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      register_hot_keys_(std::move(register_hot_keys)),
      unregister_hot_keys_(std::move(unregister_hot_keys)) {
  setObjectName("HotKeyPage");
  // Compact enough for the fixed settings dialog: five groups, the buttons and three notes.
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(8, 4, 8, 4);
  page->setSpacing(2);
  for (int i = 0; i < 5; ++i) {
    const QString n = QString::number(i + 1);
    Groups[i] = new QGroupBox(QString::fromUtf8(kGroupTitles[i]), this);
    auto* row = new QHBoxLayout(Groups[i]);
    row->setContentsMargins(8, 2, 8, 4);
    auto* label = new QLabel(QString::fromUtf8(kLabels[i]), Groups[i]);
    label->setMinimumWidth(150);
    HotKey[i] = new mrv::HotKeyField(Groups[i]);
    HotKey[i]->setObjectName("HotKey" + n);
    HotKeyEnable[i] = new QCheckBox(QStringLiteral("有効"), Groups[i]);
    HotKeyEnable[i]->setObjectName("HotKey" + n + "Enable");
    label->setBuddy(HotKey[i]);
    row->addWidget(label);
    row->addWidget(HotKey[i], 1);
    row->addWidget(HotKeyEnable[i]);
    page->addWidget(Groups[i]);
    // Settings count hot keys from 1 while the arrays count from 0, so row i = 0 edits hot key 1.
    // The lambdas capture this per-row copy by value, because i has moved on by the time a signal
    // arrives.
    const int number = i + 1;
    connect(HotKey[i], &mrv::HotKeyField::HotKeyChanged, this,
            [this, number](mrv::ShortCut code) { settings_.HotKey(number) = code; });
    connect(HotKeyEnable[i], &QCheckBox::toggled, this,
            [this, number](bool on) { settings_.HotKeyEnable(number) = on; });
  }
  auto* buttons = new QHBoxLayout;
  HotKeyChangeBtn = new QPushButton(QStringLiteral("変更"), this);
  HotKeyChangeBtn->setObjectName("HotKeyChangeBtn");
  HotKeyApplyBtn = new QPushButton(QStringLiteral("適用"), this);
  HotKeyApplyBtn->setObjectName("HotKeyApplyBtn");
  // Inside a QDialog push buttons are auto-default, so without this Enter could click one of them
  // and switch the mode.
  for (QPushButton* b : {HotKeyChangeBtn, HotKeyApplyBtn}) b->setAutoDefault(false);
  buttons->addStretch(1);
  buttons->addWidget(HotKeyChangeBtn);
  buttons->addWidget(HotKeyApplyBtn);
  page->addLayout(buttons);
  for (const char* text : kNotes) {
    auto* note = new QLabel(QString::fromUtf8(text), this);
    QPalette pal = note->palette();
    pal.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
    note->setPalette(pal);
    page->addWidget(note);
  }
  page->addStretch(1);
  connect(HotKeyChangeBtn, &QPushButton::clicked, this, [this] { HotKeyChangeBtnClick(); });
  connect(HotKeyApplyBtn, &QPushButton::clicked, this, [this] { HotKeyApplyBtnClick(); });
  // Both calls need every row and button to exist, since they dereference them without a check.
  // Neither calls a hook, so building the page leaves registration alone.
  SettingsLoaded();
  SetEditing(false);
}

THotKeyPage::~THotKeyPage() = default;

void THotKeyPage::SettingsLoaded() {
  for (int i = 0; i < 5; ++i) {
    HotKey[i]->SetHotKey(settings_.HotKey(i + 1));
    // Stops setChecked from emitting toggled, whose handler would write the value just read back
    // into the settings. The block ends with each pass of the loop.
    const QSignalBlocker block(HotKeyEnable[i]);
    HotKeyEnable[i]->setChecked(settings_.HotKeyEnable(i + 1));
  }
}

void THotKeyPage::HotKeyChangeBtnClick() {
  // Releasing comes before the fields are enabled, so a combination still registered is not taken
  // as a hot key while the user types it. Calling an empty std::function would throw, hence the
  // test.
  if (unregister_hot_keys_) unregister_hot_keys_();
  SetEditing(true);
}

void THotKeyPage::HotKeyApplyBtnClick() {
  SetEditing(false);
  if (register_hot_keys_) register_hot_keys_();
}

// Apply is enabled exactly when change is disabled, so clicks alternate between the two handlers.
void THotKeyPage::SetEditing(bool editing) {
  editing_ = editing;
  for (int i = 0; i < 5; ++i) {
    HotKey[i]->setEnabled(editing);
    HotKeyEnable[i]->setEnabled(editing);
  }
  HotKeyApplyBtn->setEnabled(editing);
  HotKeyChangeBtn->setEnabled(!editing);
}
