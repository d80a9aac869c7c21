// Batch recognition of a page list over engraved pages: parts and pages of the score, failed pages
// answered OK or Cancel, a cancelled progress dialog, the skew retry, the progress texts, and the
// score switched back to rendering, undo and journal recording on every way out; the page fit and
// the part's staves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "settings/settings_records.h"
#include "platform/testing/scoped_service.h"
#include "recognition/symbols/batch_recognition.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/tests/localizer_score.h"
#include "recognition/symbols/tests/page_score.h"
#include "score/model/model_services.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_definitions.h"

namespace {

// A page list of parts (page 0) and fixture pages; "" is a page that is no image.
struct brtEntry {
  std::string name;
  int page;
};

class brtHost final : public BatchRecognitionHost {
 public:
  explicit brtHost(std::vector<brtEntry> entries) : entries_(std::move(entries)) {}
  // With rotate 0 the call moves through the list: which 0 goes back to the first entry, any other
  // value steps one on. With rotate set the position stays, so the same entry is handed out again
  // and only the counter grows. The result is 0 past the end of the list, 1 for a part and 2 for a
  // page.
  int PrepareImageRecognition(PageJobRecord* job, int which, int rotate) override {
    if (!rotate) at_ = which == 0 ? 0 : at_ + 1;
    else ++rotations;
    if (at_ >= entries_.size()) return 0;
    const brtEntry& e = entries_[at_];
    *job = PageJobRecord{};
    // A page gets a full path, so the progress text has a directory to strip; a part's entry
    // overwrites it below with the bare part name.
    std::snprintf(job->path, sizeof job->path, "/scans/%s.tif", e.name.c_str());
    if (e.page == 0) {
      std::snprintf(job->path, sizeof job->path, "%s", e.name.c_str());
      return 1;
    }
    job->pageNumber = e.page;
    // An empty name or a failed load leaves the image as the fresh record has it, yet the entry
    // still counts as a page, which is how a test makes a page fail. The loaded page is held in a
    // member, so it outlasts this call.
    if (!e.name.empty() && page_.Load(e.name)) job->image = page_.job.image;
    return 2;
  }
  bool AskPageFailed(const std::string& text, const std::string& caption) override {
    asked.push_back(text + " | " + caption);
    return answerOk;
  }
  int ProgressText(const std::string& text) override {
    texts.push_back(text);
    return 1;
  }
  // Counts down and answers 0, the closed dialog, on the call that brings positionsLeft to 0. A
  // start of 1 therefore cancels at the first call, while the default -1 only moves further from 0
  // and lets the run go on.
  int ProgressPos(int) override { return --positionsLeft != 0; }
  bool answerOk = true;
  int positionsLeft = -1;
  int rotations = 0;
  std::vector<std::string> asked, texts;

 private:
  std::vector<brtEntry> entries_;
  size_t at_ = 0;
  TestPageJob page_;
};

// A new empty score of the store's own, made current.
struct brtScore {
  // The store already exists here, because its member initializer runs before this body; the
  // header is the one the store hands out and is not freed separately.
  brtScore() {
    header = ScoreStoreInit(store);
    Put16(header->pageFormat, page_format::kSetMarker, 1);
    Put16(header->pageFormat, page_format::kDpi, 300);
  }
  ~brtScore() {
    ScoreStoreDestroy(store);
  }
  // Pages of part p.
  int Pages(int p) {
    // Uses cursor row 2, so that rows 0 and 1 stay where the batch left them for the tests to look
    // at. A part that cannot be entered gives -1, which no expected page count equals.
    const int pages = CursorEnterPart(header, 2, p) > 0 ? CursorGetPageCount(header, 2) : -1;
    CursorReset(header, 2);
    return pages;
  }
  // The three states the batch changes while it fills the store: the quiet scope has ended, and
  // undo and journal recording are both back at 1.
  bool Restored() {
    return !ScoreStoreQuiet(store) && store->undoEnabled == 1 && store->recordingMode == 1;
  }
  ScoreStore* store = ScoreStoreCreate();
  ScoreHeader* header = nullptr;
};

class BatchRecognition : public testing::Test {
 protected:
  int Run(brtHost& host, brtScore& score, std::vector<BatchPartReport>* report = nullptr) {
    // The host belongs to the calling test, so its installation is bound to the scope of this one
    // run.
    ScopedService<BatchRecognitionHost> installed(SetBatchRecognitionHost, &host);
    RecognitionContext context;
    return RecognizeImageFiles(context, score.store, report);
  }
};

TEST_F(BatchRecognition, PartsAndPagesOfTheList) {
  brtHost host({{"Piano", 0}, {"beam_groups_20", 1}, {"beam_groups_16", 2}, {"Choir", 0}, {"votes_20", 1}});
  brtScore score;
  std::vector<BatchPartReport> report;
  // The result counts pages over all parts, 2 for the first and 1 for the second; the two part
  // entries do not count.
  EXPECT_EQ(Run(host, score, &report), 3);
  EXPECT_EQ(ScoreGetPartCount(score.header), 2);
  EXPECT_EQ(score.Pages(0), 2);
  EXPECT_EQ(score.Pages(1), 1);
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0].name, "Piano");
  EXPECT_EQ(report[0].recognised, 2);
  EXPECT_TRUE(host.asked.empty());
  // ", p.N" only from the second page of a file.
  ASSERT_EQ(host.texts.size(), 3u);
  EXPECT_EQ(host.texts[0], "Recognition of file: \nbeam_groups_20.tif\nPlease wait...");
  EXPECT_EQ(host.texts[1], "Recognition of file: \nbeam_groups_16.tif, p.2\nPlease wait...");
  // Row 0 and row 1 on the first staff of the score.
  EXPECT_EQ(CursorGetDepth(score.header, 0), kDepthStaff);
  EXPECT_EQ(CursorGetPartIndex(score.header, 1), 0);
  EXPECT_TRUE(score.Restored());
}

TEST_F(BatchRecognition, FailedPagesOkCancelAndNothingDone) {
  {
    SCOPED_TRACE("OK goes on; the blank page is not kept");
    // The blank page stands between two good ones: the result 2 shows that the page after the
    // failure was still recognised, and the page count 2 that the failed one left no empty page
    // behind.
    brtHost host({{"Part", 0}, {"beam_groups_20", 1}, {"", 2}, {"beam_groups_16", 3}});
    brtScore score;
    EXPECT_EQ(Run(host, score), 2);
    EXPECT_EQ(score.Pages(0), 2);
    EXPECT_EQ(host.asked, std::vector<std::string>{"Recognition failed for this page | WARNING"});
  }
  {
    SCOPED_TRACE("Cancel after two good pages keeps them");
    // The good page after the failing one tells the two answers apart: going on would give 3
    // pages, stopping gives 2.
    brtHost host({{"Part", 0}, {"beam_groups_20", 1}, {"beam_groups_16", 2}, {"", 3}, {"beam_groups_26", 4}});
    host.answerOk = false;
    brtScore score;
    EXPECT_EQ(Run(host, score), 2);
    EXPECT_EQ(score.Pages(0), 2);
    EXPECT_TRUE(score.Restored());
  }
  {
    SCOPED_TRACE("every page failing");
    brtHost host({{"Part", 0}, {"", 1}, {"", 2}});
    brtScore score;
    // With no page recognised the result is -1 rather than 0. The default answer OK carries the
    // run on to the second page, hence two questions.
    EXPECT_EQ(Run(host, score), -1);
    EXPECT_EQ(host.asked.size(), 2u);
    EXPECT_TRUE(score.Restored());
  }
  {
    SCOPED_TRACE("the progress dialog closed");
    brtHost host({{"Part", 0}, {"beam_groups_20", 1}});
    host.positionsLeft = 1;
    brtScore score;
    EXPECT_EQ(Run(host, score), -1);
    EXPECT_TRUE(score.Restored());
  }
  {
    SCOPED_TRACE("a first entry that is a page");
    brtHost host({{"beam_groups_20", 1}});
    brtScore score;
    // Pages need a part to go into, so a list that does not open with a part entry is refused
    // before any part is made.
    EXPECT_EQ(Run(host, score), -1);
    EXPECT_EQ(ScoreGetPartCount(score.header), 0);
    EXPECT_TRUE(score.Restored());
  }
}

TEST_F(BatchRecognition, SkewedPageIsRetriedOnceAndCountsOnce) {
  brtHost host({{"Part", 0}, {"../../../page/tests/data/piano_rotated_cw", 1}});
  brtScore score;
  std::vector<BatchPartReport> report;
  EXPECT_EQ(Run(host, score, &report), 1);
  // One rotation means that the host was asked again for the same entry. The retry shows the
  // progress text a second time, but the page still counts as one recognised and raises no
  // question.
  EXPECT_EQ(host.rotations, 1);
  EXPECT_EQ(host.texts.size(), 2u) << "shown once per attempt";
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].retried, 1);
  EXPECT_EQ(report[0].recognised, 1);
  EXPECT_TRUE(host.asked.empty());
}

// The bridge's switches as the batch throws them.
class brtQuietLog : public NullPlaybackBridge {
 public:
  // Kept apart from the switches of a single store, so that the test can prove that the switch for
  // every score is never thrown.
  int EnablePlaybackRendering(int on) override {
    everyScore.push_back(on);
    return 1;
  }
  int EnableStorePlayback(ScoreStore* store, int on) override {
    stores.push_back(store);
    switches.push_back(on);
    return 1;
  }
  std::vector<int> everyScore, switches;
  std::vector<ScoreStore*> stores;
};

// The batch quiets the playback of the store it fills, on every way out too; the other scores
// play on.
TEST_F(BatchRecognition, QuietsOnlyItsOwnStore) {
  for (bool done : {true, false}) {
    SCOPED_TRACE(done ? "recognised" : "a first entry that is a page");
    brtQuietLog log;
    const std::vector<brtEntry> entries =
        done ? std::vector<brtEntry>{{"Part", 0}, {"beam_groups_20", 1}} : std::vector<brtEntry>{{"beam_groups_20", 1}};
    brtHost host(entries);
    brtScore score;
    ScopedStoreService partner(SetStorePartner, score.store, &log);  // the store's partner hears its quiet scope
    EXPECT_EQ(Run(host, score), done ? 1 : -1);
    EXPECT_TRUE(log.everyScore.empty());
    // Off once and on once, also in the run that is refused: a missing 1 would leave the store
    // silent, a second pair would mean nested switching.
    EXPECT_EQ(log.switches, (std::vector<int>{0, 1}));
    EXPECT_EQ(log.stores, (std::vector<ScoreStore*>{score.store, score.store}));
  }
}

class BatchStaves : public LocalizerScore {};

// A page of 2,550 x 3,300 pixels fitted to a minimum of 9 x 12 inches in the three unit codes.
TEST_F(BatchStaves, FitRecognizedPageForTheThreeUnitCodes) {
  // Each expected size is the minimum in inches times the dots per inch of the unit code. Code 3:
  // 9 * 300 = 2700. Code 2: 118 * 2.54 = 299.72, so 9 inches give 2697.48, stored as 2697, and the
  // dpi becomes 300. Code 1: 2743 and 3658 are 9 and 12 times 304.8, and 305 is that number
  // rounded.
  const struct {
    int unit, resolution;
    int width, height, dpi;
  } cases[] = {{3, 300, 2700, 3600, 300}, {2, 118, 2697, 3597, 300}, {1, 0, 2743, 3658, 305}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    ASSERT_NO_FATAL_FAILURE(BuildSystems({1}));
    uint8_t* format = CursorGetPageFormatSlot(header, 0);
    ASSERT_NE(format, nullptr);
    const int16_t values[12] = {1, 4, 0, int16_t(c.unit), int16_t(c.resolution), 4, 2550, 3300, 100, 100, 100, 100};
    // Value i goes to byte 2 * i, so the unit lies at 6, the resolution at 8, width and height at
    // 12 and 14, and the four values of 100 at 16 to 22.
    for (int i = 0; i < 12; ++i) Put16(format, size_t(2 * i), values[i]);
    ASSERT_TRUE(CursorEnterSystem(header, 0, 0));
    // A copy, not a reference, because the fit moves the system's rectangle in place.
    const ShortRect before = *CursorGetSystemRect(header, 0);
    CursorLeaveSystem(header, 0);
    PageJobRecord job;
    job.minimumWidth = 9.0;
    job.minimumHeight = 12.0;
    job.staffSizeClass = 3;
    job.orientation = 1;
    FitRecognizedPage(header, job);
    EXPECT_EQ(Get16(format, 12), c.width);
    EXPECT_EQ(Get16(format, 14), c.height);
    EXPECT_EQ(Get16(format, 6), 3);
    EXPECT_EQ(Get16(format, 8), c.dpi);
    EXPECT_EQ(Get16(format, 2), 3) << "the staff size class";
    // The growth of the values at bytes 20 and 16 must equal the shift of the system to the right
    // and down, so the music keeps its place relative to them.
    const int v = Get16(format, 20) - 100, w = Get16(format, 16) - 100;
    EXPECT_GT(v, 0);
    EXPECT_GT(w, 0);
    ASSERT_TRUE(CursorEnterSystem(header, 0, 0));
    EXPECT_EQ(CursorGetSystemRect(header, 0)->left, before.left + v);
    EXPECT_EQ(CursorGetSystemRect(header, 0)->top, before.top + w);
    CursorLeaveSystem(header, 0);
    // The part's own format holds 300 dpi and 9 * 300 = 2700 in all three cases, whatever unit
    // code the page has.
    uint8_t* part = header->rows[0].partBlock + part_block::kPageFormat;
    EXPECT_EQ(Get16(part, 8), 300);
    EXPECT_EQ(Get16(part, 12), 2700);
    // Starts the next case on a fresh score; the calls come in this order so that each SetUp stays
    // paired with one TearDown, including the pair the framework adds.
    TearDown();
    SetUp();
  }
}

TEST_F(BatchStaves, StaffTableNamesAndLinking) {
  // Two staves: instruments 0 and 1. Five: own names.
  for (int staves : {2, 5}) {
    SCOPED_TRACE(staves);
    // The second system has one staff only, so the count checked below must come from the larger
    // system.
    ASSERT_NO_FATAL_FAILURE(BuildSystems({staves, 1}));
    Put16(header->instruments, instrument_table::kCount, 30);  // the instruments named
    SetUpPartStaves(header, 0, 8, false);
    uint8_t* part = header->rows[0].partBlock;
    uint8_t* table = part + part_block::kStaffTable;
    EXPECT_EQ(staff_table::Count(table), staves);
    EXPECT_EQ(part[part_block::kFlags] & 0x0F, 8);
    char name[128], shortName[16];
    if (staves == 2) {
      EXPECT_EQ(Get16(PartStaffDefinition(part, 0), staff_definition::kInstrument), 0);
      EXPECT_EQ(Get16(PartStaffDefinition(part, 1), staff_definition::kInstrument), 1);
    } else {
      StaffGetNames(header, 0, 4, name, shortName);
      EXPECT_STREQ(name, "Part 5");
      EXPECT_STREQ(shortName, "Prt5");
    }
    TearDown();
    SetUp();
  }
  // The one-staff system matched from the bottom (PartLinking 0), else from the top.
  for (int linking : {0, 1}) {
    SCOPED_TRACE(linking);
    ScoreDocumentSettings settings{};
    settings.partLinking = static_cast<uint8_t>(linking);
    ASSERT_NO_FATAL_FAILURE(BuildSystems({3, 1}));
    // The flag is derived from the document setting instead of being passed directly, so the test
    // also covers that translation.
    SetUpPartStaves(header, 0, 8, RecognitionOptionsOf(settings, ScoreViewSettings{}).partsFromTop);
    ASSERT_TRUE(CursorEnterPage(header, 0, 0));
    ASSERT_TRUE(CursorEnterSystem(header, 0, 1));
    // The larger system has staves 0 to 2. Matched from the bottom, the single staff is the last
    // of them, id 2; from the top it is id 0.
    EXPECT_EQ(staff_table::Entry(CursorGetStaffTable(header, 0), 0)[staff_table::kId], linking ? 0 : 2);
    TearDown();
    SetUp();
  }
}

}  // namespace
