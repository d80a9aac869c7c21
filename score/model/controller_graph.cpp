#include "score/model/controller_graph.h"

namespace {

ControllerGraphService g_nullService;
ControllerGraphService* g_service = &g_nullService;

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

ControllerGraphService& ControllerGraphs() { return *g_service; }

ControllerGraphService* SetControllerGraphService(ControllerGraphService* service) {
  ControllerGraphService* previous = g_service;
  g_service = service ? service : &g_nullService;
  return previous;
}
