/*
 * Pairs score pages, one tree row each, with pages of image files, one list item each.
 * RunAssociateImages works on a copy of the caller's list, fills the page tree from it through
 * OnInitDialog and copies the list back only after OK. Loading a file adds items that carry path,
 * page and page count as item data. Associating turns the chosen item back into an entry, writes
 * it over the selected row's entry and removes the item from the list. Tree row i stands for
 * m_List[i] throughout, so neither may be reordered or resized alone.
 */
#include "score/document/associate_images_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>

#include "image/document/page_thumbnail.h"
#include "image/import/pdf_import.h"
#include "image/page/page_holder.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "platform/ui/modal.h"
#include "score/document/document_services.h"
#include "score/model/model_services.h"
#include "settings/settings_records.h"

namespace {

constexpr unsigned kEnfColumn = 66, kImageColumn = 68, kAddFilesTitle = 25, kPartPage = 24731, kPage = 24732;
constexpr unsigned kFilters = 67;
constexpr uint16_t kPreviewBit = 0x0001;  // of the recognition flags word (byte 42)
// Each image item carries its whole source under these roles, since its visible text holds just
// the file name and cannot lead back to the path.
constexpr int kPathRole = Qt::UserRole, kImagePageRole = Qt::UserRole + 1, kCountRole = Qt::UserRole + 2;

// Cuts after the last separator of either kind. With none, both searches give -1 and the whole
// string is returned.
QString FileNamePart(const QString& path) {
  const int cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(cut + 1);
}

// A page's text holds 255 Windows-1252 bytes and its terminator.
bool PageCanStore(const QString& path) {
  // The conversion there and back must reproduce the path: a character outside Windows-1252 would
  // not survive it, and the stored text would name another file. The length is counted in
  // converted bytes, so 255 still fits and 256 does not.
  const std::string bytes = ToCp1252(path);
  return bytes.size() <= 255 && FromCp1252(bytes) == path;
}

}  // namespace

CAssociateImagesDlg::CAssociateImagesDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Associate Image Files"));
  setProperty("templateId", kTemplateId);
  pages_ = new QTreeWidget(this);
  pages_->setObjectName(QString::number(IDC_PAGES));
  pages_->setRootIsDecorated(false);
  pages_->setSelectionMode(QAbstractItemView::SingleSelection);
  images_ = new QListWidget(this);
  images_->setObjectName(QString::number(IDC_IMAGES));
  images_->setSortingEnabled(true);
  images_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  associate_ = new QPushButton(QStringLiteral("&Associate"), this);
  associate_->setObjectName(QString::number(IDC_ASSOCIATE));
  auto* load = new QPushButton(QStringLiteral("&Load Image ->"), this);
  load->setObjectName(QString::number(IDC_LOAD));
  // Without this, Qt would make a focused one of these the default button, and Enter would press
  // it instead of OK.
  for (QPushButton* b : {associate_, load}) b->setAutoDefault(false);
  preview_ = new QCheckBox(QStringLiteral("&Preview"), this);
  preview_->setObjectName(QString::number(IDC_PREVIEW));
  thumbnail_ = new PageThumbnail(this);
  thumbnail_->setObjectName(QString::number(IDC_THUMBNAIL));
  thumbnail_->setMinimumSize(150, 200);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Select ENF page to associate:"), this), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Select image page to associate:"), this), 0, 2);
  grid->addWidget(pages_, 1, 0, 3, 1);
  grid->addWidget(load, 1, 1, Qt::AlignTop);
  grid->addWidget(images_, 1, 2, 3, 1);
  grid->addWidget(thumbnail_, 1, 3, 2, 1);
  grid->addWidget(preview_, 3, 3);
  grid->addWidget(associate_, 4, 0, Qt::AlignLeft);
  grid->addWidget(buttons, 5, 0, 1, 4);
  // The extra height leaves room for the arrow that paintEvent draws, whose tip lies 20 pixels
  // above the button.
  grid->setRowMinimumHeight(4, 60);
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(2, 1);
  resize(760, 440);
  connect(buttons, &QDialogButtonBox::accepted, this, &CAssociateImagesDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CAssociateImagesDlg::reject);
  connect(associate_, &QPushButton::clicked, this, [this] { OnAssociate(); });
  connect(load, &QPushButton::clicked, this, [this] { OnLoadImage(); });
  // The clicked signal answers the user alone, so the setChecked call in OnInitDialog does not run
  // UpdatePreview.
  connect(preview_, &QCheckBox::clicked, this, [this] { UpdatePreview(); });
  connect(images_, &QListWidget::currentRowChanged, this, [this] { UpdatePreview(); });
}

// Page 2 of a three-page "scan.tif" gives "scan.tif, p. 2"; a single-page file gives "scan.tif".
QString CAssociateImagesDlg::AssociationText(const ImageAssociation& entry) {
  const QString name = FileNamePart(entry.path);
  return entry.pageCount == 1 ? name : QStringLiteral("%1, p. %2").arg(name).arg(entry.imagePage);
}

void CAssociateImagesDlg::OnInitDialog() {
  preview_->setChecked(theScoreDocumentSettings.recognitionFlags & kPreviewBit);
  FillPageList();
}

// Adds the rows in list order, because OnAssociate uses a row's index directly as an index into
// m_List.
bool CAssociateImagesDlg::FillPageList() {
  pages_->clear();
  pages_->setHeaderLabels({LoadResString(kEnfColumn), LoadResString(kImageColumn)});
  pages_->header()->resizeSection(0, 80);
  for (size_t i = 0; i < m_List.size(); ++i) {
    const ImageAssociation& e = m_List[i];
    // Part and page count from 0 in the entry and from 1 on screen: part 1, page 4 is shown with
    // the numbers 2 and 5. With fewer than two parts the part number is left out.
    const QString text = QString::fromStdString(
        m_nParts < 2 ? FormatPattern(LoadResString8(kPage), {e.page + 1})
                     : FormatPattern(LoadResString8(kPartPage), {e.part + 1, e.page + 1}));
    new QTreeWidgetItem(pages_, QStringList{text});
    // An entry without an image yet has page count 0 and keeps an empty second column.
    SetAssociationText(static_cast<int>(i), e);
  }
  if (pages_->topLevelItemCount()) {
    pages_->setCurrentItem(pages_->topLevelItem(0));
    pages_->setFocus();
  }
  return pages_->topLevelItemCount() == static_cast<int>(m_List.size());
}

bool CAssociateImagesDlg::SetAssociationText(int row, const ImageAssociation& entry) {
  QTreeWidgetItem* item = pages_->topLevelItem(row);
  if (!item || entry.pageCount < 1) return false;
  item->setText(1, AssociationText(entry));
  return true;
}

// Returns 0 and adds no item when the PDF conversion fails or the file's pages cannot be counted.
int CAssociateImagesDlg::AddImageFile(const QString& chosen) {
  QString path = chosen;
  if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
    // Through the import's keep-or-replace rules: an existing TIFF file is offered first.
    const QString tiff = PdfTiffTarget(path);
    if (!ImportPdf(path, tiff)) return 0;
    // From here on the items name the TIFF file, so that is the path an association stores for a
    // PDF.
    path = tiff;
  }
  int count = 0;
  if (CountImageFilePages(path.toLocal8Bit().constData(), &count) != 0 || count < 1) return 0;
  for (int page = 1; page <= count; ++page) {
    // Image pages count from 1. The two zeros are the score part and page, which are unknown until
    // OnAssociate takes them from the chosen row.
    ImageAssociation entry{path, static_cast<uint16_t>(page), static_cast<uint16_t>(count), 0, 0};
    auto* item = new QListWidgetItem(AssociationText(entry));
    item->setData(kPathRole, path);
    item->setData(kImagePageRole, page);
    item->setData(kCountRole, count);
    images_->addItem(item);
  }
  UpdateHorizontalExtent();
  return count;
}

ImageAssociation CAssociateImagesDlg::EntryOf(const QListWidgetItem* item) const {
  return ImageAssociation{item->data(kPathRole).toString(), static_cast<uint16_t>(item->data(kImagePageRole).toInt()),
                          static_cast<uint16_t>(item->data(kCountRole).toInt()), 0, 0};
}

void CAssociateImagesDlg::OnLoadImage() {
  QFileDialog dialog(this, LoadResString(kAddFilesTitle));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setOption(QFileDialog::DontUseNativeDialog, IsHeadless());
  const QStringList filters = LoadFilterList(kFilters);
  dialog.setNameFilters(filters);
  if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
  if (RunModal(dialog) != QDialog::Accepted) return;
  const int before = images_->count();
  for (const QString& path : dialog.selectedFiles()) AddImageFile(path);
  if (before < images_->count()) images_->setCurrentRow(before);
  UpdatePreview();
}

// Needs a current item on both sides; otherwise the entries stay as they are. A path that cannot
// be stored is refused before anything changes, so the image stays in the list for another try.
void CAssociateImagesDlg::OnAssociate() {
  QListWidgetItem* image = images_->currentItem();
  QTreeWidgetItem* row = pages_->currentItem();
  if (image && row && images_->currentRow() >= 0) {
    const int index = pages_->indexOfTopLevelItem(row);
    ImageAssociation entry = EntryOf(image);
    if (!PageCanStore(entry.path)) {
      ShowProgramMessage(LoadResString(kPathNotStorable).arg(entry.path), ScoreMessageService::kIconExclamation);
      UpdateHorizontalExtent();
      return;
    }
    ImageAssociation& target = m_List[static_cast<size_t>(index)];
    // The entry built from the image has part and page 0, so the row's own values must be copied
    // in before the assignment overwrites them.
    entry.part = target.part;
    entry.page = target.page;
    target = entry;
    SetAssociationText(index, target);
    const int at = images_->row(image);
    // takeItem hands ownership to the caller, hence the delete. The following image moves up into
    // the freed row and is selected, unless the removed one was last.
    delete images_->takeItem(at);
    if (at < images_->count()) images_->setCurrentRow(at);
    // Moving on to the next score page lets repeated clicks pair successive pages; on the last row
    // the selection stays.
    if (QTreeWidgetItem* next = pages_->topLevelItem(index + 1)) {
      pages_->setCurrentItem(next);
      pages_->setFocus();
    }
    UpdatePreview();
  }
  UpdateHorizontalExtent();
}

// Shows the current image page only while the box is checked; in every other case the thumbnail
// gets a null path and page 0.
void CAssociateImagesDlg::UpdatePreview() {
  const QListWidgetItem* item = images_->currentItem();
  if (item && item->data(kCountRole).toInt() != 0 && preview_->isChecked())
    thumbnail_->SetPage(item->data(kPathRole).toString().toLocal8Bit().constData(), item->data(kImagePageRole).toInt());
  else
    thumbnail_->SetPage(nullptr, 0);
}

void CAssociateImagesDlg::UpdateHorizontalExtent() {
  // The list's own scroll bar follows its widest item; keep it current after items changed.
  images_->doItemsLayout();
}

void CAssociateImagesDlg::accept() {
  // The checkbox state reaches the settings only here, so Cancel leaves the stored choice alone.
  // Only the preview bit changes; the other recognition flags keep their values.
  if (preview_->isChecked()) theScoreDocumentSettings.recognitionFlags |= kPreviewBit;
  else theScoreDocumentSettings.recognitionFlags &= static_cast<uint16_t>(~kPreviewBit);
  images_->clear();
  QDialog::accept();
}

void CAssociateImagesDlg::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // An arrow from the right of "&Associate" to its middle and up towards the score page list.
  const QRect b = associate_->geometry();
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  const int y = b.center().y(), x = b.center().x(), top = b.top() - 20;
  p.drawLine(b.right() + 6, y, x, y);
  p.drawLine(x, y, x, top);
  for (int i = 0; i < 10; ++i) {
    // Integer halving gives 0, 0, 1, 1 up to 4, 4, so the ten lines widen from 1 to 9 pixels and
    // form an arrowhead pointing up.
    const int half = i / 2;
    p.drawLine(x - half, top + i, x + half, top + i);
  }
}

bool RunAssociateImages(std::vector<ImageAssociation>& list, int parts, QWidget* parent) {
  CAssociateImagesDlg dialog(parent);
  dialog.m_List = list;
  dialog.m_nParts = parts;
  // Must follow the two assignments, since it builds the rows from the list and words them by the
  // part count.
  dialog.OnInitDialog();
  if (RunModal(dialog) != QDialog::Accepted) return false;
  list = dialog.m_List;
  return true;
}
