/*
 * Draws lines of text in known fonts, damages them as printing and scanning would, and cuts the
 * result into labelled shapes for training and measuring the character networks. FontsOf names the
 * faces and TextSource makes up the text, while RandomDegrade and VaryTypeface choose the damage.
 * RenderLine then paints the glyphs, noting where the ink of each should lie, degrades and
 * thresholds the picture, finds its connected shapes and matches them back to the glyphs by
 * overlap. Random choices draw on the generator the caller passes in, so the order of the draws is
 * part of the result for a given seed. Samples own their shapes until FreeRenderedLine releases
 * them together with the image.
 */
#include "render.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRawFont>
#include <QString>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "ocr/blobify.h"
#include "ocr/char_result.h"
#include "ocr/shape_list.h"
#include "ocr/word_dictionary.h"
#include "ocr/zone_specks.h"

namespace charnet {

namespace {

// In these tables the first flag is true for italic and oblique faces and the second for
// monospaced ones; RenderLine uses the second to choose how it sets a sample's interspace. The
// path is also the key of FontCache.
const FontFile kTrainingFonts[] = {
    {"fonts-liberation", "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", false, false},
    {"fonts-liberation", "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf", false, false},
    {"fonts-liberation", "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", false, false},
    {"fonts-liberation", "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf", false, false},
    {"fonts-liberation", "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf", false, true},
    {"fonts-liberation", "/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf", false, true},
    {"fonts-dejavu-core", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", false, false},
    {"fonts-dejavu-core", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", false, false},
    {"fonts-dejavu-core", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", false, false},
    {"fonts-dejavu-core", "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf", false, false},
    {"fonts-dejavu-core", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", false, true},
    {"fonts-dejavu-core", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", false, true},
    {"fonts-freefont-ttf", "/usr/share/fonts/truetype/freefont/FreeSans.ttf", false, false},
    {"fonts-freefont-ttf", "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf", false, false},
    {"fonts-freefont-ttf", "/usr/share/fonts/truetype/freefont/FreeSerif.ttf", false, false},
    {"fonts-freefont-ttf", "/usr/share/fonts/truetype/freefont/FreeSerifBold.ttf", false, false},
    {"fonts-freefont-ttf", "/usr/share/fonts/truetype/freefont/FreeMono.ttf", false, true},
    {"fonts-freefont-ttf", "/usr/share/fonts/truetype/freefont/FreeMonoBold.ttf", false, true},
    {"fonts-liberation", "/usr/share/fonts/truetype/liberation/LiberationSans-Italic.ttf", true, false},
    {"fonts-liberation", "/usr/share/fonts/truetype/liberation/LiberationSans-BoldItalic.ttf", true, false},
    {"fonts-liberation", "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf", true, false},
    {"fonts-liberation", "/usr/share/fonts/truetype/liberation/LiberationSerif-BoldItalic.ttf", true, false},
    {"fonts-liberation", "/usr/share/fonts/truetype/liberation/LiberationMono-Italic.ttf", true, true},
    {"fonts-freefont-ttf", "/usr/share/fonts/truetype/freefont/FreeSansOblique.ttf", true, false},
    {"fonts-freefont-ttf", "/usr/share/fonts/truetype/freefont/FreeSansBoldOblique.ttf", true, false},
    {"fonts-freefont-ttf", "/usr/share/fonts/truetype/freefont/FreeSerifItalic.ttf", true, false},
    {"fonts-freefont-ttf", "/usr/share/fonts/truetype/freefont/FreeSerifBoldItalic.ttf", true, false},
    {"fonts-freefont-ttf", "/usr/share/fonts/truetype/freefont/FreeMonoOblique.ttf", true, true},
};

// More upright typefaces (set "more": the training fonts and these), so that the networks learn
// letters rather than the few faces above: book serifs old and new, humanist and geometric sans,
// narrow and wide.
const FontFile kMoreFonts[] = {
    {"fonts-ebgaramond", "/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Regular.otf", false, false},
    {"fonts-sil-charis", "/usr/share/fonts/truetype/charis/CharisSIL-Regular.ttf", false, false},
    {"fonts-sil-charis", "/usr/share/fonts/truetype/charis/CharisSIL-Bold.ttf", false, false},
    {"fonts-sil-gentium", "/usr/share/fonts/truetype/gentium/Gentium-R.ttf", false, false},
    {"fonts-cardo", "/usr/share/fonts/truetype/cardo/Cardo104s.ttf", false, false},
    {"fonts-cardo", "/usr/share/fonts/truetype/cardo/Cardob101.ttf", false, false},
    {"fonts-adf-baskervald", "/usr/share/fonts/truetype/adf/BaskervaldADFStd.otf", false, false},
    {"fonts-adf-baskervald", "/usr/share/fonts/truetype/adf/BaskervaldADFStd-Bold.otf", false, false},
    {"fonts-adf-accanthis", "/usr/share/fonts/truetype/adf/AccanthisADFStd-Regular.otf", false, false},
    {"fonts-adf-accanthis", "/usr/share/fonts/truetype/adf/AccanthisADFStd-Bold.otf", false, false},
    {"fonts-vollkorn", "/usr/share/fonts/truetype/vollkorn/Vollkorn-Regular.ttf", false, false},
    {"fonts-vollkorn", "/usr/share/fonts/truetype/vollkorn/Vollkorn-Bold.ttf", false, false},
    {"fonts-urw-base35", "/usr/share/fonts/opentype/urw-base35/URWBookman-Light.otf", false, false},
    {"fonts-urw-base35", "/usr/share/fonts/opentype/urw-base35/URWBookman-Demi.otf", false, false},
    {"fonts-go", "/usr/share/fonts/fonts-go/Go-Regular.ttf", false, false},
    {"fonts-go", "/usr/share/fonts/fonts-go/Go-Bold.ttf", false, false},
    {"fonts-open-sans", "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf", false, false},
    {"fonts-open-sans", "/usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf", false, false},
    {"fonts-lato", "/usr/share/fonts/truetype/lato/Lato-Regular.ttf", false, false},
    {"fonts-lato", "/usr/share/fonts/truetype/lato/Lato-Bold.ttf", false, false},
    {"fonts-dejavu-extra", "/usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed.ttf", false, false},
    {"fonts-dejavu-extra", "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf", false, false},
    {"fonts-liberation", "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Regular.ttf", false, false},
};

// More italic typefaces of the same packages (set "more"), for the italic networks: the training
// fonts' italics are two serifs and two sans of one design each.
const FontFile kMoreItalicFonts[] = {
    {"fonts-ebgaramond", "/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Italic.otf", true, false},
    {"fonts-sil-charis", "/usr/share/fonts/truetype/charis/CharisSIL-Italic.ttf", true, false},
    {"fonts-sil-charis", "/usr/share/fonts/truetype/charis/CharisSIL-BoldItalic.ttf", true, false},
    {"fonts-sil-gentium", "/usr/share/fonts/truetype/gentium/Gentium-I.ttf", true, false},
    {"fonts-cardo", "/usr/share/fonts/truetype/cardo/Cardoi99.ttf", true, false},
    {"fonts-adf-baskervald", "/usr/share/fonts/truetype/adf/BaskervaldADFStd-Italic.otf", true, false},
    {"fonts-adf-accanthis", "/usr/share/fonts/truetype/adf/AccanthisADFStd-Italic.otf", true, false},
    {"fonts-vollkorn", "/usr/share/fonts/truetype/vollkorn/Vollkorn-Italic.ttf", true, false},
    {"fonts-vollkorn", "/usr/share/fonts/truetype/vollkorn/Vollkorn-BoldItalic.ttf", true, false},
    {"fonts-urw-base35", "/usr/share/fonts/opentype/urw-base35/URWBookman-LightItalic.otf", true, false},
    {"fonts-urw-base35", "/usr/share/fonts/opentype/urw-base35/URWBookman-DemiItalic.otf", true, false},
    {"fonts-go", "/usr/share/fonts/fonts-go/Go-Italic.ttf", true, false},
    {"fonts-open-sans", "/usr/share/fonts/truetype/open-sans/OpenSans-Italic.ttf", true, false},
    {"fonts-lato", "/usr/share/fonts/truetype/lato/Lato-Italic.ttf", true, false},
    {"fonts-dejavu-extra", "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Italic.ttf", true, false},
    {"fonts-dejavu-extra", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf", true, false},
    {"fonts-dejavu-extra", "/usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed-Italic.ttf", true, false},
};

// Validation fonts: never trained on; a training choice (fonts, augmentation) is made by how the
// networks read these, so the held-out fonts below stay unseen.
const FontFile kValidationFonts[] = {
    {"fonts-urw-base35", "/usr/share/fonts/opentype/urw-base35/P052-Roman.otf", false, false},
    {"fonts-urw-base35", "/usr/share/fonts/opentype/urw-base35/P052-Bold.otf", false, false},
    {"fonts-urw-base35", "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf", false, false},
    {"fonts-urw-base35", "/usr/share/fonts/opentype/urw-base35/C059-Bold.otf", false, false},
    {"fonts-urw-base35", "/usr/share/fonts/opentype/urw-base35/URWGothic-Book.otf", false, false},
    {"fonts-urw-base35", "/usr/share/fonts/opentype/urw-base35/URWGothic-Demi.otf", false, false},
    {"fonts-urw-base35", "/usr/share/fonts/opentype/urw-base35/P052-Italic.otf", true, false},
    {"fonts-urw-base35", "/usr/share/fonts/opentype/urw-base35/C059-Italic.otf", true, false},
};

// Kept apart: never used to train or tune, only to measure.
const FontFile kHeldOutFonts[] = {
    {"fonts-linuxlibertine", "/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf", false, false},
    {"fonts-linuxlibertine", "/usr/share/fonts/opentype/linux-libertine/LinLibertine_RB.otf", false, false},
    {"fonts-crosextra-caladea", "/usr/share/fonts/truetype/crosextra/Caladea-Regular.ttf", false, false},
    {"fonts-crosextra-caladea", "/usr/share/fonts/truetype/crosextra/Caladea-Bold.ttf", false, false},
    {"fonts-linuxlibertine", "/usr/share/fonts/opentype/linux-libertine/LinLibertine_RI.otf", true, false},
    {"fonts-crosextra-caladea", "/usr/share/fonts/truetype/crosextra/Caladea-Italic.ttf", true, false},
};

// The generator yields 32 bits, and dividing by 2^32 keeps the fraction below 1. Chance therefore
// never succeeds for p = 0 and always succeeds for p = 1.
double Uniform(std::mt19937& random, double low, double high) {
  return low + (high - low) * (random() / 4294967296.0);
}
// Both ends are included: Int(random, 2, 4) gives 2, 3 or 4. It needs high >= low, since high -
// low + 1 is the divisor.
int Int(std::mt19937& random, int low, int high) { return low + static_cast<int>(random() % (high - low + 1)); }
bool Chance(std::mt19937& random, double p) { return Uniform(random, 0, 1) < p; }
template <typename T>
const T& Pick(std::mt19937& random, const std::vector<T>& items) {
  // The list must not be empty, as its size is the divisor; callers test that first.
  return items[random() % items.size()];
}

// CP1252 byte of a character, 0 when it has none we read.
uint8_t Cp1252Of(char16_t u) {
  // The one accepted character whose CP1252 byte differs from its Unicode value. The capital form,
  // U+0152, is not accepted and gives 0, so the dictionary reader drops words that hold it.
  if (u == 0x153) return 0x9C;
  if (u >= 0x20 && u < 0x7F) return static_cast<uint8_t>(u);
  if (u >= 0xC0 && u <= 0xFF) return static_cast<uint8_t>(u);
  return 0;
}
// Undoes Cp1252Of for the bytes it can return. RenderLine needs it because text travels as CP1252
// bytes while Qt wants UTF-16.
char16_t UnicodeOf(uint8_t c) { return c == 0x9C ? char16_t(0x153) : char16_t(c); }

// Keeps loaded fonts for the life of the process, so that a font file is parsed once however many
// lines use it. The stored objects are changed by RenderLine, which sets their pixel size on each
// call.
std::map<std::string, QRawFont>& FontCache() {
  static std::map<std::string, QRawFont> cache;
  return cache;
}

// Where one glyph's ink is expected after stretch, slant, emboldening and skew. Spaces and glyphs
// without an outline get no box, so an index into the boxes is not an index into the text.
struct GlyphBox {
  uint8_t c;
  double x0, y0, x1, y1;  // ink box in image pixels
  // The cap height line and the baseline at the middle of the glyph, in image rows. Both follow
  // the skew, so they differ along a tilted line.
  double up, down;
};

// Gives the share of the shape's bounding box that lies inside the glyph's box, not the reverse.
// The dot of an i thus scores about 1 against the whole letter, and a blob spanning two equally
// wide letters about 0.5 against each.
double Overlap(const ocr::ShapeRecord* s, const GlyphBox& g) {
  // The glyph box is widened by half a pixel on each side to allow for rounding to whole pixels.
  // The shape's maximum is an inclusive pixel index, so its right edge lies at maxX + 1.
  const double x0 = std::max<double>(s->minX, g.x0 - 0.5), x1 = std::min<double>(s->maxX + 1, g.x1 + 0.5);
  const double y0 = std::max<double>(s->minY, g.y0 - 0.5), y1 = std::min<double>(s->maxY + 1, g.y1 + 0.5);
  if (x1 <= x0 || y1 <= y0) return 0;
  return (x1 - x0) * (y1 - y0) / (static_cast<double>(ocr::ShapeWidth(s)) * ocr::ShapeHeight(s));
}

// A separable Gaussian blur of the grey values (edges repeated).
void GaussianBlur(std::vector<double>& value, int w, int h, double sigma) {
  // The kernel reaches three sigma each way and at least one pixel: sigma 0.3 gives r = 1 and 3
  // weights, sigma 1.0 gives r = 3 and 7 weights. Sigma must be above zero, because its square is
  // a divisor below.
  const int r = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
  std::vector<double> kernel(2 * r + 1);
  double sum = 0;
  for (int k = -r; k <= r; ++k) sum += kernel[k + r] = std::exp(-k * k / (2 * sigma * sigma));
  // Weights that add up to 1 keep plain paper at 255 and solid ink at 0, so the later threshold
  // means the same with or without blur.
  for (double& k : kernel) k /= sum;
  std::vector<double> pass(value.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double v = 0;
      for (int k = -r; k <= r; ++k) v += kernel[k + r] * value[y * w + std::clamp(x + k, 0, w - 1)];
      pass[y * w + x] = v;
    }
  // The vertical pass reads the finished horizontal pass and writes back into value; the separate
  // buffer keeps blurred pixels from feeding into their neighbours.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double v = 0;
      for (int k = -r; k <= r; ++k) v += kernel[k + r] * pass[std::clamp(y + k, 0, h - 1) * w + x];
      value[y * w + x] = v;
    }
}

// Takes over a and gives back a shape the caller owns, while b stays with its list. Starting from
// null, the pieces of a letter build up one by one: the stem of an i is copied, then the dot is
// added and the earlier copy freed.
ocr::ShapeRecord* Join(ocr::ShapeRecord* a, ocr::ShapeRecord* b) {
  if (!a) return ocr::CopyShape(b);
  ocr::ShapeRecord* joined = ocr::AddShapes(a, b);
  ocr::FreeShape(a);
  return joined;
}

}  // namespace

std::vector<FontFile> FontsOf(const std::string& set) {
  if (set == "heldout") return {std::begin(kHeldOutFonts), std::end(kHeldOutFonts)};
  if (set == "validation") return {std::begin(kValidationFonts), std::end(kValidationFonts)};
  if (set == "more") {
    std::vector<FontFile> fonts(std::begin(kTrainingFonts), std::end(kTrainingFonts));
    fonts.insert(fonts.end(), std::begin(kMoreFonts), std::end(kMoreFonts));
    fonts.insert(fonts.end(), std::begin(kMoreItalicFonts), std::end(kMoreItalicFonts));
    return fonts;
  }
  // Any other set name, a misspelt one included, ends up here with the training fonts.
  return {std::begin(kTrainingFonts), std::end(kTrainingFonts)};
}

TextSource::TextSource(const char* dictFolder) {
  // The index is the language number used throughout, from 1 to 3; slot 0 is unused.
  const char* files[4] = {nullptr, "american-english", "french", "dutch"};
  for (int language = 1; language <= 3; ++language) {
    QFile file(QString(dictFolder) + "/" + files[language]);
    // A missing dictionary leaves that language's list empty without an error. Token and SungLine
    // test for this before they pick a word.
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
      if (line.size() > 14) continue;
      std::string word;
      for (QChar ch : line) {
        const uint8_t c = Cp1252Of(ch.unicode());
        // One character outside the accepted set discards the entire word, since a shortened word
        // would not be a real one. Clearing it makes the test after the loop skip it.
        if (!c || c == ' ') {
          word.clear();
          break;
        }
        word += static_cast<char>(c);
      }
      if (!word.empty()) words_[language].push_back(word);
    }
  }
}

std::string TextSource::Token(std::mt19937& random, int32_t language) {
  // The index ranges used further down are written out by hand: 15 symbols for Int(0, 14) and 14
  // accented bytes for Int(0, 13). Changing either list means changing its range too.
  static const char* const kSymbols[] = {"#", "&", "*", "+", "<", "=", ">", "@", "%", "/", "$", "(", ")", "!", "?"};
  static const char* const kAccented = "\xE0\xE2\xE7\xE8\xE9\xEA\xEB\xF4\xF6\xF9\xFB\xEE\xEF\x9C";
  // Roughly 70 % dictionary words, 8 % made-up words with an accent, 12 % numbers and 10 %
  // symbols. Without a dictionary the first share falls through to the accented words, which then
  // make up 78 %.
  const double kind = Uniform(random, 0, 1);
  std::string token;
  if (kind < 0.70 && !words_[language].empty()) {
    token = Pick(random, words_[language]);
    // About 15 % of the words get a capital first letter and 7 % are set in capitals. The capitals
    // branch changes only a to z, so accented letters stay small there.
    const double form = Uniform(random, 0, 1);
    if (form < 0.15)
      token[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(token[0])));
    else if (form < 0.22)
      for (char& c : token)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  } else if (kind < 0.78) {
    // an accented class in a word-like token
    for (int i = Int(random, 2, 6); i > 0; --i) token += static_cast<char>('a' + Int(random, 0, 25));
    // The position may equal the size, which puts the accented letter at the end.
    token.insert(token.begin() + Int(random, 0, static_cast<int>(token.size())), kAccented[Int(random, 0, 13)]);
  } else if (kind < 0.90) {
    // One number feeds each form through remainders, with offsets that fix the digit count where
    // it matters. For n = 1234 the price is $234.74 (1234 % 500, then 10 + 1234 % 90), the time
    // 10:44 and the grouped number 2,434.
    const int n = Int(random, 0, 9999);
    switch (Int(random, 0, 7)) {
      case 0: token = std::to_string(n % 100) + (n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th"); break;
      case 1: token = "$" + std::to_string(n % 500) + "." + std::to_string(10 + n % 90); break;
      case 2: token = std::to_string(n % 100) + "%"; break;
      case 3: token = std::to_string(n % 12 + 1) + "/" + std::to_string(n % 8 + 1); break;
      case 4: token = std::to_string(n % 24) + ":" + std::to_string(10 + n % 50); break;
      case 5: token = std::to_string(n % 9 + 1) + "," + std::to_string(100 + n % 900); break;
      case 6: token = "#" + std::to_string(n % 50); break;
      default: token = std::to_string(n); break;
    }
  } else {
    const int n = Int(random, 1, 3);
    for (int i = 0; i < n; ++i) token += kSymbols[Int(random, 0, 14)];
    if (Chance(random, 0.5)) token += static_cast<char>('a' + Int(random, 0, 25));
  }
  // A quarter of the tokens get an end mark, 5 % brackets and 4 % an apostrophe form, which is a
  // leading l' in French and a trailing 's otherwise. The remaining 66 % stay bare.
  const double deco = Uniform(random, 0, 1);
  if (deco < 0.25) {
    static const char kEnds[] = ",.;:?!-";
    token += kEnds[Int(random, 0, 6)];
  } else if (deco < 0.30) {
    token = "(" + token + ")";
  } else if (deco < 0.34) {
    token = language == 2 ? "l'" + token : token + "'s";
  }
  return token;
}

// A line of words cut into syllables: "won - der - ful day,". Cuts fall between letters, two to
// five letters apart, as a singer's syllables do.
std::string TextSource::SungLine(std::mt19937& random, int32_t language) {
  std::string line;
  // An empty dictionary ends the loop at once, so the line may come back empty or as a lone
  // punctuation mark.
  for (int i = Int(random, 3, 6); i > 0 && !words_[language].empty(); --i) {
    const std::string& word = Pick(random, words_[language]);
    if (!line.empty()) line += ' ';
    size_t at = 0;
    // A cut takes at most 4 letters and is made only while more than 5 remain, so the last
    // syllable keeps at least 2. Nine letters cut by 3 leave 6, and a further cut of 4 leaves 2.
    while (word.size() - at > 5) {
      const size_t piece = static_cast<size_t>(Int(random, 2, 4));
      line += word.substr(at, piece) + " - ";
      at += piece;
    }
    line += word.substr(at);
  }
  if (Chance(random, 0.4)) line += Chance(random, 0.5) ? "." : ",";
  return line;
}

std::string TextSource::Line(std::mt19937& random, int32_t* language, double songShare) {
  // The words over and under a staff: tempo words, repeat terms and a composer's initials.
  static const char* const kStaffWords[] = {"Adagio", "Allegro", "Andante", "Allegretto", "Moderato", "Largo",
                                            "Presto", "Lento", "Vivace", "Andantino", "Fine", "D.C. al Fine",
                                            "D.S. al Coda", "To Coda", "Coda", "rit.", "cresc.", "dim.",
                                            "a tempo", "M.", "A.", "J."};
  *language = Int(random, 1, 3);
  // With a songShare of zero neither test on it draws a random number, so plain lines get no sung
  // text and no staff words.
  const bool song = songShare > 0;
  if (song && Chance(random, songShare)) return SungLine(random, *language);
  std::string line;
  for (int i = Int(random, 2, 6); i > 0; --i) {
    if (!line.empty()) line += ' ';
    // A staff word may itself hold spaces, such as "D.C. al Fine", and RenderLine then reports it
    // as several words.
    line += song && Chance(random, 0.08) ? kStaffWords[Int(random, 0, 21)] : Token(random, *language);
  }
  return line;
}

// Three recipes: a low-resolution scan, a moderate one, and the full range. Moderate rules out the
// scan recipe, and fields a recipe does not set keep their defaults.
Degrade RandomDegrade(std::mt19937& random, bool moderate, double scanShare) {
  Degrade d;
  if (!moderate && scanShare > 0 && Chance(random, scanShare)) {
    // A small print scanned at low resolution: a Gaussian blur of up to a pixel and, on most lines,
    // impulse noise of up to 7 % of the pixels, read as the reader reads it (specks out first).
    d.sigma = Uniform(random, 0.3, 1.0);
    // The share of pixels replaced, black and white together; about one scan line in five has
    // none.
    d.impulse = Chance(random, 0.8) ? Uniform(random, 0.01, 0.07) : 0;
    d.threshold = Int(random, 110, 150);
    d.skew = Uniform(random, -1, 1);
    d.readerClean = true;
    return d;
  }
  if (moderate) {
    d.noise = Uniform(random, 0, 12);
    d.threshold = Int(random, 110, 160);
    d.blur = Chance(random, 0.3) ? Uniform(random, 0, 0.4) : 0;
    d.skew = Uniform(random, -0.5, 0.5);
    return d;
  }
  d.blur = Chance(random, 0.4) ? Uniform(random, 0, 0.6) : 0;
  d.noise = Chance(random, 0.6) ? Uniform(random, 0, 30) : 0;
  // A pixel becomes ink when its grey value is below the threshold, so a high value thickens
  // strokes and a low one thins or breaks them.
  d.threshold = Int(random, 100, 180);
  d.specks = Chance(random, 0.4) ? Int(random, 1, 5) : 0;
  // About 10 % of the lines are eroded and 10.8 % dilated (0.12 of the other 90 %); the rest keep
  // their strokes.
  d.grow = Chance(random, 0.1) ? -1 : (Chance(random, 0.12) ? 1 : 0);
  d.skew = Uniform(random, -1, 1);
  return d;
}

// Changes only the face settings of a Degrade that has already been filled, so it must run after
// RandomDegrade, whose result would otherwise replace them. When the share is not met, d stays as
// it was.
void VaryTypeface(std::mt19937& random, double share, Degrade& d) {
  if (!Chance(random, share)) return;
  // Condensed to extended faces, upright faces that lean a little, light to semibold strokes.
  d.stretch = Uniform(random, 0.85, 1.15);
  // A positive slant leans to the right, a negative one to the left, as a fraction of the height
  // above the baseline.
  d.slant = Chance(random, 0.5) ? Uniform(random, -0.08, 0.12) : 0;
  d.embolden = Chance(random, 0.5) ? Uniform(random, 0, 0.035) : 0;
}

double RandomPointSize(std::mt19937& random, bool narrow) {
  // Body text sizes: always when narrow is set, and otherwise for at least 70 % of the lines, as
  // the wide range covers them too.
  if (narrow || Chance(random, 0.7)) return Int(random, 9, 14);
  return Int(random, 7, 28);
}

// Tells whether two characters count as the same reading because their shapes are alike or differ
// mainly in size. The groups do not chain: both characters must occur in one and the same group.
bool SameGroup(uint8_t a, uint8_t b) {
  if (a == b) return true;
  static const char* const kGroups[] = {"l1I!|", "O0o", "cC", "sS", "vV", "wW", "xX", "zZ", "uU", "\x9C\x8C"};
  for (const char* group : kGroups)
    if (std::strchr(group, a) && std::strchr(group, b)) return true;
  return false;
}

// Returns false when the font cannot be loaded, the image cannot be created or the shapes cannot
// be found. The first case leaves out untouched; in the last the image is already in out, which
// the caller must still release.
bool RenderLine(const std::string& text, int32_t language, const FontFile& font, double pt, int dpi,
                const Degrade& degrade, bool negatives, std::mt19937& random, RenderedLine& out) {
  // A first request inserts an invalid font, which the next line loads. A failed load leaves it
  // invalid, so later calls try again.
  QRawFont& raw = FontCache()[font.path];
  if (!raw.isValid()) raw.loadFromFile(QString(font.path), 100, QFont::PreferNoHinting);
  if (!raw.isValid()) return false;
  const double pixels = pt * dpi / 72.0;
  // The cached object still has the size of the line before, so this must come before any glyph
  // index, advance or metric is asked for. 12 points at 300 dpi give 50 pixels.
  raw.setPixelSize(pixels);
  // Exactly one UTF-16 unit per byte, and no shaping, keeps glyph i in step with text[i] in the
  // drawing loop.
  QString qtext;
  for (char c : text) qtext += QChar(UnicodeOf(static_cast<uint8_t>(c)));
  const QList<quint32> glyphs = raw.glyphIndexesForString(qtext);
  const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::SeparateAdvances);
  const double margin = 6 + pixels * 0.3;
  double width = 0;
  for (const QPointF& a : advances) width += a.x() * degrade.stretch;
  const double ascent = raw.ascent(), descent = raw.descent(), cap = raw.capHeight();
  // A skew of one degree moves the far end of the line by about 1.75 % of its width. The extra 2 %
  // of height, half above and half below the line, takes up most of that and the margin the rest.
  const int w = static_cast<int>(width + 2 * margin), h = static_cast<int>(ascent + descent + 2 * margin + width * 0.02);
  const double baseline = margin + ascent + width * 0.01;
  QTransform transform;
  // Moves the pivot to the start of the baseline, so the line turns about its left end. With y
  // growing downwards, a positive skew lowers the right end.
  transform.translate(margin, baseline);
  transform.rotate(degrade.skew);
  transform.translate(-margin, -baseline);

  QImage grey(w, h, QImage::Format_Grayscale8);
  grey.fill(255);
  std::vector<GlyphBox> boxes;
  {
    // The painter lives in a block of its own so that it has finished with the image before the
    // pixels are read.
    QPainter painter(&grey);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(transform);
    // Applied before the glyph is moved into place, so it shears about the baseline. There y is
    // negative above the baseline, so with a slant of 0.12 a point 35 pixels up shifts 4.2 pixels
    // to the right.
    const QTransform face(degrade.stretch, 0, -degrade.slant, 1, 0, 0);
    const QPen pen(Qt::black, degrade.embolden * pixels, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    double x = margin;
    bool inWord = false;
    for (qsizetype i = 0; i < glyphs.size() && i < static_cast<qsizetype>(text.size()); ++i) {
      QPainterPath path = raw.pathForGlyph(glyphs[i]);
      if (degrade.stretch != 1 || degrade.slant != 0) path = face.map(path);
      path.translate(x, baseline);
      painter.fillPath(path, Qt::black);
      if (degrade.embolden > 0) painter.strokePath(path, pen);
      const uint8_t c = static_cast<uint8_t>(text[i]);
      if (c == ' ') {
        inWord = false;
      } else {
        // A word is opened by its first character that is not a space, so runs of spaces make no
        // empty words.
        if (!inWord) out.words.push_back({});
        inWord = true;
        out.words.back().text += static_cast<char>(c);
      }
      if (c != ' ' && !path.isEmpty()) {
        // Half the pen's width falls outside the outline, so the expected ink box grows by that
        // much. At 50 pixels and 0.035 the pen is 1.75 wide and the box grows by 0.875 on each
        // side.
        const double grow = degrade.embolden > 0 ? pen.widthF() / 2 : 0;
        // The painter applies the skew by itself while drawing; the path must be mapped here to
        // get the box in image pixels.
        const QRectF box = transform.map(path).boundingRect().adjusted(-grow, -grow, grow, grow);
        WordInk& word = out.words.back();
        // A box without width marks a word that has had no ink yet; its first glyph sets the box
        // and later ones widen it.
        if (word.x1 <= word.x0) {
          word.x0 = box.left(), word.y0 = box.top(), word.x1 = box.right(), word.y1 = box.bottom();
        } else {
          word.x0 = std::min(word.x0, box.left()), word.y0 = std::min(word.y0, box.top());
          word.x1 = std::max(word.x1, box.right()), word.y1 = std::max(word.y1, box.bottom());
        }
        const double base = transform.map(QPointF(x + advances[i].x() * degrade.stretch / 2, baseline)).y();
        boxes.push_back({c, box.left(), box.top(), box.right(), box.bottom(), base - cap, base});
      }
      x += advances[i].x() * degrade.stretch;
    }
  }
  // Degrade: blur, noise, threshold, erosion or dilation, specks.
  std::vector<double> value(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    // Rows are fetched one by one because QImage pads each to a multiple of four bytes, while
    // value is packed.
    const uchar* row = grey.constScanLine(y);
    for (int x = 0; x < w; ++x) value[y * w + x] = row[x];
  }
  if (degrade.blur > 0) {
    std::vector<double> blurred(value);
    for (int y = 1; y + 1 < h; ++y)
      for (int x = 1; x + 1 < w; ++x) {
        double sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) sum += value[(y + dy) * w + x + dx];
        // Mixes the pixel with the mean of its 3 by 3 neighbourhood; the outermost rows and
        // columns keep their values.
        blurred[y * w + x] = (1 - degrade.blur) * value[y * w + x] + degrade.blur * sum / 9;
      }
    value.swap(blurred);
  }
  if (degrade.sigma > 0) GaussianBlur(value, w, h, degrade.sigma);
  std::normal_distribution<double> noise(0, 1);
  std::uniform_real_distribution<double> impulse(0, 1);
  std::vector<uint8_t> ink(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    double v = value[i] + (degrade.noise > 0 ? degrade.noise * noise(random) : 0);
    // Impulses replace the pixel after the blur and the grey noise, so neither softens them. With
    // 0.07, draws below 0.035 turn black and those from 0.965 up turn white.
    if (degrade.impulse > 0) {
      const double a = impulse(random);
      if (a < degrade.impulse / 2)
        v = 0;
      else if (a >= 1 - degrade.impulse / 2)
        v = 255;
    }
    ink[i] = v < degrade.threshold ? 1 : 0;
  }
  if (degrade.grow != 0) {
    std::vector<uint8_t> grown(ink);
    for (int y = 1; y + 1 < h; ++y)
      for (int x = 1; x + 1 < w; ++x) {
        // Counts the ink among the four direct neighbours. Growth needs one of them, while erosion
        // keeps a pixel only if all four are ink. Reading ink and writing grown limits the change
        // to one pixel.
        const int n = ink[(y - 1) * w + x] + ink[(y + 1) * w + x] + ink[y * w + x - 1] + ink[y * w + x + 1];
        if (degrade.grow > 0 && n > 0) grown[y * w + x] = 1;
        if (degrade.grow < 0 && n < 4) grown[y * w + x] = 0;
      }
    ink.swap(grown);
  }
  // Specks come after erosion, which would otherwise wipe them out. The limits of w - 3 and h - 3
  // keep a speck of two pixels inside the image.
  for (int s = 0; s < degrade.specks; ++s) {
    const int size = Int(random, 1, 2), sx = Int(random, 0, w - 3), sy = Int(random, 0, h - 3);
    for (int dy = 0; dy < size; ++dy)
      for (int dx = 0; dx < size; ++dx) ink[(sy + dy) * w + sx + dx] = 1;
  }
  if (CreateImage(&out.image, h, w, IMAGE_BILEVEL) != 0) return false;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = GetImageRow(&out.image, y);
    for (int x = 0; x < w; ++x)
      if (ink[y * w + x]) SetBilevelPixel(row, x);
  }
  if (degrade.readerClean) {
    SetImageXResolution(&out.image, dpi);
    SetImageYResolution(&out.image, dpi);
    ImageRecord cleaned{};
    // Getting back the address of cleaned means that a new image was made. The old one is then
    // freed and the new one's pixels pass to out; otherwise the original stays.
    if (ocr::ZoneWithoutSpecks(&out.image, cleaned) == &cleaned) {
      FreeImageData(&out.image);
      out.image = cleaned;
    }
  }

  // Shapes to glyphs.
  ocr::ShapeList* shapes = ocr::BlobifyBINARY(&out.image);
  if (!shapes) return false;
  // One slot per glyph box: the pieces gathered so far, owned here until they become samples or
  // are freed.
  std::vector<ocr::ShapeRecord*> joined(boxes.size(), nullptr);
  std::vector<bool> spoiled(boxes.size(), false);
  double meanWidth = 0;
  int widths = 0;
  for (const GlyphBox& b : boxes) {
    meanWidth += b.x1 - b.x0;
    ++widths;
  }
  // A fixed-pitch font uses its first advance; any other uses the mean width of the ink boxes,
  // rounded. Widths of 10, 12 and 17 give 13.
  const int32_t interspace = font.mono ? static_cast<int32_t>(advances.isEmpty() ? 1 : advances[0].x() + 0.5)
                                       : static_cast<int32_t>(widths ? meanWidth / widths + 0.5 : 1);
  // Average cap line and baseline of the line, for shapes that belong to no single glyph.
  double lineUp = 0, lineDown = 0;
  for (const GlyphBox& b : boxes) {
    lineUp += b.up / boxes.size();
    lineDown += b.down / boxes.size();
  }
  // Moves both reference lines independently by up to a tenth of their distance, so that the
  // networks do not come to rely on exact line positions. With 35 pixels between them, each shifts
  // by at most 3.5.
  const auto jitter = [&](double up, double down, CharSample& sample) {
    const double l = down - up;
    sample.up = up + Uniform(random, -0.1, 0.1) * l;
    sample.down = down + Uniform(random, -0.1, 0.1) * l;
    sample.interspace = interspace;
    sample.fixedPitch = font.mono;
    sample.language = language;
  };
  for (int32_t i = 0; i < shapes->count; ++i) {
    ocr::ShapeRecord* s = shapes->items[i];
    // The number of boxes stands for "no glyph"; only an overlap above zero replaces it.
    size_t best = boxes.size(), second = boxes.size();
    double bestOverlap = 0, secondOverlap = 0;
    for (size_t g = 0; g < boxes.size(); ++g) {
      const double o = Overlap(s, boxes[g]);
      if (o > bestOverlap) {
        second = best;
        secondOverlap = bestOverlap;
        best = g;
        bestOverlap = o;
      } else if (o > secondOverlap) {
        second = g;
        secondOverlap = o;
      }
    }
    // A blob over two letters, at about 0.5 each, counts as fused. A piece almost wholly inside
    // its own glyph, at 0.95 or more, does not, even where a slanted neighbour's box covers it
    // too.
    const bool fused = second < boxes.size() && secondOverlap > 0.3 && bestOverlap < 0.95;
    if (best < boxes.size() && bestOverlap >= 0.6 && !fused) {
      joined[best] = Join(joined[best], s);
      continue;
    }
    if (fused) {
      // Both glyphs have lost ink to the blob, so whatever other pieces they have gathered, such
      // as the dot of an i, must not be labelled as the full letter.
      spoiled[best] = spoiled[second] = true;
    }
    // The truth is left at its default, which marks a shape that is no character. The shape is
    // copied because the list is freed below.
    CharSample sample;  // a speck or a fused pair
    sample.shape = ocr::CopyShape(s);
    jitter(lineUp, lineDown, sample);
    out.samples.push_back(sample);
  }
  ocr::FreeShapeList(shapes);
  for (size_t g = 0; g < boxes.size(); ++g) {
    // No shape was matched to this glyph, for instance because its ink vanished in the threshold
    // or went into a fused blob.
    if (!joined[g]) continue;
    if (spoiled[g]) {
      ocr::FreeShape(joined[g]);
      continue;
    }
    CharSample sample;
    // The sample now owns the shape. The pointer is still good for the pair and the split below,
    // since nothing frees it before FreeRenderedLine.
    sample.shape = joined[g];
    sample.truth = boxes[g].c;
    jitter(boxes[g].up, boxes[g].down, sample);
    out.samples.push_back(sample);
    if (!negatives) continue;
    // About 4 % of the neighbouring letter pairs also become an unlabelled sample, as if they had
    // touched. The next glyph must be present and unspoiled; its own shape is left alone and gets
    // its turn in the next round.
    if (g + 1 < boxes.size() && joined[g + 1] && !spoiled[g + 1] && Chance(random, 0.04) &&
        std::isalpha(boxes[g].c) && std::isalpha(boxes[g + 1].c)) {
      CharSample pair;
      pair.shape = ocr::AddShapes(joined[g], joined[g + 1]);
      jitter(boxes[g].up, boxes[g].down, pair);
      if (pair.shape) out.samples.push_back(pair);
    }
    const int32_t sw = ocr::ShapeWidth(joined[g]);
    if (sw >= 6 && Chance(random, 0.04)) {
      ocr::ShapeRecord *left = nullptr, *right = nullptr;
      // Cuts near the middle, between 40 and 60 % of the width: a shape 20 wide starting at column
      // 100 is cut at a column from 108 to 111.
      const int32_t column = joined[g]->minX + static_cast<int32_t>(sw * Uniform(random, 0.4, 0.6));
      if (ocr::SplitShapeAtColumn(joined[g], column, &left, &right) == 0) {
        for (ocr::ShapeRecord* part : {left, right}) {
          // A half without content is freed at once; any other passes to its sample, again without
          // a truth.
          if (part->count == 0) {
            ocr::FreeShape(part);
            continue;
          }
          CharSample fragment;
          fragment.shape = part;
          jitter(boxes[g].up, boxes[g].down, fragment);
          out.samples.push_back(fragment);
        }
      }
    }
  }
  return true;
}

// Every sample holds a shape of its own, so each is freed exactly once, and clearing the list
// keeps the freed pointers from being used again. The words are left in place.
void FreeRenderedLine(RenderedLine& line) {
  for (CharSample& s : line.samples) ocr::FreeShape(s.shape);
  line.samples.clear();
  FreeImageData(&line.image);
}

}  // namespace charnet
