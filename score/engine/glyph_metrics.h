// Sizes of the music symbols. Codes 0-138 are characters of the music font, codes 1000-1036 short
// texts drawn with a text face; every other code has no size and no character.
#pragma once

#include <cstdint>

#include "platform/ui/draw_context.h"

constexpr int kLastFontSymbol = 138;
constexpr int kFirstTextSymbol = 1000;
constexpr int kLastTextSymbol = 1036;

// Codes of the music font's symbols (GetGlyphWidth, GlyphCharacter, CGlyphMetrics::DrawSymbolAt).
enum MusicGlyph : int {
  kGlyphDigit0 = 0,
  kGlyphDigit1 = 1,
  kGlyphDigit2 = 2,
  kGlyphDigit3 = 3,
  kGlyphDigit4 = 4,
  kGlyphDigit5 = 5,
  kGlyphDigit6 = 6,
  kGlyphDigit7 = 7,
  kGlyphDigit8 = 8,
  kGlyphDigit9 = 9,
  kGlyphHeadDoubleWhole = 10,
  kGlyphHeadWhole = 11,
  kGlyphHeadHalf = 12,
  kGlyphHeadBlack = 13,
  kGlyphFlag8thUp = 14,
  kGlyphFlag16thUp = 15,
  kGlyphFlag32ndUp = 16,
  kGlyphFlag64thUp = 17,
  kGlyphFlag128thUp = 18,
  kGlyphFlag8thDown = 19,
  kGlyphFlag16thDown = 20,
  kGlyphFlag32ndDown = 21,
  kGlyphFlag64thDown = 22,
  kGlyphFlag128thDown = 23,
  kGlyphClefG = 24,
  kGlyphClefF = 25,
  kGlyphClefC = 26,
  kGlyphClefGChange = 27,
  kGlyphClefFChange = 28,
  kGlyphClefCChange = 29,
  kGlyphUnknown30 = 30,
  kGlyphSharp = 31,
  kGlyphSharpParenthesised = 32,
  kGlyphDoubleSharp = 33,
  kGlyphDoubleSharpParenthesised = 34,
  kGlyphFlat = 35,
  kGlyphFlatParenthesised = 36,
  kGlyphDoubleFlat = 37,
  kGlyphDoubleFlatParenthesised = 38,
  kGlyphNatural = 39,
  kGlyphNaturalParenthesised = 40,
  kGlyphCommonTime = 41,
  kGlyphCutTime = 42,
  kGlyphRestDoubleWhole = 43,
  kGlyphRestWhole = 44,
  kGlyphRestHalf = 45,
  kGlyphRestQuarter = 46,
  kGlyphRest8th = 47,
  kGlyphRest16th = 48,
  kGlyphRest32nd = 49,
  kGlyphRest64th = 50,
  kGlyphRest128th = 51,
  kGlyphDot = 52,
  kGlyphTenuto = 53,
  kGlyphSoftAccentAbove = 54,
  kGlyphSoftAccentBelow = 55,
  kGlyphAccent = 56,
  kGlyphMordent = 57,
  kGlyphInvertedMordent = 58,
  kGlyphDynamicPpp = 59,
  kGlyphDynamicPp = 60,
  kGlyphDynamicP = 61,
  kGlyphDynamicMp = 62,
  kGlyphDynamicMf = 63,
  kGlyphDynamicF = 64,
  kGlyphDynamicFf = 65,
  kGlyphDynamicFff = 66,
  kGlyphSegno = 67,
  kGlyphFermataAbove = 68,
  kGlyphFermataBelow = 69,
  kGlyphTrill = 70,
  kGlyphTrillSharp = 71,
  kGlyphTrillFlat = 72,
  kGlyphTrillNatural = 73,
  kGlyphTremolo1 = 74,
  kGlyphTremolo2 = 75,
  kGlyphTremolo3 = 76,
  kGlyphTremolo4 = 77,
  kGlyphSmallDigit0 = 78,
  kGlyphSmallDigit1 = 79,
  kGlyphSmallDigit2 = 80,
  kGlyphSmallDigit3 = 81,
  kGlyphSmallDigit4 = 82,
  kGlyphSmallDigit5 = 83,
  kGlyphSmallDigit6 = 84,
  kGlyphSmallDigit7 = 85,
  kGlyphSmallDigit8 = 86,
  kGlyphSmallDigit9 = 87,
  kGlyphGraceHead = 88,
  kGlyphGraceFlag8thUp = 89,
  kGlyphGraceFlag8thDown = 90,
  kGlyphMultiMeasureRest = 91,
  kGlyphBracketUpperHook = 92,
  kGlyphBracketLowerHook = 93,
  kGlyphTrillWave = 94,
  kGlyphSmallSharp = 95,
  kGlyphSmallDoubleSharp = 96,
  kGlyphSmallFlat = 97,
  kGlyphSmallDoubleFlat = 98,
  kGlyphSmallNatural = 99,
  kGlyphSmallSharpParenthesised = 100,
  kGlyphSmallDoubleSharpParenthesised = 101,
  kGlyphSmallFlatParenthesised = 102,
  kGlyphSmallDoubleFlatParenthesised = 103,
  kGlyphSmallNaturalParenthesised = 104,
  kGlyphRehearsal1 = 105,
  kGlyphRehearsal2 = 106,
  kGlyphRehearsal3 = 107,
  kGlyphRehearsal4 = 108,
  kGlyphRehearsal5 = 109,
  kGlyphRehearsal6 = 110,
  kGlyphRehearsal7 = 111,
  kGlyphRehearsal8 = 112,
  kGlyphRehearsal9 = 113,
  kGlyphRehearsal10 = 114,
  kGlyphPedalDown = 115,
  kGlyphPedalUp = 116,
  kGlyphCoda = 117,
  kGlyphMeasureRepeat = 118,
  kGlyphClefPercussion = 119,
  kGlyphTurn = 120,
  kGlyphDownBow = 121,
  kGlyphUpBow = 122,
  kGlyphBreath = 123,
  kGlyphGraceFlag16thUp = 124,
  kGlyphGraceFlag16thDown = 125,
  kGlyphGraceFlag32ndUp = 126,
  kGlyphGraceFlag32ndDown = 127,
  kGlyphArpeggioWave = 128,
  kGlyphRehearsalA = 129,
  kGlyphRehearsalB = 130,
  kGlyphRehearsalC = 131,
  kGlyphRehearsalD = 132,
  kGlyphRehearsalE = 133,
  kGlyphRehearsalF = 134,
  kGlyphRehearsalG = 135,
  kGlyphRehearsalH = 136,
  kGlyphRehearsalI = 137,
  kGlyphRehearsalJ = 138,
};
static_assert(kGlyphRehearsalJ == kLastFontSymbol);

inline bool IsFontSymbol(int symbol) { return symbol >= 0 && symbol <= kLastFontSymbol; }
inline bool IsTextSymbol(int symbol) { return symbol >= kFirstTextSymbol && symbol <= kLastTextSymbol; }

// Width and height in percent of the staff height (top to bottom line); 0 for unknown codes.
int GetGlyphWidth(int symbol);
int GetGlyphHeight(int symbol);
// A percent size at a staff height: (percent x height + 50) / 100, truncated toward zero.
int ScaleGlyphSize(int percent, int staffHeight);
// The symbol's size at a staff height.
SIZE GetScaledGlyphSize(int symbol, int staffHeight);

// The music-font character (a byte of the font's code page) of codes 0-138, else 0.
uint8_t GlyphCharacter(int symbol);
// The 139 characters of codes 0-138 in order, zero-terminated.
const char* GlyphCharacters();

// The text of codes 1000-1036, else null; its drawing offset in percent of the staff height.
const char* TextSymbolText(int symbol);
POINT TextSymbolOffset(int symbol);

// Black box and origin of a music-font character in the context's selected font; false without a
// context or when the font has no such glyph.
bool GetGlyphMetrics(const DrawContext* dc, uint32_t character, GLYPHMETRICS* out);
