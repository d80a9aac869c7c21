/*
 * Holds the single slot for the graph service, which falls back to a service that makes do-nothing
 * buffers and managers. Callers can therefore use the created objects without first testing
 * whether a real service is installed.
 */
#include "score/model/controller_graph.h"

#include "platform/service_slot.h"

namespace {

// Must stay above the slot, which is built with a reference to it.
ControllerGraphService g_nullGraphService;
ServiceSlot<ControllerGraphService> g_graphService{g_nullGraphService};

}  // namespace

std::unique_ptr<ControllerTempoBuffer> ControllerGraphService::CreateTempoBuffer(CScore*) {
  return std::make_unique<ControllerTempoBuffer>();
}

std::unique_ptr<ControllerGraphManager> ControllerGraphService::CreateGraphManager(CScore*) {
  return std::make_unique<ControllerGraphManager>();
}

void ControllerGraphService::GetRanges(int* first, int* second) {
  *first = 30;
  *second = 200;
}

ControllerGraphService& ControllerGraphs() { return g_graphService.Get(); }
ControllerGraphService* SetControllerGraphService(ControllerGraphService* service) { return g_graphService.Install(service); }
