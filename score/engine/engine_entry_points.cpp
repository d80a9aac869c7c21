/*
 * Lets code that holds only a score header reach the engine's operations. The functions look the
 * engine up by its header and return a neutral value or -1 when there is none. Those that edit or
 * read records then call Bind and work on the header it returns, mostly on the staff of row 0.
 * Records are addressed by byte offset, which an insertion shifts, so offsets must be corrected or
 * fetched again after an edit. The mode bits and the note entry flag are shared state, read by
 * NewNoteMarkEnabled.
 */
#include "score/engine/engine_entry_points.h"

#include <vector>

#include "settings/settings_records.h"
#include "platform/service_slot.h"
#include "score/engine/note_address.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_scanner.h"
#include "score/engine/tie_shape.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_group.h"
#include "score/model/model_services.h"
#include "score/model/record_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/stem_editing.h"
#include "score/model/tie_links.h"

namespace {

// A writable word that stays behind the slot until a source is installed, so that
// EngineAppModeBits can return a reference at any time.
uint32_t& NoAppModeBits() {
  static uint32_t none = 0;
  return none;
}
ServiceSlot<AppModeBitsSource> g_appModeBits{NoAppModeBits};
bool g_noteEntry = false;

constexpr uint32_t kEntryOwnEdits = 0x4000;
// Counts bytes from the start of the settings record, so a change to that record's layout must
// keep this option in place.
constexpr size_t kEntryOptionWord = 38;
constexpr uint8_t kEntryNewNoteMark = 0x80;

// The stems between two stems of the row's staff, in stream order.
std::vector<int> StemsBetween(uint8_t* stream, int first, int last) {
  std::vector<int> stems;
  ForEachRecord(stream, first, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "stem")) stems.push_back(at);
    // Testing after the push includes the last stem itself. If last lies before first, only the
    // record at first is looked at.
    return at < last;
  });
  return stems;
}

// Adds the tie half after a note of row 0's staff (which renders its playback).
int32_t AddTieAfter(ScoreHeader* header, int noteOffset, int mask) {
  const int at = StaffAddTieAfterNote(header, 0, noteOffset, mask);
  return at < 0 ? 0xFFFF : at;
}

}  // namespace

AppModeBitsSource* SetAppModeBitsSource(AppModeBitsSource* source) { return g_appModeBits.Install(source); }
uint32_t& EngineAppModeBits() { return g_appModeBits.Get()(); }

void SetNoteEntryActive(bool on) { g_noteEntry = on; }

int ScoreCountAllStaves(ScoreHeader* header, int row) {
  CScoreEngine* engine = FindScoreEngine(header);
  if (!engine) return 0;
  CScoreCursor cursor(engine, row);
  return cursor.CountAllStaves();
}

int32_t ScoreAddTieAtPoint(ScoreHeader* header, int x, int y, int mask) {
  CScoreEngine* engine = FindScoreEngine(header);
  if (!engine) return -1;
  ScoreHeader* h = engine->Bind();
  // Without a stream the cursor depth goes in the high word and 0xFFFF in the low one: depth 2
  // gives 0x2FFFF. A plain 0xFFFF means that no note was hit or no tie was added.
  if (!CursorStream(h, 0)) return (CursorGetDepth(h, 0) << 16) | 0xFFFF;
  CNoteAddress note;
  if (!note.FromPoint(engine, 0, x, y) || note.noteOffset < 0) return 0xFFFF;
  return AddTieAfter(h, note.noteOffset, mask);
}

int32_t ScoreAddTieAfterNote(ScoreHeader* header, int noteOffset, int mask) {
  CScoreEngine* engine = FindScoreEngine(header);
  if (!engine) return -1;
  ScoreHeader* h = engine->Bind();
  if (!CursorStream(h, 0)) return (CursorGetDepth(h, 0) << 16) | 0xFFFF;
  return AddTieAfter(h, noteOffset, mask);
}

// Beams the stems from the first note's to the last note's; a negative lastNote means the first
// stem alone. The result is flags unchanged, whether or not a beam was made. The rectangle is
// emptied before any check, so it is empty after an early return.
int ScoreBeamNotes(ScoreHeader* header, int firstNote, int lastNote, int flags, RECT* out) {
  CScoreEngine* engine = FindScoreEngine(header);
  if (out) *out = RECT{};
  if (!engine) return flags;
  ScoreHeader* h = engine->Bind();
  const CNoteAddress first(engine, 0, firstNote);
  const CNoteAddress last = lastNote >= 0 ? CNoteAddress(engine, 0, lastNote) : CNoteAddress();
  uint8_t* stream = CursorStream(h, 0);
  if (!stream || first.stemOffset < 0) return flags;
  const std::vector<int> stems = StemsBetween(stream, first.stemOffset, last.stemOffset >= 0 ? last.stemOffset : first.stemOffset);
  int grown = 0;
  for (size_t i = 0; i < stems.size(); ++i) {
    // The offsets were collected before any edit. Each call returns how far the stream grew, and
    // the running sum moves the later stems to their present place. The stream is fetched again on
    // each round for the same reason.
    const int at = stems[i] + grown;
    const uint8_t* stem = StreamRecordAt(CursorStream(h, 0), at);
    const int direction = stem[stem::kFlags] & stem::kDirectionMask;
    // The high four bits ask for beams to the left, the low four to the right. Three stems get
    // 0x0F, 0xFF and 0xF0; a single stem keeps 0x0F.
    const int request = (i == 0 ? 0 : 0xF0) | (i + 1 == stems.size() && stems.size() > 1 ? 0 : 0x0F);
    grown += i == 0 ? StaffStemStartBeam(h, 0, at, request, direction) : StaffStemJoinBeam(h, 0, at, request, direction);
  }
  if (out) {
    // Reports the first beam at or after the first stem and stops there.
    ForEachRecord(CursorStream(h, 0), first.stemOffset, [&](int at, uint8_t* rec) {
      if (!TagIs(rec, "beam")) return true;
      CRecordCursor beam(engine, 0, at);
      beam.GetExtentOnPage(out);
      return false;
    });
  }
  return flags;
}

// A direction of -1 means down and 1 up; any other value clears both bits. The stems are changed
// first and the chord laid out afterwards, so that the layout sees the new directions.
void ScoreSetChordStemDirection(ScoreHeader* header, int columnOffset, int direction) {
  CScoreEngine* engine = FindScoreEngine(header);
  if (!engine) return;
  uint8_t* stream = CursorStream(engine->Bind(), 0);
  if (!stream || columnOffset < 0 || columnOffset > StreamSendOffset(stream)) return;
  const uint8_t wanted = direction == -1 ? stem::kDown : direction == 1 ? stem::kUp : 0;
  ForEachRecord(stream, columnOffset, [&](int at, uint8_t* rec) {
    // The column ends at the next column, grace column or end record. The starting record is
    // exempt, since it may carry one of these tags itself and would end the walk at once.
    if (at != columnOffset && (TagIs(rec, "vrte") || TagIs(rec, "grcn") || TagIs(rec, "send"))) return false;
    if (TagIs(rec, "stem"))
      rec[stem::kFlags] = static_cast<uint8_t>((rec[stem::kFlags] & ~stem::kDirectionMask) | wanted);
    return true;
  });
  engine->RelayoutChord(columnOffset, 1, 0, 0);
}

int ScoreShapeTie(ScoreHeader* header, int tie, int end, int x1, int y1, int x2, int y2, int side, int /*flag*/) {
  CScoreEngine* engine = FindScoreEngine(header);
  return engine ? ShapeTie(*engine, tie, end, x1, y1, x2, y2, side != 0) : -1;
}

int ScorePlaceSlur(ScoreHeader* header, int slur, int side, POINT start, int row, POINT end) {
  CScoreEngine* engine = FindScoreEngine(header);
  uint8_t* stream = engine ? CursorStream(engine->Bind(), row) : nullptr;
  if (!stream || row != 0 || slur < 0 || slur > StreamSendOffset(stream)) return -1;
  const uint8_t* rec = StreamRecordAt(stream, slur);
  if (!TagIs(rec, "slur")) return -1;
  const uint16_t id = GetU16(rec, slur::kId);
  // The slur's end is the \"slu-\" record with the same id further on in this stream. The partner
  // stays -1 when there is none, and the slur is shaped all the same.
  int partner = -1;
  ForEachRecord(stream, slur, [&](int at, uint8_t* r) {
    if (TagIs(r, "slu-") && GetU16(r, slur::kId) == id) partner = at;
    return partner < 0;
  });
  const RECT ends{start.x, start.y, end.x, end.y};
  return engine->ShapeSlur(slur, partner, &ends, side, nullptr);
}

int ScoreRelayoutChord(ScoreHeader* header, int columnOffset) {
  CScoreEngine* engine = FindScoreEngine(header);
  return engine ? engine->RelayoutChord(columnOffset, 1, 0, 0) : -1;
}

int ScoreCheckGlissandos(ScoreHeader* header, int scope) {
  if (CScoreEngine* engine = FindScoreEngine(header)) engine->CheckGlissandos(scope);
  return 0;
}

// Only the low byte of the engine's answer is passed on, and 0 stands for no engine.
int ScoreCheckStaffLinks(ScoreHeader* header, int row, uint32_t address, uint32_t* previous, uint32_t* next) {
  CScoreEngine* engine = FindScoreEngine(header);
  return engine ? engine->CheckStaffLinks(row, address, previous, next) & 0xFF : 0;
}

int GetStaffJoinLinks(ScoreHeader* header, int row, uint32_t address, int32_t* previous, int32_t* next) {
  // All bits set marks a missing link. Both values start that way, so a check that writes nothing,
  // as without an engine, reads as no links. The caller sees -1 instead, and either output may be
  // null.
  uint32_t before = 0xFFFFFFFFu, after = 0xFFFFFFFFu;
  ScoreCheckStaffLinks(header, row, address, &before, &after);
  if (previous) *previous = before == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(before);
  if (next) *next = after == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(after);
  return before != 0xFFFFFFFFu || after != 0xFFFFFFFFu ? 1 : 0;
}

// Returns the row's packed staff address only if the staff is joined to one before or after it,
// otherwise -1.
int32_t GetStaffJoinAddress(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || !c->staffBlock) return -1;
  const uint32_t address = PackStaffAddress(c->part, c->page, c->system, c->staff);
  return GetStaffJoinLinks(header, row, address, nullptr, nullptr) ? static_cast<int32_t>(address) : -1;
}

// Moves the address on to the next joined staff. It is left unchanged when the result is 0, so a
// caller can repeat the call until the chain ends.
int StepStaffJoin(ScoreHeader* header, int row, uint32_t* address) {
  int32_t next = -1;
  if (!address || !GetStaffJoinLinks(header, row, *address, nullptr, &next) || next < 0) return 0;
  *address = static_cast<uint32_t>(next);
  return 1;
}

int NewNoteMarkEnabled() {
  const uint8_t option = reinterpret_cast<const uint8_t*>(&theScoreDocumentSettings)[kEntryOptionWord];
  // The option bit alone is not enough: either the application's mode bit or active note entry
  // must go with it.
  return (option & kEntryNewNoteMark) && ((g_appModeBits.Get()() & kEntryOwnEdits) || g_noteEntry) ? 1 : 0;
}

// As with the key and time signature calls below, the engine does the placing and its result is
// returned as it is.
int ScorePlaceClef(ScoreHeader* header, int offset, int x, int row) {
  CScoreEngine* engine = FindScoreEngine(header);
  return engine ? engine->PlaceClef(offset, x, row) : -1;
}

int ScorePlaceKeySignature(ScoreHeader* header, int offset, int x, int row) {
  CScoreEngine* engine = FindScoreEngine(header);
  return engine ? engine->PlaceKeySignature(offset, x, row) : -1;
}

int ScorePlaceTimeSignature(ScoreHeader* header, int offset, int x, int row) {
  CScoreEngine* engine = FindScoreEngine(header);
  return engine ? engine->PlaceTimeSignature(offset, x, row) : -1;
}
