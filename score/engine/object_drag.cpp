// Dragging in Edit Shape mode: grabbing an object of row 0's staff (or a handle of a curve or a
// hairpin), moving it clear of its neighbours, and dropping it into its place in the stream.
#include <algorithm>
#include <cstring>
#include <string>

#include "score/engine/beam_line.h"
#include "score/engine/bezier_curve.h"
#include "score/engine/draw_options.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/slur_tracking.h"
#include "score/engine/staff_beam_lines.h"
#include "score/engine/staff_context.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"
#include "score/model/stem_editing.h"
#include "score/model/undo_kinds.h"

namespace {

// The kind picks the branch in DragObjectTo and in DropDraggedObject. Kinds without a branch of
// their own, including the bare numbers in the table below, take the free move at the end of
// DragObjectTo.
constexpr int kChordKind = 16400, kBeamKind = 16412, kBracketKind = 16499, kTieKind = 16414, kSlurKind = 16436, kTrillKind = 16440, kClefKind = 16447,
              kBarlineKind = 16456, kTimeKind = 16474, kKeyKind = 16482, kTupletKind = 16498, kHairpinKind = 16504,
              kTextKind = 16529, kMarkKind = 16534;

// The drag kind of a record moved as a whole by its rectangle, 0 for others.
int RectangleKind(const uint8_t* rec) {
  struct Entry {
    const char* tag;
    int kind;
  };
  static const Entry kTable[] = {
      {"clef", kClefKind}, {"tmsg", kTimeKind}, {"kysg", kKeyKind},   {"barl", kBarlineKind}, {"repe", 16462},
      {"dyns", 16508},     {"temp", 16518},     {"temk", 16528},      {"text", kTextKind},    {"guch", 16531},
      {"pedl", kMarkKind}, {"all8", kMarkKind}, {"ritt", kMarkKind},  {"acct", kMarkKind},    {"cres", kMarkKind},
      {"bowg", kMarkKind}, {"brth", kMarkKind}, {"fing", kMarkKind},  {"tril", kTrillKind},   {"dyna", kHairpinKind},
  };
  for (const Entry& e : kTable)
    if (TagIs(rec, e.tag)) return e.kind;
  // Zero keeps BeginObjectDrag from grabbing the record by its rectangle and DragObjectTo from
  // moving it freely.
  return 0;
}

bool Near(POINT p, int x, int y, int tolerance) {
  // The target is a square with its edges included: a tolerance of 3 accepts 7 positions each way.
  return std::abs(p.x - x) <= tolerance && std::abs(p.y - y) <= tolerance;
}

POINT CurvePoint(const uint8_t* rec, int i) {
  // The four points lie as x, y pairs of 16-bit values, so point 2 is 8 bytes past point 0.
  return POINT{Get16(rec, curve::kP0X + 4 * static_cast<size_t>(i)), Get16(rec, curve::kP0Y + 4 * static_cast<size_t>(i))};
}
void SetCurvePoint(uint8_t* rec, int i, POINT p) {
  Put16(rec, curve::kP0X + 4 * static_cast<size_t>(i), p.x);
  Put16(rec, curve::kP0Y + 4 * static_cast<size_t>(i), p.y);
}

void UniteInto(RECT* into, const RECT& r) {
  if (into) UnionRect(into, *into, r);
}

RECT PageRect(const ShortRect& r, POINT origin) {
  // Extents are relative to the staff's origin, while the areas handed back to the caller are in
  // page coordinates.
  return RECT{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
}

// The glyph a trill line opens with, by its kind byte.
int TrillGlyph(int kind) {
  switch (kind) {
    case 2: return 71;
    case 4: return 72;
    case 6: return 73;
    default: return 70;
  }
}

// The x a record stands at in stream order: an end record by its right edge.
int RecordX(const uint8_t* rec) {
  const ShortRect* e = record::Extent(rec);
  // With an extent from 40 to 60 and an offset of 5, a "slur" stands at 45 and its "slu-" at 65.
  return Get16(rec, record::kXOffset) + (rec[3] == '-' ? e->right : e->left);
}

}  // namespace

// Searches in three passes and takes the first hit: curves, then the other records in stream
// order, then whole tuplets. dragMode must be nonzero on entry; it stays 1 when nothing is hit,
// and becomes 2 for moving the whole object or 3 for a handle, whose index goes to dragHandle. The
// undo step is opened only after a hit, so a press on empty space leaves none for EndObjectDrag to
// close.
int CScoreEngine::BeginObjectDrag(int x, int y, RECT* out, const CStaffContext& ctx) {
  if (dragMode == 0) return 0;
  dragPoint = POINT{x, y};
  dragMode = 1;
  dragHandle = -1;
  ScoreHeader* header = Bind();
  uint8_t* stream = CursorStream(header, 0);
  if (!stream) return 0;
  const POINT origin = GetStaffOrigin(0);
  const POINT p{x - origin.x, y - origin.y};
  const int s = std::max(1, ctx.lineSpacing[CStaffContext::kScore]);
  // The zoomed tolerance is held to at least 1, so a handle stays larger than a single point.
  const int handle = ctx.zoom ? std::max(1, ctx.zoom->Unscale(3)) : 3;
  int grabbed = -1, kind = 0, state = 1;
  // Ties and slurs first: their handles, then their curves.
  ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
    const bool slur = TagIs(rec, "slur");
    // A tie's end record has a curve to grab only when the tie runs across systems.
    const bool tie = TagIs(rec, "tieb") || (TagIs(rec, "tie-") && (rec[tie::kFlags] & tie::kAcrossSystems));
    if (!slur && !tie) return !TagIs(rec, "send");
    // A slur offers all four points, a tie only its two inner ones, so a tie's ends cannot be
    // pulled.
    for (int i = slur ? 0 : 1; i <= (slur ? 3 : 2); ++i)
      if (Near(p, CurvePoint(rec, i).x, CurvePoint(rec, i).y, handle)) {
        grabbed = at, kind = slur ? kSlurKind : kTieKind, state = 3, dragHandle = i;
        return false;
      }
    // The extent rules out most presses before the costlier curve test.
    const ShortRect* e = record::Extent(rec);
    if (p.x < e->left || p.x > e->right || p.y < e->top || p.y > e->bottom) return true;
    const BezierCurve c{CurvePoint(rec, 0), CurvePoint(rec, 1), CurvePoint(rec, 2), CurvePoint(rec, 3)};
    const int t = std::max(1, ctx.lineThickness[CStaffContext::kScore]);
    const int length = slur ? 5 * (t + t / 4) : 5 * (t - t / 4);
    // A thickness of 4 gives a slur a length of 25 and a tolerance of 12, a tie 15 and 6. A
    // thickness of 1 gives a length of 5, where the floor of 4 applies.
    const int tolerance = length / 4 < 2 ? 4 : 2 * (length / 4);
    if (HitTestBezier(&p, &c, tolerance)) {
      grabbed = at, kind = slur ? kSlurKind : kTieKind, state = 2;
      return false;
    }
    return true;
  });
  if (grabbed < 0) {
    int lastChord = -1;
    bool lastGrace = false;
    ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
      if (TagIs(rec, "send")) return false;
      const ShortRect e = *record::Extent(rec);
      const bool inside = p.x >= e.left && p.x <= e.right && p.y >= e.top && p.y <= e.bottom;
      if (IsColumnRecordTag(rec)) {
        // A press on a stem drags its whole column, and the column record stands before its stems,
        // so the last one seen is kept.
        lastChord = at, lastGrace = TagIs(rec, "grcn");
        return true;
      }
      if (TagIs(rec, "stem")) {
        ShortRect r = e;
        if (rec[stem::kBeamLines]) {
          // Near its beam end a beamed stem leaves the press to the beam.
          const int cut = lastGrace ? s : 2 * s;
          // The beam is at the top of an up stem and at the bottom of a down stem. With a line
          // spacing of 10, a full-size up stem from y 20 to 90 answers from 40 down.
          if (rec[stem::kFlags] & stem::kUp)
            r.top = static_cast<int16_t>(r.top + cut);
          else
            r.bottom = static_cast<int16_t>(r.bottom - cut);
        }
        if (lastChord >= 0 && p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) {
          grabbed = lastChord, kind = kChordKind, state = 2;
          return false;
        }
        return true;
      }
      // The two ends of a tuplet's bracket (not under horizontal brackets) and of a beam's line.
      const bool bracket = TagIs(rec, "tupl") && !(DrawOptions().tupletDisplayMode & 2);
      if (bracket || TagIs(rec, "beam")) {
        RECT line{};
        if (bracket) {
          // Looking stores nothing: the computed ends are put back.
          uint8_t ends[4];
          std::memcpy(ends, rec + tuplet::kLeftY, sizeof ends);
          GetTupletLine(0, at, &line, ctx);
          std::memcpy(RecordAt(0, at) + tuplet::kLeftY, ends, sizeof ends);
        } else if (GetBeamLine(*this, 0, at, ctx, &line, 0, false) < 0) {
          return true;
        }
        for (int i = 0; i < 2; ++i)
          if (Near(p, i == 0 ? line.left : line.right, i == 0 ? line.top : line.bottom, s)) {
            grabbed = at, kind = bracket ? kBracketKind : kBeamKind, state = 3, dragHandle = i;
            return false;
          }
        // A tuplet missed at both ends matches none of the checks below either and is left to the
        // last pass.
        if (!bracket) return true;
      }
      const int k = RectangleKind(rec);
      if (k == kHairpinKind) {
        // Value 1 opens to the right, so its narrow end is on the left. For a rectangle from 10,
        // 20 to 60, 40 the handles are 60, 20 then 10, 30 then 60, 40; for the other direction the
        // x values change places.
        const bool crescendo = rec[span::kValue] == 1;
        const int narrowX = crescendo ? e.left : e.right, wideX = crescendo ? e.right : e.left;
        const int mid = (e.top + e.bottom) / 2;
        const POINT handles[3] = {{wideX, e.top}, {narrowX, mid}, {wideX, e.bottom}};
        for (int i = 0; i < 3; ++i)
          if (Near(p, handles[i].x, handles[i].y, handle)) {
            grabbed = at, kind = k, state = 3, dragHandle = i;
            return false;
          }
        if (inside) {
          grabbed = at, kind = k, state = 2;
          return false;
        }
        return true;
      }
      if (k == kTrillKind) {
        // Its two ends resize the line; elsewhere inside it the whole trill moves.
        const int y0 = e.bottom - s / 2;
        for (int i = 0; i < 2; ++i)
          if (Near(p, i == 0 ? e.left : e.right, y0, handle)) {
            grabbed = at, kind = k, state = 3, dragHandle = i;
            return false;
          }
      }
      if (k && inside) {
        grabbed = at, kind = k, state = 2;
        return false;
      }
      return true;
    });
  }
  // A tuplet's rectangle is tried last, so that anything else under the pointer wins over it.
  if (grabbed < 0) {
    ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
      const ShortRect* e = record::Extent(rec);
      if (TagIs(rec, "tupl") && p.x >= e->left && p.x <= e->right && p.y >= e->top && p.y <= e->bottom) {
        grabbed = at, kind = kTupletKind, state = 2;
        return false;
      }
      return !TagIs(rec, "send");
    });
  }
  if (grabbed < 0) return 0;
  int level = kUndoStaff;
  // Moving a barline changes every staff of the system that has it, so one staff is not enough for
  // the undo step. A linked stem minimum from 1 to 255 widens the step to the whole score.
  if (kind == kBarlineKind) {
    const int linked = GetSystemLinkedStemMinimum(0);
    level = linked >= 1 && linked <= 255 ? kUndoWholeScore : kUndoSystem;
  }
  BeginUndoStep(level);
  uint8_t* rec = RecordAt(0, grabbed);
  if (out) *out = PageRect(*record::Extent(rec), origin);
  if (kind == kTieKind || kind == kSlurKind) {
    RECT spanned{};
    // The chords under the curve replace the selection, and their area joins the one to repaint.
    ClearSelection(0, nullptr);
    SelectSpannedChords(0, grabbed, &spanned);
    if (out && spanned.right > spanned.left) UniteInto(out, spanned);
  }
  dragMode = state;
  dragKind = kind;
  draggedRecord = grabbed;
  draggedRect = *record::Extent(RecordAt(0, grabbed));
  return 1;
}

// Applies the movement since dragPoint, then sets dragPoint to the pointer. A step that returns 0
// leaves dragPoint alone, so its distance is still in the next call. On success the area covers
// the object's old and new place, for one repaint.
int CScoreEngine::DragObjectTo(int x, int y, RECT* out, const CStaffContext* ctx, int* corrected) {
  (void)ctx;
  uint8_t* rec = draggedRecord >= 0 ? RecordAt(0, draggedRecord) : nullptr;
  if (!rec) return 0;
  const POINT origin = GetStaffOrigin(0);
  int dx = x - dragPoint.x, dy = y - dragPoint.y;
  // Taken before anything moves, so that the old place is in the area.
  RECT area = PageRect(*record::Extent(rec), origin);
  const auto done = [&](const ShortRect& now) {
    UniteInto(&area, PageRect(now, origin));
    if (out) *out = area;
    return 1;
  };
  switch (dragKind) {
    case kChordKind: {
      if (dragMode != 2 || dx == 0) return 0;
      // The move is tried on the extent alone and taken back, because MoveColumnBy below makes the
      // real one; left in place, the trial would count twice.
      const ShortRect before = *record::Extent(rec);
      record::Extent(rec)->Move(dx, 0);
      int32_t correction = 0;
      const int fits = CheckDragFits(&correction);
      *record::Extent(rec) = before;
      if (!fits) {
        // The correction is added to the wanted distance: a move of 12 with a correction of -5
        // becomes 7.
        dx += correction;
        if (corrected) *corrected = 1;
      }
      MoveColumnBy(draggedRecord, dx, 0, &area);
      CChordCursor chord(this, 0, draggedRecord);
      CChordCursor partner;
      // A chord that shares an arpeggio moves its partner by the same corrected distance, so the
      // two stay in line. Row 0 stands on the partner's staff for this, within the guard's scope.
      if (chord.AttachArpeggioPartner(&partner) && partner.GetRecord()) {
        CCursorGuard keep(this, 0, true);
        CursorCopyPosition(Bind(), partner.row(), 0);
        MoveColumnBy(partner.offset(), dx, 0, &area);
      }
      dragPoint = POINT{x, y};
      if (out) *out = area;
      return 1;
    }
    case kTieKind:
    case kSlurKind: {
      POINT pts[4];
      for (int i = 0; i < 4; ++i) pts[i] = CurvePoint(rec, i);
      if (dragMode == 2) {
        // As a whole, a curve moves only up and down, so its ends keep their horizontal place.
        if (dy == 0) return 0;
        for (POINT& q : pts) q.y += dy;
        record::Extent(rec)->Move(0, dy);
        dragPoint.y = y;
      } else if (dragMode == 3 && dragHandle >= 0 && dragHandle <= 3) {
        pts[dragHandle].x += dx, pts[dragHandle].y += dy;
        // An end takes its neighbouring control point along, which keeps the curve's direction at
        // that end.
        if (dragHandle == 0) pts[1].x += dx, pts[1].y += dy;
        if (dragHandle == 3) pts[2].x += dx, pts[2].y += dy;
        if (pts[3].x < pts[0].x) {
          // The curve runs left to right: the points are reversed.
          std::swap(pts[0], pts[3]);
          std::swap(pts[1], pts[2]);
          // The held point now has the mirrored index, 0 becoming 3 and 1 becoming 2, so the next
          // step goes on moving the same point.
          dragHandle = 3 - dragHandle;
        }
        // A Bezier curve lies within the box of its four points, so that box serves as the extent.
        int l = pts[0].x, t = pts[0].y, r = pts[0].x, b = pts[0].y;
        for (const POINT& q : pts) l = std::min<int>(l, q.x), t = std::min<int>(t, q.y), r = std::max<int>(r, q.x), b = std::max<int>(b, q.y);
        record::Extent(rec)->Assign(l, t, r, b);
        dragPoint = POINT{x, y};
      } else {
        return 0;
      }
      for (int i = 0; i < 4; ++i) SetCurvePoint(rec, i, pts[i]);
      if (dragKind == kSlurKind) {
        // The offset is the distance from the extent's left edge to the trimmed start: a start at
        // 112 over a left edge of 100 stores 12. It is worked out after the new points are
        // written, since both the extent and the curve have changed.
        Put16(rec, record::kXOffset, TrimSlurStart(0, draggedRecord) - record::Extent(RecordAt(0, draggedRecord))->left);
        const uint16_t id = GetU16(rec, slur::kId);
        int end = -1;
        ForEachRecord(CursorStream(Bind(), 0), draggedRecord, [&](int at, uint8_t* r) {
          // The first end record with the slur's identifier after its start is taken, and the
          // search stops at the staff's end.
          if (TagIs(r, "slu-") && GetU16(r, slur::kId) == id) end = at;
          return end < 0 && !TagIs(r, "send");
        });
        if (end >= 0) Put16(RecordAt(0, end), record::kXOffset, TrimSlurEnd(0, draggedRecord) - record::Extent(RecordAt(0, end))->left);
      }
      RECT spanned{};
      ClearSelection(0, nullptr);
      SelectSpannedChords(0, draggedRecord, &spanned);
      if (spanned.right > spanned.left) UniteInto(&area, spanned);
      return done(*record::Extent(RecordAt(0, draggedRecord)));
    }
    case kHairpinKind:
      if (dragMode == 3) {
        ShortRect e = *record::Extent(rec);
        bool crescendo = rec[span::kValue] == 1;
        // The ends are handled as narrow and wide rather than left and right, so pulling one past
        // the other turns the hairpin round.
        int narrowX = crescendo ? e.left : e.right, wideX = crescendo ? e.right : e.left;
        int top = e.top, bottom = e.bottom;
        if (dragHandle == 1) {
          narrowX += dx;
        } else {
          wideX += dx;
          (dragHandle == 0 ? top : bottom) += dy;
          // When the upper and lower handles cross, 0 and 2 change places and the pointer keeps
          // its corner.
          if (top > bottom) std::swap(top, bottom), dragHandle = 2 - dragHandle;
        }
        // Pulling a narrow end from 10 to 80 past a wide end at 60 gives value 2 and an extent
        // from 60 to 80.
        crescendo = narrowX <= wideX;
        rec[span::kValue] = crescendo ? 1 : 2;
        record::Extent(rec)->Assign(std::min(narrowX, wideX), top, std::max(narrowX, wideX), bottom);
        dragPoint = POINT{x, y};
        return done(*record::Extent(rec));
      }
      break;
    case kTrillKind:
      if (dragMode == 3) {
        if (dx == 0 || dragHandle < 0 || dragHandle > 1) return 0;
        ShortRect e = *record::Extent(rec);
        int left = e.left, right = e.right;
        (dragHandle == 0 ? left : right) += dx;
        // Ends that cross are swapped together with the handle, so the extent stays ordered from
        // left to right.
        if (left > right) std::swap(left, right), dragHandle = 1 - dragHandle;
        record::Extent(rec)->Assign(left, e.top, right, e.bottom);
        dragPoint.x = x;
        // The repaint takes in at least one trill symbol.
        const int height = ctx ? ctx->height[CStaffContext::kScore] : 0;
        const int symbol = ScaleGlyphSize(GetGlyphWidth(TrillGlyph(rec[trill::kKind])), height);
        RECT now = PageRect(*record::Extent(rec), origin);
        if (now.right - now.left < symbol) now.right = now.left + symbol;
        UniteInto(&area, now);
        if (out) *out = area;
        return 1;
      }
      break;
    case kBeamKind:
    case kBracketKind: {
      // Beam and bracket ends move only up and down, and their line cannot be computed without the
      // staff context.
      if (dragMode != 3 || dy == 0 || dragHandle < 0 || dragHandle > 1 || !ctx) return 0;
      RECT line{};
      int direction = 0;
      if (dragKind == kBeamKind) {
        direction = GetBeamLine(*this, 0, draggedRecord, *ctx, &line, 0, true);
        if (direction < 0) return 0;
      } else {
        // A bracket draws its stored ends swapped under bit 5: the line is taken as it is seen.
        const bool stored = Get16(rec, tuplet::kLeftY) != 0 || Get16(rec, tuplet::kRightY) != 0;
        GetTupletLine(0, draggedRecord, &line, *ctx);
        if (stored && (RecordAt(0, draggedRecord)[tuplet::kSlope] & tuplet::kSlopeReversed))
          std::swap(line.top, line.bottom);
      }
      rec = RecordAt(0, draggedRecord);
      const ShortRect old = *record::Extent(rec);
      (dragHandle == 0 ? line.top : line.bottom) += dy;
      const uint8_t slope = rec[beam::kLevelSlope];
      // The line's top is the y of its left end and its bottom that of its right end, not a sorted
      // pair. As y grows downward, 30 on the left and 40 on the right means the left end is
      // higher.
      const uint8_t higher = line.top < line.bottom   ? beam::kSlopeLeftHigher
                             : line.top > line.bottom ? beam::kSlopeRightHigher
                                                      : 0;
      rec[beam::kLevelSlope] =
          static_cast<uint8_t>((slope & ~(beam::kSlopeLeftHigher | beam::kSlopeRightHigher)) | higher);
      // The code below writes both record kinds through the beam names, which works only while the
      // two layouts agree.
      static_assert(beam::kLeftY == tuplet::kLeftY && beam::kRightY == tuplet::kRightY &&
                    beam::kSlopeRightHigher == tuplet::kSlopeReversed);
      // A bracket whose right end is higher is stored swapped with its slope bit set, the same
      // form that was undone on reading: ends at 40 and 30 are stored as 30 and 40.
      const bool swapped = dragKind == kBracketKind && higher == beam::kSlopeRightHigher;
      const int leftY = swapped ? line.bottom : line.top, rightY = swapped ? line.top : line.bottom;
      // Two stored zeros mean that no ends were set, so an end that lands on 0 is stored as -1,
      // one unit off.
      Put16(rec, beam::kLeftY, leftY == 0 ? -1 : leftY);
      Put16(rec, beam::kRightY, rightY == 0 ? -1 : rightY);
      const int s = std::max(1, ctx->lineSpacing[CStaffContext::kScore]);
      const int h = ctx->height[CStaffContext::kScore];
      RECT now{line.left, std::min(line.top, line.bottom), line.right, std::max(line.top, line.bottom)};
      if (dragKind == kBeamKind) {
        // The held end's edge moves with it; the line widened toward the notes by two beams.
        ShortRect moved = old;
        // When the right end is higher, the left end lies on the lower edge of the extent, and the
        // other way round. The test uses the slope from before this step, which is the one that
        // matches the old extent.
        const uint8_t endBit = dragHandle == 0 ? beam::kSlopeRightHigher : beam::kSlopeLeftHigher;
        (slope & endBit ? moved.bottom : moved.top) = static_cast<int16_t>((slope & endBit ? moved.bottom : moved.top) + dy);
        const int beams = 2 * PercentOfStaff(13, h);
        // The notes of up stems lie below the beam, so the area grows downward for them and upward
        // otherwise.
        if (direction & stem::kUp)
          now.bottom += beams;
        else
          now.top -= beams;
        UnionRect(&now, now, RECT{std::min(moved.left, moved.right), std::min(moved.top, moved.bottom),
                                  std::max(moved.left, moved.right), std::max(moved.top, moved.bottom)});
        // The stems have to reach the new line; the record is fetched again afterwards before its
        // extent is written.
        FitStemsToBeamLine(draggedRecord, line);
        rec = RecordAt(0, draggedRecord);
      } else if (rec[tuplet::kPlacement] & tuplet::kAbove) {
        now.top -= s, now.bottom += h;
      } else {
        now.top -= h, now.bottom += s;
      }
      record::Extent(rec)->Assign(now.left, now.top, now.right, now.bottom);
      dragPoint.y = y;
      UniteInto(&area, PageRect(*record::Extent(rec), origin));
      if (dragKind == kBeamKind) InflateRect(&area, 0, s);
      if (out) *out = area;
      return 1;
    }
    case kBarlineKind: {
      if (dragMode != 2 || dx == 0) return 0;
      const ShortRect before = *record::Extent(rec);
      record::Extent(rec)->Move(dx, 0);
      int32_t correction = 0;
      // The correction may cancel the whole move, in which case nothing is touched and the step is
      // refused.
      if (!CheckDragFits(&correction)) dx += correction;
      *record::Extent(rec) = before;
      if (dx == 0) return 0;
      // The stored x identifies the same barline on the other staves. Only extents are moved
      // below, so this value stays equal on all of them and the next step finds them again.
      const int barX = Get16(rec, barline::kX);
      ScoreHeader* header = Bind();
      CCursorGuard keep(this, 3, false);
      CursorCopyPosition(header, 0, 3);
      // Row 3 visits the staves, so row 0 stays on the staff being dragged. The dragged barline is
      // met in this loop as well, which is why its trial move was taken back above.
      const int staves = CursorGetStaffCount(header, 3);
      for (int t = 0; t < staves; ++t) {
        if (!CursorEnterStaff(header, 3, t)) continue;
        const POINT o = GetStaffOrigin(3);
        ForEachRecord(CursorStream(header, 3), 0, [&](int, uint8_t* b) {
          if (!TagIs(b, "barl") || Get16(b, barline::kX) != barX) return !TagIs(b, "send");
          UniteInto(&area, PageRect(*record::Extent(b), o));
          record::Extent(b)->Move(dx, 0);
          UniteInto(&area, PageRect(*record::Extent(b), o));
          return false;
        });
      }
      dragPoint.x = x;
      if (out) *out = area;
      return 1;
    }
    default: break;
  }
  // The free move of a record by its rectangle.
  if (dragMode != 2 || (!RectangleKind(rec) && dragKind != kTupletKind)) return 0;
  // Clefs, time signatures and key signatures slide sideways but keep their height on the staff.
  if (dragKind == kClefKind || dragKind == kTimeKind || dragKind == kKeyKind) dy = 0;
  if (dragKind == kTupletKind) {
    // A tuplet moves only up and down. Its stored ends go with it, except those at 0, which are
    // unset; an end of 12 moved by -12 becomes -1 so that it does not read as unset.
    dx = 0;
    for (size_t at : {tuplet::kLeftY, tuplet::kRightY})
      if (Get16(rec, at) != 0) Put16(rec, at, Get16(rec, at) + dy == 0 ? -1 : Get16(rec, at) + dy);
  }
  if (dx == 0 && dy == 0) return 0;
  const ShortRect before = *record::Extent(rec);
  record::Extent(rec)->Move(dx, dy);
  int32_t correction = 0;
  if (!CheckDragFits(&correction)) {
    if (correction == 0) {
      // Refused without a way to fit: the record goes back where this step found it.
      *record::Extent(rec) = before;
      return 0;
    }
    // A correction takes the place of a refusal: for text it is stored as the x offset and the
    // extent stays where the pointer put it, while other records have their extent shifted.
    if (dragKind == kTextKind)
      Put16(rec, record::kXOffset, correction);
    else
      record::Extent(rec)->Move(correction, 0);
  }
  dragPoint = POINT{x, y};
  return done(*record::Extent(rec));
}

// Lays the dropped column out again, then moves its group of records so that the stream order
// agrees with the x order. The offset is updated in place, since the column may end up elsewhere
// in the stream. Returns 0 when the offset is not that of a column or the layout fails.
int CScoreEngine::SettleDroppedChord(int row, int* columnOffset) {
  if (!columnOffset || *columnOffset < 0) return 0;
  ScoreHeader* header = Bind();
  uint8_t* column = RecordAt(row, *columnOffset);
  if (!column || !IsColumnRecordTag(column)) return 0;
  CursorSetChordPosition(header, row, *columnOffset, 0, 0);
  if (RelayoutChord(*columnOffset, 4, row, 0) < 0) return 0;
  // The column's group: the column record and the records that stand with it.
  const int c = *columnOffset;
  // If no record follows that is outside the group, the end stays equal to the start, the length
  // is 0 and nothing is moved.
  int groupEnd = c;
  ForEachRecord(CursorStream(header, row), c, [&](int at, uint8_t* rec) {
    if (at != c && !IsColumnGroupRecord(rec)) {
      groupEnd = at;
      return false;
    }
    return true;
  });
  const int length = groupEnd - c;
  const int columnX = RecordX(RecordAt(row, c));
  int target = -1;
  bool runLeft = false;
  ForEachRecord(CursorStream(header, row), 0, [&](int at, uint8_t* rec) {
    if (at == 0) return true;  // the staff's opening record
    // Records whose tag ends in these characters have no x of their own to compare, so they
    // neither stop the search nor become its target.
    const bool noExtent = rec[3] == '~' || rec[3] == '^';
    if (at < c) {
      // The first earlier record standing to the right is the one to go before. The test is
      // strict, so a record at the same x keeps its order.
      if (!noExtent && RecordX(rec) > columnX) {
        target = at;
        return false;
      }
      return true;
    }
    if (at < groupEnd) return true;
    if (TagIs(rec, "send")) {
      // Everything after the column stood to its left, so the group goes just before the staff's
      // end record.
      if (runLeft) target = at;
      return false;
    }
    if (noExtent) return true;
    if (RecordX(rec) < columnX) {
      runLeft = true;
      return true;
    }
    // Later records further left are passed over, and the group goes before the first one that is
    // not. If the very next record is already in order, no target is set.
    if (runLeft) target = at;
    return false;
  });
  if (target >= 0 && length > 0) {
    uint8_t* stream = CursorStream(header, row);
    if (target < c) {
      // A group of 40 bytes at 300 with its target at 200 changes places with the 100 bytes before
      // it and starts at 200.
      RotateByteRanges(StreamRecordAt(stream, target), c - target, length);
      *columnOffset = target;
    } else {
      // To the right, the same group with its target at 500 changes places with the 160 bytes
      // after it, from 340 to 500. It then starts at 460, the target less its own length.
      RotateByteRanges(StreamRecordAt(stream, c), length, target - groupEnd);
      *columnOffset = target - length;
    }
    NoticeStaffChanged(header, row);
  }
  // The slurs over the dropped column follow its new place.
  RelayoutStaffSlurs(row, *columnOffset);
  return 1;
}

// One walk collects the slurs, pairs them with their ends and widens those that are open at the
// column. Shaping waits until the walk is over, because a slur's end is known only once its end
// record has been passed.
void CScoreEngine::RelayoutStaffSlurs(int row, int column) {
  ScoreHeader* header = Bind();
  std::vector<SlurEntry> slurs;
  ForEachRecord(CursorStream(header, row), 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "slur")) {
      SlurEntry e;
      e.offset = at;
      e.id = GetU16(rec, slur::kId);
      e.side = SlurSide(rec);
      e.rect = *record::Extent(rec);
      if (row == 0) {
        e.rect.left = static_cast<int16_t>(TrimSlurStart(0, at));
        e.rect.right = static_cast<int16_t>(TrimSlurEnd(0, at));
      }
      e.unset = false;
      slurs.push_back(e);
    } else if (TagIs(rec, "slu-")) {
      // The end goes to the first slur still open with its identifier, so an identifier used again
      // after a slur has closed is paired correctly.
      for (SlurEntry& e : slurs)
        if (e.endOffset < 0 && e.id == GetU16(rec, slur::kId)) {
          e.endOffset = at;
          break;
        }
    } else if (at == column) {
      // Only the slurs over the dropped column take in its new place.
      const ShortRect r = *record::Extent(rec);
      for (SlurEntry& e : slurs) {
        // At this point in the walk, a slur that already has its end closed before the column and
        // does not cover it.
        if (e.endOffset >= 0) continue;
        e.rect.IncludeRect(RECT{r.left, r.top, r.right, r.bottom});
        e.changed = true;
      }
    }
    return !TagIs(rec, "send");
  });
  uint8_t* stream = CursorStream(header, row);
  // Slurs that do not cover the column, or whose end record was not found, keep their shape.
  for (const SlurEntry& e : slurs)
    if (e.changed && e.endOffset >= 0) ShapeSlurOver(StreamRecordAt(stream, e.offset), e.rect, e.side);
}

int CScoreEngine::DropDraggedObject(RECT* out, int, const CStaffContext*) {
  const int dropped = draggedRecord;
  // Cleared before anything can fail, so the drag is over whatever the drop returns.
  draggedRecord = -1;
  uint8_t* rec = dropped >= 0 ? RecordAt(0, dropped) : nullptr;
  if (!rec) return 0;
  const POINT origin = GetStaffOrigin(0);
  if (out) UniteInto(out, PageRect(*record::Extent(rec), origin));
  if (dragKind == kChordKind) {
    int offset = dropped;
    CChordCursor chord(this, 0, dropped);
    CChordCursor partner;
    // The arpeggio partner moved along during the drag, so it needs settling too, with row 0 on
    // its own staff within the guard's scope.
    if (chord.AttachArpeggioPartner(&partner) && partner.GetRecord()) {
      CCursorGuard keep(this, 0, true);
      CursorCopyPosition(Bind(), partner.row(), 0);
      int other = partner.offset();
      SettleDroppedChord(0, &other);
    }
    SettleDroppedChord(0, &offset);
    // The chord may have moved in the stream, so its record is looked up by the updated offset
    // rather than the one it was grabbed at.
    if (out)
      if (const uint8_t* now = RecordAt(0, offset)) UniteInto(out, PageRect(*record::Extent(now), origin));
    return 1;
  }
  // Curves, tuplets and end records keep their place in the stream; other records are put in order
  // by their new x.
  if (dragKind != kTieKind && dragKind != kSlurKind && dragKind != kTupletKind && rec[3] != '-')
    ReorderRecordByX(0, dropped, 0, 1);
  return 1;
}

int CScoreEngine::EndObjectDrag(RECT* out, const CStaffContext* ctx) {
  // Nothing was grabbed, so no undo step is open and only the mode is reset.
  if (draggedRecord < 0) {
    dragMode = 1;
    return 0;
  }
  DropDraggedObject(out, 1, ctx);
  dragMode = 1;
  // Closes the step opened by BeginObjectDrag. The drop's result is not consulted, so the two
  // calls stay paired even when the record could not be found.
  EndUndoStep(1);
  return 1;
}
