// Recognised stems written into a score staff: chord columns with their stem, note and beam
// records, and the stems' pixels marked in the occupancy map.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "recognition/symbols/tests/stem_test_records.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/stem_output.h"
#include "recognition/symbols/tests/localizer_score.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/signs.h"
#include "score/model/staff_stream.h"

namespace {

// A written stem record with the notes that follow it.
struct soWritten {
  const uint8_t* stem = nullptr;
  const uint8_t* beam = nullptr;
  std::vector<const uint8_t*> notes;
};

class StemOutput : public LocalizerScore {
 protected:
  // One staff 64 high (line spacing 16) with a G clef; the stave parameters match it.
  void SetUp() override {
    LocalizerScore::SetUp();
    SetUpKindsAndFormat(64);
    Put16(header->pageFormat, page_format::kLeftMargin, 0);
    ASSERT_NO_FATAL_FAILURE(AddPart(1, 1, 1));
    ASSERT_EQ(SeekPageStaff(header, 0, 0), 1);
    staff = *CursorGetStaffRect(header, 0);
    ASSERT_GE(StaffInsertClef(header, ShortPoint{I16(staff.left + 30), I16(staff.top + 32)}, 1), 0);
    const StaffRecord record = TestStaffRecord(16, 10, staff.left, staff.right, staff.top);
    params.Setup(record, 4000, 4000, 20, 20);
    std::memcpy(params.articulationPlayback, "\x48\x19\x32\x19", 4);
  }

  int Y(int position) const { return staff.top + 64 - 8 * (position - 128); }
  // A stem at page x (its line 2 wide) over heads at the positions, left of it for an up stem and
  // right of it for a down stem; 0 open heads, 1 filled.
  CLocStem Stem(int x, std::vector<int> positions, int direction, int kind = 1) {
    CLocStem s;
    for (int p : positions) {
      const RECT head = direction == 0 ? RECT{x - 18, Y(p) - 7, x, Y(p) + 7} : RECT{x + 2, Y(p) - 7, x + 20, Y(p) + 7};
      s.AddNote(p, head);
      CLocNote& n = s.notes[s.noteCount - 1];
      n.kind = kind;
      n.leftSide = direction == 0;
    }
    s.wholeNote = 0;
    s.flagSearch = kind;
    s.direction = direction;
    s.SortNotes();
    s.UpdateNotesRect();
    s.stem = direction == 0 ? RECT{x, s.notesRect.top - 56, x + 2, s.notesRect.bottom - 7}
                            : RECT{x, s.notesRect.top + 7, x + 2, s.notesRect.bottom + 56};
    return s;
  }
  // The stems of the staff in stream order.
  std::vector<soWritten> Written() {
    std::vector<soWritten> out;
    uint8_t* stream = S();
    for (int at = 0; at < StreamSendOffset(stream);) {
      const uint8_t* rec = StreamRecordAt(stream, at);
      const int kind = RecordGetKind(rec);
      if (kind == kKindStem) out.push_back({rec, nullptr, {}});
      if (kind == kKindBeam && !out.empty()) out.back().beam = rec;
      if (kind == kKindNote && !out.empty()) out.back().notes.push_back(rec);
      if (!StreamStepRecord(stream, &at)) break;
    }
    return out;
  }
  void Output(CLocStem& s) { s.OutputToScore(header, 0, params, 0, -1, 0, 0, nullptr); }

  ShortRect staff{};
  CLocalizerBase params;
};

// One bar: a quarter, a half, two beamed eighths, a dotted quarter, a chord of three with a sharp
// and a down stem with marks, written as the page analysis would (beamed stems first).
TEST_F(StemOutput, OneBarGivesTheExpectedRecords) {
  std::vector<CLocStem> bar;
  bar.push_back(Stem(staff.left + 100, {130}, 0));
  bar.push_back(Stem(staff.left + 160, {134}, 1, 0));
  CLocStem e1 = Stem(staff.left + 220, {129}, 0), e2 = Stem(staff.left + 270, {131}, 0);
  e1.beamStacks[0] = CBeamStack{0, 1, 0, 0, 0, 0, 0.0};
  e2.beamStacks[0] = CBeamStack{1, 0, 0, 0, 0, 0, 0.0};
  CBeamLink link;
  link.found = 1;
  link.x0 = staff.left + 220;
  link.x1 = staff.left + 272;
  link.y0 = link.y1 = e1.stem.top;
  link.thickness = 7;
  link.count = 1;
  e1.OutputToScore(header, 0, params, 0, 7, 0, 0, &link);
  e2.OutputToScore(header, 0, params, 0, 7, 1, 0, &link);  // linked at the end that is not the beam's main one
  CLocStem dotted = Stem(staff.left + 330, {128}, 0);
  dotted.dotCount = 1;
  dotted.dotsRight = staff.left + 330 + 12;
  bar.push_back(dotted);
  CLocStem chord = Stem(staff.left + 400, {128, 130, 132}, 0);
  for (CLocNote& n : chord.notes)
    if (n.position == 132) {
      n.accidental = 0x80;
      n.accidentalRect = RECT{staff.left + 400 - 40, Y(132) - 20, staff.left + 400 - 26, Y(132) + 20};
    }
  bar.push_back(chord);
  CLocStem down = Stem(staff.left + 470, {135}, 1);
  down.marks = 0x4 | 0x800 | 0x10;
  bar.push_back(down);
  for (CLocStem& s : bar) Output(s);
  for (CLocStem* s : {&e1, &e2}) Output(*s);  // already written by the beam
  const std::vector<soWritten> w = Written();
  ASSERT_EQ(w.size(), 7u);
  const struct {
    int code, dots, flags20, hand, art21, fermata25;
    std::vector<int> steps;
  } want[] = {{4, 0, 0x00, 0, 0x00, 0x00, {130}},         {3, 0, 0x00, 0, 0x00, 0x00, {134}},
              {5, 0, 0x01, 0, 0x00, 0x00, {129}},         {5, 0, 0x10, 0x08, 0x00, 0x00, {131}},
              {4, 1, 0x00, 0, 0x00, 0x00, {128}},         {4, 0, 0x00, 0, 0x00, 0x00, {132, 130, 128}},
              {4, 0, 0x00, 0, 0x08 | 0xC0, 0x02, {135}}};
  for (size_t i = 0; i < w.size(); ++i) {
    SCOPED_TRACE(i);
    const uint8_t* st = w[i].stem;
    EXPECT_EQ(st[stem::kDuration], want[i].code);
    EXPECT_EQ(st[stem::kDots], want[i].dots);
    EXPECT_EQ(st[stem::kBeamLines], want[i].flags20);
    EXPECT_EQ(st[stem::kHandFlags] & 0x08, want[i].hand);
    EXPECT_EQ(st[stem::kArticulations], want[i].art21);
    EXPECT_EQ(st[stem::kFermataBowing], want[i].fermata25);
    EXPECT_EQ(std::memcmp(st + stem::kStaccatoPlayback, "\x48\x19\x32\x19", 4), 0);
    std::vector<int> steps;
    for (const uint8_t* n : w[i].notes) steps.push_back(n[note::kStep]);
    EXPECT_EQ(steps, want[i].steps);
  }
  // The beam record behind the first eighth: its number and a flat line.
  ASSERT_NE(w[2].beam, nullptr);
  EXPECT_EQ(Get16(w[2].beam, 16), 7);
  EXPECT_EQ(w[2].beam[19] & 0xF0, 0x90);
  // The sharp of the chord's top note, 40 pixels before the stem.
  const uint8_t* top = w[5].notes[0];
  EXPECT_EQ(top[note::kAccidental], 0x80);
  EXPECT_EQ(Get16(top, note::kAccidentalDistance), 40);
}

TEST_F(StemOutput, DurationCodesFromHeadsBeamsAndFlags) {
  const struct {
    int kind, flags, stackLeft, stackRight, code, counts;
  } cases[] = {
      {0, 0, 0, 0, 3, 0x00},  // open heads
      {1, 2, 0, 0, 6, 0x00},  // two flags
      {1, 0, 0, 1, 5, 0x01},  // a beamed eighth, beam to the right
      {1, 0, 1, 0, 5, 0x10},  // and to the left
      {1, 0, 2, 1, 6, 0x21},  // two beams on its left
  };
  int x = staff.left + 100;
  for (const auto& c : cases) {
    CLocStem s = Stem(x, {131}, 0, c.kind);
    s.flagCount = c.flags;
    s.beamStacks[0].leftCount = c.stackLeft;
    s.beamStacks[0].rightCount = c.stackRight;
    CBeamLink link;
    link.x0 = x;
    link.x1 = x + 40;
    link.thickness = 7;
    s.OutputToScore(header, 0, params, 0, 3, 0, 0, c.stackLeft + c.stackRight ? &link : nullptr);
    x += 70;
  }
  const std::vector<soWritten> w = Written();
  ASSERT_EQ(w.size(), std::size(cases));
  for (size_t i = 0; i < w.size(); ++i) {
    EXPECT_EQ(w[i].stem[stem::kDuration], cases[i].code) << i;
    EXPECT_EQ(w[i].stem[stem::kBeamLines], cases[i].counts) << i;
  }
}

TEST_F(StemOutput, ArticulationCodesFromTheMarkBits) {
  const struct {
    int marks, byte21, byte25;
  } cases[] = {
      {0x4 | 0x8, 0x00, 0x03}, {0x4, 0x00, 0x02}, {0x8, 0x00, 0x03},       {0x2, 0x00, 0x80},
      {0x1, 0x00, 0x40},       {0x3, 0x00, 0x40}, {0x20, 0x0C, 0x00},      {0x40, 0x02, 0x00},
      {0x200, 0x30, 0x00},     {0x100, 0x20, 0x00}, {0x400 | 0x10, 0x88, 0x00},
  };
  int x = staff.left + 100;
  for (const auto& c : cases) {
    CLocStem s = Stem(x, {131}, 0);
    s.marks = c.marks;
    Output(s);
    x += 60;
  }
  const std::vector<soWritten> w = Written();
  ASSERT_EQ(w.size(), std::size(cases));
  for (size_t i = 0; i < w.size(); ++i) {
    EXPECT_EQ(w[i].stem[stem::kArticulations], cases[i].byte21) << i;
    EXPECT_EQ(w[i].stem[stem::kFermataBowing], cases[i].byte25) << i;
  }
}

TEST_F(StemOutput, DownStemChordKeepsEveryHeadOnOneStem) {
  CLocStem s = Stem(staff.left + 200, {130, 133, 135}, 1);
  Output(s);
  const std::vector<soWritten> w = Written();
  ASSERT_EQ(w.size(), 1u);
  std::vector<int> steps;
  for (const uint8_t* n : w[0].notes) steps.push_back(n[note::kStep]);
  EXPECT_EQ(steps, (std::vector<int>{135, 133, 130}));
  EXPECT_EQ(w[0].stem[stem::kFlags] & (stem::kDirectionMask | stem::kNoteCountMask), 0x30 | stem::kDown);
}

TEST_F(StemOutput, AccidentalOffsetsKeepTheirWholeValue) {
  // Without an accidental the model's bytes stay; a sign 300 pixels before the stem keeps 300.
  const struct {
    int accidental, distance;
  } cases[] = {{-1, 0}, {0x20, 12}, {0x80, 255}, {0x08, 300}, {0xC0, 40000}};
  int x = staff.left + 400;
  std::vector<std::vector<uint8_t>> plain;
  for (const auto& c : cases) {
    CLocStem s = Stem(x, {131}, 0);
    s.notes[0].accidental = c.accidental;
    s.notes[0].accidentalRect = RECT{x - c.distance, Y(131) - 10, x - c.distance + 12, Y(131) + 10};
    Output(s);
    x += 60;
  }
  const std::vector<soWritten> w = Written();
  ASSERT_EQ(w.size(), std::size(cases));
  EXPECT_EQ(w[0].notes[0][note::kAccidental], 0);
  EXPECT_EQ(Get16(w[0].notes[0], note::kAccidentalDistance), 0);
  const int stored[] = {0, 12, 255, 300, 32767};
  for (size_t i = 1; i < w.size(); ++i) {
    EXPECT_EQ(w[i].notes[0][note::kAccidental], cases[i].accidental) << i;
    EXPECT_EQ(Get16(w[i].notes[0], note::kAccidentalDistance), stored[i]) << i;
  }
}

TEST_F(StemOutput, PositionsLieOnTheirLinesAndSpaces) {
  const struct {
    int position, y;
  } cases[] = {{128, 164}, {136, 100}, {132, 132}, {131, 140}, {124, 196}, {140, 68}};
  for (const auto& c : cases) EXPECT_EQ(stem_output::PositionY(c.position, 100, 164), c.y) << c.position;
}

}  // namespace
