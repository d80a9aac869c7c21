// A store with a current header, a recording message service and a leak check at the end.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include <QStringList>
#include <memory>
#include <vector>

#include "platform/memory.h"
#include "platform/testing/scoped_service.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_edit_services.h"
#include "score/model/model_services.h"
#include "score/model/score.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"

class RecordingMessages : public ScoreMessageService {
 public:
  int ShowMessage(const QString& text, const QString& caption, unsigned buttons) override {
    shown << caption + "|" + text;
    lastButtons = buttons;
    return kOk;
  }
  QStringList shown;
  unsigned lastButtons = 99;
};

// A layout service that places and measures nothing; test fakes override what they log.
class QuietLayoutService : public ScoreLayoutService {
 public:
  void RemeasureMark(CScore*, const char*, int) override {}
  void PlaceClef(ScoreHeader*, int, int, int) override {}
  void PlaceKeySignature(ScoreHeader*, int, int, int) override {}
  void PlaceTimeSignature(ScoreHeader*, int, int, int) override {}
  int CurrentSlurExtension() override { return 0; }
};

class ScoreFixture : public ::testing::Test {
 protected:
  // What goes on every store the fixture makes (set by a derived fixture's members, before SetUp).
  ScorePlaybackBridge* storePartner = nullptr;
  ScoreLayoutService* storeLayout = nullptr;
  ChordEditService* storeChordEditing = nullptr;
  void AttachStore() {
    SetStorePartner(store, storePartner);
    SetStoreLayout(store, storeLayout);
    SetStoreChordEditing(store, storeChordEditing);
  }

  void SetUp() override {
    liveBefore_ = MemLiveBlocks();
    store = ScoreStoreCreate();
    ASSERT_NE(store, nullptr);
    header = ScoreStoreInit(store);
    ASSERT_NE(header, nullptr);
    AttachStore();
  }
  void TearDown() override {
    ScoreStoreDestroy(store);
    EXPECT_EQ(MemLiveBlocks(), liveBefore_) << "blocks left allocated";
  }

  // One staff kind (5 lines, `staffHeight` high), a page format of 2000 x 3000 with margins of 100.
  void SetUpKindsAndFormat(int staffHeight = 40) {
    Put16(header->staffKinds, 0, 1);
    Put16(header->staffKinds, 2, 5);
    Put16(header->staffKinds, 4, staffHeight);
    Put16(header->staffKinds, 6, 10);
    uint8_t* f = header->pageFormat;
    Put16(f, page_format::kSetMarker, 1);
    Put16(f, page_format::kSetup, 1);  // entering a page publishes its size
    Put16(f, page_format::kDpi, 300);
    Put16(f, page_format::kWidth, 2000);
    Put16(f, page_format::kHeight, 3000);
    for (size_t m : {page_format::kTopMargin, page_format::kBottomMargin, page_format::kLeftMargin,
                     page_format::kRightMargin})
      Put16(f, m, 100);
  }

  // Row 0's part table with the given staff identifiers.
  void SetPartStaves(std::vector<int> ids) {
    const int staves = static_cast<int>(ids.size());
    uint8_t* table = header->rows[0].partBlock + part_block::kStaffTable;
    Put16(table, staff_table::kSet, 8);
    Put16(table, staff_table::kCount, staves);
    for (int i = 0; i < staves; ++i) {
      uint8_t* e = staff_table::Entry(table, i);
      e[staff_table::kId] = static_cast<uint8_t>(ids[static_cast<size_t>(i)]);
      Put16(e, staff_table::kDistance, 60);
    }
  }

  // Builds parts x pages x systems x staves through the insertion functions.
  void BuildScore(int parts, int pages, int systems, int staves) {
    SetUpKindsAndFormat();
    for (int p = 0; p < parts; ++p) ASSERT_NO_FATAL_FAILURE(AddPart(staves, pages, systems));
  }

  // A part of `staves` staves (identifiers from `firstId` on), `pages` pages of `systems` systems.
  void AddPart(int staves, int pages, int systems, int firstId = 1) {
    ASSERT_TRUE(ScoreInsertPart(store, header, kNextIndex, "Part", "P"));
    std::vector<int> ids;
    for (int i = 0; i < staves; ++i) ids.push_back(firstId + i);
    SetPartStaves(ids);
    for (int pg = 0; pg < pages; ++pg) {
      ASSERT_TRUE(ScoreInsertPage(store, header, kNextIndex));
      for (int s = 0; s < systems; ++s) {
        ShortRect rect{};
        rect.Assign(0, 200 * s, 1800, 200 * s + 180);
        ASSERT_TRUE(ScoreInsertSystem(store, header, kNextIndex, &rect));
        ASSERT_TRUE(SystemBuildStaves(header));
      }
    }
  }

  // Starts again with an empty store (for tables of cases that each need a fresh score).
  // Appends a record before "send" of row 0's staff; returns its offset.
  int Append(int kind, int length, std::initializer_list<int> extent = {}) {
    uint8_t* stream = CursorStream(header, 0);
    const int send = StreamSendOffset(stream);
    CursorRewindStaff(header, 0);
    EXPECT_EQ(CursorSeekRecord(header, 0, send), send);
    uint8_t* rec = CursorInsertRecord(header, 0, length, kind);
    EXPECT_NE(rec, nullptr);
    if (!rec) return -1;
    rec[record::kLength] = static_cast<uint8_t>(length);
    if (extent.size() == 4) {
      const int* e = extent.begin();
      Put16(rec, record::kExtent, e[0]);
      Put16(rec, record::kExtent + 2, e[1]);
      Put16(rec, record::kExtent + 4, e[2]);
      Put16(rec, record::kExtent + 6, e[3]);
    }
    return send;
  }
  uint8_t* Rec(int offset) { return StreamRecordAt(CursorStream(header, 0), offset); }

  void Restart() {
    ScoreStoreDestroy(store);
    store = ScoreStoreCreate();
    header = ScoreStoreInit(store);
    AttachStore();
  }

  // Row 0 on a fresh single-staff score: part 0, page 0, system 0, staff 0.
  void BuildSingleStaff() {
    ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, 1));
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  }

  uint8_t* S() { return header->rows[0].staffBlock; }

  // Inserts a record of a kind at an offset of row 0's staff, anchored at x with a half-width of 4.
  uint8_t* PutRecord(int offset, int kind, int x) {
    StaffSlot* slot = CursorSlot(header, 0);
    slot->current = static_cast<int16_t>(offset);
    uint8_t* rec = CursorInsertRecord(header, 0, RecordKindTable[kind].length, kind);
    if (rec && !RecordIsContinuation(rec)) {
      record::Extent(rec)->Assign(x - 4, 0, x + 4, 40);
      Put16(rec, record::kXOffset, 4);
    }
    return rec;
  }

  RecordingMessages messages;
  ScoreStore* store = nullptr;
  ScoreHeader* header = nullptr;

 private:
  size_t liveBefore_ = 0;
  ScopedService<ScoreMessageService> messagesInstalled_{SetScoreMessageService, &messages};
};

// A single staff with a score object over it.
class SingleStaffScoreFixture : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
    score = std::make_unique<CScore>(store, header);
  }
  std::unique_ptr<CScore> score;
};
