// The stave parameters the symbol detectors share: the staff's measures, running means of head
// widths and beam thickness, the page size for clipping and the stave's table of work buffers.
// Beside them: the trapezoid rule evaluator of the fuzzy classifiers and the seek of a cursor row
// to the n-th staff of a page.
#pragma once

#include <cstdint>
#include <span>

#include "platform/win_types.h"
#include "recognition/page/staff_list.h"

struct ScoreHeader;
struct ShortRect;

constexpr int kTrBufCount = 11;
constexpr int kTrBufWork = 4;  // the work buffer of the beam tracer and the flag counters

// The stave's work buffers, owned by the recognition driver: each holds `length` 16-bit values.
struct TrBufTable {
  int16_t* buffers[kTrBufCount] = {};
  int32_t length = 0;
};

class CLocalizerBase {
 public:
  // Fills the parameters from the staff record and the page size, with the first samples of the
  // head widths; the beam thickness starts from the staff's line measure (13/10 of it for heavy
  // beams). Throws CLocExc_BadStaveParamsCut for a record of fewer than 2 samples, with every
  // field but the slope already set.
  void Setup(const StaffRecord& staff, int pageWidth, int pageHeight, int headWidth1, int headWidth2,
             bool heavyBeams = false);
  void Reset();

  int AddHeadWidth1(int width);
  int AddHeadWidth2(int width);
  // Weight 4 - rank; nothing for rank 4 or more.
  int AddBeamThickness(int thickness, int rank);
  void ResetBeamThickness(int thickness);
  // Clamps x into 0..width - 1 and y into 0..height - 1.
  RECT* ClipRectToPage(RECT* r) const;
  // Moves the rectangle into staff coordinates: x by -x0, y by yOffset - y0, with the origin given
  // or the staff's start point; null stays null.
  ShortRect* RectToStaff(ShortRect* r, const int16_t* origin, int yOffset) const;
  // x start (or end) with the top line of the first (or last) sample; CLocExc_BadStaveParamsCut
  // without a staff of at least 2 samples.
  void GetStaffStart(int32_t* point) const;
  void GetStaffEnd(int32_t* point) const;
  // Buffer n (0..10); throws CLocExc_BadStaveParamsTrBuf without a table and
  // CLocExc_BadStaveParamsTrBufNum outside the range.
  std::span<int16_t> GetWorkBuffer(int n) const;

  int S() const { return staff.spacing; }         // line spacing
  int K() const { return staff.barThreshold; }    // black pixels of a plain staff column
  int H() const { return staffHeight; }
  int Wf() const { return filledHeadWidth; }
  int Wo() const { return openHeadWidth; }
  int T() const { return beamThickness; }

  int32_t setUp = 0;
  int32_t stave = -1;  // the page's staff row (its barlines), -1 unknown
  StaffRecord staff;  // a copy: the staff list is freed with the page
  int16_t pageWidth = 0;
  int16_t pageHeight = 0;
  int32_t staffHeight = 0;
  int32_t filledHeadWidth = 0, filledHeadCount = 0, filledHeadSum = 0;  // first head width
  int32_t openHeadWidth = 0, openHeadCount = 0, openHeadSum = 0;        // second head width
  int32_t beamThickness = 0, beamWeight = 0, beamSum = 0;
  const TrBufTable* trBufs = nullptr;
  double slope = 0.0;
  int32_t lostRowLimit = 0;
  // Playback values the output writes into stems with staccato, tenuto, fermata and accent marks
  // (the session's options).
  uint8_t articulationPlayback[4] = {};
};

// weight, lower foot, upper foot, lower shoulder, upper shoulder, value, membership.
struct TrapezoidRule {
  double weight = 0.0;
  double lowerFoot = 0.0, upperFoot = 0.0;
  double lowerShoulder = 0.0, upperShoulder = 0.0;
  double value = 0.0;
  double membership = 0.0;
};

// A rule's shape without its value, as the classifiers' parameter tables hold it.
struct TrapezoidShape {
  double weight, lowerFoot, upperFoot, lowerShoulder, upperShoulder;
};
inline TrapezoidRule RuleOf(const TrapezoidShape& shape, double value) {
  return TrapezoidRule{shape.weight, shape.lowerFoot, shape.upperFoot, shape.lowerShoulder, shape.upperShoulder,
                       value, 0.0};
}

// The weighted mean membership of the first n - 1 rules, stored as value and membership of the
// last record; 0 without rules or weight.
double EvaluateTrapezoidRules(TrapezoidRule* rules, int n);

// Moves the cursor row to the n-th staff of its current page, counted across the systems from the
// top; 1 when it stands there, else 0.
int SeekPageStaff(ScoreHeader* header, int row, int n);
