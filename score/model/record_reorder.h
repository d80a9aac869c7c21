// Keeping a staff's records in x order: a record moved to its place among the others by x.
#pragma once

struct ScoreHeader;

// Moves the record at an offset of the row's staff to its place by x (after the staff's opening
// clef, key and time signatures; chord columns with their whole group). The new place (the
// offset before the move where it now stands: a record moved towards the end stands at the
// place minus its length), 0 when it stays, -1 for an arpeggio, a continuation other than a
// pedal change point, or no record there. With `render` the staff's playback is rendered again.
int StaffReorderRecordByX(ScoreHeader* header, int row, int offset, bool render);
// Moves `count` records from `from` to the place `to` of the row's staff (an exchange of the two
// byte ranges); false when a count or offset is not positive or not on a record.
bool StaffMoveRecords(ScoreHeader* header, int row, int from, int to, int count);
