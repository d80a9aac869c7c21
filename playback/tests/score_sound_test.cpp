#include <algorithm>
#include <cstdlib>
#include <vector>

#include "playback/tests/transport_fixture.h"

namespace {

using ScoreSound = TransportFixture;

// The score plays through the built-in synthesizer: rendered block by block on the manual clock,
// the audio holds sound while the notes play and ends quiet.
TEST_F(ScoreSound, FixtureScoreSoundsThroughTheSynthesizer) {
  SystemMidiDevices synthesizer(/*renderOnly=*/true);
  if (!synthesizer.synth()->ok()) GTEST_SKIP() << synthesizer.synth()->error();
  ScopedService<MidiDevices> output{SetMidiDevices, &synthesizer};
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  ASSERT_EQ(PlayPauseScoreMidi(store, header, INT_MAX), 1);
  constexpr int kBlock = 64;
  std::vector<int16_t> block(2 * kBlock);
  int peakWhilePlaying = 0, blocks = 0;
  for (int64_t frames = 0; doc().IsPlaying() && frames < 10LL * SoftSynth::kSampleRate; frames += kBlock, ++blocks) {
    timer_library::AdvanceClock(frames * 1000000 / SoftSynth::kSampleRate - timer_library::ClockMicros());
    QCoreApplication::sendPostedEvents(PlaybackReportWindow());
    synthesizer.synth()->Render(block.data(), kBlock);
    for (int16_t s : block) peakWhilePlaying = std::max(peakWhilePlaying, std::abs(int{s}));
  }
  EXPECT_FALSE(doc().IsPlaying()) << "the song ends";
  EXPECT_GT(blocks * kBlock, 3 * SoftSynth::kSampleRate) << "two measures at 120 take four seconds";
  EXPECT_GT(peakWhilePlaying, 1000) << "the notes are heard";
  // A second after the end the release has faded.
  int tail = 0;
  for (int i = 0; i < SoftSynth::kSampleRate / kBlock; ++i) synthesizer.synth()->Render(block.data(), kBlock);
  synthesizer.synth()->Render(block.data(), kBlock);
  for (int16_t s : block) tail = std::max(tail, std::abs(int{s}));
  EXPECT_LT(tail, 64);
}

}  // namespace
