#include "ocr/fusion_split.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "image/profiles.h"
#include "ocr/char_classifier.h"
#include "ocr/char_result.h"
#include "ocr/library_report.h"
#include "ocr/ocr_memory.h"
#include "ocr/reading_context.h"
#include "ocr/text_line.h"

namespace ocr {
namespace {

ShapeRecord* ItemOrNull(const ShapeList* word, int32_t i) {
  return i >= 0 && i < word->count ? word->items[i] : nullptr;
}

void Scale(ShapeRecord* shape, double f) {
  CharResult* r = GetCharResult(shape);
  if (!r) return;
  for (double& s : r->scores) s *= f;
  r->probability *= f;
  r->correctedProbability *= f;
}

// Classifies a shape with the lines of another shape's result, writing the moved lines back there.
void ClassifyWithLinesOf(ShapeRecord* shape, ShapeRecord* linesOf, int32_t fixedPitch, int32_t interspace,
                         int32_t meanHeight) {
  CharResult* lines = GetCharResult(linesOf);
  double up = lines ? lines->up : 0, down = lines ? lines->down : 0;
  ClassifyShape(shape, up, down, fixedPitch, interspace, meanHeight);
  if (lines) {
    lines->up = up;
    lines->down = down;
  }
}

// The word with `span` shapes from k replaced by one shape; nullptr when the copy cannot be made.
ShapeList* WordWithFusion(const ShapeList* word, int32_t k, int32_t span, ShapeRecord* fused) {
  ShapeList* copy = ShareShapeList(word);
  if (!copy) return nullptr;
  for (int32_t i = 0; i < span; ++i) RemoveShapeAt(copy, k);
  if (InsertShape(copy, k, fused) != 0) {
    FreeShapeList(copy);
    return nullptr;
  }
  return copy;
}

FusionEntry* FindFusion(FusionCache& cache, int32_t minX, int32_t maxX) {
  for (int32_t i = 0; i < cache.count; ++i)
    if (cache.entries[i].minX == minX && cache.entries[i].maxX == maxX) return &cache.entries[i];
  return nullptr;
}

// The fusion of `span` shapes from k, decided by `accept` on the fused shape's Q (which may scale it).
template <typename Accept>
ShapeList* TestFusion(const ShapeList* word, int32_t k, int32_t span, int32_t interspace, int32_t meanHeight,
                      int32_t fixedPitch, int caseClass, FusionCache& cache, const char* cachedTag,
                      const char* cachedText, const char* newTag, const char* newText, const char* fullText,
                      Accept accept) {
  ShapeRecord* first = word->items[k];
  ShapeRecord* last = word->items[k + span - 1];
  if (const FusionEntry* hit = FindFusion(cache, first->minX, last->maxX)) {
    if (!hit->accepted) return nullptr;
    ShapeList* result = WordWithFusion(word, k, span, hit->fused);
    if (!result) ReportLibraryError(cachedTag, "%s", cachedText);
    return result;
  }
  ShapeRecord* fused = AddShapes(first, word->items[k + 1]);
  if (fused && span == 3) {
    ShapeRecord* three = AddShapes(fused, last);
    FreeShape(fused);
    fused = three;
  }
  if (!fused) return nullptr;
  ClassifyWithLinesOf(fused, first, fixedPitch, interspace, meanHeight);
  if (caseClass != kOtherWord)
    RepickCharacter(fused, ItemOrNull(word, k + span), k, ItemOrNull(word, k - 1), caseClass,
                    word->count - (span - 1));
  const bool accepted = GetCharResult(fused) && accept(fused);
  if (cache.count < kWordCacheSize) {
    cache.entries[cache.count++] = {first->minX, last->maxX, accepted, accepted ? fused : nullptr};
    if (accepted) ++fused->refCount;
  } else {
    ReportLibraryMessage("TestFusion", 1, "%s", fullText);
  }
  if (!accepted) {
    FreeShape(fused);
    return nullptr;
  }
  ShapeList* result = WordWithFusion(word, k, span, fused);
  if (!result) {
    ReportLibraryError(newTag, "%s", newText);
    if (fused->refCount == 0) FreeShape(fused);
  }
  return result;
}

int32_t Gap(const ShapeRecord* left, const ShapeRecord* right) { return right->minX - left->maxX - 1; }

// The widest gap (white columns) across which two pieces are tried as one character: a tenth of
// the mean height, at most 2, as the design has it, but 3 in print under 20 pixels high. A departure
// from the design: in blurred small print the hairlines (the arch of an n, the joins of an a or an
// o) vanish and the stems they joined stand two or three pixels apart, read as "ir", "ci" and the
// like. Measured on speckled 9-point lines at 200 dpi (`ocr_accuracy --point-size 9 --blur 0.7
// --impulse 0.5 --lines 300`, with the word space of WordSpaceProportional), words read: validation
// fonts English 65.3 -> 67.2 %, French 59.5 -> 61.1 %, Dutch 66.0 -> 67.6 % (2 pixels 66.8/60.7/67.2,
// 4 pixels 67.0/61.2/67.6); training fonts 77.7/76.4/74.7 -> 79.9/77.8/77.7 %. At 300 dpi (mean
// height over 20) a 3-pixel gap lost clean words (validation fonts, English 91.14 -> 91.06 %), so
// larger print keeps the design's limit.
int32_t FusionGapLimit(int32_t meanHeight) { return meanHeight < 20 ? 3 : std::min(meanHeight / 10, 2); }

// A crumb is a piece that a cut leaves of a thin stroke beside it rather than a character: in
// blurred small print the cut through an arch of an m or n or the top of a c leaves its top row
// apart (one or two rows, two to five pixels), which the networks read "-" or "'"; "amble" read
// "an-able", "Reynolds" "Reyt-rcslcls", and a short word with such a mark fell under the word
// confidence and was lost. Its size: one pixel more than the longest link a cut may take (a
// quarter of the x-height, 2 to 4), or twice that in a piece one or two rows high; a dot or comma
// of the same print is larger and higher. Measured on speckled 9-point lines at 200 dpi
// (`ocr_accuracy --point-size 9 --blur 0.7 --impulse 0.5 --lines 300 --fonts validation`), words
// read: English 69.51 -> 69.95 %, French 63.53 -> 63.94 %, Dutch 69.68 -> 70.08 % (the link's
// length alone: 69.84/63.91/70.05).
int32_t CrumbSize(const ShapeRecord* shape) {
  const CharResult* result = GetCharResult(shape);
  return std::clamp(result ? static_cast<int32_t>((result->down - result->up) / 4) : 2, 2, 4) + 1;
}

bool IsCrumb(const ShapeRecord* piece, int32_t crumb) {
  return piece->count <= crumb || (ShapeHeight(piece) <= 2 && piece->count <= 2 * crumb);
}

// A bitmap of the shape's box, one byte per pixel.
struct Grid {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> cells;
  explicit Grid(const ShapeRecord* s) : width(ShapeWidth(s)), height(ShapeHeight(s)) {
    cells.assign(static_cast<size_t>(width) * height, 0);
    for (int32_t i = 0; i < s->count; ++i) cells[Index(s->points[i].x - s->minX, s->points[i].y - s->minY)] = 1;
  }
  size_t Index(int32_t x, int32_t y) const { return static_cast<size_t>(y) * width + x; }
  bool At(int32_t x, int32_t y) const { return x >= 0 && x < width && y >= 0 && y < height && cells[Index(x, y)]; }
  bool TouchesColumn(int32_t x, int32_t y) const { return At(x, y - 1) || At(x, y) || At(x, y + 1); }
};

struct Link {
  int32_t column, from, to;  // rows from..to cut
  int32_t Length() const { return to - from + 1; }
};

// The links of column c that can be cut: at most the last three.
std::vector<Link> ColumnLinks(const Grid& g, int32_t c, int32_t r) {
  std::vector<Link> links;
  for (int32_t y = 0; y < g.height;) {
    if (!g.At(c, y)) {
      ++y;
      continue;
    }
    int32_t end = y;
    while (end + 1 < g.height && g.At(c, end + 1)) ++end;
    std::vector<int32_t> left, right;
    for (int32_t t = y; t <= end; ++t) {
      if (g.TouchesColumn(c - 1, t)) left.push_back(t);
      if (g.TouchesColumn(c + 1, t)) right.push_back(t);
    }
    if (!left.empty() && !right.empty()) {
      Link link{c, y, end};
      if (end > y) {
        if (left.size() == 1 && (left[0] == y || left[0] == end))
          link.from = link.to = left[0];
        else if (right.size() == 1 && (right[0] == y || right[0] == end))
          link.from = link.to = right[0];
      }
      if (link.Length() <= r) links.push_back(link);
    }
    y = end + 1;
  }
  if (links.size() > 3) links.erase(links.begin(), links.end() - 3);
  return links;
}

// The pieces of the shape with the links' pixels cleared; nullptr when it stays one piece.
ShapeList* CutPieces(ShapeRecord* s, const Grid& g, const Link* a, const Link* b, int32_t crumb, bool* failed) {
  auto cut = [&](int32_t x, int32_t y) {
    for (const Link* l : {a, b})
      if (l && l->column == x && y >= l->from && y <= l->to) return true;
    return false;
  };
  bool columnWhite = true;
  for (int32_t y = 0; y < g.height && columnWhite; ++y)
    if (g.At(a->column, y) && !cut(a->column, y)) columnWhite = false;
  if (b && b->column != a->column) columnWhite = false;
  if (columnWhite) {
    ShapeRecord *left = nullptr, *right = nullptr;
    if (SplitShapeAtColumn(s, s->minX + a->column, &left, &right) != 0) {
      *failed = true;
      return nullptr;
    }
    ShapeList* pieces = NewShapeList();
    if (!pieces || IsCrumb(left, crumb) || IsCrumb(right, crumb) || AddShape(pieces, left) != 0 ||
        AddShape(pieces, right) != 0) {
      if (!pieces) *failed = true;
      if (left->refCount == 0) FreeShape(left);
      if (right->refCount == 0) FreeShape(right);
      FreeShapeList(pieces);
      return nullptr;
    }
    return pieces;
  }
  ShapeRecord* rest = NewShape();
  bool ok = rest != nullptr;
  for (int32_t i = 0; ok && i < s->count; ++i) {
    const ShapePoint p = s->points[i];
    if (!cut(p.x - s->minX, p.y - s->minY)) ok = AddPoint(rest, p.x, p.y) == 0;
  }
  ShapeList* pieces = ok ? LabelShapePieces(rest) : nullptr;
  FreeShape(rest);
  if (!pieces) {
    ReportLibraryError("FindSplit", b ? "Error while blobifying a shape while trying to split it (2)"
                                      : "Error while blobifying a shape while trying to split it");
    *failed = true;
    return nullptr;
  }
  // Crumbs of the cut stroke go; a cut that leaves one piece beside them splits nothing.
  for (int32_t i = pieces->count - 1; i >= 0 && pieces->count > 0; --i)
    if (IsCrumb(pieces->items[i], crumb)) RemoveShapeAt(pieces, i);
  if (pieces->count < 2) {
    FreeShapeList(pieces);
    return nullptr;
  }
  std::qsort(pieces->items, static_cast<size_t>(pieces->count), sizeof(ShapeRecord*), CompareByMinX);
  return pieces;
}

constexpr double kCutLine = 30;

// Rates and keeps the candidates of one search.
class SplitRater {
 public:
  SplitRater(const ShapeList* word, int32_t k, int32_t interspace, int32_t meanHeight, int32_t fixedPitch,
             int caseClass)
      : word_(word), k_(k), s_(word->items[k]), i_(interspace), m_(meanHeight), fixed_(fixedPitch),
        caseClass_(caseClass) {
    if (const CharResult* r = GetCharResult(s_)) {
      up_ = r->up;
      down_ = r->down;
    }
  }
  ~SplitRater() {
    for (ShapeList* h : kept_) FreeShapeList(h);
  }

  void Rate(SplitCandidate& c, bool lastChance) {
    ShapeList* pieces = c.pieces;
    c.pieces = nullptr;
    ShapeRecord* a1 = pieces->items[0];
    if (!GetCharResult(a1)) Classify(a1);
    double q = ShapeP(a1);
    const ShapeRecord* a2 = pieces->count > 1 ? pieces->items[1] : nullptr;
    const bool plausible = a2 && (fixed_ ? ShapeWidth(a2) <= 1.25 * i_ : ShapeWidth(a2) <= 2 * i_ && q > 0.1);
    if (plausible) {
      ClassifyAndRepickAll(pieces);
      const double q2 = ShapeQ(a2);
      if (fixed_ || q2 >= q) q = (q + q2) / 2;
    } else if (caseClass_ != kOtherWord) {
      RepickCharacter(a1, nullptr, k_, ItemOrNull(word_, k_ - 1), caseClass_, word_->count);
    }
    const double qs = ShapeQ(s_);
    const bool survives = fixed_ ? (q > 0.1 || lastChance) : (q > 0.8 * qs && q > 0.25);
    if (!survives) {
      FreeShapeList(pieces);
      return;
    }
    ClassifyAndRepickAll(pieces);
    // The cut costs a tenth a pixel up to a line this many pixels high, and proportionally less
    // above, when it leaves a letter or digit on each side: strokes thicken with the print, and a
    // cut through one stroke of 14-point print at 300 dpi (4 pixels, a line 37 high) had cost 0.4
    // and lost a split "fi" ligature to a whole "h" ("field" read "held"). A piece read as a mark
    // keeps the full cost: any stroke end cut off reads "-" or "'" at two thirds ("fall" read
    // "f-all"). At 20 pixels the engraved song pages lost three of their six tempo words; at 30
    // they keep them and read 73.3 % of their syllables (72.5 % at the full cost). Departs from the
    // design, which counts pixels at any size.
    const double line = down_ - up_;
    bool letters = true;
    for (int32_t i = 0; i < pieces->count; ++i) {
      const uint8_t ch = ShapeChar(pieces->items[i]);
      letters = letters && (std::isalnum(ch) || ch >= 0x80);
    }
    const double perPixel = 0.1 * (letters && line > kCutLine ? kCutLine / line : 1.0);
    double f = 1 - perPixel * c.cut;
    if (ShapeChar(s_) == 'm') f *= 0.75;
    f = std::max(f, 0.25);
    for (int32_t i = 0; i < pieces->count; ++i) Scale(pieces->items[i], f);
    if (!kept_.empty() && Similar(kept_.back(), pieces)) {
      if (SplitProbability(kept_.back(), i_, fixed_) < SplitProbability(pieces, i_, fixed_)) {
        FreeShapeList(kept_.back());
        kept_.back() = pieces;
      } else {
        FreeShapeList(pieces);
      }
      return;
    }
    kept_.push_back(pieces);
  }

  // Orders and trims the kept hypotheses and hands them over.
  int32_t Finish(SplitEntry& entry) {
    std::stable_sort(kept_.begin(), kept_.end(),
                     [](const ShapeList* a, const ShapeList* b) { return ShapeQ(a->items[0]) > ShapeQ(b->items[0]); });
    if (kept_.size() >= 5) {
      const double best = ShapeQ(kept_.front()->items[0]);
      while (kept_.size() > 4 && ShapeQ(kept_.back()->items[0]) < best / 3) {
        FreeShapeList(kept_.back());
        kept_.pop_back();
      }
    }
    entry.count = static_cast<int32_t>(kept_.size());
    for (size_t i = 0; i < kept_.size(); ++i) entry.hypotheses[i] = kept_[i];
    kept_.clear();
    return entry.count;
  }
  bool Empty() const { return kept_.empty(); }

 private:
  void Classify(ShapeRecord* piece) { ClassifyShape(piece, up_, down_, fixed_, i_, m_); }
  void ClassifyAndRepickAll(ShapeList* pieces) {
    for (int32_t i = 0; i < pieces->count; ++i)
      if (!GetCharResult(pieces->items[i])) Classify(pieces->items[i]);
    if (caseClass_ == kOtherWord) return;
    for (int32_t i = 0; i < pieces->count; ++i) {
      const ShapeRecord* next = i + 1 < pieces->count ? pieces->items[i + 1] : ItemOrNull(word_, k_ + 1);
      const ShapeRecord* previous = i > 0 ? pieces->items[i - 1] : ItemOrNull(word_, k_ - 1);
      RepickCharacter(pieces->items[i], next, k_ + i, previous, caseClass_, word_->count);
    }
  }
  bool Similar(const ShapeList* a, const ShapeList* b) const {
    if (ShapeChar(a->items[0]) != ShapeChar(b->items[0])) return false;
    if (a->count < 2 || b->count < 2) return a->count == b->count;
    if (ShapeChar(a->items[1]) == ShapeChar(b->items[1])) return true;
    return fixed_ && ShapeWidth(a->items[1]) > 1.5 * i_ && ShapeWidth(b->items[1]) > 1.5 * i_;
  }

  const ShapeList* word_;
  int32_t k_;
  ShapeRecord* s_;
  int32_t i_, m_, fixed_;
  int caseClass_;
  double up_ = 0, down_ = 0;
  std::vector<ShapeList*> kept_;
};

void FreeCandidates(SplitCandidate* c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    FreeShapeList(c[i].pieces);
    c[i].pieces = nullptr;
  }
}

}  // namespace

ShapeList* TestFusion2(const ShapeList* word, int32_t k, int32_t interspace, int32_t meanHeight, int32_t fixedPitch,
                       int caseClass) {
  if (k + 1 >= word->count) return nullptr;
  const ShapeRecord* p = word->items[k];
  const ShapeRecord* q = word->items[k + 1];
  const int32_t span = std::max(p->maxX, q->maxX) - std::min(p->minX, q->minX) + 1;
  const int32_t g = Gap(p, q);
  const double pairQ = (ShapeQ(p) + ShapeQ(q)) / 2;
  if (fixedPitch) {
    if (1.5 * interspace < span) return nullptr;
  } else {
    if (pairQ >= 0.8) {
      const uint8_t a = ShapeChar(p), b = ShapeChar(q);
      // Besides the design's pairs, any shape before a piece read as an apostrophe: in blurred
      // small serif print the top of a thin arm (of a v, w or y, the beak of an f) comes apart and
      // reads "'" at a high score ("tiv'e", "w'rit", "f'a"), which kept the two from being tried as
      // one. Measured on speckled 9-point lines at 200 dpi (`ocr_accuracy --point-size 9 --blur 0.7
      // --impulse 0.5 --lines 300 --fonts validation`), words read: English 70.58 -> 70.72 %,
      // French 65.74 (as without), Dutch 70.45 -> 70.48 %; seed 2 and the training fonts gain
      // 0.03 to 0.06 or stay; clean lines at 300 dpi read as before.
      const bool known =
          (a == 'c' && b == 'l') || (a == 'l' && b == 'i') || (a == 'r' && b == 'n') || b == '\'';
      if (!known && g > 0) return nullptr;
    }
    if (g > FusionGapLimit(meanHeight) || span >= 2.5 * interspace) return nullptr;
  }
  return TestFusion(word, k, 2, interspace, meanHeight, fixedPitch, caseClass, Reading().caches.pairs, "TestFusion2",
                    "Out of Memory", "TestFusion2", "Out of Memory (2)", "Trop d'hypothese pour la fusion (2) ...\n",
                    [&](ShapeRecord* fused) {
                      const double fq = ShapeQ(fused);
                      if (fixedPitch) return fq > 0.25;
                      if (!(fq > pairQ || fq >= 0.75 || (g <= 0 && fq >= 0.5))) return false;
                      if (g > 0) Scale(fused, 1 / (1 + 0.1 * g));
                      return true;
                    });
}

ShapeList* TestFusion3(const ShapeList* word, int32_t k, int32_t interspace, int32_t meanHeight, int32_t fixedPitch,
                       int caseClass) {
  if (k + 2 >= word->count) return nullptr;
  const ShapeRecord* p = word->items[k];
  const ShapeRecord* q = word->items[k + 1];
  const ShapeRecord* r = word->items[k + 2];
  const int32_t span = std::max({p->maxX, q->maxX, r->maxX}) - std::min({p->minX, q->minX, r->minX}) + 1;
  const int32_t g1 = Gap(p, q), g2 = Gap(q, r);
  const double mean = (ShapeQ(p) + ShapeQ(q) + ShapeQ(r)) / 3;
  if (fixedPitch) {
    if (1.5 * interspace < span) return nullptr;
  } else {
    // The gaps three pieces may stand apart by: those of two (FusionGapLimit), where the design
    // kept a tenth of the height, at most 2. Hairlines lost in small print leave some letters in
    // three pieces (the stems and arches of an m, an e's bowl apart from its bar). Measured on
    // speckled 9-point lines at 200 dpi (`ocr_accuracy --point-size 9 --blur 0.7 --impulse 0.5
    // --lines 300 --fonts validation`, with the letter width of LetterWidth), words read:
    // English 71.64 -> 71.90 %, French 66.67 (as before), Dutch 71.16 -> 71.75 %; seed 2
    // 73.22/67.70/72.06 -> 73.52/67.51/72.31 %, training fonts 83.97/81.68/80.68 ->
    // 84.68/82.02/81.11 %; clean lines at 300 dpi as before (91.18/89.65/92.65 %).
    const int32_t limit = FusionGapLimit(meanHeight);
    if (mean >= 0.8 || g1 > limit || g2 > limit || span >= 2.5 * interspace) return nullptr;
  }
  return TestFusion(word, k, 3, interspace, meanHeight, fixedPitch, caseClass, Reading().caches.triples, "TestSplit",
                    "Out of Memory", "TestFusion3", "Out of Memory", "Trop d'hypothese pour la fusion (3) ...\n",
                    [&](ShapeRecord* fused) {
                      const double fq = ShapeQ(fused);
                      if (fixedPitch) return fq > 0.25;
                      if (!(fq > mean || fq >= 0.75)) return false;
                      Scale(fused, 1 / (1 + 0.1 * std::max(0, (g1 + g2) / 2)));
                      return true;
                    });
}

int32_t FindSplit(int32_t interspace, ShapeRecord* shape, int32_t r, int32_t fixedPitch, SplitCandidate* out) {
  const int32_t i = interspace, w = ShapeWidth(shape);
  int32_t from, to;
  if (fixedPitch) {
    from = std::max(1, i - i / 5);
    to = std::min(i + i / 5, w + i / 5 - i);
  } else {
    from = std::max(1, i / 4);
    to = std::min(5 * i / 2, w - std::max(i / 4, 2));
  }
  to = std::min(to, w - 1);
  const Grid grid(shape);
  const int32_t crumb = CrumbSize(shape);
  int32_t found = 0;
  bool failed = false;
  for (int32_t c = from; c < to && found < kMaxSplitCandidates && !failed; ++c) {
    const std::vector<Link> links = ColumnLinks(grid, c, r);
    ShapeList* pieces = nullptr;
    int32_t cut = 0;
    for (size_t a = 0; a < links.size() && !pieces && !failed; ++a) {
      pieces = CutPieces(shape, grid, &links[a], nullptr, crumb, &failed);
      cut = links[a].Length();
    }
    for (size_t a = 0; links.size() >= 2 && a < links.size() && !pieces && !failed; ++a)
      for (size_t b = 0; b < links.size() && !pieces && !failed; ++b) {
        if (a == b) continue;
        pieces = CutPieces(shape, grid, &links[a], &links[b], crumb, &failed);
        cut = links[a].Length() + links[b].Length();
      }
    if (pieces) out[found++] = {pieces, cut, c};
  }
  return found;
}

int32_t LastChanceSplit(int32_t interspace, ShapeRecord* shape, int32_t fixedPitch, SplitCandidate* out,
                        const int32_t* excluded, int32_t excludedCount) {
  const ImageRecord* image = GetShapeImg(shape);
  if (!image) return 0;
  int32_t* profile = HorzHisto(image);
  if (!profile) return 0;
  const int32_t i = interspace, w = ShapeWidth(shape);
  int32_t from, to, step = 1;
  if (fixedPitch) {
    from = i - i / 5;
    to = std::min(i + i / 5, w - i + i / 5);
  } else {
    from = i / 2;
    to = std::min(2 * i, w - i / 4);
    step = std::max(1, (to - from + 4) / 7);
  }
  from = std::max(from, 1);
  to = std::min(to, w - 2);
  const int32_t crumb = CrumbSize(shape);
  auto isExcluded = [&](int32_t c) { return std::find(excluded, excluded + excludedCount, c) != excluded + excludedCount; };
  int32_t found = 0, lightest = -1;
  auto add = [&](int32_t c) {
    ShapeRecord *left = nullptr, *right = nullptr;
    if (SplitShapeAtColumn(shape, shape->minX + c, &left, &right) != 0) return;
    ShapeList* pieces = NewShapeList();
    if (!pieces || IsCrumb(left, crumb) || IsCrumb(right, crumb) || AddShape(pieces, left) != 0 ||
        AddShape(pieces, right) != 0) {
      if (left->refCount == 0) FreeShape(left);
      if (right->refCount == 0) FreeShape(right);
      FreeShapeList(pieces);
      return;
    }
    out[found++] = {pieces, profile[c], c};
  };
  for (int32_t c = from; c <= to && found < kMaxSplitCandidates; c += step) {
    if (isExcluded(c)) continue;
    if (profile[c] <= 4) add(c);
    if (lightest < 0 || profile[c] < profile[lightest]) lightest = c;
  }
  if (found == 0 && lightest >= 0 && (fixedPitch || profile[lightest] <= 6)) add(lightest);
  ImgFreeMemory(profile);
  return found;
}

double SplitProbability(const ShapeList* pieces, int32_t interspace, int32_t fixedPitch) {
  const double b = ShapeQ(pieces->items[0]);
  if (pieces->count < 2) return b;
  const ShapeRecord* a2 = pieces->items[1];
  const double q2 = ShapeQ(a2);
  if (fixedPitch) return ShapeWidth(a2) <= 1.25 * interspace ? (b + q2) / 2 : b;
  return ShapeWidth(a2) <= 2 * interspace && b < q2 ? (b + q2) / 2 : b;
}

int32_t ComputeSplitValues(const ShapeList* word, int32_t k, int32_t interspace, int32_t meanHeight,
                           int32_t fixedPitch, int caseClass, int32_t* cacheIndex) {
  ShapeRecord* s = word->items[k];
  const int32_t w = ShapeWidth(s), i = interspace;
  const double q = ShapeQ(s);
  const bool eligible = fixedPitch ? w > 1.25 * i
                                   : (w > 3 * i || (w > 2 * i && q < 0.95) || (w > i && q < 0.8) ||
                                      (w > 0.8 * i && q < 0.2));
  if (!eligible) return 0;
  SplitCache& splits = Reading().caches.splits;
  for (int32_t e = 0; e < splits.count; ++e)
    if (splits.entries[e].minX == s->minX && splits.entries[e].maxX == s->maxX) {
      *cacheIndex = e;
      return splits.entries[e].count;
    }
  const CharResult* result = GetCharResult(s);
  const int32_t r = std::clamp(result ? static_cast<int32_t>((result->down - result->up) / 4) : 2, 2, 4);
  if (splits.count >= kWordCacheSize) {
    ReportLibraryMessage("ComputeSplitValues", 1, "%s", "Trop d'hypotheses pour les splitting values...\n");
    return 0;
  }
  const int32_t index = splits.count++;
  SplitEntry& entry = splits.entries[index];
  entry = SplitEntry{s->minX, s->maxX, 0, {}};
  *cacheIndex = index;

  SplitCandidate candidates[kMaxSplitCandidates];
  bool lastChance = false;
  int32_t n = FindSplit(i, s, r, fixedPitch, candidates);
  if (n == 0) {
    if (!fixedPitch && q >= 0.5) return 0;
    lastChance = true;
    n = LastChanceSplit(i, s, fixedPitch, candidates, nullptr, 0);
    if (n == 0) return 0;
  }
  SplitRater rater(word, k, i, meanHeight, fixedPitch, caseClass);
  std::vector<int32_t> tried;
  for (int32_t c = 0; c < n; ++c) {
    tried.push_back(candidates[c].column);
    rater.Rate(candidates[c], lastChance);
  }
  FreeCandidates(candidates, n);
  if (rater.Empty()) {
    if ((!fixedPitch && q >= 0.5) || lastChance) return 0;
    n = LastChanceSplit(i, s, fixedPitch, candidates, tried.data(), static_cast<int32_t>(tried.size()));
    for (int32_t c = 0; c < n; ++c) rater.Rate(candidates[c], true);
    FreeCandidates(candidates, n);
  }
  return rater.Finish(entry);
}

ShapeList* GenereSplit(int32_t cacheIndex, const ShapeList* word, int32_t k, int32_t h) {
  const SplitCache& splits = Reading().caches.splits;
  if (cacheIndex < 0 || cacheIndex >= splits.count || h < 0 || h >= splits.entries[cacheIndex].count)
    return nullptr;
  const ShapeList* pieces = splits.entries[cacheIndex].hypotheses[h];
  ShapeList* copy = ShareShapeList(word);
  bool ok = copy != nullptr;
  if (ok) RemoveShapeAt(copy, k);
  for (int32_t p = 0; ok && p < pieces->count; ++p) ok = InsertShape(copy, k + p, pieces->items[p]) == 0;
  if (ok) return copy;
  FreeShapeList(copy);
  ReportLibraryError("GenereSplit", "Out of Memory:can't copy %d shapes", word->count);
  return nullptr;
}

void ClearWordCaches() { ClearWordCaches(Reading().caches); }

void ClearWordCaches(WordCaches& caches) {
  for (FusionCache* cache : {&caches.pairs, &caches.triples}) {
    for (int32_t i = 0; i < cache->count; ++i) {
      ShapeRecord* fused = cache->entries[i].fused;
      if (fused && --fused->refCount <= 0) FreeShape(fused);
    }
    cache->count = 0;
  }
  for (int32_t e = 0; e < caches.splits.count; ++e) {
    SplitEntry& entry = caches.splits.entries[e];
    for (int32_t h = 0; h < entry.count; ++h) FreeShapeList(entry.hypotheses[h]);
    entry.count = 0;
  }
  caches.splits.count = 0;
}

}  // namespace ocr
