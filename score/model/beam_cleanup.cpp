/*
 * Repairs the beam groups of one staff by scanning its record stream and editing it in place.
 * Cutting and joining work in passes: a pass walks the records, picks one spot, edits it and
 * leaves the next spot to a fresh walk, because swapping an attachment can shift what lies behind
 * it. Both rest on the same data: an identifier shared by a beam and its continuations, a stem
 * count and a running index. The layout of marked stems instead gathers its columns in a single
 * walk and handles them afterwards.
 */
#include "score/model/beam_cleanup.h"

#include <algorithm>
#include <vector>

#include "settings/settings_records.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/spans.h"
#include "score/model/staff_stream.h"

namespace {

constexpr uint16_t kKeepCrossMeasureBeams = 0x80;
constexpr int kBeamLevelSource = 5;  // a new beam's level byte: 2
constexpr int kCleanupGuard = 512;

struct BeamRecordAt {
  int offset = -1, stem = -1;
};

// The records of the row's staff in order, with the stem each attachment follows.
template <typename Visit>
void WalkStaffRecords(uint8_t* s, Visit visit) {
  // The end record is visited too, as the bound is inclusive. A visitor returning false ends the
  // walk, and so does a zero length, which would otherwise keep the walk on one record for ever.
  const int send = StreamSendOffset(s);
  int stem = -1;
  for (int at = 0; at <= send;) {
    uint8_t* r = StreamRecordAt(s, at);
    const int length = r[record::kLength];
    const int kind = RecordGetKind(r);
    if (kind == kKindStem) stem = at;
    if (!visit(at, kind, r, stem) || length <= 0) return;
    at += length;
  }
}

// Gives the group's continuations from `from` on the identifier, count and places from `place`.
void RenumberContinuations(uint8_t* s, int from, int oldId, int newId, int count, int place) {
  WalkStaffRecords(s, [&](int at, int kind, uint8_t* r, int) {
    if (at >= from && kind == kKindBeamCont && GetU16(r, beam_cont::kId) == oldId) {
      Put16(r, beam_cont::kId, newId);
      r[beam_cont::kStemCount] = static_cast<uint8_t>(count);
      r[beam_cont::kIndex] = static_cast<uint8_t>(place++);
    }
    return true;
  });
}

// Replaces the attachment at `offset` after `stem` by one of `kind`; its new offset, or -1.
int ReplaceAttachment(ScoreHeader* header, int row, int stem, int offset, int kind, int id, int count, int index) {
  uint8_t* s = CursorStream(header, row);
  // The stem stands before its attachment, so its offset still holds after the removal; the stream
  // pointer is fetched again.
  if (!s || !StemRemoveAttachment(header, row, s, stem, offset, RecordGetKind(StreamRecordAt(s, offset)))) return -1;
  s = CursorStream(header, row);
  const int at = StemInsertAttachment(header, row, s, stem, kind, id, count, index, kBeamLevelSource);
  // A result with bit 0x8000 set counts as a failed insertion, like a negative one.
  return at >= 0 && !(at & 0x8000) ? at : -1;
}

// One beam reaching over a barline, cut there; false when none does.
bool CutOneBeamAtBarline(ScoreHeader* header, int row) {
  uint8_t* s = CursorStream(header, row);
  if (!s) return false;
  struct Open {
    int offset, id, count, seen, lastStem;
  };
  std::vector<Open> open;
  int barline = -1;
  Open crossing{};
  BeamRecordAt next;
  WalkStaffRecords(s, [&](int at, int kind, uint8_t* r, int stem) {
    if (barline < 0) {
      if (kind == kKindBeam) {
        // The count of seen members starts at 1 because the beam record stands for the group's
        // first stem.
        open.push_back({at, GetU16(r, beam::kId), r[beam::kStemCount], 1, stem});
      } else if (kind == kKindBeamCont) {
        for (Open& b : open)
          if (b.id == GetU16(r, beam_cont::kId)) ++b.seen, b.lastStem = stem;
      } else if (kind == kKindBarl) {
        for (const Open& b : open)
          if (b.seen < b.count) {
            // Fewer members seen than the count promises means the group goes on behind this
            // barline. The walk then continues in its second phase, looking for the group's next
            // continuation.
            crossing = b;
            barline = at;
            return true;
          }
        open.clear();
      }
      return true;
    }
    if (kind == kKindBeamCont && GetU16(r, beam_cont::kId) == crossing.id) {
      next = {at, stem};
      return false;
    }
    return true;
  });
  if (barline < 0) return false;
  const int before = crossing.seen;
  // The part before the barline keeps the beam; its stems end the group there.
  StreamRecordAt(s, crossing.offset)[beam::kStemCount] = static_cast<uint8_t>(before);
  // With a count of 4 and two stems before the barline, the beam gets count 2 and its continuation
  // index 1. The continuations behind the barline are renumbered here as well, but still carry the
  // old identifier, by which the last step finds them.
  RenumberContinuations(s, crossing.offset, crossing.id, crossing.id, before, 1);
  // The low nibble holds the lines towards the next stem, so clearing it ends the beam here; the
  // first stem of the new group loses its high nibble likewise.
  if (crossing.lastStem >= 0) StreamRecordAt(s, crossing.lastStem)[stem::kBeamLines] &= 0xF0;
  if (next.offset < 0 || next.stem < 0) return true;  // a damaged group: nothing follows to beam
  const int remaining = crossing.count - before;
  const int newId = NewRecordId();
  const int placed = ReplaceAttachment(header, row, next.stem, next.offset, kKindBeam, newId, remaining, 0);
  s = CursorStream(header, row);
  if (placed < 0 || !s) return true;
  StreamRecordAt(s, next.stem)[stem::kBeamLines] &= 0x0F;
  // In the example the new beam has count 2, and the one continuation left gets the new identifier
  // and index 1.
  RenumberContinuations(s, placed, crossing.id, newId, remaining, 1);
  return true;
}

}  // namespace

int TrimBeamsAtBarlines(ScoreHeader* header, int row) {
  // A cut lowers the count to the members seen, so the same beam no longer crosses that barline
  // and the next call moves on. A rest that reaches over a further barline is cut again in a later
  // round.
  for (int guard = 0; guard < kCleanupGuard && CutOneBeamAtBarline(header, row); ++guard) {
  }
  return 1;
}

int NormalizeBeamGroups(ScoreHeader* header, int row) {
  if (!(theScoreViewSettings.flags & kKeepCrossMeasureBeams)) return 0;
  int changed = 0;
  for (int guard = 0; guard < kCleanupGuard; ++guard) {
    uint8_t* s = CursorStream(header, row);
    if (!s) break;
    // The last beam group opened, whether its latest stem's beam was broken by a barline, and the
    // next beam after such a stem.
    int groupBeam = -1, groupId = -1, groupCount = 0;
    bool broken = false;
    BeamRecordAt second;
    int secondId = 0, secondCount = 0;
    // The low nibble of the break byte is the side facing the next stem, which StaffRenumberBeam
    // sets when a barline follows.
    auto marked = [&](int stemAt) { return stemAt >= 0 && (StreamRecordAt(s, stemAt)[stem::kBeamBreaks] & 0x0F) != 0; };
    WalkStaffRecords(s, [&](int at, int kind, uint8_t* r, int stemAt) {
      if (kind == kKindStem && !(r[stem::kFlags] & stem::kBeamed)) broken = false;  // an unbeamed stem between
      if (kind == kKindBeam) {
        const int id = GetU16(r, beam::kId);
        if (broken && groupBeam >= 0 && id != groupId) {
          second = {at, stemAt};
          secondId = id;
          secondCount = r[beam::kStemCount];
          return false;
        }
        groupBeam = at, groupId = id, groupCount = r[beam::kStemCount];
        broken = marked(stemAt);
      } else if (kind == kKindBeamCont && GetU16(r, beam_cont::kId) == groupId) {
        broken = marked(stemAt);
      }
      return true;
    });
    if (second.offset < 0 || second.stem < 0) break;
    // The two groups' stems as the records stand: a count kept from an earlier join would count
    // stems twice.
    int firstMembers = 0, secondMembers = 0;
    WalkStaffRecords(s, [&](int, int kind, uint8_t* r, int) {
      const int id = kind == kKindBeam ? GetU16(r, beam::kId) : kind == kKindBeamCont ? GetU16(r, beam_cont::kId) : -1;
      firstMembers += id == groupId;
      secondMembers += id == secondId;
      return true;
    });
    // At least one member is assumed, so that the total and the indexes stay usable.
    groupCount = std::max(1, firstMembers);
    secondCount = std::max(1, secondMembers);
    const int total = groupCount + secondCount;
    StreamRecordAt(s, groupBeam)[beam::kStemCount] = static_cast<uint8_t>(total);
    RenumberContinuations(s, groupBeam, groupId, groupId, total, 1);
    // Groups of 2 and 3 stems give a total of 5: the second beam becomes continuation 2, and its
    // own continuations follow as 3 and 4. The first beam lies before the edit, so its offset
    // stays good.
    const int placed = ReplaceAttachment(header, row, second.stem, second.offset, kKindBeamCont, groupId, total, groupCount);
    s = CursorStream(header, row);
    if (placed < 0 || !s) break;
    RenumberContinuations(s, placed + 1, secondId, groupId, total, groupCount + 1);
    changed = 1;
  }
  return changed;
}

int UpdateChordsOfMarkedStems(ScoreHeader* header, int row) {
  uint8_t* s = CursorStream(header, row);
  if (!s) return 1;
  std::vector<int> columns;
  bool unknown = false;
  int column = -1;
  WalkStaffRecords(s, [&](int at, int kind, uint8_t* r, int) {
    if (kind < 0) {
      unknown = true;
      return false;
    }
    if (kind == kKindVrte || kind == kKindGrcn) column = at;
    // Above 15 means a mark in the high nibble. Clearing it keeps the low nibble, which
    // NormalizeBeamGroups reads.
    if (kind == kKindStem && r[stem::kBeamBreaks] > 15) {
      r[stem::kBeamBreaks] &= 0x0F;
      if (column >= 0 && (columns.empty() || columns.back() != column)) columns.push_back(column);
    }
    return true;
  });
  // Layout waits until the walk is over, so the walk does not run through records being laid out.
  // Columns gathered before an unknown record are still handled.
  for (int c : columns) StoreLayout(header).RelayoutChord(header, row, c);
  return unknown ? 0 : 1;
}
