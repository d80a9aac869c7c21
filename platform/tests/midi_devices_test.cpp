#include "platform/midi_devices.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

TEST(SystemMidiDevicesTest, SynthesizerIsPortZeroAndEveryPortHasItsRecord) {
  SystemMidiDevices devices(/*renderOnly=*/true);
  ASSERT_GE(devices.OutputCount(), 1);
  EXPECT_EQ(devices.OutputCount(), 1 + static_cast<int>(devices.systemOutputs().size()));
  EXPECT_LE(devices.OutputCount(), kMaxMidiPorts);
  EXPECT_LE(devices.InputCount(), kMaxMidiPorts);
  const MidiOutCaps synth = devices.OutputCaps(0);
  EXPECT_STREQ(synth.name, "MIDI Mapper");
  EXPECT_EQ(synth.technology, kModSoftwareSynth);
  EXPECT_EQ(synth.support, uint32_t{kMidiCapsVolume | kMidiCapsLeftRightVolume});
  if (!QFile::exists(QStringLiteral("/dev/snd/seq"))) {  // no ALSA: the synthesizer alone
    EXPECT_EQ(devices.OutputCount(), 1);
    EXPECT_EQ(devices.InputCount(), 0);
  }
  // Opening a device that is not there is refused, never thrown.
  EXPECT_EQ(devices.OpenInput(devices.InputCount(), [](uint32_t, uint32_t) {}), kMidiErrorBadDevice);
  devices.Send(devices.OutputCount(), 0x403C90);
}

TEST(SoftSynthTest, NoteSoundsAndVolumeScalesEachSide) {
  SoftSynth synth;
  ASSERT_TRUE(synth.ok()) << synth.error();
  std::vector<int16_t> frames(2 * 4410);
  synth.Render(frames.data(), 4410);
  EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](int16_t s) { return std::abs(int{s}) <= 2; }));  // dither only
  synth.SetVolume(127, 0);
  synth.Send(0x7F3C90);
  synth.Render(frames.data(), 4410);
  int left = 0, right = 0;
  for (size_t i = 0; i < frames.size(); i += 2) {
    left = std::max(left, std::abs(int{frames[i]}));
    right = std::max(right, std::abs(int{frames[i + 1]}));
  }
  EXPECT_GT(left, 500);
  EXPECT_EQ(right, 0);
}

TEST(SoftSynthTest, MissingSoundFontIsReported) {
  SoftSynth synth("/nonexistent/none.sf2");
  EXPECT_FALSE(synth.ok());
  EXPECT_NE(synth.error().find("none.sf2"), std::string::npos);
  int16_t frames[4] = {1, 1, 1, 1};
  synth.Render(frames, 2);
  EXPECT_EQ(frames[0], 0);
}

}  // namespace
