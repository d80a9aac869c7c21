// The stem detectors on engraved pages at three staff sizes, the stems given from the pages' truth
// (make_stem_pages.sh): beams at each stem end, flags on free stems, accidentals in front of the
// heads and the articulations around each stem. The figures found, missed and false per kind and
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

namespace {

struct StTruthStem {
  int id = 0;
  double l = 0, t = 0, r = 0, b = 0;
  int dir = 0, log = 0, beams = 0;
  double thickness = 0, slope = 0;
  int flags = 0;
  std::string style;
};

struct StTruthMark {  // a head, an accidental or a script
  int stem = 0;
  int pos = 0;   // heads and accidentals: staff position
  int code = 0;  // accidentals: code; scripts: direction
  std::string kind;
  double l = 0, t = 0, r = 0, b = 0;
};

struct StTruthPage {
  double spacing = 0;
  std::vector<StTruthStem> stems;
  std::vector<StTruthMark> heads, accidentals, scripts;
};

testing::AssertionResult StReadTruth(const std::string& path, StTruthPage& page) {
  std::ifstream in(path);
  if (!in) return testing::AssertionFailure() << "cannot open " << path;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string what;
    s >> what;
    if (what == "page") {
      std::string name, word;
      s >> name >> word >> page.spacing;
    } else if (what == "stem") {
      StTruthStem t;
      s >> t.id >> t.l >> t.t >> t.r >> t.b >> t.dir >> t.log >> t.beams >> t.thickness >> t.slope >> t.flags >> t.style;
      page.stems.push_back(t);
    } else if (what == "head" || what == "accidental" || what == "script") {
      StTruthMark m;
      s >> m.stem;
      if (what == "head") {
        s >> m.pos;
      } else if (what == "accidental") {
        std::string code;
        s >> m.pos >> code;
        m.code = std::stoi(code, nullptr, 16);
      } else {
        s >> m.kind >> m.code;
      }
      s >> m.l >> m.t >> m.r >> m.b;
      (what == "head" ? page.heads : what == "accidental" ? page.accidentals : page.scripts).push_back(m);
    } else {
      continue;
    }
    if (s.fail()) return testing::AssertionFailure() << "bad truth line: " << line;
  }
  if (page.stems.empty()) return testing::AssertionFailure() << "no stems in " << path;
  return testing::AssertionSuccess();
}

struct StTally {
  int found = 0, missed = 0, falses = 0;
};

bool StNear(const Rect16& r, const StTruthMark& m, double tolerance) {
  return std::abs(r.x0 - m.l) <= tolerance && std::abs(r.y0 - m.t) <= tolerance && std::abs(r.x1 - m.r) <= tolerance &&
         std::abs(r.y1 - m.b) <= tolerance;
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
    const int S = staff[kStaffSpacing];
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
      Rect16 rects[kMaxAccidentalHeads];
      int16_t positions[kMaxAccidentalHeads];
      int codes[kMaxAccidentalHeads] = {};
      const int n = std::min<int>(static_cast<int>(heads.size()), kMaxAccidentalHeads);
      Rect16 area{I16(s.stem.left), I16(s.stem.top), I16(s.stem.right), I16(s.stem.bottom)};
      for (int j = 0; j < n; ++j) {
        const StTruthMark& m = *heads[j];
        const bool rightOfStem = m.l >= t.l - 1;
        rects[j] = Rect16{I16(rightOfStem ? s.stem.left : StLong(m.l)), I16(StLong(m.t)), I16(StLong(m.r)), I16(StLong(m.b))};
        positions[j] = I16(m.pos);
        area = Rect16{std::min(area.x0, rects[j].x0), std::min(area.y0, rects[j].y0), std::max(area.x1, rects[j].x1),
                      std::max(area.y1, rects[j].y1)};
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
      Rect16 above[6], below[6];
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

// Measures every page named in a rate file (PREFIX + size) and holds each kind at its figure.
void StHoldRates(const std::string& rates, const std::string& prefix) {
  std::ifstream in(std::string(ORVANTA_TEST_DATA) + "/" + rates);
  ASSERT_TRUE(in) << rates << " missing";
  std::map<int, std::map<std::string, StTally>> recorded;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    int size = 0;
    std::string kind;
    StTally t;
    ASSERT_TRUE(s >> size >> kind >> t.found >> t.missed >> t.falses) << line;
    recorded[size][kind] = t;
  }
  ASSERT_EQ(recorded.size(), 3u);
  for (const auto& [size, kinds] : recorded) {
    SCOPED_TRACE(size);
    std::map<std::string, StTally> measured;
    ASSERT_TRUE(StMeasurePage(prefix + std::to_string(size), measured));
    for (const auto& [kind, t] : measured)
      std::printf("%d %s %d %d %d\n", size, kind.c_str(), t.found, t.missed, t.falses);
    for (const auto& [kind, want] : kinds) {
      const StTally& got = measured[kind];
      EXPECT_EQ(got.found + got.missed, want.found + want.missed) << kind << ": the truth changed";
      EXPECT_GE(got.found, want.found) << kind;
      EXPECT_LE(got.falses, want.falses) << kind;
    }
    EXPECT_EQ(measured.size(), kinds.size()) << "kinds without a recorded figure";
  }
}

TEST(StemPages, RatesPerKindAndSizeHoldTheirRecordedFigures) {
  ASSERT_NO_FATAL_FAILURE(StHoldRates("stem_rates.txt", "stem_kinds_"));
}

// The same kinds drawn in the program's music font from a score built through the model
// (make_font_stem_pages.sh), at staff spaces of 15, 21 and 27 pixels.
TEST(StemPages, MusicFontPagesHoldTheirRecordedFigures) {
  ASSERT_NO_FATAL_FAILURE(StHoldRates("stem_font_rates.txt", "stem_font_"));
}

}  // namespace
