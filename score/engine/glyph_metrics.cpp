/*
 * Turns symbol codes into sizes, characters, texts and drawing offsets by looking them up in two
 * constant tables. A code is itself the index: font symbols use it directly, text symbols after
 * subtracting kFirstTextSymbol, and the range checks from the header run before each lookup by
 * code, so an unknown code gives a zero or null result. The tables hold percentages of the staff
 * height, which become drawing units only through ScaleGlyphSize. The last function stands apart,
 * since it ignores the tables and asks a drawing context about the font now selected in it.
 */
#include "score/engine/glyph_metrics.h"

namespace {

// An entry carries no code of its own: its position in kFontSymbols is the code, so inserting or
// moving a row renumbers everything behind it and breaks the match with MusicGlyph.
struct FontSymbol {
  uint8_t character;
  int16_t width;
  int16_t height;
};

// Codes 0-138: character and designed size in percent of the staff height.
constexpr FontSymbol kFontSymbols[kLastFontSymbol + 1] = {
    {0x30, 43, 52},  {0x31, 28, 53},  {0x32, 40, 53},  {0x33, 37, 53},  {0x34, 39, 53},   // 0 digits
    {0x35, 36, 57},  {0x36, 41, 53},  {0x37, 36, 55},  {0x38, 41, 53},  {0x39, 40, 53},
    {0x45, 68, 38},  {0x44, 43, 27},  {0x4F, 34, 29},  {0x4D, 30, 25},                    // 10 heads
    {0x46, 33, 82},  {0x47, 32, 85},  {0x48, 32, 101}, {0x49, 31, 107}, {0x4A, 33, 128},  // 14 flags up
    {0x54, 32, 72},  {0x55, 32, 91},  {0x56, 32, 107}, {0x57, 32, 119}, {0x58, 32, 137},  // 19 flags down
    {0x6F, 62, 172}, {0x70, 75, 83},  {0x71, 69, 102},                                    // 24 clefs
    {0x6C, 41, 113}, {0x6D, 55, 62},  {0x6E, 45, 67},                                     // 27 small clefs
    {0x43, 12, 41},                                                                       // 30
    {0x72, 27, 70},  {0xA0, 54, 74},  {0x73, 35, 35},  {0xA1, 62, 43},  {0x74, 23, 62},   // 31 accidentals
    {0xA2, 54, 66},  {0x75, 42, 62},  {0xA3, 68, 66},  {0x76, 19, 72},  {0xA4, 53, 73},
    {0x6A, 47, 57},  {0x6B, 47, 93},                                                      // 41 C, cut C
    {0x62, 45, 45},  {0x61, 73, 17},  {0x63, 73, 17},  {0x64, 25, 74},  {0x65, 31, 55},   // 43 rests
    {0x66, 36, 63},  {0x67, 41, 78},  {0x68, 42, 93},  {0x69, 47, 108},
    {0x42, 12, 12},  {0x50, 37, 5},   {0x51, 36, 31},  {0x52, 36, 31},  {0x53, 44, 29},   // 52 dot, marks
    {0x77, 45, 19},  {0x78, 45, 31},                                                      // 57 mordents
    {0x93, 82, 31},  {0x94, 57, 31},  {0x95, 31, 31},  {0x96, 55, 31},  {0x97, 53, 38},   // 59 dynamics
    {0x98, 35, 43},  {0x99, 55, 43},  {0x9A, 75, 43},
    {0x7E, 49, 65},  {0x7C, 47, 27},  {0x7A, 48, 27},                                     // 67 segno, fermatas
    {0x9B, 41, 33},  {0x9C, 41, 63},  {0x9D, 41, 63},  {0x9E, 41, 63},                    // 70 trills
    {0x8F, 33, 25},  {0x90, 33, 37},  {0x91, 33, 53},  {0x92, 33, 67},                    // 74 tremolos
    {0x26, 21, 25},  {0x27, 13, 25},  {0x28, 21, 25},  {0x29, 20, 25},  {0x2A, 19, 25},   // 78 small digits
    {0x2B, 21, 26},  {0x2C, 19, 25},  {0x2D, 20, 25},  {0x2E, 21, 25},  {0x2F, 20, 25},
    {0x5B, 15, 13},  {0x3A, 29, 43},  {0x3B, 31, 35},                                     // 88 grace
    {0x7B, 153, 19}, {0x24, 28, 21},  {0x25, 28, 21},  {0x5E, 20, 9},                     // 91
    {0xA5, 13, 36},  {0xA6, 17, 18},  {0xA7, 12, 31},  {0xA8, 21, 31},  {0xA9, 9, 36},    // 95 small acc.
    {0xAA, 28, 35},  {0xAB, 25, 18},  {0xAC, 27, 31},  {0xAD, 34, 31},  {0xAE, 27, 36},
    {0x81, 66, 66},  {0x82, 66, 66},  {0x83, 66, 66},  {0x84, 66, 66},  {0x85, 66, 66},   // 105 numbers
    {0x86, 66, 66},  {0x87, 66, 66},  {0x88, 66, 66},  {0x89, 66, 66},  {0x8A, 66, 66},
    {0x4B, 91, 52},  {0x59, 42, 40},  {0x7D, 60, 59},  {0x8B, 69, 59},  {0xB3, 20, 53},   // 115
    {0x79, 47, 27},  {0xB1, 42, 42},  {0xB2, 42, 42},  {0x21, 16, 28},                    // 120
    {0xB4, 16, 43},  {0xB5, 16, 46},  {0xB6, 16, 43},  {0xB7, 16, 46},  {0x60, 16, 69},   // 124
    {0xBA, 66, 66},  {0xBB, 66, 66},  {0xBC, 66, 66},  {0xBD, 66, 66},  {0xBE, 66, 66},   // 129 letters
    {0xBF, 66, 66},  {0xC0, 66, 66},  {0xC1, 66, 66},  {0xC2, 66, 66},  {0xC3, 66, 66},
};

// All four numbers are percent of the staff height, like the font symbols' sizes; dx and dy may be
// negative.
struct TextSymbol {
  const char* text;
  int16_t dx, dy, width, height;
};

// The first entry answers to code 1000 and the last to 1036; code 1025 reads index 25, which is
// "p". The array bound comes from the header's constants, so a missing row would leave a zeroed
// entry with a null text at the end, and an extra row would not compile.
constexpr TextSymbol kTextSymbols[kLastTextSymbol - kFirstTextSymbol + 1] = {
    {"Lento", -1, 13, 127, 36},         {"Largo", -1, 13, 134, 47},
    {"Adagio", -4, 12, 161, 48},        {"Andante", -4, 12, 190, 37},
    {"Allegro", -4, 12, 167, 48},       {"Allegretto", -4, 12, 216, 48},
    {"Presto", -1, 13, 139, 36},        {"Prestissimo", -1, 12, 251, 37},
    {"rit.", -4, 12, 76, 36},           {"accel.", -4, 12, 128, 36},
    {"decel.", -4, 12, 128, 36},        {"sf", -4, 12, 50, 48},
    {"sfz", -4, 12, 64, 48},            {"crescendo", 1, 12, 218, 37},
    {"decrescendo", 1, 12, 269, 37},    {"d.c. al coda", 1, 12, 254, 37},
    {"d.s. al coda", 1, 12, 254, 37},   {"d.c. al fine", 1, 12, 229, 48},
    {"d.c. al segno", 1, 12, 270, 48},  {"Fine", 0, 12, 103, 37},
    {"d.s al fine", 1, 12, 216, 48},    {"To Coda", 0, 0, 250, 60},
    {"pppp", -8, 12, 116, 50},          {"ppp", -8, 12, 90, 50},
    {"pp", -8, 12, 64, 50},             {"p", -8, 12, 34, 50},
    {"mp", 0, 12, 68, 50},              {"fp", 0, 12, 68, 50},
    {"mf", 0, 12, 70, 50},              {"f", -10, 12, 40, 50},
    {"ff", -10, 12, 58, 50},            {"fff", -10, 12, 76, 50},
    {"ffff", -10, 12, 92, 50},          {"8va", -4, 12, 92, 36},
    {"8vb", -4, 12, 92, 36},            {"D.C.", 1, 12, 92, 37},
    {"D.S.", 1, 12, 92, 37},
};

const char* BuildCharacters() {
  // One byte more than the 139 symbols: the static buffer starts zeroed and the loop leaves its
  // last byte alone, which ends the string. No table character is 0, so the string does not end
  // early.
  static char chars[kLastFontSymbol + 2] = {};
  // Characters from 0x80 up turn negative where char is signed; cast back to uint8_t before using
  // one as a number.
  for (int i = 0; i <= kLastFontSymbol; ++i) chars[i] = static_cast<char>(kFontSymbols[i].character);
  return chars;
}

}  // namespace

// The two code ranges do not overlap, so the order of the tests is free. The gap between them, 139
// to 999, falls through to 0 just as negative codes do.
int GetGlyphWidth(int symbol) {
  if (IsFontSymbol(symbol)) return kFontSymbols[symbol].width;
  if (IsTextSymbol(symbol)) return kTextSymbols[symbol - kFirstTextSymbol].width;
  return 0;
}

int GetGlyphHeight(int symbol) {
  if (IsFontSymbol(symbol)) return kFontSymbols[symbol].height;
  if (IsTextSymbol(symbol)) return kTextSymbols[symbol - kFirstTextSymbol].height;
  return 0;
}

// Adding 50 before the division rounds positive sizes to the nearest unit: a black head of 30 x 25
// percent at staff height 40 becomes 12 x 10. Small sizes can vanish, as 5 percent at height 8
// gives 90 / 100 = 0.
int ScaleGlyphSize(int percent, int staffHeight) { return (percent * staffHeight + 50) / 100; }

// Width and height are rounded separately, so the proportions can shift slightly at small staff
// heights.
SIZE GetScaledGlyphSize(int symbol, int staffHeight) {
  return SIZE{ScaleGlyphSize(GetGlyphWidth(symbol), staffHeight),
              ScaleGlyphSize(GetGlyphHeight(symbol), staffHeight)};
}

// 0 can serve as the answer for "no character" because no font symbol uses it; text symbols also
// give 0.
uint8_t GlyphCharacter(int symbol) { return IsFontSymbol(symbol) ? kFontSymbols[symbol].character : 0; }

// The local static runs BuildCharacters on the first call only; later calls return the same
// buffer, which the caller must not free.
const char* GlyphCharacters() {
  static const char* chars = BuildCharacters();
  return chars;
}

const char* TextSymbolText(int symbol) {
  return IsTextSymbol(symbol) ? kTextSymbols[symbol - kFirstTextSymbol].text : nullptr;
}

// The offset is still in percent and needs scaling by the caller. (0, 0) does not reveal an
// unknown code, because "To Coda" has that offset too.
POINT TextSymbolOffset(int symbol) {
  if (!IsTextSymbol(symbol)) return POINT{};
  const TextSymbol& t = kTextSymbols[symbol - kFirstTextSymbol];
  return POINT{t.dx, t.dy};
}

// Takes a font character, not a symbol code, so a caller holding a code converts it with
// GlyphCharacter first. Without a context the output is left untouched, so read it only after
// true.
bool GetGlyphMetrics(const DrawContext* dc, uint32_t character, GLYPHMETRICS* out) {
  return dc && dc->GetGlyphMetrics(character, out);
}
