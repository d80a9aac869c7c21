// The question for a threshold level, answered by the user-interface layer.
#pragma once

// Returns the level to use, given the proposed one. The installed default keeps the proposal.
using ThresholdLevelPrompt = int (*)(int proposed);

int AskThresholdLevel(int proposed);
// Installs the prompt (nullptr restores the default); returns the previous one, nullptr for the
// default.
ThresholdLevelPrompt SetThresholdLevelPrompt(ThresholdLevelPrompt prompt);
