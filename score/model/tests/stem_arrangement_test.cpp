/*
 * Checks where ArrangeStems puts the stems of a single column. Column writes a column record, its
 * stems and their notes straight into the staff stream and returns the stems' offsets. Arrange
 * runs the layout through a chord cursor, and Left and LaidOutX read the result back from the same
 * stream, so the staff, the CScore and the column have to exist, in that order, before the call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "score/model/layout_options.h"
#include "score/model/record_fields.h"
#include "score/model/stem_arrangement.h"
#include "score/model/tests/chord_edit_fake.h"
#include "score/model/tests/score_fixture.h"

namespace {

// Heads 14 high so that heads two steps apart overlap vertically.
class TallHeads final : public FakeChordEditing {
 public:
  bool StemMetrics(ScoreHeader*, int, int, bool, StemSymbolMetrics* out) override {
    *out = StemSymbolMetrics{40, 4, 10, 1, 12, 14, -1, 8, 10, 5};
    return true;
  }
};

struct NoteSpec {
  int step, side;
};
struct StemSpec {
  int code;
  uint8_t direction;
  int voice;
  std::vector<NoteSpec> notes;
};

constexpr uint8_t kUp = stem::kUp, kDown = stem::kDown;
constexpr int kLeft = 0x40, kRight = 0x80;

class StemArrangementTest : public SingleStaffScoreFixture {
 protected:
  // A column at offset 0 with the stems in order; the stems' offsets.
  std::vector<int> Column(const std::vector<StemSpec>& stems) {
    std::vector<int> offsets;
    int at = 0;
    uint8_t* column = PutRecord(at, kKindVrte, 104);
    column[column::kStemCount] = static_cast<uint8_t>(stems.size());
    at += column::kSize;
    for (const StemSpec& s : stems) {
      uint8_t* stem = PutRecord(at, kKindStem, 104);
      record::Extent(stem)->Assign(100, 0, 101, 40);
      stem[stem::kDuration] = static_cast<uint8_t>(s.code);
      // The shift binds tighter than the or, so the note count lands above the direction bits. It
      // comes from the same list as the note records written below, which keeps the two in step.
      stem[stem::kFlags] = static_cast<uint8_t>(s.direction | s.notes.size() << stem::kNoteCountShift);
      stem[stem::kVoice] = static_cast<uint8_t>(s.voice);
      // Taken before at moves on, so the offset names the stem record itself and not its first
      // note.
      offsets.push_back(at);
      at += stem::kSize;
      for (const NoteSpec& n : s.notes) {
        uint8_t* note = PutRecord(at, kKindNote, 104);
        note[note::kStep] = static_cast<uint8_t>(n.step);
        note[note::kFlags] = static_cast<uint8_t>(n.side);
        at += note::kSize;
      }
    }
    return offsets;
  }
  // Offsets count from the first record, so the stream's leading kRecords bytes have to be added.
  int Left(int offset) { return record::Extent(S() + stream::kRecords + offset)->left; }
  // The x the stem was laid out at: its left edge plus its x offset.
  int LaidOutX(int offset) { return Left(offset) + Get16(S() + stream::kRecords + offset, record::kXOffset); }
  bool Arrange() {
    CChordCursor chord(score.get(), 0, 0);
    return chord.ArrangeStems(1, -1);
  }

  TallHeads editing;
  // The initialiser matters for its side effect: constructing the fixture points storeChordEditing
  // at the fake. editing is declared first, so it is already constructed by then.
  ChordEditService* const editingSet_ = storeChordEditing = &editing;
};

}  // namespace

TEST_F(StemArrangementTest, PlacesStemsByTheRules) {
  struct Case {
    const char* name;
    uint16_t options;
    std::vector<StemSpec> stems;
    // Expected left edge of the second stem: 100 is x0 itself, 112 is x0 plus the head width of
    // 12, and 114 is one past the first stem's right edge of 113.
    int secondLeft;
  };
  // The first stem always stands at x0 = 100: heads 100-112, right edge 113 with the stem line.
  const std::vector<Case> cases = {
      {"unison quarters share heads with Overlap Notes", kOverlapNotes,
       {{4, kUp, 1, {{132, kLeft}}}, {4, kDown, 2, {{132, kRight}}}}, 101},
      {"unison quarters side by side without it", 0, {{4, kUp, 1, {{132, kLeft}}}, {4, kDown, 2, {{132, kRight}}}},
       114},
      {"half and quarter never share", kOverlapNotes,
       {{3, kUp, 1, {{132, kLeft}}}, {4, kDown, 2, {{132, kRight}}}}, 114},
      {"extents apart stand at x0", 0, {{4, kUp, 1, {{150, kLeft}}}, {4, kDown, 2, {{110, kRight}}}}, 100},
      {"up stem above a down stem with a free step", 0,
       {{4, kDown, 1, {{128, kRight}}}, {4, kUp, 1, {{130, kLeft}}}}, 100},
      {"up stem a step above a down stem", 0, {{4, kDown, 1, {{128, kRight}}}, {4, kUp, 1, {{129, kLeft}}}},
       112},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
    score = std::make_unique<CScore>(store, header);
    const uint16_t old = SetScoreLayoutOptions(c.options);
    const std::vector<int> stems = Column(c.stems);
    ASSERT_TRUE(Arrange());
    // The options are set without naming a score, so the old value goes back before the next case
    // sets its own.
    SetScoreLayoutOptions(old);
    EXPECT_EQ(Left(stems[0]), 100);
    EXPECT_EQ(Left(stems[1]), c.secondLeft);
  }
}

TEST_F(StemArrangementTest, SingleStemMovesByItsHeadWidthWhenTwoSidedAndDown) {
  struct Case {
    uint8_t direction;
    int code;
    int x;
  };
  // The move is one head width, 100 + 12 = 112. Direction decides it for code 4, while code 2
  // moves even with an up stem.
  for (const Case c : {Case{kDown, 4, 112}, Case{kUp, 4, 100}, Case{kUp, 2, 112}}) {
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
    score = std::make_unique<CScore>(store, header);
    // Notes on both sides of the stem: a second.
    const int stem = Column({{c.code, c.direction, 1, {{132, kLeft}, {133, kRight}}}})[0];
    ASSERT_TRUE(Arrange());
    EXPECT_EQ(LaidOutX(stem), c.x) << int(c.direction) << " " << c.code;
  }
}

TEST_F(StemArrangementTest, RefusesARecordThatIsNoColumn) {
  PutRecord(0, kKindClef, 50);
  CChordCursor chord(score.get(), 0, 0);
  EXPECT_FALSE(chord.ArrangeStems(1, -1));
}
