#include "score/document/enf_engine_link.h"

#include "platform/geometry.h"
#include "score/document/emf_score.h"
#include "score/engine/bezier_curve.h"
#include "score/engine/score_engine.h"
#include "score/model/chord_entry_points.h"

namespace {

class EngineEnf final : public EnfEngineService {
 public:
  // The inner points a new tie or slur between the two ends would take: bowed down when the ends
  // lie on top of the curve's extent, else up. a is the point next to the first end.
  void ConvertLegacyCurve(ShortPoint first, ShortPoint second, bool endOnTop, ShortPoint* a, ShortPoint* b,
                          bool tie) override {
    BezierCurve curve{};
    const POINT from{first.x, first.y}, to{second.x, second.y};
    // The curve bows to the left of its direction: upward from left to right.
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
  void UpdateLyricConnections(ScoreHeader* header, int row) override { ScoreUpdateLyricConnections(header, row); }
  void RebuildTempoBuffer(ScoreHeader* header) override {
    if (CScoreEngine* engine = FindScoreEngine(header)) engine->RebuildTempoBuffer();
  }
};

}  // namespace

EnfEngineService& EngineEnfService() {
  static EngineEnf service;
  return service;
}
