// The writing of the clef, key signature, time signature and rest lists into the staff on which
// the score cursor row stands.
#include <algorithm>
#include <cstdlib>

#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_editing.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "platform/geometry.h"
#include "score/model/signs.h"
#include "score/model/staff_stream.h"
#include "score/model/system_signs.h"

namespace {

ShortPoint loShortPoint(int x, int y) { return ShortPoint{I16(x), I16(y)}; }

// The record at an offset of row 0's staff.
uint8_t* loRecordAt(ScoreHeader* header, int offset) {
  // Null when the cursor has no stream, so callers test the result before use.
  uint8_t* s = CursorStream(header, 0);
  return s ? StreamRecordAt(s, offset) : nullptr;
}

// Page rectangle to staff coordinates, with d added to y.
ShortRect loToStaff(const RECT& r, const ShortRect& staff, int d) {
  // With the staff's corner at (100,200) and d = 5, the page rectangle 150,190,170,230 becomes
  // 50,-5,70,35. Negative values are normal for marks above the staff.
  ShortRect out{};
  out.Assign(r.left - staff.left, r.top - staff.top + d, r.right - staff.left, r.bottom - staff.top + d);
  return out;
}

}  // namespace

// A negative offset means nothing was inserted and is passed back as it is. Once the clef is in, a
// missing staff rectangle or record just leaves its extent untouched.
int CClefList::OutputItem(int i, ScoreHeader* header, int row) {
  const auto& item = static_cast<const SignItem&>(*GetItem(i));
  const int offset = StaffInsertClef(header, loShortPoint(item.rect.left, (item.rect.top + item.rect.bottom) / 2),
                                     item.value & 0xFF);
  if (offset < 0) return offset;
  const ShortRect* staff = CursorGetStaffRect(header, row);
  uint8_t* rec = loRecordAt(header, offset);
  if (!staff || !rec) return offset;
  // With bit 0x80 set, the layout places the clef from its left edge; otherwise the extent is
  // taken from the page rectangle below.
  if (item.value & 0x80) {
    StoreLayout(header).PlaceClef(header, row, offset, item.rect.left - staff->left);
    return offset;
  }
  ShortRect r = loToStaff(item.rect, *staff, 0);
  const int h = staff->bottom - staff->top;
  // Three eighths of the staff height is the furthest left edge allowed. At a height of 64 that is
  // 32 - 8 = 24, and a clef at 40 is moved by -17 to 23.
  const int c = (h >> 1) - (h >> 3);
  if (c < r.left) r.Move(-(r.left - c + 1), 0);
  *record::Extent(rec) = r;
  return offset;
}

int CKeySignatureList::OutputItem(int i, ScoreHeader* header, int row) {
  const auto& item = static_cast<const KeySignatureItem&>(*GetItem(i));
  const ShortRect* staff = CursorGetStaffRect(header, row);
  if (!staff) return -1;
  const int x = item.rect.left - staff->left;
  const int offset = StaffInsertKeySignature(header, x, item.flats ? key_sig::kFlats : key_sig::kSharps, item.count);
  if (offset >= 0) StoreLayout(header).PlaceKeySignature(header, row, offset, x);
  return offset;
}

// Returns the number of items in the list, including those whose stave could not be reached.
int CKeySignatureList::OutputAll(ScoreHeader* header, int row) {
  CSymbolList::Sort();
  const int n = GetCount();
  // Signatures with sharps or flats are written first, and those with a count of 0 in a second
  // pass.
  for (const bool naturals : {false, true}) {
    int stave = -1;
    bool onStave = false;
    for (int i = 0; i < n; ++i) {
      const auto& item = static_cast<const KeySignatureItem&>(*items_[size_t(i)]);
      if ((item.count == 0) != naturals) continue;
      // The cursor is moved only when the stave differs from that of the item before. If the seek
      // fails, the items that follow on the same stave are passed over, so nothing lands on the
      // wrong staff.
      if (item.stave != stave) onStave = SeekStave(header, row, stave = item.stave) != 0;
      if (onStave) OutputItem(i, header, row);
    }
  }
  return n;
}

int CTimeSignatureList::OutputItem(int i, ScoreHeader* header, int /*row*/) {
  const auto& item = static_cast<const TimeSignatureItem&>(*GetItem(i));
  // An item without parts writes nothing and hands back its own count.
  if (item.count < 1) return item.count;
  const RECT& first = item.parts[0];
  const int x0 = (first.left + first.right) / 2, y0 = (first.top + first.bottom) / 2;
  // Staff k of the system takes part k's centre: one sign over the system, top staff first.
  int offsets[36] = {};
  // Part 0 is the reference and keeps offset 0. Centres at 120 and 123 give the second staff an
  // offset of 3. The bounds keep k inside both arrays.
  for (int k = 1; k < item.count && k < 36 && k < kTimeSignatureParts; ++k) offsets[k] = (item.parts[k].left + item.parts[k].right) / 2 - x0;
  return SystemInsertTimeSignatureOffsets(header, loShortPoint(x0, y0), offsets, item.value1, item.value2, 0);
}

// Inserts the rest as a chord without notes at its centre, then looks on the page for a sign and
// dots beside it, and last replaces the extents with the measured ones. The insertion must come
// first, because the later steps write into the records it made.
int CRestList::OutputItem(int i, ScoreHeader* header, int row) {
  const auto& item = static_cast<const SignItem&>(*GetItem(i));
  const RECT& rest = item.rect;
  const ShortPoint p = loShortPoint((rest.left + rest.right) / 2, (rest.top + rest.bottom) / 2);
  const int result = StaffInsertChordAtPoint(header, p, item.value, 0, 0, 0, 0, -1, 0);
  // Only the low 16 bits count, read as signed, so 0xFFFF is the failure -1.
  if (static_cast<int16_t>(result) < 0) return static_cast<int16_t>(result);
  const int columnOffset = static_cast<int16_t>(result);
  uint8_t* stemRec = loRecordAt(header, CursorGetRecordOffset(header, 0));
  const ShortRect* staffRect = CursorGetStaffRect(header, row);
  if (!staffRect) return columnOffset;
  const ShortRect staff = *staffRect;

  // Stays 0 when the stave's parameters cannot be had; the rest is then placed without correction.
  int d = 0;
  bool extras = false;
  RECT extra{};
  const auto addExtra = [&](const RECT& r) {
    if (!extras)
      extra = r;
    else
      extra = RECT{std::min(extra.left, r.left), std::min(extra.top, r.top), std::max(extra.right, r.right),
                   std::max(extra.bottom, r.bottom)};
    extras = true;
  };
  // The cursor's record is written to as a stem only after its kind has been checked.
  const bool isStem = stemRec && RecordGetKind(stemRec) == kKindStem;
  try {
    CLocStave& stave = *owner_.GetStave(item.stave);
    const CLocalizerBase& params = stave.params;
    int32_t lines[6] = {p.x, 0, 0, 0, 0, 0};
    GetStaffLinesAt(lines, params.staff);
    const int y1 = lines[1], y5 = lines[5];
    // The vertical distance between the score staff's middle and the middle of the page's outer
    // lines. A staff from 200 to 264 over lines at 196 and 260 gives 9 / 2 = 4, which shifts the
    // page's marks down by 4.
    d = (staff.top + staff.bottom - y5 - y1 + 1) / 2;
    const int s = params.S();
    LocalizerStages& stages = owner_.Stages();
    RECT sign{};
    const RecognitionPage* page = owner_.OutputPage();
    const int found = stages.FindSignAboveBelow(page, rest, s, rest.right - rest.left, y1, y5, params.trBufs, &sign);
    if (found & (4 | 8)) {
      addExtra(sign);
      if (isStem) {
        // The sign's bits are added to those already in the byte: 2 when the result is exactly 4,
        // otherwise 3.
        stemRec[stem::kFermataBowing] = static_cast<uint8_t>(stemRec[stem::kFermataBowing] | (found == 4 ? 2 : 3));
        stemRec[stem::kFermataPlayback] = owner_.Context().options.articulationValues[2];
      }
    }
    // At a spacing of 20 the first window runs from 6 to 24 pixels right of the rest and starts 6
    // above its top.
    RECT window{rest.right + static_cast<int>(0.3 * s), rest.top - static_cast<int>(0.3 * s),
                rest.right + static_cast<int>(1.2 * s), rest.bottom};
    int dots = 0;
    while (dots < 3) {
      RECT dot{};
      const int x =
          stages.FindStemFlag(page, window, params.trBufs, static_cast<int>(0.2 * s), static_cast<int>(0.7 * s), &dot);
      if (x == 0) break;
      ++dots;
      addExtra(dot);
      // The next search starts at the column just returned, so the same dot is not counted twice.
      window.left = x;
      window.right = x + static_cast<int>(1.2 * s);
    }
    // Stored after the search, so an exception during it leaves the dot count as the insertion set
    // it.
    if (isStem) stemRec[stem::kDots] = static_cast<uint8_t>(dots);
  } catch (const CLocExc&) {
    // The rest keeps what was found so far.
  }
  if (!isStem) return columnOffset;

  ShortRect& r = *record::Extent(stemRec);
  r = loToStaff(rest, staff, d);
  // For these two values the top or the bottom edge is snapped to the nearest quarter of the staff
  // height. At a height of 64, an edge at 35 is nearest to 32, so the box moves up by 3.
  if (item.value == 2 || item.value == 3) {
    const int h = staff.bottom - staff.top;
    const int m = h / 4;
    if (r.top > -m && r.bottom < h + m) {  // near the staff, both sides staff-relative
      const int v = item.value == 2 ? r.top : r.bottom;
      int best = -1;
      for (int k = 0; k <= 4; ++k) {
        const int dist = std::abs(v - k * m);
        // The strict comparison keeps the upper line on a tie: an edge at 40 goes to 32, not 48.
        // Edges two quarters away or more are left alone.
        if (dist < 2 * m && (best < 0 || dist < std::abs(v - best * m))) best = k;
      }
      if (best >= 0) {
        r.Move(0, -(v - best * m));
        // The box is widened by one quarter on both sides, but only after a snap.
        r.left = I16(r.left - m);
        r.right = I16(r.right + m);
      }
    }
  }
  uint8_t* column = loRecordAt(header, columnOffset);
  if (column) {
    ShortRect& c = *record::Extent(column);
    // A column with a single stem takes the rest's rectangle outright, dropping the extent it had;
    // with more stems, the others must stay covered.
    if (column[column::kStemCount] == 1)
      c = r;
    else
      ShortRectUnion(&c, &c, &r);
    // The sign and the dots widen the column alone; the stem's extent stays that of the rest.
    if (extras) {
      const ShortRect e = loToStaff(extra, staff, d);
      c.Assign(std::min(c.left, e.left), std::min(c.top, e.top), std::max(c.right, e.right),
               std::max(c.bottom, e.bottom));
    }
  }
  return columnOffset;
}
