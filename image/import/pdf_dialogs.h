// The two windows of the PDF import: the notice shown while a PDF file is converted, and the
// question asked when its TIFF file already exists.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QRadioButton;

// "PDF to Tiff conversion" notice (template 301), shown modeless; it has no buttons.
class CPDFtoTIFFDlg : public QDialog {
  Q_OBJECT

 public:
  enum { kTemplateId = 301, IDC_PDF_PATH = 1185, IDC_TIFF_PATH = 1186 };
  explicit CPDFtoTIFFDlg(QWidget* parent = nullptr);
  void SetPaths(const QString& pdf, const QString& tiff);

 private:
  QLineEdit* pdf_;
  QLineEdit* tiff_;
};

// "PDF to Tiff conversion" question (template 302): convert again (0) or use the existing file (1,
// the default).
class CPdfToTiffFileExistDlg : public QDialog {
  Q_OBJECT

 public:
  enum { kTemplateId = 302, IDC_TIFF_PATH = 1185, IDC_CONVERT_AGAIN = 1179, IDC_USE_FILE = 1180 };
  enum Choice { kConvertAgain = 0, kUseFile = 1 };
  explicit CPdfToTiffFileExistDlg(const QString& tiffPath, QWidget* parent = nullptr);
  int Choice() const;

 private:
  QRadioButton* again_;
  QRadioButton* use_;
};
