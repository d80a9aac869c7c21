// The note, rest, note-head, articulation and accidental tools.
#include <algorithm>

#include "score/engine/beam_selection.h"
#include "score/engine/engine_entry_points.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/palette_dispatch.h"
#include "score/engine/palette_tools.h"
#include "score/engine/record_walk.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_columns.h"
#include "score/model/chord_editing.h"
#include "score/model/chord_group.h"
#include "score/model/controller_graph.h"
#include "score/model/glissando.h"
#include "score/model/model_services.h"
#include "score/model/record_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"
#include "score/model/stem_marks.h"
#include "score/model/undo_kinds.h"

// The count stored in a measure rest; only its low seven bits are used, so it ranges from 0 to
// 127.
int CScoreEngine::customRestCount = 2;

namespace {

// The ids of notes and rests are consecutive, and duration codes and glyphs are computed from the
// distance to the first one. Their order must not change.
constexpr int kFirstNote = 16400, kLastNote = 16408, kFirstRest = 16422, kLastRest = 16430, kMeasureRest = 16431;
constexpr int kRightBeamTool = 16410, kMiddleBeamTool = 16411, kLeftBeamTool = 16412, kGraceTool = 16413;
constexpr int kDotTool = 16432, kTwoDotsTool = 16433, kParenthesisTool = 16421;
constexpr int kWholeRestTool = 16423, kHalfRestTool = 16424;
// The range of staff steps at which a note or rest may be inserted, both ends included.
constexpr int kLowestStep = 117, kHighestStep = 147;
// A beamed note joins the beam of its neighbours as it is put in: a right beam opens a group that
// the next left beam closes.
constexpr int kJoinBeams = 1;



// Duration code and glyph of a note or rest tool; false for other tools.
bool NoteToolValues(int tool, int* code, int* glyph, bool* isNote) {
  // Codes count from 1, so tool 16402 gives 3. The head glyph rises with the tool but stops at the
  // black head, which all shorter notes share.
  if (tool >= kFirstNote && tool <= kLastNote) {
    *code = tool - kFirstNote + 1;
    *glyph = std::min(kGlyphHeadDoubleWhole + tool - kFirstNote, static_cast<int>(kGlyphHeadBlack));
    *isNote = true;
    return true;
  }
  // Rests have a glyph of their own for each duration, so nothing is capped: tool 16424 gives code
  // 3 and the third rest glyph.
  if (tool >= kFirstRest && tool <= kLastRest) {
    *code = tool - kFirstRest + 1;
    *glyph = kGlyphRestDoubleWhole + tool - kFirstRest;
    *isNote = false;
    return true;
  }
  // Bit 128 sets a measure rest apart from the plain duration codes. The count fills the bits
  // below, so a count of 2 gives 130.
  if (tool == kMeasureRest) {
    *code = 128 | (CScoreEngine::customRestCount & 0x7F);
    *glyph = 91;
    *isNote = false;
    return true;
  }
  return false;
}

// The beam nibbles the beam tools ask for: each nibble the beam lines on one side of the stem.
int BeamNibbles(uint32_t mode) {
  // The right beam tool asks for the low nibble (15), the left one for the high nibble (240) and
  // the middle one for both (255). When changing a stem, the left tool asks for both as well. The
  // buttons are tested in this order, so the right one wins if several are chosen; 0 means none
  // is.
  int f = 0;
  if (PaletteToolChosen(kRightBeamTool))
    f = 15;
  else if (PaletteToolChosen(kMiddleBeamTool))
    f = 255;
  else if (PaletteToolChosen(kLeftBeamTool))
    f = mode == palette_tool::kChange ? 255 : 240;
  return f;
}

// The bit of the program's state word that marks an edit by the note tools while it runs.
class NoteEntryScope {
 public:
  // The bit is cleared by the destructor, so every way out of a tool routine clears it. It is not
  // counted: a nested scope would clear it for the outer one too.
  NoteEntryScope() { SetNoteEntryActive(true); }
  ~NoteEntryScope() { SetNoteEntryActive(false); }
  // A copy would clear the bit when destroyed, while the first scope still runs.
  NoteEntryScope(const NoteEntryScope&) = delete;
  NoteEntryScope& operator=(const NoteEntryScope&) = delete;
};

// The stem under a page point of row 0's staff, -1 when none.
int StemAtPoint(CScoreEngine& engine, int x, int y) {
  CRecordCursor cursor(&engine, 0, 0);
  return cursor.FindStemAtPoint(POINT{x, y});
}

}  // namespace

// The smallest positive value GetGlissandoPartnerMinimum gives for the staves of the row's system,
// or 0 if there is none. Staves giving 0, 12 and 5 yield 5. The note tools use a value from 1 to
// 255 as the sign that an edit needs the whole score in its undo step.
int CScoreEngine::GetSystemLinkedStemMinimum(int row) {
  ScoreHeader* header = Bind();
  if (!header || CursorGetDepth(header, row) < kDepthSystem) return 0;
  // Row 3 walks the staves so that the caller's row stays where it is. The guard must be in place
  // before the position is copied into row 3.
  RowGuard keep(header, 3);
  if (!CopyCursorPosition(3, row, kDepthSystem)) return 0;
  // 256 stands for nothing found. Larger values can't lower it and so also end as 0.
  int least = 256;
  const int staves = CursorGetStaffCount(header, 3);
  for (int i = 0; i < staves; ++i) {
    if (!CursorEnterStaff(header, 3, i)) continue;
    const int link = GetGlissandoPartnerMinimum(3);
    if (link > 0) least = std::min(least, link);
  }
  return least == 256 ? 0 : least;
}

// Inserts, changes or removes a note or rest at a page point. The undo level is settled first,
// then the edit runs with playback rendering off, and a refused edit is rolled back before beams
// are repaired. Returns 0 for no change, 3 for a change within the staff and 4 for one that may
// reach further.
int CScoreEngine::ApplyNoteTool(int tool, int x, int y) {
  ScoreHeader* header = Bind();
  int code = 0, glyph = 0;
  bool isNote = false;
  CStaffContext ctx;
  if (!header || !NoteToolValues(tool, &code, &glyph, &isNote) || !ctx.Setup(*this, 0, nullptr)) return 0;
  const uint32_t flags = PaletteState().ModeFlags();
  const uint32_t mode = flags & palette_tool::kModeMask;
  // Other modes leave here, before the step is opened and rendering is switched off, so nothing
  // needs to be undone.
  if (mode != palette_tool::kInsert && mode != palette_tool::kChange && mode != palette_tool::kDeleteGroup) return 0;
  const bool measureRest = tool == kMeasureRest;
  const bool grace = PaletteToolChosen(kGraceTool);
  const int dots = PaletteToolChosen(kDotTool) ? 1 : PaletteToolChosen(kTwoDotsTool) ? 2 : 0;
  int f = BeamNibbles(mode);
  int stemFlags = 0;
  // The two longest notes get no stem flags. From 16402 on, the staff half under the click sets
  // the stem's direction, and a chosen beam tool replaces the drawn flags.
  if (tool >= 16402 && tool <= kLastNote)
    stemFlags = (IsUpperStaffPoint(ctx, x, y, static_cast<int>(flags)) ? stem::kDown : stem::kUp) |
                (f ? stem::kBeamed : stem::kFlagsDrawn);
  // The number of beam lines is the tool's distance from 16403, masked into both nibbles. Tool
  // 16405 gives n = 2 and the mask 0x22, so a right beam becomes 0x02, a left one 0x20 and a
  // middle one 0x22. Without a beam tool only the low nibble carries the count. Tool 16403 itself
  // ends with 0.
  if (tool >= 16403 && tool <= kLastNote) {
    if (!f) f = 15;
    const int n = tool - 16403;
    f &= n | n << 4;
  } else {
    f = 0;
  }

  int level = measureRest ? kUndoSystem : kUndoStaff;
  // Removing a stem can touch more than its own staff, so its tie state is read before the step
  // opens. A state of -256 widens the step to two systems; 512 on a stem with the arpeggio bit
  // widens it to the system.
  if (mode == palette_tool::kDeleteGroup) {
    const int stemAt = StemAtPoint(*this, x, y);
    if (const uint8_t* s = stemAt >= 0 ? RecordAt(0, stemAt) : nullptr) {
      const int tie = StemTieState(s, 0x7FFF);
      if (tie == -256) level = kUndoTwoSystems;
      else if (tie == 512 && (s[stem::kArpeggio] & 0x80)) level = kUndoSystem;
    }
  }
  // A linked stem anywhere in the system overrides the level chosen so far.
  const int linked = GetSystemLinkedStemMinimum(0);
  if (linked >= 1 && linked <= 255) level = kUndoWholeScore;

  NoteEntryScope entry;
  // The bytes are saved before any store call, so a refused edit can return to exactly this state.
  StaffRollback rollback(header, 0);
  BeginUndoStep(level);
  ScorePlaybackBridge& bridge = PlaybackBridge();
  // Rendering stays off through the store calls and relayouts. No return may be added between here
  // and the matching call that switches it on.
  bridge.EnablePlaybackRendering(0);
  const bool wide = level == kUndoTwoSystems || level == kUndoWholeScore || measureRest;
  const ShortPoint page = PalettePoint(x, y);
  // The store calls take one extra number: half the glyph's width for a measure rest, otherwise 0,
  // 1 or 2 dots.
  const int extra = measureRest ? GetScaledGlyphSize(glyph, ctx.height[CStaffContext::kScore]).cx / 2 : dots;
  int result = 0;
  if (mode == palette_tool::kInsert) {
    const int step = StaffPositionAtPoint(header, 0, StreamToStaff(CursorStream(header, 0), page));
    bool allowed = step >= kLowestStep && step <= kHighestStep;
    // On a staff with staffFlag only even distances from step 136 are allowed, one for each staff
    // line. Five lines allow the steps 136, 134, 132, 130 and 128, a single line only 136.
    if (allowed && ctx.staffFlag) {
      const int above = 136 - step;
      allowed = above % 2 == 0 && above >= 0 && above <= 2 * ctx.lineCount - 2;
    }
    // Stays -1 when the step is not allowed, which leads to the same rollback as a failed
    // insertion.
    int column = -1;
    if (allowed)
      column = grace ? StaffInsertGraceNote(header, page, code, extra, stemFlags, isNote ? 1 : 0, f)
                     : StaffInsertChordAtPoint(header, page, code, extra, stemFlags, isNote ? 1 : 0, f, 0, kJoinBeams);
    const StaffSlot* slot = CursorSlot(header, 0);
    if (column >= 0 && slot) {
      const int stemAt = slot->stem;
      const int lineSpacing = ctx.lineSpacing[CStaffContext::kScore];
      const SIZE size = GetScaledGlyphSize(glyph, ctx.height[CStaffContext::kScore]);
      // A glyph is normally centred on the click's height. Whole and half rests take a height
      // fixed by the staff instead, wherever the click fell.
      int height = y - size.cy / 2;
      if (tool == kWholeRestTool) height = ctx.scoreOriginY + lineSpacing;
      if (tool == kHalfRestTool)
        height = ctx.scoreOriginY + 2 * lineSpacing + ctx.lineThickness[CStaffContext::kScore] - GetScaledGlyphSize(kGlyphRestHalf, ctx.height[CStaffContext::kScore]).cy;
      if (stemAt > 0 && (flags & palette_tool::kHiddenShown)) SetObjectHidden(0, stemAt, 1);
      if (!measureRest && stemAt > 0) {
        if (uint8_t* s = RecordAt(0, stemAt)) {
          if (TagIs(RecordAt(0, column), "vrte") && column != stemAt) {
            // A stem added to a column with an arpeggio joins it.
            CRecordCursor col(this, 0, column);
            if (col.FindInChord("arpg", false, false) >= 0) s[stem::kArpeggio] |= 0x80;
          }
          // The anchor is the glyph's left edge, so half the width is taken off: a glyph 12 wide
          // clicked at x 100 is anchored at 94.
          RecordSetAnchor(s, x - size.cx / 2, height, ctx.scoreOriginX, ctx.scoreOriginY, 0);
        }
        // The column is laid out after the anchor and the arpeggio bit are set, so that the layout
        // starts from them.
        RelayoutChord(column, 1, 0, 0);
      }
      result = wide ? 4 : 3;
    }
  } else if (mode == palette_tool::kChange) {
    // The result packs up to two column offsets, the first in the low 16 bits and the second in
    // the high 16 bits. For example, 0x00F00080 means columns 0x80 and 0xF0. Negative means no
    // stem was changed.
    const int32_t changed = StaffChangeStemAtPoint(header, page, code, extra, stemFlags, isNote ? 1 : 0, f, grace);
    if (changed >= 0) {
      const int first = changed & 0xFFFF, second = (changed >> 16) & 0xFFFF;
      if (!measureRest) {
        RelayoutChord(first, 1, 0, 0);
        // A second column is laid out only if the high half is filled and names another column, so
        // the same one is not done twice.
        if (changed > 0xFFFF && second != first) RelayoutChord(second, 1, 0, 0);
      }
      result = measureRest ? 4 : 3;
    }
  } else {
    // The glissando byte is read before the removal, while the stem record still exists.
    const int stemAt = StemAtPoint(*this, x, y);
    const uint8_t* s = stemAt >= 0 ? RecordAt(0, stemAt) : nullptr;
    const int linkedStem = s && s[stem::kGlissando] ? 1 : 0;
    const int column = StaffRemoveChordAtPoint(header, page, code, extra, stemFlags, isNote ? 1 : 0, f, grace,
                                               linkedStem);
    if (column >= 0) {
      // The removal may have taken the whole column with it. The offset is laid out again only if
      // a "vrte" record still stands there.
      if (!measureRest && column > 0 && RecordAt(0, column) && TagIs(RecordAt(0, column), "vrte"))
        RelayoutChord(column, 1, 0, 0);
      result = wide ? 4 : 3;
    }
  }
  bridge.EnablePlaybackRendering(1);
  // The staff is put back before the notice and the beam repair below, which run for refused edits
  // too and so see the restored records.
  if (!result) rollback.Restore();
  NoticeStaffChanged(header, 0);
  // The repair comes before the step is closed, so its changes belong to the same undo step.
  RepairBeams(header);
  if (result) {
    // Modes 16 to 31 skip the tempo graph warning, and among them 17 asks for a staff notice
    // instead.
    const int display = ControllerGraphs().ControllerMode();
    if (display < 16 || display >= 32) WarnTempoGraphStale();
    if (display == 17) NotifyStaffChanged(0, false);
  }
  EndUndoStep(result != 0);
  return result;
}

// Adds, moves or removes a single note head. The rectangle's first corner is the press and its
// second the release, which matters only when a note is moved. Returns 0 for no change, 2 for a
// change within the staff and 4 when linked stems widen it to the whole score.
int CScoreEngine::ApplyNoteHeadTool(int tool, const RECT& rect) {
  (void)tool;
  ScoreHeader* header = Bind();
  if (!header || !CursorStream(header, 0)) return 0;
  const uint32_t flags = PaletteState().ModeFlags();
  // Selection and shape editing both count as change here, so dragging a head in those modes moves
  // it.
  uint32_t mode = flags & palette_tool::kModeMask;
  if ((mode & palette_tool::kSelectionMode) || (mode & palette_tool::kEditShape)) mode = palette_tool::kChange;
  const ShortPoint press = PalettePoint(rect.left, rect.top), release = PalettePoint(rect.right, rect.bottom);
  int level = kUndoStaff;
  bool link = false;
  const int stemAt = StemAtPoint(*this, rect.left, rect.top);
  if (stemAt >= 0 && mode == palette_tool::kInsert) {
    // A note added to a stem with a glissando partner can affect the partner elsewhere, so the
    // step then covers the whole score.
    const int partner = StemFindGlissandoPartner(this, 0, stemAt);
    if (partner >= 0 && partner < 256 && RecordAt(0, stemAt)[stem::kGlissando]) {
      level = kUndoWholeScore;
      link = true;
    }
  } else if (stemAt >= 0 && mode == palette_tool::kDeleteGroup) {
    const int linked = GetSystemLinkedStemMinimum(0);
    if (linked >= 1 && linked <= 255) level = kUndoWholeScore;
  }
  NoteEntryScope entry;
  StaffRollback rollback(header, 0);
  BeginUndoStep(level);
  int result = 0;
  if (mode == palette_tool::kInsert) {
    // The column's offset is in the low 16 bits of the answer, hence the mask below. A negative
    // answer means that no note was added.
    const int column = ChordAddNoteAtPoint(header, press, 0);
    if (column >= 0) {
      const StaffSlot* slot = CursorSlot(header, 0);
      // Only the new note is hidden, not its column. The slot must hold a positive note offset for
      // that.
      if ((flags & palette_tool::kHiddenShown) && slot && slot->note > 0) SetObjectHidden(0, slot->note, 1);
      RelayoutChord(column & 0xFFFF, 1, 0, 0);
      result = link ? 4 : 2;
    }
  } else if (mode == palette_tool::kChange) {
    const uint8_t* s = stemAt >= 0 ? RecordAt(0, stemAt) : nullptr;
    if (s && (s[stem::kFlags] & 0x0) == 0 && StemNoteCount(s) == 0) {
      CRecordCursor column(this, 0, stemAt);
      const int owner = column.FindOwningChord();
      if (owner >= 0) RelayoutChord(owner, 1, 0, 0);
    } else {
      const int column = StaffMoveNoteAtPoint(header, press, release);
      if (column >= 0) {
        const int at = column & 0xFFFF;
        uint8_t* col = RecordAt(0, at);
        // The column's selected bit is borrowed for the relayout. Its earlier state is kept here
        // and put back afterwards, while the other flag bits stay as the relayout left them.
        const uint8_t kept = col ? col[record::kFlags] : 0;
        if (col) col[record::kFlags] |= record::kSelected;
        RelayoutStaffChords(false, 1, 0);
        // The record is looked up again, since the relayout may have moved the stream.
        if ((col = RecordAt(0, at)) != nullptr)
          col[record::kFlags] = static_cast<uint8_t>((col[record::kFlags] & ~record::kSelected) | (kept & record::kSelected));
        result = 2;
      }
    }
  } else if (mode == palette_tool::kDeleteGroup) {
    const int column = StaffRemoveNoteAtPoint(header, press);
    if (column >= 0) {
      // Taking the last note can remove the column as well, so the record is checked before it is
      // laid out.
      if (RecordAt(0, column & 0xFFFF) && TagIs(RecordAt(0, column & 0xFFFF), "vrte")) RelayoutChord(column & 0xFFFF, 1, 0, 0);
      result = level == kUndoSystem ? 3 : level == kUndoStaff ? 2 : 4;
    }
  }
  if (!result) rollback.Restore();
  if (result && ControllerGraphs().ControllerMode() == 17) NotifyStaffChanged(0, false);
  EndUndoStep(result != 0);
  return result;
}

namespace {

// A palette tool with the kind of mark it stands for and the value stored with it, such as the 1
// to 4 of a tremolo.
struct ArticulationTool {
  int tool, kind, value;
};
// The two dot tools are listed here as well: used by themselves they dot an existing stem or note,
// while ApplyNoteTool only asks whether their buttons are chosen.
constexpr ArticulationTool kArticulationTools[] = {
    {16434, kStaccato, 0}, {16435, kTenuto, 0},       {16437, kAccent, 0},  {16438, kSoftAccent, 0},
    {16441, kMordent, 0},  {16442, kInvertedMordent, 0}, {16443, kTremolo, 1}, {16444, kTremolo, 2},
    {16445, kTremolo, 3},  {16446, kTremolo, 4},      {16432, kDotMark, 1}, {16433, kDotMark, 2},
    {16439, kFermata, 0},  {16548, kTurn, 0},         {16549, kDownBow, 0}, {16550, kUpBow, 0},
};
// These values leave bit 0x04 free, which the parenthesis tool adds: 0xC0 becomes 0xC4.
constexpr ArticulationTool kAccidentalTools[] = {
    {16416, kNoteAccidental, 0x80}, {16417, kNoteAccidental, 0xC0}, {16418, kNoteAccidental, 0x20},
    {16419, kNoteAccidental, 0x30}, {16420, kNoteAccidental, 0x08},
};

// Takes the table by reference so that its length is known. Returns null for a tool that is not in
// it.
template <size_t N>
const ArticulationTool* FindTool(const ArticulationTool (&table)[N], int tool) {
  for (const ArticulationTool& t : table)
    if (t.tool == tool) return &t;
  return nullptr;
}

// Lays out row 0's current chord column again.
void RelayoutCurrentColumn(CScoreEngine& engine) {
  // The slot's chord must have been set by the edit just made; an offset of 0 or less lays out
  // nothing.
  const StaffSlot* slot = CursorSlot(engine.Bind(), 0);
  if (slot && slot->chord > 0) engine.RelayoutChord(slot->chord, 1, 0, 0);
}

}  // namespace

// Applies one articulation tool at a page point. Returns 2 when the staff took it and 0 otherwise.
int CScoreEngine::ApplyArticulationTool(int tool, int x, int y) {
  ScoreHeader* header = Bind();
  const ArticulationTool* t = FindTool(kArticulationTools, tool);
  if (!header || !t || !CursorStream(header, 0)) return 0;
  const uint32_t mode = PaletteEditMode();
  StaffRollback rollback(header, 0);
  BeginUndoStep(kUndoStaff);
  const ShortPoint page = PalettePoint(x, y);
  // Stays -1 in a mode other than insert, change and delete, so such a call ends in the rollback
  // below.
  int done = -1;
  if (mode == palette_tool::kInsert) done = StaffAddArticulationAtPoint(header, page, t->kind, t->value);
  else if (mode == palette_tool::kChange) done = StaffSetArticulationAtPoint(header, page, t->kind, t->value);
  else if (mode == palette_tool::kDeleteGroup) done = StaffRemoveArticulationAtPoint(header, page, t->kind, t->value);
  if (done < 0) {
    rollback.Restore();
    EndUndoStep(0);
    return 0;
  }
  // The layout and the notice come before the step is closed, so what they change is undone with
  // the mark.
  RelayoutCurrentColumn(*this);
  NotifyStaffChanged(0, false);
  EndUndoStep(1);
  return 2;
}

// Sets or clears an accidental at a page point, trying in turn the note there, the note one head's
// width to the right, a trill and a stem's ornament. Returns 2 only if the staff's bytes really
// changed.
int CScoreEngine::ApplyAccidentalTool(int tool, int x, int y) {
  ScoreHeader* header = Bind();
  const ArticulationTool* t = FindTool(kAccidentalTools, tool);
  if (!header || !t || !CursorStream(header, 0)) return 0;
  const uint32_t mode = PaletteEditMode();
  if (mode != palette_tool::kInsert && mode != palette_tool::kChange && mode != palette_tool::kDeleteGroup) return 0;
  const int value = t->value | (PaletteToolChosen(kParenthesisTool) ? 0x04 : 0);
  StaffRollback rollback(header, 0);
  BeginUndoStep(kUndoStaff);
  // The same edit is tried at two points, so the mode and value are bound once. Deleting goes by
  // the kind alone and ignores the value.
  const auto apply = [&](ShortPoint at) {
    return mode == palette_tool::kDeleteGroup ? StaffClearNoteAttributeAtPoint(header, at, t->kind)
                                              : StaffSetNoteAttributeAtPoint(header, at, t->kind, value);
  };
  const ShortPoint page = PalettePoint(x, y);
  int done = apply(page);
  // The accidental stands left of its head: a click there, within a head's width, means that head.
  CStaffContext ctx;
  if (done < 0 && ctx.Setup(*this, 0, nullptr)) {
    const int head = GetScaledGlyphSize(kGlyphHeadBlack, ctx.height[CStaffContext::kScore]).cx;
    // With a head 12 wide, a click at x 100 that met no note is tried again at 112, at the same
    // height.
    done = apply(ShortPoint{static_cast<int16_t>(page.x + head), page.y});
  }
  bool changed = false;
  if (done >= 0) {
    // The comparison is made before the relayout, whose own changes would otherwise count as a
    // change by the tool.
    changed = rollback.Changed();
    if (changed) RelayoutCurrentColumn(*this);
  } else if (t->kind == kNoteAccidental) {
    // No note took it: the ornament of a trill or of a stem takes the accidental.
    const int bits = mode == palette_tool::kDeleteGroup ? 0 : value & 0xF8;
    // An ornament gets the accidental without the parenthesis bit, as the mask 0xF8 drops 0x04,
    // and 0 when deleting. A stem's ornament is tried only if no trill took it.
    const int trill = SetTrillAccidental(static_cast<int>(mode), bits, x, y);
    if (trill >= 0) {
      changed = rollback.Changed();
      if (changed) PlaceTrillMark(trill);
    } else if (const int stemAt = SetOrnamentAccidental(static_cast<int>(mode), bits, x, y); stemAt >= 0) {
      changed = rollback.Changed();
      if (changed) {
        // The cursor is set to the stem's chord first, because the relayout works on whichever
        // chord is current.
        SetChordPositionAt(0, stemAt);
        RelayoutCurrentColumn(*this);
      }
    }
  }
  // A click that gave nothing its accidental changes nothing and keeps no step.
  if (!changed) rollback.Restore();
  // Setting an accidental a note already has counts as no change: the step is closed with false
  // and 0 is returned.
  EndUndoStep(changed);
  return changed ? 2 : 0;
}
