/*
 * Exercises the functions that flip a stem and that add, find, remove and check glissando marks. A
 * glissando is a pair of marks, 128 on the stem where it begins and 192 on its partner, which may
 * lie in the next system; the reach returned tells how far away the partner was. Fill writes the
 * chords and returns stem offsets that hold only within their own system. Stem and Mark move row 0
 * to the system they read, so a test seeks again before it works on another one.
 */
#include "score/model/glissando.h"

#include "platform/testing/scoped_service.h"
#include "score/model/record_kinds.h"
#include "score/model/score.h"
#include "score/model/tests/score_fixture.h"
#include "score/model/undo_journal.h"

namespace {

// Item codes of a staff built for a test: a single-note chord, a two-note chord, a barline.
enum Item { kOne, kTwo, kBar };

class GlissandoTest : public ScoreFixture {
 protected:
  // Appends the items before the "send" record of a system's only staff; the stem offsets.
  std::vector<int> Fill(int system, std::initializer_list<Item> items) {
    EXPECT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, 0, 0, false));
    std::vector<int> stems;
    int x = 200;
    for (Item item : items) {
      int at = StreamSendOffset(S());
      if (item == kBar) {
        PutRecord(at, kKindBarl, x);
      } else {
        PutRecord(at, kKindVrte, x);
        at += RecordKindTable[kKindVrte].length;
        uint8_t* stem = PutRecord(at, kKindStem, x);
        const int notes = item == kOne ? 1 : 2;
        // The note count sits in the high four bits: two notes give 0x20, with the direction bit
        // added below.
        stem[stem::kFlags] = static_cast<uint8_t>(notes << 4 | stem::kUp);
        stem[stem::kVoice] = 1;
        // Barlines are not listed, so index 1 is the second chord even with barlines between.
        stems.push_back(at);
        at += RecordKindTable[kKindStem].length;
        // Notes follow the stem at 18 bytes each. Byte 10 starts as 0x40 to go with the upward
        // stem; a flip has to turn it into 0x80.
        for (int n = 0; n < notes; ++n) PutRecord(at + 18 * n, kKindNote, x)[10] = 0x40;
      }
      x += 100;
    }
    return stems;
  }
  uint8_t* Stem(int system, int offset) {
    EXPECT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, 0, 0, false));
    return StreamRecordAt(S(), offset);
  }
  int Mark(int system, int offset) { return Stem(system, offset)[stem::kGlissando]; }

 private:
};

TEST_F(GlissandoTest, FlipTurnsStemAndNoteSides) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, 1));
  const std::vector<int> stems = Fill(0, {kTwo, kOne});
  Stem(0, stems[1])[stem::kFlags] = 0x10;  // no direction
  ASSERT_EQ(StemFlip(header, 0, stems[0], true), 1);
  const uint8_t* stem = Stem(0, stems[0]);
  EXPECT_EQ(stem[stem::kFlags], 0x20 | stem::kDown);
  EXPECT_EQ(stem[stem::kHandFlags], stem::kFlippedByHand);
  // The stem record takes 36 bytes, so the first note starts there and the second 18 bytes on; the
  // flip has to reach both.
  EXPECT_EQ(stem[36 + 10], 0x80);
  EXPECT_EQ(stem[36 + 18 + 10], 0x80);
  // Without a direction bit there is nothing to turn: the result is 0 and the flags stay 0x10.
  EXPECT_EQ(StemFlip(header, 0, stems[1], false), 0);
  EXPECT_EQ(Stem(0, stems[1])[stem::kFlags], 0x10);
}

TEST_F(GlissandoTest, AddLinksTheNextSingleNoteOfTheVoice) {
  const struct {
    const char* name;
    std::initializer_list<Item> first, second;  // systems 0 and 1
    int reach;
  } cases[] = {
      {"same system", {kOne, kOne}, {}, kReachSystem},
      {"over one barline", {kOne, kBar, kOne}, {}, kReachSystem},
      {"after two barlines", {kOne, kBar, kBar, kOne}, {}, kReachNone},
      {"partner with two notes", {kOne, kTwo}, {}, kReachNone},
      {"across the system break", {kOne}, {kOne}, kReachPage},
      {"across a break after one barline", {kOne, kBar}, {kOne}, kReachPage},
      {"across a break to a barline opening the next system", {kOne}, {kBar, kOne}, kReachPage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 2, 1));
    const std::vector<int> a = Fill(0, c.first), b = Fill(1, c.second);
    // The partner is the second chord of system 0 if there is one, else the first of system 1. In
    // the refused cases it is the nearest candidate, which must stay unmarked.
    const int partnerSystem = a.size() > 1 ? 0 : 1;
    const int partner = a.size() > 1 ? a[1] : b.empty() ? -1 : b[0];
    // Filling system 1 left row 0 there, while a[0] is an offset in system 0.
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    const uint16_t scratchDepth = header->rows[3].depth;
    CScore score(store, header);
    EXPECT_EQ(StemAddGlissando(&score, 0, a[0]), c.reach);
    EXPECT_EQ(Mark(0, a[0]), c.reach ? 128 : 0);
    ASSERT_GE(partner, 0);
    EXPECT_EQ(Mark(partnerSystem, partner), c.reach ? 192 : 0);
    if (c.reach) {
      ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, partnerSystem, 0, 0, false));
      // Searching from the end mark has to give the same reach, so the pair can be found from
      // either stem.
      EXPECT_EQ(StemFindGlissandoPartner(&score, 0, partner), c.reach);
    }
    EXPECT_EQ(header->rows[3].depth, scratchDepth) << "row 3 is put back";
  }
}

TEST_F(GlissandoTest, RemovalIsRecordedForUndo) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 2, 1));
  const std::vector<int> a = Fill(0, {kOne}), b = Fill(1, {kOne});
  ASSERT_EQ(UndoStartHistory(store), 1);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  CScore score(store, header);
  ASSERT_EQ(StemAddGlissando(&score, 0, a[0]), kReachPage);
  ASSERT_EQ(StemRemoveGlissando(&score, 0, a[0]), kReachPage);
  EXPECT_EQ(Mark(0, a[0]), 0);
  EXPECT_EQ(Mark(1, b[0]), 0);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  // One step brings back both marks, including the one in the other system, so the removal is a
  // single unit of history, separate from the addition before it.
  ASSERT_EQ(UndoStep(store, nullptr), 256);
  EXPECT_EQ(Mark(0, a[0]), 128);
  EXPECT_EQ(Mark(1, b[0]), 192);
}

TEST_F(GlissandoTest, CheckClearsMarksWithoutAMatchingPartner) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, 1));
  const std::vector<int> s = Fill(0, {kOne, kOne, kOne});
  CScore score(store, header);
  // The marks are written directly to make broken pairs. The middle stem is the candidate for both
  // ends, after s[0] and before s[2], and it has no mark.
  Stem(0, s[0])[stem::kGlissando] = 128;  // partner carries nothing
  Stem(0, s[2])[stem::kGlissando] = 192;  // partner carries nothing either
  StemCheckGlissando(&score, 0, s[0]);
  StemCheckGlissando(&score, 0, s[2]);
  EXPECT_EQ(Mark(0, s[0]), 0);
  EXPECT_EQ(Mark(0, s[2]), 0);
  // Now 128 is followed by 192, a matching pair, and the check must leave both.
  Stem(0, s[1])[stem::kGlissando] = 128;
  Stem(0, s[2])[stem::kGlissando] = 192;
  StemCheckGlissando(&score, 0, s[1]);
  EXPECT_EQ(Mark(0, s[1]), 128);
  EXPECT_EQ(Mark(0, s[2]), 192);
}

}  // namespace
