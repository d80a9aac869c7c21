// Symbols placed by the engine and painted: each draws inside the extent it was given. With
// ORVANTA_PLACED_PNG set, the staff is also written to that file for a person to look at.
#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "score/engine/tests/engine_fixture.h"
#include "score/engine/tie_shape.h"

class PlacedRender : public EngineFixture {
 protected:
  // A quarter chord column with one note at a step, stem up.
  int Quarter(int x, int step, uint8_t stemFlags = stem::kUp) {
    const int y = (136 - step) * 10;
    Append(kKindVrte, column::kSize, {x, y - 70, x + 26, y + 10});
    const int s = Append(kKindStem, stem::kSize, {x, y - 70, x + 24, y + 10});
    Rec(s)[stem::kDuration] = 4;
    Rec(s)[stem::kFlags] = static_cast<uint8_t>(stemFlags | 1 << 4);
    Rec(Append(kKindNote, note::kSize))[note::kStep] = static_cast<uint8_t>(step);
    return s;
  }
};

TEST_F(PlacedRender, PlacedSymbolsDrawInsideTheirExtents) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1, 80));
  CScoreEngine engine(store, header);
  Quarter(200, 132);
  const int tie = Append(kKindTieb, tie::kSize);
  Quarter(400, 132);
  ASSERT_EQ(ShapeTie(engine, tie, -1, 200 + 200 + 24, 300 + 40, 200 + 400, 0, true), tie);
  const int stemUnderTrill = Quarter(600, 137);
  const int trill = Append(kKindTril, trill::kSize, {590, 10, 595, 12});
  Rec(trill)[trill::kKind] = 1;
  engine.PlaceTrillMark(trill);
  const int sf = Append(kKindDyns, dynamic::kSize, {790, 60, 790, 60});
  Quarter(800, 130, stem::kDown);
  Rec(sf)[dynamic::kKind] = 11;
  engine.PlaceDynamicMark(sf);
  const int segno = Append(kKindRepe, repeat_sign::kSize, {1000, -70, 1000, -70});
  Rec(segno)[repeat_sign::kValue] = 6;
  engine.PlaceRepeatSign(segno);
  const int word = Append(kKindTemp, tempo::kSize, {1100, -70, 1100, -70});
  Rec(word)[tempo::kKind] = 2;
  engine.PlaceTempoWord(word);
  const int chord = Append(kKindGuch, guitar_chord::kSize);
  Rec(chord)[guitar_chord::kRoot] = 3;  // a letter to show
  engine.PlaceGuitarChord(0, chord, 1300, false, false);

  QImage image(2000, 1000, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    DrawContext dc(&image);
    CursorReset(header, 1);
    ASSERT_TRUE(CursorEnterPart(header, 1, 0));
    ASSERT_TRUE(CursorEnterPage(header, 1, 0));
    engine.DrawPage(1, &dc, nullptr, 0);
  }
  if (const char* path = getenv("ORVANTA_PLACED_PNG")) image.copy(200, 100, 1600, 400).save(path);

  // Ink within each extent (page coordinates: staff origin (200, 300)), off the staff lines.
  auto ink = [&](int offset) {
    const ShortRect r = *record::Extent(Rec(offset));
    int dark = 0;
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x)
        if (y < 0 || y > 80 || y % 20 > 2) dark += qGray(image.pixel(200 + x, 300 + y)) < 128;
    return dark;
  };
  struct Case {
    const char* what;
    int offset;
  };
  for (const Case c : {Case{"tie", tie}, Case{"trill", trill}, Case{"sforzato", sf}, Case{"segno", segno},
                       Case{"tempo word", word}}) {
    SCOPED_TRACE(c.what);
    EXPECT_GT(ink(c.offset), 20);
  }
  EXPECT_LT(record::Extent(Rec(trill))->bottom, record::Extent(Rec(stemUnderTrill))->top);
  EXPECT_GE(record::Extent(Rec(sf))->top, 100);
}
