/*
 * Exercises the mouse gestures of trackers, first alone and then gathered in lists that share the
 * program's single drag. A gesture goes from button down, which arms, through a move far enough to
 * start a drag, to button up or a cancel. During it the tracker keeps its original rectangle and
 * works on a second one, and the test tracker turns the difference into a velocity change. The
 * list tests attach trackers to real notes in a document, so they can follow an edit into the undo
 * list.
 */
#include <gtest/gtest.h>

#include <memory>

#include "midi/model/midi_document_core.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi_views/mid_tracker.h"

namespace {

constexpr unsigned kLeft = Qt::LeftButton;

// A tracker with its own resize step and minimum width that turns a vertical drag into a
// velocity change of its note, as the song's note trackers edit their notes.
struct VelocityTracker : CMidTracker {
  int step = 1, minimum = 2;
  explicit VelocityTracker(int resizeStep = 1, int minimumWidth = 2) : CMidTracker(nullptr) {
    step = resizeStep;
    minimum = minimumWidth;
  }
  int ResizeStepX() const override { return step; }
  int MinWidth() const override { return minimum; }
  // The base class ends the gesture first, since its answer decides whether there is anything to
  // apply. Trackers without an object and drags that did not change the top edge leave the
  // velocity as it was.
  int OnButtonUp(CMidView* view, unsigned buttons, int x, int y) override {
    const int answer = CMidTracker::OnButtonUp(view, buttons, x, y);
    if (answer && object && dragRect.top != rect.top) {
      auto* note = static_cast<CMidiEvent*>(object);
      // The undo record is taken before the velocity changes, so that it holds the old value.
      note->RecordUndoChange(nullptr);
      // Moving up lowers the top coordinate and raises the velocity: a top dragged from 50 to 40
      // adds 10, so 64 becomes 74.
      note->SetVelocity(note->GetVelocity() + rect.top - dragRect.top);
    }
    return answer;
  }
};

std::unique_ptr<VelocityTracker> MakeTracker(RECT r, uint16_t style, int step = 1, int minimum = 2) {
  auto t = std::make_unique<VelocityTracker>(step, minimum);
  t->SetStyle(style, 0, 0);
  const uint32_t id = 3;
  // The tracker gets an id and a rectangle but no event. The tests attach one later with a second
  // SetObject call whose null arguments leave id and rectangle as they are.
  t->SetObject(&id, nullptr, &r);
  return t;
}

TEST(TrackerSnap, NearestMultipleWithHalvesAwayFromZero) {
  // A step of 8 puts the halves -4 and 4 at -8 and 8, while 3 falls back to 0. Steps of 0 and 1
  // return the value itself, so a missing grid does not lead to a division by zero.
  const struct {
    int step, value, snapped;
  } cases[] = {{8, -4, -8}, {8, 3, 0}, {1, 5, 5}, {8, 4, 8}, {8, 0, 0}, {0, -7, -7}, {10, -14, -10}, {10, 15, 20}};
  for (const auto& c : cases) EXPECT_EQ(SnapToGrid(c.step, c.value), c.snapped) << c.step << ", " << c.value;
}

TEST(TrackerHits, ASixPixelNoteHasShallowHandlesAndOverhangs) {
  // Style 0x4B: moving, left and right edges, top and bottom through vertical symmetry.
  auto t = MakeTracker(RECT{10, 10, 16, 40}, 0x4B);
  // The note spans x from 10 to 16. Its left handle covers 8 to 11 and its right one 15 to 18, two
  // units beyond each edge, which leaves 12 to 14 for moving it. Handle 0 means a miss.
  const struct {
    int x, y, handle;
  } cases[] = {{7, 25, 0}, {8, 25, 2}, {11, 25, 2}, {12, 25, 1}, {14, 25, 1}, {15, 25, 4}, {18, 25, 4}, {19, 25, 0},
               {12, 10, 3}, {12, 40, 5}, {12, 44, 0}};
  for (const auto& c : cases) EXPECT_EQ(t->HitTest(c.x, c.y), c.handle) << c.x << ", " << c.y;
  EXPECT_TRUE(t->IsHit(8, 25));
  EXPECT_FALSE(t->IsHit(7, 25));
}

TEST(TrackerDrags, AClickWithoutMovementArmsAndChangesNothing) {
  auto t = MakeTracker(RECT{100, 10, 160, 20}, 0x1F);
  EXPECT_EQ(t->OnButtonDown(nullptr, kLeft, 130, 15, 0), CMidTracker::kHandled);
  EXPECT_TRUE(t->IsArmed());
  // A shift of one unit each way is still taken for a click, so the move is not the tracker's
  // concern and no drag starts.
  EXPECT_EQ(t->OnMouseMove(nullptr, kLeft, 131, 16, 0), CMidTracker::kNotConcerned);
  EXPECT_FALSE(t->IsDragging());
  // The release is handled even so, because the press had armed the tracker, and the gesture ends
  // here.
  EXPECT_EQ(t->OnButtonUp(nullptr, kLeft, 131, 16), CMidTracker::kHandled);
  EXPECT_FALSE(t->InGesture());
  EXPECT_EQ(t->dragRect.left, 100);
  EXPECT_EQ(t->dragRect.right, 160);
  EXPECT_EQ(t->dragRect.top, 10);
  EXPECT_EQ(TrackerDragOwner(), nullptr);
}

TEST(TrackerDrags, EdgesFollowTheResizeStepAndStopAtTheSizeLimits) {
  // In the first row the pointer moves by 14, which a step of 10 snaps to 10, so the left edge
  // goes from 100 to 110. In the second, the right edge at 160 less the minimum of 20 stops it at
  // 140. In the last, both edges move by 27 and the width stays 60.
  const struct {
    int downX, moveX, step, minimum, left, right;
  } cases[] = {
      {100, 114, 10, 2, 110, 160},   // the left edge moves by whole steps
      {100, 200, 10, 20, 140, 160},  // but no narrower than the minimum width
      {160, 174, 10, 2, 100, 170},   // the right edge likewise
      {160, 20, 1, 30, 100, 130},
      {130, 157, 1, 2, 127, 187},    // a move keeps the width
  };
  for (const auto& c : cases) {
    auto t = MakeTracker(RECT{100, 10, 160, 20}, 0x1F, c.step, c.minimum);
    ASSERT_EQ(t->OnButtonDown(nullptr, kLeft, c.downX, 15, 0), CMidTracker::kHandled);
    EXPECT_EQ(t->OnMouseMove(nullptr, kLeft, c.moveX, 15, 0), CMidTracker::kHandled);
    EXPECT_EQ(t->OnButtonUp(nullptr, kLeft, c.moveX, 15), CMidTracker::kHandled);
    EXPECT_EQ(t->dragRect.left, c.left) << c.downX << " -> " << c.moveX;
    EXPECT_EQ(t->dragRect.right, c.right) << c.downX << " -> " << c.moveX;
    // The original rectangle is untouched even after the release; only dragRect holds the result.
    EXPECT_EQ(t->rect.left, 100);
  }
}

class TrackerListTest : public ::testing::Test {
 protected:
  // The document is made current and track 1 created before a test runs, because AddNote looks
  // that track up without creating it.
  TrackerListTest() {
    SetCurrentMidDoc(&doc_);
    doc_.sequence.EnsureTrack(true, 1, false, false);
  }
  // The current document is a global pointer to doc_, which is destroyed right after this.
  ~TrackerListTest() override { SetCurrentMidDoc(nullptr); }
  // Returns the event as it lies in the track, found again by its pitch, because n is only a
  // local. Pitches must therefore differ within a track, or the first match is returned.
  CMidiEvent* AddNote(int pitch, int32_t on) {
    // Recording is paused until the function returns, so the undo list later holds the drag alone.
    MidiUndoPause quiet(&doc_, true);
    CNoteEvent n(true, 255);
    n.SetPitch(pitch);
    n.set_delta(on);
    n.SetVelocity(64);
    MidiMergeRecord m;
    m.track = doc_.sequence.GetTrack(1);
    m.duration = 48;
    n.MergeIntoTrack(m);
    const CGlobalList& events = m.track->events();
    for (ListPos p = events.GetHeadPosition(); p;) {
      auto* e = static_cast<CMidiEvent*>(events.GetNext(p, 1));
      if (e && e->IsNoteOn() && e->GetPitch() == pitch) return e;
    }
    return nullptr;
  }
  MidiDocumentCore doc_;
};

TEST_F(TrackerListTest, SelectedNotesDragTogetherAndUndoAsOneStep) {
  TrackerList list(nullptr);
  std::vector<CMidiEvent*> notes;
  for (int i = 0; i < 3; ++i) {
    notes.push_back(AddNote(60 + i, 96 * i));
    ASSERT_NE(notes.back(), nullptr);
    // The three rectangles start at x 0, 100 and 200 and are 40 wide, all at height 50 to 60, and
    // are marked as selected on top of the usual style.
    auto t = MakeTracker(RECT{100 * i, 50, 100 * i + 40, 60}, 0x4B | CMidTracker::kSelected);
    t->SetObject(nullptr, notes.back(), nullptr);
    list.Add(std::move(t), false);
  }
  list.Add(MakeTracker(RECT{0, 200, 40, 210}, 0x4B), false);  // not selected: stays put
  // The point (120, 55) lies in the second note, so the grab there has to carry the first and
  // third along.
  ASSERT_TRUE(list.OnLeftButtonDown(kLeft, 120, 55));
  ASSERT_NE(list.Grabbed(), nullptr);
  list.OnMouseMove(kLeft, 120, 45);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.At(i)->dragRect.top, 40) << i;
  EXPECT_FALSE(list.At(3)->InGesture());
  EXPECT_TRUE(list.OnLeftButtonUp(kLeft, 120, 45));
  for (CMidiEvent* n : notes) EXPECT_EQ(n->GetVelocity(), 74);
  EXPECT_EQ(TrackerDragOwner(), nullptr);
  // One call takes back all three velocities, and the second one below finds nothing: the drag
  // made a single group and the insertions none.
  ASSERT_GT(doc_.sequence.undo().ApplyGroup(&doc_.sequence.redo()), 0);
  for (CMidiEvent* n : notes) EXPECT_EQ(n->GetVelocity(), 64);
  EXPECT_EQ(doc_.sequence.undo().ApplyGroup(&doc_.sequence.redo()), 0);
}

TEST_F(TrackerListTest, EveryWayOutOfADragFreesTheProgramsOneDrag) {
  enum Way { kReleasedElsewhere, kFocusLost, kViewClosed };
  for (const Way way : {kReleasedElsewhere, kFocusLost, kViewClosed}) {
    // Held by pointer so that the last case can destroy the list in the middle of its drag.
    auto first = std::make_unique<TrackerList>(nullptr);
    CMidTracker* a = first->Add(MakeTracker(RECT{0, 0, 40, 10}, 0x1F), false);
    ASSERT_TRUE(first->OnLeftButtonDown(kLeft, 20, 5));
    first->OnMouseMove(kLeft, 30, 5);
    ASSERT_TRUE(a->IsDragging());
    ASSERT_EQ(TrackerDragOwner(), first.get());
    TrackerList second(nullptr);
    second.Add(MakeTracker(RECT{0, 0, 40, 10}, 0x1F), false);
    EXPECT_FALSE(second.OnLeftButtonDown(kLeft, 20, 5)) << way;  // one drag at a time
    switch (way) {
      // A move that arrives without the left button means that the release was never seen, and it
      // has to end the drag.
      case kReleasedElsewhere: first->OnMouseMove(0, 300, 300); break;
      case kFocusLost: first->CancelGesture(); break;
      case kViewClosed: first.reset(); break;
    }
    EXPECT_EQ(TrackerDragOwner(), nullptr) << way;
    // The list owns its trackers, so a is dangling once the list has been destroyed and may be
    // read only while it exists.
    if (first) {
      EXPECT_FALSE(a->InGesture()) << way;
    }
    // The same press that was refused during the drag now succeeds, so the claim is free in
    // practice and not only by the pointer.
    EXPECT_TRUE(second.OnLeftButtonDown(kLeft, 20, 5)) << way;
    // Ends this gesture too, so that the next round begins with no owner.
    second.CancelGesture();
  }
}

TEST_F(TrackerListTest, TheDraggedTrackerOutlivesARepaintAndTheObjectChainFollowsIt) {
  TrackerList list(nullptr);
  CMidiEvent* note = AddNote(64, 0);
  ASSERT_NE(note, nullptr);
  auto made = MakeTracker(RECT{0, 50, 40, 60}, 0x4B);
  made->SetObject(nullptr, note, nullptr);
  CMidTracker* t = list.Add(std::move(made), false);
  list.Add(MakeTracker(RECT{500, 50, 540, 60}, 0x4B), false);
  EXPECT_EQ(FindTracker(*note, nullptr), t);
  RECT r{};
  EXPECT_TRUE(GetTrackerRect(*note, nullptr, &r));
  EXPECT_EQ(r.right, 40);
  ASSERT_TRUE(list.OnLeftButtonDown(kLeft, 20, 55));
  list.OnMouseMove(kLeft, 20, 45);
  // The paint covers x 0 to 100, which drops trackers in that part. The grabbed one leaves the
  // list but is kept alive for its gesture.
  list.RefreshForPaint(RECT{0, 0, 100, 100}, RECT{0, 0, 600, 100});
  EXPECT_EQ(list.Count(), 1);  // the one outside the paint stays
  list.OnMouseMove(kLeft, 20, 40);
  // The pointer has gone from 55 to 40, so the top goes from 50 to 35, counted from the press and
  // not from the last move.
  EXPECT_EQ(t->dragRect.top, 35);
  EXPECT_TRUE(list.OnLeftButtonUp(kLeft, 20, 40));
  // 64 plus the 15 units moved up. From here on t has been freed and must not be read.
  EXPECT_EQ(note->GetVelocity(), 79);
  EXPECT_EQ(FindTracker(*note, nullptr), nullptr);  // freed with the gesture
  EXPECT_FALSE(GetTrackerRect(*note, nullptr, &r));
}

}  // namespace
