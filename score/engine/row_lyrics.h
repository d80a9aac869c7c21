// Lyric syllables drawn one at a time, outside the lyric pass of the row painter.
#pragma once

#include "platform/ui/draw_context.h"

class CScoreEngine;
struct CStaffContext;

// One verse line (taken modulo the lyric's lines) of the lyric of a visible "vrte" column, in the
// selection colour when highlighted, moved by (dx, dy). 1 when drawn, 0 when the column has no
// such lyric or no font could be made.
int DrawLyricSyllable(CScoreEngine& engine, int row, DrawContext* dc, int columnOffset, CStaffContext& ctx,
                      int verseLine, bool highlight, int dx, int dy);
