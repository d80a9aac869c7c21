// The score's graphical controller panes in the program: the service and its manager, strokes in
// the velocity and tempo panes written back as one undo step with the partner re-rendered, and how
// the panes follow mode switches, resized staves, deleted staves and Reset Velocity.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

#include "app/controller_commands.h"
#include "app/notation_app.h"
#include "app/services.h"
#include "app/shell_windows.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi_views/controller_view.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"
#include "midi_views/score_controller_service.h"
#include "midi_views/score_graph_manager.h"
#include "midi_views/score_velocity_graph.h"
#include "platform/docview/command_target.h"
#include "platform/docview/doc_template.h"
#include "platform/memory.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/draw_context.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_pair_registry.h"
#include "playback/score_rendering.h"
#include "playback/tempo_buffer.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/testing/fixture_score.h"
#include "score/engine/draw_options.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_journal.h"
#include "settings/settings_records.h"

namespace {

class ProgramPanes : public ::testing::Test {
 protected:
  ProgramPanes() : installed_((InstallServices(), true)), app_(new CNotationApp) {
    ProgramShellWindows().RegisterDocTemplates(*app_);
    savedMode_ = theScoreViewSettings.controllerMode;
    savedHeights_ = theScoreViewSettings.controllerHeights;
    theScoreViewSettings.controllerHeights = 0x66;
  }
  ~ProgramPanes() override {
    app_->Docs().CloseAllDocuments();
    app_.reset();
    theScoreViewSettings.controllerMode = savedMode_;
    theScoreViewSettings.controllerHeights = savedHeights_;
    RemoveServices();
  }

  // One treble staff of two measures: chords, and two voices whose stems share an x. The notes'
  // velocities are set in stream order from `velocities_`.
  void OpenFixture() {
    CaseScore spec;
    spec.measures.push_back({{CaseChord{{130, 134}, {0, 0}, 4}, CaseChord{{131}, {0}, 4}, CaseChord{{132, 136}, {0, 0}, 3}},
                             {CaseChord{{126}, {0}, 3}, CaseChord{{127}, {0}, 3}}});
    spec.measures.push_back({{CaseChord{{129, 133, 136}, {0, 0, 0}, 2}}});
    const QString path = dir_.file("Panes.enf");
    ScoreStore* store = ScoreStoreCreate();
    AttachProgramStore(store);
    ScoreStoreInit(store);
    bool written = false;
    {
      CEMFScore score(store);
      written = BuildCaseScore(score, spec) && score.WriteEnf(path);
    }
    ScoreStoreDestroy(store);
    ASSERT_TRUE(written);
    doc_ = qobject_cast<CEMFDoc*>(app_->OpenDocumentFile(path));
    ASSERT_NE(doc_, nullptr);
    view_ = qobject_cast<CEMFView*>(doc_->Views().front());
    ASSERT_NE(view_, nullptr);
    view_->window()->resize(1400, 1000);
    const std::vector<uint8_t*> notes = Notes();
    ASSERT_EQ(notes.size(), 10u);
    for (size_t i = 0; i < notes.size(); ++i) notes[i][note::kByte13] = notes[i][note::kVelocity] = kVelocities[i];
    RenderScorePlayback(Header(), 0, kMidiCreationText);
    doc_->GetScore()->RefreshControllers(false);
  }
  // A second window on the document.
  CEMFView* SecondView() {
    DocTemplate* t = doc_->GetDocTemplate();
    MdiChildFrame* frame = t->CreateNewFrame(doc_);
    if (!frame) return nullptr;
    t->InitialUpdateFrame(frame, doc_, true);
    auto* view = qobject_cast<CEMFView*>(doc_->Views().back());
    if (view) view->window()->resize(1400, 1000);
    return view;
  }
  ScoreHeader* Header() { return doc_->GetScore()->GetHeader(); }
  uint8_t* Stave() {
    ScoreHeader* h = Header();
    return CursorSeekStaff(h, 3, 0, 0, 0, 0, 0, false) ? CursorStream(h, 3) : nullptr;
  }
  std::vector<uint8_t*> Notes() {
    std::vector<uint8_t*> notes;
    uint8_t* s = Stave();
    if (!s) return notes;
    for (int at = 0; at <= StreamSendOffset(s);) {
      uint8_t* r = StreamRecordAt(s, at);
      if (RecordGetKind(r) == kKindNote) notes.push_back(r);
      if (r[record::kLength] == 0) break;
      at += r[record::kLength];
    }
    return notes;
  }
  // The written velocities, sorted as Rendered() sorts.
  std::vector<int> Velocities() {
    std::vector<int> v;
    for (uint8_t* n : Notes()) v.push_back(n[note::kVelocity]);
    std::sort(v.begin(), v.end());
    return v;
  }
  MidiDocBase* Partner() {
    for (int i = 0; i < ScoreMidiPairCount(); ++i)
      if (ScoreMidiPairAt(i).store == doc_->GetStore()) return ScoreMidiPairAt(i).midiDoc;
    return nullptr;
  }
  // The velocities of the partner's note-ons, sorted.
  std::vector<int> Rendered() {
    std::vector<std::tuple<int, int, int>> notes;
    MidiDocBase* partner = Partner();
    if (!partner) return {};
    CMidiSequence& seq = partner->sequence;
    for (int n = seq.GetFirstTrackIndex(); n != 127; n = seq.GetNextTrackIndex(n)) {
      const CMidiTrack* t = seq.GetTrack(n);
      for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p))
        if (CNoteEvent* e = AsNoteEvent(t->GetEventAt(p)); e && e->IsNoteOn())
          notes.emplace_back(e->OwnTime(), e->GetPitch(), e->GetVelocity());
    }
    std::vector<int> v;
    for (const auto& n : notes) v.push_back(std::get<2>(n));
    std::sort(v.begin(), v.end());
    return v;
  }
  // Paints the whole page through the view as its window does.
  static void Paint(CEMFView* view) {
    const SIZE extent = view->DocumentExtent();
    QImage image(std::max<int>(extent.cx, 1), std::max<int>(extent.cy, 1), QImage::Format_RGB32);
    DrawContext dc(&image);
    view->SetPaintRect(RECT{0, 0, image.width(), image.height()});
    view->OnDraw(dc);
  }
  CGrCtGraphManager& Manager() {
    return dynamic_cast<CGrCtGraphManager&>(doc_->GetScore()->Controllers().GraphManager());
  }
  static uint32_t KeyOf(const CEMFView* view, int staff = 0) {
    return uint32_t(view->Row()) << kPaneRowShift | PackStaffAddress(0, 0, 0, staff);
  }
  static std::vector<int> Values(const CGrCtGraphData& data) {
    std::vector<int> v;
    for (int i = 0; i < data.GetCount(); ++i) v.push_back(data.GetPoint(i).value);
    return v;
  }
  // A stroke across the whole plot at a value (Shift held for a free tempo stroke).
  static void Stroke(CGrCtGraphPane* pane, int value) {
    const RECT plot = pane->PlotRect();
    int px = 0, py = 0;
    ASSERT_TRUE(pane->ValueToPixel(pane->ViewX0(), value, &px, &py));
    pane->MouseDown(plot.left, py, Qt::LeftButton, Qt::NoModifier);
    pane->MouseMove(plot.right, py, Qt::NoModifier);
    pane->MouseUp(plot.right, py, Qt::NoModifier);
  }
  static std::vector<uint8_t> TempoTable(ScoreHeader* h) {
    if (!h->tempoDataHandle || !h->tempoDataLength) return {};
    MemLockGuard lock(h->tempoDataHandle);
    const uint8_t* p = h->tempoData ? h->tempoData : lock.data();
    return std::vector<uint8_t>(p, p + h->tempoDataLength);
  }

  static constexpr uint8_t kVelocities[10] = {40, 60, 90, 20, 110, 70, 100, 30, 50, 80};
  bool installed_;
  std::unique_ptr<CNotationApp> app_;
  ScratchDir dir_;
  CEMFDoc* doc_ = nullptr;
  CEMFView* view_ = nullptr;
  uint8_t savedMode_ = 0, savedHeights_ = 0;
};

TEST_F(ProgramPanes, TheProgramsServiceMakesThePaneManagerAndReadsTheDisplayByte) {
  EXPECT_EQ(&ControllerGraphs(), &ProgramControllerGraphs());
  auto manager = ControllerGraphs().CreateGraphManager(nullptr);
  EXPECT_NE(dynamic_cast<CGrCtGraphManager*>(manager.get()), nullptr);
  EXPECT_NE(dynamic_cast<CGrCtTempoBuffer*>(ControllerGraphs().CreateTempoBuffer(nullptr).get()), nullptr);
  for (uint8_t mode : {0x10, 0x12, 0x23}) {
    theScoreViewSettings.controllerMode = mode;
    EXPECT_EQ(ControllerGraphs().ControllerMode(), mode);
  }
  ControllerGraphs().SetTempoWarningEnabled(false);
  EXPECT_FALSE(ControllerGraphs().TempoWarningEnabled()) << "a stored option";
  ControllerGraphs().SetTempoWarningEnabled(true);
  EXPECT_TRUE(ControllerGraphs().TempoWarningEnabled());
}

// The window's own paint places the panes and shows them over the staves.
TEST_F(ProgramPanes, TheWindowsPaintShowsThePanes) {
  theScoreViewSettings.controllerMode = 0x12;
  ASSERT_NO_FATAL_FAILURE(OpenFixture());
  view_->window()->show();
  view_->Viewport()->grab();
  CGrCtScorePane* pane = Manager().PaneOf(KeyOf(view_));
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(pane->isVisible());
  EXPECT_EQ(pane->parentWidget(), view_->Viewport());
}

// A Line View pane shown over the page repaints its own picture later, outside the view's paint
// (where the painters see no controller): its staff stays centred as the view's paint drew it.
TEST_F(ProgramPanes, LineViewPaneRepaintsItselfAsTheViewPaintedIt) {
  const struct {
    uint8_t mode, heights;
  } cases[] = {{0x13, 0x66}, {0x13, 0x62}, {0x23, 0x46}};
  for (const auto& c : cases) {
    theScoreViewSettings.controllerMode = c.mode;
    theScoreViewSettings.controllerHeights = c.heights;
    ASSERT_NO_FATAL_FAILURE(OpenFixture());
    Paint(view_);
    CGrCtScorePane* pane = Manager().PaneOf(KeyOf(view_));
    ASSERT_NE(pane, nullptr);
    auto picture = [pane] {
      QImage image(pane->size(), QImage::Format_RGB32);
      DrawContext dc(&image);
      pane->Paint(dc, 0, 0, true);
      return image;
    };
    const QImage own = picture();
    ScoreDrawOptions& o = DrawOptions();
    o.controllerMode = c.mode;
    o.paneHeights = c.heights;
    const QImage inPaint = picture();
    o.controllerMode = o.paneHeights = 0;
    EXPECT_TRUE(own == inPaint) << std::hex << int(c.mode) << " " << int(c.heights);
    app_->Docs().CloseAllDocuments();
  }
}

// Switched on over an open score, as the toolbar and Shift+V do, the panes appear at the next paint.
TEST_F(ProgramPanes, PanesSwitchedOnOverAnOpenScoreAppear) {
  theScoreViewSettings.controllerMode = 0;
  ASSERT_NO_FATAL_FAILURE(OpenFixture());
  view_->window()->show();
  view_->Viewport()->grab();
  EXPECT_EQ(Manager().PaneOf(KeyOf(view_)), nullptr);
  RunControllerCommand(32988);  // Velocity
  RunControllerCommand(32982);  // Filled View
  // The commands' repaint alone paints the page again: nothing else asks for it here.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  CGrCtScorePane* pane = Manager().PaneOf(KeyOf(view_));
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(pane->isVisible());
}

// A Filled View stroke: one staff-stream undo step, velocities written and re-rendered, the other
// window's pane following; Undo brings back the bytes and the rendering.
TEST_F(ProgramPanes, VelocityStrokeIsOneUndoStepThatTheOtherViewFollows) {
  theScoreViewSettings.controllerMode = 0x12;
  ASSERT_NO_FATAL_FAILURE(OpenFixture());
  CEMFView* second = SecondView();
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second->Row(), view_->Row());
  Paint(view_);
  Paint(second);
  CGrCtScorePane* pane = Manager().PaneOf(KeyOf(view_));
  CGrCtScorePane* other = Manager().PaneOf(KeyOf(second));
  ASSERT_TRUE(pane && other);
  EXPECT_TRUE(pane->IsLinkedTo(other));
  // The stem groups' means: the two voices at a column's x make one group.
  CGrCtGraphData expected;
  BuildVelocityGraph(Stave(), expected);
  EXPECT_EQ(expected.GetCount(), 4) << "four columns, two of them with both voices";
  EXPECT_EQ(Values(pane->Data()), Values(expected));
  const std::vector<uint8_t> before(Stave(), Stave() + GetU16(Stave(), stream::kRecordsEnd) + stream::kRecords);
  const std::vector<int> renderedBefore = Rendered();
  ASSERT_EQ(renderedBefore, Velocities());
  const int entries = UndoEntryCount(doc_->GetStore());
  // The velocity the stroke's pixel row stands for (a row spans a few values).
  int px = 0, py = 0;
  double x = 0;
  int32_t drawn = 0;
  ASSERT_TRUE(pane->ValueToPixel(pane->ViewX0(), 100, &px, &py));
  ASSERT_TRUE(pane->PixelToValue(pane->PlotRect().left, py, &x, &drawn));
  ASSERT_NO_FATAL_FAILURE(Stroke(pane, 100));
  EXPECT_EQ(UndoEntryCount(doc_->GetStore()), entries + 3) << "one level-512 step: copy, cursor, copy";
  CGrCtGraphData after;
  BuildVelocityGraph(Stave(), after);
  for (int i = 0; i < after.GetCount(); ++i) EXPECT_NEAR(after.GetPoint(i).value, drawn, 1) << i;
  EXPECT_EQ(Rendered(), Velocities()) << "the partner is rendered again";
  EXPECT_NE(Rendered(), renderedBefore);
  EXPECT_EQ(Values(Manager().PaneOf(KeyOf(second))->Data()), Values(Manager().PaneOf(KeyOf(view_))->Data()));
  EXPECT_TRUE(doc_->IsModified());
  DispatchCommand(*doc_, kCmdEditUndo);
  const std::vector<uint8_t> undone(Stave(), Stave() + GetU16(Stave(), stream::kRecordsEnd) + stream::kRecords);
  EXPECT_EQ(undone, before);
  EXPECT_EQ(Rendered(), renderedBefore);
}

// A tempo stroke is one committed edit of the tempo table; Undo brings the table back byte for byte.
TEST_F(ProgramPanes, TempoStrokeIsOneTransaction) {
  theScoreViewSettings.controllerMode = 0x22;
  ASSERT_NO_FATAL_FAILURE(OpenFixture());
  Paint(view_);
  CGrCtScorePane* pane = Manager().PaneOf(KeyOf(view_));
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(pane->IsTempo());
  const std::vector<uint8_t> before = TempoTable(Header());
  const int entries = UndoEntryCount(doc_->GetStore());
  // The value the stroke's pixel row stands for: 90 to within a row of the plot.
  int px = 0, py = 0;
  double x = 0;
  int32_t drawn = 0;
  ASSERT_TRUE(pane->ValueToPixel(pane->ViewX0(), 90, &px, &py));
  ASSERT_TRUE(pane->PixelToValue(px, py, &x, &drawn));
  EXPECT_NEAR(drawn, 90, 5);
  ASSERT_NO_FATAL_FAILURE(Stroke(pane, 90));
  std::vector<TempoEntry> table;
  ASSERT_TRUE(ReadTempoTable(Header(), &table));
  ASSERT_FALSE(table.empty());
  for (const TempoEntry& e : table) EXPECT_EQ(e.nValue, drawn);
  EXPECT_EQ(UndoEntryCount(doc_->GetStore()), entries + 1) << "one commit";
  CGrCtScorePane* shown = Manager().PaneOf(KeyOf(view_));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Data().ValueAt(shown->Data().xMax / 2, 0), drawn) << "the pane shows the written curve";
  DispatchCommand(*doc_, kCmdEditUndo);
  EXPECT_EQ(TempoTable(Header()), before);
}

// A tempo curve drawn in the controller view under the partner's piano roll reaches the score's
// tempo pane.
TEST_F(ProgramPanes, PartnersTempoStrokeRefreshesTheScoresPane) {
  theScoreViewSettings.controllerMode = 0x22;
  ASSERT_NO_FATAL_FAILURE(OpenFixture());
  Paint(view_);
  ASSERT_NE(Manager().PaneOf(KeyOf(view_)), nullptr);
  auto* partner = dynamic_cast<CMidDoc*>(Partner());
  ASSERT_NE(partner, nullptr);
  SetCurrentMidDoc(partner);
  CGrCtGraphCombo::SaveIndex(1);  // TEMPO
  auto roll = std::make_unique<CMidView>(CMidView::kPianoRoll);
  auto below = std::make_unique<CGrCtView>();
  partner->AddView(roll.get());
  partner->AddView(below.get());
  roll->SetNextLinkedView(below.get());
  below->SetPianoRollOf(roll.get());
  roll->resize(816, 416);
  below->resize(816, 216);
  roll->ShowTrack(partner->sequence.GetFirstTrackIndex(), 1, 8 * 384);
  roll->OnInitialUpdate();
  below->OnInitialUpdate();
  below->FollowMapping();
  CGrCtControllerPane* pane = below->Pane();
  ASSERT_NE(pane, nullptr);
  const RECT plot = pane->PlotRect();
  double x = 0;
  int32_t drawn = 0;
  ASSERT_TRUE(pane->PixelToValue(plot.left + 5, plot.top + 20, &x, &drawn));
  pane->MouseDown(plot.left + 5, plot.top + 20, Qt::LeftButton, {});
  pane->MouseMove(plot.right - 1, plot.top + 20, {});
  pane->MouseUp(plot.right - 1, plot.top + 20, {});
  Paint(view_);
  CGrCtScorePane* shown = Manager().PaneOf(KeyOf(view_));
  ASSERT_NE(shown, nullptr);
  EXPECT_NEAR(shown->Data().ValueAt(shown->Data().xMax * 0.75, 0), drawn, 1);
  partner->RemoveView(below.get());
  partner->RemoveView(roll.get());
}

// Edits not yet written go into the staff when the kind or the display changes, and when the
// staff's pane is replaced for a new size (the active pane staying active).
TEST_F(ProgramPanes, PendingEditsAreWrittenOnSwitchesAndResizes) {
  struct Case {
    uint8_t nextMode, nextHeights;
    bool replaced;
  } cases[] = {{0x22, 0x66, false}, {0x13, 0x66, false}, {0x12, 0x63, true}};
  for (const Case& c : cases) {
    theScoreViewSettings.controllerMode = 0x12;
    theScoreViewSettings.controllerHeights = 0x66;
    ASSERT_NO_FATAL_FAILURE(OpenFixture());
    Paint(view_);
    QPointer<CGrCtScorePane> pane = Manager().PaneOf(KeyOf(view_));
    ASSERT_TRUE(pane);
    pane->SetActive(false);
    pane->Data().SetRangeLinear(pane->Data().xMin, pane->Data().xMax, 64, 64);
    ASSERT_TRUE(pane->IsModified());
    theScoreViewSettings.controllerMode = c.nextMode;
    theScoreViewSettings.controllerHeights = c.nextHeights;
    Paint(view_);
    CGrCtGraphData written;
    BuildVelocityGraph(Stave(), written);
    for (int i = 0; i < written.GetCount(); ++i) EXPECT_EQ(written.GetPoint(i).value, 64) << int(c.nextMode);
    if (c.replaced) {
      CGrCtScorePane* now = Manager().PaneOf(KeyOf(view_));
      ASSERT_NE(now, nullptr);
      EXPECT_NE(now, pane.data());
      EXPECT_EQ(CGrCtGraphPane::ActivePane(), now) << "the replacing pane is the active one";
    }
    app_->Docs().CloseAllDocuments();
  }
}

// Background pictures are cached per key until the staff's panes are refreshed.
TEST_F(ProgramPanes, BackgroundReusesItsPictureUntilTheStaffIsRefreshed) {
  theScoreViewSettings.controllerMode = 0x11;
  ASSERT_NO_FATAL_FAILURE(OpenFixture());
  const uint32_t key = KeyOf(view_);
  Paint(view_);
  ASSERT_TRUE(Manager().HasBitmap(key));
  const qint64 first = Manager().Bitmap(key)->cacheKey();
  Paint(view_);
  EXPECT_EQ(Manager().Bitmap(key)->cacheKey(), first);
  Manager().RefreshStaffPanes(PackStaffAddress(0, 0, 0, 0));
  EXPECT_FALSE(Manager().HasBitmap(key));
  Paint(view_);
  ASSERT_TRUE(Manager().HasBitmap(key));
  EXPECT_NE(Manager().Bitmap(key)->cacheKey(), first);
}

// A pane whose staff went is neither written back nor refreshed; Reset Velocity shows at once.
TEST_F(ProgramPanes, DeletedStaffIsSkippedAndResetVelocityRefreshes) {
  theScoreViewSettings.controllerMode = 0x12;
  ASSERT_NO_FATAL_FAILURE(OpenFixture());
  Paint(view_);
  CGrCtScorePane* pane = Manager().PaneOf(KeyOf(view_));
  ASSERT_NE(pane, nullptr);
  const std::vector<int> shown = Values(pane->Data());
  DispatchCommand(*doc_, 32991);  // Reset Velocity
  Paint(view_);
  pane = Manager().PaneOf(KeyOf(view_));
  ASSERT_NE(pane, nullptr);
  CGrCtGraphData reset;
  BuildVelocityGraph(Stave(), reset);
  EXPECT_NE(Values(pane->Data()), shown);
  for (int i = 0; i < reset.GetCount(); ++i) EXPECT_EQ(pane->Data().GetPoint(i).value, reset.GetPoint(i).value);

  // The lower staff goes with an edit pending in its pane: the refresh writes nothing.
  CGrCtScorePane* lower = Manager().PaneOf(KeyOf(view_, 1));
  ASSERT_NE(lower, nullptr);
  lower->Data().SetPoint(10, 3, 0);
  ASSERT_TRUE(lower->IsModified());
  ScoreHeader* h = Header();
  ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 1, 0, false));
  ASSERT_NE(ScoreDeleteStaff(doc_->GetStore(), h), 0);
  EXPECT_EQ(doc_->GetScore()->RefreshControllers(false), 0) << "nothing written for a staff that went";
  EXPECT_EQ(Manager().PaneCount(), 0);
}

}  // namespace
