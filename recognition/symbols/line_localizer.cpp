/*
 * Scans the band around each stave row by row for long black runs, turns them into curve, hairpin,
 * tuplet and volta candidates, and writes those into the score. Locate copies one stave's
 * parameters at a time into the localizer itself, so the scan and its detectors read them as plain
 * members. Each run goes through ClassifySeed, which picks the detectors to try. Work that
 * compares candidates across staves waits until all bands are scanned. Output then runs from the
 * candidate lists, looking up each candidate's stave again through StaveParams.
 */
#include "recognition/symbols/line_localizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "recognition/page/recognition_page.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "score/model/block_cursor.h"

namespace {

double llDistance(int x0, int y0, int x1, int y1) { return std::hypot(double(x1 - x0), double(y1 - y0)); }

// The bounds are inclusive on every side, so rectangles that share just an edge or a corner meet.
bool llMeets(const RECT& a, const RECT& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

}  // namespace

LineOutputEngine& CLineLocalizer::OutputEngine() const { return owner ? owner->Context().LineOutput() : ownerless; }

// Interpolates from the second end point, and extrapolates when x lies outside the segment. For
// ends (0,10) and (100,30), x = 50 gives 30 - 10 = 20. A vertical segment has no slope to divide
// by and answers y1.
int LineSegment::YAt(int x) const {
  if (x0 == x1) return y1;
  return y1 + static_cast<int>(double(y0 - y1) / double(x0 - x1) * double(x - x1));
}

// The member initializers run before the assignment, so a copy starts with a score link of 0.
CLineCandidate::CLineCandidate(const CLineCandidate& other) { *this = other; }

CLineCandidate& CLineCandidate::operator=(const CLineCandidate& other) {
  if (this == &other) return *this;
  const int32_t link = scoreLink;
  box = other.box;
  stave = other.stave;
  kind = other.kind;
  first = other.first;
  second = other.second;
  std::copy(std::begin(other.ends), std::end(other.ends), std::begin(ends));
  extent = other.extent;
  cup = other.cup;
  scoreLink = link;
  return *this;
}

CLineLocalizer::CLineLocalizer(CPageLocalizer* owner) : owner(owner) {}

CLineLocalizer::~CLineLocalizer() { Clear(); }

// Locate does not empty the candidate lists itself, so a localizer used for another page has to be
// cleared first.
void CLineLocalizer::Clear() {
  currentStave = -1;  // the parameters of a stave are read from the page localizer again
  // The page, its staff list and the work buffers go with the page: nothing points into them.
  page = nullptr;
  staffList = nullptr;
  workBuffers = nullptr;
  curves.clear();
  tuplets.clear();
  voltas.clear();
}

// Needs at least one staff sample, which StaveParams checks. With a left edge of 100 and a slope
// of 0.02, the line at x = 600 lies 10 rows below the first sample.
int CLineLocalizer::TopLineAt(const CLocalizerBase& p, int x) {
  return static_cast<int>(double(x - p.staff.leftX) * p.slope) + p.staff.sample(0)[1];
}

// Without an owner the localizer's own parameters are returned whatever their state. With one, a
// stave that is not set up or has no samples throws, so callers looping over staves must catch.
const CLocalizerBase& CLineLocalizer::StaveParams(int s) const {
  if ((s == currentStave && setUp && staff.samples() >= 1) || !owner) return *this;
  const CLocalizerBase& p = owner->GetStave(s)->params;
  if (!p.setUp || p.staff.samples() < 1) throw CLocExc_BadStaveParams();
  return p;
}

bool CLineLocalizer::Black(int x, int y) const {
  if (x < 0 || y < 0 || x >= page->geometry.width || y >= page->geometry.height) return false;
  int end = 0;
  // A run colour of 0 is black. Pixels off the page were answered as white above, which keeps the
  // run lookup inside the page.
  return NextRowRun(*page, x, end, y) == 0;
}

int CLineLocalizer::RowRun(int& x, int& end, int y) const { return NextRowRun(*page, x, end, y); }
int CLineLocalizer::ColumnRun(int& y, int& end, int x) const { return NextColumnRun(*page, y, end, x); }

// Entry i stands for row y0 + i even when the rectangle is clipped: rows off the page keep their
// 0. With y0 = -3 the profile is written from out[3] on.
void CLineLocalizer::RowCounts(int x0, int y0, int x1, int y1, std::vector<int16_t>& out) const {
  out.assign(size_t(std::max(0, y1 - y0)), 0);
  const ShortRect r = ClampedToPage(*page, x0, y0, x1, y1);
  if (r.bottom <= r.top || r.right <= r.left) return;
  int mn = 0, mx = 0, mean = 0;
  RowProfile(*page, r, mn, mx, mean, out.data() + (r.top - y0), page->rowRuns.words);
}

// The same rule by columns: entry i stands for column x0 + i.
void CLineLocalizer::ColumnCounts(int x0, int y0, int x1, int y1, std::vector<int16_t>& out) const {
  out.assign(size_t(std::max(0, x1 - x0)), 0);
  const ShortRect r = ClampedToPage(*page, x0, y0, x1, y1);
  if (r.bottom <= r.top || r.right <= r.left) return;
  int mn = 0, mx = 0, mean = 0;
  ColumnProfile(*page, r, mn, mx, mean, out.data() + (r.left - x0), page->columnRuns.words);
}

void CLineLocalizer::Locate(PageJobRecord* /*job*/, const RecognitionPage& p, StaffList& list,
                            const TrBufTable* buffers) {
  page = &p;
  workBuffers = buffers;
  staffList = &list;
  staveCount = std::clamp(list.count, 0, kMaxStaves);
  if (owner) options = owner->Context().options.flags;
  currentStave = 0;
  for (int s = 0; s < staveCount; ++s) {
    try {
      // With -1 here StaveParams cannot answer with the previous stave's values still held in this
      // object. If it throws, the index stays -1 and no stale stave counts as current.
      currentStave = -1;  // the parameters are read from the page localizer
      const CLocalizerBase& params = StaveParams(s);
      // Only the base part is assigned, so the candidate lists and the page pointers survive the
      // change of stave.
      static_cast<CLocalizerBase&>(*this) = params;
      currentStave = s;
      staffRecord = &list.staves[s];
      int top = 0, bottom = 0;
      StaveBand(s, &top, &bottom);
      ScanBand(top, bottom);
    } catch (const CLocExc&) {
      // The stave is skipped.
    }
  }
  PairCurves();
  if (options & recognition_flag::kTriplets) {
    CompleteTuplets();
    if (owner) FindBeamedTriplets(owner->beamList);
  }
}

// Uses the localizer's own parameters for s, so they must be loaded first. Between two staves the
// border lies halfway, measured at this stave's left edge: a bottom line at 300 above a top line
// at 400 gives 350. An outer stave reaches two heights up or three heights down, cut at the page.
void CLineLocalizer::StaveBand(int s, int* top, int* bottom) const {
  const int L = staff.leftX, T = staff.sample(0)[1], H = this->H();
  const int pageH = page ? int(page->geometry.height) : int(pageHeight);
  auto neighbour = [this](int n) -> const CLocalizerBase* {
    if (n < 0 || n >= staveCount) return nullptr;
    try {
      return &StaveParams(n);
    } catch (const CLocExc&) {
      // A neighbour without usable parameters counts as absent, so the outer limit applies on that
      // side.
      return nullptr;
    }
  };
  if (const CLocalizerBase* prev = neighbour(s - 1))
    *top = (static_cast<int>(double(L - prev->staff.leftX) * prev->slope) + prev->staff.sample(0)[1] + prev->H() +
            T) / 2;
  else
    *top = std::max(0, T - 2 * H);
  if (const CLocalizerBase* next = neighbour(s + 1))
    *bottom = (static_cast<int>(double(L - next->staff.leftX) * next->slope) + next->staff.sample(0)[1] + T + H) / 2;
  else
    *bottom = std::min(pageH, T + 3 * H);
}

void CLineLocalizer::ScanBand(int top, int bottom) {
  const int L = staff.leftX, R = staff.rightX, hw = HeadWidth();
  if (bottom <= top || R <= L) return;
  RowCounts(L, top, R, bottom, rowCounts);
  const std::vector<int16_t> counts = rowCounts;  // the detectors reuse the buffer
  auto scanRow = [&](int i, int downward) {
    // A row whose black pixels add up to no more than a head width cannot hold a run longer than
    // that, so its runs are not walked.
    if (counts[size_t(i)] <= hw) return;
    const int y = top + i;
    int x = L;
    while (x < R) {
      int a = x, e = 0;
      const int white = RowRun(a, e, y);
      if (!white && e - a > hw) {
        if (downward) minimumExtension = hw / 2;
        ClassifySeed(RECT{a, y, e, y}, downward);
      }
      // A run that does not advance ends the row, otherwise the loop would never finish.
      if (e <= x) break;
      x = e;
    }
  };
  // Two passes: going down, a mark is met at its upper edge; going up, at its lower edge. The
  // second pass leaves out row 0 and works with the minimumExtension the first one set.
  for (int i = 0; i < bottom - top; ++i) scanRow(i, 1);
  for (int i = bottom - top - 1; i >= 1; --i) scanRow(i, 0);
}

void CLineLocalizer::ClassifySeed(RECT seed, int downward) {
  const int y = seed.top;
  const int xm = (seed.left + seed.right) / 2;
  // Entry 0 carries the column in; entries 1 to 5 come back as the heights of the staff lines
  // there.
  int32_t lines[6] = {xm};
  GetStaffLinesAt(lines, *staffRecord);
  // Half the allowed distance from a staff line's centre: a barThreshold of 20 gives (4 + 2) / 2 =
  // 3 rows.
  const int tol = ((*staffRecord).barThreshold / 5 + 2) / 2;
  for (int k = 1; k <= 5; ++k)
    if (std::abs(lines[k] - y) <= tol) return;
  // A seed touching the box of a curve or hairpin already kept is dropped, so the further rows of
  // one mark do not start it again.
  for (const auto& c : curves)
    if (c->box.top <= y && y <= c->box.bottom && seed.left <= c->box.right && seed.right >= c->box.left) return;
  if (downward) {
    if (options & recognition_flag::kEndings) {
      ++voltaTries;
      FindVolta(seed);
    }
    if ((options & recognition_flag::kTriplets) && (y < TopLine(xm) || y > BottomLine(xm))) {
      ++tupletTries;
      FindTupletBracket(seed);
    }
  }
  ++hairpinTries;
  // Reached even when a volta or tuplet bracket was found. The curve search comes last and runs
  // only when both hairpin searches fail.
  if (!FindCrescendo(&seed) && !FindDecrescendo(&seed)) FindCurve(&seed, downward);
}

void CLineLocalizer::PairCurves() {
  for (size_t i = 0; i < curves.size();) {
    const CLineCandidate& a = *curves[i];
    if (a.IsHairpin()) {
      ++i;
      continue;
    }
    bool abovePage = false;
    // A cup of the first stave that ends above its top line is removed, together with later arches
    // lying within its span.
    if (a.stave == 0 && a.cup) {
      try {
        abovePage = a.box.bottom < TopLineAt(StaveParams(0), a.box.left);
      } catch (const CLocExc&) {
      }
    }
    if (abovePage) {
      for (size_t j = i + 1; j < curves.size();) {
        const CLineCandidate& b = *curves[j];
        if (!b.IsHairpin() && !b.cup && b.box.bottom < a.box.bottom && a.ends[0] < b.box.left && b.box.right < a.ends[2])
          curves.erase(curves.begin() + std::ptrdiff_t(j));
        else
          ++j;
      }
      curves.erase(curves.begin() + std::ptrdiff_t(i));
      continue;
    }
    bool paired = false;
    for (size_t j = i + 1; j < curves.size(); ++j) {
      const CLineCandidate& b = *curves[j];
      if (b.IsHairpin() || b.cup == a.cup) continue;
      // A cup and an arch whose left ends or right ends are under 10 pixels apart remove each
      // other. Offsets of 6 and 7 give about 9.2 and remove both; 6 and 8 give exactly 10 and keep
      // them.
      if (llDistance(a.ends[0], a.ends[1], b.ends[0], b.ends[1]) < 10.0 ||
          llDistance(a.ends[2], a.ends[3], b.ends[2], b.ends[3]) < 10.0) {
        // The later index goes first so that i still names the right entry. Both curves are
        // destroyed here, so the loop must be left at once.
        curves.erase(curves.begin() + std::ptrdiff_t(j));
        curves.erase(curves.begin() + std::ptrdiff_t(i));
        paired = true;
        break;
      }
    }
    if (!paired) ++i;
  }
}

bool CLineLocalizer::MeetsTuplet(const RECT& r) const {
  for (const auto& t : tuplets) {
    if (!t->Complete()) continue;
    const RECT grown{t->box.left - 10, t->box.top - 10, t->box.right + 10, t->box.bottom + 10};
    if (llMeets(grown, r)) return true;
  }
  return false;
}

// Overlap is not enough: one volta box must contain the whole rectangle.
bool CLineLocalizer::MeetsVolta(const RECT& r) const {
  for (const auto& v : voltas)
    if (v->box.left <= r.left && v->box.top <= r.top && v->box.right >= r.right && v->box.bottom >= r.bottom) return true;
  return false;
}

int CLineLocalizer::Output(ScoreHeader* header, int row) {
  LineOutputEngine& engine = OutputEngine();
  int result = 0;
  ScopedInsertMode mode(engine);
  const size_t n = curves.size();
  // The second bound guards against a list that shrinks while its curves are written.
  for (size_t i = 0; i < n && i < curves.size(); ++i) {
    CLineCandidate& c = *curves[i];
    try {
      // A curve or hairpin within 10 pixels of a complete tuplet is not written.
      if (MeetsTuplet(c.extent)) continue;
      if (c.IsCurve()) {
        OutputCurve(c, header, row, 0);
        continue;
      }
      if (!c.IsHairpin()) continue;
      if (!SeekPageStaff(header, row, c.stave)) continue;
      const CLocalizerBase& p = StaveParams(c.stave);
      const int middle = (p.staff.sample(0)[1] + p.staff.lastSample()[1]) / 2 + p.H() / 2;
      RECT r = c.box;
      // A hairpin below the staff's middle is handed over with top and bottom exchanged, since the
      // engine reads their order as a flag.
      if ((r.top + r.bottom) / 2 > middle) std::swap(r.top, r.bottom);
      engine.InsertSymbolInRect(header, c.kind, r);
    } catch (const CLocExc&) {
      c.scoreLink = 0;
    }
  }
  OutputCurvesAgain(header, row);
  JoinTiedNotes(header, row);
  for (const auto& t : tuplets) {
    try {
      if (!t->Complete() || !SeekPageStaff(header, row, t->stave)) continue;
      const CLocalizerBase& p = StaveParams(t->stave);
      RECT r = t->box;
      if (t->direction <= 0) r.bottom += p.H() / 2;
      else r = RECT{t->box.left, t->box.bottom, t->box.right, t->box.top - p.H() / 2};
      engine.InsertTupletInRect(header, line_kind::kTriplet, r);
    } catch (const CLocExc&) {
      // The tuplet is not written.
    }
  }
  // The voltas are written under the caller's palette mode; the guard's destructor then does
  // nothing more.
  mode.Restore();
  for (const auto& v : voltas) {
    try {
      if (v->startHook) result = v->OutputStart(header, row, *this);
      if (v->endHook) result = v->OutputEnd(header, row, *this);
    } catch (const CLocExc&) {
      // The ending is not written.
    }
  }
  // A negative volta result is cut to its low byte, so -1 comes back as 255.
  return result & 0xFF;
}
