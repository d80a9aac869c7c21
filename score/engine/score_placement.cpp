// Extents of signs and barlines from the staff geometry: clefs, key and time signatures, and the
// barlines of one position across a system.
#include <algorithm>

#include "score/engine/glyph_metrics.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/score_blocks.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_respacing.h"
#include "score/model/staff_stream.h"

namespace {

// Heights, widths, spacings and thicknesses below are all read with this one index; a different
// one in a single place would mix two units within an extent.
constexpr int kPlaceUnit = CStaffContext::kScore;

// `topPercent` is the glyph's top as a percentage of the staff height, counted from the staff top;
// a negative value starts above the staff.
struct ClefPlacement {
  int type, symbol, topPercent;
};
// The first row is also the fallback for a type that isn't listed, so it must stay first.
constexpr ClefPlacement kClefPlacement[] = {
    {1, 24, -30},  {2, 25, 0},     {3, 26, 25},   {4, 26, 0},    {5, 26, -25},  {6, 24, -30}, {7, 24, -30},
    {8, 25, 0},    {9, 25, 0},     {10, 119, 25}, {129, 27, 0},  {130, 28, 7},  {131, 29, 44}, {132, 29, 18},
    {133, 29, -8}, {134, 27, 0},   {135, 27, 0},  {136, 28, 7},  {137, 28, 7}};

// Clef type 0-11 to the row of the key step tables; other types use row 0.
constexpr int kClefRow[12] = {0, 0, 1, 2, 3, 4, 0, 0, 1, 1, 0, 0};
// The row comes from `ClefRow` and the column is the place of the sign within the signature. The
// values are steps for `GetStepY`, not coordinates.
constexpr uint8_t kKeySharpSteps[5][7] = {{136, 133, 137, 134, 131, 135, 132},
                                          {134, 131, 135, 132, 129, 133, 130},
                                          {133, 130, 134, 131, 135, 132, 136},
                                          {135, 132, 136, 133, 137, 134, 131},
                                          {130, 134, 131, 135, 132, 136, 133}};
constexpr uint8_t kKeyFlatSteps[5][7] = {{132, 135, 131, 134, 130, 133, 129},
                                         {130, 133, 129, 132, 128, 131, 127},
                                         {129, 132, 128, 131, 134, 137, 133},
                                         {131, 134, 130, 133, 129, 132, 128},
                                         {133, 136, 132, 135, 131, 134, 130}};
constexpr int kKeySteps = 7;

struct BarlineShape {
  int extra;  // in line thicknesses
  bool leftDots, rightDots;
};
// Types without a case, such as 128 or 141, add neither width nor dots.
BarlineShape BarlineShapeOf(int type) {
  switch (type) {
    case 129: return {1, false, false};
    case 130: case 131: return {4, false, false};
    case 132: case 133: return {6, false, false};
    case 134: return {4, false, true};
    case 135: return {4, true, false};
    case 136: return {6, false, true};
    case 137: return {6, true, false};
    case 138: case 139: return {4, true, true};
    case 140: return {9, true, true};
    case 142: return {10, false, false};
    case 143: return {10, false, true};
    case 144: return {10, true, false};
    case 145: return {10, true, true};
    case 146: return {7, false, false};
    default: return {0, false, false};
  }
}

// Types outside 0 to 11, such as 129, share row 0, which keeps the index within the five rows of
// the step tables.
int ClefRow(int clefType) { return clefType >= 0 && clefType < 12 ? kClefRow[clefType] : 0; }

void SetPlacedRect(uint8_t* rec, int left, int top, int right, int bottom) {
  record::Extent(rec)->Assign(left, top, right, bottom);
}

// The record at an offset of the row's staff with the staff's context; null for a negative offset
// or a row off a staff.
uint8_t* PlacedRecord(CScoreEngine& engine, int row, int offset, CStaffContext* ctx) {
  if (offset < 0) return nullptr;
  // The context is filled only after the record was found, so `ctx` must not be read when the
  // result is null.
  uint8_t* rec = engine.RecordAt(row, offset);
  return rec && ctx->Setup(engine, row, nullptr) ? rec : nullptr;
}

}  // namespace

// Besides setting the clef's extent this can shift other records, since its last step works on row
// 0's current record whatever `row` was passed. Returns the offset, or -1 with nothing written
// when the record or the staff can't be had.
int CScoreEngine::PlaceClef(int offset, int x, int row) {
  CStaffContext ctx;
  uint8_t* rec = PlacedRecord(*this, row, offset, &ctx);
  if (!rec) return -1;
  const int h = ctx.height[kPlaceUnit], l = ctx.lineSpacing[kPlaceUnit];
  const int type = rec[clef::kValue];
  ClefPlacement entry = kClefPlacement[0];
  for (const ClefPlacement& e : kClefPlacement)
    if (e.type == type) entry = e;
  const SIZE size = GetScaledGlyphSize(entry.symbol, h);
  // Adding 50 before the division rounds to the nearest unit: a height of 90 at 25 percent gives
  // 2300 / 100 = 23, where plain truncation gives 22.
  int top = (h * entry.topPercent + 50) / 100;
  if (ctx.staffFlag) top = (h * ((h - size.cy) >> 1) + 50) / 100;
  int right = x + size.cx;
  // The first adjustment lifts the whole glyph by a line spacing, because the bottom is derived
  // from `top` afterwards. The second only widens the box to the right.
  if ((type & clef::kKindMask) == 8) top -= l;
  if ((type & clef::kKindMask) == 7) right += l >> 1;
  SetPlacedRect(rec, x, top, right, top + size.cy);
  Put16(rec, record::kXOffset, ctx.lineThickness[kPlaceUnit]);
  // The clef row 0 stands on is moved clear of the item before it, with room up to the next barline.
  ScoreHeader* header = Header();
  const StaffSlot* slot = CursorSlot(header, 0);
  uint8_t* stream = CursorStream(header, 0);
  if (slot && stream && slot->current < StreamSendOffset(stream) &&
      RecordGetKind(StreamRecordAt(stream, slot->current)) == kKindClef)
    StaffMakeRoomForClef(header);
  return offset;
}

// Pass 0 lays out the naturals that cancel the previous signature and pass 1 the new signs. `x`
// runs on from one pass to the next, so the signs follow the naturals, and one rectangle gathers
// both.
int CScoreEngine::PlaceKeySignature(int offset, int x, int row) {
  CStaffContext ctx;
  uint8_t* rec = PlacedRecord(*this, row, offset, &ctx);
  if (!rec) return -1;
  const int h = ctx.height[kPlaceUnit], l = ctx.lineSpacing[kPlaceUnit];
  ShortRect r;
  r.ResetForUnion();
  const int startX = x;
  const int clefRow = ClefRow(rec[key_sig::kClef]);
  for (int pass = 0; pass < 2; ++pass) {
    int symbol, count, first = 0;
    bool sharpRow;
    if (pass == 0) {
      symbol = 39;
      count = rec[key_sig::kNaturals];
      sharpRow = rec[key_sig::kPreviousType] == key_sig::kSharps;
      // When the type stays the same, the signs that are kept need no natural. With `kNaturals` 4
      // and `kCount` 2, only table places 2 and 3 get one.
      if (rec[key_sig::kPreviousType] == rec[key_sig::kType]) first = rec[key_sig::kCount];
    } else {
      sharpRow = rec[key_sig::kType] == key_sig::kSharps;
      symbol = sharpRow ? 31 : 35;
      count = rec[key_sig::kCount];
    }
    SIZE size = GetScaledGlyphSize(symbol, h);
    // Half the glyph height centres the sign on its step. Flats are raised by a further half line
    // spacing, and naturals advance by one and a half glyph widths.
    int e = size.cy >> 1;
    if (symbol == 35) e += l >> 1;
    if (symbol == 39) size.cx += size.cx >> 1;
    const uint8_t* steps = sharpRow ? kKeySharpSteps[clefRow] : kKeyFlatSteps[clefRow];
    // Counts come from the record: only the seven places of the table exist.
    for (int i = std::max(first, 0); i < std::min(count, kKeySteps); ++i) {
      const int y = ctx.GetStepY(steps[i], kPlaceUnit) - e;
      r.IncludeRect(RECT{x, y, x + size.cx, y + size.cy});
      x += size.cx;
    }
  }
  // The left edge still holds its reset value when no sign was laid out. Such a signature gets a
  // box one line spacing wide and as high as the staff instead of an inverted rectangle.
  if (r.left == 0x7FFF) r.Assign(startX, 0, startX + l, h);
  *record::Extent(rec) = r;
  return offset;
}

// The box spans the staff height and takes the width of one fixed glyph; the record's own values
// play no part in it.
int CScoreEngine::PlaceTimeSignature(int offset, int x, int row) {
  CStaffContext ctx;
  uint8_t* rec = PlacedRecord(*this, row, offset, &ctx);
  if (!rec) return -1;
  SetPlacedRect(rec, x, 0, x + GetScaledGlyphSize(41, ctx.height[kPlaceUnit]).cx, ctx.height[kPlaceUnit]);
  return offset;
}

// `offset` is a record of row 0's staff; row 3 then visits the staves of the same system and
// places the barline with the same position value on each one that has it. Returns the offset
// found on the last such staff, or -1.
int CScoreEngine::PlaceBarline(int offset) {
  if (offset < 0) return -1;
  ScoreHeader* header = Header();
  CStaffContext ctx;
  const uint8_t* bar = RecordAt(0, offset);
  if (!bar || !ctx.Setup(*this, 0, nullptr)) return -1;
  const int d = ctx.lineThickness[kPlaceUnit];
  // Kept before the loop, because the loop overwrites `kX` in the matching records, this one
  // included.
  const int id = GetU16(bar, barline::kX);
  // Adding the stored offset undoes the margin of an earlier placement: a left edge of 92 with
  // margin 8 gives 100 again, so repeated calls don't drift.
  int x = record::Extent(bar)->left + Get16(bar, record::kXOffset);
  const BarlineShape shape = BarlineShapeOf(bar[barline::kType]);
  const int extra = shape.extra * d;
  // For type 135 with a thickness of 2, `extra` is 8, the width is 8 + 8 + 12 = 28 and the margin
  // is 16, which leaves room for the dots on the left.
  int margin = 2 * d, width = 4 * d + extra;
  if (shape.leftDots) width += 6 * d, margin = 8 * d;
  if (shape.rightDots) width += 6 * d;
  // A barline less than two line spacings from the staff's right end is moved so that its extra
  // strokes end there: at width 1000 and `extra` 8 it stands at 992.
  if (ctx.width[kPlaceUnit] - x < 2 * ctx.lineSpacing[kPlaceUnit]) x = ctx.width[kPlaceUnit] - extra;

  const BlockCursor* home = CursorRow(header, 0);
  if (!home || !CursorSeekStaff(header, 3, home->part, home->page, home->system, 0, 0, false)) return -1;
  CursorLeaveStaff(header, 3);
  const int staves = CursorGetStaffCount(header, 3);
  const uint8_t* table = CursorGetActiveStaffTable(header, 3);
  const int last = table ? GetU16(table, staff_table::kCount) - 1 : staff_table::kMaxEntries - 1;
  int result = -1;
  for (int st = 0; st < staves && CursorEnterStaff(header, 3, st); ++st) {
    CStaffContext staffCtx;
    staffCtx.Setup(*this, 3, nullptr);
    const ShortRect own = *CursorGetStaffRect(header, 3);
    int top = own.top, bottom = own.bottom;
    CursorLeaveStaff(header, 3);
    // The extent runs from the bottom of the staff above to the top of the staff below, so
    // neighbouring barlines share the gap between them.
    if (st > 0 && CursorEnterStaff(header, 3, st - 1)) {
      top = CursorGetStaffRect(header, 3)->bottom;
      CursorLeaveStaff(header, 3);
    }
    if (st < last && st + 1 < staves && CursorEnterStaff(header, 3, st + 1)) {
      bottom = CursorGetStaffRect(header, 3)->top;
      CursorLeaveStaff(header, 3);
    }
    // Reading the neighbours took the row off this staff, so it is entered again before its stream
    // is fetched.
    CursorEnterStaff(header, 3, st);
    uint8_t* stream = CursorStream(header, 3);
    int found = -1;
    ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
      if (RecordGetKind(rec) == kKindBarl && GetU16(rec, barline::kX) == id) found = at;
      return found < 0;
    });
    if (found >= 0) {
      uint8_t* rec = StreamRecordAt(stream, found);
      int relTop = top - own.top;
      // This is the case of the top staff, which has none above it: the extent starts half a staff
      // height higher, at -40 for a height of 80. A staff with a gap above already has a negative
      // value.
      if (relTop >= 0) relTop -= staffCtx.height[kPlaceUnit] >> 1;
      SetPlacedRect(rec, x - margin, relTop, x - margin + width, bottom - own.top);
      Put16(rec, record::kXOffset, margin);
      // The position value follows the left edge, as the measure numbering sets it: a later
      // numbering of the part then leaves the placed barlines as they are.
      Put16(rec, barline::kX, x - margin);
      result = found;
    }
    CursorLeaveStaff(header, 3);
  }
  CursorLeavePart(header, 3);
  return result;
}
