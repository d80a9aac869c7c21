// The page and symbol drivers: page values from the image's resolution, the padding bits of the
// rows, allocation failures and a cancel leaving nothing behind, and an engraved page recognised
// into stems, notes and beams with the program's stages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/tiff_page.h"
#include "recognition/page/page_job.h"
#include "recognition/page/recognition_messages.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_driver.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/region_driver.h"
#include "recognition/symbols/symbol_driver.h"
#include "recognition/symbols/tests/page_image.h"
#include "recognition/symbols/tests/page_score.h"
#include "score/model/block_cursor.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"

namespace {

void pdtPut32(uint8_t* p, int32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

using pdtJob = TestPageJob;
using pdtScore = TestOnePartScore;

class pdtMessages final : public RecognitionMessages {
 public:
  void Show(const std::string& text, const std::string& caption, MessageIcon) override {
    shown.push_back(text + " | " + caption);
  }
  std::vector<std::string> shown;
};

class pdtCancel final : public RecognitionProgress {
 public:
  int OffsetPos(int) override { return 0; }
};

void* pdtNoSignTable(std::size_t bytes, int which) {
  return which == 0 ? nullptr : ::operator new(bytes, std::nothrow);
}
void* pdtNoWorkBuffers(std::size_t bytes, int which) {
  return which == 1 ? nullptr : ::operator new(bytes, std::nothrow);
}
int16_t* pdtNoRegionBuffer(std::size_t) { return nullptr; }

bool LocalizerEmpty(RecognitionContext& context) {
  const CPageLocalizer& loc = context.Localizer();
  return loc.CountStaves() == 0 && loc.clefList.GetCount() == 0 && loc.barlineList.GetCount() == 0 &&
         loc.keySignatureList.GetCount() == 0 && loc.beamList.Count() == 0 && !loc.savedImage;
}

TEST(PageDriver, ResolutionGivesPageValues) {
  const struct {
    int pelsPerMeter, dpi, unit, sixth;
  } cases[] = {{0, 300, 4, 50}, {-39, 300, 4, 50}, {7800, 200, 3, 33}, {11700, 300, 4, 50}, {23400, 600, 9, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pelsPerMeter);
    EXPECT_EQ(PageDpiOfPelsPerMeter(c.pelsPerMeter), c.dpi);
    TestPageImage image(100, 40);
    pdtPut32(image.data() + 24, c.pelsPerMeter);
    RecognitionPage page;
    BuildRunLengthPage(page, BilevelPageImageOf(image.data()));
    EXPECT_EQ(page.dpi, c.dpi);
    EXPECT_EQ(page.unit, c.unit);
    EXPECT_EQ(page.sixthInch, c.sixth);
  }
}

TEST(PageDriver, PaddingBitsAreBackgroundNotInk) {
  // 100 pixels a row: 12 whole bytes, 4 pixels of byte 12, then padding to 16 bytes, all clear (ink).
  for (int width : {100, 96, 97}) {
    SCOPED_TRACE(width);
    TestPageImage image(width, 30);
    for (int y = 0; y < image.height(); ++y) {
      uint8_t* row = image.row(y);
      for (int x = width; x < image.stride() * 8; ++x) row[x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    }
    image.SetInk(width - 1, 10);  // one ink pixel at the right edge stays ink
    RecognitionPage page;
    BuildRunLengthPage(page, BilevelPageImageOf(image.data()));
    for (int y = 0; y < image.height(); ++y) {
      const int16_t* record = GetRowRecord(page, y, page.rowRuns.words);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(BlackInSpan(0, image.stride() * 8, record), y == 10 ? 1 : 0) << y;
      for (int p = width; p < image.stride() * 8; ++p) ASSERT_FALSE(image.Ink(p, y)) << p;
    }
  }
}

TEST(SymbolDriver, AllocationFailuresAndCancelLeaveNothingBehind) {
  const struct {
    const char* name;
    SymbolDriverAllocator driver;
    RegionBufferAllocator regions;
    bool cancel;
    const char* message;
  } cases[] = {{"sign table", pdtNoSignTable, nullptr, false, "RecognizeSigns: Not enough memory. | ERROR"},
               {"work buffers", pdtNoWorkBuffers, nullptr, false, "RecognizeChords: Not enough memory. | ERROR"},
               {"region driver", nullptr, pdtNoRegionBuffer, false, ""},
               {"cancel", nullptr, nullptr, true, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pdtJob job;
    ASSERT_TRUE(job.Load("beam_groups_20"));
    pdtScore score;
    ASSERT_TRUE(score.ok);
    pdtMessages messages;
    pdtCancel cancel;
    score.context.SetMessages(&messages);
    score.context.SetProgress(c.cancel ? &cancel : nullptr);
    score.context.driverAllocator = c.driver;
    score.context.regionAllocator = c.regions;
    EXPECT_EQ(RecognizePage(score.context, score.store, score.header, &job.job), 0);
    EXPECT_TRUE(LocalizerEmpty(score.context));
    EXPECT_EQ(score.Count(kKindStem), 0);
    if (*c.message) {
      ASSERT_EQ(messages.shown.size(), 1u);
      EXPECT_EQ(messages.shown[0], c.message);
    } else {
      EXPECT_TRUE(messages.shown.empty());
    }
  }
}

TEST(PageDriver, SkewedPageRefusedOnlyWhenAllowed) {
  for (int allowed : {1, 0}) {
    SCOPED_TRACE(allowed);
    pdtJob job;
    ASSERT_TRUE(job.Load("../../../page/tests/data/piano_rotated_cw"));
    job.job.allowSkewRefusal = allowed;
    pdtScore score;
    ASSERT_TRUE(score.ok);
    EXPECT_EQ(RecognizePage(score.context, score.store, score.header, &job.job), allowed ? 0 : 1);
    EXPECT_EQ(job.job.skewOut != 0, allowed == 1);
    EXPECT_TRUE(LocalizerEmpty(score.context));
  }
}

TEST(PageDriver, EngravedPageBecomesStemsNotesAndBeams) {
  pdtJob job;
  ASSERT_TRUE(job.Load("beam_groups_20"));
  pdtScore score;
  ASSERT_TRUE(score.ok);
  // The program's stages without region classifiers: every stem keeps its heads.
  RegionClassifierFactory noClassifiers;
  score.context.SetClassifiers(&noClassifiers);
  ASSERT_EQ(RecognizePage(score.context, score.store, score.header, &job.job), 1);
  EXPECT_TRUE(LocalizerEmpty(score.context));
  EXPECT_GT(job.job.headWidthOut, 0);
  EXPECT_GT(score.Count(kKindBarl), 0);
  EXPECT_GT(score.Count(kKindClef), 0);
  const int stems = score.Count(kKindStem);
  EXPECT_GT(stems, 10);
  EXPECT_GE(score.Count(kKindNote), stems);
  EXPECT_GT(score.Count(kKindBeam), 0);
  // With the null stages the same page gets no stems.
  pdtJob again;
  ASSERT_TRUE(again.Load("beam_groups_20"));
  pdtScore plain;
  ASSERT_TRUE(plain.ok);
  LocalizerStages none;
  plain.context.SetStages(&none);
  ASSERT_EQ(RecognizePage(plain.context, plain.store, plain.header, &again.job), 1);
  EXPECT_EQ(plain.Count(kKindStem), 0);
}

// Keys, times and clefs changing inside the lines of the engraved sign pages: the driver's bar loop
// reads them after the barline (keys, times) or inside the bar (clefs), and they are written into
// the line's staff right of its start signs. The lines that carry such a record, at least.
TEST(SymbolDriver, SignsInsideTheLinesAreWritten) {
  const struct {
    const char* page;
    int kind, lines, atLeast;
  } cases[] = {
      // Measured: a key record right of the start signs on every line, the changes to C by naturals
      // alone among them.
      {"keychanges_20", kKindKysg, 8, 8},
      {"times_20", kKindTmsg, 10, 8},
      {"clefs_20", kKindClef, 6, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    pdtScore score;
    ASSERT_TRUE(score.ok);
    ASSERT_TRUE(score.Recognize(c.page));
    int lines = 0, changed = 0;
    for (int s = 0; SeekPageStaff(score.header, 0, s) == 1; ++s) {
      ++lines;
      const ShortRect staff = *CursorGetStaffRect(score.header, 0);
      const int quarter = (staff.right - staff.left) / 4;
      uint8_t* stream = CursorStream(score.header, 0);
      int at = 0, inside = 0;
      for (uint8_t* rec = stream ? StreamRecordAt(stream, 0) : nullptr; rec; rec = StreamStepRecord(stream, &at))
        if (RecordGetKind(rec) == c.kind && RecordGetX(rec) > quarter) ++inside;
      changed += inside > 0;
    }
    std::printf("%s: %d of %d lines with a change\n", c.page, changed, lines);
    EXPECT_EQ(lines, c.lines);
    EXPECT_GE(changed, c.atLeast);
  }
}

}  // namespace

namespace {

// One staff of a recognised page: its records' kinds with their x, and its stems' notes.
struct pdtStaffRecords {
  std::vector<std::pair<int, int>> kinds;  // kind, x
  int notes = 0;
  int Count(int kind) const {
    int n = 0;
    for (const auto& k : kinds) n += k.first == kind;
    return n;
  }
};

std::vector<pdtStaffRecords> pdtReadStaves(ScoreHeader* header) {
  std::vector<pdtStaffRecords> staves;
  for (int s = 0; SeekPageStaff(header, 0, s) == 1; ++s) {
    pdtStaffRecords staff;
    uint8_t* stream = CursorStream(header, 0);
    int at = 0;
    for (uint8_t* rec = stream ? StreamRecordAt(stream, 0) : nullptr; rec; rec = StreamStepRecord(stream, &at)) {
      const int kind = RecordGetKind(rec);
      if (kind == kKindNote) ++staff.notes;
      else if (kind != kKindSbeg && kind != kKindSend) staff.kinds.push_back({kind, RecordGetX(rec)});
    }
    staves.push_back(staff);
  }
  return staves;
}

// The driver's edge cases on one engraved page (driver_cases.ly), one system each: a staff with no
// barline at all still gets its symbols; a piano system opens with its barline, which stays the
// first record and starts no measure of its own; a last bar of one eighth is read up to the final
// barline; a staff without a clef gets no clef record and keeps its notes.
TEST(SymbolDriver, StavesWithoutBarlinesOrClefsAndANarrowLastBar) {
  pdtScore score;
  ASSERT_TRUE(score.ok);
  ASSERT_TRUE(score.Recognize("driver_cases_20"));
  EXPECT_TRUE(LocalizerEmpty(score.context));
  const std::vector<pdtStaffRecords> staves = pdtReadStaves(score.header);
  ASSERT_EQ(staves.size(), 5u);
  // No barline: sixteen quarters, all read.
  EXPECT_EQ(staves[0].Count(kKindBarl), 0);
  EXPECT_EQ(staves[0].Count(kKindClef), 1);
  EXPECT_EQ(staves[0].Count(kKindStem), 16);
  EXPECT_EQ(staves[0].notes, 16);
  // The piano system: the opening barline, then the clef, and three bars of music.
  for (int s : {1, 2}) {
    SCOPED_TRACE(s);
    const pdtStaffRecords& staff = staves[size_t(s)];
    ASSERT_FALSE(staff.kinds.empty());
    EXPECT_EQ(staff.kinds[0].first, kKindBarl);
    EXPECT_EQ(staff.kinds[1].first, kKindClef);
    EXPECT_EQ(staff.Count(kKindBarl), 4);
    EXPECT_GE(staff.Count(kKindStem), 4);
  }
  // The narrow last bar: its eighth between the last inner barline and the final one.
  {
    const auto& k = staves[3].kinds;
    ASSERT_GE(k.size(), 4u);
    EXPECT_EQ(staves[3].Count(kKindBarl), 4);
    EXPECT_EQ(k.back().first, kKindBarl);
    EXPECT_EQ(k[k.size() - 2].first, kKindStem);
    EXPECT_EQ(k[k.size() - 3].first, kKindVrte);
    EXPECT_EQ(staves[3].Count(kKindStem), 13);
  }
  // No clef: no clef record, and every note read.
  EXPECT_EQ(staves[4].Count(kKindClef), 0);
  EXPECT_EQ(staves[4].Count(kKindBarl), 4);
  EXPECT_EQ(staves[4].notes, 10);
  // Every staff of a system names its own place in the system's staff table (the piano system's
  // lower staff 1), so the two staves of the piano system play as two staves, not one after the other.
  for (int s = 0; s < 5; ++s) {
    ASSERT_EQ(SeekPageStaff(score.header, 0, s), 1);
    const int k = CursorGetStaffIndex(score.header, 0);
    EXPECT_EQ(k, s == 2 ? 1 : 0);
    CursorLeaveStaff(score.header, 0);
    uint8_t* table = CursorGetStaffTable(score.header, 0);
    ASSERT_TRUE(table);
    EXPECT_EQ(staff_table::Entry(table, k)[staff_table::kId], k) << "staff " << s;
  }
}

}  // namespace
