// Codes of the undo journal: the kind of each entry, and the level of a step (the kind of the entry
// that opens it).
#pragma once

enum UndoJournalKind : int {
  kJournalEmpty = 0,
  kJournalCommit = 16,      // a new header slot made current by the commit of a working copy
  kJournalScoreFile = 32,   // a whole-score snapshot file
  kJournalCursors = 64,     // the cursor rows' image taken when a staff step began
  kJournalSystem = 128,     // marker around the staff copies of one system
  kJournalTwoSystems = 256, // marker around those of the current and the following system
  kJournalStaff = 512,      // a copy of one staff stream
};

enum UndoLevel : int {
  kUndoWholeScore = kJournalScoreFile,
  kUndoSystem = kJournalSystem,
  kUndoTwoSystems = kJournalTwoSystems,
  kUndoStaff = kJournalStaff,
};
