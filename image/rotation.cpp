/*
 * Turns bilevel and grey images into a newly created result. Rotate brings the angle nearer to
 * zero and picks the path: quarter and half turns move pixels exactly by index, other angles
 * either push black pixels forward into the result or look up a source pixel for each result
 * pixel. The paths that move pixels create a result with the source's type and resolutions and end
 * by recording offset and angle through UpdateImageTransform. ImgRotate puts the result in place
 * of the caller's record once the turn has succeeded.
 */
#include "image/rotation.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "image/library_report.h"
#include "image/skew.h"

namespace {

constexpr double kHalfPi = 1.570796326794895;
constexpr double kPi = 3.14159265358979;

struct BitReversal {
  uint8_t table[256];
  BitReversal() {
    for (int b = 0; b < 256; ++b) {
      int r = 0;
      for (int i = 0; i < 8; ++i)
        if (b & (1 << i)) r |= 0x80 >> i;
      table[b] = static_cast<uint8_t>(r);
    }
  }
};
const BitReversal kBitReversal;

// One step of 360 is enough for angles above -540 and up to 540: 270 becomes -90 and -180 becomes
// 180. An angle further out stays out of range, as 720 gives 360, and then matches none of the
// exact cases in Rotate.
double NormalizeAngle(double angle) {
  if (angle > 180) return angle - 360;
  if (angle <= -180) return angle + 360;
  return angle;
}

// Type of a source that the exact and sampling rotations accept, or -4 after the message.
int RotatableType(const ImageRecord* source) {
  const int type = GetImageType(source);
  if (type == IMAGE_BILEVEL || type == IMAGE_GRAY) return type;
  ReportLibraryMessage("Rotate", 1, "Image type not supported");
  return IMG_UNSUPPORTED;
}

// Both resolutions are copied as they stand, also when width and height trade places. ImgRotate
// exchanges them after a quarter turn; code calling Rotate directly gets them unexchanged.
int CreateLike(ImageRecord* result, const ImageRecord* source, int height, int width, int type) {
  const int status = CreateImage(result, height, width, type);
  if (status != IMG_OK) return status;
  SetImageXPelsPerMeter(result, GetImageHeader(source)->biXPelsPerMeter);
  SetImageYPelsPerMeter(result, GetImageHeader(source)->biYPelsPerMeter);
  return IMG_OK;
}

// Checks the source and creates the result: the source's type, or an error status.
int CreateTurned(ImageRecord* result, const ImageRecord* source, int height, int width) {
  // One int carries either the type or an error, told apart by sign, so callers test for a value
  // below 0.
  const int type = RotatableType(source);
  if (type < 0) return type;
  const int status = CreateLike(result, source, height, width, type);
  return status != IMG_OK ? status : type;
}

// One quarter turn: result (row, column) of source pixel (x, y) given by `map`.
template <typename Map>
int QuarterTurn(ImageRecord* result, const ImageRecord* source, Map map) {
  const int w = GetImageWidth(source);
  const int h = GetImageHeight(source);
  const int type = CreateTurned(result, source, w, h);
  if (type < 0) return type;
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = GetImageRow(source, y);
    if (type == IMAGE_GRAY) {
      for (int x = 0; x < w; ++x) {
        const auto [row, col] = map(x, y);
        GetImageRow(result, row)[col] = in[x];
      }
      continue;
    }
    // A zero byte has no black pixel and is skipped. The bound x < w keeps padding bits out: at w
    // = 10 the second byte yields x = 8 and 9, while x = 10 would give row -1 in Rotate90. White
    // pixels are not written, so the new image has to start out white.
    for (int i = 0; i < (w + 7) / 8; ++i) {
      if (!in[i]) continue;
      for (int x = i * 8; x < i * 8 + 8 && x < w; ++x) {
        if (!GetBilevelPixel(in, x)) continue;
        const auto [row, col] = map(x, y);
        SetBilevelPixel(GetImageRow(result, row), col);
      }
    }
  }
  return IMG_OK;
}

}  // namespace

int Rotate90(ImageRecord* result, const ImageRecord* source) {
  const int w = GetImageWidth(source);
  // The right edge becomes the top row: at w = 4 the pixel (3, 0) goes to row 0, column 0, a
  // counter-clockwise turn.
  const int status = QuarterTurn(result, source, [w](int x, int y) { return std::pair{w - 1 - x, y}; });
  if (status == IMG_OK) UpdateImageTransform(source, result, 0, w, kHalfPi);
  return status;
}

int RotateMinus90(ImageRecord* result, const ImageRecord* source) {
  const int h = GetImageHeight(source);
  const int status = QuarterTurn(result, source, [h](int x, int y) { return std::pair{x, h - 1 - y}; });
  if (status == IMG_OK) UpdateImageTransform(source, result, h, 0, -kHalfPi);
  return status;
}

int Rotate180(ImageRecord* result, const ImageRecord* source) {
  const int w = GetImageWidth(source);
  const int h = GetImageHeight(source);
  const int type = CreateTurned(result, source, h, w);
  if (type < 0) return type;
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = GetImageRow(source, y);
    uint8_t* out = GetImageRow(result, h - 1 - y);
    if (type == IMAGE_GRAY) {
      for (int x = 0; x < w; ++x) out[w - 1 - x] = in[x];
    } else if (w % 8 == 0) {
      // Without padding bits a row can be turned bytewise, by reversing the byte order and
      // mirroring each byte. At w = 16 a first byte of 0x01 becomes a last byte of 0x80. Other
      // widths would bring the padding to the front, so they go pixel by pixel.
      const int bytes = w / 8;
      for (int i = 0; i < bytes; ++i) out[bytes - 1 - i] = kBitReversal.table[in[i]];
    } else {
      for (int x = 0; x < w; ++x)
        if (GetBilevelPixel(in, x)) SetBilevelPixel(out, w - 1 - x);
    }
  }
  UpdateImageTransform(source, result, w, h, kPi);
  return IMG_OK;
}

// The size of a w x h image turned by the angle whose sine and cosine are given.
static void TurnedSize(int w, int h, double s, double c, int* nw, int* nh) {
  *nw = static_cast<int>(h * std::fabs(s) + w * std::fabs(c) + 0.5);
  *nh = static_cast<int>(w * std::fabs(s) + h * std::fabs(c) + 0.5);
}

int RotateBinaryExpand(ImageRecord* result, const ImageRecord* source, double angle) {
  if (GetImageType(source) != IMAGE_BILEVEL) {
    ReportLibraryMessage("Rotate", 1, "Image type not supported");
    return IMG_UNSUPPORTED;
  }
  const int w = GetImageWidth(source);
  const int h = GetImageHeight(source);
  const double a = angle * kDegreesToRadians;
  const double s = std::sin(a);
  const double c = std::cos(a);
  int nw = 0, nh = 0;
  TurnedSize(w, h, s, c, &nw, &nh);
  // When neither rounded side changes, a copy is returned: 100 x 100 at 0.2 degrees comes to
  // 100.85, cut to 100.
  if (nw == w && nh == h) return CopyImage(result, source);
  const int status = CreateLike(result, source, nh, nw, IMAGE_BILEVEL);
  if (status != IMG_OK) return status;
  const double halfW = w / 2.0, halfH = h / 2.0, halfNW = nw / 2.0, halfNH = nh / 2.0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = GetImageRow(source, y);
    const double dy = y - halfH;
    const double colBase = s * dy + halfNW;
    const double rowBase = c * dy + halfNH;
    for (int i = 0; i < (w + 7) / 8; ++i) {
      if (!in[i]) continue;
      for (int x = i * 8; x < i * 8 + 8 && x < w; ++x) {
        if (!GetBilevelPixel(in, x)) continue;
        const double dx = x - halfW;
        const double colF = c * dx + colBase;
        const double rowF = rowBase - s * dx;
        if (colF <= -1.0 || rowF <= -1.0) continue;
        // The cast cuts towards zero, so a position between -1 and 0 still counts as column or row
        // 0. The range test below is needed because the rounded result size can leave a turned
        // corner just outside.
        const int col = static_cast<int>(colF);
        const int row = static_cast<int>(rowF);
        if (col < 0 || row < 0 || col >= nw || row >= nh) continue;
        SetBilevelPixel(GetImageRow(result, row), col);
      }
    }
  }
  UpdateImageTransform(source, result, halfNW - c * halfW - s * halfH, halfNH - c * halfH + s * halfW, a);
  return IMG_OK;
}

int RotateAnyAngle(int flag, ImageRecord* result, const ImageRecord* source, double angle) {
  const int w = GetImageWidth(source);
  const int h = GetImageHeight(source);
  const double a = angle * kDegreesToRadians;
  const double s = std::sin(a);
  const double c = std::cos(a);
  int nw = 0, nh = 0;
  TurnedSize(w, h, s, c, &nw, &nh);
  const int type = CreateTurned(result, source, nh, nw);
  if (type < 0) return type;
  const int hw = w / 2, hh = h / 2, hnw = nw / 2, hnh = nh / 2;
  const bool white = flag != 0;
  for (int i = 0; i < nh; ++i) {
    const int A = i - hnh;
    uint8_t* out = GetImageRow(result, i);
    // The inverse of the turn: the result pixel's distance from the centre is turned back to find
    // the source pixel it shows. The added 0.5 makes the later cast round to the nearest pixel.
    const double colBase = hw - s * A + 0.5;
    const double rowBase = hh + c * A + 0.5;
    for (int j = 0; j < nw; ++j) {
      const int C = j - hnw;
      const double colF = colBase + c * C;
      const double rowF = rowBase + s * C;
      // Truncation towards zero maps (−1, 0) to column or row 0.
      const int col = static_cast<int>(colF);
      const int row = static_cast<int>(rowF);
      const bool inside = colF > -1.0 && rowF > -1.0 && col < w && row < h;
      if (type == IMAGE_GRAY) {
        out[j] = inside ? GetImageRow(source, row)[col] : (white ? 255 : 0);
      } else if (inside ? GetBilevelPixel(GetImageRow(source, row), col) : !white) {
        // A set bit is black. Outside the source this is reached with the flag clear, which
        // blackens the uncovered corners; with the flag set they are left unwritten.
        SetBilevelPixel(out, j);
      }
    }
  }
  UpdateImageTransform(source, result, hnw - c * hw - s * hh, hnh - c * hh + s * hw, a);
  return IMG_OK;
}

int Rotate(ImageRecord* result, const ImageRecord* source, double angle, int flag) {
  ReportLibraryMessage("Rotate", 3, "Rotation d'image d'un angle = %f", angle);
  angle = NormalizeAngle(angle);
  if (angle == -90) return RotateMinus90(result, source);
  if (angle == 90) return Rotate90(result, source);
  if (angle == 180) return Rotate180(result, source);
  if (angle == 0) return CopyImage(result, source);
  if (flag && GetImageType(source) == IMAGE_BILEVEL) return RotateBinaryExpand(result, source, angle);
  return RotateAnyAngle(flag, result, source, angle);
}

int ImgRotate(ImageRecord* record, int degrees) {
  if (!record || !record->dib) return IMG_FAILURE;
  // Zeroed because the failure path passes it to FreeImageData even when Rotate stopped before
  // creating an image.
  ImageRecord result{};
  if (Rotate(&result, record, degrees, 1) != IMG_OK) {
    FreeImageData(&result);
    return IMG_FAILURE;
  }
  // Normalised as in Rotate, so 270 counts as a quarter turn too. Rows and columns have changed
  // places, and the pixels per metre must follow them.
  const double turned = NormalizeAngle(degrees);
  if (turned == 90 || turned == -90) {
    const int x = GetImageHeader(&result)->biXPelsPerMeter;
    SetImageXPelsPerMeter(&result, GetImageHeader(&result)->biYPelsPerMeter);
    SetImageYPelsPerMeter(&result, x);
  }
  // The old pixels are released only after success. The struct copy then hands the new image to
  // the caller's record, so result must not be freed.
  FreeImageData(record);
  *record = result;
  return IMG_OK;
}
