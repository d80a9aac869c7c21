// The prepare step of a recognition over a recognition page list: walks the list (a score-part
// entry, then its pages), loads each page image and fills the page job record with it and with
// the recognition options; a page refused for skew is rotated and handed over again.
#pragma once

#include <QByteArray>

#include "image/document/recognition_page_list.h"

struct PageJobRecord;

class RecognitionPagePreparer {
 public:
  // The list is walked by its own iteration; it stays the caller's.
  explicit RecognitionPagePreparer(CRecognitionPageList& list) : list_(list) {}

  // The largest page width and height in inches into the list, from the pages whose resolutions
  // lie in 100..1200 dots per inch as the image library reads them (each page is loaded and freed
  // again).
  void MeasurePages();

  // `which` 0 the first entry, otherwise the next one; with `rotate` 1 the current page again,
  // rotated by the skew measure `which`. 0 when there is no further entry (or the page cannot be
  // loaded as a bilevel image), 1 for a score-part entry (the job's path its name), 2 for a page.
  int Prepare(PageJobRecord* job, int which, int rotate);

 private:
  int HandOver(PageJobRecord* job, RecognitionPageItem* item);

  CRecognitionPageList& list_;
  QByteArray packed_;  // the page image the job points at
};
