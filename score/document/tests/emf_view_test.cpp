// The score window: cursor rows of its views, zoom, the scrolling arithmetic, the splitter, the
// update hints and the page paint compared with the page painter's own picture.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include <QApplication>
#include <QWheelEvent>
#include <QFileInfo>
#include <QPainter>
#include <QLabel>
#include <QPrinter>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/docview/doc_template.h"
#include "platform/ui/testing/dialog_answers.h"
#include "platform/ui/recording_draw_context.h"
#include "platform/window_message.h"
#include "score/document/emf_frame.h"
#include "score/document/emf_splitter.h"
#include "score/document/emf_view.h"
#include "score/document/palette_manager.h"
#include "score/document/score_view_links.h"
#include "score/document/testing/image_compare.h"
#include "score/document/view_scroll.h"
#include "score/engine/engine_entry_points.h"
#include "score/engine/music_font.h"
#include "score/engine/step_drawing_dialog.h"
#include "score/engine/page_image.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"
#include "score_doc_fixture.h"

namespace {

using view_scroll::ScrollAxis;

// ---- The arithmetic of one axis ----

TEST(ViewScrollAxis, SizesGrowTheMultiplierForLongSurfaces) {
  // The expected steps are surface / multiplier + client - client / multiplier. For 100,000 pixels
  // in 1,000 at multiplier 4 that is 25,000 + 1,000 - 250 = 25,750. Less the window's 1,000 the
  // limit is 24,750, and 24,750 * 4 = 99,000 is just the last origin that still fills the window.
  struct Case {
    int surface, client, oldMultiplier;
    int multiplier, steps, lastRemainder, limit;
  };
  // The multiplier follows from (surface + 2 * client) / 32767 + 1, the form the scroll code test
  // below uses: 102,000 / 32767 gives 3, plus 1 is 4. In the last case the same sum gives 1, yet
  // an axis that stood at 4 is expected to reach 2, so Resize depends on the multiplier it finds.
  const Case cases[] = {
      {100000, 1000, 1, 4, 25750, 0, 24750},  // a surface four times too long for a scroll bar
      {100001, 1000, 1, 4, 25750, 1, 24750},
      {30000, 1000, 1, 1, 30000, 0, 29000},   // fits: one pixel a step
      {500, 1000, 1, 1, 500, 0, 0},           // shorter than the window
      {30000, 1000, 4, 2, 15500, 0, 14500},   // a shrunk surface comes down only part of the way
  };
  for (const Case& c : cases) {
    ScrollAxis axis;
    // The old multiplier is an input of Resize, so it must be set before the call.
    axis.multiplier = c.oldMultiplier;
    view_scroll::Resize(axis, c.surface, c.client);
    EXPECT_EQ(axis.multiplier, c.multiplier) << c.surface;
    EXPECT_EQ(axis.steps, c.steps) << c.surface;
    EXPECT_EQ(axis.lastRemainder, c.lastRemainder) << c.surface;
    EXPECT_EQ(axis.limit, c.limit) << c.surface;
    // Extent must give back the surface exactly, including pixels that don't divide by the
    // multiplier. For 100,001 the quotient is 25,000 and lastRemainder holds the odd pixel.
    EXPECT_EQ(axis.Extent(c.client), c.surface) << c.surface;
  }
}

TEST(ViewScrollAxis, MovesKeepRemaindersAndStopAtTheEnds) {
  // An untracked delta counts pixels, a tracked one counts whole steps. At multiplier 4 a delta of
  // 100 is 25 steps when untracked, while a tracked 24,750 runs the full length.
  struct Step {
    int delta;
    bool tracked;
    int position, remainder;
    bool changed;
  };
  // 100,001 pixels in 1,000: multiplier 4, limit 24,750, last-step remainder 1.
  const Step steps[] = {
      {100, false, 25, 0, true},             // a line of 100 pixels: 25 whole steps
      {3, false, 25, 3, true},               // three pixels stay as remainder
      {-2, false, 25, 1, true},
      {-2, false, 24, 3, true},              // across a step boundary
      {-1000, false, 0, 0, true},            // before the start: the start
      {-1, false, 0, 0, false},
      {24750, true, 24750, 1, true},         // the thumb at the end leaves the last-step remainder
      {1, true, 24750, 1, false},            // a tracked move that changes nothing
      {-10, true, 24740, 0, true},           // tracked moves clear the remainder
      {40, false, 24750, 0, true},
      {5, false, 24750, 1, true},            // past the end: the end with its remainder
  };
  // One axis runs through the whole table, so each row starts where the row before it ended.
  // Reordering or inserting a row changes the expected values of those after it.
  ScrollAxis axis;
  view_scroll::Resize(axis, 100001, 1000);
  for (const Step& s : steps) {
    // Origin is the surface pixel at the window's start, position * multiplier + remainder.
    // Position 24 with remainder 3 is pixel 99.
    const int before = axis.Origin();
    const view_scroll::ScrollMove move = view_scroll::Move(axis, s.delta, s.tracked);
    EXPECT_EQ(axis.position, s.position) << s.delta;
    EXPECT_EQ(axis.remainder, s.remainder) << s.delta;
    EXPECT_EQ(move.changed, s.changed) << s.delta;
    // The reported pixels have the sign by which the contents shift, opposite to the scroll. Going
    // from origin 0 to 100 reports -100, and a move stopped at an end reports just the distance
    // really covered.
    EXPECT_EQ(move.pixels, before - axis.Origin()) << s.delta;
  }
}

// ---- Score windows on documents ----

class ScoreViewLinksFake : public ScoreViewLinks {
 public:
  // The answers come from the public fields below, so a test sets the playback state by assignment
  // and needs no sound device.
  bool HasImageForPage(CEMFDoc&, int) override { return hasImage; }
  bool IsScoreMidiIdle(ScoreStore*) override { return !playing; }
  void SetScoreFollowWindow(ScoreStore*, QWidget* window) override {
    followWindow = window;
    // Each logged name ends in a blank, so one string compare checks both which calls were made
    // and their order.
    calls += "follow ";
  }
  bool IsCurrentMidiOfScore(ScoreStore*) override { return currentIsOurs; }
  bool IsCurrentMidiBusy() override { return currentBusy; }
  void StopScoreMidi(ScoreStore*) override { calls += "stop "; }
  void ShowPlaybackConsole() override { calls += "console "; }
  bool hasImage = false;
  bool playing = false;
  bool currentIsOurs = true;
  bool currentBusy = false;
  QWidget* followWindow = nullptr;
  std::string calls;
};

class ScoreViewTest : public ScoreDocTest {
 protected:
  // The global settings are saved first and then set to fixed values, so zoom, background and mode
  // don't depend on what an earlier test left. Clearing host.bits starts the test without a mode
  // that would replace the page paint.
  void SetUp() override {
    ScoreDocTest::SetUp();
    CheckMusicFont();
    ASSERT_TRUE(RegisterMusicFont());
    savedViewSettings_ = theScoreViewSettings;
    savedZoom_ = theImageViewSettings.bytes[1];
    theImageViewSettings.bytes[1] = 9;  // 100 %
    theScoreViewSettings.scorePaneBackground = 0xFFFFFF;
    theScoreViewSettings.controllerMode = 0;
    host.bits = 0;
  }
  void TearDown() override {
    // The documents close before the settings are restored, because a view that goes away can
    // write its preview's zoom index into the global settings. The other order would let that
    // write outlive the test.
    docTemplate.CloseAllDocuments();
    // Objects handed to deleteLater wait for this event. Sending it here destroys them while the
    // services and settings of the fixture still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    theScoreViewSettings = savedViewSettings_;
    theImageViewSettings.bytes[1] = savedZoom_;
    ScoreDocTest::TearDown();
  }

  // Returns null when the file can't be opened or isn't a CEMFDoc, so callers assert on the result
  // before using it. The fixed size of 900 x 700 takes effect in processEvents, and later size
  // checks rely on it.
  CEMFDoc* OpenFixture() {
    auto* doc = qobject_cast<CEMFDoc*>(docTemplate.OpenDocumentFile(QStringLiteral(ORVANTA_TEST_DATA "/fixture_score.enf")));
    if (doc) Frame(doc, 0)->resize(900, 700);
    QApplication::processEvents();
    return doc;
  }
  // Another window on the document, as Window/New Window makes it.
  CEMFFrame* NewWindow(CEMFDoc* doc) {
    // The frame is made straight from the template, without the New Window command. That is how a
    // test gets a third window although the command is disabled by then.
    MdiChildFrame* frame = docTemplate.CreateNewFrame(doc);
    if (!frame) return nullptr;
    docTemplate.InitialUpdateFrame(frame, doc, true);
    frame->resize(900, 700);
    QApplication::processEvents();
    return qobject_cast<CEMFFrame*>(frame);
  }
  // The index is the place in the document's view list, not the view's cursor row: the first view
  // has index 0 and row 1. Out of range gives null.
  static CEMFView* ViewOf(CEMFDoc* doc, size_t i) {
    return i < doc->Views().size() ? qobject_cast<CEMFView*>(doc->Views()[i]) : nullptr;
  }
  // Finds the frame through its view, so the index counts views. It equals the window's number
  // just while no window is split, since a split adds a second view to the same frame.
  static CEMFFrame* Frame(CEMFDoc* doc, size_t i) {
    CEMFView* view = ViewOf(doc, i);
    return view ? qobject_cast<CEMFFrame*>(view->GetParentFrame()) : nullptr;
  }
  // The view's window as painted.
  static QImage Shot(CEMFView* view) { return view->Viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  DocTemplate docTemplate{129, [] { return new CEMFDoc; }, [] { return new CEMFFrame; }, [] { return new CEMFView; }};
  ScoreViewLinksFake links;
  // Declared after the fake it installs, so it is destroyed first and the service no longer points
  // at links when links goes.
  ScopedService<ScoreViewLinks> linksInstalled{SetScoreViewLinks, &links};

 private:
  ScoreViewSettings savedViewSettings_{};
  uint8_t savedZoom_ = 0;
};

TEST_F(ScoreViewTest, ViewsTakeTheFreeRowsAndTheThirdTheDocumentsOwn) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  struct Expect {
    int row, extraViews;
    bool newWindowEnabled;
  };
  // The first window takes row 1, the second row 2, and the third falls back to row 0 without
  // raising m_nExtraViews. The command is disabled as soon as both extra rows are taken.
  const Expect expected[] = {{1, 1, true}, {2, 2, false}, {0, 2, false}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    if (i > 0) {
      ASSERT_NE(NewWindow(doc), nullptr);
    }
    ASSERT_EQ(doc->Views().size(), i + 1);
    EXPECT_EQ(ViewOf(doc, i)->Row(), expected[i].row) << "window " << i;
    EXPECT_EQ(doc->m_nExtraViews, expected[i].extraViews) << "window " << i;
    EXPECT_EQ(UpdateCommand(*doc, kCmdNewWindow).Enabled(), expected[i].newWindowEnabled) << "window " << i;
  }
  // Closing the second window frees its row for the next one.
  delete Frame(doc, 1);
  // The count drops from 2 to 1 because the closed window held an extra row. The third window's
  // row 0 doesn't count.
  EXPECT_EQ(doc->m_nExtraViews, 1);
  ASSERT_NE(NewWindow(doc), nullptr);
  // The views left are those with rows 1 and 0, so the new one is at index 2 of the list and gets
  // the freed row 2.
  EXPECT_EQ(ViewOf(doc, 2)->Row(), 2);
}

TEST_F(ScoreViewTest, TheSplitterRefusesWithoutAnImageOrWhilePlaying) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  CEMFSplitter* splitter = Frame(doc, 0)->Splitter();
  struct Case {
    bool image, playing, byMessage;
    int rows;
  };
  // The refused cases come first because they share one splitter and the last case really splits
  // it. The pane stays after that, so a case placed behind it would start with two rows.
  const Case cases[] = {
      {false, false, false, 1}, {false, false, true, 1}, {true, true, false, 1}, {true, true, true, 1},
      {true, false, true, 2},
  };
  for (const Case& c : cases) {
    links.hasImage = c.image;
    links.playing = c.playing;
    // SplitRow returns 1 even when it refuses, so its result says nothing about success. The count
    // of panes below is what tells.
    if (c.byMessage) SendWindowMessage(splitter, kMsgSplitterSplitRow, 120);
    else EXPECT_EQ(splitter->SplitRow(120), 1);
    EXPECT_EQ(splitter->count(), c.rows) << c.image << c.playing << c.byMessage;
  }
}

TEST_F(ScoreViewTest, ASplitPutsTheNewImagePaneAboveSharingRowScaleAndMode) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  CEMFView* older = ViewOf(doc, 0);
  // Zoom index 6 is 25 % and mode 1 is the vertical layout. Neither is what the new pane would
  // have to be given for other reasons, so finding both in it shows that they come from the older
  // pane.
  older->SetZoom(6, nullptr, nullptr);
  older->SetDisplayMode(1);
  CEMFFrame* frame = Frame(doc, 0);
  links.hasImage = true;
  ASSERT_EQ(frame->Splitter()->SplitRow(64), 1);
  ASSERT_EQ(frame->Splitter()->count(), 2);
  CEMFView* top = frame->Splitter()->Pane(0);
  // The older view moves from index 0 to 1 but stays the active view and the one playback follows.
  // Code that takes pane 0 for the score pane is right just until the split.
  EXPECT_EQ(frame->Splitter()->Pane(1), older);
  EXPECT_EQ(links.followWindow, older);
  EXPECT_EQ(frame->GetActiveView(), older);
  EXPECT_EQ(top->IsImagePane(), 1);
  EXPECT_EQ(older->IsImagePane(), 0);
  EXPECT_EQ(older->GetPaneNumber(), 1);
  EXPECT_EQ(top->Row(), older->Row());
  EXPECT_EQ(top->Scale().numerator, 25);
  EXPECT_EQ(top->DisplayMode(), 1);
  EXPECT_EQ(top->GetPartnerView(), older);
  EXPECT_EQ(older->GetPartnerView(), top);
  // isVisibleTo asks whether the button would show if its pane did, so the result doesn't depend
  // on the window being on the screen.
  EXPECT_FALSE(top->PaneButton(2)->isVisibleTo(top));
  // The score pane shows the buttons of its mode: in the vertical layout the layout buttons.
  EXPECT_TRUE(older->PaneButton(2)->isVisibleTo(older));
  EXPECT_TRUE(older->PaneButton(3)->isVisibleTo(older));
  EXPECT_FALSE(older->PaneButton(0)->isVisibleTo(older));
  // Both panes follow a zoom; the splitter's row count is the document's view count.
  top->SetZoom(9, nullptr, nullptr);
  // The zoom was set on the image pane and is read from the score pane, which shows that the
  // change travels from either side to its partner.
  EXPECT_EQ(older->ZoomIndex(), 9);
  EXPECT_EQ(older->Scale().numerator, 100);
  // Removing the image pane must also clear the partner pointer of the view that stays, or its
  // next zoom would go to a deleted view.
  frame->Splitter()->DeleteView(0);
  EXPECT_EQ(frame->Splitter()->count(), 1);
  EXPECT_EQ(older->PaneCount(), 1);
  EXPECT_EQ(older->GetPartnerView(), nullptr);
}

TEST(ScoreFrame, TheImagePaneTakesHalfOfWhatIsLeftAtLeastTwenty) {
  const struct {
    // Half of 700 - 16 is 342 and 337 is expected, so five pixels more come off. A height of 60
    // would give 17 by the same reckoning and is raised to 20, as is the negative rest for 10. The
    // odd height 701 rounds down to the same 337.
    int height, scrollBar, top;
  } cases[] = {{700, 16, 337}, {701, 16, 337}, {60, 16, 20}, {10, 16, 20}, {0, 0, 20}};
  for (const auto& c : cases) EXPECT_EQ(CEMFFrame::IdealImagePaneHeight(c.height, c.scrollBar), c.top) << c.height;
}

TEST_F(ScoreViewTest, ActivationStopsAnotherScoresPlaybackAndShowsTheConsole) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  CEMFView* view = ViewOf(doc, 0);
  struct Case {
    bool ours, busy;
    const char* calls;
  };
  // With its own score current the view just takes the follow window. Another score brings up the
  // console too, and is stopped first if it is busy, before the follow window changes.
  const Case cases[] = {
      {true, true, "follow "},
      {false, false, "follow console "},
      {false, true, "stop follow console "},
  };
  for (const Case& c : cases) {
    links.currentIsOurs = c.ours;
    links.currentBusy = c.busy;
    links.calls.clear();
    // Cleared for each case, so the check below sees a window set by this activation and not by
    // the one before.
    links.followWindow = nullptr;
    view->OnActivateView(true, view, nullptr);
    EXPECT_EQ(links.calls, c.calls) << c.ours << c.busy;
    EXPECT_EQ(links.followWindow, view);
  }
  links.calls.clear();
  view->OnActivateView(false, nullptr, view);
  EXPECT_EQ(links.calls, "") << "deactivation leaves playback alone";
}

TEST_F(ScoreViewTest, ZoomCommandsSetTheirIndexOnceAndKeepItInTheSettings) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  CEMFView* view = ViewOf(doc, 0);
  int previous = view->ZoomIndex();
  for (unsigned id = kCmdZoomFirst; id <= kCmdZoomLast; ++id) {
    // The following origin with key 3 and the tracker rectangle are markers. A real zoom change
    // resets them to key -1 and an empty rectangle, because both are tied to the old scale.
    view->SetFollowingOrigin(POINT{5, 7}, 3);
    view->TrackerRect() = RECT{1, 1, 50, 50};
    ASSERT_TRUE(DispatchCommand(*view, id));
    const int index = static_cast<int>(id - kCmdZoomFirst);
    EXPECT_EQ(view->ZoomIndex(), index);
    EXPECT_EQ(theImageViewSettings.bytes[1], index);
    EXPECT_EQ(view->Scale().numerator, kZoomTable[static_cast<size_t>(index)]);
    EXPECT_EQ(UpdateCommand(*view, id).Check(), 1);
    // previous carries the index from round to round, so a command that names the index already in
    // use would be expected to leave the markers alone.
    const bool changed = index != previous;
    previous = index;
    EXPECT_EQ(view->FollowingPageKey(), changed ? -1 : 3) << id;
    EXPECT_EQ(view->TrackerRect().right, changed ? 0 : 50) << id;
    // The index in use once more changes nothing, not even the following origin.
    view->SetFollowingOrigin(POINT{5, 7}, 3);
    view->TrackerRect() = RECT{1, 1, 50, 50};
    view->OnViewZoom(id);
    EXPECT_EQ(view->FollowingPageKey(), 3);
    EXPECT_EQ(view->TrackerRect().right, 50);
  }
  // The loop ended on the last zoom command, so the first one must have lost its check mark.
  EXPECT_EQ(UpdateCommand(*view, kCmdZoomFirst).Check(), 0);
  // A preview's index goes back into the settings when the view goes.
  view->Preview() = std::make_unique<CEMFView::PreviewState>();
  // The index 4 is set in the preview alone, so finding it in the settings shows that the
  // destructor wrote it. The view goes with its frame and must not be touched after the delete.
  view->Preview()->zoomIndex = 4;
  delete Frame(doc, 0);
  EXPECT_EQ(theImageViewSettings.bytes[1], 4);
}

// A zoom change keeps a page point where it was in the window: the point under the pointer for the
// zoom tool and Ctrl+wheel, the middle of the window for the menu's zoom.
TEST_F(ScoreViewTest, AZoomKeepsThePointUnderThePointerOrTheMiddle) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  CEMFView* view = ViewOf(doc, 0);
  // The window is shown and its events are run so that the client size read below is the one the
  // zoom works with.
  view->window()->show();
  QApplication::processEvents();
  // The page point shown at a window point.
  auto pageAt = [view](QPoint client) {
    // Window point plus page origin is a point on the scaled page, and unscaling it gives page
    // units, which can be compared across two zooms.
    const QPoint origin = view->GetPageOrigin();
    return view->Scale().UnscalePoint(client.x() + origin.x(), client.y() + origin.y());
  };
  auto wheel = [view](QPoint client, int delta, Qt::KeyboardModifiers mods) {
    // The angle delta of 120 is one notch of a wheel. The event goes to the viewport, in its own
    // coordinates, as a real one would.
    QWheelEvent event(QPointF(client), QPointF(view->Viewport()->mapToGlobal(client)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->Viewport(), &event);
    QApplication::processEvents();
  };
  const QSize client = view->ClientSize();
  const QPoint middle(client.width() / 2, client.height() / 2);
  // A quarter across and a third down is well off the middle, so a zoom that kept the wrong one of
  // the two points would exceed the tolerance.
  const QPoint pointer(client.width() / 4, client.height() / 3);
  const struct {
    const char* name;
    int from, to;
    std::function<void()> zoom;
    QPoint kept;
  } cases[] = {
      {"the menu's zoom in", 8, 9, [view] { ASSERT_TRUE(DispatchCommand(*view, kCmdZoomFirst + 9)); }, middle},
      {"the menu's zoom out", 9, 8, [view] { ASSERT_TRUE(DispatchCommand(*view, kCmdZoomFirst + 8)); }, middle},
      {"the zoom tool", 8, 9,
       [&] {
         // A press and release at the same point is a click of the zoom tool. The palette is reset
         // right after it so that the wheel cases run without the tool.
         thePaletteManager.SetFlags(palette::editModeMask, palette::kZoom);
         view->OnLButtonDown(CEMFView::kMkLeft, pointer);
         view->OnLButtonUp(0, pointer);
         thePaletteManager.Reset();
       },
       pointer},
      {"Ctrl+wheel up", 8, 9, [&] { wheel(pointer, 120, Qt::ControlModifier); }, pointer},
      {"Ctrl+wheel down", 9, 8, [&] { wheel(pointer, -120, Qt::ControlModifier); }, pointer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view->SetZoom(c.from, nullptr, nullptr);
    QApplication::processEvents();
    // The middle of the page in the middle of the window, away from the page's edges.
    view->ScrollToPagePoint(QPoint(view->Scale().Scale(1240) - middle.x(), view->Scale().Scale(1750) - middle.y()));
    QApplication::processEvents();
    const POINT before = pageAt(c.kept);
    // An ASSERT inside the lambda leaves just the lambda. This wrapper turns its failure into the
    // end of the test.
    ASSERT_NO_FATAL_FAILURE(c.zoom());
    QApplication::processEvents();
    EXPECT_EQ(view->ZoomIndex(), c.to);
    const POINT after = pageAt(c.kept);
    // A pixel covers 100 / zoom page units, so the coarser of the two zooms sets the limit, with
    // one more unit for rounding. A zoom of 25 would allow 4 + 1 = 5 units.
    const int tolerance = 100 / kZoomTable[static_cast<size_t>(std::min(c.from, c.to))] + 1;
    EXPECT_NEAR(after.x, before.x, tolerance);
    EXPECT_NEAR(after.y, before.y, tolerance);
  }
  // The wheel alone scrolls and keeps the zoom.
  view->SetZoom(9, nullptr, nullptr);
  const QPoint origin = view->GetPageOrigin();
  wheel(pointer, -120, Qt::NoModifier);
  EXPECT_EQ(view->ZoomIndex(), 9);
  EXPECT_GT(view->GetPageOrigin().y(), origin.y());
}

// Playback options as the partner service keeps them; the calls that set them.
class PlaybackMenuMidiFake : public ScoreMidiService {
 public:
  // Reading through the map's operator adds an option not listed below with the value 0, so an
  // unknown option reads as off.
  int GetPlaybackOption(int option) override { return values[option]; }
  int SetPlaybackOption(int option, int value, ScoreStore* store) override {
    // The third value records whether a score was passed, not which one. The new value is stored
    // as well, so the menu's later reads see it.
    calls.emplace_back(option, value, store != nullptr);
    values[option] = value;
    return 1;
  }
  std::map<int, int> values{{kLockToTimeSignature, 1}, {kGraceNotesBeforeBeat, 0}, {kSwing, 0}, {kTrillsUp, 1}};
  std::vector<std::tuple<int, int, bool>> calls;
};

TEST_F(ScoreViewTest, PlaybackMenuSetsTheOptionsOfItsScore) {
  PlaybackMenuMidiFake midi;
  ScopedService<ScoreMidiService> installed(SetScoreMidiService, &midi);
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  CEMFView* view = ViewOf(doc, 0);
  struct Case {
    unsigned id;
    // The order matters: the lock command toggles, from the fake's initial 1 to 0 and back to 1,
    // and swing goes from 0 to 1. The grace note and trill commands come in pairs that set a fixed
    // value.
    int option, value;
  } cases[] = {{kCmdLockToTimeSignature, ScoreMidiService::kLockToTimeSignature, 0},
               {kCmdLockToTimeSignature, ScoreMidiService::kLockToTimeSignature, 1},
               {kCmdSwing, ScoreMidiService::kSwing, 1},
               {kCmdGraceBeforeBeat, ScoreMidiService::kGraceNotesBeforeBeat, 1},
               {kCmdGraceOnBeat, ScoreMidiService::kGraceNotesBeforeBeat, 0},
               {kCmdTrillsDown, ScoreMidiService::kTrillsUp, 0},
               {kCmdTrillsUp, ScoreMidiService::kTrillsUp, 1}};
  for (const Case& c : cases) {
    midi.calls.clear();
    ASSERT_TRUE(DispatchCommand(*view, c.id)) << c.id;
    // Exactly one call for a command, so a menu item can't also write an option that isn't its
    // own.
    ASSERT_EQ(midi.calls.size(), 1u) << c.id;
    EXPECT_EQ(midi.calls[0], std::make_tuple(c.option, c.value, true)) << c.id;
  }
  // These marks follow from where the table ends: swing 1, lock 1, grace notes 0 and trills 1.
  // Changing the last case of an option changes what is expected here.
  EXPECT_EQ(UpdateCommand(*view, kCmdSwing).Check(), 1);
  EXPECT_EQ(UpdateCommand(*view, kCmdLockToTimeSignature).Check(), 1);
  EXPECT_EQ(UpdateCommand(*view, kCmdGraceOnBeat).Check(), 1);
  EXPECT_EQ(UpdateCommand(*view, kCmdGraceBeforeBeat).Check(), 0);
  EXPECT_EQ(UpdateCommand(*view, kCmdTrillsUp).Check(), 1);
  EXPECT_EQ(UpdateCommand(*view, kCmdTrillsDown).Check(), 0);
}

TEST_F(ScoreViewTest, ScrollCodesReachTheEndsAndAnEmptyResizeKeepsTheSizes) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  CEMFView* view = ViewOf(doc, 0);
  // A page of 30,000 units at 400 % is longer than a scroll bar counts.
  ScoreHeader* header = doc->GetScore()->GetHeader();
  uint8_t* format = CursorGetPageFormat(header, view->Row());
  ASSERT_NE(format, nullptr);
  // The height goes straight into the score's page format, so it must be written before SetZoom,
  // which works out the scroll sizes from it.
  Put16(format, page_format::kHeight, 30000);
  view->SetZoom(11, nullptr, nullptr);
  const QSize client = view->ClientSize();
  // 30,000 units at 400 % are 120,000 pixels. With a window of 600 pixels the sum is 121,200 /
  // 32767 + 1 = 4.
  ASSERT_EQ(view->Axis(1).multiplier, (120000 + 2 * client.height()) / 32767 + 1);
  const ScrollAxis& y = view->Axis(1);
  struct Case {
    unsigned code;
    int origin;  // expected surface position of the window's top; -1: moved by a line
  };
  // The last origin is a whole number of steps plus the remainder that didn't make up a step.
  // Without the remainder the last few pixels of the page couldn't be reached.
  const int end = y.multiplier * y.limit + y.lastRemainder;
  // Each case starts from the place the one before it reached: to the end, a line back, to the
  // start, a line forward, to the end again. So every one of them moves, and OnScroll returns 1.
  const Case cases[] = {{0x708, end}, {0x008, end - view_scroll::LineAmount(client.height())}, {0x608, 0},
                        {0x108, view_scroll::LineAmount(client.height())}, {0x708, end}};
  QScrollBar* bar = view->Viewport()->parentWidget()->findChild<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
  // In the loop below the orientation test gives 0 or 1 and so selects the axis: 0 is horizontal,
  // 1 vertical.
  const QList<QScrollBar*> bars = view->findChildren<QScrollBar*>();
  for (const Case& c : cases) {
    EXPECT_EQ(view->OnScroll(c.code, 0, true), 1);
    EXPECT_EQ(view->GetPageOrigin().y(), c.origin) << std::hex << c.code;
    // The scroll bars show the positions.
    for (QScrollBar* b : bars)
      EXPECT_EQ(b->value(), view->Axis(b->orientation() == Qt::Vertical).position) << std::hex << c.code;
  }
  (void)bar;
  // The page's extent less the window must be the same end, which ties the axis arithmetic to the
  // size the view reports.
  EXPECT_EQ(end, view->GetScrollExtent().cy - client.height());
  // A thumb drag counts steps; dragged nowhere it changes nothing.
  EXPECT_EQ(view->OnScroll(0x508, y.position, true), 0);
  EXPECT_EQ(view->OnScroll(0x508, 10, true), 1);
  // A drag lands on whole steps and drops the remainder: step 10 at multiplier 4 is pixel 40.
  EXPECT_EQ(view->GetPageOrigin().y(), 10 * y.multiplier);
  // 0 x 0 keeps the scroll sizes and the following origin.
  view->SetFollowingOrigin(POINT{3, 4}, 2);
  // A copy on purpose. A reference to the axis would follow OnSize and compare the axis with
  // itself.
  const ScrollAxis before = view->Axis(1);
  view->OnSize(0, 0);
  EXPECT_EQ(view->Axis(1).steps, before.steps);
  EXPECT_EQ(view->Axis(1).multiplier, before.multiplier);
  EXPECT_EQ(view->FollowingPageKey(), 2);
  EXPECT_EQ(view->FollowingOrigin().x, 3);
}

// The horizontal bar driven as a user drives it: its thumb stands where the window shows the page
// (at the left end with the page's left edge in view, at the right end with its right edge).
TEST_F(ScoreViewTest, TheHorizontalThumbFollowsThePageItShows) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  CEMFView* view = ViewOf(doc, 0);
  view->SetZoom(9, nullptr, nullptr);
  QScrollBar* bar = nullptr;
  for (QScrollBar* b : view->findChildren<QScrollBar*>())
    if (b->orientation() == Qt::Horizontal) bar = b;
  ASSERT_NE(bar, nullptr);
  // A reference, so the checks below read the axis as it is after each action of the bar.
  const ScrollAxis& x = view->Axis(0);
  // At 100 % the page is 2480 pixels wide in a window of 900. Without room to scroll, both ends
  // would coincide and the cases would prove nothing.
  ASSERT_GT(x.limit, 0) << "the page is wider than the window";
  const int end = x.multiplier * x.limit + x.lastRemainder;
  const struct {
    QAbstractSlider::SliderAction action;
    int origin;  // the page's x at the window's left edge; -1: between the ends
    // The order gives the steps between the ends room: a page back starts from the right end and a
    // single step forward from the left end.
    int value;   // the bar's value; -1: between the ends
  } cases[] = {{QAbstractSlider::SliderToMaximum, end, x.limit},
               {QAbstractSlider::SliderPageStepSub, -1, -1},
               {QAbstractSlider::SliderToMinimum, 0, 0},
               {QAbstractSlider::SliderSingleStepAdd, -1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    bar->triggerAction(c.action);
    if (c.origin >= 0) EXPECT_EQ(view->GetPageOrigin().x(), c.origin);
    if (c.value >= 0) EXPECT_EQ(bar->value(), c.value);
    EXPECT_EQ(bar->value(), x.position);
    // Qt keeps the thumb's position apart from the bar's value, so both are compared. A view that
    // updated just one of them would leave the thumb in the wrong place.
    EXPECT_EQ(bar->sliderPosition(), x.position);
    // With a fixed value these two lines allow just that value, from one below to one above. With
    // -1 they require a place strictly between 0 and the limit.
    EXPECT_GT(bar->value(), c.value >= 0 ? c.value - 1 : 0);
    EXPECT_LT(bar->value(), c.value >= 0 ? c.value + 1 : x.limit);
  }
  // A thumb dragged to the middle shows the middle of the page.
  bar->setSliderPosition(x.limit / 2);
  EXPECT_EQ(x.position, x.limit / 2);
  // The drag leaves no remainder, so the origin is an exact multiple of the multiplier.
  EXPECT_EQ(view->GetPageOrigin().x(), x.limit / 2 * x.multiplier);
  EXPECT_EQ(bar->value(), x.limit / 2);
}

TEST_F(ScoreViewTest, StripsWalkThePagesAndEndPastTheLast) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  CEMFView* view = ViewOf(doc, 0);
  view->SetDisplayMode(1);
  int position = -1, length = 0, cross = 0, across = 0;
  // The position starts at -1 so that the 0 expected below must have been written by the call. The
  // search also moves the cursor of the view's own row, which the part and page checks read.
  ASSERT_EQ(view->FindStrip(-1, 0, &position, &length, &cross, &across), 1);
  ScoreHeader* header = doc->GetScore()->GetHeader();
  EXPECT_EQ(position, 0);
  EXPECT_EQ(CursorGetPageIndex(header, view->Row()), 0);
  EXPECT_EQ(CursorGetPartIndex(header, view->Row()), 0);
  // A strip is the page height plus a gap of 200 units, so it is 3,708 long, while the size across
  // is the bare page width of 2,480.
  EXPECT_EQ(length, 3508 + 200);
  EXPECT_EQ(across, 2480);
  // An offset a hundred strips on lies past the last page, and the search reports 0.
  EXPECT_EQ(view->FindStrip(0, 3708 * 100, &position, &length, &cross, &across), 0);
}

TEST_F(ScoreViewTest, HintsLayOutRepaintRegisterAndPaintTheTempoAlone) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  CEMFView* view = ViewOf(doc, 0);
  view->SetZoom(6, nullptr, nullptr);  // 25 %
  // 0: the page extent; in a continuous mode the strips, raised to the window.
  view->OnUpdate(nullptr, view_hint::kFullUpdate, nullptr);
  EXPECT_EQ(view->DocumentExtent().cx, 2480);
  EXPECT_EQ(view->DocumentExtent().cy, 3508);
  // 3,508 units at 25 % are 877 pixels, which fits a scroll bar at one pixel a step.
  EXPECT_EQ(view->Axis(1).steps, 877);
  view->SetZoom(0, nullptr, nullptr);  // 8 %
  view->SetDisplayMode(2);
  view->OnUpdate(nullptr, view_hint::kFullUpdate, nullptr);
  const QSize client = view->ClientSize();
  // At 8 % the strip's 2,680 units are about 214 pixels, far less than the window, so both extents
  // are raised to the window's size in page units.
  EXPECT_EQ(view->DocumentExtent().cx, std::max(2480 + 200, view->Scale().Unscale(client.width())));
  EXPECT_EQ(view->DocumentExtent().cy, view->Scale().Unscale(client.height()));
  view->SetDisplayMode(0);
  view->SetZoom(9, nullptr, nullptr);
  // 1: the rectangle scaled, widened by one, with its erase flag; empty: everything.
  struct RepaintCase {
    int zoom;
    RECT rect;
    int erase;
    QRect device;
  };
  // At 25 % the rectangle 100, 200, 300, 400 becomes 25, 50, 75, 100. QRect built from two points
  // includes the second one, so it is 51 pixels wide and not 50: that is the one pixel of
  // widening.
  const RepaintCase repaints[] = {
      {9, RECT{10, 20, 30, 40}, 0, QRect(QPoint(10, 20), QPoint(30, 40))},
      {6, RECT{100, 200, 300, 400}, 1, QRect(QPoint(25, 50), QPoint(75, 100))},
      {6, RECT{}, 0, QRect()},
  };
  for (const RepaintCase& c : repaints) {
    view->SetZoom(c.zoom, nullptr, nullptr);
    // With the page at its origin, window and scaled page coordinates are the same, so the
    // expected rectangles need no offset. The flags are cleared so that the bit tested below must
    // come from the hint.
    view->ScrollToPagePoint(QPoint(0, 0));
    view->SetViewFlags(0);
    ViewUpdateHint hint;
    hint.Set(c.rect, c.erase, 0);
    doc->UpdateAllViews(nullptr, view_hint::kRepaint, &hint);
    EXPECT_EQ(view->ViewFlags() & 1, 1u);
    EXPECT_EQ(view->LastInvalidation().rect, c.device) << c.rect.left;
    // An empty rectangle repaints the whole window and erases it even though the hint's erase flag
    // is 0.
    EXPECT_EQ(view->LastInvalidation().erase, c.erase != 0 || c.device.isNull()) << c.rect.left;
  }
  // 2: the row table.
  View* rows[3] = {};
  doc->UpdateAllViews(nullptr, view_hint::kRows, rows);
  // A view enters itself in the slot of its cursor row. The first window has row 1, so the slots
  // for rows 0 and 2 stay null.
  EXPECT_EQ(rows[1], view);
  EXPECT_EQ(rows[0], nullptr);
  EXPECT_EQ(rows[2], nullptr);
  // 3: the next paint draws only the tempo mark, the one after the page.
  struct TempoMarks : ScoreDrawServices {
    void DrawTempoMark(DrawContext* dc, const RECT& box, int, int, COLORREF, COLORREF) override {
      // One rectangle stands for the tempo mark, so the recorder shows at once whether the mark
      // and nothing else was drawn.
      dc->Rectangle(box.left, box.top, box.right, box.bottom);
    }
  } marks;
  ScopedService<ScoreDrawServices> marksInstalled(SetScoreDrawServices, &marks);
  view->SetZoom(9, nullptr, nullptr);
  doc->UpdateAllViews(nullptr, view_hint::kTempoOnly, nullptr);
  EXPECT_TRUE(host.bits & view_mode::kTempoOnly);
  // No erase, because the next paint draws the mark alone and an erased page would stay blank
  // around it.
  EXPECT_FALSE(view->LastInvalidation().erase);
  RecordingDrawContext tempo(900, 700);
  view->SetViewFlags(0);
  view->SetPaintRect(RECT{0, 0, 900, 700});
  view->OnDraw(tempo);
  // OnDraw clears the mode bit itself, so it lasts for one paint. If it stayed set, the page would
  // no longer be redrawn.
  EXPECT_FALSE(host.bits & view_mode::kTempoOnly);
  RecordingDrawContext page(900, 700);
  view->OnDraw(page);
  // A single call also means that no background was filled before the mark.
  ASSERT_EQ(tempo.Calls().size(), 1u);
  EXPECT_EQ(tempo.Calls()[0].op, "Rectangle");
  EXPECT_GE(page.CallsOf("Rectangle").size(), 1u);
  EXPECT_GT(page.Calls().size(), tempo.Calls().size() + 10);
}

uint32_t* g_stepBits = nullptr;

TEST_F(ScoreViewTest, StepDrawingPaintsOffScreenAndCancelEndsTheStops) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  CEMFView* view = ViewOf(doc, 0);
  // The prompt of each object: the second answer is Cancel.
  struct Prompt {
    int calls = 0;
    // Returns true for the first prompt and false for the second, which counts as Cancel.
    DialogAnswerer<CStepDrawingDlg> answerer{[this](CStepDrawingDlg&) { return ++calls != 2; }};
  } prompt;
  g_stepBits = &host.bits;
  AppModeBitsSource* previous = SetAppModeBitsSource([]() -> uint32_t& { return *g_stepBits; });
  host.bits = kAppStepDrawing;
  view->StepPaint();
  // Cancel ends the stops and also clears the step drawing bit, while the picture drawn so far is
  // kept in StepImage.
  EXPECT_EQ(prompt.calls, 2) << "a stop after each object until Cancel";
  EXPECT_FALSE(view->StepImage().isNull());
  EXPECT_FALSE(host.bits & kAppStepDrawing);
  host.bits = 0;
  view->StepPaint();
  // The count must still be 2: without the bit the same call paints without a prompt.
  EXPECT_EQ(prompt.calls, 2) << "no stops without the mode";
  // The replaced source reads a member of this test's fixture, so the previous one has to be back
  // before the fixture goes.
  SetAppModeBitsSource(previous);
}

TEST_F(ScoreViewTest, PaintingShowsOnlyTheWorkspaceWhileAScoreIsBuilt) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  CEMFView* view = ViewOf(doc, 0);
  view->SetPaintRect(RECT{0, 0, 400, 300});
  // The bits are tried one at a time, so each must suppress the page by itself. The single fill in
  // the workspace colour shows that no part of the score was drawn.
  for (uint32_t bit : {0x1u, 0x2u, 0x10u, 0x20u, 0x2000u, 0x8000u}) {
    host.bits = bit;
    RecordingDrawContext dc(400, 300);
    view->OnDraw(dc);
    ASSERT_EQ(dc.Calls().size(), 1u) << bit;
    EXPECT_EQ(dc.Calls()[0].op, "FillRect");
    EXPECT_EQ(dc.Calls()[0].fill, kWorkspaceColor);
  }
  host.bits = 0;
  // Print in Black is the same after a screen paint.
  for (uint16_t flags : {uint16_t{0}, uint16_t{0x200}}) {
    // Both states are tried, so a paint that left the flag set or left it cleared would be
    // noticed.
    theScoreViewSettings.flags = flags;
    RecordingDrawContext dc(400, 300);
    view->OnDraw(dc);
    EXPECT_GT(dc.Calls().size(), 10u);
    EXPECT_EQ(theScoreViewSettings.flags, flags);
  }
}

TEST_F(ScoreViewTest, BandsAreDrawnInNotXorOnlyWhereTheyShow) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  CEMFView* view = ViewOf(doc, 0);
  const RECT clipLeft{0, 0, 30, 100};
  // The clip ends at x = 30. A band from 10 to 50 loses its right side there and keeps three
  // lines, and one from 40 to 80 shows none. A band without width or height draws nothing, and
  // swapped corners count like ordered ones.
  const struct {
    RECT band;
    const RECT* clip;
    size_t lines;
  } cases[] = {{{10, 10, 50, 40}, nullptr, 4}, {{10, 10, 10, 40}, nullptr, 0}, {{10, 10, 50, 10}, &clipLeft, 0},
               {{10, 10, 50, 40}, &clipLeft, 3}, {{50, 40, 10, 10}, &clipLeft, 3}, {{40, 10, 80, 40}, &clipLeft, 0}};
  for (const auto& c : cases) {
    RecordingDrawContext dc(100, 100);
    view->DrawBand(dc, c.band, c.clip);
    const std::vector<DrawCall> lines = dc.CallsOf("LineTo");
    EXPECT_EQ(lines.size(), c.lines) << c.band.left << "," << c.band.right;
    // NOT XOR restores the pixels when the same line is drawn twice, which is how a band can be
    // taken away without painting the page. The mode must go back to copy, or later drawing would
    // be inverted too.
    for (const DrawCall& line : lines) EXPECT_EQ(line.flags, static_cast<uint32_t>(R2_NOTXORPEN));
    EXPECT_EQ(dc.GetROP2(), R2_COPYPEN);
  }
  // The area selection shows the tracker's band over the page.
  const uint32_t flags = thePaletteManager.GetFlags();
  thePaletteManager.SetFlags(0x200, 0x200);
  view->TrackerRect() = RECT{20, 20, 60, 60};
  view->SetPaintRect(RECT{0, 0, 100, 100});
  RecordingDrawContext dc(100, 100);
  view->OnDraw(dc);
  thePaletteManager.SetFlags(0xFFFFFFFF, flags);
  size_t notXor = 0;
  // The page draws lines of its own, so just those in NOT XOR mode are counted: the four sides of
  // the band, which lies wholly inside the paint rectangle.
  for (const DrawCall& line : dc.CallsOf("LineTo")) notXor += line.flags == static_cast<uint32_t>(R2_NOTXORPEN);
  EXPECT_EQ(notXor, 4u);
}

TEST_F(ScoreViewTest, TheViewsTimerWritesTheBackupOnceItIsDue) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  CEMFView* view = ViewOf(doc, 0);
  theScoreDocumentSettings.autoSaveMode = 0;
  // The stamp is set to the host's present minute, so the wait is measured from here and not from
  // when the document was opened.
  doc->GetScore()->m_nAutoSaveStamp = host.minutes;
  doc->SetModifiedFlag(true);
  const struct {
    uint32_t minutesLater;
    bool written;
  } ticks[] = {{14, false}, {15, true}};
  // The short wait comes first because the check looks for the file: once the tick at 15 minutes
  // has written it, a later false could not hold.
  for (const auto& t : ticks) {
    host.minutes = doc->GetScore()->m_nAutoSaveStamp + t.minutesLater;
    view->OnAutoSaveTimer();
    EXPECT_EQ(QFileInfo::exists(doc->AutoSavePath()), t.written) << t.minutesLater;
  }
  // The document closes in TearDown and should go as an unmodified one.
  doc->SetModifiedFlag(false);
}

TEST_F(ScoreViewTest, TheOffscreenImageIsKeptWhileItsSizeStays) {
  CEMFView view;
  QImage* first = view.GetOffscreenImage(300, 200);
  ASSERT_NE(first, nullptr);
  // The pointer alone can't show that the image was kept, because a new image could be put into
  // the same QImage object. The cache key changes with the contents, so the two together do.
  const qint64 key = first->cacheKey();
  EXPECT_EQ(view.GetOffscreenImage(300, 200), first);
  EXPECT_EQ(first->cacheKey(), key);
  QImage* other = view.GetOffscreenImage(301, 200);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->size(), QSize(301, 200));
  EXPECT_NE(other->cacheKey(), key);
}

TEST(ScoreVoiceMenu, ItemsShowTheirVoiceColourInTheSquareAtTheRight) {
  const ScoreViewSettings saved = theScoreViewSettings;
  theScoreViewSettings.voiceColors[0] = RGB(255, 0, 0);
  theScoreViewSettings.voiceColors[3] = RGB(0, 0, 255);
  theScoreViewSettings.allVoicesColor = RGB(0, 128, 0);
  const struct {
    int item;
    // Items 1 to 4 use voiceColors at item - 1, so item 4 reads entry 3, and item 5 uses the
    // colour for all voices. Pure red and pure blue would expose swapped colour channels.
    QColor colour;
  } cases[] = {{1, QColor(255, 0, 0)}, {4, QColor(0, 0, 255)}, {5, QColor(0, 128, 0)}};
  for (const auto& c : cases) {
    QImage image(64, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      // The inner block ends the painter before the image is read.
      QPainter painter(&image);
      CEMFView::DrawVoiceMenuItem(painter, image.rect(), c.item, false, true);
    }
    // The square's middle, inside its sunken frame.
    EXPECT_EQ(image.pixelColor(64 - 2 - 8, 10), c.colour) << c.item;
  }
  // This test has no fixture to restore the global settings, so it does so itself.
  theScoreViewSettings = saved;
}

TEST_F(ScoreViewTest, OnlyTheActiveViewWritesTheStatusPanes) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  // A main window with the status bar's five panes around the two windows.
  QWidget main;
  auto* bar = new QWidget(&main);
  // The bar and its labels are set up by object name alone, and the view's writes reach them
  // without a pointer being handed over.
  bar->setObjectName(QStringLiteral("bar59393"));
  std::vector<QLabel*> panes;
  for (unsigned id : {21u, 22u, 17u, 18u, 16u}) {
    panes.push_back(new QLabel(bar));
    panes.back()->setObjectName(QStringLiteral("pane%1").arg(id));
  }
  CEMFFrame* second = NewWindow(doc);
  ASSERT_NE(second, nullptr);
  // Under this parent the view's top-level window is the one that holds the status bar.
  second->setParent(&main);
  CEMFView* inactive = ViewOf(doc, 1);
  // Without an active view in the frame, the paint below must leave the label text as it is.
  inactive->GetParentFrame()->SetActiveView(nullptr);
  panes[0]->setText("untouched");
  inactive->SetPaintRect(RECT{0, 0, 100, 100});
  RecordingDrawContext dc(100, 100);
  inactive->OnDraw(dc);
  EXPECT_EQ(panes[0]->text(), "untouched");
  second->SetActiveView(inactive);
  inactive->OnDraw(dc);
  // The empty third entry marks the pane that a paint isn't checked for. It shows the cursor
  // position, which is tested on its own below.
  const QString expected[] = {"Part 1 / 1", "Page 1 / 1", "", QString("2480") + QChar(0xD7) + "3508"};
  for (int i = 0; i < 4; ++i) {
    if (!expected[i].isEmpty()) {
      EXPECT_EQ(panes[static_cast<size_t>(i)]->text(), expected[i]);
    }
  }
  inactive->ShowZoomPercent(25);
  EXPECT_EQ(panes[4]->text(), "25%");
  inactive->ShowCursorPosition(-3, 4);
  EXPECT_EQ(panes[2]->text(), "-3,4");
  // A widget deletes its children. The frame is taken out again so that it doesn't go with the
  // local window while its document is still open.
  second->setParent(nullptr);
}

TEST_F(ScoreViewTest, PrinterPagesTakeTheOrientationOfTheFirstPageFormat) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  CEMFView* view = ViewOf(doc, 0);
  ScoreHeader* header = doc->GetScore()->GetHeader();
  // The format is read through cursor row 0, which has to be placed on the first part and its
  // first page before it points at a page format.
  CursorReset(header, 0);
  ASSERT_GT(CursorEnterPart(header, 0, 0), 0);
  ASSERT_GT(CursorEnterPage(header, 0, 0), 0);
  uint8_t* format = CursorGetPageFormat(header, 0);
  ASSERT_NE(format, nullptr);
  const struct {
    uint16_t orientation;
    QPageLayout::Orientation expected;
  } cases[] = {{2, QPageLayout::Landscape}, {1, QPageLayout::Portrait}, {0, QPageLayout::Portrait}};
  for (const auto& c : cases) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.file("page.pdf"));
    // Each printer starts with the opposite orientation, so the expected one can't be there by
    // default. Output to a PDF file needs no installed printer.
    printer.setPageOrientation(c.expected == QPageLayout::Landscape ? QPageLayout::Portrait : QPageLayout::Landscape);
    Put16(format, page_format::kSetup4, c.orientation);
    // OnPrepareDC reads the orientation from the page format at the time of the call, so it must
    // be written first. The value 2 gives landscape, and 0 gives portrait just as 1 does.
    view->OnPrepareDC(&printer);
    EXPECT_EQ(printer.pageLayout().orientation(), c.expected) << c.orientation;
  }
}

// The window's picture equals the page painter's own picture of the same region.
TEST_F(ScoreViewTest, TheWindowShowsTheRegionOfThePagePicture) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  CEMFView* view = ViewOf(doc, 0);
  ScoreHeader* header = doc->GetScore()->GetHeader();
  const struct {
    int zoomIndex;
    // The origins are in scaled pixels. At 400 % the page is 9,920 x 14,032 pixels, so the last
    // two cases show places well inside it.
    QPoint origin;
  } cases[] = {{6, {0, 0}}, {9, {0, 0}}, {9, {700, 1500}}, {11, {4400, 1000}}, {11, {1200, 2600}}};
  for (const auto& c : cases) {
    view->SetZoom(c.zoomIndex, nullptr, nullptr);
    view->ScrollToPagePoint(c.origin);
    // An origin beyond the scroll range would be cut, and the two pictures would then show
    // different regions. This stops the test before such a comparison.
    ASSERT_EQ(view->GetPageOrigin(), c.origin);
    const QImage shot = Shot(view);
    const int zoom = kZoomTable[static_cast<size_t>(c.zoomIndex)];
    QImage reference;
    if (zoom <= 100) {
      const QImage page = PaintPageImage(doc->GetStore(), header, 0, 0, zoom);
      reference = QImage(shot.size(), QImage::Format_RGB32);
      // At 25 % the page is 620 x 877 pixels and narrower than the window, so the grey must match
      // what the view paints beside the page.
      reference.fill(QColor(0x80, 0x80, 0x80));
      QPainter p(&reference);
      // The source rectangle may reach past the page picture. Just the part inside it is copied,
      // and the grey remains elsewhere.
      p.drawImage(QPoint(0, 0), page, QRect(c.origin, shot.size()));
    } else {
      // A whole page at 400 % is too large to paint for a test: the region alone.
      reference = QImage(shot.size(), QImage::Format_RGB32);
      reference.fill(Qt::white);
      CScoreEngine engine(doc->GetStore(), header);
      // The engine is a new one, so it takes over the text styles of the view's score. Otherwise
      // text could differ for reasons that have nothing to do with the window.
      engine.TextStyles() = view->GetScore()->TextStyles();
      // Row 1 is the cursor row of the first window. It is placed on the first page again because
      // DrawPage below is given this row.
      CursorReset(header, 1);
      ASSERT_GT(CursorEnterPart(header, 1, 0), 0);
      ASSERT_GT(CursorEnterPage(header, 1, 0), 0);
      DrawContext dc(&reference);
      // The negative origin moves the region's top left corner to pixel 0, 0, so the page is drawn
      // in place and the image edge cuts off the rest.
      dc.SetViewportOrg(-c.origin.x(), -c.origin.y());
      const CScaleRatio scale{zoom, 100};
      engine.DrawPage(1, &dc, &scale, 0);
    }
    // An empty string means that the pictures match. The string otherwise appears in the test's
    // output along with the zoom and origin.
    EXPECT_EQ(CompareWithReference(shot, reference, QStringLiteral("view_%1.png").arg(zoom), 100), QString())
        << zoom << " at " << c.origin.x() << "," << c.origin.y();
  }
}

}  // namespace
