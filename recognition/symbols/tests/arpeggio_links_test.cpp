// The arpeggio link table: pieces that continue each other vertically become one object; a piece
// further off in x starts its own; a full table drops pieces.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/symbols/arpeggio_links.h"

namespace {

TEST(ArpeggioLinks, PiecesJoinOrStartObjects) {
  const struct {
    const char* what;
    std::vector<RECT> pieces;
    std::vector<RECT> objects;
  } cases[] = {
      {"one below the other", {{100, 50, 106, 150}, {101, 152, 107, 250}}, {{100, 50, 106, 250}}},
      {"one above the other", {{100, 152, 106, 250}, {101, 50, 107, 150}}, {{100, 50, 106, 250}}},
      // The scale after two pieces of width 6 is 12: a left x 12 away starts a new object.
      {"too far right", {{100, 50, 106, 150}, {112, 152, 118, 250}}, {{100, 50, 106, 150}, {112, 152, 118, 250}}},
      {"too far below", {{100, 50, 106, 150}, {100, 170, 106, 250}}, {{100, 50, 106, 150}, {100, 170, 106, 250}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CArpeggioLinkTable table;
    for (const RECT& p : c.pieces) EXPECT_EQ(table.AddPiece(p, 0, 1), 1);
    ASSERT_EQ(table.Count(), static_cast<int>(c.objects.size()));
    for (int i = 0; i < table.Count(); ++i) {
      const RECT& o = table.Object(i);
      EXPECT_EQ(std::vector<long>({o.left, o.top, o.right, o.bottom}),
                std::vector<long>({c.objects[size_t(i)].left, c.objects[size_t(i)].top, c.objects[size_t(i)].right,
                                   c.objects[size_t(i)].bottom}));
      EXPECT_EQ(table.Upper(i), 0);
      EXPECT_EQ(table.Lower(i), 0);
    }
  }
}

TEST(ArpeggioLinks, FullTableDropsPiecesAndResetEmptiesIt) {
  CArpeggioLinkTable table;
  for (int i = 0; i < kArpeggioObjects; ++i) ASSERT_EQ(table.AddPiece(RECT{1000 * i, 0, 1000 * i + 4, 40}, 0, 1), 1);
  EXPECT_EQ(table.AddPiece(RECT{-5000, 0, -4996, 40}, 0, 1), 0);
  EXPECT_EQ(table.Count(), kArpeggioObjects);
  EXPECT_EQ(table.Reset(), 1);
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.FindForChord(0, 0, 0, 10, 40, 0, 0), -1);
}

}  // namespace
