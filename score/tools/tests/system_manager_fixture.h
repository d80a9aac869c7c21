// A two-part score for the System Manager and Re-link parts: a piano part of two staves and a
// choir part of soprano, alto and a drum staff, two pages of two systems each, systems showing
// different staves, and on every staff chords in voices 1 and 2 and a barline, laid out as the
// program lays a score out.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "score/document/emf_score.h"
#include "score/engine/record_walk.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_setup.h"
#include "score/model/barline_cleanup.h"
#include "score/model/block_cursor.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"
#include "score/model/sign_propagation.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"

namespace sysmgr_fixture {

// The space below a system's last staff: two systems to a page.
constexpr int kSystemGap = 1600;

// The staves each system shows, by part, page and system.
inline const std::vector<std::vector<std::vector<std::vector<int>>>>& Shown() {
  // Indexed by part, page and system. Shown()[1][0][1] is {0, 2}: the choir's second system on its
  // first page has soprano and drums but no alto. The numbers also serve as indexes into the
  // part's staff table.
  static const std::vector<std::vector<std::vector<std::vector<int>>>> shown = {
      {{{0, 1}, {0, 1}}, {{0, 1}, {0}}},
      {{{0, 1, 2}, {0, 2}}, {{0, 1}, {0, 1, 2}}},
  };
  return shown;
}

// Adds a record at the end of the staff that cursor row 0 stands on, just before the send record,
// and returns its offset, or -1 on failure. Callers keep the offset and look the record up again,
// because a later insert changes the stream.
inline int AppendRecord(ScoreHeader* h, int kind, int left, int top, int right, int bottom) {
  uint8_t* stream = CursorStream(h, 0);
  // Read before the insert: the new record takes this offset and pushes the send record further
  // on.
  const int send = StreamSendOffset(stream);
  CursorRewindStaff(h, 0);
  if (CursorSeekRecord(h, 0, send) != send) return -1;
  uint8_t* rec = CursorInsertRecord(h, 0, RecordKindTable[kind].length, kind);
  if (!rec) return -1;
  Put16(rec, record::kLeft, left);
  Put16(rec, record::kTop, top);
  Put16(rec, record::kRight, right);
  Put16(rec, record::kBottom, bottom);
  return send;
}

// A one-note chord of a voice at x.
inline bool AppendChord(ScoreHeader* h, int x, int voice, int step) {
  // Column, stem and note go in one after another at the end of the stream, so callers must add
  // chords from left to right. A failure part way leaves the records already added.
  const int column = AppendRecord(h, kKindVrte, x, -10, x + 12, 50);
  if (column < 0) return false;
  StreamRecordAt(CursorStream(h, 0), column)[16] = 1;
  const int stem = AppendRecord(h, kKindStem, x, -30, x + 11, 25);
  if (stem < 0) return false;
  uint8_t* s = StreamRecordAt(CursorStream(h, 0), stem);
  s[16] = 4;
  // Voice 0 gives 0x18 and any other voice 0x14.
  s[18] = static_cast<uint8_t>(0x10 | (voice ? 0x04 : 0x08));
  // Counted from 0, so voice 2 is stored as 1; CountStems reads this byte.
  s[19] = static_cast<uint8_t>(voice);
  const int note = AppendRecord(h, kKindNote, x, 0, x + 12, 10);
  if (note < 0) return false;
  StreamRecordAt(CursorStream(h, 0), note)[9] = static_cast<uint8_t>(step);
  return true;
}

// Fills the part's staff table, definitions and voices; a drumStaff of -1 means the part has no
// drum staff.
inline void SetPartStaves(uint8_t* part, const std::vector<const char*>& names, int drumStaff) {
  uint8_t* table = part + part_block::kStaffTable;
  Put16(table, staff_table::kSet, 1);
  Put16(table, staff_table::kCount, static_cast<int>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    uint8_t* e = staff_table::Entry(table, static_cast<int>(i));
    // The identifier equals the index, which lets Build use the numbers from Shown to pick
    // entries.
    e[staff_table::kId] = static_cast<uint8_t>(i);
    e[staff_table::kFlag] = static_cast<int>(i) == drumStaff ? 1 : 0;
    // All four voices take one template, counted from 0: 1 is Drums and 0 is Piano.
    std::memset(e + staff_table::kVoiceInstruments, static_cast<int>(i) == drumStaff ? 1 : 0, 4);
    Put16(e, staff_table::kDistance, 120);
    // -1 links no template, so the staff goes by the names set on the next line.
    Put16(PartStaffDefinition(part, static_cast<int>(i)), staff_definition::kInstrument, -1);
    PartStaffSetOwnNames(part, static_cast<int>(i), nullptr, names[i], names[i]);
    for (int v = 0; v < 4; ++v) {
      uint8_t* voice = PartVoiceRecord(part, static_cast<int>(i), v);
      voice[voice_record::kProgramUnset] = 1;
      // Channel 9, counted from 0, is the General MIDI percussion channel; the other staves use
      // their index.
      voice[voice_record::kChannel] = static_cast<int>(i) == drumStaff ? 9 : static_cast<uint8_t>(i);
    }
  }
}

// Fills an empty score in dependent steps: formats and templates, then parts, pages and systems,
// then the notes, then the barlines. It returns false at the first failure and leaves the score
// half built, so the caller must discard it. On success row 0 stands on the first staff.
inline bool Build(CEMFScore& score) {
  ScoreHeader* h = score.GetHeader();
  ScoreStore* store = score.GetStore();
  // One staff kind: the count, then a six-byte entry starting at offset 2.
  Put16(h->staffKinds, 0, 1);
  Put16(h->staffKinds, 2, 5);
  Put16(h->staffKinds, 4, 40);
  Put16(h->staffKinds, 6, 10);
  uint8_t* f = h->pageFormat;
  Put16(f, page_format::kSetMarker, 1);
  Put16(f, page_format::kSetup, 1);
  Put16(f, page_format::kDpi, 300);
  // A4 upright at 300 dots per inch: 210 mm is 2480 dots and 297 mm is 3508.
  Put16(f, page_format::kWidth, 2480);
  Put16(f, page_format::kHeight, 3508);
  for (size_t m : {page_format::kTopMargin, page_format::kBottomMargin, page_format::kLeftMargin,
                   page_format::kRightMargin})
    Put16(f, m, 150);
  Put16(h->instruments, instrument_table::kCount, 2);
  const char* const templates[2][2] = {{"Piano", "Pno."}, {"Drums", "Dr."}};
  for (int t = 0; t < 2; ++t) {
    uint8_t* e = instrument_table::Entry(h->instruments, t);
    Put16(e, instrument_table::kNumber, t + 1);
    std::strcpy(reinterpret_cast<char*>(e + instrument_table::kName), templates[t][0]);
    std::strcpy(reinterpret_cast<char*>(e + instrument_table::kShortName), templates[t][1]);
    e[instrument_table::kFlag] = static_cast<uint8_t>(t);
  }
  const char* const parts[2] = {"Piano", "Choir"};
  const std::vector<std::vector<const char*>> staves = {{"Right", "Left"}, {"Soprano", "Alto", "Drum Kit"}};
  for (int p = 0; p < 2; ++p) {
    if (!ScoreInsertPart(store, h, kNextIndex, parts[p], parts[p])) return false;
    uint8_t* part = CursorRow(h, 0)->partBlock;
    // Must come before the systems are made, because each copies its staff entries from this
    // table.
    SetPartStaves(part, staves[static_cast<size_t>(p)], p == 1 ? 2 : -1);
    const uint8_t* partTable = part + part_block::kStaffTable;
    for (int g = 0; g < 2; ++g) {
      if (!ScoreInsertPage(store, h, kNextIndex)) return false;
      // Laid out as the program's page reflow lays a part out, so that a commit moves nothing.
      int y = Get16(f, page_format::kTopMargin);
      // y runs on from system to system, so the second starts where the first one's last staff and
      // its gap end.
      for (int s = 0; s < 2; ++s) {
        const std::vector<int>& ids = Shown()[static_cast<size_t>(p)][static_cast<size_t>(g)][static_cast<size_t>(s)];
        uint8_t table[staff_table::kSize] = {};
        // Copies only what precedes the entries; the count is then lowered to the staves shown.
        // For {0, 2} the part's 3 becomes 2, and entry 1 takes the part's entry 2.
        std::memcpy(table, partTable, staff_table::kEntries);
        Put16(table, staff_table::kCount, static_cast<int>(ids.size()));
        for (size_t k = 0; k < ids.size(); ++k)
          std::memcpy(staff_table::Entry(table, static_cast<int>(k)),
                      staff_table::Entry(const_cast<uint8_t*>(partTable), ids[k]), staff_table::kEntrySize);
        // Only this system's copy gets 1600 below its last staff; the part's table keeps 120. It
        // has to be set before the rectangles are computed from the table.
        Put16(staff_table::Entry(table, static_cast<int>(ids.size()) - 1), staff_table::kDistance, kSystemGap);
        RECT placed{};
        ComputeSystemRect(score, &placed, y, table, f);
        ShortRect rect{};
        rect.Assign(placed.left, placed.top, placed.right, placed.bottom);
        if (!ScoreInsertSystem(store, h, kNextIndex, &rect)) return false;
        // The staves are built from the table in the system block, so it must be in place before
        // SystemBuildStaves.
        std::memcpy(CursorRow(h, 0)->systemBlock + system_block::kStaffTable, table, sizeof table);
        if (!SystemBuildStaves(h)) return false;
        for (int k = 0; k < static_cast<int>(ids.size()); ++k) {
          RECT staff{};
          y = ComputeStaffRect(score, &staff, y, k, 0);
          if (!CursorEnterStaff(h, 0, k)) return false;
          score.SetStaffRect(0, staff);
        }
        // Back up to the system, so that the next insert does not start from inside a staff.
        CursorLeaveTo(h, 0, kDepthSystem);
      }
    }
  }
  for (int p = 0; p < 2; ++p)
    for (int g = 0; g < 2; ++g)
      for (int s = 0; s < 2; ++s) {
        const size_t n = Shown()[static_cast<size_t>(p)][static_cast<size_t>(g)][static_cast<size_t>(s)].size();
        for (size_t k = 0; k < n; ++k) {
          // k is the staff's position in the system, not its identifier: in {0, 2} the drums are
          // at 1.
          if (!CursorSeekStaff(h, 0, p, g, s, static_cast<int>(k), 0, false)) return false;
          // Two stems in voice 0 and one in voice 1 on each staff. The tests count on this: the
          // soprano, shown in four systems, has 8 and 4.
          if (!AppendChord(h, 400, 0, 132) || !AppendChord(h, 700, 1, 128) || !AppendChord(h, 1000, 0, 134) ||
              AppendRecord(h, kKindBarl, 1500, 0, 1502, 40) < 0)
            return false;
        }
      }
  // Barlines merged over the systems, placed and numbered, as in a score the program wrote and as
  // Redo's merge over a page leaves them.
  for (int p = 0; p < 2; ++p) {
    // The calls below work from row 0, so it is placed in each part in turn.
    if (!CursorSeekStaff(h, 0, p, 0, 0, 0, 0, false)) return false;
    ScoreMergeCloseBarlines(h, 32, 1);
    score.PlaceBarlinesInScope(32);
    PartPropagateKeySignatures(h, 1);
    PartPropagateTimeSignatures(h, 0);
    ScoreMergeCloseBarlines(h, 32, 1);
  }
  return CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false) != 0;
}

// Each system's staff table and staff streams, in score order; with `placed` also its page and the
// rectangles of the system and its staves.
inline std::vector<QByteArray> Systems(ScoreHeader* h, bool placed = true) {
  // Walks with cursor row 3 and leaves row 0 to the caller. Each part has four systems, so in the
  // fresh score index 5 is the choir's second system on its first page.
  std::vector<QByteArray> out;
  for (int p = 0; p < ScoreGetPartCount(h); ++p) {
    // What cannot be entered is left out, so compare the sizes of two results before their
    // elements.
    if (!CursorEnterPart(h, 3, p)) continue;
    for (int g = 0; g < CursorGetPageCount(h, 3); ++g) {
      if (!CursorEnterPage(h, 3, g)) continue;
      for (int s = 0; s < CursorGetSystemCount(h, 3); ++s) {
        if (!CursorEnterSystem(h, 3, s)) continue;
        const uint8_t* t = CursorRow(h, 3)->systemBlock + system_block::kStaffTable;
        QByteArray bytes;
        // With the page number in front, a system moved to the same place on another page still
        // compares as different.
        if (placed) bytes = QByteArray::number(g) + QByteArray(reinterpret_cast<const char*>(CursorGetSystemRect(h, 3)), sizeof(ShortRect));
        bytes += QByteArray(reinterpret_cast<const char*>(t), staff_table::kSize);
        for (int k = 0; k < CursorGetStaffCount(h, 3); ++k) {
          if (!CursorEnterStaff(h, 3, k)) continue;
          const uint8_t* st = CursorStream(h, 3);
          if (placed) bytes += QByteArray(reinterpret_cast<const char*>(CursorGetStaffRect(h, 3)), sizeof(ShortRect));
          // Stops at the send record, so the bytes from there on take no part in the comparison.
          bytes += QByteArray(reinterpret_cast<const char*>(st) + stream::kRecords, StreamSendOffset(st));
        }
        out.push_back(bytes);
      }
    }
  }
  return out;
}

// Stems per voice of part staff `id` in every system of a part.
inline int CountStems(ScoreHeader* h, int part, int id, int voice) {
  int n = 0;
  if (!CursorEnterPart(h, 3, part)) return 0;
  for (int g = 0; g < CursorGetPageCount(h, 3); ++g) {
    if (!CursorEnterPage(h, 3, g)) continue;
    for (int s = 0; s < CursorGetSystemCount(h, 3); ++s) {
      if (!CursorEnterSystem(h, 3, s)) continue;
      uint8_t* t = CursorRow(h, 3)->systemBlock + system_block::kStaffTable;
      for (int k = 0; k < staff_table::Count(t); ++k) {
        // Staves are matched by identifier because their positions vary: the drums are third in
        // {0, 1, 2} but second in {0, 2}.
        if (staff_table::Entry(t, k)[staff_table::kId] != id || !CursorEnterStaff(h, 3, k)) continue;
        ForEachRecord(CursorStream(h, 3), 0, [&](int, uint8_t* rec) {
          // The comparison adds 0 or 1, the mask ignores the top two bits of the voice byte, and
          // returning true keeps the walk going to the end.
          n += TagIs(rec, "stem") && (rec[19] & 0x3F) == voice;
          return true;
        });
      }
    }
  }
  return n;
}

// The staff identifiers of a system (part, page, system).
inline std::vector<int> Ids(ScoreHeader* h, int part, int page, int system) {
  std::vector<int> ids;
  // Each level is entered from the one above, so the order matters; a part, page or system that
  // does not exist gives an empty list.
  if (!(CursorEnterPart(h, 3, part) && CursorEnterPage(h, 3, page) && CursorEnterSystem(h, 3, system))) return ids;
  uint8_t* t = CursorRow(h, 3)->systemBlock + system_block::kStaffTable;
  for (int k = 0; k < staff_table::Count(t); ++k) ids.push_back(staff_table::Entry(t, k)[staff_table::kId]);
  return ids;
}

}  // namespace sysmgr_fixture
