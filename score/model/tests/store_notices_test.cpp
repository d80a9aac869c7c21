// Change notices: a model operation tells its own store, whose partner hears it and answers; a
// quiet store keeps its notices from its partner; two stores edited side by side on two threads
// hear nothing of each other. The two-thread test also runs under ThreadSanitizer
// (scripts/tsan_thru.sh).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "score/model/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_editing.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/score_header_ring.h"
#include "score/model/score_store.h"
#include "score/model/spare_header.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_journal.h"

namespace {

// A partner that writes down what its store tells and asks it; notices of a header of another
// store are counted apart.
class NoticeLog : public NullPlaybackBridge {
 public:
  explicit NoticeLog(ScoreStore* store) : store_(store) {}
  uint16_t InsertScoreNoteEvent(ScoreStore* store, ScoreHeader* header, int starts, int ends, int, int, int, int,
                                int, int, int recordOffset, int, int32_t, uint16_t, int staff) override {
    Mine(store, header);
    log += "event " + std::to_string(staff) + "@" + std::to_string(recordOffset) + (starts ? "s" : "") +
           (ends ? "e" : "") + ";";
    return ++link;
  }
  int MarkScoreMidiRepeats(ScoreStore* store, ScoreHeader* header) override {
    Mine(store, header);
    log += "repeats;";
    return 1;
  }
  int SetScoreNoteEventFlags(ScoreStore* store, ScoreHeader* header, int, int closes, int, int, int, int, int,
                             uint16_t eventLink, int) override {
    Mine(store, header);
    log += "flags " + std::to_string(eventLink) + (closes ? "e" : "") + ";";
    return 1;
  }
  int RemoveScoreMarkEvent(ScoreStore* store, ScoreHeader* header, int, int, uint16_t eventLink, int) override {
    Mine(store, header);
    log += "remove " + std::to_string(eventLink) + ";";
    return 1;
  }
  void RenderRecordPlayback(ScoreHeader* header, int row, int offset) override {
    Mine(HeaderStore(header), header);
    log += "record " + std::to_string(row) + ":" + std::to_string(offset) + ";";
  }
  void RenderStaffPlayback(ScoreHeader* header, int row) override {
    Mine(HeaderStore(header), header);
    log += "staff " + std::to_string(row) + ";";
  }

  void Clear() {
    log.clear();
    link = 0;
  }

  std::string log;
  int foreign = 0;

 private:
  void Mine(ScoreStore* store, ScoreHeader* header) {
    if (store != store_ || HeaderStore(header) != store_) ++foreign;
  }
  ScoreStore* store_;
  uint16_t link = 0;
};

// A score of one part, one page, `systems` systems of two staves, in its own store with its own
// partner.
struct EditedScore {
  explicit EditedScore(int systemCount)
      : store(ScoreStoreCreate()), header(ScoreStoreInit(store)), partner(store), systems(systemCount) {
    SetStorePartner(store, &partner);
    Put16(header->staffKinds, 0, 1);
    Put16(header->staffKinds, 2, 5);
    Put16(header->staffKinds, 4, 40);
    Put16(header->staffKinds, 6, 10);
    uint8_t* f = header->pageFormat;
    Put16(f, page_format::kSetMarker, 1);
    Put16(f, page_format::kSetup, 1);
    Put16(f, page_format::kDpi, 300);
    Put16(f, page_format::kWidth, 2000);
    Put16(f, page_format::kHeight, 3000);
    built = ScoreInsertPart(store, header, kNextIndex, "Part", "P") != 0;
    uint8_t* table = header->rows[0].partBlock + part_block::kStaffTable;
    Put16(table, staff_table::kSet, 8);
    Put16(table, staff_table::kCount, 2);
    for (int i = 0; i < 2; ++i) {
      staff_table::Entry(table, i)[staff_table::kId] = static_cast<uint8_t>(i + 1);
      Put16(staff_table::Entry(table, i), staff_table::kDistance, 60);
    }
    built = built && ScoreInsertPage(store, header, kNextIndex);
    for (int s = 0; s < systems && built; ++s) {
      ShortRect rect{};
      rect.Assign(0, 200 * s, 1800, 200 * s + 180);
      built = ScoreInsertSystem(store, header, kNextIndex, &rect) && SystemBuildStaves(header);
    }
    partner.Clear();  // what building the staves asked
  }
  ~EditedScore() { ScoreStoreDestroy(store); }
  EditedScore(const EditedScore&) = delete;
  EditedScore& operator=(const EditedScore&) = delete;

  // Barlines put in, retyped and taken out and chords entered on every system, the spacing of
  // the barlines set by `seed`; then every staff's bytes.
  std::string Edit(int seed) {
    std::string bytes;
    for (int s = 0; s < systems; ++s) {
      if (!CursorSeekStaff(header, 0, 0, 0, s, 0, 0, false)) return "no staff";
      const int16_t top = static_cast<int16_t>(200 * s + 20);
      for (int x = 300 + 40 * seed; x < 1700; x += 250 + 30 * seed)
        SystemInsertBarline(header, ShortPoint{static_cast<int16_t>(x), top}, kBarSingle);
      SystemSetBarlineType(header, ShortPoint{static_cast<int16_t>(300 + 40 * seed), top}, kBarRightRepeat);
      SystemRemoveBarlineAtPoint(header, ShortPoint{static_cast<int16_t>(550 + 70 * seed), top});
      const ShortRect staff = *StreamRect(CursorStream(header, 0));
      for (int x = 150; x < 1600; x += 200 + 20 * seed) {
        const ShortPoint at{static_cast<int16_t>(staff.left + x), static_cast<int16_t>(staff.top + 20)};
        StaffInsertChordAtPoint(header, at, 4, 0, 0x08, 1, 0, 0, 0);
      }
    }
    for (int s = 0; s < systems; ++s)
      for (int st = 0; st < 2; ++st) {
        if (!CursorSeekStaff(header, 1, 0, 0, s, st, 0, false)) return "no staff";
        const uint8_t* stream = CursorStream(header, 1);
        bytes.append(reinterpret_cast<const char*>(stream), stream::kRecords + StreamRecordsEnd(stream));
      }
    return bytes;
  }

  ScoreStore* store;
  ScoreHeader* header;
  NoticeLog partner;
  int systems;
  bool built = false;
};

TEST(StoreNotices, AnEditTellsItsOwnStoreAndItsPartnerAnswers) {
  EditedScore a(1), b(1);
  ASSERT_TRUE(a.built && b.built);
  EXPECT_EQ(HeaderStore(a.header), a.store) << "a header knows its store";
  const uint32_t before = b.store->noticeCount;
  ASSERT_TRUE(CursorSeekStaff(a.header, 0, 0, 0, 0, 0, 0, false));
  ASSERT_EQ(SystemInsertBarline(a.header, ShortPoint{500, 20}, kBarLeftRepeat), 18);
  EXPECT_EQ(a.partner.log, "event 0@18s;record 0:0;record 0:18;event 1@18s;record 0:0;record 0:18;repeats;");
  EXPECT_GT(a.store->noticeCount, 0u);
  EXPECT_EQ(a.store->lastNotice.header, a.header);
  EXPECT_EQ(a.store->lastNotice.kind, ScoreChangeKind::kRecord);
  EXPECT_EQ(b.store->noticeCount, before) << "the other store heard nothing";
  EXPECT_EQ(b.partner.log, "");
  const uint8_t* bar = StreamRecordAt(CursorStream(a.header, 0), 18);
  EXPECT_EQ(GetU16(bar, record::kId), 1) << "the link the partner answered";
}

TEST(StoreNotices, AQuietStoreKeepsItsNoticesFromItsPartnerOnly) {
  EditedScore a(1), b(1);
  ASSERT_TRUE(a.built && b.built);
  ASSERT_TRUE(CursorSeekStaff(a.header, 0, 0, 0, 0, 0, 0, false));
  ASSERT_TRUE(CursorSeekStaff(b.header, 0, 0, 0, 0, 0, 0, false));
  {
    QuietScore quiet(a.store);
    EXPECT_TRUE(ScoreStoreQuiet(a.store));
    EXPECT_FALSE(ScoreStoreQuiet(b.store));
    ASSERT_GE(SystemInsertBarline(a.header, ShortPoint{500, 20}, kBarSingle), 0);
    ASSERT_GE(SystemInsertBarline(b.header, ShortPoint{500, 20}, kBarSingle), 0);
    {
      QuietScore loud(a.store, false);
      EXPECT_FALSE(ScoreStoreQuiet(a.store));
      NoticeStaffChanged(a.header, 0);
    }
    EXPECT_TRUE(ScoreStoreQuiet(a.store)) << "the loud scope ends where it began";
  }
  EXPECT_FALSE(ScoreStoreQuiet(a.store));
  // The quiet store's partner still answers (links, repeats), but hears no notice but the loud one.
  EXPECT_EQ(a.partner.log, "event 0@18;event 1@18;repeats;staff 0;");
  EXPECT_EQ(b.partner.log, "event 0@18;record 0:0;record 0:18;event 1@18;record 0:0;record 0:18;repeats;");
  NoticeRecordChanged(a.header, 0, 18);
  EXPECT_EQ(a.partner.log.substr(a.partner.log.size() - 12), "record 0:18;");
}

TEST(StoreNotices, SnapshotAndSpareHeadersBelongToTheirStore) {
  EditedScore a(1);
  ASSERT_TRUE(a.built);
  ASSERT_TRUE(StoreAllocSpareHeader(a.store));
  EXPECT_EQ(HeaderStore(StoreGetSpareHeader(a.store)), a.store);
  EXPECT_EQ(HeaderStore(nullptr), nullptr);
  NoticeStaffChanged(nullptr, 0);  // a header without a store tells no one
  EXPECT_EQ(a.partner.log, "");
}

// Each score edited on its own thread beside the other gives the bytes and the notices it gives
// edited alone, and no notice reaches the other's partner.
TEST(StoreNotices, TwoStoresEditedSideBySideOnTwoThreads) {
  std::string aloneBytes[2], aloneLog[2];
  for (int i = 0; i < 2; ++i) {
    EditedScore alone(3);
    ASSERT_TRUE(alone.built);
    aloneBytes[i] = alone.Edit(i);
    aloneLog[i] = alone.partner.log;
    ASSERT_EQ(alone.partner.foreign, 0);
    ASSERT_NE(aloneLog[i].find("record"), std::string::npos) << "the edits were heard";
  }
  ASSERT_NE(aloneBytes[0], aloneBytes[1]) << "the two edits differ";
  EditedScore first(3), second(3);
  ASSERT_TRUE(first.built && second.built);
  std::string bytes[2];
  std::thread one([&] { bytes[0] = first.Edit(0); });
  std::thread two([&] { bytes[1] = second.Edit(1); });
  one.join();
  two.join();
  EXPECT_EQ(bytes[0], aloneBytes[0]);
  EXPECT_EQ(bytes[1], aloneBytes[1]);
  EXPECT_EQ(first.partner.log, aloneLog[0]);
  EXPECT_EQ(second.partner.log, aloneLog[1]);
  EXPECT_EQ(first.partner.foreign, 0);
  EXPECT_EQ(second.partner.foreign, 0);
}

}  // namespace
