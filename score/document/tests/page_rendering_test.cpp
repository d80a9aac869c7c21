// The fixture score (data/fixture_score.enf, built by testing/fixture_score.cpp) painted as a
// page and compared with data/fixture_score.png. After an intended change of drawing, rewrite both with
//   ORVANTA_UPDATE_REFERENCE=1 build/score/document/orvanta_score_document_tests --gtest_filter='PageRendering.*'
// and look at the new image before committing it.
#include <QImage>
#include <cstdlib>

#include "enf_fixture.h"
#include "score/document/testing/fixture_score.h"
#include "score/document/testing/image_compare.h"
#include "score/engine/barline_drawing.h"
#include "score/engine/music_font.h"
#include "score/engine/page_image.h"
#include "score/engine/score_engine.h"

namespace {

const QString kScoreFile = QStringLiteral(ORVANTA_TEST_DATA "/fixture_score.enf");
const QString kReferenceFile = QStringLiteral(ORVANTA_TEST_DATA "/fixture_score.png");

}  // namespace

class PageRendering : public EnfFixture {
 protected:
  void SetUp() override {
    EnfFixture::SetUp();
    CheckMusicFont();
    ASSERT_TRUE(RegisterMusicFont());
  }

  // Reads a file into a fresh store; its first page at a zoom.
  QImage ReadAndPaint(const QString& path, int zoom = 100) {
    ScoreStore* s = NewStore();
    CEMFScore read(s);
    EXPECT_EQ(read.ReadEnf(path), 1) << LastMessage().toStdString();
    return PaintPageImage(s, read.GetHeader(), 0, 0, zoom);
  }
};

TEST_F(PageRendering, FixtureScoreMatchesReferenceImage) {
  if (qEnvironmentVariableIntValue("ORVANTA_UPDATE_REFERENCE") == 1) {
    CEMFScore built(store);
    ASSERT_TRUE(BuildFixtureScore(built));
    ASSERT_EQ(built.WriteEnf(kScoreFile), 1) << LastMessage().toStdString();
    ASSERT_TRUE(SavePageImage(ReadAndPaint(kScoreFile), kReferenceFile));
  }
  const QImage reference(kReferenceFile);
  ASSERT_FALSE(reference.isNull()) << "missing " << kReferenceFile.toStdString();
  const QImage page = ReadAndPaint(kScoreFile);
  ASSERT_FALSE(page.isNull());
  const QString failure = CompareWithReference(page, reference, QStringLiteral("fixture_score_actual.png"), 100000);
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
}

// The first column after a barline with repeat dots on its right stands clear of the extent the
// program gives such a barline (its dots with their margin), as a laid-out score keeps it.
TEST_F(PageRendering, ColumnsStandClearOfRepeatDots) {
  CEMFScore built(store);
  ASSERT_TRUE(BuildFixtureScore(built));
  CScoreEngine engine(store, header);
  int checked = 0;
  for (int system = 0; CursorSeekStaff(header, 0, 0, 0, system, 0, 0, false); ++system) {
    uint8_t* stream = CursorStream(header, 0);
    int barline = -1;
    int offset = 0;
    for (uint8_t* rec = StreamRecordAt(stream, 0); rec; rec = StreamStepRecord(stream, &offset)) {
      const int kind = RecordGetKind(rec);
      if (kind == kKindBarl) {
        barline = (BarlinePattern(rec[barline::kType]) & 2) ? offset : -1;
      } else if (kind == kKindVrte && barline >= 0) {
        const int left = record::Extent(rec)->left;
        engine.PlaceBarline(barline);
        EXPECT_LE(record::Extent(StreamRecordAt(stream, barline))->right, left) << "system " << system;
        barline = -1;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0) << "no repeat start met";
}

// Everything the page shows survives writing and reading the file.
TEST_F(PageRendering, ReadBackPaintsLikeBuilt) {
  CEMFScore built(store);
  ASSERT_TRUE(BuildFixtureScore(built));
  const QImage direct = PaintPageImage(store, header, 0, 0, 100);
  ASSERT_FALSE(direct.isNull());
  ASSERT_EQ(built.WriteEnf(dir.file("fixture.enf")), 1) << LastMessage().toStdString();
  const QImage read = ReadAndPaint(dir.file("fixture.enf"));
  ASSERT_EQ(read.size(), direct.size());
  EXPECT_TRUE(read == direct) << "pixels differ: " << DifferingPixels(read, direct);
}

TEST_F(PageRendering, PageAndZoomChooseTheImage) {
  CEMFScore built(store);
  ASSERT_TRUE(BuildFixtureScore(built));
  const struct {
    int part, page, zoom;
    int width, height;  // 0: no image
  } cases[] = {
      {0, 0, 100, 2480, 3508}, {0, 0, 50, 1240, 1754}, {0, 0, 0, 25, 35}, {0, 0, 8, 198, 281},
      {0, 1, 100, 0, 0},       {1, 0, 100, 0, 0},      {-1, 0, 100, 0, 0},
  };
  for (const auto& c : cases) {
    const QImage image = PaintPageImage(store, header, c.part, c.page, c.zoom);
    EXPECT_EQ(image.width(), c.width) << "part " << c.part << " page " << c.page << " zoom " << c.zoom;
    EXPECT_EQ(image.height(), c.height) << "part " << c.part << " page " << c.page << " zoom " << c.zoom;
  }
  // Half the zoom, about a quarter of the ink.
  const long full = InkPixels(PaintPageImage(store, header, 0, 0, 100));
  const long half = InkPixels(PaintPageImage(store, header, 0, 0, 50));
  EXPECT_GT(half, full / 8);
  EXPECT_LT(half, full / 2);

  // A page format without a size gives no image.
  ASSERT_GT(CursorEnterPart(header, 2, 0), 0);
  ASSERT_GT(CursorEnterPage(header, 2, 0), 0);
  Put16(CursorGetPageFormat(header, 2), page_format::kWidth, 0);
  EXPECT_TRUE(PaintPageImage(store, header, 0, 0, 100).isNull());
}

// A page painted into an image of its size reuses the buffer and paints what a fresh image shows,
// over whatever the image held; another size or no page to paint behaves as stated.
TEST_F(PageRendering, PaintingIntoAnImageReusesItsBuffer) {
  CEMFScore built(store);
  ASSERT_TRUE(BuildFixtureScore(built));
  const QImage fresh = PaintPageImage(store, header, 0, 0, 100);
  ASSERT_FALSE(fresh.isNull());
  QImage reused(fresh.size(), QImage::Format_RGB32);
  reused.fill(Qt::black);
  const uchar* buffer = reused.constBits();
  ASSERT_TRUE(PaintPageImage(store, header, 0, 0, 100, reused));
  EXPECT_EQ(reused.constBits(), buffer);
  EXPECT_TRUE(reused == fresh) << "pixels differ: " << DifferingPixels(reused, fresh);

  ASSERT_TRUE(PaintPageImage(store, header, 0, 0, 50, reused));
  EXPECT_EQ(reused.size(), QSize(1240, 1754));
  const QImage kept = reused;
  EXPECT_FALSE(PaintPageImage(store, header, 0, 1, 100, reused));
  EXPECT_EQ(reused.constBits(), kept.constBits());
}
