#include "score/engine/unifiable_signatures.h"

#include <utility>
#include <vector>

#include "score/engine/record_walk.h"
#include "score/engine/row_guard.h"
#include "score/model/block_cursor.h"
#include "score/model/score.h"
#include "score/model/score_store.h"

namespace {

// A key signature as (type, count); C major is (0, 0) whatever its type byte says.
using UsKey = std::pair<int, int>;
using UsTime = std::pair<int, int>;

struct UsStaffSigns {
  std::vector<UsKey> keys;
  std::vector<UsTime> times;
};

UsKey UsKeyOf(const uint8_t* rec) {
  const int count = rec[key_sig::kCount];
  return count ? UsKey{rec[key_sig::kType], count} : UsKey{0, 0};
}

UsStaffSigns UsReadStaff(ScoreHeader* header, int row) {
  UsStaffSigns signs;
  ForEachRecord(CursorStream(header, row), 0, [&](int, uint8_t* rec) {
    if (TagIs(rec, "kysg")) signs.keys.push_back(UsKeyOf(rec));
    else if (TagIs(rec, "tmsg")) signs.times.emplace_back(rec[time_sig::kNumerator], rec[time_sig::kDenominator]);
    return true;
  });
  return signs;
}

// What each staff carries into the next system: its key and its time signature.
struct UsCarried {
  UsKey key{0, 0};
  UsTime time{0, 0};
};

// One system against what its staves carry from the systems before (the first system sets it);
// true when the unification would change it.
bool UsSystemDiffers(ScoreHeader* header, int row, bool first, std::vector<UsCarried>& carried, int* topTimes) {
  const int staves = CursorGetStaffCount(header, row);
  if (static_cast<int>(carried.size()) < staves) carried.resize(static_cast<size_t>(staves));
  for (int st = 0; st < staves; ++st) {
    if (!CursorEnterStaff(header, row, st)) continue;
    const UsStaffSigns signs = UsReadStaff(header, row);
    UsCarried& in = carried[static_cast<size_t>(st)];
    if (st == 0) {
      *topTimes += static_cast<int>(signs.times.size());
      if (*topTimes > 1) return true;
    }
    // The opening key: the carried one must stand there again (C major needs none).
    const UsKey opening = signs.keys.empty() ? UsKey{0, 0} : signs.keys.front();
    if (!first && opening != in.key) return true;
    for (const UsTime& time : signs.times)
      if (!first && time != in.time) return true;
    if (!signs.keys.empty()) in.key = signs.keys.back();
    if (!signs.times.empty()) in.time = signs.times.back();
  }
  return false;
}

}  // namespace

int ScoreHasUnifiableSignatures(CScore& score) {
  ScoreHeader* header = score.Bind();
  if (!header || CursorGetDepth(header, 0) < kDepthPart) return 0;
  RowGuard guard(header, 0);
  CursorLeaveTo(header, 0, kDepthPart);
  std::vector<UsCarried> carried;
  int topTimes = 0;
  bool first = true;
  for (int page = 0; page < CursorGetPageCount(header, 0); ++page) {
    if (!CursorEnterPage(header, 0, page)) continue;
    for (int system = 0; system < CursorGetSystemCount(header, 0); ++system) {
      if (!CursorEnterSystem(header, 0, system)) continue;
      const bool differs = UsSystemDiffers(header, 0, first, carried, &topTimes);
      first = false;
      CursorLeaveSystem(header, 0);
      if (differs) return 1;
    }
    CursorLeavePage(header, 0);
  }
  return 0;
}
