/*
 * Writes pieces of a JSON object to stdout. Apart from PrintMarkItems, which writes a bare array
 * for its caller to put after a key, the printers each write one member ending in a comma, so the
 * caller supplies the braces and a last member without one. Score records are reached through
 * ForEachPageRecord, which hands each match to a callback.
 */
#include "region_json.h"

#include <cstdio>
#include <functional>

#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/mark_lists.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_stream.h"

void PrintRegionBoxes(const std::vector<RegionBox>& boxes) {
  std::printf("  \"boxes\": [");
  for (size_t i = 0; i < boxes.size(); ++i)
    std::printf("%s[%d, %d, %d, %d]", i ? ", " : "", boxes[i].realLeft(), boxes[i].top, boxes[i].right,
                boxes[i].bottom);
  std::printf("],\n");
}

void PrintMarkItems(const CMarkList& list) {
  std::printf("[");
  for (int k = 0; k < list.GetCount(); ++k) {
    const SymbolItem* item = list.GetItem(k);
    // An item that is not a MarkItem has no distance and prints -1 in its place.
    const auto* mark = dynamic_cast<const MarkItem*>(item);
    const RECT& r = item->rect;
    std::printf("%s[%d, [%d, %d, %d, %d], %d]", k ? ", " : "", item->stave, r.left, r.top, r.right, r.bottom,
                mark ? mark->distance : -1);
  }
  std::printf("]");
}

void PrintMarkLists(const CMarkLists& lists) {
  // The names follow the list order: two without a mark, pp .. ff, two without, sfz, sf.
  static const char* const kOrder[CMarkLists::kCount] = {"-", "-", "pp", "p", "mp", "fp", "mf",
                                                         "f", "ff", "-", "-", "sfz", "sf"};
  std::printf("  \"marks\": {");
  // The index cannot decide the comma: lists 0 and 1 are skipped, so the first one printed is i =
  // 2, "pp".
  bool first = true;
  for (int i = 0; i < CMarkLists::kCount; ++i) {
    if (kOrder[i][0] == '-') continue;
    const CMarkList& list = lists.List(i);
    std::printf("%s\n    \"%s\": ", first ? "" : ",", kOrder[i]);
    first = false;
    PrintMarkItems(list);
  }
  std::printf("\n  },\n");
}

void ForEachPageRecord(ScoreHeader* header, int row, int staves, int kind,
                       const std::function<void(int staff, uint8_t* record)>& visit) {
  for (int s = 0; s < staves; ++s) {
    // The seek must come first, since CursorStream is not told the staff. A staff whose seek fails
    // is skipped and the rest are still visited.
    if (SeekPageStaff(header, row, s) != 1) continue;
    uint8_t* stream = CursorStream(header, row);
    if (!stream) continue;
    int at = 0;
    for (uint8_t* rec = StreamRecordAt(stream, 0); rec; rec = StreamStepRecord(stream, &at))
      if (RecordGetKind(rec) == kind) visit(s, rec);
  }
}

void PrintDynamicRecords(ScoreHeader* header, int row, int staves) {
  std::printf("  \"dyns\": [");
  // Kept outside the callback so that the commas run on across staves.
  bool first = true;
  ForEachPageRecord(header, row, staves, kKindDyns, [&](int s, uint8_t* rec) {
    std::printf("%s[%d, %d, %d, %d]", first ? "" : ", ", s, record::Extent(rec)->left, rec[dynamic::kKind],
                rec[dynamic::kVelocity]);
    first = false;
  });
  std::printf("],\n");
}
