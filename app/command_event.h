// A command message (WM_COMMAND) delivered as an event, as the step-time keyboard sends its keys.
#pragma once

#include <QEvent>

class CommandEvent : public QEvent {
 public:
  static inline const QEvent::Type kType = static_cast<QEvent::Type>(QEvent::registerEventType());
  explicit CommandEvent(unsigned id) : QEvent(kType), id_(id) {}
  unsigned Id() const { return id_; }

 private:
  unsigned id_;
};
