// Reading and writing an ENF file of a 64-page score (8 systems of 4 staves a page, 60 chords a
// staff).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <cstring>

#include "score/engine/current_store.h"
#include "score/document/emf_score.h"
#include "score/model/block_cursor.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_stream.h"

namespace {

// Builds a 64-page score in memory and times writing it to an ENF file and reading it back.
// BuildScore sets up the part, pages and systems, and FillStaff splices records straight into each
// staff's stream; both benchmarks start from such a store. They call App() first, which makes the
// one QApplication on its first call and returns the same one after that.
QApplication& App() {
  static int argc = 1;
  static char name[] = "enf_file_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

// Works on the staff the cursor stands in. Its stream must still be fresh from SystemBuildStaves,
// because just 18 bytes behind the insertion point are carried along and anything further would be
// overwritten.
void FillStaff(ScoreHeader* h) {
  while (GetU16(h->rows[0].staffBlock, stream::kFree) < 5000) StreamGrow(h, 0);
  // Taken after the growing loop, which rereads the pointer each turn, so that st is the block as
  // the last growth left it.
  uint8_t* st = h->rows[0].staffBlock;
  std::vector<uint8_t> records;
  auto add = [&](int kind, int x) {
    std::vector<uint8_t> rec(RecordKindTable[kind].length);
    RecordInitHeader(rec.data(), kind);
    if (!RecordIsContinuation(rec.data())) record::Extent(rec.data())->Assign(x, 0, x + 20, 40);
    rec[16] = 4;
    records.insert(records.end(), rec.begin(), rec.end());
  };
  for (int i = 0; i < 60; ++i) {
    add(kKindVrte, 30 * i);
    add(kKindStem, 30 * i);
    add(kKindNote, 30 * i);
  }
  const int n = static_cast<int>(records.size());
  uint8_t* send = st + stream::kRecords + 18;
  // Has to come before the copy, which writes over these 18 bytes.
  std::memmove(send + n, send, 18);
  std::memcpy(send, records.data(), records.size());
  // Records end and send offset rise by the n bytes put in and the free count falls by the same n;
  // the three must change together.
  Put16(st, stream::kRecordsEnd, GetU16(st, stream::kRecordsEnd) + n);
  Put16(st, stream::kSendOffset, Get16(st, stream::kSendOffset) + n);
  Put16(st, stream::kFree, GetU16(st, stream::kFree) - n);
}

// The caller owns the store. 64 pages of 8 systems of 4 staves make 2048 staves, so 122,880
// chords.
ScoreStore* BuildScore() {
  ScoreStore* store = ScoreStoreCreate();
  SetCurrentScoreStore(store);
  ScoreHeader* h = ScoreStoreInit(store);
  Put16(h->staffKinds, 0, 1), Put16(h->staffKinds, 2, 5), Put16(h->staffKinds, 4, 40);
  Put16(h->pageFormat, page_format::kWidth, 2000), Put16(h->pageFormat, page_format::kHeight, 3000);
  ScoreInsertPart(store, h, kNextIndex, "Piano", "Pno.");
  uint8_t* table = h->rows[0].partBlock + part_block::kStaffTable;
  Put16(table, staff_table::kSet, 1);
  Put16(table, staff_table::kCount, 4);
  for (int i = 0; i < 4; ++i) staff_table::Entry(table, i)[staff_table::kId] = static_cast<uint8_t>(i + 1);
  for (int page = 0; page < 64; ++page) {
    ScoreInsertPage(store, h, kNextIndex);
    for (int y = 0; y < 8; ++y) {
      ShortRect rect{};
      rect.Assign(0, 300 * y, 1800, 300 * y + 280);
      ScoreInsertSystem(store, h, kNextIndex, &rect);
      SystemBuildStaves(h);
      for (int s = 0; s < 4; ++s) {
        // FillStaff takes its block from rows[0], so the cursor must enter the staff first.
        CursorEnterStaff(h, 0, s);
        FillStaff(h);
      }
    }
  }
  CursorLeavePart(h, 0);
  return store;
}

void BM_WriteEnf64Pages(benchmark::State& state) {
  App();
  ScoreStore* store = BuildScore();
  CEMFScore score(store);
  const QString path = QDir::tempPath() + "/enf_bench_write.enf";
  for (auto _ : state) benchmark::DoNotOptimize(score.WriteEnf(path));
  ScoreStoreDestroy(store);
}
BENCHMARK(BM_WriteEnf64Pages)->Unit(benchmark::kMillisecond);

void BM_ReadEnf64Pages(benchmark::State& state) {
  App();
  ScoreStore* source = BuildScore();
  const QString path = QDir::tempPath() + "/enf_bench_read.enf";
  {
    CEMFScore score(source);
    score.WriteEnf(path);
  }
  ScoreStoreDestroy(source);
  for (auto _ : state) {
    // Each pass reads into a new store, so making and destroying it count in the time.
    ScoreStore* store = ScoreStoreCreate();
    CEMFScore score(store);
    benchmark::DoNotOptimize(score.ReadEnf(path));
    ScoreStoreDestroy(store);
  }
}
BENCHMARK(BM_ReadEnf64Pages)->Unit(benchmark::kMillisecond);

}  // namespace
