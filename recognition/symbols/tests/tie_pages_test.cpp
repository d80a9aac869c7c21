// Ties and slurs on engraved pages at three staff sizes (make_tie_pages.sh): ties between single
// notes, in chords, across barlines and a system break; slurs above and below beamed and unbeamed
// groups, a phrasing slur over three bars, a tie and a slur on the same notes. A find matches a
// truth curve when their x-ranges overlap by half their union and their rows meet; it counts for
// its kind when the detector gave the truth's kind. The rates are held just under what was measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "image/tiff_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/curve_placement.h"
#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/tests/engraved_page.h"
#include "recognition/symbols/tests/page_score.h"

namespace {

struct TpCurve {
  std::string kind;
  double l, t, r, b;
};

bool TpMatches(const RECT& found, const TpCurve& c) {
  const double common = std::min<double>(found.right, c.r) - std::max<double>(found.left, c.l);
  const double both = std::max<double>(found.right, c.r) - std::min<double>(found.left, c.l);
  return both > 0 && common / both >= 0.5 && found.top <= c.b + 3 && c.t - 3 <= found.bottom;
}

struct TpTally {
  int truth = 0, found = 0, kindRight = 0, finds = 0, findsMatched = 0;
};

std::vector<TpCurve> TpTruth(const std::string& name) {
  std::vector<TpCurve> truth;
  std::ifstream in(std::string(ORVANTA_TEST_DATA) + "/" + name + ".txt");
  for (std::string line; std::getline(in, line);) {
    TpCurve c;
    int dir = 0;
    char kind[8] = {};
    if (std::sscanf(line.c_str(), "%7s %lf %lf %lf %lf %d", kind, &c.l, &c.t, &c.r, &c.b, &dir) == 6 &&
        (std::string(kind) == "tie" || std::string(kind) == "slur")) {
      c.kind = kind;
      truth.push_back(c);
    }
  }
  return truth;
}

testing::AssertionResult TpRun(const std::string& name, std::map<std::string, TpTally>& tallies) {
  const std::vector<TpCurve> truth = TpTruth(name);
  if (truth.empty()) return testing::AssertionFailure() << "no truth for " << name;
  for (const TpCurve& c : truth) ++tallies[c.kind].truth;
  TiffPage image;
  RecognitionPage page;
  if (testing::AssertionResult loaded = LoadEngravedPage(name, image, page); !loaded) return loaded;
  RecognitionContext session;
  session.options.flags = recognition_flag::kTriplets;
  SetUpLocalizerStaves(session.Localizer(), page);
  EngravedBuffers buffers(image.width, image.height);
  CLineLocalizer& lines = session.Localizer().lineLocalizer;
  lines.Locate(nullptr, page, *page.staffList, &buffers.table);

  std::vector<bool> matched(truth.size(), false);
  for (const auto& c : lines.curves) {
    if (!c->IsCurve()) continue;
    const std::string kind = c->kind == line_kind::kTie ? "tie" : "slur";
    ++tallies[kind].finds;
    for (size_t k = 0; k < truth.size(); ++k) {
      if (!TpMatches(c->extent, truth[k])) continue;
      ++tallies[kind].findsMatched;  // a second find of one curve is no false one
      if (!matched[k]) {
        matched[k] = true;
        ++tallies[truth[k].kind].found;
        tallies[truth[k].kind].kindRight += truth[k].kind == kind;
      }
      break;
    }
  }
  return testing::AssertionSuccess();
}

TEST(TiePages, TiesAndSlursOnEngravedPagesHoldTheirRates) {
  std::map<std::string, TpTally> tallies;
  for (const char* size : {"16", "20", "26"}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(TpRun(std::string("ties_") + size, tallies));
  }
  // Held one under the measured figures over the 3 pages: ties 17 of 30 found, all as ties; slurs 13
  // of 27 found, 5 as slurs (a slur whose ends stand level is detected as a tie; the score side's
  // placement decides); of 34 tie finds 25 and of 8 slur finds 5 match a curve.
  struct Held {
    int found, kindRight, findsMatched, finds;
  };
  const std::map<std::string, Held> kAtLeast = {{"tie", {16, 16, 24, 34}}, {"slur", {12, 4, 4, 8}}};
  for (const auto& [kind, t] : tallies) {
    std::printf("%-5s truth %d found %d (%d of its kind); finds %d, %d of them matching\n", kind.c_str(), t.truth,
                t.found, t.kindRight, t.finds, t.findsMatched);
    const Held& held = kAtLeast.at(kind);
    EXPECT_GE(t.found, held.found) << kind;
    EXPECT_GE(t.kindRight, held.kindRight) << kind;
    EXPECT_GE(t.findsMatched, held.findsMatched) << kind;
    EXPECT_LE(t.finds - t.findsMatched, held.finds - held.findsMatched + 1) << kind << ": false finds";
  }
}

// The placement over the page's recognised notes: ties mark their notes as the engine's tie does,
// slurs are taken as laid out; every curve entered is kept with its final label.
class TpPlacement : public LineOutputEngine {
 public:
  int PlaceTieOrSlur(ScoreHeader* header, int row, const CurvePlacement& curve, int* kind) override {
    const int entered = ResolveCurve(*this, header, row, curve, kind);
    if (entered) this->entered.push_back({*kind, curve.extent});
    if (entered && curve.resolution) resolutions.push_back({*kind, *curve.resolution});
    return entered;
  }
  bool TieCurveNotes(ScoreHeader* header, int row, int32_t first, int32_t second, int) override {
    uint8_t* stream = CursorStream(header, row);
    StreamRecordAt(stream, first)[note::kTie] |= note::kTieStarts;
    if (second >= 0) StreamRecordAt(stream, second)[note::kTie] |= note::kTieEnds;
    return true;
  }
  int PlaceSlur(ScoreHeader*, int, int32_t slur, int, POINT, POINT) override { return slur; }
  std::vector<std::pair<int, RECT>> entered;
  std::vector<std::pair<int, CurveResolution>> resolutions;  // what the localizer's output is told
};

TEST(TiePages, TiesAndSlursEnteredIntoTheScoreHoldTheirRates) {
  struct Tally {
    int truth = 0, found = 0, entered = 0, matched = 0;
  };
  std::map<std::string, Tally> tallies;
  for (const char* size : {"16", "20", "26"}) {
    SCOPED_TRACE(size);
    const std::string name = std::string("ties_") + size;
    const std::vector<TpCurve> truth = TpTruth(name);
    ASSERT_FALSE(truth.empty());
    TestOnePartScore score;
    ASSERT_TRUE(score.ok);
    score.header->rows[0].partBlock[part_block::kFlags] |= 0x08;  // a recognised part
    TpPlacement placement;
    score.context.SetLineOutput(&placement);
    score.context.options.flags = recognition_flag::kTriplets;
    const testing::AssertionResult recognised = score.Recognize(name);
    ASSERT_TRUE(recognised);
    std::vector<bool> matched(truth.size(), false);
    for (const TpCurve& c : truth) ++tallies[c.kind].truth;
    for (const auto& [label, extent] : placement.entered) {
      const std::string kind = label == line_kind::kTie ? "tie" : "slur";
      ++tallies[kind].entered;
      for (size_t k = 0; k < truth.size(); ++k) {
        if (truth[k].kind != kind || !TpMatches(extent, truth[k])) continue;
        ++tallies[kind].matched;
        if (!matched[k]) ++tallies[kind].found;
        matched[k] = true;
        break;
      }
    }
    // Every slur entered left its span in the score, and no placement that failed left one.
    const auto slurs = std::count_if(placement.entered.begin(), placement.entered.end(),
                                     [](const auto& e) { return e.first == line_kind::kSlur; });
    EXPECT_EQ(score.Count(kKindSlur), slurs);
    EXPECT_EQ(score.Count(kKindSlurEnd), slurs);
    // The output hears of every entry with the notes it joins: a tie starts on a note and ends, if
    // anywhere, on a later note of the same step; a slur was judged one or came from a tie that the
    // engine could not enter.
    EXPECT_EQ(placement.resolutions.size(), placement.entered.size());
    for (const auto& [label, r] : placement.resolutions) {
      if (label == line_kind::kSlur) {
        EXPECT_TRUE(r.result == curve_result::kSlur || r.result == curve_result::kTie) << r.result;
        continue;
      }
      EXPECT_EQ(r.result, curve_result::kTie);
      EXPECT_GE(r.notes[0][0], 0);
      EXPECT_GE(r.notes[0][1], 100);
      if (r.notes[1][0] < 0) continue;
      EXPECT_EQ(r.notes[1][1], r.notes[0][1]);
      EXPECT_GT(r.notes[1][0], r.notes[0][0]);
    }
  }
  // Held one under the measured figures over the 3 pages: ties 11 entered, 3 on a truth tie; slurs
  // 27 entered, 11 on a truth slur. Most truth ties entered as slurs lack their end note: the stem
  // passes did not find its stem, and a curve over a barline without an end note is a slur.
  struct Held {
    int found, matched, wrong;
  };
  const std::map<std::string, Held> kHeld = {{"tie", {2, 2, 9}}, {"slur", {10, 10, 17}}};
  for (const auto& [kind, t] : tallies) {
    std::printf("%-5s truth %d entered %d, %d of them on a curve of their kind; %d of the truth entered\n",
                kind.c_str(), t.truth, t.entered, t.matched, t.found);
    const Held& held = kHeld.at(kind);
    EXPECT_GE(t.found, held.found) << kind;
    EXPECT_GE(t.matched, held.matched) << kind;
    EXPECT_LE(t.entered - t.matched, held.wrong) << kind << ": entries on no curve of their kind";
  }
}

}  // namespace
