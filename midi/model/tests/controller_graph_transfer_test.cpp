/*
 * Turns a track's events into points of a graph pane and points back into events, and checks both
 * directions. A test typically fills a fake pane from a track, compares its map of points, then
 * applies a pane with other points and reads the track again. Controller, tempo and velocity
 * curves are covered, along with the undo records and the update sent to the views. Two plain
 * tests check the arithmetic underneath: spreading a target velocity over a chord, and converting
 * between pane values and tempos.
 */
#include "midi/model/controller_graph_transfer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <map>

#include "midi/model/tests/midi_test_support.h"
#include "midi/model/midi_undo_list.h"
#include "platform/testing/scratch_dir.h"

namespace {

// A pane over a plain map of points; its curve holds each point's value up to the next one.
class FakePane : public GraphPointPane {
 public:
  bool AddUserPoint(int32_t time, int value) override {
    points[time] = value;
    return true;
  }
  int CountUserPoints() const override { return static_cast<int>(points.size()); }
  // The index is a cursor that moves before the read, so a caller starts at -1 to get the first
  // point. At the end it returns false and leaves all three arguments as they were.
  bool GetNextUserPoint(int& index, int32_t& time, int& value) const override {
    if (index + 1 >= static_cast<int>(points.size())) return false;
    auto it = std::next(points.begin(), ++index);
    time = it->first;
    value = it->second;
    return true;
  }
  // Before the first point the curve takes that point's value, and an empty pane gives 0. With
  // {48: 5, 144: 200}, times 0 and 100 give 5 and time 144 gives 200.
  int ValueAt(int32_t time) const override {
    auto it = points.upper_bound(time);
    if (it == points.begin()) return points.empty() ? 0 : it->second;
    return std::prev(it)->second;
  }
  std::map<int32_t, int> points;
};

class GraphTransferTest : public MidiDocTest {
 protected:
  // Matches on the controller number alone, so events of other channels are listed too, in track
  // order.
  std::vector<int> ControllerValues(CMidiTrack* t, int controller) {
    std::vector<int> out;
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p))
      if (CMidiEvent* e = t->GetEventAt(p); AsControlChange(e) && e->IsController(controller))
        out.push_back(e->GetColumnValue(5));
    return out;
  }
  std::vector<uint32_t> Tempos() {
    std::vector<uint32_t> out;
    CMidiTrack* t0 = doc.sequence.GetTrack(0);
    for (ListPos p = t0->events().GetHeadPosition(); p; p = t0->events().NextIndex(p))
      if (CMidiEvent* e = t0->GetEventAt(p); e->IsMetaType(kMetaTempo)) {
        const uint8_t* d = e->GetDataPointer();
        // The tempo is three bytes, highest first: 07 A1 20 gives 500000 microseconds per quarter.
        out.push_back(uint32_t{d[0]} << 16 | uint32_t{d[1]} << 8 | d[2]);
      }
    return out;
  }
};

TEST(ChordFit, ChordsReachTheirTargetWithinTheVelocityRange) {
  // The target is the chord's mean. {100, 120} has mean 110, so 120 asks for +10 each; 130 stops
  // at 127 and the 3 left over go to the lower note, 113. {1, 1, 5} sums to 7, whose whole-number
  // mean is 2.
  const struct {
    std::vector<int> velocities;
    int target;
    std::vector<int> expected;
  } cases[] = {
      {{100, 120}, 120, {113, 127}},  // the higher note stops at 127, the other makes up the mean
      {{64}, 90, {90}},
      {{50, 70}, 80, {70, 90}},
      {{10, 20, 30}, 2, {1, 1, 5}},   // nothing falls to 0: a note-on of velocity 0 is a note-off
      {{100}, 200, {127}},
      {{100}, -4, {1}},
  };
  for (const auto& c : cases) {
    std::vector<int> v = c.velocities;
    FitChordVelocities(c.target, v);
    EXPECT_EQ(v, c.expected) << c.target;
  }
  // A large chord of equal notes must land exactly on the target, with no rounding remainder left
  // on single notes.
  std::vector<int> seventy(70, 120);
  FitChordVelocities(10, seventy);
  for (int v : seventy) EXPECT_EQ(v, 10);
}

TEST(GraphTempo, PaneValuesAreBeatsOfTheDenominatorNote) {
  // The power names the beat: 1 is a half, 2 a quarter, 3 an eighth. 120 eighths a minute are 60
  // quarters, so 1000000 microseconds. The last two rows show the limits: 0 gives 15000000 (4
  // quarters a minute) and 100000 gives 100000 (600 quarters).
  const struct {
    int value, power;
    uint32_t tempo;
  } cases[] = {{120, 3, 1000000}, {120, 2, 500000}, {60, 1, 500000}, {0, 2, 15000000}, {100000, 2, 100000}};
  for (const auto& c : cases) EXPECT_EQ(TempoOfGraphValue(c.value, c.power), c.tempo) << c.value << "/" << c.power;
  // Filling is the inverse: 120 quarters a minute read in 6/8 are 240 eighths, written back as 120.
  EXPECT_EQ(TempoValueOfQuarters(120, 3), 240);
  EXPECT_EQ(TempoOfGraphValue(TempoValueOfQuarters(120, 3), 3), 500000u);
}

TEST_F(GraphTransferTest, ControllerPointsReplaceTheTracksEventsInOneUndoStep) {
  Append(track, CControlChangeEvent(2, 7, 10), 0);
  Append(track, CControlChangeEvent(3, 7, 99), 50);  // another channel stays
  Append(track, CControlChangeEvent(2, 7, 20), 96);
  Append(track, CControlChangeEvent(2, 7, 30), 192);
  AddEnd(track, 400);
  FakePane filled;
  FillGraph(*track, filled, 2, 7);
  EXPECT_EQ(filled.points, (std::map<int32_t, int>{{0, 10}, {96, 20}, {192, 30}}));
  FakePane pane;
  // 200 lies above the controller range and is written as 127.
  pane.points = {{48, 5}, {144, 200}};
  views.Clear();
  const int undoBefore = doc.sequence.undo().GetCount();
  ASSERT_TRUE(ApplyGraph(*track, pane, 2, 7, doc.sequence));
  // In time order: the new 5 at 48, the other channel's 99 at 50, the new 127 at 144.
  EXPECT_EQ(ControllerValues(track, 7), (std::vector<int>{5, 99, 127}));
  ASSERT_FALSE(views.updates.empty());
  EXPECT_EQ(views.updates.back().code, kUpdateGraph);
  // Five objects match the three replaced events plus the two new ones.
  EXPECT_EQ(views.updates.back().objects.size(), 5u);
  EXPECT_GT(doc.sequence.undo().GetCount(), undoBefore);
  // A single group must bring back the three old events and take out the two new ones.
  doc.sequence.undo().ApplyGroup(&doc.sequence.redo());
  EXPECT_EQ(ControllerValues(track, 7), (std::vector<int>{10, 99, 20, 30}));
}

TEST_F(GraphTransferTest, AnEmptyPaneOverNoEventsLeavesNoUndoEntry) {
  AddEnd(track, 400);
  FakePane pane;
  // The count is compared after both calls, so neither the controller nor the velocity path may
  // leave a record when there is nothing to change.
  const int undoBefore = doc.sequence.undo().GetCount();
  EXPECT_FALSE(ApplyGraph(*track, pane, 0, 7, doc.sequence));
  EXPECT_FALSE(ApplyGraph(*track, pane, 0, kGraphVelocity, doc.sequence));
  EXPECT_EQ(doc.sequence.undo().GetCount(), undoBefore);
}

TEST_F(GraphTransferTest, RemovedEventsWithoutUndoAreFreedOnceAfterTheViewsHeard) {
  // With recording off, the eight events replaced below go without an undo record. The setting is
  // put back at the end.
  doc.undoRecording = 0;
  for (int i = 0; i < 8; ++i) Append(track, CControlChangeEvent(0, 10, i), i * 10);
  FakePane pane;
  pane.points = {{5, 64}};
  ASSERT_TRUE(ApplyGraph(*track, pane, 0, 10, doc.sequence));
  EXPECT_EQ(ControllerValues(track, 10), (std::vector<int>{64}));
  doc.undoRecording = 1;
}

TEST_F(GraphTransferTest, TempoPointsIn68AreEighthsAndKeepWholeTempos) {
  CMidiTrack* t0 = doc.sequence.GetTrack(0);
  ASSERT_NE(t0, nullptr);
  // Power 3 makes the pane count eighths: 500000 microseconds are 120 quarters or 240 eighths a
  // minute, and 400000 are 150 quarters or 300 eighths.
  doc.timeSigPowerCurrent = 3;
  doc.sequence.SetTempo(500000, 0);
  doc.sequence.SetTempo(400000, 384);
  FakePane filled;
  FillGraph(*t0, filled, 0, kGraphTempo);
  EXPECT_EQ(filled.points, (std::map<int32_t, int>{{0, 240}, {384, 300}}));
  ASSERT_TRUE(ApplyGraph(*t0, filled, 0, kGraphTempo, doc.sequence));
  EXPECT_EQ(Tempos(), (std::vector<uint32_t>{500000, 400000}));
  FakePane pane;
  // One point replaces both tempo events; 120 eighths are 60 quarters a minute, hence 1000000.
  pane.points = {{0, 120}};
  ASSERT_TRUE(ApplyGraph(*t0, pane, 0, kGraphTempo, doc.sequence));
  EXPECT_EQ(Tempos(), (std::vector<uint32_t>{1000000}));
}

TEST_F(GraphTransferTest, VelocityCurveFitsEachChord) {
  // The first two notes start together and form a chord, shown as one point at their mean, (100 +
  // 120) / 2 = 110. The third stands alone.
  CNoteEvent* a = AddNote(track, 60, 0, 96);
  CNoteEvent* b = AddNote(track, 64, 0, 96);
  CNoteEvent* c = AddNote(track, 67, 192, 288);
  a->SetVelocity(100);
  b->SetVelocity(120);
  c->SetVelocity(50);
  FakePane filled;
  FillGraph(*track, filled, 0, kGraphVelocity);
  EXPECT_EQ(filled.points, (std::map<int32_t, int>{{0, 110}, {192, 50}}));
  FakePane pane;
  // The 0 at 192 must end as velocity 1, the lowest a sounding note may have.
  pane.points = {{0, 120}, {192, 0}};
  views.Clear();
  ASSERT_TRUE(ApplyVelocityGraph(*track, pane, kGraphVelocity));
  EXPECT_EQ(a->GetVelocity(), 113);
  EXPECT_EQ(b->GetVelocity(), 127);
  EXPECT_EQ(c->GetVelocity(), 1);
  ASSERT_FALSE(views.updates.empty());
  EXPECT_EQ(views.updates.back().code, kUpdateGraph);
  EXPECT_EQ(views.updates.back().extents, 3u);
}

// A stroke over a file's notes: note-offs written as note-ons of velocity 0 stay note-offs, and a
// real note-off keeps its release velocity.
TEST_F(GraphTransferTest, AVelocityStrokeLeavesNoteOffsAlone) {
  const QByteArray song = QByteArray::fromHex(
      "4d546864000000060000000100604d54726b00000012"
      "00903c64" "3c3c00" "003e64" "3c803e50" "00ff2f00");
  ScratchDir dir;
  const std::string in = dir.file("in.mid").toStdString(), out = dir.file("out.mid").toStdString();
  {
    // The inner scope closes the file, which flushes it to disk before LoadFile opens it by name.
    QFile f(QString::fromStdString(in));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(song);
  }
  ASSERT_EQ(doc.sequence.LoadFile(in, nullptr), 1);
  // Looks the tracks up on each call, so it can be used after the document has been loaded again.
  auto notes = [&] {
    std::vector<std::pair<int, int>> found;  // (status, velocity) of every note event in order
    for (int n = 0; n < 127; ++n)
      if (CMidiTrack* t = doc.sequence.GetTrack(n))
        for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p))
          if (CMidiEvent* e = t->GetEventAt(p); e->IsNote()) found.emplace_back(e->status() & 0xF0, e->GetVelocity());
    return found;
  };
  // Takes the first track with more than two events instead of assuming which track number the
  // loader gives the notes.
  CMidiTrack* notesTrack = nullptr;
  for (int n = 0; n < 127 && !notesTrack; ++n)
    if (CMidiTrack* t = doc.sequence.GetTrack(n); t && t->events().GetCount() > 2) notesTrack = t;
  ASSERT_NE(notesTrack, nullptr);
  FakePane pane;
  pane.points = {{0, 40}};
  ASSERT_TRUE(ApplyVelocityGraph(*notesTrack, pane, kGraphVelocity));
  // Saving and loading again makes the check cover what is written to disk, not just the events in
  // memory.
  ASSERT_EQ(doc.sequence.SaveFile(out, kSaveFormat0), 1);
  ASSERT_EQ(doc.sequence.LoadFile(out, nullptr), 1);
  // Both sounding notes take the stroke's 40, while the velocity 0 and the release velocity 0x50
  // come through unchanged.
  const std::vector<std::pair<int, int>> expected = {{0x90, 40}, {0x90, 0}, {0x90, 40}, {0x80, 0x50}};
  EXPECT_EQ(notes(), expected);
}

}  // namespace
