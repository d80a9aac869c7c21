/*
 * Measures and draws single music symbols against an attached staff context. A measure is looked
 * up by symbol, staff height, font and resolution in a cache of the calling thread, and the font
 * is queried only on a miss. Measure leaves its result in a thread-local pointer, so the box or
 * origin has to be read before the next measure. Drawing takes staff-relative view units and adds
 * the context's view origin itself.
 */
#include "score/engine/staff_glyphs.h"

#include <atomic>
#include <cstring>
#include <string>
#include <unordered_map>

#include "score/engine/glyph_metrics.h"
#include "score/model/record_fields.h"

namespace {

// What a measure depends on: the symbol and staff height, the selected font and the device
// resolution (a printer and the screen measure the same font differently).
struct MeasureKey {
  int symbol = 0;
  int viewHeight = 0;
  std::string face;
  int fontHeight = 0;
  int weight = 0;
  int italic = 0;
  int dpi = 0;
  bool operator==(const MeasureKey&) const = default;
};

struct MeasureKeyHash {
  size_t operator()(const MeasureKey& k) const {
    size_t h = std::hash<std::string>()(k.face);
    for (int v : {k.symbol, k.viewHeight, k.fontHeight, k.weight, k.italic, k.dpi})
      h = h * 1000003u ^ static_cast<size_t>(static_cast<unsigned>(v));
    return h;
  }
};

// Text symbols fill only the box; their origin stays (0, 0).
struct Measured {
  SIZE box{};
  POINT origin{};
};

// Every symbol measured since the process started (per thread: fonts are per thread).
thread_local std::unordered_map<MeasureKey, Measured, MeasureKeyHash> theMeasureCache;
// Points into the cache. Elements of an unordered_map keep their address when it grows, so only
// clearing the cache makes this stale.
thread_local const Measured* theLastMeasure = nullptr;
std::atomic<int> theFontQueries{0};

}  // namespace

int CGlyphMetrics::FontQueryCount() { return theFontQueries; }
// The pointer goes with the entries it points into; other threads keep their caches.
void CGlyphMetrics::ResetCache() {
  theMeasureCache.clear();
  theLastMeasure = nullptr;
}

// Masking the unit keeps the index inside the two-entry height array.
int CGlyphMetrics::GetWidth(int symbol, int unit) const {
  return ScaleGlyphSize(GetGlyphWidth(symbol), ctx_ ? ctx_->height[unit & 1] : 0);
}

int CGlyphMetrics::GetHeight(int symbol, int unit) const {
  return ScaleGlyphSize(GetGlyphHeight(symbol), ctx_ ? ctx_->height[unit & 1] : 0);
}

bool CGlyphMetrics::Measure(DrawContext* dc, int symbol) const {
  theLastMeasure = nullptr;
  if (!IsFontSymbol(symbol) && !IsTextSymbol(symbol)) return false;
  const DcFont* font = dc ? dc->CurrentFont() : nullptr;
  MeasureKey key;
  key.symbol = symbol;
  key.viewHeight = ctx_ ? ctx_->height[1] : 0;
  if (font) {
    const LOGFONT& lf = font->GetLogFont();
    key.face = lf.lfFaceName;
    key.fontHeight = lf.lfHeight;
    key.weight = lf.lfWeight;
    key.italic = lf.lfItalic;
  }
  key.dpi = dc ? dc->GetDeviceCaps(LOGPIXELSY) : 0;
  if (const auto known = theMeasureCache.find(key); known != theMeasureCache.end()) {
    theLastMeasure = &known->second;
    return true;
  }
  if (!dc) return false;
  // Counts misses, failed ones too. A failed query is not stored, so it is made again next time.
  ++theFontQueries;
  Measured m;
  if (IsTextSymbol(symbol)) {
    if (!dc->GetTextExtentPoint32(TextSymbolText(symbol), &m.box)) return false;
  } else {
    GLYPHMETRICS gm;
    if (!GetGlyphMetrics(dc, GlyphCharacter(symbol), &gm)) return false;
    m.box = SIZE{static_cast<int>(gm.gmBlackBoxX), static_cast<int>(gm.gmBlackBoxY)};
    m.origin = gm.gmptGlyphOrigin;
  }
  theLastMeasure = &theMeasureCache.emplace(std::move(key), m).first->second;
  return true;
}

POINT CGlyphMetrics::GetOrigin(DrawContext* dc, int symbol) const {
  return Measure(dc, symbol) ? theLastMeasure->origin : POINT{};
}

SIZE CGlyphMetrics::GetBox(DrawContext* dc, int symbol) const {
  return Measure(dc, symbol) ? theLastMeasure->box : SIZE{};
}

void CGlyphMetrics::DrawSymbol(DrawContext* dc, int x, int y, int symbol, const RECT* clip) const {
  if (!dc || !ctx_) return;
  if (IsTextSymbol(symbol)) {
    const POINT off = TextSymbolOffset(symbol);
    const int h = ctx_->height[1];
    // Offsets are percent of the view staff height, rounded: 25 percent of 40 is (1000 + 50) / 100
    // = 10.
    dc->TextOut(x + ctx_->viewOriginX - (off.x * h + 50) / 100, y + ctx_->viewOriginY - (off.y * h + 50) / 100,
                TextSymbolText(symbol));
    return;
  }
  if (!IsFontSymbol(symbol)) return;
  const POINT origin = GetOrigin(dc, symbol);
  // Turns the wanted box corner into a baseline text position. With origin (2, 15), a box wanted
  // at (100, 50) is written at (98, 65).
  const int rx = x + ctx_->viewOriginX - origin.x;
  const int ry = y + ctx_->viewOriginY + origin.y;
  const char ch = static_cast<char>(GlyphCharacter(symbol));
  if (!clip) {
    dc->TextOut(rx, ry, std::string_view(&ch, 1));
    return;
  }
  const RECT moved{clip->left + ctx_->viewOriginX, clip->top + ctx_->viewOriginY, clip->right + ctx_->viewOriginX,
                   clip->bottom + ctx_->viewOriginY};
  dc->ExtTextOut(rx, ry, ETO_CLIPPED, &moved, std::string_view(&ch, 1));
}

void CGlyphMetrics::DrawSymbolCentred(DrawContext* dc, int x, int y, int symbol) const {
  const SIZE box = GetBox(dc, symbol);
  DrawSymbol(dc, x - (box.cx + 1) / 2, y - (box.cy + 1) / 2, symbol, nullptr);
}

RECT DrawNoteSymbol(const uint8_t* note, DrawContext* dc, const CStaffContext& ctx, int symbol, int x, int dx,
                    int dy) {
  CGlyphMetrics gm(&ctx);
  const SIZE box = gm.GetBox(dc, symbol);
  const int s = ctx.lineSpacing[1];
  const int t = ctx.lineThickness[1];
  const int step = note[note::kStep];
  RECT r;
  // With flag 0x80 the box starts at x, otherwise its right edge ends at x plus one line
  // thickness.
  r.left = (note[note::kFlags] & 0x80) ? x : x + t - box.cx;
  // Centres the box on the step's line. Step 131 with spacing 10, thickness 2 and a box 8 high
  // gives 20 + 5 - 3 = 22.
  r.top = ((136 - step) >> 1) * s + ((step & 1) ? s / 2 : 0) - ((box.cy - t) >> 1);
  r.right = r.left + box.cx;
  r.bottom = r.top + box.cy;
  // Only the drawing is moved by (dx, dy); the returned rectangle is not.
  gm.DrawSymbol(dc, r.left + dx, r.top + dy, symbol, nullptr);
  return r;
}
