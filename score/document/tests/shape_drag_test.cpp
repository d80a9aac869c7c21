// Edit Shape drags on the fixture score: two selected chord columns dragged left across the system
// and a slur's end raised. With ORVANTA_SHAPE_SHOTS set to a directory the score is written there
// before and after (before.enf, after.enf) for looking at with enfdump --png.
#include <QDir>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "enf_fixture.h"
#include "score/engine/music_font.h"
#include "score/engine/page_image.h"
#include "score/engine/record_walk.h"
#include "score/engine/staff_context.h"
#include "score/model/record_fields.h"

namespace {

const QString kFixtureFile = QStringLiteral(ORVANTA_TEST_DATA "/fixture_score.enf");

class ShapeDrag : public EnfFixture {
 protected:
  void SetUp() override {
    EnfFixture::SetUp();
    CheckMusicFont();
    ASSERT_TRUE(RegisterMusicFont());
  }
  static std::vector<int> Offsets(ScoreHeader* h, const char* tag) {
    // Offsets into the stream of cursor 0, in record order, so the cursor must already stand on
    // the wanted staff. They are collected anew after a drag, as an edit may shift records.
    std::vector<int> out;
    ForEachRecord(CursorStream(h, 0), 0, [&](int at, uint8_t* rec) {
      if (TagIs(rec, tag)) out.push_back(at);
      return true;
    });
    return out;
  }
  static void Shot(CEMFScore& score, const char* name) {
    const QString dir = qEnvironmentVariable("ORVANTA_SHAPE_SHOTS");
    // An unset or empty variable skips the write, so a normal run leaves no files.
    if (!dir.isEmpty()) {
      EXPECT_EQ(score.WriteEnf(QDir(dir).filePath(QString::fromLatin1(name))), 1);
    }
  }
};

TEST_F(ShapeDrag, ColumnsAndSlurOnTheFixtureScore) {
  ScoreStore* s = NewStore();
  CEMFScore score(s);
  ASSERT_EQ(score.ReadEnf(kFixtureFile), 1) << LastMessage().toStdString();
  ScoreHeader* h = score.GetHeader();
  ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
  const std::vector<int> columns = Offsets(h, "vrte");
  ASSERT_GE(columns.size(), 4u);
  // Selection is a flag in the record, set with OR so the other flags stay. Indexes 2 and 3 are
  // why at least four columns are required.
  for (int i : {2, 3}) StreamRecordAt(CursorStream(h, 0), columns[static_cast<size_t>(i)])[record::kFlags] |= record::kSelected;
  const QImage before = PaintPageImage(s, h, 0, 0, 50);
  Shot(score, "before.enf");

  // The two columns go 40 units left.
  const POINT o = score.GetStaffOrigin(0);
  const int left = record::Extent(StreamRecordAt(CursorStream(h, 0), columns[2]))->left;
  // The extent is relative to the staff origin, so the origin is added to get the point to press;
  // 2 more puts it inside the column.
  const int x = o.x + left + 2;
  CStaffContext ctx;
  ASSERT_TRUE(ctx.Setup(score, 0, nullptr));
  RECT area{};
  ASSERT_TRUE(score.columnDragTool.Begin(&score, x, o.y, &area));
  // Four steps of 10 end at x - 40, the same point End is given.
  for (int step = 1; step <= 4; ++step) score.columnDragTool.MoveTo(&score, x - 10 * step, o.y, &area, &ctx);
  score.columnDragTool.End(&score, x - 40, o.y, &area, &ctx);
  EXPECT_FALSE(score.IsBusy());
  const std::vector<int> after = Offsets(h, "vrte");
  ASSERT_EQ(after.size(), columns.size());
  // If the drag lost the selection, this would stay 0x7FFF and the comparison below would fail.
  int selectedLeft = 0x7FFF;
  for (int at : after) {
    const uint8_t* column = StreamRecordAt(CursorStream(h, 0), at);
    if (column[record::kFlags] & record::kSelected) selectedLeft = std::min<int>(selectedLeft, record::Extent(column)->left);
  }
  EXPECT_LT(selectedLeft, left) << "the selected columns moved left";

  // The slur's end raised by 30.
  int slurStaff = -1, slur = -1;
  // The loop stops at the first staff with a slur and leaves cursor 0 on it, so the code below
  // reads the record from the right stream.
  for (int staff = 0; staff < CursorGetStaffCount(h, 0) && slur < 0; ++staff) {
    ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, staff, 0, false));
    const std::vector<int> slurs = Offsets(h, "slur");
    if (!slurs.empty()) slurStaff = staff, slur = slurs[0];
  }
  ASSERT_GE(slur, 0) << "the fixture has a slur";
  const POINT so = score.GetStaffOrigin(0);
  uint8_t* rec = StreamRecordAt(CursorStream(h, 0), slur);
  const int endX = Get16(rec, curve::kP3X), endY = Get16(rec, curve::kP3Y);
  ASSERT_TRUE(ctx.Setup(score, 0, nullptr));
  // Mode 1 goes in; a press exactly on the slur's end point must turn it into 3.
  score.dragMode = 1;
  ASSERT_EQ(score.BeginObjectDrag(so.x + endX, so.y + endY, &area, ctx), 1);
  EXPECT_EQ(score.dragMode, 3);
  ASSERT_EQ(score.DragObjectTo(so.x + endX, so.y + endY - 30, &area, &ctx, nullptr), 1);
  score.EndObjectDrag(&area, &ctx);
  // Looked up again rather than kept, as the edit may have moved the record in memory. Y grows
  // downwards, so raising by 30 subtracts.
  rec = StreamRecordAt(CursorStream(h, 0), slur);
  EXPECT_EQ(Get16(rec, curve::kP3Y), endY - 30) << "staff " << slurStaff;
  Shot(score, "after.enf");
  EXPECT_FALSE(PaintPageImage(s, h, 0, 0, 50) == before);
}

}  // namespace
