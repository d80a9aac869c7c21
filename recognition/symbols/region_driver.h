// The region driver: cuts the staff bands and the gaps between the staves of a recognised page into
// boxes by row and column profiles, then offers every box, and pairs of boxes, to the classifiers
// asked for (rests, regions, arpeggio pieces, marks) until one takes it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win_types.h"

struct RecognitionPage;
struct StaffList;
class CLocalizerBase;
class CMarkCandidate;
class CPageLocalizer;

// Thrown by value when a profile buffer of the driver cannot grow.
class CLocLostLocalizerAllocateError {};

// The classifiers that later stages provide; the driver owns what the factory makes for one run.
class CRestClassifier {
 public:
  virtual ~CRestClassifier() = default;
  // True when the box holds a rest; may rewrite the box; kind 5, 6 or 7 makes the driver look for
  // a box above it.
  virtual bool Classify(RECT& box, int stave, int& kind, int& extra) = 0;
};

constexpr int kRegionNotes = 10;

class CRegionClassifier {
 public:
  virtual ~CRegionClassifier() = default;
  virtual bool Classify(RECT& box, int stave, int& a, int& b, CLocalizerBase& params) = 0;

  // The notes found by the last hit: boxes (the first is the reference box) and position codes
  // (128 + the staff step from the bottom line).
  int32_t noteCount = 0;
  RECT noteBoxes[kRegionNotes] = {};
  int32_t noteCodes[kRegionNotes] = {};
};

// What follows a region classifier's hit (the region pass's stem candidates).
class RegionClassifierFollower {
 public:
  virtual ~RegionClassifierFollower() = default;
  virtual void AddClassifierResult(int stave, CRegionClassifier& classifier) = 0;
};

// Makes the classifiers of one run; a recognition session holds the program's (rest_classifier.h)
// unless it is given another.
class RegionClassifierFactory {
 public:
  virtual ~RegionClassifierFactory() = default;
  // Null when none is available: the driver then skips that classifier.
  virtual std::unique_ptr<CRestClassifier> MakeRestClassifier(const RecognitionPage&, int16_t* /*columns*/) {
    return nullptr;
  }
  virtual std::unique_ptr<CRegionClassifier> MakeRegionClassifier(const RecognitionPage&, int16_t* /*columns*/) {
    return nullptr;
  }
};

// The shared progress bar as the recognition sees it (the program lends its session the dialog's;
// a session without one has nothing to report or cancel).
class RecognitionProgress {
 public:
  virtual ~RecognitionProgress() = default;
  virtual int GetPos() { return 0; }
  virtual void SetStep(int /*step*/) {}
  virtual void Step() {}
  // Move the bar by `delta` or to `pos`; 0 when the dialog is gone (the user cancelled).
  virtual int OffsetPos(int /*delta*/) { return 1; }
  virtual int SetPos(int /*pos*/) { return 1; }
};

namespace region_flags {
constexpr uint32_t kBands = 0x1, kGaps = 0x2, kRests = 0x4, kRegions = 0x8, kArpeggios = 0x10, kMarks = 0x40,
                   kPairs = 0x4000;
constexpr uint32_t kSymbolDriver = 0xC042;
}  // namespace region_flags

// A box of the page: 16-bit values; a consumed box keeps -(left + 1) in its left.
struct RegionBox {
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  bool consumed() const { return left < 0; }
  int realLeft() const { return left < 0 ? -left - 1 : left; }
  void Consume() {
    if (left >= 0) left = static_cast<int16_t>(-left - 1);
  }
};

class CRegionDriver {
 public:
  CRegionDriver(const RecognitionPage& page, CPageLocalizer& localizer, RegionClassifierFollower* follower);
  ~CRegionDriver();
  CRegionDriver(const CRegionDriver&) = delete;
  CRegionDriver& operator=(const CRegionDriver&) = delete;

  // The two stages; throws CLocLostLocalizerAllocateError when a profile buffer cannot grow.
  int Run();
  void Cut();
  void ClassifyAll();
  // 1 when a classifier took the box (which it may have rewritten).
  int ClassifyBox(RECT& box);
  // Region 2k + 1 is the band of staff k, region 2k the gap above it, 2n the gap below the last;
  // with the staff height H that sets its cut. False outside.
  bool RegionRect(int region, RECT& r, int& H) const;
  // Cuts one region rectangle with half staff height h.
  void Split(int left, int top, int right, int bottom, int h);
  // 1 when the box merged into one already held (the merged box stays held).
  int AddOrMergeBox(const RegionBox& box);
  // The stave whose middle is nearest the box's vertical middle; the upper one on a tie.
  int NearestStave(const RECT& box) const;

  uint32_t flags = 0xFFFFFFFF;
  std::vector<RegionBox> boxes;

 private:
  void CutRows(int left, int top, int right, int bottom);
  void CutColumns(int left, int top, int right, int bottom);
  void CollectBoxes(int left, int top, int right, int bottom);
  int16_t* Reserve(std::unique_ptr<int16_t[]>& buffer, int& capacity, int needed);
  void Append(const RegionBox& box);
  void PairPass(int limit);

  const RecognitionPage& page_;
  CPageLocalizer& localizer_;
  const StaffList* staves_;
  std::unique_ptr<int16_t[]> columns_;
  int columnCapacity_ = 0;
  std::unique_ptr<int16_t[]> rowsA_, columnsB_, rowsC_;
  int capacityA_ = 0, capacityB_ = 0, capacityC_ = 0;
  std::unique_ptr<CRestClassifier> rest_;
  std::unique_ptr<CRegionClassifier> region_;
  std::unique_ptr<CMarkCandidate> marks_;
  RegionClassifierFollower* follower_;
};

// Run by the symbol driver with the gaps, the mark candidate and the pair pass (0xC042), over the
// localizer's page with its session's classifiers and progress.
// 1 when it ran, 0 on a page without staves (nothing is done), -1 when a buffer could not be
// allocated (everything the driver held is freed; the page fails).
// `boxes` (when given) receives the boxes cut, consumed ones marked.
int RunRegionDriver(CPageLocalizer& loc, const RecognitionPage& page, uint32_t flags = region_flags::kSymbolDriver,
                    std::vector<RegionBox>* boxes = nullptr, RegionClassifierFollower* follower = nullptr);

// Test hook of a session: the allocator of the driver's profile buffers (null: operator new).
using RegionBufferAllocator = int16_t* (*)(size_t count);
