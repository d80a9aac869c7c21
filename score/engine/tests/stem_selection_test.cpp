// The default time signature, the chord a note joins, a stem's selection toggled, and fonts
// scaled to a device.
#include <gtest/gtest.h>

#include <QImage>

#include <cstring>

#include "score/engine/tests/engine_fixture.h"
#include "score/model/chord_editing.h"
#include "score/model/score_blocks.h"
#include "score/model/signs.h"

namespace {

// Staff (system, staff) of the fixture page spans x 200..1800, y 300 + 400 system + 150 staff, 40 high.
class StemSelectionTest : public EditingFixture {
 protected:
  // Two systems of two staves each; the engine is started once they exist.
  void SetUp() override {
    EditingFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 2));
    StartEngine();
  }
  // Step 128 is the bottom staff line, and a step up is 5 units, half a line space. Point(1, 1,
  // 10, 132) gives x = 210 and y = 300 + 400 + 150 + 40 - 20 = 870, the middle line of that staff.
  static ShortPoint Point(int system, int staff, int x, int step) {
    return ShortPoint{static_cast<int16_t>(200 + x),
                      static_cast<int16_t>(300 + 400 * system + 150 * staff + 40 - 5 * (step - 128))};
  }
  // Leaves row 0 on the given staff of the first system. The low 16 bits of the insert's result
  // are the new column's offset, so the rest is masked off.
  int Chord(int staff, int x, int step) {
    EXPECT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, staff, 0, false));
    return StaffInsertChordAtPoint(header, Point(0, staff, x, step), 4, 0, 8, 1, 0, 0, 0) & 0xFFFF;
  }
  // Resolves the offset in whatever stream row 0 is on, so the row must be on the chord's staff.
  uint8_t* At(int offset) { return StreamRecordAt(CursorStream(header, 0), offset); }
  bool Selected(int offset) { return At(offset)[record::kFlags] & record::kSelected; }
};

TEST_F(StemSelectionTest, FindChordForNoteKeepsTheRows) {
  const int column = Chord(0, 300, 130);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  ASSERT_TRUE(CursorSeekStaff(header, 3, 0, 0, 1, 1, 0, false));
  // A copy, not a pointer, because the live slot is what the search might disturb.
  const StaffSlot before = *CursorSlot(header, 0);
  // (x, step, the column found)
  const struct {
    // The column is found by x: step 134 is four steps above its note and 302 is slightly off its
    // position, yet both match. At 900 there is no column.
    int x, step, found;
  } cases[] = {{300, 134, column}, {302, 128, column}, {900, 130, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    const ShortPoint p = Point(0, 0, c.x, c.step);
    const int found = engine->FindChordForNote(p.x, p.y, 0);
    // Results of zero or less count alike as nothing found.
    EXPECT_EQ(found < 1 ? -1 : found, c.found);
    EXPECT_EQ(CursorSlot(header, 0)->current, before.current);
    EXPECT_EQ(CursorSlot(header, 0)->chord, before.chord);
    EXPECT_EQ(CursorGetSystemIndex(header, 3), 1);
    EXPECT_EQ(CursorGetStaffIndex(header, 3), 1);
  }
}

TEST_F(StemSelectionTest, ToggleStemSelectionMarksTheStemItsColumnAndTheLevels) {
  const int first = Chord(0, 300, 130), second = Chord(0, 500, 132);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  uint8_t* stream = CursorStream(header, 0);
  // Reads the selection marks of staff, system and page together. They must hold as long as
  // something below them is selected.
  auto levels = [&] {
    const BlockCursor* c = CursorRow(header, 0);
    return std::vector<int>{stream[0] & 0x80, c->systemBlock[0] & 0x40, c->pageBlock[0] & 0x40};
  };
  const std::vector<int> on{0x80, 0x40, 0x40}, off{0, 0, 0};
  // (x of the click, the column, selected afterwards, the level marks afterwards)
  const struct {
    int x, column;
    int selected;
    std::vector<int> levels;
  } steps[] = {{300, first, 1, on}, {500, second, 1, on}, {300, first, 0, on}, {500, second, 0, off}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.x);
    // Starts at 9, which is neither answer, so a call that failed to write the result would show.
    uint8_t now = 9;
    const ShortPoint p = Point(0, 0, step.x, 130);
    const int stem = engine->ToggleStemSelection(p.x, p.y, &now);
    // A stem record follows its column in the stream, so its offset is the larger one.
    ASSERT_GT(stem, step.column);
    EXPECT_EQ(std::memcmp(At(stem), "stem", 4), 0);
    EXPECT_EQ(now, step.selected);
    EXPECT_EQ(Selected(stem), step.selected != 0);
    EXPECT_EQ(Selected(step.column), step.selected != 0);
    EXPECT_EQ(levels(), step.levels);
  }
  uint8_t now = 9;
  const ShortPoint empty = Point(0, 0, 1200, 130);
  EXPECT_EQ(engine->ToggleStemSelection(empty.x, empty.y, &now), -1);
  EXPECT_EQ(now, 0);
}

TEST_F(StemSelectionTest, DefaultTimeSignatureIsCommonTimeInEveryStaffOfTheFirstSystem) {
  // The staves open with their clefs.
  for (int system : {0, 1})
    for (int staff : {0, 1}) {
      ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, staff, 0, false));
      ASSERT_GE(StaffInsertClef(header, Point(system, staff, 10, 132), 1), 0);
    }
  // The row is parked on the last staff of the second system, so the command has to find the first
  // system by itself.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 1, 0, false));
  ASSERT_EQ(engine->InsertDefaultTimeSignature(), 1);
  for (int system : {0, 1})
    for (int staff : {0, 1}) {
      // The trace number packs both indices: 10 is system 1, staff 0.
      SCOPED_TRACE(system * 10 + staff);
      ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, staff, 0, false));
      int signs = 0;
      ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
        if (!TagIs(rec, "tmsg")) return true;
        ++signs;
        EXPECT_EQ(rec[time_sig::kNumerator], 0);
        EXPECT_EQ(rec[time_sig::kDenominator], 4);
        return true;
      });
      // Both staves of the first system get exactly one sign, and the second system gets none.
      EXPECT_EQ(signs, system == 0 ? 1 : 0);
    }
}

TEST_F(StemSelectionTest, FontsScaleFromThePageResolutionToTheDevice) {
  uint8_t* format = CursorGetPageFormat(header, 0);
  ASSERT_NE(format, nullptr);
  Put16(format, page_format::kDpi, 300);
  // The image is there for its resolution; nothing is drawn on it.
  QImage image(4, 4, QImage::Format_RGB32);
  const CScaleRatio half{1, 2}, one{100, 100};
  // (device dpi, zoom, height in, width in, height out, width out)
  const struct {
    int dpi;
    const CScaleRatio* zoom;
    int height, width, heightOut, widthOut;
  } cases[] = {{150, nullptr, -40, 10, -80, 10}, {300, nullptr, -40, 10, -40, 10}, {600, &half, 40, 10, 10, 5},
               {300, nullptr, 0, 0, -1, 0},      {0, nullptr, 24, 0, 75, 0},
               {300, &one, -125, 0, -125, 0},    {300, &half, -41, 0, -21, 0}};  // a character height's size zoomed
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    LOGFONT in;
    in.lfHeight = c.height;
    in.lfWidth = c.width;
    in.lfWeight = 700;
    std::strcpy(in.lfFaceName, "Arial");
    LOGFONT out;
    std::unique_ptr<DrawContext> dc;
    // A dpi of 0 leaves the context null, which is the case without a device.
    if (c.dpi) {
      // Qt stores resolution in dots per metre, so the dpi is divided by 0.0254 and rounded: 300
      // gives 11811.
      image.setDotsPerMeterY(static_cast<int>(c.dpi / 0.0254 + 0.5));
      image.setDotsPerMeterX(static_cast<int>(c.dpi / 0.0254 + 0.5));
      dc = std::make_unique<DrawContext>(&image);
    }
    ASSERT_EQ(engine->ScaleFontForDevice(&out, in, 0, dc.get(), c.zoom), &out);
    EXPECT_EQ(out.lfHeight, c.heightOut);
    EXPECT_EQ(out.lfWidth, c.widthOut);
    EXPECT_EQ(out.lfWeight, 700);
    EXPECT_STREQ(out.lfFaceName, "Arial");
  }
}

}  // namespace
