/*
 * Turns the note velocities of a staff stream into curve points and puts an edited curve back into
 * the notes. Both directions walk the records through the same grouping, so a group has the same x
 * and notes when written as when read. Writing changes note bytes in place and carries a search
 * index from group to group, which counts on the groups coming in rising x.
 */
#include "midi_views/score_velocity_graph.h"

#include <algorithm>

#include "midi/model/controller_graph_transfer.h"
#include "playback/graph_data.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_stream.h"

namespace {

// Calls `note` for every note record and `group` (x, notes) for every stem group that has notes,
// in stream order: a stem at another x than the group's closes it, and so does the end.
template <typename Group>
void ForStemGroups(uint8_t* stave, Group group) {
  if (!stave) return;
  uint8_t* records = StreamRecordAt(stave, 0);
  const int send = StreamSendOffset(stave);
  const int end = GetU16(stave, stream::kRecordsEnd);
  std::vector<uint8_t*> notes;
  bool open = false;
  int x = 0;
  for (int at = 0; at <= send && at < end;) {
    uint8_t* r = records + at;
    const int kind = RecordGetKind(r);
    if (kind == kKindNote) {
      notes.push_back(r);
    } else if (kind == kKindStem) {
      const int stemX = Get16(r, record::kLeft);
      // Notes follow their stem in the stream. Stem 40, note a, stem 40, note b, stem 72 gives one
      // group at 40 with a and b.
      if (!open || stemX != x) {
        if (!notes.empty()) group(x, notes);
        notes.clear();
        x = stemX;
        open = true;
      }
    }
    // A record of length 0 would never advance the walk.
    if (r[record::kLength] == 0) break;
    at += r[record::kLength];
  }
  if (!notes.empty()) group(x, notes);
}

}  // namespace

void BuildVelocityGraph(const uint8_t* stave, CGrCtGraphData& list) {
  list.RemoveAll();
  ForStemGroups(const_cast<uint8_t*>(stave), [&list](int x, const std::vector<uint8_t*>& notes) {
    int sum = 0;
    for (const uint8_t* n : notes) sum += n[note::kByte13];
    // Half the count is added to round the mean: 64, 65 and 65 give (194 + 1) / 3 = 65.
    const int count = static_cast<int>(notes.size());
    list.SetPoint(x, (sum + count / 2) / count, 0);
  });
  list.modified = 0;
}

int ApplyVelocityEdits(uint8_t* stave, const CGrCtGraphData& list) {
  int changed = 0, next = 0;
  ForStemGroups(stave, [&](int x, const std::vector<uint8_t*>& notes) {
    changed += DistributeChordVelocity(x, notes, list, &next);
  });
  return changed;
}

int DistributeChordVelocity(int x, const std::vector<uint8_t*>& notes, const CGrCtGraphData& list, int* next) {
  int found = -1;
  for (int i = std::max(*next, 0); i < list.GetCount(); ++i) {
    if (static_cast<int>(list.XAt(i) + 0.5) == x) {
      found = i;
      break;
    }
  }
  // A group without a point keeps its velocities and leaves the index where it was for the next
  // group.
  if (found < 0 || notes.empty()) return 0;
  *next = found;
  std::vector<int> velocities;
  velocities.reserve(notes.size());
  for (const uint8_t* n : notes) velocities.push_back(n[note::kByte13]);
  // A velocity of 0 would sound as a note-off: the chord's notes stay within 1..127.
  FitChordVelocities(list.GetPoint(found).value, velocities);
  int changed = 0;
  for (size_t i = 0; i < notes.size(); ++i) {
    uint8_t* n = notes[i];
    // The second velocity moves by the same shift within its own limits: 60 fitted to 70 takes 120
    // to 127.
    const int shift = velocities[i] - n[note::kByte13];
    if (shift == 0) continue;
    n[note::kByte13] = static_cast<uint8_t>(velocities[i]);
    n[note::kVelocity] = static_cast<uint8_t>(std::clamp(n[note::kVelocity] + shift, 1, 127));
    ++changed;
  }
  return changed;
}
