/*
 * Turns 24-bit images into grey, grey images into packed one-bit rows, and derives a cut level
 * from a grey histogram. The two conversions fill a separate result and carry the resolution
 * across. The in-place and new-record functions wrap them and settle who owns the bitmaps. The
 * automatic level is only returned, so the caller passes it on to the thresholding.
 */
#include "image/threshold.h"

#include <cmath>
#include <cstring>

#include "image/library_report.h"

int ThresholdImage(ImageRecord* result, const ImageRecord* gray, int level) {
  const int width = GetImageWidth(gray);
  const int height = GetImageHeight(gray);
  const int status = CreateImage(result, height, width, IMAGE_BILEVEL);
  if (status != IMG_OK) return status;
  SetImageXResolution(result, GetImageXResolution(gray));
  SetImageYResolution(result, GetImageYResolution(gray));
  // At level 0 no pixel turns black; at 255 every value but 255 does.
  const auto cut = static_cast<uint8_t>(level);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = GetImageRow(gray, y);
    uint8_t* out = GetImageRow(result, y);
    uint8_t byte = 0;
    int x = 0;
    for (; x < width; ++x) {
      byte = static_cast<uint8_t>((byte << 1) | (in[x] < cut ? 1 : 0));
      if ((x & 7) == 7) {
        out[x >> 3] = byte;
        byte = 0;
      }
    }
    // The last partial byte is moved up to the high bits: with width 10, two bits shift left by 6,
    // and the padding stays 0, which is white.
    if (x & 7) out[x >> 3] = static_cast<uint8_t>(byte << (8 - (x & 7)));
  }
  return IMG_OK;
}

int AutoThresholdLevel(const ImageRecord* gray) {
  const int width = GetImageWidth(gray);
  const int height = GetImageHeight(gray);
  double h[256] = {};
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = GetImageRow(gray, y);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
      h[row[x]] += 1;
      h[row[x + 1]] += 1;
      h[row[x + 2]] += 1;
      h[row[x + 3]] += 1;
    }
    for (; x < width; ++x) h[row[x]] += 1;
  }
  const double total = static_cast<double>(width) * height;
  // An image without pixels gets the same level as a split at 0, and the division by the total is
  // avoided.
  if (total <= 0) return 20;
  double p[256];
  for (int i = 0; i < 256; ++i) p[i] = h[i] / total;

  // Running sums of p and i·p below and at t (lower class) and above t (upper class), each
  // accumulated in index order so that equal classes give bit-identical criteria.
  double p1[256], s1[256], q1[256], p2[256], s2[256];
  double ap = 0, as = 0, aq = 0;
  for (int i = 0; i < 256; ++i) {
    ap += p[i];
    as += i * p[i];
    aq += static_cast<double>(i) * i * p[i];
    p1[i] = ap;
    s1[i] = as;
    q1[i] = aq;
  }
  ap = as = 0;
  for (int t = 255; t >= 0; --t) {
    // Stored before p[t] is added, so the upper class excludes t while p1[t] includes it.
    p2[t] = ap;
    s2[t] = as;
    ap += p[t];
    as += t * p[t];
  }
  const double mean = s1[255];
  const double variance = q1[255] - mean * mean;

  int best = 0;
  double bestC = 0;
  for (int t = 0; t < 256; ++t) {
    const double m1 = p1[t] != 0 ? s1[t] / p1[t] : 0.0;
    const double m2 = p2[t] != 0 ? s2[t] / p2[t] : 255.0;
    const double e1 = m1 * p1[t] + m2 * p2[t];
    const double e2 = m1 * m1 * p1[t] + m2 * m2 * p2[t];
    const double v = (e2 - e1 * e1) * variance;
    // This is the correlation between the grey values and their two-class version, where each
    // pixel takes its class mean. A page of one single grey has no variance, scores 0 throughout
    // and ends at level 20. With half the pixels at 50 and half at 200, every t from 50 to 199
    // scores 1; the strict comparison keeps 50, and the result is 70.
    const double c = v <= 0 ? 0.0 : (m1 * s1[t] + m2 * s2[t] - e1 * mean) / std::sqrt(v);
    if (t == 0 || c > bestC) {
      best = t;
      bestC = c;
    }
  }
  return best + 20 > 254 ? 254 : best + 20;
}

int ConvertToGray(ImageRecord* result, const ImageRecord* rgb) {
  const int width = GetImageWidth(rgb);
  const int height = GetImageHeight(rgb);
  const int status = CreateImage(result, height, width, IMAGE_GRAY);
  if (status != IMG_OK) return status;
  SetImageXPelsPerMeter(result, GetImageHeader(rgb)->biXPelsPerMeter);
  SetImageYPelsPerMeter(result, GetImageHeader(rgb)->biYPelsPerMeter);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = GetImageRow(rgb, y);
    uint8_t* out = GetImageRow(result, y);
    for (int x = 0; x < width; ++x, in += 3) out[x] = static_cast<uint8_t>((in[0] + in[1] + in[2]) / 3);
  }
  return IMG_OK;
}

int ImgThreshold(ImageRecord* record, int level) {
  if (!record) return IMG_FAILURE;
  const int type = GetImageType(record);
  if (type == IMAGE_BILEVEL) return IMG_OK;
  if (type != IMAGE_GRAY) return IMG_FAILURE;
  ImageRecord result{};
  if (ThresholdImage(&result, record, level) != IMG_OK) return IMG_FAILURE;
  // The transform is carried over before the old bitmap goes. The struct copy then hands the new
  // bitmap to the record, so `result` must not be freed.
  UpdateImageTransform(record, &result, 0, 0, 0);
  FreeImageData(record);
  *record = result;
  return IMG_OK;
}

ImageRecord* ImgConvertToGray(ImageRecord* record) {
  if (!record) return nullptr;
  ImageRecord* gray = nullptr;
  if (GetImageType(record) == IMAGE_RGB24) {
    gray = ImgNewEmpty();
    if (gray && ConvertToGray(gray, record) != IMG_OK) {
      ImgFreeMemory(gray);
      gray = nullptr;
    }
  }
  ImgDelete(record);
  return gray;
}
