/*
 * Checks guitar chord records through their cursor: the name built from root, suffix and bass,
 * edits of the string diagram, the search in a chord library and insertion into a score stream.
 * Apart from the stream test, the work is done on detached 72-byte records that the Chord helper
 * fills byte by byte, so the effect of a cursor method can be read from the raw bytes. Library
 * lookups reach their dialog through an installable service, which one test replaces with a fake
 * that supplies the library and logs its calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/model/guitar_chord_library.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score_fixture.h"

namespace {

// A detached chord with a name and finger frets on six strings.
struct Chord {
  CGuitarChordCursor cursor{3, 90};
  // Root and bass hold the note in the low bits and an accidental above it: 1 is C, 1 | 0x40 is C
  // sharp and 7 | 0x80 is B flat.
  Chord(int root, const char* suffix, int bass, std::vector<int> frets = {}, int baseFret = 1) {
    cursor.CreateDetached();
    uint8_t* rec = cursor.GetRecord();
    rec[16] = static_cast<uint8_t>(root);
    rec[17] = static_cast<uint8_t>(bass);
    // A short suffix is padded with zeros to three bytes, but a full one such as "maj" gets no NUL
    // from strncpy, so byte 21 keeps what CreateDetached left there.
    std::strncpy(reinterpret_cast<char*>(rec + 18), suffix, 3);
    // The high nibble is the number of strings and the low one the number of frets: 0x65 is six
    // strings by five frets.
    rec[38] = 0x65;
    rec[39] = static_cast<uint8_t>(baseFret);
    // Every string has a 16-bit entry from byte 40 on. Fret 3 becomes 0x13, the mark 0x10 joined
    // with the fret, and 0 leaves the string unmarked.
    for (size_t i = 0; i < frets.size(); ++i) Put16(rec, 40 + 2 * i, frets[i] ? (0x10 | frets[i]) : 0);
  }
  uint8_t* Rec() { return cursor.GetRecord(); }
  std::string Name(int flags) {
    // The display flags belong to the cursor and not to the record, so they must be set before the
    // name is built.
    cursor.m_nDisplayFlags = static_cast<uint16_t>(flags);
    std::string name;
    cursor.GetChordName(&name);
    return name;
  }
};

// Flag 0x10 picks the short suffix: with 3 an A minor reads "Amin", with 0x13 "Am", whether the
// record holds "m" or "mi". "dim" has one form for both, and root 0 gives a single space.
TEST(GuitarChordNames, SuffixFormsAndBass) {
  const struct {
    int root;
    const char* suffix;
    int bass;
    int flags;
    const char* name;
  } cases[] = {
      {1 | 0x40, "maj", 5 | 0x80, 3, "C#maj/Gb"},  {1 | 0x40, "maj", 5 | 0x80, 0x13, "C#M/Gb"},
      {6, "m", 0, 3, "Amin"},                      {6, "mi", 0, 0x13, "Am"},
      {2, "dim", 0, 3, "Ddim"},                    {2, "dim", 0, 0x13, "Ddim"},
      {7 | 0x80, "", 3, 3, "Bb/E"},                {0, "", 0, 3, " "},
  };
  for (const auto& c : cases) {
    Chord chord(c.root, c.suffix, c.bass);
    EXPECT_EQ(chord.Name(c.flags), c.name) << c.suffix;
  }
  Chord texts(1, "m", 0);
  // The two extra texts start at bytes 22 and 28 and follow the suffix in that order. Both copies
  // include the NUL.
  std::memcpy(texts.Rec() + 22, "7b5", 4);
  std::memcpy(texts.Rec() + 28, "add9", 5);
  EXPECT_EQ(texts.Name(0x13), "Cm7b5add9");
}

TEST(GuitarChordNames, SetChordNameWritesOnlyChanges) {
  Chord chord(1, "", 0);
  EXPECT_TRUE(chord.cursor.SetChordName(4, 0, "min", "7", nullptr));
  // The suffix is stored in its shortest form, so "min" and "m" leave the same bytes and the
  // second call below finds nothing to change.
  EXPECT_STREQ(reinterpret_cast<const char*>(chord.Rec() + 18), "m");
  std::vector<uint8_t> before(chord.Rec(), chord.Rec() + 72);
  EXPECT_FALSE(chord.cursor.SetChordName(4, 0, "m", "7", nullptr));
  EXPECT_EQ(std::vector<uint8_t>(chord.Rec(), chord.Rec() + 72), before);
  EXPECT_TRUE(chord.cursor.SetChordName(4, 0, nullptr, "sus4add", "abcdefghijkl"));
  // The fields at 22 and 28 take 6 and 10 bytes with their NUL, so five and nine letters survive.
  // Byte 37 is the last NUL, directly before the diagram size in byte 38.
  EXPECT_STREQ(reinterpret_cast<const char*>(chord.Rec() + 22), "sus4a");
  EXPECT_STREQ(reinterpret_cast<const char*>(chord.Rec() + 28), "abcdefghi");
  EXPECT_EQ(chord.Rec()[37], 0);
  // This cursor never got a record, so there is nothing to write and the call reports no change.
  CGuitarChordCursor none(3, 90);
  EXPECT_FALSE(none.SetChordName(1, 0, "m", nullptr, nullptr));
}

TEST(GuitarChordDiagrams, StringEntriesFretsAndBarres) {
  Chord chord(1, "", 0);
  uint8_t* rec = chord.Rec();
  auto entry = [&](int s) { return GetU16(rec, 40 + 2 * static_cast<size_t>(s)); };
  EXPECT_EQ(chord.cursor.SetStringMark(1, 2, 0x10), 1);
  EXPECT_EQ(entry(1), 0x12);
  EXPECT_EQ(chord.cursor.SetStringMark(9, 9, 0x20), 1) << "clamped to the last string and fret";
  // Strings and frets count from 0, so in a six by five diagram the last ones are 5 and 4, which
  // with mark 0x20 gives 0x24.
  EXPECT_EQ(entry(5), 0x24);
  EXPECT_EQ(chord.cursor.SetStringFret(1, 3), 1);
  // The fretted position goes into the second byte and sets 0x80, while the mark 0x12 stays:
  // 0x0300 | 0x80 | 0x12.
  EXPECT_EQ(entry(1), 0x0392);
  EXPECT_EQ(chord.cursor.SetBarre(1, 4), 1);
  // The barre takes the top nibble, so 4 turns 0x0392 into 0x4392.
  EXPECT_EQ(entry(1), 0x4392);
  EXPECT_EQ(chord.cursor.SetStringFret(2, 1), 1);
  EXPECT_EQ(chord.cursor.SetBarre(2, 5), 1);
  EXPECT_EQ(chord.cursor.SetBarre(2, 1), 1) << "only clears the barre of string 2";
  EXPECT_EQ(entry(2), 0x0180);
  EXPECT_EQ(entry(1), 0x4392);
  EXPECT_EQ(chord.cursor.ClearFrets(), 1);
  EXPECT_EQ(entry(2), 0x00) << "fretted without barre loses the fret";
  EXPECT_EQ(entry(1), 0x4392) << "a barre stays";
  EXPECT_EQ(chord.cursor.ClearString(9), 1);
  EXPECT_EQ(entry(4), 0);
  EXPECT_EQ(chord.cursor.Reset(), 1);
  // Reset empties the string entries but keeps the root, the diagram size and the base fret;
  // EraseDiagram below clears the size as well.
  EXPECT_EQ(rec[16], 1);
  EXPECT_EQ(rec[38], 0x65);
  EXPECT_EQ(rec[39], 1);
  EXPECT_EQ(entry(1), 0);
  EXPECT_EQ(chord.cursor.EraseDiagram(), 1);
  EXPECT_EQ(rec[38], 0);
}

// The chord asked must be the lower one. Frets 1, 2, 3 match 3, 4, 5 because each string is two
// frets higher; 1, 3, 3 fails because only one string moved.
TEST(GuitarChordDiagrams, SameShapeHigherOnTheNeckIsOneSided) {
  Chord low(1, "", 0, {0, 1, 2, 3, 0, 0});
  Chord high(4, "", 0, {0, 3, 4, 5, 0, 0});
  EXPECT_TRUE(low.cursor.IsSameShape(high.Rec()));
  EXPECT_FALSE(high.cursor.IsSameShape(low.Rec()));
  Chord other(1, "", 0, {0, 1, 3, 3, 0, 0});
  EXPECT_FALSE(low.cursor.IsSameShape(other.Rec()));
  other.Rec()[38] = 0x45;
  EXPECT_FALSE(low.cursor.IsSameShape(other.Rec())) << "different string counts";
}

// A dialog that answers from a table and a library of chords.
class FakeChordDialogs : public GuitarChordDialogService {
 public:
  int RunChordDialog(int value, uint8_t* chord, uint16_t* flags, int* scale, int* index) override {
    calls.push_back(value);
    // A refusal returns before anything is written, so the caller's chord, flags and scale stay as
    // they were.
    if (!ok) return 0;
    chord[16] = 5;
    *flags = 1;
    *scale = 250;
    *index = chosen;
    return 1;
  }
  int LoadDefaultLibrary(CGuitarChordLibrary* library) override {
    for (const auto& c : chords) library->Add(c);
    return library->GetCount();
  }
  std::vector<int> calls;
  bool ok = true;
  int chosen = 1;
  std::vector<GuitarChordShape> chords;
};

GuitarChordShape ShapeOf(Chord& chord) {
  GuitarChordShape shape;
  // A library shape is the record without its 16-byte head: 16 + 56 makes up the full 72 bytes.
  std::memcpy(shape.data(), chord.Rec() + 16, 56);
  return shape;
}

// No dialog service is installed here, so a lookup ends as a cancelled one: -1 and an untouched
// record. The default library then stays empty.
TEST(GuitarChordLibrary, NullDialogCancelsAndNullLibraryFindsNothing) {
  Chord chord(1, "m", 0);
  const std::vector<uint8_t> before(chord.Rec(), chord.Rec() + 72);
  EXPECT_EQ(chord.cursor.LookupInLibrary(2), -1);
  EXPECT_EQ(std::vector<uint8_t>(chord.Rec(), chord.Rec() + 72), before);
  CGuitarChordLibrary library;
  EXPECT_EQ(library.LoadDefault(), 0);
  EXPECT_FALSE(chord.cursor.FindShapeInLibrary(library, false, false));
}

TEST(GuitarChordLibrary, LookupAndShapeSearch) {
  FakeChordDialogs dialogs;
  // The fake is declared before the guard and so is destroyed after it.
  ScopedService installed(SetGuitarChordDialogService, static_cast<GuitarChordDialogService*>(&dialogs));
  Chord c(1, "", 0, {0, 3, 2, 0, 1, 0}), d(2, "m", 0, {0, 0, 0, 2, 3, 1});
  Chord dSharp(2 | 0x40, "m", 0, {0, 0, 0, 3, 4, 2}), eFlat(3 | 0x80, "m", 0, {0, 0, 0, 3, 4, 2});
  // The order matters, as results are indexes into it: C is 0, D minor 1, E flat minor 2 and D
  // sharp minor 3.
  dialogs.chords = {ShapeOf(c), ShapeOf(d), ShapeOf(eFlat), ShapeOf(dSharp)};

  Chord exact(2, "m", 0, {0, 0, 0, 2, 3, 1});
  EXPECT_EQ(exact.cursor.LookupInLibrary(1), 1) << "an exact match asks nothing";
  EXPECT_TRUE(dialogs.calls.empty());

  // The name fits but there are no frets, so no exact match exists and the dialog is run once. Its
  // chosen index becomes the result.
  Chord named(2, "m", 0);
  dialogs.chosen = 3;
  EXPECT_EQ(named.cursor.LookupInLibrary(2), 3);
  EXPECT_EQ(dialogs.calls, (std::vector<int>{1024}));
  EXPECT_EQ(named.Rec()[16], 5) << "the dialog's chord is written back";

  // Shape search: a flat match ends the search when flats are preferred, else the sharp one.
  const struct {
    bool sharp, flat;
    int root;
    bool found;
  } cases[] = {{false, false, 3 | 0x80, true}, {false, true, 3 | 0x80, true}, {true, false, 2 | 0x40, true}};
  for (const auto& k : cases) {
    // A new chord for every case, since a hit overwrites the root. Its frets 2, 3, 1 lie one below
    // the library's 3, 4, 2, the direction in which shapes match.
    Chord shape(1, "", 0, {0, 0, 0, 2, 3, 1});
    CGuitarChordLibrary library;
    library.Add(ShapeOf(eFlat));
    library.Add(ShapeOf(dSharp));
    EXPECT_EQ(shape.cursor.FindShapeInLibrary(library, k.sharp, k.flat), k.found);
    EXPECT_EQ(shape.Rec()[16], k.root) << k.sharp << k.flat;
  }
}

class GuitarChordStreamTest : public SingleStaffScoreFixture {};

TEST_F(GuitarChordStreamTest, InsertChordTakesTheContentAtTheRectangle) {
  // The whole block is kept, header included, so the comparison after Remove also covers the
  // stream's own counters.
  const std::vector<uint8_t> before(S(), S() + GetU16(S(), stream::kBlockSize));
  Chord shape(5, "m", 0, {0, 0, 0, 2, 3, 1});
  // Inserted from a cursor on a private copy: the copy goes, the stream gets the symbol.
  uint8_t copy[72];
  std::memcpy(copy, shape.Rec(), sizeof copy);
  CGuitarChordCursor chord(score.get(), 0, -1, 3, 90);
  chord.AttachCopy(copy);
  const int at = chord.InsertChord(shape.Rec(), RECT{300, 250, 360, 290});
  ASSERT_GE(at, 0);
  const uint8_t* rec = StreamRecordAt(S(), at);
  EXPECT_EQ(chord.GetRecord(), rec);
  EXPECT_EQ(std::memcmp(rec, "guch", 4), 0);
  // Only the bytes from 16 on must equal the source, since the head holds the extent, which comes
  // from the rectangle.
  EXPECT_EQ(std::memcmp(rec + 16, shape.Rec() + 16, 56), 0);
  EXPECT_EQ(chord.Remove(), 1);
  EXPECT_EQ(std::vector<uint8_t>(S(), S() + GetU16(S(), stream::kBlockSize)), before);
  CGuitarChordCursor detached(3, 90);
  EXPECT_EQ(detached.InsertChord(shape.Rec(), RECT{300, 250, 360, 290}), -1) << "no stream";
}

}  // namespace
