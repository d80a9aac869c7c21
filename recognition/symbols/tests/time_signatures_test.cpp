// Time signatures: the profile helpers and allowed numbers, the system vote, the time signatures
// engraved by LilyPond after the clef at three staff sizes (times.ly) and in piano and choir systems
// (votes.ly), and our music font's digits.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "image/tiff_page.h"
#include "recognition/page/page_setup.h"
#include "recognition/symbols/bar_scans.h"
#include "recognition/symbols/clefs.h"
#include "recognition/symbols/key_signatures.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/symbol_driver.h"
#include "recognition/symbols/tests/bar_scan_staff.h"
#include "recognition/symbols/tests/localizer_score.h"
#include "recognition/symbols/tests/music_font_painter.h"
#include "recognition/symbols/tests/symbol_scene.h"
#include "recognition/symbols/time_signature_digits.h"
#include "recognition/symbols/time_signature_search.h"

namespace {

TEST(TimeSigProfiles, MinMaxMeanAndValueLists) {
  const int16_t p[] = {4, 1, 9, 9, 1, 6};
  int at = -1;
  EXPECT_EQ(ProfileMin(p, 0, 5, &at), 1);
  EXPECT_EQ(at, 1);  // the first of equal entries
  EXPECT_EQ(ProfileMax(p, 0, 5, &at), 9);
  EXPECT_EQ(at, 2);
  EXPECT_EQ(ProfileMin(p, 4, 2, &at), 1);  // from > to: the entry at from
  EXPECT_EQ(at, 4);
  EXPECT_EQ(ProfileMean(p, 2, 2), 0);  // a single entry
  EXPECT_EQ(ProfileMean(p, 0, 1), 3);  // (5 + 1) / 2
  EXPECT_EQ(ProfileMean(p, 1, 3), 6);  // (19 + 1) / 3
  const struct {
    int value;
    bool upper, lower;
  } cases[] = {{1, true, false}, {2, true, true},   {7, false, false}, {10, false, false},
               {12, true, false}, {16, false, true}, {3, true, false},  {0, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsInValueList(c.value, kTimeSigUppers), c.upper) << c.value;
    EXPECT_EQ(IsInValueList(c.value, kTimeSigLowers), c.lower) << c.value;
  }
}

TEST(TimeSigProfiles, LoopShapeTests) {
  // A waist: the profile falls and rises again inside the middle half.
  const int16_t waist[] = {6, 6, 6, 5, 3, 5, 6, 6, 6, 6};
  const int16_t bowl[] = {2, 3, 4, 5, 6, 6, 5, 4, 3, 2};
  EXPECT_EQ(EightTestWaist(waist, 10), 1);
  EXPECT_EQ(EightTestWaist(bowl, 10), 0);
  // Rising twice, then falling twice and never rising again fails the nine's third quarter.
  const int16_t hump[] = {0, 0, 0, 1, 2, 3, 2, 1, 0, 0};
  EXPECT_EQ(NineTestThirdQuarter(hump, 10), 0);
  EXPECT_EQ(NineTestThirdQuarter(waist, 10), 1);
}

int TimeValue(int upper, int lower) { return upper * 256 + lower; }

TEST(TimeSigVote, SystemsAgreeOnOneSignature) {
  const struct {
    const char* name;
    std::vector<int> values;
    bool wins;
    int b, c;
  } cases[] = {
      {"3/4 3/4 8/4", {TimeValue(3, 4), TimeValue(3, 4), TimeValue(8, 4)}, true, 3, 4},
      {"6/8 and nothing", {TimeValue(6, 8), 0}, true, 6, 8},
      {"8/8 alone", {TimeValue(8, 8)}, true, 8, 8},
      {"8/8 and nothing", {TimeValue(8, 8), 0}, false, 0, 0},
      {"3 and 8 equally often", {TimeValue(3, 4), TimeValue(8, 4)}, true, 3, 4},
      {"common time on one of two", {kTimeCommon, 0}, true, 0, kTimeCommon},
      {"cut time on two of three", {kTimeCut, kTimeCut, TimeValue(2, 2)}, true, 0, kTimeCut},
      {"nothing read", {0, 0, 0}, false, 0, 0},
      {"numbers beyond the counters", {TimeValue(40, 90), TimeValue(40, 90)}, false, 0, 0},
  };
  for (const auto& c : cases) {
    TimeVote vote;
    EXPECT_EQ(TimeSignatureVote(c.values.data(), int(c.values.size()), vote), c.wins) << c.name;
    if (!c.wins) continue;
    EXPECT_EQ(vote.b, c.b) << c.name;
    EXPECT_EQ(vote.c, c.c) << c.name;
  }
}

// An engraved page of the test data with its staves set up; `staves` of them expected.
void TsLoadStaffPage(const std::string& name, int staves, TiffPage& image, RecognitionPage& page) {
  std::string error;
  ASSERT_TRUE(LoadTiffPage(std::string(ORVANTA_TEST_DATA) + "/" + name + ".tif", 0, image, error)) << error;
  ASSERT_GT(SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi), 0);
  ASSERT_TRUE(page.staffList);
  ASSERT_EQ(page.staffList->count, staves);
}

// times.ly: per line the time signature after the clef.
const int kTimePageStarts[] = {TimeValue(2, 4), TimeValue(3, 4),  TimeValue(4, 4), TimeValue(5, 4),
                               TimeValue(6, 8), TimeValue(9, 8),  TimeValue(12, 8), TimeValue(3, 16),
                               kTimeCommon,     kTimeCut};

class TimePages : public testing::Test {
 protected:
  RecognitionContext session_;
  CPageLocalizer& loc_ = session_.Localizer();
  void SetUp() override {
    store_.assign(size_t(kTrBufCount) * 16384, 0);
    for (int i = 0; i < kTrBufCount; ++i) table_.buffers[i] = store_.data() + size_t(i) * 16384;
    table_.length = 16384;
  }
  // The time signatures read after each start clef: the number right.
  int Read(const std::string& name, std::string& line) {
    TiffPage image;
    std::string error;
    if (!LoadTiffPage(std::string(ORVANTA_TEST_DATA) + "/" + name + ".tif", 0, image, error)) {
      ADD_FAILURE() << error;
      return 0;
    }
    RecognitionPage page;
    if (SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi) <= 0 || !page.staffList ||
        page.staffList->count != 10) {
      ADD_FAILURE() << name << ": not ten staves";
      return 0;
    }
    int right = 0;
    for (int j = 0; j < 10; ++j) {
      const StaffRecord& staff = page.staffList->staves[j];
      ShortRect clef{};
      RecognizeStaffStartClef(page, staff, j, table_, clef);
      const int got = FindTimeSignature(page, clef, table_.buffers[5], staff);
      right += got == kTimePageStarts[j];
      char text[32];
      std::snprintf(text, sizeof text, " %d/%d", got >> 8, got & 0xFF);
      line += text;
    }
    return right;
  }
  TrBufTable table_;
  std::vector<int16_t> store_;
};

TEST_F(TimePages, StartSignaturesAtThreeSizes) {
  const struct {
    const char* name;
    int right;
  } pages[] = {{"times_16", 8}, {"times_20", 8}, {"times_26", 7}};
  // Measured: 2/4 to 9/8 and the common-time and cut-time signs at every size (9/8 reads 3/8 at
  // 26 pt); 12/8 and 3/16 are not read. The engraved 12 is less than 1.15 times as wide as it is
  // high, so it goes to the single-digit reader (which gives 0); the 3 over the 16 keeps the width
  // of the 16, since the column trim refuses to take more than a fifth off. The 8 under the 12 is
  // read (as 3, which a lower number turns into 8).
  for (const auto& p : pages) {
    std::string line;
    const int right = Read(p.name, line);
    std::printf("%s: %d of 10;%s\n", p.name, right, line.c_str());
    EXPECT_GE(right, p.right) << p.name;
  }
}

// times.ly: per line the time signature after the barline inside it.
const int kTimePageBars[] = {TimeValue(3, 4), kTimeCommon,      TimeValue(5, 4), TimeValue(6, 8), TimeValue(9, 8),
                             TimeValue(12, 8), TimeValue(3, 16), kTimeCommon,     kTimeCut,        TimeValue(2, 4)};

// At the first barline inside every line, after the bar scans of the line's bar starts: the time
// value the key-and-time search finds there, and no key change.
TEST_F(TimePages, NewSignaturesAtTheBarline) {
  const struct {
    const char* name;
    int right;
  } pages[] = {{"times_16", 7}, {"times_20", 8}, {"times_26", 7}};
  // Measured: as after the clef, 12/8 and 3/16 are not read, and 9/8 reads 3/8 at 16 and 26 pt.
  for (const auto& p : pages) {
    SCOPED_TRACE(p.name);
    TiffPage image;
    RecognitionPage page;
    ASSERT_NO_FATAL_FAILURE(TsLoadStaffPage(p.name, 10, image, page));
    loc_.Reset();
    std::vector<StavePositions> positions(10);
    std::vector<int> clefs(10, kClefValueTreble), keys(10), times(10);
    int right = 0;
    std::string line;
    for (int j = 0; j < 10; ++j) {
      const StaffRecord& staff = page.staffList->staves[j];
      const int h = staff.sample(0)[5] - staff.sample(0)[1];
      ASSERT_GE(ScanStaffBarStarts(page, j, table_, ShortRect{}), 2) << "line " << j;
      BarlineEntry spare[3];
      const BarRow row = StemScanRow(page, j, spare);
      int x = -1;
      for (int b = 1; b < row.count && x < 0; ++b)
        if (row.entries[b].right > staff.leftX + 2 * h && row.entries[b].right < staff.rightX - h)
          x = row.entries[b].right;
      ASSERT_GT(x, 0) << "line " << j;
      KeyAndTimeChangeAtBar(loc_, page, j, x, clefs.data(), keys.data(), times.data(), positions.data(), table_);
      const int got = times[size_t(j)];
      right += got == kTimePageBars[j];
      line += " " + std::to_string(x) + ":" + std::to_string(got >> 8) + "/" + std::to_string(got & 0xFF);
      EXPECT_EQ(keys[size_t(j)], 0) << "line " << j;
    }
    std::printf("%s: at the barline %d of 10;%s\n", p.name, right, line.c_str());
    EXPECT_GE(right, p.right);
    loc_.Reset();
  }
}

// naturals_at_bar.tif: a piano system in E-flat major and 2/4 (20 pt) whose second bar opens on
// both staves with a chord whose naturals stand one above the other. At every barline inside the
// staves: no time signature and no key change (two stacked naturals read as 6/8 on the lower stave).
TEST_F(TimePages, StackedNaturalsAfterABarlineAreNoTimeSignature) {
  TiffPage image;
  RecognitionPage page;
  ASSERT_NO_FATAL_FAILURE(TsLoadStaffPage("naturals_at_bar", 2, image, page));
  loc_.Reset();
  std::vector<StavePositions> positions(2);
  std::vector<int> clefs{kClefValueTreble, kClefValueBass}, keys(2), times(2);
  int barlines = 0;
  for (int j = 0; j < 2; ++j) {
    const StaffRecord& staff = page.staffList->staves[j];
    const int h = staff.sample(0)[5] - staff.sample(0)[1];
    ASSERT_GE(ScanStaffBarStarts(page, j, table_, ShortRect{}), 2) << "staff " << j;
    BarlineEntry spare[3];
    const BarRow row = StemScanRow(page, j, spare);
    for (int b = 1; b < row.count; ++b) {
      const int x = row.entries[b].right;
      if (x <= staff.leftX + 2 * h || x >= staff.rightX - h) continue;
      ++barlines;
      keys[size_t(j)] = kKeyResultFlats | 3;
      KeyAndTimeChangeAtBar(loc_, page, j, x, clefs.data(), keys.data(), times.data(), positions.data(), table_);
      EXPECT_EQ(times[size_t(j)], 0) << "staff " << j << " at " << x;
      EXPECT_EQ(keys[size_t(j)], 0) << "staff " << j << " at " << x;
    }
  }
  EXPECT_EQ(barlines, 4);
  loc_.Reset();
}

// The 3/16 at the bar of the seventh line of times_20, in the rectangle the search finds there: the
// lower 16 is read through the two-digit path (a 1, then 6 + 10); the 3 is not read, since its
// rectangle keeps the width of the 16 (the column trim refuses to take more than a fifth off), and
// the unread number fails the pair.
TEST_F(TimePages, ALower16ThroughTheTwoDigitPath) {
  TiffPage image;
  RecognitionPage page;
  ASSERT_NO_FATAL_FAILURE(TsLoadStaffPage("times_20", 10, image, page));
  int upper = -1, lower = -1;
  EXPECT_EQ(RecognizeTimeSigPair(page, page.staffList->staves[6], ShortRect{2017, 1668, 2061, 1756}, upper, lower,
                                 table_.buffers[5]),
            0);
  EXPECT_EQ(upper, 0);
  EXPECT_EQ(lower, 16);
}

// votes.ly: two piano systems (3/4, 6/8), two choir systems (common time, 2/4) and a piano system
// whose lower stave lacks its 4/4. The start signs of the page with one vote per system; per
// system the time value recorded and the staves that keep it.
class VotePages : public LocalizerScore {
 protected:
  RecognitionContext session_;
  CPageLocalizer& loc_ = session_.Localizer();
  void SetUp() override {
    LocalizerScore::SetUp();
    store_.assign(size_t(kTrBufCount) * 16384, 0);
    for (int i = 0; i < kTrBufCount; ++i) table_.buffers[i] = store_.data() + size_t(i) * 16384;
    table_.length = 16384;
  }
  TrBufTable table_;
  std::vector<int16_t> store_;
};

TEST_F(VotePages, OneVotePerPianoAndChoirSystem) {
  struct SystemWant {
    int staves, value;
  };
  const SystemWant systems[] = {
      {2, TimeValue(3, 4)}, {2, TimeValue(6, 8)}, {4, kTimeCommon}, {4, TimeValue(2, 4)}, {2, TimeValue(4, 4)}};
  const struct {
    const char* name;
    int right, kept;  // systems recorded right, staves keeping the right value
  } pages[] = {{"votes_16", 5, 13}, {"votes_20", 5, 13}, {"votes_26", 5, 13}};
  // Measured: every system, and every stave but the bass stave without a sign.
  ASSERT_NO_FATAL_FAILURE(BuildSystems({2, 2, 4, 4, 2}));
  for (const auto& p : pages) {
    SCOPED_TRACE(p.name);
    TiffPage image;
    RecognitionPage page;
    ASSERT_NO_FATAL_FAILURE(TsLoadStaffPage(p.name, 14, image, page));
    loc_.Reset();
    std::vector<StavePositions> positions(15);
    StartSignsResult result;
    RecognizeStartSigns(loc_, page, header, 0, table_, positions.data(), &result);
    ASSERT_EQ(result.votes.size(), std::size(systems));
    int right = 0, kept = 0, base = 0;
    std::string line;
    for (size_t i = 0; i < std::size(systems); ++i) {
      const TimeVote& v = result.votes[i];
      const int recorded = v.isSign ? v.c : v.b * 256 + v.c;
      right += recorded == systems[i].value;
      char text[48];
      std::snprintf(text, sizeof text, " [%d/%d:", recorded >> 8, recorded & 0xFF);
      line += text;
      for (int k = 0; k < systems[i].staves; ++k) {
        const int t = result.times[size_t(base + k)];
        kept += t == systems[i].value;
        line += " " + std::to_string(t >> 8) + "/" + std::to_string(t & 0xFF);
      }
      line += "]";
      base += systems[i].staves;
    }
    std::printf("%s: systems %d of 5, staves %d of 14;%s\n", p.name, right, kept, line.c_str());
    EXPECT_GE(right, p.right);
    EXPECT_GE(kept, p.kept);
    // The bass stave lacking the sign of the last system gets its part of the signature too.
    const CSymbolList& list = loc_.timeSignatureList;
    if (result.votes[4].b * 256 + result.votes[4].c == TimeValue(4, 4) && list.GetCount() > 0) {
      const auto* last = static_cast<const TimeSignatureItem*>(list.GetItem(list.GetCount() - 1));
      EXPECT_EQ(last->count, 2);
      EXPECT_EQ(last->value1 * 256 + last->value2, TimeValue(4, 4));
    }
  }
}

// votes_sparse.tif: two five-stave systems in 3/4; the first shows the signature on one stave,
// the second on two. The pair wins both votes, but one stave of five is under a quarter and
// nothing is recorded; two are enough, and the signature is recorded on all five staves.
TEST_F(VotePages, UnderAQuarterOfTheStavesRecordsNothing) {
  ASSERT_NO_FATAL_FAILURE(BuildSystems({5, 5}));
  TiffPage image;
  RecognitionPage page;
  ASSERT_NO_FATAL_FAILURE(TsLoadStaffPage("votes_sparse", 10, image, page));
  loc_.Reset();
  std::vector<StavePositions> positions(11);
  StartSignsResult result;
  RecognizeStartSigns(loc_, page, header, 0, table_, positions.data(), &result);
  ASSERT_EQ(result.votes.size(), 2u);
  for (const TimeVote& v : result.votes) {
    EXPECT_EQ(v.b, 3);
    EXPECT_EQ(v.c, 4);
  }
  EXPECT_EQ(result.times[0], TimeValue(3, 4));
  EXPECT_EQ(result.times[5], TimeValue(3, 4));
  EXPECT_EQ(result.times[6], TimeValue(3, 4));
  int read = 0;
  for (int j = 0; j < 10; ++j) read += result.times[size_t(j)] != 0;
  EXPECT_EQ(read, 3);
  const CSymbolList& list = loc_.timeSignatureList;
  ASSERT_EQ(list.GetCount(), 1);
  const auto* item = static_cast<const TimeSignatureItem*>(list.GetItem(0));
  EXPECT_EQ(item->count, 5);
  EXPECT_EQ(item->value1 * 256 + item->value2, TimeValue(3, 4));
}

// Numbers in our music font's digits, painted on a scene two staff spaces tall (the height of an 8)
// around given centres; the ink's bounding box.
class TsFontPainter {
 public:
  TsFontPainter() : font_(QStringLiteral(ORVANTA_TEST_DATA "/../../../../resources/fonts/Tonvia05.ttf"), 400) {
    eight_ = Path("8").boundingRect().height();
  }
  bool Valid() const { return font_.isValid() && eight_ > 0; }
  // The digits side by side, a little apart.
  QPainterPath Path(const char* text) const {
    QPainterPath path;
    double x = 0;
    for (const char* t = text; *t; ++t) {
      const QVector<quint32> index = font_.glyphIndexesForString(QString(QChar(*t)));
      if (index.isEmpty()) continue;
      const QPainterPath glyph = font_.pathForGlyph(index[0]);
      path.addPath(glyph.translated(x - glyph.boundingRect().left(), 0));
      x += glyph.boundingRect().width() + 0.08 * eight_;
    }
    return path;
  }
  ShortRect Paint(SymbolScene& scene, int S, std::initializer_list<std::pair<const char*, int>> numbers) const {
    const int width = scene.image.width(), height = scene.image.height();
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(255);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing, false);
      const double k = 2.0 * S / eight_;
      for (const auto& [text, centreY] : numbers) {
        const QPainterPath path = Path(text);
        const QRectF box = path.boundingRect();
        painter.save();
        painter.translate(width / 2.0 - k * box.center().x(), centreY - k * box.center().y());
        painter.scale(k, k);
        painter.fillPath(path, Qt::black);
        painter.restore();
      }
    }
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (qGray(image.pixel(x, y)) < 128) {
          scene.image.Ink(x, y);
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    return x1 < x0 ? ShortRect{} : ShortRect{I16(x0), I16(y0), I16(x1 + 1), I16(y1 + 1)};
  }

 private:
  QRawFont font_;
  double eight_ = 0;
};

// Our music font's time-signature digits 1-9, two staff spaces tall around the second line, at
// spaces of 15, 21 and 27 pixels, alone and crossed by the staff lines: the code each gives (7
// never reads).
TEST(TimeSigFontDigits, OurMusicFontAtThreeHeights) {
  const TsFontPainter painter;
  ASSERT_TRUE(painter.Valid());
  int right = 0;
  std::string table;
  for (const int S : {15, 21, 27}) {
    for (const bool crossed : {false, true}) {
      table += "\n  space " + std::to_string(S) + (crossed ? " crossed:" : " alone:  ");
      for (int d = 1; d <= 9; ++d) {
        const int top = 100;
        SymbolScene scene(8 * S, top + 4 * S + 100, S, crossed ? top : -1, 2);
        const char text[2] = {char('0' + d), 0};
        const ShortRect glyph = painter.Paint(scene, S, {{text, top + S}});
        ASSERT_TRUE(scene.Encode());
        ASSERT_GT(glyph.right, glyph.left) << d;
        const int code = RecognizeTimeSigNumber(scene.page, glyph, scene.table.buffers[5], top, top + S, top + 2 * S);
        right += code == (d == 7 ? 0 : d);
        table += " " + std::to_string(code);
      }
    }
  }
  std::printf("music font digits 1-9, read %d of 54:%s\n", right, table.c_str());
  EXPECT_GE(right, 42);  // measured: 1 only at 27 pixels, 8 only crossed at 21 and 27, 9 only at 15
}

// Pairs of our music font's digits stacked on a staff (space 27): the pair rules of the reader.
// Measured besides: 6/6 and 2/6 lose the lower 6, a lower 16 does not read (12/16, 5/16), a lower 5
// reads 8 and an upper 9 reads 3.
TEST(TimeSigFontDigits, PairRules) {
  const TsFontPainter painter;
  ASSERT_TRUE(painter.Valid());
  const int S = 27, top = 100, width = 10 * S;
  const struct {
    const char *upper, *lower;
    int ok, up, low;
  } cases[] = {
      {"3", "3", 1, 3, 8},    // a lower 3 reads 8
      {"3", "4", 1, 3, 4},
      {"12", "8", 1, 12, 8},  // 12, through the two-digit path, is an upper number
      {"16", "4", 0, 0, 4},   // 16 is not
      {"10", "4", 0, 0, 4},   // nor is 10
      {"7", "4", 0, 0, 4},    // 7 never reads, and one unread number fails the pair
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.upper) + "/" + c.lower);
    SymbolScene scene(width, top + 4 * S + 100, S, top, 2);
    const ShortRect pair = painter.Paint(scene, S, {{c.upper, top + S}, {c.lower, top + 3 * S}});
    ASSERT_TRUE(scene.Encode());
    int up = -1, low = -1;
    const StaffRecord staff = LevelTestStaff(0, width, top, S);
    EXPECT_EQ(RecognizeTimeSigPair(scene.page, staff, pair, up, low, scene.table.buffers[5]), c.ok);
    EXPECT_EQ(up, c.up);
    EXPECT_EQ(low, c.low);
  }
}

// The aspect rule's edge: our font's "12" drawn exactly 23 pixels wide and 20 high counts as wider
// than 1.15 times its height, so it goes to the reader of a 1 followed by a digit; a pixel narrower
// it is one glyph to the single-digit reader.
TEST(TimeSigFontDigits, AGlyph23WideAnd20HighIsTwoDigits) {
  const TsFontPainter painter;
  ASSERT_TRUE(painter.Valid());
  const QPainterPath twelve = painter.Path("12");
  const QRectF box = twelve.boundingRect();
  const int top = 40;
  // The drawn "12" of the given size, scaled until its ink is exactly that size.
  const auto read = [&](int width, int height, std::string& got) {
    for (int attempt = 0; attempt < 40; ++attempt) {
      SymbolScene scene(120, 100, 10, -1, 1);
      const double sx = (width - 0.5 + 0.05 * (attempt % 8)) / box.width();
      const double sy = (height - 0.5 + 0.05 * (attempt / 8)) / box.height();
      QTransform t;
      t.translate(30 - sx * box.left(), top - sy * box.top());
      t.scale(sx, sy);
      const ShortRect glyph = MusicFontPainter::Paint(scene, {{twelve, t}});
      if (glyph.right - glyph.left != width || glyph.bottom - glyph.top != height) continue;
      if (!scene.Encode()) return -1;
      got = std::to_string(glyph.right - glyph.left) + "x" + std::to_string(glyph.bottom - glyph.top);
      return RecognizeTimeSigNumber(scene.page, glyph, scene.table.buffers[5], glyph.top,
                                    (glyph.top + glyph.bottom) / 2, glyph.bottom);
    }
    return -2;
  };
  std::string size;
  // Measured: a pixel narrower the single-digit reader takes the whole "12" for a 4; at 23 wide the
  // two-digit path reads it, whose 2 is too small at this height to be read, which gives 0.
  const int narrower = read(22, 20, size);
  EXPECT_TRUE(narrower >= 1 && narrower <= 9) << size << " read " << narrower;
  const int wider = read(23, 20, size);
  EXPECT_TRUE(wider == 0 || wider > 10) << size << " read " << wider;
}

// A digit between two staff lines that step a row inside it, as on a page turned back by
// shears: the rows are trimmed to the digit only when steps are asked for; without them the
// lines' rows stay in the digit's rectangle as the design traces them.
TEST(TimeSigDigitRows, LinesSteppingInsideTheGlyph) {
  constexpr int kLeft = 42, kRight = 68, kTop = 41, kBottom = 79, kStepX = 55;
  for (const int rise : {1, -1}) {  // the lines' right part a row lower, or a row higher
    SCOPED_TRACE(rise);
    SymbolScene scene(120, 120, 20, -1, 2);
    for (int y = kTop; y < kBottom; ++y)
      for (int x = kLeft; x < kRight; ++x) scene.image.Ink(x, y);
    for (const int lineTop : {34, 83})  // three rows thick, a row clear of the digit
      for (int x = 0; x < 120; ++x) {
        const int drop = (x >= kStepX) == (rise > 0) ? 1 : 0;
        for (int k = 0; k < 3; ++k) scene.image.Ink(x, lineTop + k + drop);
      }
    ASSERT_TRUE(scene.Encode());
    const ShortRect glyph{I16(kLeft), I16(32), I16(kRight), I16(89)};
    ShortRect plain = glyph, stepped = glyph;
    TrimGlyphRows(scene.page, plain, false);
    TrimGlyphRows(scene.page, stepped, true);
    EXPECT_LT(plain.top, 38);
    EXPECT_GT(plain.bottom, 83);
    EXPECT_EQ(stepped.top, kTop);
    EXPECT_EQ(stepped.bottom, kBottom);
  }
}


// A staff line below a digit as the shears leave it: a row of the line's fringe inside the digit's
// columns, its full rows, and an outer fringe row whose ink comes in from beyond both edges with a
// white middle. With steps asked for the outer fringe row is passed as the line's, and the
// rectangle trims to the digit whether it ends on that row or on white rows past it. A speck in
// an outer row's middle is no line's fringe: that rectangle keeps the line's rows.
TEST(TimeSigDigitRows, AnOuterFringeRowOfTheLineBelow) {
  constexpr int kLeft = 42, kRight = 68, kTop = 41, kBottom = 79;
  const struct {
    int rectBottom;
    bool fringeAtEdges;
    bool trimmed;
  } cases[] = {
      {86, true, true},    // the rectangle ends on the outer fringe row
      {89, true, true},    // white rows past the fringe row
      {86, false, false},  // a speck in the outer row's middle instead
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rectBottom) + (c.fringeAtEdges ? " fringe" : " speck"));
    SymbolScene scene(120, 120, 20, -1, 2);
    for (int y = kTop; y < kBottom; ++y)
      for (int x = kLeft; x < kRight; ++x) scene.image.Ink(x, y);
    for (int x = 0; x < 120; ++x)
      for (int y = 34; y < 37; ++y) scene.image.Ink(x, y);  // the line above, a plain one
    for (int x = kLeft + 2; x < kRight - 2; ++x) scene.image.Ink(x, 81);  // inner fringe
    for (int x = 0; x < 120; ++x)
      for (int y = 82; y < 85; ++y) scene.image.Ink(x, y);
    if (c.fringeAtEdges) {
      for (int x = 0; x < 120; ++x)
        if (x < kLeft + 2 || x >= kRight - 2) scene.image.Ink(x, 85);
    } else {
      for (int x = 53; x < 57; ++x) scene.image.Ink(x, 85);
    }
    ASSERT_TRUE(scene.Encode());
    const ShortRect glyph{I16(kLeft), I16(32), I16(kRight), I16(c.rectBottom)};
    ShortRect plain = glyph, stepped = glyph;
    TrimGlyphRows(scene.page, plain, false);
    TrimGlyphRows(scene.page, stepped, true);
    EXPECT_GT(plain.bottom, 82);  // the design's trim keeps the line's rows
    if (c.trimmed) {
      EXPECT_EQ(stepped.top, kTop);
      EXPECT_EQ(stepped.bottom, kBottom);
    } else {
      EXPECT_EQ(stepped.bottom, glyph.bottom);
    }
  }
}

// A closed loop in the lower half of a digit whose bottom stroke ends a row above a staff line,
// the line's inner row stepping inside the half (ink from the step to one edge, white on to the
// other, the line's full rows below the half). The tracer passes the step row as the line's and
// finds the loop closed on both sides; entered at the step it ran out of the half through the
// white row under the loop and called the half open.
TEST(TimeSigDigitRows, ALoopAboveALineStepInsideTheHalf) {
  constexpr int kLeft = 42, kRight = 68, kTop = 60, kBottom = 80;
  // The step row's ink reaches the right or the left edge and crosses the tracer's probe column
  // (the half's middle, 55).
  for (const bool inkRight : {true, false}) {
    SCOPED_TRACE(inkRight);
    const int kStepX = inkRight ? 52 : 58;
    SymbolScene scene(120, 120, 20, -1, 2);
    for (int y = kTop; y < 78; ++y)
      for (int x = kLeft + 2; x < kRight - 2; ++x)
        if (y < kTop + 4 || y >= 74 || x < kLeft + 6 || x >= kRight - 6) scene.image.Ink(x, y);
    for (int x = 0; x < 120; ++x) {
      if ((x >= kStepX) == inkRight) scene.image.Ink(x, kBottom - 1);
      for (int y = kBottom; y < kBottom + 3; ++y) scene.image.Ink(x, y);
    }
    ASSERT_TRUE(scene.Encode());
    const ShortRect half{I16(kLeft), I16(kTop), I16(kRight), I16(kBottom)};
    EXPECT_EQ(HalfLoopShape(scene.page, half, kBottom - 1, false), 0);
  }
}

}  // namespace
