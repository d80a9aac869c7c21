/*
 * Resolves staff numbers for playback and gives range-checked access to the velocity, tempo and
 * articulation values in theScoreDocumentSettings. Getters answer a kind outside their table with
 * a fixed fallback, and setters ignore it.
 */
#include "score/model/playback_tables.h"

#include <algorithm>
#include <iterator>

#include "settings/settings_records.h"
#include "platform/bytes.h"
#include "score/model/block_cursor.h"

namespace {
constexpr int kDefaultVelocities[16] = {0, 0, 0, 45, 55, 65, 75, 85, 95, 105, 115, 110, 110, 35, 125, 80};
}  // namespace

int GetPlaybackStaffIndex(ScoreHeader* header, int row) {
  const int staff = CursorGetStaffIndex(header, row);
  const uint8_t* table = CursorGetActiveStaffTable(header, row);
  if (staff < 0 || !table) return staff;
  // The cast only satisfies Entry's parameter type; the table is read, not changed.
  const int id = staff_table::Entry(const_cast<uint8_t*>(table), staff)[staff_table::kId];
  return id < 37 ? id : staff;
}

int CursorFindStaffById(ScoreHeader* header, int row, int identifier) {
  uint8_t* table = CursorGetActiveStaffTable(header, row);
  if (!table) return -1;
  const int count = std::min<int>(staff_table::Count(table), staff_table::kMaxEntries);
  for (int i = 0; i < count; ++i)
    if (staff_table::Entry(table, i)[staff_table::kId] == identifier) return i;
  return -1;
}

// The fallback 85 equals the built-in default of kind 7.
int GetDynamicVelocity(int kind) {
  return kind >= 0 && kind < 16 ? theScoreDocumentSettings.dynamicVelocities[kind] : 85;
}
int GetDefaultDynamicVelocity(int kind) { return kind >= 0 && kind < 16 ? kDefaultVelocities[kind] : 85; }
void SetDynamicVelocity(int kind, int velocity) {
  // Clamped before narrowing to a byte, so 200 is stored as 127 and -5 as 0.
  if (kind >= 0 && kind < 16) theScoreDocumentSettings.dynamicVelocities[kind] = static_cast<uint8_t>(std::clamp(velocity, 0, 127));
}

int GetTempoMarkTempo(int kind) {
  // Kinds count from 1 and take two little-endian bytes each, so kind 3 is read at byte 4.
  return kind >= 1 && kind <= 8 ? GetLE16(theScoreDocumentSettings.tempoMarkTempos, 2 * static_cast<size_t>(kind - 1)) : 120;
}
// Steps of 30 from 30 to 240; kind 4 gives 120, the same as the fallback.
int GetDefaultTempoMarkTempo(int kind) { return kind >= 1 && kind <= 8 ? 30 * kind : 120; }
void SetTempoMarkTempo(int kind, int tempo) {
  if (kind >= 1 && kind <= 8)
    PutLE16(theScoreDocumentSettings.tempoMarkTempos, 2 * static_cast<size_t>(kind - 1),
            static_cast<uint16_t>(std::clamp(tempo, 0, 0xFFFF)));
}

int GetSpanMarkDefaultValue() { return theScoreDocumentSettings.spanMarkDefault; }

int GetArticulationValue(int kind) {
  return kind >= 0 && kind < 4 ? theScoreDocumentSettings.articulationValues[kind] : 0;
}
