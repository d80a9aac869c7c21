/*
 * Checks the overlays drawn around staves, the space between neighbouring staves and the preview
 * of one staff. A recording implementation of the overlay services is installed for each test; the
 * engine calls it while drawing a system, and the tests read back which calls came and with what
 * rectangles and addresses. The outcome depends on the global draw options, so the cases set them
 * before drawing and TearDown restores the defaults.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/recording_draw_context.h"
#include "platform/testing/scoped_service.h"
#include "score/engine/draw_options.h"
#include "score/engine/staff_overlays.h"
#include "score/engine/staff_spacing.h"
#include "score/engine/tests/engine_fixture.h"

namespace {

struct RecordingOverlays : StaffOverlayServices {
  void PaintStaffPane(CScoreEngine&, int, uint32_t address, const RECT& lines, DrawContext*) override {
    panes.push_back({address, lines, false});
  }
  void PaintSystemPanes(CScoreEngine&, int, uint32_t address, const RECT& strip, DrawContext*, bool tempo,
                        const CScaleRatio*) override {
    strips.push_back({address, strip, tempo});
  }
  void PaintErrorMark(const ErrorCheckMark&, DrawContext*, const CStaffContext& ctx, int lines) override {
    // This call brings no address, so the field holds the context's origin instead, which tells
    // the two staves apart.
    marks.push_back({static_cast<uint32_t>(ctx.viewOriginY), RECT{}, false});
    markLines = lines;
  }
  struct Call {
    uint32_t address;
    RECT rect;
    bool tempo;
  };
  std::vector<Call> panes, strips, marks;
  int markLines = 0;
};

}  // namespace

// One system of two staves: (200, 300)-(1800, 340) and (200, 450)-(1800, 490) on a page 3000 high.
class StaffOverlays : public EngineFixture {
 protected:
  void TearDown() override {
    // The options are global; left changed, they would reach the next test.
    DrawOptions() = ScoreDrawOptions();
    EngineFixture::TearDown();
  }
  void DrawSystem(CScoreEngine& engine, int row) {
    ASSERT_TRUE(CursorSeekStaff(header, row, 0, 0, 0, 0, 0, false));
    // The seek picks the system and this drops the staff again, so drawing starts from the system
    // as a whole.
    CursorLeaveStaff(header, row);
    RecordingDrawContext dc(2000, 1000);
    engine.DrawSystem(row, &dc, nullptr, 0);
  }

  RecordingOverlays overlays;
  // Declared after overlays: members are destroyed in reverse order, so the installation ends
  // before the object it points to.
  ScopedService<StaffOverlayServices> overlaysInstalled_{SetStaffOverlayServices, &overlays};
};

TEST_F(StaffOverlays, ControllerModesChooseTheStrips) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(1, 2));
  // The mode's low digit chooses the kind: 1 for staff panes, 2 for strips, 3 for a strip with
  // tempo. A high digit of 1 gives one per staff, and 2 gives one for the whole system.
  const struct {
    uint32_t mode;
    int row, panes, strips;
    bool tempo;
  } cases[] = {
      {0x00, 1, 0, 0, false}, {0x11, 1, 2, 0, false}, {0x21, 1, 1, 0, false}, {0x12, 1, 0, 2, false},
      {0x23, 1, 0, 1, true},  {0x12, 3, 0, 0, false},  // the second score's row gets none
  };
  CScoreEngine engine(store, header);
  for (const auto& c : cases) {
    // Calls pile up in the recorder, so both lists are emptied before each drawing.
    overlays.panes.clear();
    overlays.strips.clear();
    DrawOptions().controllerMode = c.mode;
    DrawOptions().paneHeights = 0x32;
    ASSERT_NO_FATAL_FAILURE(DrawSystem(engine, c.row));
    EXPECT_EQ(static_cast<int>(overlays.panes.size()), c.panes) << "mode " << c.mode;
    ASSERT_EQ(static_cast<int>(overlays.strips.size()), c.strips) << "mode " << c.mode;
    for (const auto& s : overlays.strips) EXPECT_EQ(s.tempo, c.tempo) << "mode " << c.mode;
  }
  // Mode 0x12: pane height 2 widens the first staff (300 to 340) by (2 * 40 + 4) div 8 each side.
  DrawOptions().controllerMode = 0x12;
  overlays.strips.clear();
  ASSERT_NO_FATAL_FAILURE(DrawSystem(engine, 1));
  ASSERT_EQ(overlays.strips.size(), 2u);
  // 84 / 8 = 10, so the strip runs from 290 to 350.
  const int grow = (2 * 40 + 4) / 8;
  EXPECT_EQ(overlays.strips[0].rect.top, 300 - grow);
  EXPECT_EQ(overlays.strips[0].rect.bottom, 340 + grow);
  EXPECT_EQ(overlays.strips[1].address, PackStaffAddress(0, 0, 0, 1));
  // The line view draws the staff back into the strip where the page has it: its first line at the
  // staff's top (a strip one line thickness taller put it a pixel lower).
  RecordingDrawContext dc(2000, 1000);
  engine.DrawStaffPreview(&dc, overlays.strips[0].rect, nullptr, overlays.strips[0].address);
  const auto fills = dc.CallsOf("FillRect");
  ASSERT_GE(fills.size(), 2u);
  // Fill 0 is the background and fill 1 the top line.
  EXPECT_EQ(fills[1].rect.top, 300);
}

TEST_F(StaffOverlays, ErrorMarkIsPaintedOnItsStaffWhileShown) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(1, 2));
  CScoreEngine engine(store, header);
  engine.ViewState().ErrorMark().staff = 1;
  ASSERT_NO_FATAL_FAILURE(DrawSystem(engine, 1));
  EXPECT_TRUE(overlays.marks.empty()) << "not shown";
  engine.ViewState().ErrorMark().shown = 1;
  ASSERT_NO_FATAL_FAILURE(DrawSystem(engine, 1));
  ASSERT_EQ(overlays.marks.size(), 1u);
  // Without zoom the view origin is the page position, here the second staff's top.
  EXPECT_EQ(overlays.marks[0].address, 450u) << "on the second staff";
  EXPECT_EQ(overlays.markLines, 5);
}

TEST_F(StaffOverlays, StaffSpacingReachesTheNeighbours) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(2, 2));
  CScoreEngine engine(store, header);
  // Within a system the neighbouring staff sets the limit: the space of staff 0 ends at 450, where
  // staff 1 starts. At a system's edge the neighbouring system's rectangle does: 600 is the first
  // system's bottom, 110 below the end of its last staff at 490.
  const struct {
    int system, staff, top, bottom;
  } cases[] = {
      {0, 0, 0, 450},     // first system of the page: from 0
      {0, 1, 340, 700},   // last staff: to the next system's top
      {1, 0, 600, 850},   // first staff: from the previous system's bottom
      {1, 1, 740, 2999},  // last system: to the page height - 1
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, c.system, c.staff, 0, false));
    RECT staff, spacing;
    ASSERT_EQ(GetStaffSpacing(engine, 0, &staff, &spacing), 1);
    EXPECT_EQ(spacing.top, c.top) << c.system << "/" << c.staff;
    EXPECT_EQ(spacing.bottom, c.bottom) << c.system << "/" << c.staff;
    EXPECT_EQ(spacing.right, 2000);
    EXPECT_EQ(staff.top, 300 + 400 * c.system + 150 * c.staff);
    EXPECT_EQ(CursorGetSystemIndex(header, 0), c.system);
    EXPECT_EQ(CursorGetStaffIndex(header, 0), c.staff);
  }
  CursorLeaveStaff(header, 0);
  RECT staff, spacing;
  EXPECT_EQ(GetStaffSpacing(engine, 0, &staff, &spacing), 0) << "not on a staff";
}

TEST_F(StaffOverlays, StaffPreviewCentresOneStaffInItsRectangle) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(2, 2));
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  CScoreEngine engine(store, header);
  DrawOptions().previewColor = 0x00AA00;
  DrawOptions().backgroundColor = 0xEEEEEE;
  // With pane height 4 the top line lies at 100 + (80 - 40 + 1) / 2 = 120 and the bottom line at
  // 160, which leaves 20 above and below the staff.
  const struct {
    uint32_t mode, heights;
    int top;
  } cases[] = {
      {0x00, 0x00, 100},                        // the staff takes the whole height: top at the top
      {0x12, 0x04, 100 + (80 - 4 * 80 / 8 + 1) / 2},  // pane height 4: staff of 40 in a pane of 80
  };
  for (const auto& c : cases) {
    DrawOptions().controllerMode = c.mode;
    DrawOptions().paneHeights = c.heights;
    RecordingDrawContext dc(2000, 400);
    // The address names staff 1 of system 1 while row 0 stands on the first staff of system 0, so
    // the checks on the row below would catch a preview that left it moved.
    engine.DrawStaffPreview(&dc, RECT{10, 100, 1700, 180}, nullptr, PackStaffAddress(0, 0, 1, 1));
    const auto fills = dc.CallsOf("FillRect");
    // One background and five lines make six, and the indexing below reaches fill 5.
    ASSERT_GE(fills.size(), 6u);
    EXPECT_EQ(fills[0].fill, 0xEEEEEEu) << "background first";
    EXPECT_EQ(fills[1].rect.left, 10);
    EXPECT_EQ(fills[1].rect.top, c.top) << "mode " << c.mode;
    EXPECT_EQ(fills[5].rect.top, c.top + 4 * 10) << "mode " << c.mode;
    EXPECT_EQ(fills[1].fill, 0x00AA00u) << "lines in the preview colour";
    EXPECT_FALSE(engine.ViewState().IsPreview());
    EXPECT_EQ(CursorGetSystemIndex(header, 0), 0) << "row 0 is put back";
    EXPECT_EQ(CursorGetStaffIndex(header, 0), 0);
  }
}
