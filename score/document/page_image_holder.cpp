/*
 * Owns one image record and deletes it when another replaces it or the holder goes away.
 */
#include "score/document/page_image_holder.h"

#include "image/image_api.h"

CPageImageHolder::~CPageImageHolder() { ImgDelete(image_); }

void CPageImageHolder::SetImage(ImageRecord* image) {
  // Setting the held image again must not free it.
  if (image == image_) return;
  ImgDelete(image_);
  image_ = image;
}

bool CPageImageHolder::HasBits() const { return image_ && ImgGetBits(image_); }
