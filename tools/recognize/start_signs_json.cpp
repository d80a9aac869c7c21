#include "start_signs_json.h"

#include <algorithm>
#include <cstdio>

#include "recognition/page/recognition_page.h"
#include "recognition/symbols/key_signatures.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/bar_scans.h"
#include "score/model/block_cursor.h"

void RecognizeStartSigns(const RecognitionPage& page, ScoreHeader* header, int row, const TrBufTable& buffers,
                         StartSignsResult* r) {
  if (!page.staffList) return;
  const int staves = page.staffList->count;
  std::vector<StavePositions> positions(size_t(staves) + 1);
  std::vector<int> clefValues(size_t(staves), 0);
  r->clefs.assign(size_t(staves), StartClefResult{});
  r->changes.assign(size_t(staves), 0);
  r->keys.assign(size_t(staves), 0);
  r->times.assign(size_t(staves), 0);
  for (int j = 0; j < staves; ++j) {
    const StaffRecord& staff = page.staffList->staves[j];
    ShortRect box{};
    StartClefResult& clef = r->clefs[size_t(j)];
    clefValues[size_t(j)] = RecognizeStaffStartClef(page, staff, j, buffers, box, &clef);
    if (clef.value) LocAddClef(j, box, clef.value);
    // The key from the clef's rectangle (the staff start when no clef was read, as treble).
    ShortRect area[kKeyEntries] = {};
    area[0] = box;
    positions[size_t(j)].r[0] = box;
    const StaffContext context = StaffContextOf(page, j);
    const int key = FindKeySignature(1, clef.value ? clef.value : kClefValueTreble, area, context, buffers);
    r->keys[size_t(j)] = key;
    if (key) {
      LocAddKeySignature(j, key & kKeyResultFlats ? 1 : 0, key & 0xFF, area);
      for (int k = 0; k < kKeyEntries; ++k) positions[size_t(j)].r[1 + k] = area[k];
    }
  }
  // The time signatures of every system, voted on.
  r->votes.assign(size_t(std::max(0, CursorGetSystemCount(header, row))), TimeVote{});
  TimeSignaturePass(header, row, page, positions.data(), r->keys.data(), r->times.data(), buffers, r->votes.data(),
                    int(r->votes.size()));
  // Clef changes in the glyph groups after the start signs.
  for (int j = 0; j < staves; ++j) {
    const StaffRecord& staff = page.staffList->staves[j];
    const StavePositions& p = positions[size_t(j)];
    const int from = std::max<int>(p.r[8].right, p.r[0].right) + page.unit;
    ShortRect spaces[128];
    const int n = FindGlyphSpaces(page, staff, from, buffers, spaces, 128);
    for (int k = 0; k < n; ++k) {
      int entered = 0;
      RecognizeClefChange(page, staff, j, spaces[k], buffers, nullptr, &entered);
      r->changes[size_t(j)] += entered;
    }
  }
}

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
