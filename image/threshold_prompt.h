// The question for a threshold level, asked by the caller that reads grey pages (the threshold
// dialog of the layer that owns it); null: the proposal stands.
#pragma once

// Returns the level to use, given the proposed one.
using ThresholdLevelPrompt = int (*)(int proposed);
