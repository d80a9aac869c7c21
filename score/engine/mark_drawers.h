// Drawers of line marks (ottava, ritenuto, accelerando, crescendo lines), mark glyphs (bowings,
// breath, pedal and fingering marks), tempo marks and the extent line of a slur's end record.
// Each draws one record of the row's staff and returns 1 (0 when the record is not of its kind).
#pragma once

#include "platform/ui/draw_context.h"

class CScoreEngine;
struct CStaffContext;

int DrawLineMark(CScoreEngine& engine, int row, DrawContext* dc, int offset, CStaffContext& ctx);
int DrawMarkGlyph(CScoreEngine& engine, int row, DrawContext* dc, int offset, CStaffContext& ctx);
int DrawTempoMark(CScoreEngine& engine, int row, DrawContext* dc, int offset, CStaffContext& ctx);
// A red dotted line at the slur end's x offset, for extent display.
int DrawSlurExtentLine(CScoreEngine& engine, int row, DrawContext* dc, int offset, CStaffContext& ctx);

// The end record ("^" of the same tag stem and identifier) of a line mark that starts at an
// offset of a locked stream, or -1 when the span is not a start with exactly one end.
int FindLineMarkEnd(uint8_t* stream, int startOffset);
