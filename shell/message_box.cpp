/*
 * Runs a message box whose buttons, icon and size follow from a type word, texts and optional
 * custom captions. The Show methods fill the fields and end in ShowText, which marks the box
 * prepared and calls Run; the show event then lets Prepare measure the text and place the
 * controls. A click goes through Press, which saves the check box state and ends the run with the
 * code for that button position. The free functions build a new box for each call, so no setting
 * passes from one message to the next.
 */
#include "shell/message_box.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "shell/shell_services.h"
#include "platform/ui/modal.h"
#include "platform/resources.h"

namespace {

constexpr unsigned kCaptionYes = 24601, kCaptionNo = 24602, kCaptionCancel = 24603, kCaptionOk = 24604;
constexpr unsigned kCaptionAbort = 24598, kCaptionRetry = 24599, kCaptionIgnore = 24600;

// End codes of the three buttons by layout; 0: the button does nothing.
struct LayoutCodes {
  // Indexed by button position, the same index Press receives, so the order here must match that
  // of the captions.
  int codes[3];
  int shown;
};
// Expects the type without its icon bits: MB_YESNO | MB_ICONQUESTION is 0x24, its layout is 4, and
// the buttons end with IDYES and IDNO. An unknown layout falls back to a single OK. A new layout
// also needs a case in StandardCaptions and in ShownButtons.
LayoutCodes CodesOf(unsigned layout) {
  switch (layout) {
    case MB_OKCANCEL: return {{IDOK, IDCANCEL, 0}, 2};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, IDRETRY, IDIGNORE}, 3};
    case MB_YESNOCANCEL: return {{IDYES, IDNO, IDCANCEL}, 3};
    case MB_YESNO: return {{IDYES, IDNO, 0}, 2};
    case MB_RETRYCANCEL: return {{IDRETRY, IDCANCEL, 0}, 2};
    default: return {{IDOK, 0, 0}, 1};
  }
}

void StandardCaptions(unsigned layout, QString out[3]) {
  unsigned ids[3] = {kCaptionOk, 0, 0};
  switch (layout) {
    case MB_OKCANCEL: ids[1] = kCaptionCancel; break;
    case MB_ABORTRETRYIGNORE: ids[0] = kCaptionAbort, ids[1] = kCaptionRetry, ids[2] = kCaptionIgnore; break;
    case MB_YESNOCANCEL: ids[0] = kCaptionYes, ids[1] = kCaptionNo, ids[2] = kCaptionCancel; break;
    case MB_YESNO: ids[0] = kCaptionYes, ids[1] = kCaptionNo; break;
    case MB_RETRYCANCEL: ids[0] = kCaptionRetry, ids[1] = kCaptionCancel; break;
    default: break;
  }
  // Standard captions are cut to 15 characters; custom ones are not. Positions without an id
  // become empty.
  for (int i = 0; i < 3; ++i) out[i] = ids[i] ? LoadResString(ids[i]).left(15) : QString();
}

// Id 0 stands for "no text", so callers can leave out a caption or the check box.
QString StringOrEmpty(unsigned id) { return id ? LoadResString(id) : QString(); }

int WidestLine(const QFontMetrics& fm, const QString& text) {
  int widest = 0;
  // Measured line by line, because the width of a text with breaks is that of its longest line. An
  // empty text gives 0.
  for (const QString& line : text.split('\n')) widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

QStyle::StandardPixmap IconOf(unsigned type) {
  // The icon sits in the second hex digit. MB_ICONEXCLAMATION and a type without an icon both end
  // at the warning sign.
  switch (type & 0xF0) {
    case MB_ICONSTOP: return QStyle::SP_MessageBoxCritical;
    case MB_ICONQUESTION: return QStyle::SP_MessageBoxQuestion;
    case MB_ICONINFORMATION: return QStyle::SP_MessageBoxInformation;
    default: return QStyle::SP_MessageBoxWarning;
  }
}

}  // namespace

CMessageBoxDlg::CMessageBoxDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("[Message Box Title]"));
  const char* names[3] = {"first", "second", "third"};
  const QString templateCaptions[3] = {QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("[Button]")};
  for (int i = 0; i < 3; ++i) {
    // These captions are placeholders until Prepare replaces them. No layout object is used:
    // Prepare sets the geometry by hand.
    buttons_[i] = new QPushButton(templateCaptions[i], this);
    buttons_[i]->setObjectName(QString::fromLatin1(names[i]));
    connect(buttons_[i], &QPushButton::clicked, this, [this, i] { Press(i); });
  }
  buttons_[0]->setDefault(true);
  icon_ = new QLabel(this);
  text_ = new QLabel(this);
  // Plain text keeps Qt from reading a message that contains angle brackets as markup.
  text_->setTextFormat(Qt::PlainText);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  check_ = new QCheckBox(this);
}

int CMessageBoxDlg::ShownButtons() const {
  if (!customCaptions_) return CodesOf(Layout()).shown;
  switch (Layout()) {
    case MB_ABORTRETRYIGNORE:
    case MB_YESNOCANCEL: return 3;
    case MB_OKCANCEL:
    case MB_YESNO:
    case MB_RETRYCANCEL: return 2;
    default: return 1;
  }
}

int CMessageBoxDlg::ShowText(const QString& caption, const QString& text, const QString& checkText, unsigned type,
                             int* checkState) {
  caption_ = caption;
  message_ = text;
  checkText_ = checkText;
  type_ = type;
  // The shared end of the Show methods. Run blocks until the box closes, and Press has updated
  // checkState_ by then. With the check box hidden Press leaves the field alone, so the caller
  // gets its own initial value back.
  checkState_ = checkState ? *checkState : 1;
  prepared_ = true;
  const int result = Run();
  if (checkState) *checkState = checkState_;
  return result;
}

int CMessageBoxDlg::ShowIds(unsigned captionId, unsigned textId, unsigned checkTextId, unsigned type,
                            int* checkState) {
  return ShowText(StringOrEmpty(captionId), StringOrEmpty(textId), StringOrEmpty(checkTextId), type, checkState);
}

int CMessageBoxDlg::ShowWithButtons(unsigned captionId, unsigned textId, unsigned checkTextId, const QString& first,
                                    const QString* second, const QString* third, int* checkState) {
  customCaptions_ = true;
  captions_[0] = first;
  captions_[1] = second ? *second : QString();
  captions_[2] = third ? *third : QString();
  // The layout decides the end codes, whatever the captions say: one button returns IDOK, two
  // return IDYES or IDNO, three add IDCANCEL. A null `second` gives one button even if `third` is
  // set.
  const unsigned layout = !second ? MB_OK : !third ? MB_YESNO : MB_YESNOCANCEL;
  return ShowIds(captionId, textId, checkTextId, layout, checkState);
}

int CMessageBoxDlg::ShowButtonIds(unsigned captionId, unsigned textId, unsigned checkTextId, unsigned first,
                                  unsigned second, unsigned third, unsigned extraType, int* checkState,
                                  int defaultButton) {
  customCaptions_ = true;
  captions_[0] = StringOrEmpty(first);
  captions_[1] = StringOrEmpty(second);
  captions_[2] = StringOrEmpty(third);
  defaultButton_ = defaultButton;
  const unsigned layout = !second ? MB_OK : !third ? MB_YESNO : MB_YESNOCANCEL;
  // `extraType` is for icon bits: MB_YESNO | MB_ICONSTOP is 0x14. Anything in its low four bits
  // would change the layout.
  return ShowIds(captionId, textId, checkTextId, layout | extraType, checkState);
}

int CMessageBoxDlg::ShowChoiceIds(unsigned captionId, unsigned textId, unsigned first, unsigned second,
                                  unsigned third, int defaultButton, uint8_t enabledMask) {
  customCaptions_ = true;
  captions_[0] = StringOrEmpty(first);
  captions_[1] = StringOrEmpty(second);
  captions_[2] = StringOrEmpty(third);
  // Run does not reset the default button, the mask or hasCheckBox_, so they stay in force if the
  // same object is shown again.
  defaultButton_ = defaultButton;
  enabledMask_ = enabledMask;
  hasCheckBox_ = false;
  return ShowIds(captionId, textId, 0, MB_YESNOCANCEL, nullptr);
}

int CMessageBoxDlg::ShowChoice(unsigned captionId, const QString& text, unsigned first, unsigned second) {
  customCaptions_ = true;
  captions_[0] = StringOrEmpty(first);
  captions_[1] = StringOrEmpty(second);
  captions_[2].clear();
  hasCheckBox_ = false;
  return ShowText(StringOrEmpty(captionId), text, QString(), MB_YESNO, nullptr);
}

int CMessageBoxDlg::ShowPlain(const QString& caption, const QString& text, unsigned type) {
  hasCheckBox_ = false;
  return ShowText(caption, text, QString(), type, nullptr);
}

int CMessageBoxDlg::Run() {
  if (!prepared_) return -1;
  setProperty("modalText", message_);
  setWindowTitle(caption_);  // before the run, so that the run is logged under it
  const int result = RunModal(*this);
  // What the window's destruction clears: the next run needs preparing again.
  prepared_ = false;
  // Custom captions hold for one run; without this a later ShowPlain on the same object would show
  // empty buttons.
  customCaptions_ = false;
  for (QString& c : captions_) c.clear();
  return result;
}

void CMessageBoxDlg::Press(int index) {
  const int code = CodesOf(Layout()).codes[index];
  // The state must be saved before the run ends, because ShowText copies it to the caller right
  // afterwards.
  if (checkShown_) checkState_ = check_->isChecked() ? 1 : 0;
  // Code 0 marks a position the layout does not use, and the box stays open.
  if (code) done(code);
}

void CMessageBoxDlg::reject() {
  // Escape returns the code of the second position, not always IDCANCEL: IDNO for MB_YESNOCANCEL
  // and IDRETRY for MB_ABORTRETRYIGNORE. With a single OK, or with the second button disabled, it
  // does nothing and the box stays open.
  if (CodesOf(Layout()).codes[1] && buttons_[1]->isVisible() && buttons_[1]->isEnabled()) Press(1);
}

void CMessageBoxDlg::showEvent(QShowEvent* event) {
  // Comes first because it gives the box its size and enables the buttons, which the choice of
  // default below depends on.
  Prepare();
  QDialog::showEvent(event);
  for (QPushButton* b : buttons_) b->setDefault(false);
  QPushButton* chosen = buttons_[0];
  // Positions count from 1. Any value other than 2 or 3, such as the initial -1, or a disabled
  // choice leaves the first button as default.
  if ((defaultButton_ == 2 || defaultButton_ == 3) && buttons_[defaultButton_ - 1]->isEnabled()) {
    chosen = buttons_[defaultButton_ - 1];
  }
  chosen->setDefault(true);
  chosen->setFocus();
}

// Sizes and places the controls to the text.
void CMessageBoxDlg::Prepare() {
  setWindowTitle(caption_);
  const unsigned layout = Layout();
  const int shown = ShownButtons();
  // Qt's window geometry is the client area: the frame and caption come from the window manager,
  // so their sizes in the box's formulas are 0 here.
  const QFontMetrics fm(font());
  const int tm = fm.lineSpacing();
  const QStyle* s = style();

  const int textW = WidestLine(fm, message_);
  const int textH = tm * static_cast<int>(message_.count('\n') + 1);
  const int edge = s->pixelMetric(QStyle::PM_DefaultFrameWidth);
  const int checkW = fm.horizontalAdvance(checkText_) + 2 * (s->pixelMetric(QStyle::PM_IndicatorWidth) + edge) + 2;
  // A check box without its text has nothing to say: it is not shown.
  checkShown_ = hasCheckBox_ && !checkText_.isEmpty();
  // A hidden check box takes no height, so the buttons move up to the message.
  const int checkH = checkShown_ ? std::max(tm, 2 * (s->pixelMetric(QStyle::PM_IndicatorHeight) + edge) + 2) : 0;
  const int iconSize = s->pixelMetric(QStyle::PM_MessageBoxIconSize);
  const int iconW = iconSize, iconH = iconSize;
  // The template's button: 50 x 14 dialog units.
  const int w = fm.averageCharWidth() * 50 / 4;
  int h = tm * 14 / 8;
  qsizetype breaks = 0;
  if (customCaptions_) {
    for (const QString& c : captions_) breaks = std::max(breaks, c.count('\n'));
  }
  // Each further caption line adds three quarters of the height, rounded: with h = 28 and one
  // break, (84 + 2) / 4 = 21 makes it 49. The caption with the most lines sets the height for all
  // buttons.
  h += (h * static_cast<int>(breaks) * 3 + 2) / 4;
  const int rowW = shown == 3 ? 3 * w + 2 * tm : shown == 2 ? 2 * w + tm : w;

  // The widest of message, check box and button row decides, plus a margin of one line height on
  // either side.
  const int W = std::max({iconW + 2 * tm + textW, checkW, rowW}) + 2 * tm;
  const int bodyH = std::max(textH, iconH);
  // The four line heights lie above the body, below it, between check box and buttons, and under
  // the buttons. With tm = 16, one line of text, a 32-pixel icon, no check box and h = 28, H is 32
  // + 64 + 28 = 124.
  const int H = bodyH + 4 * tm + h + checkH;
  setFixedSize(W, H);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centred on the primary screen, not over the parent window.
    const QRect desktop = screen->geometry();
    move(desktop.x() + (desktop.width() - W) / 2, desktop.y() + (desktop.height() - H) / 2);
  }

  // When the message sets the width, W is iconW + textW + 4 * tm and iconX comes out as exactly
  // tm.
  const int iconX = (W - 2 * tm - iconW - textW) / 2;
  // The lower of icon and text is centred against the higher: beside a 32-pixel icon, a 16-pixel
  // text with tm = 16 starts at 16 + 8 = 24.
  icon_->setGeometry(iconX, iconH < textH ? tm + (textH - iconH) / 2 : tm, iconW, iconH);
  icon_->setPixmap(s->standardIcon(IconOf(type_), nullptr, this).pixmap(iconW, iconH));
  text_->setGeometry(iconX + iconW + tm, textH < iconH ? tm + (iconH - textH) / 2 : tm, textW, textH);
  text_->setText(message_);
  check_->setGeometry((W - checkW) / 2, bodyH + 2 * tm, checkW, checkH);
  check_->setText(checkText_);
  check_->setChecked(checkState_ != 0);
  check_->setVisible(checkShown_);

  QString captions[3];
  if (customCaptions_) {
    std::copy(std::begin(captions_), std::end(captions_), captions);
  } else {
    StandardCaptions(layout, captions);
  }
  const int y = H - h - tm;
  const int x0 = (W - rowW) / 2;
  bool widened = false;
  for (int i = 0; i < 3; ++i) {
    QPushButton* b = buttons_[i];
    b->setVisible(i < shown);
    b->setText(captions[i]);
    int width = w;
    // A caption wider than its button widens it, with h as padding. MB_OK is outside this range,
    // so a lone button keeps the standard width.
    if (i < shown && layout >= MB_OKCANCEL && layout <= MB_RETRYCANCEL) {
      const int need = WidestLine(b->fontMetrics(), captions[i]) + h;
      if (width < need) {
        width = need;
        widened = true;
      }
    }
    // The position assumes standard widths; if any button was widened, the pass below moves them
    // all.
    b->setGeometry(x0 + i * (w + tm), y, width, h);
  }
  if (widened) {
    int sum = 0;
    for (int i = 0; i < shown; ++i) sum += buttons_[i]->width();
    // The free width is split into six parts, two of them left of the first button. With W = 400
    // and widths 100 and 140 the gap is 160 / 6 = 26, and the buttons start at 52 and 178.
    const int gap = (W - sum) / 6;
    int x = 2 * gap;
    for (int i = 0; i < shown; ++i) {
      buttons_[i]->move(x, y);
      x += buttons_[i]->width() + gap;
    }
  }
  // Mask 5 disables the middle button, since 5 & (4 >> 1) is 0; the initial 7 enables all three.
  for (int i = 0; i < 3; ++i) buttons_[i]->setEnabled(enabledMask_ & (4 >> i));
}

int ShowMessageBox(unsigned captionId, unsigned textId, unsigned checkTextId, unsigned type, int* checkState) {
  CMessageBoxDlg box(ShellFrame().MainWindow());
  return box.ShowIds(captionId, textId, checkTextId, type, checkState);
}

int ShowMessageBoxCaption(unsigned captionId, const QString& text, unsigned checkTextId, unsigned type,
                          int* checkState) {
  CMessageBoxDlg box(ShellFrame().MainWindow());
  return box.ShowText(StringOrEmpty(captionId), text, StringOrEmpty(checkTextId), type, checkState);
}

int ShowMessageBoxButtons(unsigned captionId, unsigned textId, unsigned checkTextId, const QString& first,
                          const QString* second, const QString* third, int* checkState) {
  CMessageBoxDlg box(ShellFrame().MainWindow());
  return box.ShowWithButtons(captionId, textId, checkTextId, first, second, third, checkState);
}

int ShowMessageBoxButtonIds(unsigned captionId, unsigned textId, unsigned checkTextId, unsigned first,
                            unsigned second, unsigned third, unsigned extraType, int* checkState,
                            int defaultButton) {
  CMessageBoxDlg box(ShellFrame().MainWindow());
  return box.ShowButtonIds(captionId, textId, checkTextId, first, second, third, extraType, checkState,
                           defaultButton);
}

int ShowMessageBoxChoice(unsigned captionId, unsigned textId, unsigned first, unsigned second, unsigned third,
                         int defaultButton, uint8_t enabledMask) {
  CMessageBoxDlg box(ShellFrame().MainWindow());
  return box.ShowChoiceIds(captionId, textId, first, second, third, defaultButton, enabledMask);
}
