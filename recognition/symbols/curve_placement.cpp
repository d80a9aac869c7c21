/*
 * Turns a traced curve into a tie or a slur in the score. ResolveCurve has ClassifyCurveEnds match
 * the curve's two ends against the stems and notes read from the staff's record stream, then ties
 * the two notes found or, where slurs are allowed, inserts a slur span for the engine to lay out.
 * A tie the engine refuses goes on to the slur path, and a span it cannot place is removed again.
 * Notes travel as stream offsets and are looked up when needed. Curves come in page pixels,
 * records relative to the staff rect, whose left and top convert between the two.
 */
#include "recognition/symbols/curve_placement.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/page/staff_list.h"
#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/localizer_stages.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/spans.h"
#include "score/model/staff_stream.h"

namespace {

// A stem of the staff as the end scans see it: page x, and its notes' offsets and records.
struct CpStem {
  int32_t offset = 0;
  int x = 0;
  int voice = 0;
  int columnsBefore = 0;  // chord columns and barlines of the staff up to this stem
  std::vector<int32_t> notes;
};

struct CpStaff {
  std::vector<CpStem> stems;
  std::vector<int> columnXs;  // page x of every chord column and barline
};

CpStaff cpReadStaff(ScoreHeader* header, int row) {
  CpStaff out;
  uint8_t* stream = CursorStream(header, row);
  const ShortRect* staffRect = CursorGetStaffRect(header, row);
  if (!stream || !staffRect) return out;
  const int left = staffRect->left;
  int at = 0;
  for (uint8_t* rec = StreamRecordAt(stream, 0); rec; rec = StreamStepRecord(stream, &at)) {
    const int kind = RecordGetKind(rec);
    if (kind == kKindVrte || kind == kKindBarl) {
      const ShortRect& e = *record::Extent(rec);
      out.columnXs.push_back(left + (e.left + e.right) / 2);
    } else if (kind == kKindStem) {
      const ShortRect& e = *record::Extent(rec);
      CpStem s;
      s.offset = at;
      s.x = left + (e.left + e.right) / 2;
      s.voice = rec[stem::kVoice] & stem::kVoiceCounterMask;
      // A column's record comes before its stem, so the count takes in the stem's own column and
      // is also the index of the first column after it.
      s.columnsBefore = int(out.columnXs.size());
      out.stems.push_back(s);
    } else if (kind == kKindNote && !out.stems.empty()) {
      out.stems.back().notes.push_back(at);
    }
  }
  return out;
}

uint8_t* cpRecord(ScoreHeader* header, int row, int32_t offset) {
  uint8_t* stream = CursorStream(header, row);
  return stream ? StreamRecordAt(stream, offset) : nullptr;
}

}  // namespace

int StaffStepAt(int x, int y, const StaffList& staves, int stave, int* height) {
  if (stave < 0 || stave >= staves.count) {
    if (height) *height = 0;
    return 128;
  }
  // Slot 0 carries x in; slots 1 to 5 bring back the heights of the lines, top to bottom.
  int32_t lines[6] = {x};
  GetStaffLinesAt(lines, staves.staves[stave]);
  const int h = lines[5] - lines[1];
  if (height) *height = h;
  // c is the height above the bottom line and s a step of half a space; adding or taking off s / 2
  // rounds both signs alike. With h 64, s is 8: 20 above the line gives 131, 20 below gives 125.
  const int c = h - (y - lines[1]);
  const int s = std::max(1, (h + 4) / 8);
  const int step = c > 0 ? (c + s / 2) / s : c < 0 ? (c - s / 2) / s : 0;
  return 128 + step;
}

int StaffLineNear(const int32_t* lines, int y0, int y1, int tolerance) {
  for (int i = 0; i < 5; ++i)
    if (lines[i] - tolerance <= y1 && y0 <= lines[i] + tolerance) return i;
  return -1;
}

int ClassifyCurveEnds(const RECT& box, const RECT& ends, ScoreHeader* header, const StaffList& staves, int row,
                      int32_t* startNote, int32_t* endNote, int stave, int unit) {
  *startNote = *endNote = -1;
  if (stave < 0 || stave >= staves.count) return curve_result::kNothing;
  const int sx = ends.left, sy = ends.top, ex = ends.right, ey = ends.bottom;
  int h = 0;
  const int startStep = StaffStepAt(sx, sy, staves, stave, &h);
  // About one staff space and a little more: h 64 gives 16 + 2 = 18.
  const int e = (h + 2) / 4 + (h + 16) / 32;
  auto nearLine = [&](int x, int y) {
    int32_t lines[6] = {x};
    GetStaffLinesAt(lines, staves.staves[stave]);
    return StaffLineNear(lines + 1, y, y + 1, 3 * unit / 4) >= 0;
  };
  int startLeft, startRight, endReach;
  // An end near a staff line widens the windows. With unit 2 and e 18 the start window runs from
  // 34 left to 11 right of the start, or from 50 left to 17 right with a line near.
  if (!nearLine(sx, sy) && !nearLine(ex, ey)) {
    startLeft = sx - (e + 8 * unit);
    startRight = sx + unit + e / 2;
    endReach = e + 8 * unit;
  } else {
    startLeft = sx - (e + 16 * unit);
    startRight = sx + e / 2 + 4 * unit;
    endReach = e + 16 * unit;
  }

  const CpStaff staff = cpReadStaff(header, row);
  auto noteAt = [&](int32_t offset) { return cpRecord(header, row, offset); };

  // Start scan: the note nearest the start step on a stem inside the start window.
  int best = 4, startStem = -1, fallbackStem = -1, fallbackDiff = 1 << 20;
  int32_t fallbackNote = -1;
  for (size_t i = 0; i < staff.stems.size(); ++i) {
    const CpStem& s = staff.stems[i];
    const bool inside = s.x >= startLeft && s.x <= startRight;
    for (int32_t n : s.notes) {
      const uint8_t* rec = noteAt(n);
      const int d = std::abs(rec[note::kStep] - startStep);
      if (inside) {
        // Up to 4 steps off is accepted, and of equally near notes the later one in the stream
        // wins. A note with any of the upper four tie bits set cannot be the start.
        if (d <= best && !(rec[note::kTie] & 0xF0)) {
          best = d;
          *startNote = n;
          startStem = int(i);
        }
      } else if ((std::abs(s.x - sx) <= endReach || s.x < sx) && d < fallbackDiff && !(rec[note::kTie] & 0xF0)) {
        fallbackDiff = d;
        fallbackNote = n;
        fallbackStem = int(i);
      }
    }
  }
  // The fallback has no step limit, so it serves only when the window gave nothing and its stem
  // does not stand right of the start.
  if (*startNote < 0 && fallbackNote >= 0 && staff.stems[size_t(fallbackStem)].x <= sx) {
    *startNote = fallbackNote;
    startStem = fallbackStem;
  }
  // From here the start note's own step counts, since the step estimated from the curve may be off
  // and the end note has to match exactly.
  const int step = *startNote >= 0 ? noteAt(*startNote)[note::kStep] : startStep;
  int columnsPassed = 0;
  if (startStem >= 0)  // the columns after the start stem's own that begin before the curve's end
    for (size_t k = size_t(staff.stems[size_t(startStem)].columnsBefore); k < staff.columnXs.size(); ++k)
      columnsPassed += staff.columnXs[k] < ex;

  // End scan: a note of the start's step (no accidental) on a stem near the end x.
  int endStem = -1, endDistance = 1 << 20, endDiff = 1 << 20;
  for (size_t i = 0; i < staff.stems.size(); ++i) {
    const CpStem& s = staff.stems[i];
    // The start stem is left out, so a curve cannot tie a chord to itself.
    if (std::abs(s.x - ex) > endReach || int(i) == startStem) continue;
    for (int32_t n : s.notes) {
      const uint8_t* rec = noteAt(n);
      if (*startNote >= 0) {
        if (rec[note::kStep] != step || rec[note::kAccidental] != 0) continue;
        if (std::abs(s.x - ex) < endDistance) {
          endDistance = std::abs(s.x - ex);
          *endNote = n;
          endStem = int(i);
        }
      } else if (std::abs(rec[note::kStep] - startStep) < endDiff) {
        endDiff = std::abs(rec[note::kStep] - startStep);
        *endNote = n;
        endStem = int(i);
      }
    }
  }
  // No start note, and the end stem is in the staff's first column: no earlier column could hold
  // the start, so the curve is taken as a slur unless the end note has lower tie bits set.
  if (*startNote < 0 && endStem >= 0 && staff.stems[size_t(endStem)].columnsBefore <= 1)
    return (noteAt(*endNote)[note::kTie] & 0x0F) ? curve_result::kNothing : curve_result::kSlur;

  // Only a curve no higher than half the staff can be a tie. Without an end note it is one only if
  // no column after the start stem's lies before the curve's end, and an end note that comes
  // earlier in the stream than the start voids it.
  if (*startNote >= 0 && box.bottom - box.top <= h / 2) {
    if (*endNote < 0) return columnsPassed ? curve_result::kSlur : curve_result::kTie;
    if (*endNote < *startNote) return curve_result::kNothing;
    return curve_result::kTie;
  }
  return curve_result::kSlur;
}

int ResolveCurve(LineOutputEngine& engine, ScoreHeader* header, int row, const CurvePlacement& curve, int* label) {
  if (!curve.staffList) return 0;
  const StaffList& staves = *curve.staffList;
  int32_t first = -1, second = -1;
  const int r = ClassifyCurveEnds(curve.extent, curve.ends, header, staves, row, &first, &second, curve.stave,
                                  curve.unit);
  if (curve.resolution) {
    curve.resolution->result = r;
    const CpStaff staff = cpReadStaff(header, row);
    const int32_t notes[2] = {first, second};
    for (int k = 0; k < 2; ++k)
      for (const CpStem& s : staff.stems)
        if (notes[k] >= 0 && std::find(s.notes.begin(), s.notes.end(), notes[k]) != s.notes.end()) {
          curve.resolution->notes[k][0] = s.x;
          curve.resolution->notes[k][1] = cpRecord(header, row, notes[k])[note::kStep];
        }
  }
  const int direction = curve.side == 1 ? -1 : 1;
  if (r == curve_result::kTie) {
    *label = line_kind::kTie;
    if (engine.TieCurveNotes(header, row, first, second, direction)) return 1;
  }
  *label = line_kind::kSlur;
  if (r != curve_result::kTie && r != curve_result::kSlur) return 0;
  if (!curve.extended) return 0;

  uint8_t* stream = CursorStream(header, row);
  const ShortRect* staffRect = CursorGetStaffRect(header, row);
  if (!stream || !staffRect) return 0;
  const ShortRect origin = *staffRect;
  int h = 0;
  StaffStepAt(curve.ends.left, curve.ends.top, staves, curve.stave, &h);
  RECT box = curve.extent, ends = curve.ends;
  const int width = box.right - box.left;

  // A chord column whose stem carries a fermata on the curve's side as wide as the curve: the
  // curve is that fermata's arc. Other columns it meets pull the curve's ends out towards them.
  ShortRect near{};
  near.Assign(box.left - origin.left - h / 2, box.top - origin.top - h / 4, box.right - origin.left + h / 4,
              box.bottom - origin.top + h / 4);
  int at = 0;
  for (uint8_t* rec = StreamRecordAt(stream, 0); rec; rec = StreamStepRecord(stream, &at)) {
    if (RecordGetKind(rec) != kKindVrte) continue;
    const ShortRect column = *record::Extent(rec);
    if (!ShortRectsTouch(&column, &near)) continue;
    int next = at;
    uint8_t* stemRec = StreamStepRecord(stream, &next);
    if (stemRec && RecordGetKind(stemRec) == kKindStem) {
      const int fermata = stemRec[stem::kFermataBowing] & stem::kFermataMask;
      const bool onSide = curve.side == 1 ? (fermata & 2) : fermata != 0;
      if (onSide && column.right - column.left >= width) return 0;
    }
    // Without the left margin: a column that touches near but not inner stands just left of the
    // curve, and each one moves the left end out by 3h/4, 48 pixels at h 64.
    ShortRect inner = near;
    inner.left = static_cast<int16_t>(inner.left + h / 2);
    if (!ShortRectsTouch(&column, &inner)) {
      const int middle = (box.left + box.right) / 2 - origin.left;
      if (column.right < middle) ends.left -= 3 * h / 4;
      else ends.right += 3 * h / 4;
    }
  }

  // A mark of the stem checks' two lists as wide as the curve has it already.
  for (int list = 0; list < 2; ++list) {
    RECT r{box.left - h / 2, box.top - h / 4, box.right + h / 4, box.bottom + h / 4};
    if (curve.stages && curve.stages->FindIntersectingMark(list, &r) && std::abs((r.right - r.left) - width) <= h)
      return 0;
  }

  // The stave index is in range here, since ClassifyCurveEnds answers kNothing for any other and
  // that has returned above.
  if (box.left <= staves.staves[curve.stave].leftX || width <= (h + 4) / 8) return 0;
  const int32_t pair = SpanMarkInsert(header, box, kKindSlur, 0, false, false, curve.side == 1);
  if (pair < 0) return 0;
  ShortRect relative{};
  relative.Assign(box.left - origin.left, box.top - origin.top, box.right - origin.left, box.bottom - origin.top);
  // The pair packs both record offsets: 0x01200040 holds 0x40 and 0x120.
  const int32_t offsets[2] = {pair & 0xFFFF, (pair >> 16) & 0xFFFF};
  // Fetched again, so that no pointer from before the insert is used on the changed stream.
  stream = CursorStream(header, row);
  for (int32_t offset : offsets) {
    uint8_t* rec = StreamRecordAt(stream, offset);
    if (RecordGetKind(rec) != kKindSlur && RecordGetKind(rec) != kKindSlurEnd) continue;
    *record::Extent(rec) = relative;
    Put16(rec, record::kXOffset, 0);
    Put16(rec, slur::kVoice, -1);
  }
  // A curve narrower than a quarter of the staff height skips the layout and has its new span
  // removed below; with h 64 that concerns widths 9 to 15.
  if (4 * width >= h) {
    const POINT start{ends.left - origin.left, ends.top - origin.top};
    const POINT end{ends.right - origin.left, ends.bottom - origin.top};
    if (engine.PlaceSlur(header, row, offsets[0], direction, start, end) >= 0) return 1;
  }
  const RECT centre{(box.left + box.right) / 2, (box.top + box.bottom) / 2, (box.left + box.right) / 2 + 1,
                    (box.top + box.bottom) / 2 + 1};
  SpanMarkRemove(header, centre, kKindSlur);
  return 0;
}
