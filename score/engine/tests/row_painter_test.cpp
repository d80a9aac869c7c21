/*
 * Checks how the records of a staff row are sent to their drawers. The first test asks directly
 * which drawer a record kind gets in the first and in the second pass. The second lets
 * PaintRowRecords walk a small stream and logs each callback, which shows the drawing order, the
 * treatment of hidden records and the place of the text being edited.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "score/engine/row_painter.h"
#include "score/engine/tests/stream_builder.h"

namespace {

using Drawn = std::vector<std::pair<RowDrawer, int>>;

}  // namespace

TEST(RowPainter, DrawerOfEachKind) {
  const struct {
    const char* tag;
    int byte, value;  // one byte set in the record
    RowDrawer first, second;
  } cases[] = {
      {"beam", 0, 0, RowDrawer::kBeam, RowDrawer::kNone},
      {"not~", 10, 0x10, RowDrawer::kCrossStaffLines, RowDrawer::kNone},
      {"not~", 10, 0x20, RowDrawer::kCrossStaffLines, RowDrawer::kNone},
      {"not~", 10, 0x40, RowDrawer::kNone, RowDrawer::kNone},
      {"all8", 0, 0, RowDrawer::kNone, RowDrawer::kLineMark},
      {"cres", 0, 0, RowDrawer::kNone, RowDrawer::kLineMark},
      {"pedl", 0, 0, RowDrawer::kNone, RowDrawer::kMarkGlyph},
      {"fing", 0, 0, RowDrawer::kNone, RowDrawer::kMarkGlyph},
      {"tie-", 18, 1, RowDrawer::kNone, RowDrawer::kTieOrSlur},
      {"tie-", 18, 0, RowDrawer::kNone, RowDrawer::kNone},
      {"slur", 0, 0, RowDrawer::kNone, RowDrawer::kTieOrSlur},
      {"dyna", 0, 0, RowDrawer::kNone, RowDrawer::kHairpin},
      {"grcn", 0, 0, RowDrawer::kNone, RowDrawer::kChordColumn},
      {"barl", 0, 0, RowDrawer::kNone, RowDrawer::kBarline},
      {"text", 0, 0, RowDrawer::kNone, RowDrawer::kText},
      {"stem", 0, 0, RowDrawer::kNone, RowDrawer::kNone},
      {"sbeg", 0, 0, RowDrawer::kNone, RowDrawer::kNone},
  };
  for (const auto& c : cases) {
    StreamBuilder s(0, 0, 1000, 40);
    uint8_t* rec = s.Record(s.Add(c.tag, 32, 0, 0, 10, 10));
    // A value of 0 leaves the byte as the builder wrote it. Rows with byte 0 depend on this, since
    // a zero there would destroy the first letter of the tag.
    rec[c.byte] = static_cast<uint8_t>(c.value ? c.value : rec[c.byte]);
    EXPECT_EQ(FirstPassDrawer(rec), c.first) << c.tag << " " << c.value;
    EXPECT_EQ(SecondPassDrawer(rec, false), c.second) << c.tag << " " << c.value;
  }
  StreamBuilder s(0, 0, 1000, 40);
  // A slur part is drawn only when the second argument asks for it; by default it is passed over.
  uint8_t* slurPart = s.Record(s.Add("slu-", 20, 0, 0, 10, 10));
  EXPECT_EQ(SecondPassDrawer(slurPart, false), RowDrawer::kNone);
  EXPECT_EQ(SecondPassDrawer(slurPart, true), RowDrawer::kSlurExtent);
}

TEST(RowPainter, BeamsFirstHiddenSkippedEditedTextLast) {
  StreamBuilder s(0, 0, 1000, 40);
  const int clef = s.Add("clef", 24, 0, 0, 10, 40);
  const int text = s.Add("text", 32, 20, -30, 80, -10);
  const int column = s.Add("vrte", 24, 100, 0, 120, 40);
  const int beam = s.Add("beam", 24, 100, 0, 200, 10);
  const int hidden = s.Add("dyns", 24, 150, 50, 170, 60);
  const int barl = s.Add("barl", 32, 300, 0, 302, 40);
  s.Record(hidden)[record::kFlags] = record::kHidden;

  Drawn drawn;
  bool lyricsDrawn = false;
  int textAfterLyrics = 0;
  auto draw = [&](RowDrawer d, uint8_t*, int offset) {
    drawn.push_back({d, offset});
    // Counts texts drawn after the lyrics callback, which proves that the edited text comes after
    // the lyrics and not merely after the other records.
    if (d == RowDrawer::kText && lyricsDrawn) ++textAfterLyrics;
  };
  // Six records less the hidden one give 5, so the return value counts what was drawn.
  EXPECT_EQ(PaintRowRecords(s.Data(), false, false, false, text, draw, [&] { lyricsDrawn = true; }), 5);
  EXPECT_EQ(drawn, (Drawn{{RowDrawer::kBeam, beam},
                          {RowDrawer::kClef, clef},
                          {RowDrawer::kChordColumn, column},
                          {RowDrawer::kBarline, barl},
                          {RowDrawer::kText, text}}));
  EXPECT_EQ(textAfterLyrics, 1);

  drawn.clear();
  PaintRowRecords(s.Data(), false, true, false, -1, draw);
  EXPECT_EQ(drawn.size(), 6u) << "hidden symbols shown";
  // Index 2, because the beam is drawn first and the clef precedes the text in the stream.
  EXPECT_EQ(drawn[2], (std::pair{RowDrawer::kText, text})) << "in stream order without editing";
  drawn.clear();
  // Printing wins over the wish to show hidden symbols: 6 - 1 = 5.
  PaintRowRecords(s.Data(), true, true, false, -1, draw);
  EXPECT_EQ(drawn.size(), 5u) << "hidden records never print";
}
