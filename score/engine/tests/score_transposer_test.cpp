// The transposition of a part on a piano score built through the model: two systems of a treble
// and a bass staff (identifiers 1 and 2), five measures each, with two voices, ties, a slur, rests
// and a guitar chord. Key mode with the range's key inserted and restored, wrapped keys, clef mode
// with change clefs, rests, chord symbols, stem directions, the staff and voice filters and a
// cancelled walk.
#include "score/engine/score_transposer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/engine/engine_services.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/engine/tests/cancelling_chord_editing.h"
#include "score/engine/tests/sounding_pitches.h"
#include "score/model/chord_edit_services.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "shell/progress_dialog.h"

namespace {

constexpr int kMeasureWidth = 280, kFirstX = 200;
constexpr int kTreble = 1, kBass = 2;
constexpr int kAll = CScoreTransposer::kAllStaves;

// One note of a written chord: its position, accidental code and tie halves after it.
struct N {
  int step;
  int accidental = 0;
  bool tieOut = false, tieIn = false;
};

class TransposerTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 2));
    engine = std::make_unique<CScoreEngine>(store, header);
  }
  void TearDown() override {
    engine.reset();
    CloseProgress();
    EngineFixture::TearDown();
  }
  void At(int system, int staff) { ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, staff, 0, false)); }

  // The opening of row 0's staff: a barline numbering the first measure, a clef, a key signature
  // (none for 0) and 4/4.
  void Opening(int measure, int clefCode, int key) {
    Put16(Rec(Append(kKindBarl, barline::kSize, {0, 0, 2, 40})), barline::kMeasure, -measure);
    Rec(Append(kKindClef, clef::kSize, {10, -10, 40, 50}))[clef::kValue] = static_cast<uint8_t>(clefCode);
    if (key != 0) {
      uint8_t* k = Rec(Append(kKindKysg, key_sig::kSize, {50, -10, 50 + 10 * std::abs(key), 50}));
      k[key_sig::kType] = key < 0 ? key_sig::kFlats : key_sig::kSharps;
      k[key_sig::kCount] = static_cast<uint8_t>(std::abs(key));
      k[key_sig::kClef] = static_cast<uint8_t>(clefCode);
    }
    uint8_t* t = Rec(Append(kKindTmsg, time_sig::kSize, {150, 0, 170, 40}));
    t[time_sig::kNumerator] = t[time_sig::kDenominator] = 4;
  }
  // The barline that ends the measure `index` (0-based on the staff) and opens `next`.
  void Bar(int index, int next) {
    const int x = kFirstX + kMeasureWidth * (index + 1) - 10;
    Put16(Rec(Append(kKindBarl, barline::kSize, {x, 0, x + 2, 40})), barline::kMeasure, next);
  }
  static int X(int measure, int beat) { return kFirstX + kMeasureWidth * measure + 50 + 50 * beat; }
  // A column of one stem (voice, up or down) and its notes at x; the stem's offset.
  int Chord(int x, std::vector<N> notes, int voice = 0, bool up = true, int code = 4) {
    const int column = Append(kKindVrte, column::kSize, {x, -20, x + 12, 60});
    Rec(column)[column::kStemCount] = 1;
    return Stem(x, notes, voice, up, code);
  }
  int Stem(int x, std::vector<N> notes, int voice, bool up, int code = 4) {
    const int at = Append(kKindStem, stem::kSize, {x, -20, x + 11, 60});
    uint8_t* s = Rec(at);
    s[stem::kDuration] = static_cast<uint8_t>(code);
    s[stem::kFlags] = static_cast<uint8_t>(notes.size() << stem::kNoteCountShift | (up ? stem::kUp : stem::kDown));
    s[stem::kVoice] = static_cast<uint8_t>(voice);
    for (const N& n : notes) {
      uint8_t* r = Rec(Append(kKindNote, note::kSize));
      r[note::kStep] = static_cast<uint8_t>(n.step);
      r[note::kAccidental] = static_cast<uint8_t>(n.accidental);
      if (n.tieOut) Curve(kKindTieb, 7, x, 5 * (136 - n.step) + 4, true);
      if (n.tieIn) Curve(kKindTieEnd, 7, x, 5 * (136 - n.step) + 4, true);
    }
    return at;
  }
  // A rest of voice 0 in its own column.
  int Rest(int x) {
    const int column = Append(kKindVrte, column::kSize, {x, 10, x + 12, 30});
    Rec(column)[column::kStemCount] = 1;
    const int at = Append(kKindStem, stem::kSize, {x, 10, x + 12, 30});
    Rec(at)[stem::kDuration] = 4;
    return at;
  }
  // A tie or slur curve from x to x + 60 at y, bending down (below) or up.
  int Curve(int kind, int id, int x, int y, bool below) {
    const int at = Append(kind, slur::kSize, {x, below ? y : y - 6, x + 60, below ? y + 6 : y});
    Put16(Rec(at), slur::kId, id);
    const int bend = below ? 6 : -6;
    const std::array<int, 8> points{x, y, x + 20, y + bend, x + 40, y + bend, x + 60, y};
    for (size_t i = 0; i < 8; ++i) Put16(Rec(at), curve::kP0X + 2 * i, points[i]);
    return at;
  }
  int GuitarChord(int x, int root) {
    const int at = Append(kKindGuch, guitar_chord::kSize, {x, -60, x + 30, -40});
    Rec(at)[guitar_chord::kRoot] = static_cast<uint8_t>(root);
    return at;
  }

  // The piano score: the treble in C major (key 0) or another key, the bass in the same key.
  // Treble, each measure m (0-4 on the system): quarters C D E F# (or the measure's own notes);
  // measure 2 of system 0 holds a slur and a tie across its barline, measure 3 a rest, measure 4
  // two voices. Bass: a half note G and a half note B in every measure.
  void BuildPiano(int key = 0) {
    for (int system = 0; system < 2; ++system) {
      ASSERT_NO_FATAL_FAILURE(At(system, 0));
      const int first = 1 + 5 * system;
      Opening(first, kTreble, key);
      for (int m = 0; m < 5; ++m) {
        const bool tied = system == 0 && m == 1;
        if (tied) Curve(kKindSlur, 20, X(m, 0), 50, true);
        if (system == 0 && m == 3) {
          Chord(X(m, 0), {{126}});
          Rest(X(m, 1));
          Chord(X(m, 2), {{128}});
          GuitarChord(X(m, 3), 1);
          Chord(X(m, 3), {{129, note::kSharp}});
        } else if (system == 1 && m == 3) {
          const int column = Append(kKindVrte, column::kSize, {X(m, 0), -20, X(m, 0) + 12, 60});
          Rec(column)[column::kStemCount] = 2;
          Stem(X(m, 0), {{133}}, 0, true, 3);
          Stem(X(m, 0), {{126}}, 1, false, 3);
          Chord(X(m, 2), {{131}}, 0, true, 3);
        } else {
          Chord(X(m, 0), {{126}});
          Chord(X(m, 1), {{127}});
          Chord(X(m, 2), {{128}});
          Chord(X(m, 3), {{129, note::kSharp, tied}});
        }
        if (tied) Curve(kKindSlurEnd, 20, X(m, 3), 50, true);
        Bar(m, first + m + 1);
        if (tied) Chord(X(m + 1, 0) - 30, {{129, note::kSharp, false, true}});
      }
      ASSERT_NO_FATAL_FAILURE(At(system, 1));
      Opening(first, kBass, key);
      for (int m = 0; m < 5; ++m) {
        Chord(X(m, 0), {{130}}, 0, true, 3);
        Chord(X(m, 2), {{132}}, 0, false, 3);
        Bar(m, first + m + 1);
      }
    }
  }

  // Notes of a staff as "step" or "step/accidental", measures split by "|".
  std::string Notes(int system, int staff) {
    EXPECT_TRUE(CursorSeekStaff(header, 3, 0, 0, system, staff, 0, false));
    std::string out;
    bool first = true;
    ForEachRecord(CursorStream(header, 3), 0, [&](int, uint8_t* rec) {
      if (TagIs(rec, "barl") && !first) out += "| ";
      if (TagIs(rec, "barl")) first = false;
      if (!TagIs(rec, "not~")) return true;
      out += std::to_string(rec[note::kStep]);
      if (rec[note::kAccidental] & 0xF8) out += "/" + std::to_string(rec[note::kAccidental] & 0xF8);
      out += " ";
      return true;
    });
    return out;
  }
  // The signs of a staff in order: "K2" a key of two sharps, "K-5", "C1" a clef, "C130" a change clef.
  std::string Signs(int system, int staff) {
    EXPECT_TRUE(CursorSeekStaff(header, 3, 0, 0, system, staff, 0, false));
    std::string out;
    ForEachRecord(CursorStream(header, 3), 0, [&](int, uint8_t* rec) {
      if (TagIs(rec, "barl")) out += "|" + std::to_string(std::abs(Get16(rec, barline::kMeasure))) + " ";
      if (TagIs(rec, "clef")) out += "C" + std::to_string(rec[clef::kValue]) + " ";
      if (TagIs(rec, "kysg"))
        out += "K" + std::to_string(rec[key_sig::kType] == key_sig::kFlats ? -rec[key_sig::kCount] : rec[key_sig::kCount]) + " ";
      return true;
    });
    return out;
  }
  uint8_t* First(int system, int staff, const char* tag, int skip = 0) {
    EXPECT_TRUE(CursorSeekStaff(header, 3, 0, 0, system, staff, 0, false));
    uint8_t* found = nullptr;
    ForEachRecord(CursorStream(header, 3), 0, [&](int, uint8_t* rec) {
      if (TagIs(rec, tag) && skip-- == 0) found = rec;
      return found == nullptr;
    });
    return found;
  }
  int Direction(int system, int staff, int stemIndex) {
    return First(system, staff, "stem", stemIndex)[stem::kFlags] & stem::kDirectionMask;
  }
  // The stems (indexes on row 0's staff) beamed as one group pointing down.
  void BeamDown(std::vector<int> stems, int id) {
    for (size_t k = 0; k < stems.size(); ++k) {
      int at = -1, index = 0;
      ForEachRecord(CursorStream(header, 0), 0, [&](int offset, uint8_t* rec) {
        if (TagIs(rec, "stem") && index++ == stems[k]) at = offset;
        return at < 0;
      });
      ASSERT_GE(at, 0);
      uint8_t* st = Rec(at);
      st[stem::kFlags] = static_cast<uint8_t>((st[stem::kFlags] & ~stem::kDirectionMask) | stem::kDown | stem::kBeamed);
      ASSERT_EQ(CursorSeekRecord(header, 0, at + stem::kSize), at + stem::kSize);
      const bool start = k == 0;
      const int size = start ? beam::kSize : beam_cont::kSize;
      uint8_t* b = CursorInsertRecord(header, 0, size, start ? kKindBeam : kKindBeamCont);
      ASSERT_NE(b, nullptr);
      b[record::kLength] = static_cast<uint8_t>(size);
      Put16(b, start ? beam::kId : beam_cont::kId, id);
      if (start) record::Extent(b)->Assign(0, 60, 100, 70);
    }
  }
  CScoreTransposer Make(int mode, int from, int to, int oldKey, int newKey, int staff = kAll, int voice = -1,
                        bool stems = false, bool rests = false, bool symbols = true, int oldClef = kTreble) {
    return CScoreTransposer(engine.get(), 0, from, to, oldKey, newKey, staff, voice, stems, rests, symbols, mode, 1,
                            oldClef);
  }

  std::unique_ptr<CScoreEngine> engine;
  ChordEditService* const editing = storeChordEditing = &EngineChordEditing();
  ScoreLayoutService* const layout = storeLayout = &EngineScoreLayout();
};

}  // namespace

TEST_F(TransposerTest, KeyChangeOverARangeInsertsTheKeyAndRestoresTheOldOne) {
  ASSERT_NO_FATAL_FAILURE(BuildPiano());
  const std::string bassBefore1 = Notes(0, 1);
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  // C major to D major, up, measures 5 to 8 (system 0's last measure and three of system 1).
  CScoreTransposer t = Make(CScoreTransposer::kKeyMode, 5, 8, 0, 2);
  EXPECT_EQ(t.TransposeScore(2, 1, 0), 1);
  EXPECT_EQ(CursorGetSystemIndex(header, 0), 0) << "row 0 is put back";
  EXPECT_EQ(Signs(0, 0), "|1 C1 |2 |3 |4 |5 K2 |6 ");
  EXPECT_EQ(Signs(1, 0), "|6 C1 K2 |7 |8 |9 K0 |10 |11 ");
  EXPECT_EQ(Notes(0, 0),
            "126 127 128 129/128 | 126 127 128 129/128 | 129/128 126 127 128 129/128 | 126 128 129/128 | "
            "127 128 129 130/128 | ");
  EXPECT_EQ(Notes(1, 0), "127 128 129 130/128 | 127 128 129 130/128 | 127 128 129 130/128 | 133 126 131 | "
                         "126 127 128 129/128 | ");
  // The bass's measures 5 to 8 too.
  EXPECT_EQ(Notes(1, 1), "131 133 | 131 133 | 131 133 | 130 132 | 130 132 | ");
  EXPECT_NE(Notes(0, 1), bassBefore1);
  EXPECT_EQ(Signs(1, 1), "|6 C2 K2 |7 |8 |9 K0 |10 |11 ");
}

TEST_F(TransposerTest, WrappedKeysNeverPassSevenAccidentals) {
  ASSERT_NO_FATAL_FAILURE(BuildPiano(-5));
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  // Five flats, four fifths further down: nine flats are written as three sharps.
  CScoreTransposer t = Make(CScoreTransposer::kKeyMode, -1, -1, -5, -9);
  EXPECT_EQ(t.TransposeScore(-4, -1, 0), 1);
  for (int system : {0, 1})
    for (int staff : {0, 1}) {
      SCOPED_TRACE(std::to_string(system) + "/" + std::to_string(staff));
      const uint8_t* key = First(system, staff, "kysg");
      ASSERT_NE(key, nullptr);
      EXPECT_EQ(key[key_sig::kType], key_sig::kSharps);
      EXPECT_EQ(key[key_sig::kCount], 3);
    }
  // D flat major down a major third: A major, the notes three steps lower (C to A, E to C sharp).
  EXPECT_EQ(Notes(0, 0).substr(0, 16), "123 124 125 127 ") << "F sharp becomes D";
}

TEST_F(TransposerTest, SoundingPitchesMoveByTheInterval) {
  // Every pitch shift moves every note of the range by that many semitones.
  for (int shift : {-12, -5, -1, 1, 3, 7, 12}) {
    SCOPED_TRACE(shift);
    engine.reset();
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 2));
    engine = std::make_unique<CScoreEngine>(store, header);
    ASSERT_NO_FATAL_FAILURE(BuildPiano(shift == 7 ? -2 : 0));
    std::vector<std::vector<int>> before;
    for (int system : {0, 1})
      for (int staff : {0, 1}) {
        ASSERT_TRUE(CursorSeekStaff(header, 3, 0, 0, system, staff, 0, false));
        before.push_back(SoundingPitches(CursorStream(header, 3)));
      }
    ASSERT_NO_FATAL_FAILURE(At(0, 0));
    CScoreTransposer t = Make(CScoreTransposer::kPitchMode, -1, -1, 0, 0);
    EXPECT_EQ(t.TransposeScore(shift, 2, 0), 1);
    size_t i = 0;
    for (int system : {0, 1})
      for (int staff : {0, 1}) {
        ASSERT_TRUE(CursorSeekStaff(header, 3, 0, 0, system, staff, 0, false));
        std::vector<int> expected = before[i++];
        for (int& p : expected) p += shift;
        EXPECT_EQ(SoundingPitches(CursorStream(header, 3)), expected) << system << "/" << staff;
      }
  }
}

TEST_F(TransposerTest, ClefChangeKeepsPitchesAndMarksItsChangeClefs) {
  ASSERT_NO_FATAL_FAILURE(BuildPiano());
  ASSERT_TRUE(CursorSeekStaff(header, 3, 0, 0, 0, 0, 0, false));
  const std::vector<int> sounding = SoundingPitches(CursorStream(header, 3));
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  // Treble to bass on the treble staff only, measures 2 and 3.
  CScoreTransposer t = Make(CScoreTransposer::kClefMode, 2, 3, 0, 0, 1);
  EXPECT_EQ(t.TransposeScore(kBass, 0, 0), 1);
  EXPECT_EQ(Signs(0, 0), "|1 C1 |2 C130 |3 |4 C129 |5 |6 ");
  EXPECT_EQ(Notes(0, 0).substr(0, 20), "126 127 128 129/128 ");
  EXPECT_EQ(Notes(0, 0).substr(22, 22), "138 139 140 141/128 | ");
  ASSERT_TRUE(CursorSeekStaff(header, 3, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(SoundingPitches(CursorStream(header, 3)), sounding);
  EXPECT_EQ(Signs(0, 1).substr(0, 6), "|1 C2 ") << "the bass staff is not chosen";

  // A clef transposition back over the range removes the change clefs inside it.
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  CScoreTransposer back = Make(CScoreTransposer::kClefMode, 2, 3, 0, 0, 1, -1, false, false, true, kBass);
  EXPECT_EQ(back.TransposeScore(kTreble, 0, 0), 1);
  EXPECT_EQ(Signs(0, 0), "|1 C1 |2 C129 |3 |4 |5 |6 ")
      << "the change clef inside the range and the restoring one after it are gone";
  ASSERT_TRUE(CursorSeekStaff(header, 3, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(SoundingPitches(CursorStream(header, 3)), sounding);
}

TEST_F(TransposerTest, RestsMoveOnlyWhenAskedAndChordSymbolsAlways) {
  const struct {
    const char* name;
    int mode;
    bool moveRests, symbols;
    int restDy, chordDy, root;
  } cases[] = {
      {"key mode", CScoreTransposer::kKeyMode, false, true, 0, -5, 2},
      {"key mode moving rests", CScoreTransposer::kKeyMode, true, true, -5, -5, 2},
      {"key mode without symbols", CScoreTransposer::kKeyMode, false, false, 0, -5, 1},
      {"pitch mode", CScoreTransposer::kPitchMode, true, true, -5, -5, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine.reset();
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 2));
    engine = std::make_unique<CScoreEngine>(store, header);
    ASSERT_NO_FATAL_FAILURE(BuildPiano());
    const int restTop = record::Extent(First(0, 0, "stem", 14))->top;
    ASSERT_EQ(First(0, 0, "stem", 14)[stem::kFlags] >> 4, 0) << "the rest";
    const int chordTop = record::Extent(First(0, 0, "guch"))->top;
    ASSERT_NO_FATAL_FAILURE(At(0, 0));
    CScoreTransposer t = Make(c.mode, -1, -1, 0, 2, 1, -1, false, c.moveRests, c.symbols);
    EXPECT_EQ(t.TransposeScore(2, 1, 0), 1);
    EXPECT_EQ(record::Extent(First(0, 0, "stem", 14))->top - restTop, c.restDy);
    EXPECT_EQ(record::Extent(First(0, 0, "guch"))->top - chordTop, c.chordDy);
    EXPECT_EQ(First(0, 0, "guch")[guitar_chord::kRoot], c.root);
  }
}

TEST_F(TransposerTest, TiesMoveOnceWithTheirNotesAndSlursWithTheStaff) {
  ASSERT_NO_FATAL_FAILURE(BuildPiano());
  const int tieY = Get16(First(0, 0, "tieb"), curve::kP0Y);
  const int tieEndY = Get16(First(0, 0, "tie-"), curve::kP0Y);
  const int slurY = Get16(First(0, 0, "slur"), curve::kP0Y);
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  // C to D up: F sharp (129) goes to G sharp (130), one step, 5 units up; the tie stays below.
  CScoreTransposer t = Make(CScoreTransposer::kKeyMode, -1, -1, 0, 2);
  EXPECT_EQ(t.TransposeScore(2, 1, 0), 1);
  EXPECT_EQ(Get16(First(0, 0, "tieb"), curve::kP0Y), tieY - 5);
  EXPECT_EQ(Get16(First(0, 0, "tie-"), curve::kP0Y), tieEndY - 5);
  EXPECT_GT(Get16(First(0, 0, "tieb"), curve::kP1Y), Get16(First(0, 0, "tieb"), curve::kP0Y)) << "below";
  EXPECT_EQ(Get16(First(0, 0, "slur"), curve::kP0Y), slurY - 5);
  EXPECT_EQ(Get16(First(0, 0, "slu-"), curve::kP0Y), slurY - 5);
}

TEST_F(TransposerTest, AdjustStemsTurnsOneVoiceMeasuresByTheirNotes) {
  ASSERT_NO_FATAL_FAILURE(BuildPiano());
  // The stems of measure 7 (C and D, below the middle line) pointing down.
  for (int index : {4, 5}) {
    uint8_t* st = First(1, 0, "stem", index);
    st[stem::kFlags] = static_cast<uint8_t>((st[stem::kFlags] & ~stem::kDirectionMask) | stem::kDown);
  }
  const int upper = Direction(1, 0, 12), lower = Direction(1, 0, 13);
  ASSERT_EQ(upper, stem::kUp);
  ASSERT_EQ(lower, stem::kDown);
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  CScoreTransposer t = Make(CScoreTransposer::kPitchMode, -1, -1, 0, 0, 1, -1, true);
  EXPECT_EQ(t.TransposeScore(2, 0, 0), 1);
  EXPECT_EQ(Direction(1, 0, 4), stem::kUp) << "notes below the middle line";
  EXPECT_EQ(Direction(1, 0, 5), stem::kUp);
  EXPECT_EQ(Direction(1, 0, 12), upper) << "a measure of two voices keeps its stems";
  EXPECT_EQ(Direction(1, 0, 13), lower);
}

TEST_F(TransposerTest, BeamGroupsFollowTheirNotesAndOutOfRangeBeamsStay) {
  ASSERT_NO_FATAL_FAILURE(BuildPiano());
  // Beamed pairs of down stems on C and D in measure 6 (in the range) and measure 10 (out of it).
  ASSERT_NO_FATAL_FAILURE(At(1, 0));
  ASSERT_NO_FATAL_FAILURE(BeamDown({0, 1}, 40));
  ASSERT_NO_FATAL_FAILURE(BeamDown({15, 16}, 41));
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  CScoreTransposer t = Make(CScoreTransposer::kPitchMode, 6, 6, 0, 0, 1, -1, true);
  EXPECT_EQ(t.TransposeScore(1, 0, 0), 1);
  EXPECT_EQ(Direction(1, 0, 0), stem::kUp) << "the group's notes lie below the middle line";
  EXPECT_EQ(Direction(1, 0, 1), stem::kUp);
  EXPECT_EQ(Direction(1, 0, 15), stem::kDown) << "measure 10 is out of the range";
  EXPECT_EQ(Direction(1, 0, 16), stem::kDown);
}

TEST_F(TransposerTest, StaffAndVoiceFiltersLeaveTheOthersAlone) {
  ASSERT_NO_FATAL_FAILURE(BuildPiano());
  const std::string treble = Notes(1, 0), bass = Notes(1, 1);
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  CScoreTransposer bassOnly = Make(CScoreTransposer::kPitchMode, -1, -1, 0, 0, 2);
  EXPECT_EQ(bassOnly.TransposeScore(1, 0, 0), 1);
  EXPECT_EQ(Notes(1, 0), treble);
  EXPECT_EQ(Notes(1, 1), "131 132/128 | 131 132/128 | 131 132/128 | 131 132/128 | 131 132/128 | ")
      << "B to C, D to D sharp";
  // Voice 1 only: the lower voice of measure 9's two-voice chord.
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  CScoreTransposer lower = Make(CScoreTransposer::kPitchMode, -1, -1, 0, 0, 1, 1);
  EXPECT_EQ(lower.TransposeScore(2, 0, 0), 1);
  EXPECT_EQ(Notes(1, 0), "126 127 128 129/128 | 126 127 128 129/128 | 126 127 128 129/128 | 133 127 131 | "
                         "126 127 128 129/128 | ");
}

TEST_F(TransposerTest, ACancelledWalkStopsWhereItIs) {
  ASSERT_NO_FATAL_FAILURE(BuildPiano());
  const std::string first = Notes(0, 0), last = Notes(1, 1);
  // The user cancels while the first staff's chords are laid out.
  CancellingChordEditing cancelling;
  ScopedStoreService installed(SetStoreChordEditing, store, &cancelling);
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  ASSERT_TRUE(OpenProgress(261, true));
  SetProgressRange(0, 4);
  SetProgressStep(1);
  CScoreTransposer t = Make(CScoreTransposer::kPitchMode, -1, -1, 0, 0);
  EXPECT_EQ(t.TransposeScore(1, 0, 0), 0);
  EXPECT_NE(Notes(0, 0), first) << "the staff under way is finished";
  EXPECT_EQ(Notes(1, 1), last) << "the walk stopped before the next staff";
  CloseProgress();
  // Without a progress dialog the walk runs to the end.
  CScoreTransposer quiet = Make(CScoreTransposer::kPitchMode, -1, -1, 0, 0);
  EXPECT_EQ(quiet.TransposeScore(1, 0, 0), 1);
  EXPECT_NE(Notes(1, 1), last);
}
