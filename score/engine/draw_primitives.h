// Drawing primitives under the drawers of the record kinds: beamed stems and beam levels, the
// marks around a stem, curve shapes, lyric lines, the note-entry cursor's ledger lines, and the
// small look-ups they share. Coordinates are staff-relative view units.
#pragma once

#include <cstdint>

#include "platform/ui/draw_context.h"
#include "score/engine/staff_context.h"

void DrawBeamedStem(DrawContext* dc, int stemX, const RECT& line, const uint8_t* stem, const CStaffContext& ctx,
                    COLORREF color, bool grace, int extra);
void DrawBeamSegment(DrawContext* dc, int level, int x1, int x2, const RECT& line, bool side,
                     const CStaffContext& ctx, bool grace, int shift);
int LineYAt(int x1, int y1, int x2, int y2, int x);
int DrawStemMarks(DrawContext* dc, const uint8_t* stem, int stemX, const CStaffContext& ctx, int dx, int dy);
int OrnamentAccidentalSymbol(int ornament);
// The symbol of a note's accidental byte (plain or in parentheses, grace or normal size); -1 for
// none.
int AccidentalSymbol(int accidental, bool grace);

// The inner control points of a curve between two ends; side turns its bulge over.
void ComputeSlurControls(int x1, int y1, int x2, int y2, bool side, POINT* p1, POINT* p2, bool longCurve);
int DrawTupletArc(DrawContext* dc, const RECT& ends, bool reversed, int thickness);
void DrawEndHandles(DrawContext* dc, RECT r);
bool IsUncommonTupletRatio(const uint8_t* tuplet);

// Inverts the ledger lines of the note-entry cursor; null arguments forget the last position.
int InvertCursorLedgerLines(DrawContext* dc, const POINT* point, const CStaffContext* ctx, int dx, int dy);

// Symbol tables: a null-terminated list of rows, the first holding the keys (ending with 0).
using SymbolTable = const int16_t* const*;
int LookupSymbolColumn(int key, SymbolTable table, int* values);
int FindShortKey(int key, const int16_t* list);
int StepFromY(int staffHeight, int dy);

// The tables of note heads, flags, grace heads and flags and rests by duration code.
extern const int16_t* const NoteSymbolTable[];
