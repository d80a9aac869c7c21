// The fretboard pass: LilyPond's chord diagrams (fretboards.ly) written as guitar chord records with
// the string count asked for, drawn grids with a barre bracket and too few strings, the found-grid
// leftovers and the line tables' limit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "image/tiff_page.h"
#include "recognition/page/page_setup.h"
#include "recognition/symbols/bar_scans.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/tests/bar_scan_staff.h"
#include "recognition/symbols/tests/localizer_score.h"
#include "recognition/symbols/tests/symbol_scene.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_stream.h"

namespace {

struct FbtRecord {
  int diagram = 0;
  std::vector<int> values;
  ShortRect extent{};
};

class FretboardPass : public LocalizerScore {
 protected:
  void SetUp() override {
    LocalizerScore::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildSystems({1}));
    ASSERT_TRUE(CursorEnterSystem(header, 0, 0));
    ASSERT_TRUE(CursorEnterStaff(header, 0, 0));
    store_.assign(size_t(kTrBufCount) * 8192, 0);
    for (int i = 0; i < kTrBufCount; ++i) table_.buffers[i] = store_.data() + size_t(i) * 8192;
    table_.length = 8192;
  }
  void TearDown() override {
    loc_.Reset();
    LocalizerScore::TearDown();
  }
  // The strings option of the session.
  void Strings(int n) { session_.options.fretboardStrings = static_cast<uint8_t>(n); }
  // The guitar chord records of the staff, left to right.
  std::vector<FbtRecord> Records() {
    std::vector<FbtRecord> out;
    uint8_t* s = CursorStream(header, 0);
    int at = 0;
    for (uint8_t* r = s ? StreamRecordAt(s, 0) : nullptr; r; r = StreamStepRecord(s, &at)) {
      if (RecordGetKind(r) != kKindGuch) continue;
      FbtRecord rec;
      rec.diagram = r[guitar_chord::kDiagramSize];
      for (int k = 0; k < rec.diagram >> 4; ++k) rec.values.push_back(GetU16(r, guitar_chord::kStrings + 2 * size_t(k)));
      rec.extent = *record::Extent(r);
      out.push_back(rec);
    }
    return out;
  }
  int Pass(const RecognitionPage& page) { return RecognizeSystemFretboards(loc_, header, 0, page, 0, 1, table_); }

  // The engraved diagrams with the strings option: the count of diagrams written.
  void CheckEngraved(int strings, int diagrams) {
    TiffPage image;
    std::string error;
    ASSERT_TRUE(LoadTiffPage(std::string(ORVANTA_TEST_DATA) + "/fretboards.tif", 0, image, error)) << error;
    RecognitionPage page;
    ASSERT_GT(SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi), 0);
    // The markups left to right (string 6 of the markup is the left string). LilyPond's strings
    // run on below the last fret line: the open end adds a fret line.
    const std::vector<std::vector<int>> six = {
        {16, 0x13, 0x12, 16, 0x11, 16}, {0x13, 0x12, 16, 16, 16, 0x13}, {16, 16, 16, 0x12, 0x13, 0x12},
        {16, 0x12, 0x12, 0x11, 16, 16}, {0x14, 16, 0x13, 0x12, 0x11, 16}};
    const int sixFrets[] = {6, 6, 6, 6, 7};
    Strings(strings);
    EXPECT_EQ(Pass(page), diagrams);
    const std::vector<FbtRecord> records = Records();
    ASSERT_EQ(static_cast<int>(records.size()), diagrams);
    EXPECT_EQ(loc_.leftoverList.GetCount(), diagrams);
    if (strings == 6 || strings == 0)
      for (size_t i = 0; i < six.size(); ++i) {
        EXPECT_EQ(records[i].diagram, 6 * 16 + sixFrets[i]) << i;
        EXPECT_EQ(records[i].values, six[i]) << i;
      }
    if (strings == 0) {
      EXPECT_EQ(records[5].values, (std::vector<int>{16, 16, 0x12, 0x12, 0x12}));
      EXPECT_EQ(records[6].values, (std::vector<int>{16, 0x12, 0x13, 0x12}));
    }
    if (strings == 5 || strings == 4) {
      EXPECT_EQ(records[0].diagram >> 4, strings);
    }
    // The same grids found again stay one leftover each.
    RecognizeSystemFretboards(loc_, nullptr, 0, page, 0, 1, table_);
    EXPECT_EQ(loc_.leftoverList.GetCount(), diagrams);
  }

  RecognitionContext session_;
  CPageLocalizer& loc_ = session_.Localizer();
  TrBufTable table_;
  std::vector<int16_t> store_;
};

TEST_F(FretboardPass, EngravedSixStringDiagrams) { ASSERT_NO_FATAL_FAILURE(CheckEngraved(6, 5)); }
TEST_F(FretboardPass, EngravedDiagramsOfAnyStringCount) { ASSERT_NO_FATAL_FAILURE(CheckEngraved(0, 7)); }
TEST_F(FretboardPass, EngravedFiveStringDiagramOnly) { ASSERT_NO_FATAL_FAILURE(CheckEngraved(5, 1)); }
TEST_F(FretboardPass, EngravedFourStringDiagramOnly) { ASSERT_NO_FATAL_FAILURE(CheckEngraved(4, 1)); }

// A drawn grid of n strings `gap` apart from x 200, five fret lines from row 150 (a 5-row nut), a
// dot in cell 3 of string 2, a barre bracket over every string when asked; the staff lies at row
// 300. dx and dy move it.
void FbtDrawGrid(SymbolScene& scene, int n, int gap, bool barre, int dx = 0, int dy = 0) {
  const int x = 200 + dx, y = 150 + dy;
  const int right = x + 2 + gap * (n - 1);
  for (int k = 0; k < n; ++k) scene.image.Fill(x + gap * k, y, x + 2 + gap * k, y + 82);
  scene.image.Fill(x, y, right, y + 5);
  for (int f = 1; f < 5; ++f) scene.image.Fill(x, y + 20 * f, right, y + 2 + 20 * f);
  scene.Disc(x + gap + 1, y + 50, 6.5, 6.5);
  if (barre) {
    scene.image.Fill(x, y - 25, right, y - 22);
    scene.image.Fill(x, y - 25, x + 2, y - 16);
    scene.image.Fill(right - 2, y - 25, right, y - 16);
  }
}

TEST_F(FretboardPass, PageGridListMarksTheStavesOfEachSystem) {
  // Two systems of two staves: one grid above the first, two above the second. Buffer 6 keeps the
  // grids of the page from value 40 on, each system's sorted by x, and value 4 + j marks where
  // the list ended after staff j's system.
  SymbolScene scene(600, 1100, 20, 300, 2);
  for (int y : {450, 800, 950}) scene.image.Staff(0, 600, y, 20, 2);
  FbtDrawGrid(scene, 6, 20, false);
  FbtDrawGrid(scene, 6, 20, false, 180, 500);
  FbtDrawGrid(scene, 6, 20, false, -20, 500);
  ASSERT_TRUE(scene.Encode());
  StaffList list;
  list.count = 4;
  const int tops[] = {300, 450, 800, 950};
  for (int k = 0; k < 4; ++k) list.staves[k] = LevelTestStaff(20, 580, tops[k]);
  scene.page.staffList = &list;
  loc_.Reset();
  Strings(6);
  StartFretboardList(table_);
  table_.buffers[6][20] = 7;  // a stale mark goes
  StartFretboardList(table_);
  const int16_t* grids = table_.buffers[6];
  EXPECT_EQ(grids[20], 0);
  EXPECT_EQ(RecognizeSystemFretboards(loc_, nullptr, 0, scene.page, 0, 2, table_), 1);
  EXPECT_EQ(RecognizeSystemFretboards(loc_, nullptr, 0, scene.page, 2, 2, table_), 2);
  scene.page.staffList = nullptr;
  EXPECT_EQ(std::vector<int>(grids, grids + 10), (std::vector<int>{52, 48, 0, 0, 44, 44, 52, 52, 0, 0}));
  const int lefts[] = {200, 180, 380}, tops2[] = {150, 650, 650};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(grids[40 + 4 * i], lefts[i]) << i;
    EXPECT_LE(std::abs(grids[41 + 4 * i] - tops2[i]), 1) << i;
  }
  EXPECT_EQ(loc_.leftoverList.GetCount(), 3);
}

TEST(FretCandidateLines, WideRunsSplitIntoStrokes) {
  // Column profiles of the search area (from x 100); spacing 20, unit 4: a stroke begins at a
  // rise of more than 13 over two columns and ends at such a fall.
  struct Case {
    std::vector<int16_t> profile;
    std::vector<int> strokes;  // x, width pairs
  } cases[] = {
      // Three lines joined by ink above the run threshold: one run, three strokes.
      {{0, 0, 100, 100, 60, 60, 60, 60, 100, 100, 60, 60, 100, 100, 0, 0}, {102, 3, 108, 3, 112, 2}},
      // A line with a plateau behind it: the rest of the run has no rise and goes.
      {{0, 100, 100, 60, 60, 60, 60, 0}, {101, 3}},
      // Two runs apart.
      {{0, 90, 90, 0, 0, 0, 90, 90, 0}, {101, 2, 106, 2}},
  };
  for (const Case& c : cases) {
    int16_t list[kStrokeListValues] = {};
    EmptyStrokeList(list);
    const ShortRect area{100, 0, I16(100 + c.profile.size()), 200};
    FindColumnRuns(45, area, c.profile.data(), list);
    for (int i = 0; i < StrokeEntries(list); ++i) StrokeEntry(list, i)[2] = 0;
    SplitCandidateRuns(c.profile.data(), 100, 20, 4, list);
    std::vector<int> got;
    for (int i = 0; i < StrokeEntries(list); ++i) got.insert(got.end(), {StrokeEntry(list, i)[0], StrokeEntry(list, i)[1]});
    EXPECT_EQ(got, c.strokes);
  }
}

TEST(FretCandidateLines, TracedAndWidenedToTheirTallNeighbours) {
  // A string line 4 columns wide, rows 50 to 150, with a shorter column beside it (90 rows, below
  // 15/16 of 100); candidates found on 2 of its columns and on white paper.
  SymbolScene scene(300, 300, 20, -1, 2);
  scene.image.Fill(100, 50, 104, 150);
  scene.image.Fill(104, 60, 105, 150);
  ASSERT_TRUE(scene.Encode());
  int16_t lines[kStrokeListValues] = {};
  EmptyStrokeList(lines);
  for (int x : {101, 200}) {
    int16_t* e = lines + lines[0];
    e[0] = I16(x), e[1] = 2, e[2] = e[3] = 0;
    lines[0] = I16(lines[0] + 4);
  }
  TraceCandidateLines(scene.page, ShortRect{90, 40, 220, 170}, lines, scene.table.buffers[5]);
  EXPECT_EQ(std::vector<int>(StrokeEntry(lines, 0), StrokeEntry(lines, 0) + 4), (std::vector<int>{100, 4, 50, 100}));
  EXPECT_EQ(StrokeEntry(lines, 1)[3], 0);
}

TEST_F(FretboardPass, DrawnGridsBarreAndTooFewStrings) {
  // A grid of more strings than the record's count can hold (a nibble) is refused, not written
  // with a wrapped count.
  struct Case {
    int strings, gap;
    bool barre;
    int diagrams;
    std::vector<int> values;
  } cases[] = {
      {6, 20, true, 1, {0x5080, 0x13, 0, 0, 0, 0}},
      {6, 20, false, 1, {0, 0x13, 0, 0, 0, 0}},
      {3, 20, false, 0, {}},
      {16, 9, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.strings << (c.barre ? " barre" : ""));
    SymbolScene scene(600, 500, 20, 300, 2);
    FbtDrawGrid(scene, c.strings, c.gap, c.barre);
    ASSERT_TRUE(scene.Encode());
    StaffList list;
    list.count = 1;
    list.staves[0] = LevelTestStaff(20, 580, 300);
    scene.page.staffList = &list;
    loc_.Reset();
    Strings(0);
    const size_t before = Records().size();
    EXPECT_EQ(Pass(scene.page), c.diagrams);
    scene.page.staffList = nullptr;
    const std::vector<FbtRecord> records = Records();
    ASSERT_EQ(records.size(), before + size_t(c.diagrams));
    if (!c.diagrams) continue;
    const FbtRecord& r = records.front();  // inserted before the records at its x
    EXPECT_EQ(r.diagram, 6 * 16 + 5);
    EXPECT_EQ(r.values, c.values);
  }
}

TEST(FretLineTables, EighteenLinesAtMost) {
  FretLineTable t;
  for (int i = 0; i < kFretLinesMax; ++i) ASSERT_TRUE(t.Add(10 * i, 10 * i + 1));
  EXPECT_FALSE(t.Add(500, 501)) << "a 19th line";
  EXPECT_EQ(t.count, kFretLinesMax);
  // A line missing between two lines 2f apart is put back; a crowded start loses two lines.
  FretLineTable gaps;
  for (int y : {100, 120, 160, 180, 200}) gaps.Add(y, y + 1);
  RegularizeLinePositions(gaps, 20, 4);
  ASSERT_EQ(gaps.count, 6);
  EXPECT_EQ(gaps.first[2], 140);
}

}  // namespace
