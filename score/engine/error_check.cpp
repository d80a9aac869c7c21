/*
 * Walks a score from its error mark and stops at the first measure whose voices do not match the
 * time signature. The search enters part, page, system and staff on one cursor row, cuts the
 * staff's stream into measures, and adds up the stems of each voice for comparison. The mark is
 * both the starting place and the result, and it moves on as measures pass. After an error it
 * stays on that measure, so a further call checks the same measure again unless the mark has been
 * moved.
 */
#include "score/engine/error_check.h"

#include <cstdlib>

#include "score/engine/record_walk.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_spacing.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/score_view_state.h"
#include "score/model/staff_stream.h"

namespace {

// The helpers that read a stream take the staff on which this row stands, so a caller must have
// entered one first.
constexpr int kCheckRow = 3;

// The last time signature of the current staff of row 3, read into `time`; false when it has none.
bool LastTimeSignatureOfStaff(CScoreEngine& score, CheckTime* time) {
  bool found = false;
  ForEachRecord(CursorStream(score.Header(), kCheckRow), 0, [&](int, uint8_t* rec) {
    // The walk never stops early: each readable signature overwrites the one before, which leaves
    // the last. One with denominator 0 changes neither `time` nor `found`.
    if (TagIs(rec, "tmsg") && ReadTimeSignature(rec, time)) found = true;
    return true;
  });
  return found;
}

// The mark's highlight over a measure of row 3's staff: from its opening record's x to its closing
// one's, inside the staff.
void ShowMeasure(CScoreEngine& score, int start, int end) {
  ErrorCheckMark& mark = score.ViewState().ErrorMark();
  RECT staff{}, spacing{};
  uint8_t* s = CursorStream(score.Header(), kCheckRow);
  if (!s || !GetStaffSpacing(score, kCheckRow, &staff, &spacing)) return;
  auto xOf = [&](int offset) {
    const uint8_t* rec = StreamRecordAt(s, offset);
    return staff.left + Get16(rec, record::kXOffset) + record::Extent(rec)->left;
  };
  // Both ends are clipped to the staff: on a staff from 100 to 500, a measure from 80 to 620 is
  // shown from 100 to 500.
  mark.rect = RECT{std::max<int>(staff.left, xOf(start)), staff.top, std::min<int>(staff.right, xOf(end)), staff.bottom};
  mark.shown = 1;
}

}  // namespace

bool ReadTimeSignature(const uint8_t* tmsg, CheckTime* time) {
  const int numerator = tmsg[time_sig::kNumerator], denominator = tmsg[time_sig::kDenominator];
  // Leaves before anything is written, so the signature in force stays. NextMeasure relies on this
  // and ignores the result.
  if (denominator == 0) return false;
  time->numerator = numerator != 0 ? numerator : denominator == 2 ? 2 : 4;
  time->denominator = denominator;
  return true;
}

bool NextMeasure(CScoreEngine& score, int* measureStart, int* current, CheckTime* time) {
  uint8_t* s = CursorStream(score.Header(), kCheckRow);
  if (!s) return false;
  const int send = StreamSendOffset(s);
  if (*current < 0 || *current >= send || TagIs(StreamRecordAt(s, *current), "send")) return false;
  *measureStart = *current;
  // Only the first measure of a staff can be opened by a barline; later ones start on the barline
  // that closed the one before.
  bool atStart = *current == 0;
  int at = *current;
  bool closed = false;
  ForEachRecord(s, *current, [&](int offset, uint8_t* rec) {
    // The walk begins on the boundary left by the last call, which must not close the new measure
    // at once.
    if (offset == *current) return true;
    at = offset;
    if (TagIs(rec, "tmsg")) {
      // The last signature met before the closing barline counts for the whole measure, including
      // notes ahead of it.
      ReadTimeSignature(rec, time);
    } else if (TagIs(rec, "clef") || TagIs(rec, "stem")) {
      atStart = false;
    } else if (TagIs(rec, "barl")) {
      // The assignment notes that a real end was found, and its negation, false, stops the walk.
      if (!atStart) return !(closed = true);
      *measureStart = offset;  // a barline before the first clef or stem opens the measure
      atStart = false;
    } else if (TagIs(rec, "send")) {
      return !(closed = true);
    }
    return true;
  });
  // A damaged length ends the staff where the walk stopped.
  *current = closed ? at : send;
  return true;
}

void SumVoiceDurations(CScoreEngine& score, int start, int end, const CheckTime& time, CRational sums[4]) {
  // A numerator still 0 after the walk marks a voice without counted stems, which CheckMeasure
  // passes over.
  for (int v = 0; v < 4; ++v) sums[v] = CRational(0, 1);
  bool grace = false;
  ForEachRecord(CursorStream(score.Header(), kCheckRow), start, [&](int at, uint8_t* rec) {
    if (at >= end) return false;
    if (TagIs(rec, "vrte")) {
      // Stems after a "grcn" record are left out until the next "vrte" record.
      grace = false;
    } else if (TagIs(rec, "grcn")) {
      grace = true;
    } else if (TagIs(rec, "stem") && !grace) {
      const int voice = rec[stem::kVoice] & 0x3F;
      // The masked value can reach 63 but there are four sums, so higher voices are not counted.
      if (voice < 4) {
        const StemDuration d = score.GetStemDuration(kCheckRow, at, time.numerator, time.denominator);
        sums[voice].Add(static_cast<uint32_t>(d.numerator), static_cast<uint32_t>(d.denominator));
      }
    }
    return true;
  });
}

bool CheckMeasure(CScoreEngine& score, int start, int end, const CheckTime& time, MeasureError* error) {
  uint8_t* s = CursorStream(score.Header(), kCheckRow);
  if (!s) return true;
  bool measureRest = false;
  ForEachRecord(s, start, [&](int at, uint8_t* rec) {
    if (at >= end) return false;
    measureRest = TagIs(rec, "stem") && (rec[stem::kDuration] & stem::kMeasureRest);
    // Stops at the first measure rest, since the next record would overwrite the answer. One such
    // rest passes the measure for all voices.
    return !measureRest;
  });
  if (measureRest) return true;
  CRational sums[4];
  SumVoiceDurations(score, start, end, time, sums);
  std::vector<int> longVoices, shortVoices;
  const auto n = static_cast<uint32_t>(time.numerator), d = static_cast<uint32_t>(time.denominator);
  for (int v = 0; v < 4; ++v) {
    if (sums[v].Numerator() == 0) continue;  // an empty voice
    // In 4/4, a voice of five quarters (5/4) is long and one of three (3/4) is short.
    if (sums[v].IsGreater(n, d)) longVoices.push_back(v);
    else if (sums[v].IsLess(n, d)) shortVoices.push_back(v);
  }
  if (longVoices.empty() && shortVoices.empty()) return true;
  if (!error) return false;
  ScoreHeader* h = score.Header();
  error->part = CursorGetPartIndex(h, kCheckRow);
  error->staff = CursorGetStaffIndex(h, kCheckRow);
  const uint8_t* first = StreamRecordAt(s, start);
  const uint8_t* last = StreamRecordAt(s, end);
  int number = 0;
  // Without an opening barline the number comes from the closing one, less 1: a closing barline
  // numbered 2 gives measure 1. A result of 0 means no number is known.
  if (TagIs(first, "barl")) number = std::abs(Get16(first, barline::kMeasure));
  else if (TagIs(last, "barl")) number = std::abs(Get16(last, barline::kMeasure)) - 1;
  error->hasMeasureNumber = number != 0;
  error->displayMeasure = number != 0 ? score.ToDisplayMeasure(number) : 0;
  error->tooLong = !longVoices.empty();
  error->voices = error->tooLong ? longVoices : shortVoices;
  return false;
}

void FindTimeSignatureBefore(CScoreEngine& score, const ErrorCheckMark& mark, CheckTime* time) {
  ScoreHeader* h = score.Header();
  RowGuard keep(h, kCheckRow);
  CursorLeaveTo(h, kCheckRow, kDepthScore);
  if (!CursorEnterPart(h, kCheckRow, mark.part)) return;
  for (int page = mark.page; page >= 0; --page) {
    if (!CursorEnterPage(h, kCheckRow, page)) continue;
    const int systems = CursorGetSystemCount(h, kCheckRow);
    // On the mark's page the search starts one system before the mark, on earlier pages at the
    // last system. With the mark on system 2 it tries 1 and 0, then a previous page of four
    // systems from 3 down.
    for (int system = (page == mark.page ? mark.system : systems) - 1; system >= 0; --system)
      if (CursorEnterSystem(h, kCheckRow, system) && CursorEnterStaff(h, kCheckRow, 0) &&
          LastTimeSignatureOfStaff(score, time))
        return;
  }
}

bool ErrorMarkIsValid(CScoreEngine& score, const ErrorCheckMark& mark) {
  ScoreHeader* h = score.Header();
  RowGuard keep(h, kCheckRow);
  CursorLeaveTo(h, kCheckRow, kDepthScore);
  // The order matters: negative indexes are ruled out first, then each level is entered inside the
  // one before. The guard puts the row back afterwards.
  return mark.part >= 0 && mark.page >= 0 && mark.system >= 0 && mark.staff >= 0 &&
         CursorEnterPart(h, kCheckRow, mark.part) && CursorEnterPage(h, kCheckRow, mark.page) &&
         CursorEnterSystem(h, kCheckRow, mark.system) && CursorEnterStaff(h, kCheckRow, mark.staff);
}

bool FindNextMeasureError(CScoreEngine& score, MeasureError* error) {
  // A reference, so the loops below advance the score's own mark.
  ErrorCheckMark& m = score.ViewState().ErrorMark();
  ScoreHeader* h = score.Header();
  CheckTime time;
  // With an invalid mark, or no earlier signature, the check starts from 4/4.
  if (ErrorMarkIsValid(score, m)) FindTimeSignatureBefore(score, m, &time);
  RowGuard keep(h, kCheckRow);
  CursorLeaveTo(h, kCheckRow, kDepthScore);
  if (m.part < 0 || m.page < 0 || m.system < 0 || m.staff < 0) return true;
  for (; CursorEnterPart(h, kCheckRow, m.part); ++m.part, m.page = 0) {
    for (; CursorEnterPage(h, kCheckRow, m.page); ++m.page, m.system = 0) {
      for (; CursorEnterSystem(h, kCheckRow, m.system); ++m.system, m.staff = 0) {
        // Each staff of the system starts from the same signature, so a change read on one staff
        // does not leak into the start of the next.
        const CheckTime systemStart = time;
        for (; CursorEnterStaff(h, kCheckRow, m.staff); ++m.staff, m.flag = 1) {
          time = systemStart;
          int start = 0, current = 0;
          bool more = true;
          // Measures before the mark are walked, not jumped over, so their time signatures are
          // still read. With flag 3, two are passed and the third is checked.
          for (int skipped = 1; skipped < m.flag && more; ++skipped) more = NextMeasure(score, &start, &current, &time);
          while (more && NextMeasure(score, &start, &current, &time)) {
            if (!CheckMeasure(score, start, current, time, error)) {
              ShowMeasure(score, start, current);
              return false;
            }
            // Counted only after a measure passes, so at an error `flag` is still the wrong
            // measure's number.
            ++m.flag;
          }
        }
      }
    }
  }
  return true;
}
