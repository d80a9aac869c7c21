/*
 * Builds and drives the splash window, the About box, the paged credits and the About Help dialog.
 * The About box constructor lays out the controls, plays a sound and may start a closing timer; a
 * double-click then opens the information panel or the credits. OK, Cancel and the timeout all end
 * in done, which resumes MIDI playback if the sound had to suspend it. The credit texts are
 * scrambled in the string resources and decoded page by page as Next is pressed. Links are labels
 * that paint themselves and open their target when the mouse is released.
 */
#include "app/about_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "app/notation_app.h"
#include "settings/settings_records.h"
#include "app/shell_utilities.h"
#include "app/startup_services.h"
#include "platform/resources.h"
#include "platform/ui/key_state.h"
#include "platform/ui/modal.h"
#include "platform/ui/sound_player.h"
#include "shell/settings_load.h"

namespace {

constexpr unsigned kInfoPanelFormat = 24;
constexpr unsigned kCreditsFirst = 240;
constexpr unsigned kCaptionDevelopers = 246;
constexpr unsigned kCaptionMusic = 247;
constexpr unsigned kOk = 24604;
constexpr int kSplashMs = 3000;
constexpr int kAutoCloseMs = 15000;
constexpr char16_t kScrambleConstant = 0x80;
// The leading space separates the number from the word "Version" in the About box; the information
// panel receives the same string, space included.
constexpr const char* kVersion = " 3.4.0";
constexpr const char* kCompilationDate = "May  7 2005";

QPixmap ResourceImage(const char* name) { return QPixmap(QStringLiteral(":/resources/images/") + name); }

// A resource that cannot be opened yields an empty array, which the callers pass on to PlayAsync
// unchecked.
QByteArray Wave200() {
  QFile file(QStringLiteral(":/resources/sounds/wave_200.wav"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// CAboutDlg::Control looks widgets up by this object name, so both must build it the same way.
void SetId(QWidget* w, int id) { w->setObjectName(QStringLiteral("id%1").arg(id)); }

}  // namespace

// ---- Splash

CSplashDlg::CSplashDlg() : QDialog(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
  // Closing also deletes the object, so it must be created with new, and pointers to it must not
  // be used after the window has closed.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* picture = new QLabel(this);
  const QPixmap bitmap = ResourceImage("bitmap_290.png");
  picture->setPixmap(bitmap);
  if (!bitmap.isNull()) setFixedSize(bitmap.size());
  // The template's OK and Cancel buttons exist, hidden.
  for (const char* text : {"OK", "Cancel"}) (new QPushButton(QString::fromLatin1(text), this))->hide();
}

void CSplashDlg::Create() {
  show();
  timer2_ = startTimer(kSplashMs);
}

void CSplashDlg::Close() {
  // Both the timeout and outside callers come through here. Clearing the id makes a second call
  // skip killTimer.
  if (timer2_) killTimer(timer2_);
  timer2_ = 0;
  close();
}

void CSplashDlg::timerEvent(QTimerEvent* event) {
  if (event->timerId() == timer2_) Close();
  else QDialog::timerEvent(event);
}

// ---- Link static

CLinkStatic::CLinkStatic(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setCursor(Qt::PointingHandCursor);
  setAlignment(Qt::AlignCenter);
}

// Replaces QLabel's painting altogether: the text is drawn centred, blue and underlined, whatever
// alignment or text colour the label has been given.
void CLinkStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QFont font = this->font();
  font.setUnderline(true);
  painter.setFont(font);
  painter.setPen(QColor(0, 0, 255));
  painter.drawText(rect(), Qt::AlignCenter, text());
}

void CLinkStatic::mousePressEvent(QMouseEvent* event) {
  // The grab brings the release here even when the button goes up outside the label, so the
  // pressed state is cleared in that case too.
  grabMouse();
  pressed_ = true;
  QLabel::mousePressEvent(event);
}

void CLinkStatic::mouseReleaseEvent(QMouseEvent* event) {
  // A click counts only if it began on this label and ends inside it; dragging off before letting
  // go cancels it.
  if (pressed_) {
    releaseMouse();
    pressed_ = false;
    if (rect().contains(event->position().toPoint())) {
      if (!Address.isEmpty()) {
        RunProgram(Address);
      } else {
        // With no Address the label's own text is the target. An @ in it marks a mail address and
        // gets the mail prefix; other text goes through unchanged.
        QString target = text();
        if (target.contains('@')) target.prepend(QStringLiteral("mailto:"));
        RunProgram(target);
      }
    }
  }
  QLabel::mouseReleaseEvent(event);
}

// ---- About box

CAboutDlg::CAboutDlg(bool autoClose, const StartupServices& services, QWidget* parent)
    : QDialog(parent), autoClose_(autoClose), midi_(*services.currentMidiDoc), sounds_(*services.sounds) {
  // The initializers above dereference currentMidiDoc and sounds into reference members, so both
  // must be non-null and outlive the box.
  setWindowTitle(QStringLiteral("About Orvanta 3.4 Vellora Edition"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  layout->addLayout(top);

  icon_ = new QLabel(this);
  SetId(icon_, IDC_ICON);
  icon_->setPixmap(ResourceImage("icon_128.png"));
  icon_->setAlignment(Qt::AlignTop);
  top->addWidget(icon_);

  auto* texts = new QVBoxLayout;
  top->addLayout(texts, 1);
  auto* title = new QLabel(LoadResString(57344), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  texts->addWidget(title);
  texts->addWidget(new QLabel(QStringLiteral("Version") + QString::fromLatin1(kVersion), this));
  texts->addWidget(new QLabel(QStringLiteral("Copyright \u00A9 Kestrune. All rights reserved."), this));
  texts->addWidget(new QLabel(QStringLiteral("Kestrune Music Software\nVellora Park 3\n4400 Orvanta"), this));
  auto* hiddenText = new QLabel(this);
  SetId(hiddenText, IDC_STATIC_TEXT);
  texts->addWidget(hiddenText);
  auto* link = new CLinkStatic(QString(), this);
  SetId(link, IDC_LINK);
  texts->addWidget(link);
  texts->addStretch();

  picture_ = new QLabel(this);
  SetId(picture_, IDC_PICTURE);
  picture_->setPixmap(ResourceImage("bitmap_196.png"));
  // The picture sits a fifth of its height lower.
  picture_->setContentsMargins(0, picture_->pixmap().height() / 5, 0, 0);
  picture_->setAlignment(Qt::AlignTop);
  top->addWidget(picture_);

  auto* ok = new QPushButton(LoadResString(kOk), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CAboutDlg::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  layout->addLayout(buttons);

  panel_ = new QPlainTextEdit(this);
  SetId(panel_, IDC_PANEL);
  panel_->setReadOnly(true);
  panel_->setTabStopDistance(panel_->fontMetrics().averageCharWidth() * 4);  // 16 dialog units
  panel_->setMinimumHeight(panel_->fontMetrics().lineSpacing() * 8);
  layout->addWidget(panel_);

  hiddenText->hide();
  link->hide();
  panel_->hide();
  // This constraint ties the box to the layout's size hint, so it grows when TogglePanel shows the
  // panel and shrinks when the panel is hidden again.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Holding Shift while the box is being created keeps it silent.
  if (!ShiftHeld()) PlaySound();
  if (autoClose_) timer1_ = startTimer(kAutoCloseMs);
}

CAboutDlg::~CAboutDlg() = default;

int CAboutDlg::DoModal() { return RunModal(*this); }

QWidget* CAboutDlg::Control(int id) const { return findChild<QWidget*>(QStringLiteral("id%1").arg(id)); }

// isHidden reads the panel's own flag, so the answer holds even while the box itself is not on
// screen, when isVisible would be false.
bool CAboutDlg::PanelShown() const { return !panel_->isHidden(); }

void CAboutDlg::PlaySound() {
  const QByteArray wave = Wave200();
  // Playback is left alone when the first attempt succeeds. Otherwise the result of the suspend is
  // kept in transportPaused_, which tells done whether there is something to resume.
  if (sounds_.PlayAsync(wave)) return;
  // No sound device free: pause what plays, silence the drum channel, try once more.
  transportPaused_ = midi_.SuspendMidiPlayback();
  if (theApp) theApp->SendMidiMessage(0x99000000, 0);
  sounds_.PlayAsync(wave);
}

void CAboutDlg::accept() {
  // Any press of OK ends the automatic closing, even one with Shift, so a box kept open that way
  // no longer goes away by itself.
  if (autoClose_ && timer1_) killTimer(timer1_), timer1_ = 0;
  if (ShiftHeld()) {
    sounds_.PlayAsync(Wave200());
    return;
  }
  // The sound stops before QDialog::accept, which calls done, so the stop request comes ahead of
  // the resumed MIDI playback.
  sounds_.Stop();
  QDialog::accept();
}

void CAboutDlg::reject() {
  if (autoClose_ && timer1_) killTimer(timer1_), timer1_ = 0;
  sounds_.Stop();
  QDialog::reject();
}

void CAboutDlg::timerEvent(QTimerEvent* event) {
  // The timeout gives the same result as Cancel. It calls the base class directly, yet done still
  // runs because it is virtual, so suspended playback resumes.
  if (event->timerId() == timer1_ && timer1_) {
    killTimer(timer1_);
    timer1_ = 0;
    QDialog::reject();
    return;
  }
  QDialog::timerEvent(event);
}

void CAboutDlg::done(int result) {
  if (transportPaused_) midi_.ResumeMidiPlayback();
  // Clearing the flag keeps a further call from resuming playback twice.
  transportPaused_ = false;
  QDialog::done(result);
}

void CAboutDlg::TogglePanel() {
  if (PanelShown()) {
    panel_->hide();
    return;
  }
  // Adds the whole seconds since StartTick to the stored total; only this local copy changes. A
  // total of 7384 is shown as 2 hours (7384 / 3600), 3 minutes (123 % 60) and 4 seconds (7384 %
  // 60).
  uint32_t total = theApplicationSettings.totalRunSeconds;
  if (theApp) total += (TickCount() - theApp->StartTick()) / 1000;
  const std::string format = LoadResString8(kInfoPanelFormat);
  // The resource string is the printf format, so its placeholders must match these arguments in
  // type and order: a string, seven integers and a string.
  const QString text = QString::asprintf(format.c_str(), kVersion, 93, int(theApplicationSettings.runCount),
                                         int(total / 3600), int(total / 60 % 60), int(total % 60),
                                         int(theScoreDocumentSettings.recognitionCount),
                                         int(theScoreDocumentSettings.midiConversionCount), kCompilationDate);
  panel_->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  panel_->show();
}

void CAboutDlg::mouseDoubleClickEvent(QMouseEvent* event) {
  // The key test comes first, so with Shift and Ctrl held a double-click on the icon toggles the
  // panel instead of opening the credits.
  if (ShiftAndCtrlHeld()) {
    QApplication::beep();
    TogglePanel();
  } else if (icon_->geometry().contains(event->position().toPoint())) {
    CCreditsDlg credits(this);
    RunModal(credits);
  }
  QDialog::mouseDoubleClickEvent(event);
}

// ---- Credits

CCreditsDlg::CCreditsDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Publisher"));
  auto* layout = new QHBoxLayout(this);
  auto* icon = new QLabel(this);
  icon->setPixmap(ResourceImage("icon_128.png"));
  icon->setAlignment(Qt::AlignTop);
  layout->addWidget(icon);
  text_ = new QPlainTextEdit(this);
  SetId(text_, 1152);
  text_->setReadOnly(true);
  text_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; }"));
  text_->setMinimumSize(360, 220);
  layout->addWidget(text_, 1);
  auto* buttons = new QVBoxLayout;
  next_ = new QPushButton(QStringLiteral("Next"), this);
  next_->setDefault(true);
  connect(next_, &QPushButton::clicked, this, &CCreditsDlg::accept);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  // Although the button is hidden, Escape still closes the dialog on any page through the
  // inherited reject.
  cancel->hide();
  buttons->addWidget(next_);
  buttons->addStretch();
  layout->addLayout(buttons);
  // Page 0 is shown here, so counter_ starts at 1, the page the next press asks for. ShowPage
  // writes to text_, which must exist by now.
  ShowPage(0);
  counter_ = 1;
}

QString CCreditsDlg::Scramble(const QString& text) {
  QString out = text;
  // XOR with 0x80 serves both directions: 'A' (0x41) is stored as 0xC1 and comes back as 0x41.
  // Control characters pass unchanged, which keeps line breaks intact. The round trip needs both
  // forms above 31, so the text must avoid 0x80 to 0x9F.
  for (QChar& c : out)
    if (c.unicode() > 31) c = QChar(char16_t(c.unicode() ^ kScrambleConstant));
  return out;
}

void CCreditsDlg::ShowPage(int n) {
  if (n < 0 || n > 4) return;
  text_->setPlainText(Scramble(LoadResString(kCreditsFirst + n)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// The counter runs one past the last page, so that the sixth press closes.
void CCreditsDlg::accept() {
  if (counter_ > 5) {
    QDialog::accept();
    return;
  }
  // Presses one to four show pages 1 to 4. The fifth asks for page 5, which ShowPage ignores, and
  // just raises the counter to 6.
  ShowPage(counter_);
  ++counter_;
  // Tested after the increment: 3 means page 2 has just appeared, 5 means page 4, the last one.
  if (counter_ == 3) setWindowTitle(LoadResString(kCaptionDevelopers));
  if (counter_ == 5) {
    setWindowTitle(LoadResString(kCaptionMusic));
    next_->setText(LoadResString(kOk));
  }
}

void CCreditsDlg::mouseDoubleClickEvent(QMouseEvent* event) {
  if (ShiftHeld()) {
    // Turns the shown page back into its stored form, for pasting elsewhere. Escaping must follow
    // scrambling, since scrambling can itself produce a backslash: U+00DC becomes 0x5C. A line
    // break ends up as the four characters \r\n.
    QString stored;
    for (const QChar c : Scramble(text_->toPlainText().replace('\n', QStringLiteral("\r\n")))) {
      if (c == '\\') stored += QStringLiteral("\\\\");
      else if (c == '\r') stored += QStringLiteral("\\r");
      else if (c == '\n') stored += QStringLiteral("\\n");
      else stored += c;
    }
    text_->setPlainText(stored);
    text_->selectAll();
    QApplication::clipboard()->setText(stored);
  }
  QDialog::mouseDoubleClickEvent(event);
}

// ---- About Help

CAboutHelpDlg::CAboutHelpDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Help"));
  auto* layout = new QVBoxLayout(this);
  auto paragraph = [&](const QString& text) {
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    layout->addWidget(label);
  };
  // Address stays empty here, so a click opens the label's text, which must therefore be the
  // complete address.
  auto linkTo = [&](int id, const char* address) {
    auto* link = new CLinkStatic(QString::fromLatin1(address), this);
    SetId(link, id);
    layout->addWidget(link);
  };
  paragraph(QStringLiteral("The help of Orvanta opens from the Help menu. Its pages are also on the web:"));
  linkTo(1090, "https://orvanta.kestrune.example/help/");
  paragraph(QStringLiteral("The manual \"Using Orvanta 3.pdf\" lies beside the program; utilities and updates "
                           "can be downloaded from:"));
  linkTo(1089, "https://orvanta.kestrune.example/downloads/");
  paragraph(QStringLiteral("More about Kestrune:"));
  linkTo(1088, "https://www.kestrune.example/");
  auto* ok = new QPushButton(LoadResString(kOk), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignRight);
}
