// The stem cleaning operations after the head search: double stems, chord pruning, validation with
// the chord dots and articulation marks, and the trims that other symbols ask for.
#include <algorithm>
#include <iterator>

#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/articulations.h"
#include "recognition/symbols/loc_stem.h"

namespace {

// The comparisons are strict, so rectangles that share only an edge do not meet.
bool svMeets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Gives a proper rectangle only for two that meet; otherwise its sides come out crossed or equal,
// so callers test svMeets first.
RECT svOverlap(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

void svClearAccidental(CLocNote& n) {
  n.accidental = -1;
  n.accidentalRect = RECT{};
  n.searchPass = 0;
}

}  // namespace

int CLocStem::IsDoubleStem(const CLocalizerBase& params) const {
  if (noteCount < 2) return 0;
  if (HasBeamStackAt(0) && HasBeamStackAt(1)) return 1;
  // Without beam stacks at both ends, a double stem needs heads on both sides and at least 3/8 of
  // H of free line above and below them. With H 32 that is 12 at each end.
  const int q = 3 * params.H() / 8;
  return leftHeads > 0 && rightHeads > 0 && notesRect.top - stem.top >= q && stem.bottom - notesRect.bottom >= q;
}

// Removes notes that cannot belong to one chord on this stem, and returns 1 when any went. A
// non-null marks limits removal to notes whose entry is nonzero. The stem can end up with no
// notes, which callers must check.
int CLocStem::PruneChordNotes(const int* marks) {
  if (noteCount <= 0) return 0;
  SortNotes();
  const int fitting = direction == 0 ? 1 : 0;  // the leftSide value that fits the direction
  bool out[kMaxNotes] = {};
  if (noteCount == 1) {
    out[0] = notes[0].leftSide != fitting;
  } else {
    // From the head end: the lowest note for an up stem, the highest for a down stem.
    int kept = -1;
    for (int k = 0; k < noteCount; ++k) {
      const int slot = ordered[direction == 0 ? noteCount - 1 - k : k];
      const CLocNote& n = notes[slot];
      // Until a note on the fitting side is found there is nothing to measure against, so notes on
      // the wrong side are dropped.
      if (kept < 0) {
        if (n.leftSide == fitting)
          kept = slot;
        else
          out[slot] = true;
        continue;
      }
      const int apart = std::abs(n.position - notes[kept].position);
      // Distances are taken from the last kept note. On an up stem with a fitting note at 130, a
      // note at 131 stays only on the other side, as the second of the chord. A fitting note at
      // 133 stays too, being two steps from 131, while another note at 130 would go as a
      // duplicate.
      if (apart == 0 || (apart == 1 && n.leftSide == notes[kept].leftSide) || (apart > 1 && n.leftSide != fitting))
        out[slot] = true;
      else
        kept = slot;
    }
  }
  bool removed = false;
  for (int i = noteCount - 1; i >= 0; --i) {
    if (!out[i] || (marks && marks[i] == 0)) continue;
    RemoveNote(i);
    removed = true;
  }
  if (!removed) return 0;
  SortNotes();
  if (noteCount > 0) UpdateExtent(true);
  UpdateDirection();
  return 1;
}

void CLocStem::SetChordDots() {
  int tally[4] = {};
  for (int i = 0; i < noteCount; ++i) ++tally[std::clamp(notes[i].dots, 0, 3)];
  // max_element returns the first maximum, so a tie goes to the smaller count: one note with a dot
  // and one without give a chord with no dots.
  dotCount = static_cast<int>(std::max_element(std::begin(tally), std::end(tally)) - std::begin(tally));
  if (dotCount <= 0) return;
  dotsRight = notesRect.right;
  for (int i = 0; i < noteCount; ++i)
    if (notes[i].dots == dotCount) dotsRight = std::max<int>(dotsRight, notes[i].dotsRect.right);
  // The extent only widens here, so that a later overlap test covers the dots as well.
  extent.right = std::max(extent.right, dotsRight);
}

// Gives up dots whose ink another symbol at r claims, then lets the chord vote again on its dot
// count. Returns 1 when any note changed.
int CLocStem::TrimDotsByRect(const RECT& r) {
  if (dotCount <= 0) return 0;
  bool changed = false;
  for (int i = 0; i < noteCount; ++i) {
    CLocNote& n = notes[i];
    if (n.dots <= 0 || !svMeets(n.dotsRect, r)) continue;
    const RECT overlap = svOverlap(n.dotsRect, r);
    const int width = n.dotsRect.right - n.dotsRect.left;
    // All dots go when there is just one or when r covers more than about three quarters of the
    // width: for a width of 20 the limit is 15, so an overlap of 16 drops them.
    if (n.dots == 1 || overlap.right - overlap.left > (3 * width + 2) / 4) {
      n.dots = 0;
      n.dotsRect = overlap;
      changed = true;
      continue;
    }
    // The part of the dots outside the other symbol, on the side it leaves free.
    RECT outside = n.dotsRect;
    if (overlap.left > n.dotsRect.left)
      outside.right = overlap.left;
    else
      outside.left = overlap.right;
    const int w = outside.right - outside.left, h = outside.bottom - outside.top;
    // Estimates how many dots fit in the free part, counting one for every three half-heights of
    // width, rounded up. With w 8 and h 4 that is (8 + 1) / 2 = 4, then (4 + 2) / 3 = 2, so three
    // dots become two.
    const int count = ((w + h / 4) / std::max(1, (h + 1) / 2) + 2) / 3;
    if (count < n.dots) {
      n.dots = count;
      n.dotsRect = outside;
      changed = true;
    }
  }
  if (!changed) return 0;
  SetChordDots();
  return 1;
}

// An accidental that meets r is cleared when it stands far from its head. A near one level with
// its head is kept; it sets stop and ends the scan, which tells the caller that the stem holds on
// to this ink.
int CLocStem::DropAccidentalsInRect(const RECT& r, int* stop) {
  *stop = 0;
  int result = 0;
  for (int i = 0; i < noteCount; ++i) {
    CLocNote& n = notes[i];
    if (n.accidental == -1 || !svMeets(n.accidentalRect, r)) continue;
    // An accidental standing a whole head width or more before its head: the other symbol keeps
    // the ink, the head loses the accidental.
    if (n.accidentalRect.right + (n.rect.right - n.rect.left) <= n.rect.left) {
      svClearAccidental(n);
      result = 1;
      continue;
    }
    if (n.accidentalRect.top < n.rect.bottom && n.rect.top < n.accidentalRect.bottom) {
      *stop = 1;
      return 1;
    }
  }
  if (result) UpdateExtent(true);
  return result;
}

// Only this stem gives up accidentals; the other's stay, so the caller chooses the loser by which
// stem it calls this on.
int CLocStem::DropOverlappingAccidentals(CLocStem& other, const CLocalizerBase& params) {
  const int H = params.H();
  int cleared = 0;
  for (int i = 0; i < noteCount; ++i) {
    CLocNote& n = notes[i];
    if (n.accidental == -1) continue;
    for (int j = 0; j < other.noteCount; ++j) {
      const CLocNote& o = other.notes[j];
      if (o.accidental == -1 || !svMeets(n.accidentalRect, o.accidentalRect)) continue;
      const RECT v = svOverlap(n.accidentalRect, o.accidentalRect);
      // Slight contact is tolerated. With H 32 the overlap must be at least 4 wide and 8 high
      // before the two count as the same ink.
      if (v.right - v.left >= H / 8 && v.bottom - v.top >= H / 4) {
        svClearAccidental(n);
        ++cleared;
        break;
      }
    }
  }
  if (!cleared) return 0;
  UpdateExtent(true);
  return 1;
}

int CLocStem::ClearTenutoOnLedgers(const RECT& r, const CLocalizerBase& params) {
  // The ledger area grows by a tenth of H above and below, 4 for H 40, so a stroke just beside it
  // still counts as a ledger line.
  const int grow = (params.H() + 5) / 10;
  const RECT g{r.left, r.top - grow, r.right, r.bottom + grow};
  int cleared = 0;
  for (const int bit : {9, 8}) {  // tenuto below, then above
    if ((marks & (1 << bit)) && svMeets(markRects[bit], g)) {
      marks &= ~(1 << bit);
      markRects[bit] = RECT{};
      cleared = 1;
    }
  }
  return cleared;
}

int CLocStem::DetectArticulations(const RecognitionPage& page, const CLocalizerBase& params, int recognitionFlags) {
  // Marks and rectangles are reset together, so a repeated call does not keep results from an
  // earlier one.
  marks = 0;
  for (RECT& r : markRects) r = RECT{};
  RECT area = stem;
  if (noteCount > 0) UnionRect(&area, stem, notesRect);
  // The first entry carries the x at which the lines are wanted; lines[1] is read below as the top
  // of the staff.
  int32_t lines[6] = {(area.left + area.right) / 2};
  GetStaffLinesAt(lines, params.staff);
  const ArticulationInput in{ShortRect{I16(area.left), I16(area.top), I16(area.right), I16(area.bottom)},
                             params.S(),
                             params.Wf(),
                             lines[1],
                             lines[1] + params.H(),
                             params.GetWorkBuffer(4),
                             params.GetWorkBuffer(5)};
  using Detector = int (*)(const RecognitionPage&, const ArticulationInput&, ShortRect&, ShortRect&);
  const struct {
    Detector detect;
    int belowMask;  // the bits whose rectangle comes back in `below`
  } detectors[] = {{DetectFermata, mark_bits::kFermataBelow},     {DetectBowings, mark_bits::kUpBow},
                   {DetectAccent, mark_bits::kAccentBelow},        {DetectSoftAccent, mark_bits::kSoftAccentBelow},
                   {DetectTenuto, mark_bits::kTenutoBelow},        {DetectStaccato, mark_bits::kStaccatoBelow}};
  for (const auto& d : detectors) {
    if (d.detect == DetectBowings && !(recognitionFlags & 0x100)) continue;
    // This relies on the fermata detector standing earlier in the table: once a fermata is found,
    // its dot must not be taken for a staccato as well.
    if (d.detect == DetectStaccato && (marks & (mark_bits::kFermataAbove | mark_bits::kFermataBelow))) continue;
    ShortRect above, below;
    const int bits = d.detect(page, in, above, below);
    // A detector may report several bits at once, and belowMask decides for each bit which of the
    // two rectangles belongs to it.
    for (int bit = 0; bit < kMarkSlots; ++bit)
      if (bits & (1 << bit)) markRects[bit] = ToRect((1 << bit) & d.belowMask ? below : above);
    marks |= bits;
  }
  return marks != 0;
}

void CLocStem::DropSideNotes(int side) {
  // Side 0 drops the notes with leftSide 1 and side 1 those with leftSide 0; the matching head
  // counter is then zeroed to agree.
  for (int i = noteCount - 1; i >= 0; --i)
    if (notes[i].leftSide == (side == 0 ? 1 : 0)) RemoveNote(i);
  (side == 0 ? leftHeads : rightHeads) = 0;
  SortNotes();
  if (noteCount > 0) UpdateExtent(true);
}

int CLocStem::ClipEnds(int top, int bottom) {
  // An end moves only to a point inside the current line, so clipping shortens the stem but cannot
  // lengthen or invert it.
  if (top > stem.top && top < stem.bottom) stem.top = top;
  if (bottom < stem.bottom && bottom > stem.top) stem.bottom = bottom;
  bool removed = false;
  for (int i = noteCount - 1; i >= 0; --i) {
    const RECT& r = notes[i].rect;
    // A head stays only if it reaches into the clipped line by at least about a sixth of its
    // height, 3 pixels for a height of 15.
    const int margin = (r.bottom - r.top + 3) / 6;
    if (r.top > stem.bottom - margin || r.bottom < stem.top + margin) {
      RemoveNote(i);
      removed = true;
    }
  }
  if (removed && noteCount > 0) UpdateExtent(true);
  // Reports removed notes only; a line that was merely shortened gives 0.
  return removed;
}

// Returns 1 when the stem should be removed and 0 when it stands. Notes, direction and notesRect
// are brought up to date first because every later test measures from them. An accepted stem
// leaves with its dots, trimmed line, extent and marks set.
int CLocStem::Validate(const RecognitionPage& page, const CLocalizerBase& params, int recognitionFlags) {
  const int H = params.H();
  SortNotes();
  UpdateNotesRect();
  UpdateDirection();
  PruneChordNotes(nullptr);
  if (noteCount <= 0) return 1;
  bool open = false, filled = false;
  for (int i = 0; i < noteCount; ++i) (notes[i].kind ? filled : open) = true;
  // A chord cannot mix open and filled heads on one stem; the open ones win, so at least one note
  // remains.
  if (open && filled) RemoveNotesOfKind(1);
  SortNotes();
  UpdateNotesRect();
  const CLocNote& first = notes[ordered[0]];
  const CLocNote& last = notes[ordered[noteCount - 1]];
  const int length = stem.bottom - stem.top;
  const int toTop = first.rect.top - stem.top, toBottom = stem.bottom - last.rect.bottom;
  // The free end should be the longer one. An up stem with less line above its top head than below
  // its lowest points the wrong way, which rejects it only when it is also short: under 24 for H
  // 32.
  const bool wrongEnd = direction == 0 ? toTop < toBottom : toBottom < toTop;
  if (length < (3 * H + 2) / 4 && wrongEnd) return 1;
  // A lone head must leave at least a quarter of H free towards the stem's end, 8 for H 32.
  if (noteCount == 1 && (direction == 0 ? toTop : toBottom) < (H + 2) / 4) return 1;
  flagSearch = filled ? 1 : 0;
  if (length <= (3 * H + 4) / 8) return 1;
  SetChordDots();
  // Filled heads under the flag near the free end are the flag's own ink.
  if (flagCount > 0) {
    // The last remaining note is spared, so this step cannot empty the stem.
    for (int i = noteCount - 1; i >= 0 && noteCount > 1; --i) {
      const CLocNote& n = notes[i];
      if (!n.kind || !svMeets(n.rect, flagRect)) continue;
      const int h = n.rect.bottom - n.rect.top;
      const RECT v = svOverlap(n.rect, flagRect);
      const int toFree = direction == 0 ? n.rect.top - stem.top : stem.bottom - n.rect.bottom;
      // For a head 10 high, the flag must cover more than 5 of its height and the free end must be
      // less than 15 away.
      if (2 * (v.bottom - v.top) > h && 2 * toFree < 3 * h) RemoveNote(i);
    }
    SortNotes();
    UpdateNotesRect();
  }
  // The line is cut off at the outermost head before the marks are sought, because
  // DetectArticulations builds its search area from the stem and the notes.
  if (direction == 0)
    stem.bottom = notesRect.bottom;
  else
    stem.top = notesRect.top;
  UpdateExtent(true);
  DetectArticulations(page, params, recognitionFlags);
  // The stem's own ledger lines can be detected as tenutos too, so they are checked in the same
  // way as a neighbour's.
  if ((marks & ((1 << 8) | (1 << 9))) && ledgerCount > 0) ClearTenutoOnLedgers(ledgerRect, params);
  return 0;
}
