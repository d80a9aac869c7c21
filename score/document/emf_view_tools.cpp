// The palette tools in the score pane: the staff under the mouse, the tool run at the click or
// over the dragged band, and the repaint of what changed.
#include <algorithm>
#include <climits>

#include "platform/bytes.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/palette_manager.h"
#include "score/engine/palette_tools.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"

namespace {

constexpr uint32_t kToolEditModes = palette::kSelectionMode | palette::kInsert | palette::kChange |
                                    palette::kDeleteByGroup | palette::kDeleteAny | palette::kEditShape |
                                    palette::kProperties;

}  // namespace

int CEMFView::SeekStaffAtPagePoint(POINT page) {
  CEMFScore* score = GetScore();
  ScoreHeader* header = score ? score->GetHeader() : nullptr;
  if (!header || !score->CopyCursorPosition(0, row_, kDepthPage)) return 0;
  int bestSystem = -1, bestStaff = -1, bestDistance = INT_MAX;
  const int systems = CursorGetSystemCount(header, 0);
  for (int s = 0; s < systems; ++s) {
    score->LeaveToDepth(0, kDepthPage);
    if (!score->EnterSystem(0, s)) continue;
    const int staves = CursorGetStaffCount(header, 0);
    for (int i = 0; i < staves; ++i) {
      score->LeaveToDepth(0, kDepthSystem);
      RECT r{};
      if (!score->EnterStaff(0, i) || !score->GetStaffRect(0, &r)) continue;
      const int distance = page.y < r.top ? r.top - page.y : page.y > r.bottom ? page.y - r.bottom : 0;
      if (distance < bestDistance) {
        bestDistance = distance;
        bestSystem = s;
        bestStaff = i;
      }
    }
  }
  score->LeaveToDepth(0, kDepthPage);
  if (bestSystem < 0) return 0;
  score->EnterSystem(0, bestSystem);
  score->LeaveToDepth(0, kDepthSystem);
  return score->EnterStaff(0, bestStaff) ? 1 : 0;
}

int CEMFView::ApplyToolAt(RECT rect, int dx, int dy) {
  CEMFScore* score = GetScore();
  CEMFDoc* doc = GetDoc();
  if (!score || !doc) return 0;
  const int tool = thePaletteManager.GetCurrentTool();
  // A running text edit repaints its text before and after.
  const auto editedText = [score] {
    RECT text = score->textEditor.IsOpen() ? score->textEditor.textRect : RECT{};
    if (!IsRectEmpty(text)) InflateRect(&text, 10, 10);
    return text;
  };
  const RECT before = editedText();
  if (!score->EditAtPoint(tool, &rect, &scale_)) return 0;
  OffsetRect(&rect, dx, dy);
  // An empty area repaints the whole view.
  if (!IsRectEmpty(rect)) {
    UnionRect(&rect, rect, editedText());
    UnionRect(&rect, rect, before);
  }
  doc->SetModifiedFlag(true);
  ViewUpdateHint hint;
  hint.Set(rect, 1, 0);
  doc->UpdateAllViews(nullptr, view_hint::kRepaint, &hint);
  // Flagged notes are beamed alternately from the right and from the left.
  if (thePaletteManager.FindSelectedTool(16404, 16408)) {
    if (thePaletteManager.IsToolActive(16410))
      thePaletteManager.SelectTool(16412);
    else if (thePaletteManager.IsToolActive(16412))
      thePaletteManager.SelectTool(16410);
  }
  return 1;
}

bool CEMFView::OnToolMouse(bool press, QPoint client, Qt::MouseButton button) {
  CEMFScore* score = GetScore();
  if (button != Qt::LeftButton || IsImagePane() || displayMode_ != 0 || !score || !score->GetHeader()) return false;
  if (!(thePaletteManager.GetFlags() & kToolEditModes)) return false;
  const uint8_t* format = CursorGetPageFormat(score->GetHeader(), row_);
  if (!format) return false;
  const QPoint origin = GetPageOrigin();
  const POINT page = ClientToPagePoint(POINT{client.x() + origin.x(), client.y() + origin.y()},
                                       GetU16(format, page_format::kWidth), GetU16(format, page_format::kHeight));
  const int tool = thePaletteManager.GetCurrentTool();
  // Tools whose tracker is a band are applied over it at the release; a band that selects first
  // selects what it meets (the chord columns a slur, hairpin or arpeggio spans).
  const int tracker = GetToolTrackerStyle(score ? score->GetHeader() : nullptr, tool);
  const bool overBand = IsSpanTool(tool) || (tracker & 8);
  if (press) {
    downPoint_ = page;
    if (!SeekStaffAtPagePoint(page)) return false;
    if (!overBand) ApplyToolAt(RECT{page.x, page.y, page.x, page.y}, 0, 0);
    return true;
  }
  if (overBand) {
    RECT band{std::min(downPoint_.x, page.x), std::min(downPoint_.y, page.y), std::max(downPoint_.x, page.x),
              std::max(downPoint_.y, page.y)};
    if (tracker & 4) score->SelectInRect(0, &band, true, 4);
    ApplyToolAt(RECT{downPoint_.x, downPoint_.y, page.x, page.y}, 0, 0);
  }
  if (score->draggedRecord >= 0) {
    RECT area{};
    if (score->FinishPendingEdit(&area, 0, &scale_)) {
      ViewUpdateHint hint;
      hint.Set(area, 1, 0);
      if (CEMFDoc* doc = GetDoc()) doc->UpdateAllViews(nullptr, view_hint::kRepaint, &hint);
    }
  }
  return true;
}
