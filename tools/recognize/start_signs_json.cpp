/*
 * Writes the symbol driver's clefs, keys and time signatures as JSON members. Each printed piece
 * begins with a comma, so it has to follow an earlier member of an object that is still open.
 * BarSignsOfSlices flattens the driver's sign table into the list that PrintBarSigns takes.
 */
#include "start_signs_json.h"

#include <cstdio>


void PrintStartSigns(const StartSignsResult& r) {
  std::printf(",\n  \"start_signs\": [");
  for (size_t j = 0; j < r.clefs.size(); ++j) {
    // The clef's index also selects from changes, keys and times, so those need an entry for each
    // clef.
    const StartClefResult& c = r.clefs[j];
    std::printf("%s\n    {\"stave\": %zu, \"clef\": %d, \"box\": [%d, %d, %d, %d], \"scores\": [%.3f, %.3f, %.3f], "
                "\"clef_changes\": %d, \"key\": %d, \"time\": %d}",
                j ? "," : "", j, c.value, c.box.left, c.box.top, c.box.right, c.box.bottom, c.treble, c.bass, c.c,
                r.changes[j], r.keys[j], r.times[j]);
  }
  std::printf("\n  ],\n  \"systems\": [");
  for (size_t i = 0; i < r.votes.size(); ++i) {
    const TimeVote& v = r.votes[i];
    std::printf("%s{\"upper\": [%d, %d], \"lower\": [%d, %d], \"sign\": [%d, %d], \"result\": [%d, %d]}", i ? ", " : "",
                v.upper, v.upperCount, v.lower, v.lowerCount, v.sign, v.signCount, v.b, v.c);
  }
  std::printf("]");
}

// A null table gives an empty list. With maxBars 10, slices 1 to 12 are read, so the table needs
// 13 entries.
std::vector<BarSignFound> BarSignsOfSlices(const BarSigns* slices, int maxBars, int staves) {
  std::vector<BarSignFound> found;
  for (int j = 0; slices && j < staves && j <= kMaxStaves; ++j)
    for (int b = 1; b < maxBars + 3; ++b) {
      const BarSigns& slice = slices[b];
      if (!slice.reached[j] || (!slice.key[j] && !slice.grouped[j])) continue;
      found.push_back(BarSignFound{j, slice.signs[j].r[0].left, slice.key[j], slice.grouped[j]});
    }
  return found;
}

void PrintBarSigns(const std::vector<BarSignFound>& found) {
  std::printf(",\n  \"bar_signs\": [");
  for (size_t i = 0; i < found.size(); ++i)
    std::printf("%s{\"stave\": %d, \"x\": %d, \"key\": %d, \"time\": %d}", i ? ", " : "", found[i].stave,
                found[i].x, found[i].key, found[i].time);
  std::printf("]");
}
