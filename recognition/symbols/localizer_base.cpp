#include "recognition/symbols/localizer_base.h"

#include <algorithm>

#include "recognition/symbols/loc_exc.h"

namespace {

int AddSample(int32_t& mean, int32_t& count, int32_t& sum, int sample) {
  ++count;
  sum += sample;
  mean = (sum + count / 2) / count;
  return mean;
}

}  // namespace

void CLocalizerBase::Setup(const StaffRecord& record, int width, int height, int filledWidth, int openWidth) {
  setUp = 1;
  staff = record;
  pageWidth = static_cast<int16_t>(width);
  pageHeight = static_cast<int16_t>(height);
  const int k = record.samples();
  if (k > 0) {
    const int32_t* s = record.sample(std::min(k / 2, kMaxSamples - 1));
    staffHeight = s[5] - s[1];
  } else {
    staffHeight = 4 * filledWidth;
  }
  filledHeadWidth = filledHeadSum = filledWidth;
  filledHeadCount = 1;
  openHeadWidth = openHeadSum = openWidth;
  openHeadCount = 1;
  const int c = std::max<int>(record[kStaffBarThreshold], (staffHeight + 5) / 10);
  beamThickness = beamSum = ((3 * c + 2) / 5 + (staffHeight + 4) / 8 + 2) / 2;
  beamWeight = 1;
  slope = 0.0;
  if (k >= 2) {
    const int32_t* first = record.sample(0);
    const int32_t* last = record.sample(std::min(k, kMaxSamples) - 1);
    if (last[0] > first[0]) slope = static_cast<double>(last[1] - first[1]) / (last[0] - first[0]);
  }
  lostRowLimit = std::max(2, (staffHeight + 8) / 16);
}

void CLocalizerBase::Reset() { *this = CLocalizerBase(); }

int CLocalizerBase::AddFilledHeadWidth(int width) {
  return AddSample(filledHeadWidth, filledHeadCount, filledHeadSum, width);
}

int CLocalizerBase::AddOpenHeadWidth(int width) { return AddSample(openHeadWidth, openHeadCount, openHeadSum, width); }

int CLocalizerBase::AddBeamThickness(int thickness, int count) {
  const int w = 4 - count;
  if (w <= 0) return beamThickness;
  beamSum += w * thickness;
  beamWeight += w;
  beamThickness = (beamSum + beamWeight / 2) / beamWeight;
  return beamThickness;
}

void CLocalizerBase::ClipRect(RECT* r) const {
  const int w = std::max(1, static_cast<int>(pageWidth)), h = std::max(1, static_cast<int>(pageHeight));
  r->left = std::clamp<int32_t>(r->left, 0, w - 1);
  r->right = std::clamp<int32_t>(r->right, 0, w - 1);
  r->top = std::clamp<int32_t>(r->top, 0, h - 1);
  r->bottom = std::clamp<int32_t>(r->bottom, 0, h - 1);
}

std::span<int16_t> CLocalizerBase::GetTrBuf(int n) const {
  if (!trBufs) throw CLocExc_BadStaveParamsTrBuf();
  if (n < 0 || n >= kTrBufCount) throw CLocExc_BadStaveParamsTrBufNum(n);
  int16_t* b = trBufs->buffers[n];
  if (!b) throw CLocExc_BadStaveParamsTrBuf();
  return {b, static_cast<size_t>(std::max(0, trBufs->length))};
}
