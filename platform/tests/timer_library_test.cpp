/*
 * Checks the playback and recording engine by feeding it event records and looking at two outlets:
 * the MIDI messages caught by CaptureMidiDevices and the window messages caught by ReportLog.
 * Records go into a circular buffer, the engine takes them as its clock reaches their ticks, and
 * input from a device goes into a second buffer. Most tests use a manual clock in microseconds, so
 * send times can be compared exactly; the last one runs on the real clock with its own thread. The
 * engine must be initialized before any other call and shut down before the devices go away.
 */
#include "platform/timer_library.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <climits>
#include <numeric>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/midi_devices.h"
#include "platform/testing/scoped_service.h"
#include "platform/window_message.h"

namespace {

using Sent = CaptureMidiDevices::Sent;

// Collects the library's reports.
class ReportLog : public QObject {
 public:
  struct Report {
    uint32_t msg;
    uintptr_t w;
    intptr_t l;
  };
  std::vector<Report> reports;
  // Reports arrive as posted Qt events, so they are delivered here first. Handing them out empties
  // the log, and the next call sees only newer ones.
  std::vector<Report> Take() {
    QCoreApplication::sendPostedEvents(this);
    return std::exchange(reports, {});
  }
  // Goes through Take, so reports of the other kinds are dropped too. To count several kinds from
  // one stretch, call Take once and count in its result.
  int Count(uint32_t msg) {
    int n = 0;
    for (const Report& r : Take()) n += r.msg == msg;
    return n;
  }

 protected:
  void customEvent(QEvent* e) override {
    // AsWindowMessage gives null for events of other kinds, which are passed over.
    if (auto* m = AsWindowMessage(e)) reports.push_back({m->msg, m->wParam, m->lParam});
  }
};

class TimerLibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    // The clock is chosen before the engine starts and changed back only after it has shut down.
    timer_library::UseManualClock(true);
    ASSERT_EQ(InitializeDll(), 1);
  }
  void TearDown() override {
    BeforeFreeDll();
    timer_library::UseManualClock(false);
  }
  HCBUF Buffer(std::initializer_list<EngineEventRecord> records, uint32_t size = 64) {
    const HCBUF buf = AllocCircularBuffer(size);
    // The result of PutEvent is not looked at: a full buffer refuses a record, so size has to
    // cover the whole list.
    for (const EngineEventRecord& r : records) PutEvent(buf, &r);
    return buf;
  }
  void Start(HCBUF buf, uint32_t flags = 0, uint32_t mask = 1) {
    // Bit n of mask stands for output port n. The 2000 and 500 passed below are the lengths of a
    // measure and a beat in milliseconds.
    EnableSound(mask);
    StartTimer(5, 2000, 500, 20, 0, &log, buf, flags, mask);
  }
  // Both message fields get the same value, so the note reads alike in either direction of travel.
  static EngineEventRecord Note(int32_t time, uint32_t message) { return {time, message, message, -1, -1}; }

  // Members are destroyed in reverse order, so scoped lets go of the devices before they
  // disappear. TearDown has stopped the engine by then.
  CaptureMidiDevices devices{2, 2};
  ScopedService<MidiDevices> scoped{SetMidiDevices, &devices};
  ReportLog log;
};

TEST_F(TimerLibraryTest, SendsEveryRecordAtItsIntegerScheduleAcrossTempoChanges) {
  // 384 whole-note ticks: 192 ticks a second at 500000, (384e6 + 5e5) / 2.4e6 = 160 at 600000.
  MidiMessage(0x88000000u | 384u << 8, 0);
  MidiMessage(0x87000000u | 192u << 8, 0);
  // The start marker at tick 100 makes that tick time 0: the record at tick 196 is due after 96 /
  // 192 s = 500000 microseconds.
  const HCBUF buf = Buffer({{100, kEngineStartMarker, kEngineStartMarker, -1, -1},
                            Note(100, 0x403C90),
                            Note(196, 0x003C80),
                            {300, kEngineTempo | 600000, kEngineTempo | 600000, -1, -1},
                            Note(300, 0x403E90),
                            Note(461, 0x003E80)});
  Start(buf);
  // One step of ten seconds covers everything; each message must still carry its own due time and
  // not the end of the step.
  timer_library::AdvanceClock(10'000'000);
  const int64_t at300 = (300 - 100) * 1000000LL / 192;
  const std::vector<Sent> expected = {{0, 0, 0x403C90},
                                      {(196 - 100) * 1000000LL / 192, 0, 0x003C80},
                                      {at300, 0, 0x403E90},
                                      {at300 + (461 - 300) * 1000000LL / 160, 0, 0x003E80}};
  EXPECT_EQ(devices.TakeSent(), expected);
  bool tempoReported = false;
  for (const auto& r : log.Take()) tempoReported |= r.msg == WM_METAEVENT && r.w == 0x100 && r.l == 600000;
  EXPECT_TRUE(tempoReported);
}

TEST_F(TimerLibraryTest, RateThatWouldBeZeroIsOne) {
  MidiMessage(0x88000000u | 16u << 8, 0);
  MidiMessage(kEngineTempo | 0xFFFFFF, 0);  // (16e6 + 5e5) / (0xFFFFFF * 4) = 0
  const HCBUF buf = Buffer({{0, kEngineStartMarker, kEngineStartMarker, -1, -1}, Note(2, 0x403C90)});
  Start(buf);
  // At one tick a second the note on tick 2 is due at exactly 2000000, one microsecond after this
  // step ends.
  timer_library::AdvanceClock(1'999'999);
  EXPECT_TRUE(devices.TakeSent().empty());
  timer_library::AdvanceClock(1);
  EXPECT_EQ(devices.TakeSent().size(), 1u);
}

TEST_F(TimerLibraryTest, JumpMarkerMovesThePositionToItsTarget) {
  const HCBUF buf = Buffer({{0, kEngineStartMarker, kEngineStartMarker, -1, -1},
                            {192, kEngineJumpMarker | 0, kEngineJumpMarker | 0, -1, -1},
                            {0, 0x89000001, 0x89000001, -1, -1},
                            Note(96, 0x403C90)});
  Start(buf);
  // At 192 ticks a second the marker on tick 192 is reached after 1 s and puts the position back
  // to 0. The note on tick 96 then needs another 0.5 s. Without the jump it would already be
  // overdue at 1 s.
  timer_library::AdvanceClock(1'499'999);
  EXPECT_TRUE(devices.TakeSent().empty());
  timer_library::AdvanceClock(1);
  EXPECT_EQ(devices.TakeSent(), (std::vector<Sent>{{1'500'000, 0, 0x403C90}}));
}

TEST_F(TimerLibraryTest, EachReportKindWaitsForItsRearm) {
  std::vector<EngineEventRecord> notes;
  const HCBUF buf = AllocCircularBuffer(64);
  for (int i = 0; i < 20; ++i) {
    // The fourth field is a number of the record's own, which makes the engine report the record
    // when it is played.
    const EngineEventRecord r = {i * 10, 0x403C90u, 0x403C90u, 0x01000000 | (i + 1), -1};
    PutEvent(buf, &r);
  }
  Start(buf);
  // Ten steps of 20 ms make 200 ms, or 38 ticks, enough for the records at ticks 0, 10, 20 and 30.
  for (int i = 0; i < 10; ++i) timer_library::AdvanceClock(20'000);
  const auto reports = log.Take();
  int taken = 0, period = 0, played = 0;
  for (const auto& r : reports) {
    taken += r.msg == WM_TAKENEVENT;
    period += r.msg == WM_PERIOD;
    played += r.msg == WM_EVENTPLAYED;
  }
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(period, 1);
  EXPECT_GT(played, 1);  // not re-armed: one per record played
  // Clearing the pending flag is how a receiver says it has handled the report; until then no
  // second one of that kind is posted.
  SetPending_WM_TAKENEVENT(buf, 0);
  SetPending_WM_PERIOD(buf, 0);
  timer_library::AdvanceClock(20'000);
  timer_library::AdvanceClock(20'000);
  EXPECT_EQ(log.Count(WM_TAKENEVENT), 1);
}

TEST_F(TimerLibraryTest, ReportsDryBufferOnceWithMinusOne) {
  const HCBUF buf = Buffer({Note(0, 0x403C90)});
  Start(buf);
  // The first step plays the only record and finds the buffer dry; the second finds it still dry
  // and must not report again. The note has -1 as its own number, and that must not produce a
  // played report either.
  timer_library::AdvanceClock(100'000);
  timer_library::AdvanceClock(100'000);
  int dry = 0;
  for (const auto& r : log.Take()) dry += r.msg == WM_EVENTPLAYED && r.l == -1;
  EXPECT_EQ(dry, 1);
}

TEST_F(TimerLibraryTest, ChannelCommandsShapeWhatIsSent) {
  struct Case {
    const char* name;
    std::vector<uint32_t> before;  // commands before the note
    uint32_t between;              // a command between note-on and note-off (0 none)
    std::vector<Sent> expected;
  };
  // Bits 12 and up pick the channel as port * 16 + channel, with 0xFFF for the general setting;
  // the low byte is the value. General 0xFE is -2, so together with +3 key 0x3C becomes 0x3D. A
  // note-off follows the note-on as it was sent: a transposition or mute that arrives in between
  // does not change it, otherwise the note would hang.
  const Case cases[] = {
      {"plain", {}, 0, {{0, 0, 0x403C91}, {0, 0, 0x003C81}}},
      {"muted", {0x81000000u | 1u << 12 | 0x80}, 0, {}},
      {"channel transposition", {0x82000000u | 1u << 12 | 0x03}, 0, {{0, 0, 0x403F91}, {0, 0, 0x003F81}}},
      {"general and channel", {0x82FFF0FEu, 0x82000000u | 1u << 12 | 0x03}, 0, {{0, 0, 0x403D91}, {0, 0, 0x003D81}}},
      {"transposed while sounding", {}, 0x82000000u | 1u << 12 | 0x05, {{0, 0, 0x403C91}, {0, 0, 0x003C81}}},
      {"moved to port 1 channel 4", {0x9C000000u | 1u << 12 | (16 + 4)}, 0, {{0, 1, 0x403C94}, {0, 1, 0x003C84}}},
      {"muted while sounding", {}, 0x81000000u | 1u << 12 | 0x80, {{0, 0, 0x403C91}, {0, 0, 0x003C81}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets what the previous case set. Whatever the reset sends is thrown away before the
    // commands of this case.
    MidiMessage(0x86000000u, 0);
    devices.TakeSent();
    for (uint32_t m : c.before) MidiMessage(m, 0);
    MidiMessage(0x403C91, 0);
    if (c.between) MidiMessage(c.between, 0);
    MidiMessage(0x003C81, 0);
    EXPECT_EQ(devices.TakeSent(), c.expected);
  }
}

TEST_F(TimerLibraryTest, DrumChannelIsNotTransposed) {
  // A general transposition of +5, which must leave key 0x24 on channel 10 (low digit 9) as it is.
  MidiMessage(0x82FFF005u, 0);
  MidiMessage(0x402499, 0);
  EXPECT_EQ(devices.TakeSent(), (std::vector<Sent>{{0, 0, 0x402499}}));
}

TEST_F(TimerLibraryTest, DisableSoundEndsEverySoundingNote) {
  // The top byte of a message is the port, so the third note goes to port 1. The note-off on tick
  // 10 is due after about 52 ms and has not been played when the engine stops at 1 ms.
  const HCBUF buf = Buffer({Note(0, 0x403C90), Note(0, 0x404090), Note(0, 0x01403091), Note(10, 0x003C80)});
  Start(buf, 0, 3);
  timer_library::AdvanceClock(1000);
  devices.TakeSent();
  StopTimer();
  DisableSound();
  auto sent = devices.TakeSent();
  // The order in which the notes are ended is not part of the check, so the messages are sorted
  // first.
  std::sort(sent.begin(), sent.end(), [](const Sent& a, const Sent& b) { return a.message < b.message; });
  EXPECT_EQ(sent, (std::vector<Sent>{{1000, 1, 0x3081}, {1000, 0, 0x3C80}, {1000, 0, 0x4080}}));
  // The note-off still in the buffer must not be sent once the engine has stopped.
  timer_library::AdvanceClock(1'000'000);
  EXPECT_TRUE(devices.TakeSent().empty());
}

TEST_F(TimerLibraryTest, FullBufferRefusesAndKeepsItsRecords) {
  // A size of 3 holds three records; no slot is lost to telling full from empty.
  const HCBUF buf = AllocCircularBuffer(3);
  for (int i = 0; i < 3; ++i) {
    const EngineEventRecord r = Note(i, 0x90u + i);
    EXPECT_EQ(PutEvent(buf, &r), 1);
  }
  const EngineEventRecord extra = Note(9, 0x99);
  EXPECT_EQ(PutEvent(buf, &extra), 0);
  EXPECT_EQ(IsBufFull(buf), 1);
  EngineEventRecord r{};
  for (int i = 0; i < 3; ++i) {
    // The low 16 bits of the result are 0 when there was nothing to take, and r is meaningful only
    // otherwise.
    ASSERT_NE(GetEvent(buf, &r) & 0xFFFF, 0);
    EXPECT_EQ(r.forward, 0x90u + i);
  }
  EXPECT_EQ(GetEvent(buf, &r) & 0xFFFF, 0);
  EXPECT_EQ(IsBufEmpty(buf), 1);
  // The last record put in can still be read after everything has been taken.
  EXPECT_EQ(GetLastPutEvent(buf, &r), 1);
  EXPECT_EQ(r.forward, 0x92u);
}

TEST_F(TimerLibraryTest, ReversingDropsUntakenRecordsAndResumesFromTheLastTaken) {
  const HCBUF buf = Buffer({Note(0, 0x403C90), Note(50, 0x403E90), Note(100, 0x404090)});
  GoToTime(0, &log, buf, 1);
  EnableSound(1);
  // Moving forward to 60 plays the notes at 0 and 50 and leaves the one at 100 waiting.
  GoToTime(60, &log, buf, 0);
  EXPECT_EQ(devices.TakeSent().size(), 2u);
  EXPECT_EQ(CBufGetDir(buf), 1);
  // Going back turns the direction round. The record at 100 was meant for the way forward and is
  // dropped, and the last record then reads as the one at 50, the point from which a caller can
  // fill the buffer backwards.
  GoToTime(20, &log, buf, 0);
  EXPECT_EQ(CBufGetDir(buf), -1);
  EXPECT_EQ(IsBufEmpty(buf), 1);
  EngineEventRecord r{};
  ASSERT_EQ(GetLastPutEvent(buf, &r), 1);
  EXPECT_EQ(r.time, 50);
}

TEST_F(TimerLibraryTest, PreviewNoteEndsAfterTheDelayOrByANewerNote) {
  StartNote(0, 60, 100, 1);
  timer_library::StopNoteLater(0, 60, 0, 400);
  // The delay of 400 is in milliseconds and the clock in microseconds, so this stops one short of
  // it.
  timer_library::AdvanceClock(399'999);
  EXPECT_EQ(devices.TakeSent(), (std::vector<Sent>{{0, 0, 0x643C90}}));
  timer_library::AdvanceClock(1);
  EXPECT_EQ(devices.TakeSent(), (std::vector<Sent>{{400'000, 0, 0x3C80}}));
  StartNote(0, 62, 100, 1);
  timer_library::StopNoteLater(0, 62, 0, 400);
  // The new note ends key 62 at once. The stop still scheduled for 62 must then do nothing, so no
  // fourth message appears after another second.
  StartNote(0, 64, 100, 1);
  timer_library::AdvanceClock(1'000'000);
  EXPECT_EQ(devices.TakeSent(),
            (std::vector<Sent>{{400'000, 0, 0x643E90}, {400'000, 0, 0x3E80}, {400'000, 0, 0x644090}}));
}

TEST_F(TimerLibraryTest, RecordsInputAtTheCurrentTickAndPostsOnce) {
  const HCBUF play = Buffer({{0, kEngineStartMarker, kEngineStartMarker, -1, -1}});
  SetTimerData(5, 2000, 500, 20, 0, &log, play, kTimerRecording | kTimerThru, 1);
  const HCBUF rec = AllocCircularBuffer(256);
  // The last argument has a bit for each input: 0x2 opens input 1 and leaves input 0 closed.
  ASSERT_EQ(StartRecord(5, &log, rec, 0, INT_MAX, 0, 0x2), 1);
  EXPECT_FALSE(devices.IsInputOpen(0));
  EXPECT_TRUE(devices.IsInputOpen(1));
  timer_library::AdvanceClock(500'000);  // 96 ticks at 192 a second
  devices.TakeSent();
  EXPECT_TRUE(devices.Play(1, 0x403C90));
  // Active sensing is accepted from the device but neither recorded nor passed through.
  EXPECT_TRUE(devices.Play(1, 0xFE));
  EXPECT_TRUE(devices.Play(1, 0x003C80));
  // Two messages were recorded but only one report is posted, because the flag is not cleared
  // until further down.
  EXPECT_EQ(log.Count(WM_INPUTEVENT), 1);
  // With kTimerThru what comes in on input 1 goes straight out on output 0.
  EXPECT_EQ(devices.TakeSent(), (std::vector<Sent>{{500'000, 0, 0x403C90}, {500'000, 0, 0x3C80}}));
  EngineEventRecord r{};
  std::vector<std::pair<int32_t, uint32_t>> got;
  while (GetEvent(rec, &r) & 0xFFFF) got.push_back({r.time, r.forward});
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, uint32_t>>{{96, 0x403C90}, {96, 0x3C80}}));
  SetPending_WM_INPUTEVENT(rec, 0);
  devices.Play(1, 0x403C90);
  EXPECT_EQ(log.Count(WM_INPUTEVENT), 1);
  StopRecord();
  EXPECT_FALSE(devices.IsInputOpen(1));
  EXPECT_FALSE(devices.Play(1, 0x403C90));
}

TEST_F(TimerLibraryTest, InputFromAnotherThreadWhilePlaying) {
  // The input thread and the timing work share the outputs and the buffers.
  const HCBUF play = AllocCircularBuffer(512);
  for (int i = 0; i < 400; ++i) {
    const EngineEventRecord r = Note(i, i % 2 ? 0x3C80u : 0x403C90u);
    PutEvent(play, &r);
  }
  SetTimerData(5, 2000, 500, 20, 0, &log, play, kTimerRecording | kTimerThru, 1);
  // 256 places leave room for all 200 input messages, since nobody empties this buffer while the
  // threads run.
  const HCBUF rec = AllocCircularBuffer(256);
  StartRecord(5, &log, rec, 0, INT_MAX, 0, 0x1);
  std::thread input([this] {
    for (int i = 0; i < 200; ++i) devices.Play(0, i % 2 ? 0x3E80u : 0x403E90u);
  });
  // 250 steps of 10 ms reach tick 480, past the last record on tick 399.
  for (int i = 0; i < 250; ++i) timer_library::AdvanceClock(10'000);
  // Joined before recording stops, as a closed input refuses messages and the counts would fall
  // short.
  input.join();
  StopRecord();
  // 400 played and 200 passed through. How the two threads mix differs from run to run, so only
  // totals are compared.
  EXPECT_EQ(devices.TakeSent().size(), 600u);
  int recorded = 0;
  EngineEventRecord r{};
  while (GetEvent(rec, &r) & 0xFFFF) ++recorded;
  EXPECT_EQ(recorded, 200);
}

TEST_F(TimerLibraryTest, CountInClicksTheMetronomeForItsMeasures) {
  MidiMessage(0x90000000u | 1u << 8, 0);  // one measure
  // Tick 10000 is some 52 s away, so the note cannot mix with the clicks in the 3 s looked at.
  const HCBUF buf = Buffer({{0, kEngineStartMarker, kEngineStartMarker, -1, -1}, Note(10000, 0x403C90)});
  Start(buf);
  timer_library::AdvanceClock(3'000'000);
  std::vector<Sent> clicks;
  // Keeps note-ons only, which leaves out the volume message and the note-offs. The first click
  // has velocity 0x78, the others 0x5A.
  for (const Sent& s : devices.TakeSent())
    if ((s.message & 0xF0) == 0x90) clicks.push_back(s);
  // 4 beats of 500 ms in a 2000 ms measure, on channel 10 with the primary volume first.
  EXPECT_EQ(clicks, (std::vector<Sent>{{0, 0, 0x784199}, {500'000, 0, 0x5A4199}, {1'000'000, 0, 0x5A4199},
                                       {1'500'000, 0, 0x5A4199}}));
}

TEST_F(TimerLibraryTest, PlayedRecordsAreReportedInTheDocumentsFormats) {
  // The third record is a note-on for key 7. It has the same data bytes as the volume controller
  // after it and must not be reported as a volume change.
  const HCBUF buf = Buffer({Note(0, 0x01002AC3), Note(0, 0x01500AB3), Note(0, 0x01640793), Note(0, 0x016407B3),
                            {5, kEngineTempo | 400000, kEngineTempo | 400000, -1, -1},
                            {6, 0x93060300u, 0x93060300u, -1, -1}});
  Start(buf, 0, 3);
  timer_library::AdvanceClock(100'000);
  StopTimer();
  std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> got;
  for (const auto& r : log.Take())
    if (r.msg >= WM_CURRENTTIME && r.msg <= WM_SETEVENTCHANNEL) got.push_back({r.msg, r.w, r.l});
  // Reports carry the channel in bits 8 and up and the value in the low byte, so program 0x2A
  // arrives as key | 0x2A.
  const uintptr_t key = (1 * 16 + 3) << 8;  // port 1, channel 4
  const std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> expected = {
      {WM_PROGRAMCHANGE, key | 0x2A, 0}, {WM_PANCHANGE, key | 0x50, 0},  {WM_VOLUMECHANGE, key | 0x64, 0},
      {WM_METAEVENT, 0x100, 400000},     {WM_METAEVENT, 0x200, 6 << 16 | 3 << 8},
      // Stopped at 100 ms: 240 ticks a second from the tempo record at tick 5.
      {WM_CURRENTTIME, 0, 5 + (100'000 - 5 * 1000000 / 192) * 240 / 1000000}};
  // The stop position works out as tick 22: tick 5 falls at 26041 microseconds, and the 73959 that
  // remain give 17 whole ticks at 240 a second.
  EXPECT_EQ(got, expected);
}

TEST_F(TimerLibraryTest, ExternalTimerAdvancesWithMidiClockFromTheInputs) {
  const HCBUF buf = Buffer({{0, kEngineStartMarker, kEngineStartMarker, -1, -1}, Note(48, 0x403C90)});
  EnableSound(1);
  const HCBUF rec = AllocCircularBuffer(16);
  SetTimerData(5, 2000, 500, 20, 0, &log, buf, kTimerExternal | kTimerRecording, 1);
  StartRecord(5, &log, rec, 0, INT_MAX, 0, 0x1);
  // With kTimerExternal the engine's own clock moves nothing, not even over ten seconds.
  timer_library::AdvanceClock(10'000'000);
  EXPECT_TRUE(devices.TakeSent().empty()) << "no clock, no time";
  // 48 ticks at 192 a second are 250 ms: 12 clocks of 20 ms fall short, the 13th reaches it.
  for (int i = 0; i < 12; ++i) devices.Play(0, 0xF8);
  EXPECT_TRUE(devices.TakeSent().empty());
  devices.Play(0, 0xF8);
  EXPECT_EQ(devices.TakeSent().size(), 1u);
  StopRecord();
}

TEST_F(TimerLibraryTest, PortVolumesReachTheDevice) {
  const struct {
    uint32_t command;
    int left, right;
  } cases[] = {{0x83001000u | 100, 100, 100}, {0x83001000u | 50, 50, 100}, {0x84001000u | 20, 50, 20},
               {0x85001000u | 30, 50, 20}, {0x83001000u | 200, 100, 20}, {0x84020000u | 10, 100, 20}};
  // The rows build on each other, since a command changes one side and leaves the other. 0x83 sets
  // the left and 0x84 the right; 0x85 moves neither. 200 is cut to 100, and the last row addresses
  // another port, so port 1 stays as it was.
  for (const auto& c : cases) {
    MidiMessage(c.command, 0);
    EXPECT_EQ(devices.volume(1, 0), c.left);
    EXPECT_EQ(devices.volume(1, 1), c.right);
  }
  // The port level is per cent of what is played: 50 halves a velocity, 100 leaves it, and the
  // console defaults bring 100 back.
  EnableSound(0x2);
  const struct {
    uint32_t volume, velocity;
  } scaled[] = {{50, 0x20}, {100, 0x40}, {80, 0x33}};
  // Velocity 0x40 is 64: 50 per cent gives 32 = 0x20, and 80 per cent gives 51.2, cut to 51 =
  // 0x33.
  for (const auto& v : scaled) {
    MidiMessage(0x85001000u | v.volume, 0);
    devices.TakeSent();
    MidiMessage(0x01403C90u, 0);
    const auto sent = devices.TakeSent();  // the note sounding before ends first
    ASSERT_FALSE(sent.empty()) << v.volume;
    EXPECT_EQ(sent.back().message & 0xFFFF, 0x3C90u) << v.volume;
    EXPECT_EQ(sent.back().message >> 16 & 0x7F, v.velocity) << v.volume;
  }
  MidiMessage(0x83001000u | 10, 0);
  // Restores both sides of the device volume and the level that the loop left at 80, which the
  // full velocity below confirms.
  MidiMessage(0x98000000u, 0);
  EXPECT_EQ(devices.volume(1, 0), 100);
  EXPECT_EQ(devices.volume(1, 1), 100);
  devices.TakeSent();
  MidiMessage(0x01403C90u, 0);
  const auto full = devices.TakeSent();
  ASSERT_FALSE(full.empty());
  EXPECT_EQ(full.back().message >> 16 & 0x7F, 0x40u);
}

TEST_F(TimerLibraryTest, EntryPointsRefuseBeforeStart) {
  // Ends the engine that SetUp started. From here calls must return 0 or send nothing instead of
  // failing.
  BeforeFreeDll();
  EXPECT_EQ(AllocCircularBuffer(16), 0u);
  EngineEventRecord r{};
  EXPECT_EQ(PutEvent(0, &r), 0);
  EXPECT_EQ(StartTimer(1, 1, 1, 1, 0, &log, 0, 0, 1), 0);
  MidiMessage(0x403C90, 0);
  EXPECT_TRUE(devices.TakeSent().empty());
  // Started again so that the shutdown in TearDown has an engine to end.
  ASSERT_EQ(InitializeDll(), 1);
}

// On the real clock the timing thread queues its reports and another thread posts them: every
// played record is reported once, in the order played, the dry buffer after them and the stop's
// report last. More reports than the queue holds at once go through it in turn.
TEST(TimerLibraryRealClockTest, ReportsEveryPlayedRecordInOrderBeforeTheStop) {
  CaptureMidiDevices devices{1, 0};
  ScopedService<MidiDevices> scoped{SetMidiDevices, &devices};
  ReportLog log;
  ASSERT_EQ(InitializeDll(), 1);
  constexpr int kRecords = 1200;
  // One place more than the notes, for the start marker; nothing is taken out before StartTimer,
  // so all have to fit.
  const HCBUF buf = AllocCircularBuffer(kRecords + 1);
  const EngineEventRecord start{0, kEngineStartMarker, kEngineStartMarker, -1, -1};
  PutEvent(buf, &start);
  for (int i = 0; i < kRecords; ++i) {
    // The fourth field numbers the records from 0, and the reports return it in l, which is how
    // their order is checked.
    const EngineEventRecord r{i, i % 2 ? 0x3C80u : 0x403C90u, 0x3C80u, i, -1};
    ASSERT_EQ(PutEvent(buf, &r), 1);
  }
  MidiMessage(0x87000000u | 1000u << 8, 0);  // 1000 ticks a second: 1.2 s of records
  EnableSound(1);
  ASSERT_EQ(StartTimer(5, 2000, 500, 20, 0, &log, buf, 0, 1), 1);
  std::vector<ReportLog::Report> reports;
  const auto dry = [&] {
    return std::any_of(reports.begin(), reports.end(),
                       [](const ReportLog::Report& r) { return r.msg == WM_EVENTPLAYED && r.l == -1; });
  };
  // Waits for the dry report and gives up after 1000 * 10 ms = 10 s. Stopping sooner would cut the
  // records short.
  for (int wait = 0; wait < 1000 && !dry(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const ReportLog::Report& r : log.Take()) reports.push_back(r);
  }
  StopTimer();
  // The stop posts its own report, so the log is emptied once more before the engine is shut down.
  for (const ReportLog::Report& r : log.Take()) reports.push_back(r);
  BeforeFreeDll();
  EXPECT_EQ(devices.TakeSent().size(), size_t{kRecords});
  // Record numbers are kept as they are, the dry buffer's -1 too, and the stop's report is entered
  // as -2, so a single comparison covers completeness and order.
  std::vector<intptr_t> played;
  for (const ReportLog::Report& r : reports)
    if (r.msg == WM_EVENTPLAYED || r.msg == WM_CURRENTTIME) played.push_back(r.msg == WM_CURRENTTIME ? -2 : r.l);
  std::vector<intptr_t> expected(kRecords);
  std::iota(expected.begin(), expected.end(), 0);
  expected.push_back(-1);
  expected.push_back(-2);
  EXPECT_EQ(played, expected);
}

}  // namespace
