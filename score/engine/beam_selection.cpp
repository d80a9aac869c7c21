/*
 * Beams the selected notes staff by staff by editing the record streams. For each staff the groups
 * touched by the selection are removed, the records are listed for AutoBeamWalk, and
 * StaffBeamEditor carries out its decisions; orphaned continuations are then dropped and the
 * chords laid out again. Beam records stand among the records behind their stem, so inserting or
 * removing one moves all that follows. Removals therefore run from the end back, insertions report
 * their size to the walk, and the stream is fetched again after an edit.
 */
#include "score/engine/beam_selection.h"


#include <algorithm>
#include <set>
#include <vector>

#include "score/engine/beam_line.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_columns.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/spans.h"
#include "score/model/staff_stream.h"
#include "score/model/stem_editing.h"

namespace {


bool IsBeamRecord(const uint8_t* rec) { return TagIs(rec, "beam") || TagIs(rec, "bea~"); }

int BeamIdentifier(const uint8_t* rec) {
  return TagIs(rec, "beam") ? GetU16(rec, beam::kId) : GetU16(rec, beam_cont::kId);
}

// The offset of the beam record that follows the stem among its attachments, or -1.
int FindStemBeam(uint8_t* stream, int stemOffset) {
  int found = -1;
  bool first = true;
  ForEachRecord(stream, stemOffset, [&](int at, uint8_t* rec) {
    // The walk begins at the stem itself, which has to be stepped over before its attachments are
    // examined.
    if (first) {
      first = false;
      return true;
    }
    if (IsBeamRecord(rec)) {
      found = at;
      return false;
    }
    // Only tuplet records may stand between a stem and its beam; any other record ends the search,
    // so the beam of a later stem is not taken for this one.
    return TagIs(rec, "tupl") || TagIs(rec, "tup~");
  });
  return found;
}

// Stem offsets of the staff, each with the offset of its beam record (-1 when none).
struct StemBeam {
  int stem;
  int beam;
  bool grace;  // a stem of a grace column
};
std::vector<StemBeam> StaffStemBeams(uint8_t* stream) {
  std::vector<StemBeam> out;
  bool grace = false;
  ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
    // The column kind holds for the stems that follow, until the next column record.
    if (TagIs(rec, "vrte") || TagIs(rec, "grcn")) grace = TagIs(rec, "grcn");
    if (TagIs(rec, "stem")) out.push_back({at, -1, grace});
    else if (IsBeamRecord(rec) && !out.empty() && out.back().beam < 0) out.back().beam = at;
    else if (!TagIs(rec, "tupl") && !TagIs(rec, "tup~") && !out.empty() && out.back().beam < 0) out.back().beam = -2;
    return true;
  });
  // -2 marked a stem whose attachments ended before a beam record.
  for (StemBeam& s : out)
    if (s.beam == -2) s.beam = -1;
  return out;
}

// Resets the stem's side of the link: the beamed bit, the line counts and the breaks. Removing the
// attachment record alone would leave the stem still claiming beam lines.
void ClearStemBeam(uint8_t* stem) {
  stem[stem::kFlags] = static_cast<uint8_t>((stem[stem::kFlags] & ~stem::kBeamed) | kStemFlagsDrawn);
  stem[stem::kBeamLines] = 0;
  stem[stem::kBeamBreaks] = 0;
}


}  // namespace

// Gives the stem only if it can take a new beam record: it must lie inside the stream, have a
// duration with at least one beam and carry no beam yet. On null the callers insert nothing and
// return 0, so the walk shifts no offsets.
uint8_t* StaffBeamEditor::Stem(int offset) const {
  uint8_t* stream = CursorStream(header_, row_);
  if (!stream || offset < 0 || offset >= StreamSendOffset(stream)) return nullptr;
  uint8_t* rec = StreamRecordAt(stream, offset);
  if (!TagIs(rec, "stem") || GetBeamCount(rec[stem::kDuration]) < 1) return nullptr;
  // A stem carries one beam record at most.
  if (FindStemBeam(stream, offset) >= 0) return nullptr;
  return rec;
}

int StaffBeamEditor::PreviousBeamIdentifier(int stemOffset) const {
  uint8_t* stream = CursorStream(header_, row_);
  // The nearest beamed stem of the same column kind before this one that leaves beam lines to
  // the right.
  const std::vector<StemBeam> stems = StaffStemBeams(stream);
  const auto self = std::find_if(stems.begin(), stems.end(), [&](const StemBeam& s) { return s.stem == stemOffset; });
  if (self == stems.end()) return -1;
  int identifier = -1;
  // There is no early exit, so the last match, the one nearest to the stem, remains. The low four
  // bits are the lines to the right: 0x01 qualifies, 0x10 does not.
  for (auto s = stems.begin(); s != self; ++s)
    if (s->grace == self->grace && s->beam >= 0 && (StreamRecordAt(stream, s->stem)[stem::kBeamLines] & 0x0F))
      identifier = BeamIdentifier(StreamRecordAt(stream, s->beam));
  if (identifier < 0) return -1;
  // The identifier counts only if its "beam" record exists and stands before this stem; a
  // continuation without a start cannot be extended.
  int start = -1;
  ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "beam") && GetU16(rec, beam::kId) == identifier) start = at;
    return start < 0;
  });
  return start >= 0 && start < stemOffset ? identifier : -1;
}

// Needs an existing "beam" record with this identifier and a continuation record already inserted
// directly behind the stem; neither is checked here.
void StaffBeamEditor::LinkToBeam(int stemOffset, int identifier) {
  uint8_t* stream = CursorStream(header_, row_);
  int start = -1;
  ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "beam") && GetU16(rec, beam::kId) == identifier) start = at;
    return start < 0;
  });
  uint8_t* first = StreamRecordAt(stream, start);
  // Indexes start at 0, so the old stem count is the new stem's index: joining a group of two
  // gives index 2 and a count of 3.
  const int index = first[beam::kStemCount];
  const uint8_t* self = StreamRecordAt(stream, stemOffset);
  uint8_t* cont = StreamRecordAt(stream, stemOffset + self[record::kLength]);
  // The identifier has to be written before the loop below, which finds the group's records by it
  // and so gives the new one its count too.
  Put16(cont, beam_cont::kId, identifier);
  cont[beam_cont::kIndex] = static_cast<uint8_t>(index);
  // The group's level follows its shortest value.
  const int level = std::max<int>(first[beam::kLevelSlope] & beam::kLevelMask, StemBeamLevels(self) + 1);
  first[beam::kLevelSlope] = static_cast<uint8_t>((first[beam::kLevelSlope] & beam::kSlopeMask) | level);
  // Every record of the group carries the new stem count; the beam's extent reaches the new stem.
  ForEachRecord(stream, 0, [&](int, uint8_t* rec) {
    if (TagIs(rec, "beam") && GetU16(rec, beam::kId) == identifier) {
      rec[beam::kStemCount] = static_cast<uint8_t>(index + 1);
      // The right edge only grows, so a stem that ends further left leaves the extent as it is.
      Put16(rec, record::kExtent + 4, std::max<int>(Get16(rec, record::kRight), Get16(self, record::kRight)));
    } else if (TagIs(rec, "bea~") && GetU16(rec, beam_cont::kId) == identifier) {
      // CBeamGroupCursor::NextContinuation reads the count from the record it stands on, so a
      // stale count in one of them would end its walk early.
      rec[beam_cont::kStemCount] = static_cast<uint8_t>(index + 1);
    }
    return true;
  });
}

int StaffBeamEditor::StartBeam(int stemOffset, int mask, int direction) {
  if (!Stem(stemOffset)) return 0;
  return StaffStemStartBeam(header_, row_, stemOffset, mask, direction);
}

int StaffBeamEditor::ExtendBeam(int stemOffset, int mask, int direction) {
  if (!Stem(stemOffset)) return 0;
  // A mask without the left half (15) begins a group, with a fresh identifier and a count of 1.
  // Masks 240 and 255 continue the group to the left.
  if (!(mask & 0xF0)) {
    const int grown = StaffStemJoinBeam(header_, row_, stemOffset, mask, direction);
    if (grown) {
      // The inserted record stands right behind the stem. The stem's own offset is still valid,
      // but the stream is fetched again after the insertion.
      uint8_t* rec = StreamRecordAt(CursorStream(header_, row_), stemOffset + static_cast<int>(stem::kSize));
      Put16(rec, beam::kId, TakeRecordId());
      rec[beam::kStemCount] = 1;
    }
    return grown;
  }
  // Looked up before inserting, so that a stem with no group to continue is left unchanged.
  const int identifier = PreviousBeamIdentifier(stemOffset);
  if (identifier < 0) return 0;
  const int grown = StaffStemJoinBeam(header_, row_, stemOffset, mask, direction);
  if (grown) LinkToBeam(stemOffset, identifier);
  return grown;
}

// Flag, line counts and attached record must all agree. With mask 240 the test asks for lines on
// the left: counts of 0x20 pass, 0x02 do not.
bool StaffBeamEditor::IsBeamLinked(int stemOffset, int mask, int) {
  uint8_t* stream = CursorStream(header_, row_);
  if (!stream || stemOffset < 0 || stemOffset >= StreamSendOffset(stream)) return false;
  const uint8_t* stem = StreamRecordAt(stream, stemOffset);
  return TagIs(stem, "stem") && (stem[stem::kFlags] & stem::kBeamed) && (stem[stem::kBeamLines] & mask) &&
         FindStemBeam(stream, stemOffset) >= 0;
}

void StaffBeamEditor::SetGroupMark(int stemOffset, int mark) {
  uint8_t* stream = CursorStream(header_, row_);
  if (!stream || stemOffset < 0 || stemOffset >= StreamSendOffset(stream)) return;
  uint8_t* stem = StreamRecordAt(stream, stemOffset);
  // The mark replaces the whole byte; it is not merged with an earlier one.
  if (TagIs(stem, "stem")) stem[stem::kBeamBreaks] = static_cast<uint8_t>(mark);
}

// One selected stem is enough to remove its whole group. Identifiers are collected first, so that
// unselected stems of the same groups are found in the second pass. Returns the number of groups.
int RemoveBeamsOfSelection(ScoreHeader* header) {
  uint8_t* stream = CursorStream(header, 0);
  if (!stream) return 0;
  const std::vector<StemBeam> stems = StaffStemBeams(stream);
  std::set<int> identifiers;
  for (const StemBeam& s : stems)
    if (s.beam >= 0 && (StreamRecordAt(stream, s.stem)[record::kFlags] & record::kSelected))
      identifiers.insert(BeamIdentifier(StreamRecordAt(stream, s.beam)));
  if (identifiers.empty()) return 0;
  // From the end back, so that the offsets still to be used stay valid.
  for (auto s = stems.rbegin(); s != stems.rend(); ++s) {
    if (s->beam < 0) continue;
    stream = CursorStream(header, 0);
    if (!identifiers.count(BeamIdentifier(StreamRecordAt(stream, s->beam)))) continue;
    StemRemoveAttachment(header, 0, stream, s->stem, s->beam, RecordGetKind(StreamRecordAt(stream, s->beam)));
    // Still the right offset after the removal, because the stem stands before its attachment.
    ClearStemBeam(StreamRecordAt(CursorStream(header, 0), s->stem));
  }
  return static_cast<int>(identifiers.size());
}

// Removes continuations whose identifier has no "beam" record on the staff. A start record without
// continuations is kept.
int RepairBeams(ScoreHeader* header) {
  uint8_t* stream = CursorStream(header, 0);
  if (!stream) return 0;
  std::set<int> starts;
  ForEachRecord(stream, 0, [&](int, uint8_t* rec) {
    if (TagIs(rec, "beam")) starts.insert(GetU16(rec, beam::kId));
    return true;
  });
  const std::vector<StemBeam> stems = StaffStemBeams(stream);
  int removed = 0;
  for (auto s = stems.rbegin(); s != stems.rend(); ++s) {
    if (s->beam < 0) continue;
    stream = CursorStream(header, 0);
    const uint8_t* rec = StreamRecordAt(stream, s->beam);
    if (!TagIs(rec, "bea~") || starts.count(GetU16(rec, beam_cont::kId))) continue;
    StemRemoveAttachment(header, 0, stream, s->stem, s->beam, kKindBeamCont);
    ClearStemBeam(StreamRecordAt(CursorStream(header, 0), s->stem));
    ++removed;
  }
  return removed;
}

int AutoBeamStaff(ScoreHeader* header, bool allStems) {
  // Must come before the records are listed, since it moves offsets, and before the walk, since
  // the editor refuses stems that already have a beam. It goes by the selected flag even with
  // allStems, so groups without a selected stem keep their beams.
  RemoveBeamsOfSelection(header);
  uint8_t* stream = CursorStream(header, 0);
  if (!stream) return 0;
  std::vector<BeamWalkItem> items;
  bool grace = false;
  ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
    // Each record gets an item, but kinds other than stem and barline neither extend nor close a
    // group.
    BeamWalkItem item;
    item.offset = at;
    item.selected = rec[record::kFlags] & record::kSelected;
    if (TagIs(rec, "vrte") || TagIs(rec, "grcn")) grace = TagIs(rec, "grcn");
    if (TagIs(rec, "stem")) {
      item.kind = BeamWalkItem::kStem;
      item.grace = grace;
      item.durationCode = rec[stem::kDuration];
      item.rightOfHeads = rec[stem::kFlags] & stem::kRightOfHeads;
    } else if (TagIs(rec, "barl")) {
      item.kind = BeamWalkItem::kBarline;
    }
    items.push_back(item);
    return true;
  });
  StaffBeamEditor editor(header, 0);
  return AutoBeamWalk(std::move(items), allStems, editor) & 0xFFFF;
}

// Returns the sum of the staves' operations, or -1 when a layout fails. Staves handled before the
// failure keep their new beams.
int BeamSelectedNotes(CScoreEngine& engine) {
  ScoreHeader* header = engine.Header();
  int total = 0;
  const bool ok = ForEachSelectedStaff(header, [&](bool systemSelected) {
    const int done = AutoBeamStaff(header, systemSelected);
    // Done before the result is tested, so a staff without changes is rewound too.
    CursorRewindStaff(header, 0);
    if (done <= 0) return true;
    NoticeStaffChanged(header, 0);
    RepairBeams(header);
    // Only the low 16 bits are compared, so a result of -1 reads as 0xFFFF and stops the run.
    if ((engine.RelayoutStaffChords(systemSelected, 1, 0) & 0xFFFF) == 0xFFFF) return false;
    total += done;
    return true;
  });
  return ok ? total : -1;
}
