/*
 * Writes a rendered score into its MIDI document: measure events, notes, tempos, controllers,
 * signatures and voice settings. Measure events are score notes in a staff's track, addressed by
 * part, staff and list position, and the other events hang on them and take their times relative
 * to them. Those of staff 0 get a twin in the part's score track, which carries repeats and
 * voltas. Tracks must exist before notes go in, SetMeasureLength then fixes where a measure ends,
 * and FinishScoreMidiUpdate rebuilds the measure map at the end. Functions that change the
 * document mostly hold a ScoreBusyGuard while they work.
 */
#include "playback/output_events.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "midi/engine/midi_player.h"
#include "midi/model/measure_map.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi/model/score_event_kinds.h"
#include "playback/busy_guard.h"
#include "playback/playback_session.h"
#include "playback/score_rendering.h"
#include "playback/measure_table.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_pair_registry.h"

namespace {

// Places in a measure event's 20 state bytes: four staff-table bytes, then the carried state.
constexpr size_t kStateStaffBytes = 0, kStateOttava = 4, kStateHairpins = 5, kStateSlurDepth = 6,
                 kStateSlurValue = 10, kStateMarks = 14;
// InsertRenderedNote sets this bit on a barline that a legato note rings past; ClearExtendedMarks
// takes it away again.
constexpr uint8_t kExtensionMark = 0x08;
// Both live in the event's state byte, not in the 20 state bytes. The bits outside these masks
// belong to other users, such as the grace flag calls, and must survive a write.
constexpr uint8_t kClefMask = 0x0F, kCrescendoBit = 0x20;
constexpr int kHintMeasures = 17, kHintSong = 14;

struct Lookup {
  MidiDocBase* doc;
  explicit Lookup(ScoreStore* store, ScoreHeader* header) : doc(LookupScoreMidDoc(store, header)) {}
};

// Replaces n bytes from `at` by reading all 20, patching the copy and storing it whole, so the
// neighbouring fields keep their values. The caller must keep at + n within 20.
void WriteState(CScoreNoteEvent& e, size_t at, const uint8_t* bytes, size_t n) {
  std::array<uint8_t, 20> s = e.score_state();
  std::copy(bytes, bytes + n, s.begin() + static_cast<std::ptrdiff_t>(at));
  e.CopyScoreState(s.data(), s.data() + 4);
}

}  // namespace

namespace {
// The score note with a key and ordinal, as FindScoreNote finds it walking from the track's first;
// the answers the document keeps are checked before use.
ListPos FindScoreNoteQuickly(MidiDocBase& doc, const CMidiTrack* track, int32_t keyWithOrdinal) {
  // Keys without an ordinal in the low byte, and -1, are not worth keeping and go straight to the
  // walk.
  if (!track || (keyWithOrdinal & 0xFF) == 0 || keyWithOrdinal == -1) return FindScoreNote(track, keyWithOrdinal);
  auto& kept = doc.foundScoreNotes;
  // Track address and key are mixed into one slot number. Two pairs may share a slot, in which
  // case the later find replaces the earlier.
  const size_t slot = (reinterpret_cast<uintptr_t>(track) / 64 ^ static_cast<uint32_t>(keyWithOrdinal) * 2654435761u) % kept.size();
  MidiDocBase::FoundScoreNote& k = kept[slot];
  // Recounting at the kept position proves the entry: an event of the same key inserted or removed
  // before it changes the ordinal, and the full walk then runs again.
  if (k.track == track && k.key == keyWithOrdinal && k.position && CountScoreNotesWithKey(track, k.position) == keyWithOrdinal)
    return k.position;
  const ListPos found = FindScoreNote(track, keyWithOrdinal);
  // Failed searches are not kept, so a note inserted later is found.
  if (found && found != kListEnd) k = MidiDocBase::FoundScoreNote{track, keyWithOrdinal, found};
  return found;
}
}  // namespace

// Finds the matching event in the part's score track by key and ordinal, not by time: the third
// event of a key on the staff matches the third of that key there. Insertions and deletions must
// therefore keep both tracks in step, or the pairing slips. Null when either track or the match is
// missing.
CScoreNoteEvent* TwinOf(MidiDocBase& doc, int part, int staff, CScoreNoteEvent& event) {
  CMidiTrack* track = StaffTrack(doc, part, staff);
  CMidiTrack* scoreTrack = PartScoreTrack(doc, part);
  if (!track || !scoreTrack) return nullptr;
  const ListPos p = FindScoreNoteQuickly(doc, scoreTrack, CountScoreNotesWithKey(track, event.list_position()));
  if (p == 0 || p == kListEnd) return nullptr;
  return AsScoreNoteEvent(scoreTrack->GetEventAt(p));
}

namespace {

// Removes the plain events hanging on a score note.
void RemoveAnchoredEvents(CMidiTrack* track, CScoreNoteEvent* anchor) {
  if (!track || !anchor) return;
  // Positions are gathered first and removed afterwards, so the walk does not step on from an
  // event that has just been taken out.
  std::vector<ListPos> doomed;
  for (ListPos p = track->events().NextIndex(anchor->list_position()); p; p = track->events().NextIndex(p)) {
    CMidiEvent* e = track->GetEventAt(p);
    if (!e || e->IsEndOfTrack()) break;
    if (e->IsScoreNote()) break;
    // Note-offs are left out of the list even when they hang on the anchor.
    if (e->prev_event() == anchor && !(e->IsNote() && e->IsNoteOff())) doomed.push_back(p);
  }
  // Each position is looked up afresh, and one that no longer holds an event is passed over.
  for (ListPos p : doomed)
    if (CMidiEvent* e = track->GetEventAt(p)) e->RemoveFromTrack(track, false, nullptr);
}

// Plays the document's time signature back into its current values.
void RebuildMeasures(MidiDocBase& doc) {
  doc.sequence.BuildMeasureMap(doc.measureMap);
  doc.NotifyViews(nullptr, kHintMeasures, nullptr);
  if (!doc.consoleQuiet) doc.NotifyConsoles(kHintMeasures, 0);
  // The document counts as modified from here until FinishScoreMidiUpdate clears the flag.
  doc.SetModifiedFlag(true);
}

}  // namespace

// Track number 0 counts as no track, because track 0 is the score track of part 0 and not a staff.
CMidiTrack* StaffTrack(MidiDocBase& doc, int part, int staff) {
  if (part < 0 || staff < 0) return nullptr;
  const int n = doc.TrackOfStaffVoice(part, staff);
  return n > 0 ? doc.sequence.GetTrack(n) : nullptr;
}

// Part 0 uses track 0, and the others count down from the top: part 1 has track 255, part 2 has
// 254. This keeps them away from the staff tracks, which are numbered from below.
CMidiTrack* PartScoreTrack(MidiDocBase& doc, int part) {
  if (part < 0) return nullptr;
  return doc.sequence.GetTrack(part == 0 ? 0 : 256 - part);
}

// Position 0 means no event. The result is also null when the position holds something other than
// a score note, so callers need a single test for both cases.
CScoreNoteEvent* MeasureEventAt(MidiDocBase& doc, int part, int staff, int position) {
  CMidiTrack* t = StaffTrack(doc, part, staff);
  if (!t || position <= 0) return nullptr;
  return AsScoreNoteEvent(t->GetEventAt(static_cast<ListPos>(position)));
}

// Makes sure the track of a staff exists and returns 1 if so. Calling it again for an existing
// track adds nothing. An empty document is first set up from scratch, which removes all tracks and
// so has to come before the staff's own track is made.
int EnsureScoreTrack(ScoreStore* store, ScoreHeader* header, int part, int staff) {
  MidiDocBase* doc = Lookup(store, header).doc;
  if (!doc) return 0;
  ScoreBusyGuard busy(*doc);
  const int number = doc->TrackOfStaffVoice(part, staff);
  if (number <= 0 || number >= kNoTrack) return 0;
  CMidiSequence& seq = doc->sequence;
  CMidiTrack* first = seq.GetTrack(0);
  // An absent first track, or one holding nothing but its end marker, means the document has no
  // content to lose.
  if (seq.GetTrackCount() == 0 || !first || !first->GetHeadEvent() || first->GetHeadEvent()->IsEndOfTrack()) {
    doc->SetSongLength(0, false);
    seq.RemoveAll();
    // 384 ticks a whole note makes a quarter 96 ticks, the figure the preview length in
    // InsertRenderedNote relies on.
    doc->wholeNoteTicks = doc->wholeNoteTicksCurrent = 384;
    seq.header().format = 1;  // a track per staff, kept apart when saved
    if (seq.EnsureTrack(true, 0, false, false) == kNoTrack) return 0;
    doc->NotifyViews(nullptr, 25, nullptr);
    seq.SetSmpteOffset(0, 0, 0, 0, 0);
    // 500000 microseconds a quarter is 120 quarters a minute; the signature below is 4/4, its
    // denominator given as the power 2.
    seq.SetTempo(500000, 0);
    seq.SetTimeSignature(4, 2, 24, 8, 0);
    // The set-up steps must not be undoable one by one, so both histories start empty.
    seq.undo().RemoveAll();
    seq.redo().RemoveAll();
  }
  doc->linkedToScore = true;
  if (!seq.GetTrack(number)) {
    if (seq.EnsureTrack(true, number, false, false) == kNoTrack) return 0;
    CMidiTrack* t = seq.GetTrack(number);
    t->set_flags(t->flags() | CMidiTrack::kScoreStaff);
    doc->NotifyViews(nullptr, 25, nullptr);
  }
  // Part 0 already has its score track in track 0; other parts need one of their own before twins
  // can be placed.
  if (part > 0 && seq.EnsureAuxTrack(true, part) == kNoTrack) return 0;
  return seq.GetTrack(number) ? 1 : 0;
}

// Puts a measure event into the staff's track and, for staff 0, its twin into the score track,
// then gives the twin the repeat and volta data. Returns the list position by which the other
// functions address the event, or 0 on failure. A missing track is created on the way.
uint16_t InsertScoreNoteEvent(ScoreStore* store, ScoreHeader* header, int repeatEnd, int repeatStart, int playCount,
                              int voltaFrom, int voltaTo, int part, int page, int system, int recordOffset,
                              int playbackStaff, int32_t time, uint16_t hint, int staff) {
  MidiDocBase* doc = Lookup(store, header).doc;
  if (!doc) return 0;
  ScoreBusyGuard busy(*doc);
  CMidiTrack* track = StaffTrack(*doc, part, playbackStaff);
  if (!track) {
    if (!EnsureScoreTrack(store, header, part, playbackStaff)) return 0;
    track = StaffTrack(*doc, part, playbackStaff);
  }
  if (!track) return 0;
  CScoreNoteEvent e;
  e.SetScoreKey(static_cast<uint8_t>(staff), static_cast<uint8_t>(page), static_cast<uint8_t>(system), 0);
  e.set_delta(std::max(time, 0));
  e.SetScorePosition(static_cast<uint16_t>(recordOffset));
  // The event goes before the measure event that the hint names (the barline after it), also at
  // the same time: that event and those after it step aside for the insertion.
  // The twins in the score track likewise.
  CScoreNoteEvent* before = hint ? AsScoreNoteEvent(track->GetEventAt(hint)) : nullptr;
  const int32_t beforeTime = before ? before->GetTime() : 0;
  CScoreNoteEvent* beforeTwin = nullptr;
  // Stepping aside is needed only for equal times; otherwise time order alone decides the place.
  // With a barline at 384 and a new event at 384, the barline moves to 385, the event goes in, and
  // the barline returns to 384 behind it.
  if (before && beforeTime == std::max(time, 0)) {
    if (staff == 0) beforeTwin = TwinOf(*doc, part, playbackStaff, *before);
    // A twin standing at another time would not compete for the place, so it stays where it is.
    if (beforeTwin && beforeTwin->GetTime() != beforeTime) beforeTwin = nullptr;
    before->ShiftTimeFrom(beforeTime + 1);
    if (beforeTwin) beforeTwin->ShiftTimeFrom(beforeTime + 1);
  } else {
    before = nullptr;
  }
  const ListPos pos = e.InsertIntoTrackAtTime(track);
  // The result has 16 bits, so a position above 0xFFFF counts as not placed.
  CScoreNoteEvent* placed = pos && pos <= 0xFFFF ? AsScoreNoteEvent(track->GetEventAt(pos)) : nullptr;
  if (placed) placed->SetScorePosition(static_cast<uint16_t>(recordOffset));
  ListPos twinPos = 0;
  // The twin takes the same key bytes as the staff's event, since TwinOf pairs the two by key and
  // ordinal.
  if (placed && staff == 0) {
    if (CMidiTrack* scoreTrack = PartScoreTrack(*doc, part)) {
      CLinkedScoreNoteEvent twin;
      twin.SetScoreKey(static_cast<uint8_t>(staff), static_cast<uint8_t>(page), static_cast<uint8_t>(system), 0);
      twin.set_delta(std::max(time, 0));
      twin.SetScorePosition(static_cast<uint16_t>(recordOffset));
      twinPos = twin.InsertIntoTrackAtTime(scoreTrack);
    }
  }
  // The times are restored before the failure exit below, so a failed insertion does not leave
  // later events a tick late.
  if (before) before->ShiftTimeFrom(beforeTime);
  if (beforeTwin) beforeTwin->ShiftTimeFrom(beforeTime);
  if (!placed) return 0;
  // The flags live on the twin, so without one there is nothing to set; the position is returned
  // either way.
  if (twinPos)
    SetScoreNoteEventFlags(store, header, repeatEnd, repeatStart, playCount, voltaFrom, voltaTo, part, playbackStaff,
                           static_cast<int>(pos), 0);
  return static_cast<uint16_t>(pos);
}

// Stores repeat and volta data on the twin in the score track, leaving the staff's own event
// untouched. Returns 0 when the call is skipped or no twin is found.
int SetScoreNoteEventFlags(ScoreStore* store, ScoreHeader* header, int repeatEnd, int repeatStart, int playCount,
                           int voltaFrom, int voltaTo, int part, int staff, int position, int skip) {
  if (skip) return 0;
  MidiDocBase* doc = Lookup(store, header).doc;
  if (!doc) return 0;
  ScoreBusyGuard busy(*doc);
  CScoreNoteEvent* e = MeasureEventAt(*doc, part, staff, position);
  CScoreNoteEvent* twin = e ? TwinOf(*doc, part, staff, *e) : nullptr;
  if (!twin) return 0;
  // The twin's pass flags: bit 0 repeat start, bit 1 repeat end, bit 2 volta from, bit 3 volta to.
  int flags = (repeatStart ? 1 : 0) | (repeatEnd ? 2 : 0) | (voltaFrom ? 4 : 0) | (voltaTo ? 8 : 0);
  twin->SetPassFlags(flags);
  // A repeat plays twice unless its barline asks for more.
  if ((repeatEnd || repeatStart) && playCount < 2) playCount = 2;
  // The run is the range of passes. A volta takes precedence over the play count: from 0 to 2
  // becomes passes 1 to 2, and from 3 to 0 becomes 3 to 3. Without a volta it runs from 1 to the
  // play count.
  if (voltaFrom || voltaTo)
    twin->SetPassRun(std::max(1, voltaFrom), std::max(std::max(1, voltaFrom), voltaTo));
  else
    twin->SetPassRun(1, std::max(1, playCount));
  return 1;
}

// Failure is -1, because 0 is a valid time at the start of the song.
int32_t GetMeasureEventTime(ScoreStore* store, ScoreHeader* header, int part, int staff, int position) {
  MidiDocBase* doc = Lookup(store, header).doc;
  if (!doc) return -1;
  CScoreNoteEvent* e = MeasureEventAt(*doc, part, staff, position);
  return e ? e->GetTime() : -1;
}

// Unpacks the state carried at a barline; SetMeasureEventState writes the same layout. Returns 0
// and leaves `state` alone when there is no such event.
int GetMeasureEventState(ScoreStore* store, ScoreHeader* header, int part, int staff, int position,
                         MeasureEventState* state) {
  MidiDocBase* doc = Lookup(store, header).doc;
  CScoreNoteEvent* e = doc ? MeasureEventAt(*doc, part, staff, position) : nullptr;
  if (!e || !state) return 0;
  const auto& s = e->score_state();
  state->clef = e->state_byte() & kClefMask;
  state->crescendoPending = (e->state_byte() & kCrescendoBit) ? 1 : 0;
  // The key is stored as an unsigned byte and must be read back as signed: 0xFD is -3, three
  // flats.
  state->key = static_cast<int8_t>(e->state_value());
  int n = 4, k = 2;
  e->GetTimeSignature(&n, &k);
  state->numerator = static_cast<uint8_t>(n);
  state->log2Denominator = static_cast<uint8_t>(k);
  state->ottava = s[kStateOttava];
  state->hairpinsActive = s[kStateHairpins];
  // Four voices with one byte each: depths in state bytes 6 to 9, values in 10 to 13.
  for (int v = 0; v < 4; ++v) {
    state->slurDepth[v] = s[kStateSlurDepth + static_cast<size_t>(v)];
    state->slurValue[v] = s[kStateSlurValue + static_cast<size_t>(v)];
  }
  return 1;
}

int SetMeasureEventState(ScoreStore* store, ScoreHeader* header, int part, int staff, int position,
                         const MeasureEventState& state) {
  MidiDocBase* doc = Lookup(store, header).doc;
  CScoreNoteEvent* e = doc ? MeasureEventAt(*doc, part, staff, position) : nullptr;
  if (!e) return 0;
  ScoreBusyGuard busy(*doc);
  // The clef and crescendo bits are replaced and the rest of the byte is carried over, so grace
  // flags set earlier survive.
  uint8_t flags = static_cast<uint8_t>((e->state_byte() & ~(kClefMask | kCrescendoBit)) | (state.clef & kClefMask));
  if (state.crescendoPending) flags |= kCrescendoBit;
  e->set_state_byte(flags);
  // A key of 127 means leave the stored key as it is, since 0 is a real key; a numerator of 0 does
  // the same for the time signature.
  if (state.key != 127) e->set_state_value(static_cast<uint8_t>(state.key));
  if (state.numerator != 0) e->set_time_signature(state.numerator, state.log2Denominator);
  // These ten bytes fill state bytes 4 to 13 in order: ottava, hairpins, four depths, four values.
  // The staff bytes before them and the marks byte at 14 are not touched.
  uint8_t bytes[10] = {state.ottava, state.hairpinsActive};
  for (int v = 0; v < 4; ++v) {
    bytes[2 + v] = state.slurDepth[v];
    bytes[6 + v] = state.slurValue[v];
  }
  WriteState(*e, kStateOttava, bytes, sizeof bytes);
  return 1;
}

int SetMeasureEventRecordOffset(ScoreStore* store, ScoreHeader* header, int offset, int part, int staff,
                                int position) {
  MidiDocBase* doc = Lookup(store, header).doc;
  CScoreNoteEvent* e = doc ? MeasureEventAt(*doc, part, staff, position) : nullptr;
  if (!e) return 0;
  ScoreBusyGuard busy(*doc);
  // Shifting is relative to this event and reaches further than it, so it is done only if the
  // offset differs. The comparison uses 16 bits, the width in which offsets are stored.
  if (e->GetScorePosition() != static_cast<uint16_t>(offset)) e->ShiftScorePositionFrom(static_cast<uint16_t>(offset));
  return 1;
}

int SetMeasureEventStaffBytes(ScoreStore* store, ScoreHeader* header, int part, int staff, int position,
                              const uint8_t bytes[4]) {
  MidiDocBase* doc = Lookup(store, header).doc;
  CScoreNoteEvent* e = doc ? MeasureEventAt(*doc, part, staff, position) : nullptr;
  if (!e) return 0;
  WriteState(*e, kStateStaffBytes, bytes, 4);
  return 1;
}

// Stores the count on the event and its twin, and adds mark flags to the twin. The result tells
// whether the twin's marks changed, so 0 does not mean that nothing was stored.
int SetMeasureEventRepeatFlags(ScoreStore* store, ScoreHeader* header, int part, int staff, int position,
                               uint32_t flags, int count) {
  MidiDocBase* doc = Lookup(store, header).doc;
  CScoreNoteEvent* e = doc ? MeasureEventAt(*doc, part, staff, position) : nullptr;
  if (!e) return 0;
  ScoreBusyGuard busy(*doc);
  e->set_measure_count(static_cast<uint8_t>(std::clamp(count, 1, 255)));
  CScoreNoteEvent* twin = TwinOf(*doc, part, staff, *e);
  // By now the count is on the staff's event; with flags of 255 the twin keeps both its count and
  // its marks.
  if (!twin || flags == 255) return 0;
  const int before = twin->GetMarkFlag();
  twin->set_measure_count(static_cast<uint8_t>(std::clamp(count, 1, 255)));
  // Flags are merged into those already there, so a second call can add marks but not remove them.
  twin->SetMarkFlag(before | static_cast<int>(flags & 0xFFFF));
  return twin->GetMarkFlag() != before ? 1 : 0;
}

// `bit` is a mask for the state byte, not a bit number. A missing event reads as 0.
int GetMeasureEventGraceFlag(ScoreStore* store, ScoreHeader* header, int part, int staff, int position, int bit) {
  MidiDocBase* doc = Lookup(store, header).doc;
  CScoreNoteEvent* e = doc ? MeasureEventAt(*doc, part, staff, position) : nullptr;
  return e && (e->state_byte() & bit) ? 1 : 0;
}

// Returns the flag's value before the change, as 0 or 1. A missing event also gives 0, so the
// result cannot serve as a success test.
int SetMeasureEventGraceFlag(ScoreStore* store, ScoreHeader* header, int part, int staff, int position, int bit,
                             int value) {
  MidiDocBase* doc = Lookup(store, header).doc;
  CScoreNoteEvent* e = doc ? MeasureEventAt(*doc, part, staff, position) : nullptr;
  if (!e) return 0;
  const int before = e->state_byte() & bit ? 1 : 0;
  e->set_state_byte(static_cast<uint8_t>(value ? (e->state_byte() | bit) : (e->state_byte() & ~bit)));
  return before;
}

// Clears out what was rendered after a measure event, so that the measure can be rendered again.
// The event itself stays as the anchor.
int DeleteTrackEventsBetween(ScoreStore* store, ScoreHeader* header, int part, int staff, int from, int to, int twin) {
  MidiDocBase* doc = Lookup(store, header).doc;
  CScoreNoteEvent* e = doc ? MeasureEventAt(*doc, part, staff, from) : nullptr;
  if (!e) return 0;
  ScoreBusyGuard busy(*doc);
  // On the score track the events hanging on the twin go, up to the next score note; `to` limits
  // the staff's track alone.
  if (twin) RemoveAnchoredEvents(PartScoreTrack(*doc, part), TwinOf(*doc, part, staff, *e));
  RemoveEventsAfterScoreNote(StaffTrack(*doc, part, staff), static_cast<ListPos>(from), static_cast<ListPos>(to), -1);
  return 1;
}

namespace {
// A measure starts at the event: the next measure event closes it in the same system.
bool HasNotes(const CScoreNoteEvent* e) {
  // Key3 is the same for events of one system. The barline that ends a system is followed by an
  // event with another key, so no measure starts there.
  const CScoreNoteEvent* next = e->next_score_note();
  return next && next->Key3() == e->Key3();
}
}  // namespace

// Returns the list position of the next event that opens a measure, or 0 at the end. Barlines that
// merely close a system are stepped over, as is the last event of the track.
int FindNextMeasureEvent(ScoreStore* store, ScoreHeader* header, int part, int staff, int position) {
  MidiDocBase* doc = Lookup(store, header).doc;
  CScoreNoteEvent* e = doc ? MeasureEventAt(*doc, part, staff, position) : nullptr;
  for (CScoreNoteEvent* n = e ? e->next_score_note() : nullptr; n; n = n->next_score_note())
    if (HasNotes(n)) return static_cast<int>(n->list_position());
  return 0;
}

// The search starts at the event before the given one, so repeated calls move backwards through
// the measures; 0 means that none is left.
int FindPreviousMeasureEvent(ScoreStore* store, ScoreHeader* header, int part, int staff, int position) {
  MidiDocBase* doc = Lookup(store, header).doc;
  CScoreNoteEvent* e = doc ? MeasureEventAt(*doc, part, staff, position) : nullptr;
  for (CScoreNoteEvent* n = e ? e->prev_score_note() : nullptr; n; n = n->prev_score_note())
    if (HasNotes(n)) return static_cast<int>(n->list_position());
  return 0;
}

// Gives back the address stored in the event: the key bytes hold staff, page and system. Any
// output pointer may be null. The part is not stored in the key and is simply the argument
// returned.
int GetMeasureEventAddress(ScoreStore* store, ScoreHeader* header, int part, int staff, int position, int* outPart,
                           int* page, int* system, int* outStaff, int* offset) {
  MidiDocBase* doc = Lookup(store, header).doc;
  CScoreNoteEvent* e = doc ? MeasureEventAt(*doc, part, staff, position) : nullptr;
  if (!e) return 0;
  if (outPart) *outPart = part;
  if (outStaff) *outStaff = e->GetScoreKeyByte1();
  if (page) *page = e->GetScoreKeyByte2();
  if (system) *system = e->GetScoreKeyByte3();
  if (offset) *offset = e->GetScorePosition();
  return 1;
}

bool MeasureEventExtended(const CScoreNoteEvent& event) { return event.score_state()[kStateMarks] & kExtensionMark; }

int ClearExtendedMarks(ScoreStore* store, ScoreHeader* header, int part, int staff, int position) {
  MidiDocBase* doc = Lookup(store, header).doc;
  CScoreNoteEvent* e = doc ? MeasureEventAt(*doc, part, staff, position) : nullptr;
  if (!e) return 0;
  const int32_t time = e->GetTime();
  const uint8_t cleared = 0;
  // Several events can share a time, as when one system closes and the next one opens, and the
  // mark may sit on any of them. The whole marks byte is zeroed, not just the extension bit.
  for (CScoreNoteEvent* n = e; n && n->GetTime() == time; n = n->next_score_note()) WriteState(*n, kStateMarks, &cleared, 1);
  return 1;
}

namespace {

// The end of the song's opening measure on a staff of the part (its first measure event after
// time 0); null while that staff has not been laid out.
CScoreNoteEvent* OpeningMeasureEnd(MidiDocBase& doc, int part, int staff) {
  CMidiTrack* t = StaffTrack(doc, part, staff);
  if (!t) return nullptr;
  for (ListPos p = t->events().GetHeadPosition(); p && p != kListEnd; p = t->events().NextIndex(p))
    if (CScoreNoteEvent* first = AsScoreNoteEvent(t->GetEventAt(p))) {
      for (CScoreNoteEvent* e = first; e; e = e->next_score_note())
        if (e->GetTime() > 0) return e->span_value() > 0 ? e : nullptr;
      return nullptr;
    }
  return nullptr;
}

// Takes out the time signatures a shorter layout of the song's opening measure put inside it.
void ClearOpeningSignatures(CMidiSequence& sequence, int32_t end) {
  CMidiTrack* t0 = sequence.GetTrack(0);
  if (!t0) return;
  // Gathered first, because removing an event during the walk would disturb it.
  std::vector<CMidiEvent*> doomed;
  for (ListPos p = t0->events().GetHeadPosition(); p && p != kListEnd; p = t0->events().NextIndex(p)) {
    CMidiEvent* e = t0->GetEventAt(p);
    // Events are in time order, so the walk can stop at `end`. Signatures at time 0 and at `end`
    // itself are kept.
    if (!e || e->GetTime() >= end) break;
    if (e->GetTime() > 0 && e->IsMetaType(kMetaTimeSignature)) doomed.push_back(e);
  }
  for (CMidiEvent* e : doomed) e->RemoveFromTrack(t0, false, nullptr);
}

}  // namespace

// Looks for another staff of the part whose opening measure was already laid out as a short
// upbeat, and returns its length so this staff can follow it. Returns 0 when no staff qualifies;
// the first that does wins.
int32_t OpeningUpbeatOnOtherStaff(ScoreStore* store, ScoreHeader* header, int part, int staff, int32_t content) {
  MidiDocBase* doc = Lookup(store, header).doc;
  if (!doc || content <= 0) return 0;
  const int staves = doc->tracksPerPart[static_cast<size_t>(std::clamp(part, 0, 31))];
  const int32_t resolution = doc->wholeNoteTicks ? doc->wholeNoteTicks : 384;
  for (int s = 0; s < staves; ++s) {
    CScoreNoteEvent* e = s == staff ? nullptr : OpeningMeasureEnd(*doc, part, s);
    if (!e) continue;
    const CScoreNoteEvent* start = e->prev_score_note() ? e->prev_score_note() : e;
    int n = 4, k = 2;
    start->GetTimeSignature(&n, &k);
    const int32_t span = e->span_value();
    // The span must hold this staff's content and fill at most half the measure. In 4/4 (384
    // ticks) with a content of 72, a span of 96 qualifies and one of 240 does not.
    if (span >= content && 2 * span <= n * (resolution >> k)) return span;
  }
  return 0;
}

// Decides how long a measure lasts and moves its end event, with all that follows, to match. The
// length comes from the signature, an earlier measure or the content; the longest staff of the
// part then sets the common end. Part 0 also writes the time signatures for a measure of unusual
// length. Returns the length in ticks, 0 on failure.
int32_t SetMeasureLength(ScoreStore* store, ScoreHeader* header, int part, int staff, int startPosition,
                         int endPosition, uint32_t word, int* shorter, int* longer) {
  // Cleared before the first exit, so the caller reads defined values even on failure.
  if (shorter) *shorter = 0;
  if (longer) *longer = 0;
  MidiDocBase* doc = Lookup(store, header).doc;
  CScoreNoteEvent* start = doc ? MeasureEventAt(*doc, part, staff, startPosition) : nullptr;
  if (!start) return 0;
  ScoreBusyGuard busy(*doc);
  CScoreNoteEvent* end = endPosition ? MeasureEventAt(*doc, part, staff, endPosition) : start->next_score_note();
  if (!end) return 0;
  int n = 4, k = 2;
  start->GetTimeSignature(&n, &k);
  const int32_t resolution = doc->wholeNoteTicks ? doc->wholeNoteTicks : 384;
  int32_t unit = resolution >> k;
  // In 6/8 the unit is 384 >> 3 = 48 ticks and the nominal length 6 * 48 = 288.
  const int32_t nominal = n * unit;
  int32_t length = 0;
  const int32_t content = static_cast<int32_t>(word & render::kLengthMask);
  // The count reaches at least this staff, even if the table does not list it yet.
  const int staves = std::max<int>(doc->tracksPerPart[static_cast<size_t>(std::clamp(part, 0, 31))], staff + 1);
  // The song's opening measure, locked to the signature: an upbeat when no staff of the part
  // fills it (it then lasts its content, so that later notes do not sound late); else the
  // opening measures of the part's other staves end where this one does.
  std::vector<std::pair<int, CScoreNoteEvent*>> opening;
  bool upbeat = false;
  if ((word & render::kLengthFromSignature) && start->GetTime() == 0) {
    upbeat = content > 0 && content < nominal;
    for (int s = 0; s < staves; ++s)
      if (CScoreNoteEvent* e = s == staff ? nullptr : OpeningMeasureEnd(*doc, part, s)) {
        opening.emplace_back(s, e);
        // One staff that fills the opening measure is enough to show that it is no upbeat.
        if (e->span_value() >= nominal) upbeat = false;
      }
  }
  if (upbeat) {
    length = content;
  } else if (word & render::kLengthFromSignature) {
    length = nominal;
  } else if (word & render::kLengthRepeatMark) {
    // A span sits on the event that ends its measure, so the start event's own span is the length
    // of the measure before. Zero spans are passed over until a real length turns up.
    for (CScoreNoteEvent* p = start; p; p = p->prev_score_note())
      if (p->span_value() > 0) {
        length = p->span_value();
        break;
      }
  } else {
    length = content;
  }
  // The staff's own length is stored, before the other staves and the rounding are taken into
  // account, so that a later call for another staff can compare real values.
  end->set_span_value(length);
  if (shorter) *shorter = length < nominal;
  if (longer) *longer = length > nominal;

  // The part's other staves: the end event of the same key and ordinal.
  CMidiTrack* own = StaffTrack(*doc, part, staff);
  // Staves may still differ in time at this point, so the same barline is recognised by key and
  // ordinal.
  const int32_t keyWithOrdinal = CountScoreNotesWithKey(own, end->list_position());
  std::vector<CScoreNoteEvent*> ends;
  int32_t longest = length;
  for (int s = 0; s < staves; ++s) {
    CMidiTrack* t = StaffTrack(*doc, part, s);
    const ListPos p = t ? FindScoreNoteQuickly(*doc, t, keyWithOrdinal) : 0;
    CScoreNoteEvent* other = p && p != kListEnd ? AsScoreNoteEvent(t->GetEventAt(p)) : nullptr;
    if (!other) continue;
    ends.push_back(other);
    longest = std::max(longest, other->span_value());
  }
  // The own end event must be among those moved, even if the search did not return it.
  if (std::find(ends.begin(), ends.end(), end) == ends.end()) ends.push_back(end);
  bool reopened = false;  // another staff laid the opening measure out as an upbeat before
  if (!upbeat)
    for (const auto& [s, e] : opening)
      if (std::find(ends.begin(), ends.end(), e) == ends.end()) {
        reopened = reopened || e->span_value() < nominal;
        ends.push_back(e);
        // A staff's event and its twin must move together, or the score track would keep the old
        // barline time.
        if (CScoreNoteEvent* twin = TwinOf(*doc, part, s, *e)) ends.push_back(twin);
      }
  // A measure locked to the signature gets exactly the nominal length, even if another staff's
  // stored span is longer. An upbeat is the exception while every staff found is shorter than
  // that.
  if ((word & render::kLengthFromSignature) && longest > 0 && !(upbeat && longest < nominal)) longest = nominal;
  int32_t measure = 0;
  int power = k;
  if (longest > 0) {
    // Halves the unit until the content fills more than half of it. In 4/4 a content of 24 takes
    // the unit from 96 to 48 to 24 and the power from 2 to 4, which gives a measure of 1/16.
    while (unit > 1 && longest <= unit / 2) {
      unit /= 2;
      ++power;
    }
    // Rounds up to whole units: 72 ticks at a unit of 96 count as one quarter.
    int32_t count = (longest + unit - 1) / unit;
    // An upbeat of at most half a compound measure (6/8, 9/8, 12/8) lasts its content to the tick:
    // one of three sixteenths in 6/8 keeps its length in sixteenths instead of rounding up to two
    // eighths (every later onset of the piece would sound a sixteenth late). This departs from the
    // design, which rounds every measure up to the unit. Elsewhere the rounding stays: an opening
    // measure read a sixteenth short of 2/4 (a lost note) is a full measure, and a quarter upbeat
    // in 4/4 read as three sixteenths is still a quarter. On the page set it puts pages 35 and 53
    // (abcm2ps, 3/16 upbeats in 6/8) in time: played F1 0.112 -> 0.925 and 0.016 -> 0.748.
    if (upbeat && k == 3 && n % 3 == 0 && n > 3 && 2 * longest <= nominal && longest % unit) {
      // Trial values, adopted only if the content divides evenly. For 72 ticks in 6/8 the unit
      // goes from 48 to 24 and the power from 3 to 4, so the measure becomes 3/16. The search
      // stops at a 64th of a whole note.
      int32_t u = unit;
      int p = power;
      while (longest % u && u % 2 == 0 && u / 2 >= resolution / 64) {
        u /= 2;
        ++p;
      }
      if (longest % u == 0) {
        unit = u;
        power = p;
        count = longest / u;
      }
    }
    measure = count * unit;
    if (part == 0 && !(word & render::kLengthMultiRest) && (count != n || power != k)) {
      // The odd length stands as a signature of its own at the start, and the score's signature
      // resumes at the end: a quarter upbeat in 4/4 writes 1/4 at 0 and 4/4 at 96.
      // ShortMeasureLaidOutAt looks for this pair.
      doc->sequence.SetTimeSignature(count, power, 0, 8, start->GetTime());
      doc->sequence.SetTimeSignature(n, k, 0, 8, start->GetTime() + measure);
    } else if (part == 0 && reopened) {
      // The measure now has its full length, so signatures left inside it by the earlier upbeat
      // would split it in the measure map.
      ClearOpeningSignatures(doc->sequence, measure);
      doc->sequence.SetTimeSignature(n, k, 24, 8, 0);  // as the score's own signature event
    }
  }
  // With no content at all the measure is 0 and the end falls onto the start.
  const int32_t target = start->GetTime() + measure;
  // Shifting carries the later events of the track along, so an end already in place is left
  // alone.
  for (CScoreNoteEvent* e : ends)
    if (e->GetTime() != target) e->ShiftTimeFrom(target);
  if (CScoreNoteEvent* twin = TwinOf(*doc, part, staff, *end))
    if (twin->GetTime() != target) twin->ShiftTimeFrom(target);
  if (target > doc->songLength) doc->SetSongLength(target, false);
  if (part == 0 && !PlaybackSessionOf(store).batchRunning) RebuildMeasures(*doc);  // a driver's batch builds it once at its end
  return measure;
}

namespace {

// The last score note at or before `anchor` that lies before `time`: the track's events up to it
// are all earlier, so a merge that scans after it finds the place a scan from the track's start
// finds. 0 (the start) when there is none.
ListPos ScanStartBefore(const CScoreNoteEvent* anchor, int32_t time) {
  for (const CScoreNoteEvent* n = anchor; n; n = n->prev_score_note())
    if (n->GetTime() < time) return n->list_position();
  return 0;
}

// Starts one measure event before the anchor. A note-off at the barline's time can stand before
// the barline in the list, and a scan from the anchor itself would miss it.
ListPos from_anchor(CScoreNoteEvent* anchor, CMidiTrack* track) {
  if (anchor && anchor->prev_score_note()) return anchor->prev_score_note()->list_position();
  return anchor ? anchor->list_position() : track->events().GetHeadPosition();
}

// The pitch of the tied note that ends where a tie end starts: the pitch itself, else one
// semitone up, else one down; the pitch when none ends there.
int TiePartnerPitch(CMidiTrack& track, ListPos from, int32_t start, int pitch, int channel) {
  bool ends[3] = {false, false, false};  // pitch, +1, -1
  for (ListPos p = from; p; p = track.events().NextIndex(p)) {
    CMidiEvent* e = track.GetEventAt(p);
    if (!e || e->IsEndOfTrack() || e->GetTime() > start) break;
    CNoteEvent* off = AsNoteEvent(e);
    // Flag bit 1 on a note-off marks a note that starts a tie, as InsertRenderedNote sets it, so
    // notes that merely end here do not count.
    if (!off || off->IsNoteOn() || off->GetTime() != start || !off->GetFlagBit1() || off->GetChannel() != channel) continue;
    const int d = off->GetPitch() - pitch;
    if (d == 0) ends[0] = true;
    else if (d == 1) ends[1] = true;
    else if (d == -1) ends[2] = true;
  }
  // If a tie end reads as 60 but the tied note ending here is 61, the result is 61: the accidental
  // carries over the barline. An exact match takes precedence over both neighbours.
  if (ends[0]) return pitch;
  if (ends[1]) return pitch + 1;
  if (ends[2]) return pitch - 1;
  return pitch;
}

}  // namespace

// Places one note in its staff's track, relative to its measure event. The pitch is settled first,
// then the length, then any overlapping note is cut, and only then is the note merged in. Returns
// 0 without a document, a track or a playable pitch.
int InsertRenderedNote(ScoreStore* store, ScoreHeader* header, const RenderedNote& in) {
  MidiDocBase* doc = Lookup(store, header).doc;
  if (!doc) return 0;
  CMidiTrack* track = StaffTrack(*doc, in.part, in.staff);
  if (!track) return 0;
  ScoreBusyGuard busy(*doc);
  int pitch = in.pitch;
  // Each voice has two bits: for voice 2, an ottava byte of 0x30 gives 3, an octave up; 1 is an
  // octave down.
  const int bits = (in.ottava >> (2 * (in.voice & 3))) & 3;
  if (bits == 3) pitch += 12;
  else if (bits == 1) pitch -= 12;
  // Refused before the track is touched, so an unplayable pitch does not cut other notes.
  if (pitch < 0 || pitch > 127) return 0;
  CScoreNoteEvent* anchor = MeasureEventAt(*doc, in.part, in.staff, in.anchor);
  int32_t length = static_cast<int32_t>(in.length & ~render::kLengthFromSignature & 0x7FFFFFFF);
  // The note fills its measure, whatever length was given: in 3/4 that is 96 * 3 = 288 ticks.
  // Without an anchor there is no signature to ask, and the given length stands.
  if ((in.length & render::kLengthFromSignature) && anchor) {
    int n = 4, k = 2;
    anchor->GetTimeSignature(&n, &k);
    length = ((doc->wholeNoteTicks ? doc->wholeNoteTicks : 384) >> k) * n;
  }
  const int32_t start = std::max(0, (anchor ? anchor->GetTime() : 0) + in.start);
  if (in.legatoPercent > 0 && !in.tieStart && !in.borrowed) {
    // The overlap is a percentage of the length: 96 ticks at 10 percent end 105 ticks after the
    // start.
    int32_t end = start + length + length * in.legatoPercent / 100;
    CScoreNoteEvent* next = anchor ? anchor->next_score_note() : nullptr;
    if (next && end > next->GetTime()) {
      // The mark records that the note reaches into the next measure, which MeasureEventExtended
      // can then report.
      const uint8_t mark = kExtensionMark;
      WriteState(*next, kStateMarks, &mark, 1);
      CScoreNoteEvent* after = next->next_score_note();
      while (after && after->GetTime() <= next->GetTime()) after = after->next_score_note();
      // The overlap may run into the next measure but not beyond its end.
      if (after && end > after->GetTime()) end = after->GetTime();
    }
    length = end - start;
  }
  length = std::max(length, 1);
  // Must come before the cut below, which has to look for the pitch that is really played.
  if (in.tieEnd) pitch = TiePartnerPitch(*track, from_anchor(anchor, track), start, pitch, in.channel);
  // A note of the same pitch and channel still sounding is cut where this one starts.
  ListPos from = anchor ? anchor->list_position() : track->events().GetHeadPosition();
  // As in from_anchor, a note that began in the measure before may still be sounding here.
  if (anchor && anchor->prev_score_note()) from = anchor->prev_score_note()->list_position();
  for (ListPos p = from; p; p = track->events().NextIndex(p)) {
    CMidiEvent* e = track->GetEventAt(p);
    if (!e || e->IsEndOfTrack() || e->GetOwnTime() > start) break;
    CNoteEvent* on = AsNoteEvent(e);
    if (!on || !on->IsNoteOn() || on->GetPitch() != pitch || on->GetChannel() != in.channel) continue;
    CMidiEvent* off = on->GetPartner();
    if (off && off->GetOwnTime() > start && on->GetOwnTime() <= start) {
      // With a note-on at 96, its note-off at 200 and a new note at 144, the note-off moves back
      // by 56 to 144. If both notes start together, the older one keeps a single tick, so that its
      // length does not become zero.
      off->set_delta(off->delta() - (off->GetOwnTime() - std::max(start, on->GetOwnTime() + 1)));
      // The note-off is earlier now and must move in the list too, since the scans here stop at
      // the first later event.
      track->ReorderEvent(off->list_position());
    }
  }
  CNoteEvent note(true, in.voice);
  note.SetChannel(in.channel);
  note.SetPitch(pitch);
  // The scaling flags first: the velocity given is scaled by them.
  if (in.velocityPercent) note.SetVelocityPercent(true, in.velocityPercent);
  if (in.sforzando) note.SetAccent(true);
  note.SetVelocity(in.velocity);
  note.SetBaseVelocity(in.velocity);
  note.set_delta(start);
  MidiMergeRecord merge;
  merge.track = track;
  merge.duration = length;
  // A shortcut that spares the merge a scan from the head of a long track.
  merge.start = ScanStartBefore(anchor, start);
  const ListPos pos = note.MergeIntoTrack(merge);
  // From here on the settings go to the event in the track, fetched by position, and no longer to
  // `note`.
  CNoteEvent* on = pos ? AsNoteEvent(track->GetEventAt(pos)) : nullptr;
  if (!on) return 0;
  if (in.velocityPercent) {
    on->SetVelocityPercent(true, in.velocityPercent);
    doc->velocityPercentages = true;
  }
  if (in.sforzando) on->SetAccent(true);
  on->SetVelocity(in.velocity);
  // Copied after the scaling, so the pair agrees on the velocity that results.
  if (CMidiEvent* off = on->GetPartner()) off->SetVelocity(on->GetVelocity());
  if (anchor) {
    on->SetPrevEvent(anchor, false, true);
    on->SetScorePosition(static_cast<uint16_t>(in.recordOffset));
    // The note-off names the same record, so following clears the mark the note-on set.
    if (CMidiEvent* off = on->GetPartner()) off->SetScorePosition(static_cast<uint16_t>(in.recordOffset));
  }
  // A note-on carries the mark for a tie that ends, a note-off for one that starts.
  // TiePartnerPitch searches for the latter when the next note arrives.
  if (in.tieEnd) on->SetFlagBit1(true);
  if (in.tieStart)
    if (CNoteEvent* off = AsNoteEvent(on->GetPartner())) off->SetFlagBit1(true);
  if (start + length > doc->songLength) doc->SetSongLength(start + length, false);
  if (in.preview && !doc->player().IsRunning()) {
    uint32_t tempo = 500000;
    doc->sequence.GetTempoAt(&tempo, start);
    // Ticks times microseconds a quarter, over 96 ticks, gives microseconds, and a further 100
    // gives tenths of a millisecond: 96 ticks at 500000 make 5000, half a second. The product
    // needs 64 bits.
    const int64_t tenthsOfMs = static_cast<int64_t>(length) * tempo / 96 / 100;
    doc->player().PlayPreviewNote(in.channel, pitch, on->GetVelocity(), -1, false);
    doc->player().StopPreviewNote(0, static_cast<int>(std::clamp<int64_t>(tenthsOfMs, 1, 600000)));
  }
  return 1;
}

// Converts quarters a minute to microseconds a quarter, rounded to the nearest: 120 gives 500000
// and 90 gives 666667. The sign is ignored, and 0 gives 0 instead of a division by zero.
uint32_t TempoMicroseconds(int tempo) {
  const int64_t t = std::llabs(static_cast<int64_t>(tempo));
  if (t == 0) return 0;
  return static_cast<uint32_t>((t / 2 + 60000000) / t);
}

// Tempos belong to the conductor track, so parts other than 0 are turned down. The anchor is a
// position on staff 0; without one, `time` counts from the start of the song.
int InsertScoreTempo(ScoreStore* store, ScoreHeader* header, int part, int anchor, int32_t time, int tempo) {
  if (part != 0 || tempo == 0) return 0;
  MidiDocBase* doc = Lookup(store, header).doc;
  if (!doc || !doc->sequence.GetTrack(0)) return 0;
  ScoreBusyGuard busy(*doc);
  CMidiTrack* scoreTrack = PartScoreTrack(*doc, 0);
  CScoreNoteEvent* base = nullptr;
  if (anchor) {
    // The staff event's twin in the conductor track anchors the tempo.
    if (CScoreNoteEvent* e = MeasureEventAt(*doc, 0, 0, anchor)) base = TwinOf(*doc, 0, 0, *e);
  }
  const int32_t at = std::max(0, (base ? base->GetTime() : 0) + time);
  const ListPos pos = doc->sequence.SetTempo(TempoMicroseconds(tempo), at);
  if (!pos || pos == kListEnd) return 0;
  // Hanging the tempo on the twin lets DeleteTrackEventsBetween find it when the measure is
  // cleared.
  if (base)
    if (CMidiEvent* e = scoreTrack->GetEventAt(pos)) e->SetPrevEvent(base, false, true);
  return 1;
}

namespace {
// Shared by the volume and pedal calls. The time is relative to the anchor, or to the song's start
// when there is none, and is held at 0 or later.
int InsertController(ScoreStore* store, ScoreHeader* header, int part, int staff, int anchor, int channel,
                     int controller, int value, int32_t time) {
  MidiDocBase* doc = Lookup(store, header).doc;
  CMidiTrack* track = doc ? StaffTrack(*doc, part, staff) : nullptr;
  if (!track) return 0;
  ScoreBusyGuard busy(*doc);
  CScoreNoteEvent* base = MeasureEventAt(*doc, part, staff, anchor);
  const int32_t at = std::max(0, (base ? base->GetTime() : 0) + time);
  CControlChangeEvent change(channel & 15, controller, std::clamp(value, 0, 127));
  change.set_delta(at);
  MidiMergeRecord merge;
  merge.track = track;
  merge.start = ScanStartBefore(base, at);
  const ListPos pos = change.MergeIntoTrack(merge);
  if (!pos) return 0;
  // Ties the controller to its measure event, as InsertRenderedNote does for notes.
  if (base)
    if (CMidiEvent* e = track->GetEventAt(pos)) e->SetPrevEvent(base, false, true);
  return 1;
}
}  // namespace

int InsertVolumeChange(ScoreStore* store, ScoreHeader* header, int part, int staff, int anchor, int channel,
                       int volume, int32_t time) {
  return InsertController(store, header, part, staff, anchor, channel, 7, volume, time);
}

// Controller 64 is the sustain pedal, pressed at 127 and released at 0.
int InsertPedalChange(ScoreStore* store, ScoreHeader* header, int part, int staff, int anchor, int channel, bool on,
                      int32_t time) {
  return InsertController(store, header, part, staff, anchor, channel, 64, on ? 127 : 0, time);
}

// Moves a pan centred on 0 to the controller's range centred on 64: -64 becomes 0 and 63 becomes
// 127.
int PanControllerValue(int pan) { return std::clamp(pan + 64, 0, 127); }

int SetTrackVoiceSettings(ScoreStore* store, ScoreHeader* header, int part, int staff, int /*voice*/,
                          const VoiceSettings& v) {
  MidiDocBase* doc = Lookup(store, header).doc;
  CMidiTrack* track = doc ? StaffTrack(*doc, part, staff) : nullptr;
  if (!track) return 0;
  ScoreBusyGuard busy(*doc);
  const int channel = v.channel & 15;
  // Port and channel together select the channel state: port 1 with channel 2 gives key 18, so the
  // same channel on two ports stays separate.
  const uint16_t key = static_cast<uint16_t>(((v.port & 31) << 4) | channel);
  track->set_channel_map(channel, key);
  ChannelState& state = doc->channels[key];
  // A program outside 0 to 127 leaves the present one in force, as a negative volume does below.
  if (v.program >= 0 && v.program < 128) state.program = static_cast<uint8_t>(v.program);
  if (v.volume >= 0) {
    state.volume = static_cast<uint8_t>(std::clamp(v.volume, 0, 127));
    if (v.sendVolume) track->InsertControlChange(channel, 0, 7, state.volume);
  }
  state.pan = static_cast<uint8_t>(PanControllerValue(v.pan));
  state.flags = static_cast<uint8_t>(v.mute ? (state.flags | 0x80) : (state.flags & ~0x80));
  // The document holds a single solo channel. It is released only if this voice's channel holds
  // it, so setting up another voice does not end a solo elsewhere.
  if (v.solo) doc->soloChannel = key;
  else if (doc->soloChannel == key) doc->soloChannel = MidiDocumentCore::kNoChannel;
  return 1;
}

// Closes a round of rendering. The order matters: the measure map must be built before repeats are
// marked in it, and the modified flag is cleared last because RebuildMeasures sets it along the
// way.
void FinishScoreMidiUpdate(ScoreStore* store, ScoreHeader* header) {
  MidiDocBase* doc = Lookup(store, header).doc;
  if (!doc) return;
  ScoreBusyGuard busy(*doc);
  doc->sequence.BuildMeasureMap(doc->measureMap);
  doc->NotifyViews(nullptr, kHintSong, nullptr);
  if (!doc->consoleQuiet) {
    doc->NotifyConsoles(kHintMeasures, 0);
    doc->NotifyConsoles(kHintSong, 0);
  }
  uint32_t tempo = 500000;
  doc->sequence.GetTempoAt(&tempo, 0);
  doc->sequence.ApplyTempo(0, tempo, doc->timeSigNumerator, doc->timeSigPower);
  doc->sequence.MarkRepeatsInMeasureMap(doc->measureMap);
  doc->SetModifiedFlag(false);
}

int DeleteMeasureEvent(ScoreStore* store, ScoreHeader* header, int part, int staff, int position, int keepTwin) {
  MidiDocBase* doc = Lookup(store, header).doc;
  CScoreNoteEvent* e = doc ? MeasureEventAt(*doc, part, staff, position) : nullptr;
  if (!e) return 0;
  ScoreBusyGuard busy(*doc);
  // The twin must be looked up while the event is still in its track, because its ordinal is
  // counted there.
  CScoreNoteEvent* twin = keepTwin ? nullptr : TwinOf(*doc, part, staff, *e);
  if (twin) twin->RemoveFromTrack(PartScoreTrack(*doc, part), false, nullptr);
  e->RemoveFromTrack(StaffTrack(*doc, part, staff), false, nullptr);
  return 1;
}

int SetMeasureEventTime(ScoreStore* store, ScoreHeader* header, int32_t time, int part, int staff, int position,
                        int twin) {
  MidiDocBase* doc = Lookup(store, header).doc;
  CScoreNoteEvent* e = doc ? MeasureEventAt(*doc, part, staff, position) : nullptr;
  if (!e) return 0;
  ScoreBusyGuard busy(*doc);
  // The twin is found before either event moves. Both then shift to the same time and take the
  // later events of their tracks with them.
  CScoreNoteEvent* other = twin ? TwinOf(*doc, part, staff, *e) : nullptr;
  e->ShiftTimeFrom(std::max(time, 0));
  if (other) other->ShiftTimeFrom(std::max(time, 0));
  return 1;
}

namespace {

// Whether the conductor track lays out a measure shorter than numerator / 2^power at `time`: a
// signature of fewer units stands exactly there and the given one follows at that measure's end
// (SetMeasureLength's layout of an upbeat or of a short measure before a repeat).
bool ShortMeasureLaidOutAt(CMidiSequence& sequence, int32_t time, int numerator, int power, int32_t whole) {
  CMidiTrack* t0 = sequence.GetTrack(0);
  if (!t0) return false;
  for (ListPos p = t0->events().GetHeadPosition(); p && p != kListEnd; p = t0->events().NextIndex(p)) {
    CMidiEvent* e = t0->GetEventAt(p);
    if (!e || e->GetTime() > time) break;
    // Events before `time` are passed over; the first signature standing exactly there decides the
    // answer.
    if (e->GetTime() < time || !e->IsMetaType(kMetaTimeSignature) || e->GetDataLength() < 2) continue;
    const uint8_t* d = e->GetDataPointer();
    // The data bytes are the numerator and the power of two. For a quarter upbeat in 4/4 that is
    // 96 against 384, and the signature in force at 96 must then be 4/4.
    const int32_t shortLength = (whole >> std::min<int>(d[1], 15)) * d[0], full = (whole >> power) * numerator;
    if (shortLength <= 0 || shortLength >= full) return false;
    int n = 0, k = 0;
    sequence.GetTimeSignatureAt(&n, &k, nullptr, nullptr, time + shortLength);
    return n == numerator && k == power;
  }
  return false;
}

}  // namespace

// Writes a signature from the score to the conductor track; part 0 alone does so. Returns 1 also
// when the rendering has already placed it after a short measure.
int InsertTimeSignatureEvent(ScoreStore* store, ScoreHeader* header, int part, int32_t time, int numerator,
                             int denominator) {
  if (part != 0 || numerator <= 0 || denominator <= 0) return 0;
  MidiDocBase* doc = Lookup(store, header).doc;
  if (!doc || !doc->sequence.GetTrack(0)) return 0;
  ScoreBusyGuard busy(*doc);
  // The denominator becomes a power of two, so 8 gives 3. One between two powers goes to the
  // higher, and 7 is the limit.
  int power = 0;
  while ((1 << power) < denominator && power < 7) ++power;
  // The score's signature before a measure that the rendering laid out shorter (an upbeat at the
  // song's start) holds from that measure's end, where the rendering put it: written at the
  // measure's start it would take the short signature's place, the measure map would count the
  // measure full and every later measure (and each repeat mark on one) would fall a measure late.
  if (ShortMeasureLaidOutAt(doc->sequence, std::max(time, 0), numerator, power,
                            doc->wholeNoteTicks ? doc->wholeNoteTicks : 384))
    return 1;
  doc->sequence.SetTimeSignature(numerator, power, 24, 8, std::max(time, 0));
  doc->NotifyViews(nullptr, kHintMeasures, nullptr);
  if (!doc->consoleQuiet) doc->NotifyConsoles(kHintMeasures, 0);
  return 1;
}

// A negative staff means the part's score track; the anchor is then looked up on `anchorStaff` and
// replaced by its twin. Keys beyond seven sharps or flats are refused.
int InsertKeySignatureEvent(ScoreStore* store, ScoreHeader* header, int part, int staff, int32_t time, int key,
                            int anchor, int anchorStaff) {
  MidiDocBase* doc = Lookup(store, header).doc;
  CMidiTrack* track = doc ? (staff < 0 ? PartScoreTrack(*doc, part) : StaffTrack(*doc, part, staff)) : nullptr;
  if (!track || key < -7 || key > 7) return 0;
  ScoreBusyGuard busy(*doc);
  time = std::max(time, 0);
  CScoreNoteEvent* from = anchor ? MeasureEventAt(*doc, part, staff < 0 ? anchorStaff : staff, anchor) : nullptr;
  if (from && staff < 0) from = TwinOf(*doc, part, anchorStaff, *from);
  // Without an anchor at or before the time there is no known place to start scanning from, so the
  // track's own search is used.
  if (!from || from->GetTime() > time) {
    track->SetKeySignature(key, false, time);
    return 1;
  }
  // The event data is a signed count of sharps or flats and a mode byte, 0 for major.
  const uint8_t data[2] = {static_cast<uint8_t>(static_cast<int8_t>(key)), 0};
  CMetaEvent signature(kMetaKeySignature, 2, data);
  signature.set_delta(time);
  BeginMidiUndoGroup(nullptr, 0);
  MidiMergeRecord merge;
  merge.track = track;
  // A key signature already at this place is to be replaced, not doubled; the undo group keeps the
  // steps of the merge together.
  merge.replace = true;
  merge.start = ScanStartBefore(from, time);
  signature.MergeIntoTrack(merge);
  EndMidiUndoGroup(nullptr, 0);
  return 1;
}

int SetTrackNameFromStaff(ScoreStore* store, ScoreHeader* header, int part, int staff, const std::string& name) {
  MidiDocBase* doc = Lookup(store, header).doc;
  CMidiTrack* track = doc ? StaffTrack(*doc, part, staff) : nullptr;
  if (!track) return 0;
  ScoreBusyGuard busy(*doc);
  track->SetName(name, false);
  // Marks the track as a score staff, just as EnsureScoreTrack does for those it creates.
  track->set_flags(track->flags() | CMidiTrack::kScoreStaff);
  return 1;
}
