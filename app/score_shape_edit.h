// The score view's Edit Shape drags served by the engine: the column drag of the selected chord
// columns and the drag of one object or handle. The other mouse requests keep their null answers.
#pragma once

#include "score/document/emf_view_mouse.h"

ScoreMouseService& EngineShapeEditing();
