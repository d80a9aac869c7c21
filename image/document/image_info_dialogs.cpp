/*
 * Shows a page's origin, size and resolution in one modal dialog and takes new resolutions in
 * another. For the info dialog the caller first sets a source, a page image or a plain image, and
 * the file texts. When it is shown, showEvent draws the thumbnail, restores the remembered unit
 * and calls Fill, which gets its number texts from ImageInfoTextsOf. Choosing another unit runs
 * Fill again, and OK stores the unit in theImageDocumentSettings. The resolution dialog keeps no
 * separate result: its getters read the two edits directly.
 */
#include "image/document/image_info_dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "settings/settings_records.h"
#include "image/document/page_thumbnail.h"
#include "image/image_record.h"
#include "image/page/page_image.h"
#include "platform/resources.h"
#include "platform/ui/modal.h"

namespace {

constexpr unsigned kIidPixels = 24712, kIidDpi = 24713, kIidInches = 24714, kIidMm = 24715, kIidDpmm = 24716;

QLabel* iidField(int id, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::number(id));
  return label;
}

// The signals reach accept and reject as virtual calls, so CImageInfoDlg::accept runs and saves
// the unit when OK is pressed there. Setting the captions by hand keeps them the same whatever the
// platform or language would supply.
QDialogButtonBox* iidOkCancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace

// Any unit other than 1 or 2 gives pixels. At 300 dpi a width of 2480 pixels reads 8.3 inches, or
// 2480 * 25.4 / 300 = 209.97, rounded to 210 mm.
ImageInfoTexts ImageInfoTextsOf(int width, int height, int xDpi, int yDpi, int unit) {
  ImageInfoTexts t;
  const auto num = [](long v) { return QString::number(v); };
  switch (unit) {
    case 1:
      // A resolution of 0 or less can't be divided by, so the size text stays empty while the
      // resolution itself is still printed.
      t.width = xDpi > 0 ? QString::asprintf("%.1f", double(width) / xDpi) : QString();
      t.height = yDpi > 0 ? QString::asprintf("%.1f", double(height) / yDpi) : QString();
      t.sizeUnit = LoadResString(kIidInches);
      t.xResolution = num(xDpi);
      t.yResolution = num(yDpi);
      t.resolutionUnit = LoadResString(kIidDpi);
      break;
    case 2:
      t.width = xDpi > 0 ? num(std::lround(width * 25.4 / xDpi)) : QString();
      t.height = yDpi > 0 ? num(std::lround(height * 25.4 / yDpi)) : QString();
      t.sizeUnit = LoadResString(kIidMm);
      // Dividing dots per inch by 25.4 gives dots per millimetre. 300 dpi is 11.81, shown as 12,
      // so the text can't be converted back exactly.
      t.xResolution = num(std::lround(xDpi / 25.4));
      t.yResolution = num(std::lround(yDpi / 25.4));
      t.resolutionUnit = LoadResString(kIidDpmm);
      break;
    default:
      t.width = num(width);
      t.height = num(height);
      t.sizeUnit = LoadResString(kIidPixels);
      t.xResolution = num(xDpi);
      t.yResolution = num(yDpi);
      t.resolutionUnit = LoadResString(kIidDpi);
      break;
  }
  return t;
}

CImageInfoDlg::CImageInfoDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Image Info"));
  auto* layout = new QHBoxLayout(this);
  thumbnail_ = new PageThumbnail(this);
  thumbnail_->setObjectName(QString::number(IDC_THUMBNAIL));
  thumbnail_->setFixedSize(170, 220);
  layout->addWidget(thumbnail_);
  auto* right = new QVBoxLayout;
  auto* grid = new QGridLayout;
  // This order fixes the index of each label in fields_, which the grid loops below and Fill rely
  // on: 0 to 4 are single texts, and from 5 on a value is followed by its unit.
  static const int kIds[13] = {IDC_TITLE, IDC_PAGE, IDC_TYPE, IDC_FOLDER, IDC_BITS, IDC_WIDTH, IDC_WIDTH_UNIT,
                               IDC_HEIGHT, IDC_HEIGHT_UNIT, IDC_XRES, IDC_XRES_UNIT, IDC_YRES, IDC_YRES_UNIT};
  for (int i = 0; i < 13; ++i) fields_[i] = iidField(kIds[i], this);
  const char* const names[5] = {"File:", "Page:", "Type:", "Folder:", "Bits per pixel:"};
  for (int i = 0; i < 5; ++i) {
    grid->addWidget(new QLabel(QString::fromLatin1(names[i]), this), i, 0);
    grid->addWidget(fields_[i], i, 1, 1, 2);
  }
  // Row i takes its value from 5 + 2 * i and its unit from 6 + 2 * i; for the height, i = 1, these
  // are fields 7 and 8 on grid row 6.
  const char* const pairs[4] = {"Width:", "Height:", "Horizontal resolution:", "Vertical resolution:"};
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(new QLabel(QString::fromLatin1(pairs[i]), this), 5 + i, 0);
    fields_[5 + 2 * i]->setMinimumWidth(60);
    fields_[5 + 2 * i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(fields_[5 + 2 * i], 5 + i, 1);
    grid->addWidget(fields_[6 + 2 * i], 5 + i, 2);
  }
  right->addLayout(grid);
  auto* unitRow = new QHBoxLayout;
  const char* const unitNames[3] = {"Pixel", "Inch", "Milimeter"};
  for (int i = 0; i < 3; ++i) {
    units_[i] = new QRadioButton(QString::fromLatin1(unitNames[i]), this);
    // The three ids are consecutive, and i is also the unit number that Unit returns and
    // ImageInfoTextsOf expects.
    units_[i]->setObjectName(QString::number(IDC_PIXEL + i));
    // A new choice toggles two buttons, one off and one on; reacting to the one switched on fills
    // the fields once.
    connect(units_[i], &QRadioButton::toggled, this, [this](bool on) {
      if (on) Fill();
    });
    unitRow->addWidget(units_[i]);
  }
  right->addLayout(unitRow);
  right->addWidget(iidOkCancel(this));
  layout->addLayout(right);
}

// The pointer is kept and read again at each Fill, so the page image must outlive its use by the
// dialog.
void CImageInfoDlg::SetPageImage(CPageImage* page) {
  pageImage_ = page;
  image_ = nullptr;
}

void CImageInfoDlg::SetImage(const ImageRecord* image) {
  image_ = image;
  pageImage_ = nullptr;
}

void CImageInfoDlg::SetFile(const QString& path, int page) {
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  const QString name = slash > 0 ? path.mid(slash + 1) : path;
  folder_ = slash > 0 ? path.left(slash) : QString();
  // The last dot splits title and type: scan.v2.tif gives scan.v2 and TIF. A dot at position 0
  // doesn't count, so .cfg stays whole as the title and has no type.
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  title_ = dot > 0 ? name.left(dot) : name;
  type_ = dot > 0 ? name.mid(dot + 1).toUpper() : QString();
  page_ = page;
}

void CImageInfoDlg::SetTitleAndFolder(const QString& title, const QString& folder, int page) {
  title_ = title;
  folder_ = folder;
  page_ = page;
}

const ImageRecord* CImageInfoDlg::Shown() const { return pageImage_ ? pageImage_->GetImage() : image_; }

int CImageInfoDlg::Unit() const {
  for (int i = 0; i < 3; ++i)
    if (units_[i]->isChecked()) return i;
  return 0;
}

void CImageInfoDlg::Fill() {
  fields_[0]->setText(title_);
  fields_[1]->setText(QString::number(page_));
  fields_[2]->setText(type_);
  fields_[3]->setText(folder_);
  const ImageRecord* image = Shown();
  // Without an image the four texts above are still set, and the labels from the bit depth on keep
  // what they had.
  if (!image) return;
  fields_[4]->setText(QString::number(bitCountOverride ? bitCountOverride : GetImageBitCount(image)));
  const ImageInfoTexts t = ImageInfoTextsOf(GetImageWidth(image), GetImageHeight(image), GetImageXResolution(image),
                                            GetImageYResolution(image), Unit());
  // Same order as fields_ from index 5; width and height share one unit text, as do the two
  // resolutions.
  const QString values[8] = {t.width, t.sizeUnit, t.height, t.sizeUnit,
                             t.xResolution, t.resolutionUnit, t.yResolution, t.resolutionUnit};
  for (int i = 0; i < 8; ++i) fields_[5 + i]->setText(values[i]);
}

void CImageInfoDlg::showEvent(QShowEvent* event) {
  if (pageImage_) thumbnail_->SetPageImage(pageImage_, false);
  else if (image_) thumbnail_->SetImage(image_);
  const int unit = theImageDocumentSettings.bytes[1];
  // A stored value outside 0 to 2 falls back to pixels.
  units_[unit >= 0 && unit < 3 ? unit : 0]->setChecked(true);
  // setChecked reaches Fill through toggled just when the button changes state. This call covers a
  // button that was already on, as when the dialog is shown a second time.
  Fill();
  QDialog::showEvent(event);
}

// Cancel goes to reject instead, so the remembered unit then stays as it was.
void CImageInfoDlg::accept() {
  theImageDocumentSettings.bytes[1] = static_cast<uint8_t>(Unit());
  QDialog::accept();
}

int RunImageInfoDialog(CPageImage& page, const QString& folder, const QString& title, int pageValue) {
  CImageInfoDlg dialog(QApplication::activeWindow());
  dialog.SetPageImage(&page);
  dialog.SetTitleAndFolder(title, folder, pageValue);
  return RunModal(dialog);
}

// The result tells whether the dialog was run, not how it was closed: OK and Cancel both give 1. A
// null path counts as an empty name.
int ShowPageImageInfo(CPageImage& page, const char* path, int pageValue) {
  constexpr unsigned kCurrentFolderText = 24718;
  const ImageRecord* image = page.GetImage();
  if (!image || !image->dib) return 0;
  const QString name = QString::fromLocal8Bit(path ? path : "");
  const QFileInfo file(name);
  // scans/a.b.tif gives the folder scans and, below, the title a.b; a bare a.b.tif takes its
  // folder text from the resources.
  const QString folder = name.contains(QLatin1Char('/')) ? file.path() : LoadResString(kCurrentFolderText);
  RunImageInfoDialog(page, folder, file.completeBaseName(), pageValue);
  return 1;
}

CResolutionCorrectionDlg::CResolutionCorrectionDlg(const QString& file, int page, int xDpi, int yDpi,
                                                   QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Image Resolution Correction"));
  auto* layout = new QVBoxLayout(this);
  auto* fileLabel = new QLabel(QStringLiteral("File: ") + file, this);
  fileLabel->setObjectName(QString::number(IDC_FILE));
  layout->addWidget(fileLabel);
  auto* pageLabel = new QLabel(QStringLiteral("Page: %1").arg(page), this);
  pageLabel->setObjectName(QString::number(IDC_PAGE));
  layout->addWidget(pageLabel);
  layout->addWidget(
      new QLabel(QStringLiteral("These values seems to be improper. Recognition can fail. Set new values."), this));
  auto* grid = new QGridLayout;
  // Both edits have their text before textChanged is connected below, so 200 by 100 dpi opens with
  // both values intact.
  x_ = new QLineEdit(QString::number(xDpi), this);
  x_->setObjectName(QString::number(IDC_XRES));
  y_ = new QLineEdit(QString::number(yDpi), this);
  y_->setObjectName(QString::number(IDC_YRES));
  for (QLineEdit* e : {x_, y_}) e->setValidator(new QIntValidator(0, 0x7FFF, e));
  grid->addWidget(new QLabel(QStringLiteral("Horizontal resolution (dpi):"), this), 0, 0);
  grid->addWidget(x_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Vertical resolution (dpi):"), this), 1, 0);
  grid->addWidget(y_, 1, 1);
  layout->addLayout(grid);
  // One typed value sets both; the vertical one can be changed afterwards.
  connect(x_, &QLineEdit::textChanged, this, [this](const QString& text) { y_->setText(text); });
  layout->addWidget(iidOkCancel(this));
}

// toInt yields 0 for an empty edit, so callers can get 0 from either getter.
int CResolutionCorrectionDlg::XResolution() const { return x_->text().toInt(); }
int CResolutionCorrectionDlg::YResolution() const { return y_->text().toInt(); }
