// Sizes of the music symbols. Codes 0-138 are characters of the music font, codes 1000-1036 short
// texts drawn with a text face; every other code has no size and no character.
#pragma once

#include <cstdint>

#include "platform/ui/draw_context.h"

constexpr int kLastFontSymbol = 138;
constexpr int kFirstTextSymbol = 1000;
constexpr int kLastTextSymbol = 1036;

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
