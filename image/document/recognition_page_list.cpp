#include "image/document/recognition_page_list.h"

RecognitionPageItem::RecognitionPageItem(const QString& path, int page, CRecognitionPageList* group)
    : path(path), page(page), group(group) {}

RecognitionPageItem::~RecognitionPageItem() {
  pageImage.FreeImages();
  delete group;
}

CPageImage* RecognitionPageItem::GetPageImage() {
  const ImageRecord* image = pageImage.GetImage();
  if (!image || !image->bits) pageImage.LoadPage(path.toLocal8Bit().constData(), page, 0);
  return &pageImage;
}

std::vector<RecognitionPageItem*> CRecognitionPageList::TakeAll() {
  std::vector<RecognitionPageItem*> taken;
  taken.swap(items_);
  next_ = current_ = -1;
  return taken;
}

RecognitionPageItem* CRecognitionPageList::GetFirst() {
  current_ = next_ = items_.empty() ? -1 : 0;
  if (next_ < 0) return nullptr;
  ++next_;
  return items_[0];
}

RecognitionPageItem* CRecognitionPageList::GetNext() {
  if (next_ < 0 || next_ >= Count()) {
    current_ = next_ = -1;
    return nullptr;
  }
  current_ = next_++;
  return items_[size_t(current_)];
}

RecognitionPageItem* CRecognitionPageList::GetCurrent() const {
  return current_ >= 0 && current_ < Count() ? items_[size_t(current_)] : nullptr;
}

void CRecognitionPageList::DeleteAll() {
  for (RecognitionPageItem* item : items_) delete item;
  items_.clear();
  next_ = current_ = -1;
}

QString RecognitionEntryText(const QString& path, int page, int pages) {
  const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  return pages > 1 ? name + QString::asprintf(" p %2d", page) : name;
}
