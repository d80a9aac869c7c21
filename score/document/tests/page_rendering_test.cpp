// The fixture score (data/fixture_score.enf, built by testing/fixture_score.cpp) painted as a
// page and compared with data/fixture_score.png. After an intended change of drawing, rewrite both with
//   ORVANTA_UPDATE_REFERENCE=1 build/score/document/orvanta_score_document_tests --gtest_filter='PageRendering.*'
// and look at the new image before committing it.
#include <QDir>
#include <QImage>
#include <cstdlib>

#include "enf_fixture.h"
#include "score/document/testing/fixture_score.h"
#include "score/engine/music_font.h"
#include "score/engine/page_image.h"

namespace {

const QString kScoreFile = QStringLiteral(ORVANTA_TEST_DATA "/fixture_score.enf");
const QString kReferenceFile = QStringLiteral(ORVANTA_TEST_DATA "/fixture_score.png");

// Tolerance: after a 3 x 3 box blur of both grey images, at most kDifferingPixels pixels may differ
// by more than kGreyTolerance levels. The blur absorbs the anti-aliasing noise of another font
// rasteriser; the bound stays below the ink of a single stem (about 200 pixels).
constexpr long kDifferingPixels = 150;
constexpr int kGreyTolerance = 48;

QImage Blurred(const QImage& image) {
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  QImage out(grey.size(), QImage::Format_Grayscale8);
  const int w = grey.width(), h = grey.height();
  for (int y = 0; y < h; ++y) {
    uchar* row = out.scanLine(y);
    for (int x = 0; x < w; ++x) {
      int sum = 0, n = 0;
      for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, h - 1); ++yy) {
        const uchar* src = grey.constScanLine(yy);
        for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, w - 1); ++xx, ++n) sum += src[xx];
      }
      row[x] = static_cast<uchar>(sum / n);
    }
  }
  return out;
}

// Pixels differing beyond the tolerance after blurring; -1 when the sizes differ.
long DifferingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  const QImage x = Blurred(a), y = Blurred(b);
  long differing = 0;
  for (int row = 0; row < x.height(); ++row) {
    const uchar* p = x.constScanLine(row);
    const uchar* q = y.constScanLine(row);
    for (int col = 0; col < x.width(); ++col) differing += std::abs(p[col] - q[col]) > kGreyTolerance;
  }
  return differing;
}

long InkPixels(const QImage& image) {
  long ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 128;
  return ink;
}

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
  const long differing = DifferingPixels(page, reference);
  const QString kept = QDir::temp().filePath("fixture_score_actual.png");
  if (differing < 0 || differing > kDifferingPixels) page.save(kept);
  EXPECT_GE(differing, 0) << "size " << page.width() << "x" << page.height() << ", reference "
                          << reference.width() << "x" << reference.height();
  EXPECT_LE(differing, kDifferingPixels) << "painted page kept as " << kept.toStdString();
  // A blank or nearly blank page would pass against a blank reference: the music has ink.
  EXPECT_GT(InkPixels(page), 100000);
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
