#include "start_signs_json.h"

#include <algorithm>
#include <cstdio>

#include "recognition/page/recognition_page.h"
#include "recognition/symbols/key_signatures.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/bar_scans.h"
#include "score/model/block_cursor.h"

void PrintStartSigns(const StartSignsResult& r) {
  std::printf(",\n  \"start_signs\": [");
  for (size_t j = 0; j < r.clefs.size(); ++j) {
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

std::vector<BarSignFound> FindBarSigns(const RecognitionPage& page, const StartSignsResult& start,
                                       StavePositions* positions, const TrBufTable& buffers) {
  std::vector<BarSignFound> found;
  if (!page.staffList) return found;
  const int staves = page.staffList->count;
  std::vector<int> clefs(size_t(staves), 0), keys = start.keys, times(size_t(staves), 0);
  for (int j = 0; j < staves && size_t(j) < start.clefs.size(); ++j) clefs[size_t(j)] = start.clefs[size_t(j)].value;
  keys.resize(size_t(staves), 0);
  for (int j = 0; j < staves; ++j) {
    const StaffRecord& staff = page.staffList->staves[j];
    const int h = staff.sample(0)[5] - staff.sample(0)[1];
    BarlineEntry spare[3];
    const BarRow row = StemScanRow(page, j, spare);
    for (int b = 1; b < row.count; ++b) {
      const int x = row.entries[b].right;
      if (x <= staff[kStaffLeftX] + h || x >= staff[kStaffRightX] - h) continue;
      ScanStaffBarStarts(page, j, buffers, positions[j].r[8], b + 1);
      const int before = keys[size_t(j)];
      if (KeyAndTimeChangeAtBar(page, j, x, clefs.data(), keys.data(), times.data(), positions, buffers))
        found.push_back(BarSignFound{j, x, keys[size_t(j)], times[size_t(j)]});
      if (!keys[size_t(j)]) keys[size_t(j)] = before;
    }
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
