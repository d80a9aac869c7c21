/*
 * Drives the piano roll view through real documents: the fixture opens a song from a template,
 * merges notes into its tracks, attaches views it owns and sends them commands, keys and mouse
 * events, then reads back the view's mapping, the document, the recorder or the player. Vertical
 * positions are in units of 128 per key with key 60 at zero, and times are in ticks, 96 to a beat.
 * Several hooks, such as the template lookup, the zoom mode and the current document, are shared
 * by the whole process, so the fixture resets them after each test. The transport fixture adds
 * capture ports and a manual clock, which have to be in place before the engine starts and may go
 * only after players and recorders have stopped.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "midi/engine/engine_host.h"
#include "midi/engine/midi_player.h"
#include "midi/engine/midi_recorder.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi/model/song_time.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"
#include "midi_views/midi_frames.h"
#include "midi_views/midi_view_services.h"
#include "midi_views/over_view.h"
#include "midi_views/track_labels.h"
#include "midi_views/widgets/midi_settings_dlgs.h"
#include "platform/docview/app_base.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/main_frame_base.h"
#include "platform/midi_devices.h"
#include "midi_views/widgets/midi_edit_dlgs.h"
#include "platform/ui/testing/dialog_answers.h"
#include "platform/testing/scoped_service.h"
#include "platform/timer_library.h"
#include "platform/ui/modal.h"

namespace {

// Records the selection hints the views hear.
class SelectionListener : public View {
 public:
  // Track numbers in the order the hints arrived; tests read the last one, since a single gesture
  // may report more than once.
  std::vector<int> tracks;
  void OnUpdate(View*, intptr_t hint, void* object) override {
    // The object is cast without a type check, so the hint code has to be tested first: only
    // selection hints are taken to carry a CMidiUpdateHint, and a hint without an object is passed
    // over.
    if (hint == kHintSelection && object) tracks.push_back(static_cast<CMidiUpdateHint*>(object)->track);
  }
};

// Engine host that claims the drum kit is active and logs the keys it is handed, so a test can
// tell whether a key went to the kit or to the view.
struct DrumKitOn : MidiEngineHost {
  // Key code and whether it went down, in order of arrival; one key click gives two entries.
  std::vector<std::pair<int, bool>> keys;
  bool DrumKitActive() override { return true; }
  void DrumKitKey(int key, int, bool, bool down) override { keys.emplace_back(key, down); }
};

// Owns the templates and the views, while the documents belong to the overview template. Songs
// come from NewSong and views from Open, which also registers each view for the orderly teardown.
class PianoRollTest : public ::testing::Test {
 protected:
  PianoRollTest() {
    // Turns a view kind into a factory. The inner lambda copies the kind, because the template
    // calls it long after this constructor has returned.
    auto view = [](int kind) { return [kind] { return NewMidiView(kind); }; };
    overview_ = std::make_unique<DocTemplate>(20753, [] { return new CMidDoc; }, [] { return new CMidiChildWnd; },
                                              view(MidiDocView::kOverview));
    // The piano roll template has no document factory: its windows are further views of a song
    // that the overview template has already created.
    roll_ = std::make_unique<DocTemplate>(20483, nullptr, [] { return new CMidiChildSplitterWnd; },
                                          view(MidiDocView::kPianoRoll));
    // Bit 2 selects the overview template and bit 4 the piano roll; other bits give null. The
    // lambda captures this fixture, so the destructor has to replace it before the templates are
    // gone.
    CMidDoc::TemplateOf() = [this](unsigned bit) -> DocTemplate* {
      return bit == 2 ? overview_.get() : bit == 4 ? roll_.get() : nullptr;
    };
  }
  // Views are detached and destroyed while their documents still exist, because views_ holds plain
  // document pointers that would dangle after CloseAllDocuments. The hooks are cleared last, so
  // closing code can still use them.
  ~PianoRollTest() override {
    CMidView::ZoomMode() = false;
    for (auto& [doc, view] : views_) doc->RemoveView(view.get());
    views_.clear();
    overview_->CloseAllDocuments();
    // Qt handles deferred deletes from a running event loop, and a test has none, so the pending
    // ones are delivered by hand while the fixture is still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CMidDoc::TemplateOf() = nullptr;
    SetCurrentMidDoc(nullptr);
  }
  // Tracks 1..n; track t holds the given pitches at beats 0, 1, 2...
  CMidDoc* NewSong(const std::vector<std::vector<int>>& tracks) {
    auto* doc = dynamic_cast<CMidDoc*>(overview_->OpenDocumentFile(QString(), false));
    if (!doc) return nullptr;
    for (size_t t = 0; t < tracks.size(); ++t) {
      // Track numbers start at 1 while the vector starts at 0: the first list of pitches becomes
      // track 1. An empty list still makes a track, just one without notes.
      const int number = static_cast<int>(t) + 1;
      doc->sequence.EnsureTrack(true, number, false, false);
      int32_t at = 0;
      for (const int pitch : tracks[t]) {
        SetCurrentMidDoc(doc);
        CNoteEvent n(true, 255);
        n.SetPitch(pitch);
        // The value passed is the absolute tick of the note, not a distance from the one before:
        // three pitches get 0, 96 and 192.
        n.set_delta(at);
        MidiMergeRecord m;
        m.track = doc->sequence.GetTrack(number);
        // Half a beat, so successive notes leave a gap of 48 ticks and two equal pitches in a row
        // don't touch.
        m.duration = 48;
        n.MergeIntoTrack(m);
        at += 96;
      }
    }
    return doc;
  }
  // A piano roll of the track with an 800 by 600 client area, as a new window shows it.
  CMidView* Open(CMidDoc& doc, int track) {
    // Passing null drops a mapping stored for the track, so the fit below works from the notes
    // alone.
    doc.SetTrackSettings(track, nullptr);
    auto view = std::make_unique<CMidView>(MidiDocView::kPianoRoll);
    doc.AddView(view.get());
    // The scroll bars take their width from the widget, so it is added here to leave exactly 800
    // by 600 for the drawing. The pixel positions used in the tests count on that size.
    view->resize(800 + CMidView::kScrollBarWidth, 600 + CMidView::kScrollBarWidth);
    view->ShowTrack(track, 1, 20 * 384);
    view->FitTrackVertically(track);
    view->OnInitialUpdate();
    // The vector may move its elements as it grows, but the view itself stays where it is on the
    // heap, so the returned pointer remains good until views_ is cleared.
    views_.emplace_back(&doc, std::move(view));
    return views_.back().second.get();
  }
  // Walks the track's event list in order and returns the first event that is a note and a
  // note-on, or null for a track without one. GetNext moves the position on, so the loop header
  // has no step of its own. The track must exist, as its pointer is used unchecked.
  static CMidiEvent* FirstNote(CMidDoc& doc, int track) {
    const CGlobalList& events = doc.sequence.GetTrack(track)->events();
    for (ListPos p = events.GetHeadPosition(); p;)
      if (auto* e = static_cast<CMidiEvent*>(events.GetNext(p, 1)); e && e->IsNote() && e->IsNoteOn()) return e;
    return nullptr;
  }
  std::unique_ptr<DocTemplate> overview_, roll_;
  // Each view with the document it was added to; the view is owned, the document is not.
  std::vector<std::pair<CMidDoc*, std::unique_ptr<CMidView>>> views_;
};

// Switching tracks refits the pitch range: few or no notes give a widened range around them, a
// wide spread is taken as it is, and a stored mapping wins over both.
TEST_F(PianoRollTest, ATrackIsFittedToItsNotesUnlessAMappingWasSaved) {
  CMidDoc* doc = NewSong({{64}, {}, {60, 61}, {40, 90}});
  ASSERT_NE(doc, nullptr);
  CMidView* view = Open(*doc, 1);
  ASSERT_NE(view, nullptr);
  const struct {
    int track, lowNote, highNote;
  } cases[] = {{2, 51, 68}, {3, 55, 67}, {4, 40, 90}};
  for (const auto& c : cases) {
    doc->SetTrackSettings(c.track, nullptr);
    view->SelectTrack(c.track);
    EXPECT_EQ(view->GetDisplayTrack(), c.track);
    // The top edge belongs to the key above the highest, hence 59 and not 60. For keys 55 to 67
    // the bottom is -640 and the top 1024, so the extent is 1664, 13 keys of 128, and the centre
    // lies at 192.
    const int32_t bottom = (c.lowNote - 60) * 128, top = (c.highNote - 59) * 128;
    EXPECT_EQ(view->Mapping().WindYExt, top - bottom) << c.track;
    EXPECT_EQ(view->Mapping().WindYOrg, bottom + (top - bottom) / 2) << c.track;
  }
  ViewMapping saved = view->Mapping();
  saved.WindYOrg = 1000;
  saved.WindYExt = 3000;
  // The qualified name calls the base class version directly, so the mapping is stored without
  // going through CMidDoc's own SetTrackSettings. The values 1000 and 3000 fit no range of whole
  // keys, so they can't come from a fit.
  doc->MidiDocumentCore::SetTrackSettings(2, &saved);
  view->SelectTrack(2);
  EXPECT_EQ(view->Mapping().WindYOrg, 1000);
  EXPECT_EQ(view->Mapping().WindYExt, 3000);
}

TEST_F(PianoRollTest, NextAndPreviousTrackWrapAround) {
  CMidDoc* doc = NewSong({{60}, {62}, {64}});
  ASSERT_NE(doc, nullptr);
  CMidView* view = Open(*doc, 1);
  ASSERT_NE(view, nullptr);
  // Index 0 may be reported as the first track, but the view doesn't stop there when stepping, so
  // the expected target becomes track 1.
  const int first = doc->sequence.GetFirstTrackIndex() == 0 ? 1 : doc->sequence.GetFirstTrackIndex();
  view->OnPrevTrack();
  EXPECT_EQ(view->GetDisplayTrack(), 3);  // before the first: the last
  view->OnNextTrack();
  EXPECT_EQ(view->GetDisplayTrack(), first);  // past the last: the first, never track 0
  view->OnNextTrack();
  EXPECT_EQ(view->GetDisplayTrack(), 2);
  EXPECT_TRUE(view->CanShowNextTrack() || doc->sequence.GetTrackCount() <= 3);
}

TEST_F(PianoRollTest, ZoomHalvesAndDoublesWithinItsLimitsByArea) {
  CMidDoc* doc = NewSong({{60, 64, 67}});
  ASSERT_NE(doc, nullptr);
  CMidView* view = Open(*doc, 1);
  ASSERT_NE(view, nullptr);
  // Starts from round numbers inside the limits, so every halving below is exact.
  view->SetZoom(16000, 2048, 0, 0);
  ASSERT_EQ(view->Mapping().WindXExt, 16000);
  const int noteX = 400, noteY = 300;
  // The area under the point decides which axes a click scales: 1 is the note area with both, 2
  // the keyboard strip with pitch, 3 the ruler with time, and 0 the corner where the two strips
  // meet.
  ASSERT_EQ(view->ZoomAreaAt(noteX, noteY), 1);
  ASSERT_EQ(view->ZoomAreaAt(50, noteY), 2);
  ASSERT_EQ(view->ZoomAreaAt(noteX, 5), 3);
  EXPECT_EQ(view->ZoomAreaAt(50, 5), 0);
  // True zooms in, which halves the visible extent: 16000 by 2048 becomes 8000 by 1024.
  view->ZoomClick(noteX, noteY, true);
  EXPECT_EQ(view->Mapping().WindXExt, 8000);
  EXPECT_EQ(view->Mapping().WindYExt, 1024);
  // The second click leaves 4000 by 512. The pitch extent isn't checked here, but the next step
  // shows it: zooming out over the keyboard doubles 512 back to 1024 and leaves the time at 4000.
  view->ZoomClick(noteX, noteY, true);
  EXPECT_EQ(view->Mapping().WindXExt, 4000);
  view->ZoomClick(50, noteY, false);  // the keyboard strip: pitch only
  EXPECT_EQ(view->Mapping().WindXExt, 4000);
  EXPECT_EQ(view->Mapping().WindYExt, 1024);
  view->ZoomClick(noteX, 5, false);  // the ruler: time only
  EXPECT_EQ(view->Mapping().WindXExt, 8000);
  EXPECT_EQ(view->Mapping().WindYExt, 1024);
  const struct {
    // Both extents stop at 128 from below, zero and negative requests included. The upper limits
    // differ: 32768 for time and 16384 for pitch.
    int32_t x, y, wantX, wantY;
  } limits[] = {{1, 1, 128, 128}, {0, 0, 128, 128}, {-5, -5, 128, 128}, {1 << 30, 1 << 30, 32768, 16384}};
  for (const auto& c : limits) {
    view->SetZoom(c.x, c.y, 0, 0);
    EXPECT_EQ(view->Mapping().WindXExt, c.wantX) << c.x;
    EXPECT_EQ(view->Mapping().WindYExt, c.wantY) << c.y;
  }
  // The last limit case left 32768 by 16384. Time needs eight halvings to reach 128 and pitch
  // seven, so twelve clicks run past both limits and must stay there.
  for (int i = 0; i < 12; ++i) view->ZoomClick(noteX, noteY, true);
  EXPECT_EQ(view->Mapping().WindXExt, 128);
  EXPECT_EQ(view->Mapping().WindYExt, 128);
  view->Render();  // a mapping at its limits still draws
}

TEST_F(PianoRollTest, VerticalPagesMoveByWholeKeysAndTheTopShowsTheHighestKeys) {
  CMidDoc* doc = NewSong({{60}});
  ASSERT_NE(doc, nullptr);
  CMidView* view = Open(*doc, 1);
  ASSERT_NE(view, nullptr);
  view->UpdateVertScroll(false, true);
  const int32_t before = view->Mapping().WindYOrg;
  view->OnVScroll(CMidView::kPageForward, 0);
  // Pitch grows upwards while a page forward moves down the keyboard, so the origin falls and the
  // old value minus the new one is positive.
  const int32_t moved = before - view->Mapping().WindYOrg;
  EXPECT_GT(moved, 0);
  // Moves and page steps are multiples of 128, one key; a remainder would leave a key cut at the
  // edge after every page.
  EXPECT_EQ(moved % 128, 0);
  EXPECT_EQ(view->VertBar()->pageStep() % 128, 0);
  view->OnVScroll(CMidView::kToStart, 0);  // the thumb at the top: the highest keys
  // Scrolling changes the mapping; this carries it into the device context, whose conversion is
  // used next.
  view->SetupMapping(nullptr);
  // The pixel row at AxesWidth, where the ruler strip ends, has to show the top of the key range.
  // The bar runs the other way round, so its minimum goes with the highest keys.
  EXPECT_EQ(view->MidDC().DPtoLPY(view->Mapping().AxesWidth), CKeyBoard::logYmax);
  EXPECT_EQ(view->VertBar()->value(), view->VertBar()->minimum());
}

// Left and right move the selected note by 24 ticks, a quarter of a beat; up and down shift it by
// a semitone. Each step starts from the result of the one before.
TEST_F(PianoRollTest, ArrowKeysMoveAndTransposeTheSelection) {
  CMidDoc* doc = NewSong({{60}});
  ASSERT_NE(doc, nullptr);
  CMidView* view = Open(*doc, 1);
  ASSERT_NE(view, nullptr);
  CMidiEvent* note = FirstNote(*doc, 1);
  ASSERT_NE(note, nullptr);
  const struct {
    Qt::Key key;
    int32_t time;
    int pitch;
  } steps[] = {{Qt::Key_Right, 24, 60}, {Qt::Key_Right, 48, 60}, {Qt::Key_Left, 24, 60}, {Qt::Key_Up, 24, 61},
               {Qt::Key_Down, 24, 60},  {Qt::Key_Down, 24, 59}};
  for (const auto& s : steps) {
    // The note is looked up again around every key, since an edit may put another event in its
    // place. The selection is restored when it didn't survive, because the arrow keys act on
    // selected notes.
    note = FirstNote(*doc, 1);
    if (!note->IsSelected()) note->SetSelected(true, false, nullptr);
    QTest::keyClick(view, s.key);
    note = FirstNote(*doc, 1);
    EXPECT_EQ(note->GetTime(), s.time) << s.key;
    EXPECT_EQ(note->GetPitch(), s.pitch) << s.key;
  }
  // With the virtual drum kit on, letters play drums and never reach the view.
  DrumKitOn kit;
  // Declared after the kit and therefore destroyed before it, so the service registration ends
  // while the kit still exists.
  ScopedService<MidiEngineHost> host{SetMidiEngineHost, &kit};
  // With the kit off, S and Space would act on the document; the shuttle flag and the playing
  // state have to stay as they were.
  const int shuttle = doc->shuttleOn;
  QTest::keyClick(view, Qt::Key_S);
  EXPECT_EQ(doc->shuttleOn, shuttle);
  // Every other key goes to the kit too, pressed and released.
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_FALSE(doc->IsPlaying());
  // A key click is a press and a release, so two clicks give four entries, in that order.
  const std::vector<std::pair<int, bool>> played{
      {Qt::Key_S, true}, {Qt::Key_S, false}, {Qt::Key_Space, true}, {Qt::Key_Space, false}};
  EXPECT_EQ(kit.keys, played);
}

// The lookup is static and needs no view. Modifiers count: 2 on the keypad gives command 318 while
// 2 on the main row gives 0, which means no step command; Left gives 324 alone and 326 with Ctrl.
TEST_F(PianoRollTest, StepKeysMapToTheirCommands) {
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    unsigned id;
  } cases[] = {{Qt::Key_2, Qt::KeypadModifier, 318},      {Qt::Key_7, Qt::KeypadModifier, 313},
               {Qt::Key_9, Qt::NoModifier, 315},          {Qt::Key_Slash, Qt::KeypadModifier, 310},
               {Qt::Key_Period, Qt::KeypadModifier, 323}, {Qt::Key_Left, Qt::NoModifier, 324},
               {Qt::Key_Left, Qt::ControlModifier, 326},  {Qt::Key_Plus, Qt::KeypadModifier, 327},
               {Qt::Key_Return, Qt::NoModifier, 325},     {Qt::Key_2, Qt::NoModifier, 0}};
  for (const auto& c : cases) EXPECT_EQ(CMidView::StepCommandOfKey(c.key, c.modifiers), c.id) << c.key;
}

TEST_F(PianoRollTest, ARubberBandOverNotesOfTwoTracksReportsTrack127) {
  CMidDoc* doc = NewSong({{60}, {62}});
  ASSERT_NE(doc, nullptr);
  CMidView* view = Open(*doc, 1);
  ASSERT_NE(view, nullptr);
  view->Render();
  SelectionListener listener;
  // The listener lives on the stack, so it has to leave the document before this function returns
  // by any path.
  doc->AddView(&listener);
  CMidiEvent* notes[2] = {FirstNote(*doc, 1), FirstNote(*doc, 2)};
  const uint32_t id = 3;
  for (int i = 0; i < 2; ++i) {
    auto t = std::make_unique<CMidTracker>(view);
    // The boxes cover x from 200 to 240 and from 250 to 290, both at y from 200 to 210. The band
    // from (150, 150) to (350, 250) encloses them, and its starting point hits neither, so the
    // press begins a band and not a drag.
    const RECT r{200 + 50 * i, 200, 240 + 50 * i, 210};
    t->SetStyle(0x4B, 0, 0);
    t->SetObject(&id, notes[i], &r);
    // The tracker list takes ownership; the note events stay with their tracks.
    view->Trackers().Add(std::move(t), false);
  }
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
  // Built by hand so that the left button counts as held during the move, which is what makes it a
  // drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(350, 250), QPointF(350, 250), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(view, &move);
  EXPECT_TRUE(view->RubberBandDrawn());
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(350, 250));
  // Done ahead of the assertion below: a failed ASSERT leaves the function at once and would
  // destroy the listener while the document still pointed to it.
  doc->RemoveView(&listener);
  ASSERT_FALSE(listener.tracks.empty());
  // A selection confined to one track would report that track's number; notes from tracks 1 and 2
  // together give 127.
  EXPECT_EQ(listener.tracks.back(), 127);
  EXPECT_TRUE(notes[0]->IsSelected());
  EXPECT_TRUE(notes[1]->IsSelected());
}

// The drag owner is kept outside the view, so one left behind by an interrupted drag would block
// later drags in other views as well.
TEST_F(PianoRollTest, LosingTheFocusEndsADragSoTheNextOneStarts) {
  CMidDoc* doc = NewSong({{60}});
  ASSERT_NE(doc, nullptr);
  CMidView* view = Open(*doc, 1);
  ASSERT_NE(view, nullptr);
  auto t = std::make_unique<CMidTracker>(view);
  const RECT r{200, 200, 260, 210};
  t->SetStyle(0x4B, 0, 0);
  t->SetObject(nullptr, nullptr, &r);
  view->Trackers().Add(std::move(t), false);
  // The point lies inside the box, 200 to 260 by 200 to 210, so the tracker accepts the press and
  // becomes the drag owner. No release follows; losing the focus has to end the drag instead.
  ASSERT_TRUE(view->Trackers().OnLeftButtonDown(Qt::LeftButton, 230, 205));
  EXPECT_NE(TrackerDragOwner(), nullptr);
  QFocusEvent out(QEvent::FocusOut);
  QCoreApplication::sendEvent(view, &out);
  EXPECT_EQ(TrackerDragOwner(), nullptr);
}

TEST_F(PianoRollTest, PointInfoGivesTheTimeAndTheKeyUnderThePointIntoTheStatusPanes) {
  CMidDoc* doc = NewSong({{61}});
  ASSERT_NE(doc, nullptr);
  CMidView* view = Open(*doc, 1);
  ASSERT_NE(view, nullptr);
  ApplyViewPosition(ViewPosition{0, 16000, 100, 1000, 100}, *view);  // 16 ticks a pixel
  view->SetupMapping(nullptr);
  // Measures are counted from 0 here, so index 1 is the start of measure 2.
  const int32_t bar2 = doc->measureMap.GetStart(1);
  // The tick has to fall on a whole pixel, or the expected text would be off by a few ticks. At
  // 384 ticks it is 24 pixels past the keyboard strip, x = 124.
  ASSERT_EQ(bar2 % 16, 0);
  // Key 61 starts one key above the zero line, at 128; adding 64 aims at its middle, so rounding
  // to pixels can't slip to a neighbouring key.
  const int x = 100 + bar2 / 16, y = view->MidDC().LPtoDPY(128 + 64);  // measure 2, key 61
  // The format is a setting of the whole process, so it is put back at the end for the other
  // tests.
  const int savedFormat = MidiTimeDisplayFormat();
  SetMidiTimeDisplayFormat(kTimeMeasureBeatTick);
  const struct {
    int x, y;
    const char *time, *pitch;
  } cases[] = {
      {x, y, "2:1:000", "C#-5"},  // the note area
      {50, y, "", "C#-5"},        // the keyboard strip: no time
      {x, 5, "2:1:000", ""},      // the ruler: no key
  };
  QString time, pitch;
  for (const auto& c : cases) {
    view->GetPointInfo(POINT{c.x, c.y}, &time, &pitch);
    EXPECT_EQ(time, c.time) << c.x << ',' << c.y;
    EXPECT_EQ(pitch, c.pitch) << c.x << ',' << c.y;
  }
  // A mouse move puts them into panes 1 and 2 of the status bar (the view is its own window here).
  auto* bar = new QWidget(view);
  // The view finds the bar and its panes by these object names. The widgets are children of the
  // view and are deleted with it.
  bar->setObjectName("bar59393");
  auto* timePane = new QLabel(bar);
  timePane->setObjectName("pane21");
  auto* pitchPane = new QLabel(bar);
  pitchPane->setObjectName("pane22");
  QMouseEvent move(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &move);
  EXPECT_EQ(timePane->text(), "2:1:000");
  EXPECT_EQ(pitchPane->text(), "C#-5");
  // The overview names no key.
  COverView overview;
  // Another stack object attached to the document, so it too is removed before the function ends.
  doc->AddView(&overview);
  overview.resize(600, 400);
  overview.GetPointInfo(POINT{300, 200}, &time, &pitch);
  EXPECT_FALSE(time.isEmpty());
  EXPECT_TRUE(pitch.isEmpty());
  doc->RemoveView(&overview);
  SetMidiTimeDisplayFormat(savedFormat);
}

// Records the workspaces the frame is asked for.
struct WorkspaceFrame : MainFrameBase {
  // One entry for each request, in order, so that both a missing and a repeated request show.
  std::vector<unsigned> kinds;
  void SelectWorkspace(unsigned kind) override { kinds.push_back(kind); }
};

// Two views share the document and therefore its one recorder. Whichever gains the focus sets the
// recorder's target to its own track and channel.
TEST_F(PianoRollTest, TheFocusedViewsTrackTakesTheTakeAndActivationBringsTheMidiWorkspace) {
  CMidDoc* doc = NewSong({{60}, {62}});
  ASSERT_NE(doc, nullptr);
  CMidView* first = Open(*doc, 1);
  CMidView* second = Open(*doc, 2);
  ASSERT_TRUE(first && second);
  // Channels are shown from 1 while the recorder's offset starts at 0: channel 3 becomes offset 2.
  // The first view was opened on channel 1 and gives 0.
  second->SetDisplayChannel(3);
  CMidiRecorder& recorder = doc->recorder();
  QFocusEvent in(QEvent::FocusIn);
  QCoreApplication::sendEvent(second, &in);
  EXPECT_EQ(recorder.target_track(), 2);
  EXPECT_EQ(recorder.channel_offset(), 2);
  QCoreApplication::sendEvent(first, &in);
  EXPECT_EQ(recorder.target_track(), 1);
  EXPECT_EQ(recorder.channel_offset(), 0);

  WorkspaceFrame frame;
  // The view reaches the frame through its parent chain. Without a parent it would be a window of
  // its own and find no frame to ask.
  first->setParent(&frame);
  first->OnActivateView(true, first, nullptr);
  // Losing the activation must not ask for a workspace, so one entry, 30, remains after both
  // calls.
  first->OnActivateView(false, nullptr, first);
  // The frame is on the stack and would delete its children, but this view belongs to views_;
  // unhooking it prevents a second delete.
  first->setParent(nullptr);
  EXPECT_EQ(frame.kinds, std::vector<unsigned>{30});
}

// A song set up without windows of its own (a score's partner) leaves the other documents'
// windows where they are; a song with an overview tiles the area.
TEST_F(PianoRollTest, ASongWithoutWindowsLeavesTheOtherWindowsInPlace) {
  AppBase app;
  auto* frame = new MainFrameBase;
  app.SetMainFrame(frame);
  frame->setGeometry(0, 0, 1600, 1000);
  frame->show();
  QMdiSubWindow* score = frame->MdiArea()->addSubWindow(new QWidget);
  score->setGeometry(40, 30, 700, 500);
  score->show();
  // Shows and layout changes are partly posted as events; handling them now means that later
  // differences in geometry come from the calls under test.
  QCoreApplication::processEvents();
  {
    // Kept in its own scope so the partner is gone before the song with an overview is set up.
    CMidDoc partner;
    ASSERT_EQ(partner.SetupDocumentViews(QString(), false, false, false), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(score->geometry(), QRect(40, 30, 700, 500));
  }
  CMidDoc* song = NewSong({{60}});
  ASSERT_NE(song, nullptr);
  ASSERT_EQ(song->SetupDocumentViews(QString(), true, false, false), 1);
  QCoreApplication::processEvents();
  EXPECT_NE(score->geometry(), QRect(40, 30, 700, 500)) << "tiled with the song's overview";
  // The song's windows sit in the frame's area, so the documents are closed first, then the
  // application lets go of the frame, and only then is it deleted.
  overview_->CloseAllDocuments();
  app.SetMainFrame(nullptr);
  delete frame;
}

TEST_F(PianoRollTest, RecordingOptionsFollowRecordModeAndTheCommandsReachTheDocument) {
  CMidDoc* doc = NewSong({{60}, {62}});
  ASSERT_NE(doc, nullptr);
  CMidView* view = Open(*doc, 1);
  // Runs the update pass alone, which asks for the state of a command without executing it, and
  // returns whether it is enabled and its check value.
  auto state = [&](unsigned id) {
    CmdUI ui(id);
    view->OnCmdMsg(id, CommandTarget::Pass::Update, &ui);
    return std::pair<bool, int>(ui.Enabled(), ui.Check());
  };
  auto run = [&](unsigned id) { view->OnCmdMsg(id, CommandTarget::Pass::Execute, nullptr); };
  // The menu's option entries wait for record mode, the toolbar's do not; nothing records yet.
  const struct {
    unsigned id;
    // Enabled state outside and inside record mode. The pairs 22434 with 22451 and 22436 with
    // 22453 differ only outside it, and 22428 and 22438 stay off in both as no take is running.
    bool outside, inside;
  } rules[] = {{22434, true, true},  {22451, false, true}, {22436, true, true},   {22453, false, true},
               {22427, true, true},  {22428, false, false}, {22438, false, false}, {22460, true, true},
               {32872, true, true},  {22442, true, true}};
  for (const int mode : {0, 1}) {
    doc->recordMode = mode;
    for (const auto& r : rules) EXPECT_EQ(state(r.id).first, mode ? r.inside : r.outside) << r.id << " mode " << mode;
  }
  doc->recordMode = 0;
  run(22442);
  EXPECT_EQ(doc->recordMode, 1);
  EXPECT_EQ(state(22442).second, 1);
  // The starting values aren't assumed; the commands only have to flip whatever they find.
  const bool metronome = doc->recorder().metronome, synchro = doc->recorder().synchroStart;
  run(22453);
  run(22451);
  EXPECT_NE(doc->recorder().metronome, metronome);
  EXPECT_NE(doc->recorder().synchroStart, synchro);
  // The check of 22436 follows the same metronome flag that 22453 has just toggled, so the two
  // entries can't disagree.
  EXPECT_EQ(state(22436).second, doc->recorder().metronome ? 1 : 0);
  const int console = doc->consoleShown;
  run(32872);
  EXPECT_NE(doc->consoleShown, console);
  EXPECT_EQ(state(32873).second, doc->miniConsoleShown ? 1 : 0);
  // Step Time Record: step mode on, the metronome off, and out of record mode again.
  doc->recorder().metronome = true;
  run(22459);
  EXPECT_TRUE(doc->recorder().step_mode());
  EXPECT_FALSE(doc->recorder().metronome);
  EXPECT_EQ(doc->recordMode, 0);
  // Delete Track takes the shown track away.
  run(22460);
  // Track 2 keeps its number after track 1 is gone; numbers aren't closed up.
  EXPECT_EQ(doc->sequence.GetTrack(1), nullptr);
  EXPECT_NE(doc->sequence.GetTrack(2), nullptr);
}

// Counts the Track Properties dialogs by track and cancels them.
struct PianoRollTrackProperties {
  std::vector<int> tracks;
  // The comma expression first records the track and then yields false, which cancels the dialog.
  // The lambda holds the address of this object, so the object must stay in place while it is in
  // use.
  DialogAnswerer<CTrackPropertiesDlg> answerer{[this](CTrackPropertiesDlg& d) { return tracks.push_back(d.track), false; }};
};

TEST_F(PianoRollTest, OptionsTrackAndInstrumentSettingsTakeTheShownTrackAndChannel) {
  CMidDoc* doc = NewSong({{60}, {62}});
  ASSERT_NE(doc, nullptr);
  // Channel 3 of track 2 plays on port 1, channel 1 of it on port 0.
  doc->sequence.GetTrack(2)->set_channel_map(2, static_cast<uint16_t>(1 << 4 | 2));
  CMidView* view = Open(*doc, 2);
  std::vector<int> ports;
  const auto seePort = [&ports](QDialog& d) {
    if (auto* settings = dynamic_cast<CInstrumentSettingsDlg*>(&d)) ports.push_back(settings->shownPort());
    d.reject();
  };
  auto run = [&](unsigned id) { return view->OnCmdMsg(id, CommandTarget::Pass::Execute, nullptr); };
  // (shown channel, port the dialog opens on).
  const std::pair<int, int> cases[] = {{3, 1}, {1, 0}, {3, 1}};
  for (const auto& [channel, port] : cases) {
    view->SetDisplayChannel(channel);
    // The script has to be queued before the command runs, because the modal dialog holds up the
    // call until something closes it.
    PushModalScript(seePort);
    EXPECT_TRUE(run(22468));
    ASSERT_FALSE(ports.empty()) << channel;
    EXPECT_EQ(ports.back(), port) << channel;
  }
  EXPECT_EQ(ports.size(), 3u);
  PianoRollTrackProperties properties;
  EXPECT_TRUE(run(22419));
  view->ShowTrack(1, 1, 20 * 384);
  EXPECT_TRUE(run(22419));
  EXPECT_EQ(properties.tracks, (std::vector<int>{2, 1}));
}

// The transport over the timer library on its manual clock and capture ports.
class PianoRollTransportTest : public PianoRollTest {
 protected:
  PianoRollTransportTest() {
    // The manual clock is chosen before the engine starts, so playback moves only when a test
    // advances it. The capture devices are already in place, as members are built before this body
    // runs.
    timer_library::UseManualClock(true);
    InitializeDll();
  }
  ~PianoRollTransportTest() override {
    // The derived destructor runs before the base one, so views_ and the documents are still
    // intact here. Recorders and players have to stop before the engine and its timers are
    // released.
    for (auto& [doc, view] : views_) {
      doc->recorder().StopRecordingOnly();
      doc->player().Stop(false);
    }
    BeforeFreeDll();
    timer_library::UseManualClock(false);
  }
  CaptureMidiDevices devices_{2, 2};
  // Declared after devices_, so it is destroyed first and the ports outlast their registration.
  ScopedService<MidiDevices> scopedDevices_{SetMidiDevices, &devices_};
};

TEST_F(PianoRollTransportTest, SpacePausesAndResumesPlayback) {
  CMidDoc* doc = NewSong({{60, 62, 64, 65}});
  ASSERT_NE(doc, nullptr);
  doc->sequence.BuildMeasureMap(doc->measureMap);
  CMidView* view = Open(*doc, 1);
  const struct {
    bool playing, paused;
  } steps[] = {{true, false}, {true, true}, {true, false}};
  for (const auto& s : steps) {
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(doc->IsPlaying(), s.playing);
    EXPECT_EQ(doc->player().paused(), s.paused);
  }
}

// With the shuttle on the player waits paused; a drag in the notes scrubs through the song with the
// mouse held by the view, and the release ends both.
TEST_F(PianoRollTransportTest, ADragWithTheShuttleOnScrubsAndHoldsTheMouse) {
  // Sixty-four notes of one pitch, 96 ticks apart, fill 6144 ticks or 16 measures of 384, so the
  // drag stays over the song.
  CMidDoc* doc = NewSong({std::vector<int>(64, 60)});
  ASSERT_NE(doc, nullptr);
  doc->sequence.BuildMeasureMap(doc->measureMap);
  CMidView* view = Open(*doc, 1);
  // Qt lets only a visible widget grab the mouse, so the view has to be shown for this test.
  view->show();
  SetCurrentMidDoc(doc);
  doc->OnOptionsShuttleOn();
  ASSERT_TRUE(doc->IsPlaying());
  ASSERT_TRUE(doc->player().paused());
  const auto move = [&](int x) {
    QMouseEvent e(QEvent::MouseMove, QPointF(x, 300), QPointF(x, 300), Qt::NoButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(view, &e);
  };
  // The press alone must not start scrubbing, or a plain click would disturb the waiting player;
  // the first move does.
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
  EXPECT_FALSE(doc->player().scrubbing());
  EXPECT_TRUE(doc->IsPlaying());
  EXPECT_TRUE(doc->player().paused());
  move(350);
  EXPECT_TRUE(doc->player().scrubbing());
  EXPECT_EQ(QWidget::mouseGrabber(), view);
  move(400);
  // While scrubbing, the song position is the tick under the pointer, taken through the view's own
  // conversion.
  EXPECT_EQ(doc->position, view->MidDC().DPtoLPX(400));
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
  EXPECT_FALSE(doc->player().scrubbing());
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  EXPECT_TRUE(doc->player().paused());
}

TEST_F(PianoRollTransportTest, StepKeysSetTheLengthAndMoveTheStepPosition) {
  CMidDoc* doc = NewSong({{60}});
  ASSERT_NE(doc, nullptr);
  doc->sequence.BuildMeasureMap(doc->measureMap);
  // One note gives a single measure; eight measures, up to tick 3072, leave the step keys
  // somewhere to go.
  doc->measureMap.ExtendToTick(384 * 8);
  CMidView* view = Open(*doc, 1);
  SetCurrentMidDoc(doc);
  CMidiRecorder& recorder = doc->recorder();
  recorder.set_input_mask(1);
  recorder.Start(view, &doc->sequence, 192, 4, false, true);
  ASSERT_TRUE(recorder.IsRecording());
  ASSERT_TRUE(recorder.step_mode());
  // An odd 3/3 length, so that the quarter set by the keypad is a visible change.
  recorder.stepNumerator = recorder.stepDenominator = 3;
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int32_t position;
  } steps[] = {
      {Qt::Key_2, Qt::KeypadModifier, 0},                       // a quarter step
      {Qt::Key_2, Qt::KeypadModifier | Qt::ShiftModifier, 96},  // and a quarter rest
      {Qt::Key_Right, Qt::NoModifier, 192},                     // the next beat
      {Qt::Key_Left, Qt::NoModifier, 96},                       // the beat before
      {Qt::Key_Plus, Qt::KeypadModifier, 384},                  // the measure's end
      {Qt::Key_Left, Qt::ControlModifier, 0},                   // a measure start: the one before
  };
  for (const auto& s : steps) {
    QTest::keyClick(view, s.key, s.modifiers);
    EXPECT_EQ(recorder.step_time(), s.position) << s.key;
  }
  EXPECT_EQ(recorder.stepNumerator, 1);
  EXPECT_EQ(recorder.stepDenominator, 4);
  // Closing the recording view ends the take.
  doc->recordMode = 1;
  // The view is destroyed without being detached first, so its own teardown has to end the take
  // and clear the recorder's pointer. The document stays open, and the fixture later finds views_
  // empty.
  views_.clear();
  EXPECT_FALSE(recorder.IsRecording());
  EXPECT_EQ(recorder.view(), nullptr);
}

}  // namespace
