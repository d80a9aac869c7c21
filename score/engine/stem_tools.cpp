/*
 * Bounds the sideways drag of a chord, selects the stems beneath a trill, and adds or removes ties
 * from the tie tools. The drag check and the tie tool's shape mode share the engine's drag state:
 * draggedRect, draggedRecord and partnerRecord. The other work walks a staff stream with
 * ForEachRecord, whose callback returns false to stop. Tie edits run inside an undo step and
 * handle the notes from last to first, because records are found by their offsets.
 */
#include <algorithm>
#include <climits>
#include <vector>

#include "score/engine/note_address.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_edit_services.h"
#include "score/model/record_cursor.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_kinds.h"

namespace {

constexpr int kTieNoteTool = 16414, kTieStemTool = 16415;

}  // namespace

// Returns 1 when the chord lies strictly between its limits. Otherwise returns 0 and stores in out
// the horizontal shift that brings it back inside. Both limits start at the ends of the int range,
// so a side that GetMoveLimits leaves alone stays unbounded.
int CScoreEngine::CheckChordMoveLimits(CChordCursor& chord, CRecordCursor& arpeggio, int32_t* out) {
  int limits[2] = {INT_MIN, INT_MAX};
  chord.GetMoveLimits(limits);
  const uint8_t* column = chord.GetRecord();
  if (!column) return 1;
  const int b = record::Extent(column)->left, e = record::Extent(column)->right;
  const uint8_t* arp = arpeggio.GetRecord();
  // Without an arpeggio c is -1, so the test below lets the chord's left edge rest on the limit
  // itself but not pass it.
  const int c = arp ? Get16(arp, record::kXOffset) : -1;
  const int b0 = draggedRect.left, r0 = draggedRect.right;
  int f = 0;
  CChordCursor partner;
  // An arpeggio partner moves along, so the tighter of the two limits applies on each side, and f
  // is how far the partner reaches beyond this chord's right edge (negative when it ends earlier).
  if (chord.AttachArpeggioPartner(&partner)) {
    int other[2] = {INT_MIN, INT_MAX};
    partner.GetMoveLimits(other);
    limits[0] = std::max(limits[0], other[0]);
    limits[1] = std::min(limits[1], other[1]);
    if (const uint8_t* p = partner.GetRecord()) f = record::Extent(p)->right - e;
  }
  // With limit 100, no arpeggio, b 95 and b0 120, 96 <= 100 fails the chord and the shift is 100 -
  // 1 - 95 + 1 = 5, to 100. If draggedRect's own edge is outside the limit too, the shift leads
  // back to that edge instead.
  if (static_cast<int64_t>(b) - c <= limits[0]) {
    if (out) *out = static_cast<int64_t>(b0) - c > limits[0] ? limits[0] + c - b + 1 : b0 - b;
    return 0;
  }
  if (static_cast<int64_t>(e) + f < limits[1]) return 1;
  // With limit 200, f 0, e 205 and r0 180 the shift is -6, which puts the right edge at 199, one
  // short of the limit.
  if (out) *out = static_cast<int64_t>(r0) + f < limits[1] ? limits[1] - f - e - 1 : r0 - e;
  return 0;
}

// Works in two passes: the first finds a trill that overlaps the rectangle and notes its voice,
// the second sets or clears the selection of each stem in the stream. The rectangle is put in
// order in place, so the caller sees the swapped edges. The result is 0 in every case.
int CScoreEngine::SelectStemsUnderTrill(int row, RECT* rect) {
  if (!rect) return 0;
  if (rect->left > rect->right) std::swap(rect->left, rect->right);
  if (rect->top > rect->bottom) std::swap(rect->top, rect->bottom);
  uint8_t* s = CursorStream(Header(), row);
  if (!s) return 0;
  const POINT origin = GetStaffOrigin(row);
  bool found = false;
  int voice = -1;
  ForEachRecord(s, 0, [&](int, uint8_t* rec) {
    if (!TagIs(rec, "tril")) return true;
    const ShortRect* e = record::Extent(rec);
    // The page extent against the rectangle, edges exclusive as in a rectangle intersection.
    const RECT page{e->left + origin.x, e->top + origin.y, e->right + origin.x, e->bottom + origin.y};
    if (std::max(page.left, rect->left) < std::min(page.right, rect->right) &&
        std::max(page.top, rect->top) < std::min(page.bottom, rect->bottom)) {
      found = true;
      voice = Get16(rec, trill::kVoice);
    }
    return !found;
  });
  // With no trill found every stem is deselected. Otherwise a stem is taken by its left edge
  // alone, strictly inside the rectangle, and a trill voice of -1 matches stems of any voice.
  ForEachRecord(s, 0, [&](int, uint8_t* rec) {
    if (!TagIs(rec, "stem")) return true;
    const int left = record::Extent(rec)->left + origin.x;
    const bool take = found && left > rect->left && left < rect->right &&
                      (voice == -1 || voice == (rec[stem::kVoice] & 0x3F));
    rec[record::kFlags] = static_cast<uint8_t>(take ? rec[record::kFlags] | record::kSelected
                                                    : rec[record::kFlags] & ~record::kSelected);
    return true;
  });
  return 0;
}

// Returns 0 when nothing was done, 2 when a tie's shape is to be edited, and 4 when ties were
// added or removed.
int CScoreEngine::ApplyTieTool(int command, int x, int y, int paletteFlags) {
  if (command != kTieNoteTool && command != kTieStemTool) return 0;
  const int hint = (StoreChordEditing(this).MouseButtons() & ChordEditService::kRightButton) ? -1 : 1;
  const int mode = paletteFlags & kModeMask;
  ScoreHeader* header = Header();
  if (mode == kModeEditShape) {
    uint8_t* rec = draggedRecord >= 0 ? RecordAt(0, draggedRecord) : nullptr;
    if (!rec || !TagIs(rec, "tieb")) return 0;
    BeginUndoStep(kUndoStaff);
    const int identifier = GetU16(rec, tie::kId);
    // The other half of the tie is the "tie-" record with the same identifier, sought from the
    // dragged record onward. The undo step is still open when 2 is returned, unlike in the modes
    // below.
    ForEachRecord(CursorStream(header, 0), draggedRecord, [&](int at, uint8_t* r) {
      if (TagIs(r, "tie-") && GetU16(r, tie::kId) == identifier) partnerRecord = at;
      return partnerRecord < 0 || partnerRecord == draggedRecord;
    });
    return 2;
  }
  if (mode != kModeInsert && mode != kModeChange && mode != kModeDeleteGroup) return 0;
  CNoteAddress note;
  if (!note.FromPoint(this, 0, x, y)) return 0;
  // The notes worked on: the one under the point, or every note of its stem.
  std::vector<int> notes;
  if (command == kTieNoteTool) {
    notes.push_back(note.noteOffset);
  } else {
    // The notes of a stem follow it in the stream, so collecting ends at the next stem, column,
    // barline or the stream's end.
    ForEachRecord(CursorStream(header, 0), note.stemOffset, [&](int at, uint8_t* rec) {
      if (at == note.stemOffset) return true;
      if (TagIs(rec, "not~")) notes.push_back(at);
      return !(TagIs(rec, "stem") || TagIs(rec, "vrte") || TagIs(rec, "grcn") || TagIs(rec, "send") ||
               TagIs(rec, "barl"));
    });
  }
  bool changed = false;
  if (mode == kModeDeleteGroup) {
    // A tie that comes from the previous system is undone with that system too.
    const uint8_t marker = RecordAt(0, note.noteOffset)[note::kTie];
    const bool fromPrevious = (marker & 0x0F) && (marker & 0x03);
    BeginUndoStep(fromPrevious ? kUndoTwoSystems : kUndoSystem);
    // From the last note back, so that the offsets still to be used stay valid.
    for (auto it = notes.rbegin(); it != notes.rend(); ++it) changed = UntieNote(*it) > 0 || changed;
  } else {
    BeginUndoStep(kUndoTwoSystems);
    for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
      // A value of 16 or more means the upper four bits are in use: a tie already starts at this
      // note, and a second one is not added.
      const int tieStarts = RecordAt(0, *it)[note::kTie] >= 16;
      int out[3];
      if (tieStarts || TieNotes(CNoteAddress(this, 0, *it), nullptr, hint, out, true) != 1) continue;
      changed = true;
      if (paletteFlags & kShowHidden) {
        // The tie is looked up again from its note, since its record exists only after TieNotes
        // has succeeded.
        const int tie = FindNoteTie(0, *it, true);
        if (tie >= 0) RecordAt(0, tie)[record::kFlags] |= record::kHidden;
      }
    }
  }
  EndUndoStep(changed ? 1 : 0);
  return changed ? 4 : 0;
}
