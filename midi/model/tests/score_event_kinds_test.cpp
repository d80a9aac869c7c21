#include <gtest/gtest.h>

#include <memory>

#include "midi/model/measure_map.h"
#include "midi/model/score_event_kinds.h"
#include "midi/model/score_link_service.h"
#include "midi/model/tests/midi_test_support.h"

namespace {

class ScoreEventKindsTest : public MidiDocTest {
 protected:
  ScoreEventKindsTest() { doc.undoRecording = 0; }

  // A score note with key bytes staff, page, system inserted at its time.
  CScoreNoteEvent* AddScoreNote(CMidiTrack* t, int32_t time, int staff, int page, int system) {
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
  static std::vector<int32_t> SystemTimes(const CMidiTrack* t) {
    std::vector<int32_t> v;
    for (const CScoreNoteEvent* n = t->score_notes.firstSystem; n; n = n->next_system_head()) v.push_back(n->GetTime());
    return v;
  }
};

TEST_F(ScoreEventKindsTest, ChainsFollowInsertionAndRemoval) {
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
  e->RemoveFromTrack(track, false, nullptr);
  c->RemoveFromTrack(track, false, nullptr);
  EXPECT_EQ(SystemTimes(track), (std::vector<int32_t>{480, 1440}));
  EXPECT_EQ(track->score_notes.count, 2);
}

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
  second->SetTime(600);
  EXPECT_EQ(cc->GetTime(), 700) << "moves with its note";

  // Removing the note hands the control change to the score note before it, time unchanged.
  second->RemoveFromTrack(track, false, nullptr);
  EXPECT_EQ(cc->prev_event(), first);
  EXPECT_EQ(cc->GetTime(), 700);
}

TEST_F(ScoreEventKindsTest, KeyLookups) {
  AddEnd(track, 4000);
  // Staff 1, page 0: three notes of system 0, then two of system 2.
  const int32_t times[] = {0, 100, 200, 300, 400};
  const int systems[] = {0, 0, 0, 2, 2};
  std::vector<uint16_t> pos;
  for (int i = 0; i < 5; ++i) pos.push_back(AddScoreNote(track, times[i], 1, 0, systems[i])->list_position());
  const int32_t k0 = 0x01000000, k2 = 0x01000200;

  EXPECT_EQ(CountScoreNotesWithKey(track, pos[2]), k0 + 3);
  EXPECT_EQ(CountScoreNotesWithKey(track, pos[3]), k2 + 1);
  EXPECT_EQ(CountScoreNotesWithKey(track, 0), 0);
  EXPECT_EQ(CountScoreNotesWithKey(track, 0xFFFF), -1);
  EXPECT_EQ(CountScoreNotesWithKey(track, track->events().GetTailPosition()), 0) << "not a score note";

  const struct {
    int32_t key;
    uint16_t find;
    uint16_t insertAt;
  } cases[] = {
      {k0 + 2, pos[1], pos[1]}, {k2 + 2, pos[4], pos[4]}, {k2 + 3, 0, 0},
      {k0, 0, pos[0]},          {0x01000100 + 1, 0, pos[3]}, {-1, 0xFFFF, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.key);
    EXPECT_EQ(FindScoreNote(track, c.key), c.find);
    EXPECT_EQ(FindScoreNoteInsertPos(track, c.key), c.insertAt);
  }
  EXPECT_EQ(CountScoreNotesOfSystem(track, k0), 3);
  EXPECT_EQ(CountScoreNotesOfSystem(track, k2), 2);
  EXPECT_EQ(CountScoreNotesOfSystem(track, -1), 0);
  EXPECT_EQ(FindScoreNoteAtTime(track, 250), pos[2]);
  EXPECT_EQ(FindScoreNoteAtTime(track, 5000), pos[4]);
}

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
  EXPECT_EQ(b->ShiftScorePositionFrom(25), 5);
  EXPECT_EQ((std::vector<int>{a->GetScorePosition(), b->GetScorePosition(), c->GetScorePosition(),
                              d->GetScorePosition(), e->GetScorePosition()}),
            (std::vector<int>{10, 25, 35, 40, 50}))
      << "the run of the key ends at the next system";
  EXPECT_EQ(b->ShiftScorePositionFrom(25), 0);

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
    f->set_span_value(k.nextSpan);
    EXPECT_EQ(k.note->GetNeighbourGap(k.previous), k.gap);
  }
}

class VelocityLog : public ScoreLinkService {
 public:
  void WriteNoteVelocityToScore(CMidiEvent& note, int velocity) override { written.push_back({note.GetTime(), velocity}); }
  std::vector<std::pair<int32_t, int>> written;
};

TEST_F(ScoreEventKindsTest, HairpinAndDynamicMarkSetVelocities) {
  VelocityLog log;
  SetScoreLinkService(&log);
  std::vector<CNoteEvent*> notes;
  for (int32_t t : {0, 480, 960}) {
    notes.push_back(AddNote(track, 60, t, t + 100));
    notes.back()->SetBaseVelocity(80);
  }
  Append(track, CMetaEvent(kMetaEndOfTrack, 0, nullptr), 2000);
  CHairpinEvent start(true, 255, 0xFFFF, 70), end(false, 255, 0xFFFF, 100);
  start.set_delta(0);
  end.set_delta(960);
  CMidiEvent* s = track->GetEventAt(start.InsertIntoTrackAtTime(track));
  CMidiEvent* e = track->GetEventAt(end.InsertIntoTrackAtTime(track));
  s->SetPartner(e);
  e->SetPartner(s);
  auto velocities = [&] {
    std::vector<int> v;
    for (CNoteEvent* n : notes) v.push_back(n->GetVelocity());
    return v;
  };

  AsHairpinEvent(s)->ApplyDynamics(0, false);
  EXPECT_EQ(velocities(), (std::vector<int>{65, 80, 95}));
  EXPECT_EQ(notes[2]->GetPartner()->GetVelocity(), 95) << "the note-off follows";
  EXPECT_EQ(log.written.size(), 3u);
  s->RemoveFromTrack(track, false, nullptr);
  EXPECT_EQ(velocities(), (std::vector<int>{80, 80, 80}));
  EXPECT_EQ(e->GetPartner(), nullptr);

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
    m->RemoveFromTrack(track, false, nullptr);
    EXPECT_EQ(velocities(), (std::vector<int>{80, 80, 80}));
  }
  SetScoreLinkService(nullptr);
}

TEST_F(ScoreEventKindsTest, ScoreKindsNeverReachTheFile) {
  AddNote(track, 60, 0, 100);
  AddEnd(track, 200);
  QByteArray plain;
  {
    QBuffer b(&plain);
    b.open(QIODevice::WriteOnly);
    ASSERT_EQ(doc.sequence.Save(b, kSaveFormat0), 1);
  }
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
  EXPECT_EQ(copy->GetScoreKey(), n->GetScoreKey());
  EXPECT_EQ(copy->span_value(), 7);
  EXPECT_EQ(copy->next_score_note(), nullptr);
  EXPECT_EQ(copy->prev_score_note(), nullptr);
}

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
  CScoreNoteEvent plain;
  plain.SetPassRun(1, 3);
  plain.SetMarkFlag(0x181);
  EXPECT_EQ(plain.GetPassMask(), 0u);
  EXPECT_EQ(plain.GetMarkFlag(), 0x100);
}

// Marks of the measure map from score notes at the bar lines of track 0 (4/4, 384 ticks a bar).
TEST_F(ScoreEventKindsTest, RepeatMarksInMeasureMap) {
  struct Bar {
    int32_t time;
    int passFlags;
    int firstPass, lastPass;
    int markFlag;
  };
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
    SetCurrentMidDoc(&doc);
  }
  CMeasureMap empty;
  EXPECT_EQ(doc.sequence.MarkRepeatsInMeasureMap(empty), 0);
}

}  // namespace
