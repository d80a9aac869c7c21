// The line of a glissando between two stems of one voice (byte 28: 128 on the first stem, 192 on
// the second). A line whose partner lies in another system runs to the edge of the staff lines.
#pragma once

#include <cstdint>

#include "platform/ui/draw_context.h"
#include "platform/win_types.h"
#include "score/engine/staff_context.h"

class CScoreEngine;

// Where the line meets the stem, staff-relative: the extent's right edge for 128, its left for
// 192; its top for a stem down, bottom for a stem up, middle otherwise. (-1, -1) for a record that
// is no stem; x is -1 for a stem without a glissando.
POINT GetGlissandoAnchor(const uint8_t* stem);
// The anchor scaled by the context's zoom and moved by its view origin.
POINT GetGlissandoAnchorOnPage(const uint8_t* stem, const CStaffContext& ctx);
// Draws the line of the stem at the offset with a pen of the view line thickness in the current
// text colour; nothing when the partner is not found.
void DrawGlissando(CScoreEngine& engine, int row, DrawContext* dc, int stemOffset, const CStaffContext& ctx, int dx,
                   int dy);
