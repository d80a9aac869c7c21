// NIFF 6b export of a 64-page score (8 systems of 4 staves a page, 60 chord columns and 15
// barlines a staff). Goal: under 300 ms.
#include <benchmark/benchmark.h>

#include <QDir>
#include <malloc.h>
#include <cstring>
#include <vector>

#include "interchange/niff/niff_exporter.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score.h"
#include "score/model/staff_stream.h"

namespace {

// Staves of one system share the measure numbers from `firstMeasure` on.
void FillNiffStaff(ScoreHeader* h, int firstMeasure) {
  while (GetU16(h->rows[0].staffBlock, stream::kFree) < 8000) StreamGrow(h, 0);
  uint8_t* st = h->rows[0].staffBlock;
  std::vector<uint8_t> records;
  auto add = [&](int kind, int x) {
    std::vector<uint8_t> rec(RecordKindTable[kind].length);
    RecordInitHeader(rec.data(), kind);
    if (!RecordIsContinuation(rec.data())) record::Extent(rec.data())->Assign(x, 0, x + 20, 40);
    records.insert(records.end(), rec.begin(), rec.end());
    return records.size() - rec.size();
  };
  for (int i = 0; i < 60; ++i) {
    add(kKindVrte, 30 * i);
    const size_t stemAt = add(kKindStem, 30 * i);
    records[stemAt + stem::kDuration] = 4;
    records[stemAt + stem::kFlags] = 1 << stem::kNoteCountShift;
    add(kKindNote, 30 * i);
    if (i % 4 == 3) {
      const size_t barAt = add(kKindBarl, 30 * i + 20);
      Put16(records.data() + barAt, barline::kMeasure, firstMeasure + i / 4 + 1);
      records[barAt + barline::kType] = 0x81;
    }
  }
  const int n = static_cast<int>(records.size());
  uint8_t* send = st + stream::kRecords + 18;
  std::memmove(send + n, send, 18);
  std::memcpy(send, records.data(), records.size());
  Put16(st, stream::kRecordsEnd, GetU16(st, stream::kRecordsEnd) + n);
  Put16(st, stream::kSendOffset, Get16(st, stream::kSendOffset) + n);
  Put16(st, stream::kFree, GetU16(st, stream::kFree) - n);
}

ScoreStore* BuildNiffScore() {
  ScoreStore* store = ScoreStoreCreate();
  SetCurrentScoreStore(store);
  ScoreHeader* h = ScoreStoreInit(store);
  Put16(h->staffKinds, 0, 1), Put16(h->staffKinds, 2, 5), Put16(h->staffKinds, 4, 40);
  Put16(h->pageFormat, page_format::kSetMarker, 1);
  Put16(h->pageFormat, page_format::kWidth, 2000), Put16(h->pageFormat, page_format::kHeight, 3000);
  ScoreInsertPart(store, h, kNextIndex, "Piano", "Pno.");
  uint8_t* table = h->rows[0].partBlock + part_block::kStaffTable;
  Put16(table, staff_table::kSet, 1);
  Put16(table, staff_table::kCount, 4);
  for (int i = 0; i < 4; ++i) staff_table::Entry(table, i)[staff_table::kId] = static_cast<uint8_t>(i);
  for (int page = 0; page < 64; ++page) {
    ScoreInsertPage(store, h, kNextIndex);
    for (int y = 0; y < 8; ++y) {
      ShortRect rect{};
      rect.Assign(0, 300 * y, 1800, 300 * y + 280);
      ScoreInsertSystem(store, h, kNextIndex, &rect);
      SystemBuildStaves(h);
      for (int s = 0; s < 4; ++s) {
        CursorEnterStaff(h, 0, s);
        FillNiffStaff(h, (page * 8 + y) * 15);
      }
    }
  }
  CursorLeavePart(h, 0);
  return store;
}

void BM_ExportNiff6b64Pages(benchmark::State& state) {
  ScoreStore* store = BuildNiffScore();
  malloc_trim(0);  // the staff blocks grown step by step leave the heap in pieces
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
