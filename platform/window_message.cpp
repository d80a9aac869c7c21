/*
 * Carries window messages on Qt's events: posted ones go through the target thread's event queue,
 * sent ones are handled before the call returns.
 */
#include "platform/window_message.h"

#include <QCoreApplication>
#include <QThread>

QEvent::Type WindowMessageEvent::Type() {
  // Registered once, at the first call, so that every message shares one type.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool PostWindowMessage(QObject* target, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (!target) return false;
  // Qt owns a posted event and deletes it after delivery.
  QCoreApplication::postEvent(target, new WindowMessageEvent(msg, wParam, lParam));
  return true;
}

intptr_t SendWindowMessage(QObject* target, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (!target) return 0;
  WindowMessageEvent event(msg, wParam, lParam);
  // A blocking queued call to the current thread would deadlock, so that case is delivered
  // directly.
  if (target->thread() == QThread::currentThread()) {
    QCoreApplication::sendEvent(target, &event);
  } else {
    // The lambda may refer to the local event because this thread waits until it has run.
    QMetaObject::invokeMethod(
        target, [target, &event] { QCoreApplication::sendEvent(target, &event); },
        Qt::BlockingQueuedConnection);
  }
  return event.result;
}
