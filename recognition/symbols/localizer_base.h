// The stave parameters the symbol detectors share: the staff's measures, running means of head
// widths and beam thickness, the page size for clipping and the stave's table of work buffers.
#pragma once

#include <cstdint>
#include <span>

#include "platform/win_types.h"
#include "recognition/page/staff_list.h"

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
  // head widths; the beam thickness starts from the staff's line measure.
  void Setup(const StaffRecord& staff, int pageWidth, int pageHeight, int filledHeadWidth, int openHeadWidth);
  void Reset();

  int AddFilledHeadWidth(int width);
  int AddOpenHeadWidth(int width);
  // Weight 4 - count; nothing for 4 or more beams.
  int AddBeamThickness(int thickness, int count);
  void ClipRect(RECT* r) const;
  // Buffer n (0..10); throws CLocExc_BadStaveParamsTrBuf without a table and
  // CLocExc_BadStaveParamsTrBufNum outside the range.
  std::span<int16_t> GetTrBuf(int n) const;

  int S() const { return staff[kStaffSpacing]; }         // line spacing
  int K() const { return staff[kStaffBarThreshold]; }    // black pixels of a plain staff column
  int H() const { return staffHeight; }
  int Wf() const { return filledHeadWidth; }
  int Wo() const { return openHeadWidth; }
  int T() const { return beamThickness; }

  int32_t setUp = 0;
  StaffRecord staff;
  int16_t pageWidth = 0;
  int16_t pageHeight = 0;
  int32_t staffHeight = 0;
  int32_t filledHeadWidth = 0, filledHeadCount = 0, filledHeadSum = 0;
  int32_t openHeadWidth = 0, openHeadCount = 0, openHeadSum = 0;
  int32_t beamThickness = 0, beamWeight = 0, beamSum = 0;
  double slope = 0.0;
  int32_t lostRowLimit = 0;
  const TrBufTable* trBufs = nullptr;
};
