/*
 * Turns a key press into one shortcut code, with a virtual-key code in the low bits and Shift,
 * Ctrl and Alt as flags above it. A press runs from keyPressEvent through VirtualKeyOfKeyEvent to
 * HotKeyOfPress, and a non-zero result is stored and shown by SetHotKey before it is signalled.
 * Zero means "no usable key" at every stage. The field sees keys that are also window shortcuts
 * because event() claims them first.
 */
#include "widgets/HotKeyField.h"

#include <QKeyEvent>

#include "core/virtual_keys.h"
#include "platform/hot_keys.h"
#include "widgets/qt_text.h"

namespace mrv {

unsigned VirtualKeyOfQtKey(int key, bool keypad) {
  // Qt uses the same key values for the digit row and the keypad, so the flag must be tested
  // first: Key_5 gives 0x65 with it and 0x35 without. Keypad keys not listed here, such as Enter,
  // go on to the common codes below.
  if (keypad) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return 0x60 + unsigned(key - Qt::Key_0);
    switch (key) {
      case Qt::Key_Asterisk:
        return 0x6A;
      case Qt::Key_Plus:
        return 0x6B;
      case Qt::Key_Comma:
        return 0x6C;
      case Qt::Key_Minus:
        return 0x6D;
      case Qt::Key_Period:
        return 0x6E;
      case Qt::Key_Slash:
        return 0x6F;
      default:
        break;
    }
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + unsigned(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace:
      return 0x08;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Key_Backtab; both share one code, and Shift travels separately in
    // the modifiers.
    case Qt::Key_Backtab:
      return 0x09;
    case Qt::Key_Clear:
      return 0x0C;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 0x0D;
    case Qt::Key_Pause:
      return 0x13;
    case Qt::Key_CapsLock:
      return 0x14;
    case Qt::Key_Escape:
      return 0x1B;
    case Qt::Key_PageUp:
      return 0x21;
    case Qt::Key_PageDown:
      return 0x22;
    case Qt::Key_End:
      return 0x23;
    case Qt::Key_Home:
      return 0x24;
    case Qt::Key_Left:
      return 0x25;
    case Qt::Key_Up:
      return 0x26;
    case Qt::Key_Right:
      return 0x27;
    case Qt::Key_Down:
      return 0x28;
    case Qt::Key_Print:
      return 0x2C;
    case Qt::Key_Insert:
      return 0x2D;
    case Qt::Key_Delete:
      return 0x2E;
    case Qt::Key_Help:
      return 0x2F;
    case Qt::Key_Menu:
      return 0x5D;
    case Qt::Key_NumLock:
      return 0x90;
    case Qt::Key_ScrollLock:
      return 0x91;
    default:
      break;
  }
  // Printable Latin-1 keys carry their character (letters upper case), as key symbols do.
  if (key >= 0x20 && key <= 0x7E) return VirtualKeyOfKeysym(static_cast<std::uint32_t>(key));
  return 0;
}

unsigned VirtualKeyOfKeyEvent(const QKeyEvent& event) {
  const bool keypad = event.modifiers() & Qt::KeypadModifier;
  // The unshifted symbol: Shift+1 is the key 1, not "!".
  if (!keypad && event.nativeScanCode() != 0)
    if (unsigned vk = VirtualKeyOfKeysym(BaseKeysymOfKeyCode(event.nativeScanCode()))) return vk;
  // Reached for keypad keys, for events without a scan code and when the unshifted symbol has no
  // code.
  if (event.nativeVirtualKey() != 0)
    if (unsigned vk = VirtualKeyOfKeysym(event.nativeVirtualKey())) return vk;
  return VirtualKeyOfQtKey(event.key(), keypad);
}

ShortCut HotKeyOfPress(unsigned virtual_key, bool shift, bool ctrl, bool alt) {
  switch (virtual_key) {
    case 0:
    case 0x10:
    case 0x11:
    case 0x12:  // Shift, Ctrl, Alt
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA3:
    case 0xA4:
    case 0xA5:
    case 0x5B:
    case 0x5C:  // the Windows keys
      return 0;
    default:
      break;
  }
  // Shift is lost here because it is not added: Shift+A (0x41) becomes 0xC041, which is
  // Ctrl+Alt+A.
  if (!ctrl && !alt) return ShortCut(virtual_key | kShortCutCtrl | kShortCutAlt);
  ShortCut code = ShortCut(virtual_key & kShortCutKeyMask);
  if (shift) code |= kShortCutShift;
  if (ctrl) code |= kShortCutCtrl;
  if (alt) code |= kShortCutAlt;
  return code;
}

HotKeyField::HotKeyField(QWidget* parent) : QLineEdit(parent) {
  setReadOnly(true);
  setContextMenuPolicy(Qt::NoContextMenu);
  setAttribute(Qt::WA_InputMethodEnabled, false);
}

void HotKeyField::SetHotKey(ShortCut code) {
  hot_key_ = code;
  setText(ToQt(ShortcutText(code)));
}

bool HotKeyField::event(QEvent* e) {
  // Window shortcuts (the dialog's buttons, the menu) do not take keys from the field.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(e);
    // Shift is left out of the mask so that Shift+Tab still counts as a plain Tab and moves the
    // focus, while Ctrl+Tab is claimed as a combination.
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (!((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !mods)) {
      e->accept();
      return true;
    }
  }
  return QLineEdit::event(e);
}

void HotKeyField::keyPressEvent(QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers();
  const ShortCut code = HotKeyOfPress(VirtualKeyOfKeyEvent(*e), mods & Qt::ShiftModifier,
                                      mods & Qt::ControlModifier, mods & Qt::AltModifier);
  // Accepted before the zero test, so a lone modifier does not travel on to the parent either.
  e->accept();
  if (code == 0) return;
  // Stored before the signal, so a slot that reads HotKey() gets the new value.
  SetHotKey(code);
  emit HotKeyChanged(code);
}

}  // namespace mrv
