/*
 * Derives a stave's measures from its staff record and refines them as detectors report head
 * widths and beams. Setup seeds the running means, which the Add methods then update from stored
 * sums, and it must run before the staff end points can be read. The remaining methods convert
 * rectangles, hand out work buffers, score fuzzy rules and seek a staff across a page's systems.
 */
#include "recognition/symbols/localizer_base.h"

#include <algorithm>

#include "recognition/symbols/loc_exc.h"
#include "score/model/block_cursor.h"
#include "score/model/score_store.h"

namespace {

int AddSample(int32_t& mean, int32_t& count, int32_t& sum, int sample) {
  ++count;
  sum += sample;
  // Rounds to nearest from the full sum, so rounding errors do not build up: 20 followed by 23
  // gives (43 + 1) / 2 = 22.
  mean = (sum + count / 2) / count;
  return mean;
}

}  // namespace

void CLocalizerBase::Setup(const StaffRecord& record, int width, int height, int headWidth1, int headWidth2,
                           bool heavyBeams) {
  // Must precede GetStaffStart and GetStaffEnd below, which throw while it is 0.
  setUp = 1;
  staff = record;
  pageWidth = static_cast<int16_t>(width);
  pageHeight = static_cast<int16_t>(height);
  const int k = std::min(record.samples(), kMaxSamples);
  if (k > 0) {
    const int32_t* s = record.sample(k / 2);
    staffHeight = s[5] - s[1];
  } else {
    staffHeight = 4 * headWidth1;
  }
  filledHeadWidth = filledHeadSum = headWidth1;
  filledHeadCount = 1;
  openHeadWidth = openHeadSum = headWidth2;
  openHeadCount = 1;
  const int c = std::max<int>(record.barThreshold, (staffHeight + 5) / 10);
  // With height 80 and threshold 10, c is 10 and the thickness (6 + 10 + 2) / 2 = 9; heavy beams
  // make it 11.
  int thickness = ((3 * c + 2) / 5 + (staffHeight + 4) / 8 + 2) / 2;
  if (heavyBeams) thickness = thickness * 13 / 10;
  ResetBeamThickness(thickness);
  lostRowLimit = std::max(2, (staffHeight + 8) / 16);
  slope = 0.0;
  int32_t start[2], end[2];
  GetStaffStart(start);  // throws for fewer than 2 samples
  GetStaffEnd(end);
  // Without a positive width the slope stays 0, which also avoids a division by zero.
  if (start[0] < end[0]) slope = static_cast<double>(end[1] - start[1]) / (end[0] - start[0]);
}

// Also drops the work buffer table and the stave number, which Setup does not restore.
void CLocalizerBase::Reset() { *this = CLocalizerBase(); }

int CLocalizerBase::AddHeadWidth1(int width) { return AddSample(filledHeadWidth, filledHeadCount, filledHeadSum, width); }

int CLocalizerBase::AddHeadWidth2(int width) { return AddSample(openHeadWidth, openHeadCount, openHeadSum, width); }

int CLocalizerBase::AddBeamThickness(int thickness, int rank) {
  const int w = 4 - rank;
  if (w <= 0) return beamThickness;
  beamSum += w * thickness;
  beamWeight += w;
  // From a start of 9 with weight 1, a 12 of rank 0 gives (57 + 2) / 5 = 11.
  beamThickness = (beamSum + beamWeight / 2) / beamWeight;
  return beamThickness;
}

void CLocalizerBase::ResetBeamThickness(int thickness) {
  beamThickness = beamSum = thickness;
  beamWeight = 1;
}

RECT* CLocalizerBase::ClipRectToPage(RECT* r) const {
  // A page size of 0 counts as 1, since clamp needs an upper bound not below the lower one. A
  // rectangle wholly outside collapses onto the page edge.
  const int w = std::max(1, static_cast<int>(pageWidth)), h = std::max(1, static_cast<int>(pageHeight));
  r->left = std::clamp<int32_t>(r->left, 0, w - 1);
  r->right = std::clamp<int32_t>(r->right, 0, w - 1);
  r->top = std::clamp<int32_t>(r->top, 0, h - 1);
  r->bottom = std::clamp<int32_t>(r->bottom, 0, h - 1);
  return r;
}

ShortRect* CLocalizerBase::RectToStaff(ShortRect* r, const int16_t* origin, int yOffset) const {
  if (!r) return nullptr;
  int x0, y0;
  if (origin) {
    x0 = origin[0];
    y0 = origin[1];
  } else {
    x0 = static_cast<int16_t>(staff.leftX);
    // A staff without samples gives y 0 here instead of an exception.
    y0 = static_cast<int16_t>(staff.samples() > 0 ? staff.sample(0)[1] : 0);
  }
  r->left = static_cast<int16_t>(r->left - x0);
  r->right = static_cast<int16_t>(r->right - x0);
  r->top = static_cast<int16_t>(r->top + yOffset - y0);
  r->bottom = static_cast<int16_t>(r->bottom + yOffset - y0);
  return r;
}

void CLocalizerBase::GetStaffStart(int32_t* point) const {
  if (!setUp || staff.samples() < 2) throw CLocExc_BadStaveParamsCut();
  point[0] = staff.leftX;
  point[1] = staff.sample(0)[1];
}

void CLocalizerBase::GetStaffEnd(int32_t* point) const {
  if (!setUp || staff.samples() < 2) throw CLocExc_BadStaveParamsCut();
  point[0] = staff.rightX;
  point[1] = staff.sample(std::min(staff.samples(), kMaxSamples) - 1)[1];
}

std::span<int16_t> CLocalizerBase::GetWorkBuffer(int n) const {
  if (!trBufs) throw CLocExc_BadStaveParamsTrBuf();
  if (n < 0 || n >= kTrBufCount) throw CLocExc_BadStaveParamsTrBufNum(n);
  int16_t* b = trBufs->buffers[n];
  // An empty table entry is reported like a missing table.
  if (!b) throw CLocExc_BadStaveParamsTrBuf();
  return {b, static_cast<size_t>(std::max(0, trBufs->length))};
}

double EvaluateTrapezoidRules(TrapezoidRule* rules, int n) {
  if (!rules || n <= 0) return 0.0;
  double weights = 0.0, weighted = 0.0;
  for (int k = 0; k < n - 1; ++k) {
    TrapezoidRule& r = rules[k];
    const double x = r.value;
    double mu;
    if (x < r.lowerFoot || x > r.upperFoot) mu = 0.0;
    else if (r.lowerShoulder <= x && x <= r.upperShoulder) mu = 1.0;
    else if (x < r.lowerShoulder) {
      const double ramp = r.lowerShoulder - r.lowerFoot;
      // With feet 0.6 and 1.55 and shoulders 0.75 and 1.3, 0.7 scores 0.1 / 0.15 = 0.67 and 1.5
      // scores 0.2. A ramp too narrow to divide by counts as half.
      mu = ramp < 0.00001 ? 0.5 : (x - r.lowerFoot) / ramp;
    } else {
      const double ramp = r.upperFoot - r.upperShoulder;
      mu = ramp < 0.00001 ? 0.5 : (r.upperFoot - x) / ramp;
    }
    r.membership = mu;
    weights += r.weight;
    weighted += mu * r.weight;
  }
  TrapezoidRule& result = rules[n - 1];
  // With n of 1 there is only the result record and nothing to average.
  if (n - 1 <= 0 || weights <= 0.00001) {
    result.value = result.membership = 0.0;
    return 0.0;
  }
  // Weights 1 and 3 with memberships 1 and 0.5 give 2.5 / 4 = 0.625.
  result.value = result.membership = weighted / weights;
  return result.value;
}

int SeekPageStaff(ScoreHeader* header, int row, int n) {
  if (CursorEnterSystem(header, row, 0) <= 0) return 0;
  int s = 0;
  for (;;) {
    const int m = CursorGetStaffCount(header, row);
    if (m <= 0) return 0;
    // s counts the staves of the systems above. With systems of 2 and 3 staves, n = 3 enters staff
    // 1 of the second; a negative n fails in the first. The row is not moved back on failure.
    if (s + m > n) return n - s >= 0 && CursorEnterStaff(header, row, n - s) > 0 ? 1 : 0;
    if (CursorEnterSystem(header, row, kNextIndex) <= 0) return 0;
    s += m;
  }
}
