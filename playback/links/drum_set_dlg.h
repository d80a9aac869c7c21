// The "Drum Set" dialog (102): a picture of a percussion staff with its 25 positions, the drum keys
// 35 to 81 by name in two columns beside it, and a line from each position to its key. Dragging
// relinks a position (from the position to a key or back), the right button unlinks one, and
// Shift with the left button sounds the keys under the pointer.
#pragma once

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QString>
#include <array>
#include <vector>

#include "platform/win_types.h"
#include "playback/drum_set.h"

// One clickable item of the grid (right and bottom exclusive).
struct DrumSetItem {
  enum Kind { kDrumKey = 0, kStaffPosition = 1 };
  RECT rect{};
  int value = 0;  // a key's number; a position's linked key (0 none)
  int index = 0;  // in its array
  int kind = kStaffPosition;
  POINT anchors[2] = {{-1, -1}, {-1, -1}};
};

class CDrumSetGrid : public QWidget {
 public:
  static constexpr int kWidth = 460, kHeight = 400;
  static constexpr int kFirstKey = 35, kLastKey = 81, kKeyCount = kLastKey - kFirstKey + 1;
  // Colours (COLORREF): background, lines, text, highlight (blue).
  static constexpr COLORREF kBackground = 0xFFFFFF, kLines = 0x000000, kText = 0x000000, kHighlight = 0xFF0000;

  explicit CDrumSetGrid(QWidget* parent = nullptr);

  // Reads the key names and the staff picture and lays out the items; false (no items) when the
  // picture is missing.
  bool Init(const uint8_t* drumSet);
  // The working drum set and the positions take the built-in default, or `drumSet`.
  void ResetToDefault();
  void LoadDrumSet(const uint8_t* drumSet);
  // Every position is linked.
  bool IsComplete() const;
  const uint8_t* drumSet() const { return drumSet_.data(); }

  const std::vector<DrumSetItem>& keys() const { return keys_; }
  const std::vector<DrumSetItem>& positions() const { return positions_; }
  const RECT& pictureRect() const { return picture_; }
  // The item under a point: the keys first, then the positions, each last to first; null when none.
  const DrumSetItem* HitTest(int x, int y) const;
  // The key now sounding (0 none) and whether a drag runs.
  int soundingKey() const { return sounding_; }
  bool dragging() const { return dragging_; }
  // Lays out the items for a staff picture of the size (the dialog's picture is bitmap 129).
  void LayOut(int pictureWidth, int pictureHeight);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Sound(const DrumSetItem* item);
  void StopSounding();
  void CancelDrag();
  void DrawKey(QPainter& p, const DrumSetItem& key, bool highlighted) const;
  // The nearest anchors of a position and a key: the pair with the smallest horizontal distance.
  static std::pair<POINT, POINT> NearestAnchors(const DrumSetItem& a, const DrumSetItem& b);
  const DrumSetItem* KeyItem(int key) const;
  bool Highlighted(const DrumSetItem& item) const;

  QImage staff_;
  RECT picture_{};
  std::vector<DrumSetItem> keys_;
  std::vector<DrumSetItem> positions_;
  std::array<int, 128> keyIndex_{};  // key number -> index in keys_, -1 none
  std::array<QString, kKeyCount> names_;
  std::array<uint8_t, kDrumSetPositions> drumSet_{};
  bool dragging_ = false;
  const DrumSetItem* source_ = nullptr;
  const DrumSetItem* target_ = nullptr;
  int sounding_ = 0;
  QFont font_;
};

class CDrumSetDlg : public QDialog {
 public:
  enum ControlId { kFrameId = 1089, kGridId = 1088, kHelpId = 1090, kDefaultId = 1024 };

  // The dialog on a working copy of the 25-byte drum set.
  explicit CDrumSetDlg(const uint8_t* drumSet, QWidget* parent = nullptr);

  CDrumSetGrid* grid() const { return grid_; }
  const uint8_t* drumSet() const { return grid_->drumSet(); }
  // OK: a drum set with unlinked positions is asked about first (No keeps the dialog open).
  void accept() override;

 private:
  CDrumSetGrid* grid_;
};

// Runs the dialog on the 25 bytes; on OK they take the working drum set. False on Cancel.
bool RunDrumSetDialog(uint8_t* drumSet, QWidget* parent);
