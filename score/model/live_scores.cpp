/*
 * Keeps one program-wide list of score pointers in the order they were added, without owning them;
 * lookups call into the listed scores, so a score must be removed before it is destroyed.
 */
#include "score/model/live_scores.h"

#include <algorithm>
#include <vector>

#include "score/model/score.h"
#include "score/model/score_store.h"

namespace {

std::vector<CScore*>& LiveScores() {
  static std::vector<CScore*> scores;
  return scores;
}

}  // namespace

void AddLiveScore(CScore* score) { LiveScores().push_back(score); }

void RemoveLiveScore(CScore* score) {
  auto& scores = LiveScores();
  scores.erase(std::remove(scores.begin(), scores.end(), score), scores.end());
}

CScore* FindLiveScore(ScoreHeader* header) {
  if (!header) return nullptr;
  for (CScore* score : LiveScores())
    if (score->GetScoreHeader() == header) return score;
  return nullptr;
}
