// The stem detectors on engraved pages at three staff sizes, the stems given from the pages' truth
// (make_stem_pages.sh): heads, their direction and dots, beams at each stem end, flags on free
// stems, accidentals in front of the heads and the articulations around each stem. The figures found, missed and false per kind and
// size are held at those recorded in stem_rates.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "image/tiff_page.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/accidentals.h"
#include "recognition/symbols/articulations.h"
#include "recognition/symbols/flag_counting.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/solid_blob.h"
#include "recognition/symbols/tests/stem_truth.h"

namespace {

bool StNear(const ShortRect& r, const StTruthMark& m, double tolerance) {
  return std::abs(r.left - m.l) <= tolerance && std::abs(r.top - m.t) <= tolerance && std::abs(r.right - m.r) <= tolerance &&
         std::abs(r.bottom - m.b) <= tolerance;
}

int StLong(double v) { return static_cast<int>(std::lround(v)); }

// Bits of the articulation kinds, above (direction 1) and below.
int StMarkBit(const std::string& kind, int dir) {
  using namespace mark_bits;
  const bool up = dir > 0;
  if (kind == "accent") return up ? kAccentAbove : kAccentBelow;
  if (kind == "soft") return up ? kSoftAccentAbove : kSoftAccentBelow;
  if (kind == "tenuto") return up ? kTenutoAbove : kTenutoBelow;
  if (kind == "staccato") return up ? kStaccatoAbove : kStaccatoBelow;
  if (kind == "fermata") return up ? kFermataAbove : kFermataBelow;
  if (kind == "upbow") return kUpBow;
  if (kind == "downbow") return kDownBow;
  return 0;
}

const char* const kStMarkKinds[] = {"accent", "soft", "tenuto", "staccato", "fermata", "upbow", "downbow"};

// Runs the detectors over one page; tallies per kind.
testing::AssertionResult StMeasurePage(const std::string& name, std::map<std::string, StTally>& tallies) {
  StTruthPage truth;
  if (auto r = StReadTruth(std::string(ORVANTA_TEST_DATA) + "/" + name + ".txt", truth); !r) return r;
  TiffPage image;
  std::string error;
  if (!LoadTiffPage(std::string(ORVANTA_TEST_DATA) + "/" + name + ".tif", 0, image, error))
    return testing::AssertionFailure() << error;
  RecognitionPage page;
  const int staves = SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi);
  if (staves <= 0) return testing::AssertionFailure() << "no staves on " << name;
  const StaffList& list = *page.staffList;

  std::vector<int16_t> store(kTrBufCount * 4096);
  TrBufTable table;
  for (int i = 0; i < kTrBufCount; ++i) table.buffers[i] = store.data() + i * 4096;
  table.length = 4096;
  auto stave = std::make_unique<CLocStave>();
  int placed = 0;
  for (int i = 0; i < list.count; ++i) {
    const StaffRecord& staff = list.staves[i];
    const int S = staff.spacing;
    const int h = staff.sample(0)[5] - staff.sample(0)[1];
    int w1 = 0, w2 = 0;
    InitialHeadWidths(h, &w1, &w2);
    stave->ResetStems();
    stave->params.Setup(staff, image.width, image.height, w1, w2);
    // The stems of this staff, each set up on its own so one stem's failure keeps the others.
    std::vector<const StTruthStem*> stems;
    for (const StTruthStem& t : truth.stems) {
      int32_t lines[6] = {StLong(t.l)};
      GetStaffLinesAt(lines, staff);
      const double middle = (t.t + t.b) / 2;
      if (middle < lines[1] - 3 * S || middle > lines[5] + 3 * S) continue;
      // As the bar-region analysis proposes it: the stem's ink run in its middle column, which
      // goes on into a beam that the drawn stem ends inside of.
      int top = StLong(t.t), bottom = StLong(t.b), s0 = 0, e0 = 0;
      if (ColumnRunAt(page, StLong((t.l + t.r) / 2 - 0.5), (top + bottom) / 2, s0, e0)) {
        top = std::min(top, s0);
        bottom = std::max(bottom, e0);
      }
      const int16_t c[5] = {1, I16(StLong(t.l)), I16(top), I16(StLong(t.r)), I16(bottom)};
      try {
        stave->SetUp(page, table, c, 5);
      } catch (const CLocExc&) {
      }
      if (stave->StemCount() == static_cast<int>(stems.size())) return testing::AssertionFailure() << "stem " << t.id << " not set up";
      stems.push_back(&t);
    }
    placed += static_cast<int>(stems.size());
    // The head search and validation on a copy of each stem (and of the parameters, whose head
    // widths it feeds): head positions and the direction.
    CLocalizerBase headParams = stave->params;
    for (size_t k = 0; k < stems.size(); ++k) {
      const StTruthStem& t = *stems[k];
      CLocStem copy = stave->GetStem(static_cast<int>(k));
      bool kept = false;
      try {
        kept = copy.FindHeads(page, headParams, 0) && copy.Validate(page, headParams, 0) == 0;
      } catch (const CLocExc&) {
      }
      std::vector<int> got;
      for (int j = 0; kept && j < copy.noteCount; ++j) got.push_back(copy.notes[j].position);
      StTally& h = tallies["heads"];
      for (const StTruthMark& m : truth.heads) {
        if (m.stem != t.id) continue;
        const auto at = std::find(got.begin(), got.end(), m.pos + 132);
        if (at == got.end()) {
          ++h.missed;
        } else {
          ++h.found;
          got.erase(at);
        }
      }
      h.falses += static_cast<int>(got.size());
      StTally& d = tallies["head_direction"];
      if (!kept)
        ++d.missed;
      else
        ++((copy.direction == 0) == (t.dir > 0) ? d.found : d.falses);
      // Dots right of the heads: per dot of the truth, one found at its place.
      std::vector<RECT> dots;
      for (int j = 0; kept && j < copy.noteCount; ++j)
        for (int k = 0; k < copy.notes[j].dots; ++k) dots.push_back(copy.notes[j].dotsRect);
      StTally& dt = tallies["dots"];
      for (const StTruthMark& m : truth.dots) {
        if (m.stem != t.id) continue;
        const auto at = std::find_if(dots.begin(), dots.end(), [&](const RECT& r) {
          return r.left <= m.r && r.right >= m.l && r.top <= m.b && r.bottom >= m.t;
        });
        if (at == dots.end()) {
          ++dt.missed;
        } else {
          ++dt.found;
          dots.erase(at);
        }
      }
      dt.falses += static_cast<int>(dots.size());
    }
    const int line = std::max(1, stave->params.K() / 5);
    for (size_t k = 0; k < stems.size(); ++k) {
      const StTruthStem& t = *stems[k];
      const CLocStem& s = stave->GetStem(static_cast<int>(k));
      // Beams at the beamed end (the thickness, whole pixels, against the truth's rounded to
      // them); a link anywhere else is false.
      const int beamedEnd = t.beams > 0 ? (t.dir > 0 ? 0 : 1) : -1;
      for (int end = 0; end < 2; ++end) {
        const CBeamLink& link = s.beamLinks[end];
        StTally& b = tallies["beams"];
        if (end != beamedEnd) {
          b.falses += link.found != 0;
        } else if (link.found && link.count == t.beams && std::abs(link.thickness - StLong(t.thickness)) <= 1 &&
                   std::abs(link.slope - t.slope) <= 0.02) {
          ++b.found;
        } else {
          ++b.missed;
        }
      }
      // Flags on the free half of an unbeamed stem.
      if (t.beams == 0) {
        const RECT whole = s.stem;
        const int middle = (whole.top + whole.bottom) / 2;
        const RECT freeEnd = t.dir > 0 ? RECT{whole.left, whole.top, whole.right, middle}
                                       : RECT{whole.left, middle, whole.right, whole.bottom};
        RECT box;
        const int curves = CountFlagsByCurves(page, freeEnd, t.dir > 0 ? 1 : 0, box, stave->params);
        const int bands = CountFlagsByBands(page, freeEnd, t.dir > 0 ? 1 : 0, box, stave->params);
        const std::string style = t.flags ? "_" + t.style : "";
        for (const auto& [kind, n] : {std::pair{"flags_curves", curves}, {"flags_bands", bands},
                                      {"flags_either", curves == t.flags ? curves : bands}}) {
          StTally& f = tallies[kind + (t.flags ? style : "")];
          if (t.flags == 0)
            f.falses += n != 0;
          else
            ++(n == t.flags ? f.found : f.missed);
        }
      }
      // Accidentals in front of the stem's heads.
      std::vector<const StTruthMark*> heads;
      for (const StTruthMark& m : truth.heads)
        if (m.stem == t.id) heads.push_back(&m);
      ShortRect rects[kMaxAccidentalHeads];
      int16_t positions[kMaxAccidentalHeads];
      int codes[kMaxAccidentalHeads] = {};
      const int n = std::min<int>(static_cast<int>(heads.size()), kMaxAccidentalHeads);
      ShortRect area{I16(s.stem.left), I16(s.stem.top), I16(s.stem.right), I16(s.stem.bottom)};
      for (int j = 0; j < n; ++j) {
        const StTruthMark& m = *heads[j];
        const bool rightOfStem = m.l >= t.l - 1;
        rects[j] = ShortRect{I16(rightOfStem ? s.stem.left : StLong(m.l)), I16(StLong(m.t)), I16(StLong(m.r)), I16(StLong(m.b))};
        positions[j] = I16(m.pos);
        area = ShortRect{std::min(area.left, rects[j].left), std::min(area.top, rects[j].top), std::max(area.right, rects[j].right),
                      std::max(area.bottom, rects[j].bottom)};
      }
      FindAccidentals(page, rects, positions, codes, n, stave->params.GetWorkBuffer(5), AccidentalMeasures{S, line});
      for (int j = 0; j < n; ++j) {
        const StTruthMark* want = nullptr;
        for (const StTruthMark& a : truth.accidentals)
          if (a.stem == t.id && a.pos == heads[j]->pos) want = &a;
        StTally& a = tallies["accidentals"];
        if (!want)
          a.falses += codes[j] != 0;
        else
          ++(codes[j] == want->code && StNear(rects[j], *want, 2.0) ? a.found : a.missed);
      }
      // Articulations around the stem and its heads.
      int32_t lines[6] = {s.stem.left};
      GetStaffLinesAt(lines, staff);
      ArticulationInput in{area, S, stave->params.Wf(), lines[1], lines[5], stave->params.GetWorkBuffer(4),
                           stave->params.GetWorkBuffer(5)};
      int bits = 0;
      ShortRect above[6], below[6];
      int detectorBits[6] = {};
      int d = 0;
      for (auto detect : {DetectFermata, DetectBowings, DetectAccent, DetectSoftAccent, DetectTenuto, DetectStaccato}) {
        detectorBits[d] = detect(page, in, above[d], below[d]);
        bits |= detectorBits[d++];
      }
      int wanted = 0;
      for (const StTruthMark& m : truth.scripts) {
        if (m.stem != t.id) continue;
        const int bit = StMarkBit(m.kind, m.code);
        wanted |= bit;
        bool ok = false;
        for (int e = 0; e < 6; ++e) {
          if (!(detectorBits[e] & bit)) continue;
          const bool inAbove = bit == mark_bits::kDownBow || (bit != mark_bits::kUpBow && m.code > 0);
          ok = StNear(inAbove ? above[e] : below[e], m, 2.0);
        }
        ++(ok ? tallies[m.kind].found : tallies[m.kind].missed);
      }
      for (const char* kind : kStMarkKinds)
        for (int dir : {1, -1}) {
          const int bit = StMarkBit(kind, dir);
          if ((bits & bit) && !(wanted & bit)) {
            ++tallies[kind].falses;
            wanted |= bit;  // a bowing's bit stands for both directions
          }
        }
    }
  }
  if (placed != static_cast<int>(truth.stems.size()))
    return testing::AssertionFailure() << placed << " of " << truth.stems.size() << " stems on a staff";
  return testing::AssertionSuccess();
}

TEST(StemPages, RatesPerKindAndSizeHoldTheirRecordedFigures) {
  ASSERT_NO_FATAL_FAILURE(StHoldRates("stem_rates.txt", "stem_kinds_", StMeasurePage));
}

// The same kinds drawn in the program's music font from a score built through the model
// (make_font_stem_pages.sh), at staff spaces of 15, 21 and 27 pixels.
TEST(StemPages, MusicFontPagesHoldTheirRecordedFigures) {
  ASSERT_NO_FATAL_FAILURE(StHoldRates("stem_font_rates.txt", "stem_font_", StMeasurePage));
}

}  // namespace
