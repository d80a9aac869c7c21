// The program's own bar classes: the score toolbar that shows the current voice in two buttons,
// the image toolbar with its pen button and line-width combo, and the status bar whose panes open
// the Go To dialog, page setup or the zoom menu.
#pragma once

#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <functional>
#include <map>
#include <vector>

#include "platform/win_types.h"

class MainFrameBase;

// A toolbar of a toolbar resource: one action a button (through the frame's command route, its
// tooltip the command's string), the images cut from the button strip made for it.
class CommandToolBar : public QToolBar {
  Q_OBJECT

 public:
  // `cellSize`: a button image's size in the strip.
  CommandToolBar(MainFrameBase& frame, unsigned resourceId, unsigned titleId, QSize cellSize);
  unsigned ResourceId() const { return resourceId_; }
  QAction* ButtonAction(unsigned command) const;
  // The button's current image; null when the toolbar has no such button.
  QImage ButtonImage(unsigned command) const;

 protected:
  // Reloads the strip (discarding earlier paintings); false when it is missing.
  bool ReloadStrip();
  // The button's cell in the strip; empty when the button is missing.
  QRect Cell(unsigned command) const;
  void ApplyImages();
  QImage strip_;

 private:
  unsigned resourceId_;
  QSize cellSize_;
  std::map<unsigned, int> imageIndex_;
  std::map<unsigned, QAction*> actions_;
  // The buttons' own pictures, made once (null: the strip's cell is the picture).
  std::map<unsigned, QIcon> faces_;
};

class CVoiceToolBar : public CommandToolBar {
  Q_OBJECT

 public:
  explicit CVoiceToolBar(MainFrameBase& frame);
  // Voice 1-5 (5: all voices); `mark` paints the visibility button's mark red.
  void SetVoiceButtons(int voice, bool mark);
};

// The image toolbar's line-width list: item data the width in pixels.
class CLineWidthCombo : public QComboBox {
  Q_OBJECT

 public:
  explicit CLineWidthCombo(QWidget* parent = nullptr);
  // Paints one item of width `width` into `rect`.
  static void DrawItem(QPainter& painter, const QRect& rect, int width, bool selected, bool focus,
                       const QPalette& palette);
};

class CColorToolBar : public CommandToolBar {
  Q_OBJECT

 public:
  explicit CColorToolBar(MainFrameBase& frame);
  bool CreateWidthCombo();
  int SetPenColorButton(COLORREF color);
  CLineWidthCombo* WidthCombo() const { return combo_; }

 private:
  CLineWidthCombo* combo_ = nullptr;
};

class CMainStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  explicit CMainStatusBar(QWidget* parent = nullptr);
  // The pane of an indicator id (21, 22, 17, 18, 16); null for others.
  QLabel* Pane(unsigned id) const;
  // The pane that tells what a click in a score does (the edit mode and tool); hidden while empty.
  QLabel* ToolPane() const { return toolPane_; }
  void SetToolText(const QString& text);
  // Where a pane's click posts its command; the default posts it to the main window.
  void SetCommandPoster(std::function<void(unsigned)> poster) { post_ = std::move(poster); }
  // Runs a command at once (page setup) and tells whether a handler took it.
  void SetCommandSender(std::function<bool(unsigned)> sender) { send_ = std::move(sender); }
  // The zoom popup; the default builds menu 130 and runs it at the point.
  void SetZoomMenuRunner(std::function<bool(QPoint)> runner) { zoomMenu_ = std::move(runner); }
  // The click at `pos`; true when a pane handled it.
  bool HandleClick(QPoint pos);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::vector<std::pair<unsigned, QLabel*>> panes_;
  QLabel* toolPane_;
  std::function<void(unsigned)> post_;
  std::function<bool(unsigned)> send_;
  std::function<bool(QPoint)> zoomMenu_;
};

// The button strip of a toolbar resource (":/resources/images/toolbar_<id>.png").
QImage LoadButtonStrip(unsigned resourceId);
