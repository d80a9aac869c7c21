/*
 * Renders a score into its MIDI partner, as a whole or by part, page, system, staff or range of
 * records. Each level checks whether rendering is allowed, refreshes the whole score first if the
 * partner was edited, moves a cursor row to its place and calls the level below, down to
 * RenderStaffRange, which renders measure by measure. The levels share the session's depth, batch
 * and notify flags; small scope objects set these and put them back, so that only the outermost
 * call opens the batch and tells the partner. Before a whole render's measures come the emptied
 * tracks and their names, ports and channels. The rest moves stems between voices, restores cursor
 * rows and saves the partner as a MIDI file.
 */
#include "playback/score_rendering.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include <QString>

#include "midi/model/midi_sequence.h"
#include "midi/model/midi_track.h"
#include "midi/model/track_output_port.h"
#include "platform/bytes.h"
#include "platform/service_slot.h"
#include "playback/measure_rendering.h"
#include "playback/glissando_swing.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_pair_registry.h"
#include "playback/output_events.h"
#include "playback/playback_session.h"
#include "playback/row_scope.h"
#include "playback/score_bridge.h"
#include "playback/score_transport.h"
#include "playback/staff_events.h"
#include "playback/staff_state_pass.h"
#include "playback/track_lists_pinned.h"
#include "playback/tempo_buffer.h"
#include "score/model/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_columns.h"
#include "score/model/model_services.h"
#include "score/model/playback_tables.h"
#include "score/model/port_settings.h"
#include "score/model/record_fields.h"
#include "score/model/score_store.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"
#include "score/model/stem_voice_point.h"
#include "score/model/voice_channels.h"

namespace {

RenderingShellService g_nullShell;
// The slot starts on the null service, so renders can call RenderingShell() before a shell has
// been installed.
ServiceSlot<RenderingShellService> g_shell{g_nullShell};

// Rendering switched off for every score (EnablePlaybackRendering).
bool g_renderingDisabled = false;

// An edited partner is rendered again whole first; inside a whole render a failed measure does not
// stop the rest.
bool NeedsRefresh(PlaybackSession& s, ScoreHeader* header) {
  // The depth test also ends the recursion: a refresh renders the parts through the same functions
  // that ask this question, and with the depth above 0 they go on instead of refreshing again.
  return !s.scoreRenderDepth && !IsScoreMidiSynced(s.store, header);
}

// The Refresh MIDI command of an edited partner: the whole score renders anew.
void RefreshFromDriver(PlaybackSession& s, ScoreHeader* header) { RefreshScorePlayback(s.store, header); }

// Starts a batch when none runs and ends it with the guard, on every way out; the session renders
// on this thread meanwhile.
class BatchScope {
 public:
  // started_ takes its value before the body sets the flag, so it is true only for the outermost
  // scope. Only that one clears the glissandi; inner scopes keep what earlier staves of the batch
  // have collected.
  explicit BatchScope(PlaybackSession& s) : s_(s), active_(s), started_(!s.batchRunning) {
    s.batchRunning = true;
    if (started_) s.glissandi.Clear();
  }
  ~BatchScope() {
    // An inner scope must leave the flag alone, or the rest of the outer batch would run as if no
    // batch were open.
    if (started_) s_.batchRunning = false;
  }
  BatchScope(const BatchScope&) = delete;
  BatchScope& operator=(const BatchScope&) = delete;
  bool started() const { return started_; }

 private:
  PlaybackSession& s_;
  ActivePlaybackSession active_;
  bool started_;
};

// Clears the notify flag while inner renders run; on the way out the partner is told once (when the
// flag was set) and the flag is put back.
class NotifyScope {
 public:
  // Nested scopes find the flag already cleared and stay silent. A page rendered on its own opens
  // a scope at page, system and staff level, and only the page's tells the partner.
  NotifyScope(PlaybackSession& s, ScoreHeader* header) : s_(s), header_(header), was_(s.notifyAfterRender) {
    s.notifyAfterRender = false;
  }
  ~NotifyScope() {
    s_.notifyAfterRender = was_;
    if (was_) FinishScoreMidiUpdate(s_.store, header_);
  }
  NotifyScope(const NotifyScope&) = delete;
  NotifyScope& operator=(const NotifyScope&) = delete;

 private:
  PlaybackSession& s_;
  ScoreHeader* header_;
  bool was_;
};

// Undo recording of the partner off for the scope, put back to its setting after.
class UndoOffScope {
 public:
  // The initializer itself switches recording off and keeps the old setting. Both ends of the
  // scope go through SetScoreMidiUndoRecording, so the partner's undo and redo lists are emptied
  // on the way in and on the way out.
  UndoOffScope(ScoreStore* store, ScoreHeader* header)
      : store_(store), header_(header), was_(SetScoreMidiUndoRecording(store, header, 0)) {}
  ~UndoOffScope() { SetScoreMidiUndoRecording(store_, header_, was_); }
  UndoOffScope(const UndoOffScope&) = delete;
  UndoOffScope& operator=(const UndoOffScope&) = delete;

 private:
  ScoreStore* store_;
  ScoreHeader* header_;
  int was_;
};


constexpr int kForcedVoice = 0x40;

// Counts the staves of the system the row stands in, cut to the table's limit. Without a table the
// answer is 0 and loops over the staves do not run.
int StaffCount(ScoreHeader* header, int row) {
  uint8_t* table = CursorGetActiveStaffTable(header, row);
  return table ? std::min<int>(staff_table::Count(table), staff_table::kMaxEntries) : 0;
}

// A staff counts once for every system it appears in, matching the one progress step per staff and
// system in RenderSystemPlayback. One part with 3 systems of 4 staves gives 12.
int CountAllStaves(ScoreHeader* header, int row) {
  RowScope keep(header, row);
  int count = 0;
  for (int part = 0; CursorEnterPart(header, row, part) > 0; ++part)
    for (int page = 0; CursorEnterPage(header, row, page) > 0; ++page)
      for (int system = 0; CursorEnterSystem(header, row, system) > 0; ++system) count += CursorGetStaffCount(header, row);
  return count;
}

// Repeat data of a barline, read as the score model writes it: repeat bits by type, and the
// endings that open and close at it and the play count of any barline (an ending usually opens at
// a plain one).
struct RepeatData {
  int end = 0, start = 0, count = 0, from = 0, to = 0;
};
// A record that is no barline gives zeros throughout, so callers can pass a system's opening
// record without testing its kind.
RepeatData BarlineRepeat(const uint8_t* rec) {
  RepeatData r;
  if (RecordGetKind(rec) != kKindBarl) return r;
  const int type = rec[barline::kType];
  r.end = BarlineEndsRepeat(type);
  r.start = BarlineStartsRepeat(type);
  r.count = rec[barline::kEndingCount];
  // One byte holds both ending numbers: the first under the mask, the last in the upper four bits.
  // In 0x21 the last ending is 2.
  r.from = rec[barline::kEnding] & barline::kEndingNumberMask;
  r.to = rec[barline::kEnding] >> 4;
  return r;
}

// Gives the row's staff new measure events for its system in place of the old ones and what was
// rendered between them: inserted where the old events ended, before the next system's first, then
// moved back to where the system begins, so the staff's later systems keep their places. A whole
// render has just inserted fresh ones and leaves them.
bool ReplaceSystemMeasureEvents(ScoreStore* store, ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  uint8_t* stream = c ? c->staffBlock : nullptr;
  if (!stream) return false;
  const int staff = GetPlaybackStaffIndex(header, row);
  if (!EnsureScoreTrack(store, header, c->part, staff)) return false;
  // Staff 0's measure events have a second copy in the part's score track, so deleting and moving
  // must treat both.
  const bool twin = c->staff == 0;
  SystemEventRun run;
  // The deletion also fills run with the links of the events left on either side, from which the
  // next lines take the system's old limits.
  if (!DeleteStaffSystemEvents(store, header, c->part, staff, c->staff, c->page, c->system, true, twin, &run))
    return false;
  // A missing link gives 0 for the beginning, and a failed lookup, being negative, is raised to 0.
  // With nothing after the system, its end counts as its beginning and the move at the end of this
  // method falls away.
  const int32_t begins = run.before ? std::max(0, GetMeasureEventTime(store, header, c->part, staff, run.before)) : 0;
  const int32_t ended = run.after ? std::max(begins, GetMeasureEventTime(store, header, c->part, staff, run.after)) : begins;
  uint8_t* records = StreamRecordAt(stream, 0);
  const int send = StreamSendOffset(stream);
  uint16_t first = 0;
  // The record at the send offset is included, so if it is a measure bound it gets an event too. A
  // record of length 0 ends the walk, which could not advance past it.
  for (int at = 0; at <= send;) {
    uint8_t* r = records + at;
    if (IsMeasureBound(RecordGetKind(r))) {
      const RepeatData rep = BarlineRepeat(r);
      const uint16_t link = InsertScoreNoteEvent(store, header, rep.end, rep.start, rep.count, rep.from, rep.to, c->part,
                                                 c->page, c->system, at, staff, ended,
                                                 static_cast<uint16_t>(run.after), c->staff);
      if (!link) return false;
      // The new link goes into the barline's own record. Later steps, such as
      // InsertStaffTimeSignatures, find the event's time through it, so it must be written before
      // they run.
      Put16(r, record::kId, link);
      if (!first) first = link;
    }
    if (r[record::kLength] == 0) break;
    at += r[record::kLength];
  }
  // With a beginning of 7680 and an old end of 15360, the events were inserted at 15360 and now go
  // back to 7680, led by the first one.
  if (first && ended != begins) SetMeasureEventTime(store, header, begins, c->part, staff, first, twin);
  return true;
}

// The whole render: part by part, each staff's system gets its measure events as it renders
// (inserted at the song's end, they move only the events of that system).
int RenderWholeScore(PlaybackSession& s, ScoreHeader* header, int row, unsigned textId, bool keepingSlots) {
  ScoreStore* store = s.store;
  // A whole render inside another is refused, as it would clear the tracks the outer one is
  // filling.
  if (g_renderingDisabled || s.quiet || !header || s.scoreRenderDepth) return 0;
  ActivePlaybackSession active(s);
  ++s.scoreRenderDepth;
  RowScope keep(header, row);
  s.notifyAfterRender = true;
  if (!LookupScoreMidDoc(store, header)) CreateScoreMidDoc(store, header);
  SetScoreMidiSynced(store, header, 1);
  const int staves = CountAllStaves(header, row);
  const bool progress = staves >= kProgressStaffCount;
  if (progress) RenderingShell().OpenProgress(textId ? textId : kMidiCreationText, staves);
  if (keepingSlots) SetScoreMidiUndoRecording(store, header, 0);
  // The order matters: the tracks are emptied first, then PrepareScoreTracks makes and names them,
  // and only then do the parts put events in.
  ClearScoreMidiTracks(store, header);
  EnableScoreMidiUpdates(store, header, 0);
  SetScoreMidiUndoRecording(store, header, 0);
  PrepareScoreTracks(store, header, row, true);
  s.fullScoreRender = false;
  // Off while the parts render, so that none of their scopes tells the partner;
  // FinishScoreMidiUpdate below does it once for the whole score.
  s.notifyAfterRender = false;
  CursorLeavePart(header, row);
  ScoreReloadTempoBuffer(header);
  // A tempo of -120 is 0xFF88 in 16 bits and so has the top bit set. When slots are kept, that
  // value brings no tempo event; otherwise one is inserted with the absolute value, 120.
  const bool tempoSet = (static_cast<uint16_t>(header->tempo) & 0x8000) && keepingSlots;
  if (!keepingSlots || !tempoSet) InsertScoreTempo(store, header, 0, 0, 0, std::abs(static_cast<int>(header->tempo)));
  int result = 1;
  {
    // This batch surrounds all parts, so the scopes inside do not start their own: the glissandi
    // last through the score, and pages leave out the extra rendering of linked neighbours.
    BatchScope batch(s);
    TrackListsPinned pinned(LookupScoreMidDoc(store, header));
    // A part that fails makes the result 0, but the parts after it still render.
    const int parts = ScoreGetPartCount(header);
    for (int part = 0; part < parts; ++part)
      if (!RenderPartPlayback(s, header, row, part)) result = 0;
  }
  SetScoreMidiUndoRecording(store, header, 0);
  PrepareScoreTracks(store, header, row, false);
  s.fullScoreRender = true;
  s.notifyAfterRender = true;
  RenderingShell().AddAutomaticDrumTrack(store, header);
  // Recording is left on here, whatever its setting was before the render.
  SetScoreMidiUndoRecording(store, header, 1);
  if (progress) RenderingShell().CloseProgress();
  RenderingShell().PrepareOutput(store);
  EnableScoreMidiUpdates(store, header, 1);
  // After a failure the partner counts as unsynced, so the next render of a part, page, system or
  // staff refreshes the whole score first.
  SetScoreMidiSynced(store, header, result);
  FinishScoreMidiUpdate(store, header);
  // The depth falls last, so a render called while the partner is being told cannot start a second
  // whole render in this session.
  --s.scoreRenderDepth;
  return result;
}

bool EnterStaffAt(ScoreHeader* header, int row, int part, int page, int system, int staff) {
  return CursorSeekStaff(header, row, part, page, system, staff, 0, false) != nullptr;
}

// Takes apart a packed staff address, one byte for each number from the top down: 0x02010300 is
// part 2, page 1, system 3, staff 0.
void UnpackAddress(uint32_t a, int* part, int* page, int* system, int* staff) {
  *part = static_cast<int>((a >> 24) & 0xFF);
  *page = static_cast<int>((a >> 16) & 0xFF);
  *system = static_cast<int>((a >> 8) & 0xFF);
  *staff = static_cast<int>(a & 0xFF);
}

// Renders the measures of the row's staff that start from `from` to `to` (record offsets; to < 0:
// the staff's end); 0 when one failed.
int RenderStaffRange(PlaybackSession& s, ScoreHeader* header, int row, int from, int to) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || !c->staffBlock) return 0;
  int result = 1;
  const int send = StreamSendOffset(c->staffBlock);
  // An end beyond the stream is cut to the send offset, which is also what a negative one stands
  // for.
  const int end = to < 0 ? send : std::min(to, send);
  // The measure that holds `from` starts at the last bound at or before it.
  int start = 0;
  {
    // With bounds at 0, 40 and 90, a `from` of 60 gives a start of 40, because a measure can only
    // be rendered from its opening bound.
    const uint8_t* records = StreamRecordAt(c->staffBlock, 0);
    for (int at = 0; at <= from && at < send;) {
      if (IsMeasureBound(RecordGetKind(records + at))) start = at;
      const int length = records[at + record::kLength];
      if (length <= 0) break;
      at += length;
    }
  }
  // Every bound of the range first gets the state in force there, so that a measure that fails
  // leaves the ones after it right.
  WriteStaffMeasureStates(header, row, start, end);
  for (int at = start; at < send && at <= end;) {
    c = CursorRow(header, row);
    uint8_t* records = StreamRecordAt(c->staffBlock, 0);
    const int kind = RecordGetKind(records + at);
    // A bound exactly at the end opens the next measure and is left out, unless the range starts
    // there. With bounds at 0, 40 and 90, the range 0 to 90 renders 0 and 40, while 40 to 40 still
    // renders the measure at 40.
    if ((kind == kKindSbeg || kind == kKindBarl) && (at < end || at == start) &&
        !RenderRecordPlayback(s, header, row, at)) {
      result = 0;
      // The failed measure is given its nominal length. An edit's render then stops here, while a
      // whole render goes on to the next measure.
      SetFailedMeasureNominal(header, row, at);
      if (!s.scoreRenderDepth) break;
      SetScoreMidiSynced(s.store, header, 1);  // the whole render goes on; it ends unsynced
    }
    // Row and records are fetched again after the render call, so the step to the next record does
    // not rest on pointers taken before it.
    c = CursorRow(header, row);
    records = StreamRecordAt(c->staffBlock, 0);
    const int length = records[at + record::kLength];
    if (length <= 0) break;
    at += length;
  }
  return result;
}

// The time signatures of the row's staff in the conductor track (the first part's first staff
// only): a signature before a measure's first column, or after its last, holds from the barline
// it follows or precedes.
void InsertStaffTimeSignatures(ScoreStore* store, ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  // One staff speaks for the whole score here; without this test each staff would put its own
  // copies into the conductor track.
  if (!c || !c->staffBlock || c->part != 0 || c->staff != 0) return;
  const int staff = GetPlaybackStaffIndex(header, row);
  const uint8_t* records = StreamRecordAt(c->staffBlock, 0);
  const int send = StreamSendOffset(c->staffBlock);
  int bound = -1, numerator = 0, denominator = 0;
  bool columnSeen = false;
  // Places the waiting signature at the time of the given bound. A numerator of 0 means that none
  // is waiting, and setting it to 0 afterwards keeps one signature from being inserted twice. A
  // negative time means no place was found, and the signature is dropped.
  auto insertAt = [&](int boundOffset) {
    if (!numerator || boundOffset < 0) return;
    const int32_t time = GetMeasureEventTime(store, header, 0, staff, GetU16(records + boundOffset, record::kId));
    if (time >= 0) InsertTimeSignatureEvent(store, header, 0, time, numerator, denominator);
    numerator = 0;
  };
  for (int at = 0; at <= send;) {
    const uint8_t* r = records + at;
    const int kind = RecordGetKind(r);
    if (IsMeasureBound(kind)) {
      // A signature still waiting at a bound came after a column of the measure just ended, so it
      // takes effect from this bound.
      insertAt(at);
      bound = at;
      columnSeen = false;
    } else if (kind == kKindVrte || kind == kKindGrcn) {
      // The first column of a measure settles a signature that stood before it: 3/4 between a
      // barline and the first column starts at that barline.
      if (!columnSeen) insertAt(bound);
      columnSeen = true;
    } else if (kind == kKindTmsg && r[time_sig::kDenominator]) {
      // A missing numerator takes the denominator's value, so 0 over 4 becomes 4/4. A signature
      // without a denominator is passed over by the test above.
      numerator = r[time_sig::kNumerator] ? r[time_sig::kNumerator] : r[time_sig::kDenominator];
      denominator = r[time_sig::kDenominator];
    }
    if (r[record::kLength] == 0) break;
    at += r[record::kLength];
  }
}

}  // namespace

RenderingShellService& RenderingShell() { return g_shell.Get(); }
RenderingShellService* SetRenderingShellService(RenderingShellService* service) { return g_shell.Install(service); }

// Returns the old setting as 1 or 0, so a caller can put it back, and switches the MIDI bridge
// along with the rendering.
int EnablePlaybackRendering(int on) {
  const int was = g_renderingDisabled ? 0 : 1;
  g_renderingDisabled = on == 0;
  EnableMidiBridge(on);
  return was;
}

bool PlaybackRenderingEnabled() { return !g_renderingDisabled; }

int EnableStorePlayback(ScoreStore* store, int on) { return EnableStoreMidiBridge(store, on); }

int RenderScorePlayback(PlaybackSession& s, ScoreHeader* header, int row, unsigned textId) {
  return RenderWholeScore(s, header, row, textId, false);
}

// The row's position with its staff slots is kept by the whole render itself.
int RenderScoreKeepingSlots(PlaybackSession& s, ScoreHeader* header, int row) {
  // The row is checked first because the whole render empties the partner's tracks before it
  // reaches any staff.
  return CursorRow(header, row) ? RenderWholeScore(s, header, row, kMidiCreationText, true) : 0;
}

int RefreshScorePlayback(ScoreStore* store, ScoreHeader* header) {
  // The lookup keeps a refresh from creating a partner, which the whole render would otherwise do.
  if (!store || !header || !LookupScoreMidDoc(store, header)) return 0;
  return RenderScoreKeepingSlots(ProgramPlaybackSession(store), header, 2);
}

int RenderPartPlayback(PlaybackSession& s, ScoreHeader* header, int row, int part) {
  if (g_renderingDisabled || s.quiet) return 0;
  if (NeedsRefresh(s, header)) {
    // The refresh goes over the whole score, this part included, so nothing is left to do here.
    RefreshFromDriver(s, header);
    return 1;
  }
  BatchScope batch(s);
  if (part < 0 || CursorEnterPart(header, row, part) <= 0) return 0;
  int result = 1;
  {
    NotifyScope notify(s, header);
    for (int page = 0; page < CursorGetPageCount(header, row); ++page) {
      // Rendering a page moves the row, so the part is entered again before the next one.
      CursorEnterPart(header, row, part);
      if (!RenderPagePlayback(s, header, row, page, part)) result = 0;
    }
  }
  return result;
}

int RenderPagePlayback(PlaybackSession& s, ScoreHeader* header, int row, int page, int part) {
  if (g_renderingDisabled || s.quiet) return 0;
  if (NeedsRefresh(s, header)) {
    RefreshFromDriver(s, header);
    return 1;
  }
  BatchScope batch(s);
  if (CursorEnterPart(header, row, part) <= 0 || CursorEnterPage(header, row, page) <= 0) return 0;
  const int systems = CursorGetSystemCount(header, row);
  NotifyScope notify(s, header);
  int result = 1;
  for (int system = 0; system < systems && result; ++system) {
    // Only a page rendered on its own needs this. Staves joined to its first system from earlier
    // ones render too, up to and including the page's own staff; in a larger batch they get their
    // turn anyway.
    if (batch.started() && system == 0) {
      EnterStaffAt(header, row, part, page, system, 0);
      // RenderLinkedStaves puts the row back when it is done, so the count is read from the same
      // system on each turn.
      for (int staff = 0; staff < StaffCount(header, row); ++staff)
        RenderLinkedStaves(s, header, row, PackStaffAddress(part, page, system, staff), 0);
    }
    result = RenderSystemPlayback(s, header, row, system, page, part);
  }
  // The same at the page's other end: mode 2 follows the joins from the last system onward. It is
  // left out after a failure.
  if (result && batch.started() && systems > 0 && EnterStaffAt(header, row, part, page, systems - 1, 0)) {
    for (int staff = 0; staff < StaffCount(header, row); ++staff)
      RenderLinkedStaves(s, header, row, PackStaffAddress(part, page, systems - 1, staff), 2);
  }
  return result;
}

// Works in three passes: the old events of all staves go, each staff renders in turn, and staves
// reached into from below render once more. A whole render leaves out the first pass, since it
// began by emptying the tracks.
int RenderSystemPlayback(PlaybackSession& s, ScoreHeader* header, int row, int system, int page, int part) {
  if (g_renderingDisabled || s.quiet) return 0;
  if (NeedsRefresh(s, header)) {
    RefreshFromDriver(s, header);
    return 1;
  }
  ActivePlaybackSession active(s);
  if (!EnterStaffAt(header, row, part, page, system, 0)) return 0;
  const int count = StaffCount(header, row);
  std::vector<int> gapAbove(static_cast<size_t>(count), 0);
  // Every staff's old events of the system go first: a staff's measures take their lengths from
  // the longest of the part's staves, and old ones would still count.
  for (int staff = 0; staff < count && !s.scoreRenderDepth; ++staff)
    if (EnterStaffAt(header, row, part, page, system, staff))
      DeleteStaffSystemEvents(s.store, header, part, GetPlaybackStaffIndex(header, row), staff, page, system, true,
                              staff == 0, nullptr);
  NotifyScope notify(s, header);
  int result = 1;
  for (int staff = 0; staff < count; ++staff) {
    if (s.scoreRenderDepth) RenderingShell().StepProgress();
    if (!EnterStaffAt(header, row, part, page, system, staff)) {
      result = 0;
      continue;
    }
    // Kept until the first pass is over, because staff n needs the value of staff n + 1. If staff
    // 2 has a value other than 0, staff 1 renders a second time; staff 0's own value is never
    // asked for.
    gapAbove[static_cast<size_t>(staff)] = Get16(CursorRow(header, row)->staffBlock, stream::kCrossAbove);
    if (result && !RenderStaffPlayback(s, header, row, staff, system, page, part, false)) result = 0;
  }
  // A staff whose neighbour below reaches into it renders again, with that neighbour's notes known.
  for (int staff = 0; staff + 1 < count && result; ++staff)
    if (gapAbove[static_cast<size_t>(staff + 1)] != 0)
      result = RenderStaffPlayback(s, header, row, staff, system, page, part, false);
  return result;
}

int RenderStaffPlayback(PlaybackSession& s, ScoreHeader* header, int row, int staff, int system, int page, int part,
                        bool playbackIndex) {
  if (g_renderingDisabled || s.quiet) return 0;
  if (NeedsRefresh(s, header)) {
    RefreshFromDriver(s, header);
    return 1;
  }
  // Outside a batch the whole chain of joined staves renders, this one among them. The chain opens
  // a batch before it calls back here, so this test fails then and the calls do not go round in
  // circles. An answer of 0 leads on to rendering the staff alone.
  if (!s.batchRunning && RenderLinkedStaves(s, header, row, PackStaffAddress(part, page, system, staff), 1)) return 1;
  BatchScope batch(s);
  UndoOffScope undo(s.store, header);
  // The system must be entered before the next step, since a playback staff is looked up in the
  // staff table of the system the row stands in.
  if (!EnterStaffAt(header, row, part, page, system, 0)) return 0;
  int scoreStaff = staff;
  if (playbackIndex) scoreStaff = FindStaffPlayingThrough(header, row, staff);
  if (scoreStaff < 0 || !EnterStaffAt(header, row, part, page, system, scoreStaff)) return 0;
  int result;
  {
    NotifyScope notify(s, header);
    // The new measure events must be in place before the measures render, for notes hang on them.
    // If they could not be made, no measure is rendered.
    result = ReplaceSystemMeasureEvents(s.store, header, row) ? RenderStaffRange(s, header, row, 0, -1) : 0;
    // This comes after the measures because the signatures take their times from the measure
    // events.
    InsertStaffTimeSignatures(s.store, header, row);
    MarkScoreMidiRepeats(s.store, header);
  }
  return result;
}

// The mode picks a stretch of the chain around the address. With staves A, B and C joined and the
// address at B, mode 0 renders A and B, mode 1 all three, mode 2 B and C. The answer is 0 without
// join data, when a render fails, or when modes 0 and 2 leave only the staff itself.
int RenderLinkedStaves(PlaybackSession& s, ScoreHeader* header, int row, uint32_t address, int mode) {
  RenderingShellService& shell = RenderingShell();
  int32_t previous = -1, next = -1;
  if (!shell.GetStaffJoinLinks(header, row, address, &previous, &next)) return 0;
  // Walk to the chain's ends; a chain that loops stops where it began.
  uint32_t first = address, last = address;
  // A negative link ends the chain. The counter stops a loop that does not pass through the
  // starting address, which the comparison alone would miss.
  for (int guard = 0; previous >= 0 && static_cast<uint32_t>(previous) != address && guard < 4096; ++guard) {
    first = static_cast<uint32_t>(previous);
    int32_t p = -1, n = -1;
    if (!shell.GetStaffJoinLinks(header, row, first, &p, &n)) break;
    previous = p;
  }
  for (int guard = 0; next >= 0 && static_cast<uint32_t>(next) != address && guard < 4096; ++guard) {
    last = static_cast<uint32_t>(next);
    int32_t p = -1, n = -1;
    if (!shell.GetStaffJoinLinks(header, row, last, &p, &n)) break;
    next = n;
  }
  if (mode == 2) first = address;
  if (mode == 0) last = address;
  if (first == last && mode != 1) return 0;
  // With the batch open, RenderStaffPlayback skips its own search for joined staves and renders
  // just the staff it is given.
  BatchScope batch(s);
  RowScope keep(header, row);
  int result = 1;
  uint32_t at = first;
  for (int guard = 0; guard < 4096 && result; ++guard) {
    int part, page, system, staff;
    UnpackAddress(at, &part, &page, &system, &staff);
    result = RenderStaffPlayback(s, header, row, staff, system, page, part, false);
    if (at == last) break;
    int32_t p = -1, n = -1;
    if (!shell.GetStaffJoinLinks(header, row, at, &p, &n) || n < 0) break;
    at = static_cast<uint32_t>(n);
  }
  return result;
}

// Renders from a record in one system to a record in the same or a later one, following one staff.
// Both ends must lie in the same part.
int RenderRecordRangePlayback(PlaybackSession& s, ScoreHeader* header, int row, int staff, int from, int system,
                              int page, int part, int to, int toSystem, int toPage, int toPart, bool playbackIndex) {
  if (g_renderingDisabled || s.quiet || part != toPart) return 0;
  if (NeedsRefresh(s, header)) {
    RefreshFromDriver(s, header);
    return 1;
  }
  UndoOffScope undo(s.store, header);
  BatchScope batch(s);
  if (!EnterStaffAt(header, row, part, page, system, 0)) return 0;
  const int scoreStaff = playbackIndex ? FindStaffPlayingThrough(header, row, staff) : staff;
  if (scoreStaff < 0) return 0;
  // -1 means that the same score staff is taken in every system. Otherwise the playback staff is
  // looked up in each system anew, as it may stand at another place in the table there.
  const int playbackStaff = playbackIndex ? staff : -1;
  NotifyScope notify(s, header);
  EnableScoreMidiUpdates(s.store, header, 0);
  int result = 1;
  // A negative offset counts by its size: -120 starts at 120.
  const int start = from < 0 ? -from : from;
  // Every system from the start to the end address, the same staff (by playback staff when asked).
  for (int pg = page; pg <= toPage && result; ++pg)
    for (int sy = pg == page ? system : 0; result; ++sy) {
      if (pg == toPage && sy > toSystem) break;
      // A system that cannot be entered marks the end of the page, and the outer loop goes on to
      // the next one.
      if (!EnterStaffAt(header, row, part, pg, sy, 0)) break;
      const int at = playbackStaff >= 0 ? FindStaffPlayingThrough(header, row, playbackStaff) : scoreStaff;
      // A system without this staff is passed over and does not end the range.
      if (at < 0 || !EnterStaffAt(header, row, part, pg, sy, at)) continue;
      const bool first = pg == page && sy == system, lastOne = pg == toPage && sy == toSystem;
      // Only the outer systems are cut. From offset 100 in page 0, system 2 to offset 60 in page
      // 1, system 0, the first renders from 100 to its end, the rest of page 0 in full, and the
      // last from 0 to 60.
      result = RenderStaffRange(s, header, row, first ? start : 0, lastOne ? to : -1);
    }
  MarkScoreMidiRepeats(s.store, header);
  EnableScoreMidiUpdates(s.store, header, 1);
  return result;
}

int PrepareScoreTracks(ScoreStore* store, ScoreHeader* header, int row, bool send) {
  if (!header || !LookupScoreMidDoc(store, header)) return 0;
  // The port volumes and the general transposition kept in the score.
  uint8_t volumes[kScorePortSlots];
  for (int port = 0; port < kScorePortSlots; ++port) volumes[port] = static_cast<uint8_t>(ScoreGetPortSetting(header, port));
  SendScorePortSettings(store, header, volumes, static_cast<int8_t>(ScoreGetMasterSetting(header)));
  RowScope keep(header, row);
  for (int part = 0; CursorEnterPart(header, row, part) > 0; ++part) {
    for (int page = 0; CursorEnterPage(header, row, page) > 0; ++page)
      for (int system = 0; CursorEnterSystem(header, row, system) > 0; ++system) {
        const int count = StaffCount(header, row);
        for (int staff = 0; staff < count; ++staff) {
          if (CursorEnterStaff(header, row, staff) <= 0) continue;
          const int playback = GetPlaybackStaffIndex(header, row);
          // One byte longer than the name field and filled with zeros, so a name that uses the
          // whole field still ends.
          char name[staff_definition::kNameSize + 1] = {};
          StaffGetNames(header, row, playback, name, nullptr);
          if (EnsureScoreTrack(store, header, part, playback))
            SetTrackNameFromStaff(store, header, part, playback, std::string(name, strnlen(name, sizeof name - 1)));
          SetupStaffVoiceTracks(store, header, row, send);
          // The row leaves the staff again, so the next one is entered from system level.
          CursorLeaveStaff(header, row);
        }
      }
    // The part's score track; a part with staves has it already (a track for staff 0 would be an
    // empty one when no staff plays through it).
    MidiDocBase* doc = LookupScoreMidDoc(store, header);
    if (doc && !PartScoreTrack(*doc, part)) EnsureScoreTrack(store, header, part, 0);
  }
  return 1;
}

// Gives the four voices of the row's staff their port, channel, program, volume, pan and mute. A
// voice without a channel gets one only if it has stems, and the choice is written back into the
// score.
int SetupStaffVoiceTracks(ScoreStore* store, ScoreHeader* header, int row, bool send) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || !c->staffBlock) return 0;
  const int playback = GetPlaybackStaffIndex(header, row);
  if (!EnsureScoreTrack(store, header, c->part, playback)) return 0;
  char name[staff_definition::kNameSize + 1] = {};
  StaffGetNames(header, row, playback, name, nullptr);
  for (int v = 0; v < 4; ++v) {
    VoiceSettings s;
    int port = 0, channel = 0;
    // A voice record without a (port, channel) pair holds 255 there.
    const bool assigned =
        VoiceGetChannel(header, row, c->staff, v, &port, &channel) != 0 && channel >= 0 && channel < 16;
    // Each count takes two bytes, low byte first, so voice 2's count stands 4 bytes into the
    // table.
    const int stems = GetLE16(c->staffBlock, stream::kStemCounts + size_t(v) * 2);
    ScorePlaybackBridge& outputs = StorePartner(header);
    if (!assigned) {
      if (!stems) continue;
      // The search gives an output ordinal among the enabled devices.
      int output = 0;
      // When no channel is free, the voice is passed over and its track keeps the settings it has.
      if (!ScoreFindFreeChannel(header, &output, &channel)) continue;
      VoiceAssignChannel(header, row, c->staff, v, output, channel, true);
      // The score is given the output's ordinal, but the track needs the port, so the ordinal is
      // translated here.
      port = outputs.GetEnabledOutputPort(output);
    }
    // The port goes to its ordinal and back, so the track gets the port the list of enabled
    // outputs gives for it and not simply the stored number.
    s.port = outputs.GetEnabledOutputPort(outputs.GetEnabledOutputOrdinal(port));
    s.channel = channel;
    s.sendVolume = send;
    s.program = VoiceGetEffectiveProgram(header, row, c->staff, v);
    if (const uint8_t* record = GetVoiceRecord(header, row, c->staff, v)) {
      const int volume = record[voice_record::kVolume];
      // Values outside 1 to 127 become 100: a stored 0 or 255 plays at 100, a stored 64 stays 64.
      s.volume = volume > 0 && volume <= 127 ? volume : 100;
      // The byte is read as signed, so 0xF0 is -16.
      s.pan = static_cast<int8_t>(record[voice_record::kPan]);
      s.mute = record[voice_record::kMute] != 0;
    }
    SetTrackVoiceSettings(store, header, c->part, playback, v, s);
  }
  return 1;
}

// Finds the score staff that sounds on a playback staff. An id below 37 names the playback staff;
// with a higher one the staff plays through its own index. With ids 1, 0 and 255, playback staff 0
// is found at index 1 and playback staff 2 at index 2. The first match wins, and -1 means none.
int FindStaffPlayingThrough(ScoreHeader* header, int row, int playbackStaff) {
  uint8_t* table = CursorGetActiveStaffTable(header, row);
  if (!table) return -1;
  const int count = std::min<int>(staff_table::Count(table), staff_table::kMaxEntries);
  for (int i = 0; i < count; ++i) {
    const int id = staff_table::Entry(table, i)[staff_table::kId];
    if ((id < 37 ? id : i) == playbackStaff) return i;
  }
  return -1;
}

int SetStaffNameFromTrack(ScoreHeader* header, int row, int part, int staff, const std::string& text) {
  if (!header) return 0;
  RowScope keep(header, row);
  if (CursorEnterPart(header, row, part) <= 0) return 0;
  char name[staff_definition::kNameSize] = {};
  // At most one byte less than the field is copied, so the zero at the end of the buffer stays and
  // closes the name.
  std::memcpy(name, text.data(), std::min(text.size(), sizeof name - 1));
  return StaffSetOwnNames(header, row, staff, name, nullptr);
}

// Works on the staff cursor row 0 stands in and takes voices numbered from 1 to 4. Returns the
// offset of the stem's column, or -1 with nothing changed when the input does not fit.
int ReassignVoiceAndRender(PlaybackSession& s, ScoreHeader* header, int stemOffset, int voice) {
  BlockCursor* c = CursorRow(header, 0);
  if (!c || !c->staffBlock || voice < 1 || voice > 4) return -1;
  uint8_t* stream = c->staffBlock;
  uint8_t* records = StreamRecordAt(stream, 0);
  const int send = StreamSendOffset(stream);
  if (stemOffset < 0 || stemOffset >= send || RecordGetKind(records + stemOffset) != kKindStem) return -1;
  // The column the stem stands in.
  int column = -1;
  // The last column record met before the stem is the one it belongs to. A record without length
  // would hold the walk in place, so it ends the call.
  for (int at = 0; at < stemOffset;) {
    const int kind = RecordGetKind(records + at);
    if (kind == kKindVrte || kind == kKindGrcn) column = at;
    const int length = records[at + record::kLength];
    if (length <= 0) return -1;
    at += length;
  }
  if (column < 0) return -1;
  uint8_t* moved = records + stemOffset;
  const int oldVoice = moved[stem::kVoice] & 3;
  // Records number the voices from 0, so voice 3 becomes 2. If the stem was in voice 0 and a
  // neighbour in 2, the neighbour goes to 0 and the stem to 2.
  const int target = voice - 1;
  // Another stem of the column already in the voice takes the moved stem's old voice; the ties of
  // the stems that moved follow them.
  std::vector<int> retarget{stemOffset};
  for (int at = column + records[column + record::kLength]; at < send;) {
    uint8_t* r = records + at;
    const int kind = RecordGetKind(r);
    // The column ends at the next column or measure bound; stems beyond it keep their voices.
    if (kind == kKindVrte || kind == kKindGrcn || IsMeasureBound(kind)) break;
    if (kind == kKindStem && at != stemOffset && (r[stem::kVoice] & 3) == target) {
      StemReassignVoice(stream, r, oldVoice);
      retarget.push_back(at);
    }
    if (r[record::kLength] == 0) break;
    at += r[record::kLength];
  }
  // The chosen voice is passed with the forced bit added, 0x42 for voice 3, while a stem that gave
  // way above gets its new voice without it.
  StemReassignVoice(stream, moved, target | kForcedVoice);
  // Ties follow only once all the stems have their new voices, so none is matched against a
  // half-finished exchange.
  for (int at : retarget) RetargetNoteTies(header, at);
  RenderRecordPlayback(s, header, 0, column);
  return column;
}

int ReassignVoiceAndRender(PlaybackSession& s, ScoreHeader* header, ShortPoint point, int voice) {
  const int stem = StaffFindStemAtPoint(header, 0, point);
  return stem < 0 ? -1 : ReassignVoiceAndRender(s, header, stem, voice);
}

// The program's renders: in the session rendering on this thread, else the current store's.
int RenderScorePlayback(ScoreHeader* header, int row, unsigned textId) {
  return RenderScorePlayback(ProgramPlaybackSession(header), header, row, textId);
}
int RenderScoreKeepingSlots(ScoreHeader* header, int row) {
  return RenderScoreKeepingSlots(ProgramPlaybackSession(header), header, row);
}
int RenderPartPlayback(ScoreHeader* header, int row, int part) {
  return RenderPartPlayback(ProgramPlaybackSession(header), header, row, part);
}
int RenderPagePlayback(ScoreHeader* header, int row, int page, int part) {
  return RenderPagePlayback(ProgramPlaybackSession(header), header, row, page, part);
}
int RenderSystemPlayback(ScoreHeader* header, int row, int system, int page, int part) {
  return RenderSystemPlayback(ProgramPlaybackSession(header), header, row, system, page, part);
}
int RenderStaffPlayback(ScoreHeader* header, int row, int staff, int system, int page, int part, bool playbackIndex) {
  return RenderStaffPlayback(ProgramPlaybackSession(header), header, row, staff, system, page, part, playbackIndex);
}
int RenderLinkedStaves(ScoreHeader* header, int row, uint32_t address, int mode) {
  return RenderLinkedStaves(ProgramPlaybackSession(header), header, row, address, mode);
}
int RenderRecordRangePlayback(ScoreHeader* header, int row, int staff, int from, int system, int page, int part, int to,
                              int toSystem, int toPage, int toPart, bool playbackIndex) {
  return RenderRecordRangePlayback(ProgramPlaybackSession(header), header, row, staff, from, system, page, part, to, toSystem,
                                   toPage, toPart, playbackIndex);
}
int ReassignVoiceAndRender(ScoreHeader* header, int stemOffset, int voice) {
  return ReassignVoiceAndRender(ProgramPlaybackSession(header), header, stemOffset, voice);
}
int ReassignVoiceAndRender(ScoreHeader* header, ShortPoint point, int voice) {
  return ReassignVoiceAndRender(ProgramPlaybackSession(header), header, point, voice);
}

int PrepareScoreMidiOutput(ScoreStore* store, ScoreHeader* header) {
  MidiDocBase* doc = LookupScoreMidDoc(store, header);
  if (!doc) return 0;
  CMidiSequence& seq = doc->sequence;
  // The index 127 ends the walk over the tracks.
  for (int n = seq.GetFirstTrackIndex(); n != 127; n = seq.GetNextTrackIndex(n))
    if (CMidiTrack* track = seq.GetTrack(n)) AssignTrackOutputPort(*track, 255);
  return 1;
}

int ExportScoreMidiFile(ScoreStore* store, ScoreHeader* header, const QString& path, int type, std::string* message) {
  MidiDocBase* doc = LookupScoreMidDoc(store, header);
  if (!doc) {
    if (message) *message = "the score has no MIDI partner";
    return 0;
  }
  // A type other than the two known formats is saved as format 1.
  if (type != kSaveFormat0 && type != kSaveFormat1) type = kSaveFormat1;
  return doc->sequence.SaveFile(path.toStdString(), type, message);
}

// A negative index in the saved position marks a level the row had not entered. The position is
// restored first and the row then leaves the highest such level: with part 0, page 2 and system -1
// it ends up on page 2, outside any system.
void RestoreCursorRow(ScoreHeader* header, int row, const CursorPosition& p) {
  if (p.part < 0) {
    CursorLeavePart(header, row);
    return;
  }
  CursorRestorePosition(header, row, &p);
  if (p.page < 0)
    CursorLeavePage(header, row);
  else if (p.system < 0)
    CursorLeaveSystem(header, row);
  else if (p.staff < 0)
    CursorLeaveStaff(header, row);
}
