// Window messages between objects of the program, in place of the system's message queue.
//
// PostWindowMessage may be called from any thread; the message arrives on the target's thread as a
// WindowMessageEvent in its customEvent. SendWindowMessage delivers at once and returns the result
// the receiver set.
#pragma once

#include <QEvent>
#include <QObject>
#include <cstdint>

class WindowMessageEvent : public QEvent {
 public:
  WindowMessageEvent(uint32_t msg, uintptr_t wParam, intptr_t lParam)
      : QEvent(Type()), msg(msg), wParam(wParam), lParam(lParam) {}
  static QEvent::Type Type();

  uint32_t msg;
  uintptr_t wParam;
  intptr_t lParam;
  intptr_t result = 0;  // set by the receiver of a sent message
};

// The event as a window message, or nullptr when it is another event.
inline WindowMessageEvent* AsWindowMessage(QEvent* e) {
  return e && e->type() == WindowMessageEvent::Type() ? static_cast<WindowMessageEvent*>(e) : nullptr;
}

// Returns false when there is no target.
bool PostWindowMessage(QObject* target, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
// Runs the receiver now (blocking across threads); 0 when there is no target.
intptr_t SendWindowMessage(QObject* target, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
