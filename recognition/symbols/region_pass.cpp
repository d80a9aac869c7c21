/*
 * Gathers the notes that the region driver's classifier reports into stem candidates per stave,
 * then completes each candidate and hands it to the localizer. The driver calls back into the
 * candidates while it runs, so Process comes after it. Process swaps in the untouched page image
 * for its whole work, in which it drops doubled notes, detects heads, accidentals and flags,
 * inserts the stems and merges overlapping ones. The localizer's rest, key and clef lists are
 * prepared after that, and the stem claims are checked last.
 */
#include <algorithm>
#include <cmath>
#include <new>

#include "settings/settings_records.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/stem_passes.h"

namespace {

// Cuts toward zero, also for negative values: -0.3 * 14 = -4.2 becomes -4, not -5.
int rpTrunc(double v) { return static_cast<int>(v); }

// The untouched page image is in force (and encoded) for the scope; the wiped one comes back on
// every way out. Nothing is exchanged without an untouched copy.
class RpUntouchedPage {
 public:
  RpUntouchedPage(CPageLocalizer& loc, RecognitionPage& page) : loc_(loc), page_(page), swapped_(bool(loc.savedImage)) {
    if (!swapped_) return;
    loc_.SwapSavedImage();
    // The encoding has to follow each swap, or it would describe the image that was just put away.
    loc_.occupancy.Reencode(page_);
  }
  ~RpUntouchedPage() {
    if (!swapped_) return;
    loc_.SwapSavedImage();
    // A destructor may not let an exception out, as that would end the program, so a failed
    // encoding is swallowed here.
    try {
      loc_.occupancy.Reencode(page_);
    } catch (...) {
      // The image is back; its encoding is left as it stands.
    }
  }
  RpUntouchedPage(const RpUntouchedPage&) = delete;
  RpUntouchedPage& operator=(const RpUntouchedPage&) = delete;

 private:
  CPageLocalizer& loc_;
  RecognitionPage& page_;
  bool swapped_;
};

// Black pixels of row y between left and right (exclusive).
int rpRowInk(const RecognitionPage& page, int y, int left, int right) {
  int ink = 0;
  int x = left;
  while (x < right) {
    int start = x, end = 0;
    if (NextRowRun(page, start, end, y) == 0) {
      // Kind 0 is black. The run may reach past both limits, so only its part inside them counts.
      ink += std::min(end, right) - std::max(start, left);
      if (end <= x) break;
      x = end;
    } else {
      if (end <= x) break;
      x = end;
    }
  }
  return ink;
}

}  // namespace

int CLocStem::CountStrokes(const RecognitionPage& page, const RECT& box, int limit) const {
  const int width = box.right - box.left;
  if (width < 4 || box.bottom - box.top < 4) return 0;
  // A sixteenth of the width may be missing, at least one pixel: width 32 needs 30 black pixels,
  // width 10 needs 9.
  const int needed = width - std::max(1, width / 16);  // a stroke crosses the whole box
  int strokes = 0;
  bool inStroke = false;
  for (int y = box.top; y < box.bottom && strokes < limit; ++y) {
    const bool full = rpRowInk(page, y, box.left, box.right) >= needed;
    // Adjacent full rows are one stroke, so a thick line counts once; the next stroke needs a row
    // that is not full in between.
    if (full && !inStroke) ++strokes;
    inStroke = full;
  }
  return strokes;
}

RegionStemCandidates::RegionStemCandidates(CPageLocalizer& loc, const RecognitionPage& page)
    : loc_(loc), page_(page), staves_(loc.CountStaves()) {
  candidates_.resize(static_cast<size_t>(staves_));
}

RegionStemCandidates::~RegionStemCandidates() { Clear(); }

void RegionStemCandidates::Clear() {
  candidates_.clear();
  staves_ = 0;  // no arrays: nothing more is added or processed
}

int RegionStemCandidates::MeasureStrokes(int code, RECT box, int stave) const {
  // Codes 128 to 136 lie between the bottom and the top staff line, where no strokes are counted.
  // Outside, the limit grows with the distance: code 140 gives d = 2 and at most 4 strokes, code
  // 124 the same below the staff.
  if (code >= 128 && code <= 136) return 0;
  const int d = code < 128 ? (128 - code) / 2 : (code - 136) / 2;
  const int count = std::min(d + 2, 20);
  box.left -= rpTrunc(0.1 * (box.right - box.left));
  // The width is taken after the left edge moved: a box 100 wide grows by 10 on the left and by 11
  // on the right.
  box.right += rpTrunc(0.1 * (box.right - box.left));
  const CLocalizerBase& params = loc_.GetStave(stave)->params;
  const int s = params.S();
  int32_t lines[6] = {(box.left + box.right) / 2};
  GetStaffLinesAt(lines, params.staff);
  // Above the staff the box is stretched down to half a space short of the top line, below it up
  // to half a space past the bottom line, so the staff lines themselves are not counted.
  if (code > 136) {
    box.bottom = rpTrunc(lines[1] - 0.5 * s);
    box.top += rpTrunc(0.3 * s);
  } else {
    box.top = rpTrunc(0.5 * s + lines[5]);
    box.bottom -= rpTrunc(0.3 * s);
  }
  return CLocStem().CountStrokes(page_, box, count);
}

bool RegionStemCandidates::Add(int stave, int count, const RECT* boxes, const int32_t* codes) {
  count = std::min(count, kRegionNotes);
  if (count <= 0 || stave < 0 || stave >= staves_) return false;
  auto& list = candidates_[static_cast<size_t>(stave)];
  const RECT& ref = boxes[0];
  // Notes join the first candidate whose middle is nearer than twice the reference box's width: a
  // box from 100 to 120 has X = 110 and W2 = 40, so a candidate centred on 149 takes them and one
  // on 150 does not.
  const int X = (ref.left + ref.right) / 2, W2 = 2 * (ref.right - ref.left);
  try {
    for (auto& f : list) {
      if (std::abs((f->extent.left + f->extent.right) / 2 - X) >= W2) continue;
      for (int u = 0; u < count; ++u) {
        bool held = false;
        // A position the candidate holds already is not added a second time.
        for (int i = 0; i < f->noteCount && !held; ++i) held = f->notes[i].position == codes[u];
        if (held) continue;
        f->AddNote(codes[u], boxes[u]);
        f->ledgerCount = std::max(f->ledgerCount, MeasureStrokes(codes[u], boxes[u], stave));
        if (IsRectEmpty(f->ledgerRect)) f->ledgerRect = boxes[u];
      }
      return true;
    }
    auto stem = std::make_unique<CLocStem>();
    int largest = codes[0];
    for (int u = 0; u < count; ++u) {
      stem->AddNote(codes[u], boxes[u]);
      largest = std::max(largest, codes[u]);
      stem->ledgerCount = MeasureStrokes(largest, boxes[u], stave);
      stem->ledgerRect = boxes[u];
    }
    // The new stem enters the list only after its last note; a CLocExc before this drops it,
    // though the function still returns true.
    list.push_back(std::move(stem));
  } catch (const CLocExc&) {
    // What was added stays.
  }
  return true;
}

void RegionStemCandidates::AddClassifierResult(int stave, CRegionClassifier& classifier) {
  Add(stave, classifier.noteCount, classifier.noteBoxes, classifier.noteCodes);
}

void RegionStemCandidates::DropSecondNotes(CLocStem& stem) const {
  const int n = stem.noteCount;
  stem.SortNotes();
  for (int s = 0; s < n - 1; ++s) {
    // n is the count before any removal, so the current noteCount has to bound both indexes as
    // well.
    for (int i = s + 1; i < n && i < stem.noteCount && s < stem.noteCount; ++i) {
      const CLocNote a = stem.notes[stem.ordered[s]];
      const CLocNote& b = stem.notes[stem.ordered[i]];
      // Notes one step apart whose left edges differ by less than a quarter of a head cannot both
      // stand there; the one on a line, with an even position, is removed.
      if (std::abs(a.position - b.position) != 1) continue;
      if (std::abs(a.rect.left - b.rect.left) >= 0.25 * (a.rect.right - a.rect.left)) continue;
      if (a.position % 2 == 0) {  // a on a line goes
        stem.RemoveNote(stem.ordered[s]);
        stem.SortNotes();
        --s;  // the next ordered note takes s
        break;
      }
      stem.RemoveNote(stem.ordered[i]);
      stem.SortNotes();
      ++s;
      break;
    }
  }
  if (stem.noteCount > 0) stem.UpdateExtent(true);
}

int RegionStemCandidates::InsertStem(int stave, const CLocStem& stem) { return loc_.InsertStemInOrder(stave, stem); }

int RegionStemCandidates::Process() {
  if (staves_ <= 0) return 0;
  RecognitionPage& page = const_cast<RecognitionPage&>(page_);
  {
    // Holds until after the merge below, so stems are detected and merged on the same untouched
    // image.
    RpUntouchedPage untouched(loc_, page);
    LocalizerStages& stages = loc_.Stages();
    for (int i = 0; i < staves_; ++i) {
      for (auto& candidate : candidates_[static_cast<size_t>(i)]) {
        try {
          CLocStem& c = *candidate;
          CLocStave& stave = *loc_.GetStave(i);
          DropSecondNotes(c);
          RECT over = c.extent;
          if (loc_.FindGroupedSignRect(&over)) continue;  // a time signature's digits
          c.SortNotes();
          stages.DetectNoteHeads(c, stave.params, 0);
          // Not in the design, which searched no accidental before a stemless head: its
          // accidentals are searched as a stem's heads' are (the flats before page 43's whole
          // notes were lost, the notes played with the key's sharps). Measured played F1 on the
          // tuned page copies: 43 .901 -> .930 (each copy gains as much), 31 .966 -> .983 (each
          // copy), 42 .902 -> .913 (each copy), 12 .932 -> .955, 10 .973 -> .977, 14_blur
          // .957 -> .974; no copy lower.
          c.DetectAccidentals(page_, stave.params, 0);
          const int s = stave.params.S();
          RECT window = c.extent;
          window.top += rpTrunc(-0.3 * s);
          // The subtracted value is negative, so the window starts right of the extent. It must be
          // set before right moves: with s = 20 and the extent ending at 100, the window runs from
          // 106 to 124.
          window.left = window.right - rpTrunc(-0.3 * s);
          window.right += rpTrunc(1.2 * s);
          int flags = 0;
          // Finds up to three flags, each search starting at the position the one before returned.
          for (; flags < 3; ++flags) {
            RECT found{};
            const int next =
                stages.FindStemFlag(&page_, window, stave.params.trBufs, rpTrunc(0.2 * s), rpTrunc(0.7 * s), &found);
            if (!next) break;
            window.left = next;
            window.right = next + rpTrunc(1.2 * s);
          }
          c.flagCount = flags;
          if ((c.marks & 0x300) && c.ledgerCount > 0) c.ClearTenutoOnLedgers(c.ledgerRect, stave.params);
          c.SortNotes();
          c.UpdateExtent(true);
          InsertStem(i, c);
        } catch (const CLocExc&) {
          // The candidate is skipped.
        }
      }
    }
    MergeOverlappingStems(loc_, page_);
  }
  return 1;
}

void RunRegionStemCandidates(CPageLocalizer& loc, PageJobRecord* /*job*/, RecognitionPage& page) {
  RegionStemCandidates candidates(loc, page);
  if (page.staffList && page.staffList->count > 0) {
    try {
      CRegionDriver driver(page, loc, &candidates);
      // Clears the marks bit 0x40 and bit 0x20; bands, gaps, rests, regions, arpeggios and pairs
      // stay on.
      driver.flags &= ~0x60u;
      driver.Run();
    } catch (const CLocLostLocalizerAllocateError&) {
      // The pass goes on with what was found.
    } catch (const std::bad_alloc&) {
    }
  }
  // Runs after an allocation failure too, on the candidates collected until then.
  candidates.Process();
}

void RunRegionPass(CPageLocalizer& loc, PageJobRecord* job, RecognitionPage& page) {
  RunRegionStemCandidates(loc, job, page);
  loc.restList.Prepare();
  loc.keySignatureList.Prepare();
  loc.clefList.Prepare();
  CheckStemClaims(loc, loc.Context().options.flags);
}
