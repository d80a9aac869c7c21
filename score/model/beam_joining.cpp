/*
 * Ties a newly inserted beamed stem to a neighbour's beam, or gives it a beam of its own when no
 * neighbour fits. The search goes column by column away from the new stem, and in a column the
 * nearest stem of the same direction wins. The join then settles which record heads the group,
 * raises the count and shares the identifier; StaffRenumberBeam finally derives indexes, break
 * marks and extent from the record order. Work is done with record offsets, because replacing a
 * record can move those behind it.
 */
#include "score/model/beam_joining.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "score/model/chord_columns.h"
#include "score/model/chord_edit_support.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"

using namespace chord_edit;

namespace {

constexpr int kBeamLength = 24;

// Looks the stream up through the cursor at each call, so an offset can outlive an insertion or
// removal where a kept pointer might not.
uint8_t* At(ScoreHeader* header, int row, int offset) { return StreamRecordAt(CursorStream(header, row), offset); }

int Voice(const uint8_t* stem) { return stem[stem::kVoice] & 0x3F; }

// The "beam" record that starts the beam of the stem at an offset: its own "beam", or the start
// with the identifier of its "bea~"; -1 when none.
int BeamStartOf(ScoreHeader* header, int row, int stem) {
  // Attachments follow their stem directly, so the scan starts behind the stem record and ends at
  // the next stem or where no record kind is found.
  int at = stem + RecordKindTable[kKindStem].length;
  while (KindAt(header, row, at) >= 0 && KindAt(header, row, at) != kKindStem) {
    const int kind = KindAt(header, row, at);
    if (kind == kKindBeam) return at;
    if (kind == kKindBeamCont) {
      const int id = GetU16(At(header, row, at), beam_cont::kId);
      int found = -1;
      // Among several beams with the same identifier the last one before the continuation is
      // taken, as later matches overwrite earlier ones.
      for (int o = 0; o < at; o = NextRecord(header, row, o))
        if (KindAt(header, row, o) == kKindBeam && GetU16(At(header, row, o), beam::kId) == id) found = o;
      return found;
    }
    at += At(header, row, at)[record::kLength];
  }
  return -1;
}

// Replaces the record at an offset by a fresh one of the kind; the new record.
uint8_t* Replace(ScoreHeader* header, int row, int offset, int kind) {
  // The length is read before the removal, while the old record is still there. Records behind the
  // offset shift if the two kinds differ in length; those before it stay put.
  const int length = At(header, row, offset)[record::kLength];
  if (!RemoveAt(header, row, offset, length)) return nullptr;
  return InsertAt(header, row, offset, kind);
}

// A beam extent of a quarter of the stem's height at its beamed end.
void QuarterAtEnd(uint8_t* beam, const uint8_t* stem) {
  ShortRect* e = record::Extent(beam);
  // A height of 40 gives 10: an extent from 100 to 140 becomes 100 to 110 for a stem up, and 130
  // to 140 otherwise.
  const int height = e->bottom - e->top;
  if (stem[stem::kFlags] & kStemUp)
    e->bottom = static_cast<int16_t>(e->top + (height >> 2));
  else
    e->top = static_cast<int16_t>(e->bottom - (height >> 2));
}

// Voices of the other stems of the new stem's column that carry a beam value.
std::vector<int> BeamedVoices(ScoreHeader* header, int row, int column, int stem, bool forward) {
  std::vector<int> voices;
  for (int other : ColumnStems(header, row, column)) {
    const uint8_t* rec = At(header, row, other);
    if (other == stem || voices.size() >= 4) continue;
    // The low nibble of the beam lines faces the next stem and the high nibble the previous one.
    // Neighbours already beamed in the search direction have their voices excluded, so the new
    // stem does not take over their partner.
    if (forward ? (rec[stem::kBeamLines] & 0x0F) != 0 : rec[stem::kBeamLines] > 15) voices.push_back(Voice(rec));
  }
  return voices;
}

// Partner stem of the nearest column in the direction; -1 when none.
int Partner(ScoreHeader* header, int row, int column, int stem, bool forward, bool stop) {
  const std::vector<int> voices = BeamedVoices(header, row, column, stem, forward);
  std::vector<int> columns;
  uint8_t* s = CursorStream(header, row);
  // The column is a record the walk from the first one reaches: forward, the walk may start at
  // it; backward, nothing from it on counts.
  int at = forward ? column : 0, barlineAfter = -1, lastBarlineBefore = -1;
  for (uint8_t* rec = StreamRecordAt(s, at); rec; rec = StreamStepRecord(s, &at)) {
    const int kind = RecordGetKind(rec);
    if (kind == kKindSend || (!forward && at >= column)) break;
    if (kind == kKindBarl) {
      if (at < column) lastBarlineBefore = at;
      else if (barlineAfter < 0) barlineAfter = at;
    }
    // Columns without stems are left out, as they cannot offer a partner.
    if (kind == kKindVrte && at != column && (rec[column::kStemCount] & 0x0F)) columns.push_back(at);
  }
  auto visit = [&](int c) {
    int found = -1;
    return FindBeamPartnerStem(header, row, c, stem, voices.data(), static_cast<int>(voices.size()), &found) ? found
                                                                                                              : -1;
  };
  if (forward) {
    for (int c : columns)
      if (c > column) {
        // The columns are visited nearest first, so the first one behind the barline ends the
        // search; the ones after it lie further still.
        if (stop && barlineAfter >= 0 && c > barlineAfter) return -1;
        if (const int p = visit(c); p >= 0) return p;
      }
  } else {
    for (size_t i = columns.size(); i-- > 0;)
      if (columns[i] < column) {
        if (stop && lastBarlineBefore >= 0 && columns[i] < lastBarlineBefore) return -1;
        if (const int p = visit(columns[i]); p >= 0) return p;
      }
  }
  return -1;
}

int Join(ScoreHeader* header, int row, int beam, int stem, bool stop, bool forward) {
  const int column = OwningColumn(header, row, stem);
  if (column < 0) return -1;
  const int partner = Partner(header, row, column, stem, forward, stop);
  if (partner >= 0) {
    // The new stem takes the partner's voice before the beams are merged.
    StemReassignVoice(CursorStream(header, row), At(header, row, stem), At(header, row, partner)[stem::kVoice]);
    int start = BeamStartOf(header, row, partner);
    if (start < 0) return -1;
    const uint16_t id = GetU16(At(header, row, start), beam::kId);
    // Going backward, the partner's group starts before the new stem, whose continuation just
    // adopts the identifier. Its index is left to the renumbering below.
    if (!forward) {
      At(header, row, start)[beam::kStemCount]++;
      Put16(At(header, row, beam), beam_cont::kId, id);
    } else if (start < beam) {
      // The group began before the new stem, so the new stem cannot head it: its own beam record
      // gives way to a continuation.
      At(header, row, start)[beam::kStemCount]++;
      uint8_t* cont = Replace(header, row, beam, kKindBeamCont);
      if (!cont) return -1;
      Put16(cont, beam_cont::kId, id);
    } else {
      const uint8_t* old = At(header, row, start);
      // Here the new stem comes before the old head and takes over its role. A group of 3 gives
      // the new beam a count of 4, and the old beam record turns into a continuation. Count and
      // levels are copied out before the records change.
      const int count = old[beam::kStemCount] + 1, levels = old[beam::kLevelSlope];
      uint8_t* fresh = At(header, row, beam);
      fresh[beam::kStemCount] = static_cast<uint8_t>(count);
      fresh[beam::kLevelSlope] = static_cast<uint8_t>(levels);
      Put16(fresh, beam::kId, id);
      // The old start lies behind `beam`, so replacing it leaves the offset `beam` valid as the
      // new start.
      uint8_t* cont = Replace(header, row, start, kKindBeamCont);
      if (!cont) return -1;
      Put16(cont, beam_cont::kId, id);
      start = beam;
    }
    StaffRenumberBeam(header, row, start);
    return start;
  }
  uint8_t* rec = At(header, row, stem);
  if (forward) {
    uint8_t* b = At(header, row, beam);
    *record::Extent(b) = *record::Extent(rec);
    record::Extent(b)->right = static_cast<int16_t>(record::Extent(b)->right + 10);
  } else {
    rec[stem::kBeamBreaks] = 0xF0;
    // A lone stem needs a beam record to head its group, so the continuation is swapped for one.
    // The stem pointer is fetched again afterwards.
    if (!Replace(header, row, beam, kKindBeam)) return -1;
    rec = At(header, row, stem);
    uint8_t* b = At(header, row, beam);
    *record::Extent(b) = *record::Extent(rec);
    record::Extent(b)->left = static_cast<int16_t>(record::Extent(b)->left - 10);
  }
  uint8_t* b = At(header, row, beam);
  b[beam::kStemCount] = 1;
  b[beam::kLevelSlope] = 2;
  QuarterAtEnd(b, At(header, row, stem));
  Put16(b, beam::kId, NewRecordId());
  return beam;
}

}  // namespace

int StaffRenumberBeam(ScoreHeader* header, int row, int beamOffset) {
  if (KindAt(header, row, beamOffset) != kKindBeam) return 0;
  uint8_t* beam = At(header, row, beamOffset);
  const uint16_t id = GetU16(beam, beam::kId);
  const int count = beam[beam::kStemCount];
  int previous = -1;
  for (int o = 0; o < beamOffset; o = NextRecord(header, row, o)) {
    // The beam's own stem is the last one before it, provided no column, grace column or staff
    // start lies between; those reset the search.
    const int kind = KindAt(header, row, o);
    if (kind == kKindStem) previous = o;
    if (kind == kKindVrte || kind == kKindSbeg || kind == kKindGrcn) previous = -1;
  }
  if (previous >= 0) record::Extent(beam)->left = record::Extent(At(header, row, previous))->left;
  int last = previous, index = 0;
  bool barline = false;
  for (int o = beamOffset + beam[record::kLength]; KindAt(header, row, o) >= 0 && KindAt(header, row, o) != kKindSend;
       o = NextRecord(header, row, o)) {
    const int kind = KindAt(header, row, o);
    if (kind == kKindStem) last = o;
    if (kind == kKindBarl) barline = true;
    if (kind != kKindBeamCont || GetU16(At(header, row, o), beam_cont::kId) != id) continue;
    uint8_t* cont = At(header, row, o);
    cont[beam_cont::kStemCount] = static_cast<uint8_t>(count);
    cont[beam_cont::kIndex] = static_cast<uint8_t>(++index);
    if (previous >= 0 && last >= 0) {
      uint8_t* p = At(header, row, previous);
      uint8_t* l = At(header, row, last);
      // A barline since the last member marks both stems on the sides that face it: the low nibble
      // of the earlier stem and the high nibble of the later one. Without a barline the same
      // nibbles are cleared, so old marks vanish.
      p[stem::kBeamBreaks] = static_cast<uint8_t>(barline ? p[stem::kBeamBreaks] | 0x0F : p[stem::kBeamBreaks] & 0xF0);
      l[stem::kBeamBreaks] = static_cast<uint8_t>(barline ? l[stem::kBeamBreaks] | 0xF0 : l[stem::kBeamBreaks] & 0x0F);
    }
    if (last >= 0)
      record::Extent(At(header, row, beamOffset))->right = record::Extent(At(header, row, last))->right;
    // The beam record itself counts as a member, so a count of 4 ends after three continuations.
    // Leaving here spares the last stem the filling below, which is meant for inner stems.
    if (index >= count - 1) break;
    if (last >= 0) {
      uint8_t* l = At(header, row, last);
      // An inner stem needs lines on both sides, so an empty nibble takes the value of the other:
      // 0x20 and 0x02 both become 0x22.
      if (!(l[stem::kBeamLines] & 0x0F)) l[stem::kBeamLines] = static_cast<uint8_t>(l[stem::kBeamLines] | (l[stem::kBeamLines] >> 4));
      if (!(l[stem::kBeamLines] & 0xF0)) l[stem::kBeamLines] = static_cast<uint8_t>(l[stem::kBeamLines] | (l[stem::kBeamLines] << 4));
    }
    previous = last;
    barline = false;
  }
  return 1;
}

int FindBeamPartnerStem(ScoreHeader* header, int row, int column, int newStem, const int* excluded, int count,
                        int* out) {
  const uint8_t* stem = RecordAt(header, row, newStem, kKindStem);
  if (!stem || KindAt(header, row, column) != kKindVrte) return 0;
  const int bottom = record::Extent(stem)->bottom;
  int best = -1, bestDistance = 0;
  for (int other : ColumnStems(header, row, column)) {
    const uint8_t* rec = At(header, row, other);
    bool skip = rec[stem::kBeamLines] == 0;
    for (int i = 0; i < count && !skip; ++i) skip = excluded[i] == Voice(rec);
    if (skip) continue;
    int c;
    if ((rec[stem::kFlags] & kStemUp) && (stem[stem::kFlags] & kStemUp))
      c = record::Extent(rec)->bottom;
    else if ((rec[stem::kFlags] & kStemDown) && (stem[stem::kFlags] & kStemDown))
      c = (rec[stem::kFlags] & kStemUp) ? record::Extent(rec)->bottom : record::Extent(rec)->top;
    else
      continue;
    // With both stems up, a new bottom of 120 against 100 and 135 gives distances 20 and 15, so
    // the second is chosen. On equal distances the earlier stem stays.
    const int d = std::abs(bottom - c);
    if (best < 0 || d < bestDistance) {
      best = other;
      bestDistance = d;
    }
  }
  if (best < 0) return 0;
  if (out) *out = best;
  return 1;
}

int StaffJoinBeamForward(ScoreHeader* header, int row, int beam, int stem, bool stop) {
  // Join relies on the kind of the record at `beam` and rewrites it, so a wrong kind is turned
  // away before anything changes. The backward entry asks for a continuation instead.
  if (KindAt(header, row, beam) != kKindBeam || KindAt(header, row, stem) != kKindStem) return -1;
  return Join(header, row, beam, stem, stop, true);
}

int StaffJoinBeamBackward(ScoreHeader* header, int row, int beam, int stem, bool stop) {
  if (KindAt(header, row, beam) != kKindBeamCont || KindAt(header, row, stem) != kKindStem) return -1;
  return Join(header, row, beam, stem, stop, false);
}
