/*
 * Puts one of a fixed table of faces into a drawing context and later takes it out again. The face
 * index picks both a table row and a string resource with the font's name. Created fonts stay in a
 * per-thread cache, so a selector object only borrows its font. Select undoes the object's earlier
 * selection, then saves the context's font, background mode, alignment and colour, which Restore
 * or the destructor puts back.
 */
#include "score/engine/symbol_font_selector.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "platform/resources.h"
#include "score/engine/music_font.h"

namespace {

constexpr unsigned kFirstFaceString = 48;

constexpr struct {
  int sizeFactor;
  uint32_t align;
} kFaces[SymbolFontSelector::kFaceCount] = {
    {116, TA_BASELINE},  // music font
    {40, TA_LEFT | TA_TOP},
    {30, TA_CENTER},
    {72, TA_CENTER},
    {48, TA_RIGHT},
    {72, TA_CENTER},     // music font, palette previews
    {30, TA_LEFT | TA_TOP},
    {32, TA_BASELINE},
};

// The font of a face at a size in tenths of a point, made on first use; null when it cannot be made.
const DcFont* CachedFont(int face, int tenths) {
  thread_local std::map<std::pair<int, int>, DcFont> fonts;
  const auto key = std::make_pair(face, tenths);
  // A face that could not be made stays in the map as an uncreated font, so later requests get
  // null at once instead of trying again.
  if (const auto known = fonts.find(key); known != fonts.end()) return known->second.IsCreated() ? &known->second : nullptr;
  // A map keeps its nodes in place, so font pointers given out earlier stay valid while new sizes
  // are added.
  DcFont& font = fonts[key];
  std::string name = LoadResString8(kFirstFaceString + static_cast<unsigned>(face));
  if (name == MusicFontBaseName) name = MusicFontFace;
  if (!CreateFontFromStyleName(font, tenths, name, nullptr)) font.DeleteObject();
  return font.IsCreated() ? &font : nullptr;
}

}  // namespace

int SymbolFontSelector::SizeFactor(int face) {
  return face >= 0 && face < kFaceCount ? kFaces[face].sizeFactor : 0;
}

uint32_t SymbolFontSelector::Alignment(int face) {
  return face >= 0 && face < kFaceCount ? kFaces[face].align : 0;
}

SymbolFontSelector::SymbolFontSelector(DrawContext* dc, int face, int size, COLORREF color, int bkMode)
    : dc_(dc) {
  Select(face, size, color, bkMode);
}

SymbolFontSelector::~SymbolFontSelector() { Restore(); }

int SymbolFontSelector::Select(int face, int size, COLORREF color, int bkMode) {
  // A bad face index returns before Restore, so an earlier selection of this object survives it.
  if (!dc_ || face < 0 || face >= kFaceCount) return 0;
  Restore();
  // Multiplying before dividing keeps the precision: size 10 with face 0 gives 10 * 4 * 116 / 10 =
  // 464 tenths, or 46.4 points.
  const DcFont* font = CachedFont(face, size * 4 * kFaces[face].sizeFactor / 10);
  if (!font) return 0;
  const DcFont* previous = dc_->SelectFont(font);
  if (!previous) return 0;
  font_ = font;
  previousFont_ = previous;
  previousBkMode_ = dc_->SetBkMode(bkMode);
  previousAlign_ = dc_->SetTextAlign(kFaces[face].align);
  previousColor_ = dc_->SetTextColor(color);
  return 1;
}

void SymbolFontSelector::Restore() {
  // The saved font doubles as the flag for an active selection, so a second call, or the
  // destructor after one, does nothing.
  if (!previousFont_) return;
  dc_->SetTextColor(previousColor_);
  dc_->SetTextAlign(previousAlign_);
  dc_->SetBkMode(previousBkMode_);
  previousColor_ = 0;
  previousAlign_ = 0;
  previousBkMode_ = 0;
  dc_->SelectFont(previousFont_);
  previousFont_ = nullptr;
  font_ = nullptr;
}
