// The recognition page list: score-part entries and page entries (a page of an image file) that
// the Begin Recognition dialog puts together and the batch recognition reads in order.
#pragma once

#include <QString>
#include <vector>

#include "image/page/page_image.h"

class CRecognitionPageList;

struct RecognitionPageItem {
  // A page entry (page from 1, no group) or a score-part entry (path the part's name, page 0, its
  // own list of pages, taken over).
  RecognitionPageItem(const QString& path, int page, CRecognitionPageList* group);
  ~RecognitionPageItem();
  RecognitionPageItem(const RecognitionPageItem&) = delete;
  RecognitionPageItem& operator=(const RecognitionPageItem&) = delete;

  // 1 for a score part, 2 for a page.
  int Kind() const { return group ? 1 : 2; }
  // The page image, loaded from the file when it holds no image or one without bits.
  CPageImage* GetPageImage();

  QString path;
  CPageImage pageImage;
  int page = 0;
  CRecognitionPageList* group = nullptr;
};

class CRecognitionPageList {
 public:
  CRecognitionPageList() = default;
  ~CRecognitionPageList() { DeleteAll(); }
  CRecognitionPageList(const CRecognitionPageList&) = delete;
  CRecognitionPageList& operator=(const CRecognitionPageList&) = delete;

  // The list owns what it is given.
  void Append(RecognitionPageItem* item) { items_.push_back(item); }
  // Hands its entries over (the list is empty afterwards).
  std::vector<RecognitionPageItem*> TakeAll();
  int Count() const { return static_cast<int>(items_.size()); }

  // The built-in walk: the head (null for an empty list), the next one (null at the end) and the
  // one last returned.
  RecognitionPageItem* GetFirst();
  RecognitionPageItem* GetNext();
  RecognitionPageItem* GetCurrent() const;
  void DeleteAll();

  // The largest page width and height in inches of the pages (filled by the recognition command).
  double maxWidth = 0.0, maxHeight = 0.0;

 private:
  std::vector<RecognitionPageItem*> items_;
  int next_ = -1, current_ = -1;
};

// A score part holds at most this many pages.
constexpr int kMaxPartPages = 64;

// The page entries after each score-part entry of a list in hand-over order (a part, then its
// pages), with the part's name; loose pages before the first part count under an empty name.
struct RecognitionPartSize {
  QString name;
  int pages = 0;
};
std::vector<RecognitionPartSize> RecognitionPartSizes(CRecognitionPageList& list);

// Starts a new score part after every kMaxPartPages pages of a part of a list in hand-over order,
// named after it with " (2)", " (3)"…; the number of parts started.
int SplitLongRecognitionParts(CRecognitionPageList& list);

// The list text of page `page` of a file of `pages` pages: the file name, followed by " p %2d"
// when the file has more than one page.
QString RecognitionEntryText(const QString& path, int page, int pages);

// Save As of the listed pages into one TIFF file: every page in list order (a score part's pages
// in theirs) is written into a work file beside the target ("OVT%05X.TIF", the first free name,
// when the target exists), and the target is replaced only when every page was written. A page
// that cannot be loaded or written stops the save: the work file goes, the target stays as it was,
// and `error` receives the message (24680 with the file's path). True when the target holds the
// pages.
bool SaveRecognitionPages(CRecognitionPageList& list, const QString& target, int format, QString* error);

// The message id of a file the page list cannot take, from its page count's result: 63057 for a
// compressed bitmap, 63041 for an image the library reads that is neither bilevel nor grey,
// kDamagedImage for every other file (missing, damaged, not an image).
constexpr unsigned kDamagedImage = 26440;
unsigned RecognitionFileRefusal(const QString& path, int countResult);
// The refusal's text, read just after the failed read: `colourMessage` in place of 63041, and the
// image library's reason under the damaged file's message.
QString ImageFileRefusalText(const QString& path, int countResult, unsigned colourMessage = 63041);
