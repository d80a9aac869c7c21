// NIFF 6b export of a 64-page score (8 systems of 4 staves a page, 60 chord columns and 15
// barlines a staff). Goal: under 300 ms.
#include <benchmark/benchmark.h>

#include <QDir>
#include <malloc.h>

#include "interchange/niff/niff_exporter.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score.h"
#include "score/model/staff_stream.h"

namespace {

// Inserts a record before the closing "send" of row 0's staff.
uint8_t* InsertBeforeEnd(ScoreHeader* h, int kind, int x) {
  CursorSlot(h, 0)->current = static_cast<int16_t>(StreamSendOffset(h->rows[0].staffBlock));
  uint8_t* rec = CursorInsertRecord(h, 0, RecordKindTable[kind].length, kind);
  if (rec) record::Extent(rec)->Assign(x, 0, x + 20, 40);
  return rec;
}

// 60 quarter-note columns with a barline after every fourth; the staves of one system share the
// measure numbers from `firstMeasure` on.
void FillNiffStaff(ScoreHeader* h, int firstMeasure) {
  for (int i = 0; i < 60; ++i) {
    InsertBeforeEnd(h, kKindVrte, 30 * i);
    if (uint8_t* stemRecord = InsertBeforeEnd(h, kKindStem, 30 * i)) {
      stemRecord[stem::kDuration] = 4;
      stemRecord[stem::kFlags] = 1 << stem::kNoteCountShift;
    }
    InsertBeforeEnd(h, kKindNote, 30 * i);
    if (i % 4 != 3) continue;
    if (uint8_t* bar = InsertBeforeEnd(h, kKindBarl, 30 * i + 20)) {
      Put16(bar, barline::kMeasure, firstMeasure + i / 4 + 1);
      bar[barline::kType] = 0x81;
    }
  }
}

ScoreStore* BuildNiffScore() {
  ScoreStore* store = ScoreStoreCreate();
  ScoreHeader* h = ScoreStoreInit(store);
  Put16(h->staffKinds, 0, 1), Put16(h->staffKinds, 2, 5), Put16(h->staffKinds, 4, 40);
  Put16(h->pageFormat, page_format::kSetMarker, 1);
  Put16(h->pageFormat, page_format::kWidth, 2000), Put16(h->pageFormat, page_format::kHeight, 3000);
  ScoreInsertPart(store, h, kNextIndex, "Piano", "Pno.");
  uint8_t* table = h->rows[0].partBlock + part_block::kStaffTable;
  Put16(table, staff_table::kSet, 1);
  Put16(table, staff_table::kCount, 4);
  for (int i = 0; i < 4; ++i) staff_table::Entry(table, i)[staff_table::kId] = static_cast<uint8_t>(i);
  // 64 pages of 8 systems; every system's staves continue the measure numbers.
  for (int system = 0; system < 64 * 8; ++system) {
    if (system % 8 == 0) ScoreInsertPage(store, h, kNextIndex);
    const int top = 300 * (system % 8);
    ShortRect rect{};
    rect.Assign(0, top, 1800, top + 280);
    if (!ScoreInsertSystem(store, h, kNextIndex, &rect) || !SystemBuildStaves(h)) break;
    for (int staff = 0; CursorEnterStaff(h, 0, staff) > 0; ++staff) FillNiffStaff(h, system * 15);
  }
  CursorLeavePart(h, 0);
  return store;
}

void BM_ExportNiff6b64Pages(benchmark::State& state) {
  ScoreStore* store = BuildNiffScore();
  malloc_trim(0);  // the staff blocks grown record by record leave the heap in pieces
  {
    CScore score(store, StoreGetCurrentHeader(store));
    const QString path = QDir::tempPath() + "/niff_export_bench.nif";
    for (auto _ : state) {
      CNiffExporter exporter;
      if (exporter.ExportNiffParts(score, path, true, false, false, false) != kNiffExportDone)
        state.SkipWithError("the export failed");
    }
  }
  ScoreStoreDestroy(store);
}
BENCHMARK(BM_ExportNiff6b64Pages)->Unit(benchmark::kMillisecond);

}  // namespace
