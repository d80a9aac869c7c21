/*
 * Walks songs with the event range iterator and compares the order of the delivered events with
 * the order in which the music is played. Two tests build small event lists by hand to check track
 * order, channel choice and the edges of a range. The others lay out measures whose notes are
 * numbered by pitch, set repeat, ending and jump marks in the measure map, and read the played
 * measures back from the pitches. The marks go in after the map is built and while it is locked;
 * the walk itself runs with the map unlocked.
 */
#include <gtest/gtest.h>

#include "midi/model/event_range_iterator.h"
#include "midi/model/measure_map.h"
#include "midi/model/tests/midi_test_support.h"

namespace {

// A song of `measures` 4/4 measures of 384 ticks with one quarter note at each measure start.
class IteratorTest : public MidiDocTest {
 public:
  // Note m has pitch 60 + m, so a pitch tells which measure was played. The map is left locked,
  // ready for marks to be set through M(), and Walk() expects to find it that way.
  void MakeSong(int measures) {
    doc.allowOverlap = 1;
    for (int m = 0; m < measures; ++m) {
      CNoteEvent* n = AddNote(track, 60 + m, m * 384, m * 384 + 96);
      ASSERT_TRUE(n);
    }
    doc.songLength = measures * 384;
    ASSERT_EQ(doc.sequence.BuildMeasureMap(doc.measureMap), 1);
    ASSERT_GE(doc.measureMap.GetCount(), measures);
    doc.measureMap.Lock();
  }
  CMeasureEvent& M(int index) { return *doc.measureMap.GetAt(index); }

  // Measures (from 1) in the order their notes are played, with the written time of each.
  std::string Walk(std::vector<int32_t>* writtenTimes = nullptr) {
    // Unlocks the map for the iterator and locks it again at the end, so a test can go on changing
    // marks.
    doc.measureMap.Unlock();
    CEventRangeIterator it(doc.sequence, 0, 0, 0x1FFFF, 0, 0, INT_MAX - 1, 0, 0, true);
    std::string order;
    int32_t shift = 0;
    for (bool more = true; more; more = it.Next() != 0) {
      int32_t at, distance;
      // The jump is collected before the event is looked at, because the event after a jump
      // already needs the new shift. Distances add up over several jumps.
      if (it.TakeJump(&at, &distance)) shift += distance;
      CMidiEvent* e = it.GetCurrent();
      if (!e || !e->IsNoteOn()) continue;
      order += (order.empty() ? "" : " ") + std::to_string(e->GetPitch() - 60 + 1);
      // Going back from the end of measure 3 (1152) to measure 2 (384) is a distance of -768, so
      // the note at 384 is written at 384 + 768 = 1152.
      if (writtenTimes) writtenTimes->push_back(e->GetOwnTime() - shift);
    }
    doc.measureMap.Lock();
    return order;
  }
};

TEST_F(IteratorTest, PlainWalkInTimeOrderAcrossTracks) {
  CMidiTrack* second = doc.sequence.AddTrack();
  // The second data byte numbers the events in the order they should arrive; the times are 5, 10,
  // 10 and 20.
  Append(track, CControlChangeEvent(0, 1, 1), 10);
  Append(second, CControlChangeEvent(1, 1, 3), 5);
  Append(second, CControlChangeEvent(1, 1, 2), 10);
  Append(track, CControlChangeEvent(0, 1, 4), 20);
  CEventRangeIterator it(doc.sequence, 0, 1, 0, 0, 0, INT_MAX - 1);
  std::vector<int> values;
  for (bool more = true; more; more = it.Next() != 0)
    if (CMidiEvent* e = it.GetCurrent()) values.push_back(static_cast<CChannelEvent*>(e)->data2());
  EXPECT_EQ(values, (std::vector<int>{3, 1, 2, 4})) << "at equal times the lower track first";

  // The channel choice is a bit mask: 0x2 is bit 1, the channel stored as 1. The 0 used above lets
  // all four events through.
  CEventRangeIterator only(doc.sequence, 0, 1, 0x2, 0, 0, INT_MAX - 1);
  values.clear();
  for (bool more = true; more; more = only.Next() != 0)
    if (CMidiEvent* e = only.GetCurrent()) values.push_back(static_cast<CChannelEvent*>(e)->data2());
  EXPECT_EQ(values, (std::vector<int>{3, 2})) << "channel 2 only";
  EXPECT_EQ(values.size(), 2u);
}

TEST_F(IteratorTest, RangeEdgesDeliverPairEndsOnly) {
  AddNote(track, 60, 0, 100);
  AddNote(track, 62, 100, 200);
  // At the range's end, 100, one note stops and another starts. Only the note-off is given, since
  // the new note belongs to what follows.
  CEventRangeIterator it(doc.sequence, 0, 0, 0, 50, 50, 100);
  std::vector<std::string> seen;
  for (bool more = true; more; more = it.Next() != 0)
    if (CMidiEvent* e = it.GetCurrent()) seen.push_back(std::to_string(e->GetOwnTime()) + (e->IsNoteOn() ? "on" : "off"));
  EXPECT_EQ(seen, std::vector<std::string>{"100off"});
  CEventRangeIterator back(doc.sequence, 0, 0, 0, 200, 100, 200);
  ASSERT_TRUE(back.GetCurrentBackward());
  EXPECT_TRUE(back.GetCurrentBackward()->IsNoteOn()) << "walking back, a note-on at the start is delivered";
  // A step can succeed and still leave no event to deliver, so callers must check for null
  // separately from the return value.
  EXPECT_EQ(back.Prev(), 1);
  EXPECT_EQ(back.GetCurrentBackward(), nullptr) << "a note-off at the start is not";
  EXPECT_EQ(back.Prev(), 0);
}

TEST_F(IteratorTest, StructureOrders) {
  using CM = CMeasureEvent;
  // Marks use measure indexes from 0, while the expected orders count from 1. A repeat end acts
  // after its measure: set on index 2, it turns back once measure 3 has played. Fine and the jumps
  // act before theirs: the da capo on index 4 is taken when measure 4 ends, and the fine on index
  // 2 stops the second round after measure 2.
  const struct {
    const char* name;
    int measures;
    std::function<void(IteratorTest&)> mark;
    const char* order;
  } cases[] = {
      {"plain", 4, [](IteratorTest&) {}, "1 2 3 4"},
      {"repeat", 4,
       [](IteratorTest& t) {
         t.M(1).marks |= CM::kRepeatStart;
         t.M(1).passes = 2;
         t.M(2).marks |= CM::kRepeatEnd;
       },
       "1 2 3 2 3 4"},
      {"repeat to the start", 3, [](IteratorTest& t) { t.M(1).marks |= CM::kRepeatEnd; }, "1 2 1 2 3"},
      {"first and second ending", 5,
       [](IteratorTest& t) {
         t.M(0).marks |= CM::kRepeatStart;
         t.M(0).passes = 2;
         t.M(2).marks |= CM::kEndingStart | CM::kEndingEnd | CM::kRepeatEnd;
         t.M(2).endingPasses = 1;
         t.M(3).marks |= CM::kEndingStart | CM::kEndingEnd;
         t.M(3).endingPasses = 2;
       },
       "1 2 3 1 2 4 5"},
      {"da capo al fine", 5,
       [](IteratorTest& t) {
         t.M(2).marks |= CM::kFine;
         t.M(4).jumpTarget = CM::kDaCapo;
         t.M(4).jumpCondition = 16;
       },
       "1 2 3 4 1 2"},
      {"dal segno al coda", 8,
       [](IteratorTest& t) {
         t.M(1).marks |= CM::kSegno;
         t.M(3).jumpTarget = CM::kToCoda;  // "to coda" after measure 3
         t.M(3).jumpPass = 1;
         t.M(5).jumpTarget = CM::kDalSegno;  // "D.S. al coda" after measure 5
         t.M(5).jumpCondition = 64;
         t.M(6).marks |= CM::kCoda;
       },
       "1 2 3 4 5 2 3 7 8"},
  };
  // The table runs on fresh songs of this fixture's document.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    doc.sequence.RemoveAll();
    doc.measureMap.RemoveAll();
    // The song was emptied, so the fixture's track pointer must be set to the new track before
    // notes are added.
    track = doc.sequence.AddTrack();
    // An ASSERT inside MakeSong only leaves MakeSong; this wrapper makes the failure end the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(MakeSong(c.measures));
    c.mark(*this);
    EXPECT_EQ(Walk(), c.order);
  }
}

TEST_F(IteratorTest, JumpShiftsTheWrittenTimeline) {
  ASSERT_NO_FATAL_FAILURE(MakeSong(4));
  M(1).marks |= CMeasureEvent::kRepeatStart;
  M(1).passes = 2;
  M(2).marks |= CMeasureEvent::kRepeatEnd;
  std::vector<int32_t> written;
  ASSERT_EQ(Walk(&written), "1 2 3 2 3 4");
  // The written times run on by 384 without a gap, although the walk went back once.
  EXPECT_EQ(written, (std::vector<int32_t>{0, 384, 768, 1152, 1536, 1920}));
}

// Notes that last to the next measure's start: where the walk turns back to a repeat's start and
// where it goes on to the second ending, the note-offs standing at that measure's start close notes
// of the measure before it and are not given; every note given is ended once.
TEST_F(IteratorTest, NoteOffsAtAJumpsTargetBelongToTheMeasureBefore) {
  doc.allowOverlap = 1;
  // These notes fill the whole measure, unlike those of MakeSong, so their note-offs fall exactly
  // on the next measure's start, where the jumps land.
  for (int m = 0; m < 5; ++m) ASSERT_TRUE(AddNote(track, 60 + m, m * 384, m * 384 + 384));
  doc.songLength = 5 * 384;
  ASSERT_EQ(doc.sequence.BuildMeasureMap(doc.measureMap), 1);
  doc.measureMap.Lock();
  using CM = CMeasureEvent;
  M(1).marks |= CM::kRepeatStart;
  M(1).passes = 2;
  M(2).marks |= CM::kEndingStart | CM::kEndingEnd | CM::kRepeatEnd;
  M(2).endingPasses = 1;
  M(3).marks |= CM::kEndingStart | CM::kEndingEnd;
  M(3).endingPasses = 2;
  doc.measureMap.Unlock();
  CEventRangeIterator it(doc.sequence, 0, 0, 0x1FFFF, 0, 0, INT_MAX - 1, 0, 0, true);
  std::string given, ons;
  int sounding[128] = {};
  for (bool more = true; more; more = it.Next() != 0) {
    // The places do not matter here, so the jump is taken with null arguments.
    it.TakeJump(nullptr, nullptr);
    CMidiEvent* e = it.GetCurrent();
    if (!e || !e->IsNote()) continue;
    const int key = e->GetPitch();
    given += (given.empty() ? "" : " ") + std::to_string(key - 60 + 1) + (e->IsNoteOn() ? "+" : "-");
    if (e->IsNoteOn()) ons += (ons.empty() ? "" : " ") + std::to_string(key - 60 + 1);
    // Counts open notes per key. A note-off must find one open, and the check after the loop makes
    // sure none is left sounding.
    if (e->IsNoteOn()) ++sounding[key];
    else EXPECT_GT(sounding[key]--, 0) << "a note-off without its note: " << given;
  }
  // Measure 3 is the first ending, so the second pass goes from measure 2 straight to measure 4.
  EXPECT_EQ(ons, "1 2 3 2 4 5");
  for (int key = 0; key < 128; ++key) EXPECT_EQ(sounding[key], 0) << key;
  doc.measureMap.Lock();
}

TEST_F(IteratorTest, PassNumberForVerses) {
  ASSERT_NO_FATAL_FAILURE(MakeSong(4));
  M(1).marks |= CMeasureEvent::kRepeatStart;
  M(1).passes = 2;
  M(2).marks |= CMeasureEvent::kRepeatEnd;
  doc.measureMap.Unlock();
  CEventRangeIterator it(doc.sequence, 0, 0, 0, 0, 0, INT_MAX - 1, 0, 0, true);
  std::vector<int> passes;
  for (bool more = true; more; more = it.Next() != 0)
    if (CMidiEvent* e = it.GetCurrent(); e && e->IsNoteOn()) passes.push_back(it.GetMeasureCode(e->GetOwnTime()));
  // Measures 2 and 3 report pass 2 when they return; measure 4 lies behind the repeat and reports
  // 1 again.
  EXPECT_EQ(passes, (std::vector<int>{1, 1, 1, 2, 2, 1}));
}

}  // namespace
