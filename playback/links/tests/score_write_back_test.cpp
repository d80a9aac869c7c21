/*
 * Checks that edits made on the playback side (console rows, port volumes, tempo, note velocities)
 * reach the bytes of the score records, and that some of them come back when the score renders.
 * The tests build a small score, change the document, an event or the device tables, run the
 * write-back call, then read the records through the header and cursor. Tests that look at track
 * events must render first, because the events come from the render. The device tables and masks
 * are reached through global accessors, so tests that change them put values back at the end.
 */
#include <cstring>
#include <vector>

#include "midi/model/device_masks.h"
#include "midi/model/midi_device_tables.h"
#include "midi/model/score_event_kinds.h"
#include "playback/links/score_write_back.h"
#include "playback/tests/transport_fixture.h"
#include "score/model/port_settings.h"
#include "score/model/staff_definitions.h"
#include "score/model/voice_channels.h"

namespace {

struct RowRefresh {
  int code, track, channel;
};
class RowObserver : public MidiDocumentObserver {
 public:
  void OnRefreshConsoleRows(int code, int track, int channel) override { rows.push_back({code, track, channel}); }
  std::vector<RowRefresh> rows;
};

class ScoreWriteBack : public TransportFixture {
 protected:
  // Returns a copy, not a pointer into the score, so a snapshot taken before a call can be
  // compared with the block after it and a stray write anywhere in it shows up.
  std::vector<uint8_t> PartBytes() {
    EXPECT_GT(CursorEnterPart(header, kWriteBackRow, 0), 0);
    const uint8_t* p = header->rows[kWriteBackRow].partBlock;
    return std::vector<uint8_t>(p, p + part_block::kSize);
  }
  // The rendered note-on of the staff's track at a tick.
  CNoteEvent* NoteOnAt(int tick) {
    CMidiTrack* t = doc().sequence.GetTrack(doc().TrackOfStaffVoice(0, 1));
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
      CNoteEvent* on = AsNoteEvent(t->GetEventAt(p));
      // The pointer refers to an event inside the track. Rendering a measure deletes its earlier
      // events, so look the note up again after a render.
      if (on && on->IsNoteOn() && on->OwnTime() == tick) return on;
    }
    return nullptr;
  }
  RowObserver observer;
};

TEST_F(ScoreWriteBack, ConsoleRowSettings) {
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  ASSERT_GT(CursorEnterPart(header, kWriteBackRow, 0), 0);
  ASSERT_EQ(VoiceAssignChannel(header, kWriteBackRow, 0, 0, 0, 2, true), 1);
  // Attached after the channel setup above, so the row count starts with the calls under test.
  doc().set_observer(&observer);
  const std::vector<uint8_t> before = PartBytes();
  TrackSettingsRecord unchanged;
  // Only the row is named. The remaining fields keep their defaults, which must count as
  // unchanged.
  unchanged.partColorIndex = 0, unchanged.part = 0, unchanged.staff = 0;
  EXPECT_EQ(ApplyTrackSettingsToScore(doc(), unchanged), 0);
  EXPECT_EQ(PartBytes(), before) << "every field unchanged writes nothing";
  EXPECT_TRUE(observer.rows.empty());
  // Invalid rows write nothing and never answer "assignment changed".
  struct Bad {
    int colorIndex, part, staff;
  } bad[] = {{255, 0, 0}, {-1, 0, 0}, {0, 255, 0}, {0, -3, 0}, {0, 0, 255}, {0, 0, -1}};
  for (const Bad& b : bad) {
    TrackSettingsRecord r;
    // The volume gives each bad row something to write, so one accepted by mistake would alter the
    // part bytes compared below.
    r.partColorIndex = b.colorIndex, r.part = b.part, r.staff = b.staff, r.volume = 10;
    EXPECT_EQ(ApplyTrackSettingsToScore(doc(), r), 0) << b.colorIndex << " " << b.part << " " << b.staff;
  }
  EXPECT_EQ(PartBytes(), before);
  // Only the channel of the voice: the assignment changed and every console row is refreshed.
  int port = -1, channel = -1;
  VoiceGetChannel(header, kWriteBackRow, 0, 0, &port, &channel);
  TrackSettingsRecord moved = unchanged;
  moved.voice = 0;
  // The requested channel must differ from the current one to count as a change: 3 becomes 4, and
  // 2 becomes 3.
  moved.channel = channel == 3 ? 4 : 3;
  EXPECT_EQ(ApplyTrackSettingsToScore(doc(), moved), 1);
  int newPort = -1, newChannel = -1;
  VoiceGetChannel(header, kWriteBackRow, 0, 0, &newPort, &newChannel);
  EXPECT_EQ(newChannel, moved.channel);
  EXPECT_EQ(newPort, port);
  ASSERT_EQ(observer.rows.size(), 1u);
  EXPECT_EQ(observer.rows[0].code, MidiDocumentCore::kNoChannel);
  // A volume alone is written and is no assignment.
  TrackSettingsRecord volume = unchanged;
  volume.voice = 0;
  volume.volume = 33;
  // The result reports a changed assignment, not whether something was written, so 0 is right here
  // although the volume byte changes.
  EXPECT_EQ(ApplyTrackSettingsToScore(doc(), volume), 0);
  EXPECT_EQ(GetVoiceRecord(header, kWriteBackRow, 0, 0)[voice_record::kVolume], 33);
  // The observer is a member of this derived fixture and is destroyed before the base part, so it
  // is detached first.
  doc().set_observer(nullptr);
}

TEST_F(ScoreWriteBack, PortSettingsLandInTheirSlots) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves());
  MidiDeviceTables& tables = TheMidiDeviceTables();
  const MidiDeviceTables saved = tables;
  tables.outputCount = 3;
  tables.outputs[0].settings[0] = 60, tables.outputs[0].settings[1] = 90;
  tables.outputs[1].settings[0] = 40, tables.outputs[1].settings[1] = 20;
  tables.outputs[2].settings[0] = tables.outputs[2].settings[1] = 7;
  // Bits 0 and 1 enable the first two ports. The third is counted in outputCount but disabled.
  CurrentDeviceMasks().output = 0x3;
  const int third = ScoreGetPortSetting(header, 2);
  doc().masterSetting = 5;
  SyncPortSettingsToScore(doc());
  // The slot takes the larger of a port's two settings: 60 and 90 give 90, while 40 and 20 give
  // 40.
  EXPECT_EQ(ScoreGetPortSetting(header, 0), 90);
  EXPECT_EQ(ScoreGetPortSetting(header, 1), 40);
  EXPECT_EQ(ScoreGetPortSetting(header, 2), third) << "a disabled port keeps its slot";
  EXPECT_EQ(ScoreGetMasterSetting(header), 5);
  // A null header and port index 32 both answer the default of 80.
  EXPECT_EQ(ScoreGetPortSetting(nullptr, 0), 80);
  EXPECT_EQ(ScoreGetPortSetting(header, 32), 80);
  CurrentDeviceMasks().output = 1;
  tables = saved;
}

TEST_F(ScoreWriteBack, TempoKeepsTheScoresSign) {
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  struct Case {
    // The size comes from the passed tempo and the sign from the stored one. Stored -75 with 100
    // gives -100, and -60 with -90 stays -90 instead of flipping to 90.
    int stored, passed, result;
  } cases[] = {{-75, 100, -100}, {75, 100, 100}, {-60, -90, -90}};
  for (const Case& c : cases) {
    header->tempo = static_cast<int16_t>(c.stored);
    SetScoreTempo(doc(), c.passed);
    EXPECT_EQ(header->tempo, c.result) << c.stored;
  }
  EXPECT_EQ(doc().scoreLink.synced, 1) << "the score rendered again";
}

TEST_F(ScoreWriteBack, VelocityGoesIntoBothNoteBytes) {
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  CNoteEvent* on = NoteOnAt(96);
  ASSERT_NE(on, nullptr);
  on->SetVelocity(44);
  WriteNoteVelocityToScore(doc(), *on);
  ASSERT_NO_FATAL_FAILURE(Seek(0));
  // A rendered note's score position is the byte offset of its note record in the staff stream.
  const uint8_t* rec = At(on->GetScorePosition());
  EXPECT_EQ(rec[note::kByte13], 44);
  EXPECT_EQ(rec[note::kVelocity], 44);
  // The next render plays the edited velocity.
  ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
  CNoteEvent* again = NoteOnAt(96);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetVelocity(), 44);
  // A hand-edited position outside the staff writes nothing (and reads nothing).
  again->SetScorePosition(60000);
  again->SetVelocity(12);
  WriteNoteVelocityToScore(doc(), *again);
  EXPECT_EQ(rec[note::kVelocity], 44);
}

TEST_F(ScoreWriteBack, LatchFollowsTheScoreNoteEvents) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 2));
  ASSERT_NO_FATAL_FAILURE(Seek(0, 0));
  Column();
  Stem(4, {});
  const int first = Note(130, 0, 0, 90);
  ASSERT_NO_FATAL_FAILURE(Seek(0, 1));
  // Offset of a column record, kept as a position that exists in the staff but holds no note.
  const int padding = Column();
  (void)padding;
  Stem(4, {});
  // This extra note places the second target one note further into its staff than the first target
  // is in its own.
  Note(128);
  const int second = Note(132, 0, 0, 90);
  ScorePositionLatch latch;
  latch.Clear();
  // A note before the first score-note event belongs to part 0, page 0, system 0, staff 0.
  CNoteEvent early(true, 0);
  early.set_delta(10);
  early.SetScorePosition(static_cast<uint16_t>(first));
  early.SetVelocity(21);
  EXPECT_EQ(latch.FindScoreNote(header, early), 1);
  ASSERT_NO_FATAL_FAILURE(Seek(0, 0));
  EXPECT_EQ(At(first)[note::kVelocity], 21);
  EXPECT_EQ(At(first)[note::kByte13], 21);
  // A score-note event at 480 moves a note at 480 to its staff.
  CScoreNoteEvent event;
  event.SetScoreKey(1, 0, 0, 0);
  event.set_delta(480);
  latch.TakeScoreNote(event, 0);
  CNoteEvent at480(true, 0);
  // Same tick as the score-note event: the event already applies to notes at its own time.
  at480.set_delta(480);
  at480.SetScorePosition(static_cast<uint16_t>(second));
  at480.SetVelocity(55);
  EXPECT_EQ(latch.FindScoreNote(header, at480), 1);
  // The staff, passed first to SetScoreKey, is held in the last of the four latched values.
  EXPECT_EQ(latch.latched[3], 1);
  ASSERT_NO_FATAL_FAILURE(Seek(0, 1));
  EXPECT_EQ(At(second)[note::kVelocity], 55);
  // No note record at the position, or a position beyond the staff: nothing changes.
  for (int position : {padding, 60000}) {
    CNoteEvent stray(true, 0);
    // Later than 480, so the lookup still runs on staff 1, where the padding offset was taken.
    stray.set_delta(500);
    stray.SetScorePosition(static_cast<uint16_t>(position));
    stray.SetVelocity(1);
    EXPECT_EQ(latch.FindScoreNote(header, stray), 0) << position;
  }
  EXPECT_EQ(At(second)[note::kVelocity], 55);
}

TEST_F(ScoreWriteBack, PartColoursTranspositionsAndDrums) {
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  uint8_t* table = ScoreGetInstrumentTable(header);
  if (instrument_table::Count(table) == 0) {
    ASSERT_GE(AddInstrument(table), 0);
  }
  const int32_t colour = 0x00336699;
  // Copied bytewise because the entry is a byte array with no promised alignment for a 32-bit
  // value.
  std::memcpy(instrument_table::Entry(table, 0) + instrument_table::kColour, &colour, 4);
  // Stored as the byte 254 and read back as signed, giving -2.
  instrument_table::Entry(table, 0)[instrument_table::kTranspose] = static_cast<uint8_t>(-2);
  EXPECT_EQ(GetPartColor(doc(), 0), colour);
  EXPECT_EQ(GetPartColor(doc(), 7), colour) << "the index wraps over the parts";
  EXPECT_EQ(doc().GetPartTransposition(0), -2);
  EXPECT_EQ(doc().GetPartTransposition(1), 0);
  EXPECT_EQ(doc().GetPartTransposition(-1), 0);
  EXPECT_EQ(HasDrumNotes(doc()), 0);
  CMidiTrack* t = doc().sequence.GetTrack(doc().TrackOfStaffVoice(0, 1));
  // Maps every channel the track uses to 9, the General MIDI drum channel counted from zero.
  for (int c = 0; c < 16; ++c)
    if (t->channel_use_mask() >> c & 1) t->set_channel_map(c, 9);
  EXPECT_EQ(HasDrumNotes(doc()), 1);
  MidiDocBase unlinked;
  EXPECT_EQ(GetPartColor(unlinked, 0), -1);
}

// The console's port volumes kept in the score come back on the same ports when the score renders,
// also with a disabled port between two enabled ones.
TEST_F(ScoreWriteBack, PortVolumesRoundTripThroughTheScore) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves());
  MidiDeviceTables& tables = TheMidiDeviceTables();
  const MidiDeviceTables saved = tables;
  const uint32_t savedMask = CurrentDeviceMasks().output;
  tables.outputCount = 4;
  CurrentDeviceMasks().output = 0xD;  // ports 0, 2 and 3
  doc().player().set_output_mask(0xD);
  // Each port gets its own value, so a volume restored to the wrong port is noticed. The 33
  // belongs to disabled port 1 and must not reach the score.
  const uint8_t set[4] = {90, 33, 50, 20};
  for (int port = 0; port < 4; ++port) tables.outputs[port].settings[0] = tables.outputs[port].settings[1] = set[port];
  doc().masterSetting = static_cast<uint8_t>(-2);
  const int disabledSlot = ScoreGetPortSetting(header, 1);
  SyncPortSettingsToScore(doc());
  EXPECT_EQ(ScoreGetPortSetting(header, 1), disabledSlot);
  // Another console state, then the score renders and puts its own back.
  for (int port = 0; port < 4; ++port) tables.outputs[port].settings[0] = tables.outputs[port].settings[1] = 1;
  doc().masterSetting = 0;
  ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
  for (int port : {0, 2, 3}) {
    EXPECT_EQ(tables.outputs[port].settings[0], set[port]) << port;
    EXPECT_EQ(tables.outputs[port].settings[1], set[port]) << port;
    EXPECT_EQ(devices.volume(port, 0), set[port]) << port;
  }
  EXPECT_EQ(tables.outputs[1].settings[0], 1) << "a disabled port is not sent";
  // The master setting was stored as byte 254 and returns as a signed transposition of -2,
  // replacing the 0 set before the render.
  EXPECT_EQ(doc().transposition, -2);
  ScoreSetMasterSetting(header, 0);
  CurrentDeviceMasks().output = savedMask;
  tables = saved;
}

}  // namespace
