// The Step Time Recording Keyboard: a modeless window with a picture of the numeric keypad whose
// keys are hot spots. Clicking a key sends its step-entry command; a key pressed on the keyboard
// shows pressed in the picture.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>
#include <vector>

class QCheckBox;
class QPushButton;

struct PictureHotSpot {
  QRect rect;  // picture pixels
  int code = 0;
  int key = 0;  // virtual-key code
  int control = 0;
};

// A picture with hot spots: pointing raises a spot, a click (press and release on the same spot)
// reports the spot's code through Notified.
class CPictureStrip : public QWidget {
  Q_OBJECT

 public:
  explicit CPictureStrip(QWidget* parent = nullptr);
  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return picture_; }
  // right and bottom exclusive.
  void AddHotSpot(int left, int top, int right, int bottom, int code, int key, int control);
  int HitTest(QPoint point) const;
  int FindKey(int key, int control) const;
  // Shows the spot of a key pressed (on) on the keyboard, or no longer (off).
  void HighlightKey(int key, int control, bool on);
  const std::vector<PictureHotSpot>& HotSpots() const { return spots_; }
  int PressedSpot() const { return pressed_; }
  bool ShownPressed() const { return shownPressed_; }
  int HoverSpot() const { return hover_; }
  int KeySpot() const { return keySpot_; }
  QSize sizeHint() const override { return picture_.size(); }

 signals:
  void Notified(int code);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::vector<PictureHotSpot> spots_;
  QImage picture_;
  int pressed_ = -1;
  bool shownPressed_ = false;
  int hover_ = -1;
  int keySpot_ = -1;
};

// A modeless picture window with a check box and a Close button; Close, Esc and the close box
// keep the check box and hide the window. Key presses go to the program's key filter first.
class CPictureHintDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CPictureHintDlg(QWidget* parent = nullptr);
  // Caption and check-box text (string ids) and the picture; false when one is missing.
  bool Setup(unsigned captionId, unsigned checkTextId, const QImage& picture, bool show);
  CPictureStrip* Strip() const { return strip_; }
  QCheckBox* CheckBox() const { return check_; }
  QPushButton* CloseButton() const { return close_; }
  int CheckState() const { return checkState_; }
  void reject() override;

 protected:
  bool event(QEvent* event) override;

 private:
  QCheckBox* check_ = nullptr;
  CPictureStrip* strip_ = nullptr;
  QPushButton* close_ = nullptr;
  int checkState_ = 0;
};

class CStepKeypadDlg : public CPictureHintDlg {
  Q_OBJECT

 public:
  explicit CStepKeypadDlg(QWidget* parent = nullptr);
  // The keypad picture (300 x 236) with the keys' labels.
  static QImage KeypadPicture();
  // A key's step-entry command goes to the key filter (the recording view).
  void OnNotify(int code);
  // The virtual-key code of the hot spots for a Qt key and its modifiers; 0 for other keys.
  static int KeypadKeyOf(int key, Qt::KeyboardModifiers modifiers);
  // A step-entry key pressed or released: its spot shown pressed, with Ctrl as the control flag.
  void ShowStepKey(int key, Qt::KeyboardModifiers modifiers, bool down);
  // Where the commands go; tests replace it.
  static bool (*theCommandSender)(unsigned id);
};
