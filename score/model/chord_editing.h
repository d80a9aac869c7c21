// Putting notes and rests into row 0's staff at a page point and taking them out again: chords,
// notes, stems, grace notes and the records that follow a note. Results carry the offset of the
// chord column worked on in the low 16 bits, or -1 there on failure.
#pragma once

#include <cstdint>

#include "score/model/score_store.h"

// StaffInsertChordAtPoint's result for a column that already holds four stems.
constexpr int kColumnFull = -2;
// Order flag bit: place the stem by its pitch even when the column has stems.
constexpr int kOrderByPitch = 0x80;

int StaffInsertChordAtPoint(ScoreHeader* header, ShortPoint page, int duration, int dots, int stemFlags, int noteFlag,
                            int beamLines, int order, int beamContinuation);
int ChordAddNoteAtPoint(ScoreHeader* header, ShortPoint page, int duration);
// The stem that a note at the point joins (row 0's slot on its column and stem); its offset.
int StaffFindChordForNote(ScoreHeader* header, ShortPoint page, int duration);
int StaffMoveNoteAtPoint(ScoreHeader* header, ShortPoint from, ShortPoint to);
int StaffRemoveNoteAtPoint(ScoreHeader* header, ShortPoint page);
int StaffRemoveChordAtPoint(ScoreHeader* header, ShortPoint page, int duration, int dots, int stemFlags, int chordFlag,
                            int beamLines, int grace, int wholeStaff);
// With a related stem of the changed beam group: that stem's column in the high 16 bits.
int32_t StaffChangeStemAtPoint(ScoreHeader* header, ShortPoint page, int duration, int dots, int stemFlags,
                               int chordFlag, int beamLines, int grace);
int StaffInsertGraceNote(ScoreHeader* header, ShortPoint page, int duration, int dots, int stemFlags, int noteFlag,
                         int beamLines);

// A zeroed record of a kind behind the note group (after the ties) of a note of row 0's staff;
// nullptr on failure.
uint8_t* NoteInsertRecordAfter(ScoreHeader* header, int noteOffset, int length, int kind);
uint8_t* NoteInsertRecordAfterAtPoint(ScoreHeader* header, ShortPoint page, int length, int kind);
// The "vrte" column under a page point that a new stem joins (its heads near the point), -1 when
// a new column is to be made, kNoColumnHere when the point's column may take no stem.
constexpr int kNoColumnHere = -3;
int StaffFindJoinColumn(ScoreHeader* header, ShortPoint page);
// The note of row 0's staff under a page point (slot on its column, stem and note); -1 when none.
int StaffFindNoteAtPoint(ScoreHeader* header, ShortPoint page);
