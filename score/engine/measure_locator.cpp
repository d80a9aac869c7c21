/*
 * Walks one staff through the systems, remembering the last barline numbered at or below the
 * target and the count of a multi-measure rest, until a later record closes the span. What was
 * remembered is kept when the walk enters another system.
 */
#include "score/engine/measure_locator.h"

#include <cstdlib>

#include "score/engine/record_walk.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"

int CMeasureLocator::Locate(int target, int p, int g, int s, int staffId) {
  ScoreHeader* header = score_->Header();
  RowGuard guard(header, row_);
  Keep(p, g, s);
  staff = staffId;
  first = -1;
  count = 0;
  openOffset = closeOffset = -1;
  bool opened = false, counted = false, content = false, found = false;
  const bool ok = ForEachSystem([&] {
    if (score_->EnterStaffById(row_, staffId) < 0) return false;
    bool closed = false;
    ForEachRecord(CursorStream(header, row_), 0, [&](int at, uint8_t* rec) {
      if (TagIs(rec, "barl")) {
        const int number = std::abs(Get16(rec, barline::kMeasure));
        if (number <= target) {
          opened = true;
          counted = content = false;
          first = number;
          count = 1;
          openOffset = at;
        } else if (!opened || number > first) {
          if (!opened) {
            // The closing barline came first, so the start is reckoned back from it: barline 9
            // after a rest of 4 gives 5, and without a rest gives 8.
            first = counted ? number - count : number - 1;
            if (!counted) count = 1;
          }
          closeOffset = at;
          closed = true;
        }
      } else if (TagIs(rec, "stem")) {
        content = true;
        if (rec[stem::kFlags] < 16 && (rec[stem::kDuration] & 0x80)) {
          // The low seven bits hold the measure count: 0x84 is a rest of 4 measures.
          count = rec[stem::kDuration] & 0x7F;
          counted = true;
        }
      } else if (TagIs(rec, "send") && opened && content && target < first + count) {
        // The staff's end closes a span only after a stem, so a barline standing last in a system
        // opens its measure in the next one.
        closeOffset = at;
        closed = true;
      }
      return !closed;
    });
    if (!closed) return false;
    found = target >= first && target < first + count;
    return true;
  });
  if (!ok || !found) return -1;
  measure = target;
  return target;
}

int CMeasureLocator::GetMeasuresLeft() const {
  // For a span of 4 from measure 5, measure 6 has 5 + 4 - 6 = 3 left.
  const int left = first + count - measure;
  return left <= 0 || left > count ? 1 : left;
}
