/*
 * Gathers the beam pieces found at the stems of a page into whole beams and keeps track of which
 * stems hang on each. A record holds one beam line and its links, each naming a stave, a stem and
 * a stem end. The list is kept ordered by the beams' left x, which lets the search for a matching
 * beam stop early, so a changed left end must be followed by ReSort. Links refer to stems by
 * number, so inserting or removing a stem in a stave has to be repeated here. Bad link numbers and
 * empty records are reported by exceptions derived for the localizer.
 */
#include "recognition/symbols/beam_list.h"

#include <algorithm>

#include "recognition/page/recognition_page.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/page_localizer.h"

// The beam line itself is not touched, so it may be set before the call. The two stave flags
// return to 1, which lets AddLink take any stave, so they must be set afterwards.
void CBeamRecord::Reset() {
  linkCount = firstLinkCount = 0;
  for (CBeamStemLink& l : links) l = CBeamStemLink{};
  hasStaveBelow = hasStaveAbove = 1;
}

void CBeamRecord::GetLink(int i, int* stave, int* stem, int* end) const {
  if (i < 0 || i >= linkCount) throw CLocExc_BadNumStem(i);
  *stave = links[i].stave;
  *stem = links[i].stem;
  *end = links[i].end;
}

void CBeamRecord::SetLink(int i, int stave, int stem, int end) {
  if (i < 0 || i >= linkCount) throw CLocExc_BadNumStem(i);
  links[i] = CBeamStemLink{stave, stem, end};
}

// Returns 0 and changes nothing when the record is full or the stave does not fit. The first link
// is accepted whatever the flags say.
int CBeamRecord::AddLink(int stave, int stem, int end) {
  if (linkCount < 0 || linkCount >= kMaxBeamLinks) return 0;
  if (linkCount > 0 && !(hasStaveBelow == 1 && hasStaveAbove == 1)) {
    // The staves the beam already spans: lowest, highest and the one between.
    int lowest = links[0].stave, highest = lowest, middle = lowest;
    for (int i = 1; i < linkCount; ++i) {
      const int s = links[i].stave;
      if (s < lowest) {
        lowest = s;
      } else if (s > highest) {
        // A new highest stave makes the former highest the middle one: links on staves 2, 3 and 4
        // give lowest 2, middle 3 and highest 4.
        middle = highest;
        highest = s;
      } else if (s > lowest && s < highest) {
        middle = s;
      }
    }
    if (hasStaveBelow == 0) {
      // A beam that so far has links on stave 3 only therefore takes further stems from stave 3
      // alone.
      if (stave != middle) return 0;
    } else if (hasStaveAbove == 0 && lowest < middle && middle < highest && (stave < lowest || stave > highest)) {
      // The limit applies only once three staves are spanned: a beam on 2, 3 and 4 refuses stave 5
      // but still takes any of its own.
      return 0;
    }
  }
  links[linkCount++] = CBeamStemLink{stave, stem, end};
  return 1;
}

int CBeamRecord::FindLink(int stave, int stem, int end, int* index) const {
  for (int i = 0; i < linkCount; ++i)
    if (links[i].stave == stave && links[i].stem == stem && links[i].end == end) {
      *index = i;
      return 1;
    }
  *index = linkCount;
  // When nothing matches, the index is the place where a new link would be appended.
  return 0;
}

bool CBeamRecord::HoldsStem(int stave, int stem) const {
  for (int i = 0; i < linkCount; ++i)
    if (links[i].stave == stave && links[i].stem == stem) return true;
  return false;
}

void CBeamRecord::RemoveLink(int i) {
  if (i < 0 || i >= linkCount) throw CLocExc_BadNumStem(i);
  // The later links move down to keep their order, and the freed slot is cleared.
  for (int k = i; k + 1 < linkCount; ++k) links[k] = links[k + 1];
  --linkCount;
  links[linkCount] = CBeamStemLink{};
}

void CBeamRecord::SortLinks() {
  for (int i = 0; i + 1 < linkCount; ++i) {
    int best = i;
    for (int k = i + 1; k < linkCount; ++k) {
      const CBeamStemLink &a = links[k], &b = links[best];
      // Staves ascend, but stems within a stave descend: (1,2), (0,3), (0,5) becomes (0,5), (0,3),
      // (1,2).
      if (a.stave < b.stave || (a.stave == b.stave && a.stem > b.stem)) best = k;
    }
    std::swap(links[i], links[best]);
  }
}

void CBeamRecord::MergeLinks(const CBeamRecord& other) {
  for (int i = 0; i < other.linkCount; ++i)
    if (!HoldsStem(other.links[i].stave, other.links[i].stem))
      AddLink(other.links[i].stave, other.links[i].stem, other.links[i].end);
}

int CBeamRecord::MajorityStave(int* stave, int* end) const {
  if (linkCount <= 0) throw CLocExc_NoStemsInBeam();
  int best = links[0].stave, bestCount = 0, endZero = 0;
  for (int i = 0; i < linkCount; ++i) {
    int count = 0;
    for (int k = 0; k < linkCount; ++k) count += links[k].stave == links[i].stave ? 1 : 0;
    // The strict comparison lets the stave that comes first in the links win a tie.
    if (count > bestCount) {
      bestCount = count;
      best = links[i].stave;
    }
    endZero += links[i].end == 0 ? 1 : 0;
  }
  *stave = best;
  *end = 2 * endZero > linkCount ? 0 : 1;
  return *end;
}

void CBeamRecord::ExtendToStems(CPageLocalizer& localizer) {
  if (linkCount < 2) return;
  int left = INT32_MAX, right = INT32_MIN;
  for (int i = 0; i < linkCount; ++i) {
    const CLocStem* s = localizer.GetStem(links[i].stave, links[i].stem);
    left = std::min<int>(left, s->stem.left);
    right = std::max<int>(right, s->stem.right);
  }
  if (left < beam.x0) {
    // The y is read from the line before its x moves, so the beam is lengthened along its old
    // slope. Ends that already reach past the stems stay.
    beam.y0 = beam.YAt(left);
    beam.x0 = left;
  }
  if (right > beam.x1) {
    beam.y1 = beam.YAt(right);
    beam.x1 = right;
  }
}

// The stems must all be collected before the later stages run, since those work on the records as
// a whole. Stems without a found link are passed over, and a page without beams ends early.
void CBeamList::Build(const RecognitionPage& page) {
  for (int s = 0; s < owner_->CountStaves(); ++s) {
    CLocStave& stave = *owner_->GetStave(s);
    for (int j = 0; j < stave.StemCount(); ++j) {
      CLocStem& stem = stave.GetStem(j);
      if (stem.beamLinks[0].found || stem.beamLinks[1].found) AddStemToBeams(page, stem, stave.params, s, j);
    }
  }
  if (records_.empty()) return;
  AttachStems(page);
  JoinBeams(page);
  TrimToStems();
  DropAndAbsorb();
  EvenBeamThickness();
  ApplyToStems();
  CheckLinks();
}

void CBeamList::AddStemToBeams(const RecognitionPage& page, CLocStem& stem, const CLocalizerBase& params, int stave,
                               int j) {
  try {
    for (int slot = 0; slot < 2; ++slot) {
      if (!stem.beamLinks[slot].found) continue;
      const CBeamLink& link = stem.GetBeamLink(slot);
      const int tol = params.H() / 6;
      // The search reaches a little beyond the link or the stem, whichever lies further right, but
      // not past the last page column. With H() 60 the tolerance is 10.
      const int limit = std::min(page.geometry.width - 1, std::max<int>(link.x1, stem.stem.right) + tol);
      bool placed = false;
      for (int r = 0; r < Count() && !placed; ++r) {
        CBeamRecord& record = records_[static_cast<size_t>(r)];
        // The records are ordered by left x, so none after this one can start early enough. A
        // record that already holds the stem ends the search too, and the link then opens a beam
        // of its own.
        if (record.beam.x0 > limit || record.HoldsStem(stave, j)) break;
        // The join is tried on a copy, so a failed attempt leaves the record's line intact.
        CBeamLink widened = record.beam;
        if (!widened.TryJoin(link, tol, page)) continue;
        const CBeamLink before = record.beam;
        record.beam = widened;
        if (!record.AddLink(stave, j, slot)) {
          record.beam = before;  // a refused link leaves the beam as it was
          continue;
        }
        ReSort(r);
        placed = true;
      }
      if (placed) continue;
      CBeamRecord record;
      record.beam = link;
      // Reset comes before the stave flags because it would set them back to 1.
      record.Reset();
      const int32_t* staveLinks = owner_->GetStaveLinks(stave);
      record.hasStaveBelow = staveLinks[0];
      record.hasStaveAbove = staveLinks[1];
      record.AddLink(stave, j, slot);
      records_.push_back(record);
      ReSort(Count() - 1);
    }
  } catch (const CLocExc&) {
    // The stem's other slot is skipped.
  }
}

// Only record i may be out of place. It moves left or right past its neighbours: left ends 10, 20,
// 30 with the last changed to 15 become 10, 15, 20. Records with an equal x are not passed.
void CBeamList::ReSort(int i) {
  if (i < 0 || i >= Count()) return;
  const auto at = records_.begin() + i;
  const int x = at->beam.x0;
  if (i > 0 && x < records_[static_cast<size_t>(i - 1)].beam.x0) {
    int k = i;
    while (k > 0 && records_[static_cast<size_t>(k - 1)].beam.x0 > x) --k;
    std::rotate(records_.begin() + k, at, at + 1);
  } else {
    int k = i;
    while (k + 1 < Count() && records_[static_cast<size_t>(k + 1)].beam.x0 < x) ++k;
    std::rotate(at, at + 1, records_.begin() + k + 1);
  }
}

const CLocalizerBase& CBeamList::GetStaveParams(int i) {
  const CBeamRecord& r = Record(i);
  return owner_->GetStave(r.linkCount > 0 ? r.links[0].stave : 0)->params;
}

// Mirrors the removal of a stem from its stave: with stem 4 gone, a link to stem 6 becomes 5. Both
// loops run backwards so that removals do not skip an element, and a record left without links is
// erased.
void CBeamList::RemoveStem(int stave, int stem) {
  for (int r = Count() - 1; r >= 0; --r) {
    CBeamRecord& record = records_[static_cast<size_t>(r)];
    for (int i = record.linkCount - 1; i >= 0; --i) {
      CBeamStemLink& l = record.links[i];
      if (l.stave != stave) continue;
      if (l.stem == stem)
        record.RemoveLink(i);
      else if (l.stem > stem)
        --l.stem;
    }
    if (record.linkCount == 0) records_.erase(records_.begin() + r);
  }
}

// Makes room for a stem inserted at this number: links to later stems move up by one. Links to the
// same number move too, unless `onlyEnd1` is set and they are at end 0.
void CBeamList::InsertStem(int stave, int stem, bool onlyEnd1) {
  for (CBeamRecord& record : records_)
    for (int i = 0; i < record.linkCount; ++i) {
      CBeamStemLink& l = record.links[i];
      if (l.stave == stave && (l.stem > stem || (l.stem == stem && (!onlyEnd1 || l.end == 1)))) ++l.stem;
    }
}

int CBeamList::GetLinkCount(int i) const { return i < 0 || i >= Count() ? -1 : Record(i).linkCount; }

// A bad index gives -1 and leaves `end` unwritten, but a valid record without links makes
// MajorityStave throw.
int CBeamList::GetMajority(int i, int* end) const {
  if (i < 0 || i >= Count()) return -1;
  int stave = -1;
  Record(i).MajorityStave(&stave, end);
  return stave;
}

// Returns 0 on success; for a bad index it returns -1 and `out` keeps its old values.
int CBeamList::GetLeftEnd(int i, int out[2]) const {
  if (i < 0 || i >= Count()) return -1;
  out[0] = Record(i).beam.x0;
  out[1] = Record(i).beam.y0;
  return 0;
}

int CBeamList::GetRightEnd(int i, int out[2]) const {
  if (i < 0 || i >= Count()) return -1;
  out[0] = Record(i).beam.x1;
  out[1] = Record(i).beam.y1;
  return 0;
}
