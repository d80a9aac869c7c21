/*
 * Puts the score engine behind the model's chord editing and layout interfaces through two
 * file-local objects handed out by the functions at the end. A call looks up the engine that works
 * on the given header or score and passes its arguments on, often in another order or with fixed
 * extra values. When the lookup finds nothing, the signs are still moved, tempo marks and guitar
 * chords go to the base class, and the relayout calls change nothing. Stem metrics are the
 * exception: they come from a staff context and need no engine.
 */
#include "score/engine/engine_services.h"

#include <QGuiApplication>

#include "score/engine/beam_selection.h"
#include "score/engine/draw_primitives.h"
#include "score/engine/engine_entry_points.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/engine/tie_shape.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_edit_services.h"
#include "score/model/model_services.h"
#include "score/model/playback_tables.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/score_store.h"
#include "score/model/staff_respacing.h"
#include "score/model/staff_stream.h"
#include "score/model/tie_links.h"

namespace {

constexpr int kServiceUnit = CStaffContext::kScore;
// StemMetrics gives this code special treatment: the symbol table is read as for code 4, and the
// rest is measured from symbol 91 instead of the table's own rest.
constexpr int kServiceMeasureRest = 128;
constexpr int kServiceMeasureRestSymbol = 91;

// A placed sign without an engine only moves to x.
void MoveSignTo(ScoreHeader* header, int row, int offset, int x) {
  uint8_t* stream = CursorStream(header, row);
  if (!stream || offset < 0 || offset > StreamSendOffset(stream)) return;
  ShortRect* e = record::Extent(StreamRecordAt(stream, offset));
  // The shift is relative, so the record's left edge lands on x and its size stays: with left 40
  // and x 55 it moves by 15.
  e->Move(x - e->left, 0);
}

// The engine a score is, or the one working on its header.
CScoreEngine* EngineOf(CScore* score) {
  // Null is answered before Bind() is called on the score, and the callers then take their path
  // without an engine.
  if (!score) return nullptr;
  if (auto* engine = dynamic_cast<CScoreEngine*>(score)) return engine;
  return FindScoreEngine(score->Bind());
}

// The answer without an engine differs by method: RelayoutChord gives the offset back unchanged,
// RemoveArpeggioPartner gives 0, and UpdateLyricConnections builds an engine for the one call.
class EngineChordEdit final : public ChordEditService {
 public:
  int RelayoutChord(ScoreHeader* header, int columnOffset) override {
    CScoreEngine* engine = FindScoreEngine(header);
    return engine ? engine->RelayoutChord(columnOffset, 1, 0, 0) : columnOffset;
  }
  int RelinkNoteTies(ScoreHeader* header, int tieId) override { return ScoreRelinkNoteTies(header, tieId); }
  // The leading :: is needed. Without it the method would call itself without end.
  bool NewNoteMarkEnabled() override { return ::NewNoteMarkEnabled() != 0; }
  void SetChordStemDirection(ScoreHeader* header, int stemOffset, int direction) override {
    CScoreEngine* engine = FindScoreEngine(header);
    uint8_t* stream = CursorStream(header, 0);
    if (!engine || !stream || stemOffset < 0 || stemOffset > StreamSendOffset(stream)) return;
    uint8_t* stem = StreamRecordAt(stream, stemOffset);
    if (RecordGetKind(stem) != kKindStem) return;
    // Direction 0 leaves the stored direction bits alone and only has the layout done again.
    if (direction) {
      const uint8_t wanted = direction > 0 ? stem::kUp : stem::kDown;
      // The old direction bits are cleared first, so a stem turned from down to up does not carry
      // both.
      stem[stem::kFlags] = static_cast<uint8_t>((stem[stem::kFlags] & ~stem::kDirectionMask) | wanted);
    }
    CStemCursor cursor(engine, 0, stemOffset);
    const int column = cursor.FindOwningChord();
    // The owning column becomes the row's current chord before the layout runs; a stem without an
    // owner (-1) leaves the slot as it was.
    if (StaffSlot* slot = CursorSlot(header, 0); slot && column >= 0) slot->chord = static_cast<int16_t>(column);
    // A beamed stem is laid out through its beam, and its column is not laid out here. LayoutBeam
    // takes 3 for up, 2 for down and 1 for direction 0.
    if (stem[stem::kFlags] & stem::kBeamed)
      engine->LayoutBeam(stemOffset, direction > 0 ? 3 : direction < 0 ? 2 : 1, 0);
    else if (column >= 0)
      engine->RelayoutChord(column, 1, 0, 0);
  }
  void UpdateLyricConnections(ScoreHeader* header, int row) override {
    if (CScoreEngine* engine = FindScoreEngine(header)) {
      engine->UpdateLyricConnections(row);
    } else if (ScoreStore* store = HeaderStore(header); store && header) {
      // A score being read has no engine yet: one works on it for the pass.
      CScoreEngine reading(store, header);
      // This engine lives only until the end of the branch, and it is built only when both the
      // store and the header exist.
      reading.UpdateLyricConnections(row);
    }
  }
  void CheckGlissandos(ScoreHeader* header, int scope) override {
    if (CScoreEngine* engine = FindScoreEngine(header)) engine->CheckGlissandos(scope);
  }
  int ArticulationValue(int kind) override {
    switch (kind) {
      case 1: return GetArticulationValue(kTenutoValue);
      case 2: return GetArticulationValue(kStaccatoValue);
      case 3: return GetArticulationValue(kAccentValue);
      case 9: return GetArticulationValue(kFermataValue);
      default: return 0;
    }
  }
  int RemoveArpeggioPartner(ScoreHeader* header, int arpeggioOffset) override {
    CScoreEngine* engine = FindScoreEngine(header);
    if (!engine) return 0;
    // Declared before both cursors, the guard is destroyed after them, once the partner has been
    // deleted.
    CRecordPosGuard scratch(engine, 3, true);
    CArpeggioCursor arpeggio(engine, 0, arpeggioOffset);
    CArpeggioCursor partner;
    // Only an arpeggio that crosses staves and whose span can be located has a partner to remove.
    // The arpeggio at the given offset is not deleted here.
    if (!arpeggio.IsCrossStaff() || !arpeggio.LocateSpan(&partner, 0)) return 0;
    return partner.Delete() ? 1 : 0;
  }
  int MouseButtons() override {
    // Qt reports the buttons as of the events it has handled so far. With both held, the result
    // carries both bits; other buttons are left out.
    const Qt::MouseButtons held = QGuiApplication::mouseButtons();
    return ((held & Qt::LeftButton) ? kLeftButton : 0) | ((held & Qt::RightButton) ? kRightButton : 0);
  }
  bool StemMetrics(ScoreHeader* header, int row, int code, bool grace, StemSymbolMetrics* out) override {
    CStaffContext ctx;
    // On false nothing has been written to out, so the caller must not read it.
    if (!out || !ctx.Setup(header, row, nullptr)) return false;
    const int h = ctx.height[kServiceUnit];
    out->height = h;
    out->spaces = ctx.spaceCount > 0 ? ctx.spaceCount : 4;
    out->lineSpacing = ctx.lineSpacing[kServiceUnit];
    out->lineThickness = ctx.lineThickness[kServiceUnit];
    int values[5] = {};
    // The five values are head, flag, grace head, grace flag and rest symbol, in that order. The
    // rest has no grace variant, so values[4] serves both cases.
    LookupSymbolColumn(code == kServiceMeasureRest ? 4 : code, NoteSymbolTable, values);
    const SIZE head = GetScaledGlyphSize(grace ? values[2] : values[0], h);
    out->headWidth = head.cx;
    out->headHeight = head.cy;
    const int flag = grace ? values[3] : values[1];
    // A table value of 0 or less means no flag: the symbol becomes -1 and the width 0, and no
    // glyph is measured.
    out->flagSymbol = flag > 0 ? flag : -1;
    out->flagWidth = flag > 0 ? GetScaledGlyphSize(flag, h).cx : 0;
    const SIZE rest = GetScaledGlyphSize(code == kServiceMeasureRest ? kServiceMeasureRestSymbol : values[4], h);
    out->restWidth = rest.cx;
    out->restHeight = rest.cy;
    return true;
  }
};

// Clef, key and time signature calls arrive as row, offset, x but go to the engine as offset, x,
// row, while tempo marks and guitar chords keep the row first. These are all integers, so the
// compiler does not notice a swap.
class EngineLayout final : public ScoreLayoutService {
 public:
  void RemeasureMark(CScore*, const char*, int) override {}
  void PlaceClef(ScoreHeader* header, int row, int offset, int x) override {
    if (CScoreEngine* engine = FindScoreEngine(header))
      engine->PlaceClef(offset, x, row);
    else
      MoveSignTo(header, row, offset, x);
  }
  void PlaceKeySignature(ScoreHeader* header, int row, int offset, int x) override {
    if (CScoreEngine* engine = FindScoreEngine(header))
      engine->PlaceKeySignature(offset, x, row);
    else
      MoveSignTo(header, row, offset, x);
  }
  void PlaceTimeSignature(ScoreHeader* header, int row, int offset, int x) override {
    if (CScoreEngine* engine = FindScoreEngine(header))
      engine->PlaceTimeSignature(offset, x, row);
    else
      MoveSignTo(header, row, offset, x);
  }
  int CurrentSlurExtension() override { return 0; }
  void PlaceTempoMark(CScore* score, int row, int offset, int x, bool keepX) override {
    if (CScoreEngine* engine = EngineOf(score))
      engine->PlaceTempoMark(row, offset, x, keepX);
    else
      ScoreLayoutService::PlaceTempoMark(score, row, offset, x, keepX);
  }
  // A copied chord keeps the left edge it is given.
  void PlaceGuitarChord(CScore* score, int row, int offset, int x) override {
    if (CScoreEngine* engine = EngineOf(score))
      engine->PlaceGuitarChord(row, offset, x, true, false);
    else
      ScoreLayoutService::PlaceGuitarChord(score, row, offset, x);
  }
  void RelayoutChord(ScoreHeader* header, int row, int offset) override {
    if (CScoreEngine* engine = FindScoreEngine(header)) engine->RelayoutChord(offset, 1, row, 0);
  }
  // Differs from RelayoutChord only in the second argument, 5 instead of 1.
  void RelayoutRecognisedChord(ScoreHeader* header, int row, int offset) override {
    if (CScoreEngine* engine = FindScoreEngine(header)) engine->RelayoutChord(offset, 5, row, 0);
  }
  bool RemeasureText(CScore* score, int row, int offset) override {
    // Only a score that is itself an engine is measured. Unlike PlaceTempoMark, this does not look
    // for an engine on the score's header, so a plain score gives false.
    auto* engine = dynamic_cast<CScoreEngine*>(score);
    return engine && engine->RemeasureText(row, offset) >= 0;
  }
  void AlignKeyTimeSignatures(ScoreHeader* header, int /*row*/) override { SystemAlignKeyTimeSignatures(header); }
  void ShapeTie(ScoreHeader* header, int start, int end, POINT from, POINT to, bool below) override {
    // The :: reaches the free function, which the method of the same name hides.
    if (CScoreEngine* engine = FindScoreEngine(header)) ::ShapeTie(*engine, start, end, from.x, from.y, to.x, to.y, below);
  }
};

EngineChordEdit theEngineChordEdit;
EngineLayout theEngineLayout;

}  // namespace

ChordEditService& EngineChordEditing() { return theEngineChordEdit; }
ScoreLayoutService& EngineScoreLayout() { return theEngineLayout; }
