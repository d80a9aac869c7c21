/*
 * Checks how events fit into their surroundings: times relative to a previous event, copies within
 * a track, the song length, track lookup by number, and selection. The events are appended to the
 * fixture's track, and their side effects are read from the shared document and from the updates
 * recorded by its views.
 */
#include <gtest/gtest.h>

#include "midi/model/tests/midi_test_support.h"

namespace {

using MidiObjectTest = MidiDocTest;

TEST_F(MidiObjectTest, TimeChainsFollowThePreviousEvent) {
  CControlChangeEvent anchor, chained;
  anchor.set_delta(480);
  chained.set_delta(10);
  EXPECT_EQ(chained.GetTime(), 10) << "without a previous event the delta is the time";
  chained.SetPrevEvent(&anchor, false, false);
  EXPECT_EQ(chained.GetTime(), 490);
  anchor.SetTime(960);
  EXPECT_EQ(chained.GetTime(), 970) << "moves with its previous event";
  CControlChangeEvent other;
  other.set_delta(100);
  // The last argument keeps the absolute time by recomputing the delta: 970 - 100 = 870. Passing
  // false keeps the delta instead, so the later return to the anchor at 960 gives 1830.
  chained.SetPrevEvent(&other, false, true);
  EXPECT_EQ(chained.GetTime(), 970) << "keeping the absolute time";
  chained.SetPrevEvent(&anchor, false, false);
  EXPECT_EQ(chained.GetTime(), 960 + 870);

  // Score positions chain in the same way: 10 less the previous event's 3 leaves a delta of 7.
  anchor.set_score_delta(3);
  chained.SetScorePosition(10);
  EXPECT_EQ(chained.score_delta(), 7);
  EXPECT_EQ(chained.GetScorePosition(), 10);
}

TEST_F(MidiObjectTest, ACopyPutIntoATrackSharesNoTrackerOfItsOriginal) {
  CMidiEvent* original = Append(track, CControlChangeEvent(0, 1, 1), 100);
  // A stand-in for the views' trackers of the original: a freed tracker must never be left in a copy.
  int chain = 0;
  auto* trackers = reinterpret_cast<CMidTracker*>(&chain);
  original->set_trackers(trackers);
  const ListPos pos = original->InsertCopyIntoTrack(track, false, kListEnd);
  ASSERT_NE(pos, 0u);
  EXPECT_EQ(track->GetEventAt(pos)->trackers(), nullptr);
  EXPECT_EQ(original->trackers(), trackers);
  // The event outlives this function inside the fixture's track, while the tracker points at a
  // local variable, so the pointer must be taken out first.
  original->set_trackers(nullptr);
}

TEST_F(MidiObjectTest, SetTimeClampsAndLengthensTheSong) {
  CMidiEvent* e = Append(track, CControlChangeEvent(0, 1, 1), 0);
  e->SetTime(-5);
  EXPECT_EQ(e->GetTime(), 0);
  EXPECT_TRUE(views.updates.empty());
  e->SetTime(2000);
  EXPECT_EQ(doc.songLength, 2000);
  EXPECT_EQ(views.Codes(), std::vector<int>{kUpdateSongLength});
  // The song length only grows here: moving its last event back from 2000 to 100 does not shorten
  // it.
  e->SetTime(100);
  EXPECT_EQ(doc.songLength, 2000);
}

TEST_F(MidiObjectTest, SequenceFindsTracksByNumber) {
  // Auxiliary tracks are numbered downwards from 0xFF, apart from the ordinary ones that count up
  // from 0, and an event stores that number to find its track again.
  CMidiTrack* aux0 = doc.sequence.AddAuxTrack();
  CMidiTrack* aux1 = doc.sequence.AddAuxTrack();
  EXPECT_EQ(doc.sequence.GetTrack(0), track);
  EXPECT_EQ(doc.sequence.GetTrack(1), nullptr);
  EXPECT_EQ(doc.sequence.GetTrack(127), nullptr);
  EXPECT_EQ(doc.sequence.GetTrack(0xFF), aux0);
  EXPECT_EQ(doc.sequence.GetTrack(0xFE), aux1);
  EXPECT_EQ(doc.sequence.GetTrack(0xFD), nullptr);
  CMidiEvent* e = Append(aux1, CControlChangeEvent(0, 1, 1), 0);
  EXPECT_EQ(e->track(), 0xFE);
  EXPECT_EQ(e->GetTrack(), aux1);
}

TEST_F(MidiObjectTest, SelectionAndTheEmptyRange) {
  doc.songLength = 2000;
  ASSERT_EQ(doc.sequence.BuildMeasureMap(doc.measureMap), 1);
  CMidiEvent* a = Append(track, CControlChangeEvent(0, 1, 1), 100);
  CMidiEvent* b = Append(track, CControlChangeEvent(0, 2, 1), 250);
  // The second argument says whether the views are told. It is false here and true for the next
  // selection, which is why just one update is recorded after both.
  b->SetSelected(true, false, nullptr);
  EXPECT_EQ(doc.selStart, 240) << "snapped to the grid";
  a->SetSelected(true, true, nullptr);
  EXPECT_EQ(doc.selStart, 96) << "an earlier event moves the empty range";
  EXPECT_EQ(views.Codes(), std::vector<int>{kUpdateSelection});
  EXPECT_FALSE(doc.IsModified()) << "selection does not modify the document";
  a->SetSelected(false, false, nullptr);
  // Deselecting takes the remaining event's exact time, 250, where selecting the same event had
  // snapped it to 240.
  EXPECT_EQ(doc.selStart, 250) << "to the left edge of what remains";
  a->SetSelected(false, true, nullptr);
  EXPECT_EQ(views.updates.size(), 1u) << "deselecting an unselected event does nothing";
}

}  // namespace
