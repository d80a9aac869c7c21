// The score engine's layout behind the seams of the score model: chord relayout, stem metrics,
// sign placement and the staff relayout after beaming. Each finds the engine working on the
// header; without one they do what the null services do.
#pragma once

class ChordEditService;
class ScoreLayoutService;
class BeamLayoutService;

ChordEditService& EngineChordEditing();
ScoreLayoutService& EngineScoreLayout();
BeamLayoutService& EngineBeamLayout();
