// A piano system with the common kinds of music, painted as a whole page. With ORVANTA_ENGINE_PNG
// set, the page is also written to that file for a person to look at.
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "score/engine/draw_options.h"
#include "score/engine/tests/engine_fixture.h"

namespace {

constexpr int kHeight = 80;  // staff height: line spacing 20, steps 10 apart

int StepY(int step) { return (136 - step) * kHeight / 8; }

}  // namespace

class PageRender : public EngineFixture {
 protected:
  // A stem with notes at the steps, stem up or down, of a duration code.
  int Chord(int x, std::initializer_list<int> steps, int code, bool up, int flags = 0) {
    const SIZE head = GetScaledGlyphSize(13, kHeight);
    int high = 0, low = 999;
    for (int s : steps) {
      high = std::max(high, s);
      low = std::min(low, s);
    }
    const int top = up ? StepY(high) - 70 : StepY(high) - head.cy / 2;
    const int bottom = up ? StepY(low) + head.cy / 2 : StepY(low) + 70;
    const int column = Append(kKindVrte, 24, {x, top, x + head.cx + 2, bottom});
    Rec(column)[16] = 1;
    const int stem = Append(kKindStem, 36, {x, top, x + head.cx, bottom});
    Rec(stem)[16] = static_cast<uint8_t>(code);
    Rec(stem)[18] = static_cast<uint8_t>((steps.size() << 4) | (up ? 0x08 : 0x04) | flags);
    stemAt = stem;
    for (int s : steps) {
      const int note = Append(kKindNote, 18);
      Rec(note)[9] = static_cast<uint8_t>(s);
      Rec(note)[10] = up ? 0 : 0x80;
    }
    return stem;
  }
  int Rest(int x, int code, int top) {
    const SIZE g = GetScaledGlyphSize(code == 2 ? 44 : code == 4 ? 46 : 47, kHeight);
    const int column = Append(kKindVrte, 24, {x, top, x + g.cx, top + g.cy});
    Rec(column)[16] = 1;
    const int stem = Append(kKindStem, 36, {x, top, x + g.cx, top + g.cy});
    Rec(stem)[16] = static_cast<uint8_t>(code);
    return stem;
  }
  int Barline(int x, int measure, int type = 0x81) {
    const int b = Append(kKindBarl, 32, {x, 0, x + 4, kHeight});
    Put16(Rec(b), 18, x);
    Put16(Rec(b), 20, measure);
    Rec(b)[22] = static_cast<uint8_t>(type);
    return b;
  }
  // A lyric on the chord column before the stem: verse lines as (link code, text).
  void Lyric(int stem, std::initializer_list<std::pair<int, const char*>> lines) {
    std::string text;
    for (const auto& [code, syllable] : lines) text += std::string{'\x04', static_cast<char>(code)} + syllable;
    uint8_t* stream = CursorStream(header, 0);
    const int size = GetU16(stream, stream::kBlockSize);
    const int used = GetU16(stream, stream::kTextLength);
    const int length = static_cast<int>(text.size()) + 1 + 4;
    const int id = used + 4;
    uint8_t* head = stream + size - id;
    Put16(head, 0, length);
    Put16(head, 2, 0);
    std::memcpy(head - (length - 4), text.c_str(), text.size() + 1);
    Put16(stream, stream::kTextLength, used + length);
    Put16(stream, stream::kFree, GetU16(stream, stream::kFree) - length);
    Put16(Rec(stem - 24), 22, id);
  }
  void Paint(QImage* image) {
    image->fill(Qt::white);
    DrawContext dc(image);
    CursorReset(header, 1);
    ASSERT_TRUE(CursorEnterPart(header, 1, 0));
    ASSERT_TRUE(CursorEnterPage(header, 1, 0));
    CScoreEngine engine(store, header);
    engine.DrawPage(1, &dc, nullptr, 0);
  }
  void Signatures(int clefType, int clefTop, int clefSymbol) {
    const SIZE g = GetScaledGlyphSize(clefSymbol, kHeight);
    const int clef = Append(kKindClef, 18, {10, clefTop, 10 + g.cx, clefTop + g.cy});
    Rec(clef)[16] = static_cast<uint8_t>(clefType);
    const int key = Append(kKindKysg, 24, {70, -20, 110, 60});
    Rec(key)[20] = 16;
    Rec(key)[21] = 2;
    Rec(key)[22] = static_cast<uint8_t>(clefType);
    const int time = Append(kKindTmsg, 20, {125, 0, 160, kHeight});
    Rec(time)[18] = 4;
    Rec(time)[19] = 4;
  }
  int stemAt = 0;
};

TEST_F(PageRender, PianoSystemPaintsOnItsStaves) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(1, 2, kHeight));
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  uint8_t* table = CursorGetActiveStaffTable(header, 0);
  Put16(staff_table::Entry(table, 0), staff_table::kGroups, 0x200);
  Put16(staff_table::Entry(table, 1), staff_table::kGroups, 0x400);
  std::strcpy(header->title, "Invention");
  header->rows[0].partBlock[part_block::kHeadingOptions] = 1;
  Put16(header->rows[0].partBlock, part_block::kHeadingY, 200);

  // Treble staff: quarter notes, a beamed pair of eighths, a half-note chord, a slur and dynamics.
  Signatures(1, -24, 24);
  Chord(200, {132}, 4, true);
  Chord(260, {134}, 4, true);
  const int first = Chord(320, {135}, 5, true, 0x02);
  Rec(first)[20] = 0x01;
  {
    // The beam record follows its first stem, before the notes: move it there by inserting at the note.
    uint8_t* stream = CursorStream(header, 0);
    const int note = first + 36;
    CursorRewindStaff(header, 0);
    CursorSeekRecord(header, 0, note);
    uint8_t* beam = CursorInsertRecord(header, 0, 24, kKindBeam);
    ASSERT_NE(beam, nullptr);
    stream = CursorStream(header, 0);
    beam = StreamRecordAt(stream, note);
    Put16(beam, record::kExtent, 320);
    Put16(beam, record::kExtent + 2, StepY(137) - 70);
    Put16(beam, record::kExtent + 4, 380 + 24);
    Put16(beam, record::kExtent + 6, StepY(135) - 60);
    Put16(beam, 16, 7);
    beam[18] = 2;
    beam[19] = 0x01;
    Put16(beam, 20, StepY(135) - 70);
    Put16(beam, 22, StepY(137) - 70);
  }
  const int second = Chord(380, {137}, 5, true, 0x02);
  Rec(second)[20] = 0x10;
  {
    const int note = second + 36;
    CursorRewindStaff(header, 0);
    CursorSeekRecord(header, 0, note);
    uint8_t* cont = CursorInsertRecord(header, 0, 12, kKindBeamCont);
    ASSERT_NE(cont, nullptr);
    cont = StreamRecordAt(CursorStream(header, 0), note);
    Put16(cont, 8, 7);
    cont[10] = 2;
    cont[11] = 1;
  }
  Chord(440, {131}, 4, false);
  Barline(500, 2);
  Chord(540, {128, 132, 135}, 3, true);
  Rest(660, 4, 10);
  Chord(720, {140}, 5, false, 0x01);
  Barline(800, 3);
  const int slur = Append(kKindSlur, 42, {200, -40, 460, 0});
  const int points[8] = {212, 0, 260, -50, 400, -50, 452, 0};
  for (int i = 0; i < 8; ++i) Put16(Rec(slur), 22 + 2 * i, points[i]);
  Rec(slur)[record::kLength] = 42;
  const int dyn = Append(kKindDyns, 18, {200, 110, 230, 150});
  Rec(dyn)[16] = 5;  // p
  const int hairpin = Append(kKindDyna, 22, {260, 115, 440, 135});
  Rec(hairpin)[18] = 1;

  // Bass staff.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  Signatures(2, 0, 25);
  Rest(200, 2, StepY(134));
  Chord(320, {128, 130}, 3, false);
  Barline(500, 2);
  Chord(540, {126}, 2, true);
  Rest(680, 4, 10);
  Barline(800, 3);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));

  QImage image(2000, 3000, QImage::Format_RGB32);
  ASSERT_NO_FATAL_FAILURE(Paint(&image));
  if (const char* path = getenv("ORVANTA_ENGINE_PNG")) image.copy(0, 0, 1000, 700).save(path);

  // Every staff band has ink from its symbols beyond the five lines; the page number stands low.
  auto inkRows = [&](int top, int bottom, int left, int right) {
    int dark = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) dark += qGray(image.pixel(x, y)) < 128;
    return dark;
  };
  EXPECT_GT(inkRows(300 - 60, 300 + 140, 200, 1000), 5 * 800 + 2000) << "treble symbols";
  EXPECT_GT(inkRows(450 - 40, 450 + 120, 200, 1000), 5 * 800 + 1500) << "bass symbols";
  EXPECT_GT(inkRows(120, 230, 600, 1400), 200) << "title";
  EXPECT_GT(inkRows(3000 - 200, 3000 - 140, 900, 1100), 20) << "page number";
  EXPECT_EQ(inkRows(1000, 2700, 0, 2000), 0) << "nothing below the system";
}

namespace {

// The words in a font painted by hand on a 2000 x 600 page at (x, 200), and the band above the
// staff of that page.
QImage ByHand(const char* words, const char* face, int pixels, int weight, bool italic, int x, unsigned align) {
  QImage image(2000, 600, QImage::Format_RGB32);
  image.fill(Qt::white);
  DrawContext dc(&image);
  LOGFONT lf;
  lf.lfHeight = -pixels;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  std::strcpy(lf.lfFaceName, face);
  DcFont font;
  EXPECT_TRUE(font.CreateFontIndirect(lf));
  dc.SelectFont(&font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextAlign(align | TA_BASELINE);
  dc.TextOut(x, 200, words);
  return image.copy(QRect(0, 0, 2000, 290));
}
int Differing(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}
int Ink(const QImage& a) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += qGray(a.pixel(x, y)) < 128;
  return n;
}
QImage PaintBand(CScoreEngine& engine, ScoreHeader* header) {
  QImage image(2000, 600, QImage::Format_RGB32);
  image.fill(Qt::white);
  DrawContext dc(&image);
  CursorReset(header, 1);
  EXPECT_TRUE(CursorEnterPart(header, 1, 0) && CursorEnterPage(header, 1, 0));
  engine.DrawPage(1, &dc, nullptr, 0);
  return image.copy(QRect(0, 0, 2000, 290));
}

}  // namespace

// The title line is set in text style 2, centred on its baseline: by default bold Times of 29
// screen pixels, 90 pixels on the 300 dpi page, and after a change of the style in the new face and
// size. Each is compared with the words painted in that font by hand; the composer's style differs.
TEST_F(PageRender, TheTitleIsSetInStyleTwo) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1, kHeight));
  std::strcpy(header->title, "Invention");
  header->rows[0].partBlock[part_block::kHeadingOptions] = 1;
  Put16(header->rows[0].partBlock, part_block::kHeadingY, 200);
  CScoreEngine engine(store, header);
  // The words centred on the page's text width (margins 100) at the baseline.
  auto byHand = [&](const char* face, int pixels, int weight, bool italic) {
    return ByHand("Invention", face, pixels, weight, italic, 1000, TA_CENTER);
  };
  const QImage title = PaintBand(engine, header);
  EXPECT_GT(Ink(title), 2000);
  EXPECT_EQ(Differing(title, byHand("Times New Roman", 90, FW_BOLD, false)), 0);
  EXPECT_GT(Differing(title, byHand("Arial", 65, 0, true)), 1000) << "the composer's style";

  TextStyleRecord& style = engine.TextStyles()[2];
  LOGFONT lf;
  std::memcpy(&lf, style.data() + text_style::kFont, sizeof lf);
  lf.lfHeight = -40;
  lf.lfWeight = 0;
  std::strcpy(lf.lfFaceName, "Arial");
  std::memcpy(style.data() + text_style::kFont, &lf, sizeof lf);
  EXPECT_EQ(Differing(PaintBand(engine, header), byHand("Arial", 125, 0, false)), 0);
}

// Stored files keep the composer's style at 2 and the title's at 3, a new score the other way
// round: either way the title is drawn in the title's style and the composer in the composer's.
TEST_F(PageRender, TitleAndComposerKeepTheirStylesInEitherOrder) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1, kHeight));
  std::strcpy(header->title, "Invention");
  std::strcpy(header->composer, "Anon");
  Put16(header->rows[0].partBlock, part_block::kHeadingY, 200);
  for (const bool fileOrder : {false, true}) {
    SCOPED_TRACE(fileOrder ? "composer 2, title 3" : "title 2, composer 3");
    CScoreEngine engine(store, header);
    if (fileOrder) std::swap(engine.TextStyles()[2], engine.TextStyles()[3]);
    header->rows[0].partBlock[part_block::kHeadingOptions] = 1;
    const QImage title = PaintBand(engine, header);
    EXPECT_GT(Ink(title), 2000);
    EXPECT_EQ(Differing(title, ByHand("Invention", "Times New Roman", 90, FW_BOLD, false, 1000, TA_CENTER)), 0);
    // The composer alone stands on the title's line at the right margin (page width 2000 less 100).
    header->rows[0].partBlock[part_block::kHeadingOptions] = 2;
    const QImage composer = PaintBand(engine, header);
    EXPECT_GT(Ink(composer), 500);
    EXPECT_EQ(Differing(composer, ByHand("Anon", "Arial", 65, 0, true, 1900, TA_RIGHT)), 0);
  }
}

TEST_F(PageRender, BarlinesEndingsAndLyrics) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1, kHeight));
  Signatures(1, -24, 24);
  const int a = Chord(200, {132}, 4, true);
  const int b = Chord(320, {134}, 4, true);
  Barline(420, 1, 0x83);  // double
  Barline(460, 0, 0x88);  // left repeat
  const int c = Chord(560, {135}, 4, true);
  const int d = Chord(680, {133}, 4, false);
  Rec(Barline(780, 0, 0x89))[24] = 0;  // right repeat
  const int e = Chord(860, {132}, 3, true);
  Rec(Barline(960, 3, 0x81))[24] = 2;  // second ending starts
  const int f = Chord(1040, {130}, 3, true);
  Barline(1200, 0, 0x84);  // final
  Lyric(a, {{14, "Glo"}});
  Lyric(b, {{13, "ry"}});
  Lyric(c, {{15, "sing"}});
  Lyric(d, {{15, ""}});
  Lyric(e, {{12, "hal"}});
  Lyric(f, {{13, "le"}});

  QImage image(2000, 800, QImage::Format_RGB32);
  ASSERT_NO_FATAL_FAILURE(Paint(&image));
  if (const char* path = getenv("ORVANTA_ENGINE_PNG")) image.copy(0, 150, 1500, 450).save(path);

  // Runs of ink along a row between two x: (start, width) of each.
  auto runs = [&](int y, int x1, int x2) {
    std::vector<std::pair<int, int>> found;
    for (int x = x1; x < x2; ++x) {
      if (qGray(image.pixel(x, y)) >= 128) continue;
      if (!found.empty() && found.back().first + found.back().second == x)
        ++found.back().second;
      else
        found.push_back({x, 1});
    }
    return found;
  };
  auto ink = [&](int left, int top, int right, int bottom) {
    int dark = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) dark += qGray(image.pixel(x, y)) < 128;
    return dark;
  };
  const int x0 = 200, top = 300, space = top + 10;  // y inside the first space

  const auto twin = runs(space, x0 + 410, x0 + 440);
  ASSERT_EQ(twin.size(), 2u) << "double barline: two thin lines";
  EXPECT_EQ(twin[0].second, twin[1].second);
  const auto last = runs(space, x0 + 1190, x0 + 1230);
  ASSERT_EQ(last.size(), 2u) << "final barline: thin then thick";
  EXPECT_GT(last[1].second, 2 * last[0].second);
  EXPECT_TRUE(runs(space, x0 + 1240, x0 + 1600).empty()) << "only staff lines after the final barline";

  // Repeat dots in the second and third spaces, on the side of the music they repeat.
  const int dots = top + 30, dots2 = top + 50;
  for (int y : {dots, dots2}) {
    EXPECT_FALSE(runs(y, x0 + 472, x0 + 500).empty()) << "left repeat dot at " << y;
    EXPECT_FALSE(runs(y, x0 + 745, x0 + 780).empty()) << "right repeat dot at " << y;
    EXPECT_TRUE(runs(y, x0 + 800, x0 + 840).empty()) << "no dot right of the right repeat at " << y;
  }

  // The ending bracket above the staff from the barline on, with its number; measure 3 is not
  // numbered where an ending stands.
  EXPECT_GT(ink(x0 + 960, top - 60, x0 + 1000, top - 10), 40) << "ending hook and number";
  EXPECT_EQ(ink(x0 + 940, top - 100, x0 + 960, top - 5), 0) << "no measure number at the ending";
  EXPECT_GT(ink(x0 + 410, top - 70, x0 + 440, top - 20), 0) << "measure number 1 above the double barline";

  // Lyrics below the staff: syllables under their notes, a dash between "Glo" and "ry", an
  // extender from "sing" to the melisma's last note, dashes after "hal".
  const int lyricTop = top + kHeight + 20, lyricBottom = lyricTop + 45;
  for (int x : {200, 320, 560, 860, 1040})
    EXPECT_GT(ink(x0 + x - 20, lyricTop, x0 + x + 40, lyricBottom), 30) << "syllable under " << x;
  EXPECT_EQ(ink(x0 + 150, top + kHeight + 4, x0 + 650, lyricTop - 2), 0) << "nothing between staff and lyrics";
  EXPECT_GT(ink(x0 + 250, lyricTop, x0 + 300, lyricBottom), 0) << "dash between Glo and ry";
  EXPECT_GT(ink(x0 + 640, lyricTop, x0 + 690, lyricBottom), 0) << "extender under the melisma";
  // (The lyrics are in the lyric style's font: "hal" begins at x0 + 835.)
  EXPECT_EQ(ink(x0 + 740, lyricTop, x0 + 825, lyricBottom), 0) << "extender stops at the melisma's end";
  EXPECT_GT(ink(x0 + 920, lyricTop, x0 + 1020, lyricBottom), 0) << "dashes after hal";
}
