/*
 * Builds the two windows of the PDF conversion in code with Qt layouts. The notice starts with
 * empty path fields that SetPaths fills; the question receives its path in the constructor and
 * reports the selected option through Choice. Widgets are created with the dialog as parent, which
 * deletes them with itself.
 */
#include "image/import/pdf_dialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const char kCaption[] = "PDF to Tiff conversion";

// Shows a path that can be selected and copied but not edited. The numeric id becomes the object
// name, so the field can be looked up by it.
QLineEdit* ReadOnlyEdit(int id, const QString& text, QWidget* parent) {
  auto* edit = new QLineEdit(text, parent);
  edit->setReadOnly(true);
  edit->setObjectName(QString::number(id));
  edit->setMinimumWidth(420);
  return edit;
}

}  // namespace

CPDFtoTIFFDlg::CPDFtoTIFFDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromLatin1(kCaption));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Orvanta is converting to TIFF the PDF file:"), this));
  pdf_ = ReadOnlyEdit(IDC_PDF_PATH, QString(), this);
  layout->addWidget(pdf_);
  layout->addWidget(new QLabel(QStringLiteral("Converted file will be saved as "), this));
  tiff_ = ReadOnlyEdit(IDC_TIFF_PATH, QString(), this);
  layout->addWidget(tiff_);
  layout->addWidget(new QLabel(QStringLiteral("Please wait..."), this));
}

void CPDFtoTIFFDlg::SetPaths(const QString& pdf, const QString& tiff) {
  pdf_->setText(pdf);
  tiff_->setText(tiff);
}

CPdfToTiffFileExistDlg::CPdfToTiffFileExistDlg(const QString& tiffPath, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromLatin1(kCaption));
  // Gives the message and path as one string on the dialog itself, since the window shows them in
  // separate widgets.
  setProperty("modalText", QStringLiteral("File already exists: ") + tiffPath);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("File already exists:"), this));
  layout->addWidget(ReadOnlyEdit(IDC_TIFF_PATH, tiffPath, this));
  layout->addWidget(new QLabel(QStringLiteral("It seems to be previously converted version of this pdf."), this));
  // Radio buttons with the same parent exclude each other, so checking one clears the other.
  again_ = new QRadioButton(QStringLiteral("Delete this file and convert PDF again."), this);
  again_->setObjectName(QString::number(IDC_CONVERT_AGAIN));
  use_ = new QRadioButton(QStringLiteral("Don't convert PDF, just use this file."), this);
  use_->setObjectName(QString::number(IDC_USE_FILE));
  // The existing file is kept unless the user asks for a new conversion.
  use_->setChecked(true);
  layout->addWidget(again_);
  layout->addWidget(use_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  // Enter triggers OK, which with the preset option keeps the existing file.
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// Reading one button is enough because the two are exclusive. Cancel does not change the
// selection, so the caller must check the dialog's result before relying on this value.
int CPdfToTiffFileExistDlg::Choice() const { return use_->isChecked() ? kUseFile : kConvertAgain; }
