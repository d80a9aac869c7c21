// A drawn page of one or more staves (lines 20 apart, 2 rows thick, x 100 to 1300) with the page
// localizer's stave parameters set up, for the line localizer's cases.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "recognition/page/recognition_page.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/page/tests/test_page.h"
#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/tests/bar_scan_staff.h"

class LineScene {
 public:
  static constexpr int kLeft = 100, kRight = 1300, kSpacing = 20, kHeadWidth = 24;

  explicit LineScene(std::vector<int> tops, int width = 1400, int height = 900)
      : image(width, height), tops_(std::move(tops)), session_(std::make_unique<RecognitionContext>()),
        localizer_(&session_->Localizer()) {
    for (int top : tops_) image.Staff(kLeft, kRight, top, kSpacing, 2);
  }

  // A straight stroke `thickness` rows thick from (x0, y0) to (x1, y1), x0 < x1.
  void Line(int x0, int y0, int x1, int y1, int thickness = 3) {
    for (int x = x0; x <= x1; ++x) {
      const int y = y0 + static_cast<int>(std::lround(double(y1 - y0) * (x - x0) / std::max(1, x1 - x0)));
      image.Fill(x, y, x + 1, y + thickness);
    }
  }
  void Fill(int x0, int y0, int x1, int y1) { image.Fill(x0, y0, x1, y1); }

  // Encodes the page, makes its staff list and sets up the stave parameters (`setUp` false leaves
  // the stave's parameters empty).
  testing::AssertionResult Encode(uint32_t flags, std::vector<bool> setUp = {}) {
    session_->options.flags = static_cast<uint16_t>(flags);
    if (!image.Encode(page) || !AllocateStaffList(page)) return testing::AssertionFailure() << "no page";
    StaffList& list = *page.staffList;
    list.count = static_cast<int>(tops_.size());
    for (size_t s = 0; s < tops_.size(); ++s) {
      StaffRecord& r = list.staves[s];
      r = LevelTestStaff(kLeft, kRight, tops_[s], kSpacing, 10);
      if (s < setUp.size() && !setUp[s]) continue;
      localizer_->GetStave(int(s))->params.Setup(r, image.width(), image.height(), kHeadWidth, kHeadWidth);
    }
    buffers_.assign(size_t(kTrBufCount) * size_t(image.width() + image.height()), 0);
    table_.length = image.width() + image.height();
    for (int i = 0; i < kTrBufCount; ++i) table_.buffers[i] = buffers_.data() + size_t(i) * size_t(table_.length);
    return testing::AssertionSuccess();
  }
  CLineLocalizer& Lines() { return localizer_->lineLocalizer; }
  CPageLocalizer& Localizer() { return *localizer_; }
  RecognitionContext& Session() { return *session_; }
  CLineLocalizer& Locate() {
    Lines().Clear();
    Lines().Locate(nullptr, page, *page.staffList, &table_);
    return Lines();
  }
  // Prepares the line localizer for direct detector calls on stave s.
  CLineLocalizer& OnStave(int s) {
    CLineLocalizer& l = Lines();
    l.page = &page;
    l.staffList = page.staffList;
    l.staveCount = page.staffList->count;
    l.options = session_->options.flags;
    l.currentStave = -1;
    static_cast<CLocalizerBase&>(l) = localizer_->GetStave(s)->params;
    l.currentStave = s;
    l.staffRecord = &page.staffList->staves[s];
    return l;
  }

  TestPage image;
  RecognitionPage page;

 private:
  std::vector<int> tops_;
  std::unique_ptr<RecognitionContext> session_;
  CPageLocalizer* localizer_;
  std::vector<int16_t> buffers_;
  TrBufTable table_;
};
