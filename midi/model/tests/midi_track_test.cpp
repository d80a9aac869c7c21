/*
 * Checks how a track places, finds, reorders, cuts, copies and removes its events and how it
 * assigns channels to them. Events go in along two paths: Append puts a copy at the end of the
 * list as given, while a merge picks the place from the time and the merge record. Most results
 * are read back by walking the list. List positions are handles numbered from 1 in insertion order
 * and stay with an event when it moves, so an expected dump can list them out of sequence.
 * Settings such as allowOverlap live in the current document, which the fixture builds anew for
 * each test.
 */
#include <gtest/gtest.h>

#include "midi/model/tests/midi_test_support.h"

namespace {

using MidiTrackTest = MidiDocTest;

// The cast is unchecked, so the list walked with this may hold channel events only; for a control
// change data2 is the controller value.
int Value(CMidiEvent* e) { return static_cast<CChannelEvent*>(e)->data2(); }

// A stored value 10 and an incoming 90 share controller, channel and time. With replace the list
// keeps a single event, now 90, and the views hear of a change; otherwise both stay, and forward
// decides whether the newcomer stands behind or before the stored one.
TEST_F(MidiTrackTest, MergeReplacesOrInsertsBesideEqualEvent) {
  const struct {
    const char* name;
    bool replace;
    bool forward;
    int code;
    const char* order;  // values in list order
  } cases[] = {
      {"replace", true, true, kUpdateEventsChanged, "90"},
      {"forward", false, true, kUpdateEventsInserted, "90 10"},
      {"backward", false, false, kUpdateEventsInserted, "10 90"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMidiTrack* t = doc.sequence.AddTrack();
    Append(t, CControlChangeEvent(1, 7, 10), 100);
    // Cleared once the first event is in, so that the single update counted below belongs to the
    // merge.
    views.Clear();
    CControlChangeEvent e(1, 7, 90);
    e.set_delta(100);
    MidiMergeRecord m;
    m.track = t;
    m.replace = c.replace;
    m.forward = c.forward;
    m.notify = true;
    // Position 0 means "no event" and also ends the walk below, so this asserts that the merge
    // produced a list entry.
    ASSERT_NE(e.MergeIntoTrack(m), 0);
    std::string values;
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p))
      values += (values.empty() ? "" : " ") + std::to_string(Value(t->GetEventAt(p)));
    EXPECT_EQ(values, c.order);
    ASSERT_EQ(views.updates.size(), 1u);
    EXPECT_EQ(views.updates[0].code, c.code);
  }
}

TEST_F(MidiTrackTest, MergeKeepsEndOfTrackLast) {
  CControlChangeEvent cc(0, 1, 5);
  MidiMergeRecord m;
  m.track = track;
  cc.set_delta(30);
  EXPECT_EQ(cc.MergeIntoTrack(m), 1) << "an empty track takes the event";
  AddEnd(track, 500);
  Append(track, CMetaEvent(kMetaText, 0, nullptr), 500);  // a stray event after the end
  track->events().MoveBefore(0, 2);
  cc.set_delta(800);
  m.forward = false;
  cc.MergeIntoTrack(m);
  // Position 1 is the first control change, 2 the end, 3 the text event and 4 the late control
  // change. The merge at 800 lies past the old end at 500, so the end keeps its position number
  // but takes time 800 and still closes the list; track end and song length follow it.
  EXPECT_EQ(Dump(track), "1:30:ev176 3:500:meta1 4:800:ev176 2:800:meta47");
  EXPECT_EQ(doc.songLength, 800);
  EXPECT_EQ(track->GetEndTime(), 800);
}

TEST_F(MidiTrackTest, FindPositionSearchesUpToTheTime) {
  Append(track, CProgramChangeEvent(0, 1), 0);
  Append(track, CProgramChangeEvent(1, 2), 500);
  Append(track, CProgramChangeEvent(0, 3), 900);
  Append(track, CProgramChangeEvent(0, 4), 1000);
  Append(track, CProgramChangeEvent(0, 5), 1200);
  // Forward yields the last match at or before the time: 950 gives position 3, at 900. Backward
  // yields the first match at or after it: 950 gives position 4, at 1000, and 1300 finds nothing.
  // Exact accepts only an equal time, and time -1 sets no limit, so the last match, position 5,
  // comes back.
  const struct {
    bool forward;
    bool exact;
    int32_t time;
    ListPos pos;
  } cases[] = {
      {true, false, 1000, 4}, {true, true, 1000, 4}, {true, false, 950, 3},
      {true, true, 950, 0},   {false, false, 950, 4}, {false, false, 1300, 0},
      {true, false, -1, 5},
  };
  for (const auto& c : cases) {
    // Only the channel is given, yet events with programs 3, 4 and 5 are found, so the program
    // number takes no part in the match.
    CProgramChangeEvent pattern(0);
    MidiSearchRecord s;
    s.track = track;
    s.forward = c.forward;
    s.exact = c.exact;
    s.time = c.time;
    EXPECT_EQ(pattern.FindPosition(s), c.pos) << c.forward << c.exact << " " << c.time;
  }
}

TEST_F(MidiTrackTest, LookupsNeedChannelUse) {
  Append(track, CProgramChangeEvent(2, 40), 0);
  Append(track, CControlChangeEvent(2, 7, 80), 0);
  // Starts at a value no lookup would give, to show that a failed lookup still writes 0 to the
  // position.
  ListPos pos = 99;
  EXPECT_EQ(track->FindProgramChange(2, 0, &pos), 0) << "the channel carries no notes";
  EXPECT_EQ(pos, 0);
  AddNote(track, 60, 0, 10, 2);
  EXPECT_EQ(track->FindProgramChange(2, 0, &pos), 40);
  EXPECT_EQ(track->FindControlChange(2, 7, 100, &pos), 80);
  // Filled beforehand so that the check below proves the name is emptied when the track has no
  // instrument name.
  std::string name = "x";
  EXPECT_EQ(track->GetProgramAt(2, &name), 40);
  EXPECT_EQ(name, "");
}

TEST_F(MidiTrackTest, InstrumentNameLayout) {
  AddNote(track, 60, 0, 10, 3);
  EXPECT_EQ(track->SetInstrumentName(3, "Cello", 42, true), 1);
  // The note pair holds positions 1 and 2. Program change, instrument name and channel prefix got
  // 3, 4 and 5 but stand in reverse, each in front of the one before. The first 31 characters
  // cover just these three, leaving the notes out.
  EXPECT_EQ(Dump(track).substr(0, 31), "5:0:meta32 4:0:meta4 3:0:ev192 ");
  std::string name;
  EXPECT_EQ(track->GetProgramAt(3, &name), 42);
  EXPECT_EQ(name, "Cello");
  EXPECT_EQ(track->SetInstrumentName(3, "Viola", 43, false), 1);
  EXPECT_EQ(track->GetProgramAt(3, &name), 43);
  EXPECT_EQ(name, "Viola") << "the name before the program change is replaced";
  // Two note halves and three instrument events: the second call changed name and program in place
  // and added nothing.
  EXPECT_EQ(track->events().GetCount(), 5);
}

TEST_F(MidiTrackTest, NamesAndKeySignature) {
  EXPECT_EQ(track->GetName(CMidiTrack::kNameText), "");
  EXPECT_EQ(track->GetEndTime(), INT_MAX);
  track->set_display_number(3);
  track->SetName("Melody", true);
  // The argument is a set of bits: 1 adds the word "Track", 2 the number padded to two places, 4
  // the text. Hence 6 drops only the word and 4 leaves the bare name.
  EXPECT_EQ(track->GetName(7), "Track  3 : Melody");
  EXPECT_EQ(track->GetName(6), " 3 : Melody");
  EXPECT_EQ(track->GetName(4), "Melody");
  track->SetName("Tune", false);
  EXPECT_EQ(track->GetName(4), "Tune");
  EXPECT_EQ(track->events().GetCount(), 1);
  ASSERT_FALSE(views.rows.empty());
  EXPECT_EQ(views.rows[0], std::make_pair(int(kConsoleTrackName), 0));

  // A key signature holds from its own time until the next one: at 959 the three flats in minor
  // still apply, at 960 the two sharps in major take over.
  track->SetKeySignature(-3, true, 0);
  track->SetKeySignature(2, false, 960);
  int key;
  bool minor;
  const struct {
    int32_t time;
    int key;
    bool minor;
  } cases[] = {{0, -3, true}, {959, -3, true}, {960, 2, false}, {5000, 2, false}};
  for (const auto& c : cases) {
    track->GetKeySignatureAt(&key, &minor, c.time);
    EXPECT_EQ(key, c.key) << c.time;
    EXPECT_EQ(minor, c.minor) << c.time;
  }
}

TEST_F(MidiTrackTest, CollidingChannelMovesAndInherits) {
  doc.channels[0].program = 19;
  doc.channels[0].volume = 70;
  doc.channels[0].pan = 30;
  AddNote(track, 60, 0, 10, 0);
  CMidiTrack* second = doc.sequence.AddTrack();
  views.Clear();
  AddNote(second, 62, 0, 10, 0);
  EXPECT_EQ(second->channel_map(0), 1) << "channel 1 moves to channel 2 of the same port";
  EXPECT_EQ(track->channel_map(0), 0);
  const ChannelState& s = doc.channels[1];
  EXPECT_EQ(s.program, 19);
  EXPECT_EQ(s.volume, 70);
  EXPECT_EQ(s.pan, 30);
  EXPECT_EQ(s.flags, 0x7);
  // The status is in the low byte and the data bytes follow above it: 0x13C1 is program 19 on
  // channel index 1, 0x4607B1 controller 7 with 70, 0x1E0AB1 controller 10 with 30. The inherited
  // state is thus sent out as well as stored.
  EXPECT_EQ(views.messages, (std::vector<uint32_t>{0x13C1, 0x4607B1, 0x1E0AB1, 0x81000000u | (1u << 12) | 7}));
  EXPECT_EQ(views.consoles.front(), std::make_pair(int(kConsoleVoiceOn), (1u << 16) | 0));
  EXPECT_EQ(doc.sequence.useCount[0], 2);
  EXPECT_EQ(second->GetFirstChannel(), 1);
}

// Channel 10 (index 9) is the drum channel: it neither moves away nor takes in another channel,
// and programs are not copied between drums and melodic channels.
TEST_F(MidiTrackTest, DrumChannelStaysOutOfChannelAssignment) {
  const struct {
    const char* name;
    std::vector<int> first;   // channels with notes in the first track
    std::vector<int> second;  // then in the second track, in this order
    int knownKey;             // channel state whose program is known (-1: none)
    int slot;                 // slot of the second track looked at
    int key;                  // its key afterwards
    int program;              // program of that key's channel state afterwards
  } cases[] = {
      {"melodic collision passes over channel 10", {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0}, -1, 0, 10, 255},
      {"drums on drums stay on channel 10", {9}, {9}, 9, 9, 9, 0},
      {"drums take no melodic program", {0}, {9}, 0, 9, 9, 255},
      {"a moved melodic channel takes no drum kit", {10}, {9, 10}, 9, 10, 11, 255},
      {"a moved melodic channel still inherits", {0}, {0}, 0, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MidiDocumentCore d;
    SetCurrentMidDoc(&d);
    // Set before any note goes in, because a channel inherits at the moment a note makes it move.
    // 0 is a known program here; 255 marks a state whose program was never learned, as the rows
    // expecting 255 show.
    if (c.knownKey >= 0) d.channels[c.knownKey].program = 0;
    CMidiTrack* a = d.sequence.AddTrack();
    for (int ch : c.first) AddNote(a, 60, 0, 10, ch);
    CMidiTrack* b = d.sequence.AddTrack();
    for (int ch : c.second) AddNote(b, 62, 0, 10, ch);
    EXPECT_EQ(b->channel_map(c.slot), c.key);
    EXPECT_EQ(d.channels[c.key].program, c.program);
    for (int ch : c.first) EXPECT_EQ(a->channel_map(ch), ch) << "the first track keeps its channels";
  }
  // Each case made its own document current, and those live for one pass of the loop, so the
  // fixture's document takes over again.
  SetCurrentMidDoc(&doc);
}

// The result tells whether the event changed its place in the list, not whether anything was
// altered: moving the end along with an event that is already next to last gives 0.
TEST_F(MidiTrackTest, ReorderMovesEventIntoTimeOrder) {
  Append(track, CControlChangeEvent(0, 1, 1), 0);
  Append(track, CControlChangeEvent(0, 1, 2), 100);
  Append(track, CControlChangeEvent(0, 1, 3), 200);
  AddEnd(track, 300);
  CMidiEvent* first = track->GetEventAt(1);
  // Setting the time leaves the list order as it was; ReorderEvent has to follow to restore time
  // order.
  first->set_delta(250);
  EXPECT_EQ(track->ReorderEvent(1), 1);
  EXPECT_EQ(Dump(track), "2:100:ev176 3:200:ev176 1:250:ev176 4:300:meta47");
  first->set_delta(400);
  EXPECT_EQ(track->ReorderEvent(1), 0) << "only the end moves";
  EXPECT_EQ(Dump(track), "2:100:ev176 3:200:ev176 1:400:ev176 4:400:meta47") << "the end moves along";
  track->GetEventAt(1)->set_delta(50);
  EXPECT_EQ(track->ReorderEvent(1), 1);
  // The end stays at 400 after the event that pushed it there has gone back to 50; it is moved
  // later but not drawn back.
  EXPECT_EQ(Dump(track), "1:50:ev176 2:100:ev176 3:200:ev176 4:400:meta47");
  EXPECT_EQ(track->ReorderEvent(2), 0);
}

TEST_F(MidiTrackTest, OverlapResolution) {
  doc.allowOverlap = 0;
  const struct {
    const char* name;
    int32_t xOn, xOff, yOn, yOff;
    const char* notes;  // resulting notes, in start order
  } cases[] = {
      {"inside splits", 0, 100, 40, 60, "0-40 40-60 60-100"},
      {"tail cut", 0, 50, 40, 60, "0-40 40-60"},
      {"head cut", 50, 100, 40, 60, "40-60 60-100"},
      {"swallowed", 45, 55, 40, 60, "40-60"},
      {"apart", 0, 40, 40, 60, "0-40 40-60"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMidiTrack* t = doc.sequence.AddTrack();
    // The first note is laid down with overlaps allowed and the second with them forbidden, so the
    // cutting seen is the work of the second insertion. The later note always keeps its full
    // length, and notes that merely touch, as 0-40 and 40-60, are left alone.
    doc.allowOverlap = 1;
    AddNote(t, 60, c.xOn, c.xOff);
    doc.allowOverlap = 0;
    AddNote(t, 60, c.yOn, c.yOff);
    std::string notes;
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
      CMidiEvent* e = t->GetEventAt(p);
      if (!e->IsNoteOn()) continue;
      ASSERT_TRUE(e->GetPartner());
      // Splitting 0-100 around 40-60 needs new halves of the same pitch, so the links are checked
      // in both directions.
      EXPECT_EQ(e->GetPartner()->GetPartner(), e);
      notes += (notes.empty() ? "" : " ") + std::to_string(e->GetOwnTime()) + "-" +
               std::to_string(e->GetPartner()->GetOwnTime());
    }
    EXPECT_EQ(notes, c.notes);
    doc.allowOverlap = 1;
    EXPECT_EQ(t->HasOverlappingNotes(), 0) << Dump(t);
  }
}

TEST_F(MidiTrackTest, CopyFromPairsTheCopies) {
  AddNote(track, 60, 0, 96);
  AddNote(track, 64, 48, 96);
  Append(track, CProgramChangeEvent(0, 5), 10);
  CMidiTrack* copy = doc.sequence.AddTrack();
  copy->CopyFrom(*track);
  EXPECT_EQ(copy->events().GetCount(), 5);
  // The use count goes by notes, not halves or other events: four note halves and a program change
  // give 2.
  EXPECT_EQ(copy->use_count(0), 2);
  for (ListPos p = copy->events().GetHeadPosition(); p; p = copy->events().NextIndex(p)) {
    CMidiEvent* e = copy->GetEventAt(p);
    EXPECT_EQ(e->track(), 1);
    if (e->IsNote()) {
      ASSERT_TRUE(e->GetPartner());
      EXPECT_EQ(e->GetPartner()->track(), 1) << "partners point into the copy";
    }
  }
}

TEST_F(MidiTrackTest, RemoveKeepsOrFreesByUndoRecording) {
  CMidiEvent* a = Append(track, CControlChangeEvent(0, 7, 1), 0);
  EXPECT_EQ(a->RemoveFromTrack(nullptr, true, nullptr), 1);
  // A count of one also shows that Append left no undo record of its own. With recording on, the
  // removal gives 1 and its record holds the event; with it off the result is 0, and the pointer
  // is not used again.
  EXPECT_EQ(doc.sequence.undo().GetCount(), 1);
  EXPECT_EQ(views.Codes().back(), kUpdateEventsRemoved);
  doc.undoRecording = 0;
  CMidiEvent* b = Append(track, CControlChangeEvent(0, 7, 2), 0);
  EXPECT_EQ(b->RemoveFromTrack(nullptr, false, nullptr), 0);
  EXPECT_EQ(track->events().GetCount(), 0);
}

}  // namespace
