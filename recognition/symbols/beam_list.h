// The page's beams: one record per beam with its geometry and the (stave, stem, end) links of the
// stems hanging on it, built from the beam links the stem set-up left at the stem ends, cleaned up
// by seven passes, kept right while stems are removed or inserted, marked and written out.
#pragma once

#include <cstdint>
#include <vector>

#include "recognition/symbols/loc_stem.h"

class CPageLocalizer;
class COccupancyMap;
struct ScoreHeader;

constexpr int kMaxBeamLinks = 32;

struct CBeamStemLink {
  int32_t stave = -1, stem = -1, end = 0;
};

struct CBeamRecord {
  CBeamLink beam;  // x0, y0 the left end, x1, y1 the right end
  int32_t linkCount = 0;
  int32_t firstLinkCount = 0;
  CBeamStemLink links[kMaxBeamLinks];
  int32_t hasStaveBelow = 1, hasStaveAbove = 1;

  void Reset();
  void GetLink(int i, int* stave, int* stem, int* end) const;
  void SetLink(int i, int stave, int stem, int end);
  // 1 when appended; 0 when full or when the stave flags keep the stave out.
  int AddLink(int stave, int stem, int end);
  // 1 with the index when all three match, else 0 with the count.
  int FindLink(int stave, int stem, int end, int* index) const;
  bool HoldsStem(int stave, int stem) const;
  void RemoveLink(int i);
  // Stave ascending, stem descending within a stave.
  void SortLinks();
  void MergeLinks(const CBeamRecord& other);
  // The stave most links name (the first met on ties) and the main end, also returned.
  int MajorityStave(int* stave, int* end) const;
  void ExtendToStems(CPageLocalizer& localizer);
  int YAt(int x) const { return beam.YAt(x); }
};

class CBeamList {
 public:
  explicit CBeamList(CPageLocalizer* owner) : owner_(owner) {}

  void Clear() { records_.clear(); }
  // Records from every stem's beam links, then the clean-up passes when any record exists.
  void Build(const RecognitionPage& page);
  void AddStemToBeams(const RecognitionPage& page, CLocStem& stem, const CLocalizerBase& params, int stave, int j);
  void ReSort(int i);
  const CLocalizerBase& GetStaveParams(int i);
  void RemoveStem(int stave, int stem);
  void InsertStem(int stave, int stem, bool onlyEnd1);
  int GetLinkCount(int i) const;
  int GetMajority(int i, int* end) const;
  int GetLeftEnd(int i, int out[2]) const;
  int GetRightEnd(int i, int out[2]) const;

  // The clean-up passes, in the order Build runs them.
  void AttachStems(const RecognitionPage& page);
  void JoinBeams(const RecognitionPage& page);
  void TrimToStems();
  void DropAndAbsorb();
  void EvenBeamThickness();
  void ApplyToStems();
  void CheckLinks();
  // Whether the stem (its rectangle) meets the record's beam within c, and at which end.
  bool StemMeetsBeam(const RecognitionPage& page, const CBeamRecord& record, const RECT& stem, int c,
                     const CLocalizerBase& params, int* end) const;
  bool BeamInside(int i, int j);
  // 1 when one of the two records absorbed the other; `absorbedFirst` tells which went.
  int TryAbsorb(int a, int j, bool* absorbedFirst);

  // Output and marking.
  void AgreeStemEnds();
  void MarkArea(COccupancyMap& map);
  void OutputAll(ScoreHeader* header, int row);

  int Count() const { return static_cast<int>(records_.size()); }
  CBeamRecord& Record(int i) { return records_.at(static_cast<size_t>(i)); }
  const CBeamRecord& Record(int i) const { return records_.at(static_cast<size_t>(i)); }
  std::vector<CBeamRecord>& Records() { return records_; }

 private:
  CPageLocalizer* owner_;
  std::vector<CBeamRecord> records_;  // sorted by the left end's x
};
