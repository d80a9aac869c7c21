// A page fixture handed to the page driver as the score document does it, and the score of one
// part that the page is recognised into.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/tiff_page.h"
#include "recognition/page/page_job.h"
#include "recognition/symbols/localizer_base.h"
#include "score/model/block_cursor.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"

// A TIFF fixture as the score document hands it over: the packed image with its resolution.
struct TestPageJob {
  testing::AssertionResult Load(const std::string& name) {
    TiffPage image;
    std::string error;
    if (!LoadTiffPage(std::string(ORVANTA_TEST_DATA) + "/" + name + ".tif", 0, image, error))
      return testing::AssertionFailure() << error;
    packed.assign(48, 0);
    const auto put32 = [&](size_t at, int32_t v) {
      for (int i = 0; i < 4; ++i) packed[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, image.width);
    put32(8, image.height);
    put32(24, image.dpi * 39);
    packed.insert(packed.end(), image.bits.begin(), image.bits.end());
    job.pageImage = packed.data();
    job.pageNumber = 1;
    return testing::AssertionSuccess();
  }
  std::vector<uint8_t> packed;
  PageJobRecord job;
};

// A score of one part, row 0 in the part, for the page driver to add its page to.
struct TestOnePartScore {
  TestOnePartScore() {
    SetCurrentScoreStore(store);
    header = ScoreStoreInit(store);
    Put16(header->pageFormat, page_format::kSetMarker, 1);
    Put16(header->pageFormat, page_format::kDpi, 300);
    ok = ScoreInsertPart(store, header, kNextIndex, "Part", "P") != 0;
  }
  ~TestOnePartScore() {
    SetCurrentScoreStore(nullptr);
    ScoreStoreDestroy(store);
  }
  // Records of the kind on the staves of the current page.
  int Count(int kind) {
    int n = 0;
    for (int s = 0; SeekPageStaff(header, 0, s) == 1; ++s) {
      uint8_t* stream = CursorStream(header, 0);
      int at = 0;
      for (uint8_t* rec = stream ? StreamRecordAt(stream, 0) : nullptr; rec; rec = StreamStepRecord(stream, &at))
        n += RecordGetKind(rec) == kind;
    }
    return n;
  }
  ScoreStore* store = ScoreStoreCreate();
  ScoreHeader* header = nullptr;
  bool ok = false;
};
