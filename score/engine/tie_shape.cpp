/*
 * Turns the two ends of a tie or slur into a four-point curve with its bounding rectangle, stores
 * both in the score record, and reads the bend back from such a record. Both functions test the
 * tag and length first, so a record of another kind is neither written nor measured. Y grows
 * downwards: a curve above its notes has control points with smaller y than its ends.
 */
#include "score/engine/tie_shape.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/model/record_fields.h"
#include "score/model/score_blocks.h"

namespace {

bool IsCurveRecord(const uint8_t* rec) {
  return rec && (TagIs(rec, "tieb") || TagIs(rec, "tie-") || TagIs(rec, "slur") || TagIs(rec, "slu-")) &&
         rec[record::kLength] >= tie::kSize;
}

}  // namespace

int ShapeTie(CScoreEngine& engine, int start, int end, int x1, int y1, int x2, int, bool below) {
  const int target = start > 0 ? start : end;
  if (target < 0) return -1;
  uint8_t* rec = engine.RecordAt(0, target);
  CStaffContext ctx;
  if (!IsCurveRecord(rec) || !ctx.Setup(engine, 0, nullptr)) return -1;
  const int l = ctx.lineSpacing[CStaffContext::kScore];
  // The depth is a quarter of the span but stays under one line space. With l = 16 and x from 100
  // to 200, h is min(25, 15) = 15, so above the notes y is y1 - 7 and c is y1 - 14.
  const int h = std::min((x2 - x1) / 4, l - 1);
  int y = below ? y1 + l - 5 * h / 8 : y1 - l + 5 * h / 8;
  int c = below ? y + h / 2 : y - h / 2;
  const int ox = ctx.scoreOriginX, oy = ctx.scoreOriginY;
  y -= oy;
  c -= oy;
  // Ends and control points in different line spaces are pushed further from the notes. Division
  // truncates towards zero, so values just either side of zero share quotient 0, hence the sign
  // tests.
  if (l != 0 && (c / l != y / l || (y > 0 && c < 0) || (y < 0 && c > 0))) {
    c += below ? l / 2 : -(l / 2);
    y += below ? l / 3 : -(l / 3);
  }
  const int inset = 3 * h / 4;
  const int xs[4] = {x1 + inset - ox, x1 + inset + h - ox, x2 - inset - h - ox, x2 - inset - ox};
  const int ys[4] = {y, c, c, y};
  for (int i = 0; i < 4; ++i) {
    Put16(rec, curve::kP0X + curve::kPointSize * i, xs[i]);
    Put16(rec, curve::kP0Y + curve::kPointSize * i, ys[i]);
  }
  record::Extent(rec)->Assign(*std::min_element(xs, xs + 4), std::min(y, c), *std::max_element(xs, xs + 4),
                              std::max(y, c));
  if (start > 0 && end > 0) {
    // Only a record of the curve's own length can take the copy.
    uint8_t* partner = engine.RecordAt(0, end);
    if (IsCurveRecord(partner)) {
      std::memcpy(partner, rec, tie::kSize);
      partner[3] = '-';
    }
  }
  return target;
}

int GetTieCurveSide(CScoreEngine& engine, int row, int offset) {
  const uint8_t* rec = offset >= 0 ? engine.RecordAt(row, offset) : nullptr;
  if (!IsCurveRecord(rec)) return -1;
  POINT p[4];
  for (int i = 0; i < 4; ++i)
    p[i] = POINT{Get16(rec, curve::kP0X + curve::kPointSize * i), Get16(rec, curve::kP0Y + curve::kPointSize * i)};
  const int k = p[3].x == p[0].x ? 0 : (p[3].y - p[0].y) / (p[3].x - p[0].x);
  const auto lineY = [&](int x) { return p[0].y - k * p[0].x + k * x; };
  const bool up1 = lineY(p[1].x) >= p[1].y, up2 = lineY(p[2].x) >= p[2].y;
  if (up1 == up2) return up1 ? 0 : 1;
  // The control points lie on opposite sides of the chord, so the one further from it decides, or
  // the second at equal distances.
  const int d1 = std::abs(lineY(p[1].x) - p[1].y), d2 = std::abs(lineY(p[2].x) - p[2].y);
  const bool up = d1 > d2 ? up1 : up2;
  return up ? 0 : 1;
}
