/*
 * Reports held modifiers, keys and mouse buttons, from replaceable source functions or, when these
 * are null, from Qt and flags kept here. An application event filter updates the Tab and Caps Lock
 * flags, so both stay false until InstallKeyTracker has run with an application in place.
 * Modifiers and the other keys have separate sources, so replacing one leaves the other as it was.
 */
#include "platform/ui/key_state.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <utility>

namespace {
ModifierSource g_modifierSource = nullptr;
}  // namespace

Qt::KeyboardModifiers HeldModifiers() {
  return g_modifierSource ? g_modifierSource() : QGuiApplication::queryKeyboardModifiers();
}

bool ShiftHeld() { return HeldModifiers() & Qt::ShiftModifier; }

bool ShiftAndCtrlHeld() {
  const Qt::KeyboardModifiers held = HeldModifiers();
  return (held & Qt::ShiftModifier) && (held & Qt::ControlModifier);
}

ModifierSource SetModifierSource(ModifierSource source) { return std::exchange(g_modifierSource, source); }

namespace {

KeyStateSource g_keyStateSource = nullptr;
bool g_tabHeld = false;
bool g_capsLockOn = false;
Qt::MouseButtons g_eventButtons;

class KeyTracker final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    // Repeats are skipped because each one would flip the Caps Lock flag again.
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Tab) g_tabHeld = type == QEvent::KeyPress;
      if (key == Qt::Key_CapsLock && type == QEvent::KeyPress) g_capsLockOn = !g_capsLockOn;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

bool KeyHeld(HeldKey key) {
  if (g_keyStateSource) return g_keyStateSource(key);
  switch (key) {
    case HeldKey::kTab: return g_tabHeld;
    case HeldKey::kCapsLock: return g_capsLockOn;
    // A button noted from an event counts as held until the next NoteMouseButtons, even when Qt
    // reports none.
    case HeldKey::kLeftButton: return (QGuiApplication::mouseButtons() | g_eventButtons) & Qt::LeftButton;
    case HeldKey::kRightButton: return (QGuiApplication::mouseButtons() | g_eventButtons) & Qt::RightButton;
  }
  return false;
}

void NoteMouseButtons(Qt::MouseButtons buttons) { g_eventButtons = buttons; }

KeyStateSource SetKeyStateSource(KeyStateSource source) { return std::exchange(g_keyStateSource, source); }

void InstallKeyTracker() {
  static KeyTracker* tracker = nullptr;
  // Without an application the pointer stays null, so a later call can still install the tracker.
  if (tracker || !QCoreApplication::instance()) return;
  tracker = new KeyTracker(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(tracker);
}
