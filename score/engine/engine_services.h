// The score engine's layout behind the seams of the score model: chord relayout, stem metrics and
// sign placement. Each finds the engine working on the header; without one they do what the null
// services do.
#pragma once

class ChordEditService;
class ScoreLayoutService;

ChordEditService& EngineChordEditing();
ScoreLayoutService& EngineScoreLayout();
