// Staff content of the import from small hand-made files: barlines and endings, clefs, keys and
// time signatures, chords, rests, beams, dots, ties, tuplets, grace notes, marks, tempo, texts,
// chord names, lyrics and pedals; content faults that import without a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interchange/niff/tests/niff_file_builder.h"
#include "interchange/niff_import/niff_importer.h"
#include "interchange/niff_import/tests/niff_import_harness.h"
#include "platform/bytes.h"
#include "score/document/styled_text.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_stream.h"

namespace {

using namespace niff_build;
using namespace niff_import_testing;

// Keeps the low eight bits, so 0xFF and 0xFD can be passed for the signed bytes -1 and -3.
QByteArray Byte(int v) { return QByteArray(1, static_cast<char>(v)); }
// Type 1 starts a measure and type 2 is an event in it. The two time words are the same in every
// slice, so positions in these tests come from the placement alone; an event's x counts from its
// measure's start.
QByteArray Slice(int type, int x, int y = 0) { return Chunk("tmsl", Byte(type) + Be16(0) + Be16(1) + Placement(x, y)); }
QByteArray Bar(int type) { return Chunk("barl", Byte(type) + Byte(1) + Be16(1)); }
// Code 10 gives the dots of a repeat barline, and their place before or after the bar chunks
// matters. The marks tests use the same chunk with code 11 for a repeat sign.
QByteArray Dots() { return Chunk("rept", Be16(10) + Byte(1)); }
// A stem comes before its notes: the notes after it belong to it until the next stem chunk.
QByteArray Stem(const QByteArray& tags = {}) { return Chunk("stem", tags); }
// The duration words stay 1 and 4 for every note, so different durations in the results come from
// the shape, the flags or the beams.
QByteArray Note(int shape, int step, const QByteArray& tags = {}) {
  return Chunk("note", Byte(shape) + Byte(step) + Be16(1) + Be16(4) + tags);
}
QByteArray Rest(int shape, int step, const QByteArray& tags = {}) {
  return Chunk("rest", Byte(shape) + Byte(step) + Be16(1) + Be16(4) + tags);
}
QByteArray Up() { return Tag(22, Byte(0) + Byte(1) + Byte(0)); }
QByteArray Down() { return Tag(22, Byte(0) + Byte(2) + Byte(0)); }
// Chunks with the same number belong together, as the ends of a tie or slur or the points of a
// pedal do.
QByteArray Id(int id) { return Tag(18, Be16(id)); }
// Stands on the first chunk of a spanning mark only and gives the number of its chunks; that is
// how a start is told from a continuation.
QByteArray Nodes(int n) { return Tag(28, Be16(n)); }
// Copies exactly four bytes, so the identifier must be at least four characters long.
QByteArray Anchor(const char* id) { return Tag(3, QByteArray(id, 4)); }

// One staff holding `content`, with the strings of the table.
FileSpec OneStaff(const QByteArray& content, const std::vector<std::string>& strings = {}) {
  FileSpec f;
  f.strings = strings;
  PageSpec page;
  SystemSpec system;
  StaffSpec staff;
  // The height of 100 matters to the tests: with the top line at 0, the bottom line stands at 100
  // in a mark's coordinates.
  staff.x = 200, staff.y = 400, staff.w = 2000, staff.h = 100, staff.id = 0;
  staff.content = content;
  system.staves = {staff};
  page.systems = {system};
  f.pages = {page};
  return f;
}

// The records of a kind (or with a tag) on a staff, in order.
std::vector<const uint8_t*> Records(ImportHarness& h, int kind, int staff = 0, int system = 0, const char* tag = nullptr) {
  // The pointers lead into the staff's stream and are not copies, so the harness must outlive
  // them. The call also moves row 0 to the page, system and staff asked for.
  std::vector<const uint8_t*> out;
  if (!h.EnterPage(0) || !CursorEnterSystem(h.header, 0, system) || !CursorEnterStaff(h.header, 0, staff)) return out;
  uint8_t* s = CursorStream(h.header, 0);
  for (int at = 0; s && at < StreamRecordsEnd(s);) {
    const uint8_t* rec = StreamRecordAt(s, at);
    // A record of length 0 would keep the walk at the same place for ever.
    if (rec[record::kLength] == 0) break;
    // With a tag the kind is ignored, which is why callers then pass -1.
    if (tag ? std::memcmp(rec, tag, 4) == 0 : RecordGetKind(rec) == kind) out.push_back(rec);
    at += rec[record::kLength];
  }
  return out;
}

std::string Messages(const ImportHarness& h) { return h.messages.texts.join("|").toStdString(); }

TEST(NiffImportBarlines, StepCodesAndScoreTypes) {
  struct Case {
    int accumulated, type;
  };
  // 18 is a thin and a thick line, the sum checked below. 19 adds 1 for dots before them and has a
  // type of its own; 146 adds 128 for dots after them and falls back to the plain 0x81.
  const Case cases[] = {{2, 0x81}, {4, 0x82}, {18, 0x84}, {19, 0x89}, {133, 0x8A}, {179, 0x8C}, {42, 0x92}, {146, 0x81}};
  for (const Case& c : cases) EXPECT_EQ(BarlineScoreCode(c.accumulated), c.type) << c.accumulated;
  EXPECT_EQ(BarlineStepCode(0, false) + BarlineStepCode(1, true), 18);
  // Orders count from 0, so this is a fourth line, which adds nothing to the sum.
  EXPECT_EQ(BarlineStepCode(3, true), 0);
}

TEST(NiffImportBarlines, BarlinesRepeatDotsAndEndings) {
  struct Case {
    QByteArray signs;  // after an event time-slice at x 600
    int type;
    std::vector<std::string> strings;
    int endingCount;  // 0 for an ending of one number
  };
  const QByteArray thinThick = Bar(1) + Bar(2);
  // Dots before the two lines give 0x89, but after them the plain 0x81. The ending text "1. - 3."
  // is a range and stores its last number, 3, while "2." and an empty text leave the count at 0.
  const Case cases[] = {
      {Bar(1), 0x81, {}, 0},
      {thinThick, 0x84, {}, 0},
      {Dots() + thinThick, 0x89, {}, 0},
      {thinThick + Dots(), 0x81, {}, 0},
      {Bar(1) + Chunk("altg", Byte(1) + Be32(0)), 0x81, {"1. - 3."}, 3},
      {Bar(1) + Chunk("altg", Byte(3) + Be32(0)), 0x81, {"2."}, 0},
      {Bar(1) + Chunk("altg", Byte(2) + Be32(0)), 0x81, {""}, 0},
  };
  for (const Case& c : cases) {
    ImportHarness h;
    // The signs hang on an event at x 600 and the next measure starts at 600 as well, so they
    // close the first measure. The rest gives the second measure some content.
    const QByteArray content = Slice(1, 0) + Slice(2, 100) + Stem(Up()) + Note(4, 4) + Slice(2, 600) + c.signs +
                               Slice(1, 600) + Slice(2, 100) + Rest(4, 4);
    ASSERT_EQ(h.Import(Build(OneStaff(content, c.strings))), 1) << Messages(h);
    std::vector<const uint8_t*> bars = Records(h, kKindBarl);
    const uint8_t* found = nullptr;
    // The staff can hold other barlines too, so the first one of the expected type is looked for
    // rather than taken by position.
    for (const uint8_t* b : bars)
      if (b[barline::kType] == c.type && !found) found = b;
    ASSERT_NE(found, nullptr) << c.type;
    EXPECT_EQ(found[barline::kEndingCount], c.endingCount) << c.type;
  }
}

// A slice without placement gives no position for anything after it. It therefore ends the whole
// import with 0 and a message, unlike the faults further down, which cost only their own mark.
TEST(NiffImportBarlines, SliceWithoutPlacementEndsTheImport) {
  ImportHarness h;
  EXPECT_EQ(h.Import(Build(OneStaff(Chunk("tmsl", Byte(1) + Be16(0) + Be16(1)) + Bar(1)))), 0);
  EXPECT_NE(Messages(h).find("graphical"), std::string::npos) << Messages(h);
}

TEST(NiffImportSignatures, ClefValues) {
  struct Case {
    int shape, step, octave, value;
  };
  // Shape 1 on step 2 gives 1, 6 or 7 for octave numbers 0, 1 and 2, and shape 3 is told apart by
  // its step. Shape 9 lies outside 1-4 and gives 0.
  const Case cases[] = {{1, 2, 1, 6}, {1, 2, 2, 7}, {1, 2, 0, 1}, {2, 6, 1, 8}, {2, 6, 0, 2},
                        {3, 2, 0, 3}, {3, 4, 0, 4}, {3, 0, 0, 5}, {4, 4, 0, 10}, {9, 0, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(NiffClefValue(c.shape, c.step, c.octave), c.value) << c.shape << c.step;
}

TEST(NiffImportSignatures, ClefsKeysAndTimesReachTheScore) {
  struct Case {
    QByteArray chunk;
    int kind;
    std::vector<int> bytes;  // (field offset, value) pairs of the first record of the kind
  };
  // Key byte 10 is expected as three flats (10 - 7) and 2 as two sharps. A time numerator of 0xFF
  // is stored as 0, with the denominator kept.
  const Case cases[] = {
      {Chunk("clef", Byte(1) + Byte(2) + Byte(1) + Placement(20, 0)), kKindClef, {clef::kValue, 6}},
      {Chunk("clef", Byte(3) + Byte(4) + Byte(0) + Placement(20, 0)), kKindClef, {clef::kValue, 4}},
      {Chunk("keys", Byte(10) + Placement(120, 0)), kKindKysg, {key_sig::kType, key_sig::kFlats, key_sig::kCount, 3}},
      {Chunk("keys", Byte(2) + Placement(120, 0)), kKindKysg, {key_sig::kType, key_sig::kSharps, key_sig::kCount, 2}},
      {Chunk("time", Byte(0xFF) + Byte(4) + Placement(200, 0)), kKindTmsg, {time_sig::kNumerator, 0, time_sig::kDenominator, 4}},
      {Chunk("time", Byte(3) + Byte(8) + Placement(200, 0)), kKindTmsg, {time_sig::kNumerator, 3, time_sig::kDenominator, 8}},
  };
  for (const Case& c : cases) {
    ImportHarness h;
    // The clef cases go without the opening clef, as the check reads the first record of the kind
    // and would otherwise find the opening one.
    const QByteArray opening = c.kind == kKindClef ? QByteArray() : Chunk("clef", Byte(1) + Byte(2) + Byte(0) + Placement(20, 0));
    ASSERT_EQ(h.Import(Build(OneStaff(Slice(1, 0) + opening + c.chunk + Slice(2, 300) + Stem(Up()) + Note(4, 4)))), 1);
    const std::vector<const uint8_t*> found = Records(h, c.kind);
    ASSERT_FALSE(found.empty()) << c.kind;
    // Offsets and values alternate, hence the step of two. The mask leaves the field's top bit out
    // of the comparison.
    for (size_t i = 0; i + 1 < c.bytes.size(); i += 2)
      EXPECT_EQ(found.front()[c.bytes[i]] & 0x7F, c.bytes[i + 1]) << c.kind << " field " << c.bytes[i];
  }
  // Values out of range drop their own sign only: 0xFD is -3 as a signed byte, shape 7 is no clef,
  // and the import still returns 1.
  ImportHarness none;
  ASSERT_EQ(none.Import(Build(OneStaff(Slice(1, 0) + Chunk("keys", Byte(0xFD) + Placement(120, 0)) +
                                       Chunk("clef", Byte(7) + Byte(2) + Byte(0))))), 1);
  EXPECT_TRUE(Records(none, kKindKysg).empty()) << "key byte -3";
  EXPECT_TRUE(Records(none, kKindClef).empty()) << "clef shape 7";
}

TEST(NiffImportSignatures, TimeOnTheFirstOfTwoStavesReachesBoth) {
  const QByteArray clef = Chunk("clef", Byte(1) + Byte(2) + Byte(0) + Placement(20, 0));
  FileSpec f = OneStaff(Slice(1, 0) + clef + Chunk("time", Byte(3) + Byte(4) + Placement(200, 0)) + Slice(2, 300) +
                        Stem(Up()) + Note(4, 4));
  // The copy takes over the first staff's size. It needs a y below that staff, which ends at 500,
  // and an identifier of its own.
  StaffSpec second = f.pages[0].systems[0].staves[0];
  second.y = 700, second.id = 1;
  second.content = Slice(1, 0) + clef + Slice(2, 300) + Stem(Up()) + Note(4, 4);
  f.pages[0].systems[0].staves.push_back(second);
  ImportHarness h;
  ASSERT_EQ(h.Import(Build(f)), 1) << Messages(h);
  for (int staff = 0; staff < 2; ++staff) {
    const std::vector<const uint8_t*> times = Records(h, kKindTmsg, staff);
    // Exactly one record on each staff: the second gets the time signature although its content
    // has none, and the first does not get it twice.
    ASSERT_EQ(times.size(), 1u) << staff;
    EXPECT_EQ(times.front()[time_sig::kNumerator], 3) << staff;
  }
}

struct StemView {
  int code, flags, dots;
};
// Copies the values out, so that the result does not depend on the stream afterwards. Of the flags
// only the low four bits are kept.
std::vector<StemView> Stems(ImportHarness& h) {
  std::vector<StemView> out;
  for (const uint8_t* s : Records(h, kKindStem))
    out.push_back({s[stem::kDuration], s[stem::kFlags] & 0x0F, s[stem::kDots] & stem::kDotMask});
  return out;
}

TEST(NiffImportChords, DurationsAndStemFormsFromShapes) {
  struct Case {
    QByteArray content;  // after a measure start
    int code, form;
  };
  // One beam or one flag takes shape 4 to code 5, and two flags take it to 6. Without either,
  // shapes 7, 3 and 2 give 4, 3 and 2. A stem without the direction tag on shape 2 gets no
  // direction.
  const Case cases[] = {
      {Slice(2, 100) + Stem(Up()) + Chunk("beam", Byte(0) + Byte(1)) + Note(4, 4), 5, 10},
      {Slice(2, 100) + Stem(Up() + Tag(27, Byte(2))) + Note(4, 4), 6, 9},
      {Slice(2, 100) + Stem(Down() + Tag(27, Byte(1))) + Note(4, 4), 5, 5},
      {Slice(2, 100) + Stem(Up()) + Note(7, 4), 4, 9},
      {Slice(2, 100) + Stem(Up()) + Note(3, 4), 3, 9},
      {Slice(2, 100) + Stem() + Note(2, 4), 2, 0},
  };
  for (const Case& c : cases) {
    ImportHarness h;
    ASSERT_EQ(h.Import(Build(OneStaff(Slice(1, 0) + c.content))), 1) << Messages(h);
    const std::vector<StemView> stems = Stems(h);
    ASSERT_EQ(stems.size(), 1u) << c.code;
    EXPECT_EQ(stems[0].code, c.code);
    // Only the direction bits are compared; the other bits of `form` do not count.
    EXPECT_EQ(stems[0].flags & (stem::kUp | stem::kDown), c.form & (stem::kUp | stem::kDown)) << c.code;
  }
}

TEST(NiffImportChords, TwoStemsAtOneSliceAndOneDotForAChord) {
  ImportHarness h;
  // The first two stems name no direction and share x 100, so the import has to choose: the first
  // goes up and the second down. The last stem has a dot chunk after each of its two notes and
  // must still end with one dot, not two.
  const QByteArray content = Slice(1, 0) + Slice(2, 100) + Stem() + Note(4, 6) + Stem() + Note(4, 1) + Slice(2, 400) +
                             Stem(Up()) + Note(3, 2) + Chunk("augd", {}) + Note(3, 4) + Chunk("augd", {});
  ASSERT_EQ(h.Import(Build(OneStaff(content))), 1) << Messages(h);
  const std::vector<StemView> stems = Stems(h);
  ASSERT_EQ(stems.size(), 3u);
  EXPECT_TRUE(stems[0].flags & stem::kUp);
  EXPECT_TRUE(stems[1].flags & stem::kDown);
  EXPECT_EQ(stems[2].dots, 1);
}

TEST(NiffImportChords, TiesStartOnlyWithTheirFirstNode) {
  // Without the node count on the first chunk both chunks are ends. No tie is then waiting for
  // them, and no record may appear.
  for (bool start : {true, false}) {
    ImportHarness h;
    const QByteArray tie = Chunk("tie ", start ? Nodes(2) + Id(5) : Id(5));
    const QByteArray content = Slice(1, 0) + Slice(2, 100) + Stem(Up()) + Note(4, 4) + tie + Slice(2, 500) +
                               Stem(Up()) + Note(4, 4) + Chunk("tie ", Id(5));
    ASSERT_EQ(h.Import(Build(OneStaff(content))), 1) << Messages(h);
    EXPECT_EQ(Records(h, kKindTieb).size(), start ? 1u : 0u) << start;
  }
}

TEST(NiffImportChords, TupletNodesAndGraceStems) {
  // The first and third words, 3 and 2, have to come back as the record's number and normal count.
  const QByteArray tuplet = Tag(45, Be16(3) + Be16(8) + Be16(2) + Be16(8) + Byte(1) + Byte(1));
  QByteArray content = Slice(1, 0) + Chunk("tupl", Id(7) + Nodes(3) + tuplet);
  // The tuplet chunk before the first stem and those after stems 0 and 1 make the three nodes
  // announced, so each stands ahead of its stem. The fourth stem has none and stays outside.
  for (int i = 0; i < 4; ++i) {
    content += Slice(2, 100 + 200 * i) + Stem(Up() + Tag(27, Byte(1))) + Note(4, 4);
    if (i < 2) content += Chunk("tupl", Id(7));
  }
  content += Slice(2, 950) + Stem(Up() + Tag(14, Be16(0) + Be16(1))) + Note(4, 5) + Stem(Up()) + Note(4, 4);
  ImportHarness h;
  ASSERT_EQ(h.Import(Build(OneStaff(content))), 1) << Messages(h);
  const std::vector<const uint8_t*> starts = Records(h, kKindTupl);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0][tuplet::kNumber], 3);
  EXPECT_EQ(starts[0][tuplet::kNormal], 2);
  // The next two stems continue it; the fourth is not in it.
  const std::vector<const uint8_t*> continued = Records(h, kKindTupCont);
  ASSERT_EQ(continued.size(), 2u);
  for (size_t i = 0; i < continued.size(); ++i) {
    EXPECT_EQ(GetU16(continued[i], tuplet_cont::kId), GetU16(starts[0], tuplet::kId));
    // The start record stands for index 0, so the two continuing stems count 1 and 2.
    EXPECT_EQ(continued[i][tuplet_cont::kIndex], i + 1);
    EXPECT_EQ(continued[i][tuplet_cont::kNumber], 3);
  }
  // Four tuplet stems, the grace stem (it has no placement) and its main note.
  EXPECT_EQ(Records(h, kKindStem).size(), 6u);
}

TEST(NiffImportChords, GraceStemsComeInTheSecondPass) {
  // With a placement before the main note, and without one (at the main note's own slice).
  for (const QByteArray& placement : {Placement(-80, 0), QByteArray()}) {
    // The grace stem is written ahead of the main stem within the same slice. With the placement
    // it stands at 400 - 80 = 320; without one it has only the slice's own x.
    const QByteArray grace = Stem(Up() + Tag(14, Be16(0) + Be16(1)) + Tag(27, Byte(1)) + placement) + Note(4, 5);
    ImportHarness h;
    ASSERT_EQ(h.Import(Build(OneStaff(Slice(1, 0) + Slice(2, 400) + grace + Stem(Up()) + Note(4, 4)))), 1) << Messages(h);
    EXPECT_EQ(Records(h, kKindGrcn).size(), 1u) << placement.isEmpty();
    EXPECT_EQ(Records(h, kKindVrte).size(), 1u) << placement.isEmpty();
    // The grace column stands before its main note.
    std::vector<int> kinds;
    // Holds the left edges of the grace columns, which are found by their tag here.
    for (const uint8_t* r : Records(h, -1, 0, 0, "grcn")) kinds.push_back(record::Extent(const_cast<uint8_t*>(r))->left);
    const std::vector<const uint8_t*> main = Records(h, kKindVrte);
    ASSERT_EQ(kinds.size(), 1u);
    ASSERT_EQ(main.size(), 1u);
    // Equal edges are allowed, because a grace stem without placement starts from the same x as
    // its main note.
    EXPECT_LE(kinds[0], record::Extent(const_cast<uint8_t*>(main[0]))->left) << placement.isEmpty();
  }
}

TEST(NiffImportMarks, DynamicsTempoAndTexts) {
  struct Case {
    QByteArray chunk;
    std::vector<std::string> strings;
    int kind;  // record kind expected, -1 for none
    int field, value;
  };
  // Dynamic codes are mapped, not copied: 1 becomes 13, 15 stays 15, and 11 and 14 make nothing.
  // The tempo word is found despite the blanks around it and its lower case, while a word that is
  // not known makes no record.
  const Case cases[] = {
      {Chunk("dynm", Byte(1) + Placement(0, -20)), {}, kKindDyns, dynamic::kKind, 13},
      {Chunk("dynm", Byte(11) + Placement(0, -20)), {}, -1, 0, 0},
      {Chunk("dynm", Byte(14) + Placement(0, -20)), {}, -1, 0, 0},
      {Chunk("dynm", Byte(15) + Placement(0, -20)), {}, kKindDyns, dynamic::kKind, 15},
      {Chunk("tmpo", Be32(0) + Be16(1) + Be16(4) + Be16(0) + Placement(0, -30)), {" allegro "}, kKindTemp, tempo::kKind, 5},
      {Chunk("tmpo", Be32(0) + Be16(1) + Be16(4) + Be16(0) + Placement(0, -30)), {"Vivace"}, -1, 0, 0},
      {Chunk("rept", Be16(11) + Byte(0) + Placement(0, -30)), {}, kKindRepe, repeat_sign::kValue, 11},
  };
  for (const Case& c : cases) {
    ImportHarness h;
    const QByteArray content = Slice(1, 0) + Slice(2, 100) + Stem(Up()) + Note(4, 4) + c.chunk;
    ASSERT_EQ(h.Import(Build(OneStaff(content, c.strings))), 1) << Messages(h);
    // All three kinds are counted in each case, so a chunk that makes a record of the wrong kind
    // fails as well.
    for (int kind : {kKindDyns, kKindTemp, kKindRepe}) {
      const std::vector<const uint8_t*> found = Records(h, kind);
      if (kind != c.kind) {
        EXPECT_TRUE(found.empty()) << kind;
        continue;
      }
      ASSERT_EQ(found.size(), 1u) << kind;
      EXPECT_EQ(found[0][c.field], c.value) << kind;
    }
  }
}

TEST(NiffImportMarks, HeightsCountFromTheTopLineThroughTheSlice) {
  // A mark's height is its slice's plus its own: a slice on the top line with the dynamic 130 below
  // it, or (as our export writes) a slice on the bottom line with the dynamic 30 below that, both
  // put the dynamic's bottom under a staff 100 high. A repeat sign's point is its top.
  struct Case {
    int sliceY, markY;
  };
  // The first two both come to 130, 30 below the staff, from different slices. The third comes to
  // -40, above the top line.
  for (const Case& c : {Case{0, 130}, Case{100, 30}, Case{0, -40}}) {
    ImportHarness h;
    const QByteArray content = Slice(1, 0, c.sliceY) + Slice(2, 100, c.sliceY) + Stem(Up()) + Note(4, 4) +
                               Chunk("dynm", Byte(4) + Placement(0, c.markY)) +
                               Chunk("rept", Be16(11) + Byte(0) + Placement(0, c.markY));
    ASSERT_EQ(h.Import(Build(OneStaff(content))), 1) << Messages(h);
    const std::vector<const uint8_t*> dynamics = Records(h, kKindDyns), repeats = Records(h, kKindRepe);
    ASSERT_EQ(dynamics.size(), 1u);
    ASSERT_EQ(repeats.size(), 1u);
    const ShortRect* d = record::Extent(const_cast<uint8_t*>(dynamics[0]));
    const ShortRect* r = record::Extent(const_cast<uint8_t*>(repeats[0]));
    const int expected = c.sliceY + c.markY;
    EXPECT_NEAR(d->bottom, expected, 2) << c.sliceY << "+" << c.markY;
    // The extent begins as an empty rectangle at the mark's point, so a height above zero shows
    // that the layout has sized it.
    EXPECT_GT(d->bottom, d->top);
    EXPECT_NEAR(r->top, expected, 2) << c.sliceY << "+" << c.markY;
  }
}

TEST(NiffImportMarks, MetronomeMarksSetTheTempoFirst) {
  // The text offset of all ones is -1 and names no string, so the mark counts by its number alone.
  auto mark = [](int bpm, int x) { return Chunk("tmpo", Be32(0xFFFFFFFF) + Be16(1) + Be16(4) + Be16(bpm) + Placement(x, -30)); };
  struct Case {
    QByteArray marks;
    int tempo, records;
  };
  // The first mark goes into the header and makes no record. The second, 132, becomes a record and
  // leaves the header at 96. A mark of 25 makes no record.
  const Case cases[] = {{mark(96, 0), 96, 0}, {mark(96, 0) + mark(132, 50), 96, 1}, {mark(25, 0), 0, 0}};
  for (const Case& c : cases) {
    ImportHarness h;
    // Cleared so that the tempo found afterwards can only come from the file.
    h.header->tempo = 0;
    ASSERT_EQ(h.Import(Build(OneStaff(Slice(1, 0) + Slice(2, 100) + Stem(Up()) + Note(4, 4) + c.marks))), 1);
    if (c.tempo) {
      EXPECT_EQ(h.header->tempo, c.tempo);
    }
    EXPECT_EQ(Records(h, kKindTemk).size(), static_cast<size_t>(c.records)) << c.tempo;
  }
}

TEST(NiffImportMarks, ChordNamesSplitIntoTheirParts) {
  struct Case {
    std::string text;
    int root, bass;
    std::string quality, extension, remainder;
  };
  // In "F#m7b5" the letter F is 4 and the sharp adds 0x40; then follow "m", "7" and the rest,
  // whose b no longer touches the root. An @ after the letter reads as a flat, blanks around the
  // name are dropped, and an empty text gives all zeros.
  const Case cases[] = {{"F#m7b5", 4 + 0x40, 0, "m", "7", "b5"},
                        {"Cmaj7/G", 1, 5, "maj", "7", ""},
                        {" Bbsus4 ", 7 + 0x80, 0, "", "sus", "4"},
                        {"E@", 3 + 0x80, 0, "", "", ""},
                        {"", 0, 0, "", "", ""}};
  for (const Case& c : cases) {
    const NiffChordNameParts p = NiffChordName(c.text);
    EXPECT_EQ(p.root, c.root) << c.text;
    EXPECT_EQ(p.bass, c.bass) << c.text;
    EXPECT_EQ(p.quality, c.quality) << c.text;
    EXPECT_EQ(p.extension, c.extension) << c.text;
    EXPECT_EQ(p.remainder, c.remainder) << c.text;
  }
}

// The lyric lines of each chord column of the staff.
std::vector<std::vector<std::string>> Lyrics(ImportHarness& h) {
  std::vector<std::vector<std::string>> out;
  if (!h.EnterPage(0) || !CursorEnterSystem(h.header, 0, 0) || !CursorEnterStaff(h.header, 0, 0)) return out;
  uint8_t* s = CursorStream(h.header, 0);
  for (int at = 0; s && at < StreamRecordsEnd(s);) {
    const uint8_t* rec = StreamRecordAt(s, at);
    if (rec[record::kLength] == 0) break;
    if (RecordGetKind(rec) == kKindVrte) {
      // The cursor works on row 0 at this record's offset, so the staff has to be entered before
      // the walk.
      CChordCursor column(h.score.get(), 0, at);
      const char* text = column.GetLyricText();
      CStyledText lyric(text ? text : "");
      std::vector<std::string> lines;
      for (int i = 0; i < lyric.GetLineCount(); ++i)
        lines.push_back(lyric.GetLine(i) + ((lyric.GetLineStyle(i) & 0x0F) == 0x0E ? "-" : ""));
      out.push_back(lines);
      // The stream is fetched again after the cursor's work, and the step below reads the length
      // through it instead of through `rec`, which may no longer point to the record.
      s = CursorStream(h.header, 0);
    }
    at += StreamRecordAt(s, at)[record::kLength];
  }
  return out;
}

TEST(NiffImportLyrics, SyllablesLinesAndJoinedTexts) {
  // A text of -1 becomes an offset of all ones: a lyric chunk without words of its own, which
  // takes the next waiting syllable.
  auto lyric = [](int text, int verse, const QByteArray& tags = {}) {
    return Chunk("lyrc", Be32(static_cast<uint32_t>(text)) + Byte(verse) + Anchor("tmsl") + tags);
  };
  auto chords = [](const QByteArray& first, const QByteArray& second, const QByteArray& third = {}) {
    return Slice(1, 0) + Slice(2, 100) + Stem(Up()) + Note(4, 4) + first + Slice(2, 500) + Stem(Up()) + Note(4, 4) +
           second + Slice(2, 900) + Stem(Up()) + Note(4, 4) + third;
  };
  struct Case {
    QByteArray content;
    std::vector<std::string> strings;
    std::vector<std::vector<std::string>> lines;
  };
  // The C++ text "wo\\-rd" is wo\-rd in the file and is cut at the backslash and hyphen. "wo"
  // takes the hyphen style, shown here as "wo-", and "rd" waits for the next chunk. In verse 2 the
  // syllables go to the second line, so the first line of each column is there but empty.
  const Case cases[] = {
      // An identifier carries the rest of its text to its next chunk.
      {chords(lyric(0, 1, Id(3)), lyric(-1, 1, Id(3))), {"wo\\-rd"}, {{"wo-"}, {"rd"}, {}}},
      // Our plain files join the syllables; the empty chunks after them take the rest.
      {chords(lyric(0, 2), lyric(-1, 2), lyric(-1, 2)), {"Hal\\-le\\-lu"}, {{"", "Hal-"}, {"", "le-"}, {"", "lu"}}},
      // Verse 0 stays on the first line.
      {chords(lyric(0, 0), {}), {"la"}, {{"la"}, {}, {}}},
  };
  for (const Case& c : cases) {
    ImportHarness h;
    ASSERT_EQ(h.Import(Build(OneStaff(c.content, c.strings))), 1) << Messages(h);
    EXPECT_EQ(Lyrics(h), c.lines) << c.strings.front();
  }
}

TEST(NiffImportMarks, GuitarGridsKeepOneFretAString) {
  struct Case {
    std::string text;
    int strings;
    bool diagram;
  };
  // Six characters for six strings make a diagram. Three numbers for six strings, or forty
  // characters for sixteen strings, still make the chord record but leave it without one.
  const Case cases[] = {{"x32010", 6, true}, {"0 10 12", 6, false}, {std::string(40, '5'), 16, false}};
  for (const Case& c : cases) {
    ImportHarness h;
    const QByteArray grid = Chunk("gtgr", Byte(5) + Byte(c.strings) + Be32(0) + Placement(0, -40));
    ASSERT_EQ(h.Import(Build(OneStaff(Slice(1, 0) + Slice(2, 100) + Stem(Up()) + Note(4, 4) + grid, {c.text}))), 1);
    const std::vector<const uint8_t*> grids = Records(h, kKindGuch);
    ASSERT_EQ(grids.size(), 1u) << c.text;
    // The string count sits in the high four bits of the byte, which hold 15 at most; 0 means
    // there is no diagram.
    const int strings = grids[0][guitar_chord::kDiagramSize] >> 4;
    EXPECT_EQ(strings != 0, c.diagram) << c.text;
    if (c.diagram) {
      EXPECT_EQ(strings, c.strings);
    }
  }
}

TEST(NiffImportMarks, PedalWithFourPointsMakesTwoChanges) {
  QByteArray content = Slice(1, 0);
  // The points stand at x 100, 400, 700 and 1000, and the first alone carries the node count. It
  // puts the pedal down, the next two are changes and the last is the release, so one record and
  // three more are expected.
  for (int i = 0; i < 4; ++i) {
    content += Slice(2, 100 + 300 * i) + Stem(Up()) + Note(4, 4);
    content += Chunk("pdlp", Byte(4) + Id(9) + (i == 0 ? Nodes(4) : QByteArray()) + Placement(0, 150));
  }
  ImportHarness h;
  ASSERT_EQ(h.Import(Build(OneStaff(content))), 1) << Messages(h);
  EXPECT_EQ(Records(h, kKindPedd).size(), 1u);
  EXPECT_EQ(Records(h, -1, 0, 0, "ped^").size(), 3u) << "two changes and the release";
}

// Breath marks, bowings and fingerings on a time-slice become palette marks; without their anchor
// to the time-slice or their placement they make nothing.
TEST(NiffImportMarks, BreathBowingAndFingeringMarks) {
  struct Case {
    QByteArray chunk;
    const char* tag;  // nullptr: no mark
    int value;
  };
  const QByteArray slice = Anchor("tmsl") + Placement(0, -40);
  // Each mark comes with a near miss: the breath without placement, the bowing without its anchor,
  // and fingering 11, just past the highest number, 10.
  const Case cases[] = {
      {Rest(14, 4, Placement(60, -30)), "brth", 0},
      {Rest(14, 4), nullptr, 0},
      {Chunk("artc", Be16(5) + slice), "bowg", 1},
      {Chunk("artc", Be16(6) + slice), "bowg", 0},
      {Chunk("artc", Be16(6) + Placement(0, -40)), nullptr, 0},
      {Chunk("fing", Byte(3) + slice), "fing", 3},
      {Chunk("fing", Byte(11) + slice), nullptr, 0},
  };
  for (const Case& c : cases) {
    ImportHarness h;
    const QByteArray content = Slice(1, 0) + Slice(2, 100) + Stem(Up()) + Note(4, 4) + Slice(2, 500) + c.chunk;
    ASSERT_EQ(h.Import(Build(OneStaff(content))), 1) << Messages(h);
    for (const char* tag : {"brth", "bowg", "fing"}) {
      const std::vector<const uint8_t*> found = Records(h, -1, 0, 0, tag);
      if (!c.tag || std::strcmp(tag, c.tag) != 0) {
        EXPECT_TRUE(found.empty()) << tag << " from " << (c.tag ? c.tag : "nothing");
        continue;
      }
      ASSERT_EQ(found.size(), 1u) << tag;
      // Byte 16 is read for all three tags: 1 for an up bow, 0 for a down bow, the finger's
      // number, and 0 for a breath.
      EXPECT_EQ(found[0][16], c.value) << tag;
    }
  }
}

// Trills from ornaments 7 and 10: a trill of one point, a line with its width, a start that
// waits for its end under an identifier (and one whose end never comes); the accidental that
// anchors to the ornament gives the form.
TEST(NiffImportMarks, TrillsFromOrnaments) {
  const QByteArray sharp = Chunk("acdl", Byte(4) + Anchor("ornm"));
  struct Case {
    QByteArray first, second;
    size_t trills;
    int form;
  };
  // With two nodes and a width the line ends by itself at its start plus 300. With an identifier
  // it waits for the chunk at the second stem, and without that chunk no trill is made. The sharp
  // changes the form from 1 to 2.
  const Case cases[] = {
      {Chunk("ornm", Be16(7)), {}, 1, 1},
      {Chunk("ornm", Be16(7)) + sharp, {}, 1, 2},
      {Chunk("ornm", Be16(10) + Nodes(2) + Tag(48, Be16(300))), {}, 1, 1},
      {Chunk("ornm", Be16(10) + Nodes(2) + Id(4)), Chunk("ornm", Be16(10) + Id(4)), 1, 1},
      {Chunk("ornm", Be16(10) + Nodes(2) + Id(4)), {}, 0, 0},
  };
  for (const Case& c : cases) {
    ImportHarness h;
    const QByteArray content = Slice(1, 0) + Slice(2, 100) + Stem(Up()) + Note(4, 4) + c.first + Slice(2, 700) +
                               Stem(Up()) + Note(4, 4) + c.second;
    ASSERT_EQ(h.Import(Build(OneStaff(content))), 1) << Messages(h);
    const std::vector<const uint8_t*> trills = Records(h, kKindTril);
    ASSERT_EQ(trills.size(), c.trills);
    if (c.trills) {
      EXPECT_EQ(trills[0][18], c.form);
    }
    // Each trill stands out of the staff, above it here.
    for (const uint8_t* t : trills) EXPECT_LT(record::Extent(const_cast<uint8_t*>(t))->bottom, 0);
  }
}

// The first arpeggio of a chord puts a record after its column and marks the stem; a second one
// at the same chord and one without an identifier make nothing.
TEST(NiffImportChords, ArpeggioAtAChord) {
  // The identifier has two different bytes, so a swap of their order would show in the check
  // below.
  const QByteArray arpeggio = Chunk("arpg", Byte(0) + Id(0x0203));
  const QByteArray content = Slice(1, 0) + Slice(2, 100) + Stem(Up()) + Note(4, 2) + Note(4, 4) + arpeggio + arpeggio +
                             Slice(2, 500) + Stem(Up()) + Note(4, 4) + Chunk("arpg", Byte(0));
  ImportHarness h;
  ASSERT_EQ(h.Import(Build(OneStaff(content))), 1) << Messages(h);
  const std::vector<const uint8_t*> arpeggios = Records(h, kKindArpg);
  ASSERT_EQ(arpeggios.size(), 1u);
  EXPECT_EQ(GetBE16(arpeggios[0], arpeggio::kId), 0x0203) << "the file's bytes as they stand";
  EXPECT_EQ(arpeggios[0][arpeggio::kFirstStaff], 0);
  EXPECT_EQ(arpeggios[0][arpeggio::kLastStaff], 0);
  const std::vector<const uint8_t*> stems = Records(h, kKindStem);
  ASSERT_EQ(stems.size(), 2u);
  EXPECT_EQ(stems[0][stem::kArpeggio] & stem::kInArpeggio, stem::kInArpeggio);
  // The second chord's arpeggio has no identifier, so its stem must stay unmarked.
  EXPECT_EQ(stems[1][stem::kArpeggio] & stem::kInArpeggio, 0);
  EXPECT_EQ(Records(h, kKindNote).size(), 3u) << "the notes stay with their stems";
}

// Slurs by their identifier, either end first, on one staff; hairpins over the chords they span.
TEST(NiffImportMarks, SlursAndHairpinsOverTheirChords) {
  const QByteArray start = Chunk("slur", Id(6) + Nodes(2) + Placement(0, -20)), end = Chunk("slur", Id(6) + Placement(0, -20));
  // The node count tells the start from the end, not the order in the file, so both orders must
  // give one slur.
  for (bool endFirst : {false, true}) {
    ImportHarness h;
    const QByteArray content = Slice(1, 0) + Slice(2, 100) + Stem(Up()) + Note(4, 4) + (endFirst ? end : start) +
                               Slice(2, 500) + Stem(Up()) + Note(4, 4) + (endFirst ? start : end) + Slice(2, 900) +
                               Stem(Up()) + Note(4, 4) +
                               Chunk("hrpn", Byte(1) + Placement(-800, 150) + Tag(48, Be16(800)) + Tag(17, Be16(30)));
    ASSERT_EQ(h.Import(Build(OneStaff(content))), 1) << Messages(h);
    EXPECT_EQ(Records(h, kKindSlur).size(), 1u) << endFirst;
    EXPECT_EQ(Records(h, kKindDyna).size(), 1u) << endFirst;
    // Columns are selected for a while so that a span mark can take its extent from them. A column
    // still selected here would mean that this selection was not cleared.
    for (const uint8_t* column : Records(h, kKindVrte)) EXPECT_FALSE(column[record::kFlags] & record::kSelected);
  }
}

// A slur whose ends stand in two systems is dropped (by design); the import goes on.
TEST(NiffImportMarks, SlurAcrossASystemBreakIsDropped) {
  // The slur starts in this system and its end, with the same identifier, stands in the next one.
  FileSpec f = OneStaff(Slice(1, 0) + Slice(2, 100) + Stem(Up()) + Note(4, 4) +
                        Chunk("slur", Id(6) + Nodes(2) + Placement(0, -20)));
  SystemSpec next = f.pages[0].systems[0];
  next.staves[0].y = 900;
  next.staves[0].content = Slice(1, 0) + Slice(2, 100) + Stem(Up()) + Note(4, 4) + Chunk("slur", Id(6) + Placement(0, -20));
  f.pages[0].systems.push_back(next);
  ImportHarness h;
  ASSERT_EQ(h.Import(Build(f)), 1) << Messages(h);
  for (int system : {0, 1}) {
    // Both systems keep their chord; only the slur is gone.
    EXPECT_EQ(Records(h, kKindVrte, 0, system).size(), 1u) << system;
    EXPECT_TRUE(Records(h, kKindSlur, 0, system).empty()) << system;
  }
}

TEST(NiffImportFaults, ContentFaultsImportWithoutACrash) {
  const QByteArray tuplet = Tag(45, Be16(3) + Be16(8) + Be16(2) + Be16(8) + Byte(1) + Byte(1));
  const QByteArray cases[] = {
      // A tie that never ends.
      Slice(1, 0) + Slice(2, 100) + Stem(Up()) + Note(4, 4) + Chunk("tie ", Nodes(2) + Id(1)),
      // A tuplet naming more nodes than stems.
      Slice(1, 0) + Chunk("tupl", Id(2) + Nodes(9) + tuplet) + Slice(2, 100) + Stem(Up()) + Note(4, 4),
      // A lyric identifier without a start.
      Slice(1, 0) + Slice(2, 100) + Stem(Up()) + Note(4, 4) + Chunk("lyrc", Be32(0xFFFFFFFF) + Byte(1) + Id(4)),
      // Notes before any stem, a beam and dots with nothing to hang on.
      Slice(1, 0) + Note(4, 4) + Chunk("beam", Byte(3) + Byte(3)) + Chunk("augd", {}) + Chunk("acdl", Byte(4)),
      // Chunks too short for their fixed parts.
      Slice(1, 0) + Chunk("note", Byte(4)) + Chunk("clef", Byte(1)) + Chunk("dynm", {}) + Chunk("tmpo", Be16(0)),
  };
  // Each fault may cost its own mark but not the import, so the result is 1 every time.
  for (const QByteArray& content : cases) {
    ImportHarness h;
    EXPECT_EQ(h.Import(Build(OneStaff(content, {"x"}))), 1) << Messages(h);
  }
}

TEST(NiffImportFaults, DamagedContentGivesAMessageOrImports) {
  const QByteArray content = Slice(1, 0) + Chunk("clef", Byte(1) + Byte(2) + Byte(0) + Placement(20, 0)) +
                             Slice(2, 100) + Stem(Up()) + Chunk("beam", Byte(0) + Byte(1)) + Note(4, 4) +
                             Chunk("tie ", Nodes(2) + Id(1)) + Chunk("lyrc", Be32(0) + Byte(1) + Id(2)) + Slice(2, 400) +
                             Bar(1) + Dots() + Chunk("dynm", Byte(3) + Placement(0, -20));
  const QByteArray good = Build(OneStaff(content, {"a\\-b"}));
  // The builder puts the content into the file unchanged, so its bytes can be found again. They
  // lie behind the file's frame, hence a position above 0.
  const qsizetype from = good.indexOf(content);
  ASSERT_GT(from, 0);
  // The reader's own sweep covers the file's frame; here every byte of the staff's content.
  for (qsizetype at = from; at < from + content.size(); ++at) {
    QByteArray damaged = good;
    // Odd file offsets have all bits flipped and even ones only the top bit: 0x01 becomes 0xFE or
    // 0x81. Identifiers, lengths and values are all hit in turn, one byte for each import.
    damaged[at] = static_cast<char>(damaged[at] ^ (at % 2 ? 0xFF : 0x80));
    ImportHarness h;
    const int imported = h.Import(damaged);
    // Result and messages have to agree: 1 without any message, or 0 with exactly one.
    EXPECT_TRUE(imported == (h.messages.texts.isEmpty() ? 1 : 0) && h.messages.texts.size() <= 1) << "byte " << at;
  }
}

}  // namespace
