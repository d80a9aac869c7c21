// The page of printed music as the rest of the program sees it: one page image with its display
// geometry (zoom, display rectangle, a reduced copy for zoomed-out display), loaded from and saved
// into image files, drawn into a device context, rotated, thresholded and cropped.
//
// Page convention: a page holds its pixels inverted against the image library. In a bilevel page
// a clear bit is black and the palette is {black, white}; a grey page holds 255 minus the grey
// value. Every way in inverts the library image; saving inverts before writing and back after,
// on every path.
#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>

#include "image/image_record.h"
#include "image/threshold_prompt.h"
#include "platform/win_types.h"

class DrawContext;
class DcBrush;
class QWidget;

// Status codes of the page functions beside the library's 0 and -1.
enum PageStatus : int {
  PAGE_OK = 0,
  PAGE_FAILURE = -1,
  PAGE_NOT_IN_FILE = -2006,   // the requested page is not in the file
  PAGE_UNREADABLE = -2010,    // the file could not be read as an image
  PAGE_COMPRESSED_BMP = -2040,  // the file is a compressed bitmap
};

// A page holder: a heap cell with one ImageRecord pointer, in which pages travel.
using PageHolder = ImageRecord**;

class CPageImage {
 public:
  CPageImage();
  virtual ~CPageImage();
  CPageImage(const CPageImage&) = delete;
  CPageImage& operator=(const CPageImage&) = delete;

  int FreeImages();
  // Page `page` (from 1) of a TIFF or BMP file; grey pages are made bilevel at their automatic
  // level (asked for first with `askLevel`). A failure keeps the page held before.
  int LoadPage(const char* path, int page, ThresholdLevelPrompt askLevel);
  // Writes the page as page `pageIndex` (from 0) of the file: index 0 writes the page alone, a
  // higher index appends it to the file's pages (or writes it alone when there is no such file).
  int SavePage(const char* path, int format, int pageIndex);

  int GetInfo(int* width, int* height, int* bitsPerPixel);
  int GetSizeAndDepth(SIZE* size);
  uint8_t* GetBitmapInfo() const;
  uint8_t* GetBits() const;
  bool IsPlainBilevel() const;
  int SetPaletteEntry(int index, COLORREF color);
  int SetDrawColors(const uint8_t* foreground, const uint8_t* background, int mode);
  void SetDrawColors(int mode, int foreground, int background);
  int GetDisplayRect(RECT* out);
  int GetImageRect(RECT* out);
  int SetUserValue(int value);
  int GetUserValue() const { return m_UserValue; }
  int GetStatus() const { return m_Status; }
  int GetZoom() const { return m_Zoom; }
  uint32_t GetRasterOp() const { return m_RasterOp; }
  void SetRasterOp(uint32_t rop) { m_RasterOp = rop; }

  void RecalcRects();
  int SetDisplayRect(const RECT& rect, int dx, int dy);
  int SetZoom(int zoom);
  // Fits the page into a client area of `client` pixels, centred across the other axis.
  int FitToWindow(const QSize& client, RECT* rect, int* zoom);
  int FitToWindow(const QWidget* window, RECT* rect, int* zoom);
  void RebuildDisplayImage();
  // Draws at `zoom` percent, or at the display rectangle's scale for -1. On a window the clip
  // box is drawn; on a printer the whole page.
  int Draw(DrawContext& dc, int zoom, bool clip);
  int EraseOutside(DrawContext& dc, const DcBrush& brush, const QWidget* window);

  int AssignImage(PageHolder holder);
  int CopyFrom(CPageImage& other);
  int CreateBlank(int width, int height, int type);
  int PasteFrom(CPageImage& other, int x, int y);
  // Positive angles turn the page clockwise as seen on the screen; `exact` turns by whole
  // degrees into an enlarged image, else by three shears keeping the size.
  int RotateByAngle(double angle, int exact);

  ImageRecord* GetImage() const { return m_Image; }
  ImageRecord* GetDisplayImage() const { return m_DisplayImage; }
  PageHolder GetHolder() { return m_Holder; }
  // Call after changing the pixels through the holder: the drawing copies are made again.
  void ImageChanged();

 private:
  bool HasImage() const { return m_Image && m_Image->dib; }
  int Fail();
  const QImage& FullQImage();

  int m_Status = 0;
  int m_Zoom = 100;
  ImageRecord* m_Image = nullptr;
  ImageRecord* m_DisplayImage = nullptr;
  PageHolder m_Holder;
  int m_ForeColor = 0;
  int m_BackColor = 0xFFFFFF;
  int m_ColorMode = 0;
  RECT m_DisplayRect;
  RECT m_ImageRect;
  int m_UserValue = 0;
  uint32_t m_RasterOp;
  // Drawing copies, made once per image or zoom change.
  QImage displayQImage_;
  QImage fullQImage_;
  const uint8_t* fullQImageDib_ = nullptr;
};

// The record as a QImage, rows top-down, with the record's palette (a 1-bit page image thus
// reads {black, white}). A null image for other bit counts than 1, 4, 8 and 24.
QImage RecordToQImage(const ImageRecord* record);
