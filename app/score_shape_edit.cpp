#include "app/score_shape_edit.h"

#include <QImage>
#include <QPainter>

#include "platform/bytes.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/measuring_context.h"
#include "playback/score_transport.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view_follow.h"
#include "score/document/score_text_editor.h"
#include "score/document/score_view_links.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/block_cursor.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"

namespace {

constexpr int kChordKind = 16400;
constexpr int kUnassigned = 255;

// The open in-place edit of a score: its editor, and whether a page point can reach it (a text is
// measured against its staff, so row 0 must stand on that staff; a lyric against the page).
CScoreTextEditor* OpenEdit(CEMFScore& score) {
  if (!score.textEditor.IsOpen() || !score.Editor().IsEditing()) return nullptr;
  CScoreTextEditor& editor = score.Editor();
  if (!editor.LyricMode() && editor.RecordStaff() != score.GetStaffAddress(0)) return nullptr;
  return &editor;
}

// A page point in the editor's coordinates: staff-relative for a text, the page for a lyric.
POINT EditorPoint(CEMFScore& score, const CScoreTextEditor& editor, POINT page) {
  if (editor.LyricMode()) return page;
  const POINT origin = score.GetStaffOrigin(0);
  return POINT{page.x - origin.x, page.y - origin.y};
}

// The edited text's rectangle on the page.
RECT EditorPageRect(CEMFScore& score, const CScoreTextEditor& editor) {
  RECT r = editor.TextRect();
  if (editor.LyricMode()) return r;
  const POINT origin = score.GetStaffOrigin(0);
  return RECT{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
}

// Takes the editor's pending click: the caret goes to the nearest character boundary, measured
// with the edited text's style at the view's zoom. 1 when the caret moved.
int PlaceCaret(CEMFScore& score, CScoreTextEditor& editor) {
  MeasuringContext measuring;
  DrawContext* dc = score.activeView ? score.activeView->PrepareDC() : nullptr;
  const CScaleRatio* zoom = score.activeView ? score.activeView->Zoom() : nullptr;
  if (!dc) dc = measuring.Get();
  int style = editor.LyricMode() ? 1 : 0;
  if (!editor.LyricMode()) {
    style = CTextCursor(&score, 0, editor.RecordOffset()).GetStyleIndex(false);
  } else if (const uint8_t* column = score.RecordAt(0, editor.RecordOffset()); column && TagIs(column, "vrte")) {
    StreamTextAt(CursorStream(score.Bind(), 0), Get16(column, column::kLyric), &style);
  }
  const DcFont* previous = dc->CurrentFont();
  DcFont font;
  const bool selected = DrawServices().SelectTextStyleFont(score, 0, style, dc, &font, zoom) >= 0;
  const int moved = editor.PlaceCaretAtPoint(dc, zoom);
  if (selected) dc->SelectFont(previous);
  return moved;
}

class EngineShapeMouse final : public ScoreMouseService {
 public:
  bool BeginSelectionDrag(CEMFScore& score, POINT page, RECT* repaint) override {
    return score.columnDragTool.Begin(&score, page.x, page.y, repaint);
  }
  bool IsSelectionDragActive(CEMFScore& score) override { return score.columnDragTool.EntryCount() > 0; }
  bool MoveSelectionDrag(CEMFScore& score, POINT page, RECT* repaint) override {
    CStaffContext ctx;
    ctx.Setup(score, 0, nullptr);
    return score.columnDragTool.MoveTo(&score, page.x, page.y, repaint, &ctx);
  }
  bool EndSelectionDrag(CEMFScore& score, POINT page, RECT* repaint) override {
    if (score.columnDragTool.EntryCount() == 0) return false;
    CStaffContext ctx;
    ctx.Setup(score, 0, nullptr);
    score.columnDragTool.End(&score, page.x, page.y, repaint, &ctx);
    return true;
  }
  // The view ends an object drag through the engine's pending edit: a chord column is settled in
  // its stream there; other objects stay where the drag left them.
  bool BeginShapeEdit(CEMFScore& score, POINT page, RECT* repaint) override {
    if (score.dragMode == 0) score.dragMode = 1;  // Edit Shape mode arms the drag
    CStaffContext ctx;
    if (!ctx.Setup(score, 0, nullptr)) return false;
    if (!score.BeginObjectDrag(page.x, page.y, repaint, ctx)) return false;
    score.pendingTool = score.dragKind == kChordKind ? kChordKind : 0;
    return true;
  }
  bool MoveShapeEdit(CEMFScore& score, POINT page, RECT* repaint) override {
    if (score.draggedRecord < 0 || score.dragMode < 2) return false;
    CStaffContext ctx;
    ctx.Setup(score, 0, nullptr);
    return score.DragObjectTo(page.x, page.y, repaint, &ctx, nullptr) != 0;
  }
  int PickSpanPoint(CEMFScore& score, POINT page, POINT staff, RECT* rect) override {
    return score.PickSpanPoint(page, staff, rect);
  }
  int PasteAtPoint(CEMFDoc& doc, POINT page, bool replace) override { return doc.PasteAtPoint(&page, replace); }
  // A press places the caret (Shift keeps the anchor and selects up to the press).
  void TextButtonDown(CEMFScore& score, POINT page, POINT offsets) override {
    CScoreTextEditor* editor = OpenEdit(score);
    if (!editor) return;
    score.textEditor.offset = offsets;
    const POINT at = EditorPoint(score, *editor, page);
    editor->SetClickPoint(at.x, at.y, true);
    PlaceCaret(score, *editor);
  }
  // A drag selects from where the press left the caret.
  bool TextMouseMove(CEMFScore& score, POINT page, RECT* repaint) override {
    CScoreTextEditor* editor = OpenEdit(score);
    if (!editor) return false;
    const POINT at = EditorPoint(score, *editor, page);
    editor->SetClickPoint(at.x, at.y, false);
    if (!PlaceCaret(score, *editor)) return false;
    if (repaint) *repaint = EditorPageRect(score, *editor);
    return true;
  }
  // The right button edits what stands under the pointer: a text with the Text tool, the lyric
  // of the note there with the Lyric tool.
  bool StartTextEditAtCursor(CEMFScore& score, int tool, POINT page) override {
    if (tool == mouse_tool::kText) return score.EditTextAtPoint(page.x, page.y) != 0;
    if (tool != mouse_tool::kLyric) return false;
    const CScaleRatio* zoom = score.activeView ? score.activeView->Zoom() : nullptr;
    score.ApplyLyricTool(tool, RECT{page.x, page.y, page.x, page.y}, zoom);
    return score.Editor().IsEditing() && score.Editor().LyricMode();
  }
  bool PauseScorePlayback(CEMFDoc& doc) override {
    ScoreStore* store = doc.GetStore();
    ScoreViewLinks& links = ViewLinks();
    if (!store || !links.IsScoreMidiBusy(store)) return false;
    PlaybackSplitState() = 1;
    links.PlayPauseScoreMidi(store, false);
    return true;
  }
  // An unassigned port or channel (255) plays on the score's first port and channel.
  void SetForcedMidiChannel(int port, int channel) override {
    ::SetForcedMidiChannel(port == kUnassigned ? 0 : port, channel == kUnassigned ? 0 : channel);
  }
};

}  // namespace

ScoreMouseService& EngineShapeEditing() {
  static EngineShapeMouse service;
  return service;
}
