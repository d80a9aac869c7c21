// Music symbols measured and drawn for one staff: sizes from the designed percent tables, black
// boxes and glyph origins from the selected music font, drawing at staff-relative view points.
#pragma once

#include <cstdint>

#include "platform/ui/draw_context.h"
#include "score/engine/staff_context.h"

class CGlyphMetrics {
 public:
  CGlyphMetrics() = default;
  explicit CGlyphMetrics(const CStaffContext* ctx) : ctx_(ctx) {}
  void Attach(const CStaffContext* ctx) { ctx_ = ctx; }

  // (percent x staff height of the unit pair + 50) / 100; 0 for codes outside the tables.
  int GetWidth(int symbol, int unit) const;
  int GetHeight(int symbol, int unit) const;

  // Fills the measure cache (kept for good); false when the symbol cannot be measured.
  bool Measure(DrawContext* dc, int symbol) const;
  POINT GetOrigin(DrawContext* dc, int symbol) const;
  SIZE GetBox(DrawContext* dc, int symbol) const;
  int GetBoxWidth(DrawContext* dc, int symbol) const { return GetBox(dc, symbol).cx; }
  int GetBoxHeight(DrawContext* dc, int symbol) const { return GetBox(dc, symbol).cy; }

  // Draws so that the black box's top-left lands on (x, y), staff-relative view units.
  void DrawSymbol(DrawContext* dc, int x, int y, int symbol, const RECT* clip) const;
  void DrawSymbolAt(DrawContext* dc, int x, int y, int symbol) const { DrawSymbol(dc, x, y, symbol, nullptr); }
  void DrawSymbolCentred(DrawContext* dc, int x, int y, int symbol) const;

  const CStaffContext* Context() const { return ctx_; }

  // Font queries made by Measure since the process started (for tests of the cache).
  static int FontQueryCount();
  // Forgets the cached measure.
  static void ResetCache();

 private:
  const CStaffContext* ctx_ = nullptr;
};

// View rectangle of a symbol set on a note's step, drawn moved by (dx, dy).
RECT DrawNoteSymbol(const uint8_t* note, DrawContext* dc, const CStaffContext& ctx, int symbol, int x, int dx,
                    int dy);
