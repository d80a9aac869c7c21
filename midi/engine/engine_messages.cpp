/*
 * Turns window messages from the engine into calls on the player, the recorder or the engine host,
 * and drops them while no document is current. Messages from WM_PERIOD to WM_INPUTEVENT run one at
 * a time under busy_; the reports passed to the host skip that guard.
 */
#include "midi/engine/engine_messages.h"

#include "midi/engine/engine_host.h"
#include "midi/engine/midi_player.h"
#include "midi/engine/midi_recorder.h"
#include "midi/model/midi_document_core.h"
#include "platform/timer_library.h"
#include "platform/window_message.h"

void EngineMessageReceiver::customEvent(QEvent* event) {
  WindowMessageEvent* m = AsWindowMessage(event);
  if (!m) return;
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return;
  if (m->msg >= WM_PERIOD && m->msg <= WM_INPUTEVENT) {
    if (busy_) {
      // Reached when a handler still running lets events through: the message is queued again with
      // its arguments instead of running nested.
      PostWindowMessage(this, m->msg, m->wParam, m->lParam);
      return;
    }
    busy_ = true;
    switch (m->msg) {
      case WM_PERIOD:
        if (player_) player_->OnEnginePeriod(static_cast<int>(m->wParam), static_cast<int32_t>(m->lParam));
        break;
      case WM_EVENTPLAYED:
        // A reference outside the song ends here, without a refill.
        if (!doc->FollowPlayedEvent(static_cast<uint32_t>(m->wParam), static_cast<int32_t>(m->lParam))) {
          // This return bypasses the reset below; with busy_ left set, later messages in the range
          // would be reposted endlessly.
          busy_ = false;
          m->result = 0;
          return;
        }
        if (player_) player_->OnEngineTakenEvent(false);
        break;
      case WM_TAKENEVENT:
        if (player_) player_->OnEngineTakenEvent(true);
        break;
      case WM_INPUTEVENT:
        if (recorder_) recorder_->OnInputEvent();
        break;
      default: break;
    }
    busy_ = false;
    m->result = 1;
    return;
  }
  if ((m->msg >= WM_CURRENTTIME && m->msg <= WM_PANCHANGE) || m->msg == WM_SETEVENTCHANNEL) {
    TheMidiEngineHost().OnEngineReport(m->msg, m->wParam, m->lParam);
    m->result = 1;
  }
}
