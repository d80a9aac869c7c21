// The rest scorers' rejections on our music font's rests drawn below a staff of spacing 21: each
// glyph is drawn in pieces, one piece set apart by a few pixels on either side of the rule that
// refuses it. The font's thirty-second and quarter rests are taken only drawn a little larger than
// the staff (the scorers' windows were fitted to another font): as for a space of 24 and of 19.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "recognition/symbols/rest_classifier.h"
#include "recognition/symbols/tests/one_staff_scene.h"

namespace {

constexpr int kRdeS = 21;   // the staff's spacing; its bottom line stands at row 184
constexpr int kRdeTop = 190;  // the glyphs' top, below the staff
constexpr int kRdeLeft = 100;

// A piece of the glyph: its rows [from, to) moved by (dx, dy).
struct RdePiece {
  int from, to, dx, dy;
};

class RdeGlyph {
 public:
  // Glyph c drawn as for a staff of spacing `space`, its ink's top left at (kRdeLeft, kRdeTop).
  RdeGlyph(char c, int space) : image_(300, 300, QImage::Format_Grayscale8) {
    const QRawFont font(QStringLiteral(ORVANTA_TEST_DATA "/../../../../resources/fonts/Tonvia05.ttf"), 400);
    const auto path = [&](char g) {
      const QVector<quint32> index = font.glyphIndexesForString(QString(QChar(g)));
      return index.isEmpty() ? QPainterPath() : font.pathForGlyph(index[0]);
    };
    image_.fill(255);
    const double k = 4.0 * space / path('q').boundingRect().height();  // the C clef spans the staff
    const QPainterPath glyph = path(c);
    if (glyph.isEmpty()) return;
    const QRectF b = glyph.boundingRect();
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QTransform t;
    t.translate(kRdeLeft - k * b.left(), kRdeTop - k * b.top());
    t.scale(k, k);
    painter.setTransform(t);
    painter.fillPath(glyph, Qt::black);
  }

  // Draws the pieces (rows outside every piece stay where they are) and gives the ink's box.
  RECT Draw(OneStaffScene& scene, const std::vector<RdePiece>& pieces = {}) const {
    RECT box{1 << 20, 1 << 20, -1, -1};
    for (int y = 0; y < image_.height(); ++y) {
      int dx = 0, dy = 0;
      for (const RdePiece& p : pieces)
        if (y >= p.from && y < p.to) dx = p.dx, dy = p.dy;
      const uchar* row = image_.constScanLine(y);
      for (int x = 0; x < image_.width(); ++x) {
        if (row[x] >= 128) continue;
        scene.image.Ink(x + dx, y + dy);
        box = RECT{std::min<int>(box.left, x + dx), std::min<int>(box.top, y + dy), std::max<int>(box.right, x + dx + 1),
                   std::max<int>(box.bottom, y + dy + 1)};
      }
    }
    return box;
  }

 private:
  QImage image_;
};

// The glyph drawn below the staff with one piece moved and classified; `kind` is Classify's (0: no
// rest), the classifier left as the last scorer left it.
struct RdeDrawn {
  RdeDrawn(const RdeGlyph& glyph, const RdePiece& piece) : scene(kRdeS, 5) {
    ink = glyph.Draw(scene, {piece});
    if (!scene.Encode()) return;
    classifier = std::make_unique<CStaveRestClassifier>(scene.page);
    RECT box{ink.left - 1, ink.top - 1, ink.right + 1, ink.bottom + 1};
    int confidence = 0;
    if (!classifier->Classify(box, 0, kind, confidence)) kind = 0;
  }
  // A flagged scorer on the ink's box, one column wider as the refinement leaves it.
  bool Score(bool (CStaveRestClassifier::*scorer)(RECT&)) {
    RECT r{ink.left, ink.top, ink.right + 1, ink.bottom};
    return classifier->LoadStave(r, 0) && (classifier.get()->*scorer)(r);
  }
  OneStaffScene scene;
  RECT ink{};
  std::unique_ptr<CStaveRestClassifier> classifier;
  int kind = -1;
};

TEST(RestDrawnEdges, SixteenthWithItsUpperHeadLeftOfTheLowerIsRefused) {
  // Drawn whole, the heads stand at x 108 (upper) and 100 (lower); the rows from 204 down (the lower
  // head and the stem) are moved right. Up to 107 the upper head is still right of the lower one and
  // the rest is taken; from 108 on it is not. There the lower head's search, which fits its rows
  // from the region's left edge (now the upper head's), already fails and the rest scores 0.
  const RdeGlyph glyph('f', kRdeS);
  const struct {
    int dx;
    bool taken;
  } cases[] = {{0, true}, {4, true}, {7, true}, {8, false}, {9, false}, {12, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx);
    RdeDrawn drawn(glyph, {204, 300, c.dx, 0});
    ASSERT_TRUE(drawn.classifier);
    EXPECT_EQ(drawn.kind, c.taken ? 6 : 0);
    EXPECT_EQ(drawn.Score(&CStaveRestClassifier::ScoreSixteenthRest), c.taken);
    const CStaveRestClassifier& classifier = *drawn.classifier;
    const RECT &upper = classifier.headBox[0], &lower = classifier.headBox[1];
    EXPECT_EQ(upper.left, 108);
    if (c.taken) {
      EXPECT_EQ(lower.left, 100 + c.dx);
      EXPECT_GT(upper.left, lower.left);
      EXPECT_GT(classifier.flagged[1].score, 0.85);
    } else {
      EXPECT_EQ(lower.right - lower.left, 0) << "no lower head";
      EXPECT_EQ(classifier.flagged[1].score, 0);
    }
  }
}

TEST(RestDrawnEdges, ThirtySecondWithItsStemTopFarFromTheThirdHeadIsRefused) {
  // Drawn whole, the stem climbs into the third head (its box ends at row 239); rows from 240 down
  // are moved down: the stem's top then stands that far below the head. 0.3 s is 6.3 pixels.
  const RdeGlyph glyph('g', 24);
  const struct {
    int dy;
    bool taken;
  } cases[] = {{0, true}, {5, true}, {6, false}, {10, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dy);
    RdeDrawn drawn(glyph, {240, 300, 0, c.dy});
    ASSERT_TRUE(drawn.classifier);
    EXPECT_EQ(drawn.kind, c.taken ? 7 : 0);
    EXPECT_EQ(drawn.Score(&CStaveRestClassifier::ScoreThirtySecondRest), c.taken);
    const CStaveRestClassifier& classifier = *drawn.classifier;
    const RECT& third = classifier.headBox[2];
    ASSERT_LT(third.top, third.bottom) << "the third head is found";
    ASSERT_LT(classifier.stemBox.top, classifier.stemBox.bottom) << "the stem is found";
    const int gap = classifier.stemBox.top - third.bottom;
    EXPECT_EQ(std::abs(gap) > 0.3 * kRdeS, !c.taken) << gap;
    if (c.dy) {
      EXPECT_EQ(gap, c.dy + 1);
    }
  }
}

TEST(RestDrawnEdges, QuarterOutsideTheStaveWithAOneRowGapIsRefused) {
  // Below the staff a quarter rest broken by one white row is refused though it scores as one;
  // the same row cleared within the top or bottom 0.1 s of the rest is not looked at.
  const RdeGlyph glyph('d', 19);
  const struct {
    int row;  // the row cleared, from the glyph's top; -1 none
    bool taken;
  } cases[] = {{-1, true}, {1, true}, {2, false}, {10, false}, {20, false}, {30, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    // The rows below the cleared one move down by one: the gap is added, no ink taken away.
    RdeDrawn drawn(glyph, {c.row < 0 ? 300 : kRdeTop + c.row, 300, 0, 1});
    ASSERT_TRUE(drawn.classifier);
    EXPECT_EQ(drawn.kind, c.taken ? 4 : 0);
    EXPECT_GT(drawn.classifier->quarter.score, 0.835) << "scored as a quarter rest";
  }
}

}  // namespace
