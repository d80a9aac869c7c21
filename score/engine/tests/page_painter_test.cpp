/*
 * Paints whole pages through CScoreEngine::DrawPage into a RecordingDrawContext and checks the
 * recorded calls instead of pixels. Each test builds its score with cursor row 0; Paint then
 * brings row 1 to the part and page where row 0 stands, so row 0 must be on the wanted page first.
 * The draw options are shared state outside the fixture.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <string>

#include "platform/ui/recording_draw_context.h"
#include "score/engine/draw_options.h"
#include "score/engine/tests/engine_fixture.h"

namespace {

// Compares the whole string, so "Sonata" would not be found in a recorded "Sonata - Part 2".
bool HasText(const std::vector<DrawCall>& calls, const std::string& text) {
  for (const auto& c : calls)
    if (c.text == text) return true;
  return false;
}

}  // namespace

class PagePainter : public EngineFixture {
 protected:
  void TearDown() override {
    // The options outlive the fixture, so a mode or flag set by one test would change what the
    // next one paints.
    DrawOptions() = ScoreDrawOptions();
    EngineFixture::TearDown();
  }

  // Sets the grouping flags of staff i in every system's active table.
  void SetGroups(int systems, std::initializer_list<int> groups) {
    for (int s = 0; s < systems; ++s) {
      // Flags go to the table's entries in list order, and staves beyond the list keep theirs. Row
      // 0 ends on the first system again, because Paint takes its page from it.
      ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, s, 0, 0, false));
      uint8_t* table = CursorGetActiveStaffTable(header, 0);
      int i = 0;
      for (int g : groups) Put16(staff_table::Entry(table, i++), staff_table::kGroups, g);
    }
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  }

  // Paints row 1 on the page of row 0.
  void Paint(DrawContext* dc) {
    CursorReset(header, 1);
    ASSERT_TRUE(CursorEnterPart(header, 1, CursorGetPartIndex(header, 0)));
    ASSERT_TRUE(CursorEnterPage(header, 1, CursorGetPageIndex(header, 0)));
    CScoreEngine engine(store, header);
    EXPECT_EQ(engine.DrawPage(1, dc, nullptr, 0), 1);
    EXPECT_EQ(CursorGetDepth(header, 1), kDepthPage) << "the row is left where it stood";
  }
};

TEST_F(PagePainter, StaffLinesBracketsAndBraces) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(1, 3));
  ASSERT_NO_FATAL_FAILURE(SetGroups(1, {0x20 | 0x10 | 0x200, 0x10 | 0x40 | 0x400, 0}));
  RecordingDrawContext dc(2000, 3000);
  ASSERT_NO_FATAL_FAILURE(Paint(&dc));
  int lines = 0;
  // Only fills 1600 wide and 1 high count as staff lines, which keeps other filled shapes out of
  // the total.
  for (const auto& c : dc.CallsOf("FillRect"))
    if (c.rect.right - c.rect.left == 1600 && c.rect.bottom - c.rect.top == 1) ++lines;
  EXPECT_EQ(lines, 15) << "five lines for each of three staves";
  const auto texts = dc.CallsOf("TextOut");
  EXPECT_TRUE(HasText(texts, "\x24")) << "upper bracket hook";
  EXPECT_TRUE(HasText(texts, "\x25")) << "lower bracket hook";
  EXPECT_TRUE(HasText(texts, "{"));
  // The brace of a bracketed staff stands three spacings left of the staves.
  for (const auto& c : texts) {
    if (c.text == "{") {
      // The limit is 180, so a brace three spacings of 10 to the left, at 170, passes.
      EXPECT_LT(c.points[0].x, 200 - 2 * 10);
    }
  }
}

TEST_F(PagePainter, TitleOfLaterPartsAndPageNumbers) {
  SetUpKindsAndFormat();
  for (int p = 0; p < 2; ++p) {
    ASSERT_TRUE(ScoreInsertPart(store, header, kNextIndex, "", ""));
    SetPartStaves({1});
    header->rows[0].partBlock[part_block::kHeadingOptions] = 1;
    Put16(header->rows[0].partBlock, part_block::kHeadingY, 150);
    ASSERT_TRUE(ScoreInsertPage(store, header, kNextIndex));
    ShortRect rect{};
    rect.Assign(200, 300, 1800, 340);
    ASSERT_TRUE(ScoreInsertSystem(store, header, kNextIndex, &rect));
    ASSERT_TRUE(SystemBuildStaves(header));
  }
  std::strcpy(header->title, "Sonata");
  // Part index 1 is the second part, which the title counts as "Part 2"; its only page is still
  // expected as number 1.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 1, 0, 0, 0, 0, false));
  RecordingDrawContext dc(2000, 3000);
  ASSERT_NO_FATAL_FAILURE(Paint(&dc));
  auto texts = dc.CallsOf("TextOut");
  EXPECT_TRUE(HasText(texts, "Sonata - Part 2"));
  EXPECT_TRUE(HasText(texts, "- 1 -"));

  // With a part name the title line names the part; page number mode 1 leaves out first pages.
  std::strcpy(reinterpret_cast<char*>(header->rows[0].partBlock + part_block::kName), "Cello");
  DrawOptions().pageNumberMode = 1;
  // Without this the "- 1 -" recorded by the first painting would still be found below.
  dc.ClearCalls();
  ASSERT_NO_FATAL_FAILURE(Paint(&dc));
  texts = dc.CallsOf("TextOut");
  EXPECT_TRUE(HasText(texts, "Sonata - Cello"));
  EXPECT_FALSE(HasText(texts, "- 1 -"));

  // A part that shows no heading.
  header->rows[0].partBlock[part_block::kFlags] |= 0x08;
  dc.ClearCalls();
  ASSERT_NO_FATAL_FAILURE(Paint(&dc));
  EXPECT_FALSE(HasText(dc.CallsOf("TextOut"), "Sonata - Cello"));
}

TEST_F(PagePainter, NoPageNumberCloseToTheBottom) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
  CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false);
  // The system now ends at 2760 on a page 3000 high, leaving 240 below it, too little for a page
  // number.
  CursorGetSystemRect(header, 0)->Assign(200, 300, 1800, 3000 - 160 - 80);
  RecordingDrawContext dc(2000, 3000);
  ASSERT_NO_FATAL_FAILURE(Paint(&dc));
  EXPECT_FALSE(HasText(dc.CallsOf("TextOut"), "- 1 -"));
}

TEST_F(PagePainter, ActiveStaffShownAndOtherStavesGrey) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(1, 2));
  DrawOptions().viewFlags = 0x40;
  RecordingDrawContext dc(2000, 3000);
  ASSERT_NO_FATAL_FAILURE(Paint(&dc));
  int black = 0, grey = 0;
  for (const auto& c : dc.CallsOf("FillRect"))
    if (c.rect.right - c.rect.left == 1600) (c.fill == 0xC0C0C0 ? grey : black)++;
  EXPECT_EQ(black, 5);
  EXPECT_EQ(grey, 5);
}
