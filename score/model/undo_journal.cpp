/*
 * Keeps a score store's undo history as a ring of entry kinds, whose contents lie in parallel
 * rings of snapshot files, staff copies, cursor images and score versions. A staff or system step
 * is recorded as copies before the edit, a cursor image and copies after it; a whole-score step is
 * a before file and an after file, with a commit allowed between them. Undo walks back from a
 * step's closing entry and redo walks forward from its opening one, moving the ring indexes along.
 * Recording drops the redoable entries first, and a full ring gives up its oldest ones.
 */
#include "score/model/undo_journal.h"

#include <QFile>
#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/memory.h"
#include "platform/service_slot.h"
#include "score/model/barlines.h"
#include "score/model/score_header_ring.h"
#include "score/model/score_snapshot_file.h"
#include "score/model/score_store.h"
#include "score/model/shared_streams.h"
#include "score/model/staff_stream.h"

namespace {

constexpr int kJournal = kUndoJournalEntries;

// Rows 0-2 of the current header when a staff step began (row 3 stays empty). Native type: kept as
// saved positions rather than raw cursor images, whose block pointers would go stale.
struct CursorImage {
  // Depth 0 marks a row that was not saved. EnterImage skips rows below staff depth, which is why
  // the last row can stay empty.
  std::array<uint16_t, kScoreRows> depth{};
  std::array<CursorPosition, kScoreRows> rows{};
};

// The bytes of one staff stream together with row 0's position when they were taken. The position
// leads back to the staff later, as the stream's handle may have changed by then. The block is
// owned here and released through FreeCopy.
struct StaffCopy {
  HMEM block = 0;
  CursorPosition row{};
};

// Ring contents a store's journal entries own; the indexes the store does not hold live here too.
// The measure numbers of a staff or system step's part before and after it (PartBarlineNumbers),
// kept at the step's closing entry: an edit of one staff can number the part's other staves anew,
// which the step's staff copies do not hold.
struct StepNumbers {
  int part = -1;
  std::vector<int16_t> before, after;
};

struct UndoRings {
  std::array<QString, kFileRingSize> files;
  int16_t cursorOldest = 0;
  std::array<CursorImage, kCursorRingSize> cursors{};
  int16_t copyOldest = 0;
  std::array<StaffCopy, kCopyRingSize> copies{};
  std::array<StepNumbers, kJournal> numbers{};
  StepNumbers pending;  // the open step's
};

std::unordered_map<const ScoreStore*, std::unique_ptr<UndoRings>> g_rings;

// Creates the set of rings on first use. The map holds pointers, so a reference returned here
// stays valid when other stores are added; it ends when UndoReleaseStore erases the entry.
UndoRings& Rings(const ScoreStore* store) {
  auto& r = g_rings[store];
  if (!r) r = std::make_unique<UndoRings>();
  return *r;
}

int16_t Next(int i, int n) { return static_cast<int16_t>((i + 1) % n); }
int16_t Prev(int i, int n) { return static_cast<int16_t>((i + n - 1) % n); }
// Position of a ring index counted from the ring's oldest index (1 = the first kept slot).
int Dist(int i, int oldest, int n) { return (i - oldest + n) % n; }

class NullRenderer final : public ScorePlaybackRenderer {
 public:
  void RenderScore(ScoreHeader*, int, int) override {}
  void RenderStaff(ScoreHeader*, int) override {}
};
// The default behind g_renderer, which lets the undo and redo paths ask for a rendering without
// testing whether a renderer was installed.
NullRenderer g_nullRenderer;
ServiceSlot<ScorePlaybackRenderer> g_renderer{g_nullRenderer};

void Recompute(ScoreStore* s) {
  // The slot at journalOldest is a gap, and the entry after it is the base state that is not taken
  // back. With the oldest at 0, undo is possible from entry 2 onwards.
  s->canUndo = s->journalCurrent != Next(s->journalOldest, kJournal);
  s->canRedo = s->journalCurrent != s->journalNewest;
}

int16_t& KindAt(ScoreStore* s, int i) { return s->journalKinds[(i + kJournal) % kJournal]; }

void Push(ScoreStore* s, int kind) {
  // Current and newest move together, so entries that could still be redone would be lost from the
  // journal while their files and copies remained. Recorders therefore call UndoDropRedo before
  // they get here.
  s->journalCurrent = s->journalNewest = Next(s->journalCurrent, kJournal);
  // Stored first: dropping the oldest entry counts the commits that are kept.
  s->journalKinds[s->journalCurrent] = static_cast<int16_t>(kind);
  // The slot may have served an earlier step, whose measure numbers must not be applied to this
  // one.
  Rings(s).numbers[static_cast<size_t>(s->journalCurrent)] = StepNumbers{};
  if (s->journalCurrent == s->journalOldest) UndoDropOldest(s);
  Recompute(s);
}

// Removes the newest entry of an unfinished recording (journal current stands on it).
void PopNewest(ScoreStore* s) {
  // Only the journal moves here. The caller releases the file, copy or image of the entry and
  // calls Recompute when it has finished.
  s->journalKinds[s->journalNewest] = 0;
  s->journalNewest = Prev(s->journalNewest, kJournal);
  s->journalCurrent = s->journalNewest;
}

void DeleteFile(QString& name) {
  if (!name.isEmpty()) QFile::remove(name);
  name.clear();
}

void FreeCopy(StaffCopy& c) {
  if (c.block) MemFree(c.block);
  c = StaffCopy{};
}

// Drops the oldest entry while a ring is full; stops when the journal no longer moves.
template <typename Full>
void MakeRoom(ScoreStore* s, Full full) {
  while (full()) {
    const int16_t before = s->journalOldest;
    // The return value cannot tell success from refusal, because dropping a group marker also
    // gives 0. The loop therefore watches whether journalOldest moved.
    UndoDropOldest(s);
    if (s->journalOldest == before) break;
  }
}

CursorImage TakeImage(ScoreHeader* h) {
  CursorImage image;
  for (int r = 0; r < 3; ++r) {
    image.depth[r] = h->rows[r].depth;
    CursorSavePosition(h, r, &image.rows[r]);
  }
  return image;
}

void EnterImage(ScoreHeader* h, const CursorImage& image) {
  for (int r = 0; r < kScoreRows; ++r)
    if (image.depth[r] >= kDepthStaff) {
      // The saved row leads as far as the staff, and CursorRestorePosition then sets the position
      // within it.
      CursorEnterSavedRow(h, r, image.rows[r]);
      CursorRestorePosition(h, r, &image.rows[r]);
    }
}

// Row 0 enters the copy's staff and the copy is written over that stream.
bool WriteCopyBack(ScoreStore* s, int slot, bool write) {
  ScoreHeader* h = StoreGetCurrentHeader(s);
  const StaffCopy& c = Rings(s).copies[static_cast<size_t>(slot)];
  // Row 0 stays on the copy's staff afterwards; the staff rendering and the renumbering of its
  // part rely on that.
  if (!c.block || !CursorEnterSavedRow(h, 0, c.row)) return false;
  // Redo passes false for the copies made before an edit: the staff must be reachable, but its
  // stream already holds those bytes.
  if (!write) return true;
  MemLockGuard copy(c.block);
  return copy && WriteStreamBytes(h, h->rows[0].staffHandle, copy.data(), MemSize(c.block));
}

bool UndoRestoreStaffCopy(ScoreStore* s, bool render) {
  if (!WriteCopyBack(s, s->copyCurrent, true)) return false;
  if (render) g_renderer.Get().RenderStaff(StoreGetCurrentHeader(s), 0);
  // Just the journal index moves. The caller steps copyCurrent back, as it also chose the copy to
  // restore.
  s->journalCurrent = Prev(s->journalCurrent, kJournal);
  return true;
}

// From the closing marker at journal current back over one group (128) or two (256), writing each
// copy over its stream. Returns the marker kind, 0 on refusal.
int UndoApplyStaffGroups(ScoreStore* s, bool skipRender) {
  UndoRings& r = Rings(s);
  const int marker = s->journalKinds[s->journalCurrent];
  if (marker != kJournalSystem && marker != kJournalTwoSystems) return 0;
  const int groups = marker == kJournalTwoSystems ? 2 : 1;
  // Dry run: no step may reach the first kept entry or copy.
  int j = s->journalCurrent, c = s->copyCurrent;
  // The whole walk is tried on j and c before any stream is written, so a group cut off at the old
  // end of the history is refused with its staves untouched. For marker, staff, staff, marker, j
  // goes from the closing marker over both staff entries and must end on the opening marker.
  for (int g = 0; g < groups; ++g) {
    j = Prev(j, kJournal);
    while (s->journalKinds[j] == kJournalStaff) {
      if (Dist(c, r.copyOldest, kCopyRingSize) <= 1 || Dist(j, s->journalOldest, kJournal) <= 1) return 0;
      c = Prev(c, kCopyRingSize);
      j = Prev(j, kJournal);
    }
    if (s->journalKinds[j] != marker || Dist(j, s->journalOldest, kJournal) < 1) return 0;
    if (g + 1 < groups) j = Prev(j, kJournal);  // the earlier group's closing marker
  }
  // The same walk on the real indexes. Copies come back in reverse order of recording, and
  // copyCurrent steps back once for each staff entry, which keeps the two rings in step.
  for (int g = 0; g < groups; ++g) {
    s->journalCurrent = Prev(s->journalCurrent, kJournal);
    while (s->journalKinds[s->journalCurrent] == kJournalStaff) {
      if (!WriteCopyBack(s, s->copyCurrent, true)) return 0;
      s->copyCurrent = Prev(s->copyCurrent, kCopyRingSize);
      s->journalCurrent = Prev(s->journalCurrent, kJournal);
    }
    if (g + 1 < groups) s->journalCurrent = Prev(s->journalCurrent, kJournal);
  }
  if (!skipRender) g_renderer.Get().RenderScore(StoreGetCurrentHeader(s), 3, 256);
  // Leaves the opening marker, so that the journal stands on the entry before the group.
  s->journalCurrent = Prev(s->journalCurrent, kJournal);
  return marker;
}

bool UndoStaffGroupStep(ScoreStore* s) {
  // A system step ends with the copies made after the edit. This first pass goes back over them
  // without rendering; the second, behind the cursor image, writes the copies made before the edit
  // and renders the result.
  if (!UndoApplyStaffGroups(s, true)) return false;
  UndoRings& r = Rings(s);
  if (Dist(s->journalCurrent, s->journalOldest, kJournal) > 1 && Dist(s->cursorCurrent, r.cursorOldest, kCursorRingSize) > 1 &&
      s->journalKinds[s->journalCurrent] == kJournalCursors) {
    s->journalCurrent = Prev(s->journalCurrent, kJournal);
    s->cursorCurrent = Prev(s->cursorCurrent, kCursorRingSize);
    return UndoApplyStaffGroups(s, false) != 0;
  }
  return true;
}

// Kind 16 at journal current: the previous version of the score becomes current.
bool UndoPreviousSnapshot(ScoreStore* s) {
  // The journal moves just when the switch succeeded, which keeps the commits before
  // journalCurrent matched with ringCurrent.
  if (!StoreSwitchToPreviousSlot(s)) return false;
  s->journalCurrent = Prev(s->journalCurrent, kJournal);
  g_renderer.Get().RenderScore(StoreGetCurrentHeader(s), 0, 0);
  return true;
}

// The slot file read is the version as it stood when Undo left it (every switch writes the
// version left), so nothing is cleaned up after: a barline merge here changed what the edits made.
bool RedoNextSnapshot(ScoreStore* s) {
  if (!StoreSwitchToNextSlot(s)) return false;
  g_renderer.Get().RenderScore(StoreGetCurrentHeader(s), 0, 0);
  return true;
}

// After a switch whose second read failed half-way: the version switched to gets its own content
// back from its slot file and the ring returns to where it was.
void ReturnFromSwitch(ScoreStore* s, bool toNext) {
  ReadScoreSnapshot(StoreGetCurrentHeader(s), StoreSlotFile(s, s->ringCurrent));
  if (toNext)
    StoreSwitchToNextSlot(s);
  else
    StoreSwitchToPreviousSlot(s);
}

bool UndoRestoreScoreFile(ScoreStore* s) {
  UndoRings& r = Rings(s);
  // The base pair takes the first two places of the file ring. A distance of 2 or less means that
  // no step's files are left to go back to.
  if (Dist(s->journalCurrent, s->journalOldest, kJournal) <= 2 || Dist(s->fileCurrent, s->fileOldest, kFileRingSize) <= 2)
    return false;
  s->fileCurrent = Prev(s->fileCurrent, kFileRingSize);
  s->journalCurrent = Prev(s->journalCurrent, kJournal);
  // Both indexes have moved from the after file to what precedes it. The journal then stands on
  // the before file's entry or, if the step made a new version, on the commit between the two.
  const QString& before = r.files[static_cast<size_t>(s->fileCurrent)];
  if (s->journalKinds[s->journalCurrent] == kJournalCommit) {
    // A commit inside the step: the before file belongs to the version before it.
    if (!CheckScoreSnapshot(StoreGetPreviousHeader(s), before) || !UndoPreviousSnapshot(s)) return false;
    if (!ReadScoreSnapshot(StoreGetCurrentHeader(s), before)) {
      ReturnFromSwitch(s, true);
      return false;
    }
  } else if (!ReadScoreSnapshot(StoreGetCurrentHeader(s), before)) {
    return false;
  }
  g_renderer.Get().RenderScore(StoreGetCurrentHeader(s), 0, 0);
  // Passes the before file as well, so the step is left behind entirely. For the entries base,
  // file, commit, file, the journal goes from 4 to 3, by the version switch to 2, and here to 1.
  s->fileCurrent = Prev(s->fileCurrent, kFileRingSize);
  s->journalCurrent = Prev(s->journalCurrent, kJournal);
  return true;
}

bool UndoStaffCopyStep(ScoreStore* s) {
  UndoRings& r = Rings(s);
  // A finished staff step is three entries: the copy before the edit, the cursor image and the
  // copy after it. Undo needs the first, so it looks one copy and two journal entries back, and it
  // checks all of these before moving an index.
  const int before = Prev(s->copyCurrent, kCopyRingSize);
  const int jPrev = Prev(s->journalCurrent, kJournal), jPrev2 = Prev(jPrev, kJournal);
  if (Dist(s->copyCurrent, r.copyOldest, kCopyRingSize) <= 1 || Dist(before, r.copyOldest, kCopyRingSize) <= 1 ||
      s->journalKinds[jPrev] != kJournalCursors || Dist(s->cursorCurrent, r.cursorOldest, kCursorRingSize) <= 1 ||
      s->journalKinds[jPrev2] != kJournalStaff || Dist(jPrev2, s->journalOldest, kJournal) <= 1)
    return false;
  s->copyCurrent = static_cast<int16_t>(before);
  s->journalCurrent = static_cast<int16_t>(jPrev2);
  s->cursorCurrent = Prev(s->cursorCurrent, kCursorRingSize);
  if (!UndoRestoreStaffCopy(s, true)) return false;
  // UndoRestoreStaffCopy has moved the journal off the step's first entry, and the copy index
  // follows it.
  s->copyCurrent = Prev(s->copyCurrent, kCopyRingSize);
  return true;
}

bool UndoKind(ScoreStore* s, int kind);

void RenumberRowPart(ScoreStore* s) {
  ScoreHeader* h = StoreGetCurrentHeader(s);
  if (h->rows[0].depth >= kDepthPart) PartRenumberMeasures(h, h->rows[0].part);
}

// Takes back a step that began and never ended, then the step before it.
bool UndoOpenStep(ScoreStore* s) {
  UndoRings& r = Rings(s);
  s->journalCurrent = Prev(s->journalCurrent, kJournal);
  const int kind = s->journalKinds[s->journalCurrent];
  if (kind == kJournalStaff) {
    s->copyCurrent = Prev(s->copyCurrent, kCopyRingSize);
    s->journalCurrent = Prev(s->journalCurrent, kJournal);
  } else if (kind == kJournalSystem || kind == kJournalTwoSystems) {
    // An unfinished system step has just its opening copies, so one pass puts the staves back as
    // they were when it began.
    if (!UndoApplyStaffGroups(s, false)) return false;
  }
  // UndoKind has already moved cursorCurrent back, so this is the image before the open step's
  // own.
  EnterImage(StoreGetCurrentHeader(s), r.cursors[static_cast<size_t>(s->cursorCurrent)]);
  if (Dist(s->journalCurrent, s->journalOldest, kJournal) <= 1) return false;
  return UndoKind(s, s->journalKinds[s->journalCurrent]);
}

bool UndoKind(ScoreStore* s, int kind) {
  UndoRings& r = Rings(s);
  switch (kind) {
    case kJournalScoreFile: return UndoRestoreScoreFile(s);
    case kJournalCursors:
      // The image next to the oldest slot is the base taken by UndoStartHistory and belongs to no
      // step.
      if (Dist(s->cursorCurrent, r.cursorOldest, kCursorRingSize) <= 1) return false;
      s->cursorCurrent = Prev(s->cursorCurrent, kCursorRingSize);
      if (Dist(s->copyCurrent, r.copyOldest, kCopyRingSize) <= 1) return false;
      return UndoOpenStep(s);
    case kJournalSystem:
    case kJournalTwoSystems:
      if (!UndoStaffGroupStep(s)) return false;
      if (kind == kJournalSystem) RenumberRowPart(s);
      return true;
    case kJournalStaff: return UndoStaffCopyStep(s);
    case 1024:
    case 2048: return true;
    case kJournalCommit: return UndoPreviousSnapshot(s);
    default: return false;
  }
}

// Journal, ring and cursor indexes, put back when an undo or redo fails half-way.
struct Indexes {
  int16_t journal, file, cursor, copy;
};
Indexes SaveIndexes(const ScoreStore* s) { return {s->journalCurrent, s->fileCurrent, s->cursorCurrent, s->copyCurrent}; }
void RestoreIndexes(ScoreStore* s, const Indexes& i) {
  s->journalCurrent = i.journal;
  s->fileCurrent = i.file;
  s->cursorCurrent = i.cursor;
  s->copyCurrent = i.copy;
}

bool AdvanceJournal(ScoreStore* s) {
  if (s->journalCurrent == s->journalNewest) return false;
  s->journalCurrent = Next(s->journalCurrent, kJournal);
  return true;
}

// Forward over one group (128) or two (256) from the opening marker at journal current.
int RedoApplyStaffGroups(ScoreStore* s, bool copy) {
  const int marker = s->journalKinds[s->journalCurrent];
  const int groups = marker == kJournalTwoSystems ? 2 : 1;
  for (int g = 0; g < groups; ++g) {
    // The journal must find a staff entry or the closing marker ahead; reaching the newest entry
    // first means that the group is incomplete.
    if (!AdvanceJournal(s)) return 0;
    while (s->journalKinds[s->journalCurrent] == kJournalStaff) {
      // The index moves before the copy is used, since copyCurrent stands on the last copy already
      // passed. Undo does it the other way round.
      s->copyCurrent = Next(s->copyCurrent, kCopyRingSize);
      if (!WriteCopyBack(s, s->copyCurrent, copy)) return 0;
      if (!AdvanceJournal(s)) return 0;
    }
    if (s->journalKinds[s->journalCurrent] != marker) return 0;
    if (g + 1 < groups && !AdvanceJournal(s)) return 0;
  }
  if (copy) g_renderer.Get().RenderScore(StoreGetCurrentHeader(s), 3, 256);
  return marker;
}

bool RedoRestoreStaffCopy(ScoreStore* s) {
  // Here, too, the copy wanted is the one after copyCurrent.
  s->copyCurrent = Next(s->copyCurrent, kCopyRingSize);
  if (!WriteCopyBack(s, s->copyCurrent, true)) return false;
  g_renderer.Get().RenderStaff(StoreGetCurrentHeader(s), 0);
  return true;
}

bool RedoKind(ScoreStore* s, int kind) {
  UndoRings& r = Rings(s);
  ScoreHeader* h = StoreGetCurrentHeader(s);
  switch (kind) {
    case kJournalCommit: return RedoNextSnapshot(s);
    case kJournalScoreFile: {
      // One file ahead is a step whose after file was not recorded, and that cannot be redone. A
      // finished step has two.
      if (s->fileNewest == Next(s->fileCurrent, kFileRingSize)) return false;
      s->fileCurrent = Next(s->fileCurrent, kFileRingSize);
      if (!AdvanceJournal(s)) return false;
      // fileCurrent now stands on the before file, so the next slot holds the state to restore.
      const QString& after = r.files[static_cast<size_t>(Next(s->fileCurrent, kFileRingSize))];
      const bool commitInside = s->journalKinds[s->journalCurrent] == kJournalCommit;
      if (commitInside) {
        // The after file belongs to the version the commit made.
        if (s->journalCurrent == s->journalNewest || s->ringCurrent == s->ringNewest ||
            !CheckScoreSnapshot(s->headers[Next(s->ringCurrent, kHeaderRingSlots)], after) || !RedoNextSnapshot(s))
          return false;
        AdvanceJournal(s);
        // The switch made another header current, and the after file must be read into that one.
        h = StoreGetCurrentHeader(s);
      }
      s->fileCurrent = Next(s->fileCurrent, kFileRingSize);
      if (!ReadScoreSnapshot(h, after)) {
        if (commitInside) ReturnFromSwitch(s, false);
        return false;
      }
      g_renderer.Get().RenderScore(h, 0, 0);
      return true;
    }
    case kJournalCursors: return AdvanceJournal(s) && RedoApplyStaffGroups(s, true) != 0;
    case kJournalSystem:
    case kJournalTwoSystems:
      // The first group holds the staves before the edit, which they still are. It is walked
      // without writing, to bring the journal and copy indexes past it; the copies behind the
      // cursor image are the ones written.
      if (!RedoApplyStaffGroups(s, false)) return false;
      if (s->journalCurrent != s->journalNewest && s->cursorCurrent != s->cursorNewest &&
          KindAt(s, s->journalCurrent + 1) == kJournalCursors) {
        AdvanceJournal(s);
        s->cursorCurrent = Next(s->cursorCurrent, kCursorRingSize);
        if (!AdvanceJournal(s) || !RedoApplyStaffGroups(s, true)) return false;
      }
      RenumberRowPart(s);
      return true;
    case kJournalStaff:
      // The newest entry is excluded because a cursor image at the end of the journal is an open
      // step with no copy after it.
      if (KindAt(s, s->journalCurrent + 1) == kJournalCursors && Next(s->journalCurrent, kJournal) != s->journalNewest) {
        s->cursorCurrent = Next(s->cursorCurrent, kCursorRingSize);
        EnterImage(h, r.cursors[static_cast<size_t>(s->cursorCurrent)]);
        AdvanceJournal(s);
        // The two advances go over the cursor image and onto the closing copy's entry.
        if (!AdvanceJournal(s)) return false;
        // Passes the copy made before the edit, and RedoRestoreStaffCopy advances once more. With
        // copyCurrent at 1 the step's copies are 2 and 3: this line gives 2, and copy 3 is
        // written.
        s->copyCurrent = Next(s->copyCurrent, kCopyRingSize);
      }
      return RedoRestoreStaffCopy(s);
    case 1024:
    case 2048: return true;
    default: return false;
  }
}

// Records the whole score into a new snapshot file at the next file slot.
int RecordFile(ScoreStore* s) {
  UndoRings& r = Rings(s);
  const int16_t slot = Next(s->fileCurrent, kFileRingSize);
  // A name still in the slot means that the file there is owned by a kept entry, so recording is
  // refused instead of losing track of it.
  if (!r.files[static_cast<size_t>(slot)].isEmpty()) return 0;
  const QString path = NewScoreSnapshotPath();
  if (path.isEmpty() || !WriteScoreSnapshot(StoreGetCurrentHeader(s), path)) {
    // A failed write may leave part of a file behind. The ring has not advanced yet, so nothing
    // else needs to be taken back.
    if (!path.isEmpty()) QFile::remove(path);
    return 0;
  }
  r.files[static_cast<size_t>(slot)] = path;
  s->fileCurrent = s->fileNewest = slot;
  return 1;
}

// Frees the versions of the score older than the one the first kept entry stands on: undo never
// takes that entry back, so nothing switches to them again. That version is the one made by the
// last commit at or before the entry, counted back from ring newest over the later commits.
void ReleaseUnreachableVersions(ScoreStore* s) {
  // The count runs from the newest version, so it holds just while that version is the current
  // one.
  if (s->ringCurrent != s->ringNewest || s->journalOldest == s->journalNewest) return;
  int later = 0;
  for (int j = Next(s->journalOldest, kJournal); j != s->journalNewest;) {
    j = Next(j, kJournal);
    later += s->journalKinds[j] == kJournalCommit;
  }
  // With five versions kept and two commits after the first entry, 5 - 1 - 2 = 2 versions go. The
  // three left are the first entry's own and the two later ones.
  StoreDropOldestSlots(s, StoreKeptSlotCount(s) - 1 - later);
}

// Takes back the entries a failed recorder left after `newest`.
void RollBack(ScoreStore* s, int16_t newest) {
  while (s->journalNewest != newest && UndoDropNewest(s)) {
  }
  s->journalCurrent = s->journalNewest;
  Recompute(s);
}

// A step is open while its cursor image is the newest entry.
bool StepOpen(const ScoreStore* s) {
  return s && s->journalCurrent == s->journalNewest && s->journalKinds[s->journalNewest] == kJournalCursors;
}

bool Recording(const ScoreStore* s) { return s && s->undoEnabled && s->recordingMode; }

}  // namespace

ScorePlaybackRenderer& PlaybackRenderer() { return g_renderer.Get(); }
ScorePlaybackRenderer* SetScorePlaybackRenderer(ScorePlaybackRenderer* renderer) { return g_renderer.Install(renderer); }

namespace {

// Keeps the open step's numbers, with the part's numbers now, at the step's closing entry.
void CloseStepNumbers(ScoreStore* s) {
  UndoRings& r = Rings(s);
  // Moved out and reset even if no part was noted, so the numbers cannot be attached to a later
  // step.
  StepNumbers n = std::move(r.pending);
  r.pending = StepNumbers{};
  if (n.part < 0) return;
  n.after = PartBarlineNumbers(StoreGetCurrentHeader(s), n.part);
  // The closing entry must have been pushed before this, because Push clears the numbers of the
  // slot it takes.
  r.numbers[static_cast<size_t>(s->journalNewest)] = std::move(n);
}

}  // namespace

int UndoEndStaffGroups(ScoreStore* store, int level) {
  if (!StepOpen(store)) return 0;
  if (UndoRecordStaffGroups(store, level)) {
    CloseStepNumbers(store);
    return 1;
  }
  UndoCancelStep(store);
  return 0;
}

int UndoEndCurrentStaff(ScoreStore* store) {
  // There is no cancel here as in UndoEndStaffGroups: UndoRecordCurrentStaff cancels the step
  // itself when its copy fails.
  if (!StepOpen(store) || !UndoRecordCurrentStaff(store)) return 0;
  CloseStepNumbers(store);
  return 1;
}

int StoreSetUndoEnabled(ScoreStore* store, int value) {
  if (store) store->undoEnabled = value;
  return value;
}
int StoreSetRecordMode(ScoreStore* store, int value) {
  if (store) store->recordingMode = value;
  return value;
}
int StoreCanUndo(const ScoreStore* store) { return store ? store->canUndo : 0; }
int StoreCanRedo(const ScoreStore* store) { return store ? store->canRedo : 0; }

// Sets up the base state that undo stops at: two files, one staff copy and one cursor image, all
// placed directly in the rings with no journal entry of their own. Recording is switched on at the
// very end, so a failure on the way does not enable it.
int UndoStartHistory(ScoreStore* s) {
  if (!s) return 0;
  UndoRings& r = Rings(s);
  ScoreHeader* h = StoreGetCurrentHeader(s);
  CursorLeavePart(h, 0);
  CursorEnterPart(h, 0, 0);
  CursorEnterPage(h, 0, 0);
  CursorEnterSystem(h, 0, 0);
  CursorEnterStaff(h, 0, 0);
  // The base state twice, gathered once: the first two kept files.
  QString& first = r.files[static_cast<size_t>(s->fileCurrent)];
  QString& second = r.files[static_cast<size_t>(Next(s->fileCurrent, kFileRingSize))];
  DeleteFile(first);
  DeleteFile(second);
  first = NewScoreSnapshotPath();
  second = first.isEmpty() ? QString() : NewScoreSnapshotPath();
  if (second.isEmpty() || !WriteScoreSnapshots(h, {first, second})) {
    DeleteFile(first);
    DeleteFile(second);
    ReportScoreAllocationFailure();
    return 0;
  }
  // Two base files keep the count even between steps, and UndoRecordScoreFile and UndoDropNewest
  // tell a before file from an after file by that parity.
  s->fileCurrent = s->fileNewest = Next(s->fileCurrent, kFileRingSize);
  s->canUndo = s->canRedo = 0;
  StaffCopy& base = r.copies[static_cast<size_t>(s->copyCurrent)];
  FreeCopy(base);
  if (h->rows[0].depth >= kDepthStaff) {
    const HMEM stream = h->rows[0].staffHandle;
    const size_t size = MemSize(stream);
    base.block = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, size);
    if (!base.block) {
      ReportScoreAllocationFailure();
      return 0;
    }
    MemLockGuard from(stream), to(base.block);
    std::memcpy(to.data(), from.data(), size);
    CursorSavePosition(h, 0, &base.row);
  }
  r.cursors[static_cast<size_t>(s->cursorCurrent)] = TakeImage(h);
  s->recordingMode = s->undoEnabled = 1;
  return 1;
}

int UndoRecordStaffCopy(ScoreStore* s, HMEM stream) {
  if (!s || !stream || !UndoDropRedo(s) || s->copyCurrent != s->copyNewest) return 0;
  UndoRings& r = Rings(s);
  // The same index for current and oldest can mean an empty ring or one that has come round. A
  // block in the slot shows that it is full, and then the oldest entries go.
  MakeRoom(s, [&] { return s->copyCurrent == r.copyOldest && r.copies[static_cast<size_t>(r.copyOldest)].block; });
  MemLockGuard from(stream);
  if (!from) return 0;
  // The stream's memory may be larger than the part in use, so no more than the size noted in the
  // stream is copied.
  const size_t size = std::min<size_t>(MemSize(stream), GetU16(from.data(), stream::kBlockSize));
  const HMEM block = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, size);
  if (!block) {
    ReportScoreAllocationFailure();
    return 0;  // indexes untouched: no slot is left without its block
  }
  {
    MemLockGuard to(block);
    std::memcpy(to.data(), from.data(), size);
  }
  // The ring moves before Push, because Push may drop the oldest entry and UndoDropOldest insists
  // that the copy index stands on the newest copy.
  s->copyCurrent = s->copyNewest = Next(s->copyCurrent, kCopyRingSize);
  StaffCopy& c = r.copies[static_cast<size_t>(s->copyCurrent)];
  FreeCopy(c);
  c.block = block;
  CursorSavePosition(StoreGetCurrentHeader(s), 0, &c.row);
  Push(s, kJournalStaff);
  return 1;
}

int UndoRecordSystemStaves(ScoreStore* s, int kind) {
  ScoreHeader* h = StoreGetCurrentHeader(s);
  if (!Recording(s) || h->rows[0].depth < kDepthStaff) return 0;
  Push(s, kind);
  // Each copy stores row 0's position, so row 0 has to stand on the staff being copied. It visits
  // the staves in turn and then returns to this one.
  const int staff = h->rows[0].staff;
  if (!CursorEnterStaff(h, 0, 0)) return -1;
  const int count = CursorGetStaffCount(h, 0);
  for (int i = 0; i < count; ++i) {
    if (i > 0 && !CursorEnterStaff(h, 0, i)) return -1;
    // The opening marker and some copies may already be in the journal at this point;
    // UndoRecordStaffGroups rolls them back for any result other than 1.
    if (!UndoRecordStaffCopy(s, h->rows[0].staffHandle)) return 0;
  }
  if (!CursorEnterStaff(h, 0, staff)) return -1;
  Push(s, kind);
  return 1;
}

int UndoRecordStaffGroups(ScoreStore* s, int level) {
  if (!s) return 0;
  ScoreHeader* h = StoreGetCurrentHeader(s);
  if (h->rows[0].depth < kDepthStaff || (level != kUndoSystem && level != kUndoTwoSystems)) return 0;
  const int16_t newest = s->journalNewest;
  // The level is pushed as the marker itself, so kUndoSystem and kUndoTwoSystems must have the
  // same values as kJournalSystem and kJournalTwoSystems.
  int ok = UndoRecordSystemStaves(s, level);
  if (ok == 1 && level == kUndoTwoSystems) {
    CursorPosition saved;
    CursorSavePosition(h, 0, &saved);
    if (CursorStepSystem(h, 0, kNextIndex)) CursorEnterStaff(h, 0, 0);
    // A second group is recorded whether or not row 0 could step to the next system, since undo
    // and redo expect two groups for this marker.
    ok = UndoRecordSystemStaves(s, level);
    CursorRestorePosition(h, 0, &saved);
  }
  if (ok != 1) RollBack(s, newest);
  return ok == 1;
}

// Records the state before an edit and leaves the step open. The copies come first and the cursor
// image last, because StepOpen recognises an open step by an image at the end of the journal. The
// edit is followed by UndoEndCurrentStaff or UndoEndStaffGroups, matching the level.
int UndoBeginRecord(ScoreStore* s, int level) {
  if (!Recording(s) || !UndoDropRedo(s) || s->cursorCurrent != s->cursorNewest) return 0;
  ScoreHeader* h = StoreGetCurrentHeader(s);
  if (h->rows[0].depth < kDepthStaff) return 0;
  UndoRings& r = Rings(s);
  MakeRoom(s, [&] {
    // A depth other than 0 for row 0 shows that the slot is in use, as the block does in the copy
    // ring.
    return s->cursorCurrent == r.cursorOldest && r.cursors[static_cast<size_t>(r.cursorOldest)].depth[0] != 0;
  });
  const int16_t newest = s->journalNewest;
  const int ok = level == kUndoStaff ? UndoRecordStaffCopy(s, h->rows[0].staffHandle) : UndoRecordStaffGroups(s, level);
  if (!ok) {
    RollBack(s, newest);
    return 0;
  }
  s->cursorCurrent = s->cursorNewest = Next(s->cursorCurrent, kCursorRingSize);
  r.cursors[static_cast<size_t>(s->cursorCurrent)] = TakeImage(h);
  Push(s, kJournalCursors);
  // Kept aside until the step ends, since the entry it belongs to does not exist yet.
  r.pending = StepNumbers{h->rows[0].part, PartBarlineNumbers(h, h->rows[0].part), {}};
  return 1;
}

int UndoRecordCurrentStaff(ScoreStore* s) {
  if (!Recording(s) || StoreGetCurrentHeader(s)->rows[0].depth < kDepthStaff) return 0;
  if (UndoRecordStaffCopy(s, StoreGetCurrentHeader(s)->rows[0].staffHandle)) return 1;
  UndoCancelStep(s);  // a step without its end copy cannot be undone
  return 0;
}

int UndoRecordScoreFile(ScoreStore* s) {
  if (!s || !UndoDropRedo(s) || s->fileCurrent != s->fileNewest) return 0;
  UndoRings& r = Rings(s);
  MakeRoom(s, [&] { return s->fileCurrent == s->fileOldest && !r.files[static_cast<size_t>(s->fileOldest)].isEmpty(); });
  // Files come in pairs behind the base pair: an odd count means this one ends a step.
  const bool endsStep = Dist(s->fileNewest, s->fileOldest, kFileRingSize) % 2 == 1;
  // With just the base pair kept the count is 2, so a step's first file sees 2 and its second sees
  // 3.
  if (!RecordFile(s)) {
    if (endsStep) UndoCancelStep(s);
    return 0;
  }
  Push(s, kJournalScoreFile);
  return 1;
}

ScoreHeader* UndoPushScoreSnapshot(ScoreStore* s) {
  if (!s || !UndoDropRedo(s)) return nullptr;
  ScoreHeader* h = StoreGetCurrentHeader(s);
  if (!h || h->rows[0].depth < kDepthScore || s->ringCurrent != s->ringNewest) return nullptr;
  const int slot = Next(s->ringCurrent, kHeaderRingSlots);
  MakeRoom(s, [&] { return s->ringOldest == s->ringCurrent && s->headers[slot]; });
  // The current version is written to its slot file before the ring leaves it, because going back
  // to it reads that file.
  if (s->headers[slot] || !StoreWriteSlotFile(s, s->ringCurrent)) return nullptr;
  HMEM handle = 0;
  ScoreHeader* fresh = StoreNewHeader(s, &handle);
  if (!fresh) return nullptr;  // the ring is as it was
  s->headerHandles[slot] = handle;
  s->headers[slot] = fresh;
  s->ringCurrent = s->ringNewest = static_cast<int16_t>(slot);
  Push(s, kJournalCommit);
  return fresh;
}

// Takes back the newest recording without touching the score itself: the entries go, and with them
// the files, copies and images they own. It refuses when something could still be redone.
int UndoCancelStep(ScoreStore* s) {
  if (!s || s->journalOldest == s->journalNewest || s->journalCurrent != s->journalNewest) return 0;
  UndoRings& r = Rings(s);
  switch (s->journalKinds[s->journalNewest]) {
    case kJournalScoreFile:
      DeleteFile(r.files[static_cast<size_t>(s->fileNewest)]);
      s->fileNewest = s->fileCurrent = Prev(s->fileNewest, kFileRingSize);
      PopNewest(s);
      break;
    case kJournalCursors: {
      r.cursors[static_cast<size_t>(s->cursorNewest)] = CursorImage{};
      s->cursorNewest = s->cursorCurrent = Prev(s->cursorNewest, kCursorRingSize);
      PopNewest(s);
      const int kind = s->journalKinds[s->journalNewest];
      // The entry under the cursor image tells how the step began: a single copy, one group, two
      // groups or, with -1, something that is left alone.
      const int groups = kind == kJournalStaff ? 0 : kind == kJournalSystem ? 1 : kind == kJournalTwoSystems ? 2 : -1;
      if (groups == 0) {
        FreeCopy(r.copies[static_cast<size_t>(s->copyNewest)]);
        s->copyNewest = s->copyCurrent = Prev(s->copyNewest, kCopyRingSize);
        PopNewest(s);
      }
      for (int g = 0; g < groups; ++g) {
        PopNewest(s);  // closing marker
        // Copies are freed from the newest backwards until a marker comes up, so the number of
        // staves need not be known.
        while (s->journalKinds[s->journalNewest] == kJournalStaff) {
          FreeCopy(r.copies[static_cast<size_t>(s->copyNewest)]);
          s->copyNewest = s->copyCurrent = Prev(s->copyNewest, kCopyRingSize);
          PopNewest(s);
        }
        if (s->journalKinds[s->journalNewest] == kind) PopNewest(s);  // opening marker
      }
      break;
    }
    case kJournalStaff:
    case 1024:
    case 2048: return 1;
    default: return 0;
  }
  Recompute(s);
  return 1;
}

int UndoStep(ScoreStore* s, ScoreHeader** out) {
  if (!s || s->journalCurrent == Next(s->journalOldest, kJournal)) return 0;
  const Indexes saved = SaveIndexes(s);
  const int kind = s->journalKinds[s->journalCurrent];
  // Taken before the undo runs, since the numbers lie at the closing entry and UndoKind moves
  // journalCurrent away from it.
  const StepNumbers numbers = Rings(s).numbers[static_cast<size_t>(s->journalCurrent)];
  if (!UndoKind(s, kind)) {
    RestoreIndexes(s, saved);
    // The indexes are back at the step that failed, so undo is reported as impossible until the
    // next Recompute.
    s->canUndo = 0;
    s->canRedo = s->journalCurrent != s->journalNewest;
    return 0;
  }
  // The part as numbered before the step, not as the rule numbers the restored staves.
  if (numbers.part >= 0) PutPartBarlineNumbers(StoreGetCurrentHeader(s), numbers.part, numbers.before);
  if (out) *out = StoreGetCurrentHeader(s);
  Recompute(s);
  return kind;
}

int UndoRedoStep(ScoreStore* s, ScoreHeader** out) {
  if (!s || s->journalCurrent == s->journalNewest) return 0;
  const Indexes saved = SaveIndexes(s);
  s->journalCurrent = Next(s->journalCurrent, kJournal);
  if (!RedoKind(s, s->journalKinds[s->journalCurrent])) {
    RestoreIndexes(s, saved);
    return 0;
  }
  // Read after the redo, when journalCurrent has reached the closing entry that holds the numbers.
  const StepNumbers& numbers = Rings(s).numbers[static_cast<size_t>(s->journalCurrent)];
  if (numbers.part >= 0) PutPartBarlineNumbers(StoreGetCurrentHeader(s), numbers.part, numbers.after);
  if (out) *out = StoreGetCurrentHeader(s);
  Recompute(s);
  return s->journalKinds[s->journalCurrent];
}

// Drops one entry from the old end, or two when they are the neighbouring files of one step. The
// dropped slot becomes the new gap, and the entry after it the new base. A system step can be cut
// in the middle this way, and the distance and marker tests in the undo functions then refuse what
// is left of it.
int UndoDropOldest(ScoreStore* s) {
  if (!s || s->journalCurrent != s->journalNewest) return 0;
  UndoRings& r = Rings(s);
  const int first = Next(s->journalOldest, kJournal);
  const int kind = s->journalKinds[first];
  int owned = 0;
  switch (kind) {
    case kJournalCommit:
      if (s->ringCurrent != s->ringNewest) return 0;
      owned = kind;
      break;
    case kJournalScoreFile:
      if (s->fileCurrent != s->fileNewest) return 0;
      s->fileOldest = Next(s->fileOldest, kFileRingSize);
      // fileOldest moves first: like journalOldest it names an emptied slot, and the file to
      // delete is in the one after it.
      DeleteFile(r.files[static_cast<size_t>(s->fileOldest)]);
      if (KindAt(s, first + 1) == kJournalScoreFile && Next(first, kJournal) != s->journalCurrent) {
        // The pair's second entry and file go with it.
        s->journalOldest = Next(s->journalOldest, kJournal);
        s->journalKinds[s->journalOldest] = 0;
        s->fileOldest = Next(s->fileOldest, kFileRingSize);
        DeleteFile(r.files[static_cast<size_t>(s->fileOldest)]);
      }
      owned = kind;
      break;
    case kJournalCursors:
      if (s->cursorCurrent != s->cursorNewest) return 0;
      r.cursorOldest = Next(r.cursorOldest, kCursorRingSize);
      r.cursors[static_cast<size_t>(r.cursorOldest)] = CursorImage{};
      owned = kind;
      break;
    case kJournalStaff:
      if (s->copyCurrent != s->copyNewest) return 0;
      r.copyOldest = Next(r.copyOldest, kCopyRingSize);
      FreeCopy(r.copies[static_cast<size_t>(r.copyOldest)]);
      owned = kind;
      break;
    default: break;
  }
  s->journalOldest = Next(s->journalOldest, kJournal);
  s->journalKinds[s->journalOldest] = 0;
  // The base entry has changed, so the score versions before it can go now.
  ReleaseUnreachableVersions(s);
  Recompute(s);
  return owned;
}

int UndoDropNewest(ScoreStore* s) {
  if (!s || s->journalOldest == s->journalNewest) return 0;
  UndoRings& r = Rings(s);
  switch (s->journalKinds[s->journalNewest]) {
    case kJournalCommit: StoreDropNewestSlot(s); break;
    case kJournalScoreFile:
      DeleteFile(r.files[static_cast<size_t>(s->fileNewest)]);
      s->fileNewest = Prev(s->fileNewest, kFileRingSize);
      // A step's after file takes its before file with it, and a commit recorded between them.
      if (Dist(s->fileNewest, s->fileOldest, kFileRingSize) % 2 == 1) {
        const int16_t j = Prev(s->journalNewest, kJournal), before = Prev(j, kJournal);
        if (s->journalKinds[j] == kJournalCommit && j != s->journalCurrent && s->journalKinds[before] == kJournalScoreFile &&
            before != s->journalCurrent && s->ringCurrent != s->ringNewest) {
          s->journalKinds[s->journalNewest] = 0;
          s->journalNewest = j;
          StoreDropNewestSlot(s);
        }
        if (KindAt(s, s->journalNewest - 1) == kJournalScoreFile && Prev(s->journalNewest, kJournal) != s->journalCurrent) {
          s->journalKinds[s->journalNewest] = 0;
          s->journalNewest = Prev(s->journalNewest, kJournal);
          DeleteFile(r.files[static_cast<size_t>(s->fileNewest)]);
          s->fileNewest = Prev(s->fileNewest, kFileRingSize);
        }
      }
      break;
    case kJournalCursors:
      r.cursors[static_cast<size_t>(s->cursorNewest)] = CursorImage{};
      s->cursorNewest = Prev(s->cursorNewest, kCursorRingSize);
      break;
    case kJournalStaff:
      FreeCopy(r.copies[static_cast<size_t>(s->copyNewest)]);
      s->copyNewest = Prev(s->copyNewest, kCopyRingSize);
      break;
    default: break;
  }
  s->journalKinds[s->journalNewest] = 0;
  // While redo entries are dropped, current lies further back and stays. It moves when the entry
  // it stands on is itself removed.
  if (s->journalCurrent == s->journalNewest) s->journalCurrent = Prev(s->journalCurrent, kJournal);
  s->journalNewest = Prev(s->journalNewest, kJournal);
  Recompute(s);
  return 1;
}

int UndoDropRedo(ScoreStore* s) {
  if (!s) return 0;
  // The newest end comes back until it meets the current entry, each call releasing what the entry
  // owned.
  while (s->journalCurrent != s->journalNewest)
    if (!UndoDropNewest(s)) return 0;
  return 1;
}

void UndoClearAll(ScoreStore* s) {
  if (!s) return;
  auto it = g_rings.find(s);
  if (it != g_rings.end()) {
    UndoRings& r = *it->second;
    for (QString& name : r.files) DeleteFile(name);
    for (CursorImage& image : r.cursors) image = CursorImage{};
    for (StaffCopy& copy : r.copies) FreeCopy(copy);
  }
  StoreClearSlots(s);
  for (int16_t& kind : s->journalKinds) kind = 0;
  // One entry right after the oldest slot is the state in which Recompute, too, would allow
  // neither undo nor redo.
  s->journalCurrent = s->journalNewest = Next(s->journalOldest, kJournal);
  s->journalKinds[s->journalCurrent] = kJournalCommit;  // the current version, as in a new store
  s->canUndo = s->canRedo = 0;
}

void UndoReleaseStore(ScoreStore* store) {
  UndoClearAll(store);
  // Erased after the clearing, which still needs the rings to find the files and blocks. The map
  // is keyed by address, so an entry left here could be taken up by a later store at the same
  // place.
  g_rings.erase(store);
  StoreReleaseSlotFiles(store);
}

QString UndoFileName(const ScoreStore* store, int slot) {
  return Rings(store).files[static_cast<size_t>(slot % kFileRingSize)];
}
HMEM UndoCopyBlock(const ScoreStore* store, int slot) {
  return Rings(store).copies[static_cast<size_t>(slot % kCopyRingSize)].block;
}
// The base entry is included, so a cleared history counts 1.
int UndoEntryCount(const ScoreStore* s) { return s ? Dist(s->journalNewest, s->journalOldest, kJournal) : 0; }

int CursorEnterSavedRow(ScoreHeader* header, int row, const CursorPosition& image) {
  if (!CursorRow(header, row)) return 0;
  // The row leaves its part first and then enters level by level. A level that no longer exists
  // ends the chain with 0, and the row stays where it got to.
  CursorLeavePart(header, row);
  return CursorEnterPart(header, row, image.part) && CursorEnterPage(header, row, image.page) &&
         CursorEnterSystem(header, row, image.system) && CursorEnterStaff(header, row, image.staff);
}
