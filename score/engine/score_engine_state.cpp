// The engine object: its editing state, its place in the model's list of live scores, the
// default clefs of a system type and the staff-edge barlines.
#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/resources.h"
#include "score/engine/current_store.h"
#include "score/engine/palette_dispatch.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_groups.h"
#include "score/engine/staff_context.h"
#include "score/model/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/live_scores.h"
#include "score/model/record_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/score_store.h"
#include "score/model/signs.h"
#include "score/model/staff_stream.h"
#include "score/model/system_signs.h"

namespace {

constexpr int kSingleBarline = 129;
constexpr int kTrebleClef = 1;

// The stored 16-bit values of a system type's table, one a staff; staves beyond the table 0.
void LoadStaffValues(unsigned id, uint16_t (&values)[staff_table::kMaxEntries]) {
  std::fill(std::begin(values), std::end(values), uint16_t{0});
  const RcData data = LoadRcData(id);
  const size_t count = std::min<size_t>(data.size / 2, staff_table::kMaxEntries);
  for (size_t i = 0; i < count; ++i) values[i] = GetLE16(data.data, 2 * i);
}

bool RecordIsKind(const uint8_t* rec, int kind) { return rec && RecordGetKind(rec) == kind; }

}  // namespace

CScoreEngine::CScoreEngine(ScoreStore* store, ScoreHeader* header) : CScore(store, header) {
  highlight.Init();
  // A score opened while Edit Shape is on is ready for a shape drag at once.
  dragMode = (PaletteState().ModeFlags() & palette_tool::kEditShape) ? 1 : 0;
  // The empty chord the guitar chord tool starts from.
  CGuitarChordCursor chord(lastGuitarChord, 3, 90);
  (void)chord;
  AddLiveScore(this);
}

CScoreEngine::~CScoreEngine() { RemoveLiveScore(this); }

CScoreEngine* FindScoreEngine(ScoreHeader* header) {
  if (!header) header = StoreGetCurrentHeader(GetCurrentScoreStore());
  return dynamic_cast<CScoreEngine*>(FindLiveScore(header));
}

int CScoreEngine::NormalizeStaffGroups(int row) {
  if (uint8_t* table = GetPartStaffTable(row)) UpdateStaffGroupFlags(table);
  return 1;
}

int CScoreEngine::InsertDefaultClefs(int systemType) {
  // A system may hold 36 staves; those beyond the type's table get the treble clef.
  uint16_t clefs[staff_table::kMaxEntries];
  uint16_t keys[staff_table::kMaxEntries];
  const int type = std::clamp(systemType, 0, 7);
  LoadStaffValues(240 + type, clefs);
  LoadStaffValues(260 + type, keys);
  ScoreHeader* header = Header();
  CCursorGuard guard(this, 0, false);
  LeaveToDepth(0, kDepthSystem);
  const int staves = std::min<int>(CursorGetStaffCount(header, 0), staff_table::kMaxEntries);
  for (int n = 0; n < staves; ++n) {
    if (!CursorEnterStaff(header, 0, n)) continue;
    CStaffContext ctx;
    if (ctx.Setup(*this, 0, nullptr)) {
      const ShortRect* staff = StreamRect(CursorStream(header, 0));
      const int x = staff->left + (ctx.staffFlag ? 20 : ctx.lineSpacing[CStaffContext::kScore]);
      int clef = (type == 7 ? clefs[0] : clefs[n]) & 0xFF;
      if (clef == 0) clef = kTrebleClef;
      const int offset = StaffInsertClef(header, ShortPoint{static_cast<int16_t>(x), staff->top}, clef);
      const uint8_t* rec = offset >= 0 ? RecordAt(0, offset) : nullptr;
      if (RecordIsKind(rec, kKindClef)) {
        PlaceClef(offset, record::Extent(rec)->left, 0);
        rec = RecordAt(0, offset);
        if (type != 7 && keys[n] != 0 && RecordIsKind(rec, kKindClef))
          StaffInsertKeySignature(header, record::Extent(rec)->right, keys[n] >> 8, keys[n] & 0xFF);
      }
    }
    LeaveToDepth(0, kDepthSystem);
  }
  return 1;
}

namespace {

// Row 0 on the first staff of each system of each page of its current part (part 0 when it stands
// above the parts), in order.
template <class Visit>
void ForEachSystemOfPart(CScoreEngine& engine, Visit visit) {
  ScoreHeader* header = engine.GetScoreHeader();
  CCursorGuard guard(&engine, 0, false);
  const int part = std::max(CursorGetPartIndex(header, 0), 0);
  for (int page = 0; CursorSeekStaff(header, 0, part, page, 0, 0, 0, false); ++page) {
    const int systems = CursorGetSystemCount(header, 0);
    for (int system = 0; system < systems; ++system)
      if (CursorSeekStaff(header, 0, part, page, system, 0, 0, false)) visit();
  }
}

}  // namespace

int CScoreEngine::ApplyAutomaticClefsToPart(int systemType) {
  ForEachSystemOfPart(*this, [&] { InsertDefaultClefs(systemType); });
  return 1;
}

int CScoreEngine::PlaceAllStaffEdgeBarlines() {
  ForEachSystemOfPart(*this, [&] { PlaceStaffEdgeBarlines(); });
  return 1;
}

int CScoreEngine::InsertInitialTimeSignature() {
  ScoreHeader* header = Header();
  CCursorGuard guard(this, 0, false);
  const int part = std::max(CursorGetPartIndex(header, 0), 0);
  if (!CursorSeekStaff(header, 0, part, 0, 0, 0, 0, false)) return 0;
  const ShortRect staff = *StreamRect(CursorStream(header, 0));
  const ShortPoint start{static_cast<int16_t>(staff.left + StreamOpeningHeight(CursorStream(header, 0)) / 2), staff.top};
  return SystemInsertTimeSignature(header, start, 4, 4, 0) >= 0 ? 1 : 0;
}

int CScoreEngine::PlaceStaffEdgeBarlines() {
  ScoreHeader* header = Header();
  CCursorGuard guard(this, 0, false);
  CStaffContext ctx;
  if (!ctx.Setup(*this, 0, nullptr)) return 1;
  const ShortRect staff = *StreamRect(CursorStream(header, 0));
  const int edges[2] = {staff.left, staff.left + ctx.width[CStaffContext::kScore] - ctx.lineThickness[CStaffContext::kScore]};
  for (int x : edges) {
    const int offset = SystemInsertBarline(header, ShortPoint{static_cast<int16_t>(x), staff.top}, kSingleBarline);
    if (offset >= 0 && RecordIsKind(RecordAt(0, offset), kKindBarl)) PlaceBarline(offset);
  }
  return 1;
}
