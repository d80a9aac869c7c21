/*
 * Reads a meter out of note durations by walking the record streams of the page's staves with the
 * score cursor. The durations between two barlines are summed per voice, the longest sum counts as
 * the measure's length, and the commonest length is turned into a numerator and denominator.
 * TakeMeterOfMeasures drives the other two functions and works on cursor row 0; it inserts the
 * sign only after the whole page has been read without meeting a time signature.
 */
#include "recognition/symbols/meter_of_measures.h"

#include <algorithm>
#include <map>

#include "score/model/block_cursor.h"
#include "score/model/chord_columns.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_stream.h"
#include "score/model/system_signs.h"

namespace {

// The meter tests divide this by 2 and by 4, so an eighth is 0x2000 ticks and a sixteenth 0x1000.
constexpr int32_t kQuarter = 0x4000;
constexpr int kVoices = 4;

// Calls visit(stream, staffRect) for every staff of the page.
template <typename Visit>
void EachStaff(ScoreHeader* header, int row, Visit visit) {
  // Each successful enter is paired with a leave, and a failed enter is skipped without one. A
  // visitor must therefore hand the cursor back at the depth where it got it.
  for (int sys = 0; sys < CursorGetSystemCount(header, row); ++sys) {
    if (!CursorEnterSystem(header, row, sys)) continue;
    for (int st = 0; st < CursorGetStaffCount(header, row); ++st) {
      if (!CursorEnterStaff(header, row, st)) continue;
      visit(sys, st, CursorStream(header, row), *CursorGetStaffRect(header, row));
      CursorLeaveStaff(header, row);
    }
    CursorLeaveSystem(header, row);
  }
}

}  // namespace

int32_t CommonMeasureTicks(ScoreHeader* header, int row) {
  std::map<int32_t, int> lengths;
  int measures = 0;
  EachStaff(header, row, [&](int, int, uint8_t* stream, const ShortRect&) {
    // One running sum per voice since the last barline. What follows a staff's last barline is
    // never counted, because only a barline record closes a measure.
    int32_t voice[kVoices] = {};
    bool spoilt = false;
    int at = 0;
    for (uint8_t* rec = stream ? StreamRecordAt(stream, 0) : nullptr; rec; rec = StreamStepRecord(stream, &at)) {
      switch (RecordGetKind(rec)) {
        case kKindStem:
          if (rec[stem::kDuration] & stem::kMeasureRest) spoilt = true;
          else
            voice[rec[stem::kVoice] & stem::kVoiceCounterMask] +=
                DurationTicks(uint16_t((rec[stem::kDuration] & stem::kDurationMask) |
                                       ((rec[stem::kDots] & stem::kDotMask) << 8)));
          break;
        case kKindTupl:
        case kKindTupCont:
          // The mark holds until the next barline, so one tuplet or measure rest drops the whole
          // measure and not just its own voice.
          spoilt = true;
          break;
        case kKindBarl: {
          // The longest voice decides, since another voice may fill only part of the measure. Two
          // barlines with no durations between them give 0 and are not counted at all.
          const int32_t length = *std::max_element(voice, voice + kVoices);
          if (length > 0 && !spoilt) {
            ++lengths[length];
            ++measures;
          }
          std::fill(voice, voice + kVoices, 0);
          spoilt = false;
          break;
        }
        default:
          break;
      }
    }
  });
  int32_t best = 0;
  int count = 0;
  // The map runs from short to long and only a higher count replaces the best, so of two equally
  // common lengths the shorter wins.
  for (const auto& [length, n] : lengths)
    if (n > count) best = length, count = n;
  // Three equal measures out of six are enough (2 * 3 >= 6); three out of seven give 0.
  return count >= 3 && 2 * count >= measures ? best : 0;
}

// The coarsest unit that fits wins, so 0xC000 ticks give 3/4 and never 6/8. 0xA000 is no whole
// number of quarters but five eighths, hence 5/8. A single quarter is too short for the first two
// tests and comes out as 4/16; seven quarters exceed all three ranges and give false.
bool MeterOfMeasureTicks(int32_t ticks, int& numerator, int& denominator) {
  if (ticks <= 0) return false;
  if (ticks % kQuarter == 0 && ticks / kQuarter >= 2 && ticks / kQuarter <= 6) {
    numerator = ticks / kQuarter;
    denominator = 4;
    return true;
  }
  if (ticks % (kQuarter / 2) == 0 && ticks / (kQuarter / 2) >= 3 && ticks / (kQuarter / 2) <= 12) {
    numerator = ticks / (kQuarter / 2);
    denominator = 8;
    return true;
  }
  if (ticks % (kQuarter / 4) == 0 && ticks / (kQuarter / 4) >= 3 && ticks / (kQuarter / 4) <= 16) {
    numerator = ticks / (kQuarter / 4);
    denominator = 16;
    return true;
  }
  return false;
}

int TakeMeterOfMeasures(ScoreHeader* header) {
  const int row = 0;  // the signs go in through row 0
  if (CursorGetPageIndex(header, row) != 0) return 0;
  bool signed_ = false;
  // Once a sign is found, the remaining staves are still entered but their records are no longer
  // read.
  EachStaff(header, row, [&](int, int, uint8_t* stream, const ShortRect&) {
    int at = 0;
    for (uint8_t* rec = stream ? StreamRecordAt(stream, 0) : nullptr; rec && !signed_;
         rec = StreamStepRecord(stream, &at))
      signed_ = RecordGetKind(rec) == kKindTmsg;
  });
  if (signed_) return 0;
  int numerator = 0, denominator = 0;
  if (!MeterOfMeasureTicks(CommonMeasureTicks(header, row), numerator, denominator)) return 0;
  if (numerator == 4 && denominator == 4) return 0;
  // After the clef and key of the first system's first staff, before its first chord.
  if (!CursorEnterSystem(header, row, 0)) return 0;
  int result = 0;
  if (CursorEnterStaff(header, row, 0)) {
    const ShortRect staff = *CursorGetStaffRect(header, row);
    uint8_t* stream = CursorStream(header, row);
    // Record extents count from the staff's left edge, so the staff width serves as "no chord or
    // barline found".
    int after = 0, first = staff.right - staff.left;
    int at = 0;
    for (uint8_t* rec = stream ? StreamRecordAt(stream, 0) : nullptr; rec; rec = StreamStepRecord(stream, &at)) {
      const int kind = RecordGetKind(rec);
      const ShortRect& e = *record::Extent(rec);
      if (kind == kKindClef || kind == kKindKysg) after = std::max<int>(after, e.right);
      else if (kind == kKindStem || kind == kKindBarl) first = std::min<int>(first, e.left);
    }
    // With the key ending at 60 and the first chord at 100 the sign goes to 80; when the two
    // overlap it goes right at the end of the start signs.
    const int x = after < first ? (after + first) / 2 : after;
    const int offsets[36] = {};
    const ShortPoint point{int16_t(staff.left + x), int16_t((staff.top + staff.bottom) / 2)};
    // A negative return means that nothing was inserted, and the result stays 0. For 3/4 the value
    // is 3 * 256 + 4 = 772.
    if (SystemInsertTimeSignatureOffsets(header, point, offsets, numerator, denominator, 0) >= 0)
      result = numerator * 256 + denominator;
    CursorLeaveStaff(header, row);
  }
  CursorLeaveSystem(header, row);
  return result;
}
