// Plain functions through which procedural code over a score header (recognition output, clean-up
// passes, structural edits, playback rendering) reaches the engine's layout. Each finds the engine
// working on the header (a null header: the current store's current one) and works on cursor row 0
// unless it takes a row. Without an engine they do nothing and return -1 (0 for counts).
#pragma once

#include <cstdint>

#include "platform/win_types.h"

struct ScoreHeader;

// Staves of every system of every part.
int ScoreCountAllStaves(ScoreHeader* header, int row);
// A tie half after the note at a staff point (or at a note offset) of row 0's staff: "tieb" for a
// mask whose low byte is 16 or more, else "tie-". Low 16 bits the new record's offset or -1, high
// 16 bits row 0's depth when it stands at no staff.
int32_t ScoreAddTieAtPoint(ScoreHeader* header, int x, int y, int mask);
int32_t ScoreAddTieAfterNote(ScoreHeader* header, int noteOffset, int mask);
// Beams the stems from the first note's to the last note's (-1: the first alone) of row 0's staff;
// the beam's page extent goes to out. The flags come back unchanged.
int ScoreBeamNotes(ScoreHeader* header, int firstNote, int lastNote, int flags, RECT* out);
// The stems of a chord column laid out again down (-1), up (1) or automatically (other values).
void ScoreSetChordStemDirection(ScoreHeader* header, int columnOffset, int direction);
// The curve of the tie at `tie` (joined with `end`) between two score points, below when `side`
// is not 0; the offset shaped or -1.
int ScoreShapeTie(ScoreHeader* header, int tie, int end, int x1, int y1, int x2, int y2, int side, int flag);
// The slur at an offset of the row's staff shaped between two score points (side > 0 below, < 0
// above, 0 as stored); its offset or -1.
int ScorePlaceSlur(ScoreHeader* header, int slur, int side, POINT start, int row, POINT end);
int ScoreRelayoutChord(ScoreHeader* header, int columnOffset);
// The glissando checks over a scope (32 score, 64 part, 128 page, 256 system): 0 either way.
int ScoreCheckGlissandos(ScoreHeader* header, int scope);
// Whether the staff at a packed address holds stems that count, with the staves its glissandos
// reach in the previous and next systems (-1 none); the low byte of the answer, 0 without an engine.
int ScoreCheckStaffLinks(ScoreHeader* header, int row, uint32_t address, uint32_t* previous, uint32_t* next);
// Staff joins: a staff is joined to the same staff of the previous or next system when a glissando
// runs on across the system break. The neighbours of the staff at a packed address (-1 at the
// chain's ends); 1 when it is joined, 0 when not or without an engine. The row keeps its place.
int GetStaffJoinLinks(ScoreHeader* header, int row, uint32_t address, int32_t* previous, int32_t* next);
// The packed address of the row's staff when it is joined, else -1.
int32_t GetStaffJoinAddress(ScoreHeader* header, int row);
// Moves the address on to the next staff of its chain; 0 at the chain's end (the address stays).
int StepStaffJoin(ScoreHeader* header, int row, uint32_t* address);
// 1 while new notes take the new-note mark: the option bit 0x80 of the score settings' byte 38
// and the application's mode bit 0x4000.
int NewNoteMarkEnabled();
int ScorePlaceClef(ScoreHeader* header, int offset, int x, int row);
int ScorePlaceKeySignature(ScoreHeader* header, int offset, int x, int row);
int ScorePlaceTimeSignature(ScoreHeader* header, int offset, int x, int row);

// The application's mode word as the engine reads and clears it; the null source is a word of 0.
using AppModeBitsSource = uint32_t&();
AppModeBitsSource* SetAppModeBitsSource(AppModeBitsSource* source);
// The application's mode word through the installed source.
uint32_t& EngineAppModeBits();
// Bit 3 of the mode word: the row painter stops after each object it draws.
constexpr uint32_t kAppStepDrawing = 0x8;

// The note tools' own entry bit (0x4000 of the mode word) while they run.
void SetNoteEntryActive(bool on);
