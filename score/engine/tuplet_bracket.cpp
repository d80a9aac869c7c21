// Tuplet brackets over their groups' stems, and the ends of slurs trimmed clear of chord columns.
#include <algorithm>
#include <cstdint>

#include "score/engine/beam_group_cursor.h"
#include "score/engine/beam_line.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_beam_lines.h"
#include "score/engine/staff_context.h"
#include "score/engine/tuplet_layout.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"

namespace {

constexpr int kBracketUnit = CStaffContext::kScore;
constexpr uint8_t kBracketBelow = 0x80;  // byte 29: bracket below the notes
constexpr int kBracketHeadSymbol = 13;   // black note head
constexpr int kBracketNumberSymbol = 78;

bool IsColumnRecord(const uint8_t* rec) {
  const int kind = RecordGetKind(rec);
  return kind == kKindVrte || kind == kKindGrcn;
}

// The trim of a slur end: (x1 - x0)^2 x span / (5 x ((x1 - x0)^2 + (y1 - y0)^2)), within 0..4L.
int SlurEndTrim(int x0, int y0, int x1, int y1, int span, int l) {
  // Also keeps the divisor below above zero, since x1 - x0 is then at least 1.
  if (x0 >= x1) return 0;
  const int64_t f = static_cast<int64_t>(x1 - x0) * (x1 - x0);
  const int64_t g = static_cast<int64_t>(y1 - y0) * (y1 - y0);
  // The steeper the end, the smaller the trim: a flat end gives span / 5. From (0, 0) to (30, 40)
  // with span 200, 900 * 200 / (5 * 2500) gives 14, under the cap of 32 for l = 8.
  const int64_t e = f * span / (5 * (f + g));
  return e > 0 ? static_cast<int>(std::min<int64_t>(e, 4 * l)) : 0;
}

struct SlurPoints {
  int x[4], y[4];
};

// Points 0 and 3 are the curve's ends, 1 and 2 the points that give the direction at each end.
// False leaves out unwritten.
bool ReadSlurPoints(const uint8_t* rec, SlurPoints* out) {
  if (!rec) return false;
  const int kind = RecordGetKind(rec);
  if (kind != kKindSlur && kind != kKindSlurEnd && kind != kKindTieb && kind != kKindTieEnd) return false;
  for (int i = 0; i < 4; ++i) {
    out->x[i] = Get16(rec, curve::kP0X + curve::kPointSize * i);
    out->y[i] = Get16(rec, curve::kP0Y + curve::kPointSize * i);
  }
  return true;
}

}  // namespace

int CScoreEngine::PlaceTupletBracket(int stemOffset) {
  uint8_t* stream = CursorStream(Header(), 0);
  const uint8_t* stemRec = stemOffset >= 0 ? RecordAt(0, stemOffset) : nullptr;
  if (!stemRec || RecordGetKind(stemRec) != kKindStem) return -1;
  // The stem's tuplet among its attachments; a continuation leads to its group's start.
  int id = -1;
  // The walk starts on the stem itself, passes over beam records and stops at the first tuplet
  // record or at anything else, so a tuplet of a later stem is not picked up.
  ForEachRecord(stream, stemOffset, [&](int at, uint8_t* rec) {
    if (at == stemOffset) return true;
    if (TagIs(rec, "tupl")) id = GetU16(rec, tuplet::kId);
    else if (TagIs(rec, "tup~")) id = GetU16(rec, tuplet_cont::kId);
    else return TagIs(rec, "beam") || TagIs(rec, "bea~");
    return false;
  });
  if (id < 0) return -1;
  int start = -1;
  ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "tupl") && GetU16(rec, tuplet::kId) == id) start = at;
    return start < 0;
  });
  // Without a matching start record, start is still -1 and the call returns -1.
  return PlaceTupletRecord(start);
}

int CScoreEngine::PlaceTupletRecord(int tupletOffset) {
  uint8_t* tupl = tupletOffset >= 0 ? RecordAt(0, tupletOffset) : nullptr;
  CStaffContext ctx;
  if (!tupl || RecordGetKind(tupl) != kKindTupl || !ctx.Setup(*this, 0, nullptr)) return -1;
  CBeamGroupCursor group;
  int first = -1;
  // Looks for a first stem of kind vrte, then for grcn; the cursor is started afresh for each tag.
  for (const char* tag : {"vrte", "grcn"}) {
    if (group.Start(this, 0, 0, tupletOffset) < 0) return -1;
    if ((first = group.NextStem(tag)) >= 0) break;
  }
  if (first < 0) return -1;
  int last = first;
  // A group with a single stem keeps last equal to first.
  for (int s; (s = group.NextContinuation()) >= 0;) last = s;
  const uint8_t* firstStem = RecordAt(0, first);
  const uint8_t* lastStem = RecordAt(0, last);
  const int h = ctx.height[kBracketUnit], l = ctx.lineSpacing[kBracketUnit];
  const int w = GetScaledGlyphSize(kBracketHeadSymbol, h).cx;
  const int numberHeight = GetScaledGlyphSize(kBracketNumberSymbol, h).cy;
  int xs = StemGetX(firstStem, w, nullptr);
  int xe = StemGetX(lastStem, w, nullptr) + (w >> 1);
  if (firstStem[stem::kFlags] & stem::kRightOfHeads) xs -= w;
  if (lastStem[stem::kFlags] & stem::kEndAtBottom) xe += w >> 1;

  const bool below = tupl[tuplet::kPlacement] & kBracketBelow;
  // The extent is four 16-bit values, left, top, right, bottom, so top lies at byte 2 and bottom
  // at byte 6.
  const size_t edge = record::kExtent + (below ? 6 : 2);  // bottom or top of a stem
  const int fx = StemGetX(firstStem, 0, nullptr), lx = StemGetX(lastStem, 0, nullptr);
  const int firstEdge = Get16(firstStem, edge), lastEdge = Get16(lastStem, edge);
  // The line through the two stem edges serves when GetStemBeamLine finds no beam and returns a
  // negative value.
  RECT line{fx, firstEdge, lx, lastEdge};
  const int beamSlope = GetStemBeamLine(*this, 0, first, ctx, &line);
  int slope;
  if (beamSlope >= 0) {
    const int shift = std::max(firstEdge - BeamLineYAt(fx, line.left, line.top, line.right, line.bottom),
                               lastEdge - BeamLineYAt(lx, line.left, line.top, line.right, line.bottom));
    // Both ends move by the same amount, so the line stays parallel to the beam.
    line.top += shift;
    line.bottom += shift;
    slope = beamSlope << 4;
  } else {
    // Without a beam the slope comes from the stem edges, in the same high bits: 0x10 when the
    // line falls to the right, 0x20 when it rises, 0 when level.
    slope = line.top < line.bottom ? 0x10 : line.top > line.bottom ? 0x20 : 0;
  }
  const int y1 = BeamLineYAt(xs, line.left, line.top, line.right, line.bottom);
  const int y2 = BeamLineYAt(xe, line.left, line.top, line.right, line.bottom);
  int top = std::min(y1, y2), bottom = std::max(y1, y2);
  const int level = tupl[tuplet::kPlacement] & tuplet::kLevelMask;
  if (below) {
    top += h / 3, bottom += h / 3;
    bottom += (l >> 1) + numberHeight;
    top -= l;
    // Moves a box that starts above y = h down to h + l / 2 with its height kept. With h = 32, l =
    // 8, a number height of 10 and a line at y = 5, the box 7..29 becomes 36..58.
    if (top < h) bottom += h + (l >> 1) - top, top = h + (l >> 1);
    top += 3 * level * l, bottom += 3 * level * l;
  } else {
    top -= h / 2, bottom -= h / 2;
    top -= (l >> 1) + numberHeight;
    bottom += l;
    // The mirror case: a box reaching below y = 0 moves up until its bottom is at -(l / 2), height
    // unchanged. With the same sizes and a line at y = 20, -10..12 becomes -26..-4.
    if (bottom > 0) top -= bottom + (l >> 1), bottom = -(l >> 1);
    top -= 3 * level * l, bottom -= 3 * level * l;
  }
  const int left = Get16(tupl, tuplet::kLeftY), right = Get16(tupl, tuplet::kRightY);
  // End heights stored in the record replace the computed top and bottom, level included; two
  // zeros mean none are stored. The x range and the slope are still the computed ones.
  if (left != 0 || right != 0) {
    top = std::min(left, right) - (below ? l : h);
    bottom = std::max(left, right) + (below ? h : l);
  }
  RecordSetRectAndSide(tupl, RECT{xs, top, xe, bottom}, slope);
  return tupletOffset;
}

int CScoreEngine::PlaceAllTupletBrackets() {
  // The levels of all tuplets are written before the first placement, because PlaceTupletRecord
  // reads the level from the record.
  return RelevelAndPlaceTuplets(CursorStream(Header(), 0), [this](int offset) { PlaceTupletRecord(offset); });
}

int CScoreEngine::TrimSlurStart(int row, int offset) {
  CStaffContext ctx;
  SlurPoints p;
  if (!ctx.Setup(*this, row, nullptr) || offset < 0 || !ReadSlurPoints(RecordAt(0, offset), &p)) return 0;
  const int x0 = p.x[0];
  const int e = SlurEndTrim(x0, p.y[0], p.x[1], p.y[1], p.x[3] - x0, ctx.lineSpacing[kBracketUnit]);
  bool inside = false, found = false;
  int insideLeft = 0, beside = 0;
  ForEachRecord(CursorStream(Header(), 0), 0, [&](int, uint8_t* rec) {
    if (!IsColumnRecord(rec)) return true;
    const ShortRect* r = record::Extent(rec);
    // The first column around the start decides, and its result takes precedence over the trim.
    if (!inside && r->left <= x0 && x0 < r->right) inside = true, insideLeft = r->left - 1;
    // A column touched by the trimmed stretch puts the start one unit left of it; the last such
    // column in the stream wins. With x0 = 100 and e = 14, a column 80..90 gives 79.
    if (r->left <= x0 && x0 - e < r->right) beside = r->left - 1, found = true;
    return true;
  });
  if (inside) return insideLeft;
  return found ? beside : x0 - e;
}

int CScoreEngine::TrimSlurEnd(int row, int offset) {
  CStaffContext ctx;
  SlurPoints p;
  if (!ctx.Setup(*this, row, nullptr) || offset < 0 || !ReadSlurPoints(RecordAt(0, offset), &p)) return 0;
  const int x3 = p.x[3];
  const int e = SlurEndTrim(p.x[2], p.y[2], x3, p.y[3], x3 - p.x[0], ctx.lineSpacing[kBracketUnit]);
  bool inside = false, found = false;
  int beside = 0;
  ForEachRecord(CursorStream(Header(), 0), 0, [&](int, uint8_t* rec) {
    if (!IsColumnRecord(rec)) return true;
    const ShortRect* r = record::Extent(rec);
    if (r->left <= x3 && x3 < r->right) inside = true;
    // Here the first column met wins, unlike in TrimSlurStart. With x3 = 200 and e = 14, a column
    // 210..220 gives 210 instead of 214.
    if (!found && x3 + e >= r->left && x3 < r->right) beside = r->left, found = true;
    return true;
  });
  // An end already within a column stays where it is.
  if (inside) return x3;
  return found ? beside : x3 + e;
}
