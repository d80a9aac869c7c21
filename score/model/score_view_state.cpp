/*
 * Plain setters that store values as given, without range checks or notices.
 */
#include "score/model/score_view_state.h"

void ScoreViewState::SetCurrentPart(int part) { currentPart_ = part; }

void ScoreViewState::SetPlayPosition(uint32_t address) { playPosition_ = address; }

void ScoreViewState::SetPreview(bool on) { preview_ = on; }
