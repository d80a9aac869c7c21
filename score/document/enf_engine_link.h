// The score engine's side of the ENF reader: curves of old files and the tempo buffer.
#pragma once

#include "platform/geometry.h"

struct ScoreHeader;

// The inner points a new tie or slur between the two ends of an old file's curve takes: bowed down
// when the ends lie on top of the curve's extent, else up. a is the point next to the first end.
void LegacyCurveInnerPoints(ShortPoint first, ShortPoint second, bool endOnTop, ShortPoint* a, ShortPoint* b,
                            bool tie);
// The tempo buffer of the engine working on the header built again (nothing without one).
void RebuildEngineTempoBuffer(ScoreHeader* header);
