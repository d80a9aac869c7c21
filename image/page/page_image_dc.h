// Ordinary drawing into a band of rows of a page image: the band is copied into an 8-bit grey
// picture, the caller draws through Context() at picture coordinates (the page's own rows), and
// Detach folds the picture back into the band's bytes, leaving the other rows untouched.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/win_types.h"

class CPageImage;
class DrawContext;

class CPageImageDC {
 public:
  CPageImageDC();
  ~CPageImageDC();
  CPageImageDC(const CPageImageDC&) = delete;
  CPageImageDC& operator=(const CPageImageDC&) = delete;

  // The whole page without a rectangle, else the rows of the normalised rectangle inside the
  // page. 1 when attached; 0 for a page without pixels, a compressed or unsupported image, or an
  // empty band.
  int Attach(CPageImage* page, const RECT* rect);
  // Copies the drawing back into the band. 1.
  int Detach();
  // The drawing context while attached, else null.
  DrawContext* Context() const { return dc_.get(); }

 private:
  std::unique_ptr<DrawContext> dc_;
  QImage section_;
  uint8_t* imageBits_ = nullptr;  // where the band starts in the page's bits
  size_t byteCount_ = 0;
  CPageImage* page_ = nullptr;
  int top_ = 0;
};
