/*
 * Joins a score to its MIDI partner in both directions. Three adapter objects implement interfaces
 * of the score model and the MIDI model and pass their calls on to the free rendering and measure
 * event functions, taking a staff's address from the cursor row where the caller gives only a row.
 * The functions that take a store and a header look the partner up afresh on each call and read or
 * change its flags, undo lists, repeat map or tracks. Renders build on these flags: the synced
 * flag decides whether a whole render must come first, and the undo setting is switched off and
 * put back around a staff's render.
 */
#include "playback/score_bridge.h"

#include <algorithm>

#include "midi/engine/midi_player.h"
#include "midi/model/score_event_kinds.h"
#include "midi/model/score_link_service.h"
#include "platform/timer_library.h"
#include "playback/busy_guard.h"
#include "playback/midi_doc_base.h"
#include "playback/measure_rendering.h"
#include "playback/midi_pair_registry.h"
#include "playback/output_events.h"
#include "playback/playback_session.h"
#include "playback/score_rendering.h"
#include "playback/score_transport.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_journal.h"

namespace {

constexpr int kHintClosing = 31;
// 4000 tenths make 400 ms, the delay given to the preview note's stop when undo recording is
// switched.
constexpr int kPreviewEndDelay = 4000;  // tenths of a millisecond

// Carries the score model's calls to the free functions. Several methods share a name with the
// function they call, so the leading :: is needed: without it MarkScoreMidiRepeats, for one, would
// call itself without end.
class PairedBridge final : public NullPlaybackBridge {
 public:
  void StoreDestroyed(ScoreStore* store) override {
    DestroyScoreMidDoc(store);
    DestroyPlaybackSession(store);
  }
  int EnsureStaffTrack(ScoreStore* store, ScoreHeader* header, int part, int playbackStaff) override {
    return EnsureScoreTrack(store, header, part, playbackStaff);
  }
  uint16_t InsertScoreNoteEvent(ScoreStore* store, ScoreHeader* header, int startsRepeat, int endsRepeat,
                                int endingCount, int endingStart, int endingEnd, int part, int page, int system,
                                int recordOffset, int playbackStaff, int32_t time, uint16_t oldLink,
                                int staff) override {
    // The two repeat arguments change places here: the interface names the start first, the free
    // function takes the end first. All are plain ints, so the compiler would not notice a wrong
    // order.
    return ::InsertScoreNoteEvent(store, header, endsRepeat, startsRepeat, endingCount, endingStart, endingEnd, part,
                                  page, system, recordOffset, playbackStaff, time, oldLink, staff);
  }
  int32_t GetScoreEventTime(ScoreStore* store, ScoreHeader* header, int part, int playbackStaff,
                            uint16_t link) override {
    return GetMeasureEventTime(store, header, part, playbackStaff, link);
  }
  int SetScoreNoteEventFlags(ScoreStore* store, ScoreHeader* header, int opensRepeat, int closesRepeat,
                             int endingCount, int endingStart, int endingEnd, int part, int playbackStaff,
                             uint16_t link, int staff) override {
    (void)staff;
    // Start and end of the repeat change places as in InsertScoreNoteEvent, and the last argument
    // is 0 whichever staff the caller named.
    return ::SetScoreNoteEventFlags(store, header, closesRepeat, opensRepeat, endingCount, endingStart, endingEnd,
                                    part, playbackStaff, link, 0);
  }
  void RenderRecordPlayback(ScoreHeader* header, int row, int offset) override {
    ::RenderRecordPlayback(header, row, offset);
  }
  void RenderStaffPlayback(ScoreHeader* header, int row) override {
    // The staff to render is the one the row stands in. A row that has entered no staff renders
    // nothing.
    BlockCursor* c = CursorRow(header, row);
    if (c && c->staffBlock) ::RenderStaffPlayback(header, row, c->staff, c->system, c->page, c->part, false);
  }
  void RenderRecordRangePlayback(ScoreHeader* header, int row, int offset, int endOffset, int endSystem, int endPage,
                                 int endPart) override {
    // The range starts in the row's own system and page, while its end comes from the caller. The
    // free function refuses a range whose end lies in another part.
    BlockCursor* c = CursorRow(header, row);
    if (c && c->staffBlock)
      ::RenderRecordRangePlayback(header, row, c->staff, offset, c->system, c->page, c->part, endOffset, endSystem,
                                  endPage, endPart, false);
  }
  // A removed barline's measure event; the part's score track holds a twin of staff 0's alone.
  int RemoveScoreMarkEvent(ScoreStore* store, ScoreHeader* header, int part, int playbackStaff, uint16_t link,
                           int staff) override {
    return DeleteMeasureEvent(store, header, part, playbackStaff, link, staff != 0 ? 1 : 0);
  }
  int MarkScoreMidiRepeats(ScoreStore* store, ScoreHeader* header) override {
    return ::MarkScoreMidiRepeats(store, header);
  }
  int EnablePlaybackRendering(int on) override {
    // The qualified call runs the base class's own version and does not come back to this
    // override. The answer is the free function's: 1 if rendering was on before, else 0.
    ScorePlaybackBridge::EnablePlaybackRendering(on);
    return ::EnablePlaybackRendering(on);
  }
  int EnableStorePlayback(ScoreStore* store, int on) override { return ::EnableStorePlayback(store, on); }
  // The voices' outputs are ordinals among the enabled devices.
  int GetEnabledOutputCount() override { return ::GetEnabledOutputCount(); }
  int GetEnabledOutputPort(int ordinal) override { return ::GetEnabledOutputPort(ordinal); }
  int GetEnabledOutputOrdinal(int port) override { return ::GetEnabledOutputOrdinal(port); }
};

// An edited velocity of a rendered note goes back into its note record: the note hangs on the
// measure event whose key gives page, system and staff, its score position is the record.
class PairedScoreLink final : public ScoreLinkService {
 public:
  void WriteNoteVelocityToScore(CMidiEvent& event, int velocity) override {
    MidiDocumentCore* doc = CurrentMidDoc();
    // While rendering, shaped velocities (hairpins, dynamic words) are the bridge's own: written
    // back, they would be shaped again by the next render.
    if (!doc || !doc->scoreLink.header || doc->scoreLink.busyCount > 0) return;
    CMidiEvent* note = &event;
    // An end event leads to its start event, because the score position and the place behind the
    // measure event are read from the start.
    if (CMidiEvent* on = event.GetStartEvent()) note = on;
    CScoreNoteEvent* anchor = AsScoreNoteEvent(note->prev_event());
    if (!anchor) return;
    int part = 0, staff = 0;
    doc->StaffVoiceOfTrack(note->GetTrackNumber(), &part, &staff);
    ScoreHeader* header = doc->scoreLink.header;
    CursorPosition saved{};
    // The row is borrowed for the search, so its position is saved first and put back only if the
    // saving succeeded.
    const bool restore = CursorSavePosition(header, kLinkRow, &saved) != 0;
    if (CursorSeekStaff(header, kLinkRow, part, anchor->GetScoreKeyByte2(), anchor->GetScoreKeyByte3(),
                        anchor->GetScoreKeyByte1(), 0, false)) {
      uint8_t* stream = CursorStream(header, kLinkRow);
      const int at = note->GetScorePosition();
      // The position must lie inside the stream and the record there must be a note before its
      // velocity byte is written. A velocity of 200 is stored as 127 and one of -5 as 0.
      if (stream && at >= 0 && at < StreamSendOffset(stream)) {
        uint8_t* rec = StreamRecordAt(stream, at);
        if (RecordGetKind(rec) == kKindNote) rec[note::kVelocity] = static_cast<uint8_t>(std::clamp(velocity, 0, 127));
      }
    }
    if (restore) CursorRestorePosition(header, kLinkRow, &saved);
  }

 private:
  // The cursor row this class uses for its search; the refresh of a whole score runs in row 2, so
  // the two do not share a position.
  static constexpr int kLinkRow = 3;
};

// Undo and redo render what they wrote back as an edit would: a staff's measures, or the whole
// score. A score without a partner gets none.
class PairedUndoRenderer final : public ScorePlaybackRenderer {
 public:
  // The lookup must come first, since a whole render makes a partner when it finds none, and undo
  // would then give one to a score that had none.
  void RenderScore(ScoreHeader* header, int row, int level) override {
    if (LookupScoreMidDoc(HeaderStore(header), header))
      ::RenderScorePlayback(header, row, static_cast<unsigned>(level));
  }
  void RenderStaff(ScoreHeader* header, int row) override {
    BlockCursor* c = CursorRow(header, row);
    if (c && c->staffBlock && LookupScoreMidDoc(HeaderStore(header), header))
      ::RenderStaffPlayback(header, row, c->staff, c->system, c->page, c->part, false);
  }
};

// The instances hold no data of their own, so one of each serves every score.
PairedBridge g_pairedBridge;
PairedScoreLink g_pairedScoreLink;
PairedUndoRenderer g_pairedUndoRenderer;

}  // namespace

int HasScoreMidDoc(ScoreStore* store, ScoreHeader* header) { return LookupScoreMidDoc(store, header) ? 1 : 0; }

// The answer 1 with the bridge off keeps an edit from starting a refresh of the whole score.
int IsScoreMidiSynced(ScoreStore* store, ScoreHeader* header) {
  if (StoreMidiBridgeDisabled(store)) return 1;
  MidiDocBase* doc = LookupScoreMidDoc(store, header);
  return doc ? doc->scoreLink.synced : 0;
}

void SetScoreMidiSynced(ScoreStore* store, ScoreHeader* header, int synced) {
  if (MidiDocBase* doc = LookupScoreMidDoc(store, header)) doc->scoreLink.synced = synced;
}

// The flag is stored the other way round: on = 1 clears consoleQuiet, on = 0 sets it. While it is
// set, MarkScoreMidiRepeats leaves the repeat map as it is.
int EnableScoreMidiUpdates(ScoreStore* store, ScoreHeader* header, int on) {
  if (MidiDocBase* doc = LookupScoreMidDoc(store, header)) doc->consoleQuiet = on ? 0 : 1;
  return on;
}

// The previous setting is returned so that a caller can put it back. The lists are emptied whether
// the flag changes or not, so the partner's undo steps do not outlast a render that switches
// recording.
int SetScoreMidiUndoRecording(ScoreStore* store, ScoreHeader* header, int on) {
  MidiDocBase* doc = LookupScoreMidDoc(store, header);
  if (!doc) return 0;
  const int previous = doc->undoRecording;
  doc->undoRecording = on;
  if (doc->sequence.undo().GetCount() || doc->sequence.redo().GetCount()) {
    doc->sequence.undo().RemoveAll();
    doc->sequence.redo().RemoveAll();
  }
  doc->player().StopPreviewNote(0, kPreviewEndDelay);
  return previous;
}

void SetScoreMidiModified(ScoreStore* store, ScoreHeader* header, int modified) {
  if (!store || !header) return;
  if (MidiDocBase* doc = LookupScoreMidDoc(store, header)) doc->SetModifiedFlag(modified != 0);
}

// An answer of 1 says that a partner exists, not that the map was marked: with updates off the
// marking is skipped and the answer is still 1.
int MarkScoreMidiRepeats(ScoreStore* store, ScoreHeader* header) {
  MidiDocBase* doc = LookupScoreMidDoc(store, header);
  if (!doc) return 0;
  ScoreBusyGuard busy(*doc);
  if (!doc->consoleQuiet) doc->sequence.MarkRepeatsInMeasureMap(doc->measureMap);
  return 1;
}

int ClearScoreMidiTracks(ScoreStore* store, ScoreHeader* header) {
  MidiDocBase* doc = LookupScoreMidDoc(store, header);
  // Creation is used only as a yes or no, so the new partner is fetched by a second lookup. If
  // that finds none either, nothing is cleared.
  if (!doc && CreateScoreMidDoc(store, header)) doc = LookupScoreMidDoc(store, header);
  if (!doc) return 0;
  ScoreBusyGuard busy(*doc);
  // The views are told while the tracks still exist; the removal follows.
  doc->NotifyViews(nullptr, kHintClosing, nullptr);
  doc->sequence.RemoveAll();
  doc->velocityPercentages = false;
  MidiMessage(0x86000000u, 0);
  return 1;
}

ScorePlaybackBridge& PairedPlaybackBridge() { return g_pairedBridge; }
ScoreLinkService& PairedScoreLink() { return g_pairedScoreLink; }
ScorePlaybackRenderer& PairedUndoRenderer() { return g_pairedUndoRenderer; }
