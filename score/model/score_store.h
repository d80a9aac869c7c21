// The score store of one score document and the tree of blocks that hangs from it.
//
// ScoreStore, ScoreHeader and the cursor rows never leave memory and are native types; they hold
// pointers (8 bytes here), so their sizes differ from the 32-bit figures of the original layout
// (244,746 and 16,708 bytes). The blocks below the header keep their byte layouts (score_blocks.h).
#pragma once

#include <cstdint>

#include "platform/memory.h"
#include "score/model/score_blocks.h"

constexpr int kScoreRows = 4;
constexpr int kMaxParts = 32;
constexpr int kMaxStaves = 36;
constexpr int kHeaderRingSlots = 8;
constexpr int kUndoJournalEntries = 150;

// Depth codes of a cursor row.
enum CursorDepth : uint16_t {
  kDepthNone = 0,
  kDepthScore = 16,
  kDepthPart = 32,
  kDepthPage = 64,
  kDepthSystem = 128,
  kDepthStaff = 256,
};

// A row's position inside one staff of its system; offsets count from the stream's record area.
struct StaffSlot {
  int16_t previousItem;
  int16_t chord;
  int16_t stem;
  int16_t note;
  int16_t previousRecord;
  int16_t current;
  uint8_t* record;  // locked stream + 44 + current
};

struct ScoreStore;
class ScorePlaybackBridge;
class ScoreLayoutService;
class ChordEditService;

struct BlockCursor {
  uint16_t depth;
  int16_t part, page, system, staff;
  HMEM partHandle, pageHandle, systemHandle, staffHandle;
  uint8_t *partBlock, *pageBlock, *systemBlock, *staffBlock;
  StaffSlot staffSlots[kMaxStaves];
};

constexpr size_t kStaffKindTableSize = 98;
constexpr size_t kInstrumentTableSize = 13320;

struct ScoreHeader {
  uint8_t staffKinds[kStaffKindTableSize];  // StaffKindTable
  uint8_t instruments[kInstrumentTableSize];  // InstrumentTable
  BlockCursor rows[kScoreRows];
  uint8_t pageFormat[page_format::kSize];
  int16_t partCount;
  HMEM parts[kMaxParts];
  char title[48];
  char composer[48];
  int16_t tempo;         // negative when not shown
  int16_t firstMeasure;  // starting measure number - 1
  int16_t tempoBeat;     // duration code
  uint16_t tempoDataLength;
  HMEM tempoDataHandle;
  uint8_t* tempoData;
  // Channel bookkeeping.
  uint8_t searchOutput;
  uint8_t searchChannel;
  int16_t searchDirection;
  uint8_t soloOutput;
  uint8_t soloChannel;
  uint8_t channelUsage[32 * 16];
  char channelModes[32];
  uint8_t channelModeFlag;  // also ends channelModes as a string
  // The page a cursor row last entered: its size clips page rectangles (page_clip.h).
  uint16_t enteredPageWidth;
  uint16_t enteredPageHeight;
  // The recognition's small unit (dots per inch / 64) of the page last recognised into the score;
  // 0 until then. Read it through ScoreRecognitionUnit.
  int16_t recognitionUnit;
  // The store whose ring holds the header; null for a header outside every store.
  ScoreStore* store;
};

// What a change notice says changed: a record of a row's staff (and what its playback hangs on),
// the row's whole staff, or a range from a record of the row's staff to a record further on.
enum class ScoreChangeKind : uint8_t { kRecord, kStaff, kRange };

// One change a model operation made to a store. The row's cursor stands on the staff that changed
// while the notice is delivered. For a range the end is (endPart, endPage, endSystem, endOffset) of
// the same staff line, an end offset -1 running to the end.
struct ScoreChangeNotice {
  ScoreChangeKind kind;
  ScoreHeader* header;
  int16_t row;
  int32_t offset;
  int32_t endOffset;
  int16_t endSystem, endPage, endPart;
};

struct ScoreStore {
  HMEM self;
  int32_t undoEnabled;
  int32_t recordingMode;
  // Undo journal.
  int16_t canUndo, canRedo;
  int16_t journalOldest, journalCurrent, journalNewest;
  int16_t journalKinds[kUndoJournalEntries];
  // Header ring.
  int16_t releaseIndex;
  int16_t ringOldest, ringCurrent, ringNewest;
  HMEM headerHandles[kHeaderRingSlots + 1];
  ScoreHeader* headers[kHeaderRingSlots + 1];
  // Snapshot, cursor and staff copy rings (indexes only; their contents belong to the journal).
  int16_t fileOldest, fileCurrent, fileNewest;
  int16_t cursorCurrent, cursorNewest;
  int16_t copyCurrent, copyNewest;
  HMEM copyBlock;
  int16_t copyRowPart;
  int32_t releaseMode;
  // What the store's owners installed (model_services.h): the playback partner that listens to the
  // store's change notices and answers its questions, and the layout and chord editing of the
  // engine that works on it; null for none.
  ScorePlaybackBridge* partner;
  ScoreLayoutService* layout;
  ChordEditService* chordEditing;
  // Notices are kept from the partner while above 0 (QuietScore).
  int32_t quietDepth;
  // Notices appended so far, and the last one.
  uint32_t noticeCount;
  ScoreChangeNotice lastNotice;
};

// The store a header belongs to; null without one.
inline ScoreStore* HeaderStore(const ScoreHeader* header) { return header ? header->store : nullptr; }

// The small unit of the recognition (dots per inch / 64) that the record searches of the score
// keep to: that of the page last recognised into it, the unit of 300 dpi (4) until then.
int ScoreRecognitionUnit(const ScoreHeader* header);
void ScoreSetRecognitionUnit(ScoreHeader* header, int unit);

ScoreStore* ScoreStoreCreate();
// Gives the store one empty current header; a score it held before is freed first.
ScoreHeader* ScoreStoreInit(ScoreStore* store);
// Frees every block of every header of the store, then the store itself.
void ScoreStoreDestroy(ScoreStore* store);

HMEM ScoreHeaderAlloc();
HMEM ScorePartAlloc();
HMEM PageAlloc();
HMEM SystemAlloc();
HMEM StaffStreamAlloc();
ScoreHeader* ScoreHeaderLock(HMEM h);

ScoreHeader* StoreGetCurrentHeader(const ScoreStore* store);
ScoreHeader* StoreGetPreviousHeader(const ScoreStore* store);
ScoreHeader* StoreGetSpareHeader(const ScoreStore* store);
uint8_t* ScoreGetStaffKindTable(ScoreHeader* header);
uint8_t* ScoreGetInstrumentTable(ScoreHeader* header);

// Staff kind k of a StaffKindTable: lines, height and spacing; 0 for a kind outside the table.
int StaffKindHeight(const uint8_t* kinds, int k);

// Shows the allocation failure message (through the model's message service).
void ReportScoreAllocationFailure();
