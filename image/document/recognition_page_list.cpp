/*
 * Keeps the ordered list of score parts and pages for recognition, and reads, splits and saves it.
 * Entries own their page image and, for a part, a nested list; lists own their entries. Pages load
 * on first use and are freed after saving. Each list has one built-in cursor, which the walks here
 * share, so a second walk of the same list must not start inside one.
 */
#include "image/document/recognition_page_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <tiffio.h>

#include "image/tiff_file.h"
#include "platform/resources.h"

RecognitionPageItem::RecognitionPageItem(const QString& path, int page, CRecognitionPageList* group)
    : path(path), page(page), group(group) {}

// Deleting a part deletes its own pages with it, through the list's destructor; for a page entry
// group is null and the delete does nothing.
RecognitionPageItem::~RecognitionPageItem() {
  pageImage.FreeImages();
  delete group;
}

CPageImage* RecognitionPageItem::GetPageImage() {
  const ImageRecord* image = pageImage.GetImage();
  // The load's result is dropped, so a caller that needs pixels must check for bits.
  if (!image || !image->bits) pageImage.LoadPage(path.toLocal8Bit().constData(), page, 0);
  return &pageImage;
}

// The caller owns the entries from here on and must append or delete each one.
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
    // Past the end both indexes go to -1, so further calls keep returning null until GetFirst
    // starts again.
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

std::vector<RecognitionPartSize> RecognitionPartSizes(CRecognitionPageList& list) {
  std::vector<RecognitionPartSize> sizes;
  for (RecognitionPageItem* e = list.GetFirst(); e; e = list.GetNext()) {
    if (e->Kind() == 1) sizes.push_back({e->path, 0});
    else if (sizes.empty()) sizes.push_back({QString(), 1});
    else ++sizes.back().pages;
  }
  return sizes;
}

// The count before each page is tested: in a part of 130 pages, pages 65 and 129 each open a new
// part, giving 64, 64 and 2 pages and a return of 2.
int SplitLongRecognitionParts(CRecognitionPageList& list) {
  int started = 0;
  QString name;
  int pages = 0, piece = 1;
  for (RecognitionPageItem* e : list.TakeAll()) {
    if (e->Kind() == 1) {
      name = e->path;
      pages = 0;
      piece = 1;
    } else if (pages++ == kMaxPartPages) {
      pages = 1;
      // The empty list makes this a part entry, as Kind looks at group; its pages follow it in the
      // outer list.
      list.Append(new RecognitionPageItem(QStringLiteral("%1 (%2)").arg(name).arg(++piece), 0, new CRecognitionPageList));
      ++started;
    }
    list.Append(e);
  }
  return started;
}

QString RecognitionEntryText(const QString& path, int page, int pages) {
  const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  return pages > 1 ? name + QString::asprintf(" p %2d", page) : name;
}

bool SaveRecognitionPages(CRecognitionPageList& list, const QString& target, int format, QString* error) {
  QString work = target;
  if (QFileInfo::exists(target)) {
    const QDir folder = QFileInfo(target).absoluteDir();
    for (unsigned n = 1; n < 0xFFFFF && work == target; ++n) {
      const QString name = folder.filePath(QString::asprintf("OVT%05X.TIF", n));
      if (!QFileInfo::exists(name)) work = name;
    }
    if (work == target) {
      if (error) *error = LoadResString(24680) + target;
      return false;
    }
  }
  int index = 0;
  bool ok = true;
  // index runs on across parts, so all pages get successive positions in one file.
  const auto save = [&](RecognitionPageItem* page) {
    CPageImage* image = page->GetPageImage();
    ok = image->SavePage(QFile::encodeName(work).constData(), format, index) == PAGE_OK;
    image->FreeImages();
    ++index;
  };
  for (RecognitionPageItem* item = list.GetFirst(); item && ok; item = list.GetNext()) {
    if (!item->group) {
      save(item);
      continue;
    }
    for (RecognitionPageItem* page = item->group->GetFirst(); page && ok; page = item->group->GetNext()) save(page);
  }
  if (!ok) {
    // The pages written so far go; the target keeps what it held.
    QFile::remove(work);
    if (error) *error = LoadResString(24680) + target;
    return false;
  }
  if (work != target) {
    // The target is replaced last, in one step, by the complete work file.
    if (std::rename(QFile::encodeName(work).constData(), QFile::encodeName(target).constData()) != 0) {
      QFile::remove(work);
      if (error) *error = LoadResString(24680) + target;
      return false;
    }
  }
  return true;
}

unsigned RecognitionFileRefusal(const QString& path, int countResult) {
  if (countResult == PAGE_COMPRESSED_BMP) return 63057;
  // A TIFF file whose first page has colour samples or a colour palette.
  bool colour = false;
  if (TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r")) {
    // These starting values hold when a tag is absent, so a file with one sample and no
    // photometric tag is not taken for colour.
    uint16_t samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    colour = samples > 1 || photometric == PHOTOMETRIC_PALETTE || photometric == PHOTOMETRIC_RGB;
    TIFFClose(tif);
  }
  return colour ? 63041 : kDamagedImage;
}

QString ImageFileRefusalText(const QString& path, int countResult, unsigned colourMessage) {
  // Taken before RecognitionFileRefusal opens the file again, which could replace the reason; the
  // second call drops what that opening left.
  const std::string reason = TakeLastTiffError();
  const unsigned id = RecognitionFileRefusal(path, countResult);
  TakeLastTiffError();
  QString text = LoadResString(id == 63041 ? colourMessage : id);
  if (id == kDamagedImage && !reason.empty()) text += QStringLiteral("\n\n") + QString::fromLocal8Bit(reason.c_str());
  return text;
}
