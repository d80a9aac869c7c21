// A stem line serving two voices split in two, and the passes over two neighbouring stems: shared
// heads, stems cut at a neighbour's accidental, heads under a neighbour's flag, and the heads of a
// cross-stave stem re-positioned on the neighbouring staff.
#include <algorithm>
#include <climits>

#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/beam_tracing.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/loc_stem.h"

namespace {

// Right and bottom edges are exclusive, so rectangles that merely touch don't meet.
bool spMeets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool spSame(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

int spCentre(const CLocNote& n) { return (n.rect.top + n.rect.bottom) / 2; }

// Starts the lower stem of a split: a reset record with this stem's state and rectangles, which
// takes over the bottom end's beam stack and link.
void spStartLower(CLocStem& upper, CLocStem& lower) {
  // The order matters: the lower stem is reset first, then copies the bottom stack and link, and
  // only then are these cleared in the upper stem. The full stem rectangle is copied too, so
  // callers cut both stems after this call.
  lower.Reset();
  lower.state = upper.state;
  lower.moved = upper.moved;
  lower.stem = upper.stem;
  lower.extent = upper.extent;
  lower.ledgerCount = upper.ledgerCount;
  lower.ledgerRect = upper.ledgerRect;
  lower.beamStacks[1] = upper.beamStacks[1];
  lower.beamLinks[1] = upper.beamLinks[1];
  upper.beamStacks[1] = CBeamStack{};
  upper.beamLinks[1].Reset();
}

// Moves the notes picked by `moves` (by slot) to `lower`; a lower stem that would hold more than
// 15 notes throws before anything moves.
template <typename Pick>
void spMoveNotes(CLocStem& upper, CLocStem& lower, Pick moves) {
  // `moves` is evaluated in three separate passes, so it must depend on the note alone. Counting
  // first keeps both stems intact if the limit is exceeded.
  int moving = 0;
  for (int i = 0; i < upper.noteCount; ++i) moving += moves(upper.notes[i]) ? 1 : 0;
  if (lower.noteCount + moving > kMaxNotes - 1) throw CLocExc_NoEmptyNote();
  for (int i = 0; i < upper.noteCount; ++i)
    if (moves(upper.notes[i])) lower.notes[lower.noteCount++] = upper.notes[i];
  // Removal runs from the last slot down, so slots still to be visited keep their numbers.
  for (int i = upper.noteCount - 1; i >= 0; --i)
    if (moves(upper.notes[i])) upper.RemoveNote(i);
}

// Rebuilds everything derived from the notes, since both note lists and stem ends have changed. A
// stem without notes keeps empty rectangles. The upper stem always gets direction 0 and the lower
// one direction 1.
void spFinishSplit(CLocStem& upper, CLocStem& lower) {
  for (CLocStem* s : {&upper, &lower}) {
    s->SortNotes();
    s->notesRect = s->headsRect = RECT{};
    if (s->noteCount > 0) s->UpdateNotesRect();
    s->UpdateExtent(false);
  }
  upper.direction = 0;
  lower.direction = 1;
}

// A white band of at least two rows between y0 and y1 beside the stem: rows whose note columns
// left and right of the stem line hold no ink. 1 with its first and last row.
int spGapBesideStem(const RecognitionPage& page, const RECT& stem, const RECT& notes, int y0, int y1, int& first,
                    int& last) {
  // An empty column range counts as white, so a side on which no head reaches beyond the stem
  // doesn't prevent a band.
  const auto white = [&](int y, int x0, int x1) {
    for (int x = x0; x < x1; ++x)
      if (IsInk(page, x, y)) return false;
    return true;
  };
  int start = -1;
  bool ink = false;
  for (int y = y0; y < y1; ++y) {
    const bool empty = white(y, notes.left, stem.left) && white(y, stem.right, notes.right);
    // White rows count only after the first inked row, so blank space above the heads is not taken
    // for a gap.
    if (empty && ink) {
      if (start < 0) start = y;
      continue;
    }
    // A band is reported only when ink follows it: ink at 20, white rows 21 to 23 and ink at 24
    // give first 21 and last 23. White rows that run up to y1 are not a gap between heads.
    if (start >= 0 && y - start >= 2) {
      first = start;
      last = y - 1;
      return 1;
    }
    // Reached on an inked row, or on white before any ink; a single white row is forgotten here.
    start = -1;
    ink |= !empty;
  }
  return 0;
}

}  // namespace

// Needs notes of both kinds, which Split checks before calling: with one kind missing, the INT_MIN
// and INT_MAX start values would reach the stem ends.
void CLocStem::SplitByKind(CLocStem& lower) {
  bool filledLeft = false, filledRight = false, leftAllFilled = true, rightAllFilled = true;
  int bottom[2] = {INT_MIN, INT_MIN}, top[2] = {INT_MAX, INT_MAX}, heights = 0;
  for (int i = 0; i < noteCount; ++i) {
    const CLocNote& n = notes[i];
    if (n.kind)
      (n.leftSide ? filledLeft : filledRight) = true;
    else
      (n.leftSide ? leftAllFilled : rightAllFilled) = false;
    bottom[n.kind] = std::max<int>(bottom[n.kind], n.rect.bottom);
    top[n.kind] = std::min<int>(top[n.kind], n.rect.top);
    heights += n.rect.bottom - n.rect.top;
  }
  int moving = 1;  // the kind that moves to the lower stem
  // The upper stem should have its heads on the left and the lower one on the right. Kind 0 moves
  // down if no kind 1 head is on the right or no kind 0 head is on the left. The next case is the
  // mirror image. If neither decides, the kind that reaches further down moves: bottoms of 120 for
  // kind 1 and 150 for kind 0 move kind 0.
  if (!filledRight || leftAllFilled)
    moving = 0;
  else if (!filledLeft || rightAllFilled)
    moving = 1;
  else
    moving = bottom[1] < bottom[0] ? 0 : 1;
  const int n = noteCount > 0 ? heights / noteCount : 0;
  spStartLower(*this, lower);
  spMoveNotes(*this, lower, [moving](const CLocNote& note) { return note.kind == moving; });
  // Each stem ends about the middle of its outermost head, half an average head height inside it:
  // a bottom of 200 and a height of 16 give 192. This has to follow spStartLower, or the lower
  // stem would inherit the shortened bottom.
  stem.bottom = bottom[1 - moving] - n / 2;
  lower.stem.top = top[moving] + n / 2;
  spFinishSplit(*this, lower);
}

// The cut row is chosen by the first rule that applies: differing kinds, two heads at one
// position, a white band beside the stem, and finally the spacing of the heads. Notes whose centre
// is below the cut go to the lower stem.
void CLocStem::Split(const RecognitionPage& page, CLocStem& lower) {
  bool open = false, filled = false;
  for (int i = 0; i < noteCount; ++i) (notes[i].kind ? filled : open) = true;
  if (open && filled) {
    SplitByKind(lower);
    return;
  }
  SortNotes();
  notesRect = headsRect = RECT{};
  if (noteCount > 0) UpdateNotesRect();
  int a = 0, shared = -1;
  // The first pair found ends both loops; the cut goes midway between the two centres.
  for (int i = 0; i < noteCount && shared < 0; ++i)
    for (int j = i + 1; j < noteCount; ++j)
      if (notes[i].position == notes[j].position) {
        a = (spCentre(notes[i]) + spCentre(notes[j])) / 2;
        shared = notes[i].position;
        break;
      }
  if (shared < 0 && noteCount > 0) {
    int first = 0, last = 0;
    if (spGapBesideStem(page, stem, notesRect, notesRect.top, notesRect.bottom, first, last)) {
      a = (first + last) / 2;
      bool above = false, below = false;
      // If all heads fall on one side of the band, one stem would be left empty, so the cut is
      // moved to split off the outermost head.
      for (int i = 0; i < noteCount; ++i) (spCentre(notes[i]) > a ? below : above) = true;
      if (!above) a = notes[ordered[0]].rect.bottom;                   // just below the top note
      if (!below) a = notes[ordered[noteCount - 1]].rect.top - 1;      // just above the bottom note
    } else if (noteCount == 2) {
      a = (spCentre(notes[ordered[0]]) + spCentre(notes[ordered[1]])) / 2;
    } else {
      // The cut goes between the two closest neighbours: centres 100, 130 and 140 have gaps 30 and
      // 10, so a = 135. On a tie the upper pair wins.
      int best = INT_MAX;
      for (int k = 0; k + 1 < noteCount; ++k) {
        const int c0 = spCentre(notes[ordered[k]]), c1 = spCentre(notes[ordered[k + 1]]);
        if (c1 - c0 < best) {
          best = c1 - c0;
          a = (c0 + c1) / 2;
        }
      }
    }
  }
  spStartLower(*this, lower);
  // Two heads at a shared position can have the same centre, so the side decides as well: the
  // right one always moves, while the left one stays unless its centre is below the cut.
  spMoveNotes(*this, lower, [a, shared](const CLocNote& n) {
    return spCentre(n) > a || (shared >= 0 && n.position == shared && !n.leftSide);
  });
  lower.stem.top = a + 1;
  stem.bottom = a;
  spFinishSplit(*this, lower);
}

// Marks are indexed by note slot: 1 for a head at the same position in both stems, 2 for heads
// that overlap at different positions, 0 for the rest. Both arrays need kMaxNotes entries. Without
// a shared head the low value stays INT_MAX, which callers can test. Accidentals may be copied
// between the stems on the way.
bool CLocStem::MatchNotes(CLocStem& other, int* marks, int* otherMarks, int* lowShared, int* highShared) {
  std::fill(marks, marks + kMaxNotes, 0);
  std::fill(otherMarks, otherMarks + kMaxNotes, 0);
  *lowShared = INT_MAX;
  *highShared = INT_MIN;
  RECT common;
  if (!IntersectRect(&common, notesRect, other.notesRect)) return false;
  bool any = false;
  for (int i = 0; i < noteCount; ++i) {
    CLocNote& n = notes[i];
    if (!spMeets(n.rect, common)) continue;
    const int w = n.rect.right - n.rect.left, h = n.rect.bottom - n.rect.top;
    for (int j = 0; j < other.noteCount; ++j) {
      CLocNote& o = other.notes[j];
      RECT v;
      // The overlap must be at least a fifth of this head's width and a sixth of its height: for a
      // head 20 by 18 that is 4 columns and 3 rows.
      if (!IntersectRect(&v, n.rect, o.rect) || 5 * (v.right - v.left) < w || 6 * (v.bottom - v.top) < h) continue;
      any = true;
      if (n.position != o.position) {
        // A 2 never replaces a 1, whereas the assignment below lets a 1 replace a 2, so a shared
        // position wins whatever the order of the pairs.
        if (!marks[i]) marks[i] = 2;
        if (!otherMarks[j]) otherMarks[j] = 2;
        continue;
      }
      marks[i] = otherMarks[j] = 1;
      *lowShared = std::min(*lowShared, n.position);
      *highShared = std::max(*highShared, n.position);
      // One accidental serves both.
      CLocNote* bare = n.accidental == -1 && o.accidental != -1 ? &n : o.accidental == -1 && n.accidental != -1 ? &o : nullptr;
      if (bare) {
        const CLocNote& from = bare == &n ? o : n;
        bare->accidental = from.accidental;
        bare->accidentalRect = from.accidentalRect;
        bare->searchPass = from.searchPass;
      }
    }
  }
  return any;
}

// Gives 0 to 2 points: one for length, one for the stem's placement against its heads. With H = 28
// the stem must be longer than 118 / 7 = 16 rows, and q is 30 / 4 = 7.
int CLocStem::PairScore(const CLocStem& other, const CLocalizerBase& params) const {
  const int H = params.H(), q = (H + 2) / 4;
  const int dt = notesRect.top - stem.top, db = stem.bottom - notesRect.bottom;
  int score = stem.bottom - stem.top > (4 * H + 6) / 7 ? 1 : 0;
  // The stem sticks out on one side only, and the heads are mainly on the fitting side: left when
  // it rises above them, right when it hangs below.
  if ((dt > q && db < q && leftHeads >= rightHeads) || (dt < q && db > q && rightHeads >= leftHeads))
    ++score;
  else if (direction == 0 && other.direction == 1 && other.flagCount > 0 && spMeets(other.flagRect, stem) && db > q)
    ++score;
  return score;
}

namespace {

// Removes the notes whose mark is set (any non-zero mark, or only `which`).
bool spRemoveMarked(CLocStem& s, const int* marks, int except = -1) {
  bool removed = false;
  // Marks refer to the slots as they were before removal, so the loop runs downwards. Afterwards
  // the marks no longer match this stem and must be rebuilt before further use. The slot passed as
  // `except` is kept even if it is marked.
  for (int i = s.noteCount - 1; i >= 0; --i)
    if (marks[i] && i != except) {
      s.RemoveNote(i);
      removed = true;
    }
  if (removed) {
    s.SortNotes();
    if (s.noteCount > 0) s.UpdateExtent(true);
  }
  return removed;
}

// Matches and prunes until neither stem loses a note; 1 with the loser when one is left bare.
int spMatchAndPrune(CLocStem& a, CLocStem& b, int* marks, int* otherMarks, int* low, int* high, int* loser) {
  // Marks are rebuilt in every round because pruning changes the slots. When the result is 0
  // because nothing was lost, the marks fit the current notes and callers can use them directly.
  for (int round = 0; round <= 2 * kMaxNotes; ++round) {
    a.MatchNotes(b, marks, otherMarks, low, high);
    const bool lostA = a.PruneChordNotes(marks) != 0, lostB = b.PruneChordNotes(otherMarks) != 0;
    if (a.noteCount == 0 || b.noteCount == 0) {
      *loser = a.noteCount == 0 ? 1 : 0;
      return 1;
    }
    if (!lostA && !lostB) return 0;
  }
  return 0;
}

// Two stems with one note each: 0 when it is one head, else 1 with the shorter stem the loser.
int spSingleHeads(const CLocStem& a, const int* marks, const CLocStem& b, int* loser) {
  // A mark of 1 means that both stems hold the same head, so neither is dropped. Otherwise the
  // shorter stem loses; with equal lengths it is `b`.
  if (marks[0] == 1) return 0;
  *loser = a.stem.bottom - a.stem.top < b.stem.bottom - b.stem.top ? 1 : 0;
  return 1;
}

}  // namespace

// A result of 1 means that one stem should be dropped, with `loser` 1 for this stem and 0 for the
// other. With 0 both stay, though either may have lost notes or been shortened. A CLocExc ends the
// work with 0, and changes made up to then remain.
int CLocStem::ResolveSharedHeads(const RecognitionPage& page, CLocStem& other, int* loser,
                                 const CLocalizerBase& params) {
  *loser = 0;
  try {
    if (!spMeets(notesRect, other.notesRect)) return 0;
    int marks[kMaxNotes], otherMarks[kMaxNotes], low = 0, high = 0;
    if (spMatchAndPrune(*this, other, marks, otherMarks, &low, &high, loser)) return 1;
    const int mine = PairScore(other, params), theirs = other.PairScore(*this, params);
    if (direction == other.direction) {
      const bool thisLeft = stem.left <= other.stem.left;
      // The lower score loses. On a tie the left stem loses for direction 0 and the right one for
      // direction 1.
      const bool thisLoses = mine != theirs ? mine < theirs : (direction == 0 ? thisLeft : !thisLeft);
      CLocStem& l = thisLoses ? *this : other;
      const int wrongSide = l.direction == 0 ? 0 : 1;  // the leftSide value that does not fit
      int wrong = 0;
      for (int i = 0; i < l.noteCount; ++i) wrong += l.notes[i].leftSide == wrongSide ? 1 : 0;
      // If all heads fit the direction, or none do, the sides can't separate them and the whole
      // stem loses. With mixed sides the stem stays and only loses heads through DropSideNotes.
      if (wrong == 0 || wrong == l.noteCount) {
        *loser = thisLoses ? 1 : 0;
        return 1;
      }
      l.DropSideNotes(wrongSide == 1 ? 0 : 1);
      return 0;
    }
    if (mine != theirs) {
      CLocStem& l = mine < theirs ? *this : other;
      // The weaker stem gives up heads with either mark, 1 or 2; if none remain, it is the loser.
      spRemoveMarked(l, mine < theirs ? marks : otherMarks);
      if (l.noteCount > 0) return 0;
      *loser = mine < theirs ? 1 : 0;
      return 1;
    }
    if (noteCount == 1 && other.noteCount == 1) return spSingleHeads(*this, marks, other, loser);
    if (std::none_of(marks, marks + kMaxNotes, [](int m) { return m == 1; })) return 0;
    // Opposite stems over one line: clip both at white bands between their notes.
    CLocStem& up = direction == 0 ? *this : other;
    CLocStem& down = direction == 0 ? other : *this;
    const int H = params.H();
    for (int round = 0; round < kMaxNotes && down.stem.top < up.stem.bottom; ++round) {
      // Kept to detect a round in which clipping moves nothing, which would otherwise repeat
      // without progress.
      const RECT before[2] = {up.stem, down.stem};
      int f = 0, l = 0;
      bool band = false;
      if (FindRowGap(page, 0, up.stem.bottom, down.stem.top - H / 4, up.stem.left, up.stem.right, f, l)) {
        // f and l are taken in either order: the upper stem ends at the smaller row, and the lower
        // stem starts one row below the larger.
        up.ClipEnds(up.stem.top, std::min(f, l));
        band = true;
      }
      if (FindRowGap(page, 0, down.stem.top, up.stem.bottom + H / 4, down.stem.left, down.stem.right, f, l)) {
        down.ClipEnds(std::max(f, l) + 1, down.stem.bottom);
        band = true;
      }
      // If the upward stem is empty, the loser is this stem exactly when it is that stem; if only
      // the downward one is empty, the comparison works the other way round.
      if (up.noteCount == 0 || down.noteCount == 0) {
        *loser = (up.noteCount == 0) == (&up == this) ? 1 : 0;
        return 1;
      }
      if (!band || (spSame(before[0], up.stem) && spSame(before[1], down.stem))) break;
      // Clipping can change the notes, so the old marks are no longer valid.
      if (spMatchAndPrune(*this, other, marks, otherMarks, &low, &high, loser)) return 1;
      if (noteCount == 1 && other.noteCount == 1) return spSingleHeads(*this, marks, other, loser);
    }
    MatchNotes(other, marks, otherMarks, &low, &high);
    if (low == INT_MAX) return 0;
    // One stem keeps the shared head at its head end; the other marked heads leave it.
    const bool keeperIsOther = (other.direction == 1 && noteCount > 1) || other.noteCount == 1;
    CLocStem& keeper = keeperIsOther ? other : *this;
    CLocStem& giver = keeperIsOther ? *this : other;
    int* keeperMarks = keeperIsOther ? otherMarks : marks;
    int* giverMarks = keeperIsOther ? marks : otherMarks;
    // Positions grow upwards, so a downward stem keeps its highest shared head and an upward stem
    // its lowest.
    const int kept = keeper.direction == 1 ? high : low;
    int keepSlot = -1, giveSlot = -1;
    for (int i = 0; i < keeper.noteCount; ++i)
      if (keeperMarks[i] == 1 && keeper.notes[i].position == kept && keepSlot < 0) keepSlot = i;
    for (int i = 0; i < giver.noteCount; ++i)
      if (giverMarks[i] == 1 && giver.notes[i].position == kept && giveSlot < 0) giveSlot = i;
    if (giveSlot >= 0) {
      giver.RemoveNote(giveSlot);
      giver.SortNotes();
      if (giver.noteCount > 0) giver.UpdateExtent(true);
    }
    // These marks are still valid because only the giver has lost a note since the last matching.
    // The keeper drops its other marked heads, while the giver has lost just the kept one.
    spRemoveMarked(keeper, keeperMarks, keepSlot);
    return 0;
  } catch (const CLocExc&) {
    return 0;
  }
}

// Shortens the left stem where it runs through an accidental of the right stem. Cuts add up over
// the right stem's heads, and each test uses the stem as already shortened.
int CLocStem::CutAtNeighbourHeads(CLocStem& other, int* loser, const CLocalizerBase& params) {
  *loser = 0;
  try {
    // Stems that overlap in x have no clear left and right.
    if (stem.left < other.stem.right && other.stem.left < stem.right) return 0;
    const bool thisLeft = stem.left < other.stem.left;
    CLocStem& L = thisLeft ? *this : other;
    const CLocStem& R = thisLeft ? other : *this;
    const int H = params.H(), near = (H + 4) / 8;
    for (int i = 0; i < R.noteCount; ++i) {
      const CLocNote& head = R.notes[i];
      if (head.accidental == -1 || !spMeets(L.stem, head.accidentalRect)) continue;
      // A stem that starts above the head keeps its upper part, otherwise its lower part: a stem
      // from 100 to 200 with a head from 150 to 166 becomes 100 to 150.
      if (L.stem.top < head.rect.top)
        L.stem.bottom = head.rect.top;
      else
        L.stem.top = head.rect.bottom;
      // What remains must be about three quarters of H long; for H = 28 that is 86 / 4 = 21 rows.
      if (L.stem.bottom - L.stem.top < (3 * H + 2) / 4) {
        *loser = thisLeft ? 1 : 0;
        return 1;
      }
      for (int j = L.noteCount - 1; j >= 0; --j) {
        const CLocNote& n = L.notes[j];
        const int c = spCentre(n);
        RECT v;
        // Two reasons remove a head: its centre no longer lies on the shortened stem, or it
        // overlaps the neighbour's head by at least `near` in both directions, 4 pixels for H =
        // 28.
        const bool beyond = c < L.stem.top || c >= L.stem.bottom;
        const bool onHead = IntersectRect(&v, n.rect, head.rect) && v.right - v.left >= near && v.bottom - v.top >= near;
        if (beyond || onHead) L.RemoveNote(j);
      }
      if (L.noteCount == 0) {
        *loser = thisLeft ? 1 : 0;
        return 1;
      }
      L.SortNotes();
      L.UpdateExtent(true);
    }
    return 0;
  } catch (const CLocExc&) {
    return 0;
  }
}

int CLocStem::DropHeadsUnderFlag(CLocStem& other, int* loser, const CLocalizerBase& params) {
  *loser = 0;
  const int H = params.H();
  // Each stem is tried once as the flagged one, A, while B is the stem that may lose heads. The
  // second turn sees whatever the first has removed.
  for (int order = 0; order < 2; ++order) {
    CLocStem& A = order == 0 ? *this : other;
    CLocStem& B = order == 0 ? other : *this;
    if (A.flagCount <= 0 || B.noteCount <= 0 || !spMeets(B.notesRect, A.stem)) continue;
    const int loserValue = order == 0 ? 0 : 1;
    // B stands just to the right of the flagged stem, points the same way and has no heads on its
    // right, so it is given up as a whole.
    if (A.direction == B.direction && B.stem.left > A.stem.left && B.stem.left - A.stem.left <= H / 3 &&
        B.rightHeads == 0) {
      *loser = loserValue;
      return 1;
    }
    bool removed = false;
    // Only heads of kind 0 are removed under the flag; kind 1 heads stay even if they touch it.
    for (int i = B.noteCount - 1; i >= 0; --i)
      if (B.notes[i].kind == 0 && spMeets(B.notes[i].rect, A.flagRect)) {
        B.RemoveNote(i);
        removed = true;
      }
    if (!removed) continue;
    if (B.noteCount == 0) {
      *loser = loserValue;
      return 1;
    }
    B.SortNotes();
    B.UpdateExtent(true);
  }
  return 0;
}

// Works from the chosen end and always leaves out the note at the far end, so at least one note
// keeps its staff. `fromTop` assigns notes to the staff above, otherwise to the one below.
void CLocStem::PositionsFromNeighbour(CLocStem& other, const CLocalizerBase& params, bool fromTop) {
  if (noteCount < 2) return;
  SortNotes();
  other.SortNotes();
  int32_t lines[6] = {stem.left};
  GetStaffLinesAt(lines, params.staff);
  // t is the height of one position step and at least 1, because it is used as a divisor.
  const int top = lines[1], bottom = lines[5], t = std::max(1, (params.H() + 4) / 8);
  int moved[kMaxNotes], positions[kMaxNotes], count = 0;
  for (int k = 0; k + 1 < noteCount; ++k) {
    const int slot = ordered[fromTop ? k : noteCount - 1 - k];
    const CLocNote& n = notes[slot];
    const int h = n.rect.bottom - n.rect.top, c = spCentre(n);
    // Notes more than half a head outside the given staff's lines keep their old position.
    if (c < top - h / 2 || c > bottom + h / 2) continue;
    // Counts steps upwards from the bottom line, which is 128: H = 32 gives t = 4, so a bottom
    // line at 200 and a centre at 190 give (2 + 10) / 4 + 128 = 131.
    int position = (t / 2 + bottom - c) / t + 128;
    if (other.noteCount >= 2) {
      int best = -1;
      for (int j = 0; j + 1 < other.noteCount; ++j) {
        const CLocNote& o = other.notes[other.ordered[fromTop ? j : other.noteCount - 1 - j]];
        RECT v;
        if (!IntersectRect(&v, n.rect, o.rect)) continue;
        // Overlap is measured as width plus height. The neighbour's head with the largest value
        // supplies its position in place of the computed one; the first one wins on a tie.
        const int size = v.right - v.left + v.bottom - v.top;
        if (size > best) {
          best = size;
          position = o.position;
        }
      }
    }
    // Results are collected first and applied after the loop, so notes are not changed while they
    // are still being compared.
    moved[count] = slot;
    positions[count++] = position;
  }
  for (int k = 0; k < count; ++k) {
    notes[moved[k]].crossStave = fromTop ? -1 : 1;
    notes[moved[k]].position = positions[k];
  }
  // The positions have changed, so `ordered` has to be rebuilt.
  SortNotes();
}
