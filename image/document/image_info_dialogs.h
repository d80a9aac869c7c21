// The Image Info dialog (a page's thumbnail, file, bit depth, size and resolution in a chosen unit)
// and the Image Resolution Correction dialog (new resolutions for a page whose own look wrong).
#pragma once

#include <QDialog>
#include <QString>

class CPageImage;
class PageThumbnail;
class QLabel;
class QLineEdit;
class QRadioButton;
struct ImageRecord;

// The size and resolution texts of a page in one unit (0 pixel, 1 inch, 2 millimetre); dots per
// inch as the image library reads them.
struct ImageInfoTexts {
  QString width, height, sizeUnit, xResolution, yResolution, resolutionUnit;
};
ImageInfoTexts ImageInfoTextsOf(int width, int height, int xDpi, int yDpi, int unit);

class CImageInfoDlg : public QDialog {
  Q_OBJECT

 public:
  enum {
    kTemplateId = 136,
    IDC_PIXEL = 1056, IDC_INCH = 1057, IDC_MILLIMETRE = 1058,
    IDC_TITLE = 1088, IDC_PAGE = 1089, IDC_TYPE = 1090, IDC_FOLDER = 1091, IDC_BITS = 1093,
    IDC_WIDTH = 1094, IDC_WIDTH_UNIT = 1095, IDC_HEIGHT = 1096, IDC_HEIGHT_UNIT = 1097,
    IDC_XRES = 1098, IDC_XRES_UNIT = 1099, IDC_YRES = 1100, IDC_YRES_UNIT = 1101, IDC_THUMBNAIL = 1119,
  };
  explicit CImageInfoDlg(QWidget* parent = nullptr);

  // What is shown: a page image or an image (each clears the other).
  void SetPageImage(CPageImage* page);
  void SetImage(const ImageRecord* image);
  // Title, type and folder from the path ('/' separated), and the page number.
  void SetFile(const QString& path, int page);
  void SetTitleAndFolder(const QString& title, const QString& folder, int page);
  int bitCountOverride = 0;

  QString Title() const { return title_; }
  QString Type() const { return type_; }
  QString Folder() const { return folder_; }
  int Page() const { return page_; }
  // The unit whose radio button is checked.
  int Unit() const;
  // Fills the controls (done when the dialog is shown, and at each unit choice).
  void Fill();

 protected:
  void showEvent(QShowEvent* event) override;
  void accept() override;

 private:
  const ImageRecord* Shown() const;
  PageThumbnail* thumbnail_;
  QRadioButton* units_[3];
  QLabel* fields_[13];  // title, page, type, folder, bits; width, height, x and y resolution each with its unit
  CPageImage* pageImage_ = nullptr;
  const ImageRecord* image_ = nullptr;
  QString title_, type_, folder_;
  int page_ = 0;
};

// The Image Info dialog on a page image, with its folder, title and page number. The dialog's result.
int RunImageInfoDialog(CPageImage& page, const QString& folder, const QString& title, int pageValue);
// The Image Info dialog on the page of a file: its folder ("Current" for a bare name), its title and
// the page value. 0 without an image, else 1.
int ShowPageImageInfo(CPageImage& page, const char* path, int pageValue);

class CResolutionCorrectionDlg : public QDialog {
  Q_OBJECT

 public:
  enum { kTemplateId = 252, IDC_FILE = 1088, IDC_PAGE = 1089, IDC_XRES = 1152, IDC_YRES = 1153 };
  CResolutionCorrectionDlg(const QString& file, int page, int xDpi, int yDpi, QWidget* parent = nullptr);
  int XResolution() const;
  int YResolution() const;
  QLineEdit* HorizontalEdit() const { return x_; }
  QLineEdit* VerticalEdit() const { return y_; }

 private:
  QLineEdit* x_;
  QLineEdit* y_;
};
