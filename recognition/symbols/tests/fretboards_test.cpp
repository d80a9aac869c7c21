// The fretboard pass: LilyPond's chord diagrams (fretboards.ly) written as guitar chord records with
// the string count asked for, drawn grids with a barre bracket and too few strings, the found-grid
// leftovers and the line tables' limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings/settings_records.h"
#include "image/tiff_page.h"
#include "recognition/page/page_setup.h"
#include "recognition/symbols/bar_scans.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/tests/bar_scan_staff.h"
#include "recognition/symbols/tests/localizer_score.h"
#include "recognition/symbols/tests/symbol_scene.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_stream.h"

namespace {

// Sets the strings option for a scope.
class FbtStrings {
 public:
  explicit FbtStrings(int n) : saved_(theScoreDocumentSettings.fretboardStrings) {
    theScoreDocumentSettings.fretboardStrings = static_cast<uint8_t>(n);
  }
  ~FbtStrings() { theScoreDocumentSettings.fretboardStrings = saved_; }

 private:
  uint8_t saved_;
};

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
    LocReset();
    LocalizerScore::TearDown();
  }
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
  int Pass(const RecognitionPage& page) { return RecognizeSystemFretboards(header, 0, page, 0, table_); }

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
    FbtStrings option(strings);
    EXPECT_EQ(Pass(page), diagrams);
    const std::vector<FbtRecord> records = Records();
    ASSERT_EQ(static_cast<int>(records.size()), diagrams);
    EXPECT_EQ(thePageLocalizer.leftoverList.GetCount(), diagrams);
    if (strings == 6 || strings == 0)
      for (size_t i = 0; i < six.size(); ++i) {
        EXPECT_EQ(records[i].diagram, 6 * 16 + sixFrets[i]) << i;
        EXPECT_EQ(records[i].values, six[i]) << i;
      }
    if (strings == 0) {
      EXPECT_EQ(records[5].values, (std::vector<int>{16, 16, 0x12, 0x12, 0x12}));
      EXPECT_EQ(records[6].values, (std::vector<int>{16, 0x12, 0x13, 0x12}));
    }
    if (strings == 5 || strings == 4) EXPECT_EQ(records[0].diagram >> 4, strings);
    // The same grids found again stay one leftover each.
    RecognizeSystemFretboards(nullptr, 0, page, 0, table_);
    EXPECT_EQ(thePageLocalizer.leftoverList.GetCount(), diagrams);
  }

  TrBufTable table_;
  std::vector<int16_t> store_;
};

TEST_F(FretboardPass, EngravedSixStringDiagrams) { CheckEngraved(6, 5); }
TEST_F(FretboardPass, EngravedDiagramsOfAnyStringCount) { CheckEngraved(0, 7); }
TEST_F(FretboardPass, EngravedFiveStringDiagramOnly) { CheckEngraved(5, 1); }
TEST_F(FretboardPass, EngravedFourStringDiagramOnly) { CheckEngraved(4, 1); }

// A drawn grid of n strings `gap` apart from x 200, five fret lines from row 150 (a 5-row nut), a
// dot in cell 3 of string 2, a barre bracket over every string when asked; the staff lies at row
// 300.
void FbtDrawGrid(SymbolScene& scene, int n, int gap, bool barre) {
  const int right = 202 + gap * (n - 1);
  for (int k = 0; k < n; ++k) scene.image.Fill(200 + gap * k, 150, 202 + gap * k, 232);
  scene.image.Fill(200, 150, right, 155);
  for (int f = 1; f < 5; ++f) scene.image.Fill(200, 150 + 20 * f, right, 152 + 20 * f);
  scene.Disc(200 + gap + 1, 200, 6.5, 6.5);
  if (barre) {
    scene.image.Fill(200, 125, right, 128);
    scene.image.Fill(200, 125, 202, 134);
    scene.image.Fill(right - 2, 125, right, 134);
  }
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
    LocReset();
    FbtStrings strings(0);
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
