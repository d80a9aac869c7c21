// The beam list's clean-up passes after the build: attach stems that touch a beam, join pieces,
// trim beams to their stems, drop short or single-stem beams and absorb duplicates, even out the
// beam thickness across the page, hand the beams to the stems and keep the links they confirm.
#include <algorithm>
#include <cstdlib>

#include "recognition/page/recognition_page.h"
#include "recognition/page/run_length_page.h"
#include "recognition/symbols/beam_list.h"
#include "recognition/symbols/beam_tracing.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/stem_links.h"

namespace {

// At least 5/8 of the rectangle (inclusive corners) is ink; narrower or lower than 3 pixels passes.
bool bpBandFilled(const RecognitionPage& page, const RECT& r) {
  const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
  // Narrow bands pass without counting, so a gap of one or two columns can't reject a stem.
  if (w < 3 || h < 3) return true;
  int black = 0;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) black += IsInk(page, x, y) ? 1 : 0;
  // The +4 rounds to the nearest count: a 3 by 4 band needs (60 + 4) / 8 = 8 black pixels of 12.
  return black >= (w * h * 5 + 4) / 8;
}

}  // namespace

// Works from coarse to fine: x ranges within c, then ink across a sideways gap, then the stem's
// height against the beam band to choose the end, and last the end rule for stems off the band.
// `*end` is written on success alone.
bool CBeamList::StemMeetsBeam(const RecognitionPage& page, const CBeamRecord& record, const RECT& stem, int c,
                              const CLocalizerBase& params, int* end) const {
  const CBeamLink& b = record.beam;
  const int L = stem.left, T = stem.top, R = stem.right, B = stem.bottom, S = params.H();
  if (L > b.x1 + c || R < b.x0 - c) return false;
  // d is the beam's top at the stem's centre column, so the band there runs from d to d + th. A
  // sideways gap of up to f pixels, at least 4, skips the ink test.
  const int f = std::max(4, (S + 10) / 20), d = record.YAt((L + R + 1) / 2), th = b.thickness;
  // A stem standing off the beam's end: the gap must be mostly ink.
  RECT gap{};
  bool check = false;
  if (L > b.x1 + f) {
    gap = RECT{b.x1 + 1, std::min(b.y1, d), L - 1, std::max(b.y1, d) + th};
    check = true;
  } else if (R < b.x0 - f) {
    gap = RECT{R + 1, std::min(b.y0, d), b.x0 - 1, std::max(b.y0, d) + th};
    check = true;
  }
  if (check) {
    if (gap.top > gap.bottom) std::swap(gap.top, gap.bottom);
    params.ClipRectToPage(&gap);
    if (!bpBandFilled(page, gap)) return false;
  }
  // A stem shorter than one H gets double slack on the side towards its other end. With d = 100
  // and th = 6 the top may lie in 97..109, or 97..112 for a short stem. End 0 is tried first, so
  // it wins when both ends fit.
  const int h = (th + 1) / 2, hp = B - T < S ? 2 * h : h;
  int e = -1;
  if (d - h <= T && T <= d + th + hp) {
    e = 0;
  } else if (d - hp <= B && B <= d + th + h) {
    e = 1;
  } else if (T < d && T < d + th && B > d && B > d + th) {
    // The stem crosses the whole band, and its longer part decides. With d = 100, th = 6, T = 40
    // and B = 130, 63 above against 27 below gives end 1, the beam at the bottom.
    e = d + th / 2 - T >= B - th / 2 - d ? 1 : 0;
  } else {
    if (T > d + S || B < d - S) return false;
    // The stem end and the beam line must be joined by ink in the stem's columns.
    const int from = d < T ? d : B, to = d < T ? T : d;
    e = d < T ? 0 : 1;
    int white = 0;
    for (int y = from; y < to; ++y) {
      bool ink = false;
      for (int x = L; x < R && !ink; ++x) ink = IsInk(page, x, y);
      white += ink ? 0 : 1;
    }
    // Over a distance of 20 rows with hp = 3, up to 7 rows without ink are accepted.
    if (white > std::max(hp, (to - from + 2) / 3)) return false;
  }
  // A stem off the beam band takes the end the record's links agree on.
  const bool meets = L <= b.x1 && R >= b.x0 && T <= d + th && B >= d;
  if (!meets && record.linkCount > 0) {
    int ones = 0;
    for (int i = 0; i < record.linkCount; ++i) ones += record.links[i].end == 1 ? 1 : 0;
    // Links that all name one end force that end on the newcomer; a record with mixed ends accepts
    // either. With no links yet, the branch below takes end 1 alone.
    if (ones == 0 && e != 0) return false;
    if (ones == record.linkCount && e != 1) return false;
  } else if (!meets && e != 1) {
    return false;
  }
  *end = e;
  return true;
}

void CBeamList::AttachStems(const RecognitionPage& page) {
  // Taken before any stem is attached, because DropAndAbsorb asks more length of beams that began
  // with fewer than two links.
  for (CBeamRecord& r : records_) r.firstLinkCount = r.linkCount;
  for (int s = 0; s < owner_->CountStaves(); ++s) {
    CLocStave& stave = *owner_->GetStave(s);
    const int c = stave.params.H() / 4;
    for (int j = 0; j < stave.StemCount(); ++j) {
      const RECT stem = stave.GetStem(j).stem;
      for (CBeamRecord& record : records_) {
        // Stopping here relies on the records being sorted by x0: the later ones start even
        // further right.
        if (record.beam.x0 - c > stem.right) break;
        if (record.HoldsStem(s, j)) continue;
        int end = 0;
        // An added link counts at once in the end rule for the stems that follow.
        if (StemMeetsBeam(page, record, stem, c, stave.params, &end)) record.AddLink(s, j, end);
      }
    }
  }
}

// Record j counts as a piece of i when its x range lies within i's, both its ends lie near i's
// line, and a stem of i stands at or near its span. The link count is tested first because
// links[0] is read below.
bool CBeamList::BeamInside(int i, int j) {
  const CBeamRecord &ri = Record(i), &rj = Record(j);
  const CBeamLink &a = ri.beam, &b = rj.beam;
  if (a.x0 > b.x0 || b.x1 > a.x1 || rj.linkCount < 1) return false;
  const int h = std::abs(a.thickness) + std::abs(b.thickness);
  const int aTop = std::min(a.y0, a.y1) - h, aBottom = std::max(a.y0, a.y1) + std::abs(a.thickness) + h;
  const int bTop = std::min(b.y0, b.y1) - h, bBottom = std::max(b.y0, b.y1) + std::abs(b.thickness) + h;
  if (aTop > bBottom || bTop > aBottom) return false;
  const POINT origin{a.x0, a.y0};
  if (VerticalDistance(POINT{b.x0, b.y0}, origin, a.slope) > h || VerticalDistance(POINT{b.x1, b.y1}, origin, a.slope) > h)
    return false;
  const int r = (owner_->GetStave(rj.links[0].stave)->params.H() + 2) / 4;
  for (int k = 0; k < ri.linkCount; ++k) {
    const CLocStem* s = owner_->GetStem(ri.links[k].stave, ri.links[k].stem);
    if (s->stem.left < b.x1 + r && s->stem.right > b.x0 - r) return true;
  }
  return false;
}

void CBeamList::JoinBeams(const RecognitionPage& page) {
  for (int i = 0; i < Count(); ++i) {
    try {
      for (int j = i + 1; j < Count();) {
        CBeamRecord& ri = records_[static_cast<size_t>(i)];
        const int t = (3 * ri.beam.thickness + 1) / 2;
        if (Record(j).beam.x0 >= ri.beam.x1 + t) break;
        // The join is tried on a copy, so a failed attempt leaves the record's beam as it was.
        CBeamLink widened = ri.beam;
        const bool fits = widened.TryJoin(Record(j).beam, t, page) != 0;
        if (!fits && !BeamInside(i, j)) {
          ++j;
          continue;
        }
        if (fits) ri.beam = widened;
        // When j was merely inside i, the links move over but i's geometry stays unchanged.
        ri.MergeLinks(Record(j));
        records_.erase(records_.begin() + j);
        j = i + 1;  // the grown beam meets its followers again
      }
    } catch (const CLocExc&) {
    }
  }
}

void CBeamList::TrimToStems() {
  for (CBeamRecord& record : records_) {
    if (record.linkCount <= 0) continue;
    try {
      // The limits start crossed over so that the stems set them, and the clamp below can shrink
      // the beam but not lengthen it. A beam 100..200 with stems spanning 110..205 becomes
      // 110..200.
      int lo = record.beam.x1, hi = record.beam.x0;
      for (int i = 0; i < record.linkCount; ++i) {
        const CLocStem* s = owner_->GetStem(record.links[i].stave, record.links[i].stem);
        lo = std::min<int>(lo, s->stem.left);
        hi = std::max<int>(hi, s->stem.right);
      }
      const int a = std::max(record.beam.x0, lo), b = std::min(record.beam.x1, hi);
      if (a != record.beam.x0 || b != record.beam.x1) record.beam.SetXRange(a, b);
    } catch (const CLocExc&) {
    }
  }
}

// Two records are duplicates once they share one identical link. The outer line survives: the
// lower one if any link of either record is at end 1, otherwise the upper one. Equal heights keep
// q.
int CBeamList::TryAbsorb(int a, int j, bool* absorbedFirst) {
  CBeamRecord& q = Record(a);
  CBeamRecord& r = Record(j);
  int shared = 0, e = 0, at = 0;
  for (int i = 0; i < q.linkCount; ++i) {
    shared += r.FindLink(q.links[i].stave, q.links[i].stem, q.links[i].end, &at);
    e += q.links[i].end == 1 ? 1 : 0;
  }
  for (int i = 0; i < r.linkCount; ++i) e += r.links[i].end == 1 ? 1 : 0;
  if (shared == 0) return 0;
  const int b = r.YAt(q.beam.x0);
  const bool rAbsorbs = e > 0 ? q.beam.y0 < b : b < q.beam.y0;
  CBeamRecord& keeper = rAbsorbs ? r : q;
  const CBeamRecord& gone = rAbsorbs ? q : r;
  *absorbedFirst = rAbsorbs;
  int goneShared = 0;
  for (int i = 0; i < gone.linkCount; ++i)
    goneShared += keeper.FindLink(gone.links[i].stave, gone.links[i].stem, gone.links[i].end, &at);
  // The keeper already holds every link of the other, so its line is left untouched.
  if (goneShared == gone.linkCount) return 1;
  const double la = keeper.beam.x1 - keeper.beam.x0, lb = gone.beam.x1 - gone.beam.x0;
  // Each line weighs by its length: 300 against 100 gives the keeper 0.75. A keeper of zero length
  // takes the other's line whole.
  const double w = la == 0 ? 0.0 : lb == 0 ? 1.0 : la / (la + lb);
  keeper.beam.slope = w * keeper.beam.slope + (1 - w) * gone.beam.slope;
  keeper.beam.offset = w * keeper.beam.offset + (1 - w) * gone.beam.offset;
  keeper.MergeLinks(gone);
  keeper.ExtendToStems(*owner_);
  return 1;
}

void CBeamList::DropAndAbsorb() {
  // Walking backwards keeps the indices still to visit valid after an erase.
  for (int i = Count() - 1; i >= 0; --i) {
    try {
      const CBeamRecord& r = Record(i);
      const int S = GetStaveParams(i).H(), length = r.beam.x1 - r.beam.x0;
      // With H = 20, a beam that began with fewer than two links must be longer than 10 pixels,
      // the others longer than 7.
      const int least = r.firstLinkCount < 2 ? (S + 1) / 2 : (S + 2) / 3;
      if (r.linkCount <= 1 || length <= least) records_.erase(records_.begin() + i);
    } catch (const CLocExc&) {
    }
  }
  for (int a = 0; a < Count(); ++a) {
    for (int j = a + 1; j < Count();) {
      const CBeamRecord &ra = Record(a), &rj = Record(j);
      if (rj.beam.x0 - 2 * std::abs(rj.beam.thickness) >= ra.beam.x1) break;
      bool firstGone = false;
      int absorbed = 0;
      // A throw leaves `absorbed` at 0, so the pair stays and the walk moves on.
      try {
        absorbed = TryAbsorb(a, j, &firstGone);
      } catch (const CLocExc&) {
      }
      if (!absorbed) {
        ++j;
        continue;
      }
      if (firstGone) {
        records_.erase(records_.begin() + a);
        j = a + 1;  // the record now at a takes the walk over
      } else {
        records_.erase(records_.begin() + j);
      }
    }
  }
}

void CBeamList::EvenBeamThickness() {
  const int n = owner_->CountStaves();
  if (n <= 0) return;
  const int a = owner_->GetStave(0)->params.H();
  int sum = 0, counted = 0;
  for (int s = 0; s < n; ++s) {
    const CLocalizerBase& p = owner_->GetStave(s)->params;
    const int b = p.H();
    // Every stave must be close in size to the first, tested both ways: with a = 20, b must be 18
    // to 22. One misfit returns before any stave has been changed.
    if (b <= (5 * a + 3) / 6 || b >= (7 * a + 3) / 6 || a <= (5 * b + 3) / 6 || a >= (7 * b + 3) / 6) return;
    if (p.beamWeight >= 2) {
      sum += p.T();
      ++counted;
    }
  }
  if (counted == 0) return;
  // Rounded to nearest, so 7 and 8 give 8. Staves with too little weight to count still receive
  // the mean.
  const int mean = (counted / 2 + sum) / counted;
  for (int s = 0; s < n; ++s) owner_->GetStave(s)->params.ResetBeamThickness(mean);
}

void CBeamList::ApplyToStems() {
  for (CBeamRecord& record : records_)
    for (int i = 0; i < record.linkCount; ++i) {
      try {
        const CBeamStemLink& l = record.links[i];
        CLocStave& stave = *owner_->GetStave(l.stave);
        CLocStem& stem = stave.GetStem(l.stem);
        // Stems that were attached by position and have no found beam link at this end are passed
        // over.
        if (stem.beamLinks[l.end & 1].found) stem.FitLinkCount(stave.params, l.end);
      } catch (const CLocExc&) {
      }
    }
}

void CBeamList::CheckLinks() {
  for (int r = Count() - 1; r >= 0; --r) {
    try {
      CBeamRecord& record = records_[static_cast<size_t>(r)];
      record.SortLinks();
      CBeamLink& b = record.beam;
      // Joining, trimming and absorbing may have changed the ends or the slope, so the slope is
      // taken from the ends again before the stems receive it. A beam of zero width keeps its old
      // one.
      if (b.x1 != b.x0) b.slope = static_cast<double>(b.y1 - b.y0) / (b.x1 - b.x0);
      for (int i = 0; i < record.linkCount;) {
        // A copy, since RemoveLink below changes the array.
        const CBeamStemLink l = record.links[i];
        CLocStave& stave = *owner_->GetStave(l.stave);
        CLocStem& stem = stave.GetStem(l.stem);
        const int m = stave.params.T();
        const int y = record.YAt((stem.stem.left + stem.stem.right) / 2);
        // One third beam thickness and two thirds the stave's T: 8 and 7 give (8 + 14 + 1) / 3 =
        // 7.
        const int t = (std::abs(b.thickness) + 2 * m + 1) / 3;
        if (stem.SetBeamStack(y, b.x0, b.x1, t, b.slope, l.end))
          ++i;
        else
          record.RemoveLink(i);
      }
      if (record.linkCount == 0) records_.erase(records_.begin() + r);
    } catch (const CLocExc&) {
    }
  }
}
