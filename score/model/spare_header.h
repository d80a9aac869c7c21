// The spare header (slot 8 of the store): the working copy of a structural edit. It is filled
// from the current header with the stream blocks shared, edited, and committed by the document
// into a new ring slot (UndoPushScoreSnapshot); freeing it frees only the blocks no other header
// lists.
#pragma once

struct ScoreStore;
struct ScoreHeader;

// A new spare header (a spare left from an earlier edit is freed first); null on failure.
ScoreHeader* StoreAllocSpareHeader(ScoreStore* store);
// The current header's data and whole tree into the spare, streams shared; 1 on success.
int StoreFillSpareHeader(ScoreStore* store);
// The spare's score data into the current header (after a commit); 0 on failure.
int StoreCopySpareHeaderData(ScoreStore* store);
// Frees the spare header; 1, or 0 when there is none.
int StoreFreeSpareHeader(ScoreStore* store);
// Rows 0-2 of the spare follow the current header's row 0 staff, and after a commit those of the
// current header follow the previous header's.
int StoreFollowIntoSpare(ScoreStore* store);
int StoreFollowAfterCommit(ScoreStore* store);
