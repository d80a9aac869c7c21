// MIDI files at the edges of what a song holds: long tracks, far-apart events, sparse songs.
#include <gtest/gtest.h>

#include <QBuffer>

#include "midi/model/measure_map.h"
#include "midi/model/song_time.h"
#include "midi/model/tests/midi_test_support.h"
#include "platform/memory.h"
#include "platform/testing/scratch_dir.h"
#include "platform/resources.h"

namespace {

using MidiFileLimits = MidiDocTest;

// The longest delta time a file can give: four bytes.
const QByteArray kLongestDelta = Bytes({0xFF, 0xFF, 0xFF, 0x7F});

int Load(CMidiSequence& seq, QByteArray bytes, std::string* message) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return seq.Load(buffer, message);
}

QByteArray Save(CMidiSequence& seq, int type) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadWrite);
  EXPECT_EQ(seq.Save(buffer, type), 1);
  return bytes;
}

// Times of a track's events in list order never fall and stay within a song's reach.
void ExpectOrderedTimes(const CMidiTrack* t) {
  int32_t last = 0;
  for (auto p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
    const int32_t time = t->GetEventAt(p)->GetOwnTime();
    EXPECT_GE(time, last) << "position " << p;
    EXPECT_LE(time, kLatestEventTime) << "position " << p;
    last = time;
  }
}

TEST_F(MidiFileLimits, TrackLongerThanSixteenBitPositionsIsReadAndWrittenWhole) {
  constexpr int kNotes = 40000;  // 80,001 events with the end of the track
  QByteArray events = Bytes({0, 0x90, 60, 100, 10, 60, 0});
  events.reserve(7 + kNotes * 6 + 4);
  for (int i = 1; i < kNotes; ++i) {
    const int pitch = 36 + i % 48;
    events += Bytes({0, pitch, 100, 10, pitch, 0});  // running status: note-on, then velocity 0
  }
  const QByteArray file = SmfHeader(1, 1) + SmfTrack(events + kEndOfTrack);

  std::string message;
  ASSERT_EQ(Load(doc.sequence, file, &message), 1);
  EXPECT_EQ(message, "");
  const CMidiTrack* t = doc.sequence.GetTrack(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->events().GetCount(), 2u * kNotes + 1);
  EXPECT_EQ(t->GetEndTime(), kNotes * 10);
  EXPECT_EQ(doc.songLength, kNotes * 10);
  const CMidiEvent* last = t->GetEventAt(t->events().PrevIndex(t->events().GetTailPosition()));
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->IsNoteOff());
  EXPECT_EQ(last->GetPitch(), 36 + (kNotes - 1) % 48);
  // The whole song is written back; a track chunk of odd length is followed by a pad byte.
  const QByteArray saved = Save(doc.sequence, kSaveFormat1);
  EXPECT_EQ(saved.size(), file.size() + (file.size() & 1));
  EXPECT_TRUE(saved.startsWith(file));
}

TEST_F(MidiFileLimits, TrackThatCannotBeHeldRefusesTheFile) {
  QByteArray events;
  for (int i = 0; i < 50; ++i) events += Bytes({0, 0x90, 60, 100, 10, 0x80, 60, 0});
  const QByteArray file = SmfHeader(0, 1) + SmfTrack(events + kEndOfTrack);
  ASSERT_EQ(Load(doc.sequence, file, nullptr), 1);
  std::string message;
  MemFailNextAllocations(1000);  // the track's list gets no block
  const int result = Load(doc.sequence, file, &message);
  MemFailNextAllocations(0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(message, LoadResString8(24690));
  EXPECT_EQ(doc.sequence.GetTrackCount(), 0) << "nothing of the file is kept to be saved over it";
}

TEST_F(MidiFileLimits, EventTimesStayWithinTheSong) {
  QByteArray nine;
  for (int i = 0; i < 9; ++i) nine += kLongestDelta + Bytes({0x90, 60 + i, 100});
  std::string message;
  ASSERT_EQ(Load(doc.sequence, SmfHeader(0, 1) + SmfTrack(nine + kEndOfTrack), &message), 1);
  EXPECT_EQ(message, "Track 1 is damaged at byte 71: the events before the damage were kept");  // the eighth note
  const CMidiTrack* t = doc.sequence.GetTrack(0);
  ASSERT_NE(t, nullptr);
  ExpectOrderedTimes(t);
  EXPECT_EQ(t->events().GetCount(), 8u) << "seven notes fit before the latest time, then the end";
  EXPECT_EQ(t->GetEndTime(), 7 * 0x0FFFFFFF);
  EXPECT_EQ(doc.songLength, 7 * 0x0FFFFFFF);
}

// A file that starts as a MIDI file but breaks off is refused, or salvaged, saying at which byte; a
// file of another kind is not a MIDI file.
TEST_F(MidiFileLimits, DamageIsReportedWithItsByte) {
  const QByteArray note = Bytes({0, 0x90, 60, 100, 10, 0x80, 60, 0});
  const QByteArray whole = SmfHeader(1, 2) + SmfTrack(note + kEndOfTrack) + SmfTrack(note + note + kEndOfTrack);
  const struct {
    const char* name;
    QByteArray bytes;
    int loaded;
    const char* message;
  } cases[] = {
      {"another kind", QByteArray("RIFX and so on, not a song"), 0, "This is not MIDI file"},
      {"header cut in its size", whole.left(6), 0, "This MIDI file is damaged at byte 6"},
      {"header shorter than its fields", QByteArray("MThd") + Bytes({0, 0, 0, 2, 0, 1}), 0,
       "This MIDI file is damaged at byte 4"},
      {"header cut in its fields", whole.left(11), 0, "This MIDI file is damaged at byte 11"},
      // The second track's chunk says 20 bytes; the file ends inside its second note.
      {"second track cut", whole.left(whole.size() - 10), 1,
       "Track 2 is damaged at byte 52: the events before the damage were kept"},
      {"a track missing", whole.left(14 + 8 + note.size() + kEndOfTrack.size()), 1,
       "Track 2 is damaged at byte 34: the events before the damage were kept"},
      {"whole", whole, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message;
    EXPECT_EQ(Load(doc.sequence, c.bytes, &message), c.loaded);
    EXPECT_EQ(message, c.message);
  }
}

// Split by channel, a format-0 song can give one chunk a gap longer than a delta time holds: the
// file is still written, the gap shortened, and the save says so.
TEST_F(MidiFileLimits, GapLongerThanADeltaTimeIsReportedOnSave) {
  const QByteArray file =
      SmfHeader(0, 1) + SmfTrack(kLongestDelta + Bytes({0x90, 60, 100}) + kLongestDelta + Bytes({0x91, 62, 100}) + kEndOfTrack);
  ASSERT_EQ(Load(doc.sequence, file, nullptr), 1);
  for (const int type : {kSaveFormat0, kSaveFormat1}) {
    SCOPED_TRACE(type);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    int shortened = -1;
    EXPECT_EQ(doc.sequence.Save(buffer, type, &shortened), 1);
    EXPECT_EQ(shortened, type == kSaveFormat1 ? 1 : 0) << "only the second channel's chunk starts that late";
  }
  ScratchDir dir;
  std::string message;
  const std::string out = dir.file("split.mid").toStdString();
  EXPECT_EQ(doc.sequence.SaveFile(out, kSaveFormat1, &message), 1);
  EXPECT_EQ(message, out + ": 1 gap between events was longer than a MIDI file can hold; the events after them were saved earlier.");
  message.clear();
  EXPECT_EQ(doc.sequence.SaveFile(out, kSaveFormat0, &message), 1);
  EXPECT_EQ(message, "");
  EXPECT_EQ(Load(doc.sequence, Save(doc.sequence, kSaveFormat0), &message), 1);
}

// Eight notes 0x0FFFFFFF ticks apart: a valid file of 82 bytes whose song is almost 2^31 ticks long.
TEST_F(MidiFileLimits, MeasureMapOfASparseSongStaysSmall) {
  QByteArray events;
  for (int i = 0; i < 8; ++i) events += kLongestDelta + Bytes({0x90, 60, 100});
  const QByteArray file = SmfHeader(0, 1) + SmfTrack(events + kEndOfTrack);
  ASSERT_EQ(file.size(), 82);
  ASSERT_EQ(Load(doc.sequence, file, nullptr), 1);
  ASSERT_EQ(doc.sequence.BuildMeasureMap(doc.measureMap), 1);
  CMeasureMap& map = doc.measureMap;
  EXPECT_EQ(map.GetCount(), CMeasureMap::kMaxMeasures);
  EXPECT_EQ(map.map_end(), map.GetEnd(map.GetCount() - 1));
  EXPECT_EQ(GetSongMeasureCount(), map.GetCount()) << "a song longer than the map counts the map's measures";

  const struct {
    const char* name;
    int (*extend)(CMeasureMap&);
  } growths[] = {
      {"to a tick", [](CMeasureMap& m) { return m.ExtendToTick(kLatestEventTime); }},
      {"to a count", [](CMeasureMap& m) { return m.ExtendToCount(1 << 30); }},
  };
  for (const auto& g : growths) {
    SCOPED_TRACE(g.name);
    map.RemoveAll();
    CMeasureEvent one;
    one.start = 0;
    one.length = 1;
    ASSERT_EQ(map.SetAt(one, -1), 0);
    EXPECT_EQ(g.extend(map), CMeasureMap::kMaxMeasures - 1);
    EXPECT_EQ(map.GetCount(), CMeasureMap::kMaxMeasures);
    EXPECT_EQ(map.SetAt(one, -1), -1) << "a full map takes no more measures";
  }
}

// A damaged event between two notes leaves a gap longer than one delta time can say.
TEST_F(MidiFileLimits, WrittenGapsAreAlwaysReadable) {
  const QByteArray events = Bytes({0, 0x90, 60, 100}) + kLongestDelta + Bytes({0x90, 0x80}) + kLongestDelta +
                            Bytes({0x90, 62, 100});
  std::string message;
  ASSERT_EQ(Load(doc.sequence, SmfHeader(0, 1) + SmfTrack(events + kEndOfTrack), &message), 1);
  EXPECT_FALSE(message.empty()) << "the damage is reported";
  ASSERT_EQ(doc.sequence.GetTrack(0)->events().GetCount(), 3u);
  const QByteArray saved = Save(doc.sequence, kSaveFormat0);

  MidiDocumentCore again;
  SetCurrentMidDoc(&again);
  EXPECT_EQ(Load(again.sequence, saved, &message), 1);
  EXPECT_EQ(message, "") << "what was written reads back";
  const CMidiTrack* t = again.sequence.GetTrack(0);
  ASSERT_NE(t, nullptr);
  ExpectOrderedTimes(t);
  EXPECT_EQ(t->events().GetCount(), 5u) << "both notes, closed, and the end";
  EXPECT_EQ(Save(again.sequence, kSaveFormat0), saved);
  SetCurrentMidDoc(&doc);
}

}  // namespace
