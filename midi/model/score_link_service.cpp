/*
 * Keeps one program-wide slot for the score service, which falls back to a stateless null object.
 */
#include "midi/model/score_link_service.h"

#include "platform/service_slot.h"

namespace {
ScoreLinkService g_null;
ServiceSlot<ScoreLinkService> g_service{g_null};
}  // namespace

ScoreLinkService& TheScoreLinkService() { return g_service.Get(); }
ScoreLinkService* SetScoreLinkService(ScoreLinkService* service) { return g_service.Install(service); }
