/*
 * Turns a palette click into an edit of the score and reports which part of the page has to be
 * repainted. RoutePaletteTool maps the mode word and tool id to a route, the route indexes a table
 * of handlers, and the handler calls the engine operation. EditAtPoint wraps that dispatch: it
 * holds the undo step open, tidies row 0's staff and converts the handler's result code into a
 * rectangle. FinishPendingEdit completes a drag, either by laying the dragged record out again or
 * by sending its tool through EditAtPoint a second time. Both paths share the palette's mode word
 * and the engine's drag members, which have to be reset once the drag is over.
 */
#include "score/engine/palette_dispatch.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "platform/service_slot.h"
#include "score/engine/beam_selection.h"
#include "score/engine/kind_table.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/model/beam_cleanup.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/span_cursors.h"
#include "score/model/undo_journal.h"
#include "score/model/undo_kinds.h"

namespace {

// Stands before g_palette because the slot is constructed with it: objects in one source file are
// constructed in order of definition and destroyed in reverse.
PaletteStateService g_nullPalette;
ServiceSlot<PaletteStateService> g_palette{g_nullPalette};

bool InList(int tool, std::initializer_list<int> ids) { return std::find(ids.begin(), ids.end(), tool) != ids.end(); }
// Both ends belong to the range, so 16456 to 16461 covers six ids.
bool InRange(int tool, int first, int last) { return tool >= first && tool <= last; }
bool InTable(const KindTable& table, int tool) { return table.FindByValue(tool) >= 0; }

// The tool groups in the dispatcher's order: clefs, barlines, endings, repeats, notes and rests,
// time and key signatures, articulations, accidentals, ties, tempo words, tuplets, hairpins.
PaletteRoute GroupRoute(int tool) {
  if (InList(tool, {16447, 16448, 16454, 16455, 16450, 16449, 16451, 16452, 16453, 16553})) return PaletteRoute::kClef;
  if (InRange(tool, 16456, 16461)) return PaletteRoute::kBarline;
  if (InList(tool, {16468, 16469})) return PaletteRoute::kEnding;
  if (InTable(KindTableRepeats, tool)) return PaletteRoute::kRepeat;
  if (InRange(tool, 16400, 16408) || InRange(tool, 16422, 16431)) return PaletteRoute::kNote;
  if (InRange(tool, 16474, 16481) || tool == 16497) return PaletteRoute::kTimeSignature;
  if (InRange(tool, 16482, 16496)) return PaletteRoute::kKeySignature;
  // 16436 and 16440 are left out of the list and ranges on purpose of the routing: they fall
  // through every group and SingleToolRoute sends them to kSlur and kTrill. Widening a range here
  // would take them away from those routes, because the groups are tried first.
  if (InList(tool, {16434, 16435, 16437, 16438, 16432, 16433, 16439}) || InRange(tool, 16441, 16446) ||
      InRange(tool, 16548, 16550))
    return PaletteRoute::kArticulation;
  if (InRange(tool, 16416, 16420)) return PaletteRoute::kAccidental;
  if (InList(tool, {16414, 16415})) return PaletteRoute::kTie;
  if (InRange(tool, 16518, 16525)) return PaletteRoute::kTempo;
  if (InRange(tool, 16498, 16503) || tool == 16561) return PaletteRoute::kTuplet;
  if (InList(tool, {16504, 16505})) return PaletteRoute::kHairpin;
  return PaletteRoute::kNone;
}

PaletteRoute SingleToolRoute(int tool) {
  switch (tool) {
    case 16436: return PaletteRoute::kSlur;
    case 16440: return PaletteRoute::kTrill;
    case 16529: return PaletteRoute::kText;
    case 16530: return PaletteRoute::kLyric;
    case 16531: return PaletteRoute::kGuitarChord;
    case 16534:
    case 16535: return PaletteRoute::kPedal;
    case 16556: return PaletteRoute::kArpeggio;
    case 16557: return PaletteRoute::kGlissando;
    default: return PaletteRoute::kNone;
  }
}

// The tools whose editing this engine has; the others stand as not available.
int RunEnding(CScoreEngine& engine, const PaletteCall& call) {
  int next = 0;
  const int result = engine.ApplyEndingTool(call.tool, call.rect.left, call.rect.top, static_cast<int>(call.mode), &next);
  if (next) PaletteState().ChooseTool(next);
  return result;
}
// A tie is placed by a point, so only left and top go on, whereas RunTuplet passes the whole
// rectangle.
int RunTie(CScoreEngine& engine, const PaletteCall& call) {
  return engine.ApplyTieTool(call.tool, call.rect.left, call.rect.top, static_cast<int>(call.mode));
}
int RunTuplet(CScoreEngine& engine, const PaletteCall& call) {
  return engine.ApplyTupletTool(call.tool, call.rect, static_cast<int>(call.mode));
}
int RunMark(CScoreEngine& engine, const PaletteCall& call) { return engine.ApplyMarkTool(call.tool, call.rect); }
int RunLineMark(CScoreEngine& engine, const PaletteCall& call) {
  return engine.ApplyLineMarkTool(call.tool, call.rect);
}
int RunMetronome(CScoreEngine& engine, const PaletteCall& call) {
  return engine.ApplyMetronomeTool(call.tool, call.rect);
}
// The tool id plays no part: in properties mode the object is found from the point alone.
int RunProperties(CScoreEngine& engine, const PaletteCall& call) {
  return engine.EditObjectProperties(call.rect.left, call.rect.top);
}

constexpr size_t kRouteCount = static_cast<size_t>(PaletteRoute::kCount);

std::array<PaletteHandler, kRouteCount> BuiltInHandlers() {
  std::array<PaletteHandler, kRouteCount> table{};
  // Filling first means no entry is null, so a looked-up handler can be called without a test; a
  // route not assigned below answers -1.
  table.fill(&PaletteToolNotAvailable);
  table[static_cast<size_t>(PaletteRoute::kEnding)] = &RunEnding;
  table[static_cast<size_t>(PaletteRoute::kTie)] = &RunTie;
  table[static_cast<size_t>(PaletteRoute::kTuplet)] = &RunTuplet;
  table[static_cast<size_t>(PaletteRoute::kMark)] = &RunMark;
  table[static_cast<size_t>(PaletteRoute::kLineMark)] = &RunLineMark;
  table[static_cast<size_t>(PaletteRoute::kMetronome)] = &RunMetronome;
  table[static_cast<size_t>(PaletteRoute::kProperties)] = &RunProperties;
  return table;
}

// The table is built on the first call, so it is ready even if a handler is installed during
// static initialisation. It is returned by reference because SetPaletteHandler writes into it.
std::array<PaletteHandler, kRouteCount>& Handlers() {
  static std::array<PaletteHandler, kRouteCount> table = BuiltInHandlers();
  return table;
}

// Clears the selected bit of every record of the row's staff; the number cleared.
int PaletteClearStaffSelection(CScoreEngine& engine, int row) {
  int cleared = 0;
  ForEachRecord(CursorStream(engine.Bind(), row), 0, [&](int, uint8_t* r) {
    if (r[record::kFlags] & record::kSelected) {
      r[record::kFlags] = static_cast<uint8_t>(r[record::kFlags] & ~record::kSelected);
      ++cleared;
    }
    return true;
  });
  return cleared;
}

// The record's page extent.
RECT PageExtent(CScoreEngine& engine, int offset) {
  CRecordCursor cursor(&engine, 0, offset);
  RECT r{};
  cursor.GetExtentOnPage(&r);
  return r;
}

}  // namespace

PaletteStateService& PaletteState() { return g_palette.Get(); }
PaletteStateService* SetPaletteStateService(PaletteStateService* service) { return g_palette.Install(service); }

// The order of the tests decides the route. Delete and properties modes win over any tool, then
// selection mode does: clef tool 16447 gives kClef in Insert mode (0x10), kNoteHead with 0x8 set
// and kDeleteObject with 0x80 set. Ids that no fixed group claims are looked up in the kind tables
// afterwards.
PaletteRoute RoutePaletteTool(uint32_t modeFlags, int tool) {
  const uint32_t mode = modeFlags & palette_tool::kModeMask;
  if (mode & palette_tool::kDeleteAny) return PaletteRoute::kDeleteObject;
  if (mode & palette_tool::kProperties) return PaletteRoute::kProperties;
  if ((modeFlags & palette_tool::kSelectionMode) || tool == palette_tool::kCluster) return PaletteRoute::kNoteHead;
  if (const PaletteRoute group = GroupRoute(tool); group != PaletteRoute::kNone) return group;
  if (const PaletteRoute single = SingleToolRoute(tool); single != PaletteRoute::kNone) return single;
  // The cresc. and decresc. words stand in the dynamics table too; the line marks come first.
  if (InTable(KindTablePlaying, tool) || InRange(tool, palette_tool::kFirstLetterTwin, palette_tool::kLastLetterTwin)) return PaletteRoute::kMark;
  if (InTable(KindTableAccents, tool)) return PaletteRoute::kLineMark;
  if (InTable(KindTableDynamics, tool)) return PaletteRoute::kDynamics;
  if (tool == palette_tool::kMetronome) return PaletteRoute::kMetronome;
  // Tool 0 means no tool is chosen; it gets here only after the modes above have declined it.
  if (tool == 0) return PaletteRoute::kReplaceObject;
  return PaletteRoute::kNone;
}

const char* PaletteRouteName(PaletteRoute route) {
  // Indexed by the route's number, so the names must keep the order of PaletteRoute. A new route
  // needs its name at the same position; a missing one at the end would leave a null pointer.
  static constexpr const char* kNames[kRouteCount] = {
      "",
      "DeleteObjectAtPoint",
      "EditObjectProperties",
      "ApplyNoteHeadTool",
      "ApplyClefTool",
      "ApplyBarlineTool",
      "ApplyEndingTool",
      "ApplyRepeatTool",
      "ApplyNoteTool",
      "ApplyTimeSignatureTool",
      "ApplyKeySignatureTool",
      "ApplyArticulationTool",
      "ApplyAccidentalTool",
      "ApplyTieTool",
      "ApplyTempoTool",
      "ApplyTupletTool",
      "ApplyHairpinTool",
      "ApplySlurTool",
      "ApplyTrillTool",
      "ApplyTextTool",
      "ApplyLyricTool",
      "ApplyGuitarChordTool",
      "ApplyPedalTool",
      "ApplyArpeggioTool",
      "ApplyGlissandoTool",
      "ApplyMarkTool",
      "ApplyLineMarkTool",
      "ApplyDynamicsTool",
      "ApplyMetronomeTool",
      "ReplaceObjectAtPoint",
  };
  const auto i = static_cast<size_t>(route);
  return i < kRouteCount ? kNames[i] : "";
}

PaletteHandler GetPaletteHandler(PaletteRoute route) {
  const auto i = static_cast<size_t>(route);
  return i < kRouteCount ? Handlers()[i] : &PaletteToolNotAvailable;
}

// Returns nullptr only when the route is refused, which happens for kNone and for numbers past the
// table. An accepted call returns the handler that was in place, which can be passed back later to
// restore it.
PaletteHandler SetPaletteHandler(PaletteRoute route, PaletteHandler handler) {
  const auto i = static_cast<size_t>(route);
  if (i >= kRouteCount || route == PaletteRoute::kNone) return nullptr;
  PaletteHandler previous = Handlers()[i];
  // The built-in handler comes from a freshly made table, since the live entry may already have
  // been replaced.
  Handlers()[i] = handler ? handler : BuiltInHandlers()[i];
  return previous;
}

int PaletteToolNotAvailable(CScoreEngine&, const PaletteCall&) { return -1; }

// Returns the handler's result code, or -1 when there is no rectangle, no bound score or no route.
// The rectangle is copied into the call, so a handler cannot alter the caller's; EditAtPoint
// writes the repaint area itself.
int CScoreEngine::ApplyPaletteTool(int tool, RECT* rect, const CScaleRatio* zoom) {
  if (!rect || !Bind()) return -1;
  PaletteCall call;
  call.tool = tool;
  call.rect = *rect;
  call.zoom = zoom;
  // The mode word is read once, so routing and handler work from the same value even if the
  // handler changes the palette.
  call.mode = PaletteState().ModeFlags();
  const PaletteRoute route = RoutePaletteTool(call.mode, tool);
  if (route == PaletteRoute::kNone) return -1;
  return GetPaletteHandler(route)(*this, call);
}

// Returns 1 when `rect` has been replaced by the area to repaint, and 0 when there is nothing to
// repaint, in which case `rect` keeps its input value. Results 0 and -1 both end in 0.
int CScoreEngine::EditAtPoint(int tool, RECT* rect, const CScaleRatio* zoom) {
  ScoreHeader* header = Bind();
  if (!rect || !header) return 0;
  ScorePlaybackBridge& bridge = PlaybackBridge();
  // The staff's tidying below belongs to the tool's undo step: redo gives the staff as it is left.
  HoldUndoEnd();
  // Rendering is off only while the tool runs. There must be no return between this call and its
  // counterpart, nor between HoldUndoEnd and ReleaseUndoEnd.
  bridge.EnablePlaybackRendering(0);
  const int result = ApplyPaletteTool(tool, rect, zoom);
  bridge.EnablePlaybackRendering(1);

  // Tidy row 0's staff.
  if (CursorStream(header, 0)) {
    TrimBeamsAtBarlines(header, 0);
    NoticeStaffChanged(header, 0);
    // A nonzero answer means the beam groups were changed, so the chords with marked stems are
    // updated and the staff change is announced a second time.
    if (NormalizeBeamGroups(header, 0)) {
      UpdateChordsOfMarkedStems(header, 0);
      NoticeStaffChanged(header, 0);
    }
    RepairBeams(header);
  }
  ReleaseUndoEnd();
  if (result != 0) lastEditedStaff = GetStaffAddress(0);
  if (!(PaletteState().ModeFlags() & palette_tool::kModeMask & palette_tool::kDeleteAny)) StoreSetRecordMode(GetStore(), 1);

  CStaffContext ctx;
  const bool atStaff = ctx.Setup(*this, 0, nullptr);
  int code = result;
  // Code 1 asks for the record at row 0's current offset, widened by one line spacing on each
  // side. If there is no staff context, no record or the rectangle has no width, the code becomes
  // 2 and the whole staff is repainted instead.
  if (code == 1) {
    const StaffSlot* slot = CursorSlot(header, 0);
    const uint8_t* rec = slot && slot->current > 0 ? RecordAt(0, slot->current) : nullptr;
    RECT r{};
    // The comma drops the return value of GetRecordViewRect; the width of `r`, which starts as
    // zero, is the real test.
    if (atStaff && rec && (GetRecordViewRect(rec, &r, ctx), r.right > r.left)) {
      InflateRect(&r, ctx.lineSpacing[CStaffContext::kScore], ctx.lineSpacing[CStaffContext::kScore]);
      *rect = r;
      return 1;
    }
    code = 2;
  }
  if (code == 2 || code == 3) {
    RECT r{};
    if (!(code == 2 ? GetStaffRect(0, &r) : GetSystemRect(0, &r))) return 0;
    // Room for marks outside the staff lines: a height of 40 widens the rectangle by 80 on every
    // side. Without a staff context it is not widened.
    const int grow = 2 * (atStaff ? ctx.height[CStaffContext::kScore] : 0);
    InflateRect(&r, grow, grow);
    *rect = r;
    return 1;
  }
  // Code 4 succeeds with an empty rectangle, so a caller must tell it from failure by the return
  // value.
  if (code == 4) {
    *rect = RECT{};
    return 1;
  }
  return 0;
}

// Returns 0 only if no drag is pending or no score is bound. Otherwise it returns 1 and fills
// `rect`, if given, with the repaint area, which stays empty when the branch taken reports none.
int CScoreEngine::FinishPendingEdit(RECT* rect, int keepUndo, const CScaleRatio* zoom) {
  if (draggedRecord < 0 || !Bind()) return 0;
  ScoreHeader* header = Bind();
  const int pending = draggedRecord;
  int tool = pendingTool;
  // Tools of these two tables share the kPedal branch below. Only the local copy changes; that
  // branch runs the edit with pendingTool, which still holds the real id.
  if (InTable(KindTableAccents, tool) || InTable(KindTablePlaying, tool)) tool = palette_tool::kPedal;
  RECT area{};
  // Takes its rectangle by value and records the area only if EditAtPoint reports one, so a failed
  // edit leaves `area` empty.
  auto again = [&](int withTool, RECT r) {
    if (EditAtPoint(withTool, &r, zoom)) area = r;
  };
  uint8_t* rec = RecordAt(0, pending);
  // If the record is gone, -1 leads to the default branch: nothing is edited, but the drag state
  // is still reset at the end.
  if (!rec) tool = -1;

  switch (tool) {
    case palette_tool::kNoteTool: {
      if (dragKind == palette_tool::kNoteTool && dragMode >= 2) {
        // A chord column dragged in Edit Shape mode goes to its place in the stream.
        dragMode = 1;
        DropDraggedObject(&area, 1, nullptr);
        break;
      }
      RelayoutChord(pending, 1, 0, 0);
      CRecordCursor column(this, 0, pending);
      if (column.FindInChord("arpg", false, false) >= 0) {
        CArpeggioCursor arpeggio(this, 0, column.offset());
        CArpeggioCursor partner;
        // An arpeggio that crosses staves also belongs to a chord on another row, so that chord is
        // laid out again as well.
        if (arpeggio.IsCrossStaff()) {
          CCursorGuard keep(this, 0, true);
          if (arpeggio.LocateSpan(&partner, 0) && partner.row() >= 0) {
            const int partnerColumn = partner.FindOwningChord();
            if (partnerColumn >= 0) RelayoutChord(partnerColumn, 1, partner.row(), 0);
          }
        }
      }
      break;
    }
    case palette_tool::kLeftBeam:
    case palette_tool::kTriplet: {
      CBeamSpanCursor beam(this, 0, pending, "beam");
      std::vector<int> parts;
      // Part 0 is taken from the start cursor, the others by index. All offsets are gathered
      // before the tuplets are searched for, as the distance test needs every part.
      for (int i = 0; i < beam.GetCount(); ++i) parts.push_back(i == 0 ? beam.GetStartCursor()->offset() : beam.GetPartOffset(i));
      beam.RelayoutChords(4);
      if (tool == palette_tool::kLeftBeam) {
        // Tuplets standing within 92 bytes of a beam record are placed again from scratch.
        std::vector<int> tuplets;
        // Offsets are collected first and the tuplets placed in a second loop, so no record is
        // altered during the walk. A beam record at 1000 picks up tuplets from 908 to 1092
        // inclusive.
        ForEachRecord(CursorStream(header, 0), 0, [&](int at, uint8_t* r) {
          if (TagIs(r, "tupl") && std::any_of(parts.begin(), parts.end(), [&](int p) { return std::abs(at - p) <= 92; }))
            tuplets.push_back(at);
          return true;
        });
        for (int at : tuplets) {
          uint8_t* t = RecordAt(0, at);
          // Both heights are cleared before placing, so the old bracket position is not carried
          // over.
          Put16(t, tuplet::kLeftY, 0);
          Put16(t, tuplet::kRightY, 0);
          PlaceTupletRecord(at);
        }
        if (!tuplets.empty()) PlaceAllTupletBrackets();
      }
      if (GetStaffRect(0, &area)) InflateRect(&area, 0, 0);
      break;
    }
    case palette_tool::kTie:
    case palette_tool::kLegato: {
      // The curve's end points, between the x of the two notes the extent spans.
      const ShortRect* e = record::Extent(rec);
      // The record holds staff coordinates and the tool expects page units. With an extent from
      // 100 to 180, end heights -12 and -8 and an origin of (50, 300), the rectangle becomes (150,
      // 288, 230, 292).
      RECT r{e->left, Get16(rec, curve::kP0Y), e->right, Get16(rec, curve::kP3Y)};
      const POINT origin = GetStaffOrigin(0);
      OffsetRect(&r, origin.x, origin.y);
      // Cleared before the tool runs again, so that the nested edit sees no drag in progress;
      // `pending` keeps the offset.
      draggedRecord = -1;
      again(tool, r);
      PaletteClearStaffSelection(*this, 0);
      break;
    }
    case palette_tool::kTrill:
    case 16447:
    case 16462:
    case 16474:
    case 16482:
    case 16498:
    case 16504:
    case 16508:
    case 16518:
    case palette_tool::kMetronome:
    case 16529:
    case 16531:
    case palette_tool::kPedal: {
      const RECT r = PageExtent(*this, pending);
      const uint32_t saved = PaletteState().ModeFlags();
      // The tool runs again in Edit Shape mode, with all other edit modes masked out so that none
      // of them diverts the route. Bits outside the mask survive: 0x10010 becomes 0x18000 here and
      // returns to 0x10010 afterwards.
      PaletteState().SetModeFlags(palette_tool::kModeMask, palette_tool::kEditShape);
      again(pendingTool, r);
      PaletteState().SetModeFlags(palette_tool::kModeMask, saved & palette_tool::kModeMask);
      break;
    }
    case palette_tool::kBarline: {
      RECT page{};
      GetStaffRect(0, &page);
      const RECT extent = PageExtent(*this, pending);
      draggedRecord = -1;
      // The rectangle is a single point, the barline's left edge at the top of the staff.
      again(pendingTool, RECT{extent.left, page.top, extent.left, page.top});
      break;
    }
    case palette_tool::kArpeggio: {
      CArpeggioCursor arpeggio(this, 0, pending);
      arpeggio.ComputeExtent();
      if (GetStaffRect(0, &area)) InflateRect(&area, 0, 0);
      break;
    }
    default: break;
  }
  dragDone = 1;
  draggedRecord = -1;
  if (dragMode > 1) dragMode = 1;  // an Edit Shape drag is over: the next press searches again
  // With `keepUndo` set the step stays open, and closing it is left to the caller.
  if (!keepUndo) EndUndoStep(1);
  if (rect) *rect = area;
  return 1;
}
