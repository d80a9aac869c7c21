#include "app/score_shape_edit.h"

#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/engine/staff_context.h"

namespace {

constexpr int kChordKind = 16400;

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
  int PasteAtPoint(CEMFDoc& doc, POINT page, bool replace) override { return doc.PasteAtPoint(&page, replace); }
};

}  // namespace

ScoreMouseService& EngineShapeEditing() {
  static EngineShapeMouse service;
  return service;
}
