/*
 * Connects the score model with the message, playback and layout services outside it, and unlinks
 * staff blocks from their system. Messages and the playback bridge are program-wide slots; partner
 * and layout are set per store, with shared null objects answering when none is set. A change is
 * recorded in its store by Notice and passed on to the store's partner, whose OnScoreChange turns
 * it into a render call. QuietScore holds that last step back, or reopens it, for a scope and
 * restores the former state when the scope ends.
 */
#include "score/model/model_services.h"

#include <QDebug>

#include "platform/resources.h"
#include "platform/service_slot.h"
#include "score/model/block_cursor.h"
#include "score/model/score.h"
#include "score/model/score_store.h"
#include "score/model/shared_streams.h"

namespace {

class NullMessages final : public ScoreMessageService {
 public:
  // Logs the text and answers OK, so callers that wait for a choice go on as if it had been
  // confirmed.
  int ShowMessage(const QString& text, const QString& caption, unsigned) override {
    qWarning().noquote() << caption << ":" << text;
    return kOk;
  }
};


// Moves signs sideways only and keeps their height; RemeasureMark does nothing.
class NullLayout final : public ScoreLayoutService {
 public:
  void RemeasureMark(CScore*, const char*, int) override {}
  void PlaceClef(ScoreHeader* header, int row, int offset, int x) override { MoveTo(header, row, offset, x); }
  void PlaceKeySignature(ScoreHeader* header, int row, int offset, int x) override { MoveTo(header, row, offset, x); }
  void PlaceTimeSignature(ScoreHeader* header, int row, int offset, int x) override { MoveTo(header, row, offset, x); }
  int CurrentSlurExtension() override { return 0; }

 private:
  static void MoveTo(ScoreHeader* header, int row, int offset, int x) {
    BlockCursor* c = CursorRow(header, row);
    // The record's first 16 bytes must lie before the end of the records: with an end of 100,
    // offset 84 is moved and 85 is ignored.
    if (!c || c->depth < kDepthStaff || offset < 0 || offset + 16 > Get16(c->staffBlock, stream::kRecordsEnd)) return;
    ShortRect* e = record::Extent(c->staffBlock + stream::kRecords + offset);
    e->Move(x - e->left, 0);
  }
};

constexpr unsigned kProgramTitle = 57344;

NullMessages g_nullMessages;
NullPlaybackBridge g_nullBridge;
ServiceSlot<ScoreMessageService> g_messages{g_nullMessages};
ServiceSlot<ScorePlaybackBridge> g_bridge{g_nullBridge};

// What a store without a partner or an engine is answered by; the model asks them nothing that
// changes them, so that stores on several threads share them.
NullPlaybackBridge kNoPartner;
NullLayout kNoLayout;

// Counts and keeps the notice even in a quiet store or one without a partner; only the call to the
// partner depends on those. For a header without a store the notice is dropped.
void Notice(ScoreHeader* header, const ScoreChangeNotice& notice) {
  ScoreStore* store = HeaderStore(header);
  if (!store) return;
  ++store->noticeCount;
  store->lastNotice = notice;
  if (store->partner && store->quietDepth <= 0) store->partner->OnScoreChange(notice);
}

}  // namespace

ScoreMessageService& ScoreMessages() { return g_messages.Get(); }
ScoreMessageService* SetScoreMessageService(ScoreMessageService* s) { return g_messages.Install(s); }
int ShowProgramMessage(const QString& text, unsigned type) {
  return ScoreMessages().ShowMessage(text, LoadResString(kProgramTitle), type);
}
ScorePlaybackBridge& PlaybackBridge() { return g_bridge.Get(); }
ScorePlaybackBridge* SetScorePlaybackBridge(ScorePlaybackBridge* b) { return g_bridge.Install(b); }

// Gives an object in any case, so callers need no null test.
ScorePlaybackBridge& StorePartner(const ScoreStore* store) {
  return store && store->partner ? *store->partner : kNoPartner;
}
ScorePlaybackBridge& StorePartner(const ScoreHeader* header) { return StorePartner(HeaderStore(header)); }

ScorePlaybackBridge* SetStorePartner(ScoreStore* store, ScorePlaybackBridge* partner) {
  if (!store) return nullptr;
  ScorePlaybackBridge* previous = store->partner;
  store->partner = partner;
  return previous;
}

void ScorePlaybackBridge::OnScoreChange(const ScoreChangeNotice& n) {
  switch (n.kind) {
    case ScoreChangeKind::kRecord: RenderRecordPlayback(n.header, n.row, n.offset); break;
    case ScoreChangeKind::kStaff: RenderStaffPlayback(n.header, n.row); break;
    case ScoreChangeKind::kRange:
      RenderRecordRangePlayback(n.header, n.row, n.offset, n.endOffset, n.endSystem, n.endPage, n.endPart);
      break;
  }
}

void NoticeRecordChanged(ScoreHeader* header, int row, int offset) {
  // A single record is its own range, with equal start and end offsets; -1 fills the end system,
  // page and part, which only a range notice names.
  Notice(header, ScoreChangeNotice{ScoreChangeKind::kRecord, header, static_cast<int16_t>(row), offset, offset, -1, -1,
                                   -1});
}

void NoticeStaffChanged(ScoreHeader* header, int row) {
  Notice(header, ScoreChangeNotice{ScoreChangeKind::kStaff, header, static_cast<int16_t>(row), 0, -1, -1, -1, -1});
}

void NoticeRangeChanged(ScoreHeader* header, int row, int offset, int endOffset, int endSystem, int endPage,
                        int endPart) {
  Notice(header, ScoreChangeNotice{ScoreChangeKind::kRange, header, static_cast<int16_t>(row), offset, endOffset,
                                   static_cast<int16_t>(endSystem), static_cast<int16_t>(endPage),
                                   static_cast<int16_t>(endPart)});
}

QuietScore::QuietScore(ScoreStore* store, bool quiet)
    : store_(store), depth_(store ? store->quietDepth : 0), quiet_(quiet) {
  if (!store_) return;
  // A loud scope sets the depth to 0 instead of lowering it by one, so it breaks through all
  // enclosing quiet scopes: depth 2 becomes 0 and returns to 2 afterwards.
  store_->quietDepth = quiet ? depth_ + 1 : 0;
  // A quiet scope switches this store's rendering off; a loud one switches rendering on as the
  // program-wide switch did, whoever switched it off.
  if (store_->partner)
    rendering_ = quiet_ ? store_->partner->EnableStorePlayback(store_, 0) : store_->partner->EnablePlaybackRendering(1);
}

QuietScore::~QuietScore() {
  if (!store_) return;
  // The saved depth is written back rather than counted down, so scopes must end in the reverse
  // order of their creation.
  store_->quietDepth = depth_;
  if (store_->partner)
    quiet_ ? store_->partner->EnableStorePlayback(store_, rendering_) : store_->partner->EnablePlaybackRendering(rendering_);
}

bool ScoreStoreQuiet(const ScoreStore* store) { return store && store->quietDepth > 0; }

int ScorePlaybackBridge::EnablePlaybackRendering(int on) {
  // The previous value goes back to the caller, which needs it to restore the state, as QuietScore
  // does.
  const int previous = renderingOn_;
  renderingOn_ = on;
  return previous;
}

namespace {

// Moves the extent of the record at an offset of the score's row so that its left is x.
void MoveRecordTo(CScore* score, int row, int offset, int x) {
  if (!score) return;
  ScoreHeader* header = score->Bind();
  BlockCursor* c = CursorRow(header, row);
  if (!c || c->depth < kDepthStaff || offset < 0 || offset + 16 > Get16(c->staffBlock, stream::kRecordsEnd)) return;
  ShortRect* e = record::Extent(c->staffBlock + stream::kRecords + offset);
  e->Move(x - e->left, 0);
}

}  // namespace

void ScoreLayoutService::PlaceTempoMark(CScore* score, int row, int offset, int x, bool) {
  MoveRecordTo(score, row, offset, x);
}

void ScoreLayoutService::PlaceGuitarChord(CScore* score, int row, int offset, int x) {
  MoveRecordTo(score, row, offset, x);
}

ScoreLayoutService& StoreLayout(const ScoreStore* store) {
  return store && store->layout ? *store->layout : kNoLayout;
}
ScoreLayoutService& StoreLayout(const ScoreHeader* header) { return StoreLayout(HeaderStore(header)); }
ScoreLayoutService& StoreLayout(const CScore* score) { return StoreLayout(ScoreStoreOf(score)); }

ScoreStore* ScoreStoreOf(const CScore* score) {
  if (!score) return nullptr;
  // The bound header's store comes first; the store kept by the score is used only when the header
  // has none.
  ScoreStore* store = HeaderStore(score->Bind());
  return store ? store : score->GetStore();
}

ScoreLayoutService* SetStoreLayout(ScoreStore* store, ScoreLayoutService* layout) {
  if (!store) return nullptr;
  ScoreLayoutService* previous = store->layout;
  store->layout = layout;
  return previous;
}

int ScoreDeleteStaff(ScoreStore* store, ScoreHeader* header) {
  // A staff is deleted only while the two copy marks agree; otherwise 0 is returned and nothing
  // changes.
  if (!store || store->copyNewest != store->copyCurrent) return 0;
  return StoreDeleteSharedStaff(store, header);
}

// UnlinkStaffBlock hands over the block without freeing it, so this is the step that releases it.
int RemoveStaffBlock(ScoreHeader* header) {
  const HMEM block = UnlinkStaffBlock(header);
  if (!block) return 0;
  MemFree(block);
  return 1;
}

HMEM UnlinkStaffBlock(ScoreHeader* header) {
  BlockCursor* c = CursorRow(header, 0);
  if (!c || c->depth < kDepthStaff) return 0;
  // Index and handle are read before the cursor leaves the staff, since they describe the staff it
  // stands on.
  const int staff = c->staff;
  const HMEM block = c->staffHandle;
  CursorLeaveStaff(header, 0);
  uint8_t* system = c->systemBlock;
  const int n = GetU16(system, system_block::kStaffCount);
  // Closes the gap in the handle list: with four staves and index 1 removed, slots 2 and 3 move to
  // 1 and 2, slot 3 is cleared and the count becomes 3.
  for (int i = staff; i + 1 < n; ++i)
    PutHandle(system, system_block::kStaves + 4 * static_cast<size_t>(i),
              GetHandle(system, system_block::kStaves + 4 * static_cast<size_t>(i + 1)));
  PutHandle(system, system_block::kStaves + 4 * static_cast<size_t>(n - 1), 0);
  Put16(system, system_block::kStaffCount, n - 1);
  // Other rows on this system keep their staffSlots; a row that stood on the removed staff leaves it.
  for (int row = 1; row < kScoreRows; ++row) {
    BlockCursor& o = header->rows[row];
    if (o.depth >= kDepthStaff && o.staffHandle == block) CursorLeaveStaff(header, row);
  }
  return block;
}
