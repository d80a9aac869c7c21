// The page localizer's bridges to the stages built on it: the order in which it drives them, what
// it hands them and what it does itself between them, seen through recording stages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/tests/localizer_score.h"
#include "recognition/symbols/tests/page_image.h"

namespace {

// Records every call as a short string; beams, marks and heads come from its tables.
class RecordingStages : public LocalizerStages {
 public:
  explicit RecordingStages(CPageLocalizer& loc) : loc_(loc) {}
  int ScanBar(CPageLocalizer&, const StaffContext*, const TrBufTable* buffers, const BarRegions*, int stave,
              const CSymbolList& areas) override {
    calls.push_back("scan " + std::to_string(stave));
    // Only the addresses are kept, so that a test can tell which of the localizer's lists and
    // which buffer table were passed on.
    scanAreas = &areas;
    scanBuffers = buffers;
    return 1;
  }
  const int16_t* StemCandidates(CPageLocalizer&, int stave, int* words) override {
    calls.push_back("candidates " + std::to_string(stave));
    *words = static_cast<int>(candidates.size());
    // No candidates means a null pointer together with a word count of 0.
    return candidates.empty() ? nullptr : candidates.data();
  }
  int BeamCount() const override { return static_cast<int>(beams.size()); }
  BeamEnds Beam(int i) const override { return beams[i]; }
  void RemoveBeamStem(int s, int n) override {
    // The stem count is read during the call, which shows whether the stem is still in its stave
    // when the beam list is told.
    calls.push_back("unbeam " + std::to_string(s) + "," + std::to_string(n) + " of " +
                    std::to_string(loc_.GetStave(s)->StemCount()));
  }
  void MarkBeams(COccupancyMap&) override { calls.push_back("mark beams"); }
  void OutputBeams(ScoreHeader*, int) override { calls.push_back("beams"); }
  bool FindIntersectingMark(int list, RECT* r) override {
    // The question is noted before the answer, so lists that miss show up too. A hit replaces the
    // caller's rectangle with a fixed one that the test can recognise.
    asked.push_back(list);
    if (list != markHit) return false;
    *r = RECT{1, 2, 3, 4};
    return true;
  }
  void MarkMarks(int list, COccupancyMap&) override { marked.push_back(list); }
  void OutputMarks(int list, ScoreHeader*, int) override { written.push_back(list); }
  void RunStemPass(StemPass pass, const RecognitionPage&) override {
    // The stem count in the text shows between which passes the localizer removes stems.
    calls.push_back("pass " + std::to_string(static_cast<int>(pass)) + " stems " +
                    std::to_string(loc_.GetStave(0)->StemCount()));
  }
  void MarkStem(CLocStem& stem, COccupancyMap&, int pass, const CLocalizerBase&) override {
    calls.push_back("mark stem " + std::to_string(stem.stem.left) + " pass " + std::to_string(pass));
  }
  // With headsPerStem at 0 no stem yields a head; otherwise the result scales with the value the
  // localizer passes in.
  int DetectNoteHeads(CLocStem&, CLocalizerBase&, int value) override { return value * headsPerStem; }
  void DropNotesOverlapping(CLocStem& q, CLocStem& r, CLocalizerBase&) override {
    calls.push_back("drop " + std::to_string(q.stem.left) + "/" + std::to_string(r.stem.left));
  }
  void OutputStem(CLocStem& stem, ScoreHeader*, int, CLocalizerBase&) override {
    calls.push_back("stem " + std::to_string(stem.stem.left));
    // The flag tells the localizer that the stem is done; stems that carry it already are skipped
    // when the score is written.
    stem.written = 1;
  }
  void RunRegionDriver(PageJobRecord*, RecognitionPage&) override {
    calls.push_back("region");
    // The rest of stave 1 goes in ahead of that of stave 0, so the list is out of order until the
    // localizer sorts it. CheckStemClaims then reports which stave comes first.
    loc_.restList.AddSignItem(1, RECT{10, 0, 20, 10}, 4);
    loc_.restList.AddSignItem(0, RECT{30, 0, 40, 10}, 4);
  }
  void CheckStemClaims() override {
    calls.push_back("claims first rest on " + std::to_string(loc_.restList.GetItem(0)->stave));
  }
  void LocateLines(PageJobRecord* job, RecognitionPage&, const TrBufTable*) override {
    calls.push_back("lines");
    // Keeps the row pointer the job holds at this moment, since the localizer may exchange the
    // image around the call.
    lineImage = job->image.rows;
  }
  int OutputLines(ScoreHeader*, int) override {
    calls.push_back("line output");
    // An arbitrary value that is easy to recognise when the localizer returns it as its own
    // result.
    return 7;
  }
  void RelayoutChords(ScoreHeader*, int) override { calls.push_back("relayout"); }
  void OutputArpeggios(ScoreHeader*, int) override { calls.push_back("arpeggios"); }

  std::vector<std::string> calls;
  std::vector<int16_t> candidates;
  std::vector<BeamEnds> beams;
  std::vector<int> asked, marked, written;
  // No list has the number -1, so by default every question to the stages is a miss.
  int markHit = -1;
  int headsPerStem = 0;
  const CSymbolList* scanAreas = nullptr;
  const TrBufTable* scanBuffers = nullptr;
  const uint8_t* lineImage = nullptr;

 private:
  CPageLocalizer& loc_;
};

class LocalizerBridges : public LocalizerScore {
 protected:
  void SetUp() override {
    // The score fixture has to be ready first; the stages are then attached to the session whose
    // localizer they record.
    LocalizerScore::SetUp();
    session.SetStages(&stages);
  }
  // A stem of stave s with its line at x and `notes` notes.
  CLocStem& AddStem(int s, int x, int notes, int top = 10, int bottom = 60) {
    CLocStem& stem = localizer.GetStave(s)->AppendStem();
    stem.stem = RECT{x, top, x + 2, bottom};
    // The extent reaches 10 to the left of the line, so stems at 70 and 64 overlap (60 to 72 and
    // 54 to 66) while one at 30 (20 to 32) stays clear of both.
    stem.extent = RECT{x - 10, top, x + 2, bottom};
    stem.noteCount = notes;
    return stem;
  }
  std::vector<int> StemLefts(int s) {
    std::vector<int> lefts;
    CLocStave* stave = localizer.GetStave(s);
    for (int i = 0; i < stave->StemCount(); ++i) lefts.push_back(stave->GetStem(i).stem.left);
    return lefts;
  }

  // The order of these members matters: localizer refers into session and stages keeps a reference
  // to localizer, and members are constructed from top to bottom.
  RecognitionContext session;
  CPageLocalizer& localizer = session.Localizer();
  RecordingStages stages{localizer};
};

// The staff's lines and a block of ink (a clef) over them on a page of its own.
struct plInkedPage {
  plInkedPage() {
    // Lines lie at y 20, 30, 40, 50 and 60 over x 16 to 95; the block covers x 20 to 29 and y 16
    // to 65, so it sticks out above and below the staff.
    for (int x = 16; x < 96; ++x)
      for (int line = 0; line < 5; ++line) image.SetInk(x, 20 + 10 * line);
    for (int y = 16; y < 66; ++y)
      for (int x = 20; x < 30; ++x) image.SetInk(x, y);
    page.SetValues(image.width(), image.height(), 300);
    // The runs are encoded from the image bits, so all ink has to be set before this; ink added
    // later needs another encoding.
    EXPECT_TRUE(BuildRunBlocks(page, image.bits()));
    EXPECT_TRUE(AllocateStaffList(page));
    *page.staffList = OneTestStaff();
    // The job works on the pixels of image itself, so what the localizer wipes can be read back
    // through image.Ink.
    job.image = image.Page();
  }
  TestPageImage image{96, 70};
  RecognitionPage page;
  PageJobRecord job;
};

TEST_F(LocalizerBridges, BeamRectIsTheBoundingBoxOfTheEnds) {
  // Each beam is given as x and y of one end, then of the other. The first, from (100, 50) to (60,
  // 40), has the box {60, 40, 100, 50}, so a probe ending at x 59 misses it and one ending at 60
  // hits. A miss leaves the probe unchanged.
  stages.beams = {{100, 50, 60, 40}, {200, 10, 260, 30}};  // the first drawn right to left
  const struct {
    RECT probe;
    bool found;
    RECT result;
  } cases[] = {
      {{30, 30, 59, 60}, false, {30, 30, 59, 60}},
      {{30, 30, 60, 60}, true, {60, 40, 100, 50}},  // closed boxes meet at the edge
      {{150, 0, 300, 100}, true, {200, 10, 260, 30}},
      {{110, 0, 190, 100}, false, {110, 0, 190, 100}},
  };
  for (const auto& c : cases) {
    RECT r = c.probe;
    EXPECT_EQ(localizer.FindBeamRect(&r), c.found) << c.probe.left;
    EXPECT_EQ(r, c.result) << c.probe.left;
  }
}

TEST_F(LocalizerBridges, MarkListsAreAskedInOrderButTheFpList) {
  RECT r{10, 10, 20, 20};
  EXPECT_FALSE(localizer.HitsMarkList(&r));
  EXPECT_EQ(stages.asked, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14}));
  stages.asked.clear();
  stages.markHit = 7;  // the sixth of the thirteen is never asked
  // List 7 would answer with a hit here, so the false result proves that it is skipped.
  EXPECT_FALSE(localizer.HitsMarkList(&r));
  stages.asked.clear();
  stages.markHit = 4;
  EXPECT_TRUE(localizer.HitsMarkList(&r));
  // The search stops at the first hit, and the caller's rectangle becomes that of the mark.
  EXPECT_EQ(stages.asked, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(r, (RECT{1, 2, 3, 4}));
}

TEST_F(LocalizerBridges, StemPassesRunInOrderAndStemsWithoutNotesGo) {
  // The left edges fall from stem to stem, so the order after the clean-up can be checked by them.
  // Stems 0 and 2 have no notes; once the first is gone the other has moved to index 1, hence
  // "unbeam 0,1 of 3".
  AddStem(0, 300, 0);
  AddStem(0, 200, 2);
  AddStem(0, 100, 0);
  AddStem(0, 50, 1);
  plInkedPage inked;
  const RecognitionPage& page = inked.page;
  LocRunStemPasses(localizer, page);
  LocCleanUpStems(localizer, page);
  EXPECT_EQ(stages.calls, (std::vector<std::string>{
                              "pass 0 stems 4", "pass 1 stems 4",  // across staves, then the beams
                              "pass 2 stems 4",                    // head candidates
                              "unbeam 0,0 of 4", "unbeam 0,1 of 3",  // the beam list forgets first
                              "pass 3 stems 2", "pass 4 stems 2", "pass 5 stems 2",
                              "pass 7 stems 2", "pass 8 stems 2"}))
      << "one stave: no border settling";
  EXPECT_EQ(StemLefts(0), (std::vector<int>{200, 50}));

  stages.calls.clear();
  // Asking for stave 1 creates it, which is enough for the border pass to run.
  localizer.GetStave(1);
  LocCleanUpStems(localizer, page);
  // All remaining stems have notes, so the clean-up only makes its passes 2 to 8: seven calls, of
  // which the fifth is pass 6.
  EXPECT_EQ(stages.calls[4], "pass 6 stems 2") << "two staves settle their borders";
  EXPECT_THROW(localizer.RemoveStem(5, 0), CLocExc);
  EXPECT_EQ(stages.calls.size(), 7u) << "an empty slot tells the beam list nothing";
}

TEST_F(LocalizerBridges, StemCandidatesBecomeStemsOfASetUpStave) {
  plInkedPage inked;
  std::vector<int16_t> space(kTrBufCount * 512);
  TrBufTable buffers;
  buffers.length = 512;
  // One block of memory is cut into kTrBufCount buffers of 512 entries each; it has to outlive the
  // table that points into it.
  for (int i = 0; i < kTrBufCount; ++i) buffers.buffers[i] = space.data() + 512 * i;
  // Two candidates, the second empty.
  stages.candidates = {2, 40, 10, 42, 60, 50, 10, 50, 60};
  // Without a set-up stave the candidates are refused: the result is 0 and no stem is added.
  EXPECT_EQ(LocFindStemCandidates(localizer, inked.page, 0, buffers), 0) << "parameters not set up";
  EXPECT_EQ(localizer.GetStave(0)->StemCount(), 0);
  ASSERT_EQ(LocSetUpStaveParams(localizer, 0, inked.page.staffList->staves[0], inked.page.geometry, 10, 12), 1);
  EXPECT_EQ(LocFindStemCandidates(localizer, inked.page, 0, buffers), 1);
  // The first word is the number of candidates, then come left, top, right and bottom of each. The
  // second has left and right both at 50, so only the one at 40 becomes a stem.
  EXPECT_EQ(StemLefts(0), (std::vector<int>{40}));
  // The stave keeps the address of the table, not a copy, so the table must live as long as the
  // stave may use it.
  EXPECT_EQ(localizer.GetStave(0)->params.trBufs, &buffers);
  EXPECT_EQ(LocFindStemCandidates(localizer, inked.page, 64, buffers), 0);

  EXPECT_EQ(LocScanBar(localizer, nullptr, &buffers, nullptr, 3), 1);
  EXPECT_EQ(stages.scanAreas, &localizer.leftoverList) << "the analyser keeps out of the leftovers";
  EXPECT_EQ(stages.scanBuffers, &buffers);
}

TEST_F(LocalizerBridges, MarkAndFindHeadsWipesTheFoundSymbols) {
  for (int heads : {0, 1}) {
    SCOPED_TRACE(heads);
    plInkedPage inked;
    stages.calls.clear();
    stages.marked.clear();
    stages.headsPerStem = heads;
    AddStem(0, 70, 1, 10, 60);
    AddStem(0, 64, 1, 10, 60);  // meets the first
    AddStem(0, 30, 1, 10, 60);  // far left of both: the scans stop before it
    // The clef's rectangle encloses the whole block of ink, so wiping it should leave nothing but
    // staff lines there.
    LocAddClef(localizer, 0, ShortRect{18, 14, 32, 68}, 1);
    const int result = localizer.MarkAndFindHeads(&inked.job, inked.page);
    EXPECT_EQ(result, heads ? 1 : 0) << "heads found, else the re-encoding";
    std::vector<std::string> expected = {"mark stem 70 pass 0", "mark stem 64 pass 0", "mark stem 30 pass 0"};
    // Only when heads are found are overlapping stems compared and the stems marked a second time.
    // The pair 70/64 is the only one whose extents meet.
    if (heads)
      for (const char* s : {"drop 70/64", "mark stem 70 pass 1", "mark stem 64 pass 1",
                            "mark stem 30 pass 1"})
        expected.push_back(s);
    ASSERT_GT(stages.calls.size(), 3u);
    EXPECT_EQ(stages.calls[3], "mark beams") << "between the stems and the sign lists";
    // The beam call has been checked by its position; taking it out leaves the stem calls for a
    // plain comparison.
    stages.calls.erase(stages.calls.begin() + 3);
    EXPECT_EQ(stages.calls, expected);
    // Lists 2, 3, 11 and 12 are not wiped, although the hit test does ask them.
    EXPECT_EQ(stages.marked, (std::vector<int>{0, 1, 4, 5, 6, 7, 8, 9, 10, 13, 14}));
    // The clef is gone from the image and the runs; the staff lines are whole again.
    EXPECT_FALSE(inked.image.Ink(25, 25));
    EXPECT_TRUE(inked.image.Ink(25, 30));
    int x = 16, end = 0;
    // Row 30 is a staff line running through the former clef. One run reaching the exclusive end
    // 96 shows that the wiping did not cut it.
    EXPECT_EQ(NextRowRun(inked.page, x, end, 30), 0);
    EXPECT_EQ(end, 96);
    x = 20;
    EXPECT_EQ(NextRowRun(inked.page, x, end, 25), 1) << "nothing left between the lines";
    ASSERT_NE(localizer.savedImage, nullptr);
    // The localizer is shared by both rounds; without the reset the second would start with the
    // stems and the clef of the first.
    localizer.Reset();
  }
}

// The two pedal lists are mark lists of their own: wiped with the others and asked by the hit test.
TEST_F(LocalizerBridges, PedalMarksAreWipedAndHit) {
  for (CPedalList* list : {&localizer.pedalDownList, &localizer.pedalReleaseList}) {
    plInkedPage inked;
    AddStem(0, 70, 1, 10, 60);
    // No clef is added and the recording stages report no hit, so both the hit and the wiping can
    // come only from this pedal list.
    list->AddItem(0, RECT{18, 14, 32, 68});
    RECT hit{30, 60, 40, 70};
    EXPECT_TRUE(localizer.HitsMarkList(&hit));
    EXPECT_EQ(hit, (RECT{18, 14, 32, 68}));
    localizer.MarkAndFindHeads(&inked.job, inked.page);
    EXPECT_FALSE(inked.image.Ink(25, 25)) << "the pedal mark is wiped";
    EXPECT_TRUE(inked.image.Ink(25, 30)) << "the staff line stays";
    // The reset empties the pedal list too, so the same probe finds nothing afterwards.
    localizer.Reset();
    RECT none{30, 60, 40, 70};
    EXPECT_FALSE(localizer.HitsMarkList(&none));
  }
}

// The reader's words are wiped before heads are sought, but not one wholly between the staff's top
// and bottom lines: that is a note read as a word ("o" of a whole note).
TEST_F(LocalizerBridges, TextAreasInsideAStaffAreNotWiped) {
  plInkedPage inked;
  // The localizer has to know the staff's top and bottom lines, here y 20 and 60, before it can
  // tell which words lie wholly between them.
  ASSERT_EQ(LocSetUpStaveParams(localizer, 0, inked.page.staffList->staves[0], inked.page.geometry, 10, 12), 1);
  const struct {
    RECT area;
    bool wiped;
  } cases[] = {
      {{60, 33, 70, 47}, false},  // between the lines
      {{60, 2, 70, 12}, true},    // above the staff
      {{40, 12, 50, 26}, true},   // across the top line
      {{80, 45, 90, 66}, true},   // across the bottom line
  };
  for (const auto& c : cases) {
    // Right and bottom are included here, so the ink fills the area up to its edges.
    for (int y = c.area.top; y <= c.area.bottom; ++y)
      for (int x = c.area.left; x <= c.area.right; ++x) inked.image.SetInk(x, y);
    localizer.textAreaList.AppendItem(-1, c.area);
  }
  // The words were drawn after the page was first encoded, so the runs have to be built again to
  // match the image.
  ASSERT_TRUE(BuildRunBlocks(inked.page, inked.image.bits()));
  localizer.MarkAndFindHeads(&inked.job, inked.page);
  for (const auto& c : cases) {
    // Two rows below the top is y 35, 4, 14 or 47, never a staff line; a line's ink would survive
    // the wiping and spoil the check.
    const int x = (c.area.left + c.area.right) / 2, y = c.area.top + 2;
    EXPECT_EQ(inked.image.Ink(x, y), !c.wiped) << c.area.left << "," << c.area.top;
  }
  localizer.Reset();
}

TEST_F(LocalizerBridges, LineSymbolsSeeTheUntouchedImage) {
  plInkedPage inked;
  RecognitionPage& page = inked.page;
  // Nothing has been wiped yet and there is no saved image, so the stage sees the job's own rows.
  localizer.FindLineSymbols(&inked.job, page, nullptr);
  EXPECT_EQ(stages.lineImage, inked.image.Page().rows) << "no copy: the page as it stands";
  LocAddClef(localizer, 0, ShortRect{18, 14, 32, 68}, 1);
  localizer.GetStave(0);
  localizer.MarkAndFindHeads(&inked.job, page);
  // A borrowed pointer: the localizer still owns the saved image and must keep it through the next
  // call.
  const uint8_t* untouched = localizer.savedImage.get();
  localizer.FindLineSymbols(&inked.job, page, nullptr);
  EXPECT_EQ(stages.lineImage, untouched);
  // The saved image is lent to the job only while lines are located. Without putting the rows
  // back, later steps would work on symbols that had been wiped.
  EXPECT_EQ(inked.job.image.rows, inked.image.Page().rows) << "the wiped image is back";
  EXPECT_EQ(localizer.savedImage.get(), untouched);
}

TEST_F(LocalizerBridges, RegionPassSortsTheSignListsBeforeTheChecks) {
  RecognitionPage page;
  // A null job is enough here because the recording stage ignores it; the two rests it adds are
  // what gets sorted.
  localizer.RunRegionPass(nullptr, page);
  EXPECT_EQ(stages.calls, (std::vector<std::string>{"region", "claims first rest on 0"}));
}

TEST_F(LocalizerBridges, OutputWritesEveryStaveItFindsOnce) {
  ASSERT_NO_FATAL_FAILURE(BuildSystems({2}));
  AddStem(0, 300, 1);
  AddStem(0, 200, 1).written = 1;  // written with its beam
  AddStem(1, 100, 1);
  AddStem(2, 50, 1);  // the page has no third staff
  EXPECT_EQ(LocOutputToScore(localizer, header, 0), 7);
  // Beams come first, since writing a beam may already write its stems. The stem at 200 is skipped
  // for its flag, the one at 50 because the page holds only staves 0 and 1.
  EXPECT_EQ(stages.calls, (std::vector<std::string>{"beams", "stem 300", "stem 100", "relayout", "arpeggios",
                                                    "line output"}));
  EXPECT_EQ(stages.written, (std::vector<int>{0, 1, 4, 5, 6, 7, 8, 9, 10, 13, 14}));
}

TEST(LocalizerOptions, FretboardStringsLessOne) {
  // The result is one less than the option without a lower bound, so 0 strings give -1.
  for (const auto& [strings, result] : std::vector<std::pair<int, int>>{{6, 5}, {4, 3}, {0, -1}}) {
    RecognitionOptions options;
    options.fretboardStrings = static_cast<uint8_t>(strings);
    RecognitionContext session(options);
    EXPECT_EQ(LocFretboardStrings(session.Localizer()), result) << strings;
  }
}

}  // namespace
