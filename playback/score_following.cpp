// The sending side of score following: each event the engine played that belongs to the score
// becomes a message to the score view that follows playback, under the backlog limit.
#include <cstdint>

#include "midi/model/midi_track.h"
#include "midi/model/score_event_kinds.h"
#include "platform/window_message.h"
#include "playback/midi_doc_base.h"
#include "score/model/block_cursor.h"
#include "score/model/follow_messages.h"

namespace {

using follow::kPlayClearMarks;
using follow::kPlayLyric;
using follow::kPlayNoteOff;
using follow::kPlayNoteOn;
using follow::kPlaySpanEnd;
using follow::kPlaySpanStart;

// The following message of a played event; 0 when it has none.
uint32_t FollowMessageOf(const CMidiEvent& e) {
  if (e.GetEndEvent()) return e.GetPitch() ? kPlayNoteOn : kPlaySpanStart;
  if (e.GetStartEvent()) return e.GetPitch() ? kPlayNoteOff : kPlaySpanEnd;
  return e.IsMetaType(5) ? static_cast<uint32_t>(kPlayLyric) : 0u;
}

}  // namespace

bool MidiDocBase::FollowPlayedEvent(uint32_t wParam, int32_t lParam) {
  QObject* window = scoreLink.followWindow.data();
  if (!IsLinked() || !window) return true;
  if (lParam == -1) {
    PostWindowMessage(window, kPlayClearMarks, 0, lastFollowedPosition);
    return true;
  }
  const int track = static_cast<int8_t>(static_cast<uint32_t>(lParam) >> 24);
  CMidiTrack* t = track >= 0 && track < sequence.TrackArraySize() ? sequence.GetTrack(track) : nullptr;
  if (!t) return false;
  const CMidiEvent* e = t->GetEventAt(static_cast<ListPos>(lParam & 0xFFFF));
  const uint32_t message = e ? FollowMessageOf(*e) : 0;
  if (!message || !scoreFollowingOn) return true;
  const uint16_t position = e->GetScorePosition();
  if (position == 0) return true;
  // The staff address: the part of the track, and page, system and staff from the score note the
  // event hangs from (an end event: the one its start hangs from; or the event itself).
  const CMidiEvent* placed = e->GetStartEvent() ? e->GetStartEvent() : e;
  const auto* keyed = dynamic_cast<const CScoreNoteEvent*>(placed->prev_event() ? placed->prev_event() : placed);
  int part = 0, staff = 0;
  StaffVoiceOfTrack(track, &part, &staff);
  const uint32_t address =
      keyed ? PackStaffAddress(part, keyed->GetScoreKeyByte2(), keyed->GetScoreKeyByte3(), keyed->GetScoreKeyByte1())
            : PackStaffAddress(part, 0, 0, 0);
  lastFollowedPosition = static_cast<int32_t>(address);
  const uint32_t lyricLine = message == kPlayLyric ? (wParam & 7) << 29 : 0;
  PostWindowMessage(window, message, position, static_cast<intptr_t>(static_cast<int32_t>(address | lyricLine)));
  CountUpScoreFollow();
  return true;
}
