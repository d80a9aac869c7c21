/*
 * Checks the calls that place measure events, notes, signatures and names in a document's MIDI
 * tracks, and the lookups that read them back. The fixture renders four measures of one whole note
 * each, so the measure events start out 384 ticks apart. Tests name a measure by the record id
 * that opens it, kept in links, and the output calls find the event through that id. Changes are
 * then verified through event times, note rows or the sequence's signature lookup.
 */
#include <gtest/gtest.h>

#include "midi/model/midi_sequence.h"
#include "midi/model/score_event_kinds.h"
#include "playback/tests/render_fixture.h"

namespace {

TEST(OutputValuesTest, TempoAndPan) {
  // The sign of the tempo is ignored and the result rounded: 60,000,000 / 90 is 666,666.7, which
  // gives 666667. A tempo of zero answers 0 instead of dividing.
  for (auto [tempo, us] : {std::pair{120, 500000u}, std::pair{90, 666667u}, std::pair{-90, 666667u},
                           std::pair{60, 1000000u}, std::pair{0, 0u}})
    EXPECT_EQ(TempoMicroseconds(tempo), us) << tempo;
  // Pan is shifted by 64 and then held within 0 to 127, so -100 ends at 0 and 100 at 127.
  for (auto [pan, value] : {std::pair{-64, 0}, std::pair{63, 127}, std::pair{0, 64}, std::pair{-100, 0},
                            std::pair{100, 127}})
    EXPECT_EQ(PanControllerValue(pan), value) << pan;
}

class OutputEventsTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildStaves());
    staff = GetPlaybackStaffIndex(header, 0);
    // The record at offset 0 opens the first measure. Every later entry is a barline, so links[m]
    // opens measure m and links[m + 1] closes it.
    links.push_back(GetU16(At(0), record::kId));
    for (int m = 0; m < 4; ++m) {
      Chord(2, {130});
      links.push_back(GetU16(At(Barline()), record::kId));
    }
    // Rendering comes last because it creates the measure events that the tests look up.
    ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  }
  CScoreNoteEvent* Event(int i) { return MeasureEventAt(doc(), 0, staff, links[static_cast<size_t>(i)]); }
  int32_t Time(int i) { return GetMeasureEventTime(store, header, 0, staff, links[static_cast<size_t>(i)]); }
  // The start counts from the anchor's measure event, not from the beginning of the piece: anchor
  // 1 with start 288 sounds at 384 + 288 = 672.
  RenderedNote NoteAt(int anchor, int32_t start, uint32_t length, int pitch = 60) {
    RenderedNote n;
    n.staff = staff;
    n.anchor = links[static_cast<size_t>(anchor)];
    n.pitch = pitch;
    n.start = start;
    n.length = length;
    n.velocity = 90;
    return n;
  }
  int staff = 0;
  std::vector<uint16_t> links;
};

TEST_F(OutputEventsTest, MeasureEventsFollowTheRenderedLengths) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Time(i), 384 * i) << i;
  // An id without a measure event answers -1, which cannot be mistaken for the valid time 0.
  EXPECT_EQ(GetMeasureEventTime(store, header, 0, staff, 999), -1);
  int part = -1, page = -1, system = -1, st = -1, offset = -1;
  ASSERT_EQ(GetMeasureEventAddress(store, header, 0, staff, links[2], &part, &page, &system, &st, &offset), 1);
  EXPECT_EQ(std::tie(part, page, system, st), std::make_tuple(0, 0, 0, 0));
  EXPECT_EQ(RecordGetKind(At(offset)), kKindBarl);
  EXPECT_EQ(GetU16(At(offset), record::kId), links[2]);
  EXPECT_EQ(FindNextMeasureEvent(store, header, 0, staff, links[1]), links[2]);
  EXPECT_EQ(FindPreviousMeasureEvent(store, header, 0, staff, links[2]), links[1]);
}

TEST_F(OutputEventsTest, RepeatEndPlaysAtLeastTwice) {
  // The twin is the event's counterpart in the part's score track. The flag calls change it in
  // place, so this one pointer serves for the whole test.
  CScoreNoteEvent* twin = TwinOf(doc(), 0, staff, *Event(2));
  ASSERT_NE(twin, nullptr);
  EXPECT_TRUE(twin->IsLinked());
  // The direct call takes repeat end, repeat start, then the pass count. A count of 1 is raised to
  // 2 for a repeat end.
  ASSERT_EQ(SetScoreNoteEventFlags(store, header, 1, 0, 1, 0, 0, 0, staff, links[2], 0), 1);
  EXPECT_EQ(twin->GetPassFlags(), 2);  // repeat end
  EXPECT_EQ(twin->GetPassCount(), 2);
  // The new flags replace the old ones; a repeat start does not keep the repeat end bit.
  ASSERT_EQ(SetScoreNoteEventFlags(store, header, 0, 1, 3, 0, 0, 0, staff, links[2], 0), 1);
  EXPECT_EQ(twin->GetPassFlags(), 1);  // repeat start
  EXPECT_EQ(twin->GetPassCount(), 3);
  // With the last argument set the call answers 0 and leaves the twin as it was.
  EXPECT_EQ(SetScoreNoteEventFlags(store, header, 1, 0, 1, 0, 0, 0, staff, links[2], 1), 0);  // skipped
  EXPECT_EQ(twin->GetPassFlags(), 1);
  // Through the model's seam the arguments come repeat start first.
  ASSERT_EQ(PlaybackBridge().SetScoreNoteEventFlags(store, header, 0, 1, 1, 0, 0, 0, staff, links[2], 0), 1);
  EXPECT_EQ(twin->GetPassFlags(), 2);
}

TEST_F(OutputEventsTest, LegatoReachesOverOneBarlineOnly) {
  RenderedNote n = NoteAt(0, 288, 96);
  n.legatoPercent = 20;
  ASSERT_EQ(InsertRenderedNote(store, header, n), 1);
  // 20 percent more makes 96 into 115, so the note ends at 403, past the barline at 384. The event
  // of the crossed barline gets the mark.
  EXPECT_TRUE(MeasureEventExtended(*Event(1)));
  RenderedNote longer = NoteAt(1, 288, 384, 62);
  // Doubled, the note would last 768 ticks and end at 1440. It may cross the barline at 768 but is
  // stopped at the next one, 1152, which leaves 480.
  longer.legatoPercent = 100;
  ASSERT_EQ(InsertRenderedNote(store, header, longer), 1);
  RenderedNote tied = NoteAt(2, 288, 96, 64);
  tied.legatoPercent = 50;
  tied.tieStart = true;  // a tied note keeps its length
  ASSERT_EQ(InsertRenderedNote(store, header, tied), 1);
  std::vector<std::pair<int, int>> got;
  // Key 67 belongs to the whole notes of the set-up, which are left out of the comparison.
  for (const NoteRow& r : Notes())
    if (r.key != 67) got.push_back({r.tick, r.length});
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{288, 115}, {672, 480}, {1056, 96}}));
  EXPECT_EQ(ClearExtendedMarks(store, header, 0, staff, links[1]), 1);
  EXPECT_FALSE(MeasureEventExtended(*Event(1)));
}

TEST_F(OutputEventsTest, SamePitchStillSoundingIsCut) {
  ASSERT_EQ(InsertRenderedNote(store, header, NoteAt(0, 0, 200)), 1);
  // The first note would sound until 200; the new one of the same key starts at 100 and cuts it to
  // 100 ticks.
  ASSERT_EQ(InsertRenderedNote(store, header, NoteAt(0, 100, 50)), 1);
  ASSERT_EQ(InsertRenderedNote(store, header, NoteAt(0, 120, 100, 61)), 1);  // another pitch stays
  std::vector<std::tuple<int, int, int>> got;
  for (const NoteRow& r : Notes())
    if (r.key != 67) got.push_back({r.tick, r.key, r.length});
  EXPECT_EQ(got, (std::vector<std::tuple<int, int, int>>{{0, 60, 100}, {100, 60, 50}, {120, 61, 100}}));
}

TEST_F(OutputEventsTest, VelocityPercentagesAreRegisteredWithTheDocument) {
  EXPECT_FALSE(doc().velocityPercentages);
  ASSERT_EQ(InsertRenderedNote(store, header, NoteAt(0, 0, 96)), 1);
  EXPECT_FALSE(doc().velocityPercentages);  // a plain note scales nothing
  RenderedNote accented = NoteAt(0, 96, 96, 62);
  // The percentage is added to the note's own velocity: 90 plus 20 percent is 108.
  accented.velocityPercent = 20;
  ASSERT_EQ(InsertRenderedNote(store, header, accented), 1);
  EXPECT_TRUE(doc().velocityPercentages);
  std::vector<std::pair<int, int>> got;
  for (const NoteRow& r : Notes())
    if (r.key != 67) got.push_back({r.key, r.velocity});
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{60, 90}, {62, 108}}));
  // Clearing the tracks also drops the document's mark, so a later render starts without it.
  ASSERT_EQ(ClearScoreMidiTracks(store, header), 1);
  EXPECT_FALSE(doc().velocityPercentages);
}

TEST_F(OutputEventsTest, OttavaAndRangeOfRenderedNotes) {
  RenderedNote up = NoteAt(0, 0, 10, 120);
  // Each voice has two bits, the lowest pair for voice 0: 3 raises by an octave and 1 lowers by
  // one. Shifted by two, the value applies to voice 1.
  up.ottava = 3 << 2;  // voice 1 an octave higher
  up.voice = 1;
  EXPECT_EQ(InsertRenderedNote(store, header, up), 0);  // 132 cannot sound
  // 100 + 12 = 112 is within range. The range is tested after the octave shift, which is why 120
  // failed above and 5 fails below at -7.
  up.pitch = 100;
  EXPECT_EQ(InsertRenderedNote(store, header, up), 1);
  RenderedNote down = NoteAt(0, 20, 10, 5);
  down.ottava = 1;  // voice 0 an octave lower
  EXPECT_EQ(InsertRenderedNote(store, header, down), 0);
  std::vector<int> keys;
  for (const NoteRow& r : Notes())
    if (r.key != 67) keys.push_back(r.key);
  EXPECT_EQ(keys, (std::vector<int>{112}));
}

TEST_F(OutputEventsTest, MeasureLengthsAndTimeSignatures) {
  struct Case {
    int measure;
    // Bit 0x40000000 locks the measure to its time signature; the rest is the content length in
    // ticks.
    uint32_t word;
    int32_t ticks;
    // The power is the exponent of the denominator, so 5 and 2 mean 5/4, and 1 and 3 mean 1/8.
    int shorter, longer, numerator, power;
  };
  // The lock spares only the opening measure: its 96 ticks stay, while 100 ticks in measure 2 are
  // filled up to 384. Without the lock the content decides, longer or shorter than 4/4.
  const std::vector<Case> cases = {
      {0, 0x40000000u | 96, 96, 1, 0, 1, 2},    // the opening quarter upbeat keeps its length when locked
      {1, 480, 480, 0, 1, 5, 2},                // five quarters
      {2, 0x40000000u | 100, 384, 0, 0, 4, 2},  // locked to 4/4
      {3, 48, 48, 1, 0, 1, 3},                  // an eighth
  };
  for (const Case& c : cases) {
    int shorter = -1, longer = -1;
    EXPECT_EQ(SetMeasureLength(store, header, 0, staff, links[static_cast<size_t>(c.measure)],
                               links[static_cast<size_t>(c.measure + 1)], c.word, &shorter, &longer),
              c.ticks)
        << c.measure;
    EXPECT_EQ(std::tie(shorter, longer), std::tie(c.shorter, c.longer)) << c.measure;
    // The length is kept as the distance between two measure events, so setting it moves the event
    // that closes the measure.
    EXPECT_EQ(Time(c.measure + 1) - Time(c.measure), c.ticks) << c.measure;
    int n = 0, p = 0, clocks = 0, q = 0;
    doc().sequence.GetTimeSignatureAt(&n, &p, &clocks, &q, Time(c.measure));
    EXPECT_EQ(std::tie(n, p), std::tie(c.numerator, c.power)) << c.measure;
  }
  int n = 0, p = 0, clocks = 0, q = 0;
  doc().sequence.GetTimeSignatureAt(&n, &p, &clocks, &q, Time(4));
  EXPECT_EQ(std::tie(n, p), std::make_tuple(4, 2));  // put back after the odd measures
  // No call above may leave the busy count raised.
  EXPECT_EQ(doc().scoreLink.busyCount, 0);
}

// A locked opening measure of at most half a compound measure is an upbeat of exactly its content,
// in the largest note value that divides it; in simple time, or content that no note value
// divides, it is rounded up to the beat.
TEST_F(OutputEventsTest, AnUpbeatLastsItsContentToTheTick) {
  struct Case {
    int numerator, power;
    int32_t content, ticks;
    int signatureNumerator, signaturePower;
  };
  // Half of 6/8 is 144 ticks. 72 is below that and equals three sixteenths of 24, giving 3/16; 60
  // needs thirty-seconds of 12, giving 5/32. 168 is above half, so it goes up to four eighths,
  // 192.
  const Case cases[] = {
      {6, 3, 72, 72, 3, 4},  // three sixteenths in 6/8, not two eighths
      {6, 3, 60, 60, 5, 5},  // five thirty-seconds
      {9, 3, 144, 144, 3, 3},
      {6, 3, 32, 48, 1, 3},   // a triplet eighth fits no note value: rounded up as before
      {6, 3, 168, 192, 4, 3},  // more than half the measure: rounded up (a full measure read short)
      {4, 2, 72, 96, 1, 2},   // simple time: three sixteenths are still a quarter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // Each pass rewrites the signature at time 0, so the metre is set again before the next case.
    Event(0)->set_time_signature(c.numerator, c.power);
    // Null is accepted for both the shorter and the longer result.
    EXPECT_EQ(SetMeasureLength(store, header, 0, staff, links[0], links[1], 0x40000000u | static_cast<uint32_t>(c.content),
                               nullptr, nullptr),
              c.ticks);
    EXPECT_EQ(Time(1) - Time(0), c.ticks);
    int n = 0, p = 0, clocks = 0, q = 0;
    doc().sequence.GetTimeSignatureAt(&n, &p, &clocks, &q, 0);
    EXPECT_EQ(std::tie(n, p), std::tie(c.signatureNumerator, c.signaturePower));
  }
}

TEST_F(OutputEventsTest, AnEmptyMeasureLastsItsTimeSignature) {
  // Two barlines in a row leave no column to take a length from, so the time signature supplies
  // the 384 ticks.
  links.push_back(GetU16(At(Barline()), record::kId));  // a fifth measure with nothing in it
  Chord(2, {130});
  links.push_back(GetU16(At(Barline()), record::kId));
  // The new barlines get their measure events only from another render; the ids already in links
  // stay valid.
  ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  EXPECT_EQ(Time(5) - Time(4), 384) << "a rest, not a lost bar";
  EXPECT_EQ(Time(6) - Time(5), 384);
  EXPECT_EQ(Time(4) - Time(3), 384);
}

TEST_F(OutputEventsTest, NoPartnerAnswersNothing) {
  // This address serves as a store pointer that no document is paired with. Each call then gives
  // its failure answer: -1 for a time, 0 for the others.
  ScoreStore* other = reinterpret_cast<ScoreStore*>(&links);
  EXPECT_EQ(GetMeasureEventTime(other, nullptr, 0, staff, links[1]), -1);
  EXPECT_EQ(InsertRenderedNote(other, nullptr, NoteAt(0, 0, 10)), 0);
  EXPECT_EQ(SetMeasureLength(other, nullptr, 0, staff, links[0], links[1], 96, nullptr, nullptr), 0);
  EXPECT_EQ(EnsureScoreTrack(other, nullptr, 0, 1), 0);
}

}  // namespace

namespace {

TEST_F(OutputEventsTest, MovingRemovingAndSignatureEvents) {
  // Event 2 moves from 768 to 900, and event 3 behind it moves by the same 132 ticks, to 1284.
  // Events 0 and 1 keep their times.
  ASSERT_EQ(SetMeasureEventTime(store, header, 900, 0, staff, links[2], 1), 1);
  EXPECT_EQ(std::vector<int32_t>({Time(0), Time(1), Time(2), Time(3)}), (std::vector<int32_t>{0, 384, 900, 1284}));
  EXPECT_EQ(TwinOf(doc(), 0, staff, *Event(2))->GetTime(), 900);
  CMidiTrack* scoreTrack = PartScoreTrack(doc(), 0);
  const int twins = scoreTrack->score_notes.count;
  ASSERT_EQ(DeleteMeasureEvent(store, header, 0, staff, links[4], 0), 1);
  EXPECT_EQ(Time(4), -1);
  // Deleting a measure event removes its twin too, and a second delete finds nothing and answers
  // 0.
  EXPECT_EQ(scoreTrack->score_notes.count, twins - 1);
  EXPECT_EQ(DeleteMeasureEvent(store, header, 0, staff, links[4], 0), 0);

  EXPECT_EQ(InsertTimeSignatureEvent(store, header, 1, 384, 3, 4), 0);  // only the first part
  // The denominator goes in as 8 but is read back as the power 3.
  ASSERT_EQ(InsertTimeSignatureEvent(store, header, 0, 384, 3, 8), 1);
  int n = 0, p = 0, clocks = 0, q = 0;
  doc().sequence.GetTimeSignatureAt(&n, &p, &clocks, &q, 400);
  EXPECT_EQ(std::tie(n, p), std::make_tuple(3, 3));
  // Eight sharps are refused; negative values count flats, so -3 below is accepted.
  EXPECT_EQ(InsertKeySignatureEvent(store, header, 0, staff, 0, 8), 0);
  ASSERT_EQ(InsertKeySignatureEvent(store, header, 0, staff, 384, -3), 1);
  int key = 0;
  // Starts as true so that the false expected below must come from the lookup.
  bool minor = true;
  StaffTrack(doc(), 0, staff)->GetKeySignatureAt(&key, &minor, 500);
  EXPECT_EQ(std::tie(key, minor), std::make_tuple(-3, false));
  ASSERT_EQ(SetTrackNameFromStaff(store, header, 0, staff, "Flute"), 1);
  EXPECT_EQ(StaffTrack(doc(), 0, staff)->GetName(CMidiTrack::kNameText), "Flute");
  EXPECT_EQ(doc().scoreLink.busyCount, 0);
}

}  // namespace
