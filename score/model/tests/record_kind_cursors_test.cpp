/*
 * Checks the cursors for clefs, texts, tempo marks, arpeggios and guitar chords: the empty objects
 * they create, their arithmetic and how they store and copy records. Simple cases use detached
 * records or attached copies, the others a single staff's stream. Copying into the stream involves
 * the layout service, since a tempo mark, chord or text has to be placed or measured again; a
 * logging service shows which request was made. CopyFrom works on the stored form, in which a
 * text's string follows its record.
 */
#include "score/model/record_kind_cursors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/model/score.h"
#include "score_fixture.h"

namespace {

TEST(RecordKindCursors, KindsAndTheirEmptyObjects) {
  CClefCursor clef;
  std::unique_ptr<CRecordCursor> made(clef.Create());
  EXPECT_NE(dynamic_cast<CClefCursor*>(made.get()), nullptr) << "a tagged cursor makes its own subclass";
  EXPECT_STREQ(made->GetTag(), "clef");
  EXPECT_EQ(made->GetLength(), 18);

  CGuitarChordCursor chord(0, 50);
  std::unique_ptr<CRecordCursor> fresh(chord.Create());
  auto* guitar = dynamic_cast<CGuitarChordCursor*>(fresh.get());
  ASSERT_NE(guitar, nullptr);
  // The new object starts from the defaults 3 and 90 and does not take over 0 and 50 from the
  // cursor that made it.
  EXPECT_EQ(guitar->m_nDisplayFlags, 3);
  EXPECT_EQ(guitar->m_nScale, 90);
  EXPECT_EQ(guitar->GetLength(), 72);
  // The old scale is returned and the new one held between 1 and 100: 0 gives back 50 and stores
  // 1, then 250 gives back that 1 and stores 100.
  EXPECT_EQ(chord.SetScale(0), 50);
  EXPECT_EQ(chord.SetScale(250), 1);
  EXPECT_EQ(chord.m_nScale, 100);
  // The first argument is the mask and the second the new bits; the result is the old value. 0
  // becomes 5, and clearing bit 1 leaves 4.
  EXPECT_EQ(chord.SetDisplayFlags(0x0F, 0x05), 0);
  EXPECT_EQ(chord.SetDisplayFlags(0x01, 0x00), 0x05);
  EXPECT_EQ(chord.m_nDisplayFlags, 0x04);

  const struct {
    std::unique_ptr<CRecordCursor> cursor;
    const char* tag;
    int length;
  } kinds[] = {{std::make_unique<CTextCursor>(), "text", 20},
               {std::make_unique<CTempoMarkCursor>(), "temk", 20},
               {std::make_unique<CArpeggioCursor>(), "arpg", 24}};
  for (const auto& k : kinds) {
    std::unique_ptr<CRecordCursor> copy(k.cursor->Create());
    EXPECT_STREQ(copy->GetTag(), k.tag);
    EXPECT_EQ(copy->GetLength(), k.length);
  }
}

TEST(RecordKindCursors, ChordColumnNeedsTagAndLength) {
  const struct {
    const char* tag;
    uint8_t length;
    bool column;
  } cases[] = {{"vrte", 24, true}, {"vrte", 23, false}, {"grcn", 24, true}, {"grcn", 18, false}, {"stem", 24, false}};
  for (const auto& c : cases) {
    // The buffer is longer than any length in the table, so only the tag and the length byte
    // decide the result.
    uint8_t record[36] = {};
    std::memcpy(record, c.tag, 4);
    record[4] = c.length;
    CRecordCursor cursor;
    cursor.AttachCopy(record);
    EXPECT_EQ(GetChordColumnRecord(cursor) != nullptr, c.column) << c.tag << " " << int(c.length);
  }
}

// The quarter tempo is bpm times the beat fraction times 4. A dotted quarter at 60 gives 60 * 3/8
// * 4 = 90, and a second dot makes it 7/16 and so 105.
TEST(RecordKindCursors, TempoMarkArithmetic) {
  const struct {
    int code, dots, bpm;
    int quarterTempo, numerator, denominator;
  } cases[] = {
      {4, 0, 0, 120, 1, 4},   // no tempo counts as 120
      {4, 1, 60, 90, 3, 8},   // dotted quarter
      {4, 2, 60, 105, 7, 16},
      {3, 0, 60, 120, 1, 2},
      {5, 0, 120, 60, 1, 8},
      {0, 0, 100, 100, 1, 4},  // no beat is a quarter
  };
  for (const auto& c : cases) {
    CTempoMarkCursor mark;
    ASSERT_TRUE(mark.CreateDetached());
    uint8_t* rec = mark.GetRecord();
    rec[16] = static_cast<uint8_t>(c.code);
    rec[17] = static_cast<uint8_t>(c.dots);
    Put16(rec, 18, c.bpm);
    EXPECT_EQ(mark.GetQuarterTempo(), c.quarterTempo) << c.code << "/" << c.dots;
    int fraction[2] = {};
    mark.GetBeatFraction(fraction);
    EXPECT_EQ(fraction[0], c.numerator) << c.code << "/" << c.dots;
    EXPECT_EQ(fraction[1], c.denominator) << c.code << "/" << c.dots;
  }
  CTempoMarkCursor mark;
  ASSERT_TRUE(mark.CreateDetached());
  // The sign of the tempo is dropped.
  EXPECT_EQ(mark.SetTempo(-90, 4), 90);
  // The beat has its code in the low byte and the dots in the high one. SetTempo takes a quarter
  // tempo and returns it in beats: 90 quarters are 60 dotted ones. TempoToQuarterTempo below goes
  // the other way.
  EXPECT_EQ(mark.SetTempo(90, 0x0104), 60) << "a dotted quarter beat";
  EXPECT_EQ(mark.GetRecord()[17], 1);
  EXPECT_EQ(mark.SetTempo(60, 0), 60);
  EXPECT_EQ(mark.GetRecord()[16], 4) << "no beat becomes a quarter";
  EXPECT_EQ(TempoToQuarterTempo(60, 0x0104), 90);
  // Without a record there is no tempo, which is told apart from a stored 0 by -1.
  EXPECT_EQ(CTempoMarkCursor().GetQuarterTempo(), -1);
}

class RecordKindCursorStreamTest : public SingleStaffScoreFixture {};

TEST_F(RecordKindCursorStreamTest, TempoMarksAreInsertedWithDefaults) {
  CTempoMarkCursor mark(score.get(), 0, 0);
  const int at = mark.Insert(RECT{300, 0, 340, 20}, 0, 0);
  ASSERT_GE(at, 0);
  const uint8_t* rec = S() + 44 + at;
  EXPECT_EQ(std::memcmp(rec, "temk", 4), 0);
  // Bytes 16 and 17 are read together, so 4 means a quarter without dots. The zeros passed to
  // Insert were replaced by this beat and by 120.
  EXPECT_EQ(GetU16(rec, 16), 4);
  EXPECT_EQ(GetU16(rec, 18), 120);
  EXPECT_EQ(mark.GetQuarterTempo(), 120);
}

TEST_F(RecordKindCursorStreamTest, StoredFormsOfTextsAndArpeggios) {
  // A text record without a string is stored as its record, style 0 and an empty string.
  PutRecord(18, kKindText, 200);
  CTextCursor text(score.get(), 0, 18);
  uint8_t stored[64];
  // The filler proves that the zeros at 20 to 22 are really written by GetBytes: 20 bytes of
  // record, 2 of style and 1 NUL make 23.
  std::memset(stored, 0xEE, sizeof stored);
  EXPECT_EQ(text.GetBytes(stored), 23);
  EXPECT_EQ(std::memcmp(stored, "text", 4), 0);
  EXPECT_EQ(GetU16(stored, 20), 0);
  EXPECT_EQ(stored[22], 0);
  EXPECT_EQ(text.GetStoredSize(stored), 23);
  EXPECT_EQ(text.GetStoredSize(), 20);
  std::memcpy(stored + 22, "Andante", 8);
  // The size is worked out from the string found in the block: 22 + 7 letters + 1 NUL = 30.
  EXPECT_EQ(text.GetStoredSize(stored), 30);

  // An arpeggio copied keeps its own corner and takes the source's size.
  PutRecord(18, kKindArpg, 100);
  CArpeggioCursor to(score.get(), 0, 18);
  uint8_t source[24] = {};
  std::memcpy(source, "arpg", 4);
  source[4] = 24;
  record::Extent(source)->Assign(500, 10, 516, 90);
  Put16(source, record::kXOffset, 7);
  source[20] = 1;
  CArpeggioCursor from;
  from.AttachCopy(source);
  EXPECT_EQ(to.CopyFrom(from), 24);
  const uint8_t* rec = S() + 44 + 18;
  const ShortRect* e = record::Extent(rec);
  // The source is 16 wide and 80 high, so the target's corner at 96, 0 leads to 112, 80. The
  // source's x offset of 7 is not taken over, but byte 20 is.
  EXPECT_EQ((std::vector<int>{e->left, e->top, e->right, e->bottom}), (std::vector<int>{96, 0, 112, 80}));
  EXPECT_EQ(Get16(rec, record::kXOffset), 0);
  EXPECT_EQ(rec[20], 1);
}

// Logs the placements the engine is asked for.
class PlacementLog : public QuietLayoutService {
 public:
  void PlaceTempoMark(CScore*, int row, int offset, int x, bool keepX) override {
    log += "tempo " + std::to_string(row) + " " + std::to_string(offset) + " " + std::to_string(x) +
           (keepX ? " kept;" : ";");
  }
  void PlaceGuitarChord(CScore*, int row, int offset, int x) override {
    log += "chord " + std::to_string(row) + " " + std::to_string(offset) + " " + std::to_string(x) + ";";
  }
  bool RemeasureText(CScore*, int, int offset) override {
    log += "text " + std::to_string(offset) + ";";
    return measured;
  }
  std::string log;
  // False tells the caller that the text could not be measured, which leads to the fallback on the
  // source's size.
  bool measured = false;
};

TEST_F(RecordKindCursorStreamTest, CopiesArePlacedAgainByTheEngine) {
  PlacementLog placements;
  storeLayout = &placements;  // on every store Restart makes
  uint8_t source[72] = {};
  const struct {
    int kind, length;
    const char* tag;
    std::unique_ptr<CRecordCursor> to;
    const char* log;
  } cases[] = {
      {kKindTemk, 20, "temk", std::make_unique<CTempoMarkCursor>(score.get(), 0, 18), "tempo 0 18 500 kept;"},
      {kKindGuch, 72, "guch", std::make_unique<CGuitarChordCursor>(score.get(), 0, 18, 3, 90), "chord 0 18 500;"},
      {kKindTemk, 20, "temk", std::make_unique<CTempoMarkCursor>(), ""},  // unbound: nothing copied
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
    // The cursors in the table were made before the loop and hold this score, so it has to be
    // given the header of the rebuilt store before they are used.
    score->SetScoreHeader(header);
    PutRecord(18, c.kind, 100);
    std::memset(source, 0, sizeof source);
    std::memcpy(source, c.tag, 4);
    source[4] = static_cast<uint8_t>(c.length);
    record::Extent(source)->Assign(500, -40, 540, -10);
    source[16] = 5;
    CRecordCursor from;
    from.AttachCopy(source);
    placements.log.clear();
    // The result is the source's length even for the unbound cursor, so the log and byte 16 in the
    // stream show whether a copy was made.
    EXPECT_EQ(c.to->CopyFrom(from), c.length);
    EXPECT_EQ(placements.log, c.log);
    EXPECT_EQ(S()[44 + 18 + 16], *c.log ? 5 : 0);
  }

  // A text takes the stored string (never the source's identifier); unmeasured, it keeps its
  // corner and takes the source's size.
  PutRecord(18, kKindText, 100);
  Put16(S() + 44 + 18, 16, 0);
  uint8_t stored[40] = {};
  std::memcpy(stored, "text", 4);
  stored[4] = 20;
  record::Extent(stored)->Assign(500, 0, 560, 20);
  // This identifier belongs to the source's text area and has no meaning in the target, so it must
  // not turn up in the copied record.
  Put16(stored, 16, 99);
  std::memcpy(stored + 22, "Dolce", 6);
  CRecordCursor from;
  from.AttachCopy(stored);
  CTextCursor text(score.get(), 0, 18);
  placements.log.clear();
  EXPECT_EQ(text.CopyFrom(from), 20 + 2 + 5 + 1) << "the source's stored size";
  EXPECT_EQ(placements.log, "text 18;");
  const uint8_t* rec = S() + 44 + 18;
  EXPECT_EQ(GetU16(rec, 16), 4) << "the stored string in the record's own text area";
  EXPECT_STREQ(text.GetString(), "Dolce");
  const ShortRect* e = record::Extent(rec);
  // The corner 96, 0 is kept and the source's 60 by 20 added to it.
  EXPECT_EQ((std::vector<int>{e->left, e->top, e->right, e->bottom}), (std::vector<int>{96, 0, 156, 20}));
}

}  // namespace
