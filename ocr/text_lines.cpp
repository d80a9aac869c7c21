// Cleaning of a zone's shapes and the building of its text lines.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ocr/blobify.h"
#include "ocr/statistics.h"
#include "ocr/text_line.h"

namespace ocr {
namespace {

// Turns the shapes of a zone into text lines by editing lists of shapes in place. One group of
// functions takes out what is not text (frames, thin lines, large objects, rules) and joins the
// stacked parts of characters. NextTextLine then moves one line's shapes out of the zone's list
// per call, from the top down, until it returns nullptr. The last steps work across finished
// lines: GroupLineBlocks evens out their means and CutNeighbourLineShapes divides shapes between
// neighbours. Both read baselines, top lines and mean sizes, so these must be set before. Rows
// grow downward throughout.
int32_t RoundHalfUp(double v) { return static_cast<int32_t>(v + 0.5); }
double MidY(const ShapeRecord* s) { return (s->minY + s->maxY) / 2.0; }

// Removes the shapes for which `drop` holds.
template <typename Drop>
void RemoveWhere(ShapeList* shapes, Drop drop) {
  // The index stands still after a removal, because the next shape then takes place i.
  for (int32_t i = 0; i < shapes->count;)
    if (drop(shapes->items[i]))
      RemoveShapeAt(shapes, i);
    else
      ++i;
}

// A frame is sparse and has its ink along its border. A box of 200 x 100 with 2000 points has 10
// pixels of area per point and passes the limit of about 8.26; with 3000 points it has 6.67 and
// does not. The test for an empty shape comes first to keep the division from zero.
bool IsFrame(const ShapeRecord* s) {
  const double area = static_cast<double>(ShapeWidth(s)) * ShapeHeight(s);
  if (s->count == 0 || area / s->count <= 256.0 / 31) return false;
  for (int32_t i = 0; i < s->count; ++i) {
    const ShapePoint p = s->points[i];
    // One point more than 5 pixels inside all four sides rules the frame out. Where maxX - minX is
    // under 12 no point can lie that deep, so the density alone decides.
    if (s->minX + 5 < p.x && p.x < s->maxX - 5 && s->minY + 5 < p.y && p.y < s->maxY - 5) return false;
  }
  return true;
}

// The share of its width that a row must cover to count as a rule. Short shapes need more, as a
// few letters could fill them by chance: 40 pixels ask for more than 36 points, 200 pixels for
// more than 140.
int32_t CoveragePercent(int32_t width) {
  if (width <= 49) return 90;
  if (width <= 99) return 80;
  if (width <= 149) return 75;
  return 70;
}

// A fitted rule through the bottom of a shape: slope and the intercepts of its centre line.
struct Rule {
  // The row at x is centre + slope * x, so the centre is an intercept at x = 0 and not a row
  // inside the shape when the slope is not 0.
  double slope = 0;
  double centre = 0;
  int32_t thickness = 0;
};

bool FitPoints(const std::vector<ShapePoint>& points, double* slope, double* intercept, double* deviation) {
  std::vector<int32_t> xs, ys;
  xs.reserve(points.size());
  ys.reserve(points.size());
  for (const ShapePoint p : points) {
    xs.push_back(p.x);
    ys.push_back(p.y);
  }
  return RobustLineFit(xs.data(), ys.data(), static_cast<int32_t>(xs.size()), slope, intercept, deviation) == 0;
}

// Looks for a nearly level rule in the lower part of a shape. Two line fits give the slope, then a
// line of that slope moves down one row at a time until enough points lie on it. The parameter c
// is the stroke measure from RemoveRules, and `rows` is a buffer reused from shape to shape.
bool FindRule(const ShapeRecord* s, double meanWidth, int32_t c, ShapeRows& rows, Rule* rule) {
  const int32_t width = ShapeWidth(s), height = ShapeHeight(s);
  // A rule spans at least three mean letters, and the shape may hold no more ink than 8c full
  // rows. The product is taken in 64 bits so that wide shapes do not overflow it.
  if (width < 3 * meanWidth || s->count > static_cast<int64_t>(width) * 8 * c) return false;
  // The band starts at the higher of two rows, so it holds at least the last c + 1 rows. With minY
  // 100, maxY 129 and c 4 these are 125 and 124, and points from row 124 down are taken.
  const int32_t from = std::min(s->maxY - c, s->minY + static_cast<int32_t>(4.0 * height / 5));
  std::vector<ShapePoint> bottom;
  for (int32_t i = 0; i < s->count; ++i)
    if (s->points[i].y >= from) bottom.push_back(s->points[i]);
  if (bottom.size() < 0.9 * width) return false;
  double a = 0, b = 0, dev = 0;
  if (!FitPoints(bottom, &a, &b, &dev) || a < -0.1 || a > 0.1) return false;
  // The added 1 keeps a band of one pixel either side when the points fit exactly and the
  // deviation is 0.
  const double tolerance = 4 * std::sqrt(dev) + 1;
  std::vector<ShapePoint> near;
  for (const ShapePoint p : bottom)
    if (std::fabs(p.y - (b + a * p.x)) <= tolerance) near.push_back(p);
  // The second fit is free of the outliers that pulled at the first, so its slope is held to half
  // the range, 0.05 instead of 0.1.
  if (near.size() < 0.9 * width || !FitPoints(near, &a, &b, &dev) || a < -0.05 || a > 0.05) return false;
  const int32_t k = CoveragePercent(width);
  // At this intercept the line passes one row below the box at its left side, where the search
  // gives up.
  const double limit = s->maxY - a * s->minX + 1;
  // Starts above the fitted line by the mean number of rows the near points fill: 620 points over
  // a width of 200 give 3 rows. The second term stops the start from lying far above the box.
  double j = std::max(b - static_cast<int32_t>(near.size() / width),
                      s->minY - std::min(a * s->minX, a * s->maxX) - 1);
  rows.Assign(s);
  while (!rows.CountOnLine(a, j, width * k / 100)) {
    if (++j > limit) return false;
  }
  const double m = j;
  // The rule goes on downward while rows keep half the coverage asked of the first, since its
  // lower edge may be ragged. The end e is the first intercept that fails: rows 120 to 122 give m
  // 120, e 123, thickness 4 and centre 121.5.
  double e = m + 1;
  while (e <= limit && rows.CountOnLine(a, e, width * k / 200)) ++e;
  rule->slope = a;
  rule->thickness = static_cast<int32_t>(e - m + 1);
  rule->centre = (m + e) / 2;
  return true;
}

// Index of the first shape whose max x reaches x, or the count.
int32_t InsertionPoint(const ShapeList* list, int32_t x) {
  for (int32_t i = 0; i < list->count; ++i)
    if (list->items[i]->maxX >= x) return i;
  return list->count;
}

// Weighted sums of a block of lines.
struct BlockSums {
  // Each sum is weighted by the number of shapes in a line, so dividing by n gives means in which
  // long lines count for more. The block is the run of `count` lines from `first`.
  double n = 0, height = 0, reference = 0, width = 0, pitch = 0, deviation = 0;
  int32_t first = 0, count = 0;
  // A line without shapes adds nothing to the sums but is still counted, so it receives the
  // block's means too.
  void Add(const TextLine& l, double chars) {
    n += chars;
    height += chars * l.meanHeight;
    reference += chars * (l.baseline - l.topLine);
    width += chars * l.meanWidth;
    pitch += chars * l.pitch;
    deviation += chars * l.pitchDeviation;
    ++count;
  }
};

void CloseBlock(TextLine* lines, const BlockSums& b) {
  // A single line keeps its own values, and a block without shapes has no mean to give.
  if (b.count < 2 || b.n <= 0) return;
  const double mh = b.height / b.n, mr = b.reference / b.n, mw = b.width / b.n, mp = b.pitch / b.n,
               md = b.deviation / b.n;
  for (int32_t i = b.first; i < b.first + b.count; ++i) {
    TextLine& l = lines[i];
    l.topLine = l.baseline - mr;
    l.meanWidth = mw;
    l.meanHeight = mh;
    l.pitch = mp;
    l.fixedPitch = EvenPitch(mp, md) ? 1 : 0;
  }
}

// The difference as a share of the smaller value: 20 and 22 give 0.1. A value of zero or less
// gives a huge distance, so such a line never agrees.
double Relative(double a, double b) {
  const double least = std::min(a, b);
  return least > 0 ? std::fabs(a - b) / least : 1e9;
}

// B's top line lies below A's baseline at both ends.
bool Separated(const TextLine& a, const TextLine& b) {
  return a.endX >= b.startX && b.TopLineAt(b.startX) > a.BaselineAt(a.startX) &&
         b.TopLineAt(b.endX) > a.BaselineAt(a.endX);
}

// Cuts the shapes of line a that reach into line b at b's top line; the upper part stays in a and
// the lower part goes to b. The early break relies on a's shapes being ordered by minX.
int CutDownward(TextLine& a, TextLine& b) {
  ShapeList* list = a.shapes;
  for (int32_t i = 0; i < list->count; ++i) {
    ShapeRecord* s = list->items[i];
    if (s->minX > b.endX) break;
    if (s->maxX < b.startX) continue;
    const int32_t y = RoundHalfUp(b.TopLineAt(s->minX));
    // A shape reaching into b by no more than a quarter of its mean height stays whole, as a
    // descender would. With b's top at 100 and a mean height of 24, a bottom at row 106 is left
    // and one at 107 is cut.
    if (y + static_cast<int32_t>(b.meanHeight / 4) >= s->maxY) continue;
    ShapeRecord *upper = nullptr, *lower = nullptr;
    if (SplitShapeAtRow(s, y, &upper, &lower) != 0) return -1;
    // The lower part goes in at its place by x, which keeps b's list in left to right order. Once
    // inserted it belongs to b, so an empty part, which is never inserted, must be freed here.
    if (lower->count > 0 && InsertShape(b.shapes, InsertionPoint(b.shapes, lower->minX), lower) != 0) {
      FreeShape(upper);
      FreeShape(lower);
      return -1;
    }
    if (lower->count == 0) FreeShape(lower);
    if (upper->count > 0) {
      ReplaceShapeAt(list, i, upper);
    } else {
      FreeShape(upper);
      // Stepping back lets the loop's increment land on the shape that has moved into this place.
      RemoveShapeAt(list, i--);
    }
  }
  return 0;
}

// The counterpart for shapes of line b that rise into line a: the upper part moves to a, the lower
// part stays in b. The cut is again at b's top line, not at a's baseline.
int CutUpward(TextLine& a, TextLine& b) {
  ShapeList* list = b.shapes;
  for (int32_t i = 0; i < list->count; ++i) {
    ShapeRecord* s = list->items[i];
    if (s->minX > a.endX) break;
    // A shape must start at least 2 rows above a's baseline to be cut: with the baseline at 80, a
    // top at 78 goes on and one at 79 is left.
    if (s->maxX < a.startX || RoundHalfUp(a.BaselineAt(s->minX)) - 2 < s->minY) continue;
    const int32_t y = RoundHalfUp(b.TopLineAt(s->minX));
    if (s->minY >= y) continue;
    ShapeRecord *upper = nullptr, *lower = nullptr;
    if (SplitShapeAtRow(s, y, &upper, &lower) != 0) return -1;
    const int32_t at = InsertionPoint(a.shapes, lower->count > 0 ? lower->minX : s->minX);
    if (upper->count > 0 && InsertShape(a.shapes, at, upper) != 0) {
      FreeShape(upper);
      FreeShape(lower);
      return -1;
    }
    if (upper->count == 0) FreeShape(upper);
    if (lower->count > 0) {
      ReplaceShapeAt(list, i, lower);
    } else {
      FreeShape(lower);
      RemoveShapeAt(list, i--);
    }
  }
  return 0;
}

}  // namespace

// Draws the points into an image just as large as their box and labels that with Blobify. The
// pieces come back in the image's coordinates, so they are moved by the box's corner at the end.
ShapeList* LabelShapePieces(const ShapeRecord* rest) {
  const ImageRecord* image = BuildPointsImage(&rest, 1, rest->minX, rest->minY, rest->maxX, rest->maxY);
  if (!image) return nullptr;
  ShapeList* pieces = Blobify(image);
  FreePointsImage(const_cast<ImageRecord*>(image));
  if (!pieces) return nullptr;
  if (MergeOverlappingShapes(pieces) != 0) {
    FreeShapeList(pieces);
    return nullptr;
  }
  TranslateShapes(pieces, rest->minX, rest->minY);
  return pieces;
}

bool CountPointsOnLine(double slope, double intercept, int32_t n, const ShapeRecord* shape) {
  int32_t on = 0;
  for (int32_t i = 0; i < shape->count; ++i) {
    const ShapePoint p = shape->points[i];
    // Counting stops at the first point past n. ShapeRows::CountOnLine must round with the same
    // expression, or the two would answer differently.
    if (static_cast<int32_t>(slope * p.x + intercept + 0.5) == p.y && ++on > n) return true;
  }
  return false;
}

// Sorts the points by row with a counting sort. The bounds start at the opposite sides of the
// shape's box and close in on the points themselves, because the row index is built on the rows
// really used.
void ShapeRows::Assign(const ShapeRecord* shape) {
  minY_ = shape->maxY;
  maxY_ = shape->minY;
  minX_ = shape->maxX;
  maxX_ = shape->minX;
  for (int32_t i = 0; i < shape->count; ++i) {
    const ShapePoint p = shape->points[i];
    minY_ = std::min(minY_, p.y);
    maxY_ = std::max(maxY_, p.y);
    minX_ = std::min(minX_, p.x);
    maxX_ = std::max(maxX_, p.x);
  }
  // Counts go one place to the right, so the running sum turns them into starts. Points in rows
  // 10, 10 and 12 give 0, 2, 0, 1 and then 0, 2, 2, 3: row 11 is empty and the last entry is the
  // total.
  starts_.assign(shape->count > 0 ? static_cast<size_t>(maxY_ - minY_) + 2 : 1, 0);
  for (int32_t i = 0; i < shape->count; ++i) ++starts_[static_cast<size_t>(shape->points[i].y - minY_) + 1];
  for (size_t r = 1; r < starts_.size(); ++r) starts_[r] += starts_[r - 1];
  xs_.resize(static_cast<size_t>(shape->count));
  // Each row's start moves on to its end as its points are placed, which is the next row's start.
  for (int32_t i = 0; i < shape->count; ++i) {
    const ShapePoint p = shape->points[i];
    xs_[static_cast<size_t>(starts_[static_cast<size_t>(p.y - minY_)]++)] = p.x;
  }
  // Placing the points left each entry at its row's end, so all are shifted back by one row. Going
  // from the last to the first reads each value before it is overwritten.
  for (size_t r = starts_.size() - 1; r > 0; --r) starts_[r] = starts_[r - 1];
  starts_[0] = 0;
}

bool ShapeRows::CountOnLine(double slope, double intercept, int32_t n) const {
  if (xs_.empty()) return false;
  // The row a point is on is monotonic in its x, so the points on the line lie in the rows it
  // meets at the shape's two sides: a line with too few points there is passed without a look.
  const auto rowAt = [&](int32_t x) { return static_cast<int32_t>(slope * x + intercept + 0.5); };
  const int32_t from = std::max(std::min(rowAt(minX_), rowAt(maxX_)), minY_);
  const int32_t to = std::min(std::max(rowAt(minX_), rowAt(maxX_)), maxY_);
  // A line that misses the shape gives from > to; this must be tested first, since the indices
  // after it could lie outside the table.
  if (from > to || starts_[static_cast<size_t>(to - minY_) + 1] - starts_[static_cast<size_t>(from - minY_)] <= n)
    return false;
  int32_t on = 0;
  for (int32_t y = from; y <= to; ++y)
    for (int32_t i = starts_[static_cast<size_t>(y - minY_)]; i < starts_[static_cast<size_t>(y - minY_) + 1]; ++i)
      if (rowAt(xs_[static_cast<size_t>(i)]) == y && ++on > n) return true;
  return false;
}

void RemoveFrames(ShapeList* shapes) { RemoveWhere(shapes, IsFrame); }

void RemoveLoneLines(ShapeList* shapes) {
  RemoveWhere(shapes, [](const ShapeRecord* s) {
    // A shape of 200 x 5 has a ratio of 40 and goes; one of 160 x 5 has exactly 32 and stays.
    const double w = ShapeWidth(s), h = ShapeHeight(s);
    return (w / h > 32 && h <= 5) || (h / w > 32 && w <= 5);
  });
}

void ExtractLargeObjects(double meanHeight, ShapeList* shapes, ShapeList* largeObjects, double meanWidth) {
  // The area limit uses the means cut to whole pixels, in 64 bits against overflow; the height
  // limit uses the mean as given. Means of 10.9 and 20.9 allow an area of 1800 and a height of
  // 83.6.
  const int64_t mw = static_cast<int64_t>(meanWidth), mh = static_cast<int64_t>(meanHeight);
  for (int32_t i = 0; i < shapes->count;) {
    const ShapeRecord* s = shapes->items[i];
    const int64_t area = static_cast<int64_t>(ShapeWidth(s)) * ShapeHeight(s);
    // A shape that cannot be moved stays in the zone, and the index passes it so that the loop
    // ends.
    if ((area > 9 * mw * mh || ShapeHeight(s) > 4 * meanHeight) && MoveShapeTo(largeObjects, shapes, i) == 0) continue;
    ++i;
  }
}

int32_t RemoveRules(ShapeList* shapes, UnderlineTable* underlines, double meanWidth, double meanHeight) {
  // A sixth of the mean height, at least 1: a height of 30 gives 5.
  const int32_t c = std::max(1, static_cast<int32_t>(meanHeight) / 6);
  int32_t recorded = 0;
  int32_t remaining = shapes->count;  // pieces appended at the end are not examined again
  ShapeRows rows;
  for (int32_t i = 0; i < remaining;) {
    ShapeRecord* s = shapes->items[i];
    Rule rule;
    if (!FindRule(s, meanWidth, c, rows, &rule)) {
      ++i;
      continue;
    }
    // With the table full a rule is still taken out of the shapes, but it is neither recorded nor
    // counted in the result.
    if (underlines->count < UnderlineTable::kCapacity) {
      const double mid = (s->minX + s->maxX) / 2;
      underlines->entries[underlines->count++] = {static_cast<int32_t>(rule.centre + rule.slope * mid), s->minX, s->maxX};
      ++recorded;
    }
    ShapeRecord* rest = NewShape();
    if (!rest) return -1;
    // The reach takes in a little more than the rows found, to clear ragged edges. A level rule on
    // rows 120 to 122 has centre 121.5 and reach 3, so rows 119 to 124 go.
    const double reach = rule.thickness / 2 + 1;
    for (int32_t p = 0; p < s->count; ++p) {
      const ShapePoint pt = s->points[p];
      if (std::fabs(pt.y - (rule.centre + rule.slope * pt.x)) <= reach) continue;
      if (AddPoint(rest, pt.x, pt.y) != 0) {
        FreeShape(rest);
        return -1;
      }
    }
    ShapeList* pieces = rest->count > 0 ? LabelShapePieces(rest) : NewShapeList();
    FreeShape(rest);
    if (!pieces) return -1;
    for (int32_t p = 0; p < pieces->count; ++p)
      if (AddShape(shapes, pieces->items[p]) != 0) {
        FreeShapeList(pieces);
        return -1;
      }
    FreeShapeList(pieces);
    // The shape leaves the list once its pieces are in it. Lowering `remaining` with the removal
    // keeps the appended pieces beyond the end of the loop.
    RemoveShapeAt(shapes, i);
    --remaining;
  }
  return recorded;
}

// Joins parts such as a dot and its stem. With h 20, a dot on rows 100 to 103 over a stem on rows
// 108 to 125 makes 26 rows; their facing edges are 5 apart, within c = 10, so they join if they
// overlap by half the narrower width.
int AssembleCharacters(ShapeList* shapes, double meanWidth, double meanHeight) {
  const double h = meanHeight, c = h / 2;
  for (int32_t i = 0; i < shapes->count; ++i) {
    for (int32_t j = i + 1; j < shapes->count; ++j) {
      const ShapeRecord* q = shapes->items[i];
      const ShapeRecord* p = shapes->items[j];
      // Ends the search on the assumption that the shapes are ordered by minY; in another order,
      // parts further down the list would be missed.
      if (p->minY > q->minY + 2 * h) break;
      const int32_t combined = std::max(q->maxY, p->maxY) - std::min(q->minY, p->minY) + 1;
      if (combined >= 2 * h) continue;
      const bool close = std::abs(q->minY - p->minY) <= c || std::abs(q->maxY - p->maxY) <= c ||
                         std::abs(q->maxY - p->minY) <= c || std::abs(q->minY - p->maxY) <= c;
      if (combined >= h && !close) continue;
      const int32_t overlap = std::min(q->maxX, p->maxX) - std::max(q->minX, p->minX) + 1;
      if (overlap < std::min(ShapeWidth(q), ShapeWidth(p)) / 2.0) continue;
      // A tall union needs a further check: the lower shape, or q if the two meet in height, must
      // exceed a third of the mean letter in width or height. This keeps a small mark from being
      // joined to a distant shape above.
      if (combined > 3 * h / 2) {
        const ShapeRecord* deciding = q->maxY < p->minY ? p : q;
        if (3 * ShapeWidth(deciding) <= meanWidth && 3 * ShapeHeight(deciding) <= h) continue;
      }
      ShapeRecord* merged = AddShapes(q, p);
      if (!merged) return -1;
      ReplaceShapeAt(shapes, i, merged);
      RemoveShapeAt(shapes, j);
      // The larger box may now reach shapes already passed over. Each merge shortens the list, so
      // the repeats come to an end.
      j = i;  // scan again for the grown shape
    }
  }
  return 0;
}

// Compares every pair with no regard to vertical distance, so the list needs no order. After a
// merge the scan starts again for the grown shape.
int MergeOverlappingShapes(ShapeList* list) {
  for (int32_t i = 0; i < list->count; ++i)
    for (int32_t j = i + 1; j < list->count; ++j) {
      if (HorizontalOverlap(list->items[i], list->items[j]) < 0.5) continue;
      ShapeRecord* merged = AddShapes(list->items[i], list->items[j]);
      if (!merged) return -1;
      ReplaceShapeAt(list, i, merged);
      RemoveShapeAt(list, j);
      j = i;
    }
  return 0;
}

namespace {

bool IsSmallMark(const ShapeRecord* s, int32_t h) { return ShapeWidth(s) <= 5 && ShapeHeight(s) <= h / 2; }

// Whether a shape lies level with a line of centre `centre` and height h: its middle less than 3h / 4
// below the centre, and for a small mark its top. Departs from the design, which takes every shape
// by its middle: a comma hangs below the baseline, and in 9-point print at 200 dpi (h 12 or 13) its
// middle lies 9 below the centre, where the window ends; it became a line of its own, rejected, and
// "milieu," read "milieu". Measured on speckled 9-point lines at 200 dpi (`ocr_accuracy --point-size
// 9 --blur 0.7 --impulse 0.5 --lines 300 --fonts validation`), words read: English 69.95 -> 69.99 %,
// French 65.13 -> 65.19 %, Dutch 70.15 -> 70.30 %; words that lost their comma 11/12/12 -> 6/8/6.
bool LevelWithLine(const ShapeRecord* s, int32_t centre, int32_t h) {
  const double y = IsSmallMark(s, h) ? s->minY : (s->minY + s->maxY) / 2.0;
  // The window has no upper limit: lines are taken from the top down, so what lies higher joins
  // this one. The limit is whole rows: h 13 gives 9.
  return y - centre < 3 * h / 4;
}

}  // namespace

// Estimates the height and centre of the topmost line from its highest shapes, starts at the
// leftmost shape reaching that level, and then collects shapes to the right while following the
// line's drift.
ShapeList* NextTextLine(ShapeList* shapes, double meanHeight) {
  if (shapes->count == 0) return nullptr;
  int32_t top = shapes->items[0]->minY;
  for (int32_t i = 1; i < shapes->count; ++i) top = std::min(top, shapes->items[i]->minY);
  std::vector<int32_t> tops, bottoms;
  for (int32_t i = 0; i < shapes->count && tops.size() < 100; ++i)
    if (shapes->items[i]->minY < top + 8) {
      tops.push_back(shapes->items[i]->minY);
      bottoms.push_back(shapes->items[i]->maxY);
    }
  double tm = 0, bm = 0;
  SampleStats(tops.data(), static_cast<int32_t>(tops.size()), nullptr, nullptr, &tm, nullptr);
  SampleStats(bottoms.data(), static_cast<int32_t>(bottoms.size()), nullptr, nullptr, &bm, nullptr);
  int32_t h = RoundHalfUp(bm - tm);
  double probe = bm;
  // Up to 7 samples may be just accents or dots, so the zone's mean height is averaged in. A lone
  // mark on rows 100 to 104 gives 4; with a mean of 24, h becomes 14 and the probe moves to row
  // 114.
  if (tops.size() <= 7) {
    h = static_cast<int32_t>((meanHeight + h) / 2);
    probe = tm + h;
  }
  const int32_t probeRow = RoundHalfUp(probe);
  int32_t first = -1;
  for (int32_t i = 0; i < shapes->count; ++i)
    if (MidY(shapes->items[i]) <= probeRow && (first < 0 || shapes->items[i]->minX < shapes->items[first]->minX))
      first = i;
  if (first < 0) return nullptr;
  ShapeList* line = NewShapeList();
  if (!line || MoveShapeTo(line, shapes, first) != 0) {
    FreeShapeList(line);
    return nullptr;
  }
  int32_t centre = static_cast<int32_t>((bm + tm + 1) / 2);
  int32_t last = line->items[0]->minX;
  for (;;) {
    int32_t next = -1;
    for (int32_t i = 0; i < shapes->count; ++i) {
      const ShapeRecord* s = shapes->items[i];
      // Takes the leftmost level shape not left of the last one. Equal minX is allowed, as the
      // last shape has already left the zone's list.
      if (LevelWithLine(s, centre, h) && s->minX >= last && (next < 0 || s->minX < shapes->items[next]->minX))
        next = i;
    }
    if (next < 0) break;
    const ShapeRecord* s = shapes->items[next];
    const bool smallMark = IsSmallMark(s, h);
    last = s->minX;
    // The centre moves a quarter of the way to each new shape, which follows a sloping line: 100
    // and a middle of 108 give 102. Small marks join without moving it, since they sit off the
    // centre.
    if (!smallMark) centre = ((s->minY + s->maxY) / 2 + 3 * centre) / 4;
    if (MoveShapeTo(line, shapes, next) != 0) {
      FreeShapeList(line);
      return nullptr;
    }
  }
  return line;
}

// Walks down the lines and keeps a block open while each next line resembles its running means; a
// line that differs closes the block and opens a new one.
void GroupLineBlocks(TextLine* lines, int32_t count) {
  if (count <= 0) return;
  BlockSums block;
  block.Add(lines[0], lines[0].shapes ? lines[0].shapes->count : 0);
  for (int32_t i = 1; i < count; ++i) {
    const TextLine& l = lines[i];
    const double n = l.shapes ? l.shapes->count : 0;
    const double mh = block.height / std::max(block.n, 1.0), mr = block.reference / std::max(block.n, 1.0),
                 mw = block.width / std::max(block.n, 1.0);
    const double r = l.baseline - l.topLine;
    const double dh = Relative(l.meanHeight, mh), dw = Relative(l.meanWidth, mw);
    const double least = std::min(mr + 1, r + 1);
    const double dr = least > 0 ? std::fabs((r + 1) - mr) / least : 1e9;
    // The better of the two height measures counts for three quarters and the width for one. With
    // dw 0.08, dh 0.15 and dr 0.04 the distance is 0.05, and the line stays in the block.
    double dist = 0.25 * dw + 0.75 * std::min(dh, dr);
    // Means of fewer than 25 shapes vary more, so halving the distance lets such lines differ by
    // up to twice as much.
    if (block.n < 25 || n < 25) dist /= 2;
    if (dist >= 0.1) {
      CloseBlock(lines, block);
      block = BlockSums{};
      block.first = i;
    }
    block.Add(l, n);
  }
  CloseBlock(lines, block);
}

// Going down the page lets a piece handed to the next line be cut again at the line after it, so a
// shape across three lines is divided twice. The cuts change the shape lists alone; the lines'
// metrics stay as they were.
int CutNeighbourLineShapes(TextLine* lines, int32_t count) {
  for (int32_t i = 0; i + 1 < count; ++i)
    if (Separated(lines[i], lines[i + 1]) && CutDownward(lines[i], lines[i + 1]) != 0) return -1;
  for (int32_t i = 0; i + 1 < count; ++i)
    if (Separated(lines[i], lines[i + 1]) && CutUpward(lines[i], lines[i + 1]) != 0) return -1;
  return 0;
}

}  // namespace ocr
