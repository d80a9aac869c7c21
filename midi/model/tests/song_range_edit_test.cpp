// Transposing and shifting a range, clearing it, scaling velocities and durations, File Settings.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <functional>

#include "midi/model/tests/midi_test_support.h"
#include "midi/model/midi_device_tables.h"
#include "midi/model/song_edit_services.h"
#include "midi/model/track_undo.h"

namespace {


class RangeEditTest : public MidiDocTest {
 protected:
  RangeEditTest() {
    doc.songLength = 1000;
    AddEnd(track, 1000);
  }
  ::testing::AssertionResult UndoRedoRestores(const QByteArray& before) {
    const QByteArray after = SongChunkBytes(doc.sequence);
    doc.sequence.undo().ApplyGroup(&doc.sequence.redo());
    if (SongChunkBytes(doc.sequence) != before) return ::testing::AssertionFailure() << "undo differs";
    doc.sequence.redo().ApplyGroup(&doc.sequence.undo());
    if (SongChunkBytes(doc.sequence) != after) return ::testing::AssertionFailure() << "redo differs";
    return ::testing::AssertionSuccess();
  }
  // "on-off" of every note of the track in list order.
  std::string Notes() const {
    std::string s;
    for (ListPos p = track->events().GetHeadPosition(); p; p = track->events().NextIndex(p)) {
      const CMidiEvent* e = track->GetEventAt(p);
      if (!e->IsNote() || !e->IsNoteOn()) continue;
      if (!s.empty()) s += ' ';
      s += std::to_string(e->GetTime()) + '-' + std::to_string(e->GetPartner()->GetTime());
    }
    return s;
  }
};

TEST_F(RangeEditTest, TransposeKeepsPitchesInTheKeyboard) {
  struct Case {
    int pitch, semitones, want;
  } cases[] = {{100, 12, 108}, {20, -12, 12}, {100, 20, 108}, {15, -12, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pitch);
    CNoteEvent* n = AddNote(track, c.pitch, 100, 150);
    const QByteArray before = SongChunkBytes(doc.sequence);
    doc.sequence.TransposeAndShift(c.semitones, 0, 0, 0, 0, 0, 0, 500, false);
    EXPECT_EQ(n->GetPitch(), c.want);
    EXPECT_EQ(n->GetPartner()->GetPitch(), c.want);
    EXPECT_TRUE(UndoRedoRestores(before));
    n->RemoveFromTrack(track, false, nullptr);
  }
}

TEST_F(RangeEditTest, ShiftAndItsUndoRestoreEventsAndRange) {
  CNoteEvent* outside = AddNote(track, 60, 50, 90);
  CNoteEvent* inside = AddNote(track, 62, 100, 150);
  CNoteEvent* longer = AddNote(track, 64, 120, 400);
  CMidiEvent* cc = track->GetEventAt(track->InsertControlChange(0, 180, 7, 90));
  const QByteArray before = SongChunkBytes(doc.sequence);
  views.Clear();
  doc.sequence.TransposeAndShift(0, -50, 0, 0, 0, 0, 100, 200, false);
  EXPECT_EQ(outside->GetPartner()->GetTime(), 90);
  EXPECT_EQ(inside->GetTime(), 50);
  EXPECT_EQ(inside->GetPartner()->GetTime(), 100);
  EXPECT_EQ(longer->GetTime(), 70);
  EXPECT_EQ(longer->GetPartner()->GetTime(), 200);  // cut at the range end
  EXPECT_EQ(cc->GetTime(), 130);
  ASSERT_FALSE(views.updates.empty());
  EXPECT_EQ(views.updates.back().code, kUpdateEventsShifted);
  ASSERT_EQ(views.updates.back().areas.size(), 1u);
  EXPECT_EQ(views.updates.back().areas[0].left, 50);
  EXPECT_EQ(views.updates.back().areas[0].right, 200);
  EXPECT_TRUE(UndoRedoRestores(before));
  // The undo object went to the redo list and back: its range is where the events lie now.
  doc.sequence.undo().ApplyGroup(&doc.sequence.redo());
  CGlobalList& redo = doc.sequence.redo().records();
  CShiftEventsUndo* shift = nullptr;
  for (ListPos p = redo.GetHeadPosition(); p && !shift; p = redo.NextIndex(p))
    shift = dynamic_cast<CShiftEventsUndo*>(doc.sequence.redo().RecordAt(p)->object);
  ASSERT_NE(shift, nullptr);
  EXPECT_EQ(shift->ticks(), 50);  // the undo it did: back by 50 from where the events lay
  EXPECT_EQ(shift->start(), 50);
  EXPECT_EQ(shift->end(), 150);
  EXPECT_EQ(SongChunkBytes(doc.sequence), before);
}

// A note whose end lies past the range: transposed with its end, cut at the range end when moved
// earlier; every event changes once and undo and redo give the song back byte for byte.
TEST_F(RangeEditTest, TransposeAndShiftTogetherUndoExactly) {
  struct Case {
    int semitones, ticks, wantPitch, wantEnd;
  } cases[] = {{2, -50, 66, 200}, {2, 0, 66, 400}, {-3, 50, 61, 400}, {0, -50, 64, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.semitones << " " << c.ticks);
    CNoteEvent* inside = AddNote(track, 62, 100, 150);
    CNoteEvent* longer = AddNote(track, 64, 120, 400);
    const QByteArray before = SongChunkBytes(doc.sequence);
    const int records = doc.sequence.undo().GetCount();
    doc.sequence.TransposeAndShift(c.semitones, c.ticks, 0, 0, 0, 0, 100, 200, false);
    EXPECT_EQ(longer->GetPitch(), c.wantPitch);
    EXPECT_EQ(longer->GetPartner()->GetPitch(), c.wantPitch);
    EXPECT_EQ(longer->GetPartner()->GetTime(), c.wantEnd);
    EXPECT_EQ(inside->GetPartner()->GetPitch(), inside->GetPitch());
    // Group begin and end, the shift object, and one change per event that changed (both notes'
    // starts and ends, or with no shift only what a transpose touches).
    EXPECT_EQ(doc.sequence.undo().GetCount() - records, 3 + 4);
    EXPECT_TRUE(UndoRedoRestores(before));
    doc.sequence.undo().ApplyGroup(&doc.sequence.redo());
    inside->RemoveFromTrack(track, false, nullptr);
    longer->RemoveFromTrack(track, false, nullptr);
  }
}

TEST_F(RangeEditTest, ShiftLaterCutsNotesStartingBeforeTheRange) {
  CNoteEvent* early = AddNote(track, 60, 50, 150);
  doc.sequence.TransposeAndShift(0, 100, 0, 0, 0, 0, 100, 200, false);
  EXPECT_EQ(early->GetTime(), 50);
  EXPECT_EQ(early->GetPartner()->GetTime(), 100);
  // Nothing to do: no record.
  const int records = doc.sequence.undo().GetCount();
  doc.sequence.TransposeAndShift(0, 0, 0, 0, 0, 0, 100, 200, false);
  EXPECT_EQ(doc.sequence.undo().GetCount(), records);
}

TEST_F(RangeEditTest, ClearTimeRangeCutsAtTheBorders) {
  CNoteEvent* left = AddNote(track, 60, 50, 150);
  CNoteEvent* right = AddNote(track, 62, 150, 250);
  AddNote(track, 64, 120, 180);
  track->GetEventAt(track->InsertControlChange(0, 110, 7, 90));
  CMidiEvent* kept = track->GetEventAt(track->InsertControlChange(0, 200, 7, 91));
  const QByteArray before = SongChunkBytes(doc.sequence);
  views.Clear();
  doc.sequence.ClearTimeRange(0, 0, 0, 100, 200, true);
  EXPECT_EQ(left->GetTime(), 50);
  EXPECT_EQ(left->GetPartner()->GetTime(), 100);
  EXPECT_EQ(right->GetTime(), 200);
  EXPECT_EQ(right->GetPartner()->GetTime(), 250);
  EXPECT_EQ(kept->GetTime(), 200);
  EXPECT_EQ(track->events().GetCount(), 6);  // two notes, the kept controller, the end
  EXPECT_EQ(views.updates.back().code, kUpdateTrackRange);
  EXPECT_TRUE(UndoRedoRestores(before));
}

TEST_F(RangeEditTest, ScaleVelocityAndDuration) {
  struct Case {
    int velocity, velocityPercent, durationPercent, anchor;
    int32_t on, off;
    int wantVelocity;
    int32_t wantOn, wantOff;
  } cases[] = {
      {1, 50, 100, 0, 0, 100, 1, 0, 100},       // 0 becomes 1
      {100, 200, 100, 0, 0, 100, 127, 0, 100},  // capped
      {100, 100, 50, 1, 0, 100, 100, 25, 75},   // the centre kept
      {100, 100, 50, 2, 0, 100, 100, 50, 100},  // the end kept
      {100, 100, 200, 0, 10, 110, 100, 10, 210},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wantOn);
    CNoteEvent* n = AddNote(track, 60, c.on, c.off);
    n->SetVelocity(c.velocity);
    n->GetPartner()->SetVelocity(c.velocity);
    n->SetSelected(true, false, nullptr);
    const QByteArray before = SongChunkBytes(doc.sequence);
    doc.sequence.ScaleVelocityDuration(true, 0, c.velocityPercent, c.durationPercent, c.anchor, false);
    EXPECT_EQ(n->GetVelocity(), c.wantVelocity);
    EXPECT_EQ(n->GetTime(), c.wantOn);
    EXPECT_EQ(n->GetPartner()->GetTime(), c.wantOff);
    EXPECT_TRUE(UndoRedoRestores(before));
    doc.sequence.DeleteSelection(false);
  }
}

// The File Settings values of the song as shown, answered by `answer` (none: Cancel) and applied;
// what the song told of a new tempo and a changed start is kept.
struct FileSettingsRun {
  FileSettingsValues shown;
  std::function<void(FileSettingsValues&)> answer;
  std::vector<int> tempos;
  int measured = 0;
  int Run(CMidiSequence& song) {
    shown = song.FileSettings();
    if (!answer) return 0;
    FileSettingsValues v = shown;
    answer(v);
    return song.ApplyFileSettings(shown, v, [this](int rate) { tempos.push_back(rate); }, [this] { ++measured; });
  }
};

TEST_F(RangeEditTest, FileSettingsFillAndApply) {
  FileSettingsRun dialog;
  doc.sequence.SetTimeSignature(6, 3, 24, 8, 0);
  doc.sequence.SetTempo(500000, 0);
  track->SetKeySignature(-3, true, 0);
  EXPECT_EQ(dialog.Run(doc.sequence), 0);  // Cancel
  EXPECT_EQ(dialog.shown.keyIndex, 4);
  EXPECT_TRUE(dialog.shown.minor);
  EXPECT_EQ(dialog.shown.numeratorIndex, 5);
  EXPECT_EQ(dialog.shown.denominatorPower, 3);
  EXPECT_EQ(dialog.shown.beatsPerMinute, 240);  // eighths of a 120 quarter-note rate
  EXPECT_EQ(dialog.shown.timeBase, "96");

  dialog.answer = [](FileSettingsValues& v) {
    v.beatsPerMinute = 120;
    v.timeBase = "120";
    v.keyIndex = 9;
  };
  views.Clear();
  EXPECT_EQ(dialog.Run(doc.sequence), 1);
  uint32_t tempo = 0;
  doc.sequence.GetTempoAt(&tempo, 0);
  EXPECT_EQ(tempo, 1000000u);
  EXPECT_EQ(doc.wholeNoteTicks, 480);
  EXPECT_EQ(doc.sequence.header().division, 120);
  int key = 0;
  bool minor = false;
  track->GetKeySignatureAt(&key, &minor, 0);
  EXPECT_EQ(key, 2);
  EXPECT_EQ(views.updates.back().code, kUpdateSongLength);
  EXPECT_TRUE(doc.IsModified());

  // A time base whose four-fold does not fit 16 bits is refused.
  dialog.answer = [](FileSettingsValues& v) { v.timeBase = "20000"; };
  EXPECT_EQ(dialog.Run(doc.sequence), 0);
  EXPECT_EQ(doc.wholeNoteTicks, 480);
}

TEST_F(RangeEditTest, FileSettingsCountOnlyWhatWasWritten) {
  FileSettingsRun dialog;
  const MidiDeviceTables saved = TheMidiDeviceTables();
  TheMidiDeviceTables().outputCount = 1;
  TheMidiDeviceTables().outputs[0].instrumentSets.assign(2, MidiInstrumentSet{});
  struct Case {
    const char* name;
    std::function<void(FileSettingsValues&)> answer;
    int changed;
    std::vector<int> tempos;
  } cases[] = {
      {"nothing", [](FileSettingsValues&) {}, 0, {}},
      {"the same time base", [](FileSettingsValues& v) { v.timeBase = "96"; }, 0, {}},
      // 3 quarter beats a minute need more than 24 bits of microseconds: refused, not counted.
      {"a tempo no event holds", [](FileSettingsValues& v) { v.beatsPerMinute = 3; }, 0, {}},
      {"half notes at 30", [](FileSettingsValues& v) { v.beatsPerMinute = 30; v.denominatorPower = 1; }, 1, {60}},
      {"numeric names", [](FileSettingsValues& v) { v.identification = FileSettingsValues::kNumeric; }, 1, {}},
  };
  for (const Case& c : cases) {
    dialog.answer = c.answer;
    dialog.tempos.clear();
    dialog.measured = 0;
    EXPECT_EQ(dialog.Run(doc.sequence), c.changed) << c.name;
    EXPECT_EQ(dialog.tempos, c.tempos) << c.name;
    EXPECT_EQ(dialog.measured, c.changed) << c.name;
  }
  EXPECT_EQ(dialog.shown.identification, FileSettingsValues::kGeneralMidi);
  for (const MidiInstrumentSet& set : TheMidiDeviceTables().outputs[0].instrumentSets) EXPECT_EQ(set.melodicNameSet, 4u);
  dialog.answer = nullptr;
  dialog.Run(doc.sequence);
  EXPECT_EQ(dialog.shown.identification, FileSettingsValues::kNumeric);
  TheMidiDeviceTables().outputs[0].instrumentSets[1].melodicNameSet = 2;
  doc.channels[3].instrumentSet = 1;  // one channel names its programs by another set
  dialog.Run(doc.sequence);
  EXPECT_EQ(dialog.shown.identification, FileSettingsValues::kOtherSystem);
  TheMidiDeviceTables() = saved;
}

TEST_F(RangeEditTest, DamagedZeroTempoShowsTheDefault) {
  FileSettingsRun dialog;
  const uint8_t zero[3] = {0, 0, 0};
  Append(track, CMetaEvent(kMetaTempo, 3, zero), 0);
  dialog.Run(doc.sequence);
  EXPECT_EQ(dialog.shown.beatsPerMinute, 120);
}

}  // namespace
