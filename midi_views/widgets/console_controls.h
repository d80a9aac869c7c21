// The playback console's bitmap-drawn controls: scroll bars drawn from a track and a thumb bitmap
// (with a scaled variant for large ranges), a drop-down of a centred text field and a pop-up list,
// bitmap push and toggle buttons, a numbered colour swatch, and the cache that loads each bitmap and
// cursor once. They notify their owner with the codes of the standard controls they stand for:
// scroll codes 0 (line up), 1 (line down), 4 (thumb position) and 5 (thumb track) with the
// position, CBN_SELCHANGE and BN_CLICKED, each with the control's id.
#pragma once

#include <QAbstractButton>
#include <QCursor>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <array>
#include <map>
#include <memory>

class QComboBox;
class QListWidget;
class QScrollBar;

enum : int { kScrollLineUp = 0, kScrollLineDown = 1, kScrollThumbPosition = 4, kScrollThumbTrack = 5 };
enum : int { kCbnSelChange = 1, kBnClicked = 0 };

class CMCResourceCache {
 public:
  // The bitmap resource (shared; never deleted by its users) and its size; null when it cannot be
  // loaded (not remembered, so a later request tries again).
  const QPixmap* GetBitmap(int id, QSize* size = nullptr);
  const QCursor* GetCursor(int id);
  void FreeAll();

 private:
  std::map<int, std::unique_ptr<QPixmap>> bitmaps_;
  std::map<int, std::unique_ptr<QCursor>> cursors_;
};
CMCResourceCache& theMCResourceCache();

// Fires its owner's step while the button is held: the first firing after 7 ticks of 5 ms, then
// after 3, then after every tick; ticks do not count while the cursor is outside the owner.
class CMCAutoRepeat {
 public:
  static constexpr int kTickMs = 5;
  explicit CMCAutoRepeat(QWidget* owner);
  virtual ~CMCAutoRepeat() = default;
  virtual void Fire() = 0;

  void StartRepeat();
  void StopRepeat();
  // One timer tick (the timer calls it; tests with manual ticks call it themselves).
  void Tick();
  void SetCursorInside(bool inside) { inside_ = inside; }
  bool repeating() const { return active_; }
  // Tests drive the ticks themselves: no timer runs.
  static void UseManualTicks(bool manual);

 private:
  int ticks_ = 0;
  int threshold_ = 7;
  bool inside_ = false;
  bool active_ = false;
  QTimer timer_;
  QWidget* owner_;
};

class CMCScrollBar : public QWidget, public CMCAutoRepeat {
  Q_OBJECT

 public:
  explicit CMCScrollBar(QWidget* parent = nullptr);
  ~CMCScrollBar() override;

  // `vertical` stands for the vertical scroll bar style bit.
  bool Create(bool vertical, const QRect& rect, QWidget* parent, int id);
  // Takes a dialog's scroll bar: it moves to id 2 x id and hides; this control takes its place, id
  // and range.
  bool ReplaceDlgItem(QScrollBar* control);
  // Bitmap ids, 0 = none for the masks and disabled images; false when one failed to load.
  bool SetBitmaps(int track, int thumb, int travelLeft, int travelTop, int travelRight, int travelBottom,
                  int trackMask = 0, int thumbMask = 0, int disabledTrack = 0, int disabledThumb = 0);

  virtual void SetScrollRange(int min, int max, bool redraw = true);
  virtual void GetScrollRange(int* min, int* max) const;
  virtual int GetScrollPos() const;
  // Returns the previous position.
  virtual int SetScrollPos(int pos, bool redraw = true);

  int id() const { return id_; }
  bool vertical() const { return !horizontal_; }
  QRect thumbRect() const { return thumb_; }
  QRect travelRect() const { return travel_; }
  bool dragging() const { return dragging_; }
  // The owner's background: the brush when set, else the colour.
  QBrush backgroundBrush;
  QColor backgroundColor = Qt::lightGray;

  int PosFromThumb(int thumbStart) const;

 signals:
  void scrolled(int code, int position, int id);

 protected:
  void Fire() override;
  void ThumbFromPos();
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

  // The hidden bar's range and position.
  struct Model {
    int min = 0, max = 0, pos = 0;
  };
  Model model_;
  bool hasModel_ = false;

 private:
  int Along(const QPoint& p) const { return horizontal_ ? p.x() : p.y(); }
  int Start() const { return horizontal_ ? travel_.left() : travel_.top(); }
  int Last() const { return (horizontal_ ? travel_.right() : travel_.bottom()) + 1 - length_; }
  void MoveThumbTo(int start);
  void Send(int code, int pos) { emit scrolled(code, pos, id_); }

  int id_ = 0;
  bool horizontal_ = true;
  bool towardMin_ = false;
  QRect travel_;  // left, top, right, bottom as given (right and bottom exclusive)
  int length_ = 0;
  QRect thumb_;
  int grab_ = 0;
  int lastSent_ = 0;
  bool dragging_ = false;
  QPoint cursor_;  // where the mouse was last seen (captured while repeating)
  std::array<const QPixmap*, 6> images_{};  // track, thumb, track mask, thumb mask, disabled track, disabled thumb
};

// For ranges above 32767: range and positions halved `shift` times in the hidden bar.
class CMCScaledScrollBar : public CMCScrollBar {
 public:
  using CMCScrollBar::CMCScrollBar;
  void SetScrollRange(int min, int max, bool redraw = true) override;
  void GetScrollRange(int* min, int* max) const override;
  int GetScrollPos() const override;
  int SetScrollPos(int pos, bool redraw = true) override;
  int shift() const { return shift_; }

 private:
  int shift_ = 0;
};

class CMCComboBox;

// The pop-up list of a CMCComboBox: at most 9 rows, a scroll bar beside them when there are more.
class CMCComboPopup : public QWidget {
 public:
  static constexpr int kMaxRows = 9;
  static constexpr int kScrollBarWidth = 11;
  explicit CMCComboPopup(CMCComboBox* owner);
  // Places the pop-up for the control's screen rectangle, inside the screen's work area.
  void Place(const QRect& control);
  void UpdateScrollBar();
  QListWidget* list() const { return list_; }
  CMCScrollBar* scrollBar() const { return scrollBar_; }
  int remembered() const { return remembered_; }
  void Commit(int row);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnScroll(int code, int position);

  CMCComboBox* owner_;
  QListWidget* list_;
  CMCScrollBar* scrollBar_;
  int itemHeight_ = 14;
  int remembered_ = -1;
  bool committing_ = false;
};

class CMCComboBox : public QWidget {
  Q_OBJECT

 public:
  explicit CMCComboBox(QWidget* parent = nullptr);
  ~CMCComboBox() override;

  bool Create(bool sorted, const QRect& rect, QWidget* parent, int id);
  // Takes the dialog's combo box `id`: it moves to id >> 1 and hides; this control copies its place,
  // font, items and selection.
  bool ReplaceDlgItem(int id, QWidget* dialog);
  void CopyItemsFrom(const QComboBox& combo);

  int SetCurSel(int index);
  int GetCurSel() const;
  int GetCount() const;
  int AddString(const QString& text);
  QVariant GetItemData(int index) const;
  void SetItemData(int index, const QVariant& data);
  void ResetContent();
  // Index -1 resizes the control to that height (top kept); others set the list's item height.
  void SetItemHeight(int index, int height);
  void SetCtrlId(int id);
  // 2 right, 6 centred, others left.
  void SetTextAlign(int code);
  void MoveTo(const QRect& screen);
  void ShowPopup();
  // The text field shows the item and the owner gets CBN_SELCHANGE.
  void CommitSelection();

  int id() const { return id_; }
  QLabel* textField() const { return text_; }
  CMCComboPopup* popup() const { return popup_.get(); }
  void setFont(const QFont& font);

 signals:
  void command(int id, int code);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int id_ = 0;
  bool sorted_ = false;
  QLabel* text_ = nullptr;
  std::unique_ptr<CMCComboPopup> popup_;
};

class CMCBitmapButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit CMCBitmapButton(QWidget* parent = nullptr);
  // Normal and pressed images of states 0..2 (0 = none for states 1 and 2); true when all loaded.
  bool SetBitmaps(int normal0, int pressed0, int normal1 = 0, int pressed1 = 0, int normal2 = 0, int pressed2 = 0);
  void SetDisabledBitmaps(int state0, int state1 = 0, int state2 = 0);
  bool SetMaskBitmap(int id);
  // Takes the place of a dialog's button.
  bool AttachDlgItem(int id, QWidget* dialog);
  // 0..2; others and the current state are ignored.
  void SetState(int state);
  int state() const { return state_; }
  // The image shown now (null: nothing drawn).
  virtual const QPixmap* CurrentImage() const;
  QSize sizeHint() const override;

 signals:
  void command(int id, int code);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

  std::array<const QPixmap*, 10> images_{};  // normal 0-2, pressed 0-2, disabled 0-2, mask
  int state_ = 0;
};

class CMCToggleButton : public CMCBitmapButton {
 public:
  using CMCBitmapButton::CMCBitmapButton;
  void SetChecked(bool checked);
  bool checked() const { return checked_; }
  const QPixmap* CurrentImage() const override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool checked_ = false;
};

class CMCColorLabel : public QLabel {
 public:
  explicit CMCColorLabel(QWidget* parent = nullptr) : QLabel(parent) {}
  // Shows index + 1 ("%2d"; nothing for a negative index) on the colour (0x00BBGGRR).
  bool Create(int index, uint32_t colour, const QRect& rect, QWidget* parent, int id);
  void SetColor(uint32_t colour);
  QColor swatch() const { return swatch_; }
  QColor textColor() const { return text_; }
  int index() const { return index_; }

 private:
  QColor swatch_;
  QColor text_;
  int index_ = -1;
};
