/*
 * Descends from the header's part handles through page and system blocks, reading child handles
 * out of each locked block. Every guard keeps its block locked while the levels below it are
 * visited. Counts are clamped to the capacity of the handle arrays, so an oversized count cannot
 * lead the walk past them.
 */
#include "score/model/score_staff_list.h"

#include <algorithm>

#include "platform/bytes.h"
#include "score/model/score_store.h"

std::vector<StaffAddress> ScoreListStaves(const ScoreHeader* header) {
  std::vector<StaffAddress> out;
  if (!header) return out;
  for (int p = 0; p < std::min<int>(header->partCount, kMaxParts); ++p) {
    MemLockGuard part(header->parts[p]);
    // A block that cannot be locked drops its whole subtree; later addresses keep their true
    // indexes, so the list may have gaps.
    if (!part) continue;
    const int pages = std::min<int>(GetU16(part.data(), part_block::kPageCount), part_block::kMaxPages);
    for (int pg = 0; pg < pages; ++pg) {
      MemLockGuard page(GetHandle(part.data(), part_block::kPages + 4 * static_cast<size_t>(pg)));
      if (!page) continue;
      const int systems = std::min<int>(GetU16(page.data(), page_block::kSystemCount), page_block::kMaxSystems);
      for (int s = 0; s < systems; ++s) {
        MemLockGuard system(GetHandle(page.data(), page_block::kSystems + 4 * static_cast<size_t>(s)));
        if (!system) continue;
        const int staves =
            std::min<int>(GetU16(system.data(), system_block::kStaffCount), system_block::kMaxStaves);
        for (int st = 0; st < staves; ++st)
          out.push_back({GetHandle(system.data(), system_block::kStaves + 4 * static_cast<size_t>(st)),
                         static_cast<int16_t>(p), static_cast<int16_t>(pg), static_cast<int16_t>(s),
                         static_cast<int16_t>(st)});
      }
    }
  }
  return out;
}
