// The stemless head classifier on drawn staves: our music font's whole-note head on lines, spaces
// and ledger lines, a second, black in the middle of a head, a thin outline, and the guards (no slot, tiny spacing,
// staves outside the page).
#include <cmath>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include "recognition/page/staff_list.h"
#include "recognition/symbols/region_moments.h"
#include "recognition/symbols/stemless_heads.h"
#include "recognition/symbols/tests/symbol_scene.h"

namespace {

constexpr int kShtS = 20, kShtTop = 100;  // the stave: lines 100, 120, ..., 180

int ShtLineY(int position) { return kShtTop + 4 * kShtS - (position - 128) * kShtS / 2; }

// A stave of space 20 with its staff list, and our music font's whole-note head painted 1.1
// spaces tall at a staff position.
class ShtScene : public SymbolScene {
 public:
  ShtScene() : SymbolScene(400, 340, kShtS, kShtTop, 2), font_(QStringLiteral(ORVANTA_TEST_DATA "/../../../../resources/fonts/Tonvia05.ttf"), 400) {}
  bool Encode() {
    if (!SymbolScene::Encode() || !AllocateStaffList(page)) return false;
    page.staffList->count = 1;
    page.staffList->staves[0] = params.staff;
    return true;
  }
  // The head's ink box.
  RECT Head(int cx, int position, bool filled = false) {
    const QVector<quint32> index = font_.glyphIndexesForString(QStringLiteral("D"));
    if (!font_.isValid() || index.isEmpty()) return RECT{};
    const QPainterPath glyph = font_.pathForGlyph(index[0]);
    const QRectF box = glyph.boundingRect();
    const double k = 1.1 * kShtS / box.height();
    QImage painted(image.width(), image.height(), QImage::Format_Grayscale8);
    painted.fill(255);
    {
      QPainter painter(&painted);
      painter.setRenderHint(QPainter::Antialiasing, false);
      painter.translate(cx - k * box.center().x(), ShtLineY(position) + 1 - k * box.center().y());
      painter.scale(k, k);
      painter.fillPath(glyph, Qt::black);
      if (filled) painter.fillRect(box.adjusted(box.width() * 0.4, box.height() * 0.3, -box.width() * 0.4, -box.height() * 0.3), Qt::black);
    }
    return Copy(painted);
  }
  // Ledger lines for a head at the position, 1.6 head widths long.
  void Ledgers(int cx, int position) {
    for (int p = 138; p <= position; p += 2) image.Fill(cx - 22, ShtLineY(p), cx + 22, ShtLineY(p) + 2);
    for (int p = 126; p >= position; p -= 2) image.Fill(cx - 22, ShtLineY(p), cx + 22, ShtLineY(p) + 2);
  }
  // An ellipse outline 2 pixels thick.
  RECT Outline(int cx, int cy, double rx, double ry) {
    RECT r{cx - int(rx) - 1, cy - int(ry) - 1, cx + int(rx) + 2, cy + int(ry) + 2};
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry, d = u * u + v * v;
        const double ui = (x + 0.5 - cx) / (rx - 2), vi = (y + 0.5 - cy) / (ry - 2);
        if (d <= 1.0 && ui * ui + vi * vi > 1.0) image.Ink(x, y);
      }
    return r;
  }
  // A whole note drawn as an oval (half axes rx, ry) with an oval hole tilted by the angle
  // (degrees), hw and hh its width and height; centred on the staff position.
  RECT Ring(int cx, int position, double rx, double ry, double hw, double hh, double angle) {
    const double cy = ShtLineY(position) + 1, t = angle * 3.14159265358979 / 180.0;
    const double c = std::cos(t), sn = std::sin(t);
    RECT r{image.width(), image.height(), -1, -1};
    for (int y = int(cy - ry) - 1; y <= int(cy + ry) + 1; ++y)
      for (int x = int(cx - rx) - 1; x <= int(cx + rx) + 1; ++x) {
        const double u = x + 0.5 - cx, v = y + 0.5 - cy;
        if ((u / rx) * (u / rx) + (v / ry) * (v / ry) > 1.0) continue;
        const double hu = (c * u + sn * v) / (hw / 2), hv = (-sn * u + c * v) / (hh / 2);
        if (hu * hu + hv * hv <= 1.0) continue;
        image.Ink(x, y);
        r.left = std::min<int>(r.left, x), r.top = std::min<int>(r.top, y);
        r.right = std::max<int>(r.right, x + 1), r.bottom = std::max<int>(r.bottom, y + 1);
      }
    return r;
  }

 private:
  RECT Copy(const QImage& painted) {
    RECT r{image.width(), image.height(), -1, -1};
    for (int y = 0; y < painted.height(); ++y)
      for (int x = 0; x < painted.width(); ++x)
        if (qGray(painted.pixel(x, y)) < 128) {
          image.Ink(x, y);
          r.left = std::min<int>(r.left, x), r.top = std::min<int>(r.top, y);
          r.right = std::max<int>(r.right, x + 1), r.bottom = std::max<int>(r.bottom, y + 1);
        }
    return r;
  }
  QRawFont font_;
};

// The region the driver would offer: the ink box with a little white around it.
RECT ShtRegion(const RECT& ink) { return RECT{ink.left - 2, ink.top - 3, ink.right + 2, ink.bottom + 3}; }

TEST(StemlessHeads, WholeNotesOnLinesSpacesAndLedgerLines) {
  const struct {
    const char* name;
    int position;
    bool ledgers;  // the ledger lines its position needs are drawn
    bool found;
  } cases[] = {
      {"in the lowest space", 129, false, true},
      {"on the middle line", 132, false, true},
      {"on the top line", 136, false, true},
      {"on the first ledger line below", 126, true, true},
      {"in the space above the stave: no ledger line needed", 137, false, true},
      {"on the first ledger line above", 138, true, true},
      {"on the second ledger line above, the lines missing", 140, false, false},
      {"above the third ledger line above", 143, true, true},
      {"in the space below the stave", 127, false, true},
      {"on the second ledger line below", 124, true, true},
      {"on the third ledger line below, the lines missing", 122, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShtScene scene;
    if (c.ledgers) scene.Ledgers(200, c.position);
    const RECT ink = scene.Head(200, c.position);
    ASSERT_GT(ink.right, ink.left) << "the music font is missing";
    ASSERT_TRUE(scene.Encode());
    CStemlessHeadClassifier classifier(scene.page);
    RECT region = ShtRegion(ink);
    int a = -1, b = 77;
    EXPECT_EQ(classifier.Classify(region, 0, a, b, scene.params), c.found)
        << "hole " << classifier.holeWidth << "x" << classifier.holeHeight << " box " << classifier.width << "x"
        << classifier.height << " crossings " << classifier.crossings << " I1 " << classifier.invariant1 << " I2 "
        << classifier.invariant2 << " position " << classifier.position << " ledgers " << classifier.ledgersFound
        << "/" << classifier.ledgersExpected;
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 77);
    if (!c.found) continue;
    ASSERT_EQ(classifier.GetHeadCount(), 1);
    EXPECT_EQ(classifier.noteCodes[0], c.position);
    EXPECT_EQ(classifier.onLine, c.position % 2 == 0);
    const RECT& h = classifier.noteBoxes[0];
    EXPECT_NEAR(h.left, ink.left, 2);
    EXPECT_NEAR(h.right, ink.right, 2);
  }
}

// Whole notes whose hole opens wider than our font's: some engravers' whole notes have a hole
// of 0.93 of a space (0.94 at 200 dpi, where a pixel is a larger share). At this spacing of 20
// the widest hole row rounds to 18 or 19 pixels; both are heads, in a space and below the stave,
// while a hole as wide as a space (20 pixels and more) leaves too thin a rim for a head.
TEST(StemlessHeads, WholeNotesWithWideHoles) {
  const struct {
    const char* name;
    int position;
    double holeWidth;  // the drawn hole's width in spaces, tilted by 30 degrees
    int measured;      // its widest white row in pixels
    bool found;
  } cases[] = {
      {"a hole of 18 pixels in a space", 133, 0.9, 18, true},
      {"a hole of 19 pixels in a space", 133, 1.0, 19, true},
      {"a hole of 19 pixels in the lowest space", 129, 1.0, 19, true},
      {"a hole of 19 pixels below the stave", 127, 1.0, 19, true},
      {"a hole of 20 pixels: a thin rim, no head", 133, 1.05, 20, false},
      {"a hole of 22 pixels", 133, 1.3, 22, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShtScene scene;
    const RECT ink = scene.Ring(200, c.position, 0.93 * kShtS, 0.6 * kShtS, c.holeWidth * kShtS, 0.8 * kShtS, -30);
    ASSERT_TRUE(scene.Encode());
    CStemlessHeadClassifier classifier(scene.page);
    RECT region = ShtRegion(ink);
    int a = 0, b = 0;
    EXPECT_EQ(classifier.Classify(region, 0, a, b, scene.params), c.found)
        << "hole " << classifier.holeWidth << "x" << classifier.holeHeight << " box " << classifier.width << "x"
        << classifier.height << " crossings " << classifier.crossings << " I1 " << classifier.invariant1 << " I2 "
        << classifier.invariant2 << " position " << classifier.position;
    ASSERT_TRUE(classifier.LoadStave(ink, 0));
    RECT hole = ink;
    EXPECT_EQ(classifier.HoleWidth(hole), c.measured);
    if (!c.found) continue;
    ASSERT_EQ(classifier.GetHeadCount(), 1);
    EXPECT_EQ(classifier.noteCodes[0], c.position);
  }
}

TEST(StemlessHeads, ASecondIsFoundBesideTheFirstAndAPositionOnlyOnce) {
  ShtScene scene;
  const RECT lower = scene.Head(180, 131);
  const RECT upper = scene.Head(180 + (lower.right - lower.left), 132);
  ASSERT_GT(lower.right, lower.left) << "the music font is missing";
  ASSERT_TRUE(scene.Encode());
  CStemlessHeadClassifier classifier(scene.page);
  RECT region{lower.left - 2, upper.top - 3, upper.right + 2, lower.bottom + 3};
  int a = 0, b = 0;
  ASSERT_TRUE(classifier.Classify(region, 0, a, b, scene.params));
  ASSERT_EQ(classifier.GetHeadCount(), 2);
  EXPECT_EQ(classifier.noteCodes[0] + classifier.noteCodes[1], 131 + 132);
  EXPECT_EQ(classifier.headsSeen, 2);
  // The same head once more: its position is recorded already.
  RECT again = classifier.noteBoxes[0];
  EXPECT_FALSE(classifier.TestAndRecord(again));
  EXPECT_EQ(classifier.GetHeadCount(), 2);
}

TEST(StemlessHeads, AnEleventhHeadIsAcceptedButNotRecorded) {
  ShtScene scene;
  const RECT ink = scene.Head(200, 131);
  ASSERT_TRUE(scene.Encode());
  CStemlessHeadClassifier classifier(scene.page);
  RECT region = ShtRegion(ink);
  int a = 0, b = 0;
  ASSERT_TRUE(classifier.Classify(region, 0, a, b, scene.params));
  classifier.headCount = kRegionNotes;
  for (int i = 0; i < kRegionNotes; ++i) classifier.noteCodes[i] = 100 + i;  // none at 131
  RECT head = ShtRegion(ink);
  EXPECT_TRUE(classifier.TestAndRecord(head));
  EXPECT_EQ(classifier.GetHeadCount(), kRegionNotes);
  EXPECT_EQ(classifier.noteCodes[kRegionNotes - 1], 100 + kRegionNotes - 1);
}

TEST(StemlessHeads, BlackInTheHoleAndAThinOutlineAreRefused) {
  {
    ShtScene scene;
    const RECT ink = scene.Head(200, 131, true);
    ASSERT_TRUE(scene.Encode());
    CStemlessHeadClassifier classifier(scene.page);
    RECT region = ShtRegion(ink);
    int a = 0, b = 0;
    EXPECT_FALSE(classifier.Classify(region, 0, a, b, scene.params));
    RECT head = ink;
    classifier.FindLineThrough(head);
    EXPECT_EQ(classifier.CountCrossings(head), 9);
  }
  {
    ShtScene scene;
    const RECT ink = scene.Outline(200, ShtLineY(131) + 1, 18, 10);
    ASSERT_TRUE(scene.Encode());
    CStemlessHeadClassifier classifier(scene.page);
    RECT region = ShtRegion(ink);
    int a = 0, b = 0;
    EXPECT_FALSE(classifier.Classify(region, 0, a, b, scene.params));
    ASSERT_TRUE(classifier.LoadStave(ink, 0));
    EXPECT_EQ(classifier.HoleWidth(ink), 0);
  }
}

TEST(StemlessHeads, TheInvariantsOfAHeadDoNotChangeWhenItMoves) {
  ShtScene scene;
  const RECT first = scene.Head(100, 131);
  const RECT moved = scene.Head(277, 131);  // the glyph's ink falls on other pixel columns
  ASSERT_TRUE(scene.Encode());
  ASSERT_EQ(first.right - first.left, moved.right - moved.left);
  RegionMoments a, b;
  a.Compute(scene.page, first.left, first.top, first.right, first.bottom);
  b.Compute(scene.page, moved.left, moved.top, moved.right, moved.bottom);
  EXPECT_GT(a.blackCount, 0);
  EXPECT_EQ(a.blackCount, b.blackCount);
  EXPECT_NEAR(a.Invariant1(), b.Invariant1(), 1e-12);
  EXPECT_NEAR(a.Invariant2(), b.Invariant2(), 1e-12);
  EXPECT_GE(a.Invariant5(), 0.0);
  EXPECT_GE(a.Invariant6(), 0.0);
}

TEST(StemlessHeads, GuardsAnswerFalse) {
  ShtScene scene;
  const RECT ink = scene.Head(200, 131);
  ASSERT_TRUE(scene.Encode());
  const struct {
    const char* name;
    int stave, spacing;
    RECT region;
  } cases[] = {
      {"lower than 0.9 spacings: no slot", 0, kShtS, RECT{ink.left, ink.top, ink.right, ink.top + 17}},
      {"spacing 1", 0, 1, ShtRegion(ink)},
      {"stave -1", -1, kShtS, ShtRegion(ink)},
      {"stave past the page's staves", 1, kShtS, ShtRegion(ink)},
      {"stave 36", 36, kShtS, ShtRegion(ink)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scene.page.staffList->staves[0].spacing = c.spacing;
    CStemlessHeadClassifier classifier(scene.page);
    RECT region = c.region;
    int a = 0, b = 0;
    EXPECT_FALSE(classifier.Classify(region, c.stave, a, b, scene.params));
    EXPECT_EQ(classifier.GetHeadCount(), 0);
  }
}

}  // namespace
