// The score clipboard block "EMFD": checked as Edit/Paste checks it, and a block that passes is
// pasted into the fixture score as its kind asks (marked records, a part, or systems).
#include "fuzz/fuzz_support.h"
#include "score/engine/current_store.h"
#include "score/document/emf_score.h"
#include "score/engine/score_clipboard.h"
#include "score/engine/staff_paste.h"
#include "score/model/block_cursor.h"
#include "score/model/score_store.h"
#include "score/model/selection_marks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzStartUp();
  const QByteArray block(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  if (!ClipboardCheckBlock(block).isEmpty()) return 0;
  ScoreStore* store = ScoreStoreCreate();
  SetCurrentScoreStore(store);
  {
    CEMFScore score(store);
    if (score.ReadEnf(QStringLiteral(ORVANTA_SOURCE_DIR "/score/document/tests/data/fixture_score.enf"))) {
      int offset = 0;
      const int kind = ClipboardReadStyles(&score, block, &offset);
      ScoreHeader* h = score.GetHeader();
      if (kind == emfd::kRecords) {
        // Over the first system's staves, a little way into the first measure.
        int changed = 0;
        if (CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false))
          PasteStaves(h, block, offset - 1, CursorGetStaffRect(h, 0)->left + 200, nullptr, &changed);
      } else if ((kind == emfd::kPart || kind == emfd::kSystem) && CursorDescendToFirstStaff(h, 0)) {
        if (kind == emfd::kPart) {
          PastePart(store, h, block, offset - 1, kNextIndex, nullptr);
        } else {
          const ShortRect* r = CursorGetSystemRect(h, 0);
          PasteSystems(store, h, block, offset - 1, r ? r->bottom : 0, nullptr);
        }
      }
    }
  }
  SetCurrentScoreStore(nullptr);
  ScoreStoreDestroy(store);
  return 0;
}
