#include "midi/model/score_link_service.h"

namespace {
ScoreLinkService g_null;
ScoreLinkService* g_service = &g_null;
}  // namespace

ScoreLinkService& TheScoreLinkService() { return *g_service; }

void SetScoreLinkService(ScoreLinkService* service) { g_service = service ? service : &g_null; }
