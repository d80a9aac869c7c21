// A page of 300 x 300 with one staff (lines 1 pixel thick, the top one at row 100) and its staff
// list, for the classifiers' drawn cases.
#pragma once

#include "recognition/page/recognition_page.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/page/tests/test_page.h"

class OneStaffScene {
 public:
  explicit OneStaffScene(int spacing = 10, int barThreshold = 0)
      : image(300, 300), spacing_(spacing), threshold_(barThreshold) {
    image.Staff(20, 280, 100, spacing, 1);
  }
  bool Encode() {
    if (!image.Encode(page) || !AllocateStaffList(page)) return false;
    StaffList& list = *page.staffList;
    list.count = 1;
    StaffRecord& r = list.staves[0];
    r.spacing = spacing_;
    r.barThreshold = threshold_;
    r.leftX = 20;
    r.rightX = 280;
    r.sampleCount = 2;
    for (int k = 0; k < 2; ++k) {
      int32_t* s = r.sample(k);
      s[0] = k ? 280 : 20;
      for (int j = 0; j < 5; ++j) s[1 + j] = 100 + spacing_ * j;
    }
    return true;
  }
  TestPage image;
  RecognitionPage page;

 private:
  int spacing_, threshold_;
};
