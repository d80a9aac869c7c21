// The chord library: its order and label searches, the ".GCL" file of every version with the damaged
// ones refused, the built-in chords (each checked here to sound its label's notes) and the default
// library's fallbacks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "platform/bytes.h"
#include "platform/testing/scoped_service.h"
#include "platform/testing/scratch_dir.h"
#include "score/model/guitar_chord_library.h"
#include "score/model/tests/score_fixture.h"

namespace cl = chord_library;

namespace {

// root: letter 1-7 plus 0x40 sharp / 0x80 flat.
GuitarChordShape LibChord(uint8_t root, const char* tonality = "", const char* extension = "",
                       const char* augmentation = "", uint8_t position = 1, uint16_t firstString = 0x11) {
  // The zero fill ends each text, since strlen leaves the terminator out, and gives the other five
  // strings an entry of 0. Callers must pass texts that fit their fields.
  GuitarChordShape c{};
  c[cl::kRoot] = root;
  std::memcpy(c.data() + cl::kTonality, tonality, std::strlen(tonality));
  std::memcpy(c.data() + cl::kExtension, extension, std::strlen(extension));
  std::memcpy(c.data() + cl::kAugmentation, augmentation, std::strlen(augmentation));
  c[cl::kGrid] = 0x65;
  c[cl::kPosition] = position;
  PutLE16(c.data(), cl::kStrings, firstString);
  return c;
}

// Builds a 12-byte header of magic, version and count, the numbers in little-endian order, then
// the body. The count is not tied to the body, so a test can claim more chords than it supplies.
QByteArray FileBytes(uint32_t version, uint32_t count, const QByteArray& body) {
  QByteArray bytes("glib");
  uint8_t word[8];
  PutLE32(word, 0, version);
  PutLE32(word, 4, count);
  bytes.append(reinterpret_cast<const char*>(word), 8);
  return bytes + body;
}

QByteArray RawChord(const GuitarChordShape& c) { return QByteArray(reinterpret_cast<const char*>(c.data()), 56); }
// Versions 1 and 2 have 14 bytes ahead of each 56-byte chord, 70 in all. The filler is not zero,
// so a reader taking it for chord data would show.
QByteArray OldChord(const GuitarChordShape& c) { return QByteArray(14, '\x5A') + RawChord(c); }

void WriteChordFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  // Closing f at the end of the function flushes the data, so callers can read the file at once.
  f.write(bytes);
}

QByteArray ReadChordFile(const QString& path) {
  QFile f(path);
  // A file that cannot be opened gives an empty array, the same as an empty file.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ChordLibrary : public ::testing::Test {
 protected:
  // Must stay ahead of messagesOn, which is given its address: members are destroyed in reverse
  // order, so the recorder outlives the scope that uses it.
  RecordingMessages messages;
  ScopedService<ScoreMessageService> messagesOn{SetScoreMessageService, &messages};
  ScratchDir dir;
  // Counted from a temporary library, this is the size the fallbacks are expected to give.
  int builtIn = CGuitarChordLibrary().LoadBuiltIn();
};

TEST_F(ChordLibrary, SortsNaturalsThenSharpsThenFlatsWithPrimariesFirst) {
  CGuitarChordLibrary library;
  const uint8_t cSharp = 1 | 0x40, dFlat = 2 | 0x80;
  library.Add(LibChord(dFlat));
  library.Add(LibChord(cSharp));
  library.Add(LibChord(7));                        // B
  library.Add(LibChord(1, "", "", "", 3));         // C, third fret
  library.Add(LibChord(1, "", "", "", 1 | 0x80));  // C, primary
  library.Add(LibChord(2, "m"));
  library.Sort();
  // As bytes the roots rise in the wanted order: 1, 2 and 7, then 0x41 for C sharp and 0x82 for D
  // flat.
  const uint8_t roots[] = {1, 1, 2, 7, cSharp, dFlat};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(library.ElementAt(i)[cl::kRoot], roots[i]) << i;
  // The primary diagram's position byte is 0x81 and the other's is 3, so plain ascending order of
  // that byte would put the third fret first.
  EXPECT_TRUE(library.ElementAt(0)[cl::kPosition] & cl::kPrimary) << "the primary diagram first";
}

TEST_F(ChordLibrary, LabelsCompareTonalitiesByShortFormAndAugmentationsWithoutCase) {
  // The pairs mark the limits of the rule: "min" equals "m", but "dim" differs from "Dim", so
  // tonalities are matched by short form and still keep their case. An added "sus" or a sharp on
  // the root makes another label.
  const struct {
    GuitarChordShape a, b;
    bool equal;
  } cases[] = {
      {LibChord(1, "maj", "7"), LibChord(1, "M", "7"), true},
      {LibChord(1, "min"), LibChord(1, "m"), true},
      {LibChord(1, "", "", "(B5)"), LibChord(1, "", "", "(b5)"), true},
      {LibChord(1, "", "7"), LibChord(1, "", "7", "sus"), false},
      {LibChord(1, "dim"), LibChord(1, "Dim"), false},
      {LibChord(5, "m", "7"), LibChord(5 | 0x40, "m", "7"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(CompareChordLabels(c.a.data(), c.b.data()) == 0, c.equal);
  // Extensions keep their case.
  GuitarChordShape lower = LibChord(1, "", "add"), upper = LibChord(1, "", "ADD");
  EXPECT_NE(CompareChordLabels(lower.data(), upper.data()), 0);
}

TEST_F(ChordLibrary, PrimaryCountAndRankWithinALabel) {
  CGuitarChordLibrary library;
  library.Add(LibChord(5, "", "", "", 1 | 0x80));
  library.Add(LibChord(1));
  library.Add(LibChord(5, "", "", "", 3));
  library.Add(LibChord(5, "", "", "", 7 | 0x80));
  // The G entries are at 0, 2 and 3, with a C between them. Making entry 2 primary has to clear
  // the flag on 0 and 3; the result is the number of entries with that label.
  EXPECT_EQ(library.SetPrimary(2), 3);
  int primaries = 0;
  for (int i = 0; i < library.GetCount(); ++i) primaries += (library.ElementAt(i)[cl::kPosition] & cl::kPrimary) != 0;
  EXPECT_EQ(primaries, 1);
  EXPECT_TRUE(library.ElementAt(2)[cl::kPosition] & cl::kPrimary);
  // CountLabel takes an entry index and replaces it with the rank inside the label: entry 3 is the
  // third G, so rank 2.
  int index = 3;
  EXPECT_EQ(library.CountLabel(&index), 3);
  EXPECT_EQ(index, 2);
  // An index past the end gives a count of 0 and the rank -1.
  index = 9;
  EXPECT_EQ(library.CountLabel(&index), 0);
  EXPECT_EQ(index, -1);
}

TEST_F(ChordLibrary, ShiftDotsMovesBarreDotsWithinTheDiagram) {
  CGuitarChordLibrary library;
  // (entry before, after up, after down): marker rows stay; row 0 stays up, the last row stays down.
  const uint16_t cases[][3] = {{0x0281, 0x0181, 0x0381}, {0x0080, 0x0080, 0x0180}, {0x0480, 0x0380, 0x0480}, {0x0213, 0x0213, 0x0213}};
  // The dot's row is in bits 8 to 11: 0x0281 has row 2 and goes to 1 or 3, while the low byte is
  // kept. 0x0480 is in row 4, the last, so it only moves up.
  for (const auto& c : cases) {
    for (int direction : {-1, 1}) {
      // Emptied each time, so that entry 0 is the chord just added and not one already shifted.
      library.SetSize(0);
      library.Add(LibChord(1, "", "", "", 1, c[0]));
      library.ShiftDots(direction);
      EXPECT_EQ(GetLE16(library.ElementAt(0).data(), cl::kStrings), c[direction < 0 ? 1 : 2]) << std::hex << c[0];
    }
  }
}

TEST_F(ChordLibrary, ReadsEveryVersionAndRefusesDamagedFiles) {
  const GuitarChordShape a = LibChord(1, "m", "7", "", 1, 0x0281), b = LibChord(5), c = LibChord(6, "", "9");
  const QString path = dir.file("lib.GCL");
  // Version 3 is all or nothing: one missing byte refuses every chord. Versions 1 and 2 keep the
  // whole 70-byte chords that are there when the count claims more, so 3 of 4 are read and the
  // 40-byte tail is ignored. An unknown version or magic gives -1, one message and the built-in
  // chords; a file too short for the header gives -1 and an empty library. The huge count times 56
  // exceeds 32 bits, so a size check must not wrap.
  const struct {
    const char* what;
    QByteArray bytes;
    int result;
    int count;
    int warnings;
  } cases[] = {
      {"version 3", FileBytes(3, 3, RawChord(a) + RawChord(b) + RawChord(c)), 3, 3, 0},
      {"version 3 one byte short", FileBytes(3, 3, RawChord(a) + RawChord(b) + RawChord(c).left(55)), 0, 0, 0},
      {"count 0x7FFFFFFF in 12 bytes", FileBytes(3, 0x7FFFFFFF, {}), 0, 0, 0},
      {"version 2 with a 40-byte tail", FileBytes(2, 4, OldChord(a) + OldChord(b) + OldChord(c) + QByteArray(40, 'x')), 3, 3, 0},
      {"version 1 huge count", FileBytes(1, 0x7FFFFFFF, OldChord(a)), 1, 1, 0},
      {"version 4", FileBytes(4, 1, RawChord(a)), -1, builtIn, 1},
      {"bad magic", QByteArray("GLIB") + FileBytes(3, 1, RawChord(a)).mid(4), -1, builtIn, 1},
      {"8 bytes", QByteArray("glib\3\0\0\0"), -1, 0, 0},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    WriteChordFile(path, t.bytes);
    // The recorder belongs to the fixture and would carry messages over from the case before.
    messages.shown.clear();
    CGuitarChordLibrary library;
    EXPECT_EQ(library.ReadFile(path), t.result);
    EXPECT_EQ(library.GetCount(), t.count);
    EXPECT_EQ(messages.shown.size(), t.warnings);
    if (t.warnings) {
      EXPECT_TRUE(messages.shown.value(0).contains("not guitar chord library"));
    }
  }
  // Version 1 dots were stored a row lower.
  WriteChordFile(path, FileBytes(1, 1, OldChord(a)));
  CGuitarChordLibrary old;
  ASSERT_EQ(old.ReadFile(path), 1);
  // The stored 0x0281 has its dot in row 2; reading version 1 moves it to row 1 and keeps the low
  // byte.
  EXPECT_EQ(GetLE16(old.ElementAt(0).data(), cl::kStrings), 0x0181);
}

TEST_F(ChordLibrary, WritesVersionThreeAndReadsItBack) {
  CGuitarChordLibrary library;
  // Fills all three texts, the primary bit and bits above the dot's row, so comparing whole shapes
  // shows a part lost on the way.
  library.Add(LibChord(1, "m", "7", "(b5)", 3 | 0x80, 0x3281));
  library.Add(LibChord(7 | 0x80, "aug"));
  const QString path = dir.file("sub/out.GCL");
  ASSERT_TRUE(library.WriteFile(path));
  EXPECT_EQ(ReadChordFile(path).size(), 12 + 2 * 56);
  CGuitarChordLibrary back;
  EXPECT_EQ(back.ReadFile(path), 2);
  EXPECT_EQ(back.Chords(), library.Chords());
}

TEST_F(ChordLibrary, TheDefaultLibraryFallsBackToTheBuiltInChordsAndKeepsADamagedFile) {
  ASSERT_GT(builtIn, 500);
  const QString path = GetDefaultLibraryPath();
  // This path does not come from the fixture's scratch directory, so a file left there has to go
  // first, and the test removes its own at the end.
  QFile::remove(path);
  CGuitarChordLibrary library;
  EXPECT_EQ(LoadDefaultChordLibrary(&library), builtIn) << "no file";
  EXPECT_TRUE(messages.shown.isEmpty());

  // Claims ten chords and holds one, which version 3 refuses. The fallback then comes with a
  // message, unlike the silent one for a missing file.
  const QByteArray truncated = FileBytes(3, 10, RawChord(LibChord(1)));
  WriteChordFile(path, truncated);
  EXPECT_EQ(LoadDefaultChordLibrary(&library), builtIn) << "a truncated default file";
  EXPECT_EQ(messages.shown.size(), 1);
  // The loader must not write the built-in chords over the damaged file.
  EXPECT_EQ(ReadChordFile(path), truncated);

  WriteChordFile(path, FileBytes(3, 1, RawChord(LibChord(4, "m"))));
  EXPECT_EQ(LoadDefaultChordLibrary(&library), 1);
  QFile::remove(path);
}

// The notes each built-in diagram sounds, read from its entries in standard tuning, against the
// notes of its label.
TEST_F(ChordLibrary, EveryBuiltInDiagramSoundsItsLabel) {
  CGuitarChordLibrary library;
  ASSERT_EQ(library.LoadBuiltIn(), builtIn);
  // MIDI note numbers of the open strings, from the low E up.
  const int tuning[6] = {40, 45, 50, 55, 59, 64};
  // Semitones above C, indexed by letters 1 to 7; index 0 is padding.
  const int letterPitch[8] = {0, 0, 2, 4, 5, 7, 9, 11};
  // Keys join tonality, extension and augmentation with bars; values are semitones above the root.
  const std::map<std::string, std::set<int>> intervals = {
      {"||", {0, 4, 7}},        {"m||", {0, 3, 7}},       {"|7|", {0, 4, 7, 10}},  {"m|7|", {0, 3, 7, 10}},
      {"M|7|", {0, 4, 7, 11}},  {"|6|", {0, 4, 7, 9}},    {"m|6|", {0, 3, 7, 9}},  {"|9|", {0, 2, 4, 7, 10}},
      {"||sus", {0, 5, 7}},     {"|7|sus", {0, 5, 7, 10}}, {"dim||", {0, 3, 6}},   {"aug||", {0, 4, 8}},
      {"m|7|(b5)", {0, 3, 6, 10}},
  };
  std::set<std::string> labels;
  int primaries = 0;
  for (const GuitarChordShape& c : library.Chords()) {
    const uint8_t root = c[cl::kRoot];
    // A flat adds 11, one less modulo 12 without going negative: D flat is 2 + 11 = 13, giving 1.
    const int rootPitch = (letterPitch[root & 7] + ((root & 0x40) ? 1 : 0) + ((root & 0x80) ? 11 : 0)) % 12;
    const auto text = [&](size_t at) { return std::string(reinterpret_cast<const char*>(c.data() + at)); };
    const std::string quality = text(cl::kTonality) + "|" + text(cl::kExtension) + "|" + text(cl::kAugmentation);
    SCOPED_TRACE(std::to_string(root) + " " + quality);
    // Ends the test at a label the table lacks, because intervals.at below would throw.
    ASSERT_EQ(intervals.count(quality), 1u);
    ASSERT_EQ(c[cl::kGrid], 0x65);
    // The mask takes the primary bit off the fret number.
    const int position = c[cl::kPosition] & 0x0F;
    std::set<int> sounding;
    int lowest = 999;
    for (int s = 0; s < 6; ++s) {
      const uint16_t e = GetLE16(c.data(), cl::kStrings + 2 * s);
      // Bits 4 and 5 hold the kind of entry; strings of a kind other than 1 are left out of the
      // sound.
      if (((e >> 4) & 3) != 1) continue;
      const int row = e & 0x0F;
      // Row 0 is the open string and other rows count from the position: row 1 at position 3 is
      // fret 3, which on the A string gives 45 + 3 = 48, a C.
      const int pitch = tuning[s] + (row == 0 ? 0 : position + row - 1);
      sounding.insert(pitch % 12);
      lowest = std::min(lowest, pitch);
    }
    std::set<int> wanted;
    for (int i : intervals.at(quality)) wanted.insert((rootPitch + i) % 12);
    // Octaves and doubled notes do not matter in these sets, but a missing or foreign note fails.
    EXPECT_EQ(sounding, wanted);
    EXPECT_EQ(lowest % 12, rootPitch) << "the root in the bass";
    // Further diagrams of the same label add nothing to the set, so its size counts labels and not
    // diagrams.
    labels.insert(std::to_string(root) + quality);
    primaries += (c[cl::kPosition] & cl::kPrimary) != 0;
  }
  EXPECT_EQ(primaries, static_cast<int>(labels.size())) << "one primary diagram a label";
}

}  // namespace
