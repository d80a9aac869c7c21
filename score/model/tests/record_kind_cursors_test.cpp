#include "score/model/record_kind_cursors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TEST(RecordKindCursors, KindsAndTheirEmptyObjects) {
  CClefCursor clef;
  std::unique_ptr<CRecordCursor> made(clef.Create());
  EXPECT_STREQ(made->GetTag(), "clef");
  EXPECT_EQ(made->GetLength(), 18);

  CGuitarChordCursor chord(0, 50);
  std::unique_ptr<CRecordCursor> fresh(chord.Create());
  auto* guitar = dynamic_cast<CGuitarChordCursor*>(fresh.get());
  ASSERT_NE(guitar, nullptr);
  EXPECT_EQ(guitar->m_nDisplayFlags, 3);
  EXPECT_EQ(guitar->m_nScale, 90);
  EXPECT_EQ(guitar->GetLength(), 72);

  const struct {
    std::unique_ptr<CRecordCursor> cursor;
    const char* tag;
    int length;
  } kinds[] = {{std::make_unique<CTextCursor>(), "text", 20}, {std::make_unique<CTempoMarkCursor>(), "temk", 20}};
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
    uint8_t record[36] = {};
    std::memcpy(record, c.tag, 4);
    record[4] = c.length;
    CRecordCursor cursor;
    cursor.AttachCopy(record);
    EXPECT_EQ(GetChordColumnRecord(cursor) != nullptr, c.column) << c.tag << " " << int(c.length);
  }
}

}  // namespace
