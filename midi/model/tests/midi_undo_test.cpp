/*
 * Checks that edits can be undone and redone without loss. Edits leave records in the document's
 * undo list; ApplyGroup takes the latest group back and writes the opposite records into the list
 * it is given, so redo is the same call with the two lists swapped. Given no list, it keeps
 * nothing for a redo. The tests clear the observer just before applying a group, so that the
 * recorded updates belong to that step, and compare dumps, which include list positions as well as
 * times.
 */
#include <gtest/gtest.h>

#include "midi/model/tests/midi_test_support.h"

namespace {

using MidiUndoTest = MidiDocTest;

// Gives the first update with that code, or null. The pointer leads into the observer's own
// vector, so it must not be used after views is cleared or hears another update.
const RecordedUpdate* Find(const RecordingObserver& v, int code) {
  for (const auto& u : v.updates)
    if (u.code == code) return &u;
  return nullptr;
}

// Unlike Append, this goes through a merge, so it records undo while recording is on. The returned
// event is the one in the track, not the local e, which ends with the call.
CMidiEvent* MergeCC(CMidiTrack* t, int controller, int value, int32_t time, bool replace = false) {
  CControlChangeEvent e(0, controller, value);
  e.set_delta(time);
  MidiMergeRecord m;
  m.track = t;
  m.replace = replace;
  return t->GetEventAt(e.MergeIntoTrack(m));
}

TEST_F(MidiUndoTest, UndoAndRedoOfGroupedInsertions) {
  BeginMidiUndoGroup(nullptr, 0);
  for (int i = 0; i < 3; ++i) MergeCC(track, 1, i, i * 10);
  EndMidiUndoGroup(nullptr, 0);
  const std::string after = Dump(track);
  views.Clear();

  ASSERT_EQ(doc.sequence.undo().ApplyGroup(&doc.sequence.redo()), 1);
  EXPECT_EQ(track->events().GetCount(), 0);
  const RecordedUpdate* removed = Find(views, kUpdateEventsRemoved);
  ASSERT_TRUE(removed);
  // The three removals reach the views as one update that lists all three objects.
  EXPECT_EQ(removed->objects.size(), 3u);
  EXPECT_EQ(removed->track, 0);
  EXPECT_TRUE(doc.sequence.undo().IsEmpty());
  EXPECT_EQ(doc.sequence.redo().GetCount(), 5) << "begin, three deletions, end";

  views.Clear();
  ASSERT_EQ(doc.sequence.redo().ApplyGroup(&doc.sequence.undo()), 1);
  EXPECT_EQ(Dump(track), after) << "the same events at the same list positions";
  EXPECT_EQ(views.Codes(), std::vector<int>{kUpdateEventsInserted});
  EXPECT_TRUE(doc.sequence.redo().IsEmpty());
  EXPECT_EQ(doc.sequence.undo().GetCount(), 5);
  // Without a target the group is undone and nothing is kept for a redo. The next call finds no
  // group and returns 0.
  EXPECT_EQ(doc.sequence.undo().ApplyGroup(nullptr), 1);
  EXPECT_EQ(doc.sequence.undo().ApplyGroup(nullptr), 0) << "an empty list";
}

TEST_F(MidiUndoTest, MixedEditsRestoreExactContentsAndIndexes) {
  doc.allowOverlap = 1;
  AddEnd(track, 1000);
  for (int i = 0; i < 6; ++i) AddNote(track, 60 + i, i * 50, i * 50 + 120);
  MergeCC(track, 7, 100, 25);
  CMidiTrack* other = doc.sequence.AddTrack();
  MergeCC(other, 10, 64, 0);
  // Drops the records of the setup, so the undo list holds just the group below and must be empty
  // once that is undone.
  doc.sequence.undo().RemoveAll();
  const std::string before = Dump(track) + " | " + Dump(other);

  BeginMidiUndoGroup(nullptr, 0);
  track->GetEventAt(4)->RemoveFromTrack(nullptr, true, nullptr);  // a note, with its partner
  MergeCC(track, 7, 5, 25, true);                                    // replaced value
  // The end has position 1 and the notes take two positions each from 2 on, so 9 is the note-off
  // of pitch 63, which goes from 270 to 333.
  CMidiEvent* moved = track->GetEventAt(9);
  // Must come before SetTime: the record has to capture the event with its old time, or undo would
  // have nothing to go back to.
  moved->RecordUndoChange(nullptr);
  moved->SetTime(333);
  track->ReorderEvent(9);
  AddNote(track, 80, 10, 900);
  BeginMidiUndoGroup(nullptr, 0);  // nested
  MergeCC(other, 10, 1, 500);
  other->GetEventAt(1)->RemoveFromTrack(nullptr, true, nullptr);
  EndMidiUndoGroup(nullptr, 0);
  EndMidiUndoGroup(nullptr, 0);
  const std::string edited = Dump(track) + " | " + Dump(other);
  ASSERT_NE(edited, before);
  views.Clear();

  ASSERT_EQ(doc.sequence.undo().ApplyGroup(&doc.sequence.redo()), 1);
  EXPECT_EQ(Dump(track) + " | " + Dump(other), before);
  EXPECT_TRUE(doc.sequence.undo().IsEmpty()) << "the nested group went with the outer one";
  // 127 takes the place of a track index when a group touched more than one track.
  for (const auto& u : views.updates) EXPECT_EQ(u.track, 127) << u.code << ": two tracks";
  // The dump shows time and kind but not controller values, so it would look the same with 5 or
  // 100; the volume event is therefore found and read separately.
  ListPos volume = 0;
  for (ListPos p = track->events().GetHeadPosition(); p; p = track->events().NextIndex(p))
    if (track->GetEventAt(p)->IsController(7)) volume = p;
  ASSERT_NE(volume, 0);
  EXPECT_EQ(static_cast<CChannelEvent*>(track->GetEventAt(volume))->data2(), 100) << "the replaced value is back";

  ASSERT_EQ(doc.sequence.redo().ApplyGroup(&doc.sequence.undo()), 1);
  EXPECT_EQ(Dump(track) + " | " + Dump(other), edited);
  ASSERT_EQ(doc.sequence.undo().ApplyGroup(&doc.sequence.redo()), 1);
  EXPECT_EQ(Dump(track) + " | " + Dump(other), before);
  // After undo, redo and a second undo the links inside the events are checked too, since a dump
  // would not show a wrong partner or a stale position.
  for (ListPos p = track->events().GetHeadPosition(); p; p = track->events().NextIndex(p)) {
    CMidiEvent* e = track->GetEventAt(p);
    EXPECT_EQ(e->list_position(), p);
    if (e->IsNote()) {
      ASSERT_TRUE(e->GetPartner());
      EXPECT_EQ(e->GetPartner()->GetPartner(), e);
    }
  }
  EXPECT_EQ(track->use_count(0), 6);
}

TEST_F(MidiUndoTest, EmptyGroupVanishes) {
  MergeCC(track, 1, 1, 0);
  const int count = doc.sequence.undo().GetCount();
  BeginMidiUndoGroup(nullptr, 0);
  BeginMidiUndoGroup(nullptr, 0);
  EndMidiUndoGroup(nullptr, 0);
  // Closes the outer group directly on the list to see the result: 0, because nothing was recorded
  // between begin and end. Both begin marks are gone, and the earlier insertion is still recorded.
  EXPECT_EQ(doc.sequence.undo().AppendGroupEnd(0), 0);
  EXPECT_EQ(doc.sequence.undo().GetCount(), count);
}

TEST_F(MidiUndoTest, RecordingOffRecordsNothing) {
  doc.undoRecording = 0;
  CMidiEvent* e = MergeCC(track, 1, 1, 0);
  EXPECT_EQ(e->RecordUndoChange(nullptr), nullptr);
  EXPECT_EQ(e->RecordUndoDelete(nullptr), nullptr);
  EXPECT_EQ(e->RecordUndoInsert(nullptr), nullptr);
  EXPECT_EQ(e->RecordUndoObject(nullptr), nullptr);
  BeginMidiUndoGroup(nullptr, 1);
  EXPECT_TRUE(doc.sequence.undo().IsEmpty());
}

TEST_F(MidiUndoTest, RecordingIntoTheDocumentListEmptiesRedo) {
  // This first event goes in unrecorded, so the undo below can only take out the second one and e
  // stays valid.
  doc.undoRecording = 0;
  CMidiEvent* e = MergeCC(track, 1, 1, 0);
  doc.undoRecording = 1;
  MergeCC(track, 2, 1, 0);
  doc.sequence.undo().ApplyGroup(&doc.sequence.redo());
  ASSERT_FALSE(doc.sequence.redo().IsEmpty());
  CMidiUndoList scratch;
  // Redo records fit only the state they were made from, so a new record in the document's list,
  // chosen by null, empties redo. A separate list is independent of it.
  EXPECT_TRUE(e->RecordUndoChange(&scratch));
  EXPECT_FALSE(doc.sequence.redo().IsEmpty()) << "an explicit list leaves redo alone";
  EXPECT_TRUE(e->RecordUndoChange(nullptr));
  EXPECT_TRUE(doc.sequence.redo().IsEmpty());
}

TEST_F(MidiUndoTest, TrackNameAndSongLengthUpdates) {
  CMidiTrack* t1 = doc.sequence.AddTrack();
  CMidiTrack* t2 = doc.sequence.AddTrack();
  CMidiTrack* t3 = doc.sequence.AddTrack();
  (void)t1;
  (void)t2;
  // The unused tracks give this one index 3, so a wrong track number in the updates cannot pass as
  // 0.
  t3->SetName("Bass", false);
  views.Clear();
  doc.sequence.undo().ApplyGroup(&doc.sequence.redo());
  EXPECT_EQ(t3->events().GetCount(), 0);
  EXPECT_EQ(views.Codes(), (std::vector<int>{kUpdateEventsRemoved, kUpdateTrackChanged}));
  EXPECT_EQ(views.updates[0].track, 3);
  EXPECT_EQ(views.updates[1].track, 3);
  EXPECT_EQ(views.rows.back(), std::make_pair(int(kConsoleTrackName), 3));

  // The tag makes undo announce the song length, and that update comes ahead of the one for the
  // removed event.
  BeginMidiUndoGroup(nullptr, kUndoTagSongLength);
  MergeCC(track, 1, 1, 5000);
  EndMidiUndoGroup(nullptr, 0);
  views.Clear();
  doc.sequence.undo().ApplyGroup(nullptr);
  EXPECT_EQ(views.Codes(), (std::vector<int>{kUpdateSongLength, kUpdateEventsRemoved}));
}

TEST_F(MidiUndoTest, DeletingSelectionFreesEachEventOnce) {
  for (int recording : {1, 0}) {
    SCOPED_TRACE(recording);
    doc.undoRecording = recording;
    CMidiTrack* t = doc.sequence.AddTrack();
    CNoteEvent* a = AddNote(t, 60, 0, 100);
    CNoteEvent* b = AddNote(t, 62, 0, 100);
    CMidiEvent* cc = MergeCC(t, 1, 1, 50);
    a->SetSelected(true, false, nullptr);  // both halves are in the selection
    cc->SetSelected(true, false, nullptr);
    views.Clear();
    // Selecting a also selects its note-off, so the selection holds three objects. The result
    // counts the pair once, giving 2, while the update lists all 3. Each half leads to the other,
    // so a deletion that followed both links would handle the pair twice.
    EXPECT_EQ(doc.sequence.DeleteSelection(true, nullptr), 2);
    ASSERT_EQ(views.updates.size(), 1u) << "one update, sent before anything is freed";
    EXPECT_EQ(views.updates[0].code, kUpdateEventsRemoved);
    EXPECT_EQ(views.updates[0].objects.size(), 3u);
    EXPECT_EQ(Dump(t), "3:0:on62 4:100:off62");
    EXPECT_EQ(b->GetPartner()->GetPartner(), b);
    EXPECT_TRUE(doc.sequence.selection().IsEmpty());
    if (recording) {
      // One call brings back the pair and the control change together: with the remaining pair
      // that makes five events.
      doc.sequence.undo().ApplyGroup(nullptr);
      EXPECT_EQ(t->events().GetCount(), 5);
    }
  }
}

TEST_F(MidiUndoTest, UndoWithoutTargetFreesTakenOutEvents) {
  BeginMidiUndoGroup(nullptr, 0);
  AddNote(track, 60, 0, 10);
  EndMidiUndoGroup(nullptr, 0);
  views.Clear();
  // No redo list takes over the two halves, so they are freed during this call. The observer still
  // holds their addresses afterwards, which is why the test only counts them and never follows
  // one.
  EXPECT_EQ(doc.sequence.undo().ApplyGroup(nullptr), 1);
  EXPECT_EQ(track->events().GetCount(), 0);
  ASSERT_EQ(views.updates.size(), 1u);
  EXPECT_EQ(views.updates[0].objects.size(), 2u);  // freed after the views heard (checked under ASan)
}

}  // namespace
