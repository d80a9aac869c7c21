#include "image/threshold_prompt.h"

namespace {

int KeepProposal(int proposed) { return proposed; }

ThresholdLevelPrompt g_prompt = KeepProposal;

}  // namespace

int AskThresholdLevel(int proposed) { return g_prompt(proposed); }

ThresholdLevelPrompt SetThresholdLevelPrompt(ThresholdLevelPrompt prompt) {
  ThresholdLevelPrompt previous = g_prompt;
  g_prompt = prompt ? prompt : KeepProposal;
  return previous;
}
