// Extents of marks from their glyphs and the staff geometry: endings across a system, repeat
// signs, tempo words, dynamics, trills, hairpins, metronome marks and guitar chords.
#include <algorithm>

#include "score/engine/glyph_metrics.h"
#include "score/engine/kind_table.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/model/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_edit_services.h"
#include "score/model/model_services.h"
#include "score/model/playback_tables.h"
#include "score/model/record_fields.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_stream.h"

namespace {

constexpr int kMarkUnit = CStaffContext::kScore;
constexpr int kTempoWordSymbol = 1000;  // words 1-8: symbols 1000-1007
constexpr int kTrillSymbol = 70;

int TrillSymbolOf(int kind) {
  switch (kind) {
    case 2: return 71;
    case 4: return 72;
    case 6: return 73;
    default: return kTrillSymbol;
  }
}

// The symbol of a subtype in a kind table; -1 for a subtype the table does not hold.
int KindSymbol(const KindTable& table, const char* tag, int value) {
  const int index = table.FindByTag(tag, value);
  if (index < 0 || index >= table.GetCount()) return -1;
  const KindTableEntry* entry = table.GetEntries(index);
  return entry ? entry->symbol : -1;
}

// The record at an offset of row 0's staff with the staff's context; null for a negative offset.
uint8_t* MarkRecord(CScoreEngine& engine, int row, int offset, CStaffContext* ctx) {
  if (offset < 0) return nullptr;
  uint8_t* rec = engine.RecordAt(row, offset);
  return rec && ctx->Setup(engine, row, nullptr) ? rec : nullptr;
}

// Right and bottom from the left and top and the glyph's size; an unknown symbol gets the default
// rectangle, one line spacing wide and a staff high.
void SizeToGlyph(uint8_t* rec, int symbol, const CStaffContext& ctx) {
  ShortRect* r = record::Extent(rec);
  const int h = ctx.height[kMarkUnit];
  if (symbol < 0) {
    r->Assign(r->left, r->top, r->left + ctx.lineSpacing[kMarkUnit], r->top + h);
    return;
  }
  const SIZE size = GetScaledGlyphSize(symbol, h);
  r->Assign(r->left, r->top, r->left + size.cx, r->top + size.cy);
}

// Moves the rectangle above the staff (bottom no lower than -L), then above every stem it meets,
// in stream order.
void LiftAboveStems(uint8_t* stream, ShortRect* r, int l) {
  // Smaller y is higher up. With a spacing of 8, a bottom at -3 is moved by -5 and ends at -8.
  if (r->bottom > -l) r->Move(0, -l - r->bottom);
  ForEachRecord(stream, 0, [&](int, uint8_t* rec) {
    if (RecordGetKind(rec) != kKindStem) return true;
    const ShortRect* stemRect = record::Extent(rec);
    // Each stem is tested against the rectangle as already moved, so lifts add up along the
    // stream. A lift leaves one line spacing between the mark and the stem's top.
    if (ShortRectsTouch(stemRect, r)) r->Move(0, stemRect->top - l - r->bottom);
    return true;
  });
}

}  // namespace

namespace {

// Calls fn(staff, barline) for the barline at a position value in every staff of row 0's system,
// walked through row 3 (left on the last staff). False when row 0 stands above a system.
template <typename Fn>
bool ForEachSystemBarline(ScoreHeader* header, int position, Fn fn) {
  const BlockCursor* home = CursorRow(header, 0);
  // Row 3 does the walking, so row 0 keeps its place and the caller can go on using offsets into
  // its staff.
  if (!home || home->depth < kDepthSystem ||
      !CursorSeekStaff(header, 3, home->part, home->page, home->system, 0, 0, false))
    return false;
  // The seek ends inside staff 0; the row steps out to the system before the staves are counted
  // and entered one by one.
  CursorLeaveStaff(header, 3);
  const int staves = CursorGetStaffCount(header, 3);
  for (int st = 0; st < staves && CursorEnterStaff(header, 3, st); ++st) {
    ForEachRecord(CursorStream(header, 3), 0, [&](int, uint8_t* bar) {
      // Returning true goes on to the next record. The false after fn ends this staff's walk at
      // its first barline with the position.
      if (RecordGetKind(bar) != kKindBarl || GetU16(bar, barline::kX) != position) return true;
      fn(st, bar);
      return false;
    });
    if (st + 1 < staves) CursorLeaveStaff(header, 3);
  }
  return true;
}

// Tells the playback model the repeat and ending values of a barline of row 3's staff.
void TellBarlineEnding(ScoreHeader* header, int staff, const uint8_t* bar) {
  const int type = bar[barline::kType];
  // Row 3 must still stand in the barline's staff, since the part and the playback staff index are
  // read from it. The ending byte holds two numbers: 0x21 passes 1 from its low half and 2 from
  // its high half.
  StorePartner(header).SetScoreNoteEventFlags(HeaderStore(header), header, BarlineStartsRepeat(type),
                                          BarlineEndsRepeat(type), bar[barline::kEndingCount],
                                          bar[barline::kEnding] & 0x0F, bar[barline::kEnding] >> 4,
                                          CursorRow(header, 3)->part, GetPlaybackStaffIndex(header, 3),
                                          GetU16(bar, barline::kMeasureLink), staff);
}

}  // namespace

int CScoreEngine::SetBarlineEnding(int position, int ending, int count) {
  ScoreHeader* header = Header();
  ForEachSystemBarline(header, position, [&](int st, uint8_t* bar) {
    bar[barline::kEnding] = static_cast<uint8_t>(ending);
    // A count of 0 keeps the stored one, which is what NumberEndings relies on when it only
    // renumbers. Both bytes are written before the playback model is told, so it receives the new
    // values.
    if (count > 0) bar[barline::kEndingCount] = static_cast<uint8_t>(count);
    TellBarlineEnding(header, st, bar);
  });
  return ending;
}

int CScoreEngine::SetBarlineTypeFromEnding(int position, int ending) {
  // The halves of the ending byte choose the barline type: 0x02 gives 129, 0x21 gives 137, 0x10
  // alone also gives 137, and 0x20 gives 132. An ending of 0 returns 0 and leaves the barlines as
  // they are.
  const int lo = ending & 0x0F, hi = ending & 0xF0;
  int type = 0;
  if (lo && !hi) type = 129;
  else if ((hi && lo) || hi == 0x10) type = 137;
  else if (hi > 0x10) type = 132;
  if (type == 0) return 0;
  ScoreHeader* header = Header();
  // The result says that row 0 stood in a system and the walk could start, not that a barline with
  // this position was found.
  const bool done = ForEachSystemBarline(header, position, [&](int st, uint8_t* bar) {
    bar[barline::kType] = static_cast<uint8_t>(type);
    TellBarlineEnding(header, st, bar);
  });
  return done ? type : 0;
}

int CScoreEngine::NumberEndings() {
  ScoreHeader* header = Header();
  const BlockCursor* home = CursorRow(header, 0);
  if (!home || home->depth < kDepthPart) return 0;
  // Copied out before the walk, because home points at row 0's own cursor and the seeks below move
  // that row.
  const int part = home->part;
  CCursorGuard guard(this, 0, false);
  // The last ending number handed out. It is declared outside the page and system loops, so a run
  // of endings can go on from one system to the next.
  int a = 0;
  CursorSeekStaff(header, 0, part, 0, 0, 0, 0, false);
  CursorLeavePage(header, 0);
  const int pages = CursorGetPageCount(header, 0);
  for (int page = 0; page < pages; ++page) {
    if (!CursorSeekStaff(header, 0, part, page, 0, 0, 0, false)) continue;
    CursorLeaveSystem(header, 0);
    const int systems = CursorGetSystemCount(header, 0);
    for (int system = 0; system < systems; ++system) {
      if (!CursorSeekStaff(header, 0, part, page, system, 0, 0, false)) continue;
      // Barline offsets first: numbering rewrites the staff through row 3.
      std::vector<int> bars;
      ForEachRecord(CursorStream(header, 0), 0, [&](int at, uint8_t* rec) {
        if (RecordGetKind(rec) == kKindBarl) bars.push_back(at);
        return true;
      });
      for (const int at : bars) {
        const uint8_t* bar = RecordAt(0, at);
        if (!bar) continue;
        const int c = bar[barline::kEnding];
        if (c == 0) {
          // A barline without an ending restarts the numbering only when its type is 136 or 140;
          // other types leave the run open.
          if (bar[barline::kType] == 136 || bar[barline::kType] == 140) a = 0;
          continue;
        }
        int b;
        if ((c & 0x0F) && !(c & 0xF0)) {
          // A low half alone takes the next number when the barline's left edge is negative,
          // otherwise it starts again at 1. With a = 1, the first case gives b = 2 and a = 2.
          if (record::Extent(bar)->left < 0) b = ++a;
          else a = b = 1;
        } else if ((c & 0x0F) && (c & 0xF0)) {
          // With both halves set the number goes up once and fills both: a = 1 becomes 2 and b
          // becomes 0x22.
          ++a;
          b = a | a << 4;
        } else {
          // A high half alone repeats the current number, so a = 2 gives 0x20. If the barline also
          // carries a positive measure number, the run ends and the next ending counts from 0
          // again.
          b = a << 4;
          if (Get16(bar, barline::kMeasure) > 0) a = 0;
        }
        const int covered = bar[barline::kEndingCount];
        // Passing the position rather than the offset gives the barline the same number in each
        // staff of the system, not just in staff 0.
        SetBarlineEnding(GetU16(bar, barline::kX), b & 0xFF, 0);
        // An ending that covers several numbers uses them all up. Started as 1 with a count of 3,
        // it leaves a at 3, so a high half then gets 0x30 and the next continued ending becomes 4.
        // Counts of 0 and 1 add nothing.
        if (b & 0x0F) a += std::max(covered - 1, 0);
      }
    }
  }
  return a;
}

int CScoreEngine::PlaceRepeatSign(int offset) {
  CStaffContext ctx;
  uint8_t* rec = MarkRecord(*this, 0, offset, &ctx);
  if (!rec) return -1;
  SizeToGlyph(rec, KindSymbol(KindTableRepeats, "repe", rec[repeat_sign::kValue]), ctx);
  return offset;
}

int CScoreEngine::PlaceTempoWord(int offset) {
  CStaffContext ctx;
  uint8_t* rec = MarkRecord(*this, 0, offset, &ctx);
  if (!rec) return -1;
  const int word = rec[tempo::kKind];
  // Words outside 1 to 8 pass -1, which makes SizeToGlyph use its default rectangle.
  SizeToGlyph(rec, word >= 1 && word <= 8 ? kTempoWordSymbol + word - 1 : -1, ctx);
  return offset;
}

int CScoreEngine::PlaceDynamicMark(int offset) {
  CStaffContext ctx;
  uint8_t* rec = MarkRecord(*this, 0, offset, &ctx);
  if (!rec) return -1;
  const int value = rec[dynamic::kKind];
  SizeToGlyph(rec, KindSymbol(KindTableDynamics, "dyns", value), ctx);
  if (value != 11 && value != 12) return offset;
  // Sforzato and sforzando keep clear of the first stem they meet.
  const int l = ctx.lineSpacing[kMarkUnit];
  ShortRect* r = record::Extent(rec);
  const ShortRect* stemRect = nullptr;
  ForEachRecord(CursorStream(Header(), 0), 0, [&](int, uint8_t* s) {
    if (RecordGetKind(s) == kKindStem && ShortRectsTouch(record::Extent(s), r)) stemRect = record::Extent(s);
    return stemRect == nullptr;
  });
  if (!stemRect) return offset;
  // The side is chosen by comparing vertical middles: a mark level with the stem's middle or lower
  // goes beneath it, otherwise it goes above.
  const bool below = (r->top + r->bottom) / 2 >= (stemRect->top + stemRect->bottom) / 2;
  const int dx = (stemRect->left + stemRect->right) / 2 - (r->left + r->right) / 2;
  // Centres the mark on the stem and leaves one spacing between them. With a spacing of 8, a stem
  // from 0 to 20 and a mark placed below, the mark's top goes to 28.
  r->Move(dx, below ? stemRect->bottom + l - r->top : stemRect->top - l - r->bottom);
  // The mark must also clear the staff itself. In that example the top is pushed on from 28 to 40,
  // five spacings down; above the staff, the next line holds the bottom at one spacing or higher.
  if (below && r->top < 5 * l) r->Move(0, 5 * l - r->top);
  if (!below && r->bottom > -l) r->Move(0, -l - r->bottom);
  return offset;
}

int CScoreEngine::PlaceTrillMark(int packed) {
  // Two record offsets share one int, the start in the low 16 bits and the end in the high 16.
  // 0x01200040 gives start 0x40 and end 0x120; an end of 0 means there is no end record to update.
  // The mask after the shift removes sign bits when the end is 0x8000 or more.
  const int start = packed & 0xFFFF, end = (packed >> 16) & 0xFFFF;
  CStaffContext ctx;
  uint8_t* rec = MarkRecord(*this, 0, start, &ctx);
  if (!rec) return start;
  const SIZE size = GetScaledGlyphSize(TrillSymbolOf(rec[trill::kKind]), ctx.height[kMarkUnit]);
  ShortRect r = *record::Extent(rec);
  // An empty rectangle is taken as a point, and the glyph is centred on it. A 20 by 12 glyph at
  // (100, -30) gets left 90, top -36, right 110 and bottom -24.
  if (r.left == r.right && r.top == r.bottom) {
    r.left = static_cast<int16_t>(r.left - (size.cx >> 1));
    r.top = static_cast<int16_t>(r.top - (size.cy >> 1));
    r.right = static_cast<int16_t>(r.left + size.cx);
    r.bottom = static_cast<int16_t>(r.top + size.cy);
  } else {
    // A rectangle that already has a size is only enlarged to hold the glyph, from its left and
    // top, so a longer trill keeps its length.
    if (r.right - r.left < size.cx) r.right = static_cast<int16_t>(r.left + size.cx);
    if (r.bottom - r.top < size.cy) r.bottom = static_cast<int16_t>(r.top + size.cy);
  }
  LiftAboveStems(CursorStream(Header(), 0), &r, ctx.lineSpacing[kMarkUnit]);
  *record::Extent(rec) = r;
  // The end record gets the same rectangle and x offset as the start, so the two agree. The kind
  // check keeps a stale or wrong offset from overwriting some other record.
  if (uint8_t* tail = end > 0 ? RecordAt(0, end) : nullptr; tail && RecordGetKind(tail) == kKindTrilEnd) {
    *record::Extent(tail) = r;
    Put16(tail, record::kXOffset, Get16(rec, record::kXOffset));
  }
  return start;
}

void CScoreEngine::PlaceHairpin(int packed) {
  const int start = packed & 0xFFFF, end = (packed >> 16) & 0xFFFF;
  CStaffContext ctx;
  uint8_t* rec = MarkRecord(*this, 0, start, &ctx);
  if (!rec) return;
  const int l = ctx.lineSpacing[kMarkUnit];
  ShortRect r = *record::Extent(rec);
  // A flat rectangle is opened to one and a half line spacings before the lift, so that the stem
  // test works on the real height: a spacing of 8 gives 12.
  if (r.top == r.bottom) r.bottom = static_cast<int16_t>(r.top + l + (l >> 1));
  LiftAboveStems(CursorStream(Header(), 0), &r, l);
  *record::Extent(rec) = r;
  if (uint8_t* tail = end > 0 ? RecordAt(0, end) : nullptr; tail && RecordGetKind(tail) == kKindDynaEnd)
    *record::Extent(tail) = r;
}

int CScoreEngine::PlaceTempoMark(int row, int offset, int x, bool keepX) {
  CStaffContext ctx;
  uint8_t* rec = MarkRecord(*this, row, offset, &ctx);
  if (!rec) return -1;
  const int s = ctx.lineSpacing[kMarkUnit];
  // Without keepX, x is a page position to centre on, so half the box's width and the score's
  // origin come off. With a spacing of 8, an origin of 50 and x = 200, the box runs from 118 to
  // 182 across and from -32 to -8 down.
  if (!keepX) x -= 4 * s + ctx.scoreOriginX;
  record::Extent(rec)->Assign(x, -4 * s, x + 8 * s, -s);
  Put16(rec, record::kXOffset, 0);
  return offset;
}

int CScoreEngine::PlaceGuitarChord(int row, int offset, int x, bool keepX, bool absolute) {
  CStaffContext ctx;
  uint8_t* rec = MarkRecord(*this, row, offset, &ctx);
  if (!rec) return -1;
  const int l = ctx.lineSpacing[kMarkUnit];
  // The two flags are independent: keepX turns off the shift to the left, absolute turns on the
  // change from page to score position. With a spacing of 8, an origin of 50 and x = 200, shifting
  // and absolute together give a left of 126 and a right of 182.
  if (!keepX) x -= 3 * l;
  if (absolute) x -= ctx.scoreOriginX;
  record::Extent(rec)->Assign(x, -8 * l, x + 7 * l, -l);
  return offset;
}

int CScoreEngine::FindNoteTie(int row, int noteOffset, bool forward) {
  const uint8_t* note = noteOffset >= 0 ? RecordAt(row, noteOffset) : nullptr;
  if (!note || RecordGetKind(note) != kKindNote) return -1;
  // Both directions search onwards through the stream; forward only chooses which kind of tie
  // record is wanted.
  const int wanted = forward ? kKindTieb : kKindTieEnd;
  int found = -1;
  ForEachRecord(CursorStream(Header(), row), noteOffset, [&](int at, uint8_t* rec) {
    if (at == noteOffset) return true;
    if (RecordGetKind(rec) == wanted) found = at;
    return found < 0;
  });
  // A tie record counts for the note only within 60 of the note's offset. One found 48 further on
  // is returned, one 72 further on gives -1.
  return found >= 0 && found - noteOffset <= 60 ? found : -1;
}

bool CScoreEngine::IsUpperStaffPoint(const CStaffContext& ctx, int, int y, int paletteModeFlags) const {
  const bool right = StoreChordEditing(this).MouseButtons() & ChordEditService::kRightButton;
  // With staffFlag set the height of the point plays no part, and the right button alone decides.
  if (ctx.staffFlag) return right;
  const int h = ctx.height[kMarkUnit];
  // One staff step is an eighth of the staff's height, rounded, and at least 1 so that the
  // divisions below cannot divide by zero.
  const int c = std::max((h + 4) >> 3, 1);
  const int d = h - (y - ctx.scoreOriginY);
  // Steps count up from 128 at the staff's bottom, rounded to the nearest on both sides of it.
  // With a height of 32 a step is 4; a point 10 below the origin gives d = 22 and step 134.
  const int step = 128 + (d > 0 ? (d + (c >> 1)) / c : d < 0 ? (d - (c >> 1)) / c : 0);
  // Step 132 is half the staff's height, so the middle and above count as upper. The right button
  // and mode bit 1 each reverse the answer, and together they cancel out.
  return ((step > 131) != right) != ((paletteModeFlags & 1) != 0);
}
