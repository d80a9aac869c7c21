// What the stems claim, tested against the other symbols: dots in rests, accidentals that are a
// key signature, marks that other objects or words hold, and marks claimed by two stems.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/stem_passes.h"
#include "recognition/symbols/tests/stem_test_records.h"

namespace {

// Places staves and stems straight into the localizer, with no page image, then runs one pass at a
// time and checks what each stem still claims. Cases that loop call Reset first, so no stem, rest
// or key signature carries over from the previous round.
class StemClaimsTest : public testing::Test {
 protected:
  CLocStave& Stave(int s, int top) {
    CLocStave& stave = *localizer.GetStave(s);
    stave.params.Setup(TestStaffRecord(20, 10, 0, 799, top), 800, 480, 26, 26);
    return stave;
  }
  // A stem at x with one filled head 14 x 10 left of it at rows y .. y + 10.
  static CLocStem& AddStem(CLocStave& stave, int x, int y) {
    // The head sits at the foot of an up stem: for x 314 and y 150 it covers columns 300 to 314
    // and rows 150 to 160, and the stem runs from row 90 to row 160. Notes and stem must be set
    // before UpdateExtent.
    CLocStem& s = stave.AppendStem();
    s.AddNote(131, RECT{x - 14, y, x, y + 10});
    s.wholeNote = 0;
    s.stem = RECT{x, y - 60, x + 3, y + 10};
    s.SortNotes();
    s.UpdateExtent(true);
    return s;
  }

  // Must stay declared before localizer, which is a reference obtained from it during
  // construction.
  RecognitionContext session;
  CPageLocalizer& localizer = session.Localizer();
};

TEST_F(StemClaimsTest, OnlyRestsOfKindsFiveAndSixTakeADot) {
  for (const int kind : {2, 3, 4, 5, 6, 7}) {
    localizer.Reset();
    CLocStave& stave = Stave(0, 100);
    CLocStem& stem = AddStem(stave, 314, 150);
    stem.notes[0].dots = 1;
    // This rectangle lies wholly inside the rest's, so position is the same for each kind and only
    // the kind decides.
    stem.notes[0].dotsRect = RECT{318, 152, 322, 156};
    stem.dotCount = 1;
    localizer.restList.AddSignItem(0, RECT{316, 130, 340, 170}, 0x30 | kind);
    DropDotsAtRests(localizer);
    EXPECT_EQ(stem.notes[0].dots, kind == 5 || kind == 6 ? 0 : 1) << kind;
  }
}

TEST_F(StemClaimsTest, AKeySignatureHoldingAHeadsAccidentalGoes) {
  // The head's left edge is column 300 and its width 14. The first accidental ends at 296, a gap
  // of 4; the second ends at 278, a gap of 22.
  const struct {
    RECT accidental, key;
    bool keyKept, accidentalKept;
  } cases[] = {
      {{288, 145, 296, 165}, {286, 140, 298, 170}, false, true},  // closer than a head width: it was the accidental
      {{270, 145, 278, 165}, {268, 140, 280, 170}, true, false},  // a head width away: the key keeps its ink
  };
  for (const auto& c : cases) {
    localizer.Reset();
    CLocStave& stave = Stave(0, 100);
    CLocStem& stem = AddStem(stave, 314, 150);
    stem.notes[0].accidental = 0x80;
    stem.notes[0].accidentalRect = c.accidental;
    // The accidental was added after AddStem computed the extent, so it is computed again.
    stem.UpdateExtent(true);
    const ShortRect part{int16_t(c.key.left), int16_t(c.key.top), int16_t(c.key.right), int16_t(c.key.bottom)};
    localizer.keySignatureList.AddKeySignatureItem(0, 0, 1, &part);
    // The same key signature goes in twice, so a count of 0 shows that the pass removes each
    // match, not just the first.
    localizer.keySignatureList.AddKeySignatureItem(0, 0, 1, &part);
    DropAccidentalKeySignatures(localizer);
    EXPECT_EQ(localizer.keySignatureList.GetCount(), c.keyKept ? 2 : 0) << c.accidental.left;
    EXPECT_EQ(stem.notes[0].accidental != -1, c.accidentalKept) << c.accidental.left;
  }
}

TEST_F(StemClaimsTest, WordsCancelMarksOnlyWithTheTextOption) {
  RecognizedWord everywhere;  // a word of the page's text over every mark
  everywhere.text = "word";
  everywhere.rect = RECT{0, 0, 1000, 1000};
  // Added once, outside the loop: the words belong to the session's text and must outlast the
  // localizer's Reset to reach the second round.
  session.Text().Words().push_back(everywhere);
  for (const int flags : {0, int(kRecognizeTextOption)}) {
    localizer.Reset();
    CLocStave& stave = Stave(0, 100);
    CLocStem& stem = AddStem(stave, 314, 150);
    for (const int slot : {0, 1, 2, 6}) stem.markRects[slot] = RECT{300, 60 - 10 * slot, 314, 68 - 10 * slot};
    // Bit n stands for slot n, so slots 0, 1, 2 and 6 give 0x47.
    stem.marks = 0x1 | 0x2 | 0x4 | 0x40;
    // The result is 1 in both rounds, so it doesn't tell whether a mark was dropped.
    EXPECT_EQ(CheckStemMarks(localizer, flags), 1);
    EXPECT_EQ(stem.marks, flags ? 0x4 : 0x47) << "slot 2 asks no word";
  }
}

TEST_F(StemClaimsTest, OfTwoStemsClaimingOneMarkTheNearerKeepsIt) {
  const struct {
    // From the mark's bottom at 48 the first stem is 42 rows away. A second top of 90 ties and the
    // first stem keeps the mark; 80 gives 32 and wins; 100 gives 52 and loses.
    int secondTop;  // the second stem's outer top; the mark lies at rows 40 .. 48
    bool firstKeeps, secondKeeps;
  } cases[] = {{90, true, false}, {80, false, true}, {100, true, false}};
  for (const auto& c : cases) {
    localizer.Reset();
    CLocStave& stave = Stave(0, 100);
    CLocStem& first = AddStem(stave, 314, 150);
    CLocStem& second = AddStem(stave, 308, 150);
    // Set by hand after AddStem, since another UpdateExtent could overwrite the tops under test.
    first.extent.top = 90;
    second.extent.top = c.secondTop;
    first.markRects[1] = RECT{300, 40, 316, 48};
    second.markRects[1] = RECT{296, 40, 312, 48};
    first.marks = second.marks = 0x2;
    SettleMarkClaims(localizer, 0, 0, 0x2, 1);
    EXPECT_EQ(first.marks == 0x2, c.firstKeeps) << c.secondTop;
    EXPECT_EQ(second.marks == 0x2, c.secondKeeps) << c.secondTop;
  }
}

TEST_F(StemClaimsTest, MarksBetweenStavesGoToTheNearerStem) {
  CLocStave& upper = Stave(0, 100);
  CLocStem& q = AddStem(upper, 314, 150);
  q.markRects[7] = RECT{300, 230, 316, 238};
  q.marks = 0x80;
  EXPECT_EQ(ResolveMarksBetweenStaves(localizer), 1);
  EXPECT_EQ(q.marks, 0x80) << "one stave: nothing changes";
  CLocStave& lower = Stave(1, 300);
  CLocStem& r = AddStem(lower, 314, 290);
  // The same rectangle as q's mark, claimed from the other side. It starts at row 230, level with
  // r's stem top, but 70 rows below q's stem end at 160.
  r.markRects[0] = RECT{300, 230, 316, 238};
  r.marks = 0x1;
  EXPECT_EQ(ResolveMarksBetweenStaves(localizer), 1);
  EXPECT_EQ(q.marks, 0) << "the lower stem lies nearer to the mark";
  EXPECT_EQ(r.marks, 0x1);
}

}  // namespace
