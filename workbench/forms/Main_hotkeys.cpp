// Global hot keys of the main window: registration of the five keys of the settings, their
// release, and the action of each press.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <string>

#include "core/shortcut_text.h"
#include "forms/EnvSetup.h"
#include "forms/Main.h"
#include "forms/handler_guard.h"
#include "platform/dialog_service.h"
#include "platform/hot_keys.h"
#include "platform/window_front.h"
#include "widgets/HotKeyField.h"
#include "widgets/qt_text.h"

namespace {

constexpr int kFirstHotKeyId = 1000;
constexpr int kHotKeyCount = 5;
constexpr char kReleaseOnDestroy[] = "mrvReleaseHotKeysOnDestroy";

// The registration's modifier bits of a key combination code.
unsigned HotKeyModifiers(mrv::ShortCut code) {
  unsigned mods = 0;
  if (code & mrv::kShortCutShift) mods |= mrv::kHotKeyModShift;
  if (code & mrv::kShortCutCtrl) mods |= mrv::kHotKeyModControl;
  if (code & mrv::kShortCutAlt) mods |= mrv::kHotKeyModAlt;
  return mods;
}

}  // namespace

void TMainForm::RegisterHotKeys() {
  mrv::HotKeys& hot_keys = mrv::HotKeys::Current();
  // A press may still be queued when the window is gone; it is dropped then.
  hot_keys.SetHandler([form = QPointer<TMainForm>(this)](int id) {
    if (form) mrv::RunHandler([&] { form->WMHotKey(id); });
  });
  // The keys belong to the window: a window that goes without its close releases them too.
  if (!property(kReleaseOnDestroy).toBool()) {
    setProperty(kReleaseOnDestroy, true);
    connect(this, &QObject::destroyed, [] {
      mrv::HotKeys& current = mrv::HotKeys::Current();
      for (int id = kFirstHotKeyId; id < kFirstHotKeyId + kHotKeyCount; ++id)
        current.Unregister(id);
    });
  }
  std::string failed;
  held_hot_keys_ = 0;
  for (int n = 1; n <= kHotKeyCount; ++n) {
    if (!Settings().HotKeyEnable(n)) continue;
    const mrv::ShortCut code = Settings().HotKey(n);
    if (hot_keys.Register(kFirstHotKeyId + n - 1, HotKeyModifiers(code),
                          code & mrv::kShortCutKeyMask)) {
      held_hot_keys_ |= 1u << (n - 1);
    } else {
      // The full-width digit of n and a blank.
      static const char* const kDigits[] = {"１ ", "２ ", "３ ", "４ ", "５ "};
      failed += kDigits[n - 1];
    }
  }
  if (failed.empty()) return;
  mrv::DialogService::Current().MessageBox(
      mrv::CpText("ホットキー " + failed +
                  "の登録に失敗しました\r環境設定でキー変更するか無効にしてください"),
      mrv::CpText("MorvaneW エラー"), mrv::MsgIcon::Error, mrv::MsgButtons::Ok);
}

namespace {

// A grabbed combination goes to the grab and never to a window; a plain press of one reaching
// the window was made before the grab existed.
class EarlyHotKeyPresses : public QObject {
 public:
  EarlyHotKeyPresses(TMainForm* form, unsigned held) : QObject(form), form_(form), held_(held) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers();
    mrv::ShortCut code = mrv::VirtualKeyOfKeyEvent(*key);
    if (code == 0) return false;
    if (mods & Qt::ShiftModifier) code |= mrv::kShortCutShift;
    if (mods & Qt::ControlModifier) code |= mrv::kShortCutCtrl;
    if (mods & Qt::AltModifier) code |= mrv::kShortCutAlt;
    for (int n = 1; n <= kHotKeyCount; ++n) {
      if (!(held_ & (1u << (n - 1))) || Settings().HotKey(n) != code) continue;
      mrv::RunHandler([&] { form_->WMHotKey(kFirstHotKeyId + n - 1); });
      return true;
    }
    return false;
  }

 private:
  TMainForm* form_;
  unsigned held_;
};

}  // namespace

void TMainForm::TakeEarlyHotKeyPresses() {
  if (!held_hot_keys_) return;
  auto* filter = new EarlyHotKeyPresses(this, held_hot_keys_);
  QCoreApplication::instance()->installEventFilter(filter);
  // Presses queued before the grabs arrive within moments of them.
  QTimer::singleShot(300, filter, [filter] {
    QCoreApplication::instance()->removeEventFilter(filter);
    filter->deleteLater();
  });
}

void TMainForm::UnregisterHotKeys() {
  mrv::HotKeys& hot_keys = mrv::HotKeys::Current();
  for (int id = kFirstHotKeyId; id < kFirstHotKeyId + kHotKeyCount; ++id) hot_keys.Unregister(id);
}

void TMainForm::WMHotKey(int id) {
  if (id < kFirstHotKeyId || id >= kFirstHotKeyId + kHotKeyCount) return;
  mrv::BringWindowToForeground(this, mrv::HotKeys::Current().LastPressTime());
  switch (id) {
    case 1001:
      RunCommand(1);
      break;
    case 1002:
      RunCommand(2);
      break;
    case 1003:
      ConsoleExecClick();
      break;
    case 1004:
      FilerExecClick();
      break;
    default:
      break;  // hot key 1: the foreground request only
  }
}
