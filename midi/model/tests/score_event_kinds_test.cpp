/*
 * Exercises score notes, hairpins and dynamic marks inside a MIDI track, together with the measure
 * map marks and key lookups built on them. Tests insert events through the fixture's helpers, then
 * compare the track's event list with the links kept beside it: the score note chain, the system
 * heads, the page index and the events hanging on each note. Insertion, removal, time shifts and
 * undo all have to leave those links in step with the list. Undo recording is off unless a test
 * turns it on, after its setup, so that an undo group holds just the operation under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>

#include "midi/model/measure_map.h"
#include "midi/model/score_event_kinds.h"
#include "midi/model/score_link_service.h"
#include "midi/model/tests/midi_test_support.h"
#include "platform/testing/scoped_service.h"

namespace {

// The helpers read the track in two independent ways, by list position and by chain link. A link
// error that one view hides therefore shows when a test compares both.
class ScoreEventKindsTest : public MidiDocTest {
 protected:
  ScoreEventKindsTest() { doc.undoRecording = 0; }

  // A score note with key bytes staff, page, system inserted at its time.
  CScoreNoteEvent* AddScoreNote(CMidiTrack* t, int32_t time, int staff, int page, int system) {
    // The event is a local that dies on return, so the result is looked up through the list
    // position the insertion gives back. Its delta is set to the absolute time, which
    // InsertIntoTrackAtTime takes as the place to insert.
    CScoreNoteEvent n;
    n.SetScoreKey(static_cast<uint8_t>(staff), static_cast<uint8_t>(page), static_cast<uint8_t>(system), 0);
    n.set_delta(time);
    return AsScoreNoteEvent(t->GetEventAt(n.InsertIntoTrackAtTime(t)));
  }
  // Times of the score note chain, in order.
  static std::vector<int32_t> ChainTimes(const CMidiTrack* t) {
    std::vector<int32_t> v;
    for (const CScoreNoteEvent* n = t->score_notes.first; n; n = n->next_score_note()) v.push_back(n->GetTime());
    return v;
  }
  // A control change merged in at `time` (hanging on nothing).
  CMidiEvent* AddCC(CMidiTrack* t, int controller, int32_t time) {
    CControlChangeEvent change(0, controller, 1);
    change.set_delta(time);
    MidiMergeRecord merge;
    merge.track = t;
    return t->GetEventAt(change.MergeIntoTrack(merge));
  }
  // Times of every event but the end of the track, in list order.
  static std::vector<int32_t> Times(const CMidiTrack* t) {
    std::vector<int32_t> v;
    // Position 0 means no event, so it ends the walk.
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p))
      if (!t->GetEventAt(p)->IsEndOfTrack()) v.push_back(t->GetEventAt(p)->GetTime());
    return v;
  }
  // Equal neighbours count as ordered, because several events may share a time.
  static bool InTimeOrder(const CMidiTrack* t) {
    const std::vector<int32_t> v = Times(t);
    return std::is_sorted(v.begin(), v.end());
  }
  // Whether the score note chain holds the score notes of the list, in list order.
  static bool ChainFollowsList(const CMidiTrack* t) {
    // The list drives the loop, so it ends even if the chain is a ring. A chain that is too short
    // leaves n null and fails at the next score note in the list; one that is too long leaves n
    // set and fails the final check.
    const CScoreNoteEvent* n = t->score_notes.first;
    int count = 0;
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
      if (!t->GetEventAt(p)->IsScoreNote()) continue;
      if (t->GetEventAt(p) != n) return false;
      n = n->next_score_note();
      ++count;
    }
    return !n && count == t->score_notes.count;
  }
  // Follows the links from one system head to the next, skipping the other notes of each system.
  static std::vector<int32_t> SystemTimes(const CMidiTrack* t) {
    std::vector<int32_t> v;
    for (const CScoreNoteEvent* n = t->score_notes.firstSystem; n; n = n->next_system_head()) v.push_back(n->GetTime());
    return v;
  }
};

TEST_F(ScoreEventKindsTest, ChainsFollowInsertionAndRemoval) {
  // Notes go in as 960, 0, 480, 1440, so the chain order has to come from the times and not from
  // the order of insertion. The notes at 0 and 480 share page 0, system 0, which leaves three
  // heads for four notes.
  AddEnd(track, 4000);
  CScoreNoteEvent* c = AddScoreNote(track, 960, 1, 0, 1);
  CScoreNoteEvent* a = AddScoreNote(track, 0, 1, 0, 0);
  CScoreNoteEvent* b = AddScoreNote(track, 480, 1, 0, 0);
  CScoreNoteEvent* d = AddScoreNote(track, 1440, 1, 1, 0);
  EXPECT_EQ(ChainTimes(track), (std::vector<int32_t>{0, 480, 960, 1440}));
  EXPECT_EQ(SystemTimes(track), (std::vector<int32_t>{0, 960, 1440}));
  EXPECT_EQ(track->score_notes.count, 4);
  EXPECT_EQ(track->score_notes.pages[0], a);
  EXPECT_EQ(track->score_notes.pages[1], d);
  EXPECT_TRUE(a->is_system_head());
  EXPECT_FALSE(b->is_system_head());

  // A note placed before the head of its system takes the head's place.
  CScoreNoteEvent* e = AddScoreNote(track, 900, 1, 0, 1);
  EXPECT_EQ(SystemTimes(track), (std::vector<int32_t>{0, 900, 1440}));
  EXPECT_FALSE(c->is_system_head());

  // Removing a head passes its links to the next note of its system; the page index follows.
  a->RemoveFromTrack(track, false, nullptr);
  EXPECT_EQ(ChainTimes(track), (std::vector<int32_t>{480, 900, 960, 1440}));
  EXPECT_EQ(SystemTimes(track), (std::vector<int32_t>{480, 900, 1440}));
  EXPECT_EQ(track->score_notes.pages[0], b);
  // With 900 gone the note at 960 heads its system again. Removing that one too empties system 1
  // of page 0, so its head disappears from the head links instead of passing on. Of five notes,
  // two remain.
  e->RemoveFromTrack(track, false, nullptr);
  c->RemoveFromTrack(track, false, nullptr);
  EXPECT_EQ(SystemTimes(track), (std::vector<int32_t>{480, 1440}));
  EXPECT_EQ(track->score_notes.count, 2);
}

// Lookups start at the page's first note only while every page's notes stand in one run; a split
// run or a second run of a page turns that off, and every answer stays the one a walk from the
// chain's head gives.
TEST_F(ScoreEventKindsTest, PageRunsKeepKeyLookupsExact) {
  struct Note {
    int32_t time;
    int page, system;
  };
  // Notes are listed in insertion order, which differs from time order in some cases. For example,
  // 100, 200 and then 0 gives page 0 at 0 and 100 and page 1 at 200, still one run per page.
  // Putting page 1 at 50 between 0 and 100 breaks the run of page 0.
  const struct {
    const char* name;
    std::vector<Note> notes;
    bool inRuns;
  } cases[] = {
      {"pages in order", {{0, 0, 0}, {100, 0, 0}, {200, 0, 1}, {300, 1, 0}, {400, 1, 0}}, true},
      {"note put before its page's first", {{100, 0, 0}, {200, 1, 0}, {0, 0, 0}}, true},
      {"a page's run split by another page", {{0, 0, 0}, {100, 0, 0}, {50, 1, 0}}, false},
      {"a page coming back after another", {{0, 0, 0}, {100, 1, 0}, {200, 0, 0}, {300, 0, 0}}, false},
      {"a page past the index splitting a run", {{0, 2, 0}, {100, 2, 0}, {50, 70, 0}}, false},
  };
  // Reference answer for FindScoreNote, made without the page index. The upper three bytes of the
  // key pick staff, page and system, and the low byte is an ordinal counted from 1: 0x01000002 is
  // the second note of staff 1, page 0, system 0. It returns 0 when there are fewer such notes.
  const auto walk = [](const CMidiTrack* t, int32_t keyWithOrdinal) -> ListPos {
    int seen = 0;
    for (const CScoreNoteEvent* n = t->score_notes.first; n; n = n->next_score_note())
      if (n->Key3() == (static_cast<uint32_t>(keyWithOrdinal) & 0xFFFFFF00u) && ++seen == (keyWithOrdinal & 0xFF))
        return n->list_position();
    return 0;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own track, since the run flag belongs to the track's score note chain and
    // would carry over.
    CMidiTrack* t = doc.sequence.AddTrack();
    ASSERT_NE(t, nullptr);
    AddEnd(t, 4000);
    std::vector<CScoreNoteEvent*> added;
    for (const Note& n : c.notes) added.push_back(AddScoreNote(t, n.time, 1, n.page, n.system));
    EXPECT_EQ(t->score_notes.pagesInRuns, c.inRuns);
    int found = 0;
    // These ranges cover every note of the cases. The largest group with one key has three notes
    // (page 0 at 0, 200 and 300), so ordinals up to 3 suffice, and a note added to the table must
    // stay within them or the count below fails.
    for (int page : {0, 1, 2, 70})
      for (int system : {0, 1})
        for (int ordinal = 1; ordinal <= 3; ++ordinal) {
          // Staff 1 sits in the top byte; page 70 is 0x46, so its first note in system 0 has the
          // key 0x01460001.
          const int32_t key = 0x01000000 | page << 16 | system << 8 | ordinal;
          SCOPED_TRACE(testing::Message() << std::hex << key);
          EXPECT_EQ(FindScoreNote(t, key), walk(t, key));
          found += FindScoreNote(t, key) != 0;
        }
    // Each note has just one key with ordinal, so the hits must equal the number of notes. This
    // also catches a lookup and a walk that both find nothing.
    EXPECT_EQ(found, static_cast<int>(c.notes.size()));
    // An emptied chain starts over with runs.
    for (CScoreNoteEvent* n : added) n->RemoveFromTrack(t, false, nullptr);
    EXPECT_TRUE(t->score_notes.pagesInRuns);
    EXPECT_EQ(t->score_notes.pages[0], nullptr);
  }
}

// Follows events that hang on a score note as notes are inserted, moved and removed. The rule
// checked throughout is that a change of the note they hang on keeps their absolute time, while a
// move of that note carries them along.
TEST_F(ScoreEventKindsTest, PlainEventsHangOnTheirScoreNote) {
  AddEnd(track, 4000);
  CScoreNoteEvent* first = AddScoreNote(track, 100, 1, 0, 0);
  CControlChangeEvent change(0, 7, 90);
  change.set_delta(600);
  MidiMergeRecord merge;
  merge.track = track;
  CMidiEvent* cc = track->GetEventAt(change.MergeIntoTrack(merge));
  ASSERT_NE(cc, nullptr);
  EXPECT_EQ(cc->prev_event(), nullptr) << "placed after the note, not linked by a merge";

  // A score note inserted before the control change takes it over, keeping its time.
  CScoreNoteEvent* second = AddScoreNote(track, 500, 1, 0, 0);
  EXPECT_EQ(cc->prev_event(), second);
  EXPECT_EQ(cc->GetTime(), 600);
  // The control change stood 100 ticks after its note (600 - 500), and that distance is kept: 600
  // + 100 = 700.
  second->SetTime(600);
  EXPECT_EQ(cc->GetTime(), 700) << "moves with its note";

  // An event hanging on the note past the next score note (a long note's end, or one put back in
  // time order) is handed over as well.
  CScoreNoteEvent* third = AddScoreNote(track, 800, 1, 0, 0);
  // Stands beyond the third note at 800 but is hung on the second by hand, so a handover that
  // stopped at the next score note would miss it. The assertion checks that hanging it there left
  // its time at 900.
  CMidiEvent* late = AddCC(track, 10, 900);
  late->SetPrevEvent(second, false, true);
  ASSERT_EQ(late->GetTime(), 900);
  CMidiEvent* early = AddCC(track, 12, 550);  // before the note at its time: stands before it
  early->SetPrevEvent(second, false, true);

  // Removing the note hands the control change to the score note before it, time unchanged.
  second->RemoveFromTrack(track, false, nullptr);
  EXPECT_EQ(cc->prev_event(), first);
  EXPECT_EQ(cc->GetTime(), 700);
  EXPECT_EQ(late->prev_event(), first);
  EXPECT_EQ(late->GetTime(), 900);
  EXPECT_EQ(early->prev_event(), first);
  EXPECT_EQ(early->GetTime(), 550);
  EXPECT_EQ(third->GetTime(), 800);

  // A note already taken out of the chain still hands over what hangs on it.
  CMidiEvent* last = AddCC(track, 11, 950);
  last->SetPrevEvent(third, false, true);
  // Once unlinked, the third note has no chain neighbour to pass its event to. The event therefore
  // ends up hanging on nothing, still at 950.
  third->Unlink(false);
  third->RemoveFromTrack(track, false, nullptr);
  EXPECT_EQ(last->prev_event(), nullptr);
  EXPECT_EQ(last->GetTime(), 950);
}

// Checks the conversions between list positions and keys with an ordinal, including the special
// values: position 0, kListEnd and the key -1.
TEST_F(ScoreEventKindsTest, KeyLookups) {
  AddEnd(track, 4000);
  // Staff 1, page 0: three notes of system 0, then two of system 2.
  const int32_t times[] = {0, 100, 200, 300, 400};
  const int systems[] = {0, 0, 0, 2, 2};
  std::vector<ListPos> pos;
  for (int i = 0; i < 5; ++i) pos.push_back(AddScoreNote(track, times[i], 1, 0, systems[i])->list_position());
  // The low byte is left at zero to take the ordinal, so k0 + 2 names the second note of system 0.
  const int32_t k0 = 0x01000000, k2 = 0x01000200;

  // Gives the key of the note at a position with its ordinal in the low byte. The note at 200 is
  // the third of system 0, and the one at 300 starts again at 1 because system 2 begins there.
  EXPECT_EQ(CountScoreNotesWithKey(track, pos[2]), k0 + 3);
  EXPECT_EQ(CountScoreNotesWithKey(track, pos[3]), k2 + 1);
  EXPECT_EQ(CountScoreNotesWithKey(track, 0), 0);
  EXPECT_EQ(CountScoreNotesWithKey(track, kListEnd), -1);
  EXPECT_EQ(CountScoreNotesWithKey(track, track->events().GetTailPosition()), 0) << "not a score note";

  // The two lookups differ when no note matches. Ordinal 0 finds nothing but inserts before the
  // first note of the system; a key in the absent system 1 inserts before the first note of system
  // 2, pos[3]. Past the last note, the insert position is 0.
  const struct {
    int32_t key;
    ListPos find;
    ListPos insertAt;
  } cases[] = {
      {k0 + 2, pos[1], pos[1]}, {k2 + 2, pos[4], pos[4]}, {k2 + 3, 0, 0},
      {k0, 0, pos[0]},          {0x01000100 + 1, 0, pos[3]}, {-1, kListEnd, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.key);
    EXPECT_EQ(FindScoreNote(track, c.key), c.find);
    EXPECT_EQ(FindScoreNoteInsertPos(track, c.key), c.insertAt);
  }
  EXPECT_EQ(CountScoreNotesOfSystem(track, k0), 3);
  EXPECT_EQ(CountScoreNotesOfSystem(track, k2), 2);
  EXPECT_EQ(CountScoreNotesOfSystem(track, -1), 0);
  // The answer is the last note at or before the time: 250 gives the note at 200, and 5000 gives
  // the final one at 400.
  EXPECT_EQ(FindScoreNoteAtTime(track, 250), pos[2]);
  EXPECT_EQ(FindScoreNoteAtTime(track, 5000), pos[4]);
}

// Two properties of neighbouring notes: how a changed score position carries on through the notes
// of one key, and when the distance to a neighbour counts as a gap.
TEST_F(ScoreEventKindsTest, ScorePositionShiftAndNeighbourGaps) {
  AddEnd(track, 4000);
  CScoreNoteEvent* a = AddScoreNote(track, 0, 1, 0, 0);
  CScoreNoteEvent* b = AddScoreNote(track, 100, 1, 0, 0);
  CControlChangeEvent change(0, 7, 1);
  change.set_delta(150);
  MidiMergeRecord merge;
  merge.track = track;
  change.MergeIntoTrack(merge);
  CScoreNoteEvent* c = AddScoreNote(track, 300, 1, 0, 0);
  CScoreNoteEvent* d = AddScoreNote(track, 300, 1, 0, 1);
  CScoreNoteEvent* e = AddScoreNote(track, 400, 1, 0, 1);
  CScoreNoteEvent* f = AddScoreNote(track, 400, 1, 0, 1);
  a->SetScorePosition(10);
  b->SetScorePosition(20);
  c->SetScorePosition(30);
  d->SetScorePosition(40);
  e->SetScorePosition(50);
  // Moving b from 20 to 25 returns the difference of 5 and adds it to the later notes of the same
  // key, so c goes from 30 to 35. The earlier a and the notes of system 1 stay, and a second call
  // finds no difference.
  EXPECT_EQ(b->ShiftScorePositionFrom(25), 5);
  EXPECT_EQ((std::vector<int>{a->GetScorePosition(), b->GetScorePosition(), c->GetScorePosition(),
                              d->GetScorePosition(), e->GetScorePosition()}),
            (std::vector<int>{10, 25, 35, 40, 50}))
      << "the run of the key ends at the next system";
  EXPECT_EQ(b->ShiftScorePositionFrom(25), 0);

  // INT_MAX stands for no gap. A note directly followed by another in the list has none, but with
  // the control change at 150 between b and c the gap is 300 - 100 = 200. Notes at one time give 0
  // if their keys differ or the later note's span is not negative; otherwise they give INT_MAX.
  const struct {
    const char* name;
    CScoreNoteEvent* note;
    bool previous;
    int32_t gap;
    int32_t nextSpan;  // span value of f
  } cases[] = {
      {"first has no previous", a, true, INT_MAX, -1},
      {"adjacent in the list", a, false, INT_MAX, -1},
      {"an event between", c, true, 200, -1},
      {"same time, negative span, other key", c, false, 0, -1},
      {"same time, negative span, same key", e, false, INT_MAX, -1},
      {"same time, span not negative", e, false, 0, 0},
      {"last has no next", f, false, INT_MAX, -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // All the cases share f, so its span is set each time, even where the case asks about another
    // note.
    f->set_span_value(k.nextSpan);
    EXPECT_EQ(k.note->GetNeighbourGap(k.previous), k.gap);
  }
}

// Stands in for the score side and records each velocity written back with the time of its note,
// so the test can count the writes.
class VelocityLog : public ScoreLinkService {
 public:
  void WriteNoteVelocityToScore(CMidiEvent& note, int velocity) override { written.push_back({note.GetTime(), velocity}); }
  std::vector<std::pair<int32_t, int>> written;
};

TEST_F(ScoreEventKindsTest, HairpinAndDynamicMarkSetVelocities) {
  VelocityLog log;
  // Declared after log, so it is destroyed first and log outlives the installation.
  ScopedService installed(SetScoreLinkService, &log);
  std::vector<CNoteEvent*> notes;
  // All notes start from base velocity 80, the value they must return to whenever a hairpin or
  // mark is removed.
  for (int32_t t : {0, 480, 960}) {
    notes.push_back(AddNote(track, 60, t, t + 100));
    notes.back()->SetBaseVelocity(80);
  }
  Append(track, CMetaEvent(kMetaEndOfTrack, 0, nullptr), 2000);
  CHairpinEvent start(true, 255, kListEnd, 70), end(false, 255, kListEnd, 100);
  start.set_delta(0);
  end.set_delta(960);
  CMidiEvent* s = track->GetEventAt(start.InsertIntoTrackAtTime(track));
  CMidiEvent* e = track->GetEventAt(end.InsertIntoTrackAtTime(track));
  // The partner link is set in both directions by hand; ApplyDynamics needs the far end for its
  // target velocity and time.
  s->SetPartner(e);
  e->SetPartner(s);
  auto velocities = [&] {
    std::vector<int> v;
    for (CNoteEvent* n : notes) v.push_back(n->GetVelocity());
    return v;
  };

  // The hairpin rises from 70 to 100 over 960 ticks, which is 70, 85 and 100 at the three notes.
  // With a base velocity of 80 each note ends up 5 below that line: 65, 80 and 95.
  AsHairpinEvent(s)->ApplyDynamics(0, false);
  EXPECT_EQ(velocities(), (std::vector<int>{65, 80, 95}));
  EXPECT_EQ(notes[2]->GetPartner()->GetVelocity(), 95) << "the note-off follows";
  EXPECT_EQ(log.written.size(), 3u);
  // Removing one end undoes the velocities and also clears the other end's partner, which would
  // otherwise point at a removed event.
  s->RemoveFromTrack(track, false, nullptr);
  EXPECT_EQ(velocities(), (std::vector<int>{80, 80, 80}));
  EXPECT_EQ(e->GetPartner(), nullptr);

  // The same offset of 5 below the mark applies here. A level of 60 over 500 ticks gives 55 at 0
  // and 480 and leaves the note at 960 alone; 40 to 120 over 960 ticks is 40, 80 and 120 on the
  // line, so 35, 75 and 115.
  const struct {
    int from, to;
    int32_t length;
    std::vector<int> v;
  } marks[] = {
      {85, 85, 0, {80, 80, 80}},     // no length: no effect
      {60, 60, 500, {55, 55, 80}},   // notes within 500 ticks of the mark
      {40, 120, 960, {35, 75, 115}}, // a ramp over the span
  };
  for (const auto& c : marks) {
    SCOPED_TRACE(c.length);
    CDynamicMarkEvent mark(c.from, c.to, c.length);
    CMidiEvent* m = track->GetEventAt(mark.InsertIntoTrackAtTime(track));
    AsDynamicMarkEvent(m)->ApplyDynamics(0, false);
    EXPECT_EQ(velocities(), c.v);
    // Taking the mark out brings the base velocities back, so no case builds on the result of the
    // one before.
    m->RemoveFromTrack(track, false, nullptr);
    EXPECT_EQ(velocities(), (std::vector<int>{80, 80, 80}));
  }
}

// Saves the same track with and without score events and compares the bytes. The baseline has to
// be written first, before any score event is in the track.
TEST_F(ScoreEventKindsTest, ScoreKindsNeverReachTheFile) {
  AddNote(track, 60, 0, 100);
  AddEnd(track, 200);
  QByteArray plain;
  {
    QBuffer b(&plain);
    b.open(QIODevice::WriteOnly);
    ASSERT_EQ(doc.sequence.Save(b, kSaveFormat0), 1);
  }
  // The score events at 50, 60 and 70 stand between the note's start and its end at 100. Skipping
  // them is not enough: the delta of the note end must still be counted from the last event
  // written, giving 100 and not 100 - 70 = 30.
  CScoreNoteEvent* n = AddScoreNote(track, 50, 1, 0, 0);
  n->set_span_value(7);
  CHairpinEvent h;
  h.set_delta(60);
  h.InsertIntoTrackAtTime(track);
  CDynamicMarkEvent m(60, 90, 10);
  m.set_delta(70);
  m.InsertIntoTrackAtTime(track);
  QByteArray linked;
  {
    QBuffer b(&linked);
    b.open(QIODevice::WriteOnly);
    ASSERT_EQ(doc.sequence.Save(b, kSaveFormat0), 1);
  }
  EXPECT_EQ(linked, plain);

  // A copy keeps the note's data but stands in no chain.
  std::unique_ptr<CScoreNoteEvent> copy(static_cast<CScoreNoteEvent*>(n->Clone()));
  // The copy belongs to no track, so links copied along with the data would point into a chain
  // that does not know it.
  EXPECT_EQ(copy->GetScoreKey(), n->GetScoreKey());
  EXPECT_EQ(copy->span_value(), 7);
  EXPECT_EQ(copy->next_score_note(), nullptr);
  EXPECT_EQ(copy->prev_score_note(), nullptr);
}

// Pass p is held as bit p - 1, so passes 2 to 4 give 2 + 4 + 8 = 0xE. The 32 bits of the mask set
// the upper limit, and 33 falls outside it.
TEST_F(ScoreEventKindsTest, LinkedPasses) {
  CLinkedScoreNoteEvent n;
  n.SetPassRun(2, 4);
  EXPECT_EQ(n.GetPassMask(), 0xEu);
  EXPECT_EQ(n.GetPassCount(), 3);
  EXPECT_EQ(n.GetLastPass(), 4);
  n.RemovePass(4);
  n.AddPass(33);  // out of range: ignored
  EXPECT_EQ(n.GetLastPass(), 3);
  EXPECT_TRUE(n.TestPass(2));
  EXPECT_FALSE(n.TestPass(1));
  n.SetMarkFlag(0x181);
  EXPECT_EQ(n.GetMarkFlag(), 0x181);
  // The plain kind stores no passes, and of mark flag 0x181 it keeps only 0x100. The linked kind
  // above keeps all of it.
  CScoreNoteEvent plain;
  plain.SetPassRun(1, 3);
  plain.SetMarkFlag(0x181);
  EXPECT_EQ(plain.GetPassMask(), 0u);
  EXPECT_EQ(plain.GetMarkFlag(), 0x100);
}

// Marks of the measure map from score notes at the bar lines of track 0 (4/4, 384 ticks a bar).
TEST_F(ScoreEventKindsTest, RepeatMarksInMeasureMap) {
  // In passFlags, 1 starts a repeat, 2 ends one, 4 starts an ending and 8 ends one. An end flag on
  // a bar line belongs to the bar before it: flag 2 at 1152, the line of bar 3, marks bar 2 as the
  // repeat's end.
  struct Bar {
    int32_t time;
    int passFlags;
    int firstPass, lastPass;
    int markFlag;
  };
  // Measures count from 0. The endings mask uses bit p - 1 for pass p, so the second ending shows
  // as 0x2. In the endings case bar 0 is expected to start a repeat of 2 passes though no note
  // carries flag 1.
  struct Expect {
    int measure;
    uint8_t marks;
    uint8_t passes;
    uint32_t endings;
    uint16_t jump;
  };
  using M = CMeasureEvent;
  const struct {
    const char* name;
    std::vector<Bar> bars;
    std::vector<Expect> expect;
  } cases[] = {
      {"repeat of bars 1-2",
       {{0, 0, 0, 0, 0}, {384, 1, 1, 3, 0}, {768, 0, 0, 0, 0}, {1152, 2, 0, 0, 0}, {1536, 0, 0, 0, 0}},
       {{1, M::kRepeatStart, 3, 0, M::kNoJump}, {2, M::kRepeatEnd, 0, 0, M::kNoJump}}},
      {"repeat from the start with endings",
       {{0, 0, 0, 0, 0}, {384, 4, 1, 1, 0}, {768, 2 | 8 | 4, 2, 2, 0}, {1152, 8, 0, 0, 0}, {1536, 0, 0, 0, 0}},
       {{0, M::kRepeatStart, 2, 0, M::kNoJump},
        {1, M::kEndingStart | M::kRepeatEnd | M::kEndingEnd, 0, 0x1, M::kNoJump},
        {2, M::kEndingStart | M::kEndingEnd, 0, 0x2, M::kNoJump}}},
      {"segno, coda and jumps",
       {{0, 0, 0, 0, 0x2}, {384, 0, 0, 0, 0x4 | 0x200}, {768, 0, 0, 0, 0x100}, {1152, 0, 0, 0, 0}},
       {{0, M::kSegno, 0, 0, M::kNoJump}, {1, M::kCoda, 0, 0, M::kToCoda}, {2, 0, 0, 0, M::kDalSegno}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own document, because the measure map and song length belong to the
    // document. It is made current before any event goes in.
    MidiDocumentCore local;
    SetCurrentMidDoc(&local);
    local.undoRecording = 0;
    CMidiTrack* t = local.sequence.AddTrack();
    AddEnd(t, 1536);
    local.songLength = 1536;
    for (const Bar& b : c.bars) {
      CLinkedScoreNoteEvent n;
      n.set_delta(b.time);
      n.SetPassFlags(b.passFlags);
      if (b.firstPass) n.SetPassRun(b.firstPass, b.lastPass);
      n.SetMarkFlag(b.markFlag);
      n.InsertIntoTrackAtTime(t);
    }
    // The map has to be built before it can be marked, since marking fills in measures that
    // already exist. A length of 1536 ticks at 384 a bar gives four bars.
    ASSERT_EQ(local.sequence.BuildMeasureMap(local.measureMap), 1);
    ASSERT_EQ(local.sequence.MarkRepeatsInMeasureMap(local.measureMap), 1);
    for (const Expect& x : c.expect) {
      SCOPED_TRACE(x.measure);
      CMeasureEvent* m = local.measureMap.GetAt(x.measure);
      EXPECT_EQ(m->marks, x.marks);
      EXPECT_EQ(m->passes, x.passes);
      EXPECT_EQ(m->endingPasses, x.endings);
      EXPECT_EQ(m->jumpTarget, x.jump);
    }
    // The fixture's document becomes current again before local is destroyed, or the current
    // document would point at a dead object.
    SetCurrentMidDoc(&doc);
  }
  CMeasureMap empty;
  EXPECT_EQ(doc.sequence.MarkRepeatsInMeasureMap(empty), 0);
}

TEST_F(ScoreEventKindsTest, TimeShiftMovesLaterNotesAndUndoes) {
  // Starting times are 0, 480 and 960 for the notes, 600 for the control change and 900 for the
  // mark. Moving note 0 by 480 moves everything and stretches the song to the last note at 1440.
  // Moving note 2 to 800 also takes the mark from 900 to 740, though it hangs on note 1, while the
  // control change at 600 stays.
  const struct {
    const char* name;
    int note;
    int32_t to;
    // The difference asked for, not the distance moved: -100 - 960 is -1060, even though the note
    // stops at 0.
    int32_t diff;
    std::vector<int32_t> notes;
    int32_t cc, mark, songLength;
  } cases[] = {
      {"first note later", 0, 480, 480, {480, 960, 1440}, 1080, 1380, 1440},
      {"last note earlier takes a dynamics event along", 2, 800, -160, {0, 480, 800}, 600, 740, 1000},
      {"before the previous note, kept at 0", 2, -100, -1060, {0, 0, 480}, 600, 900, 1000},
      {"no difference", 1, 480, 0, {0, 480, 960}, 600, 900, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    doc.undoRecording = 0;
    CMidiTrack* t = doc.sequence.AddTrack();
    AddEnd(t, 1000);
    doc.songLength = 1000;
    // The middle slot stays empty until the control change and the mark are in the track, because
    // only a note inserted after them takes them over.
    std::vector<CScoreNoteEvent*> notes{AddScoreNote(t, 0, 1, 0, 0), nullptr, AddScoreNote(t, 960, 1, 0, 0)};
    CMidiEvent* cc = AddCC(t, 7, 600);
    CDynamicMarkEvent mark(60, 60, 10);
    mark.set_delta(900);
    CMidiEvent* m = t->GetEventAt(mark.InsertIntoTrackAtTime(t));
    notes[1] = AddScoreNote(t, 480, 1, 0, 0);  // takes the control change and the mark
    ASSERT_EQ(cc->prev_event(), notes[1]);
    const std::string before = Dump(t);

    doc.undoRecording = 1;
    // Clears what earlier cases left behind, so that ApplyGroup below can only undo this shift.
    doc.sequence.undo().RemoveAll();
    BeginMidiUndoGroup(nullptr, 0);
    EXPECT_EQ(notes[c.note]->ShiftTimeFrom(c.to), c.diff);
    EndMidiUndoGroup(nullptr, 0);
    EXPECT_EQ(ChainTimes(t), c.notes);
    EXPECT_EQ(cc->GetTime(), c.cc);
    EXPECT_EQ(m->GetTime(), c.mark);
    EXPECT_EQ(doc.songLength, c.songLength);
    EXPECT_TRUE(InTimeOrder(t));
    EXPECT_TRUE(ChainFollowsList(t));

    // A shift without a difference leaves no group to undo. The comparisons below still run, and
    // then show that the call changed nothing.
    if (c.diff) {
      ASSERT_EQ(doc.sequence.undo().ApplyGroup(nullptr), 1);
    }
    EXPECT_EQ(Dump(t), before);
    EXPECT_EQ(ChainTimes(t), (std::vector<int32_t>{0, 480, 960}));
    EXPECT_TRUE(ChainFollowsList(t));
  }
}

TEST_F(ScoreEventKindsTest, NotesPassingOthersKeepTheChainInListOrder) {
  // Shifts back to 0 that carry later notes past notes of equal time, one after another: the chain
  // must follow the list after each (a ring here made the next shift run forever).
  const struct {
    size_t note;  // in chain order
    int32_t to;
  } shifts[] = {{3, 0}, {2, 0}, {4, 0}, {1, 0}, {5, 0}, {3, 480}, {4, 0}};
  doc.undoRecording = 0;
  CMidiTrack* t = doc.sequence.AddTrack();
  AddEnd(t, 4000);
  // Integer division puts the first three notes in system 0 and the last three in system 1, so
  // shifting later notes to 0 mixes the systems as well as the times.
  for (int32_t time : {0, 480, 480, 960, 960, 1440}) AddScoreNote(t, time, 1, 0, time / 960);
  for (const auto& s : shifts) {
    SCOPED_TRACE(testing::Message() << s.note << " to " << s.to);
    std::vector<CScoreNoteEvent*> chain;
    // The chain is read afresh before each shift because the index counts in its current order.
    // The limit of 16 ends the walk on a ring, which the size check then reports.
    for (CScoreNoteEvent* n = t->score_notes.first; n && chain.size() < 16; n = n->next_score_note()) chain.push_back(n);
    ASSERT_EQ(chain.size(), 6u);
    chain[s.note]->ShiftTimeFrom(s.to);
    ASSERT_TRUE(ChainFollowsList(t));
    EXPECT_EQ(t->score_notes.count, 6);
  }
}

// A new length moves the other end of the pair, never the one it is set on. From the start, 200 +
// 300 = 500; from the end, 600 - 500 = 100, while 600 - 900 falls below zero and is held at 0.
TEST_F(ScoreEventKindsTest, HairpinSpanLengthMovesThePartner) {
  const struct {
    bool fromStart;
    int32_t length;
    int32_t start, end;
  } cases[] = {
      {true, 300, 200, 500},   // end moves from 600 back to 500
      {true, 800, 200, 1000},  // past a note: the list stays in time order
      {false, 500, 100, 600},  // from the end, the start moves
      {false, 900, 0, 600},    // a start before 0 stays at 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fromStart << ' ' << c.length);
    CMidiTrack* t = doc.sequence.AddTrack();
    AddEnd(t, 2000);
    // The event that the hairpin's end has to pass in the list when it moves from 600 to 1000.
    AddCC(t, 7, 700);
    CHairpinEvent start(true, 0, kListEnd, 70), end(false, 0, kListEnd, 100);
    start.set_delta(200);
    end.set_delta(600);
    auto* s = AsHairpinEvent(t->GetEventAt(start.InsertIntoTrackAtTime(t)));
    auto* e = AsHairpinEvent(t->GetEventAt(end.InsertIntoTrackAtTime(t)));
    s->SetPartner(e);
    e->SetPartner(s);
    (c.fromStart ? s : e)->SetSpanLength(c.length);
    EXPECT_EQ(s->GetTime(), c.start);
    EXPECT_EQ(e->GetTime(), c.end);
    EXPECT_TRUE(InTimeOrder(t));
  }
  CHairpinEvent lone;
  lone.SetSpanLength(100);
  EXPECT_EQ(lone.GetSpanLength(), INT_MAX) << "no partner, nothing to move";
}

// A run is the unbroken series of notes with one staff, page and system. FindScoreNoteRun reports
// its size, the notes on either side and a time, and can remove it.
TEST_F(ScoreEventKindsTest, ScoreNoteRuns) {
  AddEnd(track, 1000);
  doc.songLength = 1000;
  // Added before the notes, so that the notes can take them over on insertion. Each one stands 50
  // ticks after a note, which makes the time after a run easy to tell from the time of a note.
  for (int32_t time = 0; time <= 500; time += 100) AddCC(track, 7, time + 50);
  // Staff 1, page 0: system 0 at 0 and 100, system 1 at 200-400, system 3 at 500.
  const int systems[] = {0, 0, 1, 1, 1, 3};
  std::vector<ListPos> pos;
  for (int i = 0; i < 6; ++i) pos.push_back(AddScoreNote(track, i * 100, 1, 0, systems[i])->list_position());

  const struct {
    int32_t key;
    int count;
    ListPos previous, next;
    int32_t time;
  } cases[] = {
      {0x01000100, 3, pos[1], pos[5], 450},  // the event after the run's last note
      {0x01000000, 2, 0, pos[2], 150},
      {0x01000200, 0, pos[4], pos[5], 450},  // no run: after the last note before it
      {0x01000400, 0, pos[5], 0, 550},
      {0x00000000, 0, 0, pos[0], 50},        // nothing before: after the first note past it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.key);
    // The starting values differ from the expected ones where those are -1 or 0: a result of 0 has
    // to be written by the call and cannot be left over.
    int32_t time = -1;
    ListPos previous = 1, next = 1;
    // The ordinal byte plays no part in choosing the run. It is 0x7F here and 0 in the removing
    // call below, and system 1 counts three notes both times.
    EXPECT_EQ(FindScoreNoteRun(track, c.key | 0x7F, &time, false, &previous, &next), c.count);
    EXPECT_EQ(previous, c.previous);
    EXPECT_EQ(next, c.next);
    EXPECT_EQ(time, c.time);
  }
  int32_t time = -1;
  EXPECT_EQ(FindScoreNoteRun(doc.sequence.AddTrack(), 0x01000000, &time, false, nullptr, nullptr), 0);
  EXPECT_EQ(time, 0) << "no score notes";

  // Removing the run takes its notes and the events inside it; those after it hang on the note before.
  CMidiEvent* after = track->GetEventAt(track->events().NextIndex(pos[4]));
  // Notes 200, 300 and 400 go with the control changes at 250 and 350. The one at 450 follows the
  // last note of the run and stays, now hanging on the note at 100. It was looked up beforehand,
  // while pos[4] was still valid.
  EXPECT_EQ(FindScoreNoteRun(track, 0x01000100, &time, true, nullptr, nullptr), 3);
  EXPECT_EQ(Times(track), (std::vector<int32_t>{0, 50, 100, 150, 450, 500, 550}));
  EXPECT_EQ(ChainTimes(track), (std::vector<int32_t>{0, 100, 500}));
  EXPECT_EQ(SystemTimes(track), (std::vector<int32_t>{0, 500}));
  EXPECT_EQ(after->prev_event(), track->GetEventAt(pos[1]));
  EXPECT_TRUE(ChainFollowsList(track));
}

TEST_F(ScoreEventKindsTest, RemovingRenderedEventsByVoice) {
  // Score notes a (voice 1), b (voice 2), c (voice 1); a control change hangs on each, a time
  // signature on b; a note pair merged in later hangs on nothing.
  const struct {
    const char* name;
    int start;  // index of the score note; -1: the head
    int stop;   // index of the score note; -1: none (kListEnd), -2: the next one (0)
    int voice;
    // Before the removal the times are 0, 10, 50, 100, 120, 150, 170, 200 and 250; the note pair
    // is 10 and 120.
    std::vector<int32_t> left;
  } cases[] = {
      {"after b, all voices", 1, -2, -1, {0, 10, 50, 100, 120, 200, 250}},
      {"voice 1 to the end", 0, -1, 1, {0, 100, 150}},
      {"voice 2 up to c", 0, 2, 2, {0, 10, 50, 120, 200, 250}},
      {"from the head, up to b", -1, -2, -1, {0, 100, 150, 170, 200, 250}},
  };
  // The start note itself stays in each case. With voice 1 to the end, b and its control change at
  // 150 remain, but the time signature at 170 goes, as do c and the note pair. The pair's two ends
  // share one fate throughout: from the head up to b, 120 goes with 10 although it lies past b.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMidiTrack* t = doc.sequence.AddTrack();
    AddEnd(t, 1000);
    for (int32_t time : {50, 150, 250}) AddCC(t, 7, time);
    const uint8_t fourFour[4] = {4, 2, 24, 8};
    CMetaEvent signature(kMetaTimeSignature, 4, fourFour);
    signature.set_delta(170);
    MidiMergeRecord merge;
    merge.track = t;
    signature.MergeIntoTrack(merge);
    std::vector<ListPos> pos;
    const int voices[] = {1, 2, 1};
    for (int i = 0; i < 3; ++i) {
      CScoreNoteEvent* n = AddScoreNote(t, i * 100, 1, 0, 0);
      // The fourth key byte is the voice that the removal selects by. AddScoreNote sets it to 0,
      // so it is filled in here.
      n->SetScoreKey(0xFF, 0xFF, 0xFF, static_cast<uint8_t>(voices[i]));
      pos.push_back(n->list_position());
    }
    AddNote(t, 60, 10, 120);
    const ListPos stop = c.stop == -1 ? kListEnd : c.stop == -2 ? 0 : pos[c.stop];
    RemoveEventsAfterScoreNote(t, c.start < 0 ? 0 : pos[c.start], stop, c.voice);
    EXPECT_EQ(Times(t), c.left);
    EXPECT_TRUE(ChainFollowsList(t));
  }
}

// Removes the first two notes of page 1 in one group, then undoes, redoes and undoes again. The
// page index and the hanging control change both depend on the removed notes, so each step has to
// rebuild them.
TEST_F(ScoreEventKindsTest, UndoRelinksScoreNotes) {
  AddEnd(track, 4000);
  AddScoreNote(track, 0, 1, 0, 0);
  CScoreNoteEvent* head = AddScoreNote(track, 480, 1, 1, 0);
  AddScoreNote(track, 960, 1, 1, 0);
  AddScoreNote(track, 1440, 1, 1, 1);
  CMidiEvent* cc = AddCC(track, 7, 600);
  AddScoreNote(track, 500, 1, 1, 0);  // takes the control change
  head = AsScoreNoteEvent(track->GetEventAt(head->list_position()));
  CScoreNoteEvent* second = head->next_score_note();
  ASSERT_EQ(cc->prev_event(), second);
  const std::string list = Dump(track);
  // The tuple holds the page entry as a pointer, so equality demands that undo brings back the
  // same event object and not merely an equal one.
  const auto chains = [&] {
    return std::make_tuple(ChainTimes(track), SystemTimes(track), track->score_notes.count,
                           track->score_notes.pages[1]);
  };
  const auto before = chains();

  doc.undoRecording = 1;
  doc.sequence.undo().RemoveAll();
  BeginMidiUndoGroup(nullptr, 0);
  head->RemoveFromTrack(track, false, nullptr);
  second->RemoveFromTrack(track, false, nullptr);
  EndMidiUndoGroup(nullptr, 0);
  const auto removed = chains();
  EXPECT_EQ(ChainTimes(track), (std::vector<int32_t>{0, 960, 1440}));
  EXPECT_NE(cc->prev_event(), second);

  // The list passed in receives the inverse group: undo fills redo, and applying redo fills undo
  // again for the next step. The last call passes nullptr, as nothing is redone after it.
  ASSERT_EQ(doc.sequence.undo().ApplyGroup(&doc.sequence.redo()), 1);
  EXPECT_EQ(chains(), before);
  EXPECT_EQ(Dump(track), list);
  EXPECT_EQ(cc->prev_event(), second);
  EXPECT_TRUE(ChainFollowsList(track));

  ASSERT_EQ(doc.sequence.redo().ApplyGroup(&doc.sequence.undo()), 1);
  EXPECT_EQ(chains(), removed);
  EXPECT_TRUE(ChainFollowsList(track));
  ASSERT_EQ(doc.sequence.undo().ApplyGroup(nullptr), 1);
  EXPECT_EQ(chains(), before);

  // Undoing an insertion takes the note out of the chains again.
  BeginMidiUndoGroup(nullptr, 0);
  AddScoreNote(track, 200, 1, 0, 0);
  EndMidiUndoGroup(nullptr, 0);
  // Five notes from the setup plus the inserted one. This confirms that the insertion reached the
  // chain before its undo is checked.
  EXPECT_EQ(track->score_notes.count, 6);
  ASSERT_EQ(doc.sequence.undo().ApplyGroup(nullptr), 1);
  EXPECT_EQ(chains(), before);
  EXPECT_TRUE(ChainFollowsList(track));
}

}  // namespace
