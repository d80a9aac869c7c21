/*
 * Builds small scores record by record, renders them and compares the resulting MIDI events, to
 * pin down how grace notes, arpeggios, dynamics, pedals, ties, lyrics, percussion and fermatas
 * sound. A test appends columns, stems and marks to the current staff's stream, fills in their
 * bytes through offsets, and renders either one measure by its offset or the whole staff. It then
 * reads the song back from the staff's track. A quarter lasts 96 ticks, so a 4/4 measure is 384
 * long. The voice order tests skip rendering and work on a hand-made table of columns and slots
 * instead.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "midi/model/midi_event_kinds.h"
#include "midi/model/score_event_kinds.h"
#include "playback/arpeggio_collection.h"
#include "playback/staff_events.h"
#include "playback/tests/render_fixture.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/score.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"
#include "playback/voice_layout.h"

namespace {

// Positions count staff steps, not semitones: 128 is the bottom line in the treble clef and each
// step is one note name, so E4 is 128 and G4 is 130.
constexpr int kMarksE4 = 128, kMarksF4 = 129, kMarksG4 = 130, kMarksB4 = 132, kMarksC5 = 133;
// Each following code halves the length: 2 is 384 ticks, 3 is 192, 4 is 96 and 5 is 48.
constexpr int kMarksWhole = 2, kMarksHalf = 3, kMarksQuarter = 4, kMarksEighth = 5;

class MeasureMarksTest : public RenderFixture {
 protected:
  // A fatal failure inside BuildStaves only returns from that helper; the wrapper passes it on, so
  // that the test body does not run without staves.
  void SetUp() override {
    RenderFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildStaves());
  }
  // Looked up on each call because it follows the staff that is current at that moment; a test
  // that moves to another staff must keep the earlier result itself.
  int Track() { return doc().TrackOfStaffVoice(0, GetPlaybackStaffIndex(header, 0)); }
  NoteRow Row(int tick, int key, int length, int velocity = 90) { return {Track(), tick, key, length, velocity, 0}; }
  std::vector<int> Velocities() {
    std::vector<int> v;
    for (const NoteRow& r : Notes()) v.push_back(r.velocity);
    return v;
  }
  void FourQuarters() {
    for (int i = 0; i < 4; ++i) Chord(kMarksQuarter, {kMarksG4});
  }
  // (time, controller, value) of the controllers in the staff's track.
  std::vector<std::tuple<int, int, int>> Controllers() {
    std::vector<std::tuple<int, int, int>> rows;
    CMidiTrack* t = doc().sequence.GetTrack(Track());
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
      // The low four bits of the status are the channel, so masking them off accepts controllers
      // on whichever channel a voice uses.
      if (auto* c = dynamic_cast<CChannelEvent*>(t->GetEventAt(p)); c && (c->status() & 0xF0) == 0xB0)
        rows.emplace_back(c->GetTime(), c->data1(), c->data2());
    }
    return rows;
  }
  // The conversion passed in returns null for events of other kinds, which drops them. The
  // pointers found are the track's own events in list order, not copies.
  template <typename T, typename F>
  std::vector<T*> EventsOf(F as) {
    std::vector<T*> found;
    CMidiTrack* t = doc().sequence.GetTrack(Track());
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p))
      if (T* e = as(t->GetEventAt(p))) found.push_back(e);
    return found;
  }
};

// The grace eighth takes 12 ticks from the note before it: the first whole note shrinks from 384
// to 372, the grace note fills 372 to 384 and the main note keeps its beat.
TEST_F(MeasureMarksTest, GraceRunOpeningAMeasureEndsOnItsBeat) {
  theScoreDocumentSettings.playbackOptions = 0x4;  // grace notes before the beat
  Chord(kMarksWhole, {kMarksG4});
  const int bar = Barline();
  Column(true);
  Stem(kMarksEighth, {kMarksB4});
  Chord(kMarksWhole, {kMarksE4});
  Barline();
  const std::vector<NoteRow> expected{Row(0, 67, 372), Row(372, 71, 12), Row(384, 64, 384)};
  // The second measure leaves its grace note to the first, which renders again and takes it; either
  // measure rendered alone afterwards gives the same song.
  ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  EXPECT_EQ(Notes(), expected);
  // Offset 0 is the first measure and bar the second. This order renders each of them right after
  // the other, so neither may undo what the other has settled.
  for (int offset : {bar, 0, bar}) {
    SCOPED_TRACE(offset);
    ASSERT_EQ(Render(offset), 1);
    EXPECT_EQ(Notes(), expected);
  }
  MidiDocBase& d = doc();
  CScoreNoteEvent* barEvent = MeasureEventAt(d, 0, GetPlaybackStaffIndex(header, 0), GetU16(At(bar), record::kId));
  ASSERT_NE(barEvent, nullptr);
  // The whole mask is compared, so both bits must be set on the measure event, which is found
  // through the id that rendering keeps in the barline record.
  EXPECT_EQ(barEvent->state_byte() & (kGraceStartBit | kGraceEndBit), kGraceStartBit | kGraceEndBit);
  EXPECT_EQ(Sync(), 1);
}

TEST_F(MeasureMarksTest, RemovedOpeningGraceNoteLeavesTheMeasureBefore) {
  theScoreDocumentSettings.playbackOptions = 0x4;  // grace notes before the beat
  Chord(kMarksWhole, {kMarksG4});
  const int bar = Barline();
  const int grace = Column(true);
  Stem(kMarksEighth, {kMarksB4});
  const int main = Chord(kMarksWhole, {kMarksE4});
  Barline();
  ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  ASSERT_EQ(Notes(), (std::vector<NoteRow>{Row(0, 67, 372), Row(372, 71, 12), Row(384, 64, 384)}));
  // The grace column is deleted and only the edited measure renders: the measure before drops the
  // grace note it had taken over and sounds whole again.
  CursorSlot(header, 0)->current = static_cast<int16_t>(grace);
  // The gap between the two offsets is exactly the grace column with its stem and note. The
  // barline lies before the cut, so bar is still a valid offset afterwards, while main is not.
  ASSERT_NE(StreamRemoveBytes(header, 0, main - grace), nullptr);
  ASSERT_EQ(Render(bar), 1);
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{Row(0, 67, 384), Row(384, 64, 384)}));
  EXPECT_EQ(Sync(), 1);
}

// The grace note sounds in the measure before at the plain velocity 90, yet the crescendo word
// written ahead of it must still shape the four quarters from tick 384 on.
TEST_F(MeasureMarksTest, MarksOfALeftGraceColumnStayWithTheirMeasure) {
  theScoreDocumentSettings.playbackOptions = 0x4;
  Chord(kMarksWhole, {kMarksG4});
  const int bar = Barline();
  const int word = Append(kKindDyns);  // a crescendo word over the measure, before its grace note
  At(word)[dynamic::kKind] = 1;
  Column(true);
  Stem(kMarksEighth, {kMarksB4});
  FourQuarters();
  Barline();
  ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  ASSERT_EQ(Render(bar), 1);  // an edit renders the second measure again
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{Row(0, 67, 372), Row(372, 71, 12), Row(384, 67, 96, 55), Row(480, 67, 96, 73),
                                           Row(576, 67, 96, 91), Row(672, 67, 96, 110)}));
}

TEST_F(MeasureMarksTest, ArpeggioRollsFromTheTop) {
  Column();
  const int arp = Append(kKindArpg);
  // 64 stands for half of the chord's length, here 48 of 96 ticks, which the four notes share.
  At(arp)[arpeggio::kPlayback] = 64;
  At(arp)[arpeggio::kDirection] = arpeggio::kDownward;
  const int s = Stem(kMarksQuarter, {kMarksE4, kMarksG4, kMarksB4, kMarksC5});
  At(s)[stem::kArpeggio] = stem::kInArpeggio;
  Chord(kMarksQuarter, {kMarksE4, kMarksG4});  // a later chord is not rolled
  Barline();
  ASSERT_EQ(Render(0), 1);
  // 64 x 96 / 128 / 4 = 12 ticks a place, the highest first; every note ends with the chord.
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{Row(0, 72, 96), Row(12, 71, 84), Row(24, 67, 72), Row(36, 64, 60),
                                           Row(96, 64, 96), Row(96, 67, 96)}));
}

TEST_F(MeasureMarksTest, ArpeggioKeepsThirtyPitchesAndItsSlotTwentyEight) {
  Column();
  const int arp = Append(kKindArpg);
  At(arp)[arpeggio::kPlayback] = 64;
  // Four stems of eight notes under the arpeggio: 32 positions, two more than the state holds.
  for (int v = 0; v < 4; ++v) {
    std::vector<int> positions;
    // The positions run from 110 to 141 without a repeat, so the thirty kept are 110 to 139 in the
    // order they were met, and 140 and 141 are dropped.
    for (int i = 0; i < 8; ++i) positions.push_back(110 + v * 8 + i);
    const int s = Stem(kMarksQuarter, positions, true, 0, v);
    At(s)[stem::kArpeggio] = stem::kInArpeggio;
  }
  Barline();
  ArpeggioState state;
  // Called directly because the rendered notes do not show how many positions were collected. The
  // last offset is the end of the records written so far and bounds the search.
  CollectArpeggioPitches(At(0), arp, StreamSendOffset(S()), state);
  ASSERT_EQ(state.count, ArpeggioState::kMaxPitches);
  for (int i = 0; i < state.count; ++i) EXPECT_EQ(state.pitches[static_cast<size_t>(i)], 110 + i) << i;
  // The measure renders every note; the roll is cut to the slot's 28 places, nothing past it.
  ASSERT_EQ(Render(0), 1);
  EXPECT_EQ(Notes().size(), 32u);
}

TEST_F(MeasureMarksTest, HairpinShapesTheVoiceOnce) {
  const int start = Append(kKindDyna);
  At(start)[hairpin::kKind] = hairpin::kCrescendo;
  // The end record carries the same id, and that is what joins the two into one hairpin.
  Put16(At(start), hairpin::kId, 7);
  FourQuarters();
  const int end = Append(kKindDynaEnd);  // at the barline
  Put16(At(end), hairpin::kId, 7);
  Barline();
  // Rendered twice: the shaped velocities never go back into the score to be shaped again.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(Render(0), 1);
    const auto hairpins = EventsOf<CHairpinEvent>([](CMidiBase* e) { return AsHairpinEvent(e); });
    ASSERT_EQ(hairpins.size(), 2u);
    EXPECT_EQ(std::make_tuple(hairpins[0]->GetTime(), hairpins[0]->level(), hairpins[0]->GetPartner() == hairpins[1]),
              std::make_tuple(0, 50, true));
    // The end mark stands at the barline, tick 384, but its event is placed one tick earlier, so
    // that it stays inside the measure.
    EXPECT_EQ(std::make_tuple(hairpins[1]->GetTime(), hairpins[1]->level()), std::make_tuple(383, 105));
    // The rise of 55 is spread over the three steps between four notes and cut to whole numbers:
    // 18, 36 and 55 added to 55 give 73, 91 and 110.
    EXPECT_EQ(Velocities(), (std::vector<int>{55, 73, 91, 110}));
  }
}

// The index selects the kind of dynamic sign and the second number is its velocity byte. The
// velocities are those of four quarters that would otherwise play at 90.
struct DynamicCase {
  int index, velocityByte;
  std::vector<int> velocities;
  std::vector<std::tuple<int, int, int>> controllers;
};

class DynamicMarksTest : public MeasureMarksTest, public testing::WithParamInterface<DynamicCase> {};

TEST_P(DynamicMarksTest, ShapeTheMeasure) {
  const DynamicCase& c = GetParam();
  const int sign = Append(kKindDyns);
  At(sign)[dynamic::kKind] = static_cast<uint8_t>(c.index);
  At(sign)[dynamic::kVelocity] = static_cast<uint8_t>(c.velocityByte);
  FourQuarters();
  Barline();
  ASSERT_EQ(Render(0), 1);
  EXPECT_EQ(Velocities(), c.velocities);
  // For sign 7 the notes stay at 90 and the loudness goes out as controller 7, the channel volume,
  // four times at tick 0. The other cases must add no controllers.
  EXPECT_EQ(Controllers(), c.controllers);
}

INSTANTIATE_TEST_SUITE_P(
    Words, DynamicMarksTest,
    testing::Values(DynamicCase{1, 0, {55, 73, 91, 110}, {}},  // crescendo word: 50 to 105 over the notes
                    DynamicCase{2, 0, {110, 92, 74, 55}, {}},  // diminuendo word
                    DynamicCase{7, 85, {90, 90, 90, 90}, {{0, 7, 85}, {0, 7, 85}, {0, 7, 85}, {0, 7, 85}}},
                    DynamicCase{12, 0, {110, 90, 90, 90}, {}}));  // a sforzando lifts the next chord only

TEST_F(MeasureMarksTest, PedalSpanRepedalsThenReleases) {
  const int down = Append(kKindPedd);
  Put16(At(down), pedal::kId, 3);
  // The count includes the opening part, so the changes carry the indexes 1 and 2. Index 1
  // releases and presses again at tick 96, and index 2, being the last, only releases at tick 192.
  Put16(At(down), pedal::kPartCount, 3);
  Chord(kMarksQuarter, {kMarksG4});
  for (int part = 1; part <= 2; ++part) {
    const int change = Append(kKindPeddEnd);
    Put16(At(change), pedal_cont::kStartId, 3);
    Put16(At(change), pedal_cont::kIndex, part);
    Chord(kMarksQuarter, {kMarksG4});
  }
  Chord(kMarksQuarter, {kMarksG4});
  Barline();
  ASSERT_EQ(Render(0), 1);
  std::vector<std::tuple<int, int, int>> expected;
  for (int v = 0; v < 4; ++v) expected.insert(expected.end(), {{0, 64, 0}, {0, 64, 127}});  // down: 0 then 127
  for (int v = 0; v < 4; ++v) expected.push_back({96, 64, 0});                          // up and down on one tick
  for (int v = 0; v < 4; ++v) expected.insert(expected.end(), {{96, 64, 0}, {96, 64, 127}});
  for (int v = 0; v < 4; ++v) expected.push_back({192, 64, 0});                         // the last part releases
  std::vector<std::tuple<int, int, int>> got = Controllers();
  // Sorting by time alone keeps the track's order within a tick. The total of 8 + 4 + 8 + 4 = 24
  // events is compared, then the presses at 96 and the releases at 192.
  std::stable_sort(got.begin(), got.end(), [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_EQ(std::count(got.begin(), got.end(), std::make_tuple(96, 64, 127)), 4);
  EXPECT_EQ(std::count(got.begin(), got.end(), std::make_tuple(192, 64, 0)), 4);
}

// An accidental ends with its measure, so the second F4 on its own would be key 65. The tie makes
// it 66, the key of the note it continues, and the last two fields of a row tell tie end from tie
// start.
TEST_F(MeasureMarksTest, TieEndTakesItsPartnersSemitone) {
  Column();
  StemOf(kMarksWhole, {{kMarksF4, note::kSharp, note::kTieStarts}});
  Barline();
  Column();
  StemOf(kMarksWhole, {{kMarksF4, 0, note::kTieEnds}});  // the sharp is not repeated after the barline
  Barline();
  ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{{Track(), 0, 66, 384, 90, 0, false, true},
                                           {Track(), 384, 66, 384, 90, 0, true, false}}));
}

TEST_F(MeasureMarksTest, LyricsAndSoundOnceNotes) {
  const int sung = Chord(kMarksHalf, {kMarksG4});
  const int once = Note(kMarksB4);  // a second note of the chord, asking to be heard once
  At(once)[note::kMarks] = note::kNewNoteMark;
  // A note appended by hand is not in the stem's count, so the count is raised to 2 here. The stem
  // follows its column record directly, and the assignment replaces the whole byte, hence the stem
  // direction is given again.
  At(sung + static_cast<int>(column::kSize))[stem::kFlags] = static_cast<uint8_t>(2 << stem::kNoteCountShift | stem::kUp);
  Chord(kMarksHalf, {kMarksE4});
  Barline();
  {
    // The block ends the score and cursor objects before the measure is rendered.
    CScore score(store, header);
    CChordCursor cursor(&score, 0, sung);
    ASSERT_GT(cursor.SetLyricText("la"), 0);
  }
  ASSERT_EQ(Render(0), 1);
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{Row(0, 67, 192), Row(0, 71, 192), Row(192, 64, 192)}));
  EXPECT_EQ(At(once)[note::kMarks] & note::kNewNoteMark, 0) << "heard once, the mark is gone";
  std::vector<std::pair<int, std::string>> lyrics;
  for (CMetaEvent* m : EventsOf<CMetaEvent>([](CMidiBase* e) { return dynamic_cast<CMetaEvent*>(e); }))
    if (m->type() == kMetaLyric) {
      const char* text = reinterpret_cast<const char*>(m->GetDataPointer());
      // The text is taken by its length, as the data need not end in a zero, and a null pointer
      // becomes an empty string.
      lyrics.emplace_back(m->GetTime(), text ? std::string(text, m->GetDataLength()) : std::string());
      // Score following marks the syllable by its column.
      if (m->GetDataLength()) {
        EXPECT_EQ(m->GetScorePosition(), sung) << "the syllable's column record";
      }
    }
  // The track's first lyric is followed by an empty one at the track start.
  EXPECT_EQ(lyrics, (std::vector<std::pair<int, std::string>>{{0, "la"}, {0, ""}}));
}

TEST_F(MeasureMarksTest, SystemEventsFoundAndRemoved) {
  Chord(kMarksWhole, {kMarksG4});
  Barline();
  Chord(kMarksWhole, {kMarksE4});
  ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  const int staff = GetPlaybackStaffIndex(header, 0);
  SystemEventRun run;
  // With the first flag false the call only reports the run: both notes are still there, and
  // before and after are 0 because nothing surrounds it. The second call, with the flag true,
  // removes the events.
  ASSERT_EQ(DeleteStaffSystemEvents(store, header, 0, staff, 0, 0, 0, false, true, &run), 1);
  EXPECT_NE(run.first, 0);
  EXPECT_NE(run.last, run.first);
  EXPECT_EQ(std::make_tuple(run.before, run.after, Notes().size()), std::make_tuple(0, 0, size_t{2}));
  ASSERT_EQ(DeleteStaffSystemEvents(store, header, 0, staff, 0, 0, 0, true, true, &run), 1);
  EXPECT_TRUE(Notes().empty());
  EXPECT_EQ(FindGraceStartEvent(store, header, 0, staff, 1), 0);
  EXPECT_EQ(DeleteStaffSystemEvents(store, header, 0, 40, 0, 0, 0, false, false, &run), 0) << "no such track";
}

TEST_F(MeasureMarksTest, PercussionNoteSoundsItsVoicesInstrument) {
  ASSERT_NE(VoiceSetProgram(header, 0, header->rows[0].staff, 0, 38), 0);
  Column();
  Stem(kMarksQuarter, {});
  const int drum = Note(kMarksG4);
  // Starts at a value other than the program, so the 38 found at the end must have been written by
  // the rendering.
  At(drum)[note::kUnused8] = 1;
  At(drum - static_cast<int>(stem::kSize))[stem::kFlags] = static_cast<uint8_t>(1 << stem::kNoteCountShift | stem::kUp);
  Barline();
  ASSERT_EQ(Render(0), 1);
  // The key is the voice's program, 38, and not the 67 that a G4 in this position would give.
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{Row(0, 38, 96)}));
  EXPECT_EQ(At(drum)[note::kUnused8], 38) << "the program goes back into the note";
}

TEST_F(MeasureMarksTest, FermataInsertsHoldMarkers) {
  Chord(kMarksQuarter, {kMarksG4});
  const int held = Column();
  (void)held;
  const int s = Stem(kMarksHalf, {kMarksG4});
  At(s)[stem::kFermataBowing] = 1;
  At(s)[stem::kFermataPlayback] = 50;
  Barline();
  ASSERT_EQ(Render(0), 1);
  std::vector<std::pair<int, int>> markers;  // (time, value)
  CMidiTrack* t0 = doc().sequence.GetTrack(0);
  for (ListPos p = t0->events().GetHeadPosition(); p; p = t0->events().NextIndex(p)) {
    auto* m = dynamic_cast<CMetaEvent*>(t0->GetEventAt(p));
    // The value below needs three data bytes, so shorter events are passed over before they are
    // read.
    if (!m || m->type() != kMetaTempo || m->GetDataLength() < 3) continue;
    const uint8_t* d = m->GetDataPointer();
    const int value = d[0] << 16 | d[1] << 8 | d[2];
    // A real tempo is a count of microseconds per quarter, far above 3, so such small values can
    // only be markers. Here 2 opens the hold at the half note's start, 96, and 1 closes it at its
    // end, 96 + 192 = 288.
    if (value < 4) markers.emplace_back(m->GetTime(), value);
  }
  EXPECT_EQ(markers, (std::vector<std::pair<int, int>>{{96, 2}, {288, 1}}));
}

}  // namespace

namespace {

// Calls the base fixture's SetUp directly, since the one in between would build its own default
// staves instead of one system with two.
class CrossStaffTest : public MeasureMarksTest {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 2));
  }
};

TEST_F(CrossStaffTest, NoteOnTheStaffBelowReadsItsClefInItsOwnTrack) {
  // The lower staff changes to the bass clef in its first measure.
  ASSERT_NO_FATAL_FAILURE(Seek(0, 1));
  Put(kKindClef, clef::kValue, 2);
  Chord(kMarksWhole, {kMarksE4});
  Barline();
  Chord(kMarksWhole, {kMarksE4});
  // The lower staff renders first, so that its change of clef is already in the song when the
  // upper staff's note has to be read by it.
  ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  const int lower = doc().TrackOfStaffVoice(0, GetPlaybackStaffIndex(header, 0));
  // The upper staff's second measure holds a note written on the staff below.
  ASSERT_NO_FATAL_FAILURE(Seek(0, 0));
  const int upper = doc().TrackOfStaffVoice(0, GetPlaybackStaffIndex(header, 0));
  ASSERT_NE(upper, lower);
  Chord(kMarksWhole, {kMarksE4});
  Barline();
  Column();
  const int s = Stem(kMarksWhole, {});
  const int n = Note(kMarksE4);
  // The note still belongs to the upper staff's track; this flag changes only the staff whose clef
  // gives its pitch.
  At(n)[note::kFlags] = note::kOnStaffBelow;
  At(s)[stem::kFlags] = static_cast<uint8_t>(1 << stem::kNoteCountShift | stem::kUp);
  ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  std::vector<NoteRow> inUpper;
  for (const NoteRow& r : Notes())
    if (r.track == upper) inUpper.push_back(r);
  // Bottom line: E4 under the treble clef, G2 under the lower staff's bass clef.
  EXPECT_EQ(inUpper, (std::vector<NoteRow>{{upper, 0, 64, 384, 90, 0}, {upper, 384, 43, 384, 90, 0}}));
}

// A column of stems in slots 0..n-1 with vertical extents, for the slot operations.
MeasurePlaybackTable SlotTable(const std::vector<std::pair<int, int>>& first, const std::vector<std::pair<int, int>>& second,
                               std::vector<uint8_t>& records) {
  MeasurePlaybackTable t;
  records.assign(1024, 0);
  // Offsets start past 0 because a slot whose stem is 0 counts as empty.
  int at = 8;
  auto fill = [&](PlaybackColumn& c, const std::vector<std::pair<int, int>>& extents) {
    for (size_t i = 0; i < extents.size(); ++i) {
      uint8_t* s = records.data() + at;
      s[record::kLength] = static_cast<uint8_t>(stem::kSize);
      Put16(s, record::kTop, extents[i].first);
      Put16(s, record::kBottom, extents[i].second);
      // Slots hold offsets into the records, so a table is only meaningful together with the
      // buffer filled by the same call. The next call clears that buffer.
      c.voiceSlots[i].stem = static_cast<uint16_t>(at);
      at += static_cast<int>(stem::kSize);
    }
    c.slotCount = static_cast<uint8_t>(extents.size());
  };
  fill(t.columns[0], first);
  fill(t.columns[1], second);
  t.columnCount = 2;
  t.voiceCount = static_cast<uint16_t>(first.size());
  return t;
}

TEST(VoiceOrderTest, StemsOrderAgainstTheVoicesBefore) {
  std::vector<uint8_t> records;
  // Voice 0 high (10..30), voice 1 low (60..80).
  const struct {
    std::pair<int, int> stem;
    int voice, order;
  } cases[] = {
      {{0, 5}, 0, -1},    // wholly above voice 0
      {{40, 50}, 0, 1},   // wholly below voice 0
      {{40, 50}, 1, -1},  // above voice 1
      {{20, 40}, 0, 1},   // overlapping: by the middles
      {{5, 25}, 0, -1},
  };
  for (const auto& c : cases) {
    MeasurePlaybackTable t = SlotTable({{10, 30}, {60, 80}}, {c.stem}, records);
    // The stem in slot 0 of the second column is set against a voice of the first. For the overlap
    // 20..40 the middle 30 lies below voice 0's middle 20, giving 1; 5..25 has its middle at 15,
    // giving -1.
    EXPECT_EQ(CompareVoiceOrder(t, records.data(), 1, 0, c.voice), c.order) << c.stem.first << ".." << c.stem.second;
  }
  MeasurePlaybackTable t = SlotTable({{10, 30}, {60, 80}}, {{0, 5}}, records);
  EXPECT_EQ(CompareVoiceOrder(t, records.data(), 1, 3, 0), 0) << "no stem in the slot";
  t.columns[1].voiceSlots[0].flags |= kSlotForced;
  EXPECT_EQ(CompareVoiceOrder(t, records.data(), 1, 0, 1), -1) << "a forced stem keeps its slot order";
}

TEST(VoiceOrderTest, ShiftVoiceSlotKeepsAnchoredStemsAndTheTable) {
  std::vector<uint8_t> records;
  MeasurePlaybackTable t = SlotTable({{0, 1}, {2, 3}, {4, 5}}, {{0, 1}, {2, 3}}, records);
  const uint16_t a = t.columns[0].voiceSlots[0].stem, b = t.columns[0].voiceSlots[1].stem,
                 c = t.columns[0].voiceSlots[2].stem;
  t.columns[0].voiceSlots[1].flags |= kSlotAnchored;
  // Slot 0 is opened up. The anchored b keeps slot 1, so a steps over it into slot 2 and c is
  // pushed to slot 3, which raises the slot count from 3 to 4.
  ShiftVoiceSlot(t, 0, 1, 0, 0, kSlotAnchored);
  std::vector<uint16_t> order;
  for (const auto& s : t.columns[0].voiceSlots) order.push_back(s.stem);
  EXPECT_EQ(order, (std::vector<uint16_t>{0, b, a, c, 0, 0, 0, 0}));
  EXPECT_EQ(t.columns[0].slotCount, 4);
  // A full column loses nothing.
  for (int i = 0; i < render::kMaxSlots; ++i) t.columns[1].voiceSlots[static_cast<size_t>(i)].stem = static_cast<uint16_t>(100 + i);
  // With each slot taken there is no room to move into, so the check is that as many stems remain
  // as there were.
  ShiftVoiceSlot(t, 2, 3, 1, 1, 0);
  int kept = 0;
  for (const auto& s : t.columns[1].voiceSlots) kept += s.stem != 0;
  EXPECT_EQ(kept, render::kMaxSlots);
}

}  // namespace

namespace {

class TwoStaffArpeggioTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 2));
  }
  // On staff `staff`: the arpeggio's copy over both staves, a rolled quarter chord, a barline.
  void RolledChord(int staff, std::vector<int> positions) {
    ASSERT_NO_FATAL_FAILURE(Seek(0, staff));
    Column();
    const int arp = Append(kKindArpg);
    // Both staves' copies carry the same id and staff range, which makes them one arpeggio.
    Put16(At(arp), record::kId, 9);
    At(arp)[arpeggio::kFirstStaff] = 0;
    At(arp)[arpeggio::kLastStaff] = 1;
    At(arp)[arpeggio::kPlayback] = 64;
    const int s = Stem(kMarksQuarter, std::move(positions));
    At(s)[stem::kArpeggio] = stem::kInArpeggio;
    Barline();
  }
  // (tick, key) of the staff's notes.
  std::vector<std::pair<int, int>> Starts(int staff) {
    if (!OnStaff(0, staff)) {
      // A function that returns a value cannot use a fatal check, so the failure is recorded and
      // an empty list goes back.
      ADD_FAILURE() << "no staff " << staff;
      return {};
    }
    const int track = doc().TrackOfStaffVoice(0, GetPlaybackStaffIndex(header, 0));
    std::vector<std::pair<int, int>> out;
    for (const NoteRow& r : Notes())
      if (r.track == track) out.emplace_back(r.tick, r.key);
    return out;
  }
};

TEST_F(TwoStaffArpeggioTest, TheOtherStaffsNotesRollFirstOrLast) {
  ASSERT_NO_FATAL_FAILURE(RolledChord(0, {kMarksE4, kMarksG4}));
  ASSERT_NO_FATAL_FAILURE(RolledChord(1, {126, 127}));
  // Both chords are written before either staff renders, because each roll has to count the
  // other's notes. Two notes alone would be 24 ticks apart instead of 12.
  for (int staff : {0, 1}) {
    ASSERT_NO_FATAL_FAILURE(Seek(0, staff));
    ASSERT_EQ(Render(0), 1);
  }
  // Four notes roll, 64 x 96 / 128 / 4 = 12 ticks a place, rising: the lower staff's two first.
  EXPECT_EQ(Starts(0), (std::vector<std::pair<int, int>>{{24, 64}, {36, 67}}));
  EXPECT_EQ(Starts(1), (std::vector<std::pair<int, int>>{{0, 60}, {12, 62}}));
}

}  // namespace
