/*
 * Checks which handler a palette mode and tool lead to, and what the engine does around the call:
 * the repaint rectangle, holding back rendering, the journal mode, undo steps and pending drags.
 * Most tests replace the handlers with recorders that edit nothing, note what they saw in the g_pd
 * globals and return g_pdCode. A test therefore sets the code and the palette mode before the call
 * and reads the globals after it. The handler table is global too, so TearDown has to take the
 * recorders out again.
 */
#include "score/engine/palette_dispatch.h"

#include <gtest/gtest.h>

#include <utility>

#include "score/engine/tests/palette_fakes.h"

namespace {

using palette_tool::kDeleteAny;
using palette_tool::kEditShape;
using palette_tool::kInsert;
using palette_tool::kProperties;
using palette_tool::kSelectionMode;

// Also the size of the recorder array. The loops that install, clear or check handlers start at 1
// and leave entry 0 alone.
constexpr size_t kPdRoutes = static_cast<size_t>(PaletteRoute::kCount);

// -1 means that no recorder has run; a recorder can only store its route number, which is never
// negative.
int g_pdReached = -1;
int g_pdCode = 0;
// Mode and rectangle are copied while the handler runs, because the engine may switch the mode for
// the call and put it back before returning.
uint32_t g_pdModeSeen = 0;
RECT g_pdRectSeen{};
std::vector<std::string>* g_pdLog = nullptr;

// A handler is a plain function pointer and carries no data of its own, so the route number is a
// template argument and each route gets its own function.
template <size_t R>
int PdRecord(CScoreEngine&, const PaletteCall& call) {
  g_pdReached = static_cast<int>(R);
  g_pdModeSeen = PaletteState().ModeFlags();
  g_pdRectSeen = call.rect;
  if (g_pdLog) g_pdLog->push_back("handler");
  return g_pdCode;
}

// Expands to one recorder per index, so entry 3 of the array is PdRecord<3> and stores 3 when
// called.
template <size_t... I>
std::array<PaletteHandler, sizeof...(I)> PdRecorders(std::index_sequence<I...>) {
  return {&PdRecord<I>...};
}

class PaletteDispatchTest : public PaletteFixture {
 protected:
  void SetUp() override {
    PaletteFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    StartEngine();
    g_pdReached = -1;
    g_pdCode = 0;
    g_pdLog = nullptr;
  }
  void TearDown() override {
    // ToolsNotAvailableYetChangeNothing looks at the handlers that stand without recorders, so
    // none may be left over from an earlier test.
    for (size_t i = 1; i < kPdRoutes; ++i) SetPaletteHandler(static_cast<PaletteRoute>(i), nullptr);
    g_pdLog = nullptr;
    PaletteFixture::TearDown();
  }
  void InstallRecorders() {
    const auto recorders = PdRecorders(std::make_index_sequence<kPdRoutes>());
    for (size_t i = 1; i < kPdRoutes; ++i) SetPaletteHandler(static_cast<PaletteRoute>(i), recorders[i]);
  }
};

TEST_F(PaletteDispatchTest, EachModeAndToolReachesItsHandler) {
  InstallRecorders();
  struct Case {
    uint32_t mode;
    int tool;
    PaletteRoute route;
  };
  using R = PaletteRoute;
  // The mode is decided before the tool: tool 16528 is the metronome when inserting or editing a
  // shape, but deletes under Delete Any, even with the Properties bit set as well. Selection mode
  // turns 16447 from a clef into a note head. Neighbouring numbers can part ways, as 16503 is a
  // tuplet and 16504 a hairpin. When inserting, tool 0 replaces an object, while 16413 and 12345
  // lead nowhere.
  const Case cases[] = {
      {kDeleteAny, 16447, R::kDeleteObject},   {kDeleteAny | kProperties, 16528, R::kDeleteObject},
      {kProperties, 16400, R::kProperties},     {kProperties, 0, R::kProperties},
      {kInsert | kSelectionMode, 16447, R::kNoteHead}, {kInsert, 16409, R::kNoteHead},
      {kInsert, 16447, R::kClef},               {kInsert, 16553, R::kClef},
      {kInsert, 16456, R::kBarline},            {kInsert, 16461, R::kBarline},
      {kInsert, 16468, R::kEnding},             {kInsert, 16469, R::kEnding},
      {kInsert, 16462, R::kRepeat},             {kInsert, 16560, R::kRepeat},
      {kInsert, 16400, R::kNote},               {kInsert, 16431, R::kNote},
      {kInsert, 16474, R::kTimeSignature},      {kInsert, 16497, R::kTimeSignature},
      {kInsert, 16482, R::kKeySignature},       {kInsert, 16496, R::kKeySignature},
      {kInsert, 16434, R::kArticulation},       {kInsert, 16446, R::kArticulation},
      {kInsert, 16549, R::kArticulation},       {kInsert, 16550, R::kArticulation},
      {kInsert, 16416, R::kAccidental},         {kInsert, 16420, R::kAccidental},
      {kInsert, 16414, R::kTie},                {kInsert, 16415, R::kTie},
      {kInsert, 16518, R::kTempo},              {kInsert, 16525, R::kTempo},
      {kInsert, 16498, R::kTuplet},             {kInsert, 16561, R::kTuplet},
      {kInsert, 16503, R::kTuplet},             {kInsert, 16504, R::kHairpin},
      {kInsert, 16505, R::kHairpin},            {kInsert, 16436, R::kSlur},
      {kInsert, 16440, R::kTrill},              {kInsert, 16529, R::kText},
      {kInsert, 16530, R::kLyric},              {kInsert, 16531, R::kGuitarChord},
      {kInsert, 16534, R::kPedal},              {kInsert, 16535, R::kPedal},
      {kInsert, 16556, R::kArpeggio},           {kInsert, 16557, R::kGlissando},
      {kInsert, 16532, R::kMark},               {kInsert, 16551, R::kMark},
      {kInsert, 16545, R::kMark},               {kInsert, 16562, R::kMark},
      {kInsert, 16506, R::kLineMark},           {kInsert, 16507, R::kLineMark},
      {kInsert, 16546, R::kLineMark},           {kInsert, 16552, R::kLineMark},
      {kInsert, 16508, R::kDynamics},           {kInsert, 16558, R::kDynamics},
      {kInsert, 16528, R::kMetronome},          {kEditShape, 16528, R::kMetronome},
      {kInsert, 0, R::kReplaceObject},          {kInsert, 16413, R::kNone},
      {kInsert, 12345, R::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " tool " << c.tool);
    EXPECT_EQ(RoutePaletteTool(c.mode, c.tool), c.route);
    palette.mode = c.mode;
    // Reset for each case, or a tool that reaches no handler would show the route of the case
    // before.
    g_pdReached = -1;
    g_pdCode = 2;
    RECT rect{500, 320, 500, 320};
    const int result = engine->ApplyPaletteTool(c.tool, &rect, nullptr);
    // A tool without a route gives -1 and calls nothing; otherwise the handler's own code, here 2,
    // comes back unchanged.
    if (c.route == R::kNone) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(g_pdReached, -1);
    } else {
      EXPECT_EQ(g_pdReached, static_cast<int>(c.route));
      EXPECT_EQ(result, 2);
      EXPECT_STRNE(PaletteRouteName(c.route), "");
    }
  }
}

// The handlers still to come stand as one stand-in: it changes nothing and nothing is repainted.
TEST_F(PaletteDispatchTest, ToolsNotAvailableYetChangeNothing) {
  const int note = AppendChord(400, 4, 132, 0x18);
  ASSERT_GT(note, 0);
  const std::vector<uint8_t> before = StaffBytes();
  const int built[] = {static_cast<int>(PaletteRoute::kEnding), static_cast<int>(PaletteRoute::kTie),
                       static_cast<int>(PaletteRoute::kTuplet), static_cast<int>(PaletteRoute::kMark),
                       static_cast<int>(PaletteRoute::kLineMark), static_cast<int>(PaletteRoute::kMetronome),
                       static_cast<int>(PaletteRoute::kProperties)};
  for (size_t i = 1; i < kPdRoutes; ++i) {
    const bool isBuilt = std::find(std::begin(built), std::end(built), static_cast<int>(i)) != std::end(built);
    EXPECT_EQ(GetPaletteHandler(static_cast<PaletteRoute>(i)) == &PaletteToolNotAvailable, !isBuilt)
        << PaletteRouteName(static_cast<PaletteRoute>(i));
  }
  for (const auto& [mode, tool] : std::vector<std::pair<uint32_t, int>>{
           {kInsert, 16447}, {kInsert, 16403}, {kInsert, 16508}, {kInsert, 0}, {kDeleteAny, 16447}}) {
    palette.mode = mode;
    RECT rect{605, 310, 605, 310};
    EXPECT_EQ(engine->ApplyPaletteTool(tool, &rect, nullptr), -1) << tool;
    EXPECT_EQ(engine->EditAtPoint(tool, &rect, nullptr), 0) << tool;
    EXPECT_EQ(rect.left, 605);
    EXPECT_EQ(rect.top, 310);
    EXPECT_EQ(StaffBytes(), before) << tool;
  }
  // The property tool over nothing edits nothing.
  palette.mode = kProperties;
  RECT nothing{605, 310, 605, 310};
  // The result is 0 and not -1 because the properties route has a real handler, which found
  // nothing to edit.
  EXPECT_EQ(engine->ApplyPaletteTool(0, &nothing, nullptr), 0);
  EXPECT_EQ(StaffBytes(), before);
}

TEST_F(PaletteDispatchTest, RepaintRectangleFollowsTheResultCode) {
  InstallRecorders();
  Append(kKindClef, 18, {0, 0, 10, 40});
  // Records are placed relative to the staff, whose corner is at (200, 300) on the page. This one
  // therefore covers {300, 300, 320, 340}, and inflating it by the spacing of 10 gives the {290,
  // 290, 330, 350} of the first case.
  const int mark = Append(kKindPedl, 18, {100, 0, 120, 40});
  struct Case {
    int code;
    int current;
    int returned;
    RECT rect;
  };
  const RECT clicked{700, 320, 700, 320};
  // The staff is {200, 300, 1800, 340}; twice its height of 40 on each side gives {120, 220, 1880,
  // 420}. Code 4 still returns 1 but empties the rectangle, whereas 0 and -1 return 0 and leave
  // the clicked point in it.
  const Case cases[] = {
      {1, mark, 1, {290, 290, 330, 350}},    // the record, inflated by the line spacing
      {1, 0, 1, {120, 220, 1880, 420}},      // offset 0: as the staff
      {2, mark, 1, {120, 220, 1880, 420}},   // staff inflated by twice the staff height
      {3, mark, 1, {120, 220, 1880, 530}},   // system
      {4, mark, 1, {0, 0, 0, 0}},            // empty
      {0, mark, 0, clicked},                 // nothing
      {-1, mark, 0, clicked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    g_pdCode = c.code;
    // For code 1 the record to repaint is the one at the cursor's current offset. The recorder
    // does not move the cursor, so the test sets the offset itself.
    CursorSlot(header, 0)->current = static_cast<int16_t>(c.current);
    RECT rect = clicked;
    EXPECT_EQ(engine->EditAtPoint(16447, &rect, nullptr), c.returned);
    EXPECT_EQ(std::vector<int>({rect.left, rect.top, rect.right, rect.bottom}),
              std::vector<int>({c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}));
  }
}

TEST_F(PaletteDispatchTest, EditRunsWithRenderingHeldBackAndRecordsJournalMode) {
  InstallRecorders();
  // The recorder writes into the bridge's own log, so one comparison proves the order: rendering
  // goes off before the handler and on again after it, and only then is the staff reported.
  g_pdLog = &bridge.log;
  g_pdCode = 2;
  store->recordingMode = 0;
  RECT rect{700, 320, 700, 320};
  ASSERT_EQ(engine->EditAtPoint(16447, &rect, nullptr), 1);
  EXPECT_EQ(bridge.log, (std::vector<std::string>{"rendering off", "handler", "rendering on", "staff 0"}));
  EXPECT_EQ(store->recordingMode, 1);
  EXPECT_EQ(engine->lastEditedStaff, engine->GetStaffAddress(0));

  // Back to 0, so that a change made by the second edit would show.
  store->recordingMode = 0;
  palette.mode = kDeleteAny;
  EXPECT_EQ(engine->EditAtPoint(16447, &rect, nullptr), 1);
  EXPECT_EQ(store->recordingMode, 0) << "Delete Any keeps the journal's mode";
}

TEST_F(PaletteDispatchTest, FinishPendingEditByPendingTool) {
  InstallRecorders();
  g_pdCode = 2;
  RECT out{};
  EXPECT_EQ(engine->FinishPendingEdit(&out, 0, nullptr), 0) << "nothing pending";

  const int mark = Append(kKindPedl, 18, {100, -20, 120, -5});
  const int tie = Append(kKindTieb, 42, {130, 0, 190, 30});
  // The heights of the tie's two ends differ from its extent of 0 to 30, which shows where the
  // handler's rectangle comes from: left and right are the extent's 130 and 190 plus 200, top and
  // bottom are 300 + 12 and 300 + 14.
  Put16(Rec(tie), curve::kP0Y, 12);
  Put16(Rec(tie), curve::kP3Y, 14);
  const int barline = Append(kKindBarl, 24, {400, 0, 402, 40});
  struct Case {
    int tool;
    int record;
    PaletteRoute route;
    uint32_t modeSeen;
    RECT rectSeen;
  };
  // The three mark-like tools run in edit-shape mode with the record's whole rectangle on the
  // page. Barline and tie run in insert mode, the barline with only its upper left corner (600,
  // 300) as a point.
  const Case cases[] = {
      {16532, mark, PaletteRoute::kMark, kEditShape, {300, 280, 320, 295}},  // mark tools count as 16534
      {16546, mark, PaletteRoute::kLineMark, kEditShape, {300, 280, 320, 295}},
      {16528, mark, PaletteRoute::kMetronome, kEditShape, {300, 280, 320, 295}},
      {16456, barline, PaletteRoute::kBarline, kInsert, {600, 300, 600, 300}},
      {16414, tie, PaletteRoute::kTie, kInsert, {330, 312, 390, 314}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    // Selected anew in each round, so that the tie case has a selection to clear.
    Rec(tie)[record::kFlags] |= record::kSelected;
    ASSERT_EQ(engine->BeginUndoStep(kUndoStaff), kUndoStaff);  // before the drag: refused while one runs
    // These three fields stand for a finished drag: the record's offset, the tool that started it
    // and a done mark not yet set. FinishPendingEdit must return them to -1 and 1 for record and
    // mark.
    engine->draggedRecord = c.record;
    engine->pendingTool = c.tool;
    engine->dragDone = 0;
    g_pdReached = -1;
    palette.mode = kInsert;
    EXPECT_EQ(engine->FinishPendingEdit(&out, 0, nullptr), 1);
    EXPECT_EQ(g_pdReached, static_cast<int>(c.route));
    // Masked because only the mode bits matter here, not other flags that may be set.
    EXPECT_EQ(g_pdModeSeen & palette_tool::kModeMask, c.modeSeen);
    EXPECT_EQ(std::vector<int>({g_pdRectSeen.left, g_pdRectSeen.top, g_pdRectSeen.right, g_pdRectSeen.bottom}),
              std::vector<int>({c.rectSeen.left, c.rectSeen.top, c.rectSeen.right, c.rectSeen.bottom}));
    EXPECT_EQ(palette.mode, kInsert) << "the mode comes back";
    EXPECT_EQ(engine->draggedRecord, -1);
    EXPECT_EQ(engine->dragDone, 1);
    EXPECT_EQ(engine->GetUndoLevel(), 0) << "the step is closed";
    if (c.tool == 16414) {
      EXPECT_FALSE(Rec(tie)[record::kFlags] & record::kSelected) << "selection cleared";
    }
  }
  // With the keep-undo flag the step stays open.
  ASSERT_EQ(engine->BeginUndoStep(kUndoStaff), kUndoStaff);
  engine->draggedRecord = mark;
  engine->pendingTool = 16532;
  EXPECT_EQ(engine->FinishPendingEdit(&out, 1, nullptr), 1);
  EXPECT_EQ(engine->GetUndoLevel(), kUndoStaff);
  // The step was kept open on purpose, so the test closes it itself.
  engine->EndUndoStep(0);
}

}  // namespace
