/*
 * Checks the joins between the syllables of a verse: rows of dashes, a single dash or a line. Feed
 * runs entries from left to right through LyricLinks, which holds a join open until a later entry
 * closes it; Finish then closes what is still pending at the staff's end. The joins are compared
 * as plain values, and separate tests draw them and place syllable boxes and verse lines. The
 * order of the entries matters, since an open join depends on those before it.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstring>

#include "platform/ui/draw_context.h"
#include "platform/ui/recording_draw_context.h"
#include "score/engine/lyric_links.h"

namespace {

using namespace lyric_link;

// One verse line entry in a column centred at x: text boxes 40 wide, empty boxes 10 wide.
struct Syllable {
  int code;
  bool text;
  int x;
};

// The half widths fix the expected x values: a syllable with text at 100 covers 80 to 120, an
// empty entry at 300 covers 295 to 305. Joins closed while feeding are returned; those closed by
// Finish go to their own vector, so a test can tell the two apart.
std::vector<LyricLink> Feed(const std::vector<Syllable>& entries, bool hyphenAsLine = false,
                           std::vector<LyricLink>* finish = nullptr) {
  LyricLinks links(0, hyphenAsLine);
  std::vector<LyricLink> out;
  for (const Syllable& s : entries) {
    const int half = s.text ? 20 : 5;
    links.Entry(0, s.code, s.text, false, RECT{s.x - half, 100, s.x + half, 120}, 100, &out);
  }
  if (finish) links.Finish(1000, 30, finish);
  return out;
}

}  // namespace

// A join starts at the right edge of its syllable, 120, and its end depends on the code: a hyphen
// stops at the left edge of the next text, 180, while an extender covers its last empty entry up
// to that entry's right edge, 305. The last field of a join is true where the dashes are to be
// centred.
TEST(LyricLinks, JoinsBetweenSyllables) {
  const struct {
    const char* name;
    std::vector<Syllable> entries;
    bool hyphenAsLine;
    std::vector<LyricLink> links;
  } cases[] = {
      {"plain syllables", {{kPlain, true, 100}, {kPlain, true, 200}}, false, {}},
      {"hyphen", {{kHyphen, true, 100}, {kPlain, true, 200}}, false,
       {{LyricLink::kHyphenDashes, 120, 180, 100, true}}},
      {"hyphen as a line", {{kHyphen, true, 100}, {kPlain, true, 200}}, true,
       {{LyricLink::kExtenderLine, 120, 180, 100, false}}},
      {"hyphens in a row", {{kHyphen, true, 100}, {kHyphen, true, 200}, {kPlain, true, 300}}, false,
       {{LyricLink::kHyphenDashes, 120, 180, 100, true}, {LyricLink::kHyphenDashes, 220, 280, 100, true}}},
      {"melisma: the extender reaches the second empty entry",
       {{kExtender, true, 100}, {kExtender, false, 200}, {kExtender, false, 300}, {kPlain, true, 400}}, false,
       {{LyricLink::kExtenderLine, 120, 305, 100, false}}},
      {"the single dash waits for the next syllable with text",
       {{kOneDash, true, 100}, {kPlain, false, 200}, {kPlain, false, 300}, {kPlain, true, 400}}, false,
       {{LyricLink::kCenteredDash, 120, 380, 100, false}}},
      {"hyphen over a melisma ends at the first empty plain entry, not centred",
       {{kHyphen, true, 100}, {kHyphen, false, 200}, {kPlain, false, 300}, {kPlain, true, 400}}, false,
       {{LyricLink::kHyphenDashes, 120, 295, 100, false}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Feed(c.entries, c.hyphenAsLine), c.links) << c.name;
}

TEST(LyricLinks, ContinuationFromThePreviousStaff) {
  // The staff starts with a melisma continued from the previous system: no syllable was drawn yet,
  // so the join starts halfway between the staff start and the melisma's end.
  std::vector<LyricLink> out = Feed({{kHyphen, false, 100}, {kPlain, true, 200}});
  ASSERT_EQ(out.size(), 1u);
  // The empty box ends at 105, so the start is (0 + 105) / 2 = 52.
  EXPECT_EQ(out[0], (LyricLink{LyricLink::kHyphenDashes, 52, 180, 100, true}));
  out = Feed({{kExtender, false, 100}, {kPlain, true, 200}});
  EXPECT_EQ(out, (std::vector<LyricLink>{{LyricLink::kExtenderLine, 52, 105, 100, false}}));
}

// Finish gets the staff end, 1000, and the length 30 for a dash that no syllable follows, hence
// 120 + 30 = 150. The trailing hyphen ends at the right edge of the last empty entry, 300 + 5 =
// 305.
TEST(LyricLinks, PendingJoinsAtTheStaffEnd) {
  const struct {
    const char* name;
    std::vector<Syllable> entries;
    std::vector<LyricLink> finish;
  } cases[] = {
      {"code 11 runs to the staff end", {{kExtendToStaffEnd, true, 100}},
       {{LyricLink::kExtenderLine, 120, 1000, 100, false}}},
      {"trailing single dash", {{kOneDash, true, 100}}, {{LyricLink::kCenteredDash, 120, 150, 100, false}}},
      {"trailing hyphen to the last melisma note", {{kHyphen, true, 100}, {kHyphen, false, 300}},
       {{LyricLink::kHyphenDashes, 120, 305, 100, false}}},
      {"nothing pending", {{kPlain, true, 100}}, {}},
  };
  for (const auto& c : cases) {
    std::vector<LyricLink> finish;
    Feed(c.entries, false, &finish);
    EXPECT_EQ(finish, c.finish) << c.name;
  }
}

TEST(LyricLinks, Drawing) {
  RecordingDrawContext dc(400, 100);
  DcFont font;
  ASSERT_TRUE(font.CreatePointFont(120, "Times New Roman", &dc));
  dc.SelectFont(&font);
  const int dash = dc.GetTextExtent("-").cx;
  // One dash takes its own width plus two spaces on either side.
  const int unit = dash + 2 * dc.GetTextExtent("  ").cx;

  DrawCenteredDash(&dc, 100, 200, 10);
  ASSERT_EQ(dc.CallsOf("TextOut").size(), 1u);
  EXPECT_EQ(dc.CallsOf("TextOut")[0].points[0].x, (300 - dash) / 2);

  dc.ClearCalls();
  DrawHyphenDashes(&dc, 0, 3 * unit + 5, 10, false);
  const auto dashes = dc.CallsOf("TextOut");
  ASSERT_EQ(dashes.size(), 3u);
  // The 5 spare pixels therefore lie before the first dash, not after the last.
  EXPECT_EQ(dashes.back().points[0].x + dash + (unit - dash) / 2, 3 * unit + 5) << "the row ends at x2";
  dc.ClearCalls();
  DrawHyphenDashes(&dc, 0, unit - 1, 10, true);
  EXPECT_TRUE(dc.CallsOf("TextOut").empty()) << "no room for one dash";

  dc.ClearCalls();
  dc.SetTextColor(0x0000FF);
  DrawExtenderLine(&dc, 10, 300, 20);
  const auto lines = dc.CallsOf("LineTo");
  ASSERT_EQ(lines.size(), 1u);
  TEXTMETRIC tm;
  dc.GetTextMetrics(&tm);
  // The y passed in is the top of the text here, so the ascent leads down to the baseline.
  EXPECT_EQ(lines[0].points.back().y, 20 + tm.tmAscent) << "at the baseline";
  EXPECT_EQ(lines[0].color, 0x0000FFu);
}

// The extender line is as heavy as the font's full stop is high, on screen as on paper: about a
// tenth of the font's size, never the whole-pixel box of a small screen font.
TEST(LyricLinks, TheExtenderLineIsAsHeavyAsAFullStop) {
  for (const int pixels : {11, 16, 48, 160}) {
    SCOPED_TRACE(pixels);
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    DrawContext dc(&image);
    LOGFONT lf{};
    lf.lfHeight = -pixels;
    std::strcpy(lf.lfFaceName, "Times New Roman");
    DcFont font;
    ASSERT_TRUE(font.CreateFontIndirect(lf));
    dc.SelectFont(&font);
    dc.SetTextAlign(TA_LEFT | TA_BASELINE);
    DrawExtenderLine(&dc, 10, 300, 200);
    int rows = 0;
    // Column 150 lies well inside the line from 10 to 300, so the dark rows there are its
    // thickness.
    for (int y = 0; y < image.height(); ++y) rows += qGray(image.pixel(150, y)) < 128;
    EXPECT_GE(rows, 1);
    // The limit is 12 percent of the size, rounded up: 2 rows at 11 pixels, 6 at 48 and 20 at 160.
    EXPECT_LE(rows, std::max(1, (pixels * 12 + 99) / 100)) << "a stroke, not a bar";
  }
}

TEST(LyricLinks, SyllablePlacement) {
  EXPECT_EQ(LyricSyllableBox(100, 140, 30, 12, 200, false), (RECT{105, 200, 135, 212}));
  EXPECT_EQ(LyricSyllableBox(100, 140, 30, 12, 200, true), (RECT{105, 200, 135, 212})) << "first column, centred";
  // Centred, the box would start at 120 - 30 = 90; it is held at 100 - 5 = 95 and keeps its width
  // of 60.
  EXPECT_EQ(LyricSyllableBox(100, 140, 60, 12, 200, true), (RECT{95, 200, 155, 212}))
      << "first column, too wide to centre: not further left than 5 before it";
  // Stored offset wins; else centred in the gap below; else 20 below the staff.
  EXPECT_EQ(LyricVerseTop(30, 15, 100, 140, 60, 10, 2, 150), 115);
  // Two lines of 10 in a gap of 60 leave 40 free, and half of that below 140 gives 160.
  EXPECT_EQ(LyricVerseTop(0, 0, 100, 140, 60, 10, 2, 150), 160);
  EXPECT_EQ(LyricVerseTop(0, 0, 100, 140, 0, 10, 2, 150), 150);
}
