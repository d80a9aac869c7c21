/*
 * Checks dragging marks, notes and barlines on a staff with the mouse. Each test appends records,
 * presses with Begin, moves with DragTo and releases with End, then reads the changed records
 * back. Begin decides between a handle, which changes the shape and gives dragMode 3, and the
 * whole object, which gives 2; the engine keeps that choice, the record and the handle for the
 * steps that follow. The tests with an undo history also check that one undo step gives back the
 * staff's bytes from before the press.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/engine/draw_options.h"
#include "score/engine/palette_dispatch.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/undo_journal.h"

namespace {

class ObjectDrag : public EditingFixture {
 protected:
  // The context reads from the engine, so the engine is started first. Drag mode 1 is what lets
  // Begin grab something; with 0 a press takes nothing. The second staff is there for the barline
  // test.
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 2));
    StartEngine();
    ASSERT_TRUE(ctx_.Setup(*engine, 0, nullptr));
    engine->dragMode = 1;
    origin_ = engine->GetStaffOrigin(0);
  }
  // A curve record with four points (x, y pairs) and their bounding extent.
  int Curve(int kind, std::vector<int> p) {
    const int at = Append(kind, 42, {p[0], std::min({p[1], p[3], p[5], p[7]}), p[6], std::max({p[1], p[3], p[5], p[7]})});
    for (int i = 0; i < 8; ++i) Put16(Rec(at), curve::kP0X + 2 * static_cast<size_t>(i), p[static_cast<size_t>(i)]);
    return at;
  }
  std::vector<int> Points(int at) {
    std::vector<int> out;
    for (int i = 0; i < 8; ++i) out.push_back(Get16(Rec(at), curve::kP0X + 2 * static_cast<size_t>(i)));
    return out;
  }
  // Takes staff coordinates, as the records hold them, and adds the staff's origin. Gives 1 if
  // something was grabbed and 0 if not.
  int Begin(int x, int y) {
    RECT area{};
    return engine->BeginObjectDrag(origin_.x + x, origin_.y + y, &area, ctx_);
  }
  // Gives 1 if the step was carried out and 0 if it was refused or changed nothing.
  int DragTo(int x, int y) {
    RECT area{};
    return engine->DragObjectTo(origin_.x + x, origin_.y + y, &area, &ctx_, nullptr);
  }
  void End() {
    RECT area{};
    engine->EndObjectDrag(&area, &ctx_);
  }

  CStaffContext ctx_;
  POINT origin_{};
};

// A slur can be held at its ends, a tie cannot: a press on a tie's end takes the whole curve, with
// state 2 and handle -1. The handle number is the index of the point pressed.
TEST_F(ObjectDrag, CurveHandles) {
  struct Case {
    const char* name;
    int kind;
    int pressPoint;  // index of the control point pressed
    int state, handle;
  };
  const Case cases[] = {
      {"tie's first point is no handle", kKindTieb, 0, 2, -1},
      {"tie's inner point", kKindTieb, 1, 3, 1},
      {"tie's second inner point", kKindTieb, 2, 3, 2},
      {"tie's last point is no handle", kKindTieb, 3, 2, -1},
      {"slur's first point", kKindSlur, 0, 3, 0},
      {"slur's last point", kKindSlur, 3, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh score, since a curve left by the case before would lie under the same
    // press. The engine goes before the store it works on.
    engine.reset();
    ScoreStoreDestroy(store);
    ASSERT_NO_FATAL_FAILURE(SetUp());
    const std::vector<int> p = {100, 0, 130, -30, 170, -30, 200, 0};
    const int at = Curve(c.kind, p);
    ASSERT_EQ(Begin(p[2 * c.pressPoint], p[2 * c.pressPoint + 1]), 1);
    EXPECT_EQ(engine->draggedRecord, at);
    EXPECT_EQ(engine->dragMode, c.state);
    EXPECT_EQ(engine->dragHandle, c.handle);
    End();
  }
}

// A score opened with Edit Shape on takes a shape drag at once; with it off nothing is grabbed.
TEST_F(ObjectDrag, NewEngineFollowsEditShape) {
  for (const bool editShape : {true, false}) {
    SCOPED_TRACE(editShape ? "Edit Shape on" : "Edit Shape off");
    PaletteStateService palette;
    ScopedService scoped(SetPaletteStateService, &palette);
    // The palette is set before the engine starts, because the new engine takes its drag mode from
    // it. The context then has to be set up again for that engine.
    palette.SetModeFlags(palette_tool::kModeMask, editShape ? palette_tool::kEditShape : palette_tool::kInsert);
    StartEngine();
    ASSERT_TRUE(ctx_.Setup(*engine, 0, nullptr));
    EXPECT_EQ(engine->dragMode, editShape ? 1 : 0);
    const std::vector<int> p = {100, 0, 130, -30, 170, -30, 200, 0};
    Curve(kKindSlur, p);
    EXPECT_EQ(Begin(p[2], p[3]), editShape ? 1 : 0);
    End();
  }
}

// The drag moves the last point by (-140, 10) and takes its neighbour along, from (170, -30) to
// (30, -20). As the end at 60 is now left of the start at 100, the four points are stored in
// reverse, which keeps the first point on the left. The extent then covers the inner points as
// well, from 30 to 130.
TEST_F(ObjectDrag, SlurEndDraggedPastItsStartReverses) {
  const int at = Curve(kKindSlur, {100, 0, 130, -30, 170, -30, 200, 0});
  ASSERT_EQ(Begin(200, 0), 1);
  ASSERT_EQ(DragTo(60, 10), 1);
  EXPECT_EQ(Points(at), (std::vector<int>{60, 10, 30, -20, 130, -30, 100, 0}));
  EXPECT_EQ(engine->dragHandle, 0) << "the end held is now the first point";
  const ShortRect* e = record::Extent(Rec(at));
  EXPECT_EQ((std::vector<int>{e->left, e->top, e->right, e->bottom}), (std::vector<int>{30, -30, 130, 10}));
  End();
}

TEST_F(ObjectDrag, StemGrabsItsColumnAwayFromTheBeamEnd) {
  const int note = AppendChord(300, 5, 130, 0x1A);  // an up stem with beams
  // The chord's records lie one behind the other: the column takes 24 bytes, the stem 36, then
  // comes the note whose offset was returned.
  const int stem = note - 36, column = stem - 24;
  Rec(stem)[stem::kBeamLines] = 0x11;
  const int s = ctx_.lineSpacing[CStaffContext::kScore];
  // The up stem ends at -30, and this press is just one line spacing below that.
  EXPECT_EQ(Begin(305, -30 + s), 0) << "near the beam end the stem is left to the beam";
  EXPECT_EQ(engine->draggedRecord, -1);
  ASSERT_EQ(Begin(305, 20), 1);
  EXPECT_EQ(engine->draggedRecord, column);
  EXPECT_EQ(engine->dragKind, 16400);
  // The pointer moves by (40, 40), but only the 40 to the right counts: column and stem go from
  // 300 to 340.
  ASSERT_EQ(DragTo(345, 60), 1);
  EXPECT_EQ(record::Extent(Rec(column))->left, 340) << "the column moves horizontally only";
  EXPECT_EQ(record::Extent(Rec(stem))->left, 340);
  EXPECT_EQ(record::Extent(Rec(stem))->top, -30);
  End();
}

// A crescendo is narrow on the left. Pulling that end from 100 to 260 takes it past the wide end
// at 200, so the extent becomes 200 to 260 with the narrow end on the right, and the value has to
// change from 1 to 2 to match.
TEST_F(ObjectDrag, CrescendoNarrowEndPastItsWideEnd) {
  const int at = Append(kKindDyna, 22, {100, -20, 200, 0});
  Rec(at)[span::kValue] = 1;
  ASSERT_EQ(Begin(100, -10), 1);
  EXPECT_EQ(engine->dragMode, 3);
  EXPECT_EQ(engine->dragHandle, 1);
  ASSERT_EQ(DragTo(260, -10), 1);
  EXPECT_EQ(Rec(at)[span::kValue], 2) << "now a decrescendo";
  const ShortRect* e = record::Extent(Rec(at));
  EXPECT_EQ((std::vector<int>{e->left, e->right}), (std::vector<int>{200, 260}));
  End();
}

// An end follows the pointer in x only: the steps also move in y, yet the top stays at -30. Pulled
// past the other end, the left end becomes the right one, so the handle changes from 0 to 1 and
// the line covers 300 to 360. A press inside moves the whole line by (20, -5).
TEST_F(ObjectDrag, TrillEndsResizeAndTheInsideMovesTheLine) {
  const int s = ctx_.lineSpacing[CStaffContext::kScore];
  // (press x, y, drag to x, y, state, handle pressed and afterwards, left, right, top afterwards)
  const struct {
    const char* name;
    int x, y, toX, toY, state, pressed, handle, left, right, top;
  } cases[] = {
      {"right end", 300, -10 - s / 2, 340, 0, 3, 1, 1, 100, 340, -30},
      {"left end", 100, -10 - s / 2, 130, -60, 3, 0, 0, 130, 300, -30},
      {"left end past the right", 100, -10 - s / 2, 360, -10, 3, 0, 1, 300, 360, -30},
      {"inside", 200, -20, 220, -25, 2, -1, -1, 120, 320, -35},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine.reset();
    ScoreStoreDestroy(store);
    ASSERT_NO_FATAL_FAILURE(SetUp());
    const int at = Append(kKindTril, 22, {100, -30, 300, -10});
    ASSERT_EQ(Begin(c.x, c.y), 1);
    EXPECT_EQ(engine->draggedRecord, at);
    EXPECT_EQ(engine->dragMode, c.state);
    EXPECT_EQ(engine->dragHandle, c.pressed);
    ASSERT_EQ(DragTo(c.toX, c.toY), 1);
    EXPECT_EQ(engine->dragHandle, c.handle);
    const ShortRect* e = record::Extent(Rec(at));
    EXPECT_EQ((std::vector<int>{e->left, e->right, e->top}), (std::vector<int>{c.left, c.right, c.top}));
    End();
  }
}

// A barline runs through all the staves, so dragging the one on staff 0 by 30 has to move its
// partner on staff 1 as well, from 400 to 430 in both.
TEST_F(ObjectDrag, BarlineMovesOnEveryStaff) {
  const int first = Append(kKindBarl, 32, {400, 0, 402, 40});
  Put16(Rec(first), barline::kX, 400);
  // The cursor goes to staff 1 before that staff's barline is appended, and again below before it
  // is read; the drag itself starts from staff 0.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  const int second = Append(kKindBarl, 32, {400, 0, 402, 40});
  Put16(Rec(second), barline::kX, 400);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  ASSERT_EQ(Begin(401, 20), 1);
  EXPECT_EQ(engine->dragKind, 16456);
  ASSERT_EQ(DragTo(431, 20), 1);
  EXPECT_EQ(record::Extent(Rec(first))->left, 430);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  EXPECT_EQ(record::Extent(Rec(second))->left, 430);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  End();
}

// The pointer moves by (20, 30); left goes from 300 to 320 and the top stays at 0.
TEST_F(ObjectDrag, ClefMovesOnlyHorizontally) {
  const int at = Append(kKindClef, 18, {300, 0, 310, 40});
  ASSERT_EQ(Begin(305, 20), 1);
  ASSERT_EQ(DragTo(325, 50), 1);
  const ShortRect* e = record::Extent(Rec(at));
  EXPECT_EQ((std::vector<int>{e->left, e->top}), (std::vector<int>{320, 0}));
  End();
}

// A clef that started over a barline and comes back there is refused without a way to fit: it
// stays where the last step left it.
TEST_F(ObjectDrag, RefusedFreeMoveLeavesTheRecordWhereItWas) {
  Append(kKindBarl, 32, {295, 0, 302, 40});
  const int at = Append(kKindClef, 18, {300, 0, 310, 40});
  ASSERT_EQ(Begin(305, 20), 1);
  // At 320 the clef is clear of the barline, which ends at 302. Going back to 300 would overlap it
  // again, so the second step gives 0.
  ASSERT_EQ(DragTo(325, 20), 1);
  EXPECT_EQ(record::Extent(Rec(at))->left, 320);
  EXPECT_EQ(DragTo(305, 20), 0);
  EXPECT_EQ(record::Extent(Rec(at))->left, 320) << "the record went back where the step found it";
  // The drag point has to stay with the record: had it followed the refused step, the next one
  // would be measured from a place the clef never reached.
  EXPECT_EQ(engine->dragPoint.x, origin_.x + 325) << "the drag point stays";
  End();
}

// Every drag, ended and undone, gives the staff's bytes back.
TEST_F(ObjectDrag, BeamEndHandleTiltsTheLineAndTheStemsFollow) {
  // Two up stems at x 300 and 400 under one beam whose line is stored at y -30 on both ends.
  const int first = AppendChord(300, 5, 130, 0x1A) - 36;
  Rec(first)[stem::kBeamLines] = 0x01;
  const int beamAt = Append(kKindBeam, 24, {300, -30, 411, -20});
  Put16(Rec(beamAt), beam::kId, 9);
  Rec(beamAt)[beam::kStemCount] = 2;
  Rec(beamAt)[beam::kLevelSlope] = 1;
  Put16(Rec(beamAt), beam::kLeftY, -30);
  Put16(Rec(beamAt), beam::kRightY, -30);
  const int second = AppendChord(400, 5, 131, 0x1A) - 36;
  Rec(second)[stem::kBeamLines] = 0x10;
  const int cont = Append(kKindBeamCont, 12);
  // The continuation carries the beam's identifier, 9, which ties the second chord's stem to the
  // beam begun at the first.
  Put16(Rec(cont), beam_cont::kId, 9);
  ASSERT_EQ(UndoStartHistory(store), 1);
  const std::vector<uint8_t> before = StaffBytes();

  EXPECT_EQ(Begin(250, -30), 0) << "away from both ends";
  // The press is 2 off the end in both directions; moves count from the point pressed, so going
  // from -28 to -48 takes the end from -30 to -50.
  ASSERT_EQ(Begin(409, -28), 1);
  EXPECT_EQ(engine->dragKind, 16412);
  EXPECT_EQ(engine->dragMode, 3);
  EXPECT_EQ(engine->dragHandle, 1);
  EXPECT_EQ(DragTo(440, -28), 0) << "a beam end moves only vertically";
  ASSERT_EQ(DragTo(409, -48), 1);
  EXPECT_EQ(Get16(Rec(beamAt), beam::kLeftY), -30);
  EXPECT_EQ(Get16(Rec(beamAt), beam::kRightY), -50);
  // One byte holds the beam level and the slope bits, so the level 1 must survive the change of
  // slope.
  EXPECT_EQ(Rec(beamAt)[beam::kLevelSlope], beam::kSlopeRightHigher | 1);
  // The stems end on the line at their x; their columns' tops move as far.
  EXPECT_EQ(record::Extent(Rec(first))->top, -30);
  // The line rises by 20 over its width of 111, so at x 400, 100 from the left end, the stem rises
  // by 2000 / 111 = 18, to -48. The first stem stands at the left end and keeps its top.
  EXPECT_EQ(record::Extent(Rec(second))->top, -30 - 20 * 100 / 111);
  EXPECT_EQ(record::Extent(Rec(second - 24))->top, -10 - 20 * 100 / 111);
  // The record takes in the line and two beams below it (the stems point up).
  const int beams = 2 * ((13 * ctx_.height[CStaffContext::kScore] + 50) / 100);
  const ShortRect* e = record::Extent(Rec(beamAt));
  EXPECT_EQ((std::vector<int>{e->left, e->top, e->right, e->bottom}), (std::vector<int>{300, -50, 411, std::max(-20, -30 + beams)}));
  // Dragged back below the left end: the left end is now the higher one.
  ASSERT_EQ(DragTo(409, -18), 1);
  EXPECT_EQ(Get16(Rec(beamAt), beam::kRightY), -20);
  EXPECT_EQ(Rec(beamAt)[beam::kLevelSlope], beam::kSlopeLeftHigher | 1);
  End();
  EXPECT_FALSE(engine->IsBusy());
  ASSERT_NE(UndoStep(store, nullptr), 0);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(StaffBytes(), before);
}

TEST_F(ObjectDrag, TupletBracketEndHandles) {
  const int s = ctx_.lineSpacing[CStaffContext::kScore], h = ctx_.height[CStaffContext::kScore];
  // The display mode is shared beyond this test, so it is kept here and put back after the last
  // case.
  const uint32_t mode = DrawOptions().tupletDisplayMode;
  const struct {
    const char* name;
    uint32_t displayMode;
    bool above;
    int pressX, pressY, toY;
    int kind, state;
  } cases[] = {{"left end, bracket above", 4, true, 300, -35, -45, 16499, 3},
               {"right end, bracket below", 4, false, 411, -35, -25, 16499, 3},
               {"right end raised: stored for the swapped drawing", 4, true, 411, -35, -45, 16499, 3},
               {"horizontal brackets have no handles", 2, true, 300, -35, -45, 16498, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine.reset();
    ScoreStoreDestroy(store);
    ASSERT_NO_FATAL_FAILURE(SetUp());
    // Only with mode 4 do the bracket's ends act as handles here; with mode 2 the same press takes
    // the whole tuplet.
    DrawOptions().tupletDisplayMode = c.displayMode;
    const int at = Append(kKindTupl, 30, {300, -40, 411, -30});
    Rec(at)[tuplet::kPlacement] = c.above ? tuplet::kAbove : 0;
    Put16(Rec(at), tuplet::kLeftY, -35);
    Put16(Rec(at), tuplet::kRightY, -35);
    ASSERT_EQ(UndoStartHistory(store), 1);
    const std::vector<uint8_t> before = StaffBytes();
    ASSERT_EQ(Begin(c.pressX, c.pressY), 1);
    EXPECT_EQ(engine->dragKind, c.kind);
    EXPECT_EQ(engine->dragMode, c.state);
    ASSERT_EQ(DragTo(c.pressX, c.toY), 1);
    if (c.state == 3) {
      const bool left = c.pressX == 300;
      // Raising the right end or lowering the left one makes the right end the higher one; the
      // other two moves make it the left. The first case raises the left end to -45, so the result
      // is false.
      const bool rightHigher = (c.toY < -35) != left;
      EXPECT_EQ(Rec(at)[tuplet::kSlope], rightHigher ? beam::kSlopeRightHigher : beam::kSlopeLeftHigher);
      // The ends as the drawing reads them: swapped under bit 5.
      const size_t seenLeft = rightHigher ? tuplet::kRightY : tuplet::kLeftY;
      const size_t seenRight = rightHigher ? tuplet::kLeftY : tuplet::kRightY;
      EXPECT_EQ(Get16(Rec(at), left ? seenLeft : seenRight), c.toY);
      EXPECT_EQ(Get16(Rec(at), left ? seenRight : seenLeft), -35);
      // The line grown by S on the bracket's side and by the staff height on the other.
      const int top = std::min(c.toY, -35), bottom = std::max(c.toY, -35);
      // In the first case the line lies between -45 and -35, so the extent goes from -45 - s to
      // -35 + h.
      const ShortRect* e = record::Extent(Rec(at));
      EXPECT_EQ((std::vector<int>{e->left, e->top, e->right, e->bottom}),
                (std::vector<int>{300, c.above ? top - s : top - h, 411, c.above ? bottom + h : bottom + s}));
      if (rightHigher) {
        // A second step finds the line where the first left it.
        ASSERT_EQ(DragTo(c.pressX, c.toY - 5), 1);
        EXPECT_EQ(Get16(Rec(at), seenRight), c.toY - 5);
        EXPECT_EQ(Get16(Rec(at), seenLeft), -35);
      }
    } else {
      // The pointer rises by 10, so the top goes from -40 to -50.
      EXPECT_EQ(record::Extent(Rec(at))->top, -40 + c.toY - c.pressY) << "the whole tuplet moves";
    }
    End();
    ASSERT_NE(UndoStep(store, nullptr), 0);
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    EXPECT_EQ(StaffBytes(), before);
  }
  DrawOptions().tupletDisplayMode = mode;
}

// The three records stand far apart, at 100, 400 and 600, so each press can reach just one of
// them.
TEST_F(ObjectDrag, EachDragIsOneUndoStep) {
  struct Case {
    const char* name;
    int x, y, toX, toY;
  };
  const Case cases[] = {{"slur handle", 200, 0, 220, 10}, {"clef", 405, 20, 425, 20}, {"hairpin", 600, -10, 560, -10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.reset();
    ScoreStoreDestroy(store);
    ASSERT_NO_FATAL_FAILURE(SetUp());
    Curve(kKindSlur, {100, 0, 130, -30, 170, -30, 200, 0});
    Append(kKindClef, 18, {400, 0, 410, 40});
    Rec(Append(kKindDyna, 22, {600, -20, 700, 0}))[span::kValue] = 1;
    // The history starts once the records are in place, so the one step taken back below holds the
    // drag and not the building of the staff.
    ASSERT_EQ(UndoStartHistory(store), 1);
    const std::vector<uint8_t> before = StaffBytes();
    ASSERT_EQ(Begin(c.x, c.y), 1);
    ASSERT_EQ(DragTo(c.toX, c.toY), 1);
    End();
    EXPECT_FALSE(engine->IsBusy());
    // Without this check a drag that changed nothing would pass the comparison after the undo as
    // well.
    EXPECT_NE(StaffBytes(), before);
    ASSERT_NE(UndoStep(store, nullptr), 0);
    // The cursor is put back on staff 0 after the undo, so that the bytes compared are those of
    // the same staff.
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    EXPECT_EQ(StaffBytes(), before);
  }
}

}  // namespace
