// Chord columns, stems and notes: stepping through a column, voices, staff steps of points, stem
// and note search, insertion positions and the layout of note heads and dots. Points are in staff
// coordinates unless a function says page point. Failures return -1.
#pragma once

#include <cstdint>

#include "score/model/chord_group.h"
#include "score/model/record_fields.h"
#include "score/model/score_store.h"

// Stem flag bits (stem +18).
constexpr uint8_t kStemFlagsDrawn = stem::kFlagsDrawn, kStemBeamed = stem::kBeamed, kStemDown = stem::kDown,
                  kStemUp = stem::kUp;
// Note position bits (not~ +10).
constexpr uint8_t kNoteOnStaffBelow = note::kOnStaffBelow, kNoteOnStaffAbove = note::kOnStaffAbove,
                  kNoteHeadLeft = note::kHeadLeft, kNoteHeadRight = note::kHeadRight;

int CursorNextStem(ScoreHeader* header, int row, int mode);
int CursorNextNote(ScoreHeader* header, int row, int mode);
void StemAssignVoice(uint8_t* stream, uint8_t* stem, int voice);
void StemReassignVoice(uint8_t* stream, uint8_t* stem, int voice);

int StaffPositionAtPoint(ScoreHeader* header, int row, ShortPoint point);
// Step of a page point for a note of row 0's staff, possibly on the staff above (flags 32) or
// below (flags 16).
int StaffPitchPositionAtPoint(ScoreHeader* header, ShortPoint pagePoint, int* crossFlags);
int StaffFindStemAtPoint(ScoreHeader* header, int row, ShortPoint pagePoint);
int ChordFindStemAtPoint(ScoreHeader* header, int row, ShortPoint point, int duration);
int ChordGetHeadExtent(ScoreHeader* header, ShortRect* rect);
int ChordSeekStemAppendPosition(ScoreHeader* header, int row);
int ChordSeekStemInsertPosition(ScoreHeader* header, int row, ShortPoint point, int stemFlags, int noteFlag);
int StemSeekNotePosition(ScoreHeader* header, int row, int step);
int StemFindBeamRecord(ScoreHeader* header, int row);
int StemFindNoteAtPoint(ScoreHeader* header, int row, ShortPoint point);
// The note whose head, as drawn, holds a page point of the row's staff (a hit on the column, or on
// a tie, slur or beam over it); the row's staff slot is set on its column, stem and note. -1 when
// no head is there. (stem_layout.cpp)
int StaffFindNoteHeadAtPoint(ScoreHeader* header, int row, ShortPoint page);
int StemArrangeNoteHeads(ScoreHeader* header, int row);

uint16_t TakeRecordId();
// Ticks of a duration word: code in the low byte (0 counts as a quarter), dots in bits 8-11.
int32_t DurationTicks(uint16_t durationWord);
// Step of a note for comparisons within its stem: 64 more on the staff above, 64 less below.
int NoteEffectiveStep(const uint8_t* note);
