#include <gtest/gtest.h>

#include <cstring>

#include "midi/model/device_masks.h"
#include "midi/model/midi_device_tables.h"
#include "midi/model/midi_document_core.h"
#include "platform/profile.h"
#include "platform/testing/scoped_service.h"

namespace {

TEST(MidiDocumentData, TrackOfStaffVoiceCountsEarlierPartsAndGrowsThePart) {
  MidiDocumentCore doc;
  doc.tracksPerPart[0] = 2;
  doc.tracksPerPart[1] = 1;
  const struct {
    int part, staff, track, partCountAfter;
  } cases[] = {
      {-1, -1, 0, -1}, {-3, -2, 0, -1}, {2, -1, -2, 0},  // negative staff
      {0, 0, 1, 2},    {0, 1, 2, 2},                      // inside part 0
      {1, 0, 3, 1},    {1, 2, 5, 3},                      // part 1 grows to 3 tracks
      {2, 0, 6, 1},                                       // after parts of 2 and 3
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.part << "/" << c.staff);
    EXPECT_EQ(doc.TrackOfStaffVoice(c.part, c.staff), c.track);
    if (c.partCountAfter >= 0) {
      EXPECT_EQ(doc.tracksPerPart[c.part], c.partCountAfter);
    }
  }
}

TEST(MidiDocumentData, StaffVoiceOfTrackInvertsTheNumbering) {
  MidiDocumentCore doc;
  const int staves[] = {1, 3, 2};
  for (int part = 0; part < 3; ++part)
    for (int staff = 0; staff < staves[part]; ++staff) {
      const int track = doc.TrackOfStaffVoice(part, staff);
      int p = -1, s = -1;
      doc.StaffVoiceOfTrack(track, &p, &s);
      EXPECT_EQ(p, part) << track;
      EXPECT_EQ(s, staff) << track;
    }
  EXPECT_EQ(doc.TrackOfStaffVoice(2, 1), 6);
  const struct {
    int track, part, staff;
  } cases[] = {{0, 0, 0}, {-4, 4, 0}, {1, 0, 0}, {4, 1, 2}, {6, 2, 1}, {8, 3, 1}};  // 8: beyond the parts
  for (const auto& c : cases) {
    int p = -1, s = -1;
    doc.StaffVoiceOfTrack(c.track, &p, &s);
    EXPECT_EQ(p, c.part) << c.track;
    EXPECT_EQ(s, c.staff) << c.track;
  }
}

TEST(MidiDocumentData, DefaultsOfANewDocument) {
  MidiDocumentCore doc;
  EXPECT_EQ(doc.soloChannel, 4095);  // none, not port 15 channel 16
  EXPECT_EQ(doc.nextEventChannel, 4095);
  EXPECT_EQ(doc.usedEnd, 10000);
  EXPECT_EQ(doc.forcedChannel, -1);
  EXPECT_EQ(doc.scoreLink.synced, 1);
  EXPECT_EQ(doc.scoreLink.busyCount, 0);
  const ChannelState& c = doc.channels[511];
  EXPECT_EQ((std::array<int, 5>{c.instrumentSet, c.program, c.volume, c.pan, c.flags}),
            (std::array<int, 5>{0, 255, 100, 64, 0}));
}

TEST(MidiDocumentData, TrackSettingsAreKeptPerTrackAndCleared) {
  MidiDocumentCore doc;
  ViewMapping a, b, out;
  a.WindXExt = 3840;
  b.KeybWidth = 60;
  doc.SetTrackSettings(1, &a);
  doc.SetTrackSettings(2, &b);
  doc.SetTrackSettings(2, &a);
  ASSERT_TRUE(doc.GetTrackSettings(2, &out));
  EXPECT_EQ(out, a);
  doc.SetTrackSettings(1, nullptr);
  EXPECT_FALSE(doc.GetTrackSettings(1, &out));
  EXPECT_EQ(doc.TrackSettingsCount(), 1);
  doc.SetTrackSettings(9, nullptr, true);
  EXPECT_EQ(doc.TrackSettingsCount(), 0);
}

TEST(MidiDocumentData, KaraokeCursorsMoveAtMostOneSyllable) {
  MidiDocumentCore doc;
  doc.karaokeLines = {{{0, 0, "la"}, {100, 0, "di"}, {200, 0, "da"}},  // in time order
                      {{50, 0, "a"}, {20, 0, "b"}, {30, 0, "c"}},      // a repeat after "a"
                      {}};
  doc.karaokeCursors = {0, 0, 5};
  // Before a repeat the next syllable starts earlier: the cursor stays on the current one, sung to
  // its end, until the time goes back before it (it used to step as soon as the current one was
  // reached, skipping it and running the repeated verse ahead).
  const struct {
    int32_t time;
    std::vector<int32_t> cursors;
  } steps[] = {
      {99, {0, 0, 0}},   // line 1: "a" is being sung; "b" waits for the repeat
      {500, {1, 0, 0}},  // one step at a time
      {500, {2, 0, 0}},
      {500, {2, 0, 0}},  // the last syllable stays
      {25, {2, 1, 0}},   // the time went back before "a": the repeat's "b"
      {31, {2, 2, 0}},
  };
  for (const auto& s : steps) {
    doc.AdvanceKaraokeCursors(s.time);
    EXPECT_EQ(doc.karaokeCursors, s.cursors) << s.time;
  }
  doc.karaokeCursors[0] = 7;  // outside its line: starts again
  doc.AdvanceKaraokeCursors(0);
  EXPECT_EQ(doc.karaokeCursors[0], 0);
  doc.ResetKaraokeCursors();
  EXPECT_EQ(doc.karaokeCursors, (std::vector<int32_t>{0, 0, 0}));
}

// A device layer of a given number of outputs (port 0 included) and inputs.
class CountedDevices : public MidiDevices {
 public:
  CountedDevices(int outputs, int inputs) : outputs_(outputs), inputs_(inputs) {}
  int OutputCount() override { return outputs_; }
  MidiOutCaps OutputCaps(int port) override { return MakeMidiOutCaps("out " + std::to_string(port), 1, 0); }
  int InputCount() override { return inputs_; }
  std::string InputName(int device) override { return "in " + std::to_string(device); }

 private:
  int outputs_, inputs_;
};

std::string Name(const char* field) { return std::string(field, strnlen(field, 32)); }

TEST(MidiDeviceTables, PortZeroIsTheMapperAndTheTablesHoldAtMost32) {
  ZeroMidiInputCaps();
  const struct {
    int outputs, inputs, ports, inputCount;
  } cases[] = {{0, 0, 1, 0}, {3, 3, 3, 3}, {40, 40, 32, 32}, {2, 1, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outputs);
    CountedDevices devices(c.outputs, c.inputs);
    ScopedService<MidiDevices> installed(SetMidiDevices, &devices);
    FillMidiDeviceTables();
    const MidiDeviceTables& t = TheMidiDeviceTables();
    EXPECT_EQ(t.outputCount, c.ports);
    EXPECT_EQ(t.inputCount, c.inputCount);
    EXPECT_EQ(Name(t.outputs[0].caps.name), "MIDI Mapper");
    EXPECT_EQ(t.outputs[0].caps.technology, 5);
    EXPECT_EQ(t.outputs[0].caps.channelMask, 0xFFFF);
    if (c.ports > 1) {
      EXPECT_EQ(Name(t.outputs[c.ports - 1].caps.name), "out " + std::to_string(c.ports - 1));
    }
    EXPECT_EQ(t.outputs[c.ports < 32 ? c.ports : 31].caps.name[0] != 0, c.ports == 32) << "stale port";
  }
}

TEST(MidiDeviceTables, InputEntriesPastTheCountStayAsTheyWere) {
  ZeroMidiInputCaps();
  CountedDevices devices(1, 3);
  ScopedService<MidiDevices> installed(SetMidiDevices, &devices);
  FillMidiDeviceTables();
  const MidiDeviceTables& t = TheMidiDeviceTables();
  EXPECT_EQ(Name(t.inputs[2].name), "in 2");
  const MidiInCaps zero{};
  for (int i = 3; i < kMaxMidiPorts; ++i) EXPECT_EQ(std::memcmp(&t.inputs[i], &zero, sizeof zero), 0) << i;
}

TEST(MidiDeviceTables, PortVolumesStartAtEightyAndOutliveARefill) {
  // A port no one has set plays at 80 per cent, as the console shows it.
  EXPECT_EQ(MidiOutputPort{}.settings[0], 80);
  EXPECT_EQ(MidiOutputPort{}.settings[1], 80);
  MidiDeviceTables& t = TheMidiDeviceTables();
  const MidiDeviceTables saved = t;
  CountedDevices devices(2, 0);
  ScopedService<MidiDevices> installed(SetMidiDevices, &devices);
  t = MidiDeviceTables{};
  FillMidiDeviceTables();
  EXPECT_EQ(t.outputs[0].settings[0], 80);
  EXPECT_EQ(t.outputs[1].settings[1], 80);
  // The next document's refill keeps what the console or a score set.
  t.outputs[1].settings[0] = 30, t.outputs[1].settings[1] = 60;
  FillMidiDeviceTables();
  EXPECT_EQ(t.outputs[1].settings[0], 30);
  EXPECT_EQ(t.outputs[1].settings[1], 60);
  EXPECT_EQ(t.outputs[0].settings[0], 80);
  t = saved;
}

TEST(MidiDeviceTables, EnabledMasksComeFromTheProfile) {
  const MidiDeviceMasks saved = CurrentDeviceMasks();
  CountedDevices devices(2, 0);
  ScopedService<MidiDevices> installed(SetMidiDevices, &devices);
  ProfileWriteInt(QStringLiteral("Midi Devs"), QStringLiteral("OutDevs"), 3);
  FillMidiDeviceTables();
  EXPECT_EQ(CurrentDeviceMasks().output, 3);
  EXPECT_EQ(CurrentDeviceMasks().input, 1);  // default
  ProfileWriteInt(QStringLiteral("Midi Devs"), QStringLiteral("OutDevs"), 1);
  CurrentDeviceMasks() = saved;
}

TEST(MidiDeviceTables, NameSetsFallBackToPortZeroAndSetZero) {
  CountedDevices devices(2, 0);
  ScopedService<MidiDevices> installed(SetMidiDevices, &devices);
  FillMidiDeviceTables();
  MidiDeviceTables& t = TheMidiDeviceTables();
  // A new port's set 0: programs by set 0, drums by set 7 on channel 10.
  EXPECT_EQ(GetMelodicNameSet(1, 0), 0u);
  EXPECT_EQ(GetDrumNameSet(1, 0), 7u);
  EXPECT_EQ(ChannelInstrumentChoice(1, 0).drumChannelMask, 0x0200);
  t.outputs[0].instrumentSets = {{10, 20, 0}, {11, 21, 0}, {13, 23, 0, false}};
  t.outputs[1].instrumentSets = {{12, 22, 0}};
  const struct {
    int port, set;
    uint32_t melodic, drum;
  } cases[] = {{0, 1, 11, 21}, {1, 0, 12, 22}, {1, 5, 12, 22}, {9, 1, 11, 21}, {-1, 0, 10, 20}, {0, 2, 10, 20}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetMelodicNameSet(c.port, c.set), c.melodic) << c.port << "/" << c.set;
    EXPECT_EQ(GetDrumNameSet(c.port, c.set), c.drum) << c.port << "/" << c.set;
  }
  SetMelodicNameSetForAll(7);
  EXPECT_EQ(GetMelodicNameSet(0, 1) + GetMelodicNameSet(1, 0), 14u);
  EXPECT_EQ(t.outputs[0].instrumentSets[2].melodicNameSet, 7u);
}

}  // namespace
