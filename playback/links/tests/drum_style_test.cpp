// Drum styles read from their files and the automatic drum track rendered over a score's song.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <vector>

#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_sequence.h"
#include "platform/save_file.h"
#include "platform/testing/damage_sweep.h"
#include "playback/links/drum_style.h"
#include "playback/tests/render_fixture.h"
#include "score/document/drum_pattern.h"

namespace {

constexpr int kDrumG4 = 130, kDrumQuarter = 4;

void PutLe(QByteArray& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.append(static_cast<char>(v >> (8 * i) & 0xFF));
}

QByteArray StyleFile(const std::vector<DrumHit>& hits, int version = 1) {
  QByteArray b("OVDP");
  PutLe(b, version, 2);
  b.append(char(3));  // genre
  PutLe(b, 1, 2);     // beats and length below what the hits need: they grow as hits are added
  PutLe(b, 1, 2);
  PutLe(b, static_cast<uint32_t>(hits.size()), 4);
  for (const DrumHit& h : hits) {
    PutLe(b, h.measureOffset, 2);
    PutLe(b, h.beat, 1);
    PutLe(b, h.position, 2);
    PutLe(b, h.note, 1);
    PutLe(b, h.duration, 2);
    PutLe(b, h.velocity, 1);
  }
  return b;
}

// The style folder in a scratch program folder.
class DrumStyleFolder {
 public:
  DrumStyleFolder() : saved_(ProgramFolder) {
    ProgramFolder = dir_.path();
    QDir(dir_.path()).mkdir("Style");
  }
  ~DrumStyleFolder() { ProgramFolder = saved_; }
  bool Write(const QString& name, const QByteArray& bytes) {
    return SaveBytes(GetDrumStyleFolder() + '/' + name + ".ovd", bytes) == SaveStep::kNone;
  }

 private:
  QTemporaryDir dir_;
  QString saved_;
};

// A two-measure style: measure 0 a bass drum on 1, a hi-hat on 4 held two beats, a fifth beat that a
// 4/4 measure has not; measure 1 a snare half a beat after 1.
const std::vector<DrumHit> kTwoMeasures{
    {0, 0, 0, 36, 500, 100}, {0, 3, 0, 42, 2000, 80}, {0, 4, 0, 49, 500, 70}, {1, 0, 500, 38, 1000, 90}};

TEST(DrumHitTest, TicksOfAMeasure) {
  struct Case {
    DrumHit hit;
    int32_t length;
    int beats;
    int32_t offset, duration;
  } cases[] = {
      {{0, 1, 500, 36, 250, 1}, 384, 4, 144, 24},  // 96 ticks a beat
      {{0, 2, 0, 36, 1000, 1}, 288, 3, 192, 96},
      {{0, 0, 333, 36, 0, 1}, 384, 4, 31, 1},  // a duration of no ticks is 1
      {{0, 1, 999, 36, 3, 1}, 100, 3, 65, 1},   // 33 ticks a beat, integer steps
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.hit.GetOffsetTicks(c.length, c.beats), c.offset) << c.length << "/" << c.beats;
    EXPECT_EQ(c.hit.GetDurationTicks(c.length, c.beats), c.duration) << c.length << "/" << c.beats;
  }
}

TEST(DrumStyleTest, LoadAndIterateTheStyleMeasures) {
  DrumStyleFolder folder;
  ASSERT_TRUE(folder.Write("Rock", StyleFile(kTwoMeasures)));
  CDrumData style;
  style.SetName("Rock");
  ASSERT_TRUE(style.Load(false));
  EXPECT_FALSE(style.HasHits()) << "the header alone";
  ASSERT_TRUE(style.Load(true));
  EXPECT_EQ(style.genre, 3);
  EXPECT_EQ(style.length, 2);
  EXPECT_EQ(style.beats, 5);
  // A style starting at song measure 3 plays its measure 0 in 3, 5, 7 and its measure 1 in 4, 6, 8.
  style.rangeStart = 3;
  for (int m = 3; m <= 8; ++m) {
    style.BeginMeasure(m);
    std::vector<int> notes;
    while (const DrumHit* h = style.NextHit()) notes.push_back(h->note);
    EXPECT_EQ(notes, (m % 2 ? std::vector<int>{36, 42, 49} : std::vector<int>{38})) << m;
  }
  // A silence has no file; a missing file, a later version and a name that is a path do not load.
  CDrumData silence;
  EXPECT_TRUE(silence.Load(true));
  ASSERT_TRUE(folder.Write("Later", StyleFile(kTwoMeasures, 2)));
  ASSERT_TRUE(folder.Write("Shifted", StyleFile(kTwoMeasures)));
  for (const char* name : {"Missing", "Later", "../Style/Shifted", "Style/Shifted"}) {
    CDrumData s;
    s.SetName(name);
    EXPECT_FALSE(s.Load(true)) << name;
    EXPECT_FALSE(s.HasHits()) << name;
  }
}

TEST(DrumStyleTest, DamagedStyleFilesLoadSafely) {
  DrumStyleFolder folder;
  const QByteArray good = StyleFile(kTwoMeasures);
  EXPECT_TRUE(SweepDamage(good, {0x80, 0xFF}, [&](const QByteArray& damaged) {
    if (!folder.Write("Damaged", damaged)) return testing::AssertionFailure() << "not written";
    CDrumData s;
    s.SetName("Damaged");
    const bool loaded = s.Load(true);
    if (!loaded && s.HasHits()) return testing::AssertionFailure() << "hits kept from a failed load";
    if (s.Hits().size() > kTwoMeasures.size()) return testing::AssertionFailure() << "hits past the file";
    return testing::AssertionSuccess();
  }));
}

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
  DrumStyleFolder folder;
};

TEST_F(DrumTrackTest, PatternRendersOverTheSongsMeasures) {
  ASSERT_TRUE(folder.Write("Beat", StyleFile(kTwoMeasures)));
  CDrumPattern pattern;
  pattern.AddEntry("", 0, 0);
  pattern.AddEntry("Beat", 1, CDrumPattern::kOpenEnd);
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
  pattern.AddEntry("", 0, 1);
  pattern.AddEntry("Missing", 2, CDrumPattern::kOpenEnd);
  const int tracksBefore = doc().sequence.GetTrackCount();
  EXPECT_EQ(RenderDrumPattern(doc(), pattern), 0);
  EXPECT_EQ(doc().sequence.GetTrackCount(), tracksBefore);
}

}  // namespace
