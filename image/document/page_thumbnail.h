// A whole page image reduced to fit its window: the page previews of the dialogs. Bilevel pages
// are reduced by area averaging with a contrast curve, so thin staff lines stay visible; other
// pages are stretched. It also finds the printed area of the page it holds.
#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>
#include <cstdint>

#include "image/page/page_image.h"
#include "platform/win_types.h"

class PageThumbnail : public QWidget {
  Q_OBJECT

 public:
  explicit PageThumbnail(QWidget* parent = nullptr);

  // Page `page` (from 1) of an image file; a null path clears the picture. 1 when shown.
  int SetPage(const char* path, int page);
  // The page image's current image (black as clear bits); with `copy` the control keeps a copy,
  // fitted to its window. 0 when the page image has no pixels.
  int SetPageImage(CPageImage* page, bool copy);
  // A record in the page convention, shown without being taken over.
  int SetImageRecord(const ImageRecord* image, int flag);
  // A library image of any kind (a bilevel one has black as set bits). 0 for a null image.
  int SetImage(const ImageRecord* image);
  // The printed area of the held copy in thumbnail coordinates; whether it is not empty.
  bool FindContentRect(RECT* out);
  void SetSelected(bool selected);

  // Page pixels per thumbnail pixel for a page of w × h in a client area of cw × ch.
  static int ReductionFactor(int width, int height, int clientWidth, int clientHeight);
  // The reduced picture of 1-bit rows (black as clear bits, stored bottom-up).
  static QImage Render1Bit(const uint8_t* bits, int width, int height, int stride, int factor);

  const QImage& Picture() const { return picture_; }
  bool HasPicture() const { return hasPicture_; }
  int Factor() const { return factor_; }
  QSize ThumbnailSize() const { return QSize(thumbWidth_, thumbHeight_); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Clear();
  bool Reduce(const ImageRecord* image);
  void Prepare(int width, int height);

  bool holdsCopy_ = false;
  int thumbWidth_ = 0;
  int thumbHeight_ = 0;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  int factor_ = 1;
  int originX_ = 0;
  int originY_ = 0;
  bool selected_ = false;
  bool hasPicture_ = false;
  QImage picture_;
  CPageImage pageCopy_;
};
