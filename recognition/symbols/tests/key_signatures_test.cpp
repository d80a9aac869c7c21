// Key signatures: the clefs' tables, staff position rows, the bar scans' strokes as rectangles, and
// the fifteen keys engraved by LilyPond (keys.ly, clef hidden) read from the staff start.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "image/tiff_page.h"
#include "recognition/page/page_setup.h"
#include "recognition/symbols/bar_scans.h"
#include "recognition/symbols/key_signatures.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/time_signature_search.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/tests/bar_scan_staff.h"
#include "recognition/symbols/tests/symbol_scene.h"

namespace {

TEST(KeyTables, ClefsAndPositions) {
  for (int clef : {0, 6, 9, 10, 0x81}) {
    EXPECT_EQ(KeyTable(clef, false), nullptr) << clef;
    EXPECT_EQ(KeyTable(clef, true), nullptr) << clef;
  }
  EXPECT_EQ(KeyTable(1, false), KeyTable(7, false));
  EXPECT_EQ(KeyTable(2, true), KeyTable(8, true));
  EXPECT_EQ(KeyTable(4, true)[0], 131);
  EXPECT_EQ(KeyTable(5, false)[6], 133);
  EXPECT_EQ(KeyTable(3, false)[7], 0) << "seven codes, then the end";
  // Lines 100 .. 180, 20 apart.
  const int32_t lines[6] = {0, 100, 120, 140, 160, 180};
  const struct {
    int code, row;
  } rows[] = {{128, 180}, {136, 100}, {132, 140}, {133, 130}, {137, 90}, {138, 80}, {127, 190}, {126, 200}, {129, 170}};
  for (const auto& r : rows) EXPECT_EQ(KeyCodeRow(lines, r.code), r.row) << r.code;
}

TEST(KeyTables, ClefsWithoutKeysSearchNothing) {
  RecognitionPage page;
  StaffRecord staff;
  staff.sampleCount = 1;
  StaffContext context;
  context.page = &page;
  context.current = &staff;
  TrBufTable buffers;
  for (int clef : {6, 9}) {
    ShortRect area[kKeyEntries] = {};
    area[0].Assign(10, 20, 30, 40);
    EXPECT_EQ(FindKeySignature(1, clef, area, context, buffers), 0);
    EXPECT_EQ(area[0].right, 30) << "untouched";
  }
}

TEST(KeyCancellationStrokes, BarScanEntriesBecomeRectangles) {
  // x, width, run length, centre row: rectangles left, top centre - length / 2, right x + width.
  int16_t runs[kStrokeListValues] = {};
  int16_t rects[kStrokeListValues] = {};
  EmptyStrokeList(runs);
  const int16_t entries[][4] = {{120, 3, 40, 200}, {100, 2, 31, 150}, {120, 3, 10, 180}};
  for (const auto& e : entries) {
    std::copy(e, e + 4, runs + runs[0]);
    runs[0] = I16(runs[0] + 4);
  }
  ASSERT_EQ(StrokeRectsFromRuns(runs, rects), 3);
  const std::vector<int> want = {100, 135, 102, 166, 120, 175, 123, 185, 120, 180, 123, 220};
  EXPECT_EQ(std::vector<int>(rects + 4, rects + 16), want);
}

class KeyPages : public testing::Test {
 protected:
  void SetUp() override {
    store_.assign(size_t(kTrBufCount) * 8192, 0);
    for (int i = 0; i < kTrBufCount; ++i) table_.buffers[i] = store_.data() + size_t(i) * 8192;
    table_.length = 8192;
  }
  // The page's staves, each holding one key from seven flats to seven sharps: the keys read.
  std::vector<int> ReadKeys(const std::string& name, int clef) {
    std::vector<int> keys;
    TiffPage image;
    std::string error;
    if (!LoadTiffPage(std::string(ORVANTA_TEST_DATA) + "/" + name + ".tif", 0, image, error)) {
      ADD_FAILURE() << error;
      return keys;
    }
    RecognitionPage page;
    if (SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi) <= 0 || !page.staffList) {
      ADD_FAILURE() << name << ": no staves";
      return keys;
    }
    for (int j = 0; j < page.staffList->count; ++j) {
      const StaffContext c = StaffContextOf(page, j);
      const int32_t* first = c.current->sample(0);
      ShortRect area[kKeyEntries] = {};
      area[0].Assign(first[0], first[1], first[0], first[5]);
      keys.push_back(FindKeySignature(1, clef, area, c, table_));
    }
    return keys;
  }
  static std::string Key(int k) {
    if (k == 0) return "0";
    char text[16];
    std::snprintf(text, sizeof text, "%d%s", k & 0xFF, k & kKeyResultSharps ? "#" : "b");
    return text;
  }
  TrBufTable table_;
  std::vector<int16_t> store_;
};

TEST_F(KeyPages, FifteenKeysInThreeClefsAndThreeSizes) {
  // Every flat key (seven flats with the 7th flat where engravers put it) and C major read on every
  // page, and every key at 20 pt in treble and bass clef; the sharps the shape scores miss at 16
  // and 26 pt and in the alto clef are counted and stay below the level reached.
  std::vector<int> want;
  for (int k = -7; k <= 7; ++k) want.push_back(k < 0 ? (-k | kKeyResultFlats) : k > 0 ? (k | kKeyResultSharps) : 0);
  int read = 0;
  for (const char* size : {"16", "20", "26"})
    for (const auto& [clef, value] : {std::pair<const char*, int>{"treble", 1}, {"bass", 2}, {"alto", 4}}) {
      const std::string name = std::string("keys_") + clef + "_" + size;
      const std::vector<int> got = ReadKeys(name, value);
      ASSERT_EQ(got.size(), want.size()) << name;
      const bool all = std::string(size) == "20" && std::string(clef) != "alto";
      std::string line;
      for (size_t i = 0; i < got.size(); ++i) {
        line += " " + Key(got[i]);
        read += got[i] == want[i];
        if (all || i <= 7) {
          EXPECT_EQ(Key(got[i]), Key(want[i])) << name << " key " << int(i) - 7;
        }
      }
      std::printf("%-16s%s\n", name.c_str(), line.c_str());
    }
  std::printf("keys read: %d of %d\n", read, 9 * 15);
  EXPECT_GE(read, 103);
}

// Sharps packed so tightly at 200 dpi that their columns overlap (abcm2ps, a bass staff cut from
// a page's second system: the clef ends at x 54): each sharp's bar and a staff line fill every
// column of its upper half, and the key must still read whole. Each case starts the search at the
// clef's right edge; a search from inside the key's first sharp finds no key.
TEST_F(KeyPages, PackedSharpsAt200Dpi) {
  TiffPage image;
  std::string error;
  const std::string name = "key_abc_200_bass_sharps";
  ASSERT_TRUE(LoadTiffPage(std::string(ORVANTA_TEST_DATA) + "/" + name + ".tif", 0, image, error)) << error;
  RecognitionPage page;
  ASSERT_GT(SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi), 0);
  ASSERT_NE(page.staffList, nullptr);
  ASSERT_EQ(page.staffList->count, 1);
  const StaffContext c = StaffContextOf(page, 0);
  const int32_t* first = c.current->sample(0);
  const struct {
    const char* name;
    int x, clef;
    std::string want;
  } cases[] = {
      {"bass clef, four sharps", 54, 2, "4#"},
      {"search from inside the first sharp", 62, 2, "0"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ShortRect area[kKeyEntries] = {};
    area[0].Assign(first[0], first[1], k.x, first[5]);
    EXPECT_EQ(Key(FindKeySignature(1, k.clef, area, c, table_)), k.want);
  }
}

// A key cancelled after a barline: the bar scans' strokes (x, width, run length, centre row) of a
// natural on the top line, right of the barline at x 290, on a staff at rows 100 .. 180.
TEST(KeyCancellation, NaturalFromTheBarScanStrokes) {
  SymbolScene scene(600, 300, 20, 100, 2);
  ASSERT_TRUE(scene.Encode());
  StaffList list;
  list.count = 1;
  list.staves[0] = LevelTestStaff(0, 600, 100);
  scene.page.staffList = &list;
  const StaffContext context = StaffContextOf(scene.page, 0);
  const struct {
    const char* name;
    int clef, previous, want;
  } cases[] = {
      {"G major cancelled", 1, 1 | kKeyResultSharps, 1},
      {"F major: no flat on the top line", 1, 1 | kKeyResultFlats, 0},
      {"no key table", 6, 1 | kKeyResultSharps, 0},
      {"D major: its second sharp keeps no natural", 1, 2 | kKeyResultSharps, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t* runs = scene.table.buffers[0];
    EmptyStrokeList(runs);
    const int16_t strokes[][4] = {{300, 3, 45, 92}, {310, 3, 45, 107}};
    for (const auto& e : strokes) {
      std::copy(e, e + 4, runs + runs[0]);
      runs[0] = I16(runs[0] + 4);
    }
    ShortRect area{280, 100, 290, 180};
    EXPECT_EQ(FindKeyCancellation(c.clef, c.previous, area, context, scene.table), c.want);
    if (c.want) {
      EXPECT_EQ(std::vector<int>({area.left, area.top, area.right, area.bottom}),
                std::vector<int>({300, 70, 313, 130}));
    }
  }
  scene.page.staffList = nullptr;
}

}  // namespace

namespace {

TEST(KeyCandidates, HeadsAndMarksAreNoAccidentals) {
  // Spacing 20: a filled head, a short wedge-like accent and a dot are signs; two tall strokes
  // with bars (a sharp's frame) and a flat's stem with its bowl are not.
  SymbolScene scene(400, 300, 20, 100, 2);
  scene.Disc(60, 150, 12, 9);                          // note head
  for (int k = 0; k < 6; ++k) scene.image.Fill(100 + k, 60 + k, 120 - k, 62 + k);  // accent
  scene.Disc(150, 70, 3, 3);                           // dot
  scene.image.Fill(200, 110, 203, 170);                // sharp: two strokes and two bars
  scene.image.Fill(212, 104, 215, 164);
  scene.image.Fill(196, 125, 220, 131);
  scene.image.Fill(196, 143, 220, 149);
  scene.image.Fill(260, 100, 263, 160);                // flat: stem and an open bowl
  scene.image.Fill(263, 140, 276, 143);
  scene.image.Fill(274, 140, 277, 158);
  scene.image.Fill(263, 156, 276, 159);
  ASSERT_TRUE(scene.Encode());
  const StaffRecord staff = LevelTestStaff(0, 400, 100);
  const struct {
    const char* name;
    ShortRect r;
    int want;
  } cases[] = {
      {"head", {48, 141, 73, 160}, 1},  {"accent", {100, 60, 121, 68}, 1}, {"dot", {147, 67, 154, 74}, 1},
      {"sharp", {196, 104, 220, 170}, 0}, {"flat", {260, 100, 277, 160}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClassifyKeyCandidate(scene.page, c.r, scene.table.buffers[5], staff), c.want) << c.name;
}

}  // namespace

namespace {

// keychanges.ly: per line the clef, the key before the barline inside the line, the key after it
// and the previous key's accidentals its naturals cancel.
struct KeyChangeLine {
  int clef, before, after, cancelled;
};
// A key as text; a negative value counts naturals only.
std::string KcKey(int k) {
  if (k < 0) return std::to_string(-k) + "n";
  if (k == 0) return "0";
  return std::to_string(k & 0xFF) + (k & kKeyResultSharps ? "#" : "b");
}

constexpr int kKcSharps = kKeyResultSharps, kKcFlats = kKeyResultFlats;
const KeyChangeLine kKeyChangeLines[] = {
    {1, 2 | kKcSharps, 0, 2},           {1, 2 | kKcSharps, 1 | kKcFlats, 2}, {1, 0, 2 | kKcSharps, 0},
    {1, 2 | kKcFlats, 1 | kKcSharps, 2}, {1, 3 | kKcFlats, 4 | kKcFlats, 0}, {2, 3 | kKcSharps, 0, 3},
    {2, 3 | kKcFlats, 0, 3},            {2, 1 | kKcFlats, 4 | kKcSharps, 1},
};

// A bar start holding a natural on a staff at rows 100 .. 180 (spacing 20): its two strokes reach
// list 0 as column runs; a bar whose region above is empty is not scanned.
TEST(BarStartScan, StrokesOfTheBarStartIntoListZero) {
  SymbolScene scene(600, 400, 20, 100, 2);
  scene.image.Fill(300, 70, 303, 130);
  scene.image.Fill(312, 85, 315, 145);
  scene.image.Fill(300, 100, 315, 104);
  scene.image.Fill(300, 118, 315, 122);
  ASSERT_TRUE(scene.Encode());
  StaffList list;
  list.count = 1;
  list.staves[0] = LevelTestStaff(0, 600, 100);
  scene.page.staffList = &list;
  const StaffContext context = StaffContextOf(scene.page, 0);
  for (int b = 0; b < 4; ++b) EmptyStrokeList(scene.table.buffers[b]);
  BarRegions regions;
  regions.above = ShortRect{280, 20, 400, 90};
  regions.band = ShortRect{280, 60, 400, 220};
  regions.below = ShortRect{280, 190, 400, 260};
  ShortRect empty = regions.above;
  empty.right = empty.left;
  BarRegions none = regions;
  none.above = empty;
  EXPECT_EQ(ScanBarStart(context, scene.table, none), 0);
  EXPECT_EQ(StrokeEntries(scene.table.buffers[0]), 0);
  EXPECT_EQ(ScanBarStart(context, scene.table, regions), 1);
  const int16_t* runs = scene.table.buffers[0];
  ASSERT_EQ(StrokeEntries(runs), 2);
  EXPECT_NEAR(StrokeEntry(runs, 0)[0], 300, 1);
  EXPECT_NEAR(StrokeEntry(runs, 1)[0], 312, 1);
  EXPECT_GE(StrokeEntry(runs, 0)[2], 50) << "the stroke's run of rows";
  scene.page.staffList = nullptr;
}

class KeyChangePages : public testing::Test {
 protected:
  void SetUp() override {
    store_.assign(size_t(kTrBufCount) * 8192, 0);
    for (int i = 0; i < kTrBufCount; ++i) table_.buffers[i] = store_.data() + size_t(i) * 8192;
    table_.length = 8192;
  }
  void TearDown() override { loc_.Reset(); }
  RecognitionContext session_;
  CPageLocalizer& loc_ = session_.Localizer();
  TrBufTable table_;
  std::vector<int16_t> store_;
};

// At the barline inside every line, after the bar scans of the line's bar starts: the naturals
// counted from the strokes in the bar-scan form, and the key-change search's new key (the negated
// count of naturals when only naturals stand there).
TEST_F(KeyChangePages, NewKeysAndCancellationsAtTheBarline) {
  // Measured: every cancellation at every size and every new key at 20 pt; the misses are the
  // second sharp at 16 pt (D major, E major) and the flat of F major after two naturals at 26 pt.
  int newKeys = 0;
  for (const char* name : {"keychanges_16", "keychanges_20", "keychanges_26"}) {
    SCOPED_TRACE(name);
    TiffPage image;
    std::string error;
    ASSERT_TRUE(LoadTiffPage(std::string(ORVANTA_TEST_DATA) + "/" + name + ".tif", 0, image, error)) << error;
    RecognitionPage page;
    ASSERT_GT(SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi), 0);
    ASSERT_TRUE(page.staffList);
    const int lines = int(std::size(kKeyChangeLines));
    ASSERT_EQ(page.staffList->count, lines);
    loc_.Reset();
    std::vector<StavePositions> positions(static_cast<size_t>(lines));
    std::vector<int> clefs(static_cast<size_t>(lines)), keys(clefs), times(clefs);
    std::string line;
    for (int j = 0; j < lines; ++j) {
      const KeyChangeLine& want = kKeyChangeLines[j];
      const StaffRecord& staff = page.staffList->staves[j];
      const int h = staff.sample(0)[5] - staff.sample(0)[1];
      ASSERT_GE(ScanStaffBarStarts(page, j, table_, ShortRect{}), 2) << "line " << j;
      // The barline inside the line.
      BarlineEntry spare[3];
      const BarRow row = StemScanRow(page, j, spare);
      int x = -1;
      for (int b = 1; b < row.count; ++b)
        if (row.entries[b].right > staff.leftX + 4 * h && row.entries[b].right < staff.rightX - 4 * h)
          x = row.entries[b].right;
      ASSERT_GT(x, 0) << "line " << j;
      const StaffContext context = StaffContextOf(page, j);
      ShortRect area{I16(x), I16(staff.sample(0)[1]), I16(x), I16(staff.sample(0)[5])};
      const int cancelled = want.before ? FindKeyCancellation(want.clef, want.before, area, context, table_) : 0;
      clefs[size_t(j)] = want.clef;
      keys[size_t(j)] = want.before;
      KeyAndTimeChangeAtBar(loc_, page, j, x, clefs.data(), keys.data(), times.data(), positions.data(), table_);
      line += " " + KcKey(keys[size_t(j)]) + "/" + std::to_string(cancelled);
      EXPECT_EQ(cancelled, want.cancelled) << "line " << j;
      const bool right = KcKey(keys[size_t(j)]) == KcKey(want.after ? want.after : -want.cancelled);
      newKeys += right;
      if (std::string(name) == "keychanges_20") {
        EXPECT_TRUE(right) << "line " << j << ": " << KcKey(keys[size_t(j)]);
      }
      EXPECT_EQ(times[size_t(j)], 0) << "line " << j;
    }
    std::printf("%s:%s\n", name, line.c_str());
    loc_.Reset();
  }
  std::printf("new keys read: %d of 24\n", newKeys);
  EXPECT_GE(newKeys, 21);
}

}  // namespace
