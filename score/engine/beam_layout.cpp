// The line of one beam group: height and slope from the first and last stems, flattened for a
// group of up and down stems, stems flipped when a forced direction cannot be met, stem ends set
// on the line, and the chords under the beam laid out again.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "score/engine/beam_group_cursor.h"
#include "score/engine/beam_line.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_beam_lines.h"
#include "score/engine/staff_context.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"

namespace {

constexpr int kBeamUnit = CStaffContext::kScore;
// Evaluations of the flattening search when its budget does not bound it (mode 0): a search
// whose spread neither grows nor fits stops after this many steps of E.
constexpr int kMaxFlatteningSteps = 64;

struct GroupStem {
  int offset, column;
  int x;
  int firstStep, lastStep;
  int offsetDown, offsetUp;  // cross-staff offsets, first choice for a down and an up stem
  bool down;
  int beams;  // the larger of the left and right beam line counts
  int distance = 0;
};

// The group whose chords a beam layout is laying out again in mode 4: their own beam layouts
// start their searches at its first chord column instead of the staff's start. Records do not
// move while it is set (a mode-4 relayout only rewrites extents).
struct SpanInRelayout {
  const uint8_t* stream = nullptr;
  int id = -1;
  int firstColumn = 0;
};
SpanInRelayout g_spanInRelayout;

// The line's height at x: the right end at x1, the left end at x0 or on a zero run.
int LineHeight(int x, int x0, int y0, int x1, int y1) {
  if (x == x1 && x0 != x1) return y1;
  if (x == x0 || x0 == x1) return y0;
  return y0 + static_cast<int>(static_cast<int64_t>(y1 - y0) * (x - x0) / (x1 - x0));
}

}  // namespace

int CScoreEngine::LayoutBeam(int stemOffset, int mode, int row) {
  if (stemOffset < 0) return -1;
  ScoreHeader* header = Header();
  CStaffContext ctx;
  if (!ctx.Setup(*this, row, nullptr)) return -1;
  const StaffSlot* slot = CursorSlot(header, row);
  const uint8_t* currentColumn = slot ? RecordAt(row, slot->chord) : nullptr;
  const bool grace = currentColumn && RecordGetKind(currentColumn) == kKindGrcn;
  const int h = ctx.height[kBeamUnit];
  const int c = PercentOfStaff(grace ? 45 : 90, h);
  const int d = PercentOfStaff(grace ? 7 : 13, h);
  const int gap = PercentOfStaff(grace ? 4 : 8, h);
  const int pitch = d + gap;
  const int w = GetScaledGlyphSize(grace ? 88 : 13, h).cx;
  const int t = ctx.lineThickness[kBeamUnit];

  CBeamGroupCursor cursor;
  const int groupId = cursor.Start(this, row, stemOffset, -1);
  if (groupId < 0) return -1;
  if (g_spanInRelayout.stream == CursorStream(header, row) && g_spanInRelayout.id == groupId)
    cursor.scanFrom = g_spanInRelayout.firstColumn;
  std::vector<GroupStem> stems;
  int beamOffset = -1;
  for (int at = cursor.NextStem(grace ? "grcn" : "vrte"); at >= 0; at = cursor.NextContinuation()) {
    if (stems.empty()) beamOffset = cursor.groupOffset;
    const uint8_t* stem = RecordAt(row, at);
    GroupStem g{};
    g.offset = at;
    g.column = cursor.chordOffset;
    g.x = StemGetX(stem, w, nullptr);
    g.firstStep = cursor.firstPosition;
    g.lastStep = cursor.lastPosition >= 0 ? cursor.lastPosition : cursor.firstPosition;
    const int upOffset = cursor.GetUpStaffOffset(), downOffset = cursor.GetDownStaffOffset();
    const bool own = cursor.HasOwnStaffNote();
    g.offsetDown = downOffset ? downOffset : own ? 0 : upOffset;
    g.offsetUp = upOffset ? upOffset : own ? 0 : downOffset;
    g.down = stem[stem::kFlags] & stem::kDown;
    const uint8_t lines = stem[stem::kBeamLines];
    g.beams = std::max(lines >> 4, lines & 0x0F);
    stems.push_back(g);
  }
  uint8_t* beamRecord = RecordAt(row, beamOffset);
  if (stems.empty() || !beamRecord) return -1;
  const int n = RecordGetKind(beamRecord) == kKindBeam ? (beamRecord[beam::kLevelSlope] & beam::kLevelMask) : 0;
  if (n < 2) return -1;

  const int f = n <= 3 ? c : c + (n - 3) * pitch;
  const int inner = n <= 3 ? c + gap - (n - 1) * pitch : c - 2 * d - gap;
  const GroupStem& first = stems.front();
  const GroupStem& last = stems.back();
  const bool firstDown = first.down;
  auto stepY = [&](int step) { return ctx.GetStepY(step, kBeamUnit); };

  int yL = 0, yR = 0;
  RECT stored{};
  if (mode == 4) {
    if (GetBeamLine(*this, row, beamOffset, ctx, &stored, 0, false, first.column) < 0) return -1;
    yL = stored.top;
    yR = stored.bottom;
  } else {
    Put16(beamRecord, beam::kLeftY, 0);
    Put16(beamRecord, beam::kRightY, 0);
  }
  int x0 = first.x, x1 = last.x + t;
  if (RecordAt(row, first.offset)[stem::kBeamLines] >> 4) x0 -= d;
  if (RecordAt(row, last.offset)[stem::kBeamLines] & 0x0F) x1 += d;

  if (mode != 4) {
    yL = firstDown ? stepY(first.lastStep) + inner + first.offsetDown : stepY(first.firstStep) - inner + first.offsetUp;
    yR = last.down ? stepY(last.lastStep) + (firstDown ? inner : f) + last.offsetDown
                   : stepY(last.firstStep) - (!firstDown ? inner : f) + last.offsetUp;
    // Slope limit: a rise of at most half the run, gained by lengthening a stem.
    const int direction = yL < yR ? 16 : yR < yL ? 32 : 0;
    const bool mixed = first.down != last.down;
    if (!mixed || (firstDown && direction == 16) || (!firstDown && direction == 32)) {
      const int rise = std::abs(yR - yL), run = x1 - x0;
      if (run <= 0 || rise * 2 > run) {
        const int limit = run > 0 ? run / 2 : 0;
        if (firstDown) {
          if (direction == 32) yR += rise - limit; else yL += rise - limit;
        } else {
          if (direction == 32) yL += limit - rise; else yR += limit - rise;
        }
      }
    }
  }

  RECT rect{std::min(x0, x1), std::min(yL, yR), std::max(x0, x1), std::max(yL, yR)};
  const int lx0 = firstDown ? x0 : x0 + t;
  const int lx1 = last.down ? x1 - t : x1;

  auto widen = [&] {
    rect = RECT{std::min(x0, x1), std::min(yL, yR), std::max(x0, x1), std::max(yL, yR)};
    if (firstDown) rect.bottom += f - inner; else rect.top -= f - inner;
  };

  int lo = INT_MAX, hi = INT_MIN, loStem = -1, hiStem = -1;
  auto evaluate = [&](int s) {
    lo = INT_MAX, hi = INT_MIN, loStem = hiStem = -1;
    for (size_t k = 0; k < stems.size(); ++k) {
      GroupStem& g = stems[k];
      const int g1 = g.beams > 2 ? c + (g.beams - 2) * pitch : c;
      const int a = g.beams > 2 ? c - 2 * d - gap : c + gap - g.beams * pitch;
      const int z = LineHeight(g.x, lx0, yL + s, lx1, yR - s);
      const int limit = g.down ? stepY(g.lastStep) + (firstDown ? a : g1) + g.offsetDown
                               : stepY(g.firstStep) - (firstDown ? g1 : a) + g.offsetUp;
      g.distance = z - limit;
      if (g.down && g.distance < lo) lo = g.distance, loStem = static_cast<int>(k);
      if (!g.down && g.distance > hi) hi = g.distance, hiStem = static_cast<int>(k);
    }
  };

  if (mode == 4) {
    // The stored line is the beam's outer edge: move it to the inner edge.
    const int move = firstDown ? inner - f : f - inner;
    yL += move, yR += move;
    if (firstDown) rect.top += move; else rect.bottom += move;
  } else {
    widen();
    const bool mixed = first.down != last.down;
    evaluate(0);
    if (mixed && lo < hi) {
      int budget = c / 2, s = 0, steps = 0;
      int64_t best = INT64_MAX;
      while (true) {
        if (lo >= hi) {
          if (s != 0) {
            yL += s, yR -= s;
            widen();
            evaluate(0);
          }
          break;
        }
        const int64_t spread = static_cast<int64_t>(hi) - lo;
        if ((budget > 0 || (mode == 0 && steps < kMaxFlatteningSteps)) && spread <= best) {
          best = spread;
          s += firstDown ? gap : -gap;
          budget -= gap;
          ++steps;
          evaluate(s);
          continue;
        }
        if (s != 0) evaluate(0);
        break;
      }
    }

    // A forced direction the line cannot meet flips one stem and starts again.
    if (lo < hi && (mode == 2 || mode == 3)) {
      int flip = -1;
      for (size_t k = 0; k < stems.size(); ++k) {
        const GroupStem& g = stems[k];
        if (mode == 3 && g.down && g.distance < hi && (flip < 0 || g.firstStep < stems[flip].firstStep))
          flip = static_cast<int>(k);
        if (mode == 2 && !g.down && g.distance > lo && (flip < 0 || g.lastStep > stems[flip].lastStep))
          flip = static_cast<int>(k);
      }
      if (flip < 0) flip = mode == 3 ? loStem : hiStem;
      if (flip >= 0) {
        uint8_t* stem = RecordAt(row, stems[flip].offset);
        stem[stem::kFlags] ^= stem::kDirectionMask;
        stem[stem::kHandFlags] ^= stem::kFlippedByHand;
        stem[record::kFlags] &= static_cast<uint8_t>(~record::kSelected);
        ForEachStemNote(CursorStream(header, row), stems[flip].offset, [](int, uint8_t* note) {
          note[note::kFlags] ^= 0xC0;
          return true;
        });
        return LayoutBeam(stemOffset, mode, row);
      }
    }

    // Centre the line between the up and the down limits.
    if (lo == INT_MAX) lo = hi;
    if (hi == INT_MIN) hi = lo;
    const int shift = -static_cast<int>((static_cast<int64_t>(lo) + hi) / 2);
    yL += shift, yR += shift;
    rect.top += shift, rect.bottom += shift;
  }

  // Stem ends on the line.
  if (firstDown) rect.top -= pitch; else rect.bottom += pitch;
  for (const GroupStem& g : stems) {
    const int o = g.beams > 2 ? c - 2 * d - gap : c + gap - g.beams * pitch;
    const int dd = g.beams > 2 ? c + (g.beams - 2) * pitch : c;
    const int v = LineHeight(g.x, lx0, yL, lx1, yR);
    ShortRect* e = record::Extent(RecordAt(row, g.offset));
    if (g.down)
      e->bottom = static_cast<int16_t>(v + (firstDown ? f - inner : dd + inner - o - f));
    else
      e->top = static_cast<int16_t>(v - (firstDown ? dd + inner - o - f : f - inner));
  }
  if (RecordAt(row, last.offset)[stem::kBeamBreaks] & 0x0F) rect.right += 10;
  const int slope = yL < yR ? beam::kSlopeLeftHigher : yL > yR ? beam::kSlopeRightHigher : 0;
  RecordSetRectAndSide(RecordAt(row, beamOffset), rect, slope);
  if (mode == 4) return stemOffset;

  // The chords under the beam take the new stem ends into their layout.
  std::vector<int> columns;
  for (const GroupStem& g : stems)
    if (columns.empty() || columns.back() != g.column) columns.push_back(g.column);
  const SpanInRelayout outer = g_spanInRelayout;
  g_spanInRelayout = SpanInRelayout{CursorStream(header, row), groupId, columns.front()};
  for (int column : columns) RelayoutChord(column, 4, row, 0);
  g_spanInRelayout = outer;
  return stemOffset;
}
