// A palette: a floating tool window with a grid of tool buttons, `m_nColumns` buttons wide. The
// buttons carry the command ids of the tools; a click chooses the tool through the palette manager.
#pragma once

#include <QWidget>
#include <vector>

class QGridLayout;
class QToolButton;

// The command ids of a bar's buttons, in order (bar id 16384-16394).
const std::vector<int>& PaletteBarButtons(int barId);
// The size of a bar's button images in pixels.
QSize PaletteButtonImageSize(int barId);

class CPaletteBar : public QWidget {
  Q_OBJECT

 public:
  CPaletteBar(int barId, QWidget* frame);

  int BarId() const { return barId_; }
  int m_nColumns = 2;

  // The button of a command id, null when the bar has none.
  QToolButton* Button(int commandId) const;
  // Lays the shown buttons out again in m_nColumns columns and fits the window to them.
  void Reflow();
  int ShownButtonCount() const;
  void SetButtonHidden(int commandId, bool hidden);
  void SetFlat(bool flat);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void OnButton(int commandId);

  int barId_;
  QGridLayout* grid_;
  std::vector<std::pair<int, QToolButton*>> buttons_;
};
