// The undo journal of a score store: 150 entries of edit kinds and the rings of material they own
// (versions of the score in the header ring, whole-score snapshot files in the temporary folder,
// cursor images, staff-stream copies).
//
// Entry kinds: 16 header snapshot made current by a commit, 32 whole-score file, 64 cursor image,
// 128 and 256 markers around the staff copies of one system, 512 copy of one staff stream.
// Shapes of one step, oldest first: level 512 [512][64][512]; level 128 [128][512..][128][64] then
// [128][512..][128]; level 256 two such groups each time; level 32 [32][32]; a commit [16] (also
// between the two files of a level 32 step).
//
// Ownership: a 16 entry owns the ring slot it made current (its header and slot file; the stream
// blocks follow shared_streams.h); a staff copy is a block of its own and belongs to its 512 entry;
// a snapshot file belongs to its 32 entry. Whole-score files and copies are written back over the
// live stream blocks (resized first), so the journal never lists a stream block itself.
#pragma once

#include <cstdint>

#include <QString>

#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/undo_kinds.h"

struct ScoreStore;
struct ScoreHeader;

constexpr int kFileRingSize = 16;
constexpr int kCursorRingSize = 64;
constexpr int kCopyRingSize = 128;

// Re-rendering of playback after undo and redo.
class ScorePlaybackRenderer {
 public:
  virtual ~ScorePlaybackRenderer() = default;
  virtual void RenderScore(ScoreHeader* header, int row, int level) = 0;
  virtual void RenderStaff(ScoreHeader* header, int row) = 0;
};
// The null renderer does nothing.
ScorePlaybackRenderer& PlaybackRenderer();
ScorePlaybackRenderer* SetScorePlaybackRenderer(ScorePlaybackRenderer* renderer);


int StoreSetUndoEnabled(ScoreStore* store, int value);
int StoreSetRecordMode(ScoreStore* store, int value);
int StoreCanUndo(const ScoreStore* store);
int StoreCanRedo(const ScoreStore* store);

// Recording.
int UndoStartHistory(ScoreStore* store);
int UndoBeginRecord(ScoreStore* store, int level);
int UndoRecordStaffGroups(ScoreStore* store, int level);
int UndoRecordCurrentStaff(ScoreStore* store);
int UndoRecordScoreFile(ScoreStore* store);
int UndoCancelStep(ScoreStore* store);
// The end records of a step (the staff groups of level 128 or 256, the current staff of level 512):
// they follow a begun step only (its cursor image is the newest entry); a step whose begin failed
// records nothing at its end, and a failed end takes the step back.
int UndoEndStaffGroups(ScoreStore* store, int level);
int UndoEndCurrentStaff(ScoreStore* store);
int UndoRecordStaffCopy(ScoreStore* store, HMEM stream);
int UndoRecordSystemStaves(ScoreStore* store, int kind);
// The commit of a working copy: the current header's content goes to its slot file and a new empty
// header becomes current in the next ring slot (kind 16); null on failure, the ring unchanged.
ScoreHeader* UndoPushScoreSnapshot(ScoreStore* store);

// Undo and redo; results are the kind undone or now current, 0 on refusal.
int UndoStep(ScoreStore* store, ScoreHeader** out);
int UndoRedoStep(ScoreStore* store, ScoreHeader** out);

// Discarding.
int UndoDropOldest(ScoreStore* store);
int UndoDropNewest(ScoreStore* store);
int UndoDropRedo(ScoreStore* store);
void UndoClearAll(ScoreStore* store);
// Frees everything the journal holds for a store (before the store itself goes).
void UndoReleaseStore(ScoreStore* store);

// Journal material, for diagnosis and tests.
QString UndoFileName(const ScoreStore* store, int slot);
HMEM UndoCopyBlock(const ScoreStore* store, int slot);
int UndoEntryCount(const ScoreStore* store);

// Row of a header entering a saved position: part, page, system and staff; 1 when all succeed.
int CursorEnterSavedRow(ScoreHeader* header, int row, const CursorPosition& image);
