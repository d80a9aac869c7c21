/*
 * Gives the stems of one chord column their x positions, so that stems whose extents overlap
 * vertically stand clear of each other or share a place where their notes allow it. ArrangeStems
 * gathers the column's stems into entries, then PlaceAll lays them out in that order, measuring a
 * stem against the ones before it and taking the rightmost candidate. Entries hold raw record
 * pointers, so the stream must not move between gathering and the last layout.
 */
#include "score/model/stem_arrangement.h"

#include <algorithm>

#include "score/model/chord_group.h"
#include "score/model/chord_edit_services.h"
#include "score/model/chord_group.h"
#include "score/model/layout_options.h"
#include "score/model/record_fields.h"
#include "score/model/score.h"
#include "score/model/staff_stream.h"

namespace {

uint16_t g_layoutOptions = 0;
int g_accidentalStacking = kStackingDiagonal;

constexpr uint8_t kVoiceBits = 0x3F;

int Code(const uint8_t* stem) { return stem[stem::kDuration]; }
bool Up(const uint8_t* stem) { return stem[stem::kFlags] & stem::kUp; }
bool Down(const uint8_t* stem) { return stem[stem::kFlags] & stem::kDown; }
const ShortRect& Extent(const uint8_t* stem) { return *record::Extent(stem); }

}  // namespace

uint16_t GetScoreLayoutOptions() { return g_layoutOptions; }
int GetAccidentalStackingRule() { return g_accidentalStacking; }
int SetAccidentalStackingRule(int rule) {
  const int old = g_accidentalStacking;
  g_accidentalStacking = rule;
  return old;
}
uint16_t SetScoreLayoutOptions(uint16_t options) {
  const uint16_t old = g_layoutOptions;
  g_layoutOptions = options;
  return old;
}

// Splits the stem's notes over two sides and keeps the step range of either side and of both
// together. A null stem leaves an entry without notes.
void StemArrangeEntry::Init(CStemCursor& cursor, int width) {
  offset = cursor.offset();
  stem = cursor.GetRecord();
  headWidth = width;
  side0.clear();
  side1.clear();
  // An empty side keeps these values, so the first note replaces both ends and comparisons can
  // recognise a side without notes.
  minStep = min0 = min1 = INT_MAX;
  maxStep = max0 = max1 = INT_MIN;
  if (!stem) return;
  for (uint8_t* note = cursor.NextNote(0); note; note = cursor.NextNote(0x7FFF)) {
    const int32_t step = note[note::kStep];
    // Top flag bits 10 put the note on side1; 00, 01 and 11 put it on side0. Flags 0x85 give
    // side1, 0xC5 gives side0.
    const bool right = (note[note::kFlags] & 0xC0) == 0x80;
    (right ? side1 : side0).push_back(step);
    int32_t& lo = right ? min1 : min0;
    int32_t& hi = right ? max1 : max0;
    lo = std::min(lo, step), hi = std::max(hi, step);
    minStep = std::min(minStep, step), maxStep = std::max(maxStep, step);
  }
}

// Moves x one head width to the right for a two-sided stem that points down or has a code below 3:
// x = 100 with a head of 12 gives 112.
int StemArrangeEntry::HeadShift(int x) const {
  return TwoSided() && (Down(stem) || Code(stem) < 3) ? x + headWidth : x;
}

CStemArrangement::CStemArrangement(CChordCursor* chord, int mode, int referenceStep)
    : chord_(chord), mode_(mode), referenceStep_(referenceStep) {
  overlapNotes_ = GetScoreLayoutOptions() & kOverlapNotes;
  const uint8_t* column = chord ? chord->GetRecord() : nullptr;
  grace_ = column && RecordGetKind(column) == kKindGrcn;
  StemSymbolMetrics m;
  // Without metrics the thickness keeps its default of 1, and a reported 0 is raised to 1 as well.
  if (chord && chord->score() && StoreChordEditing(chord->score()->Bind()).StemMetrics(chord->score()->Bind(), chord->row(), 4, grace_, &m))
    thickness_ = std::max(m.lineThickness, 1);
}

void CStemArrangement::AddStem(CStemCursor& stem) {
  const uint8_t* rec = stem.GetRecord();
  if (!rec) return;
  // The extent's width serves where the stem has no notes or no metrics can be had.
  int width = Extent(rec).right - Extent(rec).left;
  StemSymbolMetrics m;
  const int code = (rec[stem::kDuration] & stem::kMeasureRest) ? 128 : rec[stem::kDuration];
  if (StemNoteCount(rec) > 0 && chord_->score() &&
      StoreChordEditing(chord_->score()->Bind()).StemMetrics(chord_->score()->Bind(), chord_->row(), code, grace_, &m))
    width = m.headWidth;
  entries_.emplace_back();
  entries_.back().Init(stem, width);
}

// Touching edges do not count: 10 to 40 and 40 to 70 are apart. The last test catches p covering
// q, equal extents included, where neither edge of p lies strictly inside q.
bool CStemArrangement::ExtentsOverlap(int i, int j) const {
  const ShortRect& p = Extent(entries_[i].stem);
  const ShortRect& q = Extent(entries_[j].stem);
  auto inside = [&](int y) { return q.top < y && y < q.bottom; };
  return inside(p.top) || inside(p.bottom) || (p.top <= q.top && p.bottom >= q.bottom);
}

// Codes above 3 form one class and 3 is a class of its own; codes below 3 match nothing, not even
// themselves.
bool CStemArrangement::SameHeadClass(int i, int j) const {
  const int a = Code(entries_[i].stem), b = Code(entries_[j].stem);
  return (a > 3 && b > 3) || (a == 3 && b == 3);
}

// True when the end of x's side0 is the same run of steps as the start of y's side1, both lists
// running from high to low. With x0 = 9, 7, 5 and y1 = 7, 5, 2, the 9 and the 2 are skipped and 7,
// 5 match. A leftover step right beside the run, such as 8 above 7, refuses the match.
bool CStemArrangement::SharesHeads(int x, int y) const {
  const StemArrangeEntry& ex = entries_[x];
  const StemArrangeEntry& ey = entries_[y];
  // Also turns away an empty side, through the INT_MAX and INT_MIN start values.
  if (ey.max1 < ex.min0) return false;
  const std::vector<int32_t>& x0 = ex.side0;
  const std::vector<int32_t>& y1 = ey.side1;
  size_t c = 0;
  while (c < x0.size() && x0[c] > ey.max1 + 1) ++c;
  if (c == x0.size() || x0[c] != ey.max1) return false;
  int m = static_cast<int>(y1.size()) - 1;
  while (m >= 0 && y1[static_cast<size_t>(m)] < ex.min0 - 1) --m;
  if (m < 0 || y1[static_cast<size_t>(m)] != ex.min0) return false;
  if (x0.size() - c != static_cast<size_t>(m) + 1) return false;
  for (int k = 1; k <= m; ++k)
    if (x0[c + static_cast<size_t>(k)] != y1[static_cast<size_t>(k)]) return false;
  return true;
}

// With thickness 2, a side1-only stem beside a side0-only one gives 2, a stem with side0 notes
// beside one with side1 notes gives -2, and the other pairings give 0.
int CStemArrangement::SideOffset(int i, int j) const {
  const StemArrangeEntry& ei = entries_[i];
  const StemArrangeEntry& ej = entries_[j];
  if (!ei.HasNotes() || !ej.HasNotes() || Code(ei.stem) < 3 || Code(ej.stem) < 3) return 0;
  if (ej.Side0Only()) return ei.Side1Only() ? thickness_ : 0;
  return ei.Side1Only() ? 0 : -thickness_;
}

// Finds the x for stem i against j. The first rule that matches wins, so their order matters; with
// no match, i goes to the right of j.
int CStemArrangement::PlaceAgainst(int i, int j) const {
  const StemArrangeEntry& ei = entries_[i];
  const StemArrangeEntry& ej = entries_[j];
  const uint8_t* p = ei.stem;
  const uint8_t* q = ej.stem;
  const ShortRect& qe = Extent(q);
  const int t = thickness_;
  const int pc = Code(p), qc = Code(q);
  if (ei.HasNotes() && ej.HasNotes()) {
    // Unison heads shared by two voices.
    if (overlapNotes_ && SameHeadClass(i, j)) {
      if (Down(p) && Up(q) && ei.Side1Only() && SharesHeads(j, i)) return qe.left + t;
      // HeadShift adds a head width for a two-sided j, as j points down here: left 100, thickness
      // 2 and width 12 give 110.
      if (Up(p) && Down(q) && SharesHeads(i, j)) return ej.TwoSided() ? ej.HeadShift(qe.left - t) : qe.left - t;
    }
    // Opposite stems may share a left edge when at least one free step lies between them: j's
    // highest step 4 clears i's lowest at 6, but not at 5. Two-sided pairs are compared side by
    // side.
    if (Down(q) && Up(p) &&
        ((ej.maxStep < ei.maxStep && ej.maxStep + 1 < ei.minStep) ||
         (ej.TwoSided() && ((ei.TwoSided() && ej.max0 < ei.min0 - 1 && ej.max1 < ei.min1 - 1) ||
                            (ei.Side0Only() && ej.max0 < ei.min0 - 1)))))
      return qe.left;
    if (Up(q) && Down(p)) {
      if (ei.minStep < ej.minStep && ei.maxStep < ej.minStep - 1) return qe.left;
      if (ej.TwoSided()) {
        if (ei.TwoSided() && ei.max0 < ej.min0 - 1 && ei.max1 < ej.min1 - 1) return qe.left;
        // i clears j's side1 heads but not necessarily its side0 heads, so it starts one head
        // width in from j's left edge.
        if (ei.Side1Only() && ei.max1 < ej.min1 - 1) return qe.left + ej.headWidth;
      }
    }
    if (qc <= 4 && ((Up(p) && Up(q) && ej.Side0Only() && ei.max0 < ej.min0 - 1) ||
                    (Down(p) && Down(q) && ei.Side1Only() && ei.max1 < ej.min1 - 1))) {
      // Two thicknesses keep the lines of two stems with the same direction apart.
      const int x = qe.left + 2 * t;
      return ej.TwoSided() ? ej.HeadShift(x) : x;
    }
    // Here the steps lie the other way round, the down stem higher than the up stem, so sharing a
    // place takes a wide gap. In the first test, steps 12 and 4 pass the limit of 7, while a
    // two-sided j would need 13.
    if (pc > 2 && qc > 2) {
      if (pc <= 4 && Down(p) && Up(q)) {
        if (ei.Side1Only() && ((ej.Side0Only() && ei.min1 - ej.max0 > 7) || (ej.TwoSided() && ei.min1 - ej.max0 > 8)))
          return qe.left;
        if (ei.TwoSided() && qc <= 4 && ej.TwoSided() && ei.min0 - ej.max1 > 7) return qe.left + ej.headWidth;
      }
      if (qc <= 4 && Up(p) && Down(q)) {
        const bool apart = (ei.Side0Only() && ej.min1 - ei.max0 > 7) || (ei.TwoSided() && ej.min1 - ei.max0 > 8);
        if (ej.Side1Only() && apart) return qe.left;
        if (ej.TwoSided() && apart) return qe.left + ej.headWidth;
      }
    }
    if ((p[stem::kVoice] & kVoiceBits) != (q[stem::kVoice] & kVoiceBits)) {
      // A code 1 or 2 stem can share the left edge across one free step, provided the other stem
      // does not point towards it.
      if ((pc == 1 || pc == 2) &&
          ((ei.maxStep + 1 < ej.minStep && !Down(q)) || (ej.maxStep < ei.minStep - 1 && !Up(q))))
        return qe.left;
      if ((qc == 1 || qc == 2) &&
          ((ej.maxStep + 1 < ei.minStep && !Down(p)) || (ei.maxStep < ej.minStep - 1 && !Up(p))))
        return qe.left;
    }
  }
  return qe.right + SideOffset(i, j);
}

void CStemArrangement::PlaceAll() {
  if (entries_.empty()) return;
  const int x0 = Extent(entries_[0].stem).left;
  for (int i = 0; i < EntryCount(); ++i) {
    int x = x0;
    bool placed = false;
    // Looks back at earlier entries, so j has had its layout when i is measured against it.
    for (int j = 0; j < i; ++j) {
      if (!ExtentsOverlap(i, j)) continue;
      const int candidate = PlaceAgainst(i, j);
      // The first candidate replaces x0 even when it is smaller, as a negative side offset can
      // make it; later ones can just push i further right.
      x = placed ? std::max(x, candidate) : candidate;
      placed = true;
    }
    // Applied after the maximum, so i's own head shift is added once, whatever the number of
    // candidates.
    x = entries_[i].HeadShift(x);
    CStemCursor cursor(chord_->score(), chord_->row(), entries_[i].offset);
    cursor.LayoutStem(x, mode_, chord_->offset(), referenceStep_);
  }
}

bool CChordCursor::ArrangeStems(int mode, int referenceStep) {
  const uint8_t* rec = GetRecord();
  // Other record kinds are refused, while a column of the right kind without stems still returns
  // true.
  if (!rec || (RecordGetKind(rec) != kKindVrte && RecordGetKind(rec) != kKindGrcn)) return false;
  CStemArrangement arrangement(this, mode, referenceStep);
  for (int stem = NextStem(0); stem >= 0; stem = NextStem(0x7FFF)) {
    CStemCursor cursor(score_, row_, stem);
    arrangement.AddStem(cursor);
  }
  arrangement.PlaceAll();
  return true;
}
