/*
 * Checks how tick positions turn into measures, beats, display text and snapped times, and how the
 * conductor track supplies tempo and time signature. Tests work on the fixture's `doc`, mostly at
 * 384 ticks a whole note, so a quarter is 96 ticks and a 4/4 measure 384. FourFour sets the song
 * length and rebuilds the measure map that the time tests then read. Track numbering and the
 * choice of a lyric verse by pass are checked here too.
 */
#include <gtest/gtest.h>

#include "midi/model/measure_map.h"
#include "midi/model/song_time.h"
#include "midi/model/tests/midi_test_support.h"

namespace {

class SongTimeTest : public MidiDocTest {
 protected:
  // 4/4 measures of 384 ticks covering `length`.
  void FourFour(int32_t length) {
    // The length goes in before the build because the map has to cover it.
    doc.songLength = length;
    ASSERT_EQ(doc.sequence.BuildMeasureMap(doc.measureMap), 1);
  }
};

TEST_F(SongTimeTest, MeasureMapFromConductorTrack) {
  doc.sequence.SetTimeSignature(3, 2, 0, 0, 200);  // inside measure 1: applies from the next one
  ASSERT_NO_FATAL_FAILURE(FourFour(1000));
  const CMeasureMap& map = doc.measureMap;
  EXPECT_EQ(map.GetStart(0), 0);
  EXPECT_EQ(map.GetLength(0), 384);
  EXPECT_EQ(map.GetBeats(0), 4);
  EXPECT_EQ(map.GetStart(1), 384);
  EXPECT_EQ(map.GetLength(1), 288);
  EXPECT_EQ(map.GetBeats(1), 3);
  EXPECT_EQ(map.map_end(), map.GetEnd(map.GetCount() - 1));
  // Measures start at 0, 384, 672, 960 and 1248; 1248 is short of 1288, so the map has to reach
  // 1536.
  EXPECT_GE(map.map_end(), 1000 + 288) << "one measure beyond the song";

  // Tick 672 is 384 + 288, the start of measure 2. One second a quarter at 96 ticks a quarter
  // gives 96 ticks a second, against 192 at the default tempo.
  doc.sequence.SetTempo(1000000, 672);  // half the speed from measure 2 on
  ASSERT_NO_FATAL_FAILURE(FourFour(1000));
  CMeasureEvent copy = *doc.measureMap.GetAt(2);
  EXPECT_EQ(copy.tickRate, 96);
  EXPECT_EQ(doc.measureMap.GetAt(1)->tickRate, 192);
  doc.measureMap.GetAt(1)->tickRate = 5;
  EXPECT_EQ(doc.measureMap.GetAt(1)->tickRate, 192) << "an unlocked map hands out copies";
}

TEST_F(SongTimeTest, FindAndExtend) {
  CMeasureMap map;
  CMeasureEvent m;
  m.start = 0;
  m.length = 384;
  m.beats = 4;
  map.SetAt(m, -1);
  const struct {
    int32_t tick;
    int index;
  } cases[] = {{-1, -1}, {0, 0}, {383, 0}, {384, -1}};
  for (const auto& c : cases) EXPECT_EQ(map.FindByTick(c.tick), c.index) << c.tick;
  // A measure excludes its end tick, so reaching 384 takes a second measure, 384 to 768. The
  // result is the number of measures added, as with ExtendToCount below, which goes from 2 to 5.
  EXPECT_EQ(map.ExtendToTick(384), 1);
  EXPECT_EQ(map.GetStart(1), 384);
  EXPECT_EQ(map.map_end(), 768);
  EXPECT_EQ(map.FindByTick(384), 1) << "a measure's end is the next one's start";
  EXPECT_EQ(map.FindByTick(768), -1);
  EXPECT_EQ(map.ExtendToCount(5), 3);
  EXPECT_EQ(map.GetStart(4), 1536);
  EXPECT_EQ(map.TruncateFrom(2), 1);
  EXPECT_EQ(map.GetCount(), 2);
}

TEST_F(SongTimeTest, FormatAndParse) {
  ASSERT_NO_FATAL_FAILURE(FourFour(5000));
  // 1000 is two measures (768) and 232 ticks, which is two beats (192) and 40 ticks: 3:3:040
  // counted from one, 2:2:040 from zero. Times before the song or past the map give empty text.
  const struct {
    int32_t time;
    int format;
    bool zeroBased;
    const char* text;
  } formats[] = {
      {1000, kTimeMeasureBeatTick, false, "3:3:040"}, {1000, kTimeMeasureBeat, false, "3 : 3"},
      {1000, kTimeMeasureBeatTick, true, "2:2:040"},  {1000, kTimeTicks, false, "1000"},
      {-5, kTimeMeasureBeatTick, false, ""},          {99999, kTimeMeasureBeatTick, false, ""},
  };
  for (const auto& c : formats) EXPECT_EQ(FormatMidiTime(c.time, c.format, c.zeroBased), c.text) << c.time;

  SetMidiTimeDisplayFormat(kTimeMeasureBeatTick);
  // 2:3:10 is one full measure, two beats and ten ticks: 384 + 192 + 10 = 586. Blanks may stand
  // for colons, a missing measure counts as the first, and INT_MAX reports text that cannot be
  // read.
  const struct {
    const char* text;
    int32_t time;
  } parses[] = {{"2", 384},         {"2:3", 576},     {"2 : 3 : 10", 586}, {"2:3:10 ", 586},
                {"2:3:10x", INT_MAX}, {"x", INT_MAX}, {":2", 96},          {"2 3 10", 586}};
  for (const auto& c : parses) EXPECT_EQ(ParseMidiTime(c.text, false), c.time) << c.text;
  SetMidiTimeDisplayFormat(kTimeTicks);
  EXPECT_EQ(ParseMidiTime("480", false), 480);
  EXPECT_EQ(ParseMidiTime(" 480", false), 480);
  EXPECT_EQ(ParseMidiTime("480 ", false), INT_MAX);
  EXPECT_EQ(ParseMidiTime("", false), INT_MAX);
  SetMidiTimeDisplayFormat(kTimeMeasureBeatTick);
}

TEST_F(SongTimeTest, Snapping) {
  // With a step of 24 the middle between 24 and 48 is 36, so 35 goes down and 37 up. Times already
  // on the grid stay put, even when rounding up.
  const struct {
    int32_t time;
    int32_t nearest;
    int32_t up;
  } cases[] = {{37, 48, 48}, {35, 24, 48}, {25, 24, 48}, {24, 24, 24}, {0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(SnapTimeNearest(c.time, 0, 24), c.nearest) << c.time;
    EXPECT_EQ(SnapTimeUp(c.time, 0, 24), c.up) << c.time;
  }
  doc.snapOn = 0;
  EXPECT_EQ(SnapTimeNearest(37, 0, 0), 37);
  EXPECT_EQ(SnapTimeUp(37, 0, 0), 37);
  doc.snapOn = 1;
  EXPECT_EQ(SnapTimeNearest(37, 0, 0), 48) << "the document's step";
}

TEST_F(SongTimeTest, ConductorDefaultsAndTimeBase) {
  uint32_t tempo = 0;
  doc.sequence.GetTempoAt(&tempo, 1000);
  EXPECT_EQ(tempo, 500000u);
  // All zeros select the defaults rather than a signature of zero beats.
  doc.sequence.SetTimeSignature(0, 0, 0, 0, 0);
  int num, pow, clocks, th;
  doc.sequence.GetTimeSignatureAt(&num, &pow, &clocks, &th, 10);
  EXPECT_EQ(std::vector<int>({num, pow, clocks, th}), std::vector<int>({4, 2, 96, 8}));
  EXPECT_EQ(doc.sequence.SetTempo(0x1000000, 0), kListEnd) << "a tempo beyond 24 bits";
  doc.sequence.SetTempo(600000, 96);
  // A tempo takes effect exactly at its own tick: 95 still has the default, 96 the new value.
  doc.sequence.GetTempoAt(&tempo, 95);
  EXPECT_EQ(tempo, 500000u);
  doc.sequence.GetTempoAt(&tempo, 96);
  EXPECT_EQ(tempo, 600000u);
  doc.sequence.ApplyTempo(0, 500000, 0, 0);
  EXPECT_EQ(doc.tickRateCurrent, 192);
  EXPECT_EQ(doc.tickRate, 192) << "time 0 also sets the stored rate";

  // Cleared so that the engine list holds just what the next two setters send. Their values sit in
  // the middle two bytes: 0x03E8 is 1000 and 0x01E0 is 480.
  views.Clear();
  SetTickRate(1000);
  SetWholeNoteTicks(480);
  EXPECT_EQ(doc.tickRate, 1000);
  EXPECT_EQ(doc.wholeNoteTicks, 480);
  EXPECT_EQ(views.engine, (std::vector<uint32_t>{0x8703E800, 0x8801E000}));
}

TEST_F(SongTimeTest, TrackIndexes) {
  doc.sequence.RemoveAll();
  EXPECT_EQ(doc.sequence.GetFirstTrackIndex(), kNoTrack);
  EXPECT_EQ(doc.sequence.GetLastTrackIndex(), kNoTrack);
  EXPECT_EQ(doc.sequence.GetTrackCount(), 0);
  EXPECT_EQ(doc.sequence.GetEndTime(), 0);
  // The gaps separate a track's index from its ordinal: index 5 is the third track present,
  // ordinal 2, and index 3 has no ordinal.
  for (int n : {0, 2, 5}) doc.sequence.SetTrack(n, new CMidiTrack());
  EXPECT_EQ(doc.sequence.GetNthTrackIndex(2), 5);
  EXPECT_EQ(doc.sequence.GetTrackOrdinal(5), 2);
  EXPECT_EQ(doc.sequence.GetNextTrackIndex(2), 5);
  EXPECT_EQ(doc.sequence.GetPrevTrackIndex(2), 0);
  EXPECT_EQ(doc.sequence.GetTrackOrdinal(3), kNoTrack);
  EXPECT_EQ(doc.sequence.header().division, 96);
}

TEST_F(SongTimeTest, LyricVersesByPass) {
  // Byte 0x19 separates the verses. After the third pass the choice wraps, so pass 4 sings "one"
  // again, and a lone underscore is written as an empty lyric.
  const char text[] = "one\x19two\x19_";
  CMetaEvent lyric(kMetaLyric, sizeof text - 1, reinterpret_cast<const uint8_t*>(text));
  const struct {
    int pass;
    const char* bytes;
  } cases[] = {{1, "00 ff 05 03 6f 6e 65"}, {2, "00 ff 05 03 74 77 6f"}, {3, "00 ff 05 00"}, {4, "00 ff 05 03 6f 6e 65"}};
  for (const auto& c : cases) {
    // A new writer, running status and last time for each pass keep the delta time at 0, so the
    // cases do not depend on each other.
    ByteWriter w;
    uint8_t running = 0;
    int32_t last = 0;
    ASSERT_TRUE(lyric.WriteForPass(w.handle(), running, last, 0, c.pass));
    EXPECT_EQ(w.bytes().toHex(' ').toStdString(), c.bytes) << c.pass;
  }
}

}  // namespace
