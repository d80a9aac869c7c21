// The engraved line pages (make_line_pages.sh) recognised into a score as the program does it: the
// ending bytes must land on the barlines LilyPond drew the volta brackets from and to, and the
// beamed triplets (a 3 over or under a beam of three notes, no bracket) must be written as
// triplets. The engine side writes the ending byte into the barline record it is given, so what is
// read back is what the output chose. The counts are held at what was measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/tests/page_score.h"

namespace {

struct LspBox {
  std::string kind;
  double l, t, r, b;
};

std::vector<LspBox> LspTruth(const std::string& name) {
  std::vector<LspBox> truth;
  std::ifstream in(std::string(ORVANTA_TEST_DATA) + "/" + name + ".txt");
  for (LspBox b; in >> b.kind >> b.l >> b.t >> b.r >> b.b;) truth.push_back(b);
  return truth;
}

// Writes the ending byte into the barline records at the position on the row's current staff and
// records the triplets handed over (their rectangles on the page).
class LspEngine : public LineOutputEngine {
 public:
  int SetBarlineEnding(ScoreHeader* header, int position, int ending, int /*count*/) override {
    uint8_t* stream = CursorStream(header, 0);
    int at = 0, set = -1;
    for (uint8_t* rec = stream ? StreamRecordAt(stream, 0) : nullptr; rec; rec = StreamStepRecord(stream, &at))
      if (RecordGetKind(rec) == kKindBarl && GetU16(rec, barline::kX) == position) {
        rec[barline::kEnding] = static_cast<uint8_t>(ending);
        set = 0;
      }
    return set;
  }
  int InsertTupletInRect(ScoreHeader* /*header*/, int /*id*/, const RECT& r) override {
    tuplets.push_back(r);
    return 1;
  }
  std::vector<RECT> tuplets;
};

struct LspEnding {
  double x;  // the barline's middle on the page
  int byte;
  double spacing = 0;  // the staff's line spacing (truth only)
};

// Every barline with an ending byte, on the page.
std::vector<LspEnding> LspWrittenEndings(ScoreHeader* header) {
  std::vector<LspEnding> out;
  for (int s = 0; SeekPageStaff(header, 0, s) == 1; ++s) {
    const ShortRect staff = *CursorGetStaffRect(header, 0);
    uint8_t* stream = CursorStream(header, 0);
    int at = 0;
    for (uint8_t* rec = stream ? StreamRecordAt(stream, 0) : nullptr; rec; rec = StreamStepRecord(stream, &at)) {
      if (RecordGetKind(rec) != kKindBarl || !rec[barline::kEnding]) continue;
      const ShortRect& e = *record::Extent(rec);
      out.push_back({staff.left + (e.left + e.right) / 2.0, rec[barline::kEnding]});
    }
  }
  return out;
}

// The engraved endings: the barline nearest a bracket's left end starts one, the barline nearest
// its right end ends one when the bracket has a hook there. Barlines of the stave under the bracket.
std::vector<LspEnding> LspTruthEndings(const std::vector<LspBox>& truth) {
  std::vector<LspEnding> out;
  auto nearestBar = [&](const LspBox& volta, double x) -> const LspBox* {
    const LspBox* best = nullptr;
    for (const LspBox& b : truth) {
      // the barline of the stave right under the bracket
      if (b.kind != "barline" || b.t < volta.b || b.t > volta.b + 4 * (volta.b - volta.t)) continue;
      if (!best || std::abs((b.l + b.r) / 2 - x) < std::abs((best->l + best->r) / 2 - x)) best = &b;
    }
    return best;
  };
  auto add = [&](const LspBox* bar, int bits) {
    if (!bar) return;
    const double x = (bar->l + bar->r) / 2;
    for (LspEnding& e : out)
      if (std::abs(e.x - x) < 1) {
        e.byte |= bits;
        return;
      }
    out.push_back({x, bits, (bar->b - bar->t) / 4});
  };
  for (const LspBox& v : truth) {
    if (v.kind != "volta") continue;
    add(nearestBar(v, v.l), 0x0F);
    for (const LspBox& h : truth)
      if (h.kind == "volta_hook" && std::abs(h.r - v.r) < 1 && std::abs(h.t - v.t) < 1) add(nearestBar(v, v.r), 0xF0);
  }
  return out;
}

struct LspTally {
  int endingsRight = 0, endingsTruth = 0, endingsFalse = 0;
  int beamedFound = 0, beamedTruth = 0, tupletsFalse = 0;
};

testing::AssertionResult LspMeasure(const std::string& name, uint16_t flags, LspTally& tally) {
  const std::vector<LspBox> truth = LspTruth(name);
  if (truth.empty()) return testing::AssertionFailure() << "no truth for " << name;
  LspEngine engine;
  TestOnePartScore score;
  if (!score.ok) return testing::AssertionFailure() << "no score";
  score.context.SetLineOutput(&engine);
  score.context.options.flags = flags;
  testing::AssertionResult recognised = score.Recognize(name);
  if (!recognised) return recognised;

  // Endings: a written byte counts when an engraved ending barline with the same byte lies within
  // a line spacing of it (the record's box is the barline's with a margin).
  const std::vector<LspEnding> want = LspTruthEndings(truth);
  const std::vector<LspEnding> written = LspWrittenEndings(score.header);
  tally.endingsTruth += static_cast<int>(want.size());
  for (const LspEnding& w : written) {
    bool right = false;
    for (const LspEnding& e : want) right = right || (std::abs(e.x - w.x) <= e.spacing && e.byte == w.byte);
    ++(right ? tally.endingsRight : tally.endingsFalse);
  }

  // Beamed triplets: a number without a bracket round it; found when a triplet written on the
  // page spans the number's middle.
  for (const RECT& r : engine.tuplets) {  // a triplet written where no 3 was engraved is false
    bool numbered = false;
    for (const LspBox& n : truth)
      numbered = numbered || (n.kind == "tuplet_number" && r.left <= n.r && n.l <= r.right &&
                              std::min(r.top, r.bottom) - 20 <= n.b && n.t <= std::max(r.top, r.bottom) + 20);
    tally.tupletsFalse += !numbered;
  }
  for (const LspBox& n : truth) {
    if (n.kind != "tuplet_number") continue;
    bool bracketed = false;
    for (const LspBox& b : truth)
      bracketed = bracketed || (b.kind == "tuplet_bracket" && b.l < n.l && n.r < b.r && b.t - (n.b - n.t) < n.t &&
                                n.b < b.b + (n.b - n.t));
    if (bracketed) continue;
    ++tally.beamedTruth;
    const double x = (n.l + n.r) / 2, y = (n.t + n.b) / 2;
    for (const RECT& r : engine.tuplets) {
      const double top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
      if (r.left <= x && x <= r.right && top - 20 <= y && y <= bottom + 20) {
        ++tally.beamedFound;
        break;
      }
    }
  }
  return testing::AssertionSuccess();
}

TEST(LineScorePages, EndingBytesLandOnTheEngravedBarlinesAndBeamedTripletsAreWritten) {
  LspTally tally;
  for (const char* size : {"16", "20", "26"}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(LspMeasure(std::string("lines_") + size, recognition_flag::kEndings | recognition_flag::kTriplets, tally));
  }
  std::printf("endings right %d of %d, wrong %d; beamed triplets %d of %d; false triplets %d\n", tally.endingsRight,
              tally.endingsTruth, tally.endingsFalse, tally.beamedFound, tally.beamedTruth, tally.tupletsFalse);
  // Measured: endings 12 of 12, none wrong; beamed triplets 12 of 12, no false triplet.
  EXPECT_EQ(tally.endingsTruth, 12);  // a page: two systems, each a start and a barline ending one and starting the next
  EXPECT_GE(tally.endingsRight, 11);
  EXPECT_LE(tally.endingsFalse, 0);
  EXPECT_EQ(tally.beamedTruth, 12);
  EXPECT_GE(tally.beamedFound, 11);
  EXPECT_LE(tally.tupletsFalse, 0);
}

TEST(LineScorePages, ImpliedTripletsTakeEveryBeamOfThreeWithoutReadingTheNumber) {
  LspTally tally;
  for (const char* size : {"16", "20", "26"}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(LspMeasure(std::string("lines_") + size, recognition_flag::kTriplets | recognition_flag::kImplied, tally));
  }
  std::printf("implied: beamed triplets %d of %d; false triplets %d\n", tally.beamedFound, tally.beamedTruth,
              tally.tupletsFalse);
  EXPECT_EQ(tally.endingsRight + tally.endingsFalse, 0);  // endings off: no ending byte is written
  EXPECT_GE(tally.beamedFound, 11);
  EXPECT_LE(tally.tupletsFalse, 0);
}

}  // namespace
