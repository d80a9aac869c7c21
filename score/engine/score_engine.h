// The drawing side of a score's editing object: the drawers of every record kind and the
// painting of whole pages. The object works on one score header of one store; each call makes the
// store current first.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/draw_context.h"
#include "score/engine/engine_draw_state.h"
#include "score/engine/engine_state.h"
#include "score/engine/highlight_ring.h"
#include "score/engine/record_colors.h"
#include "score/engine/scale_ratio.h"
#include "score/engine/staff_context.h"
#include "score/model/score.h"

struct ScoreStore;
struct ScoreHeader;
struct TextStyleRequest;
class CScoreEngine;
class KindTable;
class CNoteAddress;
class CChordCursor;
class CRecordCursor;

// The beam line of a "beam" record in the units asked for.
struct BeamLine {
  RECT line{};          // (left x, left y, right x, right y) relative to the staff origin
  int chordOffset = -1;  // first chord column
  int stemOffset = -1;   // first stem
  bool grace = false;
  int thickness = 0;
  int gap = 0;
  int levels = 0;
};

// A duration in whole notes as a fraction, not reduced.
struct StemDuration {
  int numerator = 0, denominator = 1;
  bool operator==(const StemDuration&) const = default;
};

// Operations of the engine that other parts of it own. The defaults draw plainly; the owners
// install their services at start-up.
class ScoreDrawServices {
 public:
  virtual ~ScoreDrawServices() = default;
  // Colour of a record or a stem at an offset of the row's staff.
  virtual COLORREF GetRecordColor(CScoreEngine& engine, int row, int offset, const CStaffContext& ctx);
  virtual COLORREF GetStemColor(CScoreEngine& engine, int row, int offset, const CStaffContext& ctx);
  // The direction bits of the beam's first stem, or -1 without a line.
  virtual int ComputeBeamLine(CScoreEngine& engine, const CStaffContext& ctx, int unit, int row, int offset,
                              BeamLine* out);
  // Draws the row's staff records; 1.
  virtual int PaintRow(CScoreEngine& engine, int row, DrawContext* dc, CStaffContext& ctx);
  // Selects the font of the score's text style (2 title, 3 composer, 4 staff labels; an unknown
  // style is style 0) sized for the row's page on the device at a zoom; returns the style's colour,
  // or -1 when no font could be made.
  virtual int64_t SelectTextStyleFont(CScoreEngine& engine, int row, int style, DrawContext* dc, DcFont* font,
                                      const CScaleRatio* zoom);
  // A guitar chord record drawn into a view rectangle.
  virtual void DrawGuitarChord(CScoreEngine& engine, int row, DrawContext* dc, int offset, const RECT& r,
                               COLORREF color);
  // The text of a text record (first line), empty when it has none.
  virtual std::string RecordText(CScoreEngine& engine, int row, int offset);
  // A metronome mark of `tempo` beats of duration code `beat` in a view rectangle.
  virtual void DrawTempoMark(DrawContext* dc, const RECT& box, int beat, int tempo, COLORREF color,
                             COLORREF background);
};

ScoreDrawServices& DrawServices();
// Installs a service (nullptr restores the default); returns the previous one.
ScoreDrawServices* SetScoreDrawServices(ScoreDrawServices* services);

class CScoreEngine : public CScore {
 public:
  CScoreEngine(ScoreStore* store, ScoreHeader* header);
  ~CScoreEngine() override;
  CScoreEngine(const CScoreEngine&) = delete;
  CScoreEngine& operator=(const CScoreEngine&) = delete;

  // Editing state (see score_engine_state.cpp), in this order.
  int32_t selectionCount = 0;
  int32_t currentVoice = 1;
  HighlightRing highlight;  // the marks of a playing score
  uint32_t lastPlayedAddress = 0;  // the staff of the last event score following showed
  int32_t dragMode = 0;  // 0 nothing may be grabbed, 1 ready, 2 moving an object, 3 moving a handle
  POINT dragPoint{};
  int32_t draggedRecord = -1;
  ShortRect draggedRect{};
  int32_t partnerRecord = -1;
  int32_t dragHandle = 0;
  int32_t dragKind = 0;
  CColumnDragTool columnDragTool;
  TextEditState textEditor;
  // The text tool switched the palette from Insert to Change for its edit.
  bool textToolFromInsert = false;
  ScoreActiveView* activeView = nullptr;
  uint8_t lastGuitarChord[72] = {};
  // The two-point pick of a span tool: the first point taken and the staff it was taken on.
  bool spanPickPending = false;
  POINT spanPickFirst{};
  uint32_t spanPickStaff = 0;

  // True while a drag is under way or the column drag tool holds columns.
  bool IsBusy() const { return draggedRecord != -1 || columnDragTool.EntryCount() > 0; }

  // The bracket, brace and barline groups of the row's current part table repaired (the systems
  // keep theirs); 1.
  int NormalizeStaffGroups(int row);
  // Clefs (and key signatures) of a system type 0-7 into every staff of row 0's system; 1.
  int InsertDefaultClefs(int systemType);
  // A single barline at both edges of every staff of row 0's system; 1.
  int PlaceStaffEdgeBarlines();
  // The same for every system of row 0's current part: default clefs of a system type, staff-edge
  // barlines; 1.
  int ApplyAutomaticClefsToPart(int systemType);
  int PlaceAllStaffEdgeBarlines();
  // A 4/4 time signature at the start of the first system of row 0's current part; 1, or 0 when it
  // could not be inserted.
  int InsertInitialTimeSignature();

  // Placement (score_placement.cpp): extents of the record at an offset of a row's staff.
  int PlaceClef(int offset, int x, int row);
  int PlaceKeySignature(int offset, int x, int row);
  int PlaceTimeSignature(int offset, int x, int row);
  // The barline at an offset of row 0's staff and its partners across the system.
  int PlaceBarline(int offset);
  // Endings (symbol_placement.cpp), through row 3 over row 0's system: the barlines at a position
  // value get an ending byte (and count when above 0); the ending byte.
  int SetBarlineEnding(int position, int ending, int count);
  // The barlines at a position value get the type an ending byte asks for; the type, or 0.
  int SetBarlineTypeFromEnding(int position, int ending);
  // Numbers the endings of the current part; the running ending number at the end.
  int NumberEndings();
  // Extents of marks at an offset of row 0's staff; the offset, or -1 for a negative offset.
  int PlaceRepeatSign(int offset);
  int PlaceTempoWord(int offset);
  int PlaceDynamicMark(int offset);
  // Spanning marks by their packed offsets (end << 16 | start); the start offset.
  int PlaceTrillMark(int packed);
  int KeepHairpinPlacement(int packed) const { return packed & 0xFFFF; }
  void PlaceHairpin(int packed);
  // The metronome mark and guitar chord at an offset of the row's staff placed at x (moved left
  // unless keepX; a guitar chord's x made staff-relative when absolute); the offset or -1.
  int PlaceTempoMark(int row, int offset, int x, bool keepX);
  // The record at an offset of the row's staff moved to its place by x (the second offset is not
  // used); with `render` the staff's playback is rendered again. See StaffReorderRecordByX.
  int ReorderRecordByX(int row, int offset, int ignored, int render);
  int PlaceGuitarChord(int row, int offset, int x, bool keepX, bool absolute);
  // The tie after a note of the row's staff ("tieb" forward, else "tie-") within 60 bytes; -1.
  int FindNoteTie(int row, int noteOffset, bool forward);
  // The tuplet bracket of the group of a stem of row 0's staff; the "tupl" offset, or -1.
  int PlaceTupletBracket(int stemOffset);
  // The bracket of the "tupl" record at an offset of row 0's staff; the offset, or -1.
  int PlaceTupletRecord(int tupletOffset);
  // Levels of the overlapping tuplets of row 0's staff, each placed again; the number placed.
  int PlaceAllTupletBrackets();
  // The x where a slur of the row's staff is drawn from and to, clear of its chord columns.
  int TrimSlurStart(int row, int offset);
  int TrimSlurEnd(int row, int offset);
  // Whether a note placed at score y on the context's staff goes to the upper voice: the step at y
  // lies above the middle line, turned over while the right mouse button is down and by bit 0 of
  // the palette's mode flags; on a flagged staff only the right button decides.
  bool IsUpperStaffPoint(const CStaffContext& ctx, int x, int y, int paletteModeFlags) const;

  // Ties and slurs (tie_editing.cpp). Ties the first note to the second (or to the partner found,
  // also in the next system); hint +1 / -1 / 0 chooses the side; out gets the start and end
  // offsets and, across systems, the second staff's index. 1 tied or already tied, 0 refused.
  int TieNotes(const CNoteAddress& first, const CNoteAddress* second, int hint, int out[3], bool automatic);
  // The note after `from` with its step that a tie reaches, not beyond the next measure; 1 found.
  int FindTiePartnerNote(const CNoteAddress& from, CNoteAddress* out, int counters[4], bool sameVoice);
  // Removes the tie that starts (or ends) at a note of row 0's staff; 0 when it has none.
  int UntieNote(int noteOffset);
  // The curve of the "slur" / "slu-" pair at two offsets of row 0's staff: from the end points
  // (staff coordinates) or the chord columns under it, side > 0 below, < 0 above, 0 as stored.
  // The start offset, -1 refused.
  int ShapeSlur(int start, int end, const RECT* ends, int side, const RECT* controls);
  // The voice (0-3, 4 none) of the spanning mark or stem at a page point of row 0's staff; 1 set.
  int SetSpanValueAt(int x, int y, int voice);

  // Signature alignment and the ending and tuplet tools (signature_tools.cpp). The key (time)
  // signature at an offset of row 0's staff places those of the same value in every staff of its
  // system at its x; the offset, -1 for a negative one.
  int AlignKeySignatures(int offset);
  int AlignTimeSignatures(int offset);
  // The barlines of row 0's staff; of the score (16), row 0's part (32, 64) or staff (above 64).
  int PlaceStaffBarlines();
  int PlaceBarlinesInScope(int scope);
  // The palette's edit mode bits and tools that the tools below read.
  static constexpr int kModeInsert = 0x10, kModeChange = 0x20, kModeDeleteGroup = 0x40, kModeEditShape = 0x8000;
  static constexpr int kModeMask = 0x30BFF8, kShowHidden = 0x10000;
  static constexpr int kEndingStartTool = 16468, kEndingEndTool = 16469;
  // Marks (or, deleting, unmarks) the start or end of an alternative ending at the barline under
  // a page point. nextTool gets the ending tool the palette switches to (0 for none). 4 changed.
  int ApplyEndingTool(int command, int x, int y, int paletteFlags, int* nextTool);
  // The tuplet tool over a page rectangle as dragged (top below bottom: dragged upward); 2 changed.
  int ApplyTupletTool(int command, const RECT& rect, int paletteFlags);
  // Custom rhythmic group of the tuplet tool 16503.
  static int customTupletNumber, customTupletNormal;
  // Selected tuplets follow their stems in every selected staff of the row's page; 1.
  int PropagateTupletSelection(int row);

  // Stem tools (stem_tools.cpp). Whether the dragged column (with its cross-staff arpeggio) fits
  // between its neighbours: 1, or 0 with the correction of its x in out (left side first).
  int CheckChordMoveLimits(CChordCursor& chord, CRecordCursor& arpeggio, int32_t* out);
  // Selects the stems of the row's staff under the first trill that the page rectangle touches
  // (normalised in place), in the trill's voice; every other stem is deselected. 0.
  int SelectStemsUnderTrill(int row, RECT* rect);
  // The active view's mark flag, 0 without an active view.
  int GetViewInsertOption() const { return activeView ? activeView->MarkFlag() : 0; }
  // The tie tools 16414 (a note) and 16415 (every note of a stem) at a page point by the palette's
  // mode; the right mouse button turns the side over. 4 changed, 2 shape edit started, 0 nothing.
  int ApplyTieTool(int command, int x, int y, int paletteFlags);

  // Selects what the tie or slur at an offset of the row's staff joins (the notes of a tie, the
  // chord columns under a slur with their stems); out gets their page area. 1 + the number.
  int SelectSpannedChords(int row, int offset, RECT* out);
  // Toggles the selection of the stem at a page point of row 0's staff: 2 or 0 (selected or not)
  // inside a selected staff of a selected system and page, else 1; -1 without a stem there. out
  // gets the stem's page rectangle.
  int ClickSelectStem(int x, int y, RECT* out);
  // The system and staff index of the stem last selected by a click.
  static int clickedSystem, clickedStaff;

  // Selection by rectangle (selection_rect.cpp); rectangles in page coordinates. Clears the marks
  // of the row's part: 1 + the records deselected (0 when the row has no part); out gets their area.
  int ClearSelection(int row, RECT* out);
  // Whether the rectangle reaches over whole systems of the row's page.
  bool RectCoversSystems(int row, const RECT& rect);
  // Marks the systems of the row's page that the rectangle meets; 1, rect gets their area.
  int SelectSystemsInRect(int row, RECT* rect);
  // Marks the records under the rectangle in the first system where any lies (stems of `voice`, 4
  // every voice; `single`: a span's start alone); 1 + the number, rect gets their area.
  int SelectObjectsInRect(int row, RECT* rect, bool single, int voice);
  // Clears first (with `clear`), then selects systems or objects; rect gets the area to repaint,
  // empty when nothing changed. 1 when anything is selected.
  int SelectInRect(int row, RECT* rect, bool clear, int option);
  // The record under a page point of the row's staff, spanning marks giving way to other records;
  // the point is made staff-relative. -1 when none.
  int HitTestRecord(int row, POINT* point);
  // The "vrte" and "grcn" records meeting a staff rectangle: last << 16 | first, 0xFFFF each for none.
  int FindChordColumnsInRect(int row, const ShortRect& rect);
  // The column, stem and note in force at an offset of the row's staff (chord_position.cpp); the
  // offset of the first record at or after it, -1 when the staff cannot be read.
  int GetChordPositionAt(int row, int offset, int* column, int* stem, int* note);
  // The same, with the row's chord position moved there.
  int SetChordPositionAt(int row, int offset);
  // The 16-bit value at +20 of a spanning mark's start and end records (kind of the start); 1 found.
  int SetSpanPairValue(int start, int kind, int value);
  // The partner of a tie into the next system (row 0 is left on the partner's staff there); 1 found.
  int FindTiePartnerAcrossSystem(const CNoteAddress& from, CNoteAddress* out, int counters[4], bool sameVoice);

  // Chord relayout (chord_relayout.cpp). Modes: 1 ordinary, 0 as 1, 4 from a beam's layout, 5 stems
  // and notes only. The chord offset, or -1 for no chord column or a column without stems.
  int RelayoutChord(int chordOffset, int mode, int row, int extra);
  // Every (or every selected) chord column of row 0's staff; the count in the low 16 bits, 0xFFFF
  // when a chord failed or the staff has no records.
  int RelayoutStaffChords(bool all, int mode, int extra);
  // The beam group of the first beam record at or after a stem of a row's staff: its line, stem
  // ends and forced flips (modes 0-4, see beam_layout.cpp). The stem offset, or -1.
  int LayoutBeam(int stemOffset, int mode, int row);

  // Texts (text_remeasure.cpp). The "text" record at an offset of the row's staff measured with its
  // style's font in the active view's device context; the offset, or -1 without an active view or
  // a text record. Under edit, the editor's text is stored first.
  int RemeasureText(int row, int offset);
  // Every text record of the score; the number measured.
  int RemeasureAllTexts();
  // Closes the in-place edit, storing its text (an emptied text record is removed); 0 when no edit
  // is open, else 1.
  int FinishTextEdit();
  // Stores a text as the string of the "text" record at an offset of the row's staff; its text
  // identifier, 0 when it is left without text, -1 for no text record.
  int StoreEditedText(int row, int offset, const std::string& text);

  // The header with the store made current.
  ScoreHeader* Header() const { return Bind(); }
  // The row's locked stream's first record, null when the row stands above a staff.
  uint8_t* GetStaffRecords(int row) const;
  uint8_t* RecordAt(int row, int offset) const;

  // The drag, handles, colour, edited text and highlight state the drawers read.
  EngineDrawState& DrawState() { return drawState_; }

  // Drawers by kind: (row, DC, record offset, staff context).
  int DrawClef(int row, DrawContext* dc, int offset, CStaffContext& ctx);
  int DrawKeySignature(int row, DrawContext* dc, int offset, CStaffContext& ctx);
  int DrawRepeatSign(int row, DrawContext* dc, int offset, CStaffContext& ctx);
  int DrawTempoWord(int row, DrawContext* dc, int offset, CStaffContext& ctx);
  int DrawDynamicMark(int row, DrawContext* dc, int offset, CStaffContext& ctx);
  int DrawBeam(int row, DrawContext* dc, int offset, CStaffContext& ctx);
  int DrawTrill(int row, DrawContext* dc, int offset, CStaffContext& ctx);
  int DrawHairpin(int row, DrawContext* dc, int offset, CStaffContext& ctx);
  int DrawCurve(int row, DrawContext* dc, int offset, CStaffContext& ctx);
  int DrawGuitarChord(int row, DrawContext* dc, int offset, CStaffContext& ctx);
  int DrawPedalLine(int row, DrawContext* dc, int offset, CStaffContext& ctx);
  int DrawArpeggio(int row, DrawContext* dc, int offset, CStaffContext& ctx);
  int DrawChordColumn(int row, DrawContext* dc, int offset, CStaffContext& ctx);
  int DrawStem(int row, DrawContext* dc, int offset, CStaffContext& ctx, int dx, int dy);
  int DrawTimeSignature(int row, DrawContext* dc, int offset, CStaffContext& ctx);
  int DrawTuplet(int row, DrawContext* dc, int offset, CStaffContext& ctx);
  int DrawText(int row, DrawContext* dc, int offset, CStaffContext& ctx, int* editedOffset);
  int DrawBarline(int row, DrawContext* dc, int offset, CStaffContext& ctx);
  // The syllables of the row's lyrics with their hyphens and extender lines; 0 when no lyric font
  // could be selected.
  int DrawLyrics(int row, DrawContext* dc, CStaffContext& ctx);
  // The drawer of the record's kind; 0 for kinds without one.
  int DrawRecord(int row, DrawContext* dc, int offset, CStaffContext& ctx);

  // Pages.
  int DrawPage(int row, DrawContext* dc, const CScaleRatio* zoom, int flag);
  void DrawSystem(int row, DrawContext* dc, const CScaleRatio* zoom, int highlight);
  int DrawStaffLines(int row, DrawContext* dc, const CScaleRatio* zoom, int kind, bool withStrip, bool atOffset,
                     int x, int y);
  void DrawGroupMarks(int row, DrawContext* dc, const CScaleRatio* zoom);
  void DrawBrace(DrawContext* dc, const RECT& r);
  void DrawScoreTempo(int row, DrawContext* dc, const CScaleRatio* zoom, int dx, int dy);
  void DrawStaffLabels(int row, DrawContext* dc, const CScaleRatio* zoom);
  int MeasureStaffLabels(int row, const DcFont* font, DrawContext* dc);
  int ComputeLabelIndent(int row, DrawContext* dc);
  // One staff, given by its packed address, centred in a rectangle for the controller's panes.
  void DrawStaffPreview(DrawContext* dc, const RECT& rect, const CScaleRatio* zoom, uint32_t address);

  // Palette edits (palette_dispatch.cpp, palette_marks.cpp). A two-stage tool leaves its record in
  // draggedRecord and its tool here until the button is released.
  int32_t pendingTool = 0;
  int32_t dragDone = 0;
  uint32_t lastEditedStaff = 0;
  // Runs a tool at a page point or rectangle with playback re-rendering held back, tidies row 0's
  // staff and puts the area to repaint (page units) into rect: 1, or 0 when nothing is repainted.
  int EditAtPoint(int tool, RECT* rect, const CScaleRatio* zoom);
  // The handler of the tool by edit mode and group; its result code (0 nothing, -1 not handled,
  // 1 record, 2 staff, 3 system, 4 more).
  int ApplyPaletteTool(int tool, RECT* rect, const CScaleRatio* zoom);
  // Completes the edit a two-stage tool left pending; 1, or 0 when none was pending.
  int FinishPendingEdit(RECT* rect, int keepUndo, const CScaleRatio* zoom);
  // Metronome marks, line marks and mark glyphs by the palette's mode.
  int ApplyMetronomeTool(int tool, const RECT& rect);
  int EditMetronomeMark(int mode, const RECT& rect);
  int ApplyLineMarkTool(int tool, const RECT& rect);
  int ApplyMarkTool(int tool, const RECT& rect);
  // Vertical place of a line mark (below the staff when the rectangle was dragged upward) and the
  // glyph size of a mark; the offset, or -1 for a record not of their kind tables.
  int PlaceLineMark(const char* tag, int offset, const RECT& rect);
  int PlaceMark(const char* tag, int offset);

  // Object attributes (attribute_ops.cpp). The hidden bit of the object at an offset of the row's
  // staff (0 clear, 1 set, 2 toggle): the previous bit of a single record, -1 for objects of
  // several records and for no record.
  int SetObjectHidden(int row, int offset, int action);
  // The accidental (bits 0x80, 0x20, 0x08) of the trill at a page point: (continuation << 16) |
  // trill, or -1 without both records.
  int SetTrillAccidental(int mode, int bits, int x, int y);
  // The accidental of the ornament of the stem nearest a page point; the stem's offset or -1.
  int SetOrnamentAccidental(int mode, int bits, int x, int y);

  // Palette tools at a page point (palette_tools_*.cpp), by the palette's edit mode; each a result
  // code as ApplyPaletteTool's, wrapped in one undo step that is dropped (and the staff left as it
  // was) when nothing changed.
  int ApplyClefTool(int tool, int x, int y);
  int ApplyKeySignatureTool(int tool, int x, int y);
  int ApplyTimeSignatureTool(int tool, int x, int y);
  int ApplyBarlineTool(int tool, int x, int y);
  int ApplyTempoTool(int tool, int x, int y);
  int ApplyDynamicsTool(int tool, int x, int y);
  int ApplyNoteTool(int tool, int x, int y);
  int ApplyNoteHeadTool(int tool, const RECT& rect);
  int ApplyArticulationTool(int tool, int x, int y);
  int ApplyAccidentalTool(int tool, int x, int y);
  // The spanning tools over a dragged page rectangle (normalised first).
  int ApplyTrillTool(int tool, const RECT& rect);
  int ApplyHairpinTool(int tool, const RECT& rect);
  int ApplySlurTool(int tool, const RECT& rect);
  int ApplyPedalTool(int tool, const RECT& rect);
  int ApplyGlissandoTool(int tool, const RECT& rect);
  // Whether a clef edit may change a drum clef; out gets 1 (one comes in), -1 (one goes) or 0.
  // 1 allowed, 0 refused (with the notice while it is enabled).
  int CheckDrumClefChange(int mode, int clefType, int x, int y, int* out);
  // Whether a sign edit at a page point stays within row 0's system: the row is on its part's
  // last system or a later sign of the kind follows the point in the staff.
  bool IsChangeLocalToSystem(int kind, int x, int y);
  // The smallest nonzero glissando link of the staves of the row's system, 0 when none.
  int GetSystemLinkedStemMinimum(int row);
  // The repeat sign tools at a page point; the text tool, guitar chord and arpeggio tools.
  int ApplyRepeatTool(int tool, int x, int y);
  int ApplyTextTool(const RECT& rect);
  // Opens the in-place edit of the text record under a page point of row 0's staff (its undo step
  // stays open until the edit finishes); 3 when an edit began, 0 when no text lies there.
  int EditTextAtPoint(int x, int y);
  // The two-point pick of a span tool at a page point: 1 when it became the first point (the
  // point's surroundings in `rect`), 2 when it closed the span begun on the same staff (the span
  // from the first point to this one over the staff's height in `rect`, its notes selected), -1
  // without a staff.
  int PickSpanPoint(POINT page, POINT staff, RECT* rect);
  int ApplyGuitarChordTool(int tool, int x, int y);
  int ApplyArpeggioTool(int tool, const RECT& rect);
  // A click without a tool: the object at the page point placed again (or, with hidden symbols
  // shown, its hidden bit toggled). 4 done, 0 nothing there, -1 when the button is already up.
  int ReplaceObjectAtPoint(int x, int y);
  // Keeps the hyphens and extenders of the lyric lines of the row's staff running from each
  // syllable to the next one; 1, or the editor's flag while a lyric is being edited in place.
  int UpdateLyricConnections(int row);
  // The largest line count of the lyrics of the row's staff, at least 1.
  int GetLyricLineCount(int row);
  // The small property dialogs of the Properties mode at a page point: 0 nothing changed,
  // 1 the one object, 4 every object of its kind.
  int EditTrillProperties(int x, int y);
  int EditStemProperties(int x, int y);
  int EditArpeggioProperties(int x, int y);
  // Removes whatever lies under a page point of row 0's staff; a result code.
  int DeleteObjectAtPoint(int x, int y);
  // The eyedropper: selects the palette tools of the object under a page point; 1 selected.
  int PickToolFromObject(int row, int x, int y, int ignored);
  // Time signature, tuplet and rest values the eyedropper last took.
  static int customTimeNumerator, customTimeDenominator, customRestCount;

  // Scans (score_scans.cpp). The duration of a stem of the row's staff in whole notes (a
  // whole-measure rest, and each measure of a measure rest, lasts numerator / denominator), scaled
  // by the tuplets that follow it.
  StemDuration GetStemDuration(int row, int stemOffset, int numerator, int denominator);
  // Every note of the score back to velocity 85 / 85; true when a note changed.
  bool ResetVelocities();
  // Velocities pulled toward the middle of their range by a factor in (0, 1); true when changed.
  bool CompressVelocities(double factor);
  // Measure numbers of the selection on the row's page (of the row's staff): high << 16 | low, 0
  // when nothing is selected.
  int GetSelectedMeasureRange(int row);
  int GetStaffMeasureRange(int row);
  // Glissando marks whose partner lost its mark are cleared over a scope: 32 the score, 64 row 0's
  // part, 128 its page, 256 its system.
  void CheckGlissandos(int scope);
  // The glissandos of the staff at a packed address that reach into the previous or next system
  // (out the staff there, -1 when none); 1 when the staff holds a stem that counts.
  int CheckStaffLinks(int row, uint32_t address, uint32_t* previous, uint32_t* next);
  // Whether the score has time signatures after its start, or key signatures that differ between
  // systems, that the unification after recognition would settle.
  bool NeedsSignatureUnification();
  // Removes a text style that is not built in, renumbering the texts; 1, or 0 when refused.
  int RemoveTextStyle(int style);
  // The style goes to every selected text of the score (with testOnly, only asks whether any is
  // selected); true when a text was (or would be) given it.
  bool ApplyTextStyleToSelection(int style, bool testOnly);
  // Every stem of a chord column holding a selected stem is selected; the number of such columns in
  // row 0's part, 0x7FFFFFFF when a whole system is selected.
  int SelectChordsOfSelectedStems();
  // The first note of the chord column at an offset of the row's staff (stem in stemOut); its
  // offset, 0 when the record is no column or the column has no note.
  int GetColumnFirstNote(int row, int columnOffset, int* stemOut, int* noteOut);
  // The rectangle of a record of row 0's staff in page coordinates; 1, 0 without a record.
  int GetRecordPageRect(int offset, RECT* out);
  // Common time at the start of every staff of the first system of row 0's part; 1.
  int InsertDefaultTimeSignature();
  // The chord column a note at a page point of row 0's staff would join in a voice (its offset,
  // below 1 when none); rows 0 and 3 keep their places.
  int FindChordForNote(int x, int y, int voice);
  // The stem of the column under a page point of row 0's staff selected, or deselected when it
  // was (the staff, system and page marks follow); its offset, -1 when none. selected: 1 when the
  // stem is selected now.
  int ToggleStemSelection(int x, int y, uint8_t* selected);
  // A font of the score's page resolution for a device: the height scaled from the page format's
  // resolution at the row to the device's (a printer measures with the screen's), then zoomed.
  LOGFONT* ScaleFontForDevice(LOGFONT* out, const LOGFONT& in, int row, DrawContext* dc, const CScaleRatio* zoom);

  // Stem and chord commands (stem_commands.cpp) on the selected stems and chord columns of row 0's
  // part (every one of a selected system). The stems turned, -1 when a relayout failed.
  int FlipSelectedStems();
  // Joins chord columns standing together (tolerance 0 or less: by their stem widths); the number
  // joined, -1 on failure.
  int MergeSelectedChords(int tolerance);
  // Each selected stem that is not its column's first opens a column of its own; the number of new
  // columns, 0xFFFF when a whole system is selected.
  int SplitSelectedChords();
  // Each selected stem of two notes becomes an up stem and a down stem of one note each; the number
  // split, -1 when a stem's notes ran out before the staff end.
  int SplitSelectedVoices();
  // The stem points up (or down) and its column is laid out again; 1.
  int ForceStemDirection(int row, int stemOffset, bool up);
  // Moves the chord column at an offset of row 0's staff with its stems, beams and arpeggio; the
  // repaint rectangle (page units) grows by the old and new places. The kind of the record that
  // ended the column.
  int MoveColumnBy(int columnOffset, int dx, int dy, RECT* repaint);
  // 1 when the dragged record of row 0's staff may stay where it is; else 0 with the x shift that
  // would make it fit in out.
  int CheckDragFits(int32_t* out);

  // Dragging in Edit Shape mode (object_drag.cpp), page coordinates. Grabs the object (or handle)
  // of row 0's staff under a point and opens its undo step; 1 grabbed, out its page rectangle.
  int BeginObjectDrag(int x, int y, RECT* out, const CStaffContext& ctx);
  // Moves the grabbed object to a point; 1 moved (out the area to repaint), 0 nothing moved.
  // corrected is set when the neighbours corrected a chord's place.
  int DragObjectTo(int x, int y, RECT* out, const CStaffContext* ctx, int* corrected);
  // Puts the dragged record into its place in the stream; out grows by the area to repaint. 1.
  int DropDraggedObject(RECT* out, int flag, const CStaffContext* ctx);
  // Ends an object drag: the record is dropped and the undo step committed; 0 when none was held.
  int EndObjectDrag(RECT* out, const CStaffContext* ctx);
  // A dropped chord column of the row's staff laid out again and moved to its place in stream order
  // (the offset follows it), with the staff's slurs shaped over their columns; 1, 0 refused.
  int SettleDroppedChord(int row, int* columnOffset);
  // The slurs of the row's staff over the chord column at an offset shaped again to take it in.
  void RelayoutStaffSlurs(int row, int column);
  // The bracket line of the "tupl" record at an offset of the row's staff (staff units): left and
  // right its extent, top the y of its left end and bottom of its right end; computed ends are
  // stored (not under horizontal brackets). An empty rectangle for any other record. 0.
  int GetTupletLine(int row, int offset, RECT* line, const CStaffContext& ctx);
  // The stems of the beam at an offset of row 0's staff brought onto the line (left, top)-(right,
  // bottom), their chord columns' matching edges with them; the offset, -1 when the record is no
  // beam or its group has no stem.
  int FitStemsToBeamLine(int beamOffset, const RECT& line);

  // The property tool (object_properties.cpp): the values dialog of the mark at a page point of
  // row 0's staff (tempo marks, trills, chords and arpeggios go to their own editors). 0 nothing
  // edited, 1 the one mark, 4 every mark of its kind.
  int EditObjectProperties(int x, int y);
  // The text style dialog's request for the text under edit or, with none open, for the selected
  // texts; false when there is nothing to style.
  bool TextStyleRequestFor(TextStyleRequest* request);
  // The dialog's OK applied: the styles, the deletions and the chosen style; 1.
  int ApplyTextStyleRequest(const TextStyleRequest& request);

 protected:
  int EngineBusy() const override { return IsBusy() ? 1 : 0; }

 private:
  COLORREF RecordColor(int row, int offset, const CStaffContext& ctx);
  // Common start of the drawers: the record's view rectangle, false when it is not visible.
  bool BeginRecord(DrawContext* dc, const uint8_t* rec, const CStaffContext& ctx, RECT* view);
  // The record at the offset when its view rectangle is visible, else null.
  const uint8_t* VisibleRecord(int row, DrawContext* dc, int offset, const CStaffContext& ctx, RECT* view);
  void Handle(DrawContext* dc, int x, int y);
  int StaffTextSize(const CStaffContext& ctx) const;
  // A glyph or text symbol looked up by the record's subtype in a kind table.
  int DrawKindSymbol(int row, DrawContext* dc, int offset, CStaffContext& ctx, const KindTable& table,
                     const char* tag);

  EngineDrawState drawState_;
};

// A chord column record's extent grows to hold a rectangle; 1, or 0 for a record of another kind.
int UnionIntoChordRect(uint8_t* column, const RECT& rect);

// The engine working on a header (null: the current store's current header), or null.
CScoreEngine* FindScoreEngine(ScoreHeader* header);

// The record's rectangle, empty for a continuation record; its width.
int GetRecordRect(const uint8_t* record, RECT* out);

// The colour settings of drawing and the colour context of a row's staff.
ViewColors EngineViewColors();
ColorContext RowColorContext(CScoreEngine& engine, int row);

// The view rectangle of a record; the view x offset, or 0 for an empty rectangle.
int GetRecordViewRect(const uint8_t* record, RECT* out, const CStaffContext& ctx);
// The debugging frame of a record's extent.
void DrawExtentFrame(DrawContext* dc, const RECT& r, int xOffset);
// A rectangle with the context's current pen and brush.
void DrawRectangle(DrawContext* dc, const RECT& r);
