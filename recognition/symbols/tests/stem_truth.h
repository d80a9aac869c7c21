// The truth of the engraved and drawn stem pages (tests/data, measure_stems.py): stems with their
// heads, accidentals, scripts, dots and beam groups; and the rate files that hold what the
// detectors found on them per staff size and kind.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

struct StTruthStem {
  int id = 0;
  double l = 0, t = 0, r = 0, b = 0;
  int dir = 0, log = 0, beams = 0;
  double thickness = 0, slope = 0;
  int flags = 0;
  std::string style;
  int group = -1, groupBeams = 0;  // the beam it hangs on (-1 none) and the beams at it
};

struct StTruthMark {  // a head, an accidental, a script or dots
  int stem = 0;
  int pos = 0;   // heads and accidentals: staff position
  int code = 0;  // accidentals: code; scripts: direction
  std::string kind;
  double l = 0, t = 0, r = 0, b = 0;
};

struct StTruthPage {
  double spacing = 0;
  std::vector<StTruthStem> stems;
  std::vector<StTruthMark> heads, accidentals, scripts, dots;
};

inline testing::AssertionResult StReadTruth(const std::string& path, StTruthPage& page) {
  std::ifstream in(path);
  if (!in) return testing::AssertionFailure() << "cannot open " << path;
  std::string line;
  std::map<int, std::pair<int, int>> groups;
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
    } else if (what == "group") {
      int stem = 0, beam = 0, count = 0;
      s >> stem >> beam >> count;
      groups[stem] = {beam, count};
    } else if (what == "head" || what == "accidental" || what == "script" || what == "dot") {
      StTruthMark m;
      s >> m.stem;
      if (what == "head") {
        s >> m.pos;
      } else if (what == "accidental") {
        std::string code;
        s >> m.pos >> code;
        m.code = std::stoi(code, nullptr, 16);
      } else if (what == "script") {
        s >> m.kind >> m.code;
      }
      s >> m.l >> m.t >> m.r >> m.b;
      (what == "head" ? page.heads : what == "accidental" ? page.accidentals : what == "dot" ? page.dots : page.scripts)
          .push_back(m);
    } else {
      continue;
    }
    if (s.fail()) return testing::AssertionFailure() << "bad truth line: " << line;
  }
  for (StTruthStem& t : page.stems)
    if (const auto g = groups.find(t.id); g != groups.end()) std::tie(t.group, t.groupBeams) = g->second;
  if (page.stems.empty()) return testing::AssertionFailure() << "no stems in " << path;
  return testing::AssertionSuccess();
}

struct StTally {
  int found = 0, missed = 0, falses = 0;
};
using StTallies = std::map<std::string, StTally>;

// Measures every page named in a rate file ("size kind found missed false" lines; the page is
// PREFIX + size) and holds each kind at its figure: the same total, at least as many found, at
// most as many false.
inline void StHoldRates(const std::string& rates, const std::string& prefix,
                        const std::function<testing::AssertionResult(const std::string&, StTallies&)>& measure) {
  std::ifstream in(std::string(ORVANTA_TEST_DATA) + "/" + rates);
  ASSERT_TRUE(in) << rates << " missing";
  std::map<int, StTallies> recorded;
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
    StTallies measured;
    ASSERT_TRUE(measure(prefix + std::to_string(size), measured));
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
