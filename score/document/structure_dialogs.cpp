/*
 * Keeps one replaceable service for the score dialogs and one for the transposer; both slots start
 * on a null object, so callers get a usable reference before a real implementation is installed.
 */
#include "score/document/structure_dialogs.h"

#include "platform/service_slot.h"

namespace {
StructureDialogsService g_nullStructureDialogs;
ScoreTransposerService g_nullTransposer;
ServiceSlot<StructureDialogsService> g_structureDialogs{g_nullStructureDialogs};
ServiceSlot<ScoreTransposerService> g_transposer{g_nullTransposer};
}  // namespace

StructureDialogsService& StructureDialogs() { return g_structureDialogs.Get(); }
StructureDialogsService* SetStructureDialogsService(StructureDialogsService* s) { return g_structureDialogs.Install(s); }
ScoreTransposerService& ScoreTransposer() { return g_transposer.Get(); }
ScoreTransposerService* SetScoreTransposerService(ScoreTransposerService* s) { return g_transposer.Install(s); }
