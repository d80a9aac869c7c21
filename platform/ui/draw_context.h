// The device context of the drawing code: Windows drawing calls over a QPainter.
//
// Coordinates are device pixels (the text mapping mode). Text is 8-bit: bytes 0x80-0x9F are drawn
// at their own code point when the font has a glyph there (the music font's symbol characters),
// otherwise as the Windows-1252 character. Every text is drawn as a glyph run with whole-pixel
// advances, never through text shaping, so what is measured is what is drawn.
//
// Raster operations (ROP2, PatBlt) need a raster target without alpha (QImage::Format_RGB32, a
// widget); on printers they draw plainly.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QRawFont>
#include <QRect>
#include <QRegion>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/win_types.h"

class QPainter;
class QPaintDevice;
class QPrinter;
class DrawContext;

// COLORREF (0x00BBGGRR) and QColor, converted only here at the drawing layer.
QColor ToQColor(COLORREF c);
COLORREF FromQColor(const QColor& c);

// Text alignment (SetTextAlign).
constexpr uint32_t TA_LEFT = 0;
constexpr uint32_t TA_TOP = 0;
constexpr uint32_t TA_RIGHT = 2;
constexpr uint32_t TA_CENTER = 6;
constexpr uint32_t TA_BOTTOM = 8;
constexpr uint32_t TA_BASELINE = 24;

// DrawText formats.
constexpr uint32_t DT_TOP = 0x0;
constexpr uint32_t DT_LEFT = 0x0;
constexpr uint32_t DT_CENTER = 0x1;
constexpr uint32_t DT_RIGHT = 0x2;
constexpr uint32_t DT_VCENTER = 0x4;
constexpr uint32_t DT_BOTTOM = 0x8;
constexpr uint32_t DT_WORDBREAK = 0x10;
constexpr uint32_t DT_SINGLELINE = 0x20;
constexpr uint32_t DT_EXPANDTABS = 0x40;
constexpr uint32_t DT_NOCLIP = 0x100;
constexpr uint32_t DT_EXTERNALLEADING = 0x200;
constexpr uint32_t DT_CALCRECT = 0x400;
constexpr uint32_t DT_NOPREFIX = 0x800;

// ExtTextOut options.
constexpr uint32_t ETO_OPAQUE = 0x2;
constexpr uint32_t ETO_CLIPPED = 0x4;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_ALTERNATE = 8;  // every other pixel (cosmetic)

// Brush styles.
constexpr int BS_SOLID = 0;
constexpr int BS_NULL = 1;

// Drawing modes (SetROP2).
constexpr int R2_BLACK = 1;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_COPYPEN = 13;
constexpr int R2_WHITE = 16;

// PatBlt raster operations.
constexpr uint32_t PATCOPY = 0x00F00021;
constexpr uint32_t PATINVERT = 0x005A0049;
constexpr uint32_t DSTINVERT = 0x00550009;
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t WHITENESS = 0x00FF0062;

// Image transfer raster operations.
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCAND = 0x008800C6;

// Polygon fill modes.
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

// GetDeviceCaps indexes.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// GetClipBox results.
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// The resolution at which point sizes become pixels when no device context is given.
constexpr int kScreenDpi = 96;

// Black box and origin of one glyph, y up from the base line.
struct GLYPHMETRICS {
  uint32_t gmBlackBoxX = 0;
  uint32_t gmBlackBoxY = 0;
  POINT gmptGlyphOrigin;  // left of the black box, top of the black box above the base line
  int16_t gmCellIncX = 0;
  int16_t gmCellIncY = 0;
};

// Font metrics in pixels. Never stored.
struct TEXTMETRIC {
  int32_t tmHeight = 0;
  int32_t tmAscent = 0;
  int32_t tmDescent = 0;
  int32_t tmInternalLeading = 0;
  int32_t tmExternalLeading = 0;
  int32_t tmAveCharWidth = 0;
  int32_t tmMaxCharWidth = 0;
  int32_t tmWeight = 0;
  uint8_t tmItalic = 0;
};

// A logical font. lfHeight < 0 is the em height in pixels, > 0 the cell height (ascent + descent).
class DcFont {
 public:
  DcFont() = default;
  bool CreateFontIndirect(const LOGFONT& lf);
  // lfHeight in tenths of a point, converted with the context's vertical resolution, or with
  // kScreenDpi when there is none.
  bool CreatePointFontIndirect(const LOGFONT& lf, const DrawContext* dc = nullptr);
  bool CreatePointFont(int tenthsOfPoint, std::string_view face, const DrawContext* dc = nullptr);
  void DeleteObject();
  bool IsCreated() const { return created_; }
  const LOGFONT& GetLogFont() const { return lf_; }

  // The Qt font and its raw font at the resolved face ("Times New Roman", "Arial" and "Courier
  // New" resolve to their metric twins).
  QFont ToQFont() const;
  const QRawFont& RawFont() const;
  // Glyph boxes measured at this font, by character code: measuring a glyph loads its outline.
  std::unordered_map<uint32_t, GLYPHMETRICS>& GlyphMetricsCache() const { return glyphMetrics_; }
  // A glyph's outline at this font with its origin at (0, 0), loaded once.
  const QPainterPath& GlyphOutline(quint32 glyph) const;

 private:
  LOGFONT lf_;
  bool created_ = false;
  mutable std::unique_ptr<QRawFont> raw_;
  mutable std::unordered_map<uint32_t, GLYPHMETRICS> glyphMetrics_;
  mutable std::unordered_map<quint32, QPainterPath> outlines_;
};

class DcPen {
 public:
  DcPen() = default;
  DcPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  bool CreatePen(int style, int width, COLORREF color);
  int Style() const { return style_; }
  int Width() const { return width_; }
  COLORREF Color() const { return color_; }

 private:
  int style_ = PS_SOLID;
  int width_ = 0;
  COLORREF color_ = 0;
};

class DcBrush {
 public:
  DcBrush() = default;
  explicit DcBrush(COLORREF color) { CreateSolidBrush(color); }
  bool CreateSolidBrush(COLORREF color);
  static const DcBrush& Null();
  int Style() const { return style_; }
  COLORREF Color() const { return color_; }

 private:
  int style_ = BS_SOLID;
  COLORREF color_ = 0xFFFFFF;
};

// One drawing call as data, for tests of what was drawn where.
struct DrawCall {
  std::string op;              // "TextOut", "Rectangle", "LineTo", ...
  std::vector<POINT> points;   // the points as passed (x, y of a text; both ends of a line)
  RECT rect;                   // the rectangle as passed (or the clip rectangle of ExtTextOut)
  std::string text;            // the bytes of a text call
  COLORREF color = 0;          // text colour, else pen colour
  COLORREF fill = 0;           // brush colour (background colour for text)
  std::string face;            // the selected font's face for text calls
  int32_t fontHeight = 0;      // its lfHeight
  uint32_t flags = 0;          // alignment, DrawText format, ExtTextOut options or raster operation
};

class DrawContext {
 public:
  // Draws into an image (any size, no display needed).
  explicit DrawContext(QImage* image);
  // Draws into a printer; IsPrinting() is true.
  explicit DrawContext(QPrinter* printer);
  // Draws with a painter that is already active (a widget's paint event); `clip` is the region
  // to paint, an empty rectangle meaning the whole device.
  DrawContext(QPainter* painter, const QRect& clip, bool printing = false);
  virtual ~DrawContext();
  DrawContext(const DrawContext&) = delete;
  DrawContext& operator=(const DrawContext&) = delete;

  bool IsPrinting() const { return printing_; }
  int GetDeviceCaps(int index) const;
  QPainter* Painter() const { return painter_; }

  // Selection returns the previous object (the context's defaults at first); null is refused
  // and returns null.
  const DcFont* SelectFont(const DcFont* font);
  const DcPen* SelectPen(const DcPen* pen);
  const DcBrush* SelectBrush(const DcBrush* brush);
  const DcFont* CurrentFont() const { return font_; }
  const DcPen* CurrentPen() const { return pen_; }
  const DcBrush* CurrentBrush() const { return brush_; }

  uint32_t SetTextAlign(uint32_t align);
  uint32_t GetTextAlign() const { return align_; }
  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return textColor_; }
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const { return bkColor_; }
  int SetBkMode(int mode);
  int GetBkMode() const { return bkMode_; }
  int SetROP2(int mode);
  int GetROP2() const { return rop2_; }
  int SetPolyFillMode(int mode);

  // Clipping.
  int IntersectClipRect(const RECT& r);
  int ExcludeClipRect(const RECT& r);
  // Adds the rectangle to the clip region (their union, within the device).
  int UniteClipRect(const RECT& r);
  // The whole device again when `r` is null.
  int SelectClipRect(const RECT* r);
  int GetClipBox(RECT* out) const;
  bool RectVisible(const RECT& r) const;

  // Text.
  bool TextOut(int x, int y, std::string_view text);
  bool ExtTextOut(int x, int y, uint32_t options, const RECT* rect, std::string_view text,
                  const int* dx = nullptr);
  // Returns the height of the text (with DT_CALCRECT the rectangle is set to the text's extent).
  int DrawText(std::string_view text, RECT* rect, uint32_t format);
  bool GetTextExtentPoint32(std::string_view text, SIZE* out) const;
  SIZE GetTextExtent(std::string_view text) const;
  bool GetTextMetrics(TEXTMETRIC* out) const;
  // Black box and origin of the character `code` (a byte value) in the selected font; false when
  // the font has no such glyph.
  bool GetGlyphMetrics(uint32_t code, GLYPHMETRICS* out) const;

  // Lines and shapes (the right and bottom edges of rectangles are excluded, as on Windows).
  POINT MoveTo(int x, int y);
  bool LineTo(int x, int y);
  bool Polyline(const POINT* points, int count);
  bool Rectangle(int left, int top, int right, int bottom);
  bool Ellipse(int left, int top, int right, int bottom);
  bool Polygon(const POINT* points, int count);
  // 1 + 3n points: start, then two control points and an end point per curve.
  bool PolyBezier(const POINT* points, int count);
  bool FillRect(const RECT& r, const DcBrush& brush);
  bool PatBlt(int x, int y, int width, int height, uint32_t rop);

  // Image transfers. `source` is in the image's own coordinates (row 0 at the top). The rows are
  // set one to one at (x, y); the stretched copy scales `source` onto `dest` by whole pixels
  // with SRCCOPY or SRCAND (a printer only copies). False for another operation.
  bool SetDIBitsToDevice(int x, int y, const QImage& image, const QRect& source);
  bool StretchDIBits(const QRect& dest, const QImage& image, const QRect& source, uint32_t rop);

  // Where logical (0, 0) lands on the device; the previous origin. Clip rectangles passed in and
  // the clip box are logical.
  POINT SetViewportOrg(int x, int y);
  POINT GetViewportOrg() const { return origin_; }

 protected:
  // Called with every drawing call before it is drawn.
  virtual void Record(const DrawCall&) {}
  // Whether Record keeps the calls (the calls are then built).
  virtual bool Recording() const { return false; }

 private:
  bool MeasureGlyph(uint32_t code, GLYPHMETRICS* out) const;
  void Init();
  int ApplyClip();
  QRect DeviceRect(const RECT& r) const;
  void ApplyRop(bool forText);
  QColor RopColor(COLORREF c) const;
  QPen MakePen() const;
  QPen MakeNewPen() const;
  QBrush MakeBrush() const;
  // Whether opaque fills can be written into the image's pixels in the painter's present state.
  bool DirectFills();
  // Sets the pixels of the logical rectangle `r` (normalised) within the clip to `value`.
  void FillPixels(const QRect& r, QRgb value);
  DrawCall Call(const char* op) const;
  struct Run;
  Run Layout(std::string_view text, const int* dx = nullptr) const;
  void DrawRun(const Run& run, int originX, int baselineY);
  bool DrawRunOutlines(const Run& run, int originX, int baselineY);
  void DrawLine(std::string_view text, int x, int top);

  QPainter* painter_ = nullptr;
  std::unique_ptr<QPainter> ownPainter_;
  mutable QPen madePen_;
  mutable bool madePenValid_ = false;
  mutable int madePenStyle_ = 0;
  mutable int madePenWidth_ = 0;
  mutable QColor madePenColor_;
  QPaintDevice* device_ = nullptr;
  bool printing_ = false;
  bool raster_ = false;
  // The pixels of the context's own image, as its painter draws into them (null otherwise).
  uchar* imageBits_ = nullptr;
  qsizetype imageStride_ = 0;
  QRect imageRect_;
  QPoint directOffset_;
  // The clip region's rectangles for the direct fills, and the end of each one's band (the same
  // top), made again after each change of the clip.
  std::vector<QRect> clipRects_;
  std::vector<int> clipBandEnds_;
  bool clipRectsValid_ = false;

  DcFont defaultFont_;
  DcPen defaultPen_;
  DcBrush defaultBrush_;
  const DcFont* font_ = nullptr;
  const DcPen* pen_ = nullptr;
  const DcBrush* brush_ = nullptr;

  uint32_t align_ = TA_LEFT | TA_TOP;
  COLORREF textColor_ = 0;
  COLORREF bkColor_ = 0xFFFFFF;
  int bkMode_ = OPAQUE;
  int rop2_ = R2_COPYPEN;
  int fillMode_ = ALTERNATE;
  POINT current_;
  POINT origin_;
  QRect deviceRect_;
  QRegion clip_;
};
