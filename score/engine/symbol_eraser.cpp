/*
 * Puts the symbol of the chosen palette tool on the selected stems of a page, takes such symbols
 * off, or clears the symbols of the selection altogether. Run picks the path: without a point it
 * clears, otherwise GetSelectedTool reads tool and mode and the work goes to RemoveToolSymbols or
 * ApplyTool. Each path sets placement as it needs and hands a per-staff function to
 * ForEachPageStaff, which owns the undo step and the cursor. Edits may shift records, so stream
 * pointers are fetched again after them and offsets are used with care.
 */
#include "score/engine/symbol_eraser.h"

#include <cstring>
#include <vector>

#include "settings/settings_records.h"
#include "score/engine/palette_dispatch.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"
#include "score/model/record_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/spans.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_kinds.h"

namespace {

// The order matters: GetSelectedTool takes the first entry whose palette flags match.
constexpr int kEraserTools[] = {16434, 16435, 16437, 16438, 16439, 16441, 16442, 16443,
                                16444, 16445, 16446, 16440, 16436, 16549, 16550};
constexpr int kEraserTrill = 16440, kEraserLegato = 16436, kEraserDownBow = 16549, kEraserUpBow = 16550;
constexpr int kEraserTrillKind = 21, kEraserSlurKind = 23, kEraserHairpinKind = 25;
constexpr int kEraserDeleteGroup = 0x40;

// The four tremolo tools must stay consecutive, because the number of strokes is computed as tool
// - 16442, giving 1 to 4.
bool IsTremolo(int tool) { return tool >= 16443 && tool <= 16446; }

// The byte of the score settings at an offset (the playback values and the trill style).
uint8_t SettingsByte(size_t offset) { return reinterpret_cast<const uint8_t*>(&theScoreDocumentSettings)[offset]; }

// The field a tool writes: byte, bit mask and shift of a two-bit placement value.
struct EraserField {
  size_t byte;
  uint8_t mask;
  int shift;
  int playback;  // the settings byte copied into the stem's playback value, -1 none
  size_t playbackByte;
};

// Returns false for tools that do not write a two-bit placement field; trill, tremolo and bowing
// are handled separately by ApplyToStems.
bool FieldOf(int tool, EraserField* out) {
  switch (tool) {
    case 16434: *out = {stem::kArticulations, 0xC0, 6, 104, stem::kStaccatoPlayback}; return true;
    case 16435: *out = {stem::kArticulations, 0x30, 4, 105, stem::kTenutoPlayback}; return true;
    case 16437: *out = {stem::kArticulations, 0x0C, 2, 107, stem::kAccentPlayback}; return true;
    case 16438: *out = {stem::kArticulations, 0x03, 0, 107, stem::kAccentPlayback}; return true;
    case 16439: *out = {stem::kFermataBowing, 0x03, 0, 106, stem::kFermataPlayback}; return true;
    case 16441: *out = {stem::kMordent, 0xC0, 6, -1, 0}; return true;
    case 16442: *out = {stem::kInvertedMordent, 0xC0, 6, -1, 0}; return true;
    default: return false;
  }
}

// The middle of a record's extent as a one-point page rectangle.
RECT MiddleOnPage(const uint8_t* stream, const uint8_t* rec) {
  // Extents are relative to the staff, so the staff rectangle's corner is added to get page
  // coordinates, as the span functions are given them.
  const ShortRect* e = record::Extent(rec);
  const int x = (e->left + e->right) / 2 + StreamRect(stream)->left;
  const int y = (e->top + e->bottom) / 2 + StreamRect(stream)->top;
  return RECT{x, y, x, y};
}

// With the page or system selected as a whole, each record counts whatever its own flag says.
bool Counts(const uint8_t* rec, bool wholly) { return wholly || (rec[record::kFlags] & record::kSelected); }

// Three characters are compared so that both halves of a span match: "tri" covers "tril" and
// "tri-".
bool HasPrefix(const uint8_t* rec, const char* prefix) { return std::memcmp(rec, prefix, 3) == 0; }

}  // namespace

CSymbolEraser::CSymbolEraser(CScoreEngine* s, int r) : score(s), row(r) {}

// Leaves tool at 0 when no entry has both 0x60 bits set. The legato tool is considered only in
// delete mode.
int CSymbolEraser::GetSelectedTool() {
  mode = static_cast<int>(PaletteState().ModeFlags() & 0x70);
  tool = 0;
  for (int id : kEraserTools) {
    if (id == kEraserLegato && mode != kEraserDeleteGroup) continue;
    if ((PaletteState().ToolFlags(id) & 0x60) == 0x60) {
      tool = id;
      break;
    }
  }
  return tool;
}

// A null point clears the selection whatever tool is chosen. In delete mode the point's position
// plays no part.
int CSymbolEraser::Run(const POINT* point) {
  if (!point) return ClearSelected();
  GetSelectedTool();
  return mode == kEraserDeleteGroup ? RemoveToolSymbols() : ApplyTool(*point);
}

// Calls fn on each staff of the row's page and ORs the results. fn receives whether the page or
// system is selected as a whole, and finds the staff through the row's cursor.
template <typename Fn>
int CSymbolEraser::ForEachPageStaff(Fn fn) {
  ScoreHeader* header = score && row >= 0 ? score->Bind() : nullptr;
  if (!header) return 0;
  score->BeginUndoStep(kUndoWholeScore);
  int result = 0;
  {
    // The inner block ends the guard before EndUndoStep is called, so the row is restored by then.
    CCursorGuard guard(score, row, true);
    score->LeaveToDepth(row, kDepthPage);
    if (CursorGetDepth(header, row) >= kDepthPage) {
      const bool pageSelected = header->rows[row].pageBlock[0] & 0x80;
      const int systems = CursorGetSystemCount(header, row);
      for (int s = 0; s < systems; ++s) {
        score->LeaveToDepth(row, kDepthPage);
        if (!score->EnterSystem(row, s)) continue;
        const bool systemSelected = header->rows[row].systemBlock[0] & 0x80;
        const int staves = CursorGetStaffCount(header, row);
        for (int i = 0; i < staves; ++i) {
          score->LeaveToDepth(row, kDepthSystem);
          if (!score->EnterStaff(row, i)) continue;
          result |= fn(pageSelected || systemSelected);
        }
      }
    }
  }
  score->EndUndoStep(result ? 1 : 0);
  return result;
}

// A stem belongs to the last "vrte" or "grcn" record before it. The cursor is set to that column
// and stem before the chord is laid out again; without a column nothing happens.
void CSymbolEraser::RelayoutStem(int stemOffset) {
  ScoreHeader* header = score->Bind();
  int column = -1;
  ForEachRecord(CursorStream(header, row), 0, [&](int at, uint8_t* rec) {
    if (at >= stemOffset) return false;
    if (TagIs(rec, "vrte") || TagIs(rec, "grcn")) column = at;
    return true;
  });
  if (column < 0) return;
  CursorSetChordPosition(header, row, column, stemOffset, -1);
  score->RelayoutChord(column, 1, row, 0);
}

// Writes or clears the tool's value on the counted stems whose flag byte exceeds 15. Offsets are
// gathered first, since changing the stream during the walk would upset it.
int CSymbolEraser::ApplyToStems(bool wholly, bool remove) {
  ScoreHeader* header = score->Bind();
  std::vector<int> stems;
  ForEachRecord(CursorStream(header, row), 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "stem") && Counts(rec, wholly) && rec[stem::kFlags] > 15) stems.push_back(at);
    return true;
  });
  int result = 0;
  // From the last stem back: a trill inserted at a stem leaves the earlier offsets as they are.
  for (auto it = stems.rbegin(); it != stems.rend(); ++it) {
    uint8_t* stream = CursorStream(header, row);
    uint8_t* st = StreamRecordAt(stream, *it);
    if (tool == kEraserTrill) {
      if (remove || (mode != 0x10 && mode != 0x20)) continue;
      const ShortRect* e = record::Extent(st);
      // A quarter of the staff height, rounded: a height of 32 gives 8, so the trill's box spans
      // from 32 to 16 above the staff's top.
      const int s = (StreamRect(stream)->bottom - StreamRect(stream)->top + 2) / 4;
      const int x = (e->left + e->right) / 2 + StreamRect(stream)->left;
      const int top = StreamRect(stream)->top;
      const int32_t pair = SpanMarkInsert(header, RECT{x, top - 4 * s, x, top - 2 * s}, kEraserTrillKind, 1, false,
                                          false, true);
      if (pair == -1) continue;
      // The low 16 bits of the pair hold the trill's offset. The stream is fetched again because
      // the insertion changed it, and both fields are set before the mark is placed.
      uint8_t* trill = StreamRecordAt(CursorStream(header, row), pair & 0xFFFF);
      Put16(trill, record::kXOffset, 0);
      trill[trill::kSetting] = SettingsByte(98);
      score->PlaceTrillMark(pair);
      result = 1;
      continue;
    }
    const int code = st[stem::kDuration] & stem::kDurationMask;
    // Tremolo strokes are neither set nor removed on stems with duration codes 1 and 2.
    if (IsTremolo(tool) && (code == 1 || code == 2)) continue;
    EraserField field{};
    if (FieldOf(tool, &field)) {
      // Placement 1 stores 2, any other stores 3, and 0 means no symbol. For tool 16435 with
      // placement 2, 3 << 4 puts 0x30 in the byte and leaves its other bits alone.
      const int value = remove ? 0 : (placement == 1 ? 2 : 3);
      st[field.byte] = static_cast<uint8_t>((st[field.byte] & ~field.mask) | (value << field.shift));
      // Playback is written only when a symbol is applied; removing one leaves the stem's playback
      // value as it was.
      if (!remove && field.playback >= 0) st[field.playbackByte] = SettingsByte(static_cast<size_t>(field.playback));
    } else if (IsTremolo(tool)) {
      const int strokes = remove ? 0 : tool - 16442;
      st[stem::kTremolo] = static_cast<uint8_t>((st[stem::kTremolo] & ~0x07) | strokes);
    } else if (tool == kEraserDownBow || tool == kEraserUpBow) {
      const uint8_t bit = tool == kEraserDownBow ? 0x80 : 0x40;
      // Applying one bowing clears both bowing bits first, so the two replace each other. Removing
      // clears only the tool's own bit. The fermata bits in the same byte survive either way.
      st[stem::kFermataBowing] = static_cast<uint8_t>(remove ? st[stem::kFermataBowing] & ~bit
                                                             : (st[stem::kFermataBowing] & 0x3F) | bit);
    } else {
      continue;
    }
    RelayoutStem(*it);
    result = 1;
  }
  return result;
}

// Searches the staff for counted records with the prefix and removes spans at each one's middle.
int CSymbolEraser::RemoveSpans(bool wholly, const char* prefix, int kind) {
  ScoreHeader* header = score->Bind();
  int result = 0, from = 0;
  for (;;) {
    uint8_t* stream = CursorStream(header, row);
    int found = -1;
    ForEachRecord(stream, from, [&](int at, uint8_t* rec) {
      if (HasPrefix(rec, prefix) && Counts(rec, wholly)) found = at;
      return found < 0;
    });
    if (found < 0) return result;
    const RECT page = MiddleOnPage(stream, StreamRecordAt(stream, found));
    bool removed = false;
    // Several spans can lie over the same point, so removal repeats until none is left there, at
    // most 16 times.
    for (int tries = 0; tries < 16 && SpanMarkRemove(header, page, kind) != -1; ++tries) removed = true;
    if (removed) {
      result = 1;
      from = found;
    } else {
      // If nothing could be removed, the search must step past this record, or it would find it
      // again for ever.
      from = found;
      if (!StreamStepRecord(stream, &from)) return result;
    }
  }
}

// Walks the staff by hand because removals change the stream underway. After a removal the same
// offset is examined again; otherwise the walk steps on, so a failed removal cannot hold it up.
int CSymbolEraser::ClearStaff(bool wholly) {
  ScoreHeader* header = score->Bind();
  int result = 0, at = 0, note = -1;
  for (;;) {
    uint8_t* stream = CursorStream(header, row);
    if (!stream || at < 0 || at > StreamSendOffset(stream)) return result;
    uint8_t* rec = StreamRecordAt(stream, at);
    if (TagIs(rec, "send")) return result;
    const bool counts = Counts(rec, wholly);
    bool removed = false;
    if (counts && HasPrefix(rec, "tri") && (TagIs(rec, "tril") || TagIs(rec, "tri-"))) {
      removed = SpanMarkRemove(header, MiddleOnPage(stream, rec), kEraserTrillKind) != -1;
    } else if (counts && !(options & kKeepDynamics) && (TagIs(rec, "dyna") || TagIs(rec, "dyn-"))) {
      removed = SpanMarkRemove(header, MiddleOnPage(stream, rec), kEraserHairpinKind) != -1;
    } else if (counts && !(options & kKeepDynamics) && TagIs(rec, "dyns")) {
      removed = CRecordCursor(score, row, at).Remove() != 0;
    } else if (counts && (TagIs(rec, "slur") || TagIs(rec, "slu-"))) {
      removed = SpanMarkRemove(header, MiddleOnPage(stream, rec), kEraserSlurKind) != -1;
    } else if (counts && !(options & kKeepTies) && TagIs(rec, "tieb") && note >= 0) {
      // A tie is removed through its note, so the walk remembers the last "not~" passed; a tie
      // record met before any note is left alone.
      CursorSetChordPosition(header, row, -1, -1, note);
      removed = score->UntieNote(note) > 0;
    } else if (counts && TagIs(rec, "stem")) {
      bool marked = false;
      // The symbol bytes from kArticulations to kTremolo are treated as one block and zeroed
      // together. The chord is laid out again only if one of them was set.
      for (size_t b = stem::kArticulations; b <= stem::kTremolo; ++b) marked = marked || rec[b] != 0;
      if (marked) {
        std::memset(rec + stem::kArticulations, 0, stem::kTremolo - stem::kArticulations + 1);
        RelayoutStem(at);
        result = 1;
      }
    }
    if (TagIs(rec, "not~")) note = at;
    if (removed) {
      result = 1;
      continue;
    }
    // Laying out the chord may have changed the stream, so the pointer is taken anew before
    // stepping.
    stream = CursorStream(header, row);
    if (!StreamStepRecord(stream, &at)) return result;
  }
}

// The point must hit a stem except for trill and legato, but it only chooses the side: the symbol
// goes to all counted stems on the page.
int CSymbolEraser::ApplyTool(POINT point) {
  if (!score || row < 0 || !tool) return 0;
  if (tool == kEraserTrill || tool == kEraserLegato) {
    placement = 1;
  } else {
    CRecordCursor cursor(score, row, 0);
    const int at = cursor.GetStream() ? cursor.FindStemAtPoint(point) : -1;
    if (at < 0) return 0;
    if (!IsTremolo(tool)) {
      POINT p;
      cursor.ToStaffCoords(&p, point.x, point.y);
      const ShortRect* e = record::Extent(StreamRecordAt(cursor.GetStream(), at));
      // For a stem extent from 10 to 50 the middle is 30: y 20 gives placement 1, while y 30 gives
      // 2.
      placement = p.y < (e->top + e->bottom) / 2 ? 1 : 2;
    }
  }
  return ForEachPageStaff([&](bool wholly) { return ApplyToStems(wholly, false); });
}

// Trills and slurs are records of their own and are removed as spans; the other tools' symbols are
// bits in the stem.
int CSymbolEraser::RemoveToolSymbols() {
  if (!score || row < 0 || !tool) return 0;
  placement = 0;
  return ForEachPageStaff([&](bool wholly) {
    if (tool == kEraserTrill) return RemoveSpans(wholly, "tri", kEraserTrillKind);
    if (tool == kEraserLegato) return RemoveSpans(wholly, "slu", kEraserSlurKind);
    return ApplyToStems(wholly, true);
  });
}

// Neither tool nor mode is consulted here; only options can spare dynamics or ties.
int CSymbolEraser::ClearSelected() {
  placement = 0;
  return ForEachPageStaff([&](bool wholly) { return ClearStaff(wholly); });
}
