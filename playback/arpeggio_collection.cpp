#include "playback/arpeggio_collection.h"

#include <algorithm>
#include <functional>

#include "score/model/record_fields.h"

void CollectArpeggioPitches(const uint8_t* records, int offset, int end, ArpeggioState& state) {
  state = ArpeggioState{};
  if (!records || offset < 0 || offset > end) return;
  const uint8_t* a = records + offset;
  if (RecordGetKind(a) != kKindArpg || a[record::kLength] == 0) return;
  state.record = static_cast<uint16_t>(offset);
  state.spread = a[arpeggio::kPlayback];
  state.direction = a[arpeggio::kDirection];
  bool under = false;  // the notes that follow belong to a stem under the arpeggio
  for (int at = offset + a[record::kLength]; at <= end;) {
    const uint8_t* r = records + at;
    const int length = r[record::kLength];
    const int kind = RecordGetKind(r);
    if (length == 0 || kind == kKindVrte || kind == kKindBarl || kind == kKindSend) break;
    if (kind == kKindStem) under = (r[stem::kArpeggio] & stem::kInArpeggio) != 0;
    if (kind == kKindNote && under && state.count < ArpeggioState::kMaxPitches) state.pitches[state.count++] = r[note::kStep];
    at += length;
  }
  auto* first = state.pitches.begin();
  if (state.direction == arpeggio::kDownward) std::sort(first, first + state.count, std::greater<>());
  else std::sort(first, first + state.count);
}

int32_t ArpeggioDelay(const uint8_t* positions, int count, int spread, int32_t length, int position) {
  if (!positions || count <= 0) return 0;
  const uint8_t* found = std::find(positions, positions + count, static_cast<uint8_t>(position));
  if (found == positions + count) return 0;
  int m = 1;
  while (m < count) m <<= 1;
  return static_cast<int32_t>(static_cast<int64_t>(spread) * length / 128 / m * (found - positions));
}
