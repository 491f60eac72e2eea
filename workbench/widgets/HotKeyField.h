#pragma once
// The key field of the hot-key page: it takes the combination the user presses and shows it as
// its stored text ("Ctrl+Alt+J").

#include <QLineEdit>

#include "core/shortcut_text.h"

class QKeyEvent;

namespace mrv {

/// The virtual-key code of a Qt key: letters and digits as they are, keypad keys (keypad set)
/// 0x60 to 0x6F, F1 to F24 0x70 to 0x87, navigation and editing keys, punctuation as on a US
/// keyboard; 0 for a key without a code (the modifier keys too).
unsigned VirtualKeyOfQtKey(int key, bool keypad);

/// The virtual-key code of a key press: on X11 from the key's unshifted symbol (the symbol
/// itself on the keypad, where Num Lock chooses), else from the Qt key.
unsigned VirtualKeyOfKeyEvent(const QKeyEvent& event);

/// The combination a press gives: its key with Shift, Ctrl and Alt as held; a key alone or with
/// Shift alone is taken with Ctrl and Alt instead (Shift dropped). 0 for a press without a key
/// code (a modifier key alone).
ShortCut HotKeyOfPress(unsigned virtual_key, bool shift, bool ctrl, bool alt);

/// A hot-key field: the combination pressed while it has the focus replaces its value, shown
/// as ShortcutText. Tab and Shift+Tab move the focus; every other key, Esc and Enter included,
/// is taken as a key.
class HotKeyField : public QLineEdit {
  Q_OBJECT

 public:
  explicit HotKeyField(QWidget* parent = nullptr);

  ShortCut HotKey() const { return hot_key_; }
  /// Shows code; emits nothing.
  void SetHotKey(ShortCut code);

 signals:
  /// The user pressed a combination; code is the new value.
  void HotKeyChanged(mrv::ShortCut code);

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  ShortCut hot_key_ = 0;
};

}  // namespace mrv
