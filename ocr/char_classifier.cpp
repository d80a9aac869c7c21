/*
 * Turns a shape's bitmap into class scores and picks the character with the highest one.
 * ClassifyShape has CharInputs reduce the bitmap to a grid with three features, runs the network
 * chosen by italic mode and aspect class, spreads its outputs over the full class array and lets
 * ApplyScoreRules correct them before the maximum is taken. The guide lines come in by reference
 * and a result above 0.95 shifts them, so the order in which shapes are classified affects later
 * results. Italic mode, network choice and the neuron buffer live in Reading(), while the class
 * lists and sampling tables are built on first use and then just read.
 */
#include "ocr/char_classifier.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ocr/char_network.h"
#include "ocr/char_result.h"
#include "ocr/library_report.h"
#include "ocr/ocr_memory.h"
#include "ocr/reading_context.h"
#include "ocr/word_dictionary.h"

namespace ocr {

// Indexed by the result of CharAspectClass. The third number is columns × rows plus the three
// features, as in 6 × 10 + 3 = 63, and has to match the input count of the network for that class.
const CharGrid kCharGrids[4] = {{6, 10, 63}, {7, 9, 66}, {8, 8, 67}, {10, 6, 63}};

namespace {

// Class lists in output order, CP1252.
const char* const kClassListText[kCharNetworkModes][kCharAspectClasses] = {
    {"!#$'(),./0123456789:;?@CEFIJLSTbdfghijklpqrsty\xE0\xE2\xE7\xE8\xE9\xEA\xEB\xEE\xEF\xF4\xF9\xFB",
     "#$%&'*,./0123456789:;<>?@ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghiklnopqrstuvxyz"
     "\xE0\xE2\xE7\xE8\xE9\xEA\xEB\xEE\xEF\xF4\xF6\xF9\xFB",
     "#%&'*+,./0123456789<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghiklmnopqrstuvwxyz"
     "\x9C\xE0\xE2\xE7\xE8\xE9\xEA\xEB\xEE\xEF\xF4\xF6\xF9\xFB",
     "%&*+-.<=>ADGHKMNORUVWXYacemnoruvwx\x9C"},
    {"!$'(),/12346:;?IJLbfijklqt\xE0\xE2\xE7\xE8\xE9\xEA\xEB\xEE\xEF\xF4",
     "!#$%&'()*,./0123456789:;?@ABCDEFGIJKLOPQRSTUVXYZabcdefghijklnopqrstuvyz"
     "\xE0\xE2\xE7\xE8\xE9\xEA\xEB\xEE\xEF\xF4\xF6\xF9\xFB",
     "#$%&'*+,./0123456789<>?@ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghiklmnopqrstuvwxyz"
     "\x9C\xE0\xE2\xE7\xE8\xE9\xEA\xEB\xEE\xEF\xF4\xF6\xF9\xFB",
     "#%&'*+,-.<=>@ABCDEFGHJKMNOPQRSTUVWXYZacegkmnoprsuvwxyz\x9C"},
};

// The class texts translated into class indexes. A row has 100 places, which must hold the text
// and its end mark.
struct ClassLists {
  uint8_t list[kCharNetworkModes][kCharAspectClasses][100];
  ClassLists() {
    for (int m = 0; m < kCharNetworkModes; ++m)
      for (int a = 0; a < kCharAspectClasses; ++a) {
        const char* text = kClassListText[m][a];
        size_t n = 0;
        // Place n in the list names the class of network output n, so reordering a text would
        // credit scores to the wrong characters.
        for (; text[n]; ++n) list[m][a][n] = CharClassOf(static_cast<uint8_t>(text[n]));
        list[m][a][n] = kNoCharClass;
      }
  }
};

// A function-local static is constructed at the first call, and the language makes that safe when
// threads race for it.
const ClassLists& Lists() {
  static const ClassLists lists;
  return lists;
}

// Levels n / 255 of the white share of a cell, and for a byte of one row (high byte) and the byte
// below it the white pixel counts of their four 2 × 2 blocks, one per byte, leftmost block in the
// low byte. Built once, read only after.
struct SamplingTables {
  double levels[256];
  uint32_t blocks[65536];
  SamplingTables() {
    for (int n = 0; n < 256; ++n) levels[n] = n / 255.0;
    for (uint32_t v = 0; v < 65536; ++v) {
      uint32_t packed = 0;
      for (int block = 0; block < 4; ++block) {
        // Block 0 is the leftmost pixel pair, held in the two highest bits. With an upper byte of
        // 0xC0 and a lower byte of 0x80 it has three black pixels and stores 1; the other blocks
        // store 4, giving 0x04040401.
        const int shift = 6 - 2 * block;
        const uint32_t upper = (v >> (8 + shift)) & 3, lower = (v >> shift) & 3;
        const uint32_t black = __builtin_popcount(upper) + __builtin_popcount(lower);
        packed |= (4 - black) << (8 * block);
      }
      blocks[v] = packed;
    }
  }
};

const SamplingTables& Sampling() {
  static const SamplingTables tables;
  return tables;
}

bool Black(const ImageRecord* image, int32_t x, int32_t y) { return GetBilevelPixel(GetImageRow(image, y), x); }

void SamePixels(const ImageRecord* image, int32_t columns, int32_t rows, double* grid) {
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < columns; ++x) grid[y * columns + x] = Black(image, x, y) ? 1.0 : 0.0;
}

// Handles sizes that do not divide evenly by weighting each black pixel with the part of it inside
// the cell. For 9 pixels over 6 columns a cell is 1.5 wide: cell 0 takes pixel 0 and half of pixel
// 1, cell 1 the other half and pixel 2.
void AreaSample(const ImageRecord* image, int32_t w, int32_t h, int32_t columns, int32_t rows, double* grid) {
  const double cw = static_cast<double>(w) / columns, ch = static_cast<double>(h) / rows;
  for (int32_t i = 0; i < rows; ++i) {
    const double y0 = i * ch, y1 = (i + 1) * ch;
    for (int32_t j = 0; j < columns; ++j) {
      const double x0 = j * cw, x1 = (j + 1) * cw;
      double black = 0;
      // The test against h is needed besides y1, because rounding can put the last cell's edge
      // slightly above h and the loop would then read past the last row.
      for (int32_t py = static_cast<int32_t>(y0); py < h && py < y1; ++py) {
        const double fy = std::min<double>(py + 1, y1) - std::max<double>(py, y0);
        if (fy <= 0) continue;
        for (int32_t px = static_cast<int32_t>(x0); px < w && px < x1; ++px) {
          if (!Black(image, px, py)) continue;
          const double fx = std::min<double>(px + 1, x1) - std::max<double>(px, x0);
          if (fx > 0) black += fx * fy;
        }
      }
      // Dividing by the cell's area brings the weighted sum to a share between 0 and 1, apart from
      // rounding.
      grid[i * columns + j] = black / (cw * ch);
    }
  }
}

// Reads two source rows per grid row and a whole byte at a time, which covers four cells. Halving
// rounds down, so an odd last row or column is left out: a bitmap 15 wide fills 7 columns from its
// first 14 pixels.
void HalfBlocks(const ImageRecord* image, int32_t columns, int32_t rows, double* grid) {
  const int32_t bytes = (columns + 3) / 4;
  for (int32_t i = 0; i < rows; ++i) {
    const uint8_t* upper = GetImageRow(image, 2 * i);
    const uint8_t* lower = GetImageRow(image, 2 * i + 1);
    for (int32_t b = 0; b < bytes; ++b) {
      const uint32_t packed = Sampling().blocks[(static_cast<uint32_t>(upper[b]) << 8) | lower[b]];
      // The second test drops the unused blocks of the last byte. With 7 columns two bytes are
      // read and the second yields three cells.
      for (int32_t k = 0; k < 4 && 4 * b + k < columns; ++k) {
        const uint32_t white = (packed >> (8 * k)) & 0xFF;
        // The share is quantised to 255 steps as in ShrinkToLum: three white pixels of four give
        // index 191, about 0.749.
        grid[i * columns + 4 * b + k] = Sampling().levels[(255 * white) / 4];
      }
    }
  }
}

void Scale(double* scores, double factor) {
  for (int c = 0; c < kCharClassCount; ++c) scores[c] *= factor;
}

// The class is used as an index without a test, so c must be a character of the class alphabet.
double& Score(double* scores, char c) { return scores[CharClassOf(static_cast<uint8_t>(c))]; }


// Every class but the kept ones multiplied by a tenth.
void DampAllBut(double* scores, const char* kept) {
  // Room for four saved scores, so a kept string may not be longer than that.
  double saved[4];
  const size_t n = std::strlen(kept);
  for (size_t i = 0; i < n; ++i) saved[i] = Score(scores, kept[i]);
  Scale(scores, 0.1);
  for (size_t i = 0; i < n; ++i) Score(scores, kept[i]) = saved[i];
}

// A short dash that fails the hyphen test (w > 4h, 4h <= L): at most a third of the line high,
// one bar (no white row across it), clear of the base line and below the line's upper quarter. A
// sung hyphen of small print (7 x 4 pixels on a line 14 high, 7 x 2 on a line 18 high) was read "."
// or ",". A full stop or comma reaches the base line (blurred, a pixel above it at most), a quote
// or accent sits in the upper quarter, an equals sign has white between its bars. An added rule:
// the design leaves such a dash no way to be read "-".
bool ShortDash(const ImageRecord* image, int32_t w, int32_t h, int32_t top, double up, double down) {
  const double L = down - up;
  const int32_t bottom = top + h - 1;
  // A bar that already passes the plain hyphen test returns false here, since ApplyScoreRules
  // handles it by itself. With up 0, down 20 and a 6 × 3 shape at top 10, the bottom row is 12 and
  // the size and position tests all pass: 9 <= 20, 6 >= 4.5, 8 >= 4 and 10 >= 5.
  if (!image || (w > 4 * h && 4 * h <= L) ||
      !(3 * h <= L && w >= 1.5 * h && down - bottom >= L / 5 && top - up >= L / 4))
    return false;
  for (int32_t y = 0; y < h; ++y) {
    bool ink = false;
    for (int32_t x = 0; x < w && !ink; ++x) ink = Black(image, x, y);
    if (!ink) return false;
  }
  return true;
}

// Corrects the scores in place from the shape's size and position. After two general dampings
// exactly one of three branches applies: a small isolated mark, a shape at most half the line
// high, or a taller one. The results are rankings more than probabilities, since classes are
// raised and damped independently.
void ApplyScoreRules(double* s, int32_t w, int32_t h, int32_t top, double up, double down, int fixedPitch,
                     int interspace, bool dash) {
  const double L = down - up, I = interspace, k = fixedPitch ? 3.0 : 2.5;
  if (!(w > 4 * h && 4 * h <= L) && !dash) Score(s, '-') *= 0.1;
  if (4 * (top - up) > L)
    for (int c = 0; c < kCharClassCount; ++c) {
      const uint8_t ch = static_cast<uint8_t>(kCharClassAlphabet[c]);
      if (IsAsciiUpper(ch) || IsAsciiDigit(ch) || ch == 'l') s[c] *= 0.8;
    }
  // A short dash after a wide gap is no full stop: it keeps to the dash branch below (an added
  // rule, as ShortDash).
  if (!dash && ((3 * h <= L && I >= k * w) || (h <= 4 && w <= 4))) {
    // True when the top is nearer the upper guide than the base line, which favours a quote over a
    // comma or full stop.
    if (std::fabs(top - down) > std::fabs(top - up)) {
      // Read before the damping, which would cut it to a tenth. The formula then lifts it to at
      // least two thirds: 0.4 becomes 0.8.
      const double quote = Score(s, '\'');
      DampAllBut(s, ",.");
      Score(s, '\'') = (quote + 2) / 3;
    } else {
      DampAllBut(s, "',.");
      Score(s, ',') = (Score(s, ',') + 2) / 3;
      double& stop = Score(s, '.');
      // A mark of at most 4 × 4 pixels gets a stronger lift as a full stop. A stop score of 0
      // becomes 0.8, which a comma exceeds just when its own score was above 0.4.
      stop = (h > 4 || w > 4) ? (stop + 2) / 3 : (stop + 4) * 0.2;
    }
  } else if (L >= 2 * h) {
    // A narrow mark that the network already reads as a comma is strengthened. The product is
    // halved in integers, so a height of 5 asks for a line of at least 12.
    if (L >= (5 * h) / 2 && L >= 3 * w && Score(s, ',') > 0.8) Score(s, ',') = (Score(s, ',') + 2) / 3;
    if (dash) {
      // Clear of the base line it is no full stop or comma either.
      const double hyphen = Score(s, '-');
      DampAllBut(s, "");
      Score(s, '-') = (hyphen + 2) / 3;
    } else if (4 * h <= L) {
      const double hyphen = Score(s, '-');
      DampAllBut(s, "',.");
      Score(s, '-') = (hyphen + 2) / 3;
    } else {
      // Between a quarter and half of the line high, which is too low for capitals, digits and
      // tall letters, so those are halved.
      for (int c = 0; c < kCharClassCount; ++c) {
        const uint8_t ch = static_cast<uint8_t>(kCharClassAlphabet[c]);
        if (IsAsciiUpper(ch) || IsAsciiDigit(ch) || ch == 'f' || ch == 'l' || ch == 't') s[c] *= 0.5;
      }
    }
  } else {
    // More than half the line high, so the small marks are unlikely.
    Score(s, '.') *= 0.1;
    Score(s, ',') *= 0.1;
    Score(s, '\'') *= 0.1;
    if (fixedPitch) {
      // In fixed pitch a shape much wider than the pitch is probably several characters, and its
      // scores collapse at once: width 13 against 10 gives d = 60 and a factor of 1/3600.
      if (w > 1.25 * I) {
        const double d = 20 * (w - I);
        Scale(s, 1 / (d * d));
      }
    } else if (3 * I < w) {
      // A width of 8 against an interspace of 2 gives r = 4 and a factor of 1/16. An interspace of
      // 0 makes r infinite and all scores 0.
      const double r = w / I;
      Scale(s, 1 / (r * r));
    } else if (static_cast<double>(w) / h > 3) {
      // The factor starts at 1 for a ratio of 3 and falls smoothly, to 1/3 for a shape five times
      // as wide as high.
      Scale(s, 1 / (static_cast<double>(w) / h - 2));
    }
  }
}

// Characters that reach both the upper line and the base line.
bool SpansBothLines(uint8_t c) { return c && std::strchr("123467AEFHIKLMNRTfhkl", c); }

// The exclusions must come first, because the letter ranges below would accept them. Most of them
// reach below the base line, so their bottom row says nothing about it.
bool MovesBaseLine(uint8_t c) {
  if (c == 'P' || c == 'g' || c == 'j' || c == 'p' || c == 'q' || c == 'y') return false;
  if (IsAsciiDigit(c) || IsAsciiUpper(c) || (c >= 'a' && c <= 'z')) return true;
  return c && std::strchr("\xE0\xE2\xE7\xE8\xE9\xEA\xEB\xF4\xF6\xF9\xFB\xFC\xEE\xEF\xE6\x9C", c);
}

}  // namespace

// The limits match the proportions of the grids: a shape 10 wide and 15 high has ratio 1.5 and
// goes to the 7 × 9 grid.
int CharAspectClass(int32_t width, int32_t height) {
  const double r = static_cast<double>(height) / width;
  if (r > 1.85) return 0;
  if (r > 1.25) return 1;
  if (r >= 0.85) return 2;
  return 3;
}

const uint8_t* CharClassList(int mode, int aspectClass) { return Lists().list[mode][aspectClass]; }

void SetItalicMode(int mode) { Reading().italicMode = mode; }
int GetItalicMode() { return Reading().italicMode; }

// Splits the bitmap at integer boundaries, so cells can differ by a pixel: 15 pixels over 6
// columns give widths 2, 3, 2, 3, 2, 3. On a side shorter than the grid, cells are held at one
// pixel and share pixels.
int ShrinkToLum(double* grid, const ImageRecord* image, int32_t columns, int32_t rows) {
  const int32_t w = GetImageWidth(image), h = GetImageHeight(image);
  auto* white = static_cast<int32_t*>(OcrCalloc(static_cast<size_t>(columns) * rows, sizeof(int32_t)));
  if (!white) {
    ReportLibraryMessage("ShrinkToLum", 1, "Out of memory");
    return -1;
  }
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t y0 = i == 0 ? 0 : std::min(h, (i * h) / rows);
    const int32_t ch = std::max(1, std::min(h, ((i + 1) * h) / rows) - y0);
    for (int32_t j = 0; j < columns; ++j) {
      const int32_t x0 = (j * w) / columns;
      const int32_t x1 = j + 1 == columns ? w : ((j + 1) * w) / columns;
      const int32_t cw = std::max(1, x1 - x0);
      int32_t count = 0;
      // The range tests stand before Black so that a position outside the bitmap counts as white
      // and is not read.
      for (int32_t y = y0; y < y0 + ch; ++y)
        for (int32_t x = x0; x < x0 + cw; ++x)
          if (y >= h || x >= w || !Black(image, x, y)) ++count;
      white[i * columns + j] = count;
      grid[i * columns + j] = Sampling().levels[(255 * count) / (cw * ch)];
    }
  }
  OcrFree(white);
  return 0;
}

// Tries the exact size first, then area sampling when a side has under two pixels per cell and
// does not divide evenly, then halving, then the general reduction. A 12 × 20 shape on the 7 × 9
// grid is area sampled; a 14 × 21 one goes to ShrinkToLum. The paths differ in polarity, so
// rerouting a size changes what the network sees.
int ImgToLum(int aspectClass, const ImageRecord* image, double* grid) {
  const int32_t columns = kCharGrids[aspectClass].columns, rows = kCharGrids[aspectClass].rows;
  const int32_t w = GetImageWidth(image), h = GetImageHeight(image);
  if (w == columns && h == rows) {
    SamePixels(image, columns, rows, grid);
    return 0;
  }
  if ((w < 2 * columns && w % columns != 0) || (h < 2 * rows && h % rows != 0)) {
    AreaSample(image, w, h, columns, rows, grid);
    return 0;
  }
  if (columns == w / 2 && rows == h / 2) {
    HalfBlocks(image, columns, rows, grid);
    return 0;
  }
  return ShrinkToLum(grid, image, columns, rows);
}

// The caller's array needs room for the largest input count, 67. The features follow the grid
// directly and their order is fixed: WorstCaseNeuronSum takes the last two inputs to be the
// offsets.
int CharInputs(const ImageRecord* image, int32_t top, int32_t bottom, double up, double down, double* inputs) {
  const int32_t w = GetImageWidth(image), h = GetImageHeight(image);
  const int aspect = CharAspectClass(w, h);
  if (ImgToLum(aspect, image, inputs) != 0) return -1;
  const CharGrid& grid = kCharGrids[aspect];
  double* features = inputs + grid.columns * grid.rows;
  // Keeps the feature between -1 and 1 with 0 for a square: 10 wide and 20 high gives 0.5, 20 wide
  // and 10 high gives -0.5.
  features[0] = h < w ? static_cast<double>(h) / w - 1 : 1 - static_cast<double>(w) / h;
  const double line = down - up;
  const auto offset = [line](double d) {
    // Written as a negation so that a line height that is not a number also yields 0.
    if (!(line >= 1)) return 0.0;
    return std::clamp(d / line, -static_cast<double>(kMaxOffsetFeature), static_cast<double>(kMaxOffsetFeature));
  };
  features[1] = offset(top - up);
  features[2] = offset(bottom - down);
  return aspect;
}

void ClassifyShape(ShapeRecord* shape, double& up, double& down, int fixedPitch, int interspace, int /*meanHeight*/) {
  const int32_t top = shape->minY, bottom = shape->maxY;
  const int32_t w = ShapeWidth(shape), h = ShapeHeight(shape);
  double inputs[67];
  const ImageRecord* image = GetShapeImg(shape);
  const int aspect = image ? CharInputs(image, top, bottom, up, down, inputs) : -1;
  CharResult* result = AttachCharResult(shape);
  // Without a result record the shape reads as a space with probability 0 through ShapeChar and
  // ShapeP, and the guide lines stay as they were.
  if (!result) {
    ReportLibraryMessage("ClassifyShape", 1, "Out of memory: the shape stays unread");
    return;
  }
  // Stores the guide lines this shape was measured against, before the adjustment at the end
  // changes them.
  result->up = up;
  result->down = down;
  if (aspect < 0) {
    ReportLibraryMessage("ClassifyShape", 1, "No grid for the shape: it is read as unknown");
    // The record may be left from an earlier pass, so old scores have to be cleared here too.
    std::fill(result->scores, result->scores + kCharClassCount, 0.0);
    result->character = '?';
    result->probability = result->correctedProbability = 0;
    return;
  }

  const int mode = GetItalicMode() ? 1 : 0;
  double outputs[100];
  const CharNetwork& network = GetCharNetwork(mode, aspect);
  // The buffer belongs to the reading and is reused from shape to shape; resizing fits it to the
  // current network.
  std::vector<int32_t>& values = Reading().neuronValues;
  values.resize(static_cast<size_t>(network.inputs + network.hidden + network.outputs));
  RunCharNetwork(network, inputs, outputs, values.data());
  double* scores = result->scores;
  std::fill(scores, scores + kCharClassCount, 0.0);
  const uint8_t* list = CharClassList(mode, aspect);
  // Classes missing from the list keep 0. The list must not be longer than the network's outputs,
  // or unset values would be copied.
  for (int k = 0; list[k] != kNoCharClass; ++k) scores[list[k]] = outputs[k];
  // Depends on the order of kCharClassAlphabet: in English its last fourteen classes count a
  // third.
  if (DictionaryLanguage() == kEnglish)
    for (int c = kCharClassCount - 14; c < kCharClassCount; ++c) scores[c] /= 3;

  ApplyScoreRules(scores, w, h, top, up, down, fixedPitch, interspace, ShortDash(image, w, h, top, up, down));

  // The strict comparison gives ties to the lower class index, and class 0 wins when all scores
  // are 0.
  int best = 0;
  for (int c = 1; c < kCharClassCount; ++c)
    if (scores[c] > scores[best]) best = c;
  const uint8_t character = static_cast<uint8_t>(kCharClassAlphabet[best]);
  result->character = character;
  result->probability = result->correctedProbability = scores[best];
  if (OcrTrace()) ReportLibraryMessage("ClassifyShape", 1, "Result: %c (%f %%)\n", character, scores[best] * 100);

  if (scores[best] > 0.95) {
    const double line = down - up;
    bool moved = true;
    if (SpansBothLines(character)) {
      // Each guide moves a quarter of the way to the shape: up 100 and top 104 give 101.
      up = (3 * up + top) / 4;
      down = (bottom + 3 * down) / 4;
    } else if (MovesBaseLine(character)) {
      down = (bottom + 3 * down) / 4;
      // This character vouches for the base line alone, so the upper guide follows at the old
      // distance. With up 20, down 40 and bottom 44 the guides become 21 and 41.
      up = down - line;
    } else {
      moved = false;
    }
    if (moved && OcrTrace()) ReportLibraryMessage("ClassifyShape", 1, "Adjust up=%f down=%f\n", up, down);
  }
}

}  // namespace ocr
