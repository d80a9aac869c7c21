// The controller view under the piano roll, on controller_song.mid (make_controller_song.py): the
// combo's entries and saved choice, when a curve is built and from which track, how a choice's kind
// sets the pane up, a stroke written into the song as one undo step and taken over by a second
// view, and the pane's ticks following the piano roll.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <memory>

#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "midi_views/controller_view.h"
#include "midi_views/mid_doc.h"
#include "midi_views/midi_frames.h"
#include "midi_views/midi_view_services.h"
#include "platform/docview/doc_template.h"
#include "platform/ui/draw_context.h"
#include "settings/settings_profile.h"

namespace {

const QString kSong = QStringLiteral(ORVANTA_SOURCE_DIR "/midi_views/tests/data/controller_song.mid");

// Entries of the combo: VELOCITY, TEMPO, then controller n at index n + 1.
constexpr int kVelocityEntry = 0, kTempoEntry = 1, kVolumeEntry = 8, kPanEntry = 11;

using Points = std::vector<std::pair<int32_t, int>>;

Points UserPoints(const CGrCtControllerPane& pane) {
  Points out;
  int index = -1, value = 0;
  int32_t time = 0;
  while (pane.GetNextUserPoint(index, time, value)) out.emplace_back(time, value);
  return out;
}

// The control changes of a controller on a channel (0-based) of a track, as (time, value).
Points ControllerEvents(CMidDoc& doc, int track, int channel, int controller) {
  Points out;
  const CMidiTrack* t = doc.sequence.GetTrack(track);
  for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p))
    if (CMidiEvent* e = t->GetEventAt(p); AsControlChange(e) && e->IsController(controller) && e->GetChannel() == channel)
      out.emplace_back(e->GetTime(), e->GetColumnValue(5));
  return out;
}

class ControllerViewTest : public ::testing::Test {
 protected:
  ControllerViewTest() {
    song_ = std::make_unique<DocTemplate>(20753, [] { return new CMidDoc; }, [] { return new CMidiChildWnd; },
                                          [] { return NewMidiView(MidiDocView::kOverview); });
    CMidDoc::TemplateOf() = [this](unsigned bit) -> DocTemplate* { return bit == 2 ? song_.get() : nullptr; };
    CGrCtGraphCombo::SaveIndex(kVelocityEntry);
  }
  ~ControllerViewTest() override {
    for (auto& [doc, view] : views_) doc->RemoveView(view.get());
    views_.clear();
    song_->CloseAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CMidDoc::TemplateOf() = nullptr;
    SetCurrentMidDoc(nullptr);
  }
  CMidDoc* OpenSong() {
    auto* doc = dynamic_cast<CMidDoc*>(song_->OpenDocumentFile(kSong, false));
    if (doc) SetCurrentMidDoc(doc);
    return doc;
  }
  template <typename T>
  T* Keep(CMidDoc& doc, std::unique_ptr<T> view) {
    T* raw = view.get();
    doc.AddView(raw);
    views_.emplace_back(&doc, std::move(view));
    return raw;
  }
  // A piano roll of track 1 on a channel (0: all) with the controller view linked below it, as the
  // piano-roll frame makes them.
  std::pair<CMidView*, CGrCtView*> Open(CMidDoc& doc, int channel) {
    CMidView* roll = Keep(doc, std::make_unique<CMidView>(MidiDocView::kPianoRoll));
    CGrCtView* below = Keep(doc, std::make_unique<CGrCtView>());
    roll->SetNextLinkedView(below);
    below->SetPianoRollOf(roll);
    roll->resize(816, 416);
    below->resize(816, 216);
    roll->ShowTrack(1, channel, 20 * 384);
    roll->OnInitialUpdate();
    below->OnInitialUpdate();
    return {roll, below};
  }
  std::unique_ptr<DocTemplate> song_;
  std::vector<std::pair<CMidDoc*, std::unique_ptr<View>>> views_;
};

TEST_F(ControllerViewTest, TheComboListsEveryCurveAndKeepsTheChoiceForTheNextView) {
  CMidDoc* doc = OpenSong();
  ASSERT_NE(doc, nullptr);
  CGrCtView* view = Open(*doc, 1).second;
  CGrCtGraphCombo* combo = view->GraphCombo();
  ASSERT_EQ(combo->count(), 129);
  const struct {
    int index, data;
    const char* text;
  } entries[] = {{0, 255, "VELOCITY"},   {1, 254, "TEMPO"},      {2, 1, "  1 - Modulation"},
                 {8, 7, "  7 - Volume"}, {11, 10, " 10 - Pan"},   {128, 127, "127 - Poly Mode On"}};
  for (const auto& e : entries) {
    SCOPED_TRACE(e.text);
    EXPECT_EQ(combo->itemData(e.index).toInt(), e.data);
    EXPECT_EQ(combo->itemText(e.index), QString::fromLatin1(e.text));
  }
  combo->setCurrentIndex(kPanEntry);
  CGrCtView* next = Keep(*doc, std::make_unique<CGrCtView>());
  EXPECT_EQ(next->GraphCombo()->currentIndex(), kPanEntry);
  EXPECT_EQ(next->SetUpChoice(), 10);
  // A damaged saved index reads as the first entry.
  WriteSettingInt(CGrCtGraphCombo::kIndexSetting, 200);
  EXPECT_EQ(CGrCtGraphCombo::SavedIndex(), 0);
  WriteSettingInt(CGrCtGraphCombo::kIndexSetting, -3);
  EXPECT_EQ(CGrCtGraphCombo::SavedIndex(), 0);
}

TEST_F(ControllerViewTest, NoCurveIsBuiltWhileAllChannelsAreShown) {
  CMidDoc* doc = OpenSong();
  ASSERT_NE(doc, nullptr);
  CGrCtGraphCombo::SaveIndex(kVolumeEntry);
  auto [roll, view] = Open(*doc, 0);
  EXPECT_EQ(view->Choice(), 0);
  EXPECT_TRUE(UserPoints(*view->Pane()).empty());
  roll->SetDisplayChannel(1);
  EXPECT_EQ(view->Choice(), 7);
  EXPECT_EQ(UserPoints(*view->Pane()), (Points{{0, 100}, {384, 80}, {768, 60}}));
  roll->SetDisplayChannel(2);
  EXPECT_EQ(UserPoints(*view->Pane()), (Points{{0, 90}}));
}

TEST_F(ControllerViewTest, AChoiceOfAnotherKindSetsThePaneUpAgain) {
  CMidDoc* doc = OpenSong();
  ASSERT_NE(doc, nullptr);
  CGrCtView* view = Open(*doc, 1).second;
  CGrCtControllerPane* pane = view->Pane();
  // Velocity: one point a chord start (100 and 60 at 0 make 80), whatever the channel.
  EXPECT_TRUE(pane->ShowsBars());
  EXPECT_FALSE(pane->Freehand());
  EXPECT_EQ(view->DefaultValue(), 85);
  EXPECT_EQ(UserPoints(*pane), (Points{{0, 80}, {48, 50}, {96, 40}, {192, 120}}));

  view->GraphCombo()->setCurrentIndex(kVolumeEntry);
  EXPECT_FALSE(pane->ShowsBars());
  EXPECT_TRUE(pane->Freehand());
  EXPECT_FALSE(pane->ShiftInverts());
  pane->Zoom(1, 2, 0, 64);
  const double y0 = pane->ViewY0(), y1 = pane->ViewY1();
  ASSERT_LT(y1 - y0, 127);
  view->GraphCombo()->setCurrentIndex(kPanEntry);
  EXPECT_EQ(view->SetUpChoice(), 10);
  EXPECT_EQ(pane->ViewY0(), y0) << "7 to 10 keeps the set-up";
  EXPECT_EQ(pane->ViewY1(), y1);
  EXPECT_EQ(UserPoints(*pane), (Points{{0, 64}, {384, 30}}));

  view->GraphCombo()->setCurrentIndex(kTempoEntry);
  EXPECT_EQ(view->DefaultValue(), 120);
  EXPECT_EQ(pane->ViewY0(), 30);
  EXPECT_EQ(pane->ViewY1(), 200);
  EXPECT_TRUE(pane->ShiftInverts()) << "horizontal strokes unless Shift";
  // The first track's tempos, though track 1 is shown.
  EXPECT_EQ(view->GetControllerTrack(kGraphTempo), doc->sequence.GetTrack(0));
  EXPECT_EQ(UserPoints(*pane), (Points{{0, 120}, {768, 150}, {1152, 100}}));
  EXPECT_EQ(pane->ClipboardFormat(), RegisterGcmiFormat());
}

TEST_F(ControllerViewTest, AStrokeRewritesTheChannelsEventsAsOneUndoStep) {
  CMidDoc* doc = OpenSong();
  ASSERT_NE(doc, nullptr);
  CGrCtGraphCombo::SaveIndex(kVolumeEntry);
  CGrCtView* first = Open(*doc, 1).second;
  CGrCtView* second = Open(*doc, 1).second;
  CGrCtControllerPane* pane = first->Pane();
  first->FollowMapping();
  const RECT plot = pane->PlotRect();
  ASSERT_GT(plot.right - plot.left, 200);
  const Points before = ControllerEvents(*doc, 1, 0, 7);
  // A stroke rising to the right from the plot's left over 40 pixels: a point at each new value.
  pane->MouseMove(plot.left + 10, plot.bottom - 20, {});
  pane->MouseDown(plot.left + 10, plot.bottom - 20, Qt::LeftButton, {});
  pane->MouseMove(plot.left + 50, plot.bottom - 60, {});
  pane->MouseUp(plot.left + 50, plot.bottom - 60, {});
  EXPECT_FALSE(pane->IsModified());
  const Points drawn = UserPoints(*pane);
  EXPECT_NE(drawn, before);
  EXPECT_EQ(ControllerEvents(*doc, 1, 0, 7), drawn);
  EXPECT_EQ(ControllerEvents(*doc, 1, 1, 7), (Points{{0, 90}})) << "the other channel stays";
  EXPECT_EQ(ControllerEvents(*doc, 1, 0, 10), (Points{{0, 64}, {384, 30}}));
  EXPECT_EQ(UserPoints(*second->Pane()), drawn) << "the second view takes the points by hint 29";
  EXPECT_TRUE(doc->IsModified());

  doc->OnEditUndo();
  EXPECT_EQ(ControllerEvents(*doc, 1, 0, 7), before);
  EXPECT_EQ(UserPoints(*first->Pane()), before) << "the view rebuilds from the restored song";
}

TEST_F(ControllerViewTest, ATempoStrokeIsOneUndoStep) {
  CMidDoc* doc = OpenSong();
  ASSERT_NE(doc, nullptr);
  CGrCtGraphCombo::SaveIndex(kTempoEntry);
  CGrCtView* view = Open(*doc, 1).second;
  CGrCtControllerPane* pane = view->Pane();
  view->FollowMapping();
  const RECT plot = pane->PlotRect();
  const Points before = UserPoints(*pane);
  // Horizontal (no Shift) over the whole song after its start.
  pane->MouseDown(plot.left + 5, plot.top + 10, Qt::LeftButton, {});
  pane->MouseMove(plot.right - 20, plot.top + 40, {});
  pane->MouseUp(plot.right, plot.top + 40, {});
  const Points drawn = UserPoints(*pane);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn.front(), before.front());
  view->Rebuild();
  EXPECT_EQ(UserPoints(*pane), drawn) << "the tempo track holds what was drawn";
  doc->OnEditUndo();
  view->Rebuild();
  EXPECT_EQ(UserPoints(*pane), before);
}

TEST_F(ControllerViewTest, ThePaneFollowsThePianoRollsTicks) {
  CMidDoc* doc = OpenSong();
  ASSERT_NE(doc, nullptr);
  auto [roll, view] = Open(*doc, 1);
  auto expectFollowing = [&, roll = roll, view = view](const char* step) {
    SCOPED_TRACE(step);
    roll->SetupMapping(nullptr);
    const RECT plot = view->Pane()->PlotRect();
    EXPECT_EQ(plot.left, roll->Mapping().KeybWidth);
    EXPECT_EQ(view->Pane()->ViewX0(), roll->MidDC().DPtoLPX(plot.left));
    EXPECT_EQ(view->Pane()->ViewX1(), roll->MidDC().DPtoLPX(view->Pane()->x() + plot.right));
  };
  expectFollowing("opened");
  roll->ScrollToTime(768);
  ASSERT_EQ(roll->MidDC().DPtoLPX(roll->Mapping().KeybWidth), 768);
  expectFollowing("scrolled");
  roll->SetZoom(roll->Mapping().WindXExt / 2, roll->Mapping().WindYExt, 800, 0);
  expectFollowing("zoomed in");
  roll->SetKeybWidth(140);
  expectFollowing("a wider keyboard strip");
}

// Behind the curve the pane shows the track's notes with its key range fitted into the plot (at the
// piano roll's own heights they stood where the piano roll has them, cut off by the pane).
TEST_F(ControllerViewTest, ThePanesBackgroundFitsTheTracksKeysIntoThePlot) {
  CMidDoc* doc = OpenSong();
  ASSERT_NE(doc, nullptr);
  auto [roll, view] = Open(*doc, 1);
  CGrCtControllerPane* pane = view->Pane();
  ASSERT_NE(pane, nullptr);
  const RECT plot = pane->PlotRect();
  QImage image(pane->width(), pane->height(), QImage::Format_RGB32);
  const QRgb background = qRgb(250, 250, 250);
  image.fill(background);
  {
    DrawContext dc(&image);
    view->DrawPaneBackground(dc, plot);
  }
  // Rows of the plot that hold a note box: a run of at least three pixels of one colour other than
  // the background (grid lines are one pixel wide).
  int first = -1, last = -1;
  for (int y = plot.top; y < plot.bottom; ++y)
    for (int x = plot.left, run = 0; x + 1 < plot.right; ++x) {
      const QRgb c = image.pixel(x, y);
      run = c != background && c == image.pixel(x + 1, y) ? run + 1 : 0;
      if (run >= 2) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  // The track's highest note stands near the plot's top, its lowest near its bottom.
  const int height = plot.bottom - plot.top;
  ASSERT_GE(first, 0) << "no note drawn";
  EXPECT_LT(first - plot.top, height / 4);
  EXPECT_LT(plot.bottom - last, height / 4);
}

}  // namespace
