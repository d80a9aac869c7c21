// Rendered text lines for the character networks: lines of words drawn offscreen from one font
// file, degraded like a scan, made bilevel and cut into shapes by the recogniser's own labelling.
// Each character's pieces are joined by the glyph positions the font reports; shapes that belong
// to no glyph, to two glyphs, or are cut from one are kept as negatives.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "image/image_record.h"
#include "ocr/shape.h"

namespace charnet {

struct FontFile {
  const char* package;
  const char* path;
  bool italic;  // italic or oblique
  bool mono;
};

// The fonts of a set: "training", "more" (the training fonts and more upright typefaces),
// "validation" (never trained on; training choices are made on it) or "heldout".
std::vector<FontFile> FontsOf(const std::string& set);

struct Degrade {
  double blur = 0;     // 0 .. 1 share of the 3 × 3 neighbourhood mixed in
  double noise = 0;    // grey noise sigma
  int threshold = 128;
  int specks = 0;
  int grow = 0;        // -1 erosion, 1 dilation
  double skew = 0;     // degrees
  double sigma = 0;    // Gaussian blur, pixels
  double impulse = 0;  // share of pixels set to black or white (half each) before the threshold
  bool readerClean = false;  // specks taken out of the line as the reader takes them out of a zone
  // The typeface varied: glyphs drawn this much wider (or narrower), slanted (x moved by this
  // share of the height above the baseline) and emboldened by a pen this share of an em wide.
  double stretch = 1;
  double slant = 0;
  double embolden = 0;
};

// One piece of a rendered line read as a character: the shape (owned), the guide lines it is read
// against, the line's pitch, and the truth (0 for a negative: a speck, a fused pair, a fragment).
struct CharSample {
  ocr::ShapeRecord* shape = nullptr;
  double up = 0, down = 0;
  int32_t interspace = 0;
  bool fixedPitch = false;
  uint8_t truth = 0;
  int32_t language = 0;
};

// The ink box of one word (a run of characters between blanks) of a rendered line, in image pixels.
struct WordInk {
  std::string text;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct RenderedLine {
  ImageRecord image{};  // bilevel
  std::vector<CharSample> samples;
  std::vector<WordInk> words;
};

class TextSource {
 public:
  explicit TextSource(const char* dictFolder);
  // A line of words, numbers and punctuation in CP1252 and the language of its words. With a
  // `songShare` that share of the lines are sung ones, as under a staff (words cut into syllables
  // with spaced short dashes between them), and some tokens of the others are the tempo words and
  // repeat terms written over a staff; with 0 the draws are those of plain lines only.
  std::string Line(std::mt19937& random, int32_t* language, double songShare = 0);

 private:
  std::string Token(std::mt19937& random, int32_t language);
  std::string SungLine(std::mt19937& random, int32_t language);
  std::vector<std::string> words_[4];
};

// Renders the line; `negatives` adds fused pairs and cut fragments besides the specks. Returns
// false when the font cannot be loaded.
bool RenderLine(const std::string& text, int32_t language, const FontFile& font, double pt, int dpi,
                const Degrade& degrade, bool negatives, std::mt19937& random, RenderedLine& out);
void FreeRenderedLine(RenderedLine& line);

// Random degradation within the training ranges; `moderate` for the evaluation pages. A training
// line is a scan-like one (Gaussian blur and impulse noise, as a small print scanned at low
// resolution) with `scanShare`, else one of the older mix (box blur, grey noise, specks, growth).
Degrade RandomDegrade(std::mt19937& random, bool moderate, double scanShare = 0);
// With chance `share`, varies what differs between typefaces: width, slant and stroke weight.
void VaryTypeface(std::mt19937& random, double share, Degrade& d);
// Whether a degradation is a scan-like one.
inline bool ScanLike(const Degrade& d) { return d.sigma > 0 || d.impulse > 0; }
// Point size 7-28, mostly 9-14 (only 9-14 when `narrow`).
double RandomPointSize(std::mt19937& random, bool narrow);

// Whether two characters count as the same in the grouped score (l 1 I ! |, O 0 o, one-shape case
// pairs).
bool SameGroup(uint8_t a, uint8_t b);

}  // namespace charnet
