// Clefs: the staff-start decision, the C clef's line, profile runs, the clef-change threshold, and
// the clefs engraved by LilyPond (clefs.ly) at three staff sizes.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/tiff_page.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/tests/test_page.h"
#include "recognition/symbols/bar_regions.h"
#include "recognition/symbols/clefs.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/symbol_list.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/tests/bar_scan_staff.h"
#include "recognition/symbols/tests/music_font_painter.h"

namespace {

TEST(ClefDecision, BestScoresAtTheStaffStart) {
  const struct {
    double treble, bass, c;
    int want;
  } cases[] = {
      {0.70, 0.75, 0.0, kClefValueBass},            // treble below bass
      {0.70, 0.60, 0.80, kClefValueTenor},          // treble below C, bass not above 0.66: the C value
      {0.64, 0.66, 0.55, 0},                   // all at their thresholds
      {0.65, 0.65, 0.65, kClefValueTreble},         // ties go to treble
      {0.50, 0.67, 0.67, kClefValueBass},           // bass ties C
      {-1.0, -1.0, -1.0, 0},                   // no candidates
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecideStartClef(c.treble, c.bass, c.c, kClefValueTenor), c.want) << c.treble << " " << c.bass << " " << c.c;
}

TEST(ClefDecision, CClefLineFromItsPlace) {
  // Staff height 80: a quarter is 20, half a space 10.
  const struct {
    int K, D, want;
  } cases[] = {
      {0, 0, kClefValueAlto}, {-9, 10, kClefValueAlto},  {-10, 10, kClefValueTenor},  // raised half a space
      {10, -10, kClefValueMezzo}, {30, 5, kClefValueMezzo}, {5, 30, kClefValueTenor},
  };
  for (const auto& c : cases) EXPECT_EQ(CClefValue(c.K, c.D, 80), c.want) << c.K << " " << c.D;
}

TEST(ClefProfiles, RunsAboveTheLevel) {
  const struct {
    std::vector<int16_t> p;
    int level, position, peakValue, start, end, peak;
  } cases[] = {
      {{0, 5, 9, 12, 7, 0}, 6, 3, 12, 2, 5, 3},
      {{0, 5, 9, 12, 7, 0}, 6, 1, -1, 1, 0, 0},             // not above the level
      {{20, 20, 8, 20, 0}, 12, 0, 20, 0, 4, 0},             // a dip above a third of the level bridged
      {{20, 20, 3, 20, 0}, 12, 0, 20, 0, 2, 0},             // a dip to a third ends the run
      {{20, 20, 8, 8, 20, 0}, 12, 1, 20, 0, 5, 0},          // three dips at most: a quarter of 12
      {{20, 8, 8, 8, 8, 20, 0}, 12, 0, 20, 0, 1, 0},        // four dips end the run
      {{20, 8, 20, 8, 20, 30}, 12, 0, 30, 0, 6, 5},         // each dip forgiven after ink
  };
  for (const auto& c : cases) {
    int position = c.position, end = 0, peak = 0;
    const int got = FindProfileRun(c.p.data(), int(c.p.size()), c.level, position, end, peak);
    EXPECT_EQ(got, c.peakValue) << c.position;
    if (got < 0) continue;
    EXPECT_EQ(position, c.start);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(peak, c.peak);
  }
}

TEST(ClefChanges, ThresholdAndOverlappingCandidates) {
  RecognitionContext session;
  int16_t sorted[kStrokeListValues] = {};
  EmptyStrokeList(sorted);
  ClefChangeHolder holder(session.Localizer(), 0, sorted);
  const ShortRect a{100, 50, 130, 120}, b{110, 50, 140, 120}, c{300, 50, 330, 120};
  holder.Offer(ShortRect{0, 50, 30, 120}, 0.86, 0x81);  // exactly the threshold: not entered
  holder.Offer(a, 0.90, 0x81);
  holder.Offer(b, 0.95, 0x82);  // overlaps a and scores higher: replaces it
  holder.Offer(c, 0.87, 0x84);  // apart: b is entered
  EXPECT_EQ(holder.Finish(), 2);
  CSymbolList& clefs = session.Localizer().clefList;
  ASSERT_EQ(clefs.GetCount(), 2);
  EXPECT_EQ(static_cast<SignItem*>(clefs.GetItem(0))->value, 0x82);
  EXPECT_EQ(static_cast<SignItem*>(clefs.GetItem(1))->value, 0x84);
  EXPECT_EQ(sorted[0], 12);
}

// The clefs of clefs.ly: per line the start clef and the change inside the staff.
constexpr int kClefPageStarts[] = {kClefValueTreble, kClefValueBass, kClefValueAlto, kClefValueTenor, kClefValueMezzo, kClefValueTreble};
constexpr int kClefPageChanges[] = {kClefValueBass, kClefValueTreble, kClefValueTenor, kClefValueMezzo, kClefValueAlto, kClefValueAlto};

struct ClefPageCounts {
  int starts = 0, found = 0, wrong = 0, missed = 0;
  int octaves = 0;  // start clefs read with an octave's 8 (these have none)
};

class ClefPages : public testing::Test {
 protected:
  void SetUp() override {
    store_.assign(size_t(kTrBufCount) * 16384, 0);
    for (int i = 0; i < kTrBufCount; ++i) table_.buffers[i] = store_.data() + size_t(i) * 16384;
    table_.length = 16384;
  }
  void TearDown() override { loc_.Reset(); }
  // Start clefs right, and per staff the changes entered: found when one has the change's value,
  // every other one false.
  ClefPageCounts Read(const std::string& name, std::string& line) {
    ClefPageCounts counts;
    TiffPage image;
    std::string error;
    if (!LoadTiffPage(std::string(ORVANTA_TEST_DATA) + "/" + name + ".tif", 0, image, error)) {
      ADD_FAILURE() << error;
      return counts;
    }
    RecognitionPage page;
    if (SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi) <= 0 || !page.staffList ||
        page.staffList->count != 6) {
      ADD_FAILURE() << name << ": not six staves";
      return counts;
    }
    loc_.Reset();
    CSymbolList& clefs = loc_.clefList;
    for (int j = 0; j < 6; ++j) {
      const StaffRecord& staff = page.staffList->staves[j];
      ShortRect box{};
      StartClefResult result;
      const int value = RecognizeStaffStartClef(page, staff, j, table_, box, &result);
      counts.starts += value == kClefPageStarts[j];
      counts.octaves += result.octave != 0;
      char text[96];
      std::snprintf(text, sizeof text, " %d(%.2f %.2f %.2f)", value, result.treble, result.bass, result.c);
      line += text;
      ShortRect spaces[64];
      const int n = FindGlyphSpaces(page, staff, box.right + page.unit, table_, spaces, 64);
      const int before = clefs.GetCount();
      for (int k = 0; k < n; ++k) RecognizeClefChange(loc_, page, staff, j, spaces[k], table_, nullptr);
      bool found = false;
      for (int k = before; k < clefs.GetCount(); ++k) {
        const int v = static_cast<SignItem*>(clefs.GetItem(k))->value;
        line += " +" + std::to_string(v & 0x7F);
        if (!found && v == (kClefValueChange | kClefPageChanges[j])) found = true;
        else ++counts.wrong;
      }
      counts.found += found;
      counts.missed += !found;
    }
    return counts;
  }
  TrBufTable table_;
  RecognitionContext session_;
  CPageLocalizer& loc_ = session_.Localizer();
  std::vector<int16_t> store_;
};

TEST_F(ClefPages, StartClefsAndChangesAtThreeSizes) {
  const struct {
    const char* name;
    int starts, found, wrong;
  } pages[] = {
      // Measured: every start clef (C clefs score 0.83-0.85); the treble and bass changes, no
      // false change. The small C clefs score 0.82-0.85, under the change threshold of 0.86.
      {"clefs_16", 6, 2, 0},
      {"clefs_20", 6, 2, 0},
      {"clefs_26", 6, 2, 0},
  };
  for (const auto& p : pages) {
    std::string line;
    const ClefPageCounts got = Read(p.name, line);
    std::printf("%s: starts %d of 6, changes %d of 6, false %d;%s\n", p.name, got.starts, got.found, got.wrong,
                line.c_str());
    EXPECT_GE(got.starts, p.starts) << p.name;
    EXPECT_GE(got.found, p.found) << p.name;
    EXPECT_LE(got.wrong, p.wrong) << p.name;
    EXPECT_EQ(got.octaves, 0) << p.name;
  }
}

// Crops of degraded page copies (make_degraded_clef_crops.sh), despeckled as the page road does:
// flagged notes of a bass staff, and naturals before a chord, scored above the change threshold as
// treble clefs and went in as clef changes, which took their notes and read every later note of the
// staff in the treble clef. A clef change holds no note head, and none follows it right away; nor
// an open head whose ring a staff line splits (page 28's dotted half on the bass staff's fourth line)
// or blur narrows (page 227's dotted half).
TEST_F(ClefPages, NotesOfDegradedCopiesAreNoClefChanges) {
  const struct {
    const char* name;
    int spaces[2];  // glyph spaces looked at, at least, per staff
    int mustHoldX;  // a space of the top staff holds this column (0: none asked)
  } crops[] = {
      {"clef_change_page08_noise", {3, 3}, 0},
      {"clef_change_page08_blur", {3, 3}, 0},
      // The noisy page's edges are smoothed now: the staff lines' thinnest column gains its notched
      // pixel back, and the sharps and heads at the top staff's lowest line no longer stand out of
      // the lines (2 spaces there now). The naturals before the chord are still looked at.
      {"clef_change_page08_noise_naturals", {2, 3}, 580},
      {"clef_change_page28_noise_open_head", {3, 3}, 0},
      // A blurred dotted half on a bass staff's second space, its hole closed to 2-3 pixels in its
      // top and bottom rows.
      {"clef_change_page227_blur_open_head", {3, 3}, 0},
  };
  for (const auto& crop : crops) {
    const char* name = crop.name;
    TiffPage image;
    std::string error;
    ASSERT_TRUE(LoadTiffPage(std::string(ORVANTA_TEST_DATA) + "/" + name + ".tif", 0, image, error)) << error;
    DespeckleMusicPage(image.bits.data(), image.width, image.height);
    RecognitionPage page;
    ASSERT_GT(SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi), 0) << name;
    ASSERT_TRUE(page.staffList);
    ASSERT_EQ(page.staffList->count, 2) << name;
    loc_.Reset();
    for (int j = 0; j < 2; ++j) {
      const StaffRecord& staff = page.staffList->staves[j];
      ShortRect spaces[64];
      const int n = FindGlyphSpaces(page, staff, staff.sample(0)[0] + page.unit, table_, spaces, 64);
      EXPECT_GE(n, crop.spaces[j]) << name << " staff " << j;
      if (j == 0 && crop.mustHoldX) {
        EXPECT_TRUE(std::any_of(spaces, spaces + n, [&](const ShortRect& r) {
          return r.left <= crop.mustHoldX && crop.mustHoldX < r.right;
        })) << name;
      }
      for (int k = 0; k < n; ++k) RecognizeClefChange(loc_, page, staff, j, spaces[k], table_, nullptr);
    }
    const CSymbolList& clefs = loc_.clefList;
    for (int k = 0; k < clefs.GetCount(); ++k) {
      const auto* item = static_cast<const SignItem*>(clefs.GetItem(k));
      ADD_FAILURE() << name << ": a clef change " << (item->value & 0x7F) << " on staff " << item->stave
                    << " at x " << item->rect.left;
    }
  }
}

// Our music font's clefs drawn on a staff with spaces of 15, 21 and 27 pixels, in the pairs of
// clefs.ly: the clef at the staff start, and the small clef of a change further along. The font's
// glyphs stand on their origin; the C clef spans the staff, which gives the scale, and each clef
// reaches below the line it names by a part of its height (the G clef 0.36, the F clef 0.7).
TEST(ClefFontSet, OurMusicFontAtThreeSizes) {
  const MusicFontPainter font;
  ASSERT_TRUE(font.Valid());
  const QRectF cBox = font.Glyph('q').boundingRect();
  ASSERT_GT(cBox.height(), 0);
  struct Clef {
    int value;
    char start, change;
    int line;      // the line it names, 0 the top one
    double below;  // the part of its height below that line
  };
  const Clef treble{kClefValueTreble, 'o', 'l', 3, 0.36}, bass{kClefValueBass, 'p', 'm', 1, 0.7},
      alto{kClefValueAlto, 'q', 'n', 2, 0.5}, tenor{kClefValueTenor, 'q', 'n', 1, 0.5},
      mezzo{kClefValueMezzo, 'q', 'n', 3, 0.5};
  const std::pair<Clef, Clef> lines[] = {{treble, bass}, {bass, treble}, {alto, tenor},
                                         {tenor, mezzo}, {mezzo, alto},  {treble, alto}};
  const struct {
    int S, starts, found, wrong;
  } sizes[] = {{15, 6, 2, 0}, {21, 6, 2, 0}, {27, 6, 2, 0}};
  // Measured: every start clef at every size; the treble and bass changes, no false change (the
  // small C clefs score 0.75-0.82, under the change threshold of 0.86).
  for (const auto& size : sizes) {
    const int S = size.S, top = 3 * S + 20, width = 18 * S;
    const double k = 4.0 * S / cBox.height();
    int starts = 0, found = 0, wrong = 0;
    std::string text;
    for (const auto& [start, change] : lines) {
      SymbolScene scene(width, top + 7 * S + 20, S, top, std::max(2, S / 10));
      const auto place = [&](const Clef& clef, char glyph, int x) {
        const QPainterPath path = font.Glyph(glyph);
        const QRectF b = path.boundingRect();
        return std::pair(path, MusicFontPainter::Place(k, x - k * b.left(),
                                                       top + clef.line * S + 1 + clef.below * k * b.height()));
      };
      MusicFontPainter::Paint(scene, {place(start, start.start, S), place(change, change.change, 10 * S)});
      ASSERT_TRUE(scene.Encode());
      RecognitionContext session;
      CPageLocalizer& loc = session.Localizer();
      const StaffRecord staff = LevelTestStaff(0, width - 1, top + 1, S);
      ShortRect box{};
      StartClefResult result;
      const int value = RecognizeStaffStartClef(scene.page, staff, 0, scene.table, box, &result);
      starts += value == start.value;
      char line[96];
      std::snprintf(line, sizeof line, " %d(%.2f %.2f %.2f)", value, result.treble, result.bass, result.c);
      text += line;
      ShortRect spaces[16];
      const int n = FindGlyphSpaces(scene.page, staff, box.right + scene.page.unit, scene.table, spaces, 16);
      for (int j = 0; j < n; ++j) RecognizeClefChange(loc, scene.page, staff, 0, spaces[j], scene.table, nullptr);
      bool hit = false;
      const CSymbolList& clefs = loc.clefList;
      for (int j = 0; j < clefs.GetCount(); ++j) {
        const int v = static_cast<const SignItem*>(clefs.GetItem(j))->value;
        text += " +" + std::to_string(v & 0x7F);
        if (!hit && v == (kClefValueChange | change.value)) hit = true;
        else ++wrong;
      }
      found += hit;
    }
    std::printf("music font clefs, space %d: starts %d of 6, changes %d of 6, false %d;%s\n", S, starts, found,
                wrong, text.c_str());
    EXPECT_GE(starts, size.starts) << S;
    EXPECT_GE(found, size.found) << S;
    EXPECT_LE(wrong, size.wrong) << S;
  }
}


// The rows under a treble clef with an 8 below (LilyPond at 300 dpi, staff space 18-19), from
// the row under the staff's bottom line: the clef's tail, then the 8 joined to it. Blurred then
// thresholded, the 8's hairlines are gone and each loop opens on a row or two.
const char* const kOctaveEightBlurred[] = {
      "....................................#####...................",
      ".....................................###....................",
      ".....................................###....................",
      ".....................................###....................",
      ".....................................###....................",
      "...............######................###....................",
      ".............#########...............###....................",
      "............###########..............###....................",
      "...........#############.............###....................",
      "...........##############............###....................",
      "..........###############............###....................",
      "..........###############............###....................",
      "..........###############...........####....................",
      "..........###############...........####....................",
      "..........###############...........###.....................",
      "..........###############...........###.....................",
      "..........##############...........####.....................",
      "...........############............###......................",
      "...........###########............####......................",
      "...........#########.............####.......................",
      "............#######..............####.......................",
      ".............#####..............####........................",
      ".............######...........#####.........................",
      "..............#######.......######..........................",
      "................#################...........................",
      ".................###############............................",
      "...................###########..............................",
      "......................#######...............................",
      "......................##....#...............................",
      ".............................#..............................",
      ".....................#.......#..............................",
      "....................##.......#..............................",
      "....................##.......#..............................",
      "....................###.....#...............................",
      "....................########................................",
      ".....................#######................................",
      ".....................#######................................",
      ".........................####...............................",
      "..........................###...............................",
      "..................#........##...............................",
      "..................#........##...............................",
      ".................##........##...............................",
      "..................##.......#................................",
      "..................##........................................",
      "............................................................",
      "............................................................",
};
const char* const kOctaveEightClean[] = {
      ".....................................###....................",
      ".....................................###....................",
      ".....................................###....................",
      ".....................................###....................",
      ".....................................###....................",
      "...............######................###....................",
      ".............#########...............###....................",
      "............###########..............###....................",
      "...........#############.............###....................",
      "...........##############............###....................",
      "..........###############............###....................",
      "..........###############............###....................",
      "..........###############...........####....................",
      "..........###############...........####....................",
      "..........###############...........###.....................",
      "..........###############...........###.....................",
      "..........##############...........####.....................",
      "...........############............###......................",
      "...........###########............####......................",
      "...........#########.............####.......................",
      "............#####................####.......................",
      ".............#####..............####........................",
      ".............######...........#####.........................",
      "..............#######.......######..........................",
      "................#################...........................",
      ".................###############............................",
      "...................##########...............................",
      ".......................######...............................",
      "......................##....##..............................",
      ".....................##.....##..............................",
      "....................##.......##.............................",
      "....................##.......##.............................",
      "....................##......##..............................",
      "....................###.....##..............................",
      "....................#####.###...............................",
      ".....................######.................................",
      ".....................#######................................",
      "...................##....####...............................",
      "..................##......###...............................",
      "..................##.......###..............................",
      ".................##........##...............................",
      ".................##........##...............................",
      ".................###.......##...............................",
      "..................##......##................................",
      "...................#######..................................",
      "......................#.....................................",
};

TEST(ClefOctave, AnEightUnderATrebleClefWhoseLoopsABlurOpened) {
  const struct {
    const char* const* rows;
    int count;    // rows of the cut drawn (the 8 left out when fewer)
    int octave;   // -1: an 8 below
    const char* what;
  } cases[] = {
      {kOctaveEightClean, 46, -1, "clean"},
      {kOctaveEightBlurred, 46, -1, "blurred"},
      {kOctaveEightBlurred, 27, 0, "the clef's tail alone"},
  };
  for (const auto& c : cases) {
    TestPage image(400, 700);
    for (int y = 0; y < c.count; ++y)
      for (int x = 0; c.rows[y][x]; ++x)
        if (c.rows[y][x] == '#') image.Ink(128 + x, 577 + y);
    RecognitionPage page;
    ASSERT_TRUE(image.Encode(page));
    StaffRecord staff = LevelTestStaff(100, 380, 500, 19, 15);
    for (int k = 0; k < 2; ++k) {  // the page's own lines
      staff.sample(k)[4] = 556;
      staff.sample(k)[5] = 575;
    }
    ShortRect mark{};
    EXPECT_EQ(FindClefOctave(page, staff, ShortRect{134, 482, 180, 593}, 75, &mark), c.octave) << c.what;
    if (c.octave) {
      EXPECT_GE(mark.bottom, 615) << c.what;  // the mark reaches the 8's far loop
    }
  }
}

}  // namespace
