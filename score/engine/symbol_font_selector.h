// Selects one of the eight drawing faces (the music font and the fixed text faces) into a drawing
// context with its colour, background mode and alignment, and puts the context back as it was.
// Fonts are made once per face and size (per thread) and kept with their glyph caches.
#pragma once

#include "platform/ui/draw_context.h"

class SymbolFontSelector {
 public:
  static constexpr int kFaceCount = 8;

  SymbolFontSelector(DrawContext* dc, int face, int size, COLORREF color, int bkMode);
  ~SymbolFontSelector();
  SymbolFontSelector(const SymbolFontSelector&) = delete;
  SymbolFontSelector& operator=(const SymbolFontSelector&) = delete;

  // 1 when the font was created and selected, else 0 (the context is then untouched). The point
  // size in tenths is size x 4 x the face's size factor / 10.
  int Select(int face, int size, COLORREF color, int bkMode);
  void Restore();

  bool IsSelected() const { return previousFont_ != nullptr; }
  const DcFont* Font() const { return font_; }

  static int SizeFactor(int face);
  static uint32_t Alignment(int face);

 private:
  DrawContext* dc_;
  const DcFont* font_ = nullptr;
  const DcFont* previousFont_ = nullptr;
  int previousBkMode_ = 0;
  uint32_t previousAlign_ = 0;
  COLORREF previousColor_ = 0;
};
