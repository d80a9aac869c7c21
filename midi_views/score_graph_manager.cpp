/*
 * Shows and edits a score's velocities or tempo as graph panes keyed by cursor row and staff
 * address. A key is resolved by moving the score's row 3 onto its staff, after which the row 3
 * getters give the stream, rectangles and indices. During a view's paint HidePanes clears the
 * placed marks, PlacePane sets them again and ShowPanesInRect shows or hides by them. Edits go
 * back through WriteBack into the staves or the tempo buffer. Panes and pictures are caches of the
 * score: a mode change drops both, writing modified panes back while the manager still has its
 * score.
 */
#include "midi_views/score_graph_manager.h"

#include <QApplication>
#include <QCursor>
#include <algorithm>
#include <vector>

#include "midi_views/score_velocity_graph.h"
#include "playback/score_rendering.h"
#include "playback/tempo_buffer.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/engine/draw_options.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_overlays.h"
#include "score/model/block_cursor.h"

namespace {

constexpr int kVelocityMin = 0, kVelocityMax = 127;
constexpr int kModeBackground = 1, kModeFilled = 2, kModeLine = 3, kKindVelocity = 0x10, kKindTempo = 0x20;

// Drops the two row bits: 0x40000005, row 1, gives address 5, the same as row 0's key 0x00000005.
uint32_t AddressOf(uint32_t key) { return key & kPaneAddressMask; }

// Row 3 on the key's staff; false when the score no longer has it.
bool SeekRow3(CScore& score, uint32_t key) {
  return score.Bind() && score.SeekAddress(AddressOf(key), 3) != 0;
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
// Edges are half-open, so rectangles that only touch do not meet: 0..10 and 10..20 fail on 10 <
// 10.
bool Meets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Set while DestroyPanes runs, so a nested call returns at once.
bool g_destroying = false;

}  // namespace

// ---- The score's panes ----

CGrCtScorePane::CGrCtScorePane(CGrCtGraphManager* manager, ScorePaneHost* view, CEMFDoc* document, uint32_t key)
    : manager_(manager), view_(view), document_(document), key_(key) {}

// The x range is the staff's or system's width in score units, not pixels; Fit brings it to a
// window size afterwards.
void CGrCtScorePane::Frame(int width, int valueMin, int valueMax, bool tempo) {
  SetFrame(false, false, 0, 0, 1);
  SetStyle(false, !tempo, true, tempo, true, tempo);
  SetRanges(0, width, valueMin, valueMax);
  SetValueScale(1, 1, valueMax);
  SetXScale(1, 1, 0);
}

// Shows the x range found in the data, so Setup has to run first.
void CGrCtScorePane::Fit(QSize size) {
  SetClientSize(size.width(), size.height());
  ResetValueView();
  ShowXRange(0, 0, Data().xMax);
}

void CGrCtScorePane::DrawBackground(DrawContext& dc, int x, int y) {
  // The staff can be drawn only by an engine and only at a line view's zoom; otherwise the pane
  // keeps the plain background.
  auto* engine = dynamic_cast<CScoreEngine*>(manager_->Owner());
  if (!lineView_ || !engine) {
    CGrCtGraphPane::DrawBackground(dc, x, y);
    return;
  }
  // The staff's music behind the graph, at the view's zoom. The pane also repaints itself outside
  // the view's paint, where the painters see no controller (the staff then stood at the plot's top,
  // off the page's staff beside the pane): the display it was placed in holds meanwhile.
  ScoreDrawOptions& o = DrawOptions();
  // The draw options are shared with the rest of the drawing, so the two replaced values are put
  // back after the preview.
  const uint32_t mode = o.controllerMode, heights = o.paneHeights;
  o.controllerMode = lineMode_;
  o.paneHeights = lineHeights_;
  const RECT plot = PlotRect();
  engine->DrawStaffPreview(&dc, RECT{x + plot.left, y + plot.top, x + plot.right, y + plot.bottom},
                           lineView_->PaneScale(), AddressOf(key_));
  o.controllerMode = mode;
  o.paneHeights = heights;
}

// Takes a snapshot of the display for DrawBackground's later repaints. A null view turns the staff
// behind the plot off.
void CGrCtScorePane::SetLineView(ScorePaneHost* view) {
  lineView_ = view;
  lineMode_ = DrawOptions().controllerMode;
  lineHeights_ = DrawOptions().paneHeights;
}

void CGrCtScorePane::SetActive(bool redraw) {
  CGrCtGraphPane::SetActive(redraw);
  if (CScore* score = manager_->Owner(); score && score->Bind()) score->SeekAddress(AddressOf(key_), 0);
}

void CGrCtScorePane::OnHover(bool insideX, double x, bool insideY, int32_t value) {
  // Panes made for velocity background pictures have no view to report to.
  if (!view_) return;
  if (insideX && insideY)
    view_->ShowCursorPosition(static_cast<int>(x + 0.5), value);
  else
    view_->ClearStatusText();
}

// Leaves the score's row 3 on the pane's staff; callers put a row guard around it.
bool CGrCtVelocityPane::Setup(CScore& score) {
  if (!SeekRow3(score, key_)) return false;
  RECT staff{};
  uint8_t* stave = score.GetStaffStream(3);
  if (!stave || !score.GetStaffRect(3, &staff)) return false;
  Frame(Width(staff), kVelocityMin, kVelocityMax, false);
  BuildVelocityGraph(stave, Data());
  return true;
}

// Does not seek by itself: row 3 must already stand on the pane's staff, as ApplyPaneEdits and
// DestroyPanes arrange.
int CGrCtVelocityPane::WriteBack(CScore& score) { return ApplyVelocityEdits(score.GetStaffStream(3), Data()); }

unsigned CGrCtVelocityPane::ClipboardFormat() { return RegisterGcevFormat(); }

void CGrCtVelocityPane::OnGraphEdited() {
  CGrCtGraphPane::OnGraphEdited();
  CScore* score = manager_->Owner();
  // An unmodified pane stops here, so no empty undo step is opened.
  if (!document_ || !score || !IsModified()) return;
  // One staff-stream undo step of row 0's staff holds the written velocities.
  if (!score->Bind() || !score->SeekAddress(AddressOf(key_), 0)) return;
  score->BeginUndoStep(512);
  score->ApplyControllerEdits(nullptr, true, true);
  // The same staff can have panes under other rows; they would keep showing the old velocities
  // until rebuilt from the stream.
  if (manager_->Mode() == kModeFilled || manager_->Mode() == kModeLine) manager_->RefreshStaffPanes(AddressOf(key_));
  score->EndUndoStep(1);
  document_->SetModifiedFlag(true);
  ClearModified();
}

bool CGrCtTempoPane::Setup(CScore& score) {
  if (!SeekRow3(score, key_)) return false;
  RECT system{};
  // A tempo curve spans the whole system, so its width comes from the system and not from the
  // staff.
  if (!score.GetSystemRect(3, &system)) return false;
  Frame(Width(system), tempo_entry::kMinTempo, tempo_entry::kMaxTempo, true);
  // Without a tempo buffer the refresh returns early and Setup still succeeds, with no points laid
  // in.
  RefreshTempoPane(score);
  return true;
}

// The buffer is shared by the score's tempo panes, so it is attached to this pane's stave before
// the copy. The mark is cleared at the end because a loaded curve is not a user's edit.
void CGrCtTempoPane::RefreshTempoPane(CScore& score) {
  CGrCtTempoBuffer* buffer = dynamic_cast<CGrCtTempoBuffer*>(score.Controllers().TempoBuffer());
  if (!buffer || !SeekRow3(score, key_)) return;
  buffer->AttachStaveRow(score.GetStaffStream(3), 3, AddressOf(key_));
  buffer->CopyGraphTo(Data());
  ClearModified();
}

// Uses the tempo buffer of the score passed in, which may be a working copy. The result is 1 for
// an applied curve however many points it has, and 0 without a buffer or staff.
int CGrCtTempoPane::WriteBack(CScore& score) {
  CGrCtTempoBuffer* buffer = dynamic_cast<CGrCtTempoBuffer*>(score.Controllers().TempoBuffer());
  if (!buffer || !SeekRow3(score, key_)) return 0;
  buffer->AttachStaveRow(score.GetStaffStream(3), 3, AddressOf(key_));
  buffer->ApplyStaveEdits(Data());
  return 1;
}

unsigned CGrCtTempoPane::ClipboardFormat() { return RegisterGcetFormat(); }

void CGrCtTempoPane::OnGraphEdited() {
  CScore* score = manager_->Owner();
  if (!document_ || !score || !IsModified()) return;
  // Qt stacks override cursors, so this one needs its restore at the end; no return may come
  // between.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  {
    // The tempo table is score-wide: the points go into a working copy committed as one edit.
    CScore work(document_->GetStore(), nullptr);
    if (document_->BeginScoreEdit(work)) {
      // The copy needs a tempo buffer of its own, since WriteBack looks for it in the score it is
      // given.
      work.RebuildTempoBuffer();
      // The panes must keep their modified mark here: RenderModifiedPanes below finds them by it.
      score->ApplyControllerEdits(&work, false, false);
      document_->CommitScoreEdit(work, 0, nullptr);
    }
  }
  // The score takes the committed table and the panes follow.
  score->RebuildTempoBuffer();
  // Rendering comes before the refresh, because a refreshed tempo pane loses its modified mark and
  // would be passed over.
  manager_->RenderModifiedPanes(score);
  manager_->NotifyPanes(0);
  document_->SetModifiedFlag(true);
  CGrCtGraphPane::OnGraphEdited();
  QApplication::restoreOverrideCursor();
}

// ---- The manager ----

CGrCtGraphManager::CGrCtGraphManager(CScore* owner) { score = owner; }

CGrCtGraphManager::~CGrCtGraphManager() {
  // The score object is going: its link wrote the panes back before.
  score = nullptr;
  ReleaseBitmaps();
  // With no score set, the panes are hidden and released without a write-back.
  DestroyPanes();
}

// Unlike the destructor this still has the score, so modified panes are written back. The buffer's
// range is reset last because a tempo pane's write-back attaches the buffer to its stave.
void CGrCtGraphManager::Detach() {
  ReleaseBitmaps();
  DestroyPanes();
  if (CGrCtTempoBuffer* buffer = TempoBuffer()) buffer->ResetStaveRange();
}

CGrCtTempoBuffer* CGrCtGraphManager::TempoBuffer() const {
  return score ? dynamic_cast<CGrCtTempoBuffer*>(score->Controllers().TempoBuffer()) : nullptr;
}

const CScaleRatio* CGrCtGraphManager::Zoom() const { return view_ ? view_->PaneScale() : nullptr; }

// Null also for a key whose widget has been deleted: the QPointer empties itself while the map
// entry stays.
CGrCtScorePane* CGrCtGraphManager::PaneOf(uint32_t key) const {
  auto it = panes_.find(key);
  return it == panes_.end() ? nullptr : it->second.data();
}

// The same pair keeps panes and pictures. A new one drops them, since a pane's type is fixed by
// the kind when it is made and the pictures show that kind.
void CGrCtGraphManager::SetMode(int mode, int kind) {
  if (mode == mode_ && kind == kind_) return;
  Detach();
  mode_ = mode;
  kind_ = kind;
}

// The client and paint rectangles are copied as they are now, and ShowPanesInRect tests against
// these copies. It therefore has to be called again for a new paint or after a scroll. An object
// of the wrong type counts as none, and PlacePane then does nothing.
void CGrCtGraphManager::SetContext(QObject* view, QObject* document) {
  view_ = dynamic_cast<ScorePaneHost*>(view);
  document_ = qobject_cast<CEMFDoc*>(document);
  client_ = view_ ? view_->PaneClientRect() : RECT{};
  painted_ = view_ ? view_->PanePaintRect() : RECT{};
}

// States other than 0 and 1 are ignored. Panes take their colours when made, so existing ones keep
// the old pair.
void CGrCtGraphManager::SetColourPair(int state, COLORREF plot, COLORREF graph) {
  if (state < 0 || state > 1) return;
  plot_[state] = plot;
  graph_[state] = graph;
}

void CGrCtGraphManager::SetBackgroundColours(COLORREF plot, COLORREF graph) {
  backgroundPlot_ = plot;
  backgroundGraph_ = graph;
}

void CGrCtGraphManager::SetHighlightActive(bool on) {
  // Kept for panes made later, which read it in PlacePane.
  showActiveStaff = on ? 1 : 0;
  for (auto& [key, pane] : panes_)
    if (pane) pane->SetHighlight(on);
}

// The caller owns the returned pane. A kind other than tempo gives a velocity pane, and the
// const_cast is needed because panes call back into a manager they can change.
CGrCtScorePane* CGrCtGraphManager::MakePane(ScorePaneHost* view, CEMFDoc* document, uint32_t key) const {
  auto* self = const_cast<CGrCtGraphManager*>(this);
  if (kind_ == kKindTempo) return new CGrCtTempoPane(self, view, document, key);
  return new CGrCtVelocityPane(self, view, document, key);
}

void CGrCtGraphManager::Colour(CGrCtScorePane& pane, bool background) const {
  for (int state = 0; state < 2; ++state) {
    const COLORREF plot = background ? backgroundPlot_ : plot_[state];
    const COLORREF graph = background ? backgroundGraph_ : graph_[state];
    pane.SetColours(state, 0, graph, 0, 0, 0, 0, plot);
  }
}

// The picture is made at the first draw of a key and afterwards stretched to whatever rectangle is
// asked for. It stays until RefreshStaffPanes or ReleaseBitmaps drops it.
void CGrCtGraphManager::DrawBackgroundGraph(uint8_t* stave, uint32_t key, const RECT& rect, DrawContext* dc) {
  if (!stave || !dc || !score) return;
  auto cached = bitmaps_.find(key);
  if (cached == bitmaps_.end()) {
    // An 800 by 120 rectangle gives a 200 by 30 picture; a side under 4 gives 0 and nothing is
    // drawn.
    const int w = Width(rect) / 4, h = Height(rect) / 4;
    if (w <= 0 || h <= 0) return;
    // A quarter-size picture of the pane, painted without a window.
    std::unique_ptr<CGrCtScorePane> pane(kind_ == kKindTempo ? MakePane(view_, document_, key)
                                                             : MakePane(nullptr, nullptr, key));
    CCursorGuardSet rows(score);
    if (!pane->Setup(*score)) return;
    Colour(*pane, true);
    pane->Fit(QSize(w, h));
    QImage image = pane->PaintImage(QSize(w, h));
    // Neither a failed Setup nor a null image is cached, so the next paint tries again.
    if (image.isNull()) return;
    cached = bitmaps_.emplace(key, std::move(image)).first;
  }
  dc->StretchDIBits(QRect(rect.left, rect.top, Width(rect), Height(rect)), cached->second, cached->second.rect(),
                    SRCCOPY);
}

// Reuses the key's pane when its size still fits, otherwise replaces or creates it, then paints it
// into the view's context. When the staff cannot be reached no pane is left for the key.
void CGrCtGraphManager::PlacePane(uint8_t* stave, uint32_t key, const RECT& rect, DrawContext* dc, bool lineView) {
  if (!view_ || !document_ || !score || !stave) return;
  // The rectangle is in the context's coordinates; the page origin shifts it into those of the
  // parent widget. Painting below uses the unshifted corner.
  const QRect window(rect.left + pageOriginX, rect.top + pageOriginY, Width(rect), Height(rect));
  CGrCtScorePane* pane = PaneOf(key);
  bool wasActive = false;
  if (pane && pane->size() != window.size()) {
    // A staff of another size gets a new pane; the old one's edits are written first.
    wasActive = CGrCtGraphPane::ActivePane() == pane;
    pane->hide();
    ApplyPaneEdits(pane, nullptr, false, true);
    panes_.erase(key);
    // Deletion waits for the event loop, so a handler of the old pane that is still running keeps
    // its object.
    pane->deleteLater();
    pane = nullptr;
  } else if (!pane) {
    // Removes an entry whose widget is already gone; a key that is not in the map is no harm.
    panes_.erase(key);
  }
  if (!pane) {
    std::unique_ptr<CGrCtScorePane> made(MakePane(view_, document_, key));
    {
      CCursorGuardSet rows(score);
      if (!made->Setup(*score)) return;
    }
    // Velocity panes of one staff under different rows, such as keys 0x00000005 and 0x40000005,
    // are linked to each other.
    if (!made->IsTempo()) {
      CGrCtScorePane* first = nullptr;
      for (auto& [other, linked] : panes_) {
        if (!linked || other == key || AddressOf(other) != AddressOf(key)) continue;
        made->LinkPane(linked.data());
        if (!first) first = linked.data();
      }
      // Replaces the curve Setup read from the stream, so points drawn in the linked pane but not
      // yet written show here too.
      if (first) made->Data().CopyRescaled(first->Data());
    }
    Colour(*made, false);
    made->SetHighlight(showActiveStaff != 0);
    made->setParent(view_->PaneParent());
    made->setGeometry(window);
    made->Fit(window.size());
    made->setObjectName(QString::number(key, 16).toUpper());
    pane = made.release();
    if (wasActive) pane->SetActive(false);
    panes_[key] = pane;
  } else if (pane->pos() != window.topLeft()) {
    pane->move(window.topLeft());
  }
  // Repeated at each placement, since the draw options it copies belong to the current paint.
  pane->SetLineView(lineView ? view_ : nullptr);
  if (dc->RectVisible(rect)) {
    pane->placed = true;
    // The line view's picture holds the staff as well as the curve, so it is redone at each
    // visible placement.
    if (lineView) pane->Redraw();
    pane->Paint(*dc, rect.left, rect.top, lineView);
  }
}

// Ends a paint, after PlacePane has marked the panes it drew.
void CGrCtGraphManager::ShowPanesInRect(int dx, int dy) {
  for (auto& [key, pane] : panes_) {
    if (!pane) continue;
    // Scrolling moves the contents the other way: dx 30 takes a pane from x 100 to x 70.
    const QRect g = pane->geometry().translated(-dx, -dy);
    // QRect's right and bottom are inclusive: left 10 and width 20 give right 29, and the RECT
    // needs 30.
    const RECT r{g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    if (!pane->placed) {
      // A pane whose staff this paint did not draw over its place is no longer shown there.
      if (Meets(r, painted_) && !pane->isHidden()) pane->hide();
      continue;
    }
    if (!Meets(r, client_)) continue;
    if (dx || dy) pane->move(g.topLeft());
    if (pane->isHidden()) {
      pane->show();
      pane->Redraw();
    }
  }
}

void CGrCtGraphManager::HidePanes() {
  // Panes only lose their mark here: a pane hidden at every paint would make its area repaint, and
  // that paint would hide the others. The end of the paint hides those it painted over elsewhere.
  QWidget* parent = view_ ? view_->PaneParent() : nullptr;
  for (auto& [key, pane] : panes_)
    if (pane && pane->parentWidget() == parent) pane->placed = false;
}

// Tries the four keys an address can have; for 5 these are 0x00000005, 0x40000005, 0x80000005 and
// 0xC0000005. Panes are reloaded from the score, so points not yet written are lost, and pictures
// are made anew at the next background draw.
void CGrCtGraphManager::RefreshStaffPanes(uint32_t address) {
  for (uint32_t row = 0; row < 4; ++row) {
    const uint32_t key = AddressOf(address) | row << kPaneRowShift;
    if (CGrCtScorePane* pane = PaneOf(key)) RefreshPane(pane, nullptr);
    bitmaps_.erase(key);
  }
}

// The index counts in key order and holds only while no pane is added or removed. An entry whose
// widget is gone still counts but does nothing.
void CGrCtGraphManager::ApplyPane(int i, CScore* target, bool render, bool clear) {
  if (i < 0 || i >= PaneCount()) return;
  auto it = std::next(panes_.begin(), i);
  if (it->second) ApplyPaneEdits(it->second.data(), target, render, clear);
}

// A null target means the manager's own score. There is no row guard here, so row 3 stays on the
// pane's staff afterwards.
void CGrCtGraphManager::ApplyPaneEdits(CGrCtScorePane* pane, CScore* target, bool render, bool clear) {
  if (!pane || !pane->IsModified()) return;
  CScore* s = target ? target : score;
  if (!s || !SeekRow3(*s, pane->Key())) return;
  pane->WriteBack(*s);
  // Playback is rendered after the write, from the staff row 3 now stands on.
  if (render) {
    ScoreHeader* header = s->Bind();
    RenderStaffPlayback(header, 3, s->GetStaffIndex(3), s->GetSystemIndex(3), s->GetPageIndex(3), s->GetPartIndex(3),
                        false);
  }
  // RefreshPanes reports this mark and resets it.
  changed = 1;
  if (clear) pane->ClearModified();
}

// A tempo change sounds in the whole system, a velocity change only in its staff, hence the two
// renderers. A pane whose staff cannot be reached keeps its modified mark.
void CGrCtGraphManager::RenderModifiedPanes(CScore* target) {
  CScore* s = target ? target : score;
  if (!s || !s->Bind()) return;
  CCursorGuardSet rows(s);
  for (auto& [key, pane] : panes_) {
    if (!pane || !pane->IsModified() || !SeekRow3(*s, key)) continue;
    ScoreHeader* header = s->Bind();
    if (pane->IsTempo())
      RenderSystemPlayback(header, 3, s->GetSystemIndex(3), s->GetPageIndex(3), s->GetPartIndex(3));
    else
      RenderStaffPlayback(header, 3, s->GetStaffIndex(3), s->GetSystemIndex(3), s->GetPageIndex(3),
                          s->GetPartIndex(3), false);
    pane->ClearModified();
  }
}

// Overwrites the pane's points with the score's, so edits must be written back before.
void CGrCtGraphManager::RefreshPane(CGrCtScorePane* pane, CScore* target) {
  CScore* s = target ? target : score;
  if (!pane || !s) return;
  {
    CCursorGuardSet rows(s);
    if (!SeekRow3(*s, pane->Key())) return;
    if (pane->IsTempo()) {
      static_cast<CGrCtTempoPane*>(pane)->RefreshTempoPane(*s);
    } else {
      BuildVelocityGraph(s->GetStaffStream(3), pane->Data());
    }
  }
  pane->Redraw();
}

void CGrCtGraphManager::NotifyPanes(int) {
  // Works on a copy of weak pointers, so a pane added or deleted during a refresh cannot upset the
  // loop.
  std::vector<QPointer<CGrCtScorePane>> panes;
  for (auto& [key, pane] : panes_) panes.push_back(pane);
  for (auto& pane : panes)
    if (pane) RefreshPane(pane.data(), nullptr);
}

int CGrCtGraphManager::RefreshPanes() {
  // Comes before the mark is read, since write-backs made while detaching count as changes too.
  Detach();
  const int result = changed;
  changed = 0;
  return result;
}

void CGrCtGraphManager::DestroyPanes() {
  if (g_destroying) return;
  g_destroying = true;
  // The panes leave the member map first, so code that runs while they are hidden or written finds
  // no panes here.
  auto panes = std::move(panes_);
  // A moved-from map has no specified contents; the clear makes it certainly empty.
  panes_.clear();
  for (auto& [key, pane] : panes) {
    if (!pane) continue;
    pane->hide();
    if (pane->IsModified() && score) {
      CCursorGuardSet rows(score);
      if (SeekRow3(*score, key)) {
        pane->WriteBack(*score);
        changed = 1;
      }
      // Cleared even when the staff was not found, so the edit is not tried again before the
      // delayed deletion.
      pane->ClearModified();
    }
    pane->deleteLater();
  }
  g_destroying = false;
}
