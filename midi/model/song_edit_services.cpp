/*
 * Keeps one slot for the column editor factory and one for the event list names, each set up
 * around a null service object, so callers work with a reference. The base class's own name
 * methods serve as the plain defaults.
 */
#include "midi/model/song_edit_services.h"

#include <cstdio>

#include "platform/service_slot.h"

namespace {
ColumnEditorFactory g_nullEditors;
ServiceSlot<ColumnEditorFactory> g_editors{g_nullEditors};
EventListNamesService g_nullNames;
ServiceSlot<EventListNamesService> g_names{g_nullNames};
const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
}  // namespace

ColumnEditorFactory& TheColumnEditorFactory() { return g_editors.Get(); }
ColumnEditorFactory* SetColumnEditorFactory(ColumnEditorFactory* f) { return g_editors.Install(f); }
EventListNamesService& TheEventListNamesService() { return g_names.Get(); }
EventListNamesService* SetEventListNamesService(EventListNamesService* s) { return g_names.Install(s); }

std::string EventListNamesService::ProgramName(int, int, int program) {
  return std::to_string(static_cast<unsigned>(program & 0x7F) + 1);
}

std::string EventListNamesService::KeyLabel(int, int, int note) {
  // The mask keeps the remainder a valid index into the twelve names; 127 gives "G-10".
  const int n = note & 0x7F;
  return std::string(kNoteNames[n % 12]) + "-" + std::to_string(n / 12);
}
