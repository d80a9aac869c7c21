/*
 * Runs the editing tools on a small score, paints it into an image and counts dark pixels where
 * each result should appear; a second test drives the step-drawing prompt during painting. Records
 * go to the staff where the cursor's row 0 stands, so a test seeks to a system before appending to
 * it and seeks back afterwards. Records are addressed by byte offset, so each insertion moves the
 * offsets behind it and the tests add those lengths by hand.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/testing/dialog_answers.h"
#include "platform/ui/draw_context.h"
#include "score/engine/beam_selection.h"
#include "score/engine/engine_entry_points.h"
#include "score/engine/note_address.h"
#include "score/engine/step_drawing_dialog.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/record_fields.h"

namespace {

class EditRender : public EngineFixture {
 protected:
  // Appends a column, an upward stem and a note, 24 + 36 + 18 = 78 bytes, and returns the note's
  // offset; the stem is thus at the result minus 36. Step 128 lies on the bottom line at y 40 and
  // each step is 5 higher, so step 130 is at y 30 and its stem runs from -5 to 30.
  int Note(int x, int step, int code = 4) {
    const int column = Append(kKindVrte, 24, {x, -10, x + 12, 26});
    Rec(column)[column::kStemCount] = 1;
    const int top = 40 - (step - 128) * 5 - 35;
    const int s = Append(kKindStem, 36, {x + 10, top, x + 12, top + 35});
    Rec(s)[stem::kDuration] = static_cast<uint8_t>(code);
    Rec(s)[stem::kFlags] = 0x19;
    const int n = Append(kKindNote, 18);
    Rec(n)[note::kStep] = static_cast<uint8_t>(step);
    return n;
  }
  // Painting moves row 0 through both systems. It is put back on system 0 at the end, since the
  // offsets the tests hold are read through that row.
  void Paint(CScoreEngine& engine, QImage* image) {
    DrawContext dc(image);
    for (int system = 0; system < 2; ++system) {
      ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, 0, 0, false));
      CStaffContext ctx;
      ASSERT_TRUE(ctx.Setup(header, 0, nullptr));
      DrawServices().PaintRow(engine, 0, &dc, ctx);
    }
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  }
  static int Ink(const QImage& image, int left, int top, int right, int bottom) {
    int ink = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) ink += qGray(image.pixel(x, y)) < 128;
    return ink;
  }
};

TEST_F(EditRender, TiesSlursBeamsAndATupletArePainted) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(2, 1));
  CScoreEngine engine(store, header);
  const int a = Note(100, 130);
  Append(kKindBarl, 32, {200, 0, 204, 40});
  Note(300, 130);
  const int slur = Append(kKindSlur, 42, {100, -40, 300, -20});
  const int e1 = Note(400, 133, 5);
  Note(460, 132, 5);
  Note(520, 131, 5);
  const int slurEnd = Append(kKindSlurEnd, 42, {100, -40, 300, -20});
  Note(700, 130, 5);
  Note(760, 132, 5);
  Note(820, 130, 5);
  const int last = Note(1500, 134);
  // The second system needs a note of the same step, 134, for the tie across the break to end on,
  // and a clef that its second piece has to start after.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 0, 0, false));
  Append(kKindClef, 18, {10, -10, 40, 50});
  Note(150, 134);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));

  int out[3];
  ASSERT_EQ(engine.TieNotes(CNoteAddress(&engine, 0, a), nullptr, 1, out, true), 1);  // across the barline
  // The first tie put a 42-byte start and a 42-byte end record ahead of this note, so its old
  // offset is 84 too small.
  const CNoteAddress lastNote(&engine, 0, last + 84);
  ASSERT_EQ(engine.TieNotes(lastNote, nullptr, 1, out, true), 1);  // across the system break
  const int shift = 84;  // two tie records before the slur
  ASSERT_EQ(engine.ShapeSlur(slur + shift, slurEnd + shift, nullptr, -1, nullptr), slur + shift);
  // The three eighths beamed by the beam editor, which joins them with the stem operations.
  const int s1 = e1 + shift - 36, s2 = s1 + 24 + 36 + 18, s3 = s2 + 24 + 36 + 18;
  StaffBeamEditor editor(header, 0);
  // Each call returns the bytes it added, and the following stems move by that much: s2 is used
  // with 24 added, s3 with 24 + 12 = 36. Changing the order of these calls would make the offsets
  // wrong.
  ASSERT_EQ(editor.ExtendBeam(s1, 0x0F, 8), 24);
  ASSERT_EQ(editor.ExtendBeam(s2 + 24, 0xFF, 8), 12);
  ASSERT_EQ(editor.ExtendBeam(s3 + 36, 0xF0, 8), 12);
  ASSERT_EQ(engine.LayoutBeam(s1, 1, 0), s1);
  const POINT o = engine.GetStaffOrigin(0);
  // Dragged upward: the bracket goes below the notes.
  ASSERT_EQ(engine.ApplyTupletTool(16499, RECT{o.x + 690, o.y + 60, o.x + 840, o.y - 40}, CScoreEngine::kModeInsert),
            2);

  QImage image(2000, 1200, QImage::Format_RGB32);
  image.fill(Qt::white);
  ASSERT_NO_FATAL_FAILURE(Paint(engine, &image));
  // The picture is saved only when the variable names a path, for looking at by eye; the checks
  // below do not depend on it.
  if (const char* path = std::getenv("ORVANTA_ENGINE_PNG")) image.save(path);
  const int y = o.y;
  // Step 130 puts the heads at y 30, hence a window from 30 to 45. The ties of step 134 at y 10
  // are looked for between -5 and 20, the second one 400 lower, where the next system lies.
  EXPECT_GT(Ink(image, o.x + 130, y + 30, o.x + 195, y + 45), 10);          // the tie under the barline
  EXPECT_GT(Ink(image, o.x + 1540, y - 5, o.x + 1600, y + 20), 10);         // the first piece to the staff's end
  EXPECT_GT(Ink(image, o.x + 70, y + 400 - 5, o.x + 140, y + 400 + 20), 10);  // the second piece after the clef
  EXPECT_GT(Ink(image, o.x + 120, y - 60, o.x + 290, y - 20), 10);         // the slur above
  EXPECT_GT(Ink(image, o.x + 720, y + 40, o.x + 800, y + 90), 10);          // the triplet bracket below
}

}  // namespace

namespace {

// The step-drawing prompt answered while it lives: each caption kept, Cancel after `stopAfter`.
class StepPrompt {
 public:
  std::vector<std::string> seen;
  // The caption is stored before the comparison, so the count is at least 1 and a value of 0 never
  // cancels.
  size_t stopAfter = 0;
  // Static because the mode bits source is a plain function without captures and must return a
  // reference to something that outlives the call.
  static uint32_t modeBits;

 private:
  DialogAnswerer<CStepDrawingDlg> answerer_{[this](CStepDrawingDlg& d) {
    seen.push_back(d.windowTitle().toStdString());
    return seen.size() != stopAfter;
  }};
};
uint32_t StepPrompt::modeBits = 0;

TEST_F(EditRender, StepDrawingStopsAfterEachObjectUntilCancelled) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(2, 1));
  CScoreEngine engine(store, header);
  // Two barlines, so that a stop after the first is still possible and its absence shows that
  // Cancel worked.
  const int bar = Append(kKindBarl, 32, {200, 0, 204, 40});
  Append(kKindBarl, 32, {400, 0, 404, 40});
  StepPrompt prompt;
  AppModeBitsSource* previousBits = SetAppModeBitsSource([]() -> uint32_t& { return StepPrompt::modeBits; });
  QImage image(2000, 800, QImage::Format_RGB32);
  StepPrompt::modeBits = 0;
  ASSERT_NO_FATAL_FAILURE(Paint(engine, &image));
  EXPECT_TRUE(prompt.seen.empty()) << "the mode is off";
  StepPrompt::modeBits = kAppStepDrawing;
  prompt.stopAfter = 1;
  ASSERT_NO_FATAL_FAILURE(Paint(engine, &image));
  ASSERT_EQ(prompt.seen.size(), 1u) << "Cancel ends the stops";
  EXPECT_EQ(prompt.seen[0], CStepDrawingDlg::Caption(bar, "barl").toStdString());
  SetAppModeBitsSource(previousBits);
}

}  // namespace
