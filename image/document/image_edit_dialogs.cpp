/*
 * Asks the user for a rotation angle and mode or for a grey threshold, in two modal dialogs
 * wrapped by Run functions. A Run function copies the caller's values into the dialog's public
 * members, the dialog loads them into its widgets as it opens, and closing by OK copies the
 * widgets back. Members must therefore be set before the modal run. Cancel leaves the caller's
 * values alone. The threshold dialog can also end through Preview, which hands back the level and
 * remembers the window's place.
 */
#include "image/document/image_edit_dialogs.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/resources.h"
#include "platform/ui/modal.h"
#include "shell/message_box.h"
#include "shell/shell_services.h"

namespace {

constexpr unsigned kProgramTitle = 57344;

// The connections reach the virtual accept, so a dialog's own override runs on OK and can refuse
// to close.
QDialogButtonBox* ImageDialogButtons(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace

// ---- Rotate ----

CRotateDlg::CRotateDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Rotate"));
  setProperty("templateId", kTemplateId);
  angle_ = new QLineEdit(this);
  angle_->setObjectName(QString::number(kAngle));
  auto* mode = new QGroupBox(QStringLiteral("Mode"), this);
  modes_[0] = new QRadioButton(QStringLiteral("&Clip image"), mode);
  modes_[1] = new QRadioButton(QStringLiteral("E&xpand image"), mode);
  auto* m = new QVBoxLayout(mode);
  for (int i = 0; i < 2; ++i) {
    // Relies on kExpand being kClip + 1: the buttons are named 1056 and 1057, and the index is
    // also the m_nMode value.
    modes_[i]->setObjectName(QString::number(kClip + i));
    m->addWidget(modes_[i]);
  }
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Angle in degrees"), this));
  row->addWidget(angle_);
  layout->addLayout(row);
  layout->addWidget(mode);
  layout->addWidget(ImageDialogButtons(this));
}

void CRotateDlg::showEvent(QShowEvent* event) {
  // QString::number gives six significant digits, so 12.3456789 is shown as 12.3457, and OK then
  // reads back the rounded text.
  angle_->setText(QString::number(m_dAngle));
  modes_[m_nMode == 0 ? 0 : 1]->setChecked(true);
  QDialog::showEvent(event);
}

void CRotateDlg::accept() {
  bool ok = false;
  const double angle = angle_->text().trimmed().toDouble(&ok);
  if (!ok) {
    CMessageBoxDlg box(ShellFrame().MainWindow());
    box.ShowText(LoadResString(kProgramTitle), QStringLiteral("Please enter a number."), QString(), MB_ICONEXCLAMATION,
                 nullptr);
    angle_->setFocus();
    angle_->selectAll();
    return;
  }
  m_dAngle = angle;
  m_nMode = modes_[0]->isChecked() ? 0 : 1;
  QDialog::accept();
}

// ---- Thresholding ----

CThresholdDlg::CThresholdDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Thresholding"));
  setProperty("templateId", kTemplateId);
  message_ = new QLabel(
      QStringLiteral("This image was scanned and saved as a gray image and need to be converted to black and white."),
      this);
  message_->setObjectName(QString::number(kMessage));
  message_->setWordWrap(true);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName(QString::number(kSlider));
  slider_->setRange(0, 255);
  auto* preview = new QPushButton(QStringLiteral("Preview"), this);
  preview->setObjectName(QString::number(kPreview));
  // Keeps Preview from becoming the default button when it has the focus, so Enter still means OK.
  preview->setAutoDefault(false);
  connect(preview, &QPushButton::clicked, this, [this] { OnPreview(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(message_);
  layout->addWidget(new QLabel(QStringLiteral("Please select threshold level:"), this));
  layout->addWidget(slider_);
  auto* labels = new QHBoxLayout;
  labels->addWidget(new QLabel(QStringLiteral("Lightest"), this));
  labels->addStretch();
  labels->addWidget(new QLabel(QStringLiteral("Darkest"), this));
  layout->addLayout(labels);
  auto* row = new QHBoxLayout;
  row->addWidget(preview);
  row->addStretch();
  row->addWidget(ImageDialogButtons(this));
  layout->addLayout(row);
  setMinimumWidth(360);
}

void CThresholdDlg::OnInitDialog() {
  if (m_rect.right() != m_rect.left()) {
    QRect place = m_rect;
    // Kept on the screen it was left on (or the primary one).
    if (const QScreen* screen = QGuiApplication::screenAt(place.center()) ? QGuiApplication::screenAt(place.center())
                                                                           : QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      // The inner max keeps the upper bound from falling below the lower one, which std::clamp
      // requires; a dialog wider than the area lines up with its left edge. With an area from 0 to
      // 1919 and a width of 400, a left of 1800 becomes 1519.
      place.moveLeft(std::clamp(place.left(), area.left(), std::max(area.left(), area.right() - place.width())));
      place.moveTop(std::clamp(place.top(), area.top(), std::max(area.top(), area.bottom() - place.height())));
    }
    setGeometry(place);
  }
  message_->setVisible(m_bShowMessage != 0);
  slider_->setValue(std::clamp(m_nLevel, 0, 255));
  // The wrapped message takes the lines it needs at the dialog's width.
  const QMargins margins = layout()->contentsMargins();
  message_->setMinimumHeight(message_->heightForWidth(std::max(width(), minimumWidth()) - margins.left() - margins.right()));
  if (m_rect.right() == m_rect.left()) adjustSize();
}

int CThresholdDlg::DoModal() {
  OnInitDialog();
  const int result = RunModal(*this);
  // QDialog::Rejected is 0 and becomes 2, the value of kThresholdCancel; OK (1) and Preview (2012)
  // pass through unchanged.
  return result == QDialog::Rejected ? 2 : result;
}

void CThresholdDlg::accept() {
  m_nLevel = slider_->value();
  QDialog::accept();
}

void CThresholdDlg::OnPreview() {
  m_nLevel = slider_->value();
  // Taken before done hides the window. geometry() leaves out the frame, matching the setGeometry
  // call that restores it.
  m_rect = geometry();
  done(kPreview);
}

int RunThresholdDialog(int level) {
  CThresholdDlg dialog;
  dialog.m_nLevel = level;
  return dialog.DoModal() == QDialog::Accepted ? dialog.m_nLevel : level;
}

int RunRotateDialog(double& angle, int& mode) {
  CRotateDlg dialog(ShellFrame().MainWindow());
  dialog.m_dAngle = angle;
  dialog.m_nMode = mode;
  // Both references are written only after OK, so a cancelled run changes neither.
  if (RunModal(dialog) != QDialog::Accepted) return 2;
  angle = dialog.m_dAngle;
  mode = dialog.m_nMode;
  return 1;
}

int RunThresholdPreviewDialog(int& level) {
  // Shared by all calls and updated only by Preview; a run ended by OK or Cancel keeps the earlier
  // place.
  static QRect place;  // where a Preview left the dialog
  CThresholdDlg dialog(ShellFrame().MainWindow());
  dialog.m_nLevel = level;
  dialog.m_rect = place;
  // Must come before DoModal, whose OnInitDialog reads the flag.
  dialog.HideMessage();
  const int result = dialog.DoModal();
  if (result == kThresholdPreview) place = dialog.m_rect;
  // Preview also updates the level, so a caller can show its effect and pass the same variable to
  // the next run.
  if (result == kThresholdOk || result == kThresholdPreview) level = dialog.m_nLevel;
  return result == kThresholdOk || result == kThresholdPreview ? result : kThresholdCancel;
}
