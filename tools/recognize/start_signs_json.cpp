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
