// The routing of the timer library's notifications: the window the player and the recorder give
// the library hands each report to the MIDI document that is current (or its recorder), and the
// played events of a score go on to the score view that follows playback.
#pragma once

#include <QObject>
#include <cstdint>
#include <vector>

// Set while the handler of 0x507, 0x508 or 0x509 runs.
extern uint32_t EngineNotifyBusy;

// What the routing asks of the current MIDI document.
class EngineNotifyTarget {
 public:
  virtual ~EngineNotifyTarget() = default;
  virtual void OnEnginePeriod(uintptr_t wParam, intptr_t lParam) = 0;
  // Posts the score-following message of a played event; false when the event's track is not
  // one of the document's.
  virtual bool FollowPlayedEvent(uint32_t wParam, int32_t lParam) = 0;
  // Refills the player's buffer (taken: the library took records).
  virtual void OnEngineTakenEvent(bool taken) = 0;
  virtual void OnInputEvent(uintptr_t wParam, intptr_t lParam) = 0;
  // 0x50A-0x510, passed on unchanged.
  virtual void OnEngineReport(uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;
};

class EngineNotifyRouter : public QObject {
 public:
  // `current` gives the current MIDI document's target, nullptr when there is none.
  using CurrentTarget = EngineNotifyTarget* (*)();
  explicit EngineNotifyRouter(CurrentTarget current) : current_(current) {}

  // The handlers; each returns the message's result (-1: not routed, the default processing).
  intptr_t Route(uint32_t msg, uintptr_t wParam, intptr_t lParam);
  intptr_t OnPeriod(uintptr_t wParam, intptr_t lParam);
  intptr_t OnEventPlayed(uintptr_t wParam, intptr_t lParam);
  intptr_t OnTakenEvent();
  intptr_t OnInputEvent(uintptr_t wParam, intptr_t lParam);
  intptr_t OnEngineReport(uint32_t msg, uintptr_t wParam, intptr_t lParam);

 protected:
  void customEvent(QEvent* event) override;

 private:
  struct Dropped {
    uint32_t msg;
    uintptr_t wParam;
    intptr_t lParam;
  };
  // A notification that came while one of 0x507-0x509 was handled; posted again afterwards, as
  // the library re-arms none of them on its own.
  intptr_t Drop(uint32_t msg, uintptr_t wParam, intptr_t lParam);
  void Release();

  CurrentTarget current_;
  std::vector<Dropped> dropped_;
};
