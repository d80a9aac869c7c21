// The symbol driver's watch point: called once per page, just before the output step, with the
// localizer full and the score page still without symbols; never on a page that failed or was
// cancelled. The trace it asks for is filled by the driver's own passes.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "recognition/page/page_job.h"
#include "recognition/page/recognition_messages.h"
#include "recognition/symbols/page_driver.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/region_driver.h"
#include "recognition/symbols/symbol_driver.h"
#include "recognition/symbols/tests/page_score.h"
#include "score/model/record_kinds.h"

namespace {

class sdoWatch final : public SymbolDriverObserver {
 public:
  explicit sdoWatch(TestOnePartScore& score) : score_(score) { trace = &collected; }
  void BeforeOutput(const SymbolDriverState& s) override {
    ++calls;
    CPageLocalizer& loc = score_.context.Localizer();
    staves = loc.CountStaves();
    for (int j = 0; j < staves; ++j) stems += loc.GetStave(j)->StemCount();
    clefs = loc.clefList.GetCount();
    stemRecords = score_.Count(kKindStem);
    outputSoFar = collected.output;
    barSlices = s.maxBars;
    startClefs = int(s.startSigns.clefs.size());
    headWidth = s.job ? s.job->headWidthOut : -1;
  }
  SymbolDriverTrace collected;
  int calls = 0, staves = 0, stems = 0, clefs = 0, stemRecords = -1, outputSoFar = -1, barSlices = -1,
      startClefs = 0, headWidth = -1;

 private:
  TestOnePartScore& score_;
};

class sdoQuiet final : public RecognitionMessages {
 public:
  void Show(const std::string&, const std::string&, MessageIcon) override {}
};

class sdoCancel final : public RecognitionProgress {
 public:
  int SetPos(int pos) override { return pos < 900 ? 1 : 0; }  // cancelled after the line symbols
};

void* sdoNoWorkBuffers(std::size_t bytes, int which) {
  return which == 1 ? nullptr : ::operator new(bytes, std::nothrow);
}

TEST(SymbolDriverObserver, CalledOnceBeforeTheOutputWithTheDriversPasses) {
  TestPageJob job;
  ASSERT_TRUE(job.Load("beam_groups_20"));
  TestOnePartScore score;
  ASSERT_TRUE(score.ok);
  sdoWatch watch(score);
  score.context.observer = &watch;
  ASSERT_EQ(RecognizePage(score.context, score.store, score.header, &job.job), 1);
  EXPECT_EQ(watch.calls, 1);
  // Before the output: the localizer holds the stems and the start clefs, the score none of them.
  EXPECT_GT(watch.staves, 0);
  EXPECT_GT(watch.stems, 10);
  EXPECT_GE(watch.clefs, watch.staves);
  EXPECT_EQ(watch.stemRecords, 0);
  EXPECT_EQ(watch.outputSoFar, 0);
  EXPECT_EQ(watch.startClefs, watch.staves);
  EXPECT_GT(watch.barSlices, 0);
  EXPECT_EQ(watch.headWidth, job.job.headWidthOut);
  // The driver's own passes filled the trace: every stave's bars scanned, the head search run.
  ASSERT_EQ(watch.collected.barRegions.size(), size_t(watch.staves));
  for (const auto& bars : watch.collected.barRegions) EXPECT_FALSE(bars.empty());
  ASSERT_EQ(watch.collected.stemCandidates.size(), size_t(watch.staves));
  EXPECT_FALSE(watch.collected.boxes.empty());
  EXPECT_NE(watch.collected.heads, 0);
  // After it the output wrote the stems, and the localizer was emptied, keeping no pointer into the
  // page, its staff list or the driver's buffers (all freed by now).
  EXPECT_GT(score.Count(kKindStem), 10);
  const CPageLocalizer& loc = score.context.Localizer();
  EXPECT_EQ(loc.CountStaves(), 0);
  EXPECT_EQ(loc.lineLocalizer.page, nullptr);
  EXPECT_EQ(loc.lineLocalizer.staffList, nullptr);
  EXPECT_EQ(loc.lineLocalizer.workBuffers, nullptr);
}

TEST(SymbolDriverObserver, NotCalledOnAFailedOrCancelledPage) {
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    TestPageJob job;
    ASSERT_TRUE(job.Load("beam_groups_20"));
    TestOnePartScore score;
    ASSERT_TRUE(score.ok);
    sdoQuiet quiet;
    sdoCancel cancelled;
    score.context.SetMessages(&quiet);
    score.context.SetProgress(cancel ? &cancelled : nullptr);
    sdoWatch watch(score);
    score.context.observer = &watch;
    score.context.driverAllocator = cancel ? nullptr : sdoNoWorkBuffers;
    EXPECT_EQ(RecognizePage(score.context, score.store, score.header, &job.job), 0);
    EXPECT_EQ(watch.calls, 0);
    EXPECT_EQ(score.Count(kKindStem), 0);
    EXPECT_EQ(score.context.Localizer().CountStaves(), 0);
  }
}

}  // namespace
