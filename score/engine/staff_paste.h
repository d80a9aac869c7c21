// Paste of the marked records of staves ("EMFD" elements of kind 1): the target of a paste, the
// staff under a drop point, room cleared for the pasted width, and the records re-inserted one by
// one through the editing operations, so that pasted stems join the target's columns and get
// fresh identifiers.
#pragma once

#include <QByteArray>

#include <cstdint>

#include "score/model/score_store.h"

class CScoreEngine;

// What row 0's score offers as a paste target: 5 a marked part, 4 a marked page, 3 a marked
// system (point: its left and top), 1 staves with marked records (point: the smallest page x of a
// staff's first marked record, the middle of the first such staff), 0 nothing. Row 3 is left on
// the block found (for staves, the first staff with marked records); row 0 does not move.
int ClipboardTargetKind(ScoreHeader* header, ShortPoint* point);
// Row 0 onto the staff of its page under (or nearest to) a page point; 0 when the page has no system.
int PasteLocateStaff(ScoreHeader* header, ShortPoint point);
// Consecutive staff-records elements from a position of a checked block: their count and the
// largest right edge of their records. The count.
int ClipboardMeasureStaves(const QByteArray& block, int position, int* count, int* width);
// Deletes, on `staves` staves from row 0's, the records within page x .. x + width; 1 when
// anything went. Row 0 keeps its staff.
int PasteClearRange(ScoreHeader* header, int staves, int x, int width, int* changed);

// Copies a pasted record's fields over the record an editing operation made, keeping the target's
// structural fields.
void RecordCopyFields(uint8_t* stream, int kind, uint8_t* target, const uint8_t* source);
// Marks (on) or clears the records between two offsets: columns and stems of the flagged voices
// (all voices without flags) with their group, other kinds only with allKinds. The records changed.
int StaffMarkRange(uint8_t* stream, int from, int to, const uint32_t* voiceFlags, bool allKinds, bool on);

// One staff-records element at `position` of a checked block pasted into row 0's staff at page x;
// its clef and key reported. The bytes of the element consumed (through its closing zeros), 0 when
// refused.
int StaffPasteRecords(ScoreHeader* header, const QByteArray& block, int position, int x, bool insertObjects,
                      const uint32_t* voiceFlags, int* changed, int* clef, int* key);
// For a barline followed by a clef, the distance from the barline's right edge to the right edge of
// the last of the clef, key and time signatures after it; 0 otherwise.
int MeasurePrefixWidth(uint8_t* stream, int barline);
// Copies the records between two offsets of a staff stream of another score (standing on one of
// the source engine's rows) into row 0's staff of the target score, after the target barline:
// tempo marks and measure rests stay behind, and when a measure rest was met a rest of `mode`
// (1 a breve, else the measure count) fills the middle of the `width` after the barline in the
// first flagged voice. The marks of both staves are cleared. 1, 0 when refused.
int StaffCopyMeasuresFrom(CScoreEngine* source, uint8_t* sourceStream, int first, int last, int sourceBarline,
                          CScoreEngine* target, int targetBarline, int width, int mode, const uint32_t* voiceFlags);
// Consecutive staff-records elements from `position` into consecutive staves from row 0's at page
// x; 1 when anything was pasted. `changed` is set when a measure rest was pasted.
int PasteStaves(ScoreHeader* header, const QByteArray& block, int position, int x, const uint32_t* voiceFlags,
                int* changed);

