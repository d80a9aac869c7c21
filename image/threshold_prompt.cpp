/*
 * Asks the installed prompt for a threshold level; until one is installed, the proposed level
 * comes back unchanged.
 */
#include "image/threshold_prompt.h"

#include "platform/service_slot.h"

namespace {

int KeepProposal(int proposed) { return proposed; }

ServiceSlot<int(int)> g_prompt{KeepProposal};

}  // namespace

int AskThresholdLevel(int proposed) { return g_prompt.Get()(proposed); }
ThresholdLevelPrompt SetThresholdLevelPrompt(ThresholdLevelPrompt prompt) { return g_prompt.Install(prompt); }
