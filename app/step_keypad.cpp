/*
 * Draws a numeric keypad, turns clicks on it into command ids and mirrors real key presses in the
 * picture. The table kKeypadSpots feeds both the drawing and the hot spots, so a key moved there
 * moves in both. A click travels from the strip's mouse handlers through Notified and OnNotify to
 * theCommandSender; a keyboard key goes from ShowStepKey through KeypadKeyOf to HighlightKey.
 * Mouse, hover and keyboard each keep their own spot index, with -1 for none, and the keyboard's
 * wins when painting.
 */
#include "app/step_keypad.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/command_event.h"
#include "app/shell_utilities.h"
#include "platform/resources.h"

namespace {

constexpr int kKeypadWidth = 300, kKeypadHeight = 236;

// right and bottom are exclusive, code is the command id a click sends, and key is a virtual-key
// code that must match what KeypadKeyOf returns.
struct KeypadSpot {
  int left, top, right, bottom, code, key, control;
  const char* label;
};
// The pair of key and control tells spots apart: 37 stands here twice, plain and with Ctrl. A code
// may serve two spots, as 325 does for the right arrow and Enter.
constexpr KeypadSpot kKeypadSpots[] = {
    {150, 14, 199, 49, 310, 111, 0, "/"},      {200, 14, 249, 49, 311, 106, 0, "*"},
    {250, 14, 298, 49, 312, 109, 0, "-"},      {101, 50, 149, 99, 313, 103, 0, "7"},
    {150, 50, 199, 99, 314, 104, 0, "8"},      {200, 50, 249, 99, 315, 105, 0, "9"},
    {101, 101, 149, 149, 320, 100, 0, "4"},    {150, 101, 199, 149, 321, 101, 0, "5"},
    {200, 101, 249, 149, 322, 102, 0, "6"},    {101, 150, 149, 199, 317, 97, 0, "1"},
    {150, 150, 199, 199, 318, 98, 0, "2"},     {200, 150, 249, 199, 319, 99, 0, "3"},
    {101, 200, 199, 234, 316, 96, 0, "0"},     {200, 200, 249, 234, 323, 110, 0, "."},
    {8, 53, 37, 80, 324, 37, 0, "\u2190"},     {58, 53, 87, 80, 325, 39, 0, "\u2192"},
    {250, 126, 298, 234, 325, 13, 0, "Enter"}, {8, 152, 37, 179, 326, 37, 1, "\u2190"},
    {58, 152, 87, 179, 327, 39, 1, "\u2192"},  {250, 50, 298, 124, 327, 107, 0, "+"},
};

// Wraps the id in an event so that a click takes the same route as a key press. The event lives
// only for this call.
bool SendThroughKeyFilter(unsigned id) {
  CommandEvent command(id);
  return FilterKeyMessage(&command);
}

// A two-pixel frame along a spot's rectangle: raised (light top and left) or pressed.
void DrawSpotFrame(QPainter& p, const QRect& r, bool pressed) {
  const QColor light = Qt::white, dark(128, 128, 128);
  const QColor topLeft = pressed ? dark : light, bottomRight = pressed ? light : dark;
  for (int i = 0; i < 2; ++i) {
    // The first pass draws the outermost ring and the second the ring inside it. For a spot from
    // 101 to 149, 48 pixels wide, the right edge is drawn at 148 and then at 147.
    const int l = r.left() + i, t = r.top() + i, rt = r.left() + r.width() - 1 - i, b = r.top() + r.height() - 1 - i;
    p.setPen(topLeft);
    p.drawLine(l, b, l, t);
    p.drawLine(l, t, rt, t);
    p.setPen(bottomRight);
    p.drawLine(l, b, rt, b);
    p.drawLine(rt, b, rt, t);
  }
}

}  // namespace

// ---- CPictureStrip ----

CPictureStrip::CPictureStrip(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void CPictureStrip::SetPicture(const QImage& picture) {
  picture_ = picture;
  setFixedSize(picture_.size());
  update();
}

void CPictureStrip::AddHotSpot(int left, int top, int right, int bottom, int code, int key, int control) {
  // QRect's two-corner constructor includes both corners, so one is taken off: 150 to 199 covers
  // pixels 150 to 198, a width of 49.
  spots_.push_back(PictureHotSpot{QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), code, key, control});
}

int CPictureStrip::HitTest(QPoint point) const {
  // The first match wins if spots overlap. The index returned is what the press and hover state
  // stores, so spots must keep their places in the vector.
  for (size_t i = 0; i < spots_.size(); ++i)
    if (spots_[i].rect.contains(point)) return static_cast<int>(i);
  return -1;
}

int CPictureStrip::FindKey(int key, int control) const {
  for (size_t i = 0; i < spots_.size(); ++i)
    if (spots_[i].key == key && spots_[i].control == control) return static_cast<int>(i);
  return -1;
}

// Switching off clears whichever spot is shown without comparing key or control, so an arrow
// pressed with Ctrl is still cleared when Ctrl was let go first.
void CPictureStrip::HighlightKey(int key, int control, bool on) {
  if (on) {
    const int spot = FindKey(key, control);
    if (spot < 0 || spot == keySpot_) return;
    keySpot_ = spot;
    pressed_ = -1;
    shownPressed_ = true;
    update();
  } else if (keySpot_ >= 0) {
    keySpot_ = -1;
    update();
  }
}

void CPictureStrip::mousePressEvent(QMouseEvent* event) {
  const int spot = HitTest(event->position().toPoint());
  if (event->button() == Qt::LeftButton && spot >= 0 && spot != pressed_) {
    grabMouse();
    pressed_ = spot;
    shownPressed_ = true;
    update();
  }
  QWidget::mousePressEvent(event);
}

// Qt reports the second press of a fast pair as a double click; unless it counted as a press,
// quick clicking would lose commands.
void CPictureStrip::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void CPictureStrip::mouseMoveEvent(QMouseEvent* event) {
  const int spot = HitTest(event->position().toPoint());
  // Dragging off the pressed spot shows it raised but keeps it in pressed_, so dragging back
  // presses it again. Hover stays frozen while the button is down.
  if ((event->buttons() & Qt::LeftButton) && pressed_ >= 0) {
    const bool over = spot == pressed_;
    if (over != shownPressed_) {
      shownPressed_ = over;
      update();
    }
  } else if (!(event->buttons() & Qt::LeftButton) && spot != hover_) {
    hover_ = spot;
    update();
  }
  QWidget::mouseMoveEvent(event);
}

void CPictureStrip::mouseReleaseEvent(QMouseEvent* event) {
  const int spot = HitTest(event->position().toPoint());
  // The index is copied because pressed_ is cleared before Notified goes out; a slot then finds
  // the strip idle.
  const int pressed = pressed_;
  if (pressed >= 0) {
    pressed_ = -1;
    shownPressed_ = false;
    releaseMouse();
    update();
  }
  hover_ = spot;
  if (pressed >= 0 && spot == pressed) emit Notified(spots_[static_cast<size_t>(pressed)].code);
  QWidget::mouseReleaseEvent(event);
}

void CPictureStrip::leaveEvent(QEvent* event) {
  if (hover_ >= 0) {
    hover_ = -1;
    update();
  }
  QWidget::leaveEvent(event);
}

void CPictureStrip::paintEvent(QPaintEvent*) {
  // Painting goes to a separate image, so picture_ keeps its unpressed look as the source for the
  // next paint.
  QImage shown = picture_.convertToFormat(QImage::Format_RGB32);
  QPainter p(&shown);
  const int down = keySpot_ >= 0 ? keySpot_ : (shownPressed_ ? pressed_ : -1);
  if (down >= 0) {
    // Source and target have the same size, so nothing is scaled: for a spot covering 150 to 198,
    // columns 150 to 197 land on 151 to 198. The frame then covers the uncovered top and left
    // edge.
    const QRect r = spots_[static_cast<size_t>(down)].rect;
    // The key's face moves one pixel right and down.
    p.drawImage(r.adjusted(1, 1, 0, 0), picture_, r.adjusted(0, 0, -1, -1));
    DrawSpotFrame(p, r, true);
  }
  if (hover_ >= 0 && hover_ != down) DrawSpotFrame(p, spots_[static_cast<size_t>(hover_)].rect, false);
  p.end();
  QPainter(this).drawImage(0, 0, shown);
}

// ---- CPictureHintDlg ----

CPictureHintDlg::CPictureHintDlg(QWidget* parent) : QDialog(parent) {
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  strip_ = new CPictureStrip(this);
  strip_->setObjectName(QStringLiteral("control1088"));
  layout->addWidget(strip_);
  auto* bottom = new QHBoxLayout;
  check_ = new QCheckBox(this);
  check_->setObjectName(QStringLiteral("control1040"));
  close_ = new QPushButton(tr("&Close"), this);
  // Push buttons in a dialog are auto-default; left on, Enter, which is also a keypad key, could
  // press Close.
  close_->setAutoDefault(false);
  bottom->addWidget(check_, 1);
  bottom->addWidget(close_);
  layout->addLayout(bottom);
  connect(close_, &QPushButton::clicked, this, &CPictureHintDlg::reject);
}

bool CPictureHintDlg::Setup(unsigned captionId, unsigned checkTextId, const QImage& picture, bool show) {
  const QString caption = LoadResString(captionId), checkText = LoadResString(checkTextId);
  // Checked before anything is changed, so a failed call leaves the window as it was.
  if (caption.isEmpty() || checkText.isEmpty() || picture.isNull()) return false;
  setWindowTitle(caption);
  check_->setText(checkText);
  check_->setChecked(checkState_ != 0);
  strip_->SetPicture(picture);
  adjustSize();
  if (show) this->show();
  return true;
}

void CPictureHintDlg::reject() {
  // QDialog::reject is not called, so neither finished nor rejected is emitted. The saved state is
  // what a later Setup puts back into the check box.
  checkState_ = check_->isChecked() ? 1 : 0;
  hide();
}

bool CPictureHintDlg::event(QEvent* event) {
  // Keypad keys reach the recording view while this window has the focus.
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && FilterKeyMessage(event))
    return true;
  return QDialog::event(event);
}

// ---- CStepKeypadDlg ----

bool (*CStepKeypadDlg::theCommandSender)(unsigned id) = SendThroughKeyFilter;

CStepKeypadDlg::CStepKeypadDlg(QWidget* parent) : CPictureHintDlg(parent) {
  for (const KeypadSpot& s : kKeypadSpots) Strip()->AddHotSpot(s.left, s.top, s.right, s.bottom, s.code, s.key, s.control);
  connect(Strip(), &CPictureStrip::Notified, this, &CStepKeypadDlg::OnNotify);
  Setup(146, 145, KeypadPicture(), false);
}

// The keypad modifier is tested first: keypad 7 gives 0x60 + 7 = 103, the key of the "7" spot,
// while a 7 from the main row gives 0. Comma and Delete count as the decimal key there. Keypad
// arrows and Enter fall through to the second switch, which ignores the modifier.
int CStepKeypadDlg::KeypadKeyOf(int key, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::KeypadModifier) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return 0x60 + (key - Qt::Key_0);
    switch (key) {
      case Qt::Key_Asterisk: return 0x6A;
      case Qt::Key_Plus: return 0x6B;
      case Qt::Key_Minus: return 0x6D;
      case Qt::Key_Period:
      case Qt::Key_Comma:
      case Qt::Key_Delete: return 0x6E;
      case Qt::Key_Slash: return 0x6F;
      default: break;
    }
  }
  switch (key) {
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    default: return 0;
  }
}

void CStepKeypadDlg::ShowStepKey(int key, Qt::KeyboardModifiers modifiers, bool down) {
  if (!isVisible()) return;
  if (const int vk = KeypadKeyOf(key, modifiers)) Strip()->HighlightKey(vk, (modifiers & Qt::ControlModifier) ? 1 : 0, down);
}

void CStepKeypadDlg::OnNotify(int code) {
  // The limits are the lowest and highest codes in kKeypadSpots; a new spot outside them would
  // need them widened.
  if (code >= 310 && code <= 327) theCommandSender(static_cast<unsigned>(code));
}

QImage CStepKeypadDlg::KeypadPicture() {
  QImage image(kKeypadWidth, kKeypadHeight, QImage::Format_RGB32);
  image.fill(QColor(192, 192, 192));
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont font = p.font();
  font.setPixelSize(14);
  font.setBold(true);
  p.setFont(font);
  QFont small = font;
  small.setPixelSize(10);
  small.setBold(false);
  for (const KeypadSpot& s : kKeypadSpots) {
    const QRect r(QPoint(s.left, s.top), QPoint(s.right - 1, s.bottom - 1));
    p.fillRect(r.adjusted(2, 2, -2, -2), QColor(224, 224, 224));
    p.setPen(QColor(64, 64, 64));
    // drawRect reaches one pixel past its rectangle at the right and bottom, hence -2 there
    // against 1 at the left and top. For a spot covering 150 to 198 the outline runs from 151 to
    // 197, inside the ring where the frame is drawn.
    p.drawRect(r.adjusted(1, 1, -2, -2));
    p.setPen(Qt::black);
    p.drawText(r, Qt::AlignCenter, QString::fromUtf8(s.label));
    if (s.control) {
      p.setFont(small);
      p.drawText(r.adjusted(0, 0, 0, -1), Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("Ctrl"));
      // The next spot's label relies on the large font being back.
      p.setFont(font);
    }
  }
  return image;
}
