/*
 * Replays a staff's records in order and writes the state reached at each measure bound, such as
 * clef, key, time signature, hairpins and slurs, into the measure event the bound names.
 * WriteStaffMeasureStates seeds a StaffStateWalk from the system before, feeds it the records
 * between bounds through Take, and stores the result of At for bounds in the requested range.
 * Events are reached through the id in the bound's record, and OwnsEvent must confirm that id
 * before anything is written. SetFailedMeasureNominal relies on the same check when it gives one
 * measure its signature length.
 */
#include "playback/staff_state_pass.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "playback/measure_rendering.h"
#include "playback/measure_table.h"
#include "playback/output_events.h"
#include "playback/staff_events.h"
#include "score/model/block_cursor.h"
#include "score/model/playback_tables.h"
#include "score/model/record_fields.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"

namespace {

// The state in force while the records are walked, as the measure render keeps it.
struct StaffStateWalk {
  MeasureEventState state;
  // Indexed by voice and by slur depth modulo 4, so the value of an outer slur survives while an
  // inner one is open; a depth of 5 shares slot 1.
  std::array<std::array<uint8_t, 4>, 4> slurLevels{};

  template <typename F>
  static void EachVoice(int voiceByte, F f) {
    if (voiceByte > 3)
      for (int v = 0; v < 4; ++v) f(v);
    else
      f(voiceByte);
  }

  void Take(const uint8_t* r) {
    switch (RecordGetKind(r)) {
      case kKindClef: state.clef = r[clef::kValue] & clef::kKindMask; break;
      case kKindKysg:
        state.key = static_cast<int8_t>(r[key_sig::kType] == 1 ? -r[key_sig::kCount] : r[key_sig::kCount]);
        break;
      case kKindTmsg:
        if (!r[time_sig::kDenominator]) break;
        // A zero numerator takes the denominator, so 0 over 4 counts as 4 over 4.
        state.numerator = r[time_sig::kNumerator] ? r[time_sig::kNumerator] : r[time_sig::kDenominator];
        state.log2Denominator = 0;
        // Halving counts the power of two: 8 goes to 4, 2, 1 and gives 3.
        for (int d = r[time_sig::kDenominator]; d >= 2; d >>= 1) ++state.log2Denominator;
        break;
      case kKindVrte:
      case kKindGrcn: state.crescendoPending = 0; break;  // a column takes the pending word
      case kKindDyns:
        if (r[dynamic::kKind] == 1 || r[dynamic::kKind] == 2) state.crescendoPending = 1;
        break;
      case kKindDyna:
      case kKindCres:
        EachVoice(r[RecordGetKind(r) == kKindCres ? line_mark::kVoice : hairpin::kVoice],
                  [&](int v) { state.hairpinsActive = static_cast<uint8_t>(state.hairpinsActive | 1 << v); });
        break;
      case kKindDynaEnd:
      case kKindCresEnd:
        EachVoice(r[RecordGetKind(r) == kKindCresEnd ? line_mark_cont::kVoice : hairpin::kVoice],
                  [&](int v) { state.hairpinsActive = static_cast<uint8_t>(state.hairpinsActive & ~(1 << v)); });
        break;
      case kKindAll8:
        EachVoice(r[line_mark::kVoice], [&](int v) {
          const uint8_t bits = GetU16(r, line_mark::kStartValue) == 4096 ? 3 : 1;
          // Each voice owns two bits, cleared first so that an earlier 3 does not show through a
          // new 1; voice 1 with 3 sets 12.
          state.ottava = static_cast<uint8_t>((state.ottava & ~(3 << (2 * v))) | (bits << (2 * v)));
        });
        break;
      case kKindAll8End:
        EachVoice(r[line_mark_cont::kVoice],
                  [&](int v) { state.ottava = static_cast<uint8_t>(state.ottava & ~(3 << (2 * v))); });
        break;
      case kKindSlur:
        EachVoice(r[slur::kVoice], [&](int v) {
          uint8_t& depth = state.slurDepth[v];
          ++depth;
          slurLevels[static_cast<size_t>(v)][depth & 3] =
              (r[slur::kExtension] & slur::kExtensionOff) ? 0 : r[slur::kExtension];
        });
        break;
      case kKindSlurEnd:
        EachVoice(r[slur::kVoice], [&](int v) {
          // An end without an open slur is ignored, since the unsigned depth would wrap to 255.
          if (state.slurDepth[v]) --state.slurDepth[v];
        });
        break;
      default: break;
    }
  }

  MeasureEventState At() const {
    MeasureEventState out = state;
    for (int v = 0; v < 4; ++v) out.slurValue[v] = slurLevels[static_cast<size_t>(v)][state.slurDepth[v] & 3];
    return out;
  }
  void Start(const MeasureEventState& s) {
    state = s;
    // The state holds one slur value per voice, so just the innermost depth can be seeded.
    for (int v = 0; v < 4; ++v) slurLevels[static_cast<size_t>(v)][s.slurDepth[v] & 3] = s.slurValue[v];
  }
};

// The measure event a bound record names, when it belongs to the row's staff and system (a
// missing link, or one of a score read from a file, would write into another staff's events).
bool OwnsEvent(ScoreHeader* header, const BlockCursor& c, int playbackStaff, uint16_t id) {
  int part = -1, page = -1, system = -1, staff = -1, at = -1;
  return id && GetMeasureEventAddress(HeaderStore(header), header, c.part, playbackStaff, id, &part, &page, &system,
                                      &staff, &at) &&
         page == c.page && system == c.system && staff == c.staff;
}

}  // namespace

int WriteStaffMeasureStates(ScoreHeader* header, int row, int from, int to) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || !c->staffBlock) return 0;
  ScoreStore* store = HeaderStore(header);
  const int playbackStaff = GetPlaybackStaffIndex(header, row);
  uint8_t bytes[4] = {};
  if (c->systemBlock) {
    uint8_t* table = c->systemBlock + system_block::kStaffTable;
    // The bytes stay 0 when the staff is not in the system's table.
    if (c->staff >= 0 && c->staff < staff_table::Count(table))
      std::copy_n(staff_table::Entry(table, c->staff) + staff_table::kVoiceInstruments, 4, bytes);
  }
  const uint8_t* records = StreamRecordAt(c->staffBlock, 0);
  const int send = StreamSendOffset(c->staffBlock);
  const int last = to < 0 ? send : std::min(to, send);
  StaffStateWalk walk;
  bool started = false;
  // Begins at the first record even when `from` lies further on, because the state at a bound
  // depends on the records before it.
  for (int at = 0; at <= send;) {
    const uint8_t* r = records + at;
    const int length = r[record::kLength];
    if (IsMeasureBound(RecordGetKind(r))) {
      const uint16_t id = GetU16(r, record::kId);
      const bool owned = OwnsEvent(header, *c, playbackStaff, id);
      if (!started) {
        // The staff goes on with the state the system before ended with; its first system with
        // what its opening event holds.
        MeasureEventState s;
        if (owned && (GetPreviousSystemState(store, header, c->part, playbackStaff, id, &s) ||
                      GetMeasureEventState(store, header, c->part, playbackStaff, id, &s)))
          walk.Start(s);
        // Set even if no state was found, so a later bound cannot replace what the walk has
        // gathered.
        started = true;
      }
      // The state is stored before the records after the bound are taken, so a clef change behind
      // it shows up from the next bound on.
      if (owned && at >= from && at <= last) {
        SetMeasureEventState(store, header, c->part, playbackStaff, id, walk.At());
        SetMeasureEventStaffBytes(store, header, c->part, playbackStaff, id, bytes);
      }
    } else {
      walk.Take(r);
    }
    // A record of length 0 would keep the walk on the spot forever.
    if (length <= 0 || at >= last) break;
    at += length;
  }
  return 1;
}

void SetFailedMeasureNominal(ScoreHeader* header, int row, int bound) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || !c->staffBlock || bound < 0 || bound > StreamSendOffset(c->staffBlock)) return;
  const uint8_t* r = StreamRecordAt(c->staffBlock, bound);
  const int playbackStaff = GetPlaybackStaffIndex(header, row);
  const uint16_t id = GetU16(r, record::kId);
  // An offset inside the stream may still hit another kind of record, or a bound whose event is
  // not this row's; both leave the track alone.
  if (!IsMeasureBound(RecordGetKind(r)) || !OwnsEvent(header, *c, playbackStaff, id)) return;
  SetMeasureLength(HeaderStore(header), header, c->part, playbackStaff, id, 0, render::kLengthFromSignature, nullptr,
                   nullptr);
}
