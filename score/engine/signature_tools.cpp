/*
 * Applies the palette tools for endings and tuplets to the staff at row 0, and places signatures
 * and barlines again. The two tools check the command and the cursor depth, then edit between
 * BeginUndoStep and EndUndoStep, telling the latter whether anything changed. Walks over other
 * staves use row 3, while code that moves row 0 itself holds a CCursorGuard on it. Records are
 * handled as offsets into the staff's stream and looked up again after steps that may alter them.
 */
#include <QDialog>
#include <vector>

#include "platform/resources.h"
#include "platform/ui/modal.h"
#include "score/engine/ending_hit_test.h"
#include "score/engine/record_walk.h"
#include "score/engine/repeats_dialog.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/record_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/spans.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_kinds.h"

namespace {

// Shown when the start tool is used on a barline too close to the staff's right end.
constexpr unsigned kLastBarlineMessage = 134;

// Ties a tool command to the two counts passed to StaffApplyTupletInRect; command 16499 gives 3
// and 2. A command without a row leaves both at 0, which ApplyTupletTool rejects.
struct TupletPair {
  int tool, number, normal;
};
constexpr TupletPair kTupletPairs[] = {{16498, 2, 3}, {16499, 3, 2}, {16500, 4, 3},
                                       {16501, 5, 4}, {16502, 6, 4}, {16561, 7, 2}};
constexpr int kCustomTupletTool = 16503;

}  // namespace

// The pair used by the custom tool. It is static, so a change applies to every engine object.
int CScoreEngine::customTupletNumber = 3;
int CScoreEngine::customTupletNormal = 2;

namespace {

// Places the first record of a kind with the value at +16 in every staff of row 0's system at x.
int AlignSignatures(CScoreEngine& engine, int offset, int kind) {
  // A negative offset gives -1. In the other cases the offset comes back unchanged, even if the
  // record is of another kind and nothing was placed.
  if (offset < 0) return -1;
  const uint8_t* rec = engine.RecordAt(0, offset);
  if (!rec || RecordGetKind(rec) != kind) return offset;
  // Read before the loop, so each staff is matched against the same value and placed at the same
  // x, even after row 0's own record has been placed.
  const int value = GetU16(rec, record::kId), x = record::Extent(rec)->left;
  ScoreHeader* header = engine.Header();
  if (!engine.CopyCursorPosition(3, 0, kDepthSystem)) return offset;
  const int staves = CursorGetStaffCount(header, 3);
  for (int i = 0; i < staves; ++i) {
    if (!CursorEnterStaff(header, 3, i)) continue;
    int found = -1;
    ForEachRecord(CursorStream(header, 3), 0, [&](int at, uint8_t* r) {
      if (RecordGetKind(r) == kind && GetU16(r, record::kId) == value) found = at;
      // Returning false stops the walk at the first match. A staff without a match is left as it
      // is.
      return found < 0;
    });
    if (found < 0) continue;
    if (kind == kKindKysg)
      engine.PlaceKeySignature(found, x, 3);
    else
      engine.PlaceTimeSignature(found, x, 3);
  }
  return offset;
}

}  // namespace

int CScoreEngine::AlignKeySignatures(int offset) { return AlignSignatures(*this, offset, kKindKysg); }
int CScoreEngine::AlignTimeSignatures(int offset) { return AlignSignatures(*this, offset, kKindTmsg); }

int CScoreEngine::PlaceStaffBarlines() {
  std::vector<int> barlines;
  ForEachRecord(CursorStream(Header(), 0), 0, [&](int at, uint8_t* rec) {
    if (RecordGetKind(rec) == kKindBarl) barlines.push_back(at);
    return true;
  });
  // Placement waits until the walk has ended. The gathered offsets stay right only as long as
  // PlaceBarline does not change the length of the stream.
  for (int at : barlines) PlaceBarline(at);
  return 1;
}

// A scope above 64 covers the current staff, 16 covers the parts from the first on, and other
// values cover the current part.
int CScoreEngine::PlaceBarlinesInScope(int scope) {
  CCursorGuard guard(this, 0, true);
  if (scope > 64) return PlaceStaffBarlines();
  ScoreHeader* header = Header();
  // 0x7FFF is just an upper bound; the loop ends when there is no next part to enter.
  const int parts = scope == 16 ? 0x7FFF : 1;
  if (scope == 16 && !EnterPart(0, 0)) return 1;
  for (int part = 0; part < parts; ++part) {
    if (part > 0 && !EnterPart(0, kNextIndex)) break;
    LeaveToDepth(0, kDepthPart);
    const int pages = CursorGetPageCount(header, 0);
    for (int page = 0; page < pages; ++page) {
      if (!EnterPage(0, page)) continue;
      const int systems = CursorGetSystemCount(header, 0);
      for (int system = 0; system < systems; ++system) {
        // Works on the first staff of each system. A system that can't be entered ends the work on
        // this page, not on the part.
        if (!EnterSystem(0, system) || !EnterStaff(0, 0)) break;
        PlaceStaffBarlines();
      }
    }
  }
  return 1;
}

// Returns 4 when the score was changed and 0 when it was not, including a cancelled dialog. The
// next tool to offer is written only when an ending has been set.
int CScoreEngine::ApplyEndingTool(int command, int x, int y, int paletteFlags, int* nextTool) {
  if (nextTool) *nextTool = 0;
  // The ending byte holds the start in its low four bits and the end in its high four. Any other
  // command gives 0 and is refused below.
  const int mask = command == kEndingStartTool ? 0x0F : command == kEndingEndTool ? 0xF0 : 0;
  ScoreHeader* header = Header();
  if (!mask || CursorGetDepth(header, 0) < kDepthStaff) return 0;
  CCursorGuard guard(this, 0, true);
  // The hook of an ending under the point, in any system of the page; else a barline of the staff.
  int barlineOffset = -1;
  if (CopyCursorPosition(3, 0, kDepthPage)) {
    std::vector<uint8_t*> staves;
    const int systems = CursorGetSystemCount(header, 3);
    // Stops at the first system that fails instead of skipping it, so an index in the vector is
    // also the system's number.
    for (int s = 0; s < systems && EnterSystem(3, s) && EnterStaff(3, 0); ++s) staves.push_back(CursorStream(header, 3));
    const int hit = FindEndingAt(staves, x, y);
    // The hit has the system in its high word and the barline's offset in the low one: 0x00020130
    // is system 2, offset 0x130. Row 0 moves there, since the later calls work on row 0.
    if (hit && EnterSystem(0, hit >> 16) && EnterStaff(0, 0)) barlineOffset = hit & 0xFFFF;
  }
  if (barlineOffset < 0) {
    const POINT origin = GetStaffOrigin(0);
    CRecordCursor cursor(this, 0, 0);
    barlineOffset = cursor.FindAtPoint(x - origin.x, y - origin.y, "barl");
  }
  const uint8_t* rec = barlineOffset >= 0 ? RecordAt(0, barlineOffset) : nullptr;
  if (!rec || RecordGetKind(rec) != kKindBarl || rec[record::kLength] != barline::kSize) return 0;

  BeginUndoStep(kUndoSystem);
  const int position = GetU16(rec, barline::kX);
  const uint8_t old = rec[barline::kEnding];
  int count = CRepeatsDlg::InitialCount(rec);
  int result = 0;
  const int mode = paletteFlags & kModeMask;
  if (mode == kModeInsert || mode == kModeChange) {
    CStaffContext ctx;
    const ShortRect* staff = CursorGetStaffRect(header, 0);
    const int width = staff ? staff->right - staff->left : 0;
    const int height = ctx.Setup(*this, 0, nullptr) ? ctx.height[CStaffContext::kScore] : 0;
    // A start needs at least a staff height of room to its right: with width 1000 and height 80,
    // the barline must end before 920. An end may stand on any barline.
    if (mask == 0xF0 || record::Extent(rec)->right < width - height) {
      bool go = true;
      if (mask == 0x0F) {
        CRepeatsDlg dialog;
        dialog.m_nRepeats = count;
        go = dialog.DoModal() == QDialog::Accepted;
        count = dialog.m_nRepeats;
      }
      // Only the tool's half is added: an old value of 0xF0 with mask 0x0F becomes 0xFF.
      if (go && SetBarlineEnding(position, old | mask, count) >= 0) {
        NumberEndings();
        // The byte is read again because NumberEndings has run since it was written.
        SetBarlineTypeFromEnding(position, RecordAt(0, barlineOffset)[barline::kEnding]);
        PlaceBarline(barlineOffset);
        result = 4;
        if (!(old & 0x0F) && nextTool) *nextTool = command == kEndingStartTool ? kEndingEndTool : kEndingStartTool;
      }
    } else {
      ShowProgramMessage(LoadResString(kLastBarlineMessage), ScoreMessageService::kIconExclamation);
    }
  } else if (mode == kModeDeleteGroup) {
    // Takes away only the tool's half, so 0xFF with mask 0xF0 keeps 0x0F.
    SetBarlineEnding(position, old & ~mask, 0);
    NumberEndings();
    SetBarlineTypeFromEnding(position, RecordAt(0, barlineOffset)[barline::kEnding]);
    result = 4;
  }
  EndUndoStep(result != 0 ? 1 : 0);
  if (result) StorePartner(header).MarkScoreMidiRepeats(GetStore(), header);
  return result;
}

// Returns 2 when the tool took effect, otherwise 0. The mode in the palette flags chooses between
// adding, removing and reshaping.
int CScoreEngine::ApplyTupletTool(int command, const RECT& dragged, int paletteFlags) {
  int number = 0, normal = 0;
  if (command == kCustomTupletTool) {
    number = customTupletNumber;
    normal = customTupletNormal;
  }
  for (const TupletPair& pair : kTupletPairs)
    if (pair.tool == command) {
      number = pair.number;
      normal = pair.normal;
    }
  ScoreHeader* header = Header();
  if (!number || !normal || CursorGetDepth(header, 0) < kDepthStaff) return 0;
  // The drag's direction is read before the rectangle is normalised.
  const bool upward = dragged.top > dragged.bottom;
  RECT rect = dragged;
  if (rect.left > rect.right) std::swap(rect.left, rect.right);
  if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
  BeginUndoStep(kUndoStaff);
  int result = 0;
  const int mode = paletteFlags & kModeMask;
  if (mode == kModeInsert) {
    const int tuplet = StaffApplyTupletInRect(header, rect, number, normal);
    if (tuplet >= 0) {
      uint8_t* rec = RecordAt(0, tuplet);
      Put16(rec, record::kXOffset, 0);
      rec[tuplet::kPlacement] = static_cast<uint8_t>(upward ? rec[tuplet::kPlacement] | tuplet::kAbove
                                                            : rec[tuplet::kPlacement] & ~tuplet::kAbove);
      if (paletteFlags & kShowHidden) rec[record::kFlags] |= record::kHidden;
      PlaceTupletRecord(tuplet);
      PlaceAllTupletBrackets();
      result = 2;
    }
  } else if (mode == kModeDeleteGroup) {
    // Uses the top left corner of the normalised rectangle, which is the point itself for a click
    // without a drag.
    if (StaffRemoveTupletAtPoint(header, POINT{rect.left, rect.top}) >= 0) {
      PlaceAllTupletBrackets();
      result = 2;
    }
  } else if (mode == kModeEditShape && draggedRecord >= 0) {
    uint8_t* rec = RecordAt(0, draggedRecord);
    if (rec && RecordGetKind(rec) == kKindTupl) {
      const int identifier = GetU16(rec, tuplet::kId);
      bool continued = false;
      ForEachRecord(CursorStream(header, 0), draggedRecord, [&](int at, uint8_t* r) {
        // The walk begins at the dragged record, which is left out of the comparison. A
        // continuation with the same identifier means the tuplet is split, and then its extent is
        // not replaced.
        if (at != draggedRecord && RecordGetKind(r) == kKindTupCont && GetU16(r, tuplet_cont::kId) == identifier)
          continued = true;
        return !continued;
      });
      if (!continued) *record::Extent(rec) = draggedRect;
      result = 2;
    }
  }
  EndUndoStep(result != 0 ? 1 : 0);
  return result;
}

// Makes the tuplet marks follow the stems: a marked tuplet under an unmarked stem loses its mark,
// and continuations under marked stems gain one. selectionCount is kept in step.
int CScoreEngine::PropagateTupletSelection(int row) {
  ScoreHeader* header = Header();
  if (!CopyCursorPosition(3, row, kDepthPage)) return 1;
  const int systems = CursorGetSystemCount(header, 3);
  for (int s = 0; s < systems; ++s) {
    if (!EnterSystem(3, s)) continue;
    const int staves = CursorGetStaffCount(header, 3);
    for (int i = 0; i < staves; ++i) {
      if (!EnterStaff(3, i)) continue;
      uint8_t* stream = CursorStream(header, 3);
      if (!stream || !(stream[stream::kFlags] & 0x80)) continue;
      // Holds the state of the last stem met, so records are judged by the stem before them. A
      // tuplet ahead of the first stem counts as unmarked.
      bool stemSelected = false;
      std::vector<int> identifiers;
      ForEachRecord(stream, 0, [&](int, uint8_t* rec) {
        const int kind = RecordGetKind(rec);
        const bool selected = rec[record::kFlags] & record::kSelected;
        if (kind == kKindStem) {
          stemSelected = selected;
        } else if (kind == kKindTupl && selected) {
          if (stemSelected) {
            // Noted for continuations further on. If the tuplet with identifier 7 starts at a
            // marked stem, a "tup~" with 7 under the next marked stem is marked too, but not one
            // under an unmarked stem.
            identifiers.push_back(GetU16(rec, tuplet::kId));
          } else {
            rec[record::kFlags] &= static_cast<uint8_t>(~record::kSelected);
            --selectionCount;
          }
        } else if (kind == kKindTupCont && stemSelected && !selected) {
          for (int id : identifiers)
            if (id == GetU16(rec, tuplet_cont::kId)) {
              rec[record::kFlags] |= record::kSelected;
              ++selectionCount;
              break;
            }
        }
        return true;
      });
    }
  }
  return 1;
}
