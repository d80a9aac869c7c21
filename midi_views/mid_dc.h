// The drawing context of the graphical MIDI views: its own integer mapping between logical units
// (ticks across, a key or track scale upwards) and device pixels, so that every routine that draws
// a song rounds the same way. It draws through an attached DrawContext, which stays in pixels.
#pragma once

#include <climits>
#include <cstdint>
#include <string_view>

#include "platform/win_types.h"

class DrawContext;

class CMidDC {
 public:
  // The four logical areas the owning view sets up before drawing, in this order.
  enum Area { kKeyboardArea, kNoteArea, kRulerArea, kCornerArea, kAreaCount };

  CMidDC() { for (RECT& r : extents_) ResetExtentRect(r); }
  ~CMidDC() = default;
  CMidDC(const CMidDC&) = delete;
  CMidDC& operator=(const CMidDC&) = delete;

  // The empty extent: any real rectangle united with it replaces it.
  static constexpr RECT kEmptyExtent{INT_MAX, -32767, -INT_MAX, 32767};
  static void ResetExtentRect(RECT& r) { r = kEmptyExtent; }

  void Attach(DrawContext* dc) { dc_ = dc; }
  void Detach() { dc_ = nullptr; }
  DrawContext* Context() const { return dc_; }

  // Each setter returns the pair it replaced.
  POINT SetWindowOrg(int32_t x, int32_t y);
  SIZE SetWindowExt(int32_t cx, int32_t cy);
  POINT SetViewportOrg(int32_t x, int32_t y);
  SIZE SetViewportExt(int32_t cx, int32_t cy);
  SIZE SetMinRectSize(int32_t cx, int32_t cy);

  int32_t WindXOrg() const { return windXOrg_; }
  int32_t WindXExt() const { return windXExt_; }
  int32_t WindYOrg() const { return windYOrg_; }
  int32_t WindYExt() const { return windYExt_; }
  int32_t ViewXOrg() const { return viewXOrg_; }
  int32_t ViewXExt() const { return viewXExt_; }
  int32_t ViewYOrg() const { return viewYOrg_; }
  int32_t ViewYExt() const { return viewYExt_; }

  int32_t LPtoDPX(int32_t x) const;
  int32_t LPtoDPY(int32_t y) const;
  int32_t DPtoLPX(int32_t x) const;
  int32_t DPtoLPY(int32_t y) const;
  // Arrays of values or points; `to` may be `from`.
  void LPtoDPX(const int32_t* from, int32_t* to, int count) const;
  void LPtoDPY(const int32_t* from, int32_t* to, int count) const;
  void DPtoLPX(const int32_t* from, int32_t* to, int count) const;
  void DPtoLPY(const int32_t* from, int32_t* to, int count) const;
  void LPtoDPPoints(const POINT* from, POINT* to, int count) const;
  void DPtoLPPoints(const POINT* from, POINT* to, int count) const;
  // Converted as x, y, x, y; not normalised.
  RECT LPtoDPRect(const RECT& r) const;
  RECT DPtoLPRect(const RECT& r) const;
  // Converted with its corners put in order (left <= right, top <= bottom).
  RECT LPtoDPOrderedRect(const RECT& r) const;
  int32_t LPtoDPSizeX(int32_t width) const;
  int32_t LPtoDPSizeY(int32_t height) const;
  int32_t DPtoLPSizeX(int32_t width) const;
  SIZE DPtoLPSize(SIZE size) const;

  // Drawing in logical units on the attached context (false without one).
  bool TextOutLP(int32_t x, int32_t y, std::string_view text);
  SIZE GetTextExtentLP(std::string_view text) const;
  // A rectangle at least the minimum size wide and high, widened from its converted left (top)
  // edge; the device rectangle drawn goes to `drawn`.
  bool DrawRectangleLP(const RECT& r, RECT* drawn = nullptr);
  // The same for a rectangle already mapped by LPtoDPRect.
  bool DrawMappedRectangle(RECT d, RECT* drawn = nullptr);
  bool RectVisibleLP(const RECT& r) const;
  bool PolygonLP(const POINT* points, int count, POINT* buffer = nullptr);
  int ExcludeClipRectLP(const RECT& r);
  // Adds the rectangle to the clip region; the region's type (NULLREGION, SIMPLEREGION, ...).
  int AddClipRectLP(const RECT& r);
  // Device coordinates: the outline of a drag, inverted, so drawing it twice removes it.
  bool DrawDragRect(const RECT& device);

  // Takes the other context's drawing target and its whole mapping.
  void CopyMappingFrom(const CMidDC& other);

  RECT& ExtentRect(Area area) { return extents_[area]; }
  const RECT& ExtentRect(Area area) const { return extents_[area]; }

 private:
  int32_t windXOrg_ = 0, windXExt_ = 0, windYOrg_ = 0, windYExt_ = 0;
  int32_t viewXOrg_ = 0, viewXExt_ = 0, viewYOrg_ = 0, viewYExt_ = 0;
  int32_t minWidth_ = 1, minHeight_ = 1;
  int32_t halfWindX_ = 0, halfWindY_ = 0, halfViewX_ = 0, halfViewY_ = 0;
  RECT extents_[kAreaCount];
  DrawContext* dc_ = nullptr;
};

// Logical rectangles grow upwards: a rectangle holds something only when left < right and
// bottom < top.
bool RectIsEmpty(const RECT& r);
// Puts the corners in logical order: left <= right, bottom <= top.
void NormalizeLogicalRect(RECT& r);

// The rounded quotient of every conversion: a product divided by an extent, rounded with the
// extent's stored half; 0 when the extent is 0. Wide products keep large songs defined.
int32_t MidRoundedQuotient(int64_t product, int32_t extent, int32_t half);
