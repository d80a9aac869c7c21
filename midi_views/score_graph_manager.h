// The graph panes of a score's graphical controller: one velocity pane a staff or one tempo pane a
// system (over its first staff), placed over the score view while it paints (filled and line
// views) or drawn from cached quarter-size pictures (background), and what the user draws there
// written back into the staves or the tempo table as one undo step with the playback re-rendered.
#pragma once

#include <QImage>
#include <QPointer>
#include <cstdint>
#include <map>
#include <unordered_map>

#include "midi_views/graph_pane.h"
#include "platform/ui/draw_context.h"
#include "score/model/controller_graph.h"

class CEMFDoc;
class CGrCtGraphManager;
class CGrCtTempoBuffer;
class CScaleRatio;
class CScore;
class ScorePaneHost;

// Pane keys: the cursor row in bits 30-31 above the packed staff address.
constexpr uint32_t kPaneRowShift = 30, kPaneAddressMask = 0x3FFFFFFF;

// What the velocity and tempo panes share: their score view, document, key and manager, the line
// view's staff behind the plot, the status text and row 0 following the active pane.
class CGrCtScorePane : public CGrCtGraphPane {
 public:
  CGrCtScorePane(CGrCtGraphManager* manager, ScorePaneHost* view, CEMFDoc* document, uint32_t key);
  virtual bool IsTempo() const = 0;
  // Fills the pane from the score; false when its staff cannot be reached.
  virtual bool Setup(CScore& score) = 0;
  // Writes the points into the row 3 staff of a score; the number of values written.
  virtual int WriteBack(CScore& score) = 0;
  uint32_t Key() const { return key_; }
  // Also moves the score's row 0 to the pane's staff.
  void SetActive(bool redraw) override;
  // Placed while the view paints: the display and pane heights the staff behind the plot is
  // centred for are taken from that paint.
  void SetLineView(ScorePaneHost* view);
  bool placed = false;

 protected:
  void DrawBackground(DrawContext& dc, int x, int y) override;
  void OnHover(bool insideX, double x, bool insideY, int32_t value) override;
  // Sets the pane up for x in 0..width and the kind's value range.
  void Frame(int width, int valueMin, int valueMax, bool tempo);

 public:
  // Lays the pane out for a size, showing the whole x range and the whole value range.
  void Fit(QSize size);

 protected:

  CGrCtGraphManager* manager_;
  ScorePaneHost* view_;
  CEMFDoc* document_;
  uint32_t key_;
  ScorePaneHost* lineView_ = nullptr;
  uint32_t lineMode_ = 0, lineHeights_ = 0;
};

class CGrCtVelocityPane final : public CGrCtScorePane {
 public:
  using CGrCtScorePane::CGrCtScorePane;
  bool IsTempo() const override { return false; }
  bool Setup(CScore& score) override;
  int WriteBack(CScore& score) override;

 protected:
  unsigned ClipboardFormat() override;
  void OnGraphEdited() override;
};

class CGrCtTempoPane final : public CGrCtScorePane {
 public:
  using CGrCtScorePane::CGrCtScorePane;
  bool IsTempo() const override { return true; }
  bool Setup(CScore& score) override;
  int WriteBack(CScore& score) override;
  // Lays the tempo buffer's curve of the pane's stave into the pane.
  void RefreshTempoPane(CScore& score);

 protected:
  unsigned ClipboardFormat() override;
  void OnGraphEdited() override;
};

class CGrCtGraphManager final : public ControllerGraphManager {
 public:
  explicit CGrCtGraphManager(CScore* owner);
  ~CGrCtGraphManager() override;

  // ControllerGraphManager, by the score object's names.
  int RefreshPanes() override;
  void Detach() override;
  void SetRanges(int plot, int graph) override { SetBackgroundColours(static_cast<COLORREF>(plot), static_cast<COLORREF>(graph)); }
  void SetPaneValues(int state, int plot, int graph) override {
    SetColourPair(state, static_cast<COLORREF>(plot), static_cast<COLORREF>(graph));
  }
  void NotifyPanes(int value) override;
  void StaffChanged(uint32_t address) override { RefreshStaffPanes(address); }
  void SetMode(int mode, int kind) override;
  void AttachView(QObject* view, QObject* document) override { SetContext(view, document); }
  void HideViewPanes() override { HidePanes(); }
  void MovePanes(int dx, int dy, int, bool) override { ShowPanesInRect(dx, dy); }
  void RedrawAll(CScore*) override { NotifyPanes(0); }
  void RedrawPaneWindows() override { SetHighlightActive(showActiveStaff != 0); }
  int PaneCount() const override { return static_cast<int>(panes_.size()); }
  void ApplyPane(int i, CScore* score, bool render, bool clear) override;

  void SetContext(QObject* view, QObject* document);
  void SetColourPair(int state, COLORREF plot, COLORREF graph);
  void SetBackgroundColours(COLORREF plot, COLORREF graph);
  void SetHighlightActive(bool on);
  // Background mode: the staff's (velocity) or system's (tempo) picture stretched over the rectangle.
  void DrawBackgroundGraph(uint8_t* stave, uint32_t key, const RECT& rect, DrawContext* dc);
  // Filled and line views: the pane of the key placed over the rectangle and painted into the context.
  void PlacePane(uint8_t* stave, uint32_t key, const RECT& rect, DrawContext* dc, bool lineView);
  void ShowPanesInRect(int dx, int dy);
  void HidePanes();
  void RefreshStaffPanes(uint32_t address);
  void ApplyPaneEdits(CGrCtScorePane* pane, CScore* score, bool render, bool clear);
  void RenderModifiedPanes(CScore* score);
  void RefreshPane(CGrCtScorePane* pane, CScore* score);
  void ReleaseBitmaps() { bitmaps_.clear(); }
  void DestroyPanes();

  CScore* Owner() const { return score; }
  int Mode() const { return mode_; }
  int Kind() const { return kind_; }
  CGrCtScorePane* PaneOf(uint32_t key) const;
  bool HasBitmap(uint32_t key) const { return bitmaps_.count(key) != 0; }
  const QImage* Bitmap(uint32_t key) const {
    auto it = bitmaps_.find(key);
    return it == bitmaps_.end() ? nullptr : &it->second;
  }
  // The score's tempo buffer (none when the score has none).
  CGrCtTempoBuffer* TempoBuffer() const;
  const CScaleRatio* Zoom() const;

 private:
  CGrCtScorePane* MakePane(ScorePaneHost* view, CEMFDoc* document, uint32_t key) const;
  void Colour(CGrCtScorePane& pane, bool background) const;

  COLORREF plot_[2] = {0x585858, 0xB0B0B0}, graph_[2] = {0xB40000, 0xB40000};
  COLORREF backgroundPlot_ = 0xFFFFFF, backgroundGraph_ = 0xC0C0C0;
  ScorePaneHost* view_ = nullptr;
  CEMFDoc* document_ = nullptr;
  RECT client_{}, painted_{};
  std::unordered_map<uint32_t, QImage> bitmaps_;
  std::map<uint32_t, QPointer<CGrCtScorePane>> panes_;
  int mode_ = 255, kind_ = 255;
};
