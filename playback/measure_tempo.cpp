/*
 * Turns the tempo entries of one rendered measure into tempo events of the song. The barline
 * numbers at the measure's two ends give the range to look up; the staff's marks for that range
 * then go into the tempo buffer, and the buffer's entries are walked and inserted. The update has
 * to precede the walk, which reads the same buffer. A missing buffer, staff block or number
 * returns before either step.
 */
#include "playback/measure_tempo.h"

#include <algorithm>
#include <cstdlib>

#include "playback/measure_table.h"
#include "playback/output_events.h"
#include "playback/tempo_buffer.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"

namespace {

// The absolute measure number of a barline; -1 for any other record.
int MeasureNumberOf(const uint8_t* record) {
  return RecordGetKind(record) == kKindBarl ? std::abs(static_cast<int>(Get16(record, barline::kMeasure))) : -1;
}

// The staff-table identifier the tempo buffer files a staff's entries under.
int TempoStaffId(ScoreHeader* header, int row) {
  const int staff = CursorGetStaffIndex(header, row);
  uint8_t* table = CursorGetActiveStaffTable(header, row);
  if (staff < 0 || !table || staff >= staff_table::Count(table)) return 0;
  return staff_table::Entry(table, staff)[staff_table::kId] & 0x0F;
}

}  // namespace

int ApplyTempoCurveToMeasure(ScoreHeader* header, const MeasurePlaybackTable& t) {
  BlockCursor* c = CursorRow(header, t.row);
  if (!HasTempoBuffer(header) || !c || !c->staffBlock) return 0;
  uint8_t* stream = c->staffBlock;
  const int send = StreamSendOffset(stream);
  if (t.startRecord > send || t.endRecord > send) return 0;
  const uint8_t* start = StreamRecordAt(stream, t.startRecord);
  const uint8_t* end = StreamRecordAt(stream, t.endRecord);
  int first = MeasureNumberOf(start), last = MeasureNumberOf(end);
  // The opening from the staff's start to a barline in the staff's first quarter has no tempo of its own.
  if (RecordGetKind(start) == kKindSbeg && RecordGetKind(end) == kKindBarl) {
    const int width = Get16(stream, stream::kRect + 4) - Get16(stream, stream::kRect);
    if (record::Extent(const_cast<uint8_t*>(end))->left < width / 4) return 0;  // staff-relative x
  }
  if (first < 0) {
    if (last <= 0) return 0;
    // An end barline numbered 5 after an unnumbered start gives the range 4 to 5; in the mirrored
    // case below, a start of 7 gives 7 to 8.
    first = last - 1;
  }
  if (last < 0) last = first + 1;
  const int staffId = TempoStaffId(header, t.row);
  ScoreUpdateTempoFromStave(header, stream, staffId, t.row, first, last, 0);
  ScoreStore* store = GetCurrentScoreStore();
  const int32_t measureStart = render::ToTicks(t.startTime);
  const int32_t measureTicks = render::ToTicks(static_cast<int32_t>(t.length & render::kLengthMask));
  // Entries this many ticks or more past the measure start are skipped. A measure of 200 ticks
  // counts as 384, so its limit is 3840.
  const int64_t reach = 10 * static_cast<int64_t>(std::max<int32_t>(measureTicks, 384));
  int index = -1, value = 0, atStart = first == 1 ? 1 : 0, inserted = 0;
  uint32_t dX = 0;
  for (int guard = 0; guard < 4096 && ScoreGetNextTempoEntry(header, staffId, first, last, &index, &dX, &value, &atStart);
       ++guard) {
    // An entry flagged as the opening one goes to tick 0 whatever its dX; clearing the flag lets
    // the next entry be placed by dX unless the call sets it again.
    if (atStart) {
      inserted += InsertScoreTempo(store, header, t.part, 0, 0, value);
      atStart = 0;
    } else if (static_cast<int64_t>(dX) < reach) {
      inserted += InsertScoreTempo(store, header, t.part, 0, measureStart + static_cast<int32_t>(dX), value);
    }
  }
  return inserted > 0 ? 1 : 0;
}
