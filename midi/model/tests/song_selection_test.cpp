// Selecting events and tracks of a song, and moving, re-channelling and deleting the selection.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>

#include "midi/model/tests/midi_test_support.h"
#include "midi/model/song_edit_services.h"
#include "midi/model/score_link_service.h"
#include "platform/testing/scoped_service.h"

namespace {

// The song as the Standard MIDI File writer saves it.

struct FakeRangeView : MidiRangeView {
  // Tests set these fields directly, and the overrides hand them to SelectRange unchanged.
  int track = 127;
  bool hides = false;
  bool nothing = false;
  int ShownTrack() const override { return track; }
  bool HidesMarkers() const override { return hides; }
  bool DrawsNothing() const override { return nothing; }
};

// The end of track at 10000 gives track 0 its length. It is also the one event left when a test
// has deleted the rest, and the end of the whole-song range in the row click test.
class SongSelectionTest : public MidiDocTest {
 protected:
  SongSelectionTest() {
    AddEnd(track, 10000);
  }
  // Undo, then redo, of the last group must give back the song saved after and before it.
  ::testing::AssertionResult UndoRedoRoundTrip(const QByteArray& before) {
    // Saved first, because the undo below changes the song. The caller must have taken `before`
    // ahead of its edit. On success the song is back in its edited state with the group on the
    // undo list, so a test can undo it once more.
    const QByteArray after = SongChunkBytes(doc.sequence);
    if (!doc.sequence.undo().ApplyGroup(&doc.sequence.redo())) return ::testing::AssertionFailure() << "no undo";
    if (SongChunkBytes(doc.sequence) != before) return ::testing::AssertionFailure() << "undo differs";
    if (!doc.sequence.redo().ApplyGroup(&doc.sequence.undo())) return ::testing::AssertionFailure() << "no redo";
    if (SongChunkBytes(doc.sequence) != after) return ::testing::AssertionFailure() << "redo differs";
    return ::testing::AssertionSuccess();
  }
  int CountCode(int code) const {
    int n = 0;
    for (const auto& u : views.updates) n += u.code == code;
    return n;
  }
};

TEST_F(SongSelectionTest, MoveSelectionSnapsClampsAndLimitsPitch) {
  struct Case {
    int32_t on, off;
    int pitch;
    int32_t dt;
    int dp;
    bool snap;
    int32_t wantOn, wantOff;
    int wantPitch;
  } cases[] = {
      {100, 196, 60, 10, 0, true, 120, 216, 60},    // sixteenth grid from the measure start
      {100, 196, 60, -500, 0, false, 0, 0, 60},     // stops at 0 (both halves)
      {100, 196, 120, 0, 10, false, 100, 196, 127},  // the pitch stops at the top, not 8-bit wrap
      {100, 196, 5, 0, -10, false, 100, 196, 0},
  };
  doc.snapStep = 24;
  doc.sequence.SetTimeSignature(4, 2, 24, 8, 0);
  // Snapping counts from the start of the measure, so the map has to be built after the time
  // signature is set and before the first move.
  ASSERT_NE(doc.sequence.BuildMeasureMap(doc.measureMap), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.on + c.dt);
    CNoteEvent* n = AddNote(track, c.pitch, c.on, c.off);
    n->SetSelected(true, false, nullptr);
    const QByteArray before = SongChunkBytes(doc.sequence);
    views.Clear();
    EXPECT_EQ(doc.sequence.MoveSelection(true, nullptr, c.dt, c.dp, c.snap), 1);
    EXPECT_EQ(n->GetTime(), c.wantOn);
    EXPECT_EQ(n->GetPartner()->GetTime(), c.wantOff);
    EXPECT_EQ(n->GetPitch(), c.wantPitch);
    EXPECT_EQ(n->GetPartner()->GetPitch(), c.wantPitch);
    // Any move in time is reported as moved events; a change of pitch alone is reported as changed
    // events.
    EXPECT_EQ(views.updates.back().code, c.dt ? kUpdateEventsMoved : kUpdateEventsChanged);
    EXPECT_TRUE(UndoRedoRoundTrip(before));
    // Works on the selection, so the note must still be selected after undo and redo. Otherwise it
    // would stay and disturb the next case.
    doc.sequence.DeleteSelection(false);
  }
}

TEST_F(SongSelectionTest, MoveKeepsIntervalsOfTheGroupAtTheEdge) {
  CNoteEvent* a = AddNote(track, 120, 0, 10);
  CNoteEvent* b = AddNote(track, 110, 20, 30);
  a->SetSelected(true, false, nullptr);
  b->SetSelected(true, false, nullptr);
  // The highest note limits the whole group. 120 can rise by only 7 to reach 127, so 110 also
  // rises by 7 and the interval of 10 is kept.
  doc.sequence.MoveSelection(false, nullptr, 0, 20, false);
  EXPECT_EQ(a->GetPitch(), 127);
  EXPECT_EQ(b->GetPitch(), 117);
  // The result tells whether there was a selection, not whether something changed: a move by
  // nothing returns 1, a move with nothing selected returns 0.
  EXPECT_EQ(doc.sequence.MoveSelection(false, nullptr, 0, 0, false), 1);
  doc.sequence.DeselectAll();
  EXPECT_EQ(doc.sequence.MoveSelection(false, nullptr, 5, 0, false), 0);
}

TEST_F(SongSelectionTest, DeleteSelectionFreesOrKeepsForUndo) {
  for (int recording : {0, 1}) {
    SCOPED_TRACE(recording);
    doc.undoRecording = recording;
    CNoteEvent* n = AddNote(track, 60, 0, 100);
    track->GetEventAt(track->InsertControlChange(0, 50, 7, 90))->SetSelected(true, false, nullptr);
    n->SetSelected(true, false, nullptr);
    const QByteArray before = SongChunkBytes(doc.sequence);
    // A note counts once although both its halves go, so the note and the controller make 2 while
    // three events leave the track.
    EXPECT_EQ(doc.sequence.DeleteSelection(true), 2);
    EXPECT_EQ(track->events().GetCount(), 1);  // the end of track; freed events are checked by ASan
    if (recording) {
      EXPECT_TRUE(UndoRedoRoundTrip(before));
      // Without a target the group is used up and can't be redone. The four events are the note's
      // two halves, the controller and the end of track.
      doc.sequence.undo().ApplyGroup(nullptr);
      EXPECT_EQ(track->events().GetCount(), 4);
      // The mask leaves out the end of track, so the deletion that follows spares it.
      doc.sequence.SelectTracks(0, 0, kKindNoteOn | kKindNoteOff | kKindControl);
      doc.sequence.DeleteSelection(false);
    }
  }
  EXPECT_EQ(doc.sequence.DeleteSelection(true), 0);
}

TEST_F(SongSelectionTest, SetChannelChangesBothHalvesOnce) {
  CNoteEvent* n = AddNote(track, 60, 0, 100);
  CMidiEvent* cc = track->GetEventAt(track->InsertControlChange(2, 50, 7, 90));
  n->SetSelected(true, false, nullptr);
  cc->SetSelected(true, false, nullptr);
  const QByteArray before = SongChunkBytes(doc.sequence);
  // Building the events may have recorded something as well, so only the growth of the list is
  // checked.
  const int undoBefore = doc.sequence.undo().GetCount();
  // The argument counts channels from 1 and the events store them from 0, so 4 becomes 3. A value
  // of 17 is past the last of the 16 channels and is refused with 0.
  EXPECT_EQ(doc.sequence.SetChannelOfSelection(true, nullptr, 4), 1);
  EXPECT_EQ(n->GetChannel(), 3);
  EXPECT_EQ(n->GetPartner()->GetChannel(), 3);
  EXPECT_EQ(cc->GetChannel(), 3);
  // A group with one change record per event: the note's two halves and the controller.
  EXPECT_EQ(doc.sequence.undo().GetCount() - undoBefore, 5);
  ASSERT_FALSE(views.updates.empty());
  EXPECT_EQ(views.updates.back().objects.size(), 3u);
  EXPECT_TRUE(UndoRedoRoundTrip(before));
  EXPECT_EQ(doc.sequence.SetChannelOfSelection(true, nullptr, 17), 0);
}

TEST_F(SongSelectionTest, SelectTracksAndTheSpan) {
  CMidiTrack* t1 = doc.sequence.AddTrack();
  AddNote(t1, 60, 40, 100);
  t1->GetEventAt(t1->InsertControlChange(0, 120, 7, 90));
  AddNote(track, 62, 0, 10);
  views.Clear();
  // A mask of 0 filters nothing out here. Unlike DeleteSelection, the result counts both halves of
  // the note, which with the controller makes 3.
  EXPECT_EQ(doc.sequence.SelectTracks(1, 1, 0), 3);
  ASSERT_EQ(views.updates.size(), 1u);
  EXPECT_EQ(views.updates[0].code, kUpdateTracksSelected);
  EXPECT_EQ(views.updates[0].track, 1);
  int32_t start = 0, end = 0;
  doc.sequence.GetSelectionSpan(&start, &end);
  EXPECT_EQ(start, 40);
  // The controller at 120 sets the end, as it lies after the note-off at 100. The unselected note
  // on track 0 does not pull the start down to 0.
  EXPECT_EQ(end, 120);
  views.Clear();
  EXPECT_EQ(doc.sequence.DeselectAll(false, nullptr), 1);
  ASSERT_EQ(views.updates.size(), 1u);
  EXPECT_EQ(views.updates[0].code, kUpdateSelection);
  EXPECT_EQ(views.updates[0].objects.size(), 3u);
  doc.sequence.GetSelectionSpan(&start, &end);
  // With nothing selected the start lies above the end, so a caller must test for that before
  // using the two as a range.
  EXPECT_EQ(start, INT_MAX);
  EXPECT_EQ(end, 0);
}

TEST_F(SongSelectionTest, SelectRangeOrdersBoundsAndTakesWholeNotes) {
  CMidiTrack* t1 = doc.sequence.AddTrack();
  CNoteEvent* inside = AddNote(t1, 60, 150, 300);
  CNoteEvent* before = AddNote(t1, 62, 50, 200);
  CNoteEvent* onEnd = AddNote(t1, 64, 400, 500);
  CMidiEvent* cc = t1->GetEventAt(t1->InsertControlChange(0, 499, 7, 90));
  FakeRangeView view;
  view.track = 1;
  views.Clear();
  // The bounds come in reverse and are swapped to 100 and 500. A note is taken only if it starts
  // inside: the one from 50 to 200 is left out although it ends in the range.
  EXPECT_EQ(doc.sequence.SelectRange(500, 100, &view, kKindAll), 1);
  EXPECT_EQ(doc.selStart, 100);
  EXPECT_EQ(doc.selEnd, 500);
  EXPECT_TRUE(t1->flags() & CMidiTrack::kSelected);
  EXPECT_FALSE(track->flags() & CMidiTrack::kSelected);
  EXPECT_TRUE(inside->IsSelected());
  EXPECT_FALSE(before->IsSelected());
  EXPECT_TRUE(onEnd->IsSelected());  // its note-off closes the range
  EXPECT_TRUE(cc->IsSelected());
  EXPECT_EQ(CountCode(kUpdateTracksSelected), 1);
  // A view that draws nothing gives no track: every track is selected.
  doc.sequence.SelectRange(0, 0, nullptr, kKindAll);
  // The view still names track 1, so finding track 0 selected too shows that its track was
  // ignored.
  view.nothing = true;
  doc.sequence.SelectRange(100, 200, &view, kKindAll);
  EXPECT_TRUE(track->flags() & CMidiTrack::kSelected);
  EXPECT_TRUE(t1->flags() & CMidiTrack::kSelected);
  // kNoTime keeps the bound already set, here the 100 from the call before.
  EXPECT_EQ(doc.sequence.SelectRange(kNoTime, 300, nullptr, kKindAll), 1);
  EXPECT_EQ(doc.selStart, 100);
  EXPECT_EQ(doc.selEnd, 300);
}

TEST_F(SongSelectionTest, TrackRowClicks) {
  for (int i = 1; i <= 4; ++i) AddEnd(doc.sequence.AddTrack(), 1000);
  auto selected = [&] {
    std::string s;
    for (int i = 0; i <= 4; ++i) s += (doc.sequence.GetTrack(i)->flags() & CMidiTrack::kSelected) ? '1' : '0';
    return s;
  };
  struct Click {
    int track, flags;
    const char* want;
    int anchor;
  } clicks[] = {
      {1, 0, "01000", 1}, {3, 4, "01110", 1}, {4, 8, "01111", 4}, {2, 8, "01011", 4},
      {0, 4, "11111", 4}, {4, 8, "11110", 4}, {2, 0, "00100", 2},
  };
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.want);
    doc.sequence.TrackRowClick(c.track, c.flags, false);
    EXPECT_EQ(selected(), c.want);
    EXPECT_EQ(doc.sequence.anchorTrack, c.anchor);
  }
  EXPECT_EQ(doc.selStart, 0);
  EXPECT_EQ(doc.selEnd, 10000);  // an empty range became the whole song
  doc.sequence.TrackRowClick(0, 0, true);  // a resize
  EXPECT_EQ(selected(), "00100");
  doc.sequence.TrackRowClick(2, 8, false);  // the last one off
  EXPECT_EQ(selected(), "00000");
  // With no track left there is no anchor row, and the time range is made empty along with it.
  EXPECT_EQ(doc.sequence.anchorTrack, 127);
  EXPECT_EQ(doc.selStart, doc.selEnd);
}

struct VelocityLink : ScoreLinkService {
  std::vector<int> written;
  void WriteNoteVelocityToScore(CMidiEvent&, int velocity) override { written.push_back(velocity); }
};

TEST_F(SongSelectionTest, VelocitiesGoToALinkedScoreOnly) {
  // Declared before the scope object that installs it, so it is destroyed later and outlives its
  // use as the service.
  VelocityLink link;
  ScopedService scoped(SetScoreLinkService, &link);
  CMidiTrack* t1 = doc.sequence.AddTrack();
  AddNote(t1, 60, 0, 10)->SetVelocity(77);
  AddNote(track, 60, 0, 10)->SetVelocity(99);
  // The service is in place but the document is not linked, so nothing is written. The flag alone
  // decides.
  doc.sequence.WriteVelocitiesToScore(-1);
  EXPECT_TRUE(link.written.empty());
  doc.linkedToScore = true;
  doc.sequence.WriteVelocitiesToScore(-1);  // track 0 is skipped
  // The argument -1 names no single track, and the note on track 1 is reached. The 99 on track 0
  // does not appear.
  EXPECT_EQ(link.written, std::vector<int>{77});
}

}  // namespace
