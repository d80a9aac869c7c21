/*
 * Voice use is found by standing the row cursor on one system after another and walking the "stem"
 * records of its staves, each stem counted under its staff identifier and voice. The table
 * filling, the stem count and the scope visitor share this walk, and a place keeper puts the row
 * back when they return. Voice removal only picks the start and hands over to the score's own
 * deletion. The rest edits voice records and instrument links in the part block, passing changed
 * voice settings on through the propagation call.
 */
#include "score/engine/voice_use.h"

#include <cstring>

#include "score/engine/record_walk.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"
#include "score/model/selection_marks.h"
#include "score/model/staff_definitions.h"
#include "score/model/undo_kinds.h"
#include "score/engine/row_guard.h"

namespace {

constexpr int kVuStaves = static_cast<int>(staff_table::kMaxEntries);

// Row `row` back on the part, page, system and staff it stood on (what still exists).
struct VuRowPlace {
  ScoreHeader* h;
  int row, depth, part, page, system, staff;
  VuRowPlace(ScoreHeader* header, int r) : h(header), row(r) {
    const BlockCursor* c = CursorRow(h, row);
    depth = c ? c->depth : 0;
    part = c ? c->part : -1;
    page = c ? c->page : -1;
    system = c ? c->system : -1;
    staff = c ? c->staff : -1;
  }
  // Goes up to the score and down again one level at a time. The chain stops at the depth the row
  // had or at the first level that can't be entered, so a row saved on a system re-enters part,
  // page and system but no staff.
  ~VuRowPlace() {
    CursorLeaveTo(h, row, kDepthScore);
    if (depth >= kDepthPart && CursorEnterPart(h, row, part) && depth >= kDepthPage && CursorEnterPage(h, row, page) &&
        depth >= kDepthSystem && CursorEnterSystem(h, row, system) && depth >= kDepthStaff)
      CursorEnterStaff(h, row, staff);
  }
};

// Calls fn(staff identifier, stem) for the stems of the system the row stands on.
template <typename Fn>
void VuForEachStemOfSystem(ScoreHeader* h, int row, Fn fn) {
  const int staves = CursorGetStaffCount(h, row);
  for (int k = 0; k < staves; ++k) {
    if (!CursorEnterStaff(h, row, k)) continue;
    const uint8_t* table = CursorGetActiveStaffTable(h, row);
    if (!table || k >= staff_table::Count(table)) continue;
    // The position k in the system and the staff identifier are different numbers; the table entry
    // translates one into the other, and the flags are indexed by the identifier.
    const int id = staff_table::Entry(const_cast<uint8_t*>(table), k)[staff_table::kId];
    if (id >= kVuStaves) continue;
    ForEachRecord(CursorStream(h, row), 0, [&](int, uint8_t* rec) {
      if (TagIs(rec, "stem")) fn(id, rec);
      return true;
    });
  }
}

void VuMarkStems(ScoreHeader* h, int row, VoiceUseTable flags) {
  VuForEachStemOfSystem(h, row, [&](int id, const uint8_t* stem) {
    // The low six bits hold the voice, so values from 4 to 63 can occur and must be dropped before
    // they index the four columns.
    const int voice = stem[19] & 0x3F;
    if (voice < 4) flags[id][voice] = 1;
  });
}

}  // namespace

int SystemVoiceUse(ScoreHeader* header, int row, int part, int page, int system, VoiceUseTable flags) {
  std::memset(flags, 0, sizeof(VoiceUseTable));
  if (!CursorRow(header, row)) return 0;
  // Built before the first move, so a position that fails halfway still gets the row put back.
  VuRowPlace keep(header, row);
  if (!(CursorEnterPart(header, row, part) && CursorEnterPage(header, row, page) &&
        CursorEnterSystem(header, row, system)))
    return 0;
  VuMarkStems(header, row, flags);
  return 1;
}

int PartVoiceUse(ScoreHeader* header, int row, int part, VoiceUseTable flags) {
  std::memset(flags, 0, sizeof(VoiceUseTable));
  if (!CursorRow(header, row)) return 0;
  VuRowPlace keep(header, row);
  if (!CursorEnterPart(header, row, part) || !CursorNextSystemInPart(header, row, 0)) return 0;
  do VuMarkStems(header, row, flags);
  while (CursorNextSystemInPart(header, row, kNextIndex) == 1);
  return 1;
}

void ForEachSystemOfScope(ScoreHeader* header, int scope, const std::function<void()>& fn) {
  const BlockCursor* c = CursorRow(header, 0);
  // Even a scope covering the whole part needs row 0 to stand in a system.
  if (!c || c->depth < kDepthSystem) return;
  VuRowPlace keep(header, 0);
  CursorLeaveTo(header, 0, kDepthSystem);
  if (scope == 128) return fn();
  // Scope 4 starts where the row stands; the part-wide scopes go back to the first system.
  if (scope != 4 && !CursorNextSystemInPart(header, 0, 0)) return;
  do {
    fn();
    // The visitor may have gone down into a staff, so the row returns to system level before
    // stepping on.
    CursorLeaveTo(header, 0, kDepthSystem);
  } while (CursorNextSystemInPart(header, 0, kNextIndex) == 1);
}

int ScoreCountVoiceStems(ScoreHeader* header, int scope, const uint32_t (*flags)[4]) {
  int count = 0;
  ForEachSystemOfScope(header, scope, [&] {
    VuForEachStemOfSystem(header, 0, [&](int id, const uint8_t* stem) {
      const int voice = stem[19] & 0x3F;
      count += voice < 4 && flags[id][voice];
    });
  });
  return count;
}

int ScoreRemoveVoices(ScoreHeader* header, int scope, const uint32_t (*flags)[4], ScoreStore* store) {
  (void)store;  // the header's own store holds the streams
  if (!flags) return 0;
  if (scope == 4 || scope == 128) return ScoreDeleteVoices(header, scope == 4 ? 4 : kDepthSystem, flags);
  // The whole part: from its first system on.
  const BlockCursor* c = CursorRow(header, 0);
  if (!c || c->depth < kDepthPart) return 0;
  // Scope 4 reaches from the current system onward, so standing on the first system makes it cover
  // the part. The keeper puts the row back after the deletion.
  VuRowPlace keep(header, 0);
  if (!CursorNextSystemInPart(header, 0, 0)) return 0;
  return ScoreDeleteVoices(header, 4, flags);
}

int VoiceIsDrum(int staff, int voice, uint8_t* part) { return VoiceIsDrumChannel(staff, voice, part); }

int StaffLinkTemplate(uint8_t* part, int staff, int instrument, uint8_t* instruments) {
  return PartStaffSetInstrument(part, staff, instruments, instrument);
}

int CopyStaffVoices(int from, int to, uint8_t* part) {
  if (!part || from < 0 || to < 0 || from >= kVuStaves || to >= kVuStaves) return 0;
  for (int v = 0; v < 4; ++v) {
    const uint8_t* src = PartVoiceRecord(part, from, v);
    uint8_t* dst = PartVoiceRecord(part, to, v);
    dst[voice_record::kProgramUnset] = src[voice_record::kProgramUnset];
    dst[voice_record::kProgram] = src[voice_record::kProgram];
    PartPropagateVoiceSettings(part, dst);
  }
  return 1;
}

int VoiceResetPrograms(int staff, int voice, uint8_t* part) {
  int first, last;
  if (!PartVoiceRange(part, staff, voice, &first, &last)) return 0;
  // Both ends of the range are included, so a single voice gives one pass.
  for (int i = first; i <= last; ++i) {
    uint8_t* v = PartVoiceRecord(part, staff, i);
    v[voice_record::kProgramUnset] = 1;
    PartPropagateVoiceSettings(part, v);
  }
  return 1;
}
