/*
 * Lets the ENF reader use the engine's curve computation and tempo buffer without including the
 * engine's headers.
 */
#include "score/document/enf_engine_link.h"

#include "score/engine/bezier_curve.h"
#include "score/engine/score_engine.h"
#include "platform/geometry.h"

// The curve bows to the left of its direction: upward from left to right.
void LegacyCurveInnerPoints(ShortPoint first, ShortPoint second, bool endOnTop, ShortPoint* a, ShortPoint* b,
                            bool tie) {
  BezierCurve curve{};
  const POINT from{first.x, first.y}, to{second.x, second.y};
  // The bow side is chosen by the direction of computing. For ends (0,0) and (100,0) with endOnTop
  // set, the curve runs from right to left and so bows down; the inner points are swapped back
  // afterwards.
  const bool forward = !endOnTop == (from.x <= to.x);
  curve.p0 = forward ? from : to;
  curve.p3 = forward ? to : from;
  if (!ComputeCurveControlPoints(&curve, !tie)) curve.p1 = curve.p2 = curve.p0;
  const POINT inner1 = forward ? curve.p1 : curve.p2, inner2 = forward ? curve.p2 : curve.p1;
  a->x = static_cast<int16_t>(inner1.x);
  a->y = static_cast<int16_t>(inner1.y);
  b->x = static_cast<int16_t>(inner2.x);
  b->y = static_cast<int16_t>(inner2.y);
}

void RebuildEngineTempoBuffer(ScoreHeader* header) {
  if (CScoreEngine* engine = FindScoreEngine(header)) engine->RebuildTempoBuffer();
}
