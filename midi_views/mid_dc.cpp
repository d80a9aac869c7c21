/*
 * Maps between logical units and device pixels in integer arithmetic, one axis at a time, and
 * draws logical shapes on the attached target. The setters store the origins and extents that the
 * conversions read, along with half of each extent for rounding. Points go through Map and sizes
 * go straight to MidRoundedQuotient, so both round alike. Drawing methods convert first, then call
 * the target, and report false, zero or an empty size when none is attached.
 */
#include "midi_views/mid_dc.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/ui/draw_context.h"

namespace {

// The half is a magnitude, so extents 100 and -100 both give 50; an odd extent such as 5 gives 2.
int32_t HalfOf(int32_t extent) { return static_cast<int32_t>(std::llabs(static_cast<int64_t>(extent) / 2)); }

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Widening before the subtraction keeps the product within 64 bits for the whole 32-bit range. A
// zero fromExt yields toOrg. With origins 0, fromExt 100, toExt 50 and half 50, value 25 gives
// (1250 + 50) / 100 = 13.
int32_t Map(int32_t value, int32_t fromOrg, int32_t toOrg, int32_t toExt, int32_t fromExt, int32_t half) {
  const int64_t product = (static_cast<int64_t>(value) - fromOrg) * toExt;
  return Clamp32(static_cast<int64_t>(toOrg) + MidRoundedQuotient(product, fromExt, half));
}

}  // namespace

// Integer division cuts towards zero, so the half is applied on the product's own side; the extra
// 1 for negative products sends exact ties upwards when the extent is positive and even. With
// extent 10 and half 5, 15 gives 2, -15 gives -19 / 10 = -1 and -16 gives -2.
int32_t MidRoundedQuotient(int64_t product, int32_t extent, int32_t half) {
  if (extent == 0) return 0;
  const int64_t q = product >= 0 ? (product + half) / extent : (product + 1 - half) / extent;
  return Clamp32(q);
}

POINT CMidDC::SetWindowOrg(int32_t x, int32_t y) {
  const POINT old{windXOrg_, windYOrg_};
  windXOrg_ = x;
  windYOrg_ = y;
  return old;
}

SIZE CMidDC::SetWindowExt(int32_t cx, int32_t cy) {
  const SIZE old{windXExt_, windYExt_};
  windXExt_ = cx;
  windYExt_ = cy;
  halfWindX_ = HalfOf(cx);
  halfWindY_ = HalfOf(cy);
  return old;
}

POINT CMidDC::SetViewportOrg(int32_t x, int32_t y) {
  const POINT old{viewXOrg_, viewYOrg_};
  viewXOrg_ = x;
  viewYOrg_ = y;
  return old;
}

SIZE CMidDC::SetViewportExt(int32_t cx, int32_t cy) {
  const SIZE old{viewXExt_, viewYExt_};
  viewXExt_ = cx;
  viewYExt_ = cy;
  halfViewX_ = HalfOf(cx);
  halfViewY_ = HalfOf(cy);
  return old;
}

// Both contexts then point at the same target, and detaching one leaves the other attached. The
// area rectangles in extents_ are not copied.
void CMidDC::CopyMappingFrom(const CMidDC& other) {
  dc_ = other.dc_;
  windXOrg_ = other.windXOrg_, windXExt_ = other.windXExt_, windYOrg_ = other.windYOrg_, windYExt_ = other.windYExt_;
  viewXOrg_ = other.viewXOrg_, viewXExt_ = other.viewXExt_, viewYOrg_ = other.viewYOrg_, viewYExt_ = other.viewYExt_;
  minWidth_ = other.minWidth_, minHeight_ = other.minHeight_;
  halfWindX_ = other.halfWindX_, halfWindY_ = other.halfWindY_;
  halfViewX_ = other.halfViewX_, halfViewY_ = other.halfViewY_;
}

bool RectIsEmpty(const RECT& r) { return !(r.left < r.right && r.bottom < r.top); }

// Top is the larger y here: top 10 and bottom 20 become top 20 and bottom 10, the reverse of
// LPtoDPOrderedRect.
void NormalizeLogicalRect(RECT& r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.bottom > r.top) std::swap(r.top, r.bottom);
}

SIZE CMidDC::SetMinRectSize(int32_t cx, int32_t cy) {
  const SIZE old{minWidth_, minHeight_};
  minWidth_ = cx;
  minHeight_ = cy;
  return old;
}

int32_t CMidDC::LPtoDPX(int32_t x) const { return Map(x, windXOrg_, viewXOrg_, viewXExt_, windXExt_, halfWindX_); }
int32_t CMidDC::LPtoDPY(int32_t y) const { return Map(y, windYOrg_, viewYOrg_, viewYExt_, windYExt_, halfWindY_); }

int32_t CMidDC::DPtoLPX(int32_t x) const {
  // Without this test a zero viewport extent would make Map return the window origin instead of 0.
  if (viewXExt_ == 0) return 0;
  return Map(x, viewXOrg_, windXOrg_, windXExt_, viewXExt_, halfViewX_);
}

int32_t CMidDC::DPtoLPY(int32_t y) const {
  if (viewYExt_ == 0) return 0;
  return Map(y, viewYOrg_, windYOrg_, windYExt_, viewYExt_, halfViewY_);
}

void CMidDC::LPtoDPX(const int32_t* from, int32_t* to, int count) const {
  for (int i = 0; i < count; ++i) to[i] = LPtoDPX(from[i]);
}
void CMidDC::LPtoDPY(const int32_t* from, int32_t* to, int count) const {
  for (int i = 0; i < count; ++i) to[i] = LPtoDPY(from[i]);
}
void CMidDC::DPtoLPX(const int32_t* from, int32_t* to, int count) const {
  for (int i = 0; i < count; ++i) to[i] = DPtoLPX(from[i]);
}
void CMidDC::DPtoLPY(const int32_t* from, int32_t* to, int count) const {
  for (int i = 0; i < count; ++i) to[i] = DPtoLPY(from[i]);
}

void CMidDC::LPtoDPPoints(const POINT* from, POINT* to, int count) const {
  for (int i = 0; i < count; ++i) to[i] = POINT{LPtoDPX(from[i].x), LPtoDPY(from[i].y)};
}

void CMidDC::DPtoLPPoints(const POINT* from, POINT* to, int count) const {
  for (int i = 0; i < count; ++i) to[i] = POINT{DPtoLPX(from[i].x), DPtoLPY(from[i].y)};
}

RECT CMidDC::LPtoDPRect(const RECT& r) const {
  return RECT{LPtoDPX(r.left), LPtoDPY(r.top), LPtoDPX(r.right), LPtoDPY(r.bottom)};
}

RECT CMidDC::DPtoLPRect(const RECT& r) const {
  return RECT{DPtoLPX(r.left), DPtoLPY(r.top), DPtoLPX(r.right), DPtoLPY(r.bottom)};
}

// Sizes ignore the origins and can differ by a pixel from the distance between converted edges: at
// extents 100 to 50 with origins 0, width 1 gives 1, yet edges 1 and 2 both land on 1.
int32_t CMidDC::LPtoDPSizeX(int32_t width) const {
  return MidRoundedQuotient(static_cast<int64_t>(width) * viewXExt_, windXExt_, halfWindX_);
}
int32_t CMidDC::LPtoDPSizeY(int32_t height) const {
  return MidRoundedQuotient(static_cast<int64_t>(height) * viewYExt_, windYExt_, halfWindY_);
}
int32_t CMidDC::DPtoLPSizeX(int32_t width) const {
  return MidRoundedQuotient(static_cast<int64_t>(width) * windXExt_, viewXExt_, halfViewX_);
}
SIZE CMidDC::DPtoLPSize(SIZE size) const {
  return SIZE{DPtoLPSizeX(size.cx), MidRoundedQuotient(static_cast<int64_t>(size.cy) * windYExt_, viewYExt_, halfViewY_)};
}

bool CMidDC::TextOutLP(int32_t x, int32_t y, std::string_view text) {
  return dc_ && dc_->TextOut(LPtoDPX(x), LPtoDPY(y), text);
}

SIZE CMidDC::GetTextExtentLP(std::string_view text) const {
  return dc_ ? DPtoLPSize(dc_->GetTextExtent(text)) : SIZE{};
}

bool CMidDC::DrawRectangleLP(const RECT& r, RECT* drawn) { return DrawMappedRectangle(LPtoDPRect(r), drawn); }

bool CMidDC::DrawMappedRectangle(RECT d, RECT* drawn) {
  // The difference is signed, so edges must arrive in device order; a reversed pair would collapse
  // to the minimum size. With minimum 5, edges 100 and 102 become 98 and 103. A minimum of 0
  // switches widening off.
  if (minWidth_ != 0 && d.right - d.left < minWidth_) {
    d.left -= minWidth_ / 2;
    d.right = d.left + minWidth_;
  }
  if (minHeight_ != 0 && d.bottom - d.top < minHeight_) {
    d.top -= minHeight_ / 2;
    d.bottom = d.top + minHeight_;
  }
  if (drawn) *drawn = d;
  return dc_ && dc_->Rectangle(d.left, d.top, d.right, d.bottom);
}


bool CMidDC::PolygonLP(const POINT* points, int count, POINT* buffer) {
  if (!dc_ || count <= 0) return false;
  // Declared outside the branch so that the points live until Polygon has used them.
  std::vector<POINT> own;
  if (!buffer) {
    own.resize(static_cast<size_t>(count));
    buffer = own.data();
  }
  LPtoDPPoints(points, buffer, count);
  return dc_->Polygon(buffer, count);
}

RECT CMidDC::LPtoDPOrderedRect(const RECT& r) const {
  RECT d = LPtoDPRect(r);
  if (d.left > d.right) std::swap(d.left, d.right);
  if (d.top > d.bottom) std::swap(d.top, d.bottom);
  return d;
}

int CMidDC::ExcludeClipRectLP(const RECT& r) {
  return dc_ ? dc_->ExcludeClipRect(LPtoDPOrderedRect(r)) : 0;
}

int CMidDC::AddClipRectLP(const RECT& r) { return dc_ ? dc_->UniteClipRect(LPtoDPOrderedRect(r)) : 0; }

bool CMidDC::RectVisibleLP(const RECT& r) const { return dc_ && dc_->RectVisible(LPtoDPOrderedRect(r)); }

bool CMidDC::DrawDragRect(const RECT& device) {
  if (!dc_) return false;
  // With a black pen, R2_NOTXORPEN inverts the pixels under the outline, so a second identical
  // call restores them. The null brush leaves the inside alone, and the minimum size is not
  // applied.
  static const DcPen kBlackPen(PS_SOLID, 1, 0);
  const int oldRop = dc_->SetROP2(R2_NOTXORPEN);
  const DcPen* oldPen = dc_->SelectPen(&kBlackPen);
  const DcBrush* oldBrush = dc_->SelectBrush(&DcBrush::Null());
  const bool ok = dc_->Rectangle(device.left, device.top, device.right, device.bottom);
  dc_->SelectBrush(oldBrush);
  dc_->SelectPen(oldPen);
  dc_->SetROP2(oldRop);
  return ok;
}
