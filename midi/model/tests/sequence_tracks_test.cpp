/*
 * Exercises how a song makes, numbers, deletes and restores its tracks, and how a track's channels
 * get an output port. The tests act through doc.sequence and read the outcome from three places:
 * the song itself, the undo and redo lists, and the notices that views has collected. A track has
 * both a slot in the array and a display number, which counts the used slots only, so many checks
 * compare the two. Undo is run by applying a group from one list with the other list as its
 * target. Making and deleting add to the same lists and notices, so tests clear these after their
 * setup where it would disturb the counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "midi/model/device_masks.h"
#include "midi/model/tests/midi_test_support.h"
#include "midi/model/track_output_port.h"
#include "midi/model/track_undo.h"

namespace {

// The device masks are reached through a global accessor and outlive a test, so the fixture copies
// them in the initializer list, before the constructor body changes them, and the destructor puts
// them back. With output set to 1, port 0 is the only enabled port unless a test sets another
// mask.
class SequenceTracksTest : public MidiDocTest {
 protected:
  SequenceTracksTest() : savedMasks_(CurrentDeviceMasks()) { CurrentDeviceMasks().output = 1; }
  ~SequenceTracksTest() override { CurrentDeviceMasks() = savedMasks_; }

  CMidiSequence& seq() { return doc.sequence; }

  // Makes the tracks (track 0 exists already) without notice or undo.
  void MakeTracks(std::initializer_list<int> numbers) {
    // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore wrap
    // the call in ASSERT_NO_FATAL_FAILURE.
    for (int n : numbers) ASSERT_EQ(seq().EnsureTrack(true, n, false, false), n);
    views.Clear();
  }
  std::vector<int> DisplayNumbers() {
    std::vector<int> d;
    for (int i = 0; i < seq().TrackArraySize(); ++i) {
      const CMidiTrack* t = seq().GetTrack(i);
      // An empty slot shows as -1, so one vector tells both which slots are used and how the used
      // ones are numbered.
      d.push_back(t ? t->display_number() : -1);
    }
    return d;
  }
  // The song's events, track by track.
  std::string DumpSong() {
    std::string s;
    for (int i = 0; i < seq().TrackArraySize(); ++i) {
      const CMidiTrack* t = seq().GetTrack(i);
      // An empty slot is written as "-", so a track that came back in another slot makes the
      // strings differ.
      s += std::to_string(i) + "[" + (t ? Dump(t) : "-") + "] ";
    }
    return s;
  }

 private:
  MidiDeviceMasks savedMasks_;
};

TEST_F(SequenceTracksTest, EnsureTrackPlacesAndNumbersNewTracks) {
  ASSERT_NO_FATAL_FAILURE(MakeTracks({1, 3}));
  // Slot 2 is empty and takes no number, so the track in slot 3 is displayed as 2.
  EXPECT_EQ(DisplayNumbers(), (std::vector<int>{0, 1, -1, 2}));
  EXPECT_EQ(Dump(seq().GetTrack(3)), "1:0:meta89 2:0:meta47") << "key signature and end of track";
  // GetNthTrack looks up by display number, not by slot: 2 finds slot 3, and 3 finds nothing yet.
  EXPECT_EQ(seq().GetNthTrack(2), seq().GetTrack(3));
  EXPECT_EQ(seq().GetNthTrack(3), nullptr);

  // kNoTrack asks for the next free number at the end, here 4 for an array of four slots. The
  // first argument decides whether the new track gets its key signature and end of track; with
  // false it stays empty.
  EXPECT_EQ(seq().EnsureTrack(false, kNoTrack, true, false), 4);
  EXPECT_EQ(DisplayNumbers(), (std::vector<int>{0, 1, -1, 2, 3}));
  EXPECT_EQ(seq().GetTrack(4)->events().GetCount(), 0);
  EXPECT_EQ(views.Codes(), std::vector<int>{kUpdateTrackAdded});
  EXPECT_EQ(views.updates[0].track, 4);

  // A track in a gap raises the display numbers of the tracks after it, each with notice.
  views.Clear();
  EXPECT_EQ(seq().EnsureTrack(false, 2, true, false), 2);
  EXPECT_EQ(DisplayNumbers(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(views.Codes(), (std::vector<int>{kUpdateTrackAdded, kUpdateTrackChanged, kUpdateTrackChanged}));
  EXPECT_EQ(views.updates[1].track, 3);
  EXPECT_EQ(views.updates[2].track, 4);
  EXPECT_EQ(views.rows, (std::vector<std::pair<int, int>>{{kConsoleTrackName, 3}, {kConsoleTrackName, 4}}));
  // Slots 1, 3, 4 and 2 were made here, which gives 4. The track 0 that existed from the start is
  // not in this count.
  EXPECT_EQ(seq().header().trackCount, 4) << "raised once per made track";
  EXPECT_TRUE(seq().undo().IsEmpty());
}

TEST_F(SequenceTracksTest, EnsureTrackRefusesWithoutChange) {
  ASSERT_NO_FATAL_FAILURE(MakeTracks({1}));
  CMidiTrack* one = seq().GetTrack(1);
  // Asking for a track that exists returns its number like a success, but even with notice and
  // undo requested it sends and records nothing, as the checks after the loop confirm.
  EXPECT_EQ(seq().EnsureTrack(true, 1, true, true), 1);
  EXPECT_EQ(seq().GetTrack(1), one) << "an existing track is kept";
  const struct {
    int n;
  } cases[] = {{128}, {200}, {-1}, {-128}, {1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(seq().EnsureTrack(true, c.n, true, true), kNoTrack);
  }
  EXPECT_EQ(seq().TrackArraySize(), 2);
  EXPECT_TRUE(views.updates.empty());
  EXPECT_TRUE(seq().undo().IsEmpty());

  // A full array has no next number.
  while (seq().TrackArraySize() < 127) ASSERT_NE(seq().EnsureTrack(false, kNoTrack, false, false), kNoTrack);
  EXPECT_EQ(seq().EnsureTrack(false, kNoTrack, false, false), kNoTrack);
  EXPECT_EQ(seq().TrackArraySize(), 127);
}

TEST_F(SequenceTracksTest, DeleteTrackRenumbersAndShortensTheArray) {
  ASSERT_NO_FATAL_FAILURE(MakeTracks({1, 2, 3}));
  EXPECT_EQ(seq().DeleteTrack(1, false, false), 1);
  EXPECT_EQ(seq().GetTrack(1), nullptr);
  // Deleting from the middle leaves a hole. Tracks 2 and 3 keep their slots, and only their
  // display numbers drop to 1 and 2.
  EXPECT_EQ(DisplayNumbers(), (std::vector<int>{0, -1, 1, 2}));
  EXPECT_EQ(seq().DeleteTrack(3, false, false), 3);
  EXPECT_EQ(DisplayNumbers(), (std::vector<int>{0, -1, 1}));
  EXPECT_EQ(seq().DeleteTrack(2, false, false), 2);
  // Slot 1 has been empty since the first deletion, so removing slot 2 cuts both and leaves track
  // 0 alone.
  EXPECT_EQ(seq().TrackArraySize(), 1) << "empty slots at the end are cut off";
  EXPECT_EQ(seq().header().trackCount, 0);

  const std::string before = DumpSong();
  views.Clear();
  // The flag is cleared so that the check at the end speaks only of the refused deletions.
  doc.SetModifiedFlag(false);
  const struct {
    int n;
  } missing[] = {{1}, {5}, {126}, {kNoTrack}, {300}, {-300}, {-1}, {200}};
  for (const auto& c : missing) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(seq().DeleteTrack(c.n, true, true), kNoTrack);
  }
  EXPECT_EQ(DumpSong(), before);
  EXPECT_TRUE(views.updates.empty());
  EXPECT_TRUE(views.consoles.empty());
  EXPECT_TRUE(seq().undo().IsEmpty());
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(SequenceTracksTest, DeleteTrackNotifiesInOrder) {
  ASSERT_NO_FATAL_FAILURE(MakeTracks({1, 2, 3}));
  // The pointer is kept only to compare it with the one in the notice; the track is not read
  // through it after the deletion.
  CMidiTrack* one = seq().GetTrack(1);
  ASSERT_EQ(seq().DeleteTrack(1, true, false), 1);
  ASSERT_EQ(views.updates.size(), 4u);
  EXPECT_EQ(views.updates[0].code, kUpdateTrackRemoving);
  EXPECT_EQ(views.updates[0].track, 1);
  EXPECT_EQ(views.updates[0].objects, std::vector<CMidiObject*>{one});
  EXPECT_EQ(views.updates[1].code, kUpdateTrackRemoving) << "the track's own farewell";
  EXPECT_EQ(views.updates[2].code, kUpdateTrackChanged);
  EXPECT_EQ(views.updates[2].track, 2);
  EXPECT_EQ(views.updates[3].code, kUpdateTrackChanged);
  EXPECT_EQ(views.updates[3].track, 3);
  EXPECT_EQ(views.consoles, (std::vector<std::pair<int, uint32_t>>{{kConsoleTrackRemoved, 1}}));
  EXPECT_EQ(views.rows, (std::vector<std::pair<int, int>>{{kConsoleTrackName, 2}, {kConsoleTrackName, 3}}));
  EXPECT_TRUE(doc.IsModified());

  // Quiet: no console notice and no renumbering notices.
  views.Clear();
  doc.consoleQuiet = 1;
  ASSERT_EQ(seq().DeleteTrack(2, true, false), 2);
  EXPECT_TRUE(views.consoles.empty());
  views.Clear();
  // Slot 3 is still in use and gets a new number, but without notice no row is refreshed. What
  // remains is the removing notice that the track sends itself.
  ASSERT_EQ(seq().DeleteTrack(0, false, false), 0);
  for (const auto& u : views.updates) EXPECT_EQ(u.code, kUpdateTrackRemoving);
  EXPECT_TRUE(views.rows.empty());
}

TEST_F(SequenceTracksTest, UndoOfDeleteTrackBringsTheEventsBackAndRedoDeletesAgain) {
  doc.allowOverlap = 1;
  ASSERT_NO_FATAL_FAILURE(MakeTracks({1, 2}));
  CMidiTrack* one = seq().GetTrack(1);
  one->SetName("Bass", false);
  AddNote(one, 40, 0, 96, 2);
  AddNote(one, 43, 96, 192, 2);
  AddNote(one, 47, 48, 300, 3);
  seq().GetTrack(2)->SetName("Keep", false);
  // Naming the tracks and adding notes may have left records, so the list is emptied to let the
  // count below cover the deletion alone.
  seq().undo().RemoveAll();
  const std::string before = DumpSong();
  const auto uses = seq().useCount;
  ASSERT_GT(uses[2], 0);
  // Taken now because the track is gone when the record count is checked.
  const int events = one->events().GetCount();
  views.Clear();

  ASSERT_EQ(seq().DeleteTrack(1, true, true), 1);
  EXPECT_EQ(seq().GetTrack(1), nullptr);
  EXPECT_EQ(seq().useCount[2], 0) << "the notes left the song's counters";
  EXPECT_EQ(seq().undo().GetCount(), events + 3) << "begin, one removal per event, the track, end";
  EXPECT_EQ(seq().undo().RecordAt(seq().undo().records().GetTailPosition())->kind, kUndoGroupEnd);

  // The first round undoes the group written by DeleteTrack, the second the group that redo wrote
  // while it ran. A redo that recorded too little would pass the first round and fail the second.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    views.Clear();
    ASSERT_EQ(seq().undo().ApplyGroup(&seq().redo()), 1);
    EXPECT_EQ(DumpSong(), before) << "every event at its old list position";
    EXPECT_EQ(DisplayNumbers(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(seq().useCount, uses);
    EXPECT_EQ(seq().GetTrack(1)->GetName(CMidiTrack::kNameText), "Bass");
    EXPECT_TRUE(seq().undo().IsEmpty());
    std::vector<int> codes = views.Codes();
    // The track has to be announced before its events, since a view can't place events of a track
    // it doesn't know.
    EXPECT_EQ(codes.front(), kUpdateTrackAdded);
    EXPECT_NE(std::find(codes.begin(), codes.end(), kUpdateEventsInserted), codes.end());

    ASSERT_EQ(seq().redo().ApplyGroup(&seq().undo()), 1);
    EXPECT_EQ(seq().GetTrack(1), nullptr);
    EXPECT_EQ(DisplayNumbers(), (std::vector<int>{0, -1, 1}));
    EXPECT_EQ(seq().useCount[2], 0);
    EXPECT_TRUE(seq().redo().IsEmpty());
    EXPECT_FALSE(seq().undo().IsEmpty());
  }
}

TEST_F(SequenceTracksTest, UndoOfEnsureTrackRemovesItAndRedoMakesItAgain) {
  ASSERT_NO_FATAL_FAILURE(MakeTracks({1}));
  ASSERT_EQ(seq().EnsureTrack(true, kNoTrack, true, true), 2);
  const std::string made = DumpSong();
  // Begin, the track, the key signature in a group of its own, the end of track, end.
  EXPECT_EQ(seq().undo().GetCount(), 7);

  ASSERT_EQ(seq().undo().ApplyGroup(&seq().redo()), 1);
  EXPECT_EQ(seq().TrackArraySize(), 2);
  EXPECT_EQ(seq().header().trackCount, 1);
  ASSERT_EQ(seq().redo().ApplyGroup(&seq().undo()), 1);
  EXPECT_EQ(DumpSong(), made);
  ASSERT_EQ(seq().undo().ApplyGroup(nullptr), 1) << "undo without a target leaves nothing behind";
  EXPECT_EQ(seq().TrackArraySize(), 2);
  EXPECT_TRUE(seq().undo().IsEmpty());
  EXPECT_TRUE(seq().redo().IsEmpty());
}

TEST_F(SequenceTracksTest, WithoutUndoNothingIsRecorded) {
  AddNote(track, 60, 0, 10);
  seq().undo().RemoveAll();
  const struct {
    const char* name;
    bool withUndo;
    int recording;
  } cases[] = {{"not asked", false, 1}, {"recording off", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    doc.undoRecording = c.recording;
    ASSERT_EQ(seq().EnsureTrack(true, 5, false, c.withUndo), 5);
    ASSERT_EQ(seq().DeleteTrack(5, false, c.withUndo), 5);
    EXPECT_TRUE(seq().undo().IsEmpty());
    EXPECT_EQ(doc.undoRecording, c.recording) << "the switch is given back";
  }
}

TEST_F(SequenceTracksTest, TrackUndoObjectTogglesTheTrack) {
  // One object serves both directions. It starts as "track 3 does not exist", so the first call
  // makes the track and flips the state, and the second deletes it and flips back. The object puts
  // nothing on the undo list itself.
  CTrackUndo op(false, 3);
  CMidiUndoRecord record;
  EXPECT_EQ(op.GetSize(), 10);
  EXPECT_EQ(op.UndoObject(record), 1);
  ASSERT_NE(seq().GetTrack(3), nullptr);
  EXPECT_EQ(seq().GetTrack(3)->display_number(), 1);
  EXPECT_TRUE(op.exists());
  EXPECT_EQ(op.UndoObject(record), 1);
  EXPECT_EQ(seq().GetTrack(3), nullptr);
  EXPECT_FALSE(op.exists());
  EXPECT_TRUE(seq().undo().IsEmpty());
}

TEST_F(SequenceTracksTest, RemovingTrackZeroAndAuxiliaryTracks) {
  AddNote(track, 60, 0, 10);
  AddEnd(track, 20);
  seq().undo().RemoveAll();
  views.Clear();
  // Given 0, this call takes away the ordinary track 0, notes included, and records no undo. A
  // second call finds nothing and returns kNoTrack.
  EXPECT_EQ(seq().RemoveAuxTrack(0), 0);
  EXPECT_EQ(seq().GetTrack(0), nullptr);
  EXPECT_EQ(seq().TrackArraySize(), 0);
  EXPECT_EQ(seq().useCount[0], 0);
  EXPECT_TRUE(seq().undo().IsEmpty());
  for (const auto& u : views.updates) EXPECT_EQ(u.code, kUpdateTrackRemoving) << "no notice beyond the track's own";
  EXPECT_EQ(seq().RemoveAuxTrack(0), kNoTrack);

  // Numbers with bit 7 set name auxiliary slots: 255 is slot 0, -2 (254) slot 1.
  ASSERT_EQ(seq().EnsureAuxTrack(true, 1), 1);
  ASSERT_EQ(seq().EnsureAuxTrack(true, 2), 2);
  EXPECT_EQ(seq().DeleteTrack(255, true, true), 255);
  EXPECT_EQ(seq().GetTrack(255), nullptr);
  EXPECT_EQ(seq().DeleteTrack(255, true, true), kNoTrack);
  // As a byte, -2 is 256 - 2 = 254, so the check below reads the same slot. The return value is
  // the number as it was passed in.
  EXPECT_EQ(seq().DeleteTrack(-2, true, true), -2);
  EXPECT_EQ(seq().GetTrack(254), nullptr);
}

TEST_F(SequenceTracksTest, InitNewSongGivesTwoTracksTempoAndFourFour) {
  seq().RemoveAll();
  // A value other than 0, so that the check of selStart below proves a reset.
  doc.selStart = 50;
  ASSERT_EQ(seq().InitNewSong(), 1);
  EXPECT_EQ(seq().TrackArraySize(), 2);
  EXPECT_EQ(DisplayNumbers(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(seq().track0IsTempo);
  EXPECT_TRUE(seq().GetTrack(0)->flags() & CMidiTrack::kTempoTrack);
  EXPECT_FALSE(seq().GetTrack(1)->flags() & CMidiTrack::kTempoTrack);
  EXPECT_EQ(Dump(seq().GetTrack(1)), "1:0:meta89 2:0:meta47");
  uint32_t tempo = 0;
  seq().GetTempoAt(&tempo, 0);
  // Microseconds per quarter note: 60,000,000 / 500,000 gives 120 beats a minute.
  EXPECT_EQ(tempo, 500000u);
  int numerator = 0, power = 0, clocks = 0, thirtySeconds = 0;
  seq().GetTimeSignatureAt(&numerator, &power, &clocks, &thirtySeconds, 0);
  EXPECT_EQ(numerator, 4);
  // The denominator is stored as a power of two, so 2 stands for quarters.
  EXPECT_EQ(power, 2);
  EXPECT_EQ(thirtySeconds, 8);
  EXPECT_EQ(doc.songLength, 10000);
  EXPECT_EQ(doc.selStart, 0);
  EXPECT_TRUE(seq().undo().IsEmpty());
  EXPECT_TRUE(seq().redo().IsEmpty());

  // Track 0 made again (undo of its deletion) is the tempo track again.
  ASSERT_EQ(seq().DeleteTrack(0, false, true), 0);
  ASSERT_EQ(seq().undo().ApplyGroup(nullptr), 1);
  EXPECT_TRUE(seq().GetTrack(0)->flags() & CMidiTrack::kTempoTrack);
}

TEST_F(SequenceTracksTest, OutputPortOfTrackChannels) {
  // The low four bits of an entry hold the channel and the bits above them the port, while a mask
  // has one bit per port. With mask 0x0C the lowest set bit is 2, so 0x005 becomes 0x025. A given
  // port is passed as port times 16 and 255 means none is given. It replaces only a port that is
  // not enabled: 0x075 turns into 0x035, but 0x015 stays.
  const struct {
    const char* name;
    uint8_t mask;
    int port;
    uint16_t entry;     // every entry before
    uint16_t expected;  // every entry after
  } cases[] = {
      {"enabled port kept", 0x01, 255, 0x005, 0x005},
      {"lowest enabled", 0x0C, 255, 0x005, 0x025},
      {"given port", 0x0F, 3 * 16, 0x075, 0x035},
      {"enabled other port kept", 0x0F, 3 * 16, 0x015, 0x015},
      {"no port enabled", 0x00, 255, 0x075, 0x075},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CurrentDeviceMasks().output = c.mask;
    CMidiTrack t;
    for (int ch = 0; ch < 16; ++ch) t.set_channel_map(ch, c.entry);
    AssignTrackOutputPort(t, c.port);
    for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(t.channel_map(ch), c.expected) << ch;
  }
  CurrentDeviceMasks().output = 0x02;
  ASSERT_EQ(seq().EnsureTrack(false, 1, false, false), 1);
  // Mask 0x02 enables port 1 only, which adds 0x10 to channel 4.
  EXPECT_EQ(seq().GetTrack(1)->channel_map(4), 0x14) << "a new track plays on the lowest enabled port";
}

}  // namespace
