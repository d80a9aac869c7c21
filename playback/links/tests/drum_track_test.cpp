// The automatic drum track rendered over a score's song.
#include <gtest/gtest.h>

#include <vector>

#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_sequence.h"
#include "playback/drum_set.h"
#include "playback/links/drum_track.h"
#include "playback/note_pitch.h"
#include "playback/tests/render_fixture.h"
#include "score/document/drum_pattern.h"
#include "score/document/testing/drum_style_folders.h"

namespace {

constexpr int kDrumG4 = 130, kDrumQuarter = 4;

// A two-measure style: measure 0 a bass drum on 1, a hi-hat on 4 held two beats, a fifth beat that a
// 4/4 measure has not; measure 1 a snare half a beat after 1.
const std::vector<DrumHit> kTwoMeasures{
    {0, 0, 0, 36, 500, 100}, {0, 3, 0, 42, 2000, 80}, {0, 4, 0, 49, 500, 70}, {1, 0, 500, 38, 1000, 90}};

class DrumTrackTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildStaves());
    for (int m = 0; m < 3; ++m) {
      for (int i = 0; i < 4; ++i) Chord(kDrumQuarter, {kDrumG4});
      Barline();
    }
    ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  }
  std::vector<NoteRow> TrackNotes(int track) {
    std::vector<NoteRow> rows;
    for (const NoteRow& r : Notes())
      if (r.track == track) rows.push_back(r);
    return rows;
  }
  DrumStyleFolders folders;
};

TEST_F(DrumTrackTest, PatternRendersOverTheSongsMeasures) {
  ASSERT_TRUE(folders.Write("Beat", DrumStyleBytes(kTwoMeasures)));
  CDrumPattern pattern;
  pattern.Clear();
  pattern.InsertStyle("Beat", 1);
  const int tracksBefore = doc().sequence.GetTrackCount();
  ASSERT_EQ(RenderDrumPattern(doc(), pattern), 1);
  ASSERT_EQ(doc().sequence.GetTrackCount(), tracksBefore + 1);
  const int drums = doc().sequence.GetLastTrackIndex();
  CMidiTrack* t = doc().sequence.GetTrack(drums);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetName(CMidiTrack::kNameText), "Drums");
  EXPECT_EQ(t->channel_map(9), 9);
  // Measure 0 is silent; measure 1 plays style measure 0: the hi-hat ends a tick before the barline
  // and the fifth beat is dropped; measure 2 plays style measure 1.
  const std::vector<NoteRow> expected{{drums, 384, 36, 48, 100, 0}, {drums, 672, 42, 95, 80, 0},
                                      {drums, 816, 38, 96, 90, 0}};
  EXPECT_EQ(TrackNotes(drums), expected);
  bool pan = false;
  for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p))
    if (auto* c = dynamic_cast<CChannelEvent*>(t->GetEventAt(p)); c && (c->status() & 0xF0) == 0xB0)
      pan = c->GetTime() == 0 && c->GetChannel() == 9 && c->data1() == 10 && c->data2() == 64;
  EXPECT_TRUE(pan);
}

TEST_F(DrumTrackTest, NoTrackWithoutHits) {
  // A pattern of silences and styles whose files are missing makes no track.
  CDrumPattern pattern;
  pattern.Clear();
  pattern.InsertStyle("Missing", 2);
  const int tracksBefore = doc().sequence.GetTrackCount();
  EXPECT_EQ(RenderDrumPattern(doc(), pattern), 0);
  EXPECT_EQ(doc().sequence.GetTrackCount(), tracksBefore);
}

// A percussion staff (clef 10) plays the drum set's key of each position, 120 the lowest.
class PercussionStaffTest : public RenderFixture {};

TEST_F(PercussionStaffTest, PlaysTheDrumSet) {
  const DrumSetSettings saved = theDrumSetSettings;
  DrumSetDefault(theDrumSetSettings.bytes);
  ASSERT_NO_FATAL_FAILURE(BuildStaves());
  Put(kKindClef, clef::kValue, kPercussionClef);
  Chord(kDrumQuarter, {120});
  Chord(kDrumQuarter, {124});
  Chord(kDrumQuarter, {132});
  Chord(kDrumQuarter, {144});
  Barline();
  ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  std::vector<int> keys;
  for (const NoteRow& r : Notes()) keys.push_back(r.key);
  EXPECT_EQ(keys, (std::vector<int>{36, 35, 49, 81}));
  theDrumSetSettings = saved;
}

}  // namespace
