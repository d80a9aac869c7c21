/*
 * Checks the MIDI port list and the software synthesizer that serves as output port 0. Messages
 * are packed with the status in the low byte and the data bytes above it, so 0x7F3C90 is a note-on
 * for key 0x3C at velocity 0x7F on the first channel. The port list creates its synthesizer late
 * and replays earlier settings into it, while a SoftSynth made directly is ready or failed at
 * once. Sound is judged by the peak of each side of a rendered stretch.
 */
#include "platform/midi_devices.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

TEST(SystemMidiDevicesTest, SynthesizerIsPortZeroAndEveryPortHasItsRecord) {
  SystemMidiDevices devices(/*renderOnly=*/true);
  ASSERT_GE(devices.OutputCount(), 1);
  // Port 0 is added to the system's own outputs, hence the 1.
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
  // One past the last port; there is nothing to expect but that the call returns.
  devices.Send(devices.OutputCount(), 0x403C90);
}

// Peak of each side over a tenth of a second of the synthesizer.
std::pair<int, int> RenderPeaks(SoftSynth& synth) {
  // Frames hold a left and a right sample in turn, so 4410 frames take 8820 values.
  std::vector<int16_t> frames(2 * 4410);
  synth.Render(frames.data(), 4410);
  int left = 0, right = 0;
  for (size_t i = 0; i < frames.size(); i += 2) {
    left = std::max(left, std::abs(int{frames[i]}));
    right = std::max(right, std::abs(int{frames[i + 1]}));
  }
  return {left, right};
}

// The sound font loads when something plays; what the port got before (a song's reset: volumes,
// controllers) reaches the synthesizer then, and a system reset drops what was kept.
TEST(SystemMidiDevicesTest, SynthesizerLoadsWhenSomethingPlaysWithWhatItWasSentBefore) {
  if (!QFile::exists(SoftSynth::DefaultSoundFont())) GTEST_SKIP() << "no sound font";
  struct Case {
    const char* name;
    std::vector<uint32_t> before;  // sent to port 0 before the note
    bool volumeRightOnly;
    uint32_t note;
    bool leftSounds, rightSounds;
  };
  // In the last case channel 1 is silenced but the note plays on channel 0, so only the side
  // volumes decide what is heard.
  const Case cases[] = {
      {"controller 7 at 0 silences its channel", {0xB0, 0x0007B0, 0x0028C0}, false, 0x7F3C90, false, false},
      {"another channel sounds", {0x0007B0}, false, 0x7F3C91, true, true},
      {"a reset drops what was kept", {0x0007B0, 0xFF}, false, 0x7F3C90, true, true},
      {"the side volumes are kept", {0x0007B1, 0x403C80}, true, 0x7F3C90, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SystemMidiDevices devices(/*renderOnly=*/true);
    for (const uint32_t m : c.before) devices.Send(0, m);
    if (c.volumeRightOnly) devices.SetVolume(0, 0, kFullVolume);
    // Controllers, program changes, a reset, a note-off and side volumes must all leave the sound
    // font unloaded; only the note-on below loads it.
    EXPECT_FALSE(devices.synthLoaded());
    devices.Send(0, c.note);
    ASSERT_TRUE(devices.synthLoaded());
    ASSERT_TRUE(devices.synth()->ok()) << devices.synth()->error();
    const auto [left, right] = RenderPeaks(*devices.synth());
    // 500 lies far above the dither, which the silence check in the next test limits to 2.
    EXPECT_EQ(left > 500, c.leftSounds) << left;
    EXPECT_EQ(right > 500, c.rightSounds) << right;
  }
  SystemMidiDevices prepared(/*renderOnly=*/true);
  // The argument has a bit for each port: 2 names port 1 alone and leaves the synthesizer out, 1
  // names port 0 and loads it.
  prepared.PrepareOutputs(2);
  EXPECT_FALSE(prepared.synthLoaded());
  prepared.PrepareOutputs(1);
  EXPECT_TRUE(prepared.synthLoaded());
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
  // Exactly 0, stricter than the 2 allowed for silence above: not even dither may pass on a side
  // whose volume is 0.
  EXPECT_EQ(right, 0);
}

TEST(SoftSynthTest, MissingSoundFontIsReported) {
  SoftSynth synth("/nonexistent/none.sf2");
  EXPECT_FALSE(synth.ok());
  EXPECT_NE(synth.error().find("none.sf2"), std::string::npos);
  // Filled with ones, so that a Render that returned without writing would be noticed.
  int16_t frames[4] = {1, 1, 1, 1};
  synth.Render(frames, 2);
  EXPECT_EQ(frames[0], 0);
}

}  // namespace
