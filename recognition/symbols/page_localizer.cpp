/*
 * Collects the symbols found on a page, staff by staff and list by list, and finally writes them
 * into the score. Staves hold the stems and their notes; the other symbols sit in lists that
 * answer whether a box meets a known item. To find note heads the known symbols are wiped from the
 * page image, the run-length page is encoded again and the stems are searched, while a saved copy
 * of the image is kept for the line symbols. Steps behind the LocalizerStages interface are
 * interleaved with the localizer's own, and the order of both matters. Errors travel as CLocExc
 * and are mostly caught per stem or at the Loc functions.
 */
#include "recognition/symbols/page_localizer.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "recognition/page/barlines.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/recognition_context.h"
#include "score/model/block_cursor.h"
#include "platform/geometry.h"

namespace {

// Boxes that merely touch count as meeting: one ending at x = 10 meets one starting at x = 10.
// IntersectRect, used for the note overlaps, needs a common area instead.
bool Meets(const RECT& a, const RECT& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// The first item of the list that meets the rectangle replaces it.
bool FindMeeting(const CSymbolList& list, RECT* r) {
  for (int i = 0; i < list.GetCount(); ++i) {
    const RECT& item = list.GetItem(i)->rect;
    if (Meets(item, *r)) {
      *r = item;
      return true;
    }
  }
  return false;
}

// The mark lists that carry a mark: the two of the stem checks and the thirteen of the mark
// candidates but their first, second, tenth and eleventh.
bool plCarriesMark(int list) { return list < 2 || (list != 2 && list != 3 && list != 11 && list != 12); }

}  // namespace

CPageLocalizer::CPageLocalizer(RecognitionContext& context) : context_(context) {
  // The mark lists only borrow the two pedal lists, which are members of this object and so live
  // as long as it does.
  markLists.pedals[0] = &pedalDownList;
  markLists.pedals[1] = &pedalReleaseList;
  occupancy.Clear();
  ResetStaves();
}

CPageLocalizer::~CPageLocalizer() = default;  // staves a failed page left are freed with their slots

LocalizerStages& CPageLocalizer::Stages() const { return context_.Stages(); }

void CPageLocalizer::Reset() {
  barRegionAnalyser.Reset();
  keyCancelList.Clear();
  leftoverList.Clear();
  textAreaList.Clear();
  clefList.Clear();
  keySignatureList.Clear();
  timeSignatureList.Clear();
  restList.Clear();
  barlineList.Clear();
  pedalDownList.Clear();
  pedalReleaseList.Clear();
  markLists.Clear();
  beamList.Clear();
  lineLocalizer.Clear();
  arpeggioPieces.clear();
  arpeggioLinks.Reset();
  ResetStaves();
  // The occupancy map is not cleared before this, because releasing the copy may have to put the
  // job's own rows back through it. The job must therefore still exist when Reset is called.
  savedImage.Release(occupancy);
}

void SavedPageImage::Release(COccupancyMap& map) {
  // While an exchange is in force the job's image points into the copy. Its own rows, kept in
  // slot_, go back first; otherwise the job would be left with a pointer to freed memory.
  if (copy_ && slot_ != copy_.get() && map.job && map.job->image.rows == copy_.get()) SwapPageImage(map, slot_);
  copy_.reset();
  slot_ = nullptr;
}

void CPageLocalizer::ResetStaves() {
  for (auto& s : staves_) s.reset();
  // Element 0 is the link to the stave below and element 1 the link to the one above; both stay on
  // until SetStaveLinks cuts them at the system borders.
  for (auto& links : staveLinks_) links[0] = links[1] = 1;
  staveCount_ = 0;
}

// Creates the stave on first use, so even a mere look at a new number adds one. A number out of
// range or a failed allocation throws.
CLocStave* CPageLocalizer::GetStave(int n) {
  if (n < 0 || n >= kLocStaves) throw CLocExc_BadNumStave(n);
  if (!staves_[n]) {
    staves_[n].reset(new (std::nothrow) CLocStave());
    if (!staves_[n]) throw CLocExc_NoMemory();
    ++staveCount_;
  }
  return staves_[n].get();
}

// Unlike GetStave this never creates a stave; a missing one throws.
CLocStem* CPageLocalizer::GetStem(int s, int n) {
  if (s < 0 || s >= kLocStaves || !staves_[s]) throw CLocExc_BadNumStave(s);
  return &staves_[s]->GetStem(n);
}

// Beams refer to stems by stave and index, so the stages' beams and the beam list are told before
// the stave drops the stem. The stems behind it move down by one, which a loop over the indices
// must allow for.
void CPageLocalizer::RemoveStem(int s, int n) {
  if (s < 0 || s >= kLocStaves || !staves_[s]) throw CLocExc_BadNumStave(s);
  Stages().RemoveBeamStem(s, n);
  beamList.RemoveStem(s, n);
  staves_[s]->RemoveStem(n);
}

int CPageLocalizer::InsertStemAfter(int s, int n, const CLocStem& stem) {
  try {
    if (s < 0 || s >= kLocStaves || !staves_[s]) throw CLocExc_BadNumStave(s);
    // The new stem takes index n + 1, while the beam list is given n with true for "after n".
    // InsertStemInOrder passes the new index itself with false.
    staves_[s]->InsertStemAt(n + 1, stem);
    beamList.InsertStem(s, n, true);
    return 1;
  } catch (const CLocExc&) {
    return 0;
  }
}

// Stems are kept by falling x, and a new one goes behind those with an equal left edge: with lefts
// 90, 60, 60, 20 a stem at 60 gets index 3. Returns that index, or -1 when the stave is missing or
// the insertion throws.
int CPageLocalizer::InsertStemInOrder(int s, const CLocStem& stem) {
  try {
    if (s < 0 || s >= kLocStaves || !staves_[s]) throw CLocExc_BadNumStave(s);
    CLocStave& stave = *staves_[s];
    int n = 0;
    while (n < stave.StemCount() && stave.GetStem(n).stem.left >= stem.stem.left) ++n;
    stave.InsertStemAt(n, stem);
    beamList.InsertStem(s, n, false);
    return n;
  } catch (const CLocExc&) {
    return -1;
  }
}

// Counts up to the first gap, so with staves 0, 1 and 3 present the answer is 2. Loops bounded by
// it can use staves_[s] without a null test.
int CPageLocalizer::CountStaves() const {
  int n = 0;
  while (n < kLocStaves && staves_[n]) ++n;
  return n;
}

int32_t* CPageLocalizer::GetStaveLinks(int s) {
  if (s < 0 || s >= kLocStaves) throw CLocExc_BadNumStave(s);
  return staveLinks_[s];
}

// Here a is the page-wide number of the system's top stave. Systems of two and three staves cut
// the links above 0 and 2 and below 1 and 4. When the staves do not fit or a system has none the
// loop stops with the positive cursor result; otherwise the cursor's last, non-positive result is
// returned.
int CPageLocalizer::SetStaveLinks(ScoreHeader* header, int row) {
  int a = 0;
  int result = CursorEnterSystem(header, row, 0);
  while (result > 0) {
    const int n = CursorGetStaffCount(header, row);
    if (a < 0 || a >= kLocStaves || n <= 0 || a + n > kLocStaves - 1) break;
    staveLinks_[a][1] = 0;          // the system's top stave has none above
    staveLinks_[a + n - 1][0] = 0;  // its bottom stave none below
    a += n;
    result = CursorEnterSystem(header, row, kNextIndex);
  }
  return result;
}

bool CPageLocalizer::FindClefRect(RECT* r) const { return FindMeeting(clefList, r); }

bool CPageLocalizer::FindGroupedSignRect(RECT* r) const { return FindMeeting(timeSignatureList, r); }

bool CPageLocalizer::FindRestRect(RECT* r) const {
  for (int i = 0; i < restList.GetCount(); ++i) {
    const auto* rest = dynamic_cast<const SignItem*>(restList.GetItem(i));
    // Only rests whose value has 5 in its low four bits are considered; other rests are passed
    // over even when they meet the box.
    if (rest && (rest->value & 0x0F) == 5 && Meets(rest->rect, *r)) {
      *r = rest->rect;
      return true;
    }
  }
  return false;
}

bool CPageLocalizer::FindLeftoverRect(RECT* r) const {
  for (int i = 0; i < leftoverList.GetCount(); ++i) {
    const RECT& item = leftoverList.GetItem(i)->rect;
    RECT grown = item;
    // The item reaches a sixth of its height further up for the test only, 10 rows for a height of
    // 60; the caller gets the ungrown box.
    grown.top -= (item.bottom - item.top) / 6;
    if (Meets(grown, *r)) {
      *r = item;
      return true;
    }
  }
  return false;
}

bool CPageLocalizer::FindLeftoverBelow(RECT* r) const {
  for (int i = 0; i < leftoverList.GetCount(); ++i) {
    const RECT& item = leftoverList.GetItem(i)->rect;
    // The item may start as far as half its own height below the box: with a height of 20 and a
    // box ending at 100, a top of up to 110 is accepted.
    const int half = (item.bottom - item.top) / 2;
    if (item.top >= r->top && item.top <= r->bottom + half && item.left <= r->right && r->left <= item.right) {
      *r = item;
      return true;
    }
  }
  return false;
}

bool CPageLocalizer::FindBeamRect(RECT* r) const {
  const LocalizerStages& stages = Stages();
  for (int i = 0; i < stages.BeamCount(); ++i) {
    const BeamEnds b = stages.Beam(i);
    // A beam may rise or fall, so its ends are sorted before they form a box. Without this a
    // rising beam would have its top below its bottom and fail the test.
    const RECT box{std::min(b.x0, b.x1), std::min(b.y0, b.y1), std::max(b.x0, b.x1), std::max(b.y0, b.y1)};
    if (Meets(box, *r)) {
      *r = box;
      return true;
    }
  }
  for (int i = 0; i < beamList.Count(); ++i) {
    const CBeamLink& b = beamList.Record(i).beam;
    const RECT box{std::min(b.x0, b.x1), std::min(b.y0, b.y1), std::max(b.x0, b.x1), std::max(b.y0, b.y1)};
    if (Meets(box, *r)) {
      *r = box;
      return true;
    }
  }
  return false;
}

// Numbers below kMarkListsOwn stand for the pedal lists and the rest, less that offset, for the
// lists of markLists. List 7 is not asked. The search ends at the first hit.
bool CPageLocalizer::HitsMarkList(RECT* r) const {
  LocalizerStages& stages = Stages();
  for (int list = 0; list < kMarkLists; ++list)
    if (list != 7 && (stages.FindIntersectingMark(list, r) ||
                      (list >= kMarkListsOwn && markLists.List(list - kMarkListsOwn).FindIntersectingItem(r)) ||
                      (list < kMarkListsOwn && markLists.pedals[list] && markLists.pedals[list]->FindIntersectingItem(r))))
      return true;
  return false;
}

void CPageLocalizer::AddArpeggioPiece(int stave, const RECT& box) {
  arpeggioPieces.push_back({stave, box});
  arpeggioLinks.AddPiece(box, stave, CountStaves());
}

// The stored box is 3 larger at the right and bottom than the one given, and the comparison is
// made against the stored one. A box ending at 30 is kept as 33; the same box again differs by 3
// and is dropped, while one ending at 28 differs by 5 and is added.
void CPageLocalizer::AddLeftoverUnique(int value, const RECT& r) {
  for (int i = 0; i < leftoverList.GetCount(); ++i) {
    const RECT& s = leftoverList.GetItem(i)->rect;
    if (std::abs(s.left - r.left) < 5 && std::abs(s.top - r.top) < 5 && std::abs(s.right - r.right) < 5 &&
        std::abs(s.bottom - r.bottom) < 5)
      return;
  }
  leftoverList.AppendItem(value, RECT{r.left, r.top, r.right + 3, r.bottom + 3});
}

// A second call undoes the first, since each one trades the job's rows for those held in
// savedImage.
void CPageLocalizer::SwapSavedImage() {
  savedImage.Exchange(SwapPageImage(occupancy, savedImage.get()));
}

int CPageLocalizer::FindStemCandidates(const RecognitionPage& page, int stave, const TrBufTable& buffers) {
  try {
    int words = 0;
    const int16_t* candidates = Stages().StemCandidates(*this, stave, &words);
    GetStave(stave)->SetUp(page, buffers, candidates, words);
    return 1;
  } catch (const CLocExc&) {
    return 0;
  }
}

void CPageLocalizer::RunStaveStemPass(const RecognitionPage& page) {
  for (int s = 0; s < CountStaves(); ++s) staves_[s]->FindBeamsOfAllStems(page);
}

void CPageLocalizer::RemoveStemsWithoutNotes() {
  for (int s = 0; s < CountStaves(); ++s) {
    CLocStave& stave = *staves_[s];
    for (int i = 0; i < stave.StemCount();) {
      if (stave.GetStem(i).noteCount <= 0)
        RemoveStem(s, i);  // the next stem takes the index
      else
        ++i;
    }
  }
}

// A head goes only when its whole box lies inside one digit box, so a head that merely overlaps a
// digit stays. Heads of all staves are compared with all signatures, whichever stave the signature
// belongs to. Must run before RemoveStemsWithoutNotes, which then takes the stems emptied here.
int CPageLocalizer::DropHeadsInTimeSignatures() {
  const auto within = [](const RECT& in, const RECT& out) {
    return in.left >= out.left && in.right <= out.right && in.top >= out.top && in.bottom <= out.bottom;
  };
  int dropped = 0;
  for (int t = 0; t < timeSignatureList.GetCount(); ++t) {
    const auto* time = dynamic_cast<const TimeSignatureItem*>(timeSignatureList.GetItem(t));
    if (!time) continue;
    for (int k = 0; k < time->count; ++k)
      for (int s = 0; s < CountStaves(); ++s) {
        CLocStave& stave = *staves_[s];
        for (int i = 0; i < stave.StemCount(); ++i) {
          CLocStem& stem = stave.GetStem(i);
          // The digits' box reaches a line width further on each side (a departure from the
          // drop's whole-box rule): a head trial, 9/8 of a head wide, ran a pixel past the lower 8
          // of a 6/8 at 200 dpi, and the 8 played as a half note. Measured: 200 dpi copies of pages
          // 45 0.102 -> 0.732 and 30 0.743 -> 0.788 played F1; no clean page or other copy moves.
          RECT digits = time->parts[k];
          // A K() of 20 widens the box by 4 on both sides; small values still give 1. Top and
          // bottom are not widened.
          const int lineWidth = std::max(1, stave.params.K() / 5);
          digits.left -= lineWidth;
          digits.right += lineWidth;
          bool removed = false;
          // Counting down keeps the indices of the notes still to be tested valid when one is
          // removed.
          for (int n = stem.noteCount - 1; n >= 0; --n)
            if (within(stem.notes[n].rect, digits)) {
              stem.RemoveNote(n);
              removed = true;
              ++dropped;
            }
          // The extent has to follow the removed notes, because DropOverlappingNotes compares
          // stems by it.
          if (removed) stem.UpdateExtent(true);
        }
      }
  }
  return dropped;
}

// Pass 0 runs before the head search and pass 1 after it. The try block sits inside the loop, so a
// stem that throws does not keep the others from being painted.
void CPageLocalizer::MarkStems(int pass) {
  LocalizerStages& stages = Stages();
  for (int s = 0; s < CountStaves(); ++s) {
    CLocStave& stave = *staves_[s];
    for (int i = 0; i < stave.StemCount(); ++i) {
      try {
        stages.MarkStem(stave.GetStem(i), occupancy, pass, stave.params);
      } catch (const CLocExc&) {
        // The stem is left unmarked.
      }
    }
  }
}

int CPageLocalizer::FindHeads() {
  LocalizerStages& stages = Stages();
  int heads = 0;
  for (int s = 0; s < CountStaves(); ++s) {
    CLocStave& stave = *staves_[s];
    for (int i = 0; i < stave.StemCount(); ++i) {
      try {
        CLocStem& stem = stave.GetStem(i);
        stem.SortNotes();
        // The notes are sorted before each detection. A stem that throws adds nothing to the sum,
        // even if it gained heads before.
        heads += stages.DetectNoteHeads(stem, stave.params, 1);
      } catch (const CLocExc&) {
        // The stem keeps what it had.
      }
    }
  }
  return heads;
}

// Compares each stem with those after it, so a pair is looked at once. The early exit relies on
// the falling x order that InsertStemInOrder keeps; with d = 40 and q starting at 200, the scan
// ends at the first stem whose extent ends left of 160.
void CPageLocalizer::DropOverlappingNotes() {
  LocalizerStages& stages = Stages();
  for (int s = 0; s < CountStaves(); ++s) {
    CLocStave& stave = *staves_[s];
    const int d = stave.params.H();
    for (int i = 0; i < stave.StemCount(); ++i) {
      try {
        CLocStem& q = stave.GetStem(i);
        for (int j = i + 1; j < stave.StemCount(); ++j) {
          CLocStem& r = stave.GetStem(j);
          if (r.extent.right < q.extent.left - d) break;  // stems fall in x: the rest lie further left
          RECT common;
          if (IntersectRect(&common, q.extent, r.extent)) stages.DropNotesOverlapping(q, r, stave.params);
        }
      } catch (const CLocExc&) {
        // The scan of this stem ends.
      }
    }
  }
}

// The words the text reader found are painted out before heads are sought, except a word that lies
// wholly between a staff's top and bottom lines: no text is placed from there, and what reads as a
// word there is a note (a whole note read "o" at full confidence on a blurred verovio page).
void CPageLocalizer::MarkTextAreasOffStaves() {
  for (int i = 0; i < textAreaList.GetCount(); ++i) {
    const RECT& r = textAreaList.GetItem(i)->rect;
    // The word is judged at its middle x, where the staff's top line is worked out from the slope.
    // For a staff starting at (100, 300) with slope 0.01, x = 600 gives 305; with H() = 40 a word
    // strictly between rows 305 and 345 is left in the image.
    const int x = (r.left + r.right) / 2;
    bool inStaff = false;
    for (int s = 0; s < CountStaves() && !inStaff; ++s) {
      const CLocalizerBase& p = staves_[s]->params;
      try {
        int32_t start[2], end[2];
        p.GetStaffStart(start);
        p.GetStaffEnd(end);
        if (x < start[0] || x > end[0]) continue;
        const int top = static_cast<int>((x - start[0]) * p.slope) + start[1];
        inStaff = r.top > top && r.bottom < top + p.H();
      } catch (const CLocExc&) {
        // A staff without samples holds no word.
      }
    }
    if (!inStaff) occupancy.MarkRect(r);
  }
}

// Returns 0 without a staff list, the head count when no head was found, and otherwise the result
// of the last encoding, so a positive value is not a number of heads.
int CPageLocalizer::MarkAndFindHeads(PageJobRecord* job, RecognitionPage& page) {
  if (!page.staffList) return 0;
  LocalizerStages& stages = Stages();
  savedImage.Release(occupancy);  // a copy of an earlier run goes; the job keeps its own image
  occupancy.Init(job, *page.staffList, 3);
  // The copy is taken after Init, which binds the map to the job, and before the first symbol is
  // painted, so it holds the page as it was before the wiping. FindLineSymbols depends on that.
  savedImage = CopyPageImage(occupancy);
  // Set after Init, which clears it. Symbols are now painted straight through the staff lines, and
  // the lines are inked again in one go before encoding.
  occupancy.paintAll = 1;
  MarkStems(0);
  keyCancelList.MarkArea(occupancy);
  leftoverList.MarkArea(occupancy);
  MarkTextAreasOffStaves();
  stages.MarkBeams(occupancy);
  beamList.MarkArea(occupancy);
  clefList.MarkArea(occupancy);
  keySignatureList.MarkArea(occupancy);
  timeSignatureList.MarkArea(occupancy);
  barlineList.MarkArea(occupancy);
  restList.MarkArea(occupancy);
  for (int list = 0; list < kMarkLists; ++list)
    if (plCarriesMark(list)) {
      stages.MarkMarks(list, occupancy);
      if (list >= kMarkListsOwn) markLists.List(list - kMarkListsOwn).MarkArea(occupancy);
      else if (markLists.pedals[list]) markLists.pedals[list]->MarkArea(occupancy);
    }
  // Lines first, then encoding: the other way round the run-length page would show the staff lines
  // cut wherever a symbol was wiped.
  occupancy.RestoreStaffLines();
  occupancy.Reencode(page);
  const int heads = FindHeads();
  if (heads <= 0) return heads;
  DropOverlappingNotes();
  // The stems are painted again now that heads are known, and a second encoding lets the later
  // passes see only what remains.
  MarkStems(1);
  occupancy.RestoreStaffLines();
  return occupancy.Reencode(page);
}

void CPageLocalizer::RunRegionPass(PageJobRecord* job, RecognitionPage& page) {
  LocalizerStages& stages = Stages();
  stages.RunRegionDriver(job, page);
  // The lists are prepared once the region driver has finished, and before the stem claims are
  // checked.
  restList.Prepare();
  keySignatureList.Prepare();
  clefList.Prepare();
  stages.CheckStemClaims();
}

void CPageLocalizer::FindLineSymbols(PageJobRecord* job, RecognitionPage& page, const TrBufTable* buffers) {
  auto locate = [&] {
    Stages().LocateLines(job, page, buffers);
    if (page.staffList) lineLocalizer.Locate(job, page, *page.staffList, buffers);
  };
  if (!savedImage) {  // no untouched copy: the lines are sought on the page as it stands
    locate();
    return;
  }
  // The untouched copy takes the image's place for this scope, and the page is encoded from it so
  // that wiped symbols are visible to the line search. Nothing is encoded again here afterwards,
  // so the run-length page keeps showing the untouched image.
  ScopedSavedImageSwap untouched(*this);
  occupancy.Reencode(page);
  locate();
}

// A stave that cannot be found in the score is skipped with all its stems. Stems already flagged
// as written are passed over.
void CPageLocalizer::OutputStems(ScoreHeader* header, int row) {
  LocalizerStages& stages = Stages();
  for (int s = 0; s < CountStaves(); ++s) {
    if (!SeekPageStaff(header, row, s)) continue;
    CLocStave& stave = *staves_[s];
    for (int i = 0; i < stave.StemCount(); ++i) {
      try {
        CLocStem& stem = stave.GetStem(i);
        if (!stem.written) stages.OutputStem(stem, header, row, stave.params);
      } catch (const CLocExc&) {
        // The stem is not written.
      }
    }
  }
}

// Beams go out before the single stems, and chords are laid out again only when the stems are in.
// The result is that of the stages' lines unless it is 0, in which case the localizer's own line
// result counts.
int CPageLocalizer::OutputToScore(ScoreHeader* header, int row) {
  LocalizerStages& stages = Stages();
  stages.OutputBeams(header, row);
  beamList.OutputAll(header, row);
  clefList.OutputAll(header, row);
  keySignatureList.OutputAll(header, row);
  timeSignatureList.OutputAll(header, row);
  OutputStems(header, row);
  stages.RelayoutChords(header, row);
  restList.OutputAll(header, row);
  stages.OutputArpeggios(header, row);
  // The mark lists write their records into this store, so it has to be set before their OutputAll
  // is called.
  pedalDownList.SetStore(context_.store);
  pedalReleaseList.SetStore(context_.store);
  for (int list = 0; list < CMarkLists::kCount; ++list) markLists.List(list).SetStore(context_.store);
  pedalDownList.OutputAll(header, row);
  pedalReleaseList.OutputAll(header, row);
  // The pedal lists were written just above; for their numbers the loop writes only the stages'
  // marks, so no pedal goes out twice.
  for (int list = 0; list < kMarkLists; ++list)
    if (plCarriesMark(list)) {
      stages.OutputMarks(list, header, row);
      if (list >= kMarkListsOwn) markLists.List(list - kMarkListsOwn).OutputAll(header, row);
    }
  const int own = lineLocalizer.Output(header, row);
  const int staged = stages.OutputLines(header, row);
  return staged ? staged : own;
}

void LocAddClef(CPageLocalizer& loc, int stave, const ShortRect& r, int value) {
  loc.clefList.AddSignItem(stave, ToRect(r), value);
}

void LocAddKeySignature(CPageLocalizer& loc, int stave, int flats, int count, const ShortRect* parts) {
  loc.keySignatureList.AddKeySignatureItem(stave, flats, count, parts);
}

void LocAddGroupedSign(CPageLocalizer& loc, int startNew, int stave, const ShortRect& r, int value1, int value2) {
  loc.timeSignatureList.AddTimeSignaturePart(startNew, stave, ToRect(r), value1, value2);
}

void LocAddBarline(CPageLocalizer& loc, int stave, const ShortRect& r) {
  loc.barlineList.InsertSymbolItemSorted(stave, ToRect(r));
}

void LocAddKeyChangeArea(CPageLocalizer& loc, int value, const ShortRect& r) {
  loc.keyCancelList.AppendItem(value, ToRect(r));
}

// Passes through the duplicate test, so reporting nearly the same box twice leaves one item.
void LocAddLeftover(CPageLocalizer& loc, int value, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  loc.AddLeftoverUnique(value, RECT{left, top, right, bottom});
}

// Creates the stave when it does not exist yet. A stave number out of range gives 0 rather than an
// exception.
int LocSetUpStaveParams(CPageLocalizer& loc, int stave, const StaffRecord& staff, const PageGeometryValues& geometry,
                        int headWidth1, int headWidth2) {
  try {
    CLocalizerBase& params = loc.GetStave(stave)->params;
    params.stave = stave;
    const RecognitionOptions& options = loc.Context().options;
    std::copy(std::begin(options.articulationValues), std::end(options.articulationValues),
              std::begin(params.articulationPlayback));
    params.Setup(staff, geometry.width, geometry.height, headWidth1, headWidth2, options.heavyBeams);
    return 1;
  } catch (const CLocExc&) {
    return 0;
  }
}

int LocSetStaveLinks(CPageLocalizer& loc, ScoreHeader* header, int row) { return loc.SetStaveLinks(header, row); }

// The division drops the fraction: widths of 13 and 14 average to 13. Without staves, or with a
// sum of 0, the result is 0.
int LocAverageHeadWidth(CPageLocalizer& loc) {
  const int n = loc.CountStaves();
  if (n <= 0) return 0;
  int sum = 0;
  for (int s = 0; s < n; ++s) sum += loc.GetStave(s)->params.Wo();
  return sum <= 0 ? sum : sum / n;
}

int LocScanBar(CPageLocalizer& loc, const StaffContext* context, const TrBufTable* buffers, const BarRegions* regions,
               int stave) {
  return loc.Stages().ScanBar(loc, context, buffers, regions, stave, loc.leftoverList);
}

int LocFindStemCandidates(CPageLocalizer& loc, const RecognitionPage& page, int stave, const TrBufTable& buffers) {
  return loc.FindStemCandidates(page, stave, buffers);
}

// Stems are assigned across staves before the beams of each stem are sought, and the two beam
// builders come last because they work from the outcome.
void LocRunStemPasses(CPageLocalizer& loc, const RecognitionPage& page) {
  LocalizerStages& stages = loc.Stages();
  stages.RunStemPass(StemPass::kAssignAcrossStaves, page);
  loc.RunStaveStemPass(page);
  stages.RunStemPass(StemPass::kBuildBeams, page);
  loc.beamList.Build(page);
}

// Head candidates come first, since a stem's note count decides whether it survives. Splitting,
// unifying and merging then see only stems that carry notes.
void LocCleanUpStems(CPageLocalizer& loc, const RecognitionPage& page) {
  LocalizerStages& stages = loc.Stages();
  stages.RunStemPass(StemPass::kHeadCandidates, page);
  // Not in the design: heads inside a time signature go before the stems without notes do.
  // abcm2ps's lower 6/8 digit had read as a half note that made page 53's upbeat longer than half
  // a measure (played 0.031 -> 0.864, its blurred copy 0.024 -> 0.587; no page copy loses).
  loc.DropHeadsInTimeSignatures();
  loc.RemoveStemsWithoutNotes();
  stages.RunStemPass(StemPass::kSplitDoubleStems, page);
  stages.RunStemPass(StemPass::kUnifyStemSides, page);
  stages.RunStemPass(StemPass::kMergeOverlappingStems, page);
  // A page with a single stave has no border between staves to settle.
  if (loc.StaveCount() > 1) stages.RunStemPass(StemPass::kSettleStaveBorders, page);
  stages.RunStemPass(StemPass::kAgreeStemEnds, page);
  stages.RunStemPass(StemPass::kRemoveInvalidStems, page);
}

// The page is lent for the length of the call only and taken back afterwards, so the localizer
// does not hold on to it.
int LocOutputToScore(CPageLocalizer& loc, ScoreHeader* header, int row, const RecognitionPage* page) {
  loc.SetOutputPage(page);
  const int result = loc.OutputToScore(header, row);
  loc.SetOutputPage(nullptr);
  return result;
}

int LocFretboardStrings(const CPageLocalizer& loc) { return loc.Context().options.fretboardStrings - 1; }

void HandBarlinesToLocalizer(CPageLocalizer& loc, const RecognitionPage& page) {
  if (!page.staffList) return;
  const int u = page.unit;
  for (int i = 0; i < page.staffList->count; ++i) {
    const BarlineEntry* bars = page.barlines.bars ? page.barlines.bars->row(i) : nullptr;
    const BarlineEntry* gaps = page.barlines.gaps ? page.barlines.gaps->row(i) : nullptr;
    // Entries are read from index 1 on, in both the bars and the gaps.
    for (int k = 1; bars && k < BarlineArray::Count(bars); ++k) {
      const BarlineEntry& b = bars[k];
      loc.barlineList.InsertSymbolItemSorted(i, RECT{b.left, b.top, b.right, b.bottom});
      for (int j = 1; gaps && j < BarlineArray::Count(gaps); ++j) {
        const BarlineEntry& g = gaps[j];
        // Gap entries within two units of the bar's left edge are added with it: for a bar at 100
        // and a unit of 10 those from 80 to 120. Stopping at the first one beyond relies on the
        // entries being sorted by their left edge.
        if (g.left > b.left + 2 * u) break;
        if (g.left >= b.left - 2 * u) loc.barlineList.InsertSymbolItemSorted(i, RECT{g.left, g.top, g.right, g.bottom});
      }
    }
  }
}

// The shifts are rounded divisions: a quarter of h plus a thirty-second for w1, and a quarter plus
// a sixteenth for w2. For h = 40 this gives 10 + 1 = 11 and 10 + 3 = 13.
void InitialHeadWidths(int h, int* w1, int* w2) {
  *w1 = ((h + 2) >> 2) + ((h + 16) >> 5);
  *w2 = ((h + 2) >> 2) + ((h + 8) >> 4);
}

void SetUpLocalizerStaves(CPageLocalizer& loc, const RecognitionPage& page) {
  if (!page.staffList) return;
  for (int j = 0; j < page.staffList->count && j < kLocStaves; ++j) {
    const StaffRecord& staff = page.staffList->staves[j];
    const int k = std::min(staff.samples(), kMaxSamples);
    // The staff height is taken at the middle sample, from the first line to the fifth. A staff
    // without samples has height 0, and both head widths then come out as 0.
    const int h = k > 0 ? staff.sample(k / 2)[5] - staff.sample(k / 2)[1] : 0;
    int w1, w2;
    InitialHeadWidths(h, &w1, &w2);
    LocSetUpStaveParams(loc, j, staff, page.geometry, w1, w2);
  }
}
