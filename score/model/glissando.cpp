/*
 * Flips stems and finds, sets and clears the glissando marks that pair two stems. The same-voice
 * searches copy the caller's position to row 3, walk the records there and go at most one system
 * further, giving a place and a reach. Adding, removing and checking use that search to find the
 * partner, then visit its place through row 3 to read or write its mark. A guard object restores
 * row 3 on every way out, so guarded steps can nest.
 */
#include "score/model/glissando.h"

#include <algorithm>

#include "score/model/block_cursor.h"
#include "score/model/record_kinds.h"
#include "score/model/score.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_journal.h"

namespace {

constexpr int kScratch = 3;
// StemFlip toggles the top two bits of this note byte: 0x40 becomes 0x80 and back, while the low
// six bits stay.
constexpr size_t kNoteSide = 10;
constexpr int kNoteRecordLength = 18;

// Row 3 is put back to where it stood when the guard goes.
class ScratchRow {
 public:
  explicit ScratchRow(ScoreHeader* h) : h_(h) {
    depth_ = h->rows[kScratch].depth;
    CursorSavePosition(h, kScratch, &saved_);
  }
  // The saved position is used only when the row stood at staff depth or deeper. Otherwise the row
  // is just taken out of its part.
  ~ScratchRow() {
    CursorLeavePart(h_, kScratch);
    if (depth_ >= kDepthStaff) CursorRestorePosition(h_, kScratch, &saved_);
  }
  // A copy would restore the row a second time, so copying is ruled out.
  ScratchRow(const ScratchRow&) = delete;
  ScratchRow& operator=(const ScratchRow&) = delete;

 private:
  ScoreHeader* h_;
  uint16_t depth_;
  CursorPosition saved_{};
};

uint8_t* StemAt(ScoreHeader* h, int row, int offset) {
  uint8_t* s = CursorStream(h, row);
  // Asks for 36 bytes before the end of the records, so the stem fields read afterwards, such as
  // the glissando byte, lie inside them.
  if (!s || offset < 0 || offset + 36 > StreamRecordsEnd(s)) return nullptr;
  uint8_t* rec = StreamRecordAt(s, offset);
  return RecordGetKind(rec) == kKindStem ? rec : nullptr;
}

int Voice(const uint8_t* stem) { return stem[stem::kVoice] & 0x3F; }

// Calls f(offset, record, kind) for each record from `from` to the staff's "send"; f returns
// false to stop.
template <typename F>
void Walk(uint8_t* s, int from, F f) {
  const int send = StreamSendOffset(s);
  // The "send" record itself is also handed to f, because the searches need to see it to know that
  // the staff ended.
  for (int off = from; off >= 0 && off <= send;) {
    uint8_t* rec = StreamRecordAt(s, off);
    const int length = rec[record::kLength];
    // A zero length would keep the walk on the same record for ever, so it ends the walk.
    if (!f(off, rec, RecordGetKind(rec)) || length <= 0) return;
    off += length;
  }
}

StemPlace PlaceOf(ScoreHeader* h, int row, int offset) {
  const BlockCursor& c = h->rows[row];
  return {c.part, c.page, c.system, c.staff, offset};
}

// Row 3 steps to the same staff of the next or previous system; the reach, or 0.
int StepScratch(CScore* score, ScoreHeader* h, int direction) {
  // The staff id is taken before the step, because the staff is looked up by id, not by index, in
  // the new system.
  const int id = score->GetStaffId(kScratch, h->rows[kScratch].staff);
  const int page = h->rows[kScratch].page;
  if (id < 0 || !CursorStepSystem(h, kScratch, direction)) return kReachNone;
  // Going back onto another page, the neighbour of the starting system is that page's last one, so
  // it is entered explicitly.
  if (direction < 0 && h->rows[kScratch].page != page) {
    const int last = CursorGetSystemCount(h, kScratch) - 1;
    if (last < 0 || !CursorEnterSystem(h, kScratch, last)) return kReachNone;
  }
  if (score->EnterStaffById(kScratch, id) < 0) return kReachNone;
  return h->rows[kScratch].page == page ? kReachPage : kReachNextPage;
}

// Runs f on the stem record at a place, through row 3.
template <typename F>
void AtPlace(ScoreHeader* h, const StemPlace& p, F f) {
  // When the seek fails or no stem stands at the place, f does not run. Callers therefore preset
  // the value that f would fill in.
  ScratchRow guard(h);
  if (!CursorSeekStaff(h, kScratch, p.part, p.page, p.system, p.staff, 0, false)) return;
  if (uint8_t* stem = StemAt(h, kScratch, p.offset)) f(stem);
}

int Partner(CScore* score, int row, int offset, int mark, StemPlace* found) {
  return mark == stem::kGlissandoStart ? StemFindNextSameVoice(score, row, offset, found)
                                              : StemFindPreviousSameVoice(score, row, offset, found);
}

// Clears the stem's glissando and the partner's when it points back; the partner's reach.
int RemoveMarks(CScore* score, int row, int offset) {
  ScoreHeader* h = score->Bind();
  uint8_t* stem = StemAt(h, row, offset);
  if (!stem || !stem[stem::kGlissando]) return 0;
  const int mark = stem[stem::kGlissando];
  StemPlace p;
  const int reach = Partner(score, row, offset, mark, &p);
  const int back = mark == stem::kGlissandoStart ? stem::kGlissandoEnd : stem::kGlissandoStart;
  if (reach)
    AtPlace(h, p, [&](uint8_t* partner) {
      // A mark that does not point back belongs to another pair and stays. If this stem and the
      // next both carry the start mark, only this stem's mark is cleared.
      if (partner[stem::kGlissando] == back) partner[stem::kGlissando] = 0;
    });
  // The stem is looked up afresh because the search and AtPlace have moved row 3, and `row` can be
  // row 3 itself when StemAddGlissando calls.
  StemAt(h, row, offset)[stem::kGlissando] = 0;
  return reach;
}

}  // namespace

int StemFlip(ScoreHeader* header, int row, int stemOffset, bool flipHandFlag) {
  uint8_t* stem = StemAt(header, row, stemOffset);
  if (!stem || !(stem[stem::kFlags] & (stem::kDown | stem::kUp))) return 0;
  // With one of the two bits set, the XOR swaps them. With neither set it would turn on both,
  // which is why such stems are refused above.
  stem[stem::kFlags] ^= stem::kDown | stem::kUp;
  if (flipHandFlag) stem[stem::kHandFlags] ^= stem::kFlippedByHand;
  const int notes = stem[stem::kFlags] >> 4;
  uint8_t* s = CursorStream(header, row);
  for (int i = 0, off = stemOffset + stem[record::kLength]; i < notes && off + kNoteRecordLength <= StreamRecordsEnd(s);
       ++i, off += kNoteRecordLength)
    StreamRecordAt(s, off)[kNoteSide] ^= 0xC0;
  return 1;
}

int StemIsSingleNote(ScoreHeader* header, int row, int stemOffset) {
  uint8_t* stem = StemAt(header, row, stemOffset);
  if (!stem || (stem[stem::kFlags] >> 4) != 1) return 0;
  int column = -1;
  // Records can only be stepped forwards, so the walk starts at the staff's beginning and
  // remembers the last column kind met before the stem.
  Walk(CursorStream(header, row), 0, [&](int off, uint8_t*, int kind) {
    if (off >= stemOffset) return false;
    if (kind == kKindVrte || kind == kKindGrcn) column = kind;
    return true;
  });
  return column == kKindVrte;
}

int StemFindNextSameVoice(CScore* score, int row, int stemOffset, StemPlace* found) {
  ScoreHeader* h = score->Bind();
  const uint8_t* stem = StemAt(h, row, stemOffset);
  if (!stem) return kReachNone;
  const int voice = Voice(stem);
  ScratchRow guard(h);
  CursorCopyPosition(h, row, kScratch);
  uint8_t* s = CursorStream(h, kScratch);
  int barlines = 0, result = kReachNone, previousKind = -1;
  bool reachedEnd = false;
  Walk(s, stemOffset + stem[record::kLength], [&](int off, uint8_t* rec, int kind) {
    // One barline may lie between the two stems, the second ends the search. A partner in the next
    // measure is found, one beyond an empty measure is not.
    if (kind == kKindBarl && ++barlines >= 2) return false;
    if (kind == kKindStem && Voice(rec) == voice) {
      result = kReachSystem;
      *found = PlaceOf(h, kScratch, off);
      return false;
    }
    if (kind == kKindSend) {
      // The next system counts only if no barline was met, or the one met stands directly before
      // "send" and so closes the system.
      reachedEnd = barlines == 0 || (barlines == 1 && previousKind == kKindBarl);
      return false;
    }
    previousKind = kind;
    return true;
  });
  if (result || !reachedEnd) return result;
  const int reach = StepScratch(score, h, kNextIndex);
  if (!reach) return kReachNone;
  previousKind = -1;
  Walk(CursorStream(h, kScratch), 0, [&](int off, uint8_t* rec, int kind) {
    // A barline right after "sbeg" opens the system and is passed over. Any other one ends the
    // search, as the system break already used up the one allowed crossing.
    if (kind == kKindBarl && previousKind != kKindSbeg) return false;
    if (kind == kKindStem && Voice(rec) == voice) {
      result = reach;
      *found = PlaceOf(h, kScratch, off);
      return false;
    }
    previousKind = kind;
    return kind != kKindSend;
  });
  return result;
}

int StemFindPreviousSameVoice(CScore* score, int row, int stemOffset, StemPlace* found) {
  ScoreHeader* h = score->Bind();
  const uint8_t* stem = StemAt(h, row, stemOffset);
  if (!stem) return kReachNone;
  const int voice = Voice(stem);
  ScratchRow guard(h);
  CursorCopyPosition(h, row, kScratch);
  int last = -1, barlines = 0, previousKind = -1;
  Walk(CursorStream(h, kScratch), 0, [&](int off, uint8_t* rec, int kind) {
    if (off >= stemOffset) return false;
    if (kind == kKindStem && Voice(rec) == voice) {
      last = off;
      // The count restarts at each match, so at the end it holds the barlines between the nearest
      // earlier match and the stem.
      barlines = 0;
    } else if (kind == kKindBarl && previousKind != kKindSbeg) {
      ++barlines;
    }
    previousKind = kind;
    return true;
  });
  if (barlines > 1) return kReachNone;
  if (last >= 0) {
    *found = PlaceOf(h, kScratch, last);
    return kReachSystem;
  }
  // A barline before the stem with no match in this system means the previous system is already
  // more than one measure away.
  if (barlines) return kReachNone;
  const int reach = StepScratch(score, h, -1);
  if (!reach) return kReachNone;
  barlines = 0;
  previousKind = -1;
  bool barlineBeforeEnd = false;
  Walk(CursorStream(h, kScratch), 0, [&](int off, uint8_t* rec, int kind) {
    if (kind == kKindStem && Voice(rec) == voice) {
      last = off;
      barlines = 0;
    } else if (kind == kKindBarl) {
      ++barlines;
    } else if (kind == kKindSend) {
      // Tells a closing barline from one inside the system, which the test after the walk needs.
      barlineBeforeEnd = previousKind == kKindBarl;
    }
    previousKind = kind;
    return true;
  });
  // One barline after the match is accepted only as the closing one. Match, barline, "send"
  // passes; match, barline, rest, "send" does not.
  if (last < 0 || barlines > 1 || (barlines == 1 && !barlineBeforeEnd)) return kReachNone;
  *found = PlaceOf(h, kScratch, last);
  return reach;
}

int StemAddGlissando(CScore* score, int row, int stemOffset) {
  ScoreHeader* h = score->Bind();
  // Both stems are checked before the undo step begins, so a refused request records nothing.
  if (!StemIsSingleNote(h, row, stemOffset)) return 0;
  StemPlace p;
  int result = StemFindNextSameVoice(score, row, stemOffset, &p);
  if (!result) return 0;
  int partnerSingle = 0;
  {
    // The block ends the guard's life, so row 3 is back in place before any mark is changed.
    ScratchRow guard(h);
    if (CursorSeekStaff(h, kScratch, p.part, p.page, p.system, p.staff, 0, false))
      partnerSingle = StemIsSingleNote(h, kScratch, p.offset);
  }
  if (!partnerSingle) return 0;
  score->BeginUndoStep(kUndoTwoSystems);
  // A stem holds one mark, so a glissando ending here is removed before this stem starts a new
  // one. Reaches shrink with distance, and min keeps the farthest: 256 for the new partner and 64
  // for the old one give 64. A reach of 0 stops the new marks from being written.
  if (StemAt(h, row, stemOffset)[stem::kGlissando] == stem::kGlissandoEnd)
    result = std::min(result, RemoveMarks(score, row, stemOffset));
  int partnerMark = 0;
  AtPlace(h, p, [&](uint8_t* partner) { partnerMark = partner[stem::kGlissando]; });
  // The partner's start mark is about to be overwritten. Its own glissando is taken off first, or
  // the stem at that one's far end would keep an end mark without a start.
  if (result && partnerMark == stem::kGlissandoStart) {
    ScratchRow guard(h);
    CursorSeekStaff(h, kScratch, p.part, p.page, p.system, p.staff, 0, false);
    result = std::min(result, RemoveMarks(score, kScratch, p.offset));
  }
  if (result) {
    StemAt(h, row, stemOffset)[stem::kGlissando] = stem::kGlissandoStart;
    AtPlace(h, p, [](uint8_t* partner) { partner[stem::kGlissando] = stem::kGlissandoEnd; });
    PlaybackRenderer().RenderStaff(h, row);
  }
  // Reached on every path after BeginUndoStep, including the one where no new mark was written.
  score->EndUndoStep(1);
  return result;
}

int StemRemoveGlissando(CScore* score, int row, int stemOffset) {
  ScoreHeader* h = score->Bind();
  const uint8_t* stem = StemAt(h, row, stemOffset);
  // Tested before the undo step opens, so a stem without a glissando leaves no step behind.
  if (!stem || !stem[stem::kGlissando]) return 0;
  // Recorded over this system and the next, where a partner may stand.
  score->BeginUndoStep(kUndoTwoSystems);
  const int reach = RemoveMarks(score, row, stemOffset);
  PlaybackRenderer().RenderStaff(h, row);
  score->EndUndoStep(1);
  return reach;
}

int StemFindGlissandoPartner(CScore* score, int row, int stemOffset) {
  const uint8_t* stem = StemAt(score->Bind(), row, stemOffset);
  if (!stem || !stem[stem::kGlissando]) return 0;
  StemPlace p;
  // Reports where the search lands without checking that the stem there carries the matching mark;
  // StemCheckGlissando does that.
  return Partner(score, row, stemOffset, stem[stem::kGlissando], &p);
}

void StemCheckGlissando(CScore* score, int row, int stemOffset) {
  ScoreHeader* h = score->Bind();
  uint8_t* stem = StemAt(h, row, stemOffset);
  if (!stem || !stem[stem::kGlissando]) return;
  const int mark = stem[stem::kGlissando];
  const int wanted = mark == stem::kGlissandoStart ? stem::kGlissandoEnd : stem::kGlissandoStart;
  StemPlace p;
  // -1 equals neither mark, so a partner that cannot be found also clears this stem's mark below.
  int partnerMark = -1;
  if (Partner(score, row, stemOffset, mark, &p))
    AtPlace(h, p, [&](uint8_t* partner) {
      partnerMark = partner[stem::kGlissando];
      // Only a start stem wipes a mismatching mark from its partner. An end stem leaves the
      // partner alone and loses just its own.
      if (partnerMark != wanted && mark == stem::kGlissandoStart) partner[stem::kGlissando] = 0;
    });
  if (partnerMark != wanted) StemAt(h, row, stemOffset)[stem::kGlissando] = 0;
}

int StemClearGlissando(CScore* score, int row, int stemOffset) { return RemoveMarks(score, row, stemOffset); }
