/*
 * Turns mark records of one staff into MIDI events. Each Emit function takes a record offset,
 * checks the record there, converts render units to ticks and passes the result to an insert
 * helper; a record it does not handle gives 0. Signs and pedals go to the channels of all four
 * voices, hairpins to one voice, words to the staff as a whole. InsertHoldMarker reads no record
 * and writes into the document's tempo data instead.
 */
#include "playback/dynamics_rendering.h"

#include <algorithm>

#include "midi/model/midi_sequence.h"
#include "midi/model/midi_track.h"
#include "midi/model/score_event_kinds.h"
#include "playback/busy_guard.h"
#include "playback/measure_table.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_pair_registry.h"
#include "playback/output_events.h"
#include "playback/span_events.h"
#include "score/model/record_fields.h"

namespace {

// The word indexes and the sign range do not overlap, so EmitDynamicWord and EmitDynamicSign never
// both act on one "dyns" record.
constexpr int kWordCrescendo = 1, kWordDiminuendo = 2, kFirstSign = 3, kLastSign = 15;
constexpr int kWordSoft = 50, kWordLoud = 105;

// Offset 0 means "no mark", so a record at the very start of the stream is not reachable here.
const uint8_t* RecordOf(const MarkOutput& out, int offset, int kind) {
  if (!out.records || offset <= 0 || offset >= out.recordCount) return nullptr;
  const uint8_t* r = out.records + offset;
  return RecordGetKind(r) == kind ? r : nullptr;
}

// The &= does not short-circuit: when one voice fails the others still get their events, and the
// result only reports that something is missing.
int Pedal(const MarkOutput& out, int32_t tick, bool down) {
  int ok = 1;
  for (int v = 0; v < render::kVoices; ++v) {
    const int channel = out.channels[static_cast<size_t>(v)];
    if (down) ok &= InsertPedalChange(out.store, out.header, out.part, out.staff, out.anchor, channel, false, tick);
    ok &= InsertPedalChange(out.store, out.header, out.part, out.staff, out.anchor, channel, down, tick);
  }
  return ok;
}

// The "pedd" that opened the span of a "ped^".
const uint8_t* PedalSpanStart(const MarkOutput& out, uint16_t identifier) {
  for (int at = 0; at < out.recordCount;) {
    const uint8_t* r = out.records + at;
    // A zero length would keep the walk on the same record for ever.
    if (r[record::kLength] == 0) break;
    if (RecordGetKind(r) == kKindPedd && GetU16(r, pedal::kId) == identifier) return r;
    at += r[record::kLength];
  }
  return nullptr;
}

}  // namespace

int EmitDynamicSign(const MarkOutput& out, int offset, int32_t time) {
  const uint8_t* r = RecordOf(out, offset, kKindDyns);
  if (!r || r[dynamic::kKind] < kFirstSign || r[dynamic::kKind] > kLastSign) return 0;
  int ok = 1;
  for (int v = 0; v < render::kVoices; ++v)
    ok &= InsertVolumeChange(out.store, out.header, out.part, out.staff, out.anchor, out.channels[static_cast<size_t>(v)],
                             r[dynamic::kVelocity], render::ToTicks(time));
  return ok;
}

int EmitPedalMark(const MarkOutput& out, int offset, int32_t time) {
  if (!out.records || offset <= 0 || offset >= out.recordCount) return 0;
  const uint8_t* r = out.records + offset;
  const int32_t tick = render::ToTicks(time);
  switch (RecordGetKind(r)) {
    case kKindPedl:
      if (r[mark::kValue] == 1) return Pedal(out, tick, true);
      if (r[mark::kValue] == 0) return Pedal(out, tick, false);
      return 0;
    case kKindPedd: return Pedal(out, tick, true);
    case kKindPeddEnd: {
      const uint8_t* start = PedalSpanStart(out, GetU16(r, pedal_cont::kStartId));
      // Indexes count from 0: in a span of 3 parts, 0 and 1 re-pedal and 2 releases. When the
      // opening record is not found, the mark re-pedals.
      if (start && static_cast<int>(GetU16(r, pedal_cont::kIndex)) >= static_cast<int>(GetU16(start, pedal::kPartCount)) - 1)
        return Pedal(out, tick, false);
      // A change within the span: up a render unit before down (on one tick unless at 0).
      const int32_t up = time > 0 ? time - 1 : time;
      // At time 10 the release is at 9 and the press at 10; at time 0 they are at 0 and 1, as
      // nothing may go before the measure. The single & makes both calls even if one fails.
      return Pedal(out, render::ToTicks(up), false) & Pedal(out, render::ToTicks(up + 1), true);
    }
    default: return 0;
  }
}

int EmitHairpinMark(const MarkOutput& out, int offset, int32_t time, int voice) {
  if (!out.records || offset <= 0 || offset >= out.recordCount) return 0;
  const uint8_t* r = out.records + offset;
  bool start = false;
  int direction = 0, target = 0;
  uint16_t identifier = 0;
  // The four kinds store the same facts in different fields, and "cres" alone holds its direction
  // in 16 bits. The end records leave `start` false; "cre^" carries the identifier of its start
  // rather than one of its own.
  switch (RecordGetKind(r)) {
    case kKindDyna:
    case kKindDynaEnd:
      start = RecordGetKind(r) == kKindDyna;
      direction = r[hairpin::kKind];
      target = r[hairpin::kLevels];
      identifier = GetU16(r, hairpin::kId);
      break;
    case kKindCres:
      start = true;
      direction = GetU16(r, line_mark::kKind);
      target = r[line_mark::kStartValue];
      identifier = GetU16(r, line_mark::kId);
      break;
    case kKindCresEnd:
      direction = r[line_mark_cont::kKind];
      target = r[line_mark_cont::kEndValue];
      identifier = GetU16(r, line_mark_cont::kStartId);
      break;
    default: return 0;
  }
  // A stored level of 0 means none was given, so the default for this end and direction is used.
  const int level = target ? target : HairpinDefaultLevel(start, direction);
  return InsertHairpinEvents(out.store, out.header, out.part, out.staff, out.anchor, voice, start, identifier, level,
                             render::ToTicks(time));
}

int EmitDynamicWord(const MarkOutput& out, int offset, int32_t time, int32_t extent) {
  const uint8_t* r = RecordOf(out, offset, kKindDyns);
  if (!r || (r[dynamic::kKind] != kWordCrescendo && r[dynamic::kKind] != kWordDiminuendo)) return 0;
  const bool rising = r[dynamic::kKind] == kWordCrescendo;
  // A crescendo runs from 50 to 105, a diminuendo from 105 to 50. The end is converted from the
  // sum, not from the extent alone, so it falls on the same tick as other marks at that time.
  const int32_t from = render::ToTicks(time);
  return InsertDynamicWordEvent(out.store, out.header, out.part, out.staff, out.anchor, rising ? kWordSoft : kWordLoud,
                                rising ? kWordLoud : kWordSoft, from, render::ToTicks(time + extent));
}

int InsertHoldMarker(const MarkOutput& out, int32_t time, int marker, int holdValue) {
  if (out.part != 0) return 0;
  MidiDocBase* doc = LookupScoreMidDoc(out.store, out.header);
  if (!doc || !doc->sequence.GetTrack(0)) return 0;
  // Held until return, so that both the insertion and the link below happen under the raised busy
  // count.
  ScoreBusyGuard busy(*doc);
  CScoreNoteEvent* base = nullptr;
  if (CScoreNoteEvent* e = MeasureEventAt(*doc, 0, out.staff, out.anchor)) base = TwinOf(*doc, 0, out.staff, *e);
  // Without a base event the time counts from 0; a negative result is raised to 0.
  const int32_t at = std::max(0, (base ? base->GetTime() : 0) + render::ToTicks(time));
  // A marker never replaces a tempo standing at the same time.
  const ListPos pos = doc->sequence.SetTempo(static_cast<uint32_t>(marker), at, true, false, 0, false,
                                             static_cast<uint8_t>(holdValue));
  if (!pos || pos == kListEnd) return 0;
  // The link to the measure's event is optional: without a base the marker stays in place unlinked
  // and the result is still 1.
  if (base)
    if (CMidiEvent* e = PartScoreTrack(*doc, 0)->GetEventAt(pos)) e->SetPrevEvent(base, false, true);
  return 1;
}
