/*
 * Carries out GDI-style drawing with a QPainter on an image, a printer or a painter lent by the
 * caller. The selected font, pen and brush are held by pointer and become Qt objects when
 * something is drawn. Callers give logical coordinates, while clip_ is kept in device pixels and
 * shifted by origin_ for the painter. Text passes from bytes to glyph indexes and whole-pixel
 * positions in Layout and then to DrawRun, which fills large glyphs from their outlines. Plain
 * fills on 32-bit images can go past the painter: DirectFills checks its state and FillPixels
 * writes the pixels.
 */
#include "platform/ui/draw_context.h"

#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/text.h"

namespace {

// Windows face names and the installed fonts with the same metrics.
QString ResolveFace(const QString& face) {
  static const struct {
    const char* windows;
    const char* twin;
  } kTwins[] = {
      {"Times New Roman", "Liberation Serif"},
      {"Arial", "Liberation Sans"},
      {"Courier New", "Liberation Mono"},
  };
  // The comparison ignores case, so "ARIAL" also gives Liberation Sans; a name outside the table
  // comes back unchanged.
  for (const auto& t : kTwins) {
    if (face.compare(QLatin1String(t.windows), Qt::CaseInsensitive) == 0) return QLatin1String(t.twin);
  }
  return face;
}

// The code point of one text byte in `raw`: the font's own glyph for 0x80-0x9F when it has one.
char32_t CodePoint(unsigned char byte, const QRawFont& raw) {
  if (byte >= 0x80 && byte < 0xA0 && raw.supportsCharacter(QChar(byte))) return byte;
  const char c = static_cast<char>(byte);
  // The other bytes go through code page 1252: 0x80 becomes U+20AC, the euro sign, when the font
  // has no glyph at U+0080 itself.
  return FromCp1252(std::string_view(&c, 1)).at(0).unicode();
}

// Gives 0, the index of a font's missing glyph, for a failed lookup and for a code above U+FFFF,
// which one QChar can't hold. MeasureGlyph takes 0 as failure, while Layout keeps it so that the
// byte still has its glyph.
quint32 GlyphIndex(char32_t code, const QRawFont& raw) {
  if (code > 0xFFFF) return 0;
  QChar ch(static_cast<char16_t>(code));
  quint32 index = 0;
  int n = 1;
  if (!raw.glyphIndexesForChars(&ch, 1, &index, &n) || n != 1) return 0;
  return index;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int Rounded(qreal v) { return static_cast<int>(std::lround(v)); }

// Turns a negative extent round so that x and y are the top left corner: x 10 with w -4 becomes x
// 6 with w 4. Zero extents stay zero, which Rectangle and Ellipse test for.
QRect Normalized(int x, int y, int w, int h) {
  if (w < 0) {
    x += w;
    w = -w;
  }
  if (h < 0) {
    y += h;
    h = -h;
  }
  return QRect(x, y, w, h);
}

}  // namespace

// ---- GDI objects ----

bool DcFont::CreateFontIndirect(const LOGFONT& lf) {
  lf_ = lf;
  lf_.lfFaceName[sizeof lf_.lfFaceName - 1] = 0;
  created_ = true;
  // These three are derived from the former description and filled on demand; any one kept here
  // would go on drawing or measuring with the former face.
  raw_.reset();
  glyphMetrics_.clear();
  outlines_.clear();
  return true;
}

bool DcFont::CreatePointFontIndirect(const LOGFONT& lf, const DrawContext* dc) {
  LOGFONT copy = lf;
  const int dpi = dc ? dc->GetDeviceCaps(LOGPIXELSY) : kScreenDpi;
  // lfHeight arrives in tenths of a point, 720 to the inch: 120 at 96 dpi gives 16. It is stored
  // as -16 because ToQFont reads a negative height as the em in pixels.
  copy.lfHeight = -std::abs(MulDiv(dpi, lf.lfHeight, 720));
  return CreateFontIndirect(copy);
}

bool DcFont::CreatePointFont(int tenthsOfPoint, std::string_view face, const DrawContext* dc) {
  LOGFONT lf;
  lf.lfHeight = tenthsOfPoint;
  lf.lfCharSet = 1;
  CopyToField(lf.lfFaceName, sizeof lf.lfFaceName, face);
  return CreatePointFontIndirect(lf, dc);
}

void DcFont::DeleteObject() {
  lf_ = LOGFONT{};
  created_ = false;
  raw_.reset();
  glyphMetrics_.clear();
  outlines_.clear();
}

QFont DcFont::ToQFont() const {
  QFont f(ResolveFace(FromCp1252(FieldText(lf_.lfFaceName, sizeof lf_.lfFaceName))));
  // The sign of lfHeight chooses its meaning: negative is the em height, positive the height of
  // the whole cell, and zero keeps these 16 pixels.
  int pixels = 16;
  if (lf_.lfHeight < 0) {
    pixels = -lf_.lfHeight;
  } else if (lf_.lfHeight > 0) {
    // A cell height: find the em that gives it.
    QFont probe = f;
    // A probe at 1000 pixels shows how much taller the cell is than the em: with a cell of 1150,
    // lfHeight 23 needs an em of 20. If the probe font can't be loaded, cell and em count as
    // equal.
    probe.setPixelSize(1000);
    QRawFont raw = QRawFont::fromFont(probe);
    const qreal cell = raw.isValid() ? raw.ascent() + raw.descent() : 1000;
    pixels = std::max(1, Rounded(lf_.lfHeight * 1000.0 / cell));
  }
  f.setPixelSize(std::max(1, pixels));
  f.setWeight(lf_.lfWeight > 0 ? static_cast<QFont::Weight>(std::clamp(lf_.lfWeight, 1, 1000))
                               : QFont::Normal);
  f.setItalic(lf_.lfItalic != 0);
  f.setUnderline(lf_.lfUnderline != 0);
  f.setStrikeOut(lf_.lfStrikeOut != 0);
  f.setKerning(false);
  f.setHintingPreference(QFont::PreferNoHinting);
  // Glyph indexes hold for one QRawFont only, so no glyphs are merged in from other fonts; a
  // character the face lacks stays missing.
  f.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline));
  if (lf_.lfWidth > 0) {
    // A requested average character width narrows or widens the face.
    const qreal average = QFontMetricsF(f).averageCharWidth();
    // The stretch is a percentage of the natural average: lfWidth 6 on a face that averages 8
    // gives 75. This comes last because the average depends on the size, weight and slant set
    // above.
    if (average > 0) f.setStretch(std::clamp(Rounded(100.0 * lf_.lfWidth / average), 1, 4000));
  }
  return f;
}

// Built at the first use and kept until the font is created anew or deleted, so a reference to it
// must not be held across either.
const QRawFont& DcFont::RawFont() const {
  if (!raw_) raw_ = std::make_unique<QRawFont>(QRawFont::fromFont(ToQFont()));
  return *raw_;
}

// An index names a glyph only within the present raw font, which is why the outlines are cleared
// whenever raw_ is reset.
const QPainterPath& DcFont::GlyphOutline(quint32 glyph) const {
  auto known = outlines_.find(glyph);
  if (known == outlines_.end()) known = outlines_.emplace(glyph, RawFont().pathForGlyph(glyph)).first;
  return known->second;
}

// A negative width counts as 0, and MakeNewPen draws both 0 and 1 as a one-pixel line.
bool DcPen::CreatePen(int style, int width, COLORREF color) {
  style_ = style;
  width_ = std::max(0, width);
  color_ = color;
  return true;
}

bool DcBrush::CreateSolidBrush(COLORREF color) {
  style_ = BS_SOLID;
  color_ = color;
  return true;
}

// One hollow brush shared by its users. It is static, so its address stays valid for contexts that
// have it selected.
const DcBrush& DcBrush::Null() {
  static const DcBrush brush = [] {
    DcBrush b;
    b.style_ = BS_NULL;
    return b;
  }();
  return brush;
}

// ---- the context ----

struct DrawContext::Run {
  // Both lists have one entry for each text byte, so a byte index, such as that of an underlined
  // character, finds its glyph directly. They stay empty when the font can't be loaded.
  QList<quint32> glyphs;
  QList<QPointF> positions;
  int width = 0;
};

DrawContext::DrawContext(QImage* image) : ownPainter_(std::make_unique<QPainter>(image)) {
  painter_ = ownPainter_.get();
  device_ = image;
  raster_ = true;
  deviceRect_ = image->rect();
  clip_ = deviceRect_;
  // The painter has the image's own bits from its start: the direct fills write where it does.
  const QImage::Format format = image->format();
  // FillPixels writes one QRgb for each pixel, which fits these formats, and an opaque colour has
  // the same value in all three. Other formats don't set imageBits_, and without it DirectFills
  // leaves the work to the painter.
  if (painter_->isActive() && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                               format == QImage::Format_ARGB32_Premultiplied)) {
    imageBits_ = image->bits();
    imageStride_ = image->bytesPerLine();
    imageRect_ = image->rect();
  }
  Init();
}

DrawContext::DrawContext(QPrinter* printer) : ownPainter_(std::make_unique<QPainter>()) {
  painter_ = ownPainter_.get();
  // If this fails the painter stays inactive, a state that Init, ApplyClip and SetViewportOrg test
  // for before they touch it.
  painter_->begin(printer);
  device_ = printer;
  printing_ = true;
  deviceRect_ = QRect(0, 0, printer->width(), printer->height());
  clip_ = deviceRect_;
  Init();
}

DrawContext::DrawContext(QPainter* painter, const QRect& clip, bool printing)
    : painter_(painter), device_(painter->device()), printing_(printing) {
  // The raster operations and the shortcut in Rectangle depend on this flag, so a borrowed painter
  // gets them only with Qt's raster engine.
  raster_ = painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster;
  deviceRect_ = QRect(0, 0, device_->width(), device_->height());
  // An empty clip stands for the whole device, not for nothing to draw on.
  clip_ = QRegion(clip.isEmpty() ? deviceRect_ : clip.intersected(deviceRect_));
  painter_->save();  // the owner's painter gets its state back
  Init();
}

DrawContext::~DrawContext() {
  // Pairs with the save in the constructor: a borrowed painter must stay active until the context
  // is gone, and saves made in between must be restored by then.
  if (!ownPainter_) painter_->restore();
  else if (ownPainter_->isActive()) ownPainter_->end();
}

// From here on font_, pen_ and brush_ point to an object. The Select methods keep it so by
// refusing null, and the drawing code uses the three pointers without a test.
void DrawContext::Init() {
  LOGFONT lf;
  lf.lfHeight = -16;
  CopyToField(lf.lfFaceName, sizeof lf.lfFaceName, "Arial");
  defaultFont_.CreateFontIndirect(lf);
  defaultPen_.CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
  defaultBrush_.CreateSolidBrush(RGB(255, 255, 255));
  font_ = &defaultFont_;
  pen_ = &defaultPen_;
  brush_ = &defaultBrush_;
  if (painter_->isActive()) {
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    ApplyClip();
  }
}

int DrawContext::GetDeviceCaps(int index) const {
  if (!device_) return 0;
  switch (index) {
    case HORZRES: return deviceRect_.width();
    case VERTRES: return deviceRect_.height();
    case LOGPIXELSX: return device_->logicalDpiX();
    case LOGPIXELSY: return device_->logicalDpiY();
    default: return 0;
  }
}

// The context keeps the pointer, not a copy, so the font must live as long as it is selected. The
// returned pointer may be the context's own default font and then ends with the context. A null or
// uncreated font changes nothing and gives null.
const DcFont* DrawContext::SelectFont(const DcFont* font) {
  if (!font || !font->IsCreated()) return nullptr;
  return std::exchange(font_, font);
}

const DcPen* DrawContext::SelectPen(const DcPen* pen) {
  if (!pen) return nullptr;
  return std::exchange(pen_, pen);
}

const DcBrush* DrawContext::SelectBrush(const DcBrush* brush) {
  if (!brush) return nullptr;
  return std::exchange(brush_, brush);
}

// These setters hand back the value they replace, so a caller can restore it. The painter isn't
// touched here; the value is read when something is next drawn.
uint32_t DrawContext::SetTextAlign(uint32_t align) { return std::exchange(align_, align); }
COLORREF DrawContext::SetTextColor(COLORREF color) { return std::exchange(textColor_, color); }
COLORREF DrawContext::SetBkColor(COLORREF color) { return std::exchange(bkColor_, color); }
int DrawContext::SetBkMode(int mode) { return std::exchange(bkMode_, mode); }
int DrawContext::SetROP2(int mode) { return std::exchange(rop2_, mode); }
int DrawContext::SetPolyFillMode(int mode) { return std::exchange(fillMode_, mode); }

// ---- clipping ----

namespace {

int RegionType(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() > 1 ? COMPLEXREGION : SIMPLEREGION;
}

}  // namespace

int DrawContext::ApplyClip() {
  // FillPixels keeps a list of the clip's rectangles; without this reset its fills would follow
  // the former clip. The painter reads a clip through its translation, so the origin is taken off
  // below: device left 30 with origin 10 is passed as 20.
  clipRectsValid_ = false;
  if (painter_->isActive()) painter_->setClipRegion(clip_.translated(-origin_.x, -origin_.y), Qt::ReplaceClip);
  return RegionType(clip_);
}

// A logical rectangle on the device.
QRect DrawContext::DeviceRect(const RECT& r) const { return ToQRect(r).translated(origin_.x, origin_.y); }

int DrawContext::IntersectClipRect(const RECT& r) {
  clip_ = clip_.intersected(DeviceRect(r));
  return ApplyClip();
}

int DrawContext::ExcludeClipRect(const RECT& r) {
  clip_ = clip_.subtracted(DeviceRect(r));
  return ApplyClip();
}

int DrawContext::UniteClipRect(const RECT& r) {
  // Uniting can grow the clip, unlike intersecting or subtracting, so the new part is first cut to
  // the device.
  clip_ = clip_.united(DeviceRect(r).intersected(deviceRect_));
  return ApplyClip();
}

int DrawContext::SelectClipRect(const RECT* r) {
  // Null selects the whole device again.
  clip_ = r ? DeviceRect(*r).intersected(deviceRect_) : deviceRect_;
  return ApplyClip();
}

// The box is in logical coordinates. For a complex region it also covers places outside the clip,
// so the returned type tells whether the box is exact. An empty clip gives a default RECT, not one
// moved by the origin.
int DrawContext::GetClipBox(RECT* out) const {
  *out = clip_.isEmpty() ? RECT{} : FromQRect(clip_.boundingRect().translated(-origin_.x, -origin_.y));
  return RegionType(clip_);
}

bool DrawContext::RectVisible(const RECT& r) const {
  // The region itself is tested, not its bounding box, so a rectangle lying wholly in an excluded
  // part isn't visible.
  return !IsRectEmpty(r) && clip_.intersects(DeviceRect(r));
}

POINT DrawContext::SetViewportOrg(int x, int y) {
  const POINT previous = origin_;
  origin_ = POINT{x, y};
  if (painter_->isActive()) {
    // This replaces the painter's transform, so origins don't add up over calls. The clip stays in
    // place on the device while logical coordinates move, which is why it has to be given to the
    // painter again.
    painter_->setTransform(QTransform::fromTranslate(x, y));
    ApplyClip();
  }
  return previous;
}

// ---- painter state ----

void DrawContext::ApplyRop(bool forText) {
  // Text ignores the drawing mode, and other engines than the raster one get plain painting.
  // R2_BLACK and R2_WHITE have no case here because RopColor handles them by changing the colour.
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  if (raster_ && !forText) {
    switch (rop2_) {
      case R2_NOT: mode = QPainter::RasterOp_NotDestination; break;
      case R2_XORPEN: mode = QPainter::RasterOp_SourceXorDestination; break;
      case R2_NOTXORPEN: mode = QPainter::RasterOp_NotSourceXorDestination; break;
      default: break;
    }
  }
  painter_->setCompositionMode(mode);
}

// The colour a pen or brush draws in under the drawing mode.
QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF FromQColor(const QColor& c) {
  return RGB(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue()));
}

QColor DrawContext::RopColor(COLORREF c) const {
  if (rop2_ == R2_BLACK) return Qt::black;
  if (rop2_ == R2_WHITE) return Qt::white;
  return ToQColor(c);
}

QPen DrawContext::MakePen() const {
  // The same pen in the same mode gives the pen made last.
  const QColor color = RopColor(pen_->Color());
  // Values are compared, not the pen's address, so a pen created anew in place is noticed. The
  // colour is the one after RopColor, so a switch to R2_BLACK also makes a new pen.
  if (madePenValid_ && madePenStyle_ == pen_->Style() && madePenWidth_ == pen_->Width() && madePenColor_ == color)
    return madePen_;
  madePen_ = MakeNewPen();
  madePenStyle_ = pen_->Style();
  madePenWidth_ = pen_->Width();
  madePenColor_ = color;
  madePenValid_ = true;
  return madePen_;
}

QPen DrawContext::MakeNewPen() const {
  if (pen_->Style() == PS_NULL) return QPen(Qt::NoPen);
  QPen pen(RopColor(pen_->Color()));
  // Pens wider than one pixel come out solid whatever their dash style, since they return before
  // the patterns are set.
  if (pen_->Width() > 1) {
    pen.setWidth(pen_->Width());
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
  }
  // Width 0 is Qt's cosmetic pen, one device pixel wide under any transform. The patterns below
  // alternate dash and gap in pixels: {9, 6, 3, 6} draws 9, skips 6, draws 3 and skips 6.
  pen.setWidth(0);
  pen.setCapStyle(Qt::FlatCap);
  switch (pen_->Style()) {
    case PS_DASH: pen.setDashPattern({18, 6}); break;
    case PS_DOT: pen.setDashPattern({3, 3}); break;
    case PS_DASHDOT: pen.setDashPattern({9, 6, 3, 6}); break;
    case PS_DASHDOTDOT: pen.setDashPattern({9, 3, 3, 3, 3, 3}); break;
    case PS_ALTERNATE: pen.setDashPattern({1, 1}); break;
    default: break;
  }
  return pen;
}

QBrush DrawContext::MakeBrush() const {
  if (brush_->Style() == BS_NULL) return QBrush(Qt::NoBrush);
  // The brush made last when the colour is the same: no new brush data, and the painter sees that
  // it has the brush already.
  thread_local QColor madeColor;
  // Kept per thread, so contexts on different threads don't write to the same brush. A default
  // QBrush isn't solid, which makes the first call build one.
  thread_local QBrush made;
  const QColor color = RopColor(brush_->Color());
  if (made.style() != Qt::SolidPattern || madeColor != color) {
    made = QBrush(color);
    madeColor = color;
  }
  return made;
}

// An opaque fill of a 32-bit image under a whole-pixel translation, without antialiasing or
// opacity, sets the colour's pixel value on the rectangle's pixels inside the clip region: that is
// written here, one row span per pixel row, without the painter's work for each call (its fill
// under a clip of several rectangles goes through spans clipped line by line). In any other state
// the painter draws.
bool DrawContext::DirectFills() {
  // Success also sets directOffset_, so FillPixels may run only after this has returned true for
  // the painter's present state. Callers set the composition mode beforehand, because an xor or
  // inverting mode has to fail this test.
  if (!imageBits_ || !painter_->isActive() || painter_->compositionMode() != QPainter::CompositionMode_SourceOver ||
      painter_->opacity() != 1.0 || painter_->testRenderHint(QPainter::Antialiasing))
    return false;
  const QTransform& t = painter_->deviceTransform();
  if (t.type() > QTransform::TxTranslate) return false;
  // The cast drops fractions, so a shift of 2.5 becomes 2, differs from the original and sends the
  // fill to the painter.
  const int dx = static_cast<int>(t.dx()), dy = static_cast<int>(t.dy());
  if (dx != t.dx() || dy != t.dy()) return false;
  directOffset_ = QPoint(dx, dy);
  return true;
}

void DrawContext::FillPixels(const QRect& r, QRgb value) {
  // The cut to the image keeps the raw writes below within its rows. Of the clips only clip_
  // counts here: one set straight on the painter, as in ExtTextOut and DrawText, isn't seen, and
  // those methods fill through the painter.
  const QRect d = r.translated(directOffset_).intersected(imageRect_).intersected(clip_.boundingRect());
  if (d.isEmpty()) return;
  const auto fill = [&](const QRect& a) {
    for (int y = a.top(); y <= a.bottom(); ++y)
      std::fill_n(reinterpret_cast<QRgb*>(imageBits_ + y * imageStride_) + a.left(), a.width(), value);
  };
  // With one rectangle the clip equals its bounding box, to which d has already been cut.
  if (clip_.rectCount() == 1) {
    fill(d);
    return;
  }
  // The list is rebuilt once after a clip change. Each entry of clipBandEnds_ is the index just
  // past the last rectangle with the same top, worked out from the back: tops 0, 0, 5 give 2, 2,
  // 3.
  if (!clipRectsValid_) {
    clipRects_.assign(clip_.begin(), clip_.end());
    clipBandEnds_.resize(clipRects_.size());
    for (size_t k = clipRects_.size(); k-- > 0;)
      clipBandEnds_[k] = k + 1 < clipRects_.size() && clipRects_[k + 1].top() == clipRects_[k].top()
                             ? clipBandEnds_[k + 1]
                             : static_cast<int>(k + 1);
    clipRectsValid_ = true;
  }
  // The region's rectangles lie in bands from the top down, each band's from the left: the bands
  // that reach d, and in each the rectangles from the first that reaches it.
  const QRect* rects = clipRects_.data();
  const int n = static_cast<int>(clipRects_.size());
  // Bottom edges never decrease along the list, which the binary search needs. It finds the first
  // rectangle whose bottom reaches d's top, and that one also starts its band.
  int band = static_cast<int>(std::lower_bound(rects, rects + n, d.top(),
                                               [](const QRect& c, int top) { return c.bottom() < top; }) -
                              rects);
  while (band < n && rects[band].top() <= d.bottom()) {
    const int end = clipBandEnds_[static_cast<size_t>(band)];
    // Within a band the right edges increase, so a second search skips the rectangles wholly to
    // the left of d.
    const QRect* k = std::lower_bound(rects + band, rects + end, d.left(),
                                      [](const QRect& c, int left) { return c.right() < left; });
    for (; k != rects + end && k->left() <= d.right(); ++k) fill(k->intersected(d));
    band = end;
  }
}

// Takes down the state shared by recorded calls. A null brush is noted as fill 0, the same value
// as a black one. The text methods afterwards replace color and fill with the text and background
// colours.
DrawCall DrawContext::Call(const char* op) const {
  DrawCall call;
  call.op = op;
  call.color = pen_->Color();
  call.fill = brush_->Style() == BS_NULL ? 0 : brush_->Color();
  call.face = std::string(FieldText(font_->GetLogFont().lfFaceName, sizeof font_->GetLogFont().lfFaceName));
  call.fontHeight = font_->GetLogFont().lfHeight;
  return call;
}

// ---- text ----

DrawContext::Run DrawContext::Layout(std::string_view text, const int* dx) const {
  // dx, if given, must hold an advance for each byte and replaces the font's own. Advances are
  // rounded before they are added, so glyphs sit on whole pixels: two advances of 7.4 put the
  // third glyph at 14, though their sum rounds to 15.
  Run run;
  const QRawFont& raw = font_->RawFont();
  if (!raw.isValid()) return run;
  run.glyphs.reserve(static_cast<qsizetype>(text.size()));
  for (unsigned char byte : text) run.glyphs.append(GlyphIndex(CodePoint(byte, raw), raw));
  const QList<QPointF> advances = raw.advancesForGlyphIndexes(run.glyphs);
  int x = 0;
  for (qsizetype i = 0; i < run.glyphs.size(); ++i) {
    run.positions.append(QPointF(x, 0));
    x += dx ? dx[i] : Rounded(advances.value(i).x());
  }
  run.width = x;
  return run;
}

// Glyphs too large for the painter's glyph cache would be rasterised from their outlines on every
// run. The font keeps each run filled once (the outlines filled exactly as the painter fills them)
// and blends that image at whole-pixel places; other places fill the outlines directly. Returns
// true when the run was drawn, false for runs the painter draws from its cache (and underlined or
// struck-out text).
bool DrawContext::DrawRunOutlines(const Run& run, int originX, int baselineY) {
  constexpr qreal kLargestCachedGlyph = 64;     // the painter's limit, in device pixels
  constexpr int kLargestMask = 1024;            // larger runs are filled each time
  constexpr size_t kMaskBudget = 48u << 20;     // bytes of run images kept (per thread)
  const LOGFONT& lf = font_->GetLogFont();
  const QTransform& matrix = painter_->combinedTransform();
  if (!raster_ || lf.lfUnderline || lf.lfStrikeOut || matrix.type() > QTransform::TxTranslate ||
      font_->RawFont().pixelSize() < kLargestCachedGlyph)
    return false;
  const bool antialias = painter_->renderHints().testFlag(QPainter::TextAntialiasing);
  const QColor color = ToQColor(textColor_);
  const auto fillOutlines = [&](QPainter& painter, QPointF origin) {
    QPainterPath path;
    // Under the odd-even rule, places where neighbouring glyphs overlap would turn into holes.
    path.setFillRule(Qt::WindingFill);
    for (qsizetype i = 0; i < run.glyphs.size(); ++i)
      path.addPath(font_->GlyphOutline(run.glyphs[i]).translated(run.positions.value(i) + origin));
    const QPainter::RenderHints hints = painter.renderHints();
    painter.setRenderHint(QPainter::Antialiasing, antialias);
    painter.fillPath(path, color);
    // This call can only switch hints on; the next one switches off those that weren't set before,
    // so the painter leaves with the hints it came with.
    painter.setRenderHints(hints, true);
    painter.setRenderHints(~hints, false);
    return path.boundingRect();
  };
  const bool wholePixels = matrix.dx() == std::floor(matrix.dx()) && matrix.dy() == std::floor(matrix.dy());
  // A kept image fits the pixel grid at whole offsets only; a shift of 0.5 would need its edges
  // computed anew.
  if (!wholePixels || painter_->opacity() < 1.0) {
    fillOutlines(*painter_, QPointF(originX, baselineY));
    return true;
  }
  struct RunMask {
    QImage image;
    QPoint offset;
  };
  thread_local std::unordered_map<std::string, RunMask> masks;
  thread_local size_t maskBytes = 0;
  // The key joins the raw bytes of the font's size, width, weight and slant, its face, the colour
  // and each glyph with its x. Runs equal in these share an image, whichever DcFont they come
  // from. Underline and strike-out aren't needed, as such runs have returned above. The zero byte
  // ends the face name, whose length varies, so its letters can't run into the bytes after it.
  std::string key;
  key.reserve(static_cast<size_t>(run.glyphs.size()) * 8 + 16);
  const auto append = [&key](auto v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
  for (int32_t v : {lf.lfHeight, lf.lfWidth, lf.lfWeight, static_cast<int32_t>(lf.lfItalic)}) append(v);
  key.append(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
  key.push_back('\0');
  append(static_cast<uint32_t>(color.rgb()) | (antialias ? 0 : 0x1000000u));
  for (qsizetype i = 0; i < run.glyphs.size(); ++i) {
    append(run.glyphs[i]);
    append(static_cast<uint32_t>(static_cast<int32_t>(run.positions.value(i).x())));
  }
  auto known = masks.find(key);
  if (known == masks.end()) {
    QRectF box;
    for (qsizetype i = 0; i < run.glyphs.size(); ++i)
      box |= font_->GlyphOutline(run.glyphs[i]).boundingRect().translated(run.positions.value(i));
    // The box is widened to whole pixels and then by one more on each side, as room for soft
    // edges: 0.3 to 9.6 becomes -1 to 11.
    const QRect pixels(QPoint(static_cast<int>(std::floor(box.left())) - 1, static_cast<int>(std::floor(box.top())) - 1),
                       QPoint(static_cast<int>(std::ceil(box.right())) + 1, static_cast<int>(std::ceil(box.bottom())) + 1));
    // A run without ink, such as spaces alone, has an empty box; it takes this way together with
    // oversized runs, and neither is stored.
    if (box.isEmpty() || pixels.width() > kLargestMask || pixels.height() > kLargestMask) {
      fillOutlines(*painter_, QPointF(originX, baselineY));
      return true;
    }
    RunMask mask{QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied), pixels.topLeft()};
    mask.image.fill(Qt::transparent);
    {
      // The block ends this painter before the image is moved into the map. The run is shifted so
      // that its box starts at the image's corner, and the mask's offset undoes that shift when
      // the image is drawn.
      QPainter painter(&mask.image);
      fillOutlines(painter, QPointF(-pixels.left(), -pixels.top()));
    }
    // Going over the budget drops the whole cache, not just old entries. The byte count has to go
    // back to 0 with it, or later misses would keep clearing the map.
    if (maskBytes + static_cast<size_t>(mask.image.sizeInBytes()) > kMaskBudget) {
      masks.clear();
      maskBytes = 0;
    }
    maskBytes += static_cast<size_t>(mask.image.sizeInBytes());
    known = masks.emplace(std::move(key), std::move(mask)).first;
  }
  painter_->drawImage(QPoint(originX, baselineY) + known->second.offset, known->second.image);
  return true;
}

void DrawContext::DrawRun(const Run& run, int originX, int baselineY) {
  if (run.glyphs.isEmpty()) return;
  ApplyRop(true);
  if (DrawRunOutlines(run, originX, baselineY)) return;
  QGlyphRun glyphs;
  glyphs.setRawFont(font_->RawFont());
  glyphs.setGlyphIndexes(run.glyphs);
  glyphs.setPositions(run.positions);
  glyphs.setUnderline(font_->GetLogFont().lfUnderline != 0);
  glyphs.setStrikeOut(font_->GetLogFont().lfStrikeOut != 0);
  painter_->setPen(ToQColor(textColor_));
  painter_->drawGlyphRun(QPointF(originX, baselineY), glyphs);
}

bool DrawContext::GetTextMetrics(TEXTMETRIC* out) const {
  const QRawFont& raw = font_->RawFont();
  if (!raw.isValid()) return false;
  *out = TEXTMETRIC{};
  out->tmAscent = Rounded(raw.ascent());
  out->tmDescent = Rounded(raw.descent());
  // The sum of the rounded parts, so that ascent and descent fill the height exactly: 14.4 and 3.4
  // give 14 + 3 = 17, though 17.8 would round to 18. The internal leading is what this height has
  // beyond the em.
  out->tmHeight = out->tmAscent + out->tmDescent;
  out->tmInternalLeading = std::max(0, out->tmHeight - Rounded(raw.pixelSize()));
  out->tmExternalLeading = Rounded(raw.leading());
  out->tmAveCharWidth = Rounded(raw.averageCharWidth());
  out->tmMaxCharWidth = Rounded(raw.maxCharWidth());
  out->tmWeight = font_->GetLogFont().lfWeight ? font_->GetLogFont().lfWeight : FW_NORMAL;
  out->tmItalic = font_->GetLogFont().lfItalic;
  return true;
}

// The width comes from Layout, which also places the glyphs for drawing, so measured and drawn
// text agree. Empty text has width 0 but still the font's height.
bool DrawContext::GetTextExtentPoint32(std::string_view text, SIZE* out) const {
  TEXTMETRIC tm;
  if (!GetTextMetrics(&tm)) return false;
  *out = SIZE{Layout(text).width, tm.tmHeight};
  return true;
}

SIZE DrawContext::GetTextExtent(std::string_view text) const {
  SIZE s;
  GetTextExtentPoint32(text, &s);
  return s;
}

bool DrawContext::GetGlyphMetrics(uint32_t code, GLYPHMETRICS* out) const {
  // The cache belongs to the selected font, so selecting another needs no clearing here. Failed
  // lookups aren't stored and are tried again at the next call.
  std::unordered_map<uint32_t, GLYPHMETRICS>& cache = font_->GlyphMetricsCache();
  if (const auto known = cache.find(code); known != cache.end()) {
    *out = known->second;
    return true;
  }
  if (!MeasureGlyph(code, out)) return false;
  cache.emplace(code, *out);
  return true;
}

bool DrawContext::MeasureGlyph(uint32_t code, GLYPHMETRICS* out) const {
  const QRawFont& raw = font_->RawFont();
  if (!raw.isValid()) return false;
  // Codes up to 0xFF are text bytes and take the same mapping as drawn text; larger ones are used
  // as Unicode code points.
  const char32_t cp = code <= 0xFF ? CodePoint(static_cast<unsigned char>(code), raw) : code;
  const quint32 glyph = GlyphIndex(cp, raw);
  if (glyph == 0) return false;
  const QList<QPointF> advance = raw.advancesForGlyphIndexes(QList<quint32>{glyph});
  *out = GLYPHMETRICS{};
  out->gmCellIncX = static_cast<int16_t>(Rounded(advance.value(0).x()));
  const QRectF box = raw.pathForGlyph(glyph).boundingRect();
  // A glyph without an outline, such as a space, reports a box of 1 by 1 and keeps its advance.
  if (box.isEmpty()) {
    out->gmBlackBoxX = out->gmBlackBoxY = 1;
    return true;
  }
  // An edge a hair past a whole pixel mustn't claim another one: a right edge of 8.00001 gives 8
  // with this allowance, where ceil alone gives 9.
  constexpr qreal kEps = 1e-4;
  const int left = static_cast<int>(std::floor(box.left() + kEps));
  const int right = static_cast<int>(std::ceil(box.right() - kEps));
  const int top = static_cast<int>(std::floor(box.top() + kEps));
  const int bottom = static_cast<int>(std::ceil(box.bottom() - kEps));
  out->gmBlackBoxX = static_cast<uint32_t>(std::max(1, right - left));
  out->gmBlackBoxY = static_cast<uint32_t>(std::max(1, bottom - top));
  // Outline y grows downward from the baseline while the glyph origin counts upward, so a top of
  // -12 is reported as 12.
  out->gmptGlyphOrigin = POINT{left, -top};
  return true;
}

bool DrawContext::TextOut(int x, int y, std::string_view text) {
  return ExtTextOut(x, y, 0, nullptr, text);
}

bool DrawContext::ExtTextOut(int x, int y, uint32_t options, const RECT* rect, std::string_view text,
                             const int* dx) {
  if (Recording()) {
    DrawCall call = Call(rect || options ? "ExtTextOut" : "TextOut");
    call.points = {POINT{x, y}};
    if (rect) call.rect = *rect;
    call.text = std::string(text);
    call.color = textColor_;
    call.fill = bkColor_;
    // The options are noted when there are any, otherwise the alignment in force.
    call.flags = options ? options : align_;
    Record(call);
  }

  TEXTMETRIC tm;
  if (!GetTextMetrics(&tm)) return false;
  const Run run = Layout(text, dx);
  int left = x;
  // TA_CENTER contains the bit of TA_RIGHT, as TA_BASELINE contains that of TA_BOTTOM, so the
  // combined values are compared whole and tested first. With x 100 and a run of 50, centred text
  // starts at 75 and right-aligned text at 50.
  if ((align_ & TA_CENTER) == TA_CENTER) left = x - run.width / 2;
  else if (align_ & TA_RIGHT) left = x - run.width;
  int baseline = y + tm.tmAscent;
  if ((align_ & TA_BASELINE) == TA_BASELINE) baseline = y;
  else if (align_ & TA_BOTTOM) baseline = y - tm.tmDescent;

  // The save and the restore below confine the rectangle's clip, the pen and the composition mode
  // to this call. Between them the order matters: the opaque rectangle, the background of the run,
  // then the glyphs on top.
  painter_->save();
  ApplyRop(true);
  if (rect && (options & ETO_OPAQUE)) painter_->fillRect(ToQRect(*rect), ToQColor(bkColor_));
  if (rect && (options & ETO_CLIPPED)) painter_->setClipRect(ToQRect(*rect), Qt::IntersectClip);
  if (bkMode_ == OPAQUE) {
    painter_->fillRect(QRect(left, baseline - tm.tmAscent, run.width, tm.tmHeight), ToQColor(bkColor_));
  }
  DrawRun(run, left, baseline);
  painter_->restore();
  return true;
}

namespace {

struct TextLine {
  std::string text;
  int underline = -1;  // index of the character after a single '&'
};

// Removes '&' prefixes ("&&" is one '&') and notes the underlined character.
TextLine StripPrefix(std::string_view s) {
  TextLine line;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '&' at the very end has nothing to mark and stays as text. With several marks the last one
    // counts: "&Save &As" gives "Save As" with underline 5.
    if (s[i] == '&' && i + 1 < s.size()) {
      ++i;
      if (s[i] != '&') line.underline = static_cast<int>(line.text.size());
    }
    line.text += s[i];
  }
  return line;
}

}  // namespace

// Splits the text into paragraphs, breaks these into lines and then either measures or draws them.
// With DT_CALCRECT nothing is drawn or recorded; rect's right and bottom are set to fit the text,
// and its left and top stay.
int DrawContext::DrawText(std::string_view input, RECT* rect, uint32_t format) {
  DrawCall call = Call("DrawText");
  call.rect = *rect;
  call.text = std::string(input);
  call.color = textColor_;
  call.fill = bkColor_;
  call.flags = format;
  if (!(format & DT_CALCRECT)) Record(call);

  TEXTMETRIC tm;
  if (!GetTextMetrics(&tm)) return 0;
  const int lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  const int width = rect->right - rect->left;

  // Paragraphs, tabs expanded.
  std::vector<std::string> paragraphs(1);
  for (size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    if (c == '\r' || c == '\n') {
      // Line breaks vanish on a single line without a space in their place, so the words on both
      // sides join.
      if (format & DT_SINGLELINE) continue;
      // A carriage return with its line feed is one break; without this skip the pair would leave
      // an empty line.
      if (c == '\r' && i + 1 < input.size() && input[i + 1] == '\n') ++i;
      paragraphs.emplace_back();
    } else if (c == '\t' && (format & DT_EXPANDTABS)) {
      std::string& p = paragraphs.back();
      // Tab stops lie eight average characters apart, and spaces are added until the next one is
      // reached or passed: with an average of 6 they are 48 apart, and text ending at 50 is filled
      // up to 96. The lower bounds of 1 prevent a division by zero and a loop that never advances.
      const int tab = std::max(1, 8 * tm.tmAveCharWidth);
      const int at = GetTextExtent(p).cx;
      const int space = std::max(1, GetTextExtent(" ").cx);
      for (int x = at; x < (at / tab + 1) * tab; x += space) p += ' ';
    } else {
      paragraphs.back() += c;
    }
  }

  std::vector<TextLine> lines;
  for (const std::string& p : paragraphs) {
    TextLine whole = (format & DT_NOPREFIX) ? TextLine{p, -1} : StripPrefix(p);
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) || GetTextExtent(whole.text).cx <= width) {
      lines.push_back(whole);
      continue;
    }
    // Break at spaces; a word wider than the rectangle keeps a line of its own.
    std::string current;
    size_t pos = 0;
    const std::string& t = whole.text;
    while (pos < t.size()) {
      size_t end = t.find(' ', pos);
      if (end == std::string::npos) end = t.size();
      std::string word = t.substr(pos, end - pos);
      std::string trial = current.empty() ? word : current + ' ' + word;
      if (!current.empty() && GetTextExtent(trial).cx > width) {
        // The underline index counts from the start of the paragraph and wouldn't fit the pieces,
        // so lines made by breaking carry none.
        lines.push_back(TextLine{current, -1});
        current = word;
      } else {
        current = trial;
      }
      pos = end + 1;
    }
    lines.push_back(TextLine{current, -1});
  }

  int textWidth = 0;
  for (const TextLine& l : lines) textWidth = std::max(textWidth, GetTextExtent(l.text).cx);
  const int total = lineHeight * static_cast<int>(lines.size());
  if (format & DT_CALCRECT) {
    rect->right = rect->left + textWidth;
    rect->bottom = rect->top + total;
    return total;
  }

  int top = rect->top;
  // DT_BOTTOM and DT_VCENTER move single-line text only; other text starts at the top of the
  // rectangle.
  if (format & DT_SINGLELINE) {
    if (format & DT_BOTTOM) top = rect->bottom - lineHeight;
    else if (format & DT_VCENTER) top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
  }

  painter_->save();
  if (!(format & DT_NOCLIP)) painter_->setClipRect(ToQRect(*rect), Qt::IntersectClip);
  int y = top;
  for (const TextLine& l : lines) {
    const Run run = Layout(l.text);
    int x = rect->left;
    if (format & DT_RIGHT) x = rect->right - run.width;
    else if (format & DT_CENTER) x = rect->left + (width - run.width) / 2;
    if (bkMode_ == OPAQUE) {
      ApplyRop(true);
      painter_->fillRect(QRect(x, y, run.width, lineHeight), ToQColor(bkColor_));
    }
    DrawRun(run, x, y + tm.tmAscent);
    // StripPrefix counts bytes, as Layout's positions do, so the index needs no conversion. The
    // mark is as wide as the step to the next glyph, or to the end of the run for the last one.
    if (l.underline >= 0 && l.underline < run.positions.size()) {
      const int ux = x + Rounded(run.positions[l.underline].x());
      const int uw = (l.underline + 1 < run.positions.size() ? Rounded(run.positions[l.underline + 1].x())
                                                             : run.width) -
                     Rounded(run.positions[l.underline].x());
      painter_->fillRect(QRect(ux, y + tm.tmAscent + 1, uw, 1), ToQColor(textColor_));
    }
    y += lineHeight;
  }
  painter_->restore();
  // Counted from the top of the rectangle, so the vertical placement is included: a 16-pixel line
  // centred in a height of 30 starts at 7 and gives 23.
  return y - rect->top;
}

// ---- lines and shapes ----

POINT DrawContext::MoveTo(int x, int y) { return std::exchange(current_, POINT{x, y}); }

bool DrawContext::LineTo(int x, int y) {
  if (Recording()) {
    DrawCall call = Call("LineTo");
    call.points = {current_, POINT{x, y}};
    call.flags = static_cast<uint32_t>(rop2_);
    Record(call);
  }
  // The position moves even when a line of no length draws nothing. The recording above has to
  // come first, because it needs the old position as its start.
  const POINT from = std::exchange(current_, POINT{x, y});
  if (from.x == x && from.y == y) return true;
  ApplyRop(false);
  painter_->setPen(MakePen());
  // Qt's one-pixel lines with flat caps leave out the end point, as Windows does.
  painter_->drawLine(QPoint(from.x, from.y), QPoint(x, y));
  return true;
}

bool DrawContext::Polyline(const POINT* points, int count) {
  if (count < 2) return false;
  // Segments go through LineTo, which records each of them and moves current_; the saved position
  // is put back so that a later LineTo isn't affected. With a one-pixel pen each segment leaves
  // its end point to the next, so an xor doesn't strike an inner corner twice.
  const POINT saved = current_;
  MoveTo(points[0].x, points[0].y);
  for (int i = 1; i < count; ++i) LineTo(points[i].x, points[i].y);
  current_ = saved;
  return true;
}

bool DrawContext::Rectangle(int left, int top, int right, int bottom) {
  if (Recording()) {
    DrawCall call = Call("Rectangle");
    call.rect = RECT{left, top, right, bottom};
    call.flags = static_cast<uint32_t>(rop2_);
    Record(call);
  }
  // Right and bottom lie just outside the figure: 10 to 20 covers pixels 10 to 19.
  const QRect r = Normalized(left, top, right - left, bottom - top);
  if (r.width() < 1 || r.height() < 1) return true;
  ApplyRop(false);
  if (pen_->Style() == PS_NULL) {
    // Without a pen the figure is one pixel smaller.
    if (brush_->Style() != BS_NULL && DirectFills()) {
      FillPixels(r.adjusted(0, 0, -1, -1), RopColor(brush_->Color()).rgba());
      return true;
    }
    const QBrush b = MakeBrush();
    if (b.style() != Qt::NoBrush) painter_->fillRect(r.adjusted(0, 0, -1, -1), b);
    return true;
  }
  // A one-pixel solid outline round a solid or no fill is two or four filled rectangles on a raster
  // device without antialiasing: the same pixels as the painter's stroke, without its stroker.
  if (raster_ && r.width() >= 2 && r.height() >= 2 && pen_->Style() == PS_SOLID && pen_->Width() <= 1 &&
      rop2_ != R2_NOT && rop2_ != R2_XORPEN && rop2_ != R2_NOTXORPEN &&
      !painter_->testRenderHint(QPainter::Antialiasing)) {
    // With a brush the whole figure first takes the pen's colour and then the inside is painted
    // over, which would go wrong in the xor and inverting modes excluded above. A figure 2 pixels
    // wide or high has no inside.
    const QRect inside = r.adjusted(1, 1, -1, -1);
    if (DirectFills()) {
      const QRgb line = RopColor(pen_->Color()).rgba();
      if (brush_->Style() != BS_NULL) {
        FillPixels(r, line);
        if (!inside.isEmpty()) FillPixels(inside, RopColor(brush_->Color()).rgba());
      } else {
        // The top and bottom rows take the corners, and the sides fill just the rows between them;
        // at height 2 there are none.
        FillPixels(QRect(r.left(), r.top(), r.width(), 1), line);
        FillPixels(QRect(r.left(), r.bottom(), r.width(), 1), line);
        if (r.height() > 2) {
          FillPixels(QRect(r.left(), r.top() + 1, 1, r.height() - 2), line);
          FillPixels(QRect(r.right(), r.top() + 1, 1, r.height() - 2), line);
        }
      }
      return true;
    }
    // A colour would make new brush data a call.
    thread_local QBrush outline;
    if (const QColor color = RopColor(pen_->Color()); outline.style() != Qt::SolidPattern || outline.color() != color)
      outline = QBrush(color);
    if (brush_->Style() != BS_NULL) {
      painter_->fillRect(r, outline);
      if (!inside.isEmpty()) painter_->fillRect(inside, MakeBrush());
    } else {
      painter_->fillRect(QRect(r.left(), r.top(), r.width(), 1), outline);
      painter_->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), outline);
      if (r.height() > 2) {
        painter_->fillRect(QRect(r.left(), r.top() + 1, 1, r.height() - 2), outline);
        painter_->fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 2), outline);
      }
    }
    return true;
  }
  painter_->setPen(MakePen());
  painter_->setBrush(MakeBrush());
  // A one-pixel outline reaches one pixel further right and down than the size given to drawRect,
  // so a figure 10 wide is passed as 9.
  painter_->drawRect(r.adjusted(0, 0, -1, -1));
  return true;
}

bool DrawContext::Ellipse(int left, int top, int right, int bottom) {
  DrawCall call = Call("Ellipse");
  call.rect = RECT{left, top, right, bottom};
  Record(call);
  const QRect r = Normalized(left, top, right - left, bottom - top);
  if (r.width() < 1 || r.height() < 1) return true;
  ApplyRop(false);
  painter_->setPen(MakePen());
  painter_->setBrush(MakeBrush());
  // The size is reduced for the outline as in Rectangle, with or without a pen.
  painter_->drawEllipse(r.adjusted(0, 0, -1, -1));
  return true;
}

bool DrawContext::Polygon(const POINT* points, int count) {
  if (count < 2) return false;
  DrawCall call = Call("Polygon");
  call.points.assign(points, points + count);
  Record(call);
  QPolygon poly;
  for (int i = 0; i < count; ++i) poly << QPoint(points[i].x, points[i].y);
  ApplyRop(false);
  painter_->setPen(MakePen());
  painter_->setBrush(MakeBrush());
  // The painter joins the last point to the first. The fill mode decides about parts enclosed more
  // than once: the middle of a five-pointed star drawn in one stroke is filled under WINDING and
  // left open otherwise.
  painter_->drawPolygon(poly, fillMode_ == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  return true;
}

bool DrawContext::PolyBezier(const POINT* points, int count) {
  // One start point and three more for each curve, so 7 points make two curves, the second
  // starting where the first ends. Other counts are refused before anything is recorded.
  if (count < 4 || (count - 1) % 3 != 0) return false;
  DrawCall call = Call("PolyBezier");
  call.points.assign(points, points + count);
  Record(call);
  QPainterPath path(QPointF(points[0].x, points[0].y));
  for (int i = 1; i + 2 < count; i += 3) {
    path.cubicTo(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, points[i + 2].x,
                 points[i + 2].y);
  }
  ApplyRop(false);
  painter_->strokePath(path, MakePen());
  return true;
}

bool DrawContext::FillRect(const RECT& r, const DcBrush& brush) {
  if (Recording()) {
    DrawCall call = Call("FillRect");
    call.rect = r;
    call.fill = brush.Color();
    Record(call);
  }
  if (brush.Style() == BS_NULL || IsRectEmpty(r)) return true;
  // SetROP2 has no effect on this fill. The mode must be set before DirectFills, which refuses
  // anything else, and an earlier call may have left an xor behind.
  painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
  const QColor color = ToQColor(brush.Color());
  if (DirectFills()) FillPixels(ToQRect(r), color.rgba());
  else painter_->fillRect(ToQRect(r), color);
  return true;
}

bool DrawContext::PatBlt(int x, int y, int width, int height, uint32_t rop) {
  DrawCall call = Call("PatBlt");
  call.rect = RECT{x, y, x + width, y + height};
  call.flags = rop;
  Record(call);
  const QRect r = Normalized(x, y, width, height);
  const QColor brush = ToQColor(brush_->Color());
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  QColor color = brush;
  // Without a raster engine PATINVERT paints the plain brush colour and DSTINVERT does nothing. A
  // null brush makes the two pattern operations succeed without drawing, while BLACKNESS and
  // WHITENESS ignore the brush.
  switch (rop) {
    case PATCOPY:
      if (brush_->Style() == BS_NULL) return true;
      break;
    case PATINVERT:
      if (brush_->Style() == BS_NULL) return true;
      if (raster_) mode = QPainter::RasterOp_SourceXorDestination;
      break;
    case DSTINVERT:
      if (!raster_) return true;
      mode = QPainter::RasterOp_NotDestination;
      break;
    case BLACKNESS: color = Qt::black; break;
    case WHITENESS: color = Qt::white; break;
    default: return false;
  }
  painter_->setCompositionMode(mode);
  painter_->fillRect(r, color);
  painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
  return true;
}

// ---- image transfers ----

bool DrawContext::SetDIBitsToDevice(int x, int y, const QImage& image, const QRect& source) {
  DrawCall call = Call("SetDIBitsToDevice");
  call.rect = RECT{x, y, x + source.width(), y + source.height()};
  call.flags = SRCCOPY;
  Record(call);
  const QRect from = source.intersected(image.rect());
  if (from.isEmpty()) return true;
  painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
  // When the source reaches past the image, the part inside keeps its place: a source left of -3
  // drawn at x 10 puts image column 0 at 13.
  painter_->drawImage(QPoint(x + from.left() - source.left(), y + from.top() - source.top()), image, from);
  return true;
}

bool DrawContext::StretchDIBits(const QRect& dest, const QImage& image, const QRect& source, uint32_t rop) {
  if (rop != SRCCOPY && rop != SRCAND) return false;
  DrawCall call = Call("StretchDIBits");
  call.rect = FromQRect(dest);
  call.flags = rop;
  Record(call);
  if (dest.isEmpty() || source.isEmpty()) return true;
  // Without smoothing each target pixel copies one source pixel, so scaling a black and white mask
  // makes no greys between them.
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
  // SRCAND needs the raster engine; elsewhere the image is simply copied over the target.
  const bool masked = rop == SRCAND && raster_;
  painter_->setCompositionMode(masked ? QPainter::RasterOp_SourceAndDestination
                                      : QPainter::CompositionMode_SourceOver);
  if (masked && image.format() != QImage::Format_RGB32) {
    // The raster operations combine 32-bit pixels only.
    painter_->drawImage(QRectF(dest), image.copy(source).convertToFormat(QImage::Format_RGB32));
  } else {
    painter_->drawImage(QRectF(dest), image, QRectF(source));
  }
  painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
  return true;
}
