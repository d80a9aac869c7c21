// Line metrics (size, baseline and top line, pitch, word space) and the classification of a line.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ocr/char_classifier.h"
#include "ocr/char_result.h"
#include "ocr/statistics.h"
#include "ocr/text_line.h"

namespace ocr {
namespace {

constexpr double kLeastTextPoints = 5.5;  // see LineRecognition

int32_t Rnd(double v) { return static_cast<int32_t>(v + 0.5); }
double Centre(const ShapeRecord* s) { return (s->minX + s->maxX) / 2.0; }
int32_t IntCentre(const ShapeRecord* s) { return (s->minX + s->maxX) / 2; }

// Trimmed mean and variance of the values; false (outputs untouched) when there are none.
bool TrimmedStats(std::vector<int32_t>& values, double* mean, double* variance) {
  if (values.empty()) return false;
  SampleStats(values.data(), static_cast<int32_t>(values.size()), nullptr, nullptr, mean, variance);
  return true;
}

// The shapes within the tolerance of a fitted line y = b + a x, x being the centre, y by `pick`.
template <typename Pick>
void KeepNearLine(const std::vector<const ShapeRecord*>& in, std::vector<const ShapeRecord*>& out, double a, double b,
                  double tolerance, Pick pick) {
  out.clear();
  for (const ShapeRecord* s : in)
    if (std::fabs(pick(s) - (b + a * IntCentre(s))) <= tolerance) out.push_back(s);
}

template <typename Pick>
int FitShapes(const std::vector<const ShapeRecord*>& shapes, Pick pick, double* slope, double* intercept,
              double* deviation) {
  std::vector<int32_t> xs, ys;
  for (const ShapeRecord* s : shapes) {
    xs.push_back(IntCentre(s));
    ys.push_back(pick(s));
  }
  return RobustLineFit(xs.data(), ys.data(), static_cast<int32_t>(xs.size()), slope, intercept, deviation);
}

bool IsWide(const ShapeRecord* s, int32_t w) { return 3 * ShapeWidth(s) > w; }

// Reduces a distance of several pitches to one.
int32_t OnePitch(int32_t d, double m) {
  if (d > 1.5 * m) {
    const int32_t k = Rnd(d / m);
    if (k > 0) d /= k;
  }
  return d;
}

}  // namespace

void ComputeStats(const ShapeList* shapes, double* meanWidth, double* meanHeight, double* widthVariance,
                  double* heightVariance) {
  std::vector<int32_t> widths, heights;
  for (int32_t i = 0; i < shapes->count; ++i) {
    const ShapeRecord* s = shapes->items[i];
    if (ShapeWidth(s) > 3 && ShapeHeight(s) > 3) {
      widths.push_back(ShapeWidth(s));
      heights.push_back(ShapeHeight(s));
    }
  }
  if (widths.empty())
    for (int32_t i = 0; i < shapes->count; ++i) {
      widths.push_back(ShapeWidth(shapes->items[i]));
      heights.push_back(ShapeHeight(shapes->items[i]));
    }
  TrimmedStats(widths, meanWidth, widthVariance);
  TrimmedStats(heights, meanHeight, heightVariance);
}

void LineBaselines(TextLine& line) {
  const ShapeList* list = line.shapes;
  if (list->count == 0) return;
  if (list->count == 1) {
    line.slope = 0;
    line.topLine = list->items[0]->minY;
    line.baseline = list->items[0]->maxY;
    return;
  }
  std::vector<const ShapeRecord*> rest;
  for (int32_t i = 0; i < list->count; ++i)
    if (ShapeHeight(list->items[i]) <= 2.5 * line.meanHeight) rest.push_back(list->items[i]);
  if (rest.empty()) rest.assign(list->items, list->items + list->count);
  int32_t top = rest[0]->minY, tx = IntCentre(rest[0]);
  double sum = 0;
  for (const ShapeRecord* s : rest) {
    if (s->minY < top) {
      top = s->minY;
      tx = IntCentre(s);
    }
    sum += s->maxY;
  }
  double slope = 0, baseline = sum / static_cast<double>(rest.size());
  auto bottom = [](const ShapeRecord* s) { return s->maxY; };
  if (rest.size() >= 5) {
    double a = 0, b = 0, dev = 0;
    if (FitShapes(rest, bottom, &a, &b, &dev) == 0) {
      std::vector<const ShapeRecord*> kept;
      KeepNearLine(rest, kept, a, b, std::max(1.0, 2 * std::sqrt(dev)), bottom);
      if (kept.size() > 4) FitShapes(kept, bottom, &a, &b, &dev);
      slope = a;
      baseline = b;
    }
  }
  double topX = tx, topY = top;
  if (rest.size() > 24) {
    auto upper = [](const ShapeRecord* s) { return s->minY; };
    std::vector<const ShapeRecord*> high;
    for (int32_t limit = top; high.size() < 5; ++limit) {
      high.clear();
      for (const ShapeRecord* s : rest)
        if (s->minY <= limit) high.push_back(s);
    }
    double a = 0, b = 0, dev = 0;
    if (FitShapes(high, upper, &a, &b, &dev) == 0) {
      std::vector<const ShapeRecord*> kept;
      KeepNearLine(high, kept, a, b, std::max(1.0, 2 * std::sqrt(dev)), upper);
      if (kept.size() > 2) FitShapes(kept, upper, &a, &b, &dev);
      if (std::fabs(a - slope) < 0.05) {
        topX = IntCentre(rest[0]);
        topY = b + a * topX;
      }
    }
  }
  line.slope = slope;
  line.baseline = baseline;
  line.topLine = topY - topX * slope;
}

// A line is set in fixed pitch when its pitch deviates less than 7 % of the pitch, or 0.7 pixels
// where that is more. A departure from the design, which allowed a whole pixel: in blurred small
// print (9 points, 200 dpi) proportional lines whose letters broke into stems of even width came
// out at a pitch of 6 or 7 pixels deviating by 0.7 to 1.0, were read as fixed pitch, and their
// word space of a quarter pitch (3 pixels) cut every word into letters. Fixed-pitch lines deviate by
// 0.1 to 0.6 (0.8 at most) at a pitch of 14 to 15 pixels, where 7 % is over a pixel anyway.
// Measured on speckled 9-point lines at 200 dpi (`ocr_accuracy --point-size 9 --blur 0.7 --impulse
// 0.5 --lines 300`), words read: validation fonts English 67.2 -> 69.5 %, French 61.1 -> 63.5 %,
// Dutch 67.6 -> 69.7 % (0.6 pixels the same); training fonts 79.9/77.8/77.7 -> 83.0/80.6/80.1 %;
// the fixed-pitch training fonts read as before at 9 points speckled (75.8/69.8/74.0 %) and at 6
// points clean (67.1/60.1/65.1 %), and clean lines at 300 dpi as before.
bool EvenPitch(double pitch, double deviation) { return deviation < std::max(0.7, 0.07 * pitch); }

int EstimatePitch(const ShapeList* shapes, int32_t meanWidth, double* pitch, double* deviation) {
  const int32_t w = meanWidth, n = shapes->count;
  ShapeRecord* const* s = shapes->items;
  std::vector<int32_t> kept;
  for (int32_t i = 0; i + 1 < n; ++i) {
    if (!IsWide(s[i], w) || !IsWide(s[i + 1], w)) continue;
    const int32_t d = s[i + 1]->minX - s[i]->minX;
    if (d > 0 && d < 3 * w) kept.push_back(d);
  }
  if (kept.empty()) {
    *pitch = w;
    *deviation = 10000;
    return 0;
  }
  double m = 0, v = 0;
  MedianStats(kept.data(), static_cast<int32_t>(kept.size()), &m, &v);
  if (v > 0) {
    kept.clear();
    const ShapeRecord* p = nullptr;
    for (int32_t i = 0; i < n; ++i) {
      if (!IsWide(s[i], w)) continue;
      if (p) {
        int32_t d = s[i]->minX - p->minX;
        if (d > 0 && d < 4 * m) {
          d = OnePitch(d, m);
          if (d > m / 2) kept.push_back(d);
        }
      }
      p = s[i];
    }
    TrimmedStats(kept, &m, &v);
  }
  for (int pass = 0; pass < 2; ++pass) {
    kept.clear();
    for (int32_t i = 0; i + 1 < n; ++i) {
      const ShapeRecord* p = s[i];
      const ShapeRecord* q = s[i + 1];
      const int32_t left = Rnd(std::min(Centre(q) - m / 2, double(q->minX)) - std::min(Centre(p) - m / 2, double(p->minX)));
      const int32_t right =
          Rnd(std::max(Centre(q) + m / 2, double(q->maxX)) - std::max(Centre(p) + m / 2, double(p->maxX)));
      for (const int32_t value : {left, right})
        if (value > 0 && value < 4 * m) kept.push_back(OnePitch(value, m));
    }
    if (!TrimmedStats(kept, &m, &v)) break;
  }
  const double e1 = std::sqrt(v), p1 = m;

  double cell = p1, cellVariance = 1;
  kept.clear();
  auto mark = [&](const ShapeRecord* r) {
    const int32_t width = ShapeWidth(r);
    const int32_t c = width > 1.5 * cell ? std::max(1, Rnd(width / cell)) : 1;
    return (r->minX + (2 * c - 1) * r->maxX) / (2 * c);
  };
  const ShapeRecord* p = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    if (!IsWide(s[i], w)) continue;
    if (p) {
      int32_t g = mark(s[i]) - mark(p);
      if (g < 4 * cell) {
        g = OnePitch(g, cell);
        if (g > 0.75 * cell) kept.push_back(g);
      }
    }
    p = s[i];
  }
  TrimmedStats(kept, &cell, &cellVariance);
  *pitch = (p1 + cell) / 2;
  *deviation = (e1 + std::sqrt(cellVariance)) / 2;
  return EvenPitch(*pitch, *deviation) ? 1 : 0;
}

void LineMetrics(TextLine& line) {
  ComputeStats(line.shapes, &line.meanWidth, &line.meanHeight, nullptr, nullptr);
  LineBaselines(line);
  line.fixedPitch = EstimatePitch(line.shapes, static_cast<int32_t>(line.meanWidth), &line.pitch, &line.pitchDeviation);
  if (line.shapes->count > 0) {
    line.startX = line.shapes->items[0]->minX;
    line.endX = line.shapes->items[line.shapes->count - 1]->maxX;
  }
}

int32_t LeftEdge(const ShapeRecord* shape) { return shape->minX; }

int32_t RightEdge(const ShapeRecord* shape) {
  const int32_t w = ShapeWidth(shape), x = shape->maxX;
  int32_t target;
  switch (ShapeChar(shape)) {
    case '\'': case ',': case '1': case ';': case 'j': target = x + w / 4; break;
    case '.': case ':': target = x + w / 2; break;
    case '3': case '5': target = x + w / 6; break;
    case 'f': target = x - w / 3; break;
    default: return x;
  }
  const double p = ShapeP(shape);
  return static_cast<int32_t>((1 - p) * x + p * target);
}

double LineSlant(const ShapeList* shapes) {
  if (shapes->count < 2) return 0;
  const int32_t left = shapes->items[0]->minX;
  int32_t top = shapes->items[0]->minY, bottom = shapes->items[0]->maxY, right = left;
  for (int32_t i = 0; i < shapes->count; ++i) {
    top = std::min(top, shapes->items[i]->minY);
    bottom = std::max(bottom, shapes->items[i]->maxY);
    right = std::max(right, shapes->items[i]->maxX);
  }
  // The projection of the ink sheared by each slant: the share of the ink in the fullest columns,
  // a quarter of the line's columns.
  const auto score = [&](double s) {
    const int32_t width = right - left + 1 + static_cast<int32_t>(s * (bottom - top) + 1);
    std::vector<int32_t> bins(static_cast<size_t>(width), 0);
    for (int32_t i = 0; i < shapes->count; ++i) {
      const ShapeRecord* shape = shapes->items[i];
      for (int32_t p = 0; p < shape->count; ++p) {
        const auto bin = static_cast<size_t>(shape->points[p].x - left + static_cast<int32_t>(s * (shape->points[p].y - top) + 0.5));
        if (bin < bins.size()) ++bins[bin];
      }
    }
    std::sort(bins.begin(), bins.end(), std::greater<>());
    double sum = 0;
    for (size_t k = 0; k < bins.size() / 4; ++k) sum += bins[k];
    return sum;
  };
  // An italic line gathers its ink markedly better sheared: a tenth more than upright, which
  // upright print, whose round letters gather about as well either way, never reached on the
  // validation lines.
  const double upright = score(0);
  double best = 0, bestScore = upright * 1.1;
  for (const double s : {0.15, 0.2, 0.25, 0.3}) {
    const double v = score(s);
    if (v > bestScore) {
      bestScore = v;
      best = s;
    }
  }
  return best;
}

int32_t ShapeGap(const ShapeRecord* a, const ShapeRecord* b, double slant) {
  if (slant == 0) return LeftEdge(b) - RightEdge(a);
  const auto sheared = [&](const ShapePoint& p) { return p.x + slant * p.y; };
  double right = -1e9, left = 1e9;
  for (int32_t p = 0; p < a->count; ++p) right = std::max(right, sheared(a->points[p]));
  for (int32_t p = 0; p < b->count; ++p) left = std::min(left, sheared(b->points[p]));
  return static_cast<int32_t>(std::floor(left - right + 0.5)) - (RightEdge(a) - a->maxX);
}

// The least mean width, as a share of the line's height, that the word space estimate and the
// reading of the line's words take. A departure from the design, which took the mean width as it
// came: where blur and specks break the letters of a light face into stems and arches (P052 Roman at
// 9 points, 200 dpi: mean width 6.2 to 6.6 pixels on lines 16 to 17 high, 10 to 14 in the other
// faces) the estimate fell with the width and the word space came out at 6 pixels, the widest
// letter gaps of such a line ("Choi rs", "trea ted"; its spaces are 9 to 11); and the word search,
// which sizes by the width the cuts of touching shapes, the joins of broken ones and the width
// rules of the scores of the pieces, measured letters of such a line by their broken pieces. 0.6
// is the weight the estimate gives the height. Measured on speckled 9-point lines at 200 dpi (`ocr_accuracy --point-size 9 --blur 0.7
// --impulse 0.5 --lines 300 --fonts validation`), words read, English/French/Dutch:
//   the word space alone: 69.99/65.19/70.30 -> 70.58/65.74/70.45 % (0.5: 70.24/65.77/70.45; 0.7:
//   70.69/65.71/70.39 but clean English 91.14 -> 91.06 %); seed 2 71.72/66.07/70.48 ->
//   72.21/66.77/71.13 %, training fonts 83.48/81.25/80.46 -> 83.82/81.50/80.52 %;
//   the word search too: 70.72/65.74/70.48 -> 71.64/66.67/71.16 % (0.5: 71.39/66.47/71.10, 0.7:
//   71.61/66.63/71.23, 0.8: 71.61/66.60/71.38), seed 2 72.21/66.80/71.19 -> 73.22/67.70/72.06 %,
//   training fonts 83.82/81.53/80.58 -> 83.97/81.68/80.68 %; clean lines at 300 dpi
//   91.14/89.58/92.65 -> 91.18/89.65/92.65 %. The first reading of the line's shapes keeps the mean
//   width (the floor there too: 71.68/66.60/71.26 %).
constexpr double kLeastWidthShare = 0.6;

double LeastLetterWidth(double meanWidth, double referenceHeight) {
  return std::max(meanWidth, kLeastWidthShare * referenceHeight);
}

double LetterWidth(const TextLine& line) {
  return LeastLetterWidth(line.meanWidth, line.BaselineAt(line.startX) - line.TopLineAt(line.startX));
}

int32_t WordSpaceProportional(const ShapeList* shapes, double meanWidth, double referenceHeight, bool speckled,
                              double slant) {
  if (shapes->count < 2) return 0;
  const double estimate = (0.6 * referenceHeight + LeastLetterWidth(meanWidth, referenceHeight)) / 2 * 0.33;
  // The letter gaps: those under a fifth of the line's height or under the estimate, whichever is
  // wider, and not below 0. A departure from the design, which took every gap under the estimate:
  // where blur breaks letters into stems (light serif faces at 9 points, 200 dpi) the line's mean
  // width falls, the estimate with it, and only the narrower half of the letter gaps counted, while
  // pieces that overlap in x pulled the mean below 0; the word space came out at the width of a
  // letter gap and cut words into their letters (P052 Roman: letter gaps 3 to 5 pixels, spaces 9 to
  // 12, word space 5). Measured on speckled 9-point lines at 200 dpi (`ocr_accuracy --point-size 9
  // --blur 0.7 --impulse 0.5 --lines 300`), words read: validation fonts English 63.6 -> 65.3 %,
  // French 57.9 -> 59.5 %, Dutch 63.9 -> 66.0 %; training fonts 77.1/75.6/74.1 -> 77.7/76.4/74.7 %.
  // With the wider joins of FusionGapLimit: a fifth 67.2/61.1/67.6, a quarter 66.7/61.3/67.0, 0.3
  // 66.4/60.9/65.7, a fifth keeping the gaps below 0 66.9/60.9/67.1. Clean lines at 300 dpi read as
  // before.
  const double letterGapLimit = std::max(estimate, 0.2 * referenceHeight);
  std::vector<int32_t> gaps;
  for (int32_t i = 0; i + 1 < shapes->count; ++i) {
    const int32_t gap = ShapeGap(shapes->items[i], shapes->items[i + 1], slant);
    if (gap >= 0 && gap < letterGapLimit) gaps.push_back(gap);
  }
  double mean = 1;
  TrimmedStats(gaps, &mean, nullptr);
  // On a speckled zone two pixels over the estimate and the mean letter gap where the design adds
  // one: the specks cut from letters' edges open letter gaps a pixel wider here and there, and at
  // one pixel such a gap cut the word in two. Measured on speckled 9-point lines of the training
  // fonts at 200 dpi (ocr_accuracy --point-size 9 --blur 0.7 --impulse 0.5 --lines 100), words
  // read: English 76.3 -> 79.6 %, French 78.1 -> 79.4 %, Dutch 72.4 -> 74.2 % (at 10 points
  // 79.7/80.4/80.1 -> 80.3/81.8/80.7 %; three pixels gave less). A clean zone keeps one: tightly
  // set lyrics ("qui-et birds" of an engraved song) run together at two.
  return static_cast<int32_t>(estimate + mean) + (speckled ? 2 : 1);
}

int32_t WordSpaceFixed(const ShapeList* shapes, double pitch) {
  if (shapes->count < 2) return 0;
  return (static_cast<int32_t>(pitch) + 2) / 4 + 1;
}

int LineRecognition(TextLine& line, int32_t resolution, bool speckled) {
  const int32_t dpi = resolution > 0 ? resolution : 300;
  const int32_t interspace = static_cast<int32_t>(line.fixedPitch ? line.pitch : line.meanWidth);
  const int32_t m = static_cast<int32_t>(line.meanHeight);
  double up = line.TopLineAt(line.startX), down = line.BaselineAt(line.startX);
  const double r = down - up;
  if (r < 8) return 1;
  // Departs from the design, which rejects only lines under 8 pixels: a line under 5.5 points (on
  // the font-size scale below) is no text either. On a score page the reader meets augmentation
  // dots and small music shapes of an engraved font larger than the design's; read as letters
  // ("U", "N", "1" over 9-pixel dots at 300 dpi, "D'" over a low half note, about 5 points) and
  // taken for text, the music under them was painted out and its notes lost. Measured on the
  // tuned pages of the recognition page set: page_37 blur 0.889 -> 0.901 and page_46 blur 0.568
  // -> 0.580 F1, no copy lower; with networks trained on more typefaces, which read more such
  // words, the cut keeps page_31 noise/blur/200, page_43 noise and page_46 noise/blur from losing
  // 0.01 to 0.02. Measure numbers, the smallest print there, stay words but for a few in blurred or
  // turned copies. Speckled 9-point lines of the validation fonts at 200 dpi (ocr_accuracy
  // --point-size 9 --blur 0.7 --impulse 0.5 --lines 300) read as without (69.51, 63.53, 69.68 %);
  // a cut at 7 points cost up to 0.1 of them with the other networks, one at 5 kept the "D'".
  if (r * 105 < kLeastTextPoints * dpi) return 1;
  line.fontSize = 2 * static_cast<int32_t>((r * 105 / dpi + 1) / 2);

  ShapeList* shapes = line.shapes;
  const double startDown = down;
  int32_t low = 0;
  double sum = 0;
  for (int32_t i = 0; i < shapes->count;) {
    ShapeRecord* s = shapes->items[i];
    if ((m / 8) * (interspace / 7) >= ShapeWidth(s) * ShapeHeight(s)) {
      RemoveShapeAt(shapes, i);
      continue;
    }
    ClassifyShape(s, up, down, line.fixedPitch, interspace, m);
    if (ShapeP(s) < 0.1) ++low;
    sum += ShapeP(s);
    ++i;
  }
  const int32_t n = shapes->count;
  if (n == 0) return 1;
  const double adjusted = down - up;
  if (std::fabs(adjusted - r) > 0.2 * r && sum / n < 0.75) {
    down = startDown;
    up = startDown - adjusted;
    low = 0;
    for (int32_t i = 0; i < n; ++i) {
      ClassifyShape(shapes->items[i], up, down, line.fixedPitch, interspace, m);
      if (ShapeP(shapes->items[i]) < 0.1) ++low;
    }
  }
  // Gaps of an italic line are measured along its slant: upright, the box of a leaning ascender
  // reaches over the white before the next word, and the hook of an italic f or j back under the
  // word before ("clasps fastest" read as one word, "admit father," too).
  line.slant = line.fixedPitch ? 0 : LineSlant(shapes);
  line.wordSpace = line.fixedPitch ? WordSpaceFixed(shapes, interspace)
                                   : WordSpaceProportional(shapes, line.meanWidth, r, speckled, line.slant);
  return low > n * 3 / 4 ? 1 : 0;
}

}  // namespace ocr
