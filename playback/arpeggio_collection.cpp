/*
 * Gathers the notes an arpeggio rolls and works out how late each one starts.
 * CollectArpeggioPitches fills the state from the staff that holds the record;
 * AddOtherStaffArpeggioNotes may then append the notes of a second staff, so it must come after,
 * as the first call clears the state. Both leave the list sorted in sounding order, which
 * ArpeggioDelay needs because a note's place in the list sets its delay.
 */
#include "playback/arpeggio_collection.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "score/model/block_cursor.h"
#include "score/model/live_scores.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/score.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"

namespace {

// Sorts only the filled part; the unused zeros behind it would otherwise come first in a rising
// roll.
void SortArpeggioPitches(ArpeggioState& state) {
  auto* first = state.pitches.begin();
  if (state.direction == arpeggio::kDownward) std::sort(first, first + state.count, std::greater<>());
  else std::sort(first, first + state.count);
}

}  // namespace

void CollectArpeggioPitches(const uint8_t* records, int offset, int end, ArpeggioState& state) {
  // Cleared before the checks, so that bad input leaves an empty state and not the previous
  // chord's.
  state = ArpeggioState{};
  if (!records || offset < 0 || offset > end) return;
  const uint8_t* a = records + offset;
  if (RecordGetKind(a) != kKindArpg || a[record::kLength] == 0) return;
  state.record = static_cast<uint16_t>(offset);
  state.spread = a[arpeggio::kPlayback];
  state.direction = a[arpeggio::kDirection];
  bool under = false;  // the notes that follow belong to a stem under the arpeggio
  // The record at end is still examined, so end must be the offset of a record and not the size of
  // the data.
  for (int at = offset + a[record::kLength]; at <= end;) {
    const uint8_t* r = records + at;
    const int length = r[record::kLength];
    const int kind = RecordGetKind(r);
    // The column is over at the next column, barline or end of the stream. A length of 0 would
    // keep the walk in place for ever.
    if (length == 0 || kind == kKindVrte || kind == kKindBarl || kind == kKindSend) break;
    // Set anew at each stem, so notes of a stem without the bit are passed over.
    if (kind == kKindStem) under = (r[stem::kArpeggio] & stem::kInArpeggio) != 0;
    if (kind == kKindNote && under && state.count < ArpeggioState::kMaxPitches) state.pitches[state.count++] = r[note::kStep];
    at += length;
  }
  SortArpeggioPitches(state);
}

void AddOtherStaffArpeggioNotes(ScoreHeader* header, int row, int offset, ArpeggioState& state) {
  uint8_t* s = CursorStream(header, row);
  if (!s || offset < 0 || offset >= StreamSendOffset(s)) return;
  const uint8_t* a = StreamRecordAt(s, offset);
  if (RecordGetKind(a) != kKindArpg || a[arpeggio::kFirstStaff] == a[arpeggio::kLastStaff]) return;
  const uint8_t place = CursorGetStaffIndex(header, row) == a[arpeggio::kFirstStaff] ? 0 : 255;
  constexpr int kWorkRow = 3;
  CursorPosition work{}, own{};
  // LocateSpan leaves the partner staff in row 3, so the position there is kept first.
  const bool keptWork = CursorSavePosition(header, kWorkRow, &work) != 0;
  const bool keptOwn = row == kWorkRow && CursorSavePosition(header, row, &own) != 0;
  std::unique_ptr<CScore> local;
  CScore* score = FindLiveScore(header);
  if (!score) {
    // A score that is not open gets a temporary object, which has to live as long as the cursors
    // that use it.
    local = std::make_unique<CScore>(HeaderStore(header), header);
    score = local.get();
  }
  CArpeggioCursor cursor(score, row, offset);
  CArpeggioCursor partner;
  uint8_t* other = cursor.LocateSpan(&partner, 0) ? CursorStream(header, kWorkRow) : nullptr;
  const int start = partner.offset();
  if (other && start >= 0 && start < StreamSendOffset(other)) {
    const int end = StreamSendOffset(other);
    bool under = false;
    // Starts behind the partner's own record and ends under the same conditions as the walk in
    // CollectArpeggioPitches.
    for (int at = start + StreamRecordAt(other, start)[record::kLength]; at <= end;) {
      const uint8_t* r = StreamRecordAt(other, at);
      const int length = r[record::kLength];
      const int kind = RecordGetKind(r);
      if (length == 0 || kind == kKindVrte || kind == kKindBarl || kind == kKindSend) break;
      if (kind == kKindStem) under = (r[stem::kArpeggio] & stem::kInArpeggio) != 0;
      if (kind == kKindNote && under && state.count < ArpeggioState::kMaxPitches) state.pitches[state.count++] = place;
      at += length;
    }
  }
  if (keptWork) CursorRestorePosition(header, kWorkRow, &work);
  if (keptOwn) CursorRestorePosition(header, row, &own);
  // The new entries were appended at the end, so the whole list is put in order again.
  SortArpeggioPitches(state);
}

int32_t ArpeggioDelay(const uint8_t* positions, int count, int spread, int32_t length, int position) {
  if (!positions || count <= 0) return 0;
  // Equal positions all find the first of them, so the notes from the other staff, which share one
  // value, start together.
  const uint8_t* found = std::find(positions, positions + count, static_cast<uint8_t>(position));
  if (found == positions + count) return 0;
  int m = 1;
  while (m < count) m <<= 1;
  // With spread 64, length 480 and 3 notes, m is 4: 64 * 480 / 128 = 240, / 4 = 60, so the notes
  // start 0, 60 and 120 ticks late. Rounding down happens before the multiplication, which keeps
  // the steps equal.
  return static_cast<int32_t>(static_cast<int64_t>(spread) * length / 128 / m * (found - positions));
}
