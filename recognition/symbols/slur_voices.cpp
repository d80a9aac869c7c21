/*
 * Walks the score staff by staff through the cursor and, for each slur start record, looks ahead
 * in the same stream for the end record with its id. Stems passed on the way add their distance
 * from the slur's line to a sum per voice, and the lowest average decides the voice written to
 * both records. The cursor row is borrowed for the walk and put back afterwards.
 */
#include "recognition/symbols/slur_voices.h"

#include <cmath>
#include <cstdint>

#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"

namespace {

// The slurs of the staff row 0 stands on.
void svStaff(ScoreHeader* header, int row) {
  uint8_t* stream = CursorStream(header, row);
  if (!stream) return;
  int at = 0;
  for (uint8_t* rec = StreamRecordAt(stream, 0); rec; rec = StreamStepRecord(stream, &at)) {
    if (RecordGetKind(rec) != kKindSlur) continue;
    const int id = Get16(rec, slur::kId);
    uint8_t* end = nullptr;
    double d[4] = {0, 0, 0, 0};
    int n[4] = {0, 0, 0, 0};
    const int x0 = Get16(rec, 22), y0 = Get16(rec, 24), x1 = Get16(rec, 34), y1 = Get16(rec, 36);
    // The look-ahead steps its own copy of the offset, so the outer walk still visits slurs that
    // start before this one ends.
    int scan = at;
    for (uint8_t* r = StreamStepRecord(stream, &scan); r; r = StreamStepRecord(stream, &scan)) {
      const int kind = RecordGetKind(r);
      if (kind == kKindSlurEnd && Get16(r, slur::kId) == id) {
        end = r;
        break;
      }
      if (kind != kKindStem || x1 == x0) continue;
      const int v = r[stem::kVoice] & 0x3F;
      if (v > 3) continue;
      const ShortRect& e = *record::Extent(r);
      const int cx = (e.left + e.right) >> 1, cy = (e.top + e.bottom) >> 1;
      // For a line from (100, 50) to (200, 70), a stem centred at (150, 80) gives 1000 / 100 + 50
      // = 60 and adds 20.
      const double yl = static_cast<double>((cx - x0) * (y1 - y0)) / (x1 - x0) + y0;
      d[v] += std::fabs(cy - yl);
      ++n[v];
    }
    int voice = -1;
    double best = 1e10;
    // Without an end record the sums ran on to the end of the stream, so they are ignored and the
    // voice stays -1.
    for (int v = 0; end && v < 4; ++v)
      if (n[v] > 0 && d[v] / n[v] < best) {
        best = d[v] / n[v];
        voice = v;
      }
    Put16(rec, slur::kVoice, voice);
    if (end) Put16(end, slur::kVoice, voice);
  }
}

}  // namespace

void AssignSlurVoices(ScoreHeader* header, int row) {
  if (!header) return;
  CursorPosition saved;
  CursorSavePosition(header, row, &saved);
  for (int part = 0; part < ScoreGetPartCount(header); ++part)
    for (int page = 0; CursorSeekStaff(header, row, part, page, 0, 0, 0, false); ++page)
      for (int system = 0; CursorSeekStaff(header, row, part, page, system, 0, 0, false); ++system)
        for (int staff = 0; CursorSeekStaff(header, row, part, page, system, staff, 0, false); ++staff)
          svStaff(header, row);
  CursorRestorePosition(header, row, &saved);
}
