// Drawing the lines that join a note shown on a neighbouring staff to the stems before and after
// it in its voice.
#pragma once

#include "platform/ui/draw_context.h"

class CScoreEngine;
struct CStaffContext;

// For a "not~" record drawn on the staff below or above; 1 when it is such a note, else 0.
int DrawCrossStaffLines(CScoreEngine& engine, int row, DrawContext* dc, int offset, CStaffContext& ctx);
