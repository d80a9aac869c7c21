// The karaoke lines built from the lyric events of small songs (karaoke_fixtures.py makes them):
// hyphens and melismas with the dashes option on and off, empty syllables for measures the voice
// leaves out, ends at measure ends, one line per lyric track, verses over a repeat, and what
// building leaves alone.
#include <gtest/gtest.h>

#include <sstream>

#include "midi/model/measure_map.h"
#include "midi/model/tests/midi_test_support.h"

namespace {

std::string KaraokeSong(const std::string& name) { return std::string(ORVANTA_TEST_DATA) + "/" + name; }

// "text@start-end" for each syllable of a line.
std::string LineText(const KaraokeLine& line) {
  std::ostringstream out;
  for (const KaraokeSyllable& s : line) out << (out.tellp() ? " | " : "") << s.text << '@' << s.start << '-' << s.end;
  return out.str();
}

// Every event of the song as text, to see that building changes none.
std::string EventsText(CMidiSequence& song) {
  std::ostringstream out;
  for (int n = song.GetFirstTrackIndex(); n != kNoTrack; n = song.GetNextTrackIndex(n)) {
    const CGlobalList& list = song.GetTrack(n)->events();
    for (ListPos p = list.GetHeadPosition(); p; p = list.NextIndex(p)) {
      const CMidiEvent* e = song.GetTrack(n)->GetEventAt(p);
      out << n << ' ' << e->GetOwnTime() << ' ' << int(e->status()) << ' ' << e->GetDataLength() << ';';
    }
  }
  return out.str();
}

class KaraokeLinesTest : public ::testing::Test {
 protected:
  KaraokeLinesTest() {
    SetCurrentMidDoc(&doc);
    doc.set_observer(&views);
  }
  ~KaraokeLinesTest() override {
    KaraokeShowsDashes() = 0;
    doc.set_observer(nullptr);
    SetCurrentMidDoc(nullptr);
  }
  void Load(const std::string& name) {
    std::string message;
    ASSERT_EQ(doc.sequence.LoadFile(KaraokeSong(name), &message), 1) << message;
    ASSERT_EQ(doc.sequence.BuildMeasureMap(doc.measureMap), 1);
  }
  void Repeat(int first, int last) {
    doc.measureMap.Lock();
    doc.measureMap.GetAt(first)->marks |= CMeasureEvent::kRepeatStart;
    doc.measureMap.GetAt(first)->passes = 2;
    doc.measureMap.GetAt(last)->marks |= CMeasureEvent::kRepeatEnd;
    doc.measureMap.Unlock();
  }

  MidiDocumentCore doc;
  RecordingObserver views;
};

TEST_F(KaraokeLinesTest, LinesOfTheFixtures) {
  const struct {
    const char* name;
    const char* file;
    bool dashes;
    const char* line;
  } cases[] = {
      {"words with dashes", "karaoke_words.mid", true,
       "Hap-@0-96 | py @96-192 | birth-@192-288 | day @288-576 |      @576-1152 |      @1152-0"},
      {"words without dashes", "karaoke_words.mid", false,
       "Hap@0-96 | py @96-192 | birth@192-288 | day @288-576 |      @576-1152 |      @1152-0"},
      {"a melisma dropped", "karaoke_melisma.mid", false, "la@0-192 | di @192-384 |      @384-768 |      @768-0"},
      {"a melisma kept", "karaoke_melisma.mid", true,
       "la-@0-96 | _@96-192 | di @192-384 |      @384-768 |      @768-0"},
      {"a rest while others play: an empty syllable", "karaoke_rest.mid", false,
       "one @0-384 | @384-768 | two @768-1536 |      @1536-3072 |      @3072-0"},
      {"silence: the word ends with its measure", "karaoke_silence.mid", false,
       "far @0-384 | a@1152-1248 | way @1248-2496 |      @2496-4992 |      @4992-0"},
      {"the words alone on track 3", "karaoke_lyric_track.mid", false,
       "sing @0-384 | on @384-768 |      @768-1536 |      @1536-0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    doc.sequence.RemoveAll();
    doc.measureMap.RemoveAll();
    ASSERT_NO_FATAL_FAILURE(Load(c.file));
    KaraokeShowsDashes() = c.dashes;
    doc.BuildKaraokeLines();
    ASSERT_EQ(doc.karaokeLines.size(), 1u);
    EXPECT_EQ(LineText(doc.karaokeLines[0]), c.line);
    EXPECT_EQ(doc.karaokeCursors, std::vector<int32_t>{0});
    EXPECT_EQ(doc.karaokeBuilt, 1);
  }
}

TEST_F(KaraokeLinesTest, EachPassSingsItsVerseAndTheCursorFollowsTheRepeat) {
  ASSERT_NO_FATAL_FAILURE(Load("karaoke_verses.mid"));
  Repeat(1, 2);
  doc.BuildKaraokeLines();
  ASSERT_EQ(doc.karaokeLines.size(), 1u);
  EXPECT_EQ(LineText(doc.karaokeLines[0]),
            "in @0-384 | one @384-768 | two @768-1152 | three @384-768 | four @768-1152 | out @1152-2304 | "
            "     @2304-4608 |      @4608-0");
  // The play position as the engine reports it: written times, back to measure 2 for the repeat.
  const struct {
    int32_t time;
    int cursor;
  } steps[] = {{0, 0},   {384, 1}, {800, 2}, {1100, 2},  // "two" is sung to the end of the measure
               {400, 3}, {800, 4}, {1152, 5}, {2400, 6}, {5000, 7}, {5000, 7}};
  for (const auto& s : steps) {
    doc.AdvanceKaraokeCursors(s.time);
    EXPECT_EQ(doc.karaokeCursors[0], s.cursor) << s.time;
  }
}

TEST_F(KaraokeLinesTest, AOneMeasureRepeatKeepsTheNoteMeasuresInStep) {
  // The second pass through measure 2 starts notes inside the measure of the notes before: it still
  // counts as a new run of notes, or the line would take empty syllables for every later measure.
  ASSERT_NO_FATAL_FAILURE(Load("karaoke_verses.mid"));
  Repeat(1, 1);
  doc.BuildKaraokeLines();
  ASSERT_EQ(doc.karaokeLines.size(), 1u);
  EXPECT_EQ(LineText(doc.karaokeLines[0]),
            "in @0-384 | one @384-768 | three @384-768 | two @768-1152 | out @1152-2304 |      @2304-4608 |      @4608-0");
}

TEST_F(KaraokeLinesTest, BuildingChangesNoSongDataAndTellsTheViewsOutsideABatch) {
  ASSERT_NO_FATAL_FAILURE(Load("karaoke_words.mid"));
  const std::string before = EventsText(doc.sequence);
  doc.linkedToScore = true;
  doc.scoreLink.synced = 1;
  doc.SetModifiedFlag(false);
  doc.BuildKaraokeLines();
  EXPECT_EQ(EventsText(doc.sequence), before);
  EXPECT_EQ(doc.scoreLink.synced, 1) << "the song still renders the score";
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(views.Codes(), std::vector<int>{kUpdateKaraokeLines});
  ASSERT_FALSE(views.updates.empty());
  EXPECT_EQ(views.updates[0].track, -1) << "sent without a record";
  views.Clear();
  doc.consoleQuiet = 1;  // a batch update runs
  doc.karaokeBuilt = 0;
  doc.BuildKaraokeLines();
  EXPECT_TRUE(views.Codes().empty());
  EXPECT_EQ(doc.karaokeBuilt, 1);
}

}  // namespace
