// The scanned image of a score page as the score document keeps it.
#pragma once

#include "image/image_record.h"

class CPageImageHolder {
 public:
  CPageImageHolder() = default;
  // Takes the image over; it is freed with the holder.
  explicit CPageImageHolder(ImageRecord* image) : image_(image) {}
  ~CPageImageHolder();
  CPageImageHolder(const CPageImageHolder&) = delete;
  CPageImageHolder& operator=(const CPageImageHolder&) = delete;

  ImageRecord* GetImage() const { return image_; }
  // Frees the image held so far and takes this one over (null: none).
  void SetImage(ImageRecord* image);
  // True when there is an image and it has bits, so that it can be copied.
  bool HasBits() const;

 private:
  ImageRecord* image_ = nullptr;
};
