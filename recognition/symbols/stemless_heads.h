// The stemless head classifier: hollow heads that no stem carries (whole notes, alone or stacked
// into chords) in a region near a stave. A head is a box about one spacing tall and 1.3 to 2.5
// spacings wide with a white hole, at most two crossings on its scan rows, its first two moment
// invariants in fixed windows and, off the stave, the ledger lines its position needs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win_types.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/region_driver.h"
#include "recognition/symbols/region_moments.h"

struct RecognitionPage;
class CLocStem;

// An open interval of a measured value: lo < v < hi.
struct OpenRange {
  double lo, hi;
  bool Holds(double v) const { return lo < v && v < hi; }
};

// The stemless head test's thresholds, lengths in staff spaces (s). The values are those the test
// was designed with for its music font; a change is measured on the page set.
struct StemlessHeadParams {
  double maxWidth = 2.51;         // a wider box is a beam, a slur or two heads side by side
  double minWidthOnLine = 1.3;    // a head on a line (the line widens nothing)
  double minWidthInSpace = 1.33;  // a head between lines
  double widthSlack = 0.01;       // taken off either least width
  OpenRange height{0.49, 1.51};   // box height
  OpenRange holeHeight{0.49, 1.01};
  // The hole's widest white row. Some engraved whole notes open wider than the design's font
  // (up to 0.91): whole notes between lines of the tuned and fresh pages measure up to 0.926 of
  // a space at 300 dpi and 0.944 at 200 dpi (17 pixels of a space of 18), and were refused here,
  // their measure left empty and every later onset shifted. No region of those pages reaching
  // this test measures between 0.944 and 1.0; 0.96 keeps a pixel's rounding at smaller spacings
  // (19 of 20) and refuses a hole as wide as a space. Measured played F1: tuned pages 14 .974 ->
  // 1.0 (each copy), 28 .994 -> 1.0 (its copies gain .006); fresh pages 107 .988 -> 1.0, its
  // blurred and noisy copies .43 -> .99 and 1.0, 113 .987 -> 1.0 (each copy but the turned
  // one, .885 -> .899); no copy lower.
  OpenRange holeWidth{0.24, 0.96};
  double maxHoleRise = 0.4;         // the hole's rise share as its height measure gives it
  int minMeanHoleWidthInSpace = 4;  // pixels: the mean white column run of a hole between lines
  int maxCrossings = 2;               // strokes crossed on a scan row of the box
  // The first two moment invariants of the head's ink: a hollow oval between lines, and on a
  // line (where the line adds ink to the middle). The second window on a line holds only in a
  // chord, beside a head already found. The upper ends of the second invariant are wider than
  // the design's 0.236 (between lines) and 0.205 (on a line): engraved whole notes are rounder
  // than the design's font's and measure up to 0.241 between lines (stacked in a chord) and
  // 0.213 on a ledger line, while no other region of the tuned pages and crops reaches the
  // windows between 0.236 and 0.25, or 0.205 and 0.23. Measured: a chord's two stacked heads of a
  // tuned page and a lone whole note on two ledger lines found, nothing else changed.
  OpenRange invariant1InSpace{0.31, 0.422}, invariant2InSpace{0.02, 0.25};
  OpenRange invariant1OnLine{0.24, 0.37}, invariant2OnLine{0.06, 0.23}, invariant2OnLineInChord{0.2, 0.23};
};
inline constexpr StemlessHeadParams kStemlessHeadParams{};

class CStemlessHeadClassifier final : public CRegionClassifier {
 public:
  // `buffer` holds `capacity` 16-bit values (one per row or column of a box measured); without one
  // the classifier keeps its own.
  CStemlessHeadClassifier(const RecognitionPage& page, int16_t* buffer = nullptr, int capacity = 0);
  ~CStemlessHeadClassifier() override;

  // True when at least one head was found: the heads (up to ten) stay in noteBoxes / noteCodes.
  // `a` is set to 0, `b` stays untouched; `params` serve the ledger-line search.
  bool Classify(RECT& box, int stave, int& a, int& b, CLocalizerBase& params) override;
  int GetHeadCount() const { return headCount; }

  // False for a stave the page lacks, a spacing under 2 or a region without a slot.
  bool LoadStave(const RECT& r, int stave);
  // Refines the box and tests it; a head (also one past the tenth) answers true.
  bool TestAndRecord(RECT& S);
  void SearchNeighbours(const RECT& S);
  bool PrepareHead(RECT& S);
  void TrimOpenRows(RECT& S) const;
  void FitHeadColumns(RECT& S);
  void ExtendShortHead(RECT& S) const;
  bool TestHead(RECT& S);
  void FindLineThrough(const RECT& S);
  // False when the head is refused on its hole (an open head, a part without a hole).
  bool MeasureHole(RECT& S);
  int HoleWidth(const RECT& S);
  void HoleHeight(const RECT& S, int& height, double& rise) const;
  int StaffPosition(const RECT& S) const;
  int CountCrossings(const RECT& S) const;
  bool CheckLedgerLines(const RECT& S);
  int CountLedgerLines(const RECT& window, int limit);

  // The stave loaded and the measures of the last head tested.
  StaffRecord stave{};
  int32_t s = 0, T = 0;
  int16_t slotCount = 0;
  int16_t width = 0, height = 0;
  int16_t holeWidth = -1, holeHeight = -1;
  bool onLine = false;
  int16_t accepted = 0;
  int32_t lineRow = 0;
  int16_t ledgersFound = -1, ledgersExpected = -1;
  double riseShare = 0;
  int16_t headsSeen = 0;
  double meanHeadHeight = 0, meanHeadWidth = 0;
  int32_t meanHoleWidth = 0;
  double invariant2 = 0, invariant1 = 0;
  int32_t position = 0, crossings = 0;
  int16_t headCount = 0;

 private:
  bool Ink(int x, int y) const;
  // The run of row y (column x) holding x (y): [start, end) and whether it is ink.
  bool RowRun(int y, int x, int& start, int& end) const;
  bool ColumnRun(int x, int y, int& start, int& end) const;
  // Length of the ink run of column x through row y within rows [top, bottom); 0 on white.
  int ColumnInk(int x, int y, int top, int bottom) const;
  void Lines(int x, int32_t* L) const;
  void UpdateMeans();

  const RecognitionPage& page_;
  const StaffList* staves_;
  CLocalizerBase* params_ = nullptr;
  std::unique_ptr<CLocStem> ledgerProbe_;
  RegionMoments moments_;
  std::vector<int32_t> fitRuns_, fitStamps_;  // column runs of the current fit
  int32_t fitStamp_ = 0;
  std::unique_ptr<int16_t[]> own_;
  int16_t* buffer_;
  int capacity_;
};
