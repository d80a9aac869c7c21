/*
 * Inserts clipboard staff records into the staff that cursor row 0 stands on, and copies measures
 * between scores through the same path. An element is parsed into a private copy, scaled to the
 * target staff's height and replayed record by record through the ordinary insertion routines,
 * after which the source's values are copied over what they made. Insertions shift the stream, so
 * offsets are searched for again and pointers fetched anew. Byte 17 of columns, selection bits and
 * note markers carry temporary state between steps. Pasting several staves ends with respelling,
 * arpeggio joining and a new chord layout.
 */
#include "score/engine/staff_paste.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "score/engine/engine_entry_points.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_clipboard.h"
#include "score/engine/score_engine.h"
#include "score/engine/score_transposer.h"
#include "score/model/block_cursor.h"
#include "score/model/barlines.h"
#include "score/model/chord_columns.h"
#include "score/model/chord_editing.h"
#include "score/model/model_services.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/record_kinds.h"
#include "score/model/selection_marks.h"
#include "score/model/signs.h"
#include "score/model/span_cursors.h"
#include "score/model/spans.h"
#include "score/model/staff_respacing.h"
#include "score/model/staff_stream.h"
#include "score/model/tie_links.h"

namespace {

constexpr uint8_t kPastedColumn = 0x01;   // byte 17 of a column that took pasted material
constexpr uint8_t kOldColumn = 0x02;      // byte 17 of a column that stood before the paste
// Set in the work copy only, so that a record is moved to the paste point once.
constexpr uint8_t kRecordHandled = 0x01;  // flags of an element record already pasted
constexpr int kJoinBeam = 1;              // a pasted beamed stem joins the group pasted before it
constexpr uint8_t kWasSelected = 0x04;    // byte 17 of a column whose mark a span insertion borrowed
// The two staff bits come with the source record and tell which half of a two-staff arpeggio it
// is; the first bit is added on insertion and cleared when the arpeggios are settled.
constexpr uint8_t kArpeggioPasted = 0x01, kArpeggioFirstStaff = 0x40, kArpeggioLastStaff = 0x80;  // arpeggio +21

// What a record paste takes along: tempo marks, measure and breve rests, and a mark on pasted notes
// that carry a tie marker.
struct PasteOptions {
  bool tempo;
  bool rests;
  bool tieMarks;
};
constexpr PasteOptions kOrdinaryPaste{true, true, false};
constexpr PasteOptions kMeasureCopy{false, false, true};
// Shared by every paste; a measure copy switches it for its own duration and puts the ordinary
// options back.
const PasteOptions* g_pasteOptions = &kOrdinaryPaste;

bool Tag(const uint8_t* rec, const char* tag) { return std::memcmp(rec, tag, 4) == 0; }
bool IsColumn(int kind) { return kind == kKindVrte || kind == kKindGrcn; }
bool IsCurve(int kind) { return kind == kKindTieb || kind == kKindTieEnd || kind == kKindSlur || kind == kKindSlurEnd; }
int Left(const uint8_t* rec) { return Get16(rec, record::kLeft); }
int Right(const uint8_t* rec) { return Get16(rec, record::kRight); }
int Top(const uint8_t* rec) { return Get16(rec, record::kTop); }
int Bottom(const uint8_t* rec) { return Get16(rec, record::kBottom); }
void MoveX(uint8_t* rec, int dx) {
  Put16(rec, record::kLeft, Left(rec) + dx);
  Put16(rec, record::kRight, Right(rec) + dx);
}

// One record of a staff-records element in the work copy: where it starts and its stored size
// (a column's lyric and a text's style and string included).
struct PastedRecord {
  // An offset into the work copy.
  size_t at;
  int size;
  int kind;
};

// The records of an element from its first record up to the zeros that end it; the bytes of the
// element consumed through them, 0 for a damaged element.
int ReadElementRecords(const std::vector<uint8_t>& work, std::vector<PastedRecord>* out) {
  // Walks by each record's own length byte and checks every step against the buffer, so a cut-off
  // element gives 0. Records already read stay in the output list then, so callers must check the
  // result first.
  size_t at = emfd::kRecordsHeader;
  while (at + 4 <= work.size()) {
    const uint8_t* rec = work.data() + at;
    const int kind = RecordGetKind(rec);
    // A record of no known kind ends the list; the trailer must still fit in the buffer.
    if (kind < 0) return at + emfd::kRecordsTrailer <= work.size() ? static_cast<int>(at) + emfd::kRecordsTrailer : 0;
    if (at + record::kLength >= work.size()) return 0;
    const int length = rec[record::kLength];
    // A zero length would keep the loop on the same record for ever.
    if (length <= 0 || at + static_cast<size_t>(length) > work.size()) return 0;
    size_t next = at + static_cast<size_t>(length);
    if (kind == kKindVrte || kind == kKindText) {
      // Two bytes holding the style index stand between a text record and its string. A text of
      // length 20 at offset 100 with "abc" has its string at 122 and its zero at 125, so its
      // stored size is 26.
      if (kind == kKindText) next += 2;
      // The start is capped at the buffer's end, since a text's two extra bytes may already pass
      // it.
      const auto nul = std::find(work.begin() + static_cast<std::ptrdiff_t>(std::min(next, work.size())), work.end(), 0);
      if (nul == work.end()) return 0;
      next = static_cast<size_t>(nul - work.begin()) + 1;
    }
    out->push_back({at, static_cast<int>(next - at), kind});
    at = next;
  }
  return 0;
}

// Members of a stem's group that follow it in a stream.
bool IsStemMember(int kind) {
  return kind == kKindBeam || kind == kKindBeamCont || kind == kKindNote || kind == kKindTieb ||
         kind == kKindTieEnd || kind == kKindTupl || kind == kKindTupCont;
}
// Records that share the fate of the record before them when something falls past the staff's
// right edge.
bool IsContinuation(int kind) {
  return kind == kKindBeamCont || kind == kKindNote || kind == kKindTupCont || kind == kKindAll8End ||
         kind == kKindPeddEnd || kind == kKindCresEnd;
}
// Kinds whose right edge may pass the staff's end.
bool MayOverhang(int kind) {
  return kind == kKindTril || kind == kKindTrilEnd || kind == kKindDyna || kind == kKindDynaEnd ||
         kind == kKindAll8 || kind == kKindText || kind == kKindPedd || kind == kKindSfzd || kind == kKindRitt ||
         kind == kKindAcct || kind == kKindCres;
}

// A tie start waiting for its end: its identifier, the page point of its note and its record.
struct OpenTie {
  uint16_t id;
  uint16_t marker;  // the mark its note carries until the tie is made
  // Taken when the note is pasted, because the curve is shaped only once the end of the tie
  // arrives.
  ShortPoint note;
  const uint8_t* record;
};

// The state of one element's paste. It keeps references to the work copy and the record list, and
// raw pointers into the copy, so both must outlive it and the copy must not be resized meanwhile.
class RecordPaster {
 public:
  RecordPaster(ScoreHeader* header, std::vector<uint8_t>& work, const std::vector<PastedRecord>& records,
               const uint32_t* voiceFlags, bool insertObjects, int* changed)
      : header_(header), work_(work), records_(records), voiceFlags_(voiceFlags), insertObjects_(insertObjects),
        changed_(changed), engine_(FindScoreEngine(header)) {}

  // Goes over the list twice: ordinary columns and everything outside grace groups first, grace
  // columns with their stems second. The inGrace state is worked out afresh in each pass, so each
  // record belongs to just one of them.
  void Run(int dx) {
    dx_ = dx;
    for (int pass = 0; pass < 2; ++pass) {
      bool inGrace = false;
      for (size_t i = 0; i < records_.size(); ++i) {
        const PastedRecord& r = records_[i];
        if (IsColumn(r.kind)) inGrace = r.kind == kKindGrcn;
        else if (!IsStemMember(r.kind) && r.kind != kKindStem && r.kind != kKindArpg) inGrace = false;
        if (inGrace != (pass == 1)) continue;
        Visit(r);
        // Paste returns the last index it used, so a stem's members are not handled again on their
        // own.
        i = Paste(i);
      }
      Relayout();
      // The member counts are final only when all stems of the pass are in.
      if (pass == 0) CountTuplets();
    }
  }

 private:
  // Read from the cursor on every call; a pointer kept over an insertion may no longer fit.
  uint8_t* Stream() const { return CursorStream(header_, 0); }
  ShortRect StaffRect() const { return *StreamRect(Stream()); }
  ShortPoint PagePoint(int x, int y) const {
    const ShortRect r = StaffRect();
    return ShortPoint{static_cast<int16_t>(x + r.left), static_cast<int16_t>(y + r.top)};
  }
  int NoteY(const uint8_t* note) const {
    const ShortRect r = StaffRect();
    // Step 128 is the bottom line and 136 the top line. In a staff 64 high, step 132 gives 64 - 64
    // * 4 / 8 = 32; steps above 136 give negative values.
    return (r.bottom - r.top) - ((r.bottom - r.top) * (note[note::kStep] - 128)) / 8;
  }
  // Without voice flags every voice is pasted.
  bool VoiceOn(const uint8_t* stem) const { return !voiceFlags_ || voiceFlags_[stem[stem::kVoice] & 3] != 0; }

  // A record's first visit moves it to the paste point.
  void Visit(const PastedRecord& r) {
    uint8_t* rec = work_.data() + r.at;
    if (rec[record::kFlags] & kRecordHandled) return;
    rec[record::kFlags] |= kRecordHandled;
    Shift(rec, r.kind, dx_);
  }

  void Shift(uint8_t* rec, int kind, int dx) {
    // These kinds keep the position they were stored with.
    if (kind == kKindBeamCont || kind == kKindNote || kind == kKindTupCont || RecordIsSpanEnd(rec)) return;
    MoveX(rec, dx);
    // The control points are absolute within the staff too, so a curve moved by its extent alone
    // would be shaped at its old place.
    if (IsCurve(kind))
      for (size_t p : {curve::kP0X, curve::kP1X, curve::kP2X, curve::kP3X}) Put16(rec, p, Get16(rec, p) + dx);
  }

  // True when the record falls past the staff's right edge and is dropped.
  bool Dropped(const uint8_t* rec, int kind) {
    const int width = StaffRect().right - StaffRect().left;
    // A note or continuation repeats the last verdict, so it is never kept without its owner.
    if (IsContinuation(kind)) return lastDropped_;
    // In a staff 500 wide, a column from 480 to 520 is dropped but a hairpin from 480 to 520 is
    // kept and clipped on insertion. Nothing that starts past 500 is kept.
    lastDropped_ = Left(rec) > width || (Right(rec) > width && !MayOverhang(kind));
    return lastDropped_;
  }

  // Pastes the record at index i (and, for a stem, its group); the last index handled.
  size_t Paste(size_t i) {
    const PastedRecord& r = records_[i];
    const uint8_t* rec = work_.data() + r.at;
    if (Dropped(rec, r.kind)) {
      if (r.kind == kKindStem)
        while (i + 1 < records_.size() && IsStemMember(records_[i + 1].kind)) ++i;
      return i;
    }
    switch (r.kind) {
      case kKindVrte:
      case kKindGrcn:
        // A source column is only remembered here. Its target is made by the first stem pasted
        // from it, so a column whose voices are all switched off leaves nothing behind.
        Relayout();
        sourceColumn_ = rec;
        sourceColumnSize_ = r.size;
        column_ = -1;
        arpeggio_ = nullptr;
        // Each column that is kept moves the end of the open spans along, so at the end record
        // they know the last column before it.
        for (OpenSpan& span : openSpans_) span.end = rec;
        return i;
      case kKindArpg:
        // An arpeggio counts only directly behind its column record.
        if (i > 0 && IsColumn(records_[i - 1].kind)) arpeggio_ = rec;
        return i;
      case kKindTril:
      case kKindSlur:
      case kKindDyna:
        openSpans_.push_back({GetU16(rec, span::kId), r.kind, rec, nullptr});
        return i;
      case kKindTrilEnd:
      case kKindSlurEnd:
      // The kind number of an end is one more than that of its start.
      case kKindDynaEnd: PasteSpan(rec, r.kind - 1); return i;
      case kKindStem: return PasteStem(i);
      case kKindClef:
        // Only a clef with the top bit of byte 16 set is inserted.
        if (insertObjects_ && (rec[16] & 0x80)) Place(StaffInsertClef(header_, PagePoint(Left(rec), Top(rec)), rec[16]), rec);
        return i;
      case kKindDyns:
        if (insertObjects_) Place(StaffPlaceDynamic(header_, PagePoint(Left(rec), Top(rec)), rec[16]), rec);
        return i;
      case kKindTemp:
        if (insertObjects_ && g_pasteOptions->tempo)
          Place(StaffPlaceTempo(header_, PagePoint(Left(rec), Top(rec)), rec[16]), rec);
        return i;
      case kKindText:
        if (insertObjects_) PasteText(rec);
        return i;
      case kKindAll8:
      case kKindPedd:
      case kKindSfzd:
      case kKindRitt:
      case kKindAcct:
      case kKindCres:
        return insertObjects_ ? PasteLineSpan(i) : i;
      case kKindTemk:
        if (insertObjects_ && g_pasteOptions->tempo) PasteObject(rec, r.kind);
        return i;
      case kKindGuch:
      case kKindPedl:
      case kKindFing:
      case kKindBowg:
      case kKindBrth:
        if (insertObjects_) PasteObject(rec, r.kind);
        return i;
      default: return i;  // barlines, signatures, stream marks and span ends are not pasted
    }
  }

  void Place(int offset, const uint8_t* source) {
    uint8_t* s = Stream();
    // A negative offset means that nothing was inserted, so there is no record to give the
    // source's values.
    if (offset < 0 || !s || offset > StreamSendOffset(s)) return;
    uint8_t* target = StreamRecordAt(s, offset);
    RecordCopyFields(s, RecordGetKind(target), target, source);
  }

  void PasteText(const uint8_t* rec) {
    if (!engine_) return;
    const char* text = reinterpret_cast<const char*>(rec + rec[record::kLength] + 2);
    const ShortPoint a = PagePoint(Left(rec), Top(rec)), b = PagePoint(Right(rec), Bottom(rec));
    const RECT page{a.x, a.y, b.x, b.y};
    CTextCursor cursor(engine_, 0, -1);
    const int offset = cursor.Insert(page, text);
    if (offset < 0) return;
    CTextCursor inserted(engine_, 0, offset);
    // The style goes through the clipboard's mapping instead of being used as stored, so the
    // block's styles have to be read into the score before the paste.
    inserted.SetStyleIndex(ClipboardStyleIndex(GetLE16(rec, rec[record::kLength])));
  }

  // A mark or symbol inserted as a copy at its own extent by a cursor of its kind.
  void PasteObject(const uint8_t* rec, int kind) {
    if (!engine_) return;
    Relayout();  // the insertion moves the column behind it
    std::unique_ptr<CRecordCursor> cursor;
    switch (kind) {
      case kKindTemk: cursor = std::make_unique<CTempoMarkCursor>(engine_, 0, -1); break;
      case kKindGuch: cursor = std::make_unique<CGuitarChordCursor>(engine_, 0, -1, 3, 90); break;
      default: cursor = std::make_unique<CTaggedMarkCursor>(RecordKindTable[kind].tag, engine_, 0, -1); break;
    }
    int offset = -1;
    cursor->InsertCopy(rec, &offset);
  }

  // An octave line, pedal or line mark: its start and the continuations that follow it in the
  // element go in again through its span cursor, with the pasted values. The last index used.
  size_t PasteLineSpan(size_t i) {
    const PastedRecord& r = records_[i];
    size_t last = i;
    // A continuation shares the first three letters of its start's tag, which keeps the ends of
    // another kind of line out of this one.
    while (last + 1 < records_.size() && RecordIsSpanEnd(work_.data() + records_[last + 1].at) &&
           std::memcmp(work_.data() + records_[last + 1].at, work_.data() + r.at, 3) == 0)
      ++last;
    const size_t startSize = r.kind == kKindPedd ? pedal::kSize : line_mark::kSize;
    // Even when nothing can be inserted the continuations are used up, so they are not visited
    // separately.
    if (!engine_ || r.size < static_cast<int>(startSize)) return last;
    Relayout();
    // The stored form with the part count of the parts present.
    std::vector<uint8_t> stored;
    for (size_t k = i; k <= last; ++k)
      stored.insert(stored.end(), work_.begin() + static_cast<std::ptrdiff_t>(records_[k].at),
                    work_.begin() + static_cast<std::ptrdiff_t>(records_[k].at + records_[k].size));
    // The count is rewritten to match the records found, for example 2 for a start with one
    // continuation.
    Put16(stored.data(), line_mark::kPartCount, static_cast<uint16_t>(last - i + 1));
    if (r.kind == kKindPedd) {
      CPedalSpanCursor pedal(engine_, 0);
      pedal.InsertFromStored(stored.data());
      return last;
    }
    CLineSpanCursor line(engine_, 0);
    line.InsertFromStored(stored.data());
    uint8_t* start = line.GetStartRecord();
    uint8_t* end = line.GetPartRecord(1);
    if (!start || !end) return last;
    const uint8_t* sourceEnd = work_.data() + records_[last].at;
    // The start and end values are written again from the source after the insertion; the end
    // value only if a continuation long enough to hold it was stored.
    Put16(start, line_mark::kStartValue, GetU16(stored.data(), line_mark::kStartValue));
    if (last > i && records_[last].size >= static_cast<int>(line_mark_cont::kSize))
      Put16(end, line_mark_cont::kEndValue, GetU16(sourceEnd, line_mark_cont::kEndValue));
    return last;
  }

  // The column the last stem went into laid out again when it existed before the paste.
  void Relayout() {
    if (column_ < 0 || !engine_) return;
    uint8_t* s = Stream();
    // The remembered offset is checked before use, as it must still name a column.
    if (!s || column_ > StreamSendOffset(s) || !IsColumn(RecordGetKind(StreamRecordAt(s, column_)))) return;
    // A column created by this paste is not laid out here; it keeps what was copied from its
    // source.
    if (StreamRecordAt(s, column_)[column::kUnused17] & kOldColumn) engine_->RelayoutChord(column_, 1, 0, 0);
    // Forgotten after one layout, so further calls before the next stem do nothing.
    column_ = -1;
  }

  // Collects the stem's group, inserts a chord or rest with its first note, adds the other notes,
  // and then overwrites the made records with the source's fields. Tuplets follow and ties come
  // last, since they need the notes in place. The whole group counts as handled even if nothing
  // could be placed.
  size_t PasteStem(size_t i) {
    const uint8_t* stem = work_.data() + records_[i].at;
    size_t last = i;
    std::vector<const uint8_t*> notes;
    const uint8_t* beam = nullptr;
    std::vector<const uint8_t*> ties;  // each with the note before it
    std::vector<size_t> tieNote;
    std::vector<const uint8_t*> tuplets;
    while (last + 1 < records_.size() && IsStemMember(records_[last + 1].kind)) {
      ++last;
      const uint8_t* rec = work_.data() + records_[last].at;
      Visit(records_[last]);
      if (records_[last].kind == kKindNote) notes.push_back(rec);
      if (records_[last].kind == kKindBeam && !beam) beam = rec;
      if (records_[last].kind == kKindTupl || records_[last].kind == kKindTupCont) tuplets.push_back(rec);
      if (records_[last].kind == kKindTieb || records_[last].kind == kKindTieEnd) {
        ties.push_back(rec);
        // Remembers which note a tie belongs to by its index in the notes collected so far; a tie
        // before the first note gets index 0.
        tieNote.push_back(notes.empty() ? 0 : notes.size() - 1);
      }
    }
    if (!VoiceOn(stem) || !sourceColumn_) return last;
    const bool grace = RecordGetKind(sourceColumn_) == kKindGrcn;
    const int duration = stem[stem::kDuration];
    // A rest with duration code 1 or the measure rest flag is reported through changed. A measure
    // copy leaves it out, and its caller inserts a rest that fits the target measure.
    if (notes.empty() && ((duration & 0x0F) == 1 || (duration & stem::kMeasureRest))) {
      if (changed_) *changed_ = 1;
      if (!g_pasteOptions->rests) return last;
    }
    // Notes are placed at the middle of their source column, so all stems of one column aim at the
    // same x. A rest uses its own left edge and the column's middle height.
    const int x = (Left(sourceColumn_) + Right(sourceColumn_)) / 2;
    const ShortPoint first = notes.empty() ? PagePoint(Left(stem), (Top(sourceColumn_) + Bottom(sourceColumn_)) / 2)
                                           : PagePoint(x, NoteY(notes.front()));
    const int lines = stem[stem::kBeamLines];
    const int placed =
        grace ? StaffInsertGraceNote(header_, first, duration, stem[stem::kDots], stem[stem::kFlags] & 0x0F,
                                     notes.empty() ? 0 : 1, lines)
              : StaffInsertChordAtPoint(header_, first, duration, stem[stem::kDots], stem[stem::kFlags] & 0x0F,
                                        notes.empty() ? 0 : 1, lines, -1, kJoinBeam);
    if (placed < 0) return last;
    // The low 16 bits of the result are the column's offset.
    const int column = placed & 0xFFFF;
    // Starts at 1 because the insertion above already placed the first note.
    for (size_t n = 1; n < notes.size(); ++n) ChordAddNoteAtPoint(header_, PagePoint(x, NoteY(notes[n])), 0);
    uint8_t* s = Stream();
    uint8_t* col = StreamRecordAt(s, column);
    // Columns standing before the paste were flagged beforehand and those it used are flagged
    // below, so a column with neither bit was made by this insertion.
    const bool fresh = !(col[column::kUnused17] & (kOldColumn | kPastedColumn));
    // Only a new column takes the arpeggio. The insertion shifts the records behind it, so the
    // pointers are fetched again.
    if (fresh && arpeggio_) {
      InsertArpeggio(column);
      s = Stream();
      col = StreamRecordAt(s, column);
    }
    if (fresh) {
      RecordCopyFields(s, RecordGetKind(col), col, sourceColumn_);
      if (PasteKeepsLyrics() && engine_ && RecordGetKind(sourceColumn_) == kKindVrte &&
          sourceColumnSize_ > static_cast<int>(column::kSize) + 1) {
        CChordCursor chord(engine_, 0, column);
        chord.SetLyricText(reinterpret_cast<const char*>(sourceColumn_ + column::kSize));
        s = Stream();
        col = StreamRecordAt(s, column);
      }
    } else if (col[column::kUnused17] & kOldColumn) {
      // A column that was there before keeps its own values, and its extent grows to cover the
      // source column's.
      ShortRect joined = *record::Extent(col);
      joined.Include(ShortRect{static_cast<int16_t>(Left(sourceColumn_)), static_cast<int16_t>(Top(sourceColumn_)),
                               static_cast<int16_t>(Right(sourceColumn_)), static_cast<int16_t>(Bottom(sourceColumn_))});
      *record::Extent(col) = joined;
    }
    // From now on a second stem landing here no longer sees a new column, so it neither copies the
    // column's fields nor inserts its arpeggio again.
    col[column::kUnused17] |= kPastedColumn;
    column_ = column;
    int stemAt = CursorSlot(header_, 0) ? CursorSlot(header_, 0)->stem : -1;
    // The cursor's stem is used only if it really is a stem behind this column; otherwise the
    // column is searched for it.
    if (stemAt <= column || stemAt > StreamSendOffset(s) || RecordGetKind(StreamRecordAt(s, stemAt)) != kKindStem)
      stemAt = FindNewStem(column, stem, notes.empty() ? nullptr : notes.front());
    if (stemAt < 0) return last;
    uint8_t* target = StreamRecordAt(s, stemAt);
    RecordCopyFields(s, kKindStem, target, stem);
    // Has to follow the field copy, which clears the selection bit.
    target[record::kFlags] |= record::kSelected;  // pasted: re-spelled for the staff afterwards
    // The copied byte may claim an arpeggio that the target column did not get.
    if (!ColumnHasArpeggio(column)) target[stem::kArpeggio] &= static_cast<uint8_t>(~stem::kInArpeggio);
    std::vector<int> targetNotes(notes.size(), -1);
    ForEachRecord(s, stemAt, [&](int at, uint8_t* rec) {
      if (at == stemAt) return true;
      const int kind = RecordGetKind(rec);
      if (!IsStemMember(kind)) return false;
      // The source beam's fields are taken only if the stem has beam lines.
      if (kind == kKindBeam && beam && lines) RecordCopyFields(s, kKindBeam, rec, beam);
      if (kind == kKindNote) {
        // Source and target notes are matched by step rather than by order; a source note without
        // a match keeps -1, and its ties are skipped.
        for (size_t n = 0; n < notes.size(); ++n)
          if (notes[n][note::kStep] == rec[note::kStep]) {
            RecordCopyFields(s, kKindNote, rec, notes[n]);
            MarkTiedNote(rec, notes[n]);
            targetNotes[n] = at;
          }
      }
      return true;
    });
    // The notes of the ties take their marks first: each tie made moves the notes after it.
    std::vector<uint16_t> markers(ties.size(), 0);
    for (size_t t = 0; t < ties.size() && !notes.empty(); ++t)
      if (targetNotes[tieNote[t]] >= 0) {
        // Counting starts at 1, because 0 means that the note carries no marker.
        markers[t] = ++lastMarker_;
        Put16(StreamRecordAt(s, targetNotes[tieNote[t]]), kNoteMarker, markers[t]);
      }
    // Comes after the markers, since inserting tuplet records would make the note offsets
    // collected above stale.
    PasteTuplets(stemAt, tuplets);
    for (size_t t = 0; t < ties.size(); ++t)
      if (markers[t]) PasteTie(ties[t], markers[t], PagePoint(x, NoteY(notes[tieNote[t]])));
    return last;
  }

  // With the tie-marking option a pasted note whose source carried a tie marker is marked.
  static void MarkTiedNote(uint8_t* target, const uint8_t* source) {
    const int high = source[note::kTie] >> 4;
    if (!g_pasteOptions->tieMarks || high == 0) return;
    // The high four bits choose the mark: 0x9 and 0xC give 0x02, another non-zero value gives
    // 0x04.
    target[note::kMarks] |= (high == 0xC || high == 0x9) ? 0x02 : 0x04;
  }

  // The tuplet records of a stem's group attached to the stem placed for it: a "tupl" opens a
  // tuplet with a fresh identifier, a "tup~" joins the tuplet of its identifier when that was pasted.
  void PasteTuplets(int stemAt, const std::vector<const uint8_t*>& pending) {
    for (const uint8_t* source : pending) {
      const bool start = Tag(source, "tupl");
      // A start and a continuation hold the identifier at different places.
      const uint16_t id = GetU16(source, start ? tuplet::kId : attachment_cont::kId);
      // Identifiers are replaced by new ones so that the copy is not tied to its source; a start
      // seen again under the same source identifier begins a new tuplet.
      if (start) tuplets_[id] = PastedTuplet{NewRecordId(), 0};
      auto it = tuplets_.find(id);
      if (it == tuplets_.end()) continue;  // its start was not pasted
      const int kind = start ? kKindTupl : kKindTupCont;
      uint8_t* s = Stream();
      const int at = StemInsertAttachment(header_, 0, s, stemAt, kind, it->second.id, 0, it->second.members, 0);
      if (at < 0) continue;
      s = Stream();
      RecordCopyFields(s, kind, StreamRecordAt(s, at), source);
      // Only records that were really attached count as members.
      ++it->second.members;
    }
  }

  // Every pasted tuplet's records take its final member count.
  void CountTuplets() {
    // While a tuplet grows, its records are inserted with the count so far: 0, 1, 2 for three
    // members. Here all three are set to 3.
    ForEachRecord(Stream(), 0, [&](int, uint8_t* rec) {
      const int kind = RecordGetKind(rec);
      if (kind != kKindTupl && kind != kKindTupCont) return true;
      const uint16_t id = GetU16(rec, kind == kKindTupl ? tuplet::kId : attachment_cont::kId);
      for (const auto& [source, pasted] : tuplets_)
        if (pasted.id == id)
          rec[kind == kKindTupl ? tuplet::kStemCount : attachment_cont::kStemCount] = static_cast<uint8_t>(pasted.members);
      return true;
    });
  }

  // The remembered arpeggio put right after a new column, flagged as pasted for the clean-up.
  void InsertArpeggio(int column) {
    uint8_t* s = Stream();
    const int next = column + StreamRecordAt(s, column)[record::kLength];
    // The seek puts the row right behind the column, where ColumnHasArpeggio looks.
    if (CursorSeekRecord(header_, 0, next) < 0) return;
    uint8_t* rec = CursorInsertRecord(header_, 0, arpeggio::kSize, kKindArpg);
    if (!rec) return;
    // The first five bytes stay as the insertion set them; the rest, including the staff bits,
    // comes from the source.
    std::memcpy(rec + 5, arpeggio_ + 5, arpeggio::kSize - 5);
    rec[record::kFlags] &= static_cast<uint8_t>(~record::kSelected);
    rec[arpeggio::kOptions] |= kArpeggioPasted;
    // Used up, so the next stem of the same column does not insert it again.
    arpeggio_ = nullptr;
  }

  bool ColumnHasArpeggio(int column) {
    uint8_t* s = Stream();
    const int next = column + StreamRecordAt(s, column)[record::kLength];
    return next <= StreamSendOffset(s) && RecordGetKind(StreamRecordAt(s, next)) == kKindArpg;
  }

  // A trill, slur or hairpin whose start was pasted: the span from its start to the last column
  // before its end, clipped to the staff; a slur and a hairpin take the columns under it as their
  // selection and a slur is shaped between its pasted ends.
  void PasteSpan(const uint8_t* endRecord, int kind) {
    const uint16_t id = GetU16(endRecord, span::kId);
    // Both identifier and kind must agree; an end whose start was dropped finds nothing and is
    // ignored.
    auto open = std::find_if(openSpans_.begin(), openSpans_.end(),
                             [&](const OpenSpan& o) { return o.id == id && o.kind == kind; });
    if (open == openSpans_.end()) return;
    // Copied out first, because erasing the entry would leave the iterator invalid.
    const OpenSpan span = *open;
    openSpans_.erase(open);
    const int width = StaffRect().right - StaffRect().left;
    const int left = std::clamp(Left(span.start), 0, width);
    // Without a column in between, the start record's own right edge is used. In a staff 500 wide,
    // a span from 450 to 530 becomes 450 to 500, and the right end never lies before the left.
    const int right = std::clamp(span.end ? Right(span.end) : Right(span.start), left, width);
    const ShortPoint a = PagePoint(left, Top(span.start)), b = PagePoint(right, Bottom(span.start));
    const RECT page{a.x, a.y, b.x, b.y};
    const bool borrow = kind != kKindTril;
    if (borrow) BorrowColumnMarks(left, right);
    const int32_t pair = SpanMarkInsert(header_, page, kind, span.start[span::kValue], false, false,
                                        Top(span.start) < 0);
    // Done before the result is checked, so a failed insertion leaves no borrowed marks.
    if (borrow) ReturnColumnMarks();
    if (pair == -1) return;
    uint8_t* s = Stream();
    // The result packs both offsets: 0x01200040 means a start at 0x40 and an end at 0x120.
    const int startAt = pair & 0xFFFF, endAt = (pair >> 16) & 0xFFFF;
    RecordCopyFields(s, kind, StreamRecordAt(s, startAt), span.start);
    RecordCopyFields(s, kind + 1, StreamRecordAt(s, endAt), endRecord);
    if (kind == kKindSlur) {
      // The source's outer control points, already moved to the paste point, become the ends of
      // the slur.
      const ShortPoint p0 = PagePoint(Get16(span.start, curve::kP0X), Get16(span.start, curve::kP0Y));
      const ShortPoint p3 = PagePoint(Get16(span.start, curve::kP3X), Get16(span.start, curve::kP3Y));
      ScorePlaceSlur(header_, startAt, 0, POINT{p0.x, p0.y}, 0, POINT{p3.x, p3.y});
    }
  }

  // The columns overlapping a staff x range become the selection a span insertion reads; the
  // marks they had are kept aside in byte 17.
  void BorrowColumnMarks(int left, int right) {
    ForEachRecord(Stream(), 0, [&](int, uint8_t* rec) {
      if (!IsColumn(RecordGetKind(rec))) return true;
      if (rec[record::kFlags] & record::kSelected) rec[column::kUnused17] |= kWasSelected;
      // Touching edges count as overlapping. Columns outside the range lose their mark, so the
      // insertion sees only the range.
      const bool over = Right(rec) >= left && Left(rec) <= right;
      rec[record::kFlags] = static_cast<uint8_t>(over ? rec[record::kFlags] | record::kSelected
                                                      : rec[record::kFlags] & ~record::kSelected);
      return true;
    });
  }
  // Must follow every BorrowColumnMarks. A column without the kept bit ends up unmarked, and the
  // bit itself is cleared for the next span.
  void ReturnColumnMarks() {
    ForEachRecord(Stream(), 0, [&](int, uint8_t* rec) {
      if (!IsColumn(RecordGetKind(rec))) return true;
      const bool was = rec[column::kUnused17] & kWasSelected;
      rec[record::kFlags] = static_cast<uint8_t>(was ? rec[record::kFlags] | record::kSelected
                                                     : rec[record::kFlags] & ~record::kSelected);
      rec[column::kUnused17] &= static_cast<uint8_t>(~kWasSelected);
      return true;
    });
  }

  // The stem just made in a column: the one whose first note has the note's step (a rest: the
  // last stem of the column without notes).
  int FindNewStem(int column, const uint8_t* stem, const uint8_t* firstNote) {
    int found = -1;
    int current = -1;
    ForEachRecord(Stream(), column, [&](int at, uint8_t* rec) {
      if (at == column) return true;
      const int kind = RecordGetKind(rec);
      if (kind == kKindStem) {
        current = at;
        // A rest is recognised by a note count of zero and the same duration; the last match in
        // the column wins.
        if (!firstNote && (rec[stem::kFlags] >> 4) == 0 && rec[stem::kDuration] == stem[stem::kDuration]) found = at;
        return true;
      }
      if (kind == kKindNote) {
        // A match on one of the stem's notes is enough, and a later stem replaces an earlier
        // match.
        if (firstNote && current >= 0 && rec[note::kStep] == firstNote[note::kStep]) found = current;
        return true;
      }
      // The next column or another foreign record ends the search, so it stays within one column.
      return IsStemMember(kind) || kind == kKindArpg;
    });
    return found;
  }

  // Notes waiting for a tie carry a mark in their unused bytes 6-7.
  static constexpr size_t kNoteMarker = note::kUnused6;
  // Finds a note again by its marker after insertions have moved it; -1 when no note carries the
  // marker.
  int MarkedNote(uint16_t marker) {
    int found = -1;
    ForEachRecord(Stream(), 0, [&](int at, uint8_t* rec) {
      if (RecordGetKind(rec) == kKindNote && GetU16(rec, kNoteMarker) == marker) found = at;
      return found < 0;
    });
    return found;
  }

  // A tie start only waits in the list. When its end arrives both notes are searched by marker, a
  // tie record is added after each, and the pair takes the source's fields, one new identifier and
  // its shape.
  void PasteTie(const uint8_t* tie, uint16_t marker, ShortPoint point) {
    const uint16_t id = GetU16(tie, tie::kId);
    if (Tag(tie, "tieb")) {
      openTies_.push_back({id, marker, point, tie});
      return;
    }
    const uint16_t endMarker = marker;
    auto open = std::find_if(openTies_.begin(), openTies_.end(), [&](const OpenTie& t) { return t.id == id; });
    if (open == openTies_.end()) {  // its start was not pasted
      if (const int at = MarkedNote(endMarker); at >= 0) Put16(StreamRecordAt(Stream(), at), kNoteMarker, 0);
      return;
    }
    const OpenTie start = *open;
    openTies_.erase(open);
    const int startNote = MarkedNote(start.marker);
    // 0xFFFF stands for failure here; a returned -1 masked to 16 bits gives the same value.
    const int32_t begin = startNote < 0 ? 0xFFFF : ScoreAddTieAfterNote(header_, startNote, 16) & 0xFFFF;
    // Searched only now, because the record added for the start may have moved this note.
    const int endNote = MarkedNote(endMarker);
    const int32_t end = begin == 0xFFFF || endNote < 0 ? 0xFFFF : ScoreAddTieAfterNote(header_, endNote, 0) & 0xFFFF;
    // The markers go whether or not the tie was made; they must not stay in the score.
    for (uint16_t marker : {start.marker, endMarker})
      if (const int at = MarkedNote(marker); at >= 0) Put16(StreamRecordAt(Stream(), at), kNoteMarker, 0);
    if (begin == 0xFFFF || end == 0xFFFF) return;
    uint8_t* s = Stream();
    // An end inserted at or before the start pushes the start back by its own length: begin 300,
    // end 200 and a 40-byte record put the start at 340.
    const int startAt = begin + (end <= begin ? StreamRecordAt(s, end)[record::kLength] : 0);
    RecordCopyFields(s, kKindTieb, StreamRecordAt(s, startAt), start.record);
    RecordCopyFields(s, kKindTieEnd, StreamRecordAt(s, end), tie);
    const uint16_t fresh = NewRecordId();
    Put16(StreamRecordAt(s, startAt), tie::kId, fresh);
    Put16(StreamRecordAt(s, end), tie::kId, fresh);
    // Y grows downward, so a second control point with a larger y than the first means a curve
    // below the notes.
    const bool below = Get16(start.record, curve::kP1Y) > Get16(start.record, curve::kP0Y);
    ScoreShapeTie(header_, startAt, end, start.note.x, start.note.y, point.x, point.y, below ? 1 : 0, 0);
  }

 public:
  // Notes whose tie never got its end lose their marks.
  void ClearOpenTies() {
    for (const OpenTie& open : openTies_)
      if (const int at = MarkedNote(open.marker); at >= 0) Put16(StreamRecordAt(Stream(), at), kNoteMarker, 0);
    openTies_.clear();
  }

 private:
  ScoreHeader* header_;
  std::vector<uint8_t>& work_;
  const std::vector<PastedRecord>& records_;
  const uint32_t* voiceFlags_;
  bool insertObjects_;
  int* changed_;
  CScoreEngine* engine_;
  const uint8_t* sourceColumn_ = nullptr;
  int sourceColumnSize_ = 0;
  // Offset of the target column the last stem went into, or -1 once it has been laid out or a new
  // source column has begun.
  int column_ = -1;
  int dx_ = 0;
  bool lastDropped_ = false;
  std::vector<OpenTie> openTies_;  // grows with the element
  uint16_t lastMarker_ = 0;
  const uint8_t* arpeggio_ = nullptr;  // the arpeggio of the current source column
  struct PastedTuplet {
    uint16_t id;
    int members;
  };
  std::map<uint16_t, PastedTuplet> tuplets_;  // by source identifier
  struct OpenSpan {
    uint16_t id;
    int kind;
    const uint8_t* start;
    // Null until a column has been kept after the start.
    const uint8_t* end;  // the last source column after the start
  };
  std::vector<OpenSpan> openSpans_;
};

// Bit 1 of byte 17 on every column of the stream (on), or both paste bits cleared, the columns
// that took pasted material marked (off).
void FlagColumns(uint8_t* s, bool before) {
  ForEachRecord(s, 0, [&](int, uint8_t* rec) {
    // Before: the stems already there lose their marks, so that the marked stems are the pasted ones.
    if (before && RecordGetKind(rec) == kKindStem) rec[record::kFlags] &= static_cast<uint8_t>(~record::kSelected);
    if (!IsColumn(RecordGetKind(rec))) return true;
    if (before) {
      // Remembers which columns are older than the paste, which decides whether a column is filled
      // from the source or only widened.
      rec[column::kUnused17] |= kOldColumn;
    } else {
      // The pasted columns stay selected after the paste, and byte 17 is left without its paste
      // bits.
      if (rec[column::kUnused17] & kPastedColumn) rec[record::kFlags] |= record::kSelected;
      rec[column::kUnused17] &= static_cast<uint8_t>(~(kOldColumn | kPastedColumn));
    }
    return true;
  });
}

int FirstMarkedLeft(uint8_t* s) {
  const int at = StaffFirstMarkedRecord(s);
  return at < 0 ? -1 : Left(StreamRecordAt(s, at));
}

}  // namespace

// Gives a record made by an insertion the values of its source without breaking its links in the
// new stream. Each kind has a byte count to copy and the ranges the target keeps; the first five
// bytes are never touched. Both records must be of the given kind, as nothing here checks it.
void RecordCopyFields(uint8_t* s, int kind, uint8_t* target, const uint8_t* source) {
  if (!target || !source) return;
  auto copy = [&](size_t n, std::initializer_list<std::pair<size_t, size_t>> keep) {
    std::vector<uint8_t> kept(target, target + n);
    std::memcpy(target + 5, source + 5, n - 5);
    for (const auto& [from, count] : keep) std::memcpy(target + from, kept.data() + from, count);
    // The source may still carry its selection from copying, and the new record must not inherit
    // it.
    target[record::kFlags] &= static_cast<uint8_t>(~record::kSelected);
  };
  switch (kind) {
    case kKindGrcn:
    case kKindVrte: copy(24, {{16, 1}, {18, 6}}); break;  // the lyric stays the column's own
    case kKindStem: {
      // The note count is the target's own, because not every source note need have been placed;
      // the low four flag bits come from the source.
      const uint8_t count = target[stem::kFlags] & stem::kNoteCountMask;
      copy(36, {{19, 2}});
      target[stem::kFlags] = static_cast<uint8_t>((target[stem::kFlags] & 0x0F) | count);
      // The voice is changed through the model's routine instead of staying as the copied byte.
      StemReassignVoice(s, target, source[stem::kVoice] & 3);
      break;
    }
    case kKindNote:
      // The source's tie byte is not taken over; the tie is made anew if both its ends are pasted.
      copy(18, {{note::kTie, 1}});
      break;
    case kKindBeam: copy(24, {{16, 2}, {18, 1}}); break;
    case kKindBeamCont: copy(12, {{8, 2}, {10, 2}}); break;
    case kKindTupCont: copy(16, {{8, 2}, {10, 2}}); break;
    case kKindTupl: copy(30, {{16, 2}, {18, 2}}); break;
    case kKindClef:
    case kKindDyns: copy(18, {}); break;
    case kKindTemp: copy(22, {}); break;
    case kKindTieb:
    case kKindTieEnd:
    case kKindSlur:
    // Bytes 8 to 17 and 22 to 37 stay the target's; callers shape the curve afterwards.
    case kKindSlurEnd: copy(42, {{8, 8}, {16, 2}, {22, 16}}); break;
    case kKindTril:
    case kKindTrilEnd:
    case kKindDyna:
    case kKindDynaEnd: copy(22, {{16, 2}}); break;
    default: break;
  }
}

// Sets or clears the selection bit on records from one offset to another, both included. With
// allKinds every record changes, otherwise just the stems of the chosen voices with their members
// and columns. Returns how many records were changed, not counting a column marked through its
// stem.
int StaffMarkRange(uint8_t* s, int from, int to, const uint32_t* voiceFlags, bool allKinds, bool on) {
  if (!s) return 0;
  int changedCount = 0, column = -1;
  bool group = false, any = false;
  int offset = 0;
  while (offset <= StreamSendOffset(s) && offset <= to) {
    uint8_t* rec = StreamRecordAt(s, offset);
    // A record without length would stop the walk from advancing.
    if (rec[record::kLength] == 0) return 0;
    const int kind = RecordGetKind(rec);
    if (offset >= from && kind >= 0) {
      bool change = allKinds;
      if (IsColumn(kind)) {
        column = offset;
        group = false;
      } else if (kind == kKindStem) {
        group = !voiceFlags || voiceFlags[rec[stem::kVoice] & 3];
        change = change || group;
        // A column is marked as soon as one of its stems is, even if the column itself was not
        // asked for.
        if (group && column >= 0) {
          uint8_t* c = StreamRecordAt(s, column);
          c[record::kFlags] = static_cast<uint8_t>(on ? c[record::kFlags] | record::kSelected
                                                      : c[record::kFlags] & ~record::kSelected);
        }
      } else if (IsStemMember(kind)) {
        change = change || group;
      }
      // The begin and end records of the stream never take the mark.
      if (change && kind != kKindSbeg && kind != kKindSend) {
        rec[record::kFlags] = static_cast<uint8_t>(on ? rec[record::kFlags] | record::kSelected
                                                      : rec[record::kFlags] & ~record::kSelected);
        ++changedCount;
        any = any || on;
      }
    }
    if (kind == kKindSend) break;
    offset += rec[record::kLength];
  }
  // The top bit of the stream's first byte tells that the staff has marked records. It is set from
  // this call alone, so clearing should cover the whole stream, as the callers here do.
  s[0] = static_cast<uint8_t>(any ? s[0] | 0x80 : s[0] & 0x7F);
  return changedCount;
}

// Looks for the selection from the outside in on scratch row 3, which is left where it was found.
// The first hit decides: 5 for a part, 4 a page, 3 a system, 1 marked records in staves, 0
// nothing. Only 3 and 1 fill in the point.
int ClipboardTargetKind(ScoreHeader* header, ShortPoint* point) {
  constexpr int kRow = 3;
  BlockCursor* c = CursorRow(header, kRow);
  if (!c || !CursorRow(header, 0) || CursorRow(header, 0)->depth < kDepthPart) return 0;
  const int parts = ScoreGetPartCount(header);
  for (int p = 0; p < parts && CursorEnterPart(header, kRow, p); ++p) {
    if (c->partBlock[0] & 0x80) return 5;
    const int pages = CursorGetPageCount(header, kRow);
    for (int i = 0; i < pages && CursorEnterPage(header, kRow, i); ++i) {
      if (c->pageBlock[0] & 0x80) return 4;
      const int systems = CursorGetSystemCount(header, kRow);
      for (int j = 0; j < systems && CursorEnterSystem(header, kRow, j); ++j) {
        if (c->systemBlock[0] & 0x80) {
          if (point) *point = ShortPoint{CursorGetSystemRect(header, kRow)->left, CursorGetSystemRect(header, kRow)->top};
          return 3;
        }
        int best = -1, first = -1;
        ShortPoint at{};
        const int staves = CursorGetStaffCount(header, kRow);
        for (int k = 0; k < staves && CursorEnterStaff(header, kRow, k); ++k) {
          uint8_t* s = c->staffBlock;
          if (!(s[0] & 0x80)) continue;
          const int left = FirstMarkedLeft(s);
          if (left < 0) continue;
          const ShortRect* r = StreamRect(s);
          if (first < 0) {
            first = k;
            at.y = static_cast<int16_t>((r->top + r->bottom) / 2);
          }
          // X is the leftmost marked record of all marked staves, while y is the middle of the
          // first one. Page positions 120 and 90 in two staves give x 90 and the upper staff's
          // middle.
          if (best < 0 || left + r->left < best) best = left + r->left;
        }
        if (first >= 0) {
          // Row 3 stays on the first staff with marked records.
          CursorEnterStaff(header, kRow, first);
          at.x = static_cast<int16_t>(best);
          if (point) *point = at;
          return 1;
        }
      }
    }
  }
  return 0;
}

// Puts row 0 on the staff nearest to a page point, judging by y alone. It picks the system first
// and then a staff in it, and a point in a gap goes to the closer side. Row 0 must already be at a
// page.
int PasteLocateStaff(ScoreHeader* header, ShortPoint point) {
  BlockCursor* c = CursorRow(header, 0);
  if (!c || c->depth < kDepthPage) return 0;
  const int systems = CursorGetSystemCount(header, 0);
  if (systems <= 0) return 0;
  int system = -1;
  bool lastStaff = false;
  for (int j = 0; j < systems && system < 0 && CursorEnterSystem(header, 0, j); ++j) {
    const ShortRect r = *CursorGetSystemRect(header, 0);
    if (point.y >= r.top && point.y <= r.bottom) {
      system = j;
    } else if (point.y < r.top) {
      if (j == 0) {
        system = 0;
      } else {
        CursorEnterSystem(header, 0, j - 1);
        const int above = point.y - CursorGetSystemRect(header, 0)->bottom;
        // With systems at 100 to 200 and 300 to 400, y 240 is 40 below the upper and 60 above the
        // lower, so the upper system's last staff is taken. At 250 the distances are equal and the
        // lower system wins.
        lastStaff = above < r.top - point.y;
        system = lastStaff ? j - 1 : j;
      }
    }
  }
  if (system < 0) {
    system = systems - 1;
    lastStaff = true;
  }
  if (!CursorEnterSystem(header, 0, system)) return 0;
  const int staves = CursorGetStaffCount(header, 0);
  if (staves <= 0) return 0;
  int staff = lastStaff ? staves - 1 : 0;
  if (!lastStaff) {
    for (int k = 0; k < staves && CursorEnterStaff(header, 0, k); ++k) {
      const ShortRect r = *CursorGetStaffRect(header, 0);
      staff = k;
      // The first staff whose bottom is not above the point is taken; if the point lies in the gap
      // over it, the staff above wins only when it is closer.
      if (point.y <= r.bottom) {
        if (point.y < r.top && k > 0 && CursorEnterStaff(header, 0, k - 1)) {
          const int up = point.y - CursorGetStaffRect(header, 0)->bottom;
          if (up < r.top - point.y) staff = k - 1;
        }
        break;
      }
    }
  }
  return CursorEnterStaff(header, 0, staff) ? 1 : 0;
}

// Counts the staff elements that follow one another from a position and finds the largest right
// edge in them. A damaged element ends the count but keeps the result so far.
int ClipboardMeasureStaves(const QByteArray& block, int position, int* count, int* width) {
  int n = 0, right = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(block.constData());
  qsizetype at = position;
  while (at >= 0 && at < block.size() && p[at] == emfd::kRecords) {
    std::vector<uint8_t> work(p + at, p + block.size());
    std::vector<PastedRecord> records;
    const int used = ReadElementRecords(work, &records);
    if (used <= 0) break;
    for (const PastedRecord& r : records) right = std::max(right, Right(work.data() + r.at));
    ++n;
    at += used;
  }
  if (count) *count = n;
  if (width) *width = right;
  return n;
}

// Empties an x range over several staves by selecting the records that touch it and deleting the
// selection. Row 0 must be on the first staff and is put back there. Returns 1 when something was
// removed.
int PasteClearRange(ScoreHeader* header, int staves, int x, int width, int* changed) {
  BlockCursor* c = CursorRow(header, 0);
  if (!c || c->depth < kDepthStaff || staves <= 0) return 0;
  const int first = c->staff;
  // Playback rendering is off while the staves change; the former setting is restored at the end.
  const int wasOn = PlaybackBridge().EnablePlaybackRendering(0);
  int removed = 0;
  for (int k = first; k < first + staves && k < CursorGetStaffCount(header, 0) && CursorEnterStaff(header, 0, k); ++k) {
    uint8_t* s = CursorStream(header, 0);
    // The range comes in page units, the records are relative to the staff.
    const int from = x - StreamRect(s)->left;
    bool any = false;
    ForEachRecord(s, 0, [&](int, uint8_t* rec) {
      const int kind = RecordGetKind(rec);
      // These kinds are never selected by their own position.
      if (kind == kKindBeamCont || kind == kKindNote || kind == kKindTupCont) return true;
      if (Right(rec) >= from && Left(rec) <= from + width) {
        rec[record::kFlags] |= record::kSelected;
        any = true;
      }
      return true;
    });
    if (!any) continue;
    removed += StaffDeleteRecords(header, CursorStream(header, 0), 1, nullptr, changed);
    // What a deletion keeps (barlines, signatures, beams) loses its mark again.
    s = CursorStream(header, 0);
    StaffMarkRange(s, 0, StreamSendOffset(s), nullptr, true, false);
  }
  PlaybackBridge().EnablePlaybackRendering(wasOn);
  CursorEnterStaff(header, 0, first);
  return removed > 0 ? 1 : 0;
}

namespace {

// Gives 1 when the staff has no clef or its first clef's code is 0.
int StaffFirstClef(uint8_t* s) {
  int code = 1;
  ForEachRecord(s, 0, [&](int, uint8_t* rec) {
    if (RecordGetKind(rec) != kKindClef) return true;
    code = rec[clef::kValue] & clef::kKindMask;
    return false;
  });
  return code == 0 ? 1 : code;
}

int PasteElement(ScoreHeader* header, const QByteArray& block, int position, int x, bool insertObjects,
                 const uint32_t* voiceFlags, int* changed, int* clef, int* key);

// Pasted arpeggios of the staves first..last of row 0's system take fresh identifiers: one of a
// single staff stays so, the first copy of a two-staff arpeggio joins its pasted partner in the
// staff below (else stands alone), a last copy without its first stands alone.
void SettlePastedArpeggios(ScoreHeader* header, int first, int last) {
  // Both the pasted bit and the asked side must be set; side 0 asks only whether the record was
  // pasted.
  auto pasted = [](const uint8_t* rec, uint8_t side) {
    return RecordGetKind(rec) == kKindArpg &&
           (rec[arpeggio::kOptions] & (kArpeggioPasted | side)) == (kArpeggioPasted | side);
  };
  // The source identifiers of the pasted last copies, by staff.
  std::map<int, std::set<uint16_t>> lastCopies;
  // The lower halves are collected beforehand, so that an upper half knows on its own staff
  // whether its partner was pasted.
  for (int k = first; k <= last && CursorEnterStaff(header, 0, k); ++k)
    ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
      if (pasted(rec, kArpeggioLastStaff)) lastCopies[k].insert(GetU16(rec, record::kId));
      return true;
    });
  std::map<std::pair<int, uint16_t>, uint16_t> joined;  // (staff of the last copy, source id) to the new id
  for (int k = first; k <= last && CursorEnterStaff(header, 0, k); ++k)
    ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
      if (!pasted(rec, 0)) return true;
      const uint16_t source = GetU16(rec, record::kId);
      uint16_t id = 0;
      int top = k, bottom = k;
      // For example, halves with source identifier 7 on staves 2 and 3 both get the same new
      // identifier and the staff range 2 to 3.
      if ((rec[arpeggio::kOptions] & kArpeggioFirstStaff) && k < last && lastCopies[k + 1].count(source)) {
        id = NewRecordId();
        joined[{k + 1, source}] = id;
        bottom = k + 1;
      } else if (auto it = joined.find({k, source});
                 (rec[arpeggio::kOptions] & kArpeggioLastStaff) && it != joined.end()) {
        id = it->second;
        // A new identifier is handed to one lower half only.
        joined.erase(it);
        top = k - 1;
      } else {
        id = NewRecordId();
      }
      Put16(rec, record::kId, id);
      rec[arpeggio::kFirstStaff] = static_cast<uint8_t>(top);
      rec[arpeggio::kLastStaff] = static_cast<uint8_t>(bottom);
      // Removes the pasted and staff bits, so a later paste does not take this arpeggio for one of
      // its own.
      rec[arpeggio::kOptions] = 0;
      return true;
    });
}

}  // namespace

int StaffPasteRecords(ScoreHeader* header, const QByteArray& block, int position, int x, bool insertObjects,
                      const uint32_t* voiceFlags, int* changed, int* clef, int* key) {
  return PasteElement(header, block, position, x, insertObjects, voiceFlags, changed, clef, key);
}

namespace {

// The line ends a beam or a tuplet bracket keeps (staff y, both 0 when not stored) moved as its
// extent moves.
template <class Move>
void MoveStoredLineEnds(uint8_t* rec, int kind, Move move) {
  if (kind != kKindBeam && kind != kKindTupl) return;
  const size_t left = kind == kKindBeam ? beam::kLeftY : tuplet::kLeftY;
  const size_t right = kind == kKindBeam ? beam::kRightY : tuplet::kRightY;
  if (Get16(rec, left) == 0 && Get16(rec, right) == 0) return;
  for (size_t at : {left, right}) {
    const int y = move(Get16(rec, at));
    Put16(rec, at, y == 0 ? -1 : y);  // 0 would read as not stored
  }
}

// Pastes one staff element at page x into row 0's staff and returns the bytes it used, so a caller
// can step to the next element; 0 when there is no valid element or no staff. The clef and key
// from the element's header are handed back for respelling.
int PasteElement(ScoreHeader* header, const QByteArray& block, int position, int x, bool insertObjects,
                 const uint32_t* voiceFlags, int* changed, int* clef, int* key) {
  uint8_t* s = CursorStream(header, 0);
  if (!s || position < 0 || position >= block.size() || block[position] != emfd::kRecords) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(block.constData());
  // A private copy, because scaling, moving and flagging are done in the records themselves. It
  // runs to the end of the block, as the element's length is known only after reading it.
  std::vector<uint8_t> work(p + position, p + block.size());
  std::vector<PastedRecord> records;
  const int used = ReadElementRecords(work, &records);
  if (used <= 0) return 0;
  if (clef) *clef = static_cast<int>(GetLE32(work.data(), 3));
  if (key) *key = static_cast<int>(GetLE32(work.data(), 7));
  const int height = GetLE16s(work.data(), 1);
  const ShortRect staff = *StreamRect(s);
  if (height > 0 && height != staff.bottom - staff.top) {
    // An element copied from a staff 32 high into one 40 high is stretched by 1.25; a stored
    // height of 0 skips scaling.
    const double factor = static_cast<double>(staff.bottom - staff.top) / height;
    const uint8_t* column = nullptr;
    for (const PastedRecord& r : records) {
      uint8_t* rec = work.data() + r.at;
      if (IsColumn(r.kind)) column = rec;
      // A stem is scaled together with the column it belongs to.
      RecordScaleVertical(s, rec, r.kind == kKindStem ? column : nullptr, factor);
      MoveStoredLineEnds(rec, r.kind, [&](int y) { return static_cast<int>(y * factor); });
    }
  }
  // Must come before the paste, which tells old columns from new ones by this flag and finds its
  // own stems by their selection.
  FlagColumns(s, true);
  RecordPaster paster(header, work, records, voiceFlags, insertObjects, changed);
  // The paste point becomes relative to the staff and is the amount every record moves.
  paster.Run(x - staff.left);
  paster.ClearOpenTies();
  s = CursorStream(header, 0);
  if (s) FlagColumns(s, false);
  return used;
}

}  // namespace

// Pastes consecutive elements into consecutive staves, starting at row 0's staff, and returns 1
// when at least one went in. The joining of arpeggios and the final chord layout wait until all
// staves are done, because an arpeggio may reach over two of them.
int PasteStaves(ScoreHeader* header, const QByteArray& block, int position, int x, const uint32_t* voiceFlags,
                int* changed) {
  BlockCursor* c = CursorRow(header, 0);
  if (!c || c->depth < kDepthStaff) return 0;
  const int system = c->system, first = c->staff;
  CScoreEngine* engine = FindScoreEngine(header);
  int pasted = 0, at = position, staff = first;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(block.constData());
  while (at < block.size() && p[at] == emfd::kRecords) {
    const int wasOn = PlaybackBridge().EnablePlaybackRendering(0);
    int clef = 1, key = 0;
    const int used = PasteElement(header, block, at, x, true, voiceFlags, changed, &clef, &key);
    // Notes written under the element's clef and key are spelled again for the staff's own.
    if (used > 0 && engine) CPastedStaffRepositioner(engine, clef, key).Run(true, true, true, 0);
    PlaybackBridge().EnablePlaybackRendering(wasOn);
    if (used <= 0) break;
    ++pasted;
    if (engine) engine->UpdateLyricConnections(0);
    NoticeStaffChanged(header, 0);
    at += used;
    if (at >= block.size() || p[at] != emfd::kRecords) break;
    // Elements left over when the system has no further staff are ignored.
    if (staff + 1 >= CursorGetStaffCount(header, 0) || !CursorEnterStaff(header, 0, staff + 1)) break;
    ++staff;
  }
  // The arpeggio step enters staves by index, so the row is first put back on the system; it moves
  // the row itself, hence the same call after it.
  CursorEnterSystem(header, 0, system);
  SettlePastedArpeggios(header, first, staff);
  CursorEnterSystem(header, 0, system);
  if (engine)
    for (int k = first; k <= staff && CursorEnterStaff(header, 0, k); ++k) engine->RelayoutStaffChords(true, 1, 0);
  CursorEnterStaff(header, 0, first);
  return pasted > 0 ? 1 : 0;
}

// Width of the signs that open a measure: the clef right behind the barline and the clefs, key and
// time signatures that follow it. A run that does not begin with a clef counts as 0.
int MeasurePrefixWidth(uint8_t* s, int barline) {
  if (!s || barline < 0 || barline > StreamSendOffset(s)) return 0;
  uint8_t* bar = StreamRecordAt(s, barline);
  if (RecordGetKind(bar) != kKindBarl) return 0;
  int right = -1;
  bool first = true;
  ForEachRecord(s, barline, [&](int at, uint8_t* rec) {
    if (at == barline) return true;
    const int kind = RecordGetKind(rec);
    if (first && kind != kKindClef) return false;
    first = false;
    if (kind != kKindClef && kind != kKindKysg && kind != kKindTmsg) return false;
    right = Right(rec);
    return true;
  });
  // A barline ending at 200 with a clef to 225 and a key signature to 240 gives 40.
  return right < 0 ? 0 : std::max(0, right - Right(bar));
}

// Copies the records between two offsets of a source staff into the measure behind a target
// barline. It writes them to a memory block in clipboard form and pastes that, so two scores need
// share nothing. The source stream must be open in one of its score's cursor rows and must not be
// the target's. Returns 1 when records or a rest went in.
int StaffCopyMeasuresFrom(CScoreEngine* source, uint8_t* sourceStream, int first, int last, int sourceBarline,
                          CScoreEngine* target, int targetBarline, int width, int mode, const uint32_t* voiceFlags) {
  if (!source || !target || !sourceStream || first < 0 || last <= first || width <= 0 || mode <= 0) return 0;
  ScoreHeader* from = source->GetScoreHeader();
  ScoreHeader* to = target->GetScoreHeader();
  uint8_t* targetStream = CursorStream(to, 0);
  if (!from || !targetStream || targetStream == sourceStream) return 0;
  int row = -1;
  for (int r = 0; r < kScoreRows && row < 0; ++r)
    if (CursorStream(from, r) == sourceStream) row = r;
  const auto isBarline = [](uint8_t* s, int at) {
    return at >= 0 && at <= StreamSendOffset(s) && RecordGetKind(StreamRecordAt(s, at)) == kKindBarl;
  };
  if (row < 0 || last > StreamSendOffset(sourceStream) || !isBarline(sourceStream, sourceBarline) ||
      !isBarline(targetStream, targetBarline))
    return 0;

  // The destructor puts the ordinary options back on every way out.
  struct OptionsGuard {
    OptionsGuard() { g_pasteOptions = &kMeasureCopy; }
    ~OptionsGuard() { g_pasteOptions = &kOrdinaryPaste; }
  } options;
  // Marks every voice; the voice choice is applied while pasting.
  StaffMarkRange(sourceStream, first, last, nullptr, true, true);
  int result = 0;
  const int start = StaffFirstMarkedRecord(sourceStream);
  if (start >= 0) {
    const int baseX = Left(StreamRecordAt(sourceStream, start));
    QByteArray block;
    // The block opens with the style table, then come the element's header, its records and a
    // closing zero byte.
    ClipboardWriteStyleTable(from, block, false);
    if (block.isEmpty()) block = QByteArray(2, '\0');  // an empty style table
    const int element = static_cast<int>(block.size());
    uint8_t head[emfd::kRecordsHeader];
    head[0] = emfd::kRecords;
    const ShortRect* r = StreamRect(sourceStream);
    PutLE16(head, 1, static_cast<uint16_t>(r->bottom - r->top));
    PutLE32(head, 3, static_cast<uint32_t>(StaffFirstClef(sourceStream)));
    PutLE32(head, 7, 0);
    block.append(reinterpret_cast<const char*>(head), sizeof head);
    if (StaffWriteMarkedRecords(source, row, sourceStream, start, baseX, &block) > 0) {
      block.append('\0');
      int content = 0;
      // The styles are read into the target before the paste, since pasted texts look up their
      // style there.
      ClipboardReadStyles(target, block, &content);
      const int sourceBar = Right(StreamRecordAt(sourceStream, sourceBarline));
      const int sourcePrefix = MeasurePrefixWidth(sourceStream, sourceBarline);
      const int targetBar = Right(StreamRecordAt(targetStream, targetBarline));
      const int targetPrefix = MeasurePrefixWidth(targetStream, targetBarline);
      // The records keep their distance from the end of the measure's opening signs.
      const int lead = std::max(0, baseX - sourceBar - sourcePrefix);
      const int staffLeft = StreamRect(targetStream)->left;
      const int x = targetBar + std::max(targetPrefix, sourcePrefix) + lead + staffLeft;
      int changed = 0;
      if (PasteElement(to, block, element, x, true, voiceFlags, &changed, nullptr, nullptr) > 0) result = 1;
      // A rest for the whole measure was left out by the paste; a rest suited to the target is put
      // in the middle of the given width instead.
      if (changed) {
        // The first voice switched on takes the rest; voice 3 is used when none of the first three
        // is.
        int voice = 0;
        while (voiceFlags && voice < 3 && !voiceFlags[voice]) ++voice;
        const ShortRect staff = *StreamRect(CursorStream(to, 0));
        const ShortPoint middle{static_cast<int16_t>(staffLeft + targetBar + width / 2),
                                static_cast<int16_t>((staff.top + staff.bottom) / 2)};
        // Mode 1 gives duration code 2; other modes supply the duration bits and add the measure
        // rest flag.
        const int duration = mode == 1 ? 2 : (mode & stem::kDurationMask) | stem::kMeasureRest;
        const int placed = StaffInsertChordAtPoint(to, middle, duration, 0, 0, 0, 0, -1, 0);
        if (placed >= 0) {
          // The new rest: the last stem of its column without notes and of its duration.
          uint8_t* s = CursorStream(to, 0);
          uint8_t* rest = nullptr;
          ForEachRecord(s, placed & 0xFFFF, [&](int at, uint8_t* rec) {
            // Stops at the next column, so a rest of another column is not taken.
            if (at != (placed & 0xFFFF) && IsColumn(RecordGetKind(rec))) return false;
            if (RecordGetKind(rec) == kKindStem && (rec[stem::kFlags] & stem::kNoteCountMask) == 0 &&
                rec[stem::kDuration] == duration)
              rest = rec;
            return true;
          });
          if (rest) StemReassignVoice(s, rest, voice);
          result = 1;
        }
      }
    }
  }
  // The selection was only a tool here, so it is removed from the whole source and target staff.
  StaffMarkRange(sourceStream, 0, StreamSendOffset(sourceStream), nullptr, true, false);
  if (uint8_t* s = CursorStream(to, 0)) StaffMarkRange(s, 0, StreamSendOffset(s), nullptr, true, false);
  return result;
}
