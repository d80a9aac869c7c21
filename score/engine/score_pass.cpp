// The walk of a score pass over every staff, the Join Voices marking pass, the tie pairing pass and
// the naming of guitar chords from the library.
#include <algorithm>

#include "score/engine/record_walk.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_engine.h"
#include "score/engine/score_passes.h"
#include "score/model/block_cursor.h"
#include "score/model/guitar_chord_library.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/staff_stream.h"
#include "score/model/tie_links.h"
#include "shell/progress_dialog.h"

namespace {

constexpr unsigned kProcessingText = 268;  // "Processing.\nPlease wait..."
constexpr int kMaxProgressRange = 32767;
constexpr uint8_t kStreamHoldsSelection = 0x80;  // staff stream flags
constexpr uint8_t kBlockHoldsSelection = 0x40;   // page and system flags
constexpr int kWholeNote = 2;

int PassStemCountOf(const uint8_t* column) { return column[column::kStemCount] & column::kStemCountMask; }
int PassDurationCode(const uint8_t* stem) { return stem[stem::kDuration] & 0x0F; }
int PassNoteCount(const uint8_t* stem) { return stem[stem::kFlags] >> stem::kNoteCountShift; }
int PassVoice(const uint8_t* stem) { return stem[stem::kVoice] & 0x3F; }
bool PassSelected(const uint8_t* rec) { return (rec[record::kFlags] & record::kSelected) != 0; }

}  // namespace

CScorePass::CScorePass(CScoreEngine* engine, int row) : engine_(engine), row_(row) {
  cursor_.Init(engine, row);
  TakeCursorAsPrevious();
}

ScoreHeader* CScorePass::Header() const { return engine_ ? engine_->Header() : nullptr; }
uint8_t* CScorePass::Stream() const { return CursorStream(Header(), row_); }
uint8_t* CScorePass::RecordAt(int offset) const { return StreamRecordAt(Stream(), offset); }

void CScorePass::ForgetPrevious() { previousChord_ = previousStem_ = previousNote_ = previousMeasure_ = -1; }

void CScorePass::TakeCursorAsPrevious() {
  previousChord_ = cursor_.chordOffset;
  previousStem_ = cursor_.stemOffset;
  previousNote_ = cursor_.noteOffset;
  previousMeasure_ = cursor_.measure;
}

int CScorePass::RunOverScore() {
  ScoreHeader* h = Header();
  if (!h) return 1;
  const int staves = std::min(cursor_.CountAllStaves(), kMaxProgressRange);
  OpenProgress(kProcessingText, false);
  SetProgressRange(0, staves);
  SetProgressStep(1);
  int result = 1;
  {
    RowGuard keep(h, row_);
    CursorLeaveTo(h, row_, kDepthScore);
    bool stop = false;
    for (int part = 0; !stop && CursorEnterPart(h, row_, part ? kNextIndex : 0); ++part)
      for (int page = 0; !stop && CursorEnterPage(h, row_, page ? kNextIndex : 0); ++page)
        for (int system = 0; !stop && CursorEnterSystem(h, row_, system ? kNextIndex : 0); ++system)
          for (int staff = 0; !stop && CursorEnterStaff(h, row_, staff ? kNextIndex : 0); ++staff) {
            StepProgress();  // a cancel is not looked at: the walk always ends
            result = Run();
            stop = result == 0;
          }
  }
  CloseProgress();
  return result;
}

// ---- Join Voices ----

int CJoinVoicesPass::SetDistance(int maximum, int mode) {
  mode_ = mode;
  return std::exchange(maximum_, maximum);
}

int CJoinVoicesPass::SetNoteheadWidth(int width) { return std::exchange(width_, width); }

int CJoinVoicesPass::Run() {
  ScoreHeader* h = Header();
  CStaffContext ctx;
  if (!ctx.Setup(h, row_, nullptr)) return 1;
  const int overlapLimit = 2 * ctx.lineSpacing[CStaffContext::kScore] + 3;
  ForgetPrevious();
  for (int stemAt = cursor_.FindNextTag(0, "stem"); stemAt >= 0; stemAt = cursor_.FindNextTag(stemAt, "stem")) {
    const int chordAt = cursor_.chordOffset;
    if (previousStem_ >= 0 && previousChord_ >= 0 && chordAt > previousChord_ &&
        PassStemCountOf(RecordAt(previousChord_)) == 1 && PassStemCountOf(RecordAt(chordAt)) == 1) {
      uint8_t* prevColumn = RecordAt(previousChord_);
      uint8_t* prevStem = RecordAt(previousStem_);
      uint8_t* column = RecordAt(chordAt);
      uint8_t* stem = RecordAt(stemAt);
      const ShortRect p = *record::Extent(prevStem), c = *record::Extent(stem);
      bool candidate;
      if (mode_ & 1) {
        const bool sameDirection = (prevStem[stem::kFlags] & stem::kDirectionMask) == (stem[stem::kFlags] & stem::kDirectionMask);
        const bool bothNoted = PassNoteCount(prevStem) > 0 && PassNoteCount(stem) > 0;
        const bool noWhole = PassDurationCode(prevStem) != kWholeNote && PassDurationCode(stem) != kWholeNote;
        // Over the previous stem's span only the heights count: apart, or overlapping by little.
        const int overlap = std::min<int>(p.bottom, c.bottom) - std::max<int>(p.top, c.top);
        candidate = !(sameDirection && bothNoted && noWhole) && overlap < overlapLimit;
        // A rest beside a chord whose stem runs past it in height (a sixteenth rest before a
        // beamed chord) is a step of the same voice: it overlaps most of its own height,
        // where a rest of another voice stands over or under the heads. Departs from the height
        // rule alone: a rest overlapping more than half its height is not joined. Measured on
        // the tune pages, clean and degraded: page_34 bar 7 regains its 8 notes on every copy
        // (overlap 44 of 57 rows, under the limit of 45), page_37 one note on every copy, no
        // other copy moves.
        for (const uint8_t* s : {static_cast<const uint8_t*>(prevStem), static_cast<const uint8_t*>(stem)}) {
          const ShortRect& r = s == prevStem ? p : c;
          if (PassNoteCount(s) == 0 && 2 * overlap > r.bottom - r.top) candidate = false;
        }
      } else {
        candidate = PassVoice(prevStem) != PassVoice(stem);
      }
      if (candidate) {
        int distance = c.left - p.right;
        if (width_ > 0) {
          int centres = (c.left + c.right) / 2 - (p.left + p.right) / 2 - width_;
          for (const uint8_t* s : {static_cast<const uint8_t*>(prevStem), static_cast<const uint8_t*>(stem)})
            if (PassDurationCode(s) == kWholeNote) centres -= width_ / 3;
          distance = std::min(centres, distance);
        }
        if (distance <= maximum_ && !PassSelected(prevColumn) && !PassSelected(prevStem) && !PassSelected(column) &&
            !PassSelected(stem)) {
          for (uint8_t* rec : {prevColumn, prevStem, column, stem}) rec[record::kFlags] |= record::kSelected;
          Stream()[stream::kFlags] |= kStreamHoldsSelection;
          const BlockCursor* c0 = CursorRow(h, row_);
          c0->systemBlock[system_block::kFlags] |= kBlockHoldsSelection;
          c0->pageBlock[page_block::kFlags] |= kBlockHoldsSelection;
        }
      }
    }
    TakeCursorAsPrevious();
  }
  return 1;
}

// ---- Tie pairing ----

int CTiePairingPass::FindInRing(uint16_t identifier) const {
  for (int slot = (head_ + kRingSize - 1) % kRingSize; slot != head_; slot = (slot + kRingSize - 1) % kRingSize)
    if (ring_[slot] == identifier) return slot;
  return -1;
}

int CTiePairingPass::Run() {
  int relinks = kRelinksPerStaff;
  int at = 0;
  while ((at = cursor_.FindNextTagPrefix(at, "tie")) >= 0) {
    const uint8_t* rec = RecordAt(at);
    const uint16_t identifier = GetU16(rec, tie::kId);
    const int slot = FindInRing(identifier);
    if (TagIs(rec, "tieb")) {
      if (slot < 0) {
        ring_[head_] = identifier;
        head_ = (head_ + 1) % kRingSize;
      }
    } else if (slot >= 0) {
      ring_[slot] = 0;
      if (slot == (head_ + kRingSize - 1) % kRingSize) head_ = slot;
    } else if (relinks > 0) {
      // An end without its start: the tie goes, and the staff is read again from its start.
      ScoreRelinkNoteTies(Header(), identifier);
      --relinks;
      at = 0;
    }
  }
  return 1;
}

// ---- Guitar chords ----

int MatchScoreGuitarChords(CScoreEngine& engine, CGuitarChordLibrary& library) {
  if (library.GetCount() == 0 && library.LoadDefault() == 0) return 0;
  ScoreHeader* h = engine.Header();
  RowGuard keep(h, 0);
  CursorLeaveTo(h, 0, kDepthScore);
  for (int part = 0; CursorEnterPart(h, 0, part ? kNextIndex : 0); ++part)
    for (int page = 0; CursorEnterPage(h, 0, page ? kNextIndex : 0); ++page)
      for (int system = 0; CursorEnterSystem(h, 0, system ? kNextIndex : 0); ++system)
        for (int staff = 0; CursorEnterStaff(h, 0, staff ? kNextIndex : 0); ++staff) {
          int keyType = 0;  // of the last key signature passed: 1 flats, 16 sharps
          int at = 0;
          for (;;) {
            uint8_t* s = CursorStream(h, 0);
            if (!s || at >= StreamSendOffset(s)) break;
            const uint8_t* rec = StreamRecordAt(s, at);
            if (TagIs(rec, "kysg")) {
              keyType = rec[key_sig::kType];
            } else if (TagIs(rec, "guch")) {
              CGuitarChordCursor chord(&engine, 0, at, 3, 90);
              chord.FindShapeInLibrary(library, (keyType & key_sig::kSharps) != 0, (keyType & key_sig::kFlats) != 0);
              // Placed at the middle of its extent again, with the width of the name it took.
              chord.PlaceAgain();
              if (chord.offset() >= at) at = chord.offset();
            }
            if (!StreamStepRecord(CursorStream(h, 0), &at)) break;
          }
        }
  return 1;
}
