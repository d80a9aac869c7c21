// The prepare step of a recognition over a recognition page list: walks the list (a score-part
// entry, then its pages), loads each page image and fills the page job record with it and with
// the recognition options; a page refused for skew is rotated and handed over again.
#pragma once

#include <QByteArray>

#include "image/document/recognition_page_list.h"

class CPageImage;
struct PageJobRecord;

// What a page's preparation may ask of the user. The defaults ask nothing: a resolution outside
// 100..1200 dots per inch stays as it is and no information is shown.
class RecognitionPagePrompts {
 public:
  virtual ~RecognitionPagePrompts() = default;
  // The Image Resolution Correction dialog on the page's resolutions; true on OK with the new ones.
  virtual bool CorrectResolution(const QString& /*file*/, int /*page*/, int* /*xDpi*/, int* /*yDpi*/) {
    return false;
  }
  // The page's image information, shown before it is recognised when the view settings ask for it.
  virtual void ShowInformation(CPageImage& /*image*/, const QString& /*file*/, int /*page*/) {}
  // The wait cursor from a page handed over until the next preparation starts.
  virtual void PageBusy(bool /*busy*/) {}
};

class RecognitionPagePreparer {
 public:
  // The list is walked by its own iteration; it stays the caller's, as do the prompts.
  explicit RecognitionPagePreparer(CRecognitionPageList& list, RecognitionPagePrompts* prompts = nullptr)
      : list_(list), prompts_(prompts) {}
  ~RecognitionPagePreparer();
  RecognitionPagePreparer(const RecognitionPagePreparer&) = delete;
  RecognitionPagePreparer& operator=(const RecognitionPagePreparer&) = delete;

  // The largest page width and height in inches into the list, from the pages whose resolutions
  // lie in 100..1200 dots per inch as the image library reads them (each page is loaded and freed
  // again).
  void MeasurePages();

  // `which` 0 the first entry, otherwise the next one; with `rotate` 1 the current page again,
  // rotated by the skew measure `which`. 0 when there is no further entry (or the page cannot be
  // loaded as a bilevel image), 1 for a score-part entry (the job's path its name), 2 for a page.
  int Prepare(PageJobRecord* job, int which, int rotate);

  // The paper size of a page whose larger side is `inches`: 1 letter (up to 11), 2 A4 (11.7),
  // 3 legal (14), 4 larger.
  static int PaperSize(double inches);

 private:
  int HandOver(PageJobRecord* job, RecognitionPageItem* item);

  CRecognitionPageList& list_;
  RecognitionPagePrompts* prompts_;
  bool busy_ = false;
  QByteArray packed_;  // the page image the job points at
};
