/*
 * Passes timer library reports to the current document, which is asked for on each report and may
 * be null. Played, taken and input reports are handled one at a time under EngineNotifyBusy; one
 * that arrives meanwhile is queued and posted back to this object once the running handler ends.
 * Period and engine reports skip that check.
 */
#include "playback/engine_notify_routing.h"

#include "platform/timer_library.h"
#include "platform/window_message.h"

uint32_t EngineNotifyBusy = 0;

intptr_t EngineNotifyRouter::Route(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case WM_PERIOD: return OnPeriod(wParam, lParam);
    case WM_EVENTPLAYED: return OnEventPlayed(wParam, lParam);
    case WM_TAKENEVENT:
      // Queued here to keep the message's parameters; the check inside OnTakenEvent has none and
      // would queue zeros.
      if (EngineNotifyBusy) return Drop(msg, wParam, lParam);
      return OnTakenEvent();
    case WM_INPUTEVENT: return OnInputEvent(wParam, lParam);
    case WM_CURRENTTIME:
    case WM_METAEVENT:
    case WM_PROGRAMCHANGE:
    case WM_VOLUMECHANGE:
    case WM_PANCHANGE:
    case WM_SETEVENTCHANNEL: return OnEngineReport(msg, wParam, lParam);
    default: return -1;
  }
}

// Runs even while another handler is busy, so a target's OnEnginePeriod must cope with being
// called in the middle of one.
intptr_t EngineNotifyRouter::OnPeriod(uintptr_t wParam, intptr_t lParam) {
  if (EngineNotifyTarget* doc = current_()) doc->OnEnginePeriod(wParam, lParam);
  return 1;
}

intptr_t EngineNotifyRouter::OnEventPlayed(uintptr_t wParam, intptr_t lParam) {
  if (EngineNotifyBusy) return Drop(WM_EVENTPLAYED, wParam, lParam);
  EngineNotifyBusy = 1;
  if (EngineNotifyTarget* doc = current_()) {
    // An event outside the song posts nothing, but the buffer is refilled all the same: without
    // the refill nothing would re-arm the library's reports and playback would stall.
    doc->FollowPlayedEvent(static_cast<uint32_t>(wParam), static_cast<int32_t>(lParam));
    doc->OnEngineTakenEvent(false);
  }
  Release();
  return 1;
}

intptr_t EngineNotifyRouter::OnTakenEvent() {
  if (EngineNotifyBusy) return Drop(WM_TAKENEVENT, 0, 0);
  EngineNotifyBusy = 1;
  if (EngineNotifyTarget* doc = current_()) doc->OnEngineTakenEvent(true);
  Release();
  return 1;
}

intptr_t EngineNotifyRouter::OnInputEvent(uintptr_t wParam, intptr_t lParam) {
  if (EngineNotifyBusy) return Drop(WM_INPUTEVENT, wParam, lParam);
  EngineNotifyBusy = 1;
  if (EngineNotifyTarget* doc = current_()) doc->OnInputEvent(wParam, lParam);
  Release();
  return 1;
}

intptr_t EngineNotifyRouter::OnEngineReport(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (EngineNotifyTarget* doc = current_()) doc->OnEngineReport(msg, wParam, lParam);
  return 1;
}

intptr_t EngineNotifyRouter::Drop(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // The 0 counts as a handled result, so customEvent does not fall back to default processing.
  dropped_.push_back(Dropped{msg, wParam, lParam});
  return 0;
}

void EngineNotifyRouter::Release() {
  // The flag is cleared and the queue emptied before posting, so a report dropped during the loop
  // joins the new queue and does not disturb the one being walked.
  EngineNotifyBusy = 0;
  std::vector<Dropped> again;
  again.swap(dropped_);
  for (const Dropped& d : again) PostWindowMessage(this, d.msg, d.wParam, d.lParam);
}

void EngineNotifyRouter::customEvent(QEvent* event) {
  WindowMessageEvent* m = AsWindowMessage(event);
  if (!m) {
    QObject::customEvent(event);
    return;
  }
  const intptr_t result = Route(m->msg, m->wParam, m->lParam);
  // A negative result leaves m->result untouched.
  if (result >= 0) m->result = result;
  else QObject::customEvent(event);
}
