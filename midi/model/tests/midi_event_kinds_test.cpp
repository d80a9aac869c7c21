/*
 * Pins down how MIDI events of different kinds are written, read back, packed into a 32-bit engine
 * message, matched and copied. The tests build events directly or append them to the fixture's
 * track, then compare exact bytes, message values or fields. Reading takes two steps: the status
 * byte selects the event class, and the new object then reads its own data. Both steps lean on one
 * global read state, so stale contents would change the results, while writing carries its running
 * status and last time in variables the caller passes along.
 */
#include <gtest/gtest.h>

#include <memory>

#include "midi/model/tests/midi_test_support.h"

namespace {

class MidiEventKinds : public MidiDocTest {
 protected:
  // Running status and absolute time left behind by one test would otherwise leak into the events
  // the next one reads.
  void SetUp() override { TheMidiReadState() = MidiReadState{}; }

  // Bytes of one event written at time 0 with no running status.
  static QByteArray WriteOne(CMidiEvent& e) {
    ByteWriter w;
    // Write takes both values by reference and updates them. Starting from 0 means no status is in
    // force, so the status byte is always part of the result.
    uint8_t running = 0;
    int32_t last = 0;
    EXPECT_TRUE(e.Write(w.handle(), running, last, 0));
    return w.bytes();
  }
};

// The closing 0xF7 belongs to the data, so the written length is 8. The leading 0xF0 is the status
// and is not stored here.
const uint8_t kSysex[] = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
// Big-endian 24-bit microseconds per quarter note: 0x07A120 is 500000.
const uint8_t kTempo[] = {0x07, 0xA1, 0x20};
// A 6/8 signature: the denominator is stored as a power of two, so 3 means 8.
const uint8_t kTimeSig[] = {6, 3, 24, 8};

TEST_F(MidiEventKinds, SizeKindEngineMessageAndBytes) {
  const struct {
    const char* name;
    std::function<CMidiEvent*()> make;
    int size;
    uint32_t kind;
    // Packed from the low byte up: status with channel, first data byte, second data byte.
    // Controller 7 at value 100 on channel 3 gives 0x6407B3. The tempo case has 0x89 above its
    // 24-bit value, and the time signature has 0x93 above its first three bytes, 6, 3 and 24,
    // leaving out the fourth. Kinds expected to give no engine message have 0.
    uint32_t message;
    QByteArray bytes;  // delta time 0, status, data
  } cases[] = {
      {"poly pressure", [] { return new CPolyPressureEvent(2, 60, 33); }, 30, kKindKeyPressure, 0x213CA2, Bytes({0, 0xA2, 60, 33})},
      {"control change", [] { return new CControlChangeEvent(3, 7, 100); }, 30, kKindControl, 0x6407B3, Bytes({0, 0xB3, 7, 100})},
      {"program change", [] { return new CProgramChangeEvent(9, 25); }, 30, kKindProgram, 0x19C9, Bytes({0, 0xC9, 25})},
      {"channel pressure", [] { return new CChannelPressureEvent(1, 90); }, 30, kKindChannelPressure, 0x5AD1, Bytes({0, 0xD1, 90})},
      {"pitch bend", [] { return new CPitchBendEvent(15, 0x00, 0x40); }, 30, kKindPitchBend, 0x4000EF, Bytes({0, 0xEF, 0, 0x40})},
      {"note on", [] { auto* n = new CNoteEvent(true, 255); n->SetPitch(64); n->SetVelocity(90); n->SetChannel(4); return n; },
       38, kKindNoteOn, 0x5A4094, Bytes({0, 0x94, 64, 90})},
      {"note off", [] { auto* n = new CNoteEvent(false, 255); n->SetPitch(64); n->SetVelocity(0); return n; },
       38, kKindNoteOff, 0x4080, Bytes({0, 0x80, 64, 0})},
      {"system exclusive", [] { auto* e = new CSysExEvent(); e->SetData(kSysex, 8); return e; }, 38, kKindSysEx, 0,
       Bytes({0, 0xF0, 8, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7})},
      {"time code", [] { return new CTimeCodeEvent(3, 5); }, 28, kKindOther, 0, Bytes({0, 0xF1, 0x35})},
      {"song position", [] { return new CSongPositionEvent(0x10, 0x02); }, 28, kKindOther, 0, Bytes({0, 0xF2, 0x10, 0x02})},
      {"song select", [] { return new CSongSelectEvent(5); }, 28, kKindOther, 0, Bytes({0, 0xF3, 5})},
      {"simple", [] { return new CSimpleEvent(0xFA); }, 28, kKindOther, 0, Bytes({0, 0xFA})},
      {"tempo", [] { return new CMetaEvent(kMetaTempo, 3, kTempo); }, 42, kKindMeta, 0x8907A120,
       Bytes({0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20})},
      {"time signature", [] { return new CMetaEvent(kMetaTimeSignature, 4, kTimeSig); }, 42, kKindMeta, 0x93060318,
       Bytes({0, 0xFF, 0x58, 4, 6, 3, 24, 8})},
      {"empty text", [] { return new CMetaEvent(kMetaText, 0, nullptr); }, 42, kKindMeta, 0, Bytes({0, 0xFF, 0x01, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CMidiEvent> e(c.make());
    EXPECT_EQ(e->GetSize(), c.size);
    EXPECT_TRUE(e->IsInKindMask(c.kind));
    // Clearing the event's own bit from the full mask shows that it answers to no other kind.
    EXPECT_FALSE(e->IsInKindMask(kKindAll & ~c.kind));
    EXPECT_EQ(e->GetEngineMessage(1), c.message);
    const QByteArray written = WriteOne(*e);
    EXPECT_EQ(written.toHex(' '), c.bytes.toHex(' '));

    // Read back: the status through the running-status reader, then the kind's own bytes.
    TheMidiReadState() = MidiReadState{};
    // The first byte is the delta time, which the status reader does not expect, so it is cut off
    // here and the final position is compared with the size less one.
    ByteReader r(written.mid(1));
    const uint8_t status = CMidiObject::ReadStatusByte(r.handle());
    std::unique_ptr<CMidiEvent> back(CreateEventForStatus(status));
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->Read(r.handle(), status, 0));
    EXPECT_EQ(r.pos(), written.size() - 1) << "every byte consumed";
    // Writing the event that was read compares its whole content without needing accessors for
    // each kind.
    EXPECT_EQ(WriteOne(*back).toHex(' '), c.bytes.toHex(' '));
  }
}

TEST_F(MidiEventKinds, ReadChannelMessageSplitsStatus) {
  ByteReader r(Bytes({0x07, 0x64}));
  CControlChangeEvent e;
  TheMidiReadState().absoluteTime = 100;
  // The status 0xB3 splits into the kind 0xB0 and channel 3. The last argument is the delta time,
  // added to the absolute time in the read state: 100 + 20 = 120.
  ASSERT_TRUE(e.Read(r.handle(), 0xB3, 20));
  EXPECT_EQ(e.status(), 0xB0);
  EXPECT_EQ(e.GetChannel(), 3);
  EXPECT_EQ(e.data1(), 7);
  EXPECT_EQ(e.data2(), 100);
  EXPECT_EQ(e.GetTime(), 120) << "a read event stands at its absolute time";
  EXPECT_FALSE(CProgramChangeEvent().Read(r.handle(), 0xB3, 0)) << "a wrong status reads nothing";
}

TEST_F(MidiEventKinds, WriteUsesChannelMapAndRunningStatus) {
  // Events keep channel 3; the map applies only on output, turning status 0xB3 into 0xB9.
  track->set_channel_map(3, 9);
  Append(track, CControlChangeEvent(3, 7, 100), 0);
  Append(track, CControlChangeEvent(3, 10, 64), 10);
  Append(track, CMetaEvent(kMetaText, 1, reinterpret_cast<const uint8_t*>("x")), 10);
  Append(track, CControlChangeEvent(3, 11, 1), 20);
  Append(track, CSysExEvent(), 20);
  ByteWriter w;
  // Both variables live across the loop because each event's bytes depend on the one before: its
  // time gives the delta, and its status may be left out.
  uint8_t running = 0;
  int32_t last = 0;
  for (ListPos p = track->events().GetHeadPosition(); p; p = track->events().NextIndex(p))
    ASSERT_TRUE(track->GetEventAt(p)->Write(w.handle(), running, last, 0));
  // The second controller omits 0xB9 thanks to running status. The text event cancels it, so the
  // third controller must write 0xB9 again even though its channel has not changed.
  EXPECT_EQ(w.bytes().toHex(' '), Bytes({0, 0xB9, 7, 100, 10, 10, 64, 0, 0xFF, 1, 1, 'x', 10, 0xB9, 11, 1, 0, 0xF0, 0})
                                      .toHex(' '));
}

TEST_F(MidiEventKinds, EngineMessageAndSetFromMessage) {
  track->set_channel_map(2, 0x12);  // port 1, channel 2
  CMidiEvent* bend = Append(track, CPitchBendEvent(2, 0x00, 0x40), 0);
  // The port goes in the top byte and the mapped channel in the status: 0x01, then data 0x40 and
  // 0x00, then 0xE2.
  EXPECT_EQ(bend->GetEngineMessage(1), 0x014000E2u);

  CControlChangeEvent cc;
  // The message has a note-on status, so a controller event answers false, yet the channel and
  // both data bytes have been taken over. Callers must look at the result, not at the fields.
  EXPECT_FALSE(cc.SetFromMessage(0x407B90));
  EXPECT_EQ(cc.GetChannel(), 0);
  EXPECT_EQ(cc.data1(), 0x7B);
  EXPECT_EQ(cc.data2(), 0x40);
  EXPECT_TRUE(cc.SetFromMessage(0x2207B5));
  EXPECT_EQ(cc.GetChannel(), 5);
}

TEST_F(MidiEventKinds, MetaReadSpecifics) {
  {
    // A lyric padded with zero bytes comes back without them.
    ByteReader r(Bytes({0x05, 8, 'l', 'a', 'l', 'a', 0, 0, 0, 0}));
    CMetaEvent e;
    ASSERT_TRUE(e.Read(r.handle(), 0xFF, 0));
    EXPECT_EQ(e.GetDataLength(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.GetDataPointer()), 4), "lala");
  }
  {
    TheMidiReadState().absoluteTime = 480;
    ByteReader r(Bytes({0x2F, 0}));
    CMetaEvent e;
    // Counting the delta of 240 would have put the event at 720.
    ASSERT_TRUE(e.Read(r.handle(), 0xFF, 240));
    EXPECT_EQ(e.GetTime(), 480) << "the end of a track ignores its delta";
  }
  {
    // The length promises 10 bytes and only two follow. The failed read must leave the length at
    // 0, not describe a half-filled block.
    ByteReader r(Bytes({0x01, 10, 'a', 'b'}));
    CMetaEvent e;
    EXPECT_FALSE(e.Read(r.handle(), 0xFF, 0)) << "a length past the data";
    EXPECT_EQ(e.GetDataLength(), 0u);
  }
  {
    // Each byte has its continuation bit set, so the length never ends. Read reports this by
    // returning false, not by letting an exception out.
    ByteReader r(Bytes({0x81, 0x80, 0x80}));
    CSysExEvent e;
    EXPECT_FALSE(e.Read(r.handle(), 0xF0, 0)) << "a cut-off length";
  }
}

TEST_F(MidiEventKinds, StatusDispatch) {
  const struct {
    uint8_t status;
    bool created;
    // 0x45 is a data byte and gets no object. 0xF4, 0xF5 and 0xF7 get an object whose Read then
    // refuses, so a non-null event does not yet mean a usable one.
    bool simpleReads;
  } cases[] = {{0x45, false, false}, {0xF4, true, false}, {0xF5, true, false}, {0xF7, true, false},
               {0xF6, true, true},   {0xF8, true, true},   {0xFE, true, true}};
  for (const auto& c : cases) {
    std::unique_ptr<CMidiEvent> e(CreateEventForStatus(c.status));
    EXPECT_EQ(e != nullptr, c.created) << std::hex << int(c.status);
    if (!e) continue;
    // An empty reader shows that the accepted statuses need no data bytes.
    ByteReader r(QByteArray{});
    EXPECT_EQ(e->Read(r.handle(), c.status, 0), c.simpleReads) << std::hex << int(c.status);
  }
  std::unique_ptr<CMidiEvent> off(CreateEventForStatus(0x83));
  EXPECT_TRUE(off->IsNote() && off->IsNoteOff());
  std::unique_ptr<CMidiEvent> on(CreateEventForStatus(0x9F));
  EXPECT_TRUE(on->IsNoteOn());
}

TEST_F(MidiEventKinds, MatchesDecideMerging) {
  // Controllers match on channel and controller number, programs on channel alone, and meta events
  // on type; the differing values 10 and 90, or programs 3 and 9, do not count.
  CControlChangeEvent vol1(1, 7, 10), vol1b(1, 7, 90), vol2(2, 7, 10), pan1(1, 10, 10);
  CProgramChangeEvent pc1(1, 3), pc1b(1, 9), pc2(2, 3);
  CMetaEvent name(kMetaTrackName, 0, nullptr), text(kMetaText, 0, nullptr);
  EXPECT_TRUE(vol1.Matches(vol1b));
  EXPECT_FALSE(vol1.Matches(vol2));
  EXPECT_FALSE(vol1.Matches(pan1));
  EXPECT_TRUE(pc1.Matches(pc1b));
  EXPECT_FALSE(pc1.Matches(pc2));
  EXPECT_FALSE(pc1.Matches(vol1));
  EXPECT_TRUE(name.Matches(CMetaEvent(kMetaTrackName, 0, nullptr)));
  EXPECT_FALSE(name.Matches(text));

  // Tempo events decide by score position as well.
  const uint8_t relative[4] = {0, 0, 1, 0};
  CMetaEvent plain(kMetaTempo, 3, kTempo), placed(kMetaTempo, 3, kTempo), code(kMetaTempo, 4, relative),
      code2(kMetaTempo, 4, relative);
  placed.SetScorePosition(5);
  code.SetScorePosition(0xFFFF);
  code2.SetScorePosition(0xFFFF);
  EXPECT_TRUE(plain.Matches(code)) << "position 0 always matches";
  EXPECT_FALSE(placed.Matches(code));
  // Checked in both directions, since either event may be the one asked.
  EXPECT_FALSE(code.Matches(placed));
  EXPECT_TRUE(code.Matches(code2));
}

TEST_F(MidiEventKinds, DataBlocksAreCopiedWithTheEvent) {
  const uint8_t text[] = "a longer text";
  CMetaEvent e(kMetaText, 13, text);
  std::unique_ptr<CMidiBase> copy(e.Clone());
  // Changing the original after cloning exposes a shared block: the copy must still begin with
  // 'a'.
  e.MutableData()[0] = 'X';
  auto* c = static_cast<CMetaEvent*>(copy.get());
  EXPECT_EQ(c->GetDataPointer()[0], 'a');
  EXPECT_NE(c->GetDataPointer(), e.GetDataPointer());
  e.FreeData();
  EXPECT_EQ(e.GetDataPointer(), nullptr);
  EXPECT_EQ(e.GetDataLength(), 0u);
}

// A fermata renders relative tempo codes; the timer must get the tempo they stand for.
TEST_F(MidiEventKinds, RelativeTempoCodesReachTheEngineAsTheTempoInEffect) {
  CMetaEvent written(kMetaTempo, 3, kTempo);  // 500000 us a quarter
  written.SetScorePosition(1);
  Append(track, written, 0);
  const struct {
    bool linked;
    // In a linked song, code 2 divides the tempo in effect by the percentage: 500000 * 100 / 50 =
    // 1000000, or 0x0F4240. At 1 percent the result is 50000000, above the 24-bit limit of
    // 16777215. Codes 0 and 1, and a percentage of 0, leave the tempo as it is.
    uint8_t code, percent;
    uint32_t message;
  } cases[] = {
      {true, 0, 0, 0x8907A120},   {true, 1, 50, 0x8907A120},  {true, 2, 100, 0x8907A120},
      {true, 2, 50, 0x890F4240},  {true, 2, 0, 0x8907A120},   {true, 0, 100, 0x8907A120},
      {true, 2, 1, 0x89FFFFFF},   // scaled past 24 bits: the slowest tempo the message holds
      {false, 1, 0, 0x89000001},  // an unlinked song's tempo of 1 us is what the file says
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " percent " << int(c.percent) << " linked " << c.linked);
    doc.linkedToScore = c.linked;
    // The code sits in the third byte, where a plain tempo has its lowest bits; that is why code 1
    // in an unlinked song reads as 1 us.
    const uint8_t data[4] = {0, 0, c.code, 0};
    CMetaEvent code(kMetaTempo, 4, data);
    code.SetScorePosition(0xFFFF);
    code.percent = c.percent;
    // Codes from earlier cases stay in the track at the same tick, so they must not become the
    // base for later ones: after 1000000 at 50 percent, the next case is back at 500000.
    CMidiEvent* e = Append(track, code, 480);
    EXPECT_EQ(e->GetEngineMessage(1), c.message);
  }
}

}  // namespace
