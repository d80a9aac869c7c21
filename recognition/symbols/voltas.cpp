// Volta brackets above a system: a long stroke with a hook at its left end (an ending starts) and
// often one at its right end (an ending ends), written as the ending bits of the barlines.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/page_localizer.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_stream.h"

namespace {

// An offset of -1 means no barline has been picked yet; centre is the middle of the record's
// extent, compared with bracket edges measured from the staff start.
struct voBarline {
  int offset = -1;
  int centre = 0;
};

int voCentre(const uint8_t* rec) {
  const ShortRect* e = record::Extent(rec);
  return (e->left + e->right) / 2;
}

// Writes the ending bits of `id` on the barline at `offset` of the row's staff; the engine's result.
int voWriteEnding(LineOutputEngine& engine, ScoreHeader* header, int row, int offset, int id, int number) {
  uint8_t* stream = CursorStream(header, row);
  const uint8_t* rec = stream ? StreamRecordAt(stream, offset) : nullptr;
  // Anything but a barline record of exactly barline::kSize bytes is refused with -1 before its
  // fields are read.
  if (!rec || RecordGetKind(rec) != kKindBarl || rec[record::kLength] != barline::kSize) return -1;
  const int position = GetU16(rec, barline::kX);
  // The bits already on the barline are ORed in, so a barline where one ending stops and the next
  // begins keeps both.
  const int result = engine.SetBarlineEnding(header, position, engine.EndingBits(id) | rec[barline::kEnding], number);
  if (result < 0) return result;
  engine.NumberEndings(header);
  // The record is looked up again so that UpdateEndingBarlines gets the ending bits as they stand
  // after the two engine calls, not the values read earlier.
  stream = CursorStream(header, row);
  rec = stream ? StreamRecordAt(stream, offset) : nullptr;
  if (rec) engine.UpdateEndingBarlines(header, position, rec[barline::kEnding]);
  engine.PlaceBarline(header, offset);
  return result;
}

}  // namespace

// Columns where ColumnRun finds no stroke are left out of the average, and each run is capped at
// T() so that a crossing stem cannot inflate it. With T() = 4, runs of 3 and 9 and one skipped
// column give (3 + 4) / 2 = 3.5.
double CLineLocalizer::MeanLineThickness(int x0, int y, int x1, const CLocalizerBase& params) const {
  long sum = 0;
  int n = 0;
  for (int x = x0; x < x1; ++x) {
    int vs = y, ve = 0;
    if (ColumnRun(vs, ve, x) != 0) continue;
    sum += std::min(ve - vs, params.T());
    ++n;
  }
  return n ? double(sum) / n : 0.0;
}

// Grows a thin seed into a full stroke, measures the hooks at both ends and appends a candidate to
// voltas. Every rejection returns false before the append, leaving the list unchanged.
bool CLineLocalizer::FindVolta(RECT seed) {
  const int y = seed.top, xm = (seed.left + seed.right) / 2;
  if (TopLine(xm) - S() <= y && y <= BottomLine(xm) + S()) return false;
  int s = currentStave;
  // A stroke below the current stave can only be a bracket of the next one, so the last stave has
  // nothing to offer.
  if (y > BottomLine(seed.left)) {
    if (s >= staveCount - 1) return false;
    ++s;
  }
  const CLocalizerBase& q = StaveParams(s);
  if (TopLineAt(q, xm) - q.S() <= y && y <= BottomLineAt(q, xm) + q.S()) return false;
  if (MeanLineThickness(seed.left, y, seed.right, q) >= 0.9 * q.T()) return false;
  RECT stroke = seed;
  int top = y;
  ExtendLine(&stroke, true, &top);
  if (y - top > q.T()) return false;
  // The stroke has to lie in the gap between staves, not reach up into the stave before.
  if (s > 0 && top < BottomLineAt(StaveParams(s - 1), stroke.left)) return false;
  const int x0 = stroke.left, x1 = stroke.right, hw = q.Wo();
  if (x1 - x0 < 5 * hw || MeetsVolta(stroke)) return false;
  bool broken = false;
  // Returns how far the stroke reaches below y in column x. A gap just under y is stepped over if
  // it ends less than T() below y, otherwise the stroke counts as broken: with y = 100 and T() =
  // 4, a gap ending at 103 passes and one ending at 104 rejects the candidate.
  auto hookAt = [&](int x) {
    int vs = y + 1, ve = 0;
    if (ColumnRun(vs, ve, x) != 0) {
      if (ve - y >= q.T()) {
        broken = true;
        return 0;
      }
      vs = ve + 1;
      if (ColumnRun(vs, ve, x) != 0) return 0;
    }
    return ve - std::max(y, vs);
  };
  int left = 0, right = 0;
  for (int x = x0; x < x0 + hw / 2; ++x) left = std::max(left, hookAt(x));
  if (broken) return false;
  // A shorter hook still deepens the box but sets no flag; with S() = 16 a hook must reach 24
  // down.
  const double counting = 1.5 * q.S();
  if (y + left > TopLineAt(q, x0)) return false;
  for (int x = x1 - 1; x > x1 - hw / 2; --x) right = std::max(right, hookAt(x));
  if (broken) return false;
  auto v = std::make_unique<CVoltaCandidate>();
  v->startHook = left >= counting;
  v->endHook = right >= counting;
  if (!v->startHook && !v->endHook) return false;
  v->box = RECT{x0, y, x1, y + std::max(left, right)};
  v->stave = s;
  if (owner) {
    RECT object = v->box;
    // The candidate is dropped only if the leftover object encloses its box on all four sides.
    if (owner->FindLeftoverRect(&object) && object.left <= v->box.left && object.top <= v->box.top &&
        object.right >= v->box.right && object.bottom >= v->box.bottom)
      return false;
  }
  // The earlier test covered the left hook alone; the box bottom also includes the right one.
  if (v->box.bottom > TopLineAt(q, x0)) return false;
  voltas.push_back(std::move(v));
  return true;
}

// Marks the barline nearest the bracket's left edge as an ending start. Returns 0 when nothing is
// written, otherwise the result of voWriteEnding.
int CVoltaCandidate::OutputStart(ScoreHeader* header, int row, const CLineLocalizer& localizer) {
  if (!SeekPageStaff(header, row, stave) || CursorGetStaffIndex(header, row) != 0) return 0;
  int32_t start[2] = {};
  localizer.StaveParams(stave).GetStaffStart(start);
  const int bx = box.left - start[0], width = box.right - box.left;
  uint8_t* stream = CursorStream(header, row);
  if (!stream) return 0;
  voBarline chosen;
  int best = std::numeric_limits<int>::max(), measure = 0, stemCentre = std::numeric_limits<int>::min();
  bool nextPending = false;
  int at = 0;
  for (uint8_t* r = StreamRecordAt(stream, 0); r; r = StreamStepRecord(stream, &at)) {
    const int kind = RecordGetKind(r);
    if (kind == kKindStem && nextPending && stemCentre == std::numeric_limits<int>::min()) stemCentre = voCentre(r);
    if (kind != kKindBarl) continue;
    const int c = voCentre(r);
    if (nextPending && chosen.offset >= 0 && measure == 0) measure = c - chosen.centre;
    // A nearer barline restarts the search for what follows it, so measure and stemCentre always
    // belong to the chosen one.
    if (std::abs(c - bx) < best) {
      best = std::abs(c - bx);
      chosen = voBarline{at, c};
      measure = 0;
      stemCentre = std::numeric_limits<int>::min();
      nextPending = true;
    }
  }
  // A closed bracket under half a measure wide is no ending: width 90 in a measure of 200 fails,
  // as 90 < 100. Both flags are cleared to void the candidate. Without a later barline measure
  // stays 0 and the test is skipped.
  if (endHook && measure > 0 && width < measure / 2) {
    startHook = endHook = 0;
    return 0;
  }
  if (chosen.offset < 0) return 0;
  int c = std::abs(chosen.centre - bx);
  // A bracket may begin over the first note instead of the barline. With the edge at 160, barline
  // at 100, stem at 150 and width 50, the distance falls from 60 to 10 and the bracket is
  // accepted.
  if (stemCentre != std::numeric_limits<int>::min()) c = std::min(c, std::abs(stemCentre - bx));
  if (c >= width) return 0;
  return voWriteEnding(localizer.OutputEngine(), header, row, chosen.offset, line_kind::kEndingStart, endingNumber);
}

// Counterpart of OutputStart for the right edge, using barline distance alone.
int CVoltaCandidate::OutputEnd(ScoreHeader* header, int row, const CLineLocalizer& localizer) {
  if (!SeekPageStaff(header, row, stave) || CursorGetStaffIndex(header, row) != 0) return 0;
  int32_t start[2] = {};
  localizer.StaveParams(stave).GetStaffStart(start);
  const int bx = box.right - start[0], width = box.right - box.left;
  uint8_t* stream = CursorStream(header, row);
  if (!stream) return 0;
  voBarline chosen;
  int best = std::numeric_limits<int>::max();
  int at = 0;
  for (uint8_t* r = StreamRecordAt(stream, 0); r; r = StreamStepRecord(stream, &at)) {
    if (RecordGetKind(r) != kKindBarl) continue;
    const int c = voCentre(r);
    // The strict comparison keeps the earlier barline in the stream when two are equally near.
    if (std::abs(c - bx) < best) best = std::abs(c - bx), chosen = voBarline{at, c};
  }
  if (chosen.offset < 0 || best >= width) return 0;
  return voWriteEnding(localizer.OutputEngine(), header, row, chosen.offset, line_kind::kEndingEnd, endingNumber);
}
