/*
 * Builds a new score from a part edited in another open document. That document is found by its
 * pending request, the kept staves and voices become per-staff flags, and an append fills the new
 * score from them. The requested tables and working staff data are then copied over the result
 * before the derived data (group flags, brackets, layout, channels, playback) is rebuilt. The
 * request's staff table doubles as its pending mark, so clearing it uses the request up.
 */
#include "score/tools/system_manager_road.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/engine/score_append.h"
#include "score/engine/score_setup.h"
#include "score/engine/staff_groups.h"
#include "score/model/block_cursor.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_definitions.h"
#include "score/model/undo_journal.h"
#include "score/model/voice_channels.h"
#include "shell/message_box.h"

namespace {

constexpr unsigned kSmrAppTitle = 57344, kSmrNoVisibleStaves = 46;
constexpr int kSmrStaves = static_cast<int>(staff_table::kMaxEntries);
// Bytes from the staff table up to the heading position, the stretch of a part block that a
// request carries.
constexpr size_t kSmrPartTables = part_block::kHeadingY - part_block::kStaffTable;

CEMFDoc* SmrRequestingDocument(const CEMFDoc& doc) {
  for (CEMFDoc* open : OpenScoreDocuments())
    if (open != &doc && open->GetScore() && !open->m_pRequestStaffTable.empty()) return open;
  return nullptr;
}

}  // namespace

int BuildScoreFromSystemManager(CEMFDoc& doc) {
  CEMFDoc* source = SmrRequestingDocument(doc);
  CEMFScore* score = doc.GetScore();
  if (!source || !score) return 0;
  ScoreHeader* from = source->GetScore()->GetHeader();
  ScoreHeader* to = score->GetHeader();
  const BlockCursor* c = CursorRow(from, 0);
  if (!from || !to || !c || c->depth < kDepthPart) return 0;
  const int sourceCount = staff_table::Count(c->partBlock + part_block::kStaffTable);
  const int count = std::clamp(source->m_nRequestStaffCount, 0, kSmrStaves);
  // The working part matches the source staff by staff unless staves were inserted or removed.
  const bool sameStaves = count == sourceCount && source->m_pRequestPartStaffTable.size() == kSmrPartTables;
  uint32_t flags[kSmrStaves] = {};
  uint32_t drops[kSmrStaves][4] = {};
  for (int s = 0; s < kSmrStaves; ++s) {
    // When the staves no longer match one to one, the request's flags cannot be applied by index:
    // a source of 3 staves then keeps staves 0 to 2 with all their voices.
    flags[s] = sameStaves ? (source->m_anRequestStaves[s] != 0) : (s < sourceCount);
    for (int v = 0; v < 4; ++v) drops[s][v] = sameStaves && source->m_anRequestVoices[s][v] ? 1 : 0;
  }
  int16_t map[kSmrStaves];
  const int appended =
      ScoreAppendScore(doc.GetStore(), to, from, flags, std::max(sourceCount, 1), drops, map, true);
  // Cleared whether or not the append worked, so a failed request is not picked up again by a
  // later new document.
  source->m_pRequestStaffTable.clear();
  if (appended != 1) {
    // Only result 0 is reported here; other failures return without a message.
    if (appended == 0) ShowMessageBox(kSmrAppTitle, kSmrNoVisibleStaves, 0, MB_ICONEXCLAMATION, nullptr);
    return 0;
  }
  to = score->GetHeader();
  if (source->m_bRequestStaffKinds && source->m_pRequestStaffKinds.size() == kStaffKindTableSize)
    std::memcpy(to->staffKinds, source->m_pRequestStaffKinds.data(), kStaffKindTableSize);
  if (source->m_bRequestInstruments && source->m_pRequestInstruments.size() == kInstrumentTableSize)
    std::memcpy(to->instruments, source->m_pRequestInstruments.data(), kInstrumentTableSize);
  CursorSeekStaff(to, 0, 0, 0, 0, 0, 0, false);
  uint8_t* part = CursorRow(to, 0)->partBlock;
  if (sameStaves && part) {
    // The working names and voices of the kept staves.
    std::vector<uint8_t> working(part_block::kSize, 0);
    std::memcpy(working.data() + part_block::kStaffTable, source->m_pRequestPartStaffTable.data(), kSmrPartTables);
    // The map leads from new staff to source staff and ends at a negative entry: with 0, 2, -1,
    // new staff 1 takes its data from working staff 2.
    for (int e = 0; e < kSmrStaves && map[e] >= 0; ++e) {
      const int s = map[e];
      if (source->m_bRequestStaffDefs)
        std::memcpy(PartStaffDefinition(part, e), PartStaffDefinition(working.data(), s), kStaffDefinitionSize);
      if (source->m_bRequestInstruments) {
        // One copy takes all four voice records, which relies on a staff's records lying next to
        // each other.
        std::memcpy(PartVoiceRecord(part, e, 0), PartVoiceRecord(working.data(), s, 0), 4 * kVoiceRecordSize);
        std::memcpy(staff_table::Entry(part + part_block::kStaffTable, e) + staff_table::kVoiceInstruments,
                    staff_table::Entry(working.data() + part_block::kStaffTable, s) + staff_table::kVoiceInstruments, 4);
      }
    }
  }
  UpdateStaffGroupFlags(score->GetPartStaffTable(0));
  ApplyPartBracketsToSystems(*score, 0);
  CArpeggioCursor::LayoutAll(score, 0);
  ScoreAssignVoiceChannels(to);
  CursorSeekStaff(to, 0, 0, 0, 0, 0, 0, false);
  UndoStartHistory(doc.GetStore());
  ScoreMidi().RenderScorePlayback(to, 0, 256);
  doc.SetModifiedFlag(true);
  return 1;
}
