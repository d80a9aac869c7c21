// The prepare step of a recognition over a recognition page list: walks the list (a score-part
// entry, then its pages), loads each page image and hands it over, bilevel and at a resolution the
// recognition can use, with what the list's page sizes decide; a page refused for skew is rotated
// and handed over again. The recognition road builds its page job from what is handed over.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "image/document/recognition_page_list.h"

class CPageImage;

// What the preparation hands over for an entry.
struct PreparedRecognitionPage {
  QString path;                    // the entry's path, a part's name; left empty by a retry
  uint8_t* image = nullptr;        // a page's packed page image (image/packed_dib.h), null for a part;
                                   // the preparer's until its next preparation
  int pageNumber = 0;              // 1-based page of the image in its file
  double minimumWidth = 0.0, minimumHeight = 0.0;  // inches: the largest page of the list
  uint16_t orientation = 1;        // 2 when the largest width exceeds the largest height
  uint16_t staffSizeClass = 0;     // the paper size of the largest page, 1 to 4
};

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
  // loaded as a bilevel image), 1 for a score-part entry (the path its name), 2 for a page.
  int Prepare(PreparedRecognitionPage* out, int which, int rotate);

  // The paper size of a page whose larger side is `inches`: 1 letter (up to 11), 2 A4 (11.7),
  // 3 legal (14), 4 larger.
  static int PaperSize(double inches);

 private:
  int HandOver(PreparedRecognitionPage* out, RecognitionPageItem* item);

  CRecognitionPageList& list_;
  RecognitionPagePrompts* prompts_;
  bool busy_ = false;
  QByteArray packed_;  // the page image handed over
};
