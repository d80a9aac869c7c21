/*
 * Turns the marked part, systems or records of a score into one byte block for the clipboard,
 * checks such a block, and rebuilds parts, systems and staff streams from it. A block is a style
 * table, then nested elements that each open with a kind byte, then an end byte. Copying walks the
 * score on cursor row 3 while row 0 gathers the score-wide tables; the index maps from that step
 * renumber the copied staff tables. Pasting works at row 0 and merges the block's tables before it
 * inserts systems. ClipboardReadStyles has to run before a paste, because pasted texts look up
 * their styles in the map it fills.
 */
#include "score/engine/score_clipboard.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "platform/clipboard.h"
#include "platform/memory.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_group.h"
#include "score/model/model_services.h"
#include "score/model/part_staves_match.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/selection_marks.h"
#include "score/model/span_cursors.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"
#include "score/model/text_style_list.h"

namespace {

// Selection bit in the first flags byte of part, system and staff blocks. The writers clear it in
// the copy, and the paste functions clear it again, so that pasted music does not arrive selected.
constexpr uint8_t kClipBlockMark = 0x80;
constexpr uint8_t kClipPageHasSelection = 0x40;
// The writers walk on a row of their own because ClipboardBuildScoreData moves row 0 through the
// pages of the part while a write is under way.
constexpr int kClipWalkRow = 3;

// The process-wide style table; null after DestroyTextStyleList. A program that never created it
// (a test, a tool) gets it at the first use.
CTextStyleList* ClipStyles() {
  // The initialiser runs once per process, so a table destroyed later is not created again here.
  // Callers therefore have to handle a null result.
  static const bool made = theTextStyleList || (CreateTextStyleList(), true);
  (void)made;
  return theTextStyleList;
}
// Stands in for a missing style table. It is emptied on each call because the same static list is
// handed out by non-const reference.
CTextStyleList& NoStyles() {
  static CTextStyleList none;
  none.SetSize(0);
  return none;
}
// Maps a style index of the block read last to an index in the engine's style list, with -1 for a
// style that was not taken over. ClipboardReadStyles fills it and ClipboardStyleIndex reads it;
// being process-wide, it describes one block at a time.
std::vector<int>& ClipStyleMap() {
  static std::vector<int> map;
  return map;
}
bool g_pasteKeepsLyrics = false;

void AppendBytes(QByteArray& block, const uint8_t* p, size_t n) {
  block.append(reinterpret_cast<const char*>(p), static_cast<qsizetype>(n));
}
// The pointer holds until the block grows, since append and resize may move the bytes. That is why
// the writers keep offsets and take the pointer again after appending.
uint8_t* BlockAt(QByteArray& block, qsizetype at) { return reinterpret_cast<uint8_t*>(block.data()) + at; }
const uint8_t* BlockAt(const QByteArray& block, qsizetype at) {
  return reinterpret_cast<const uint8_t*>(block.constData()) + at;
}

// The low bit of the reserved byte says that some copied text uses the style.
// ClipboardWriteStyleTable clears it, the stream writers set it here, and ClipboardReadStyles
// takes over just the styles that carry it. An index outside the table is ignored.
void MarkStyleUsed(int index) {
  if (!ClipStyles()) return;
  CTextStyleList& styles = *ClipStyles();
  if (index < 0 || index >= styles.GetSize()) return;
  styles[index][text_style::kReserved] |= 0x01;
}

// The style table from the clipboard style list (count and records).
void PutStyleTable(QByteArray& block) {
  // Writes over the start of the block without resizing it, so the block must already hold 2 +
  // kStyleSize * n bytes for n styles. It runs once to fill the space and again at the end of a
  // copy, when the used bits are known; the list may not change size in between.
  const CTextStyleList& styles = ClipStyles() ? *ClipStyles() : NoStyles();
  uint8_t count[2];
  PutLE16(count, 0, static_cast<uint16_t>(styles.GetSize()));
  std::memcpy(block.data(), count, 2);
  for (int i = 0; i < styles.GetSize(); ++i)
    std::memcpy(block.data() + 2 + emfd::kStyleSize * i, styles[i].data(), emfd::kStyleSize);
}

bool IsKind(const uint8_t* rec, const char* tag) { return std::memcmp(rec, tag, 4) == 0; }

// Shifts a record's extent (and the points of ties and slurs) by dx.
void ShiftRecordX(uint8_t* rec, int dx) {
  // Continuations and span ends have no extent: a '^' record holds its distance from its start's
  // left edge and its index where the others hold their left and right.
  if (RecordIsContinuation(rec) || RecordIsSpanEnd(rec)) return;
  Put16(rec, record::kLeft, Get16(rec, record::kLeft) + dx);
  Put16(rec, record::kRight, Get16(rec, record::kRight) + dx);
  // The x values of the four curve points lie four bytes apart. The y words between them stay as
  // they are, because the shift is horizontal.
  if (IsKind(rec, "tieb") || IsKind(rec, "tie-") || IsKind(rec, "slur") || IsKind(rec, "slu-"))
    for (size_t at : {22u, 26u, 30u, 34u}) Put16(rec, at, Get16(rec, at) + dx);
}

// Clears the barline links and measure numbers of a copied stream and notes the styles of its texts.
void PrepareCopiedStream(CScoreEngine* engine, uint8_t* copy) {
  // Works on the copy inside the block, so the open score keeps its marks, links and numbers.
  copy[stream::kFlags] &= static_cast<uint8_t>(~kClipBlockMark);
  ForEachRecord(copy, 0, [&](int offset, uint8_t* rec) {
    if (IsKind(rec, "barl")) {
      Put16(rec, 16, 0);
      Put16(rec, 20, 0);
    } else if (IsKind(rec, "text") && engine) {
      // A text whose style is not marked here would lose it on paste: the reader leaves the
      // style's map entry at -1 and ClipboardStyleIndex turns that into 0.
      int style = 0;
      if (StreamTextAt(copy, GetU16(rec, 16), &style)) MarkStyleUsed(style);
    }
    (void)offset;
    return true;
  });
}

// Appends the kind byte and the stream block of row 3's staff and returns the bytes added, or 0 on
// failure. The stream is copied whole, marked or not, because the callers copy entire systems.
int WriteStaffElement(ScoreHeader* header, QByteArray& block) {
  const BlockCursor* c = CursorRow(header, kClipWalkRow);
  if (!c || c->depth < kDepthStaff || c->staff < 0) return 0;
  const uint8_t* s = c->staffBlock;
  const int size = GetU16(s, stream::kBlockSize);
  // The size stored in the stream decides how many bytes are read, so it must cover at least the
  // stream header and may not exceed the memory behind the handle.
  if (size < static_cast<int>(stream::kRecords) || static_cast<size_t>(size) > MemSize(c->staffHandle)) return 0;
  const qsizetype at = block.size();
  block.append(static_cast<char>(emfd::kStaff));
  AppendBytes(block, s, static_cast<size_t>(size));
  PrepareCopiedStream(FindScoreEngine(header), BlockAt(block, at + 1));
  return 1 + size;
}

// The first system of a run is laid out as kind byte, three bytes for count and kind, score data
// and system block; a later one is just kind byte and system block. Staff elements follow in both
// forms. The first call also fills the maps that later calls reuse, so it must come first. On
// failure it returns 0 with a partial element in the block, and ClipboardBuildSelectionBlock then
// drops the whole block.
int WriteSystemElement(ScoreHeader* header, QByteArray& block, bool first, emfd::IndexMaps* maps) {
  const BlockCursor* c = CursorRow(header, kClipWalkRow);
  if (!c || c->depth < kDepthSystem || c->system < 0) return 0;
  const qsizetype start = block.size();
  block.append(static_cast<char>(emfd::kSystem));
  if (first) {
    // These three bytes stay zero until WriteMarkedSystems knows how many systems it wrote.
    block.append(3, '\0');
    block.resize(block.size() + emfd::kScoreDataSize);
    // The score data is built for row 0's part: the walk row's part.
    if (CursorGetPartIndex(header, 0) != c->part && !CursorEnterPart(header, 0, c->part)) return 0;
    ClipboardBuildScoreData(header, BlockAt(block, start + 4), maps);
  }
  const qsizetype at = block.size();
  AppendBytes(block, c->systemBlock, system_block::kSize);
  uint8_t* system = BlockAt(block, at);
  system[system_block::kFlags] &= static_cast<uint8_t>(~kClipBlockMark);
  // The copied table still uses the score's own indices. The maps turn them into the indices of
  // the compacted tables that travel in the score data.
  StaffTableRemap(system + system_block::kStaffTable, maps->kinds, maps->instruments, maps->staves);
  const int staves = std::min(CursorGetStaffCount(header, kClipWalkRow), kMaxStaves);
  for (int k = 0; k < staves; ++k) {
    if (!CursorEnterStaff(header, kClipWalkRow, k) || !WriteStaffElement(header, block)) return 0;
  }
  CursorLeaveStaff(header, kClipWalkRow);
  return static_cast<int>(block.size() - start);
}

int WritePageElement(ScoreHeader* header, QByteArray& block, emfd::IndexMaps* maps) {
  const BlockCursor* c = CursorRow(header, kClipWalkRow);
  if (!c || c->depth < kDepthPage || c->page < 0) return 0;
  const qsizetype start = block.size();
  block.append(static_cast<char>(emfd::kPage));
  const qsizetype at = block.size();
  AppendBytes(block, c->pageBlock, page_block::kSize);
  // Both selection bits of the page are cleared in the copy: the block mark and the one saying
  // that something on the page is selected.
  BlockAt(block, at)[page_block::kFlags] &= static_cast<uint8_t>(~(kClipBlockMark | kClipPageHasSelection));
  const int systems = CursorGetSystemCount(header, kClipWalkRow);
  for (int j = 0; j < systems; ++j)
    if (!CursorEnterSystem(header, kClipWalkRow, j) || !WriteSystemElement(header, block, false, maps)) return 0;
  CursorLeaveSystem(header, kClipWalkRow);
  return static_cast<int>(block.size() - start);
}

// Writes the score data once for the whole part, then the part block and its pages. The score data
// has to be built before the pages, because the system tables below them are renumbered with its
// maps.
int WritePartElement(ScoreHeader* header, QByteArray& block) {
  const BlockCursor* c = CursorRow(header, kClipWalkRow);
  if (!c || c->depth < kDepthPart || c->part < 0) return 0;
  const qsizetype start = block.size();
  block.append(static_cast<char>(emfd::kPart));
  block.resize(block.size() + emfd::kScoreDataSize);
  emfd::IndexMaps maps{};
  if (CursorGetPartIndex(header, 0) != c->part && !CursorEnterPart(header, 0, c->part)) return 0;
  ClipboardBuildScoreData(header, BlockAt(block, start + 1), &maps);
  const qsizetype at = block.size();
  // The page list at the end of the part block is copied along with the rest, but it belongs to
  // the open score; PastePart takes over just the fields in front of it.
  AppendBytes(block, c->partBlock, part_block::kSize);
  BlockAt(block, at)[part_block::kFlags] &= static_cast<uint8_t>(~kClipBlockMark);
  const int pages = CursorGetPageCount(header, kClipWalkRow);
  for (int i = 0; i < pages; ++i)
    if (!CursorEnterPage(header, kClipWalkRow, i) || !WritePageElement(header, block, &maps)) return 0;
  return static_cast<int>(block.size() - start);
}

// The marked systems of row 3's part; the number written, -1 on failure.
int WriteMarkedSystems(ScoreHeader* header, QByteArray& block, qsizetype contentOffset) {
  // The maps must outlive the loops: the first marked system fills them and the following ones are
  // renumbered with them. Systems without the mark are passed over, so the run may gather systems
  // from several pages.
  emfd::IndexMaps maps{};
  const int part = CursorRow(header, kClipWalkRow)->part;
  int written = 0;
  const int pages = CursorGetPageCount(header, kClipWalkRow);
  for (int i = 0; i < pages; ++i) {
    if (!CursorEnterPage(header, kClipWalkRow, i)) break;
    const int systems = CursorGetSystemCount(header, kClipWalkRow);
    for (int j = 0; j < systems; ++j) {
      if (!CursorEnterSystem(header, kClipWalkRow, j)) break;
      if (!(CursorRow(header, kClipWalkRow)->systemBlock[0] & kClipBlockMark)) continue;
      if (!WriteSystemElement(header, block, written == 0, &maps)) return -1;
      ++written;
    }
  }
  CursorEnterPart(header, kClipWalkRow, part);
  if (written > 0) {
    // The first system element starts at contentOffset. Its count goes to bytes 1 and 2 and the
    // kind is repeated in byte 3; ClipboardCheckBlock compares both with what it finds.
    PutLE16(BlockAt(block, contentOffset + 1), 0, static_cast<uint16_t>(written));
    BlockAt(block, contentOffset + 3)[0] = emfd::kSystem;
  }
  return written;
}

// The low seven bits of the first clef's value, or 1 when the stream has no clef or those bits are
// 0. A value of 0x80 thus gives 1.
int FirstClefCode(uint8_t* s) {
  int code = 1;
  ForEachRecord(s, 0, [&](int, uint8_t* rec) {
    if (!IsKind(rec, "clef")) return true;
    code = rec[clef::kValue] & 0x7F;
    return false;
  });
  return code == 0 ? 1 : code;
}
// The first key signature as a signed count, negative for flats: three flats give -3 and a stream
// without a key signature gives 0.
int FirstKey(uint8_t* s) {
  int key = 0;
  ForEachRecord(s, 0, [&](int, uint8_t* rec) {
    if (!IsKind(rec, "kysg")) return true;
    key = rec[key_sig::kType] == key_sig::kFlats ? -rec[key_sig::kCount] : rec[key_sig::kCount];
    return false;
  });
  return key;
}

// The marked records of row 3's system's staves, one kind 1 element each.
int WriteMarkedStaves(ScoreHeader* header, QByteArray& block) {
  // Works in two passes. The first finds where the marked records of each staff begin and the
  // leftmost of those positions; the second writes the staves from the first marked to the last.
  // Row 3 has to stand at system depth or deeper.
  BlockCursor* c = CursorRow(header, kClipWalkRow);
  if (!c || c->depth < kDepthSystem) return 0;
  CScoreEngine* engine = FindScoreEngine(header);
  const int staves = std::min(CursorGetStaffCount(header, kClipWalkRow), kMaxStaves);
  const ShortRect* systemRect = CursorGetSystemRect(header, kClipWalkRow);
  int starts[kMaxStaves];
  int first = -1, last = -1;
  int baseX = systemRect ? systemRect->right : 0;
  for (int k = 0; k < staves; ++k) {
    starts[k] = -1;
    if (!CursorEnterStaff(header, kClipWalkRow, k)) continue;
    uint8_t* s = c->staffBlock;
    if (!(s[0] & kClipBlockMark)) continue;
    // The first marked record of kinds that can open a copy. Offset 0 counts as none, like -1.
    const int start = StaffFirstMarkedRecord(s);
    if (start <= 0) continue;
    starts[k] = start;
    if (first < 0) first = k;
    last = k;
    // One base for every staff keeps them aligned with each other. If the first marked records of
    // two staves have left edges 240 and 200, the base is 200 and they are written at 40 and 0.
    baseX = std::min<int>(baseX, Get16(StreamRecordAt(s, start), record::kLeft));
  }
  if (first < 0) return 0;
  const qsizetype begin = block.size();
  for (int k = first; k <= last; ++k) {
    if (!CursorEnterStaff(header, kClipWalkRow, k)) continue;
    uint8_t* s = c->staffBlock;
    const int from = std::max(starts[k], 0);
    // This pass has no destination and just measures, so that a staff between the marked ones from
    // which nothing is taken adds no header without records.
    const int length = StaffWriteMarkedRecords(engine, kClipWalkRow, s, from, baseX, nullptr);
    if (length <= 0) continue;
    uint8_t head[emfd::kRecordsHeader];
    head[0] = emfd::kRecords;
    const ShortRect* r = StreamRect(s);
    // After the kind byte the header holds the staff height at 1, the clef code at 3 and the
    // signed key at 7. CheckRecordsElement refuses a height that is not positive.
    PutLE16(head, 1, static_cast<uint16_t>(r->bottom - r->top));
    PutLE32(head, 3, static_cast<uint32_t>(FirstClefCode(s)));
    PutLE32(head, 7, static_cast<uint32_t>(FirstKey(s)));
    AppendBytes(block, head, sizeof head);
    StaffWriteMarkedRecords(engine, kClipWalkRow, s, from, baseX, &block);
  }
  return static_cast<int>(block.size() - begin);
}

// A marked part counts all its systems as marked, whether or not they carry the bit themselves.
bool SystemOfPartMarked(ScoreHeader* header, int row, bool partMarked) {
  return partMarked || (CursorRow(header, row)->systemBlock[0] & kClipBlockMark);
}

}  // namespace

int ClipboardHasScore() { return ClipboardHasBlock(emfd::kFormat) ? 1 : 0; }

void SetPasteKeepsLyrics(bool on) { g_pasteKeepsLyrics = on; }
bool PasteKeepsLyrics() { return g_pasteKeepsLyrics; }
const CTextStyleList& ClipboardStyles() { return ClipStyles() ? *ClipStyles() : NoStyles(); }

// An index outside the map, or a style that was not taken over, gives style 0, so the caller gets
// no negative index.
int ClipboardStyleIndex(int clipboardIndex) {
  const std::vector<int>& map = ClipStyleMap();
  if (clipboardIndex < 0 || clipboardIndex >= static_cast<int>(map.size()) || map[clipboardIndex] < 0) return 0;
  return map[static_cast<size_t>(clipboardIndex)];
}

// Replaces the process-wide table with the engine's styles, clears their used bits and sizes the
// block to hold them. The block should be empty, since the table belongs at its start and resize
// sets the total length. Returns that length, or 0 when skipped or when there is no engine or no
// table, in which case the block is untouched.
int ClipboardWriteStyleTable(ScoreHeader* header, QByteArray& block, bool skip) {
  if (skip) return 0;
  CScoreEngine* engine = FindScoreEngine(header);
  if (!engine || !ClipStyles()) return 0;
  CTextStyleList& styles = *ClipStyles();
  styles = engine->TextStyles();
  for (int i = 0; i < styles.GetSize(); ++i) styles[i][text_style::kReserved] &= 0xFE;
  const int size = 2 + emfd::kStyleSize * styles.GetSize();
  block.resize(size);
  PutStyleTable(block);
  return size;
}

// Renumbers the kinds, voice instruments and staff numbers of a staff table in place. A null map
// leaves its field alone, and so does a negative entry. With kindMap {-1, 0, 1}, kind 2 becomes 1
// and kind 0 stays 0.
void StaffTableRemap(uint8_t* table, const int* kindMap, const int* instrumentMap, const int* staffMap) {
  if (!table) return;
  const int count = std::min<int>(staff_table::Count(table), staff_table::kMaxEntries);
  for (int i = 0; i < count; ++i) {
    uint8_t* e = staff_table::Entry(table, i);
    // The kind is a byte but its map has 16 entries, hence the range check. An instrument byte
    // needs none, as its map covers 256.
    if (kindMap && e[staff_table::kKind] < 16 && kindMap[e[staff_table::kKind]] >= 0)
      e[staff_table::kKind] = static_cast<uint8_t>(kindMap[e[staff_table::kKind]]);
    if (instrumentMap)
      for (int v = 0; v < 4; ++v) {
        uint8_t& b = e[staff_table::kVoiceInstruments + v];
        if (instrumentMap[b] >= 0) b = static_cast<uint8_t>(instrumentMap[b]);
      }
    if (staffMap && e[staff_table::kId] < kMaxStaves && staffMap[e[staff_table::kId]] >= 0)
      e[staff_table::kId] = static_cast<uint8_t>(staffMap[e[staff_table::kId]]);
  }
}

// Collects what the marked systems of row 0's part use and writes compacted copies of the kind,
// instrument and staff tables to the destination, which must hold kScoreDataSize bytes. The maps
// lead from old to new index. Returns 0 without writing when row 0 is above part depth or an
// argument is null.
int ClipboardBuildScoreData(ScoreHeader* header, uint8_t* destination, emfd::IndexMaps* maps) {
  BlockCursor* c = CursorRow(header, 0);
  if (!c || c->depth < kDepthPart || !destination || !maps) return 0;
  CursorPosition saved{};
  // A position is saved just when row 0 stands on a staff. From a higher level the row ends at the
  // part instead.
  const bool restore = c->depth >= kDepthStaff && CursorSavePosition(header, 0, &saved);
  const int part = c->part;
  // The tables are compacted in these copies, so the score's own tables keep their order and
  // indices.
  std::vector<uint8_t> kinds(header->staffKinds, header->staffKinds + kStaffKindTableSize);
  std::vector<uint8_t> instruments(header->instruments, header->instruments + kInstrumentTableSize);
  std::vector<uint8_t> partData(c->partBlock + part_block::kStaffTable,
                                c->partBlock + part_block::kStaffTable + emfd::kPartDataSize);
  bool usedKind[16] = {}, usedInstrument[256] = {}, usedStaff[kMaxStaves] = {};
  const bool partMarked = c->partBlock[0] & kClipBlockMark;
  const int pages = CursorGetPageCount(header, 0);
  for (int i = 0; i < pages && CursorEnterPage(header, 0, i); ++i) {
    const int systems = CursorGetSystemCount(header, 0);
    for (int j = 0; j < systems && CursorEnterSystem(header, 0, j); ++j) {
      if (!SystemOfPartMarked(header, 0, partMarked)) continue;
      uint8_t* table = c->systemBlock + system_block::kStaffTable;
      const int count = std::min<int>(staff_table::Count(table), kMaxStaves);
      for (int k = 0; k < count; ++k) {
        const uint8_t* e = staff_table::Entry(table, k);
        if (e[staff_table::kKind] < 16) usedKind[e[staff_table::kKind]] = true;
        for (int v = 0; v < 4; ++v) usedInstrument[e[staff_table::kVoiceInstruments + v]] = true;
        if (e[staff_table::kId] < kMaxStaves) usedStaff[e[staff_table::kId]] = true;
      }
    }
  }
  // Staff kinds and instruments: the used entries move to the front in order.
  std::fill(std::begin(maps->kinds), std::end(maps->kinds), -1);
  const int kindCount = std::min<int>(GetU16(kinds.data(), 0), 16);
  int kept = 0;
  for (int k = 0; k < kindCount; ++k) {
    if (!usedKind[k]) continue;
    // Moving forward in place works because kept is at most k. If kinds 0, 2 and 3 are used, they
    // end up at 0, 1 and 2, the map holds 0, -1, 1, 2, and the stored count becomes 3.
    std::memmove(kinds.data() + 2 + 6 * kept, kinds.data() + 2 + 6 * k, 6);
    maps->kinds[k] = kept++;
  }
  PutLE16(kinds.data(), 0, static_cast<uint16_t>(kept));
  // Unlike the kinds, an unused instrument maps to 0 rather than -1, so StaffTableRemap sends any
  // leftover reference to the first instrument.
  std::fill(std::begin(maps->instruments), std::end(maps->instruments), 0);
  const int instrumentCount = std::min<int>(GetU16(instruments.data(), 0), 256);
  kept = 0;
  for (int k = 0; k < instrumentCount; ++k) {
    if (!usedInstrument[k]) continue;
    std::memmove(instruments.data() + 8 + 52 * kept, instruments.data() + 8 + 52 * k, 52);
    maps->instruments[k] = kept++;
  }
  PutLE16(instruments.data(), 0, static_cast<uint16_t>(kept));
  uint8_t* table = partData.data();
  // No staff map is passed, because the staff numbers of this table are set directly in the loop
  // below.
  StaffTableRemap(table, maps->kinds, maps->instruments, nullptr);
  // Staff definitions of used staves move down to the next free place.
  std::fill(std::begin(maps->staves), std::end(maps->staves), -1);
  constexpr size_t kDefinitions = part_block::kStaffDefinitions - part_block::kStaffTable;
  const int staves = std::min<int>(staff_table::Count(table), kMaxStaves);
  kept = 0;
  for (int k = 0; k < staves; ++k) {
    if (!usedStaff[k]) continue;
    if (kept != k) {
      std::memmove(staff_table::Entry(table, kept), staff_table::Entry(table, k), staff_table::kEntrySize);
      // The definition moves together with its table entry, since entry k and definition k
      // describe the same staff. The entry's number is then set to its new place.
      std::memmove(table + kDefinitions + 146 * kept, table + kDefinitions + 146 * k, 146);
    }
    staff_table::Entry(table, kept)[staff_table::kId] = static_cast<uint8_t>(kept);
    maps->staves[k] = kept++;
  }
  PutLE16(table, staff_table::kCount, static_cast<uint16_t>(kept));
  std::memcpy(destination, kinds.data(), kStaffKindTableSize);
  std::memcpy(destination + kStaffKindTableSize, instruments.data(), kInstrumentTableSize);
  std::memcpy(destination + emfd::kPartDataOffset, partData.data(), emfd::kPartDataSize);
  if (restore)
    CursorRestorePosition(header, 0, &saved);
  else
    CursorEnterPart(header, 0, part);
  return emfd::kScoreDataSize;
}

// Offset of the first marked record that can open a copy, or -1. A mark on a barline, key
// signature, staff start or end, or repeat does not open one, but such a record is copied if it is
// marked and comes after the opening record.
int StaffFirstMarkedRecord(const uint8_t* stream) {
  int found = -1;
  ForEachRecord(const_cast<uint8_t*>(stream), 0, [&](int offset, uint8_t* rec) {
    if (!(rec[record::kFlags] & record::kSelected)) return true;
    for (const char* skip : {"barl", "kysg", "sbeg", "send", "repe", "rept", "rep-"})
      if (IsKind(rec, skip)) return true;
    found = offset;
    return false;
  });
  return found;
}

// Walks the stream from start and takes the marked records together with what belongs to a marked
// stem. Returns the bytes taken without the trailer. With a null destination it follows the same
// path and just counts, so both calls for a staff give the same length.
int StaffWriteMarkedRecords(CScoreEngine* engine, int row, uint8_t* stream, int start, int baseX,
                            QByteArray* destination) {
  if (!stream || start < 0) return 0;
  const qsizetype begin = destination ? destination->size() : 0;
  int total = 0;
  bool inStem = false, afterColumn = false;
  int spanFirst = -1, spanLast = -1;  // staff positions of a cross-staff arpeggio, for its flags
  (void)spanFirst;
  (void)spanLast;
  std::vector<uint8_t> buffer;
  // Takes one record, possibly with text behind it. The selection bit is cleared and the x values
  // are made relative to baseX in the written copy, leaving the stream itself as it was.
  auto put = [&](const uint8_t* bytes, int n) {
    total += n;
    if (!destination) return;
    const qsizetype at = destination->size();
    AppendBytes(*destination, bytes, static_cast<size_t>(n));
    uint8_t* rec = BlockAt(*destination, at);
    rec[record::kFlags] &= static_cast<uint8_t>(~record::kSelected);
    if (!IsKind(rec, "bea~") && !IsKind(rec, "not~") && !IsKind(rec, "tup~")) ShiftRecordX(rec, -baseX);
  };
  const int staffPosition = CursorRow(engine ? engine->GetScoreHeader() : nullptr, row)
                                ? CursorRow(engine->GetScoreHeader(), row)->staff
                                : -1;
  ForEachRecord(stream, start, [&](int offset, uint8_t* rec) {
    if (IsKind(rec, "send")) return false;
    const bool marked = rec[record::kFlags] & record::kSelected;
    const int length = rec[record::kLength];
    bool groupMember = false;
    // After a marked stem, the beams, notes and ties that follow go along even when they are not
    // marked themselves, so that a chord is not torn apart. Tuplet records do not end this group
    // but need their own mark; any other record ends it.
    if (inStem) {
      if (IsKind(rec, "beam") || IsKind(rec, "bea~") || IsKind(rec, "not~") || IsKind(rec, "tieb") ||
          IsKind(rec, "tie-"))
        groupMember = true;
      else if (!IsKind(rec, "tupl") && !IsKind(rec, "tup~"))
        inStem = false;
    }
    const bool taken = marked || groupMember;
    // True just for the record directly behind a copied column. An arpeggio is taken in that place
    // alone, as it belongs to that column.
    const bool wasColumn = afterColumn;
    afterColumn = false;
    if (!taken) {
      if (IsKind(rec, "stem")) inStem = false;
      return true;
    }
    if (IsKind(rec, "stem")) inStem = true;
    if (IsKind(rec, "vrte") && engine) {
      CChordCursor column(engine, row, offset);
      // A column is fetched through its cursor because the reader expects a zero-terminated text
      // behind the record, which the record's own length does not cover.
      buffer.assign(static_cast<size_t>(column.GetBytes(nullptr)) + 512, 0);
      const int n = column.GetBytes(buffer.data());
      put(buffer.data(), n);
      afterColumn = true;
      return true;
    }
    if (IsKind(rec, "arpg")) {
      if (!wasColumn) return true;
      buffer.assign(rec, rec + length);
      // Bytes 18 and 19 hold two staff positions, which differ when the arpeggio crosses staves.
      // With 1 and 2 there, the copy on staff 1 gets bit 0x40 and the copy on staff 2 gets 0x80.
      // The size test covers byte 21, which is written here.
      if (buffer.size() > 21 && buffer[18] != buffer[19]) {
        if (buffer[18] == staffPosition) buffer[21] |= 0x40;
        if (buffer[19] == staffPosition) buffer[21] |= 0x80;
      }
      put(buffer.data(), length);
      return true;
    }
    if (IsKind(rec, "text") && engine) {
      CTextCursor text(engine, row, offset);
      buffer.assign(static_cast<size_t>(text.GetBytes(nullptr)) + 512, 0);
      const int n = text.GetBytes(buffer.data());
      MarkStyleUsed(text.GetStyleIndex(false));
      put(buffer.data(), n);
      return true;
    }
    // End records of spans are passed over because the span cursor delivers all parts of a span
    // when its start record is reached.
    for (const char* end : {"all^", "ped^", "sfz^", "rit^", "acc^", "cre^"})
      if (IsKind(rec, end)) return true;
    for (const char* span : {"all8", "pedd", "sfzd", "ritt", "acct", "cres"}) {
      if (!IsKind(rec, span) || !engine) continue;
      CSpanCursor spanCursor(engine, row, offset, span);
      const int n = spanCursor.GetBytes(nullptr);
      if (n <= 0) return true;
      buffer.assign(static_cast<size_t>(n), 0);
      spanCursor.GetBytes(buffer.data());
      // Each part of the span is its own record.
      for (int at = 0; at < n;) {
        // The parts are put one at a time because each needs its own mark cleared and its own x
        // values shifted. A part length of zero would keep this loop from advancing, so it ends
        // the loop.
        const int partLength = buffer[static_cast<size_t>(at) + record::kLength];
        if (partLength <= 0 || at + partLength > n) break;
        put(buffer.data() + at, partLength);
        at += partLength;
      }
      return true;
    }
    put(rec, length);
    return true;
  });
  // The zero bytes are no known record kind, which is how CheckRecordsElement recognises the end
  // of a staff's records. They are not part of the returned length.
  if (destination && total > 0) destination->append(emfd::kRecordsTrailer, '\0');
  (void)begin;
  return total;
}

// Tries the marks from the largest unit down: a marked part, then marked systems, then marked
// records in the system of row 0. The first that yields something decides the kind of the block.
// The result is empty when nothing is marked or a writer fails.
QByteArray ClipboardBuildSelectionBlock(ScoreHeader* header) {
  QByteArray block;
  if (!header || !CursorDescendToFirstStaff(header, 0) || !CursorMoveRowTo(header, kClipWalkRow, 0)) return block;
  CursorPosition saved{};
  const bool restore = CursorSavePosition(header, 0, &saved);
  const int contentOffset = ClipboardWriteStyleTable(header, block, false);
  if (contentOffset == 0) {
    // The list is emptied first because PutStyleTable writes as many records as it holds, and the
    // block has room for just the two count bytes.
    if (ClipStyles()) ClipStyles()->SetSize(0);
    block.resize(2);
    PutStyleTable(block);
  }
  const qsizetype content = block.size();
  bool ok = true;
  int written = 0;
  if (CursorRow(header, kClipWalkRow)->partBlock[0] & kClipBlockMark) {
    CursorLeavePage(header, kClipWalkRow);
    written = WritePartElement(header, block);
    ok = written > 0;
  } else {
    CursorLeavePage(header, kClipWalkRow);
    written = WriteMarkedSystems(header, block, content);
    ok = written >= 0;
    // Looking for marked systems left row 3 at part level, so it is moved back to row 0's place
    // and then up to the system, where WriteMarkedStaves starts.
    if (written == 0 && CursorMoveRowTo(header, kClipWalkRow, 0)) {
      CursorLeaveStaff(header, kClipWalkRow);
      written = WriteMarkedStaves(header, block);
    }
  }
  if (restore) CursorRestorePosition(header, 0, &saved);
  if (!ok || written <= 0) return {};
  // The table goes out a second time because the used bits were set while the elements were
  // written. Its size is unchanged, so it fits the space at the start.
  PutStyleTable(block);
  // Closing byte that ClipboardCheckBlock requires directly behind the last element.
  block.append('\0');
  return block;
}

// Returns the size of the block, or 0 when there is no current score, nothing is marked or the
// clipboard refuses it. With an empty block the clipboard is not touched.
int ClipboardCopySelection(ScoreStore* store) {
  ScoreHeader* header = store ? StoreGetCurrentHeader(store) : nullptr;
  if (!header) return 0;
  const QByteArray block = ClipboardBuildSelectionBlock(header);
  if (block.isEmpty() || !SetClipboardBlock(emfd::kFormat, block)) return 0;
  return static_cast<int>(block.size());
}

// ---- Reading ----

namespace {

// A reading position in a block. Need tests that n bytes remain from that position and keeps the
// first error it meets; Byte does no test, so a bounds check has to come before it.
struct BlockReader {
  const QByteArray& block;
  qsizetype at;
  QString error;
  bool Need(qsizetype n, const char* what) {
    if (n >= 0 && at + n <= block.size()) return true;
    if (error.isEmpty()) error = QString("%1 runs past the end of the block").arg(what);
    return false;
  }
  int Byte() const { return static_cast<uint8_t>(block[at]); }
};

// A staff stream image: header fields within its size, records whole and known up to "send".
bool CheckStreamImage(const uint8_t* s, int size, QString* error) {
  auto fail = [&](const char* what) {
    *error = what;
    return false;
  };
  // The smallest stream is the header and one "send" record, for which 18 bytes are counted here
  // and in the test of the send offset.
  if (size < static_cast<int>(stream::kRecords) + 18 || size > stream::kMaxBlockSize)
    return fail("a staff block has an impossible size");
  const int recordsEnd = GetU16(s, stream::kRecordsEnd);
  const int send = Get16(s, stream::kSendOffset);
  const int text = GetU16(s, stream::kTextLength);
  if (static_cast<int>(stream::kRecords) + recordsEnd + text > size || send < 0 || send + 18 > recordsEnd)
    return fail("a staff block's records do not fit it");
  // The walk has to land exactly on the send offset. With "send" at 40 and records of 24 and 20
  // bytes it goes 0, 24, 44, passes 40 and fails. Each record must be of a known kind, reach its
  // minimum length and end within the records area.
  for (int offset = 0; offset <= send;) {
    const uint8_t* rec = s + stream::kRecords + offset;
    const int length = rec[record::kLength];
    if (RecordGetKind(rec) < 0 || length < RecordMinLength(rec) || offset + length > recordsEnd)
      return fail("a staff block holds a damaged record");
    if (offset == send) return IsKind(rec, "send") ? true : fail("a staff block does not end with \"send\"");
    offset += length;
  }
  return fail("a staff block does not end with \"send\"");
}

bool CheckStaffElements(BlockReader& r) {
  while (r.at < r.block.size() && r.Byte() == emfd::kStaff) {
    // The header must be present before the block size can be read from it; the second test then
    // covers the full size. A system without staves passes, as the loop simply ends at the first
    // other kind byte.
    if (!r.Need(1 + static_cast<qsizetype>(stream::kRecords), "a staff element")) return false;
    const uint8_t* s = BlockAt(r.block, r.at + 1);
    const int size = GetU16(s, stream::kBlockSize);
    if (!r.Need(1 + size, "a staff element")) return false;
    if (!CheckStreamImage(s, size, &r.error)) return false;
    r.at += 1 + size;
  }
  return true;
}

bool CheckSystemElement(BlockReader& r, qsizetype size) {
  if (!r.Need(size, "a system element")) return false;
  // The system block forms the last bytes of the element, so counting back from its end finds it
  // in both the first and the later form.
  const uint8_t* system = BlockAt(r.block, r.at + size - static_cast<qsizetype>(system_block::kSize));
  if (staff_table::Count(system + system_block::kStaffTable) > kMaxStaves) {
    r.error = "a system's staff table is too large";
    return false;
  }
  r.at += size;
  return CheckStaffElements(r);
}

// The limits are the ones ClipboardBuildScoreData keeps to when it writes these tables. The caller
// must have tested that the whole element is present.
bool CheckScoreData(BlockReader& r, qsizetype at) {
  const uint8_t* data = BlockAt(r.block, at);
  if (GetU16(data, 0) > 16 || GetU16(data, kStaffKindTableSize) > 256 ||
      staff_table::Count(data + emfd::kPartDataOffset) > kMaxStaves) {
    r.error = "the score tables of the block hold impossible counts";
    return false;
  }
  return true;
}

bool CheckRecordsElement(BlockReader& r) {
  if (!r.Need(emfd::kRecordsHeader, "a staff records element")) return false;
  if (GetLE16s(BlockAt(r.block, r.at), 1) <= 0) {
    r.error = "a staff records element has no height";
    return false;
  }
  r.at += emfd::kRecordsHeader;
  for (;;) {
    if (!r.Need(4, "a staff records element")) return false;
    const uint8_t* rec = BlockAt(r.block, r.at);
    // Something that is not a record must be the all-zero trailer; it ends the element and leaves
    // the reader behind it.
    if (RecordGetKind(rec) < 0) {
      if (!r.Need(emfd::kRecordsTrailer, "a staff records element")) return false;
      for (int i = 0; i < emfd::kRecordsTrailer; ++i)
        if (rec[i] != 0) {
          r.error = "a staff records element holds a record of no known kind";
          return false;
        }
      r.at += emfd::kRecordsTrailer;
      return true;
    }
    if (!r.Need(record::kLength + 1, "a record")) return false;
    const int length = rec[record::kLength];
    if (length < RecordMinLength(rec) || !r.Need(length, "a record")) {
      if (r.error.isEmpty()) r.error = "a record has a damaged length";
      return false;
    }
    // Columns and texts carry a zero-terminated string outside the record length, and a text has
    // two more bytes in front of it. A text record of 24 bytes at 100 has its string at 126; with
    // the zero at 131 the next record starts at 132.
    qsizetype next = r.at + length;
    if (IsKind(rec, "vrte") || IsKind(rec, "text")) {
      if (IsKind(rec, "text")) next += 2;
      const qsizetype nul = next < r.block.size() ? r.block.indexOf('\0', next) : -1;
      if (nul < 0) {
        r.error = "a record's text runs past the end of the block";
        return false;
      }
      next = nul + 1;
    }
    r.at = next;
  }
}

}  // namespace

// Walks the whole block without changing anything and returns an empty string when it is sound,
// otherwise a description of the first problem. PastePart and PasteSystems run it before they
// touch the score, so their reading loops can rely on element sizes.
QString ClipboardCheckBlock(const QByteArray& block) {
  BlockReader r{block, 0, {}};
  if (!r.Need(2, "the style table")) return r.error;
  const int styles = GetU16(BlockAt(block, 0), 0);
  if (!r.Need(2 + static_cast<qsizetype>(emfd::kStyleSize) * styles + 1, "the style table")) return r.error;
  r.at = 2 + static_cast<qsizetype>(emfd::kStyleSize) * styles;
  const int kind = r.Byte();
  bool ok = true;
  switch (kind) {
    case emfd::kPart:
      ok = r.Need(emfd::kPartElement, "the part element") && CheckScoreData(r, r.at + 1);
      if (ok) r.at += emfd::kPartElement;
      while (ok && r.at < block.size() && r.Byte() == emfd::kPage) {
        ok = r.Need(emfd::kPageElement, "a page element");
        if (!ok) break;
        r.at += emfd::kPageElement;
        while (ok && r.at < block.size() && r.Byte() == emfd::kSystem) ok = CheckSystemElement(r, emfd::kSystemElement);
      }
      break;
    case emfd::kSystem: {
      ok = r.Need(emfd::kFirstSystemElement, "the first system element") && CheckScoreData(r, r.at + 4);
      if (!ok) break;
      // The count was written behind the first kind byte, so it can be compared with the systems
      // met once the run is over.
      const int count = GetU16(BlockAt(block, r.at), 1);
      if (BlockAt(block, r.at)[3] != emfd::kSystem) {
        r.error = "the system run is damaged";
        ok = false;
        break;
      }
      ok = CheckSystemElement(r, emfd::kFirstSystemElement);
      int seen = 1;
      while (ok && r.at < block.size() && r.Byte() == emfd::kSystem) {
        ok = CheckSystemElement(r, emfd::kSystemElement);
        ++seen;
      }
      if (ok && seen != count) {
        r.error = "the system count does not match the systems of the block";
        ok = false;
      }
      break;
    }
    case emfd::kRecords:
      while (ok && r.at < block.size() && r.Byte() == emfd::kRecords) ok = CheckRecordsElement(r);
      break;
    default:
      return "the block holds no part, systems or staff records";
  }
  if (!ok) return r.error;
  if (r.at >= block.size() || r.Byte() != emfd::kEnd) return "the block does not end where its elements end";
  return {};
}

// Returns the kind byte of the content, or -1 when the block is too short for its style table.
// contentOffset receives the place behind that kind byte, whereas PastePart and PasteSystems
// expect the offset of the kind byte itself.
int ClipboardReadStyles(CScoreEngine* engine, const QByteArray& block, int* contentOffset) {
  if (block.size() < 3) return -1;
  const int count = GetU16(BlockAt(block, 0), 0);
  const qsizetype content = 2 + static_cast<qsizetype>(emfd::kStyleSize) * count;
  if (content >= block.size()) return -1;
  CTextStyleList scratch;
  CTextStyleList& styles = ClipStyles() ? *ClipStyles() : scratch;
  styles.SetSize(0);
  styles.SetSize(count);
  for (int i = 0; i < count; ++i) std::memcpy(styles[i].data(), BlockAt(block, 2 + emfd::kStyleSize * i), emfd::kStyleSize);
  std::vector<int>& map = ClipStyleMap();
  // Every style starts out as not taken over. Without an engine it stays that way, and pasted
  // texts then get style 0.
  map.assign(static_cast<size_t>(count), -1);
  if (engine) {
    CTextStyleList& own = engine->TextStyles();
    for (int i = 0; i < count; ++i) {
      TextStyleRecord style = styles[i];
      if (!(style[text_style::kReserved] & 0x01)) continue;
      // The used bit is cleared before the search because whole records are compared; left set, it
      // could prevent a match and would be stored in the engine's list.
      style[text_style::kReserved] &= 0xFE;
      styles[i] = style;
      int found = -1;
      for (int k = 0; k < own.GetSize() && found < 0; ++k)
        if (own[k] == style) found = k;
      // A style the engine lacks goes to the end of its list: with four styles there, the new one
      // gets index 4. An identical style is reused, so repeated pastes do not pile up copies.
      if (found < 0) {
        found = own.GetSize();
        own.SetSize(found + 1);
        own[found] = style;
      }
      map[static_cast<size_t>(i)] = found;
    }
  }
  if (contentOffset) *contentOffset = static_cast<int>(content + 1);
  return static_cast<uint8_t>(block[content]);
}

// Merges the block's score data into the score and fills the maps from block index to score index.
// Row 0 must stand at part depth or deeper. Returns -1 when it does not, or when the check refuses
// the staves.
int ClipboardMergeScoreData(ScoreHeader* header, const uint8_t* data, emfd::IndexMaps* maps, bool check) {
  BlockCursor* c = CursorRow(header, 0);
  if (!c || c->depth < kDepthPart || !data || !maps) return -1;
  std::vector<uint8_t> part(part_block::kSize, 0);
  std::memcpy(part.data() + part_block::kStaffTable, data + emfd::kPartDataOffset, emfd::kPartDataSize);
  uint8_t* table = part.data() + part_block::kStaffTable;
  // Systems pasted into a score with several parts must fit row 0's part: the same number of
  // staves with the same long and short names in the same order. This comes before the merge, so a
  // refusal leaves the score's tables unchanged.
  if (check && ScoreGetPartCount(header) > 1) {
    const uint8_t* own = c->partBlock + part_block::kStaffTable;
    const int count = staff_table::Count(own);
    if (count != staff_table::Count(table)) return -1;
    for (int i = 0; i < count; ++i) {
      const uint8_t* a = c->partBlock + part_block::kStaffDefinitions + 146 * i;
      const uint8_t* b = part.data() + part_block::kStaffDefinitions + 146 * i;
      if (std::memcmp(a + staff_definition::kName, b + staff_definition::kName, staff_definition::kNameSize) != 0 ||
          std::memcmp(a + staff_definition::kShortName, b + staff_definition::kShortName,
                      staff_definition::kShortNameSize) != 0)
        return -1;
    }
  }
  MergePastedStaffKinds(header, data, data + kStaffKindTableSize, part.data(), maps);
  return emfd::kScoreDataSize;
}

int MergePastedStaffKinds(ScoreHeader* header, const uint8_t* kinds, const uint8_t* instruments, uint8_t* part,
                          emfd::IndexMaps* maps) {
  if (!header || !kinds || !instruments || !part || !maps) return 0;
  std::fill(std::begin(maps->kinds), std::end(maps->kinds), -1);
  std::fill(std::begin(maps->instruments), std::end(maps->instruments), 0);
  std::fill(std::begin(maps->staves), std::end(maps->staves), -1);
  // The merge functions get writable copies, which leaves the clipboard data as it is.
  std::vector<uint8_t> kindCopy(kinds, kinds + kStaffKindTableSize);
  std::vector<uint8_t> instrumentCopy(instruments, instruments + kInstrumentTableSize);
  StaffKindTableMerge(header->staffKinds, kindCopy.data(), maps->kinds, nullptr);
  InstrumentTableMerge(header, instrumentCopy.data(), maps->instruments, nullptr);
  // StaffTableRemap would skip a negative entry and leave an index of the block's own table in
  // place, so kinds without a match go to kind 0.
  for (int& k : maps->kinds)
    if (k < 0) k = 0;
  StaffTableRemap(part + part_block::kStaffTable, maps->kinds, maps->instruments, nullptr);
  PartMatchStaves(header, part, maps->staves);
  return 1;
}

// ---- Paste of parts and systems ----

int PasteStaffStream(ScoreHeader* header, const QByteArray& block, int* position, const uint32_t* voiceFlags) {
  // position stands on the kind byte of a staff element and is moved past the element once the
  // stream is in place. On a 0 from here or from a failed insertion it is unchanged.
  if (!position || *position < 0 || *position >= block.size() || block[*position] != emfd::kStaff) return 0;
  const uint8_t* source = BlockAt(block, *position + 1);
  const int size = GetU16(source, stream::kBlockSize);
  ShortRect rect;
  std::memcpy(&rect, source + stream::kRect, sizeof rect);
  BlockCursor* c = CursorRow(header, 0);
  // Behind the current staff when row 0 is on one, otherwise in first place; successive calls
  // therefore keep the staves in block order.
  if (!CursorInsertStaff(header, c->depth >= kDepthStaff ? kNextIndex : 0, &rect)) return 0;
  const int staff = c->staff;
  const HMEM handle = c->staffHandle;
  // The staff is left before its memory is resized because a moveable block may change its
  // address. Entering it again fetches the new pointer, and the failure branch does the same to
  // put row 0 back on the staff.
  CursorLeaveStaff(header, 0);
  if (!MemReAlloc(handle, static_cast<size_t>(size), MEM_MOVEABLE | MEM_ZEROINIT)) {
    CursorEnterStaff(header, 0, staff);
    return 0;
  }
  if (!CursorEnterStaff(header, 0, staff)) return 0;
  uint8_t* s = c->staffBlock;
  std::memcpy(s, source, static_cast<size_t>(size));
  s[stream::kFlags] &= static_cast<uint8_t>(~kClipBlockMark);
  *position += 1 + size;
  StreamSelectAll(s, false);
  int changed = 0;
  if (voiceFlags) StaffDeleteRecords(header, s, 0, voiceFlags, &changed);
  // Deleting the records of unwanted voices may have replaced the block, so the pointer is taken
  // again before the walk.
  s = c->staffBlock;
  // Offsets are gathered first so that lyrics and styles are not edited in the middle of the walk.
  std::vector<int> columns, texts;
  ForEachRecord(s, 0, [&](int offset, uint8_t* rec) {
    if (IsKind(rec, "vrte")) columns.push_back(offset);
    if (IsKind(rec, "text")) texts.push_back(offset);
    return true;
  });
  if (CScoreEngine* engine = FindScoreEngine(header)) {
    if (!g_pasteKeepsLyrics)
      for (int offset : columns) {
        CChordCursor column(engine, 0, offset);
        if (column.GetLyricText()) column.SetLyricText(nullptr);
      }
    for (int offset : texts) {
      CTextCursor text(engine, 0, offset);
      // The copied text still holds the block's style index. The map from ClipboardReadStyles
      // turns it into one of this engine's styles, so that map must come from the same block.
      text.SetStyleIndex(ClipboardStyleIndex(text.GetStyleIndex(false)));
    }
  }
  return 1;
}

namespace {

// The system element at *at (its block at the element's end) as a new system after (or before)
// row 0's system, with its staves; 1, 0 when an insertion failed.
int PasteOneSystem(ScoreStore* store, ScoreHeader* header, const QByteArray& block, int* at, int headSize,
                   int where, const emfd::IndexMaps& maps, const uint32_t* voiceFlags) {
  // headSize is the number of bytes in front of the system block: 1 for a plain system element,
  // and 4 plus the score data for the first of a run.
  const uint8_t* source = BlockAt(block, *at + headSize);
  ShortRect rect;
  std::memcpy(&rect, source + system_block::kRect, sizeof rect);
  if (!ScoreInsertSystem(store, header, where, &rect)) return 0;
  BlockCursor* c = CursorRow(header, 0);
  // Staves built with the system give way to the pasted ones.
  while (CursorGetStaffCount(header, 0) > 0 && CursorEnterStaff(header, 0, 0))
    if (!RemoveStaffBlock(header)) break;
  CursorLeaveStaff(header, 0);
  // The new system keeps its own staff list; the copied table and fields replace the rest.
  uint8_t* system = c->systemBlock;
  const int staves = GetU16(system, system_block::kStaffCount);
  // Copying stops in front of the staff count, so the count and the staff list behind it remain
  // those of the new system.
  std::memcpy(system, source, system_block::kStaffCount);
  Put16(system, system_block::kStaffCount, staves);
  system[system_block::kFlags] &= static_cast<uint8_t>(~kClipBlockMark);
  *at += headSize + static_cast<int>(system_block::kSize);
  int ok = 1;
  while (*at < block.size() && block[*at] == emfd::kStaff)
    if (!PasteStaffStream(header, block, at, voiceFlags)) {
      ok = 0;
      break;
    }
  // Leads from the block's compacted indices to those of this score. A kind that was 2 in the
  // source may be 1 in the block and, if the merge found it at 4 here, becomes 4.
  StaffTableRemap(c->systemBlock + system_block::kStaffTable, maps.kinds, maps.instruments, maps.staves);
  CursorLeaveStaff(header, 0);
  return ok;
}

}  // namespace

// Inserts a new part and fills it with the pages, systems and staves of a part element; position
// is the offset of its kind byte. Returns 1, or 0 as soon as a step fails, with what was inserted
// up to then left in the score.
int PastePart(ScoreStore* store, ScoreHeader* header, const QByteArray& block, int position, int where,
              const uint32_t* voiceFlags) {
  if (!ClipboardCheckBlock(block).isEmpty() || position < 0 || block[position] != emfd::kPart) return 0;
  if (!ScoreInsertPart(store, header, where, "", "")) return 0;
  emfd::IndexMaps maps{};
  // The merge works on row 0's part, so the new part has to exist first. No check of staff names
  // is asked for, as the part brings its own staves.
  if (ClipboardMergeScoreData(header, BlockAt(block, position + 1), &maps, false) < 0) return 0;
  BlockCursor* c = CursorRow(header, 0);
  uint8_t* part = c->partBlock;
  std::vector<uint8_t> handles(part + part_block::kPages, part + part_block::kSize);
  // The copied fields include the source's page count, which does not apply to a part whose pages
  // are yet to be inserted. The new part's own count is therefore kept and put back.
  const int pages = GetU16(part, part_block::kPageCount);
  std::memcpy(part, BlockAt(block, position + 1 + emfd::kScoreDataSize), part_block::kPages);
  Put16(part, part_block::kPageCount, pages);
  std::memcpy(part + part_block::kPages, handles.data(), handles.size());
  part[part_block::kFlags] &= static_cast<uint8_t>(~kClipBlockMark);
  StaffTableRemap(part + part_block::kStaffTable, maps.kinds, maps.instruments, nullptr);
  // With -1 throughout, StaffTableRemap leaves the staff numbers alone, so the pasted systems keep
  // the numbers they have in the block.
  std::fill(std::begin(maps.staves), std::end(maps.staves), -1);
  int at = position + emfd::kPartElement;
  while (at < block.size() && block[at] == emfd::kPage) {
    if (!ScoreInsertPage(store, header, kNextIndex)) return 0;
    uint8_t* page = c->pageBlock;
    const uint8_t* source = BlockAt(block, at + 1);
    // Same scheme as for the part: the fields come from the block, while the system count and
    // system list stay those of the new page.
    std::vector<uint8_t> systems(page + page_block::kSystems, page + page_block::kSize);
    const int count = GetU16(page, page_block::kSystemCount);
    std::memcpy(page, source, page_block::kSystemCount);
    Put16(page, page_block::kSystemCount, count);
    std::memcpy(page + page_block::kSystems, systems.data(), systems.size());
    at += emfd::kPageElement;
    while (at < block.size() && block[at] == emfd::kSystem)
      if (!PasteOneSystem(store, header, block, &at, 1, kNextIndex, maps, voiceFlags)) return 0;
    CursorLeaveSystem(header, 0);
  }
  return 1;
}

// Inserts a run of systems around row 0's system, which must be current. position is the offset of
// the first kind byte. Nothing is inserted, and 0 returned, when the block is damaged, is of
// another kind or has staves that do not match.
int PasteSystems(ScoreStore* store, ScoreHeader* header, const QByteArray& block, int position, int dropY,
                 const uint32_t* voiceFlags) {
  if (!ClipboardCheckBlock(block).isEmpty() || position < 0 || block[position] != emfd::kSystem) return 0;
  BlockCursor* c = CursorRow(header, 0);
  if (!c || c->depth < kDepthSystem) return 0;
  emfd::IndexMaps maps{};
  if (ClipboardMergeScoreData(header, BlockAt(block, position + 4), &maps, true) < 0) return 0;
  const ShortRect* r = CursorGetSystemRect(header, 0);
  // A drop above the middle of the current system goes in front of it, otherwise behind. For top
  // 100 and bottom 201 the limit is 151, so 150 pastes before and 151 after.
  const bool before = r && dropY < (r->top + r->bottom + 1) / 2;
  int at = position;
  int result = 1;
  int where = before ? c->system : kNextIndex;
  int headSize = 4 + emfd::kScoreDataSize;
  while (at < block.size() && block[at] == emfd::kSystem) {
    if (!PasteOneSystem(store, header, block, &at, headSize, where, maps, voiceFlags)) result = -1;
    // Just the first element carries score data. The later systems go behind the one pasted before
    // them, which keeps their order even when the first went in front of the current system.
    headSize = 1;
    where = kNextIndex;
  }
  return result;
}
