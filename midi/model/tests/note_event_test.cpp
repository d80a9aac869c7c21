/*
 * Checks how note-ons and note-offs find each other and how a pair then acts as one note in
 * length, selection, ties and output. Halves enter a track singly, through Append, a file load or
 * the read functions, and are paired on insertion; AddNote merges a finished pair instead. An
 * incoming note-off takes the latest open note-on of its pitch and channel, and allowOverlap
 * decides whether notes enclosed by the new pair survive. Tests that build their own document make
 * it current first and put the fixture's back afterwards.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <climits>
#include <random>

#include "midi/model/tests/midi_test_support.h"

namespace {

using NoteEventTest = MidiDocTest;

// Builds a half outside any track, so it has no partner yet; pairing happens when a copy is
// inserted.
CNoteEvent Half(bool on, int pitch, int velocity, int channel = 0) {
  CNoteEvent n(on, 255);
  n.SetPitch(pitch);
  n.SetVelocity(velocity);
  n.SetChannel(channel);
  return n;
}

// Each note-on with its partner's time, each unpaired note-off, in list order.
std::string Pairs(const CMidiTrack* t) {
  // A note of pitch 60 on channel 0 from 1 to 5 gives "0:60@1-5 ", and one never closed
  // "0:60@1-open ". Positions are left out so that two tracks are compared by their pairing alone.
  std::string s;
  for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
    const CMidiEvent* e = t->GetEventAt(p);
    // A paired note-off is skipped because its note-on already shows its time.
    if (!e->IsNote() || (e->IsNoteOff() && e->GetPartner())) continue;
    s += std::to_string(e->GetChannel()) + ':' + std::to_string(e->GetPitch()) + '@' + std::to_string(e->GetOwnTime());
    if (e->IsNoteOn()) s += e->GetPartner() ? '-' + std::to_string(e->GetPartner()->GetOwnTime()) : std::string("-open");
    else s += "-off";
    s += ' ';
  }
  return s;
}

// A file reader keeps its own index of open notes; the pairs it makes are those of inserting the
// events one by one, which walks the list back.
TEST_F(NoteEventTest, ReadingPairsAsInsertionDoes) {
  // A fixed seed gives the same events on every run, so a failing round can be repeated. Three
  // pitches on two channels make repeated and nested notes frequent within 60 events.
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    // Odd rounds allow overlaps and even ones forbid them, so both ways of pairing are compared.
    const int allowOverlap = round & 1;
    QByteArray events;
    std::vector<CNoteEvent> halves;
    for (int i = 0; i < 60; ++i) {
      const bool on = random() % 2;
      const int pitch = 60 + static_cast<int>(random() % 3), channel = static_cast<int>(random() % 2);
      // The file carries a step of 1 before each event, whereas the matching half gets its
      // absolute time: event i stands at i + 1 in both.
      events += Bytes({1, (on ? 0x90 : 0x80) | channel, pitch, 64});
      halves.push_back(Half(on, pitch, 64, channel));
      halves.back().set_delta(i + 1);
    }
    MidiDocumentCore read;
    SetCurrentMidDoc(&read);
    read.allowOverlap = allowOverlap;
    QByteArray file = SmfHeader(0, 1) + SmfTrack(events + kEndOfTrack);
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_EQ(read.sequence.Load(buffer, nullptr), 1);

    MidiDocumentCore inserted;
    SetCurrentMidDoc(&inserted);
    inserted.allowOverlap = allowOverlap;
    CMidiTrack* t = inserted.sequence.AddTrack();
    for (CNoteEvent& h : halves) h.InsertCopyIntoTrack(t, false, 0);
    EXPECT_EQ(Pairs(read.sequence.GetTrack(0)), Pairs(t)) << "round " << round;
    // Done before the round's two documents are destroyed at the closing brace, so neither is left
    // as the current one.
    SetCurrentMidDoc(&doc);
  }
}

// Reading pairs each note-off without walking the track back: long runs of unpaired or nested
// notes read in one pass.
TEST_F(NoteEventTest, LongRunsOfUnpairedNotesAreRead) {
  // Long enough to show a walk back by its cost: 30000 unpaired note-offs, each passing all
  // earlier ones, would take about 450 million steps.
  constexpr int kRun = 30000;
  QByteArray offs, nested;
  for (int i = 0; i < kRun; ++i) offs += Bytes({0, 0x80, 60, 0});
  for (int i = 0; i < kRun; ++i) nested += Bytes({1, 0x90, 60, 64});
  // The note-offs close the note-ons from the latest to the earliest, so the last one belongs to
  // the first note-on, at time 1.
  for (int i = 0; i < kRun; ++i) nested += Bytes({1, 0x80, 60, 0});
  const struct {
    const char* name;
    QByteArray events;
    int32_t lastPartnerTime;  // of the last note-off; -1: none
  } cases[] = {{"note-offs only", offs, -1}, {"note-ons, then their note-offs", nested, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray file = SmfHeader(0, 1) + SmfTrack(c.events + kEndOfTrack);
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_EQ(doc.sequence.Load(buffer, nullptr), 1);
    const CMidiTrack* t = doc.sequence.GetTrack(0);
    // Each event is four bytes long, and the end of track adds one more.
    EXPECT_EQ(t->events().GetCount(), static_cast<ListPos>(c.events.size() / 4 + 1));
    // The tail is the end of track, so the last note-off is the one before it.
    const CMidiEvent* last = t->GetEventAt(t->events().PrevIndex(t->events().GetTailPosition()));
    EXPECT_EQ(last->GetPartner() ? last->GetPartner()->GetOwnTime() : -1, c.lastPartnerTime);
  }
}

TEST_F(NoteEventTest, ReadingPairsOffsWithOpenOns) {
  // Events as a file delivers them: two overlapping notes of pitch 60 and a velocity-0 note-on.
  TheMidiReadState() = MidiReadState{};
  // The second and third events use running status: 10, 60, 90 is a delta of 10 and a note-on of
  // pitch 60, velocity 90, under the earlier 0x90. The deltas put the five events at 0, 10, 30, 60
  // and 60.
  ByteReader r(Bytes({0, 0x90, 60, 100, 10, 60, 90, 20, 60, 0, 30, 0x80, 60, 0, 0, 0x90, 62, 0}));
  MidiFileHandle& f = r.handle();
  doc.allowOverlap = 1;
  for (int i = 0; i < 5; ++i) {
    const uint32_t d = CMidiObject::ReadVarLen(f);
    const uint8_t status = CMidiObject::ReadStatusByte(f);
    std::unique_ptr<CMidiEvent> e(CreateEventForStatus(status));
    ASSERT_TRUE(e->Read(f, status, static_cast<int32_t>(d)));
    // The track receives a copy and e is freed at the end of the pass, so the checks below fetch
    // the events from the track.
    e->InsertCopyIntoTrack(track, false, 0);
  }
  CMidiEvent* first = track->GetEventAt(1);
  CMidiEvent* second = track->GetEventAt(2);
  CMidiEvent* zeroVelocity = track->GetEventAt(3);
  EXPECT_TRUE(zeroVelocity->IsNoteOff()) << "velocity 0 is a note-off";
  EXPECT_EQ(zeroVelocity->status(), 0x90);
  EXPECT_EQ(zeroVelocity->GetPartner(), second) << "the latest open note-on";
  EXPECT_EQ(track->GetEventAt(4)->GetPartner(), first);
  EXPECT_EQ(track->GetEventAt(5)->GetPartner(), nullptr) << "no open note of that pitch";
  EXPECT_EQ(track->events().GetCount(), 5) << "kept while overlaps are allowed";
  EXPECT_EQ(track->use_count(0), 2);
}

TEST_F(NoteEventTest, OverlapOptionDecidesSwallowing) {
  for (int allow : {1, 0}) {
    SCOPED_TRACE(allow);
    doc.allowOverlap = allow;
    CMidiTrack* t = doc.sequence.AddTrack();
    Append(t, Half(true, 60, 100), 0);
    Append(t, Half(true, 60, 100), 50);
    Append(t, Half(false, 60, 0), 100);
    ASSERT_TRUE(t->GetEventAt(3)->GetPartner());
    ASSERT_EQ(t->GetEventAt(3)->GetPartner(), t->GetEventAt(2));
    // The note-off at 100 took the note-on at 50, so this one closes the note-on at 0. That note
    // now runs from 0 to 200 and encloses 50-100: with overlaps allowed all four events stay,
    // otherwise the inner pair is removed and two remain.
    Append(t, Half(false, 60, 0), 200);
    EXPECT_EQ(t->events().GetCount(), allow ? 4 : 2);
    CMidiEvent* on = t->GetHeadEvent();
    ASSERT_TRUE(on->GetPartner());
    EXPECT_EQ(on->GetPartner()->GetOwnTime(), 200);
    if (!allow) {
      EXPECT_EQ(Append(t, Half(false, 60, 0), 300), nullptr) << "an unpaired note-off is dropped";
      EXPECT_EQ(t->events().GetCount(), 2);
    }
  }
  // A paired note starting before the new note-on is not touched.
  doc.allowOverlap = 0;
  CMidiTrack* t = doc.sequence.AddTrack();
  AddNote(t, 60, 0, 100);
  Append(t, Half(true, 60, 100), 150);
  Append(t, Half(false, 60, 0), 200);
  EXPECT_EQ(Dump(t), "1:0:on60 2:100:off60 3:150:on60 4:200:off60");
}

TEST_F(NoteEventTest, SpanLengthAndExtent) {
  CNoteEvent lone = Half(true, 60, 100);
  // A half without a partner has no end, which is reported as INT_MAX, and its drawing extent has
  // no width.
  EXPECT_EQ(lone.GetSpanLength(), INT_MAX);
  RECT none = lone.GetDrawExtent();
  EXPECT_EQ(none.right - none.left, 0);
  CNoteEvent* on = AddNote(track, 60, 100, 196);
  on->SetVelocity(100);
  EXPECT_EQ(on->GetSpanLength(), 96);
  EXPECT_EQ(on->GetPartner()->GetSpanLength(), 96);
  EXPECT_EQ(on->GetNoteLength(), 96);
  const struct {
    int velocity;
    int pitch;
    RECT extent;
  } cases[] = {{100, 60, {100, 114, 196, 14}}, {1, 60, {100, 65, 196, 63}}, {40, 61, {100, 212, 196, 172}}};
  for (const auto& c : cases) {
    on->SetVelocity(c.velocity);
    on->SetPitch(c.pitch);
    RECT r = on->GetDrawExtent();
    EXPECT_EQ(r.top, c.extent.top) << c.velocity;
    EXPECT_EQ(r.bottom, c.extent.bottom) << c.velocity;
    EXPECT_EQ(r.left, c.extent.left);
    EXPECT_EQ(r.right, c.extent.right);
  }
  // The start at 100 stays and the note-off moves from 196 to 148.
  on->SetSpanLength(48);
  EXPECT_EQ(on->GetPartner()->GetOwnTime(), 148);
}

TEST_F(NoteEventTest, TieChainActsAsOneNote) {
  doc.allowOverlap = 1;
  CNoteEvent* a = AddNote(track, 60, 0, 96);
  CNoteEvent* b = AddNote(track, 60, 96, 192);
  CNoteEvent* c = AddNote(track, 60, 192, 288);
  // Only the halves that meet at 96 and 192 carry the flag; the first note-on and the last
  // note-off are the open ends of the chain.
  a->GetPartner()->SetFlagBit1(true);
  b->SetFlagBit1(true);
  b->GetPartner()->SetFlagBit1(true);
  c->SetFlagBit1(true);
  for (CNoteEvent* n : {a, b, c}) {
    EXPECT_EQ(n->GetTime(), 0);
    EXPECT_EQ(n->GetPartner()->GetTime(), 288);
  }
  // Counted from the note's own start to the end of the whole chain, not to its own note-off at
  // 192.
  EXPECT_EQ(b->GetNoteLength(), 288 - 96);
  EXPECT_EQ(CNoteEvent::FirstOfTieChain(c), a);

  ByteWriter w;
  uint8_t running = 0;
  int32_t last = 0;
  for (ListPos p = track->events().GetHeadPosition(); p; p = track->events().NextIndex(p))
    track->GetEventAt(p)->Write(w.handle(), running, last, 0);
  // The four inner halves write nothing. The delta before the note-off is 0x82 0x20, that is 2 *
  // 128 + 32 = 288.
  EXPECT_EQ(w.bytes().toHex(' '), Bytes({0, 0x90, 60, 120, 0x82, 0x20, 0x80, 60, 120}).toHex(' '))
      << "one note from 0 to 288";

  // Called on the middle note, it still merges the whole chain: the first note-on and the last
  // note-off remain, at positions 1 and 6, and become partners.
  b->MergeTieChain();
  EXPECT_EQ(Dump(track), "1:0:on60 6:288:off60");
  EXPECT_EQ(a->GetPartner()->GetPartner(), a);
  EXPECT_FALSE(a->GetFlagBit1());
}

TEST_F(NoteEventTest, PitchAndVelocityStayInRange) {
  CNoteEvent n = Half(true, 60, 100);
  n.SetPitch(200);
  EXPECT_EQ(n.GetPitch(), 127);
  n.SetPitch(-4);
  EXPECT_EQ(n.GetPitch(), 0);
  n.SetVelocity(250);
  EXPECT_EQ(n.GetVelocity(), 127);
  // The percentage is added to each velocity set afterwards: 60 becomes 60 + 30 = 90, while 100
  // would become 150 and is held at 127.
  n.SetVelocityPercent(true, 50);
  n.SetVelocity(60);
  EXPECT_EQ(n.GetVelocity(), 90);
  n.SetVelocity(100);
  EXPECT_EQ(n.GetVelocity(), 127);
  n.SetAccent(true);
  n.SetVelocity(10);
  EXPECT_EQ(n.GetVelocity(), 110);

  // Transposition beyond the key range writes neither half.
  CNoteEvent* on = AddNote(track, 120, 0, 10);
  doc.channels[0].transposition = 12;
  // 120 + 12 = 132 is above 127. The note-off has to be left out along with the note-on, or the
  // output would close a note that never began. The cast gives both list entries one type, which
  // the braced list needs.
  for (CMidiEvent* e : {static_cast<CMidiEvent*>(on), on->GetPartner()}) {
    ByteWriter w;
    uint8_t running = 0;
    int32_t last = 0;
    EXPECT_FALSE(e->Write(w.handle(), running, last, 0));
    EXPECT_TRUE(w.bytes().isEmpty());
  }
  doc.channels[0].transposition = -2;
  ByteWriter w;
  uint8_t running = 0;
  int32_t last = 0;
  EXPECT_TRUE(on->Write(w.handle(), running, last, 0));
  // The transposed pitch, 120 - 2 = 118, appears only in the output.
  EXPECT_EQ(w.bytes().toHex(' '), Bytes({0, 0x90, 118, 120}).toHex(' '));
}

TEST_F(NoteEventTest, SelectionTakesThePair) {
  CNoteEvent* on = AddNote(track, 60, 96, 192);
  views.Clear();
  // Selecting either half takes the other along but sends one update. Selecting again adds no
  // second entry, and clearing the selection through the note-off clears the note-on too.
  on->SetSelected(true, true, nullptr);
  EXPECT_TRUE(on->GetPartner()->IsSelected());
  EXPECT_EQ(doc.sequence.selection().GetCount(), 2);
  EXPECT_EQ(views.Codes(), std::vector<int>{kUpdateSelection});
  EXPECT_EQ(doc.selStart, 96) << "the empty range follows the selection, snapped";
  on->SetSelected(true, true, nullptr);
  EXPECT_EQ(doc.sequence.selection().GetCount(), 2);
  on->GetPartner()->SetSelected(false, false, nullptr);
  EXPECT_FALSE(on->IsSelected());
}

TEST_F(NoteEventTest, EngineMessageAndMessageInput) {
  track->set_channel_map(1, 0x25);
  CNoteEvent* on = AddNote(track, 64, 0, 10, 1);
  // In the mapped key 0x25 the 2 goes into the top byte and the 5 into the status, 0x95; 0x40 is
  // pitch 64 and 0x78 velocity 120.
  EXPECT_EQ(on->GetEngineMessage(1), 0x02784095u);
  EXPECT_EQ(on->GetPartner()->GetEngineMessage(-1), 0x02784095u) << "asks the partner";
  CNoteEvent in;
  // Velocity 0 turns the status into 0x80 here, whereas reading from a file keeps 0x90. The result
  // follows the incoming status byte: 0x93 gives true even though a note-off comes out, and 0x83
  // gives false, with the channel still taken over.
  EXPECT_TRUE(in.SetFromMessage(0x004093));
  EXPECT_TRUE(in.IsNoteOff()) << "velocity 0";
  EXPECT_EQ(in.status(), 0x80);
  CNoteEvent in2;
  EXPECT_FALSE(in2.SetFromMessage(0x7F4083));
  EXPECT_EQ(in2.GetChannel(), 3);
}

}  // namespace
