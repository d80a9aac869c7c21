/*
 * Appends a part of one score, reduced to chosen staves, to the end of another. ScoreAppendScore
 * adds the part, then goes through the source pages and systems on source row 3 while row 0 of the
 * destination follows. AppendSystem first builds a staff for every line of the source part, copies
 * the music in and deletes the lines not chosen, so line numbers match the source until that last
 * step. A flag in each stream marks copied music for the time of the copy. Key and time signatures
 * are propagated at the end.
 */
#include "score/engine/score_append.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "score/engine/score_engine.h"
#include "score/engine/staff_scanner.h"
#include "score/model/barline_cleanup.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/score_header_copy.h"
#include "score/model/selection_marks.h"
#include "score/model/sign_propagation.h"
#include "score/model/signs.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"

namespace {

constexpr uint8_t kAppendMusicCopied = 0x80;  // stream flags: music was copied in
constexpr int kAppendSourceRow = 3;

// The new part's staff table, definitions and voices from the chosen source staves; the count.
int BuildAppendedStaffTable(uint8_t* part, const uint8_t* sourcePart, const uint32_t* flags, int flagCount,
                            int16_t* staffMap) {
  const uint8_t* sourceTable = sourcePart + part_block::kStaffTable;
  uint8_t* table = part + part_block::kStaffTable;
  const int count = std::min({staff_table::Count(sourceTable), flagCount, kMaxStaves});
  // j runs over the source staves and e over the chosen ones: flags {1, 0, 1} put source staves 0
  // and 2 at places 0 and 1, and staffMap starts 0, 2.
  int e = 0;
  for (int j = 0; j < count; ++j) {
    if (!flags[j]) continue;
    std::memcpy(staff_table::Entry(table, e), sourceTable + staff_table::kEntries + staff_table::kEntrySize * j,
                staff_table::kEntrySize);
    // Identifiers are renumbered to equal positions in the new table, whatever the source used.
    staff_table::Entry(table, e)[staff_table::kId] = static_cast<uint8_t>(e);
    std::memcpy(part + part_block::kStaffDefinitions + kStaffDefinitionSize * e,
                sourcePart + part_block::kStaffDefinitions + kStaffDefinitionSize * j, kStaffDefinitionSize);
    // The four voice records of a staff lie side by side and move as one block.
    std::memcpy(part + part_block::kVoiceRecords + 4 * kVoiceRecordSize * e,
                sourcePart + part_block::kVoiceRecords + 4 * kVoiceRecordSize * j, 4 * kVoiceRecordSize);
    if (staffMap) staffMap[e] = static_cast<int16_t>(j);
    ++e;
  }
  // Clears the slots past the chosen staves, so that no old entry is left behind the count.
  for (int k = e; k < kMaxStaves; ++k) std::memset(staff_table::Entry(table, k), 0, staff_table::kEntrySize);
  Put16(table, staff_table::kCount, e);
  return e;
}

// The line (position in the source part's table) of a staff identifier; the identifier itself
// when no entry carries it. Identifiers need not equal positions (a score may number them from 1).
int LineOfIdentifier(const uint8_t* sourcePartTable, int id) {
  for (int k = 0; k < staff_table::Count(sourcePartTable) && k < kMaxStaves; ++k)
    if (sourcePartTable[staff_table::kEntries + staff_table::kEntrySize * k + staff_table::kId] == id) return k;
  return id;
}

// The source system's entry for a staff line (by identifier), else the source part's entry.
const uint8_t* SourceEntryFor(const uint8_t* sourceSystemTable, const uint8_t* sourcePartTable, int line) {
  // The system table may list fewer staves than the part or list them elsewhere, so the match goes
  // by identifier, not by position.
  const int id = sourcePartTable[staff_table::kEntries + staff_table::kEntrySize * line + staff_table::kId];
  for (int k = 0; k < staff_table::Count(sourceSystemTable) && k < kMaxStaves; ++k) {
    const uint8_t* e = sourceSystemTable + staff_table::kEntries + staff_table::kEntrySize * k;
    if (e[staff_table::kId] == id) return e;
  }
  return sourcePartTable + staff_table::kEntries + staff_table::kEntrySize * line;
}

// Copies row 3's system of the source into a new system after row 0's; false when an insertion
// failed.
bool AppendSystem(ScoreStore* store, ScoreHeader* destination, ScoreHeader* source, const uint8_t* sourcePartTable,
                  const uint32_t* flags, int flagCount, const uint32_t (*voiceRemoval)[4], const int* removalCounts,
                  bool first) {
  BlockCursor* src = CursorRow(source, kAppendSourceRow);
  const uint8_t* from = src->systemBlock;
  ShortRect rect;
  std::memcpy(&rect, from + system_block::kRect, sizeof rect);
  if (!ScoreInsertSystem(store, destination, kNextIndex, &rect)) return false;
  BlockCursor* c = CursorRow(destination, 0);
  // Staves the insertion built from the part's table give way: every line is inserted below.
  while (CursorGetStaffCount(destination, 0) > 0 && CursorEnterStaff(destination, 0, 0))
    if (!RemoveStaffBlock(destination)) break;
  // The row may still stand on a staff after the loop; the system's own data is filled in from
  // system level.
  CursorLeaveStaff(destination, 0);
  uint8_t* system = c->systemBlock;
  system[system_block::kFlags] = from[system_block::kFlags];
  system[1] = from[1];
  uint8_t* table = system + system_block::kStaffTable;
  const uint8_t* fromTable = from + system_block::kStaffTable;
  // Wipes the table the insertion filled; the set and the two indents come from the source, and
  // the count grows again with each inserted line.
  std::memset(table, 0, staff_table::kSize);
  Put16(table, staff_table::kSet, Get16(fromTable, staff_table::kSet));
  Put16(table, staff_table::kLeftIndent, Get16(fromTable, staff_table::kLeftIndent));
  Put16(table, staff_table::kRightIndent, Get16(fromTable, staff_table::kRightIndent));
  const int lines = std::min(staff_table::Count(sourcePartTable), kMaxStaves);
  for (int i = 0; i < lines; ++i) {
    ShortRect staffRect{};
    // Gives the line a starting height of 70 units. Where the source system has music for it, the
    // whole stream block is overwritten below; other lines keep this rectangle.
    staffRect.Assign(rect.left, rect.top, rect.right, rect.top + 70);
    if (!CursorInsertStaff(destination, i == 0 ? 0 : kNextIndex, &staffRect)) return false;
    // Fetched again through the cursor after the insertion, so that no pointer taken before it is
    // used.
    table = c->systemBlock + system_block::kStaffTable;
    std::memcpy(staff_table::Entry(table, i), SourceEntryFor(fromTable, sourcePartTable, i), staff_table::kEntrySize);
    staff_table::Entry(table, i)[staff_table::kId] = static_cast<uint8_t>(i);
    Put16(table, staff_table::kCount, i + 1);
  }
  // The music of each source staff goes to the staff of its line.
  const int sourceStaves = std::min(CursorGetStaffCount(source, kAppendSourceRow), kMaxStaves);
  for (int k = 0; k < sourceStaves; ++k) {
    if (!CursorEnterStaff(source, kAppendSourceRow, k)) return false;
    const int line = LineOfIdentifier(sourcePartTable, from[system_block::kStaffTable + staff_table::kEntries +
                                                            staff_table::kEntrySize * k + staff_table::kId]);
    if (line >= lines || !CursorEnterStaff(destination, 0, line)) continue;
    const uint8_t* sourceStream = src->staffBlock;
    const int size = GetU16(sourceStream, stream::kBlockSize);
    // The target block must hold the whole source stream before it is copied. The staff is left
    // before the reallocation and entered again after it, because a movable block can change its
    // address; the handle is noted first, while the row still stands on the staff.
    if (GetU16(c->staffBlock, stream::kBlockSize) < size) {
      const HMEM handle = c->staffHandle;
      CursorLeaveStaff(destination, 0);
      if (!MemReAlloc(handle, static_cast<size_t>(size), MEM_MOVEABLE | MEM_ZEROINIT)) return false;
      if (!CursorEnterStaff(destination, 0, line)) return false;
    }
    table = c->systemBlock + system_block::kStaffTable;
    std::memcpy(staff_table::Entry(table, line), fromTable + staff_table::kEntries + staff_table::kEntrySize * k,
                staff_table::kEntrySize);
    staff_table::Entry(table, line)[staff_table::kId] = static_cast<uint8_t>(line);
    std::memcpy(c->staffBlock, sourceStream, static_cast<size_t>(size));
    // Voices are removed from the copy, so the source keeps its music. The masks are indexed by
    // source line, not by final position.
    if (voiceRemoval && removalCounts[line] > 0) {
      int changed = 0;
      StaffDeleteRecords(destination, c->staffBlock, 0, voiceRemoval[line], &changed);
    }
    // Set after the copy, which would overwrite it. ScoreAppendInitialSigns skips staves that
    // carry the mark.
    c->staffBlock[stream::kFlags] |= kAppendMusicCopied;
  }
  CursorEnterStaff(destination, 0, 0);
  ScoreMergeCloseBarlines(destination, 128, 1);
  // Needed once, at the start of the part. It has to run while the marks are still set and the
  // unchosen lines still present, since it pairs staff i with line i of the source part.
  if (first) {
    ScoreAppendInitialSigns(destination, 0, source, kAppendSourceRow);
  }
  // Staves of lines not chosen go; identifiers equal positions again.
  int position = 0;
  for (int line = 0; line < lines; ++line) {
    if (line < flagCount && flags[line]) {
      ++position;
      continue;
    }
    if (!CursorEnterStaff(destination, 0, position) || !ScoreDeleteStaff(store, destination)) return false;
    table = c->systemBlock + system_block::kStaffTable;
    const int count = staff_table::Count(table);
    // Closes the gap in the system's table after the staff is gone and renumbers the entries that
    // move up, so table and staves stay in step.
    for (int i = position; i + 1 < count; ++i) {
      std::memcpy(staff_table::Entry(table, i), staff_table::Entry(table, i + 1), staff_table::kEntrySize);
      staff_table::Entry(table, i)[staff_table::kId] = static_cast<uint8_t>(i);
    }
    std::memset(staff_table::Entry(table, count - 1), 0, staff_table::kEntrySize);
    Put16(table, staff_table::kCount, count - 1);
  }
  // The mark serves this copy only and is taken off the remaining staves again.
  for (int i = 0; i < CursorGetStaffCount(destination, 0); ++i)
    if (CursorEnterStaff(destination, 0, i)) c->staffBlock[stream::kFlags] &= static_cast<uint8_t>(~kAppendMusicCopied);
  CursorLeaveStaff(destination, 0);
  return true;
}

}  // namespace

// Gives staves without copied music the first clef and key signature of their source line. Both
// scores must have an engine, the destination row must stand in a system and the source row in a
// part; otherwise nothing happens.
void ScoreAppendInitialSigns(ScoreHeader* destination, int row, ScoreHeader* source, int sourceRow) {
  CScoreEngine* sourceEngine = FindScoreEngine(source);
  CScoreEngine* engine = FindScoreEngine(destination);
  BlockCursor* c = CursorRow(destination, row);
  BlockCursor* src = CursorRow(source, sourceRow);
  if (!sourceEngine || !engine || !c || !src || c->depth < kDepthSystem || src->depth < kDepthPart) return;
  const uint8_t* sourcePartTable = src->partBlock + part_block::kStaffTable;
  const int staves = CursorGetStaffCount(destination, row);
  for (int i = 0; i < staves && i < staff_table::Count(sourcePartTable); ++i) {
    if (!CursorEnterStaff(destination, row, i)) continue;
    if (c->staffBlock[stream::kFlags] & kAppendMusicCopied) continue;
    // The source is searched by identifier, which need not equal the position i.
    const int id = sourcePartTable[staff_table::kEntries + staff_table::kEntrySize * i + staff_table::kId];
    CScoreCursor cursor(sourceEngine, sourceRow);
    const int clef = cursor.GetFirstClef(id);
    const int key = cursor.GetFirstKey(id);
    CursorEnterStaff(destination, row, i);
    const ShortRect* r = StreamRect(c->staffBlock);
    // A quarter of the staff height, the gap between two lines of a five-line staff: a height of
    // 70 gives 17.
    const int q = (r->bottom - r->top) / 4;
    const ShortPoint at{static_cast<int16_t>(r->left + q), r->top};
    const int offset = StaffInsertClef(destination, at, clef);
    int keyX = q;
    if (offset >= 0) {
      engine->PlaceClef(offset, q, row);
      // Read after PlaceClef, so that the key signature follows the clef's final place. If no clef
      // could be inserted, the key stays at q.
      keyX = Get16(StreamRecordAt(c->staffBlock, offset), record::kLeft) + q;
    }
    // The sign of the number picks the accidental and its size the count: -3 inserts three flats,
    // 0 inserts nothing.
    if (key != 0) StaffInsertKeySignature(destination, keyX, key > 0 ? kKeySharps : kKeyFlats, std::abs(key));
  }
}

// Returns 1 when everything was copied, 0 when no staff is chosen or the flags do not cover every
// staff of the source part, and -1 when a score is not ready or a step fails.
int ScoreAppendScore(ScoreStore* store, ScoreHeader* destination, ScoreHeader* source, const uint32_t* staffFlags,
                     int flagCount, const uint32_t (*voiceRemoval)[4], int16_t* staffMap, bool newScore) {
  BlockCursor* src = CursorRow(source, kAppendSourceRow);
  if (!store || !destination || !src || CursorRow(source, 0)->depth < kDepthPart) return -1;
  if (flagCount <= 0 || !staffFlags || std::none_of(staffFlags, staffFlags + flagCount, [](uint32_t f) { return f; }))
    return 0;
  if (flagCount < staff_table::Count(CursorRow(source, 0)->partBlock + part_block::kStaffTable)) return 0;
  // A new score takes the score-wide tables, texts, page format, tempo values and channel data, with
  // a tempo block of its own; the source's rows, parts and blocks stay the source's.
  if (newScore) ScoreCopyHeaderData(destination, source);
  // The source is read through row 3, so row 0 keeps its position; row 3 is set back to row 0's
  // place at the end.
  CursorCopyPosition(source, 0, kAppendSourceRow);
  if (src->depth < kDepthPart) return -1;
  const uint8_t* sourcePart = src->partBlock;
  const uint8_t* sourcePartTable = sourcePart + part_block::kStaffTable;
  // Places beyond the chosen staves keep -1, so a caller can tell them from source staff 0.
  if (staffMap) std::fill(staffMap, staffMap + kMaxStaves, static_cast<int16_t>(-1));
  int removalCounts[kMaxStaves] = {};
  if (voiceRemoval)
    for (int line = 0; line < kMaxStaves; ++line)
      for (int v = 0; v < 4; ++v) removalCounts[line] += voiceRemoval[line][v] ? 1 : 0;
  // Stands on the last part so that the new one goes in after it; an empty score has no part to
  // enter.
  if (ScoreGetPartCount(destination) > 0 && !CursorEnterPart(destination, 0, ScoreGetPartCount(destination) - 1)) {
    return -1;
  }
  // Rendering stays off during the copy. The previous setting has to be put back on each way out
  // from here on.
  const int rendering = PlaybackBridge().EnablePlaybackRendering(0);
  // One byte longer than the stored fields, so a name that fills its field still ends in a zero.
  char name[part_block::kNameSize + 1] = {}, shortName[part_block::kShortNameSize + 1] = {};
  std::memcpy(name, sourcePart + part_block::kName, part_block::kNameSize);
  std::memcpy(shortName, sourcePart + part_block::kShortName, part_block::kShortNameSize);
  if (!ScoreInsertPart(store, destination, kNextIndex, name, shortName)) {
    PlaybackBridge().EnablePlaybackRendering(rendering);
    return -1;
  }
  BlockCursor* c = CursorRow(destination, 0);
  uint8_t* part = c->partBlock;
  // Copies the block only up to kPages and then sets the page count to 0; the pages are added by
  // insertion below.
  std::memcpy(part, sourcePart, part_block::kPages);
  part[part_block::kFlags] &= static_cast<uint8_t>(~0x08);
  Put16(part, part_block::kPageCount, 0);
  BuildAppendedStaffTable(part, sourcePart, staffFlags, flagCount, staffMap);
  // A failure stops both loops but not the steps after them, so the rendering setting is still put
  // back.
  bool failed = false;
  const int pages = CursorGetPageCount(source, kAppendSourceRow);
  for (int p = 0; p < pages && !failed; ++p) {
    if (!CursorEnterPage(source, kAppendSourceRow, p) || !ScoreInsertPage(store, destination, kNextIndex)) {
      failed = true;
      break;
    }
    uint8_t* page = c->pageBlock;
    // Takes the page data ahead of the system count. Text, number and count are cleared, as the
    // systems are inserted one by one.
    std::memcpy(page, src->pageBlock, page_block::kSystemCount);
    std::memset(page + page_block::kText, 0, page_block::kTextSize);
    Put16(page, page_block::kNumber, 0);
    Put16(page, page_block::kSystemCount, 0);
    const int systems = CursorGetSystemCount(source, kAppendSourceRow);
    for (int s = 0; s < systems && !failed; ++s) {
      failed = !CursorEnterSystem(source, kAppendSourceRow, s) ||
               !AppendSystem(store, destination, source, sourcePartTable, staffFlags, flagCount, voiceRemoval,
                             removalCounts, p == 0 && s == 0);
    }
    // Returns to page level before the next page is inserted.
    CursorLeaveSystem(destination, 0);
  }
  CursorCopyPosition(source, 0, kAppendSourceRow);
  // Propagation starts from the first staff of the new part's first system and is skipped if that
  // cannot be entered.
  if (CursorEnterPage(destination, 0, 0) && CursorEnterSystem(destination, 0, 0) &&
      CursorEnterStaff(destination, 0, 0)) {
    PartPropagateKeySignatures(destination, 1);
    PartPropagateTimeSignatures(destination, 0);
    FillEmptyMeasuresWithRests(destination, 1);
  }
  PlaybackBridge().EnablePlaybackRendering(rendering);
  return failed ? -1 : 1;
}
