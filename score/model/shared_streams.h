// Ownership of staff stream blocks shared between the headers of one store.
//
// The kept slots of the header ring and the spare header list stream blocks by handle, and the
// headers of successive versions share the blocks of the staves they have in common: a working
// copy takes the handles over, not the bytes. A block belongs to every header that lists it and is
// freed when the last of them lets it go: when a header is freed (a ring slot dropped by the
// journal, the spare after a commit) or when a staff is removed from a header. The users are
// counted from the headers' trees at that moment instead of being kept in a count beside them, so
// the count cannot drift from what the trees list. Staff copies and snapshot files hold bytes,
// never handles, and keep no block alive.
#pragma once

#include "platform/memory.h"

struct ScoreStore;
struct ScoreHeader;

// Headers of the store (ring slots and spare) whose trees list the stream.
int StoreCountStreamUsers(const ScoreStore* store, HMEM stream);
// Removes row 0's staff from its system; the block is freed when no header of the store lists it
// any more. 1 on success, 0 below staff depth.
int StoreDeleteSharedStaff(ScoreStore* store, ScoreHeader* header);
// Frees the part, page and system blocks of a header and the streams no other header of the store
// lists, and its tempo table; the header is left with no parts and its rows at score depth.
void StoreReleaseHeaderTree(ScoreStore* store, ScoreHeader* header);
