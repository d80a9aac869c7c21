/*
 * Exercises the MIDI views through real documents, widgets and mouse gestures. A test takes a
 * document from the fixture, adds notes, and opens a piano roll on it; painting the roll registers
 * the trackers that later presses land on, so a gesture needs a rendered view first. Gestures
 * reach the trackers either as Qt mouse events or straight through the view's tracker list, and
 * the checks then read the events, the undo list, the hints sent to views, the mapping or the
 * painted pixels. The held keys, the current document and the template lookup are process-wide, so
 * the fixture sets them up and puts them back around each test.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <memory>

#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "midi/model/midi_undo_list.h"
#include "midi/model/note_event.h"
#include "midi/model/score_event_kinds.h"
#include "midi_views/keyboard_strip.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"
#include "midi_views/midi_frames.h"
#include "midi_views/note_drawing.h"
#include "midi_views/over_view.h"
#include "midi_views/ruler_drawing.h"
#include "midi_views/song_drawing.h"
#include "midi_views/track_labels.h"
#include "midi/engine/midi_player.h"
#include "platform/docview/doc_template.h"
#include "platform/midi_devices.h"
#include "midi_views/widgets/midi_edit_dlgs.h"
#include "platform/ui/testing/dialog_answers.h"
#include "platform/testing/scoped_service.h"
#include "platform/timer_library.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/key_state.h"
#include "score/engine/music_font.h"

namespace {

// The modifier keys the code under test sees as held. Set it just before a gesture and clear it
// straight after, so that the following checks and undo run without held keys.
Qt::KeyboardModifiers g_held = Qt::NoModifier;
Qt::KeyboardModifiers HeldForTest() { return g_held; }

// Records the updates the views hear.
class UpdateListener : public View {
 public:
  // Hints in the order they arrived. A gesture may send several, so the tests search the list for
  // the expected one instead of comparing the whole.
  std::vector<int> codes;
  void OnUpdate(View*, intptr_t hint, void*) override { codes.push_back(static_cast<int>(hint)); }
};

// Owns the templates and the piano rolls of a test. Documents belong to the overview template and
// are closed in the destructor, so a test must not delete the pointers that NewDoc and Open
// return.
class SongDrawingTest : public ::testing::Test {
 protected:
  SongDrawingTest() {
    previousSource_ = SetModifierSource(&HeldForTest);
    g_held = Qt::NoModifier;
    // Returns a factory for one kind of view. The inner lambda copies the kind, so the factory
    // stays usable after this constructor has returned.
    auto view = [](int kind) { return [kind] { return NewMidiView(kind); }; };
    overview_ = std::make_unique<DocTemplate>(20753, [] { return new CMidDoc; }, [] { return new CMidiChildWnd; },
                                              view(MidiDocView::kOverview));
    // This template has no document factory: the tests open piano rolls on documents that came
    // from the overview template.
    roll_ = std::make_unique<DocTemplate>(20483, nullptr, [] { return new CMidiChildSplitterWnd; },
                                          view(MidiDocView::kPianoRoll));
    // The lookup is a global that captures this fixture, so the destructor has to reset it before
    // the templates go away. A bit other than 2 or 4 finds no template.
    CMidDoc::TemplateOf() = [this](unsigned bit) -> DocTemplate* {
      return bit == 2 ? overview_.get() : bit == 4 ? roll_.get() : nullptr;
    };
  }
  // The order matters: views leave their documents while both still exist, then the views are
  // destroyed, then the documents close. Only afterwards are the global hooks put back, and the
  // two templates go last, as members.
  ~SongDrawingTest() override {
    for (auto& [doc, view] : views_) doc->RemoveView(view.get());
    views_.clear();
    overview_->CloseAllDocuments();
    // Objects released with deleteLater wait for an event loop, which does not run here, so their
    // deletion is forced while the templates they came from are still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CMidDoc::TemplateOf() = nullptr;
    SetCurrentMidDoc(nullptr);
    SetModifierSource(previousSource_);
  }
  // Gives a new document whose track 1 exists, or null when the template opened nothing of this
  // type; callers assert on that before going on.
  CMidDoc* NewDoc() {
    auto* doc = dynamic_cast<CMidDoc*>(overview_->OpenDocumentFile(QString(), false));
    if (doc) doc->sequence.EnsureTrack(true, 1, false, false);
    return doc;
  }
  // Builds a note-on, merges it with its length into the track, and returns the track's own event
  // found at the merged position, not the local one. Pitch and times are plain values, the channel
  // counts from 0, and the result is null when the merge yields no position.
  CNoteEvent* AddNote(CMidDoc& doc, int track, int pitch, int32_t start, int32_t length, int channel = 0,
                      int velocity = 0) {
    SetCurrentMidDoc(&doc);
    CNoteEvent n(true, 255);
    n.SetPitch(pitch);
    n.SetChannel(channel);
    // A velocity of 0 means "not given" and leaves the one the event was constructed with.
    if (velocity > 0) n.SetVelocity(velocity);
    n.set_delta(start);
    MidiMergeRecord m;
    m.track = doc.sequence.GetTrack(track);
    m.duration = length;
    const ListPos pos = n.MergeIntoTrack(m);
    return pos ? AsNoteEvent(m.track->GetEventAt(pos)) : nullptr;
  }
  // A piano roll of the track, 800 by 600, keys C-4 to C-6, the whole view drawn once.
  CMidView* Open(CMidDoc& doc, int track, int channel = 1) {
    auto view = std::make_unique<CMidView>(MidiDocView::kPianoRoll);
    doc.AddView(view.get());
    // The scroll bars take their width from the widget, so it is added to keep 800 by 600 for the
    // drawing.
    view->resize(800 + CMidView::kScrollBarWidth, 600 + CMidView::kScrollBarWidth);
    view->ShowTrack(track, channel, 20 * 384);
    // A key row is 128 logical units high, so 25 rows take 3200 units. The origin set next is the
    // middle of the shown range, and logical 0 is the lower edge of the row of pitch 60.
    view->SetWindYExtLinked(25 * 128);
    view->SetWindYOrgLinked(0);
    view->OnInitialUpdate();
    // Painting fills the backing picture and registers the trackers; without it a gesture would
    // find nothing to grab.
    view->Render();
    // The fixture keeps the view together with its document for the teardown. The returned pointer
    // stays good when the vector grows, because only the owning pointers are moved.
    views_.emplace_back(&doc, std::move(view));
    return views_.back().second.get();
  }
  // The rectangle is asked for through the note's partner, so the note must already be merged into
  // a track and have its end event.
  static RECT TrackerRect(CMidView& view, CNoteEvent* on) {
    RECT r{};
    GetTrackerRect(*on->GetPartner(), &view, &r);
    return r;
  }
  // Presses, moves halfway, moves to the end and releases, so the tracker sees an intermediate
  // position as in a real drag.
  static void Drag(CMidView& view, QPoint from, QPoint to) {
    QTest::mousePress(&view, Qt::LeftButton, g_held, from);
    const QPoint steps[] = {from + (to - from) / 2, to};
    for (const QPoint& p : steps) {
      // The move is built by hand because it has to carry both the pressed left button and the
      // held modifiers, and QTest::mouseMove takes no modifiers.
      QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(p), Qt::NoButton, Qt::LeftButton, g_held);
      QCoreApplication::sendEvent(&view, &move);
    }
    QTest::mouseRelease(&view, Qt::LeftButton, g_held, to);
  }
  // Counts note-ons only, so a note with its on and off events counts once.
  static int Notes(CMidDoc& doc, int track) {
    int n = 0;
    const CMidiTrack* t = doc.sequence.GetTrack(track);
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p))
      if (CMidiEvent* e = t->GetEventAt(p); e->IsNote() && e->IsNoteOn()) ++n;
    return n;
  }

  ModifierSource previousSource_ = nullptr;
  std::unique_ptr<DocTemplate> overview_, roll_;
  // The document comes first in each pair because the view has to be removed from it before it is
  // destroyed.
  std::vector<std::pair<CMidDoc*, std::unique_ptr<CMidView>>> views_;
};

template <class Tracker>
Tracker* FindTrackerOf(CMidView& view, const std::function<bool(Tracker&)>& match = nullptr) {
  // Returns the first tracker in list order that has the wanted type and passes the match; an
  // empty match accepts any of that type. The result is null when none fits.
  for (int i = 0; i < view.Trackers().Count(); ++i)
    if (auto* t = dynamic_cast<Tracker*>(view.Trackers().At(i)); t && (!match || match(*t))) return t;
  return nullptr;
}

// A press, moves and a release through the view's trackers (buttons as held during the moves).
void TrackerGesture(CMidView& view, std::initializer_list<QPoint> points) {
  // The list needs at least one point. With exactly one the move loop does not run and the release
  // falls on the press, which makes a click.
  const QPoint* p = points.begin();
  view.Trackers().OnLeftButtonDown(Qt::LeftButton, p->x(), p->y());
  for (++p; p != points.end(); ++p) view.Trackers().OnMouseMove(Qt::LeftButton, p->x(), p->y());
  const QPoint last = *(points.end() - 1);
  view.Trackers().OnLeftButtonUp(0, last.x(), last.y());
}

// Heights are held within 1 to 127. The lower end is 1 because a MIDI note-on with velocity 0
// means note-off, so a note drawn flat or downwards would otherwise vanish.
TEST(NoteVelocity, DrawnHeightsGiveDataBytesThatStayNotes) {
  const struct {
    int32_t height;
    int velocity;
  } cases[] = {{0, 1}, {-20, 1}, {1, 1}, {64, 64}, {127, 127}, {128, 127}, {5000, 127}};
  for (const auto& c : cases) EXPECT_EQ(VelocityFromHeight(c.height), c.velocity) << c.height;
}

// With 4 beats, a measure 32 pixels wide gives 8 pixels a beat and shows its lines, while 28
// pixels gives exactly 7 and does not. The other two measures are wide enough at 320 pixels but
// have no usable beat length.
TEST(MeasureLines, BeatLinesNeedMoreThanSevenPixelsABeat) {
  CMeasureMap map;
  CMeasureEvent m;
  m.start = 0;
  m.length = 384;
  m.beats = 4;
  map.SetAt(m, 0);
  m.start = 384;
  m.beats = 0;  // a damaged measure without beats
  map.SetAt(m, 1);
  m.start = 768;
  m.length = 2;
  m.beats = 4;  // beats of no ticks
  map.SetAt(m, 2);
  const struct {
    int measurePixels, measure;
    bool beats;
  } cases[] = {{32, 0, true}, {28, 0, false}, {320, 1, false}, {320, 2, false}};
  for (const auto& c : cases) {
    CMidDC dc;
    // One 384-tick measure is mapped to the pixel width of the case. The negative height turns the
    // y axis round, so that higher pitches lie further up.
    dc.SetWindowExt(384, 128);
    dc.SetViewportExt(c.measurePixels, -16);
    EXPECT_EQ(BeatLinesShown(map, dc, c.measure), c.beats) << c.measurePixels << " " << c.measure;
  }
  int first = 0, last = 0;
  // The range starts before the first measure and ends far beyond the last, at tick 770; the
  // answer must be limited to the measures that exist, 0 to 2.
  ASSERT_TRUE(VisibleMeasures(map, -50, 100000, &first, &last));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 2);
}

TEST_F(SongDrawingTest, TheDisplayChannelIsDrawnOverTheOthersAndEachPaintKeepsOneTrackerANote) {
  CMidDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  // Both notes have the same pitch and time and so cover the same pixels; the colour in the middle
  // tells which was drawn last. The event's channel counts from 0, while the channel given to Open
  // counts from 1.
  CNoteEvent* second = AddNote(*doc, 1, 60, 0, 384, 1);  // channel 2, first in the track
  CNoteEvent* first = AddNote(*doc, 1, 60, 0, 384, 0);
  ASSERT_TRUE(first && second);
  for (CNoteEvent* n : {first, second}) n->SetVelocity(100);
  // Channel 1 has the first brush (black), channel 2 the second (red).
  for (const auto& [channel, rgb] : {std::pair{2, qRgb(255, 0, 0)}, {1, qRgb(0, 0, 0)}}) {
    CMidView* view = Open(*doc, 1, channel);
    const RECT r = TrackerRect(*view, first);
    // The mask drops the alpha byte, so only the colour is compared.
    EXPECT_EQ(view->Backing().pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2) & 0xFFFFFF, rgb & 0xFFFFFF)
        << channel;
    int noteTrackers = 0;
    auto count = [&] {
      noteTrackers = 0;
      for (int i = 0; i < view->Trackers().Count(); ++i)
        noteTrackers += dynamic_cast<CNoteTracker*>(view->Trackers().At(i)) != nullptr;
    };
    count();
    EXPECT_EQ(noteTrackers, 2);
    // A second paint of the same notes must leave two trackers, not four; otherwise a press could
    // meet stale ones.
    view->Render();
    count();
    EXPECT_EQ(noteTrackers, 2);
  }
}

// The document's drawing entry points, each on its own area of a drawn piano roll: what each
// registers and whether it paints.
TEST_F(SongDrawingTest, TheDocumentsDrawingEntryPointsRegisterTheirTrackers) {
  CMidDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  doc->sequence.EnsureTrack(true, 2, false, false);
  ASSERT_NE(AddNote(*doc, 1, 60, 0, 384), nullptr);
  CMidView* view = Open(*doc, 1);
  CMidDC& dc = view->MidDC();
  QImage image(view->size(), QImage::Format_RGB32);
  DrawContext context(&image);
  // From here the view's drawing goes to the image instead of the backing picture, until Detach at
  // the end.
  view->SetupMapping(&context);
  // The argument is a typed null pointer that is never read; it only tells the lambda which
  // tracker type to count.
  auto count = [&]<class Tracker>(Tracker*) {
    int n = 0;
    for (int i = 0; i < view->Trackers().Count(); ++i) n += dynamic_cast<Tracker*>(view->Trackers().At(i)) != nullptr;
    return n;
  };
  const RECT notes = dc.ExtentRect(CMidDC::kNoteArea);
  struct Case {
    const char* name;
    std::function<int()> draw;
    std::function<int()> trackers;
    bool some;
  };
  // Each case pairs a drawing call with the tracker type it should register. "grid only" expects
  // ink but no note tracker, which sets it apart from the full note area.
  const Case cases[] = {
      {"grid only", [&] { return doc->DrawNoteArea(*view, 1, notes, true); }, [&] { return count((CNoteTracker*)nullptr); }, false},
      {"note area", [&] { return doc->DrawNoteArea(*view, 1, notes, false); }, [&] { return count((CNoteTracker*)nullptr); }, true},
      {"bands", [&] { return doc->DrawOverviewBands(*view, 1, notes); }, [&] { return count((CNoteTracker*)nullptr); }, true},
      {"ruler", [&] { return doc->DrawRuler(*view, dc.ExtentRect(CMidDC::kRulerArea)); }, [&] { return count((CRulerTracker*)nullptr); }, true},
      {"keys", [&] { return doc->DrawTrackKeyboard(*view, 1, dc.ExtentRect(CMidDC::kKeyboardArea)); }, [&] { return count((CKeyTracker*)nullptr); }, true},
      {"names", [&] { return doc->DrawOverviewNames(*view, dc.ExtentRect(CMidDC::kKeyboardArea), 30, false); }, [&] { return count((CTrackRowTracker*)nullptr); }, true},
  };
  for (const Case& c : cases) {
    // Trackers and picture start empty for each case, so what is counted and what is painted can
    // only come from this one call.
    view->Trackers().RemoveAll();
    image.fill(Qt::white);
    EXPECT_EQ(c.draw(), 1) << c.name;
    EXPECT_EQ(c.trackers() > 0, c.some) << c.name;
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; ++y)
      for (int x = 0; x < image.width() && !inked; ++x) inked = (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_TRUE(inked) << c.name << " paints";
  }
  // The context and image are locals, but the view lives on until the fixture's teardown, so its
  // device context must let go of them here.
  dc.Detach();
}

// The note runs from 192 to 384 on a grid of 24 ticks. Four steps with Shift add 96, giving 288 to
// 480; eight steps with Ctrl put a copy at 384 to 576; two steps on the right edge move only the
// end, to 432. Ctrl on the right edge leaves the note alone and adds one from its end, 384 to 480.
TEST_F(SongDrawingTest, NoteGesturesEditTheNoteInOneUndoStep) {
  const struct {
    const char* name;
    Qt::KeyboardModifiers held;
    int dxSteps, dyRows;  // a move by whole grid steps across and key rows up
    bool rightEdge;
    int pitch;
    int32_t start, end;
    int notes, code;
  } cases[] = {
      {"two rows up", Qt::NoModifier, 0, 2, false, 62, 192, 384, 1, kHintEventsRangeChanged},
      {"two rows down, across ignored", Qt::NoModifier, 2, -2, false, 58, 192, 384, 1, kHintEventsRangeChanged},
      {"later with Shift", Qt::ShiftModifier, 4, 0, false, 60, 288, 480, 1, kHintEventsMoved},
      {"copy with Ctrl", Qt::ControlModifier, 8, 0, false, 60, 384, 576, 2, kHintEventsInserted},
      {"right edge", Qt::NoModifier, 2, 0, true, 60, 192, 432, 1, kHintEventsMoved},
      {"right edge out with Ctrl: a copy from the end", Qt::ControlModifier, 4, 0, true, 60, 384, 480, 2,
       kHintEventsInserted},
  };
  for (const auto& c : cases) {
    CMidDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    doc->snapStep = 24;
    CNoteEvent* note = AddNote(*doc, 1, 60, 192, 192);
    ASSERT_NE(note, nullptr);
    // Adding the note must not stay in the undo list, or the check below for an empty list after
    // one undo would fail.
    doc->sequence.undo().RemoveAll();
    CMidView* view = Open(*doc, 1);
    UpdateListener listener;
    doc->AddView(&listener);
    const RECT r = TrackerRect(*view, note);
    const int row = std::abs(view->MidDC().LPtoDPSizeY(128));
    const int step = std::abs(view->MidDC().LPtoDPSizeX(24));
    // Pressing on the right edge stretches the note, pressing in its middle moves it. Screen y
    // grows downwards, so rows up are subtracted in the drag.
    const QPoint from(c.rightEdge ? r.right : (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    g_held = c.held;
    Drag(*view, from, from + QPoint(c.dxSteps * step, -c.dyRows * row));
    g_held = Qt::NoModifier;
    // The listener is a local, so it leaves the document before the loop body ends and destroys
    // it.
    doc->RemoveView(&listener);
    // For a copy the event to check is the other note-on, which the loop below searches for; the
    // original must still be at 192.
    CNoteEvent* moved = c.notes == 2 ? nullptr : note;
    if (!moved) {
      for (ListPos p = doc->sequence.GetTrack(1)->events().GetHeadPosition(); p;)
        if (auto* e = AsNoteEvent(static_cast<CMidiEvent*>(doc->sequence.GetTrack(1)->events().GetNext(p, 1)));
            e && e->IsNoteOn() && e != note)
          moved = e;
      EXPECT_EQ(note->GetTime(), 192) << c.name;
    }
    ASSERT_NE(moved, nullptr) << c.name;
    EXPECT_EQ(moved->GetPitch(), c.pitch) << c.name;
    EXPECT_EQ(moved->GetTime(), c.start) << c.name;
    EXPECT_EQ(moved->GetPartner()->GetTime(), c.end) << c.name;
    EXPECT_EQ(Notes(*doc, 1), c.notes) << c.name;
    EXPECT_NE(std::find(listener.codes.begin(), listener.codes.end(), c.code), listener.codes.end()) << c.name;
    // One undo step takes it all back.
    SetCurrentMidDoc(doc);
    // One group is undone and handed to the redo list. An empty undo list afterwards shows that
    // the gesture made a single step.
    doc->sequence.undo().ApplyGroup(&doc->sequence.redo());
    EXPECT_EQ(Notes(*doc, 1), 1) << c.name;
    EXPECT_TRUE(doc->sequence.undo().IsEmpty()) << c.name;
  }
}

// Ctrl-drag copies a note, so a Ctrl press that is released without a move has to be told apart:
// it only clears the selection and leaves time, pitch and note count as they were.
TEST_F(SongDrawingTest, ACtrlClickOnASelectedNoteDeselectsItInPlace) {
  CMidDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  CNoteEvent* note = AddNote(*doc, 1, 60, 192, 192);
  ASSERT_NE(note, nullptr);
  note->SetSelected(true, false, nullptr);
  CMidView* view = Open(*doc, 1);
  const RECT r = TrackerRect(*view, note);
  g_held = Qt::ControlModifier;
  QTest::mouseClick(view, Qt::LeftButton, g_held, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  g_held = Qt::NoModifier;
  EXPECT_FALSE(note->IsSelected());
  EXPECT_EQ(note->GetTime(), 192);
  EXPECT_EQ(note->GetPitch(), 60);
  EXPECT_EQ(Notes(*doc, 1), 1);
}

TEST_F(SongDrawingTest, CtrlOnAnEmptyPlaceDrawsANewNote) {
  const struct {
    bool shift;
    int rows100;  // the drawn height in hundredths of a key row
    int velocity;  // -1: the document's default, 0: less than it
  } cases[] = {{false, 12, -1}, {true, 12, 0}, {true, 100, 127}};
  for (const auto& c : cases) {
    CMidDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    doc->snapStep = 96;
    CMidView* view = Open(*doc, 1, 3);
    CMidDC& dc = view->MidDC();
    // The press lies at tick 384 in the middle of the second row above pitch 60, hence pitch 62.
    // Dragging 192 ticks to the right sets the end at 576; both times lie on the 96-tick grid.
    const QPoint from(dc.LPtoDPX(384), dc.LPtoDPY(2 * 128 + 64));
    // With Shift the rise sets the velocity: a full row is 128 units and is limited to 127, while
    // 12 hundredths of a row give a value below the default. Without Shift the same rise is
    // ignored.
    const int rise = std::abs(dc.LPtoDPSizeY(128)) * c.rows100 / 100;
    g_held = Qt::ControlModifier | (c.shift ? Qt::ShiftModifier : Qt::NoModifier);
    Drag(*view, from, QPoint(dc.LPtoDPX(384 + 192), from.y() - rise));
    g_held = Qt::NoModifier;
    ASSERT_EQ(Notes(*doc, 1), 1) << c.rows100;
    // The track may begin with events that are not notes, so the walk goes on to the first note.
    CMidiEvent* on = doc->sequence.GetTrack(1)->GetHeadEvent();
    while (on && !on->IsNote()) on = static_cast<CMidiEvent*>(doc->sequence.GetTrack(1)->events().GetAt(on->GetNextInTrack()));
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(on->GetPitch(), 62) << c.rows100;
    // The view was opened on channel 3 counted from 1, which the event stores as 2.
    EXPECT_EQ(on->GetChannel(), 2);
    EXPECT_EQ(on->GetTime(), 384);
    EXPECT_EQ(on->GetPartner()->GetTime(), 576);
    if (c.velocity < 0) {
      EXPECT_EQ(on->GetVelocity(), doc->defaultVelocity);
    } else if (c.velocity == 0) {
      EXPECT_LT(on->GetVelocity(), doc->defaultVelocity);
    } else {
      EXPECT_EQ(on->GetVelocity(), c.velocity) << "a full row";
    }
  }
}

TEST_F(SongDrawingTest, AMeasureDraggedRightInsertsItsLengthsAndLeftPullsBack) {
  CMidDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  CNoteEvent* note = AddNote(*doc, 1, 60, 384 * 2, 96);
  doc->measureMap.ExtendToCount(8);
  CMidView* view = Open(*doc, 1);
  // Two measures of 384 ticks go in ahead of the note, which moves from 768 to 1536. The second
  // call takes the same 768 ticks out again.
  CRulerTracker::ShiftMeasures(*view, 1, 2, 0);
  EXPECT_EQ(note->GetTime(), 384 * 4);
  CRulerTracker::ShiftMeasures(*view, 3, -1, 384 + 10);
  EXPECT_EQ(note->GetTime(), 384 * 2);
}

TEST_F(SongDrawingTest, StretchingAMeasureKeepsItsStartInPlace) {
  CMidDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  AddNote(*doc, 1, 60, 384 * 30, 96);
  doc->measureMap.ExtendToCount(40);
  CMidView* view = Open(*doc, 1);
  CMidDC& dc = view->MidDC();
  // (measure stretched, its new width as a share of the old): wider zooms in, narrower out.
  const struct {
    int measure;
    double factor;
  } cases[] = {{0, 2.0}, {3, 1.5}, {2, 0.5}};
  // The cases run one after another on the same view, so each starts from the zoom the last one
  // left and measures its pixels afresh.
  for (const auto& c : cases) {
    const int32_t start = doc->measureMap.GetStart(c.measure), end = doc->measureMap.GetEnd(c.measure);
    const int left = dc.LPtoDPX(start), width = dc.LPtoDPX(end) - left;
    // The checks allow one or two pixels for rounding, which would mean little for a measure only
    // a few pixels wide.
    ASSERT_GT(width, 4);
    const RECT before{left, 0, left + width, 10};
    const RECT after{left, 0, left + static_cast<int>(width * c.factor), 10};
    CRulerTracker::ApplyZoom(*view, before, after);
    // The start must stay under the same pixel, so a zoom has to move the horizontal origin as
    // well as the extent, except where the start already sits at the origin.
    EXPECT_NEAR(dc.LPtoDPX(start), left, 1) << c.measure;
    EXPECT_NEAR(dc.LPtoDPX(end) - dc.LPtoDPX(start), width * c.factor, 2) << c.measure;
  }
}

TEST_F(SongDrawingTest, LabelRowsSkipTrackZeroAndMissingTracks) {
  CMidDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  // This leaves track 2 missing. Rows are 30 pixels high from y 20, so track 1 is at 20 and track
  // 3 follows directly at 50: a missing track takes up no row.
  doc->sequence.EnsureTrack(true, 3, false, false);
  CMidView* view = Open(*doc, 1);
  view->Trackers().RemoveAll();
  const RECT area{0, 20, 100, 620};
  DrawTrackLabels(*view, view->MidDC(), &view->Trackers(), area, area, 30, false);
  std::vector<std::pair<int, int>> rows;
  for (int i = 0; i < view->Trackers().Count(); ++i)
    if (auto* t = dynamic_cast<CTrackRowTracker*>(view->Trackers().At(i))) rows.emplace_back(t->Track(), t->rect.top);
  EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{1, 20}, {3, 50}}));
  DrawTrackLabels(*view, view->MidDC(), &view->Trackers(), area, area, 30, false);
  EXPECT_EQ(view->Trackers().Count(), 2) << "a second paint adds no tracker";
}

// The Track Properties dialog answered with the values of `answer` (its track kept).
struct ScriptedTrackProperties {
  TrackPropertiesValues answer;
  // The lambda reads the answer when the dialog runs, so a test can change it between calls. It
  // holds a pointer to this object, which therefore must not be copied or moved.
  DialogAnswerer<CTrackPropertiesDlg> answerer{[this](CTrackPropertiesDlg& d) {
    d.name = answer.name;
    d.muted = answer.flag0;
    d.tempoTrack = answer.flag1;
    d.transpose = answer.transpose;
    d.action = answer.action;
    return true;
  }};
};

// Action 0 applies the values, so 60 transposed by 12 becomes 72. Actions 1 and 2 each add one
// track. Action 3 removes the track, and is the one that returns 1 here.
TEST_F(SongDrawingTest, TrackPropertiesActions) {
  CMidDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  CNoteEvent* note = AddNote(*doc, 1, 60, 0, 96);
  ScriptedTrackProperties script;
  script.answer.action = 0;
  script.answer.transpose = 12;
  EXPECT_EQ(RunTrackProperties(*doc, 1, nullptr), 0);
  EXPECT_EQ(note->GetPitch(), 72);
  // Clears the transposition, so that the actions tried next do not carry it along.
  script.answer = {};
  script.answer.action = 1;
  const int before = doc->sequence.GetTrackCount();
  EXPECT_EQ(RunTrackProperties(*doc, 1, nullptr), 0);
  EXPECT_EQ(doc->sequence.GetTrackCount(), before + 1);
  script.answer.action = 2;
  EXPECT_EQ(RunTrackProperties(*doc, 1, nullptr), 0);
  EXPECT_EQ(doc->sequence.GetTrackCount(), before + 2);
  script.answer.action = 3;
  EXPECT_EQ(RunTrackProperties(*doc, 1, nullptr), 1);
  EXPECT_EQ(doc->sequence.GetTrack(1), nullptr);
}

// The program change starts at tick 0, before the note at 100 to 196, and is given time 300.
// Changing the time alone would leave it ahead of earlier events, so it must also change its place
// in the list.
TEST_F(SongDrawingTest, AProgramChangeDialogAnswerMovesTheEventIntoTimeOrder) {
  CMidDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  SetCurrentMidDoc(doc);
  CMidiTrack* t = doc->sequence.GetTrack(1);
  const ListPos pos = t->InsertProgramChange(0, 0, 5);
  CNoteEvent* note = AddNote(*doc, 1, 60, 100, 96);
  ASSERT_TRUE(pos && note);
  CMidiEvent* program = t->GetEventAt(pos);
  ProgramChangeValues values;
  values.time = 300;
  values.channel = 1;
  values.program = 7;
  EXPECT_EQ(ApplyProgramChange(*program, values, nullptr), kHintEventsMoved);
  EXPECT_EQ(program->GetTime(), 300);
  // Starting from -1 lets an event at tick 0 pass; after that no event may be earlier than the one
  // before it.
  int32_t last = -1;
  for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
    EXPECT_GE(t->GetEventAt(p)->GetTime(), last);
    last = t->GetEventAt(p)->GetTime();
  }
}

// Note-ons and note-offs sent to the ports: (status, note).
std::vector<std::pair<int, int>> NotesSent(CaptureMidiDevices& devices) {
  // The mask 0xE0 keeps status bytes 0x80 to 0x9F, which are note-off and note-on on any channel,
  // and drops the rest: 0xB0, for example, masks to 0xA0. The channel is cut from the status, and
  // the note number is the second byte of the message.
  std::vector<std::pair<int, int>> notes;
  for (const auto& sent : devices.TakeSent())
    if ((sent.message & 0xE0) == 0x80) notes.emplace_back(sent.message & 0xF0, (sent.message >> 8) & 0x7F);
  return notes;
}

TEST_F(SongDrawingTest, KeyTrackersSoundTheKeysSlidOverAndStretchWithinTheZoomLimits) {
  CaptureMidiDevices devices(1, 0);
  ScopedService<MidiDevices> scopedDevices{SetMidiDevices, &devices};
  // The clock is switched to manual before the player is initialized and switched back after it is
  // shut down, so real time does not drive its timers during the test.
  timer_library::UseManualClock(true);
  InitializeDll();
  CMidDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  CMidView* view = Open(*doc, 1);
  CMidDC& dc = view->MidDC();
  // Right of the black keys every row belongs to one white key.
  auto row = [&](int note) { return QPoint(view->Mapping().KeybWidth - 10, dc.LPtoDPY((note - 60) * 128 + 64)); };
  // Discards what was sent while the document and view were opened, so the list below holds just
  // the slide.
  devices.TakeSent();
  TrackerGesture(*view, {row(60), row(62), row(64)});
  // Reaching a new key silences the old one before sounding the next. Key 64 has no note-off here
  // although the button is already up, which is why the preview is stopped right after.
  const std::vector<std::pair<int, int>> slide{{0x90, 60}, {0x80, 60}, {0x90, 62}, {0x80, 62}, {0x90, 64}};
  EXPECT_EQ(NotesSent(devices), slide);
  doc->player().StopPreviewNote(0, 0);

  // Stretching the C key's row far down or far up, and the strip's width, each from 25 keys over 100 pixels.
  const struct {
    const char* name;
    bool rightEdge;
    int dx, dy;
    int32_t yExtent;
    int keybWidth;
  } cases[] = {
      {"taller keys: the smallest extent", false, 0, 3000, CMidView::kMinYExtent, 100},
      {"flatter keys: the largest extent", false, 0, -10000, CMidView::kMaxYExtent, 100},
      {"a wider strip", true, 50, 0, 25 * 128, 150},
  };
  for (const auto& t : cases) {
    // Each case starts from the same mapping. The view is painted again because the tracker
    // rectangles come from the last paint and the previous case moved them.
    view->SetKeybWidth(100);
    view->SetWindYExtLinked(25 * 128);
    view->SetWindYOrgLinked(0);
    view->Render();
    CKeyTracker* c = FindTrackerOf<CKeyTracker>(*view, [](CKeyTracker& k) { return k.Note() == 60; });
    ASSERT_NE(c, nullptr) << t.name;
    const RECT key = c->rect;
    // A key is stretched by its bottom edge, grabbed 10 pixels inside the strip; the strip's width
    // is changed by the key's right edge, grabbed 10 pixels below its top.
    const QPoint from = t.rightEdge ? QPoint(key.right, key.top + 10) : QPoint(key.right - 10, key.bottom);
    TrackerGesture(*view, {from, from + QPoint(t.dx, t.dy / 2), from + QPoint(t.dx, t.dy)});
    EXPECT_EQ(view->Mapping().WindYExt, t.yExtent) << t.name;
    EXPECT_EQ(view->Mapping().KeybWidth, t.keybWidth) << t.name;
  }
  doc->player().StopPreviewNote(0, 0);
  BeforeFreeDll();
  timer_library::UseManualClock(false);
}

TEST_F(SongDrawingTest, LabelAndTitleGestures) {
  CMidDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  doc->sequence.EnsureTrack(true, 2, false, false);
  CNoteEvent* note = AddNote(*doc, 2, 60, 0, 96);
  ScriptedTrackProperties script;
  script.answer.transpose = 12;
  CMidView* view = Open(*doc, 1);
  const RECT area{0, 20, 100, 620};
  // Draws the labels and title anew into an empty tracker list, so each gesture meets fresh
  // rectangles: the title at y 0 to 20, then rows of 30 pixels, with track 2 at 50 to 80.
  auto labels = [&] {
    view->Trackers().RemoveAll();
    DrawTrackLabels(*view, view->MidDC(), &view->Trackers(), area, area, 30, false);
    DrawSongTitle(*view, view->MidDC(), &view->Trackers(), RECT{0, 0, 100, 20}, RECT{0, 0, 100, 20});
  };
  // Track 2's label: a click selects the track, the right button opens its properties, a double click its piano roll.
  labels();
  QPoint label2(50, 65);
  TrackerGesture(*view, {label2});
  EXPECT_TRUE(doc->sequence.GetTrack(2)->flags() & CMidiTrack::kSelected);
  // The right button runs the scripted properties dialog at once, and its transposition by 12
  // takes the note from 60 to 72.
  EXPECT_TRUE(view->Trackers().OnRightButtonUp(0, label2.x(), label2.y()));
  EXPECT_EQ(note->GetPitch(), 72);
  // Checked before the double click, so that the roll found afterwards is known to come from it.
  EXPECT_EQ(doc->FindView(MidiDocView::kPianoRoll, 2), nullptr);
  EXPECT_TRUE(view->Trackers().OnLeftDoubleClick(Qt::LeftButton, label2.x(), label2.y()));
  EXPECT_NE(doc->FindView(MidiDocView::kPianoRoll, 2), nullptr);

  // Stretching the title box or a label zooms, within the limits.
  const int32_t xExtent = view->Mapping().WindXExt;
  const struct {
    const char* name;
    QPoint from, to;
    int32_t xExtent;
  } stretches[] = {
      {"title half as wide again", {99, 10}, {149, 10}, xExtent * 3 / 2},
      {"title far wider", {99, 10}, {2099, 10}, CMidView::kMaxXExtent},
      {"label half as wide", {99, 35}, {49, 35}, CMidView::kMaxXExtent / 2},
  };
  for (const auto& t : stretches) {
    labels();
    TrackerGesture(*view, {t.from, t.to});
    EXPECT_EQ(view->Mapping().WindXExt, t.xExtent) << t.name;
  }
  // The title box's bottom dragged down: its pitch range fills the note area.
  labels();
  view->SetupMapping(nullptr);
  // Read before the drag, which changes the mapping. The box then spans pixels 0 to 90, and the
  // pitches between them become the whole vertical extent, with the origin at their middle.
  const int32_t top = view->MidDC().DPtoLPY(0), bottom = view->MidDC().DPtoLPY(90);
  TrackerGesture(*view, {QPoint(50, 20), QPoint(50, 55), QPoint(50, 90)});
  EXPECT_EQ(view->Mapping().WindYExt, top - bottom);
  EXPECT_EQ(view->Mapping().WindYOrg, bottom + (top - bottom) / 2);
}

// The Program Change dialog answered by script: the program given, or Cancel for none.
struct ScriptedProgramChange {
  int program = -1;
  // Counts how often the dialog was opened, so a test can also show that a click or drag does not
  // open it.
  int asked = 0;
  DialogAnswerer<CProgramChangeDlg> answerer{[this](CProgramChangeDlg& d) {
    ++asked;
    if (program < 0) return false;
    d.program = program;
    return true;
  }};
};

// The marker sits at tick 384 with program 5, and 192 ticks are two steps of the 96-tick grid. A
// plain drag moves it to 576; a Ctrl-drag leaves it at 384 and puts a copy at 576. A code of -1
// means no hint is checked.
TEST_F(SongDrawingTest, ProgramChangeMarkerGestures) {
  const struct {
    const char* name;
    Qt::KeyboardModifiers held;
    int dxTicks;  // 0: a click
    bool doubleClick;
    int32_t time;
    int program, programs, code;
  } cases[] = {
      {"click selects", Qt::NoModifier, 0, false, 384, 5, 1, -1},
      {"drag moves to the grid", Qt::NoModifier, 192, false, 576, 5, 1, kHintEventsMoved},
      {"Ctrl-drag copies", Qt::ControlModifier, 192, false, 384, 5, 2, kHintEventsInserted},
      {"double click opens the dialog", Qt::NoModifier, 0, true, 384, 9, 1, kHintEventsChanged},
  };
  for (const auto& c : cases) {
    CMidDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    doc->snapStep = 96;
    SetCurrentMidDoc(doc);
    CMidiTrack* track = doc->sequence.GetTrack(1);
    CMidiEvent* program = track->GetEventAt(track->InsertProgramChange(0, 384, 5));
    ASSERT_NE(program, nullptr) << c.name;
    doc->sequence.undo().RemoveAll();
    CMidView* view = Open(*doc, 1);
    CProgramChangeTracker* marker = FindTrackerOf<CProgramChangeTracker>(*view);
    ASSERT_NE(marker, nullptr) << c.name;
    ScriptedProgramChange dialog;
    dialog.program = 9;
    UpdateListener listener;
    // Added after the view is open, so the list holds hints from the gesture and not from the
    // setup.
    doc->AddView(&listener);
    const QPoint at((marker->rect.left + marker->rect.right) / 2, (marker->rect.top + marker->rect.bottom) / 2);
    g_held = c.held;
    if (c.doubleClick) QTest::mouseDClick(view, Qt::LeftButton, g_held, at);
    else if (c.dxTicks == 0) QTest::mouseClick(view, Qt::LeftButton, g_held, at);
    else Drag(*view, at, at + QPoint(std::abs(view->MidDC().LPtoDPSizeX(c.dxTicks)), 0));
    g_held = Qt::NoModifier;
    doc->RemoveView(&listener);
    int programs = 0;
    // The last program change in track order. For a copy this is the new event at 576, while the
    // original is checked separately through its own pointer.
    CMidiEvent* last = nullptr;
    for (ListPos p = track->events().GetHeadPosition(); p; p = track->events().NextIndex(p))
      if (CMidiEvent* e = track->GetEventAt(p); AsProgramChange(e)) {
        ++programs;
        last = e;
      }
    EXPECT_EQ(programs, c.programs) << c.name;
    ASSERT_NE(last, nullptr) << c.name;
    EXPECT_EQ(last->GetTime(), c.time + (c.programs == 2 ? 192 : 0)) << c.name;
    EXPECT_EQ(static_cast<CChannelEvent*>(program)->data1(), c.program) << c.name;
    EXPECT_EQ(program->GetTime(), c.time) << c.name;
    if (!c.doubleClick) {
      EXPECT_TRUE(last->IsSelected()) << c.name;  // a double click's last release clears it
    }
    if (c.code >= 0) {
      EXPECT_NE(std::find(listener.codes.begin(), listener.codes.end(), c.code), listener.codes.end()) << c.name;
    }
    EXPECT_EQ(dialog.asked, c.doubleClick ? 1 : 0) << c.name;
  }
}

// Grey pixels differing by more than 64 levels; -1 when the sizes differ.
long SongDifferingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  // In this format a pixel is one byte, so the column can index the scan line directly. Going line
  // by line also copes with padding at the line ends.
  const QImage x = a.convertToFormat(QImage::Format_Grayscale8), y = b.convertToFormat(QImage::Format_Grayscale8);
  long differing = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) differing += std::abs(x.constScanLine(row)[col] - y.constScanLine(row)[col]) > 64;
  return differing;
}

// A small song drawn by the piano roll (channel 2 shown, from measure 2) and the overview, kept as
// reference pictures in tests/data: a track with notes on two channels at several velocities, a
// program change and a note reaching in from the left, a change to 3/4 in measure 3, and a drum
// track. After an intended change of the drawing, rewrite them with
//   ORVANTA_UPDATE_REFERENCE=1 build-sanitize/midi_views/orvanta_midi_views_tests --gtest_filter='*ReferencePictures'
// and look at the new pictures before committing them.
TEST_F(SongDrawingTest, TheSongMatchesItsReferencePictures) {
  CMidDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  doc->SetTitle("Fixture.mid");
  SetCurrentMidDoc(doc);
  doc->sequence.EnsureTrack(true, 2, false, false);
  doc->sequence.GetTrack(1)->SetName("Piano", false);
  doc->sequence.GetTrack(2)->SetName("Drums", false);
  // The second argument is the power of two of the denominator, as in a MIDI time signature: 3 and
  // 2 mean 3/4. It takes effect at tick 768, where a measure becomes 3 * 96 = 288 ticks long.
  doc->sequence.SetTimeSignature(3, 2, 24, 8, 2 * 384);
  AddNote(*doc, 1, 55, 0, 2 * 384 + 96, 0, 100);  // reaches into measure 2 from the left
  const int velocities[] = {20, 60, 100, 127};
  // The two channels overlap by half a note and run through the velocities in opposite order, so
  // the picture shows different shades on top of each other.
  for (int i = 0; i < 4; ++i) {
    AddNote(*doc, 1, 60 + 2 * i, 384 + 96 * i, 96, 0, velocities[i]);
    AddNote(*doc, 1, 62 + 2 * i, 384 + 48 + 96 * i, 96, 1, velocities[3 - i]);
    AddNote(*doc, 1, 64 + i, 2 * 384 + 96 * i, 72, i % 2, 90);
  }
  doc->sequence.GetTrack(1)->InsertProgramChange(1, 384 + 192, 24);
  // Channel 9 counted from 0 is MIDI channel 10, the percussion channel of General MIDI. Every
  // third beat uses pitch 36, the others 42.
  for (int i = 0; i < 9; ++i) AddNote(*doc, 2, i % 3 == 0 ? 36 : 42, 384 + 96 * i, 48, 9, 110);
  doc->UpdateUsedAreaEnd();
  ASSERT_GE(doc->measureMap.GetCount(), 3);
  EXPECT_EQ(doc->measureMap.GetLength(2), 288) << "3/4 from measure 3";

  CMidView* roll = Open(*doc, 1, 2);
  // Open has already painted with its own mapping, so the view is rendered once more after these
  // changes; they put the left edge at measure 2.
  roll->SetWindXOrgLinked(384);
  roll->SetWindXExtLinked(4 * 384);
  roll->SetWindYExtLinked(24 * 128);
  roll->SetWindYOrgLinked(4 * 128);
  roll->Render();
  COverView overview;
  doc->AddView(&overview);
  overview.resize(600, 300);
  overview.ShowTrack(0, 0, 6 * 384);
  overview.Render();
  // The overview's name cells and title box are grabbable.
  EXPECT_NE(FindTrackerOf<CTrackRowTracker>(overview, [](CTrackRowTracker& t) { return t.Track() == 2; }), nullptr);
  EXPECT_NE(FindTrackerOf<CSequenceTracker>(overview), nullptr);
  const struct {
    const char* file;
    QImage picture;
  } pictures[] = {{"song_pianoroll.png", roll->Backing()}, {"song_overview.png", overview.Backing()}};
  for (const auto& p : pictures) {
    const QString reference = QStringLiteral(ORVANTA_TEST_DATA "/") + p.file;
    // In update mode the picture just saved is also read back and compared, so a reference that
    // cannot be written or loaded still fails the test.
    if (qEnvironmentVariableIntValue("ORVANTA_UPDATE_REFERENCE") == 1) {
      ASSERT_TRUE(p.picture.save(reference));
    }
    const QImage kept(reference);
    ASSERT_FALSE(kept.isNull()) << "missing " << reference.toStdString();
    const long differing = SongDifferingPixels(p.picture, kept);
    const QString actual = QDir::temp().filePath(QStringLiteral("actual_") + p.file);
    // A picture that does not match is kept in the temporary directory, so it can be compared with
    // the reference by eye.
    if (differing < 0 || differing > 150) p.picture.save(actual);
    EXPECT_GE(differing, 0) << p.file;
    EXPECT_LE(differing, 150) << p.file << ": painted picture kept as " << actual.toStdString();
  }
  // The overview is a local, so the document has to drop it before it is destroyed.
  doc->RemoveView(&overview);
}

TEST_F(SongDrawingTest, AMarkedScoreNoteDrawsItsGlyphOverTheNextScoreNotesSpan) {
  CheckMusicFont();
  ASSERT_TRUE(RegisterMusicFont());
  // Dark pixels of the unmarked run and the marked run. The first is the baseline holding grid and
  // other lines, so only the surplus counts as the glyph.
  long ink[2] = {0, 0};
  for (const int marked : {0, 1}) {
    CMidDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    SetCurrentMidDoc(doc);
    CMidiTrack* track = doc->sequence.GetTrack(1);
    CScoreNoteEvent a, b;
    a.set_delta(384);
    b.set_delta(768);
    // The locals are only templates for the insertion; the events used from here on are the ones
    // looked up in the track.
    CScoreNoteEvent* first = AsScoreNoteEvent(track->GetEventAt(a.InsertIntoTrackAtTime(track)));
    CScoreNoteEvent* second = AsScoreNoteEvent(track->GetEventAt(b.InsertIntoTrackAtTime(track)));
    ASSERT_TRUE(first && second);
    first->SetMarkFlag(marked ? 0x100 : 0);
    second->set_span_value(384);
    CMidView* view = Open(*doc, 1);
    const CMidDC& dc = view->MidDC();
    // With the vertical origin at 0 the middle of the note area is logical 0, and the glyph is
    // looked for one key row to either side of it.
    const int row = std::abs(dc.LPtoDPSizeY(128)), middle = (20 + 600) / 2;  // the note area's middle
    const QImage grey = view->Backing().convertToFormat(QImage::Format_Grayscale8);
    // The columns stop just short of ticks 384 and 768, which keeps the measure lines there out of
    // the count.
    for (int y = middle - row; y <= middle + row; ++y)
      for (int x = dc.LPtoDPX(384) + 2; x < dc.LPtoDPX(768) - 1; ++x) ink[marked] += qGray(grey.pixel(x, y)) < 100;
  }
  EXPECT_GT(ink[1], ink[0] + 20) << "the glyph's ink";
}

// Tick 576 must show a red line from near the top to near the bottom of the note area, sampled at
// three heights. INT_MAX stands for no position, and the same pixels must then not be red.
TEST_F(SongDrawingTest, ThePlayPositionIsARedLineAcrossTheNoteArea) {
  for (const int32_t position : {576, INT_MAX}) {
    CMidDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    doc->position = position;
    CMidView* view = Open(*doc, 1);
    const int x = view->MidDC().LPtoDPX(576);
    for (const int y : {40, 300, 590})
      EXPECT_EQ(view->Backing().pixel(x, y) == qRgb(255, 0, 0), position != INT_MAX) << position << ' ' << y;
  }
}

}  // namespace
