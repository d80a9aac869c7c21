/*
 * Builds an ordered list of pages to recognise and passes it to the caller's list. Each row of the
 * list box carries a RecognitionPageItem pointer in its user data; the item stands for one page,
 * or for a score part that holds a group of pages. The dialog owns these items until accept()
 * moves them into `output_` or until they are removed, replaced or cancelled, so code that drops a
 * row must also settle what happens to its item. Several methods change the box with its signals
 * blocked and then refresh the buttons or preview themselves.
 */
#include "image/document/begin_recognition_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>

#include "shell/message_box.h"
#include "settings/settings_records.h"
#include "image/document/page_thumbnail.h"
#include "image/document/part_name_dlg.h"
#include "image/document/recognition_options.h"
#include "image/import/pdf_import.h"
#include "image/page/page_holder.h"
#include "platform/docview/app_base.h"
#include "platform/resources.h"
#include "platform/ui/key_state.h"
#include "platform/ui/modal.h"

namespace {


// Ids of the resource records from which BrdFilterNames builds the filters of the Add Files and
// Save As dialogs.
constexpr unsigned kBrdAddFilters = 67, kBrdSaveFilters = 68;
// Format codes handed to SaveRecognitionPages; OnSaveAs picks between them by the position of the
// chosen filter.
constexpr int kBrdFormatUncompressed = 40, kBrdFormatG4 = 0x40028;

// The description of each pair of a filter record.
QStringList BrdFilterNames(unsigned id) {
  QStringList names;
  const RcData data = LoadRcData(id);
  if (!data) return names;
  // Descriptions and patterns alternate, each ended by a zero byte. "A\0*.a\0" splits into "A",
  // "*.a" and an empty piece; the loop takes the pair at 0 and stops at 2, because 2 + 1 is not
  // below 3.
  const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data.data), int(data.size)).split('\0');
  for (int i = 0; i + 1 < parts.size(); i += 2)
    if (!parts[i].isEmpty()) names << QString::fromLatin1(parts[i]) + QStringLiteral(" (") + QString::fromLatin1(parts[i + 1]) + QLatin1Char(')');
  return names;
}

// The text up to its last '.' (the whole text when it has none).
QString BrdCutAtDot(const QString& text) {
  const int dot = text.lastIndexOf(QLatin1Char('.'));
  return dot >= 0 ? text.left(dot) : text;
}

void BrdWarn(const QString& caption, const QString& text) {
  CMessageBoxDlg box(QApplication::activeWindow());
  box.ShowPlain(caption, text, MB_ICONEXCLAMATION);
}

// Does nothing when there is no application object.
void BrdAddRecent(const QString& path) {
  if (AppBase* app = AppBase::Get()) app->AddToRecentFileList(path);
}

}  // namespace


// The order of the steps matters: controls first, then their stored values, then UpdateButtons(),
// which needs the buttons, and the tab signal last of all.
CBeginRecognitionDlg::CBeginRecognitionDlg(CRecognitionPageList* output, QWidget* parent)
    : QDialog(parent), output_(output) {
  setWindowTitle(QStringLiteral("Begin Recognition"));
  setAcceptDrops(true);
  auto* top = new QHBoxLayout;
  list_ = new QListWidget(this);
  list_->setObjectName(QString::number(IDC_PAGE_LIST));
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setMinimumSize(300, 160);
  top->addWidget(list_, 1);
  auto* buttons = new QVBoxLayout;
  const struct {
    int id;
    const char* text;
    void (CBeginRecognitionDlg::*command)();
  } commands[] = {
      {IDC_ADD_FILES, "&Add Files to List...", &CBeginRecognitionDlg::OnAddFiles},
      {IDC_REMOVE_FILES, "&Remove Files from List", &CBeginRecognitionDlg::OnRemoveFiles},
      {IDC_MOVE_UP, "Move &Up", &CBeginRecognitionDlg::OnMoveUp},
      {IDC_MOVE_DOWN, "Move &Down", &CBeginRecognitionDlg::OnMoveDown},
      {IDC_SAVE_AS, "&Save As...", &CBeginRecognitionDlg::OnSaveAs},
      {IDC_GROUP, "&Group to Score-Part...", &CBeginRecognitionDlg::OnGroupToScorePart},
  };
  for (const auto& c : commands) {
    auto* button = new QPushButton(QString::fromLatin1(c.text), this);
    // Button() finds the widget by this name, so it has to be the plain decimal id.
    button->setObjectName(QString::number(c.id));
    // Without this, Enter would press whichever of these buttons has the focus instead of the
    // default one.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, c.command);
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("&Begin Recognition"), this);
  ok->setObjectName(QString::number(IDC_OK));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("2"));
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  top->addLayout(buttons);

  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QString::number(IDC_TABS));
  preview_ = new PageThumbnail(this);
  preview_->setObjectName(QString::number(IDC_PREVIEW));
  preview_->setMinimumSize(260, 220);
  options_ = new QWidget(this);
  options_->setLayout(new QVBoxLayout);
  options_->layout()->setContentsMargins(0, 0, 0, 0);
  AddRecognitionOptionControls(options_);
  // Part of the template but never shown: the automatic preview is always on.
  autoPreview_ = new QCheckBox(QStringLiteral("Auto Pre&view"), this);
  autoPreview_->setObjectName(QString::number(IDC_AUTO_PREVIEW));
  autoPreview_->hide();
  connect(autoPreview_, &QCheckBox::clicked, this, &CBeginRecognitionDlg::OnListSelChange);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(tabs_);
  layout->addWidget(preview_);
  layout->addWidget(options_);
  layout->addStretch(1);

  connect(list_, &QListWidget::itemSelectionChanged, this, &CBeginRecognitionDlg::OnListSelChange);
  connect(list_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { OnListDoubleClick(list_->row(item)); });

  // Initialisation.
  autoPreview_->setChecked(true);
  // The option controls must exist by now. StoreOptions() makes the same call with true for the
  // opposite direction.
  ExchangeRecognitionOptions(this, false);
  // With the box still empty, this disables all six commands and Begin Recognition.
  UpdateButtons();
  // The order of the two addTab calls must match kPreviewTab = 0 and kOptionsTab = 1.
  tabs_->addTab(LoadResString(63030));
  tabs_->addTab(LoadResString(63031));
  tabs_->setCurrentIndex(kOptionsTab);
  // The tab signal is not connected yet, so the state that belongs to the options tab is set by
  // hand.
  preview_->hide();
  options_->show();
  connect(tabs_, &QTabBar::currentChanged, this, &CBeginRecognitionDlg::OnTabChange);
}

// A completed accept() and reject() both leave the box empty, so the loop finds rows when the
// dialog is destroyed without either of them.
CBeginRecognitionDlg::~CBeginRecognitionDlg() {
  // Entries still in the box are the dialog's.
  for (int row = 0; row < list_->count(); ++row) delete ItemAt(row);
}

// Gives null for an id that no button carries; UpdateButtons() uses the result unchecked.
QPushButton* CBeginRecognitionDlg::Button(int id) const { return findChild<QPushButton*>(QString::number(id)); }

// Turns the integer stored by InsertEntry() back into a pointer; a row outside the box gives null.
// The caller gets no ownership.
RecognitionPageItem* CBeginRecognitionDlg::ItemAt(int row) const {
  const QListWidgetItem* entry = list_->item(row);
  return entry ? reinterpret_cast<RecognitionPageItem*>(entry->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

// Walks the rows from the top, so the result is ascending, which the callers rely on when they use
// front(), back() or run backwards. With 200 rows selected, the first 128 are returned and the
// commands leave the rest alone.
QList<int> CBeginRecognitionDlg::SelectedRows() const {
  QList<int> rows;
  for (int row = 0; row < list_->count() && rows.size() < kSelectionLimit; ++row)
    if (list_->item(row)->isSelected()) rows << row;
  return rows;
}

void CBeginRecognitionDlg::InsertEntry(int row, const QString& text, RecognitionPageItem* item) {
  if (row < 0) {
    // The sorted box: before the first entry whose text comes later.
    row = 0;
    while (row < list_->count() && QString::compare(list_->item(row)->text(), text, Qt::CaseInsensitive) <= 0) ++row;
  }
  // Created without a parent, since giving it the list would append it at the end instead of at
  // `row`.
  auto* entry = new QListWidgetItem(text);
  entry->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
  list_->insertItem(row, entry);
}

int CBeginRecognitionDlg::AddFile(const QString& file) {
  QString path = file;
  const int dot = path.lastIndexOf(QLatin1Char('.'));
  // Judged by the extension alone, in any case: "scan.PDF" is converted first, and from there on
  // the TIFF path stands for the file.
  if (dot >= 0 && path.mid(dot + 1).compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0) {
    const QString tiff = PdfTiffTarget(path);
    if (!ImportPdf(path, tiff)) return 0;  // the import has said why
    path = tiff;
  }
  int count = 0;
  const int result = CountImageFilePages(QFile::encodeName(path).constData(), &count);
  // A readable file without pages is refused just like one that reports an error, before any entry
  // is made.
  if (result != 0 || count <= 0) {
    BrdWarn(path, ImageFileRefusalText(path, result));
    return 0;
  }
  // The box reports nothing while the pages go in, so callers have to call UpdateButtons() when
  // they are done.
  const QSignalBlocker quiet(list_);
  // Page numbers start at 1. A null group makes the item a single page, in contrast to the parts
  // made by OnGroupToScorePart().
  for (int n = 1; n <= count; ++n)
    InsertEntry(-1, RecognitionEntryText(path, n, count), new RecognitionPageItem(path, n, nullptr));
  return count;
}

void CBeginRecognitionDlg::OnAddFiles() {
  QString folder = theDirRecog;
  // With Shift and Ctrl held, a folder browser comes first. Its choice becomes the starting
  // folder; cancelling it keeps the remembered one, and the file dialog follows in both cases.
  if (ShiftAndCtrlHeld()) {
    QApplication::beep();
    QFileDialog browser(this, LoadResString(24621));
    browser.setFileMode(QFileDialog::Directory);
    browser.setOption(QFileDialog::ShowDirsOnly);
    browser.setOption(QFileDialog::DontUseNativeDialog, IsHeadless());
    if (RunModal(browser) == QDialog::Accepted && !browser.selectedFiles().isEmpty())
      folder = browser.selectedFiles().front();
  }
  const QStringList filters = BrdFilterNames(kBrdAddFilters);
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setOption(QFileDialog::ReadOnly);
  dialog.setOption(QFileDialog::DontUseNativeDialog, IsHeadless());
  dialog.setNameFilters(filters);
  // The setting holds the filter position plus one, so 0 means that nothing has been stored; a
  // position beyond the present filters is ignored.
  const int index = theApplicationSettings.reserved5 - 1;
  if (index >= 0 && index < filters.size()) dialog.selectNameFilter(filters[index]);
  // A fresh profile has no folder yet: the documents folder (else home), never the process's current one.
  if (folder.isEmpty()) {
    folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  }
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  // Cancelling returns before the remembered filter and folder are touched.
  if (RunModal(dialog) != QDialog::Accepted) return;
  const QStringList files = dialog.selectedFiles();
  // The third filter, at position 2, is stored as 3. A filter that isn't found gives -1, which is
  // raised to 0 and stored as 1.
  theApplicationSettings.reserved5 = static_cast<uint8_t>(std::max(0, int(filters.indexOf(dialog.selectedNameFilter()))) + 1);
  for (const QString& path : files) {
    AddFile(path);
    BrdAddRecent(path);
  }
  UpdateButtons();
  if (files.size() == 1) theDirRecog = files.front();
  else if (!files.isEmpty()) theDirRecog = QFileInfo(files.front()).absolutePath();
}

void CBeginRecognitionDlg::OnDropFiles(const QStringList& paths) {
  // Paths longer than 260 characters are passed over without a message. The buttons are updated
  // once, after the whole batch.
  for (const QString& path : paths)
    if (path.size() <= 260) AddFile(path);
  UpdateButtons();
}

void CBeginRecognitionDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CBeginRecognitionDlg::dropEvent(QDropEvent* event) {
  QStringList paths;
  // URLs that don't name a local file are skipped silently.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  event->acceptProposedAction();
  OnDropFiles(paths);
}

void CBeginRecognitionDlg::OnRemoveFiles() {
  // With Shift and Ctrl held the command just beeps and removes nothing.
  if (ShiftAndCtrlHeld()) {
    QApplication::beep();
    return;
  }
  const QList<int> rows = SelectedRows();
  if (rows.isEmpty()) return;
  const QSignalBlocker quiet(list_);
  // From the bottom up, so that taking out a row doesn't shift the rows still to be removed.
  for (int k = int(rows.size()) - 1; k >= 0; --k) {
    // The item must go first, because it can be reached only through the row. takeItem() then
    // gives up the list entry, which has to be deleted here.
    delete ItemAt(rows[k]);
    delete list_->takeItem(rows[k]);
  }
  list_->clearSelection();
  // Selects what moved up into the first gap, or the new last row. Removing rows 3 and 4 of five
  // leaves three, and min(3, 2) selects row 2; an emptied box gives -1 and no selection.
  const int select = std::min(rows.front(), list_->count() - 1);
  if (select >= 0) {
    // NoUpdate moves the current row without changing the selection, which the next line sets.
    list_->setCurrentRow(select, QItemSelectionModel::NoUpdate);
    list_->item(select)->setSelected(true);
  }
  // The signals were blocked, so the handler is called directly; it refreshes the preview as well
  // as the buttons.
  OnListSelChange();
}

// Exchanges the texts and item pointers of two rows while the list entries stay where they are.
// Only the lower bound of `i` and the upper bound of `j` are checked, so `i` must be the smaller.
// The caller selects the moved row again.
bool CBeginRecognitionDlg::SwapEntries(int i, int j) {
  if (i < 0 || j >= list_->count()) return false;
  QListWidgetItem* a = list_->item(i);
  QListWidgetItem* b = list_->item(j);
  const QString text = a->text();
  const QVariant data = a->data(Qt::UserRole);
  a->setText(b->text());
  a->setData(Qt::UserRole, b->data(Qt::UserRole));
  b->setText(text);
  b->setData(Qt::UserRole, data);
  // Both entries are new ones in the box: unselected.
  a->setSelected(false);
  b->setSelected(false);
  return true;
}

void CBeginRecognitionDlg::OnMoveUp() {
  const QSignalBlocker quiet(list_);
  // Going from the top lets a block move as a whole: rows 2 and 3 swap with 1 and then 2, ending
  // at 1 and 2 with the old row 1 below them. If row 0 is selected, the first swap fails and
  // nothing moves.
  for (int i : SelectedRows()) {
    if (!SwapEntries(i - 1, i)) break;
    list_->item(i - 1)->setSelected(true);
  }
  UpdateButtons();
}

void CBeginRecognitionDlg::OnMoveDown() {
  const QSignalBlocker quiet(list_);
  const QList<int> rows = SelectedRows();
  // The mirror of OnMoveUp(): the lowest row goes first, so each one moves into a place already
  // vacated. A selected last row stops the whole move.
  for (int k = int(rows.size()) - 1; k >= 0; --k) {
    if (!SwapEntries(rows[k], rows[k] + 1)) break;
    list_->item(rows[k] + 1)->setSelected(true);
  }
  UpdateButtons();
}

void CBeginRecognitionDlg::OnGroupToScorePart() {
  const QList<int> rows = SelectedRows();
  if (rows.isEmpty()) return;
  // Parts can't be nested: one part in the selection cancels the command.
  for (int row : rows)
    if (ItemAt(row)->Kind() != 2) return;
  QString name = BrdCutAtDot(list_->item(rows.front())->text());
  if (!RunPartNameDialog(name)) return;
  // Created after the name dialog, so that cancelling leaves nothing to free.
  auto* pages = new CRecognitionPageList;
  for (int row : rows) pages->Append(ItemAt(row));
  auto* part = new RecognitionPageItem(name, 0, pages);
  const QSignalBlocker quiet(list_);
  // Removes just the list entries; their items live on in the part's group.
  for (int k = int(rows.size()) - 1; k >= 0; --k) delete list_->takeItem(rows[k]);
  // The rows above the first selected one haven't moved, so its number is still the right place
  // for the part. The explicit row bypasses the text order.
  InsertEntry(rows.front(), LoadResString(24620).left(16) + name, part);
  list_->clearSelection();
  list_->setCurrentRow(rows.front(), QItemSelectionModel::NoUpdate);
  list_->item(rows.front())->setSelected(true);
  UpdateButtons();
}

void CBeginRecognitionDlg::OnSaveAs() {
  const QStringList filters = BrdFilterNames(kBrdSaveFilters);
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::ReadOnly);
  dialog.setOption(QFileDialog::DontUseNativeDialog, IsHeadless());
  dialog.setNameFilters(filters);
  if (filters.size() > 1) dialog.selectNameFilter(filters[1]);
  dialog.setDefaultSuffix(QStringLiteral("TIF"));
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString chosen = dialog.selectedFiles().front();
  // The chosen name without its extension, then ".TIF".
  const int slash = chosen.lastIndexOf(QLatin1Char('/'));
  // A dot counts only after the last slash: "/a.b/scan" becomes "/a.b/scan.TIF", while
  // "/a/scan.bmp" becomes "/a/scan.TIF".
  const int dot = chosen.lastIndexOf(QLatin1Char('.'));
  const QString target = (dot > slash ? chosen.left(dot) : chosen) + QStringLiteral(".TIF");
  // The first filter means uncompressed; every other result, including a filter not found (-1),
  // means G4.
  const int format = filters.indexOf(dialog.selectedNameFilter()) == 0 ? kBrdFormatUncompressed : kBrdFormatG4;

  // The box's entries, lent to a list for the save.
  CRecognitionPageList pages;
  for (int row = 0; row < list_->count(); ++row) pages.Append(ItemAt(row));
  QString error;
  const bool saved = SaveRecognitionPages(pages, target, format, &error);
  // Takes the entries back before `pages` goes out of scope, on success and failure alike, since
  // the box still owns them.
  pages.TakeAll();
  if (!saved) {
    // The pages stay listed; the target keeps what it held.
    BrdWarn(QString(), error);
    return;
  }
  const QSignalBlocker quiet(list_);
  // The saved file replaces the whole list: its pages are read back as single pages, so any
  // grouping into parts is gone from the box.
  for (int row = 0; row < list_->count(); ++row) delete ItemAt(row);
  list_->clear();
  AddFile(target);
  BrdAddRecent(target);
  UpdateButtons();
}

void CBeginRecognitionDlg::ShowEntry(int row) {
  // A part or a missing row clears the preview; only a single page has an image to show.
  const RecognitionPageItem* item = ItemAt(row);
  if (item && item->Kind() == 2) preview_->SetPage(QFile::encodeName(item->path).constData(), item->page);
  else preview_->SetPage(nullptr, 0);
}

void CBeginRecognitionDlg::ShowPreview() {
  preview_->show();
  // Goes by the current row, which can differ from the selection. Without one, the preview keeps
  // what it had.
  if (list_->count() > 0 && list_->currentRow() >= 0) ShowEntry(list_->currentRow());
}

void CBeginRecognitionDlg::OnListSelChange() {
  const QList<int> rows = SelectedRows();
  // The preview needs the Preview tab in front and exactly one selected row; several selected rows
  // clear it.
  if (tabs_->currentIndex() == kPreviewTab && autoPreview_->isChecked() && rows.size() == 1) ShowEntry(rows.front());
  else preview_->SetPage(nullptr, 0);
  UpdateButtons();
}

// Shows the entry whatever the tab and the size of the selection.
void CBeginRecognitionDlg::OnListDoubleClick(int row) { ShowEntry(row); }

void CBeginRecognitionDlg::OnTabChange() {
  if (tabs_->currentIndex() == kOptionsTab) {
    preview_->hide();
    options_->show();
  } else {
    ShowPreview();
    options_->hide();
  }
}

void CBeginRecognitionDlg::UpdateButtons() {
  const QList<int> rows = SelectedRows();
  const int count = list_->count();
  // Starting from `count > 0` makes an empty box fail both tests. Three pages and one part also
  // fail both, so a mixed list can't be started.
  bool allPages = count > 0, allParts = count > 0, selectedPages = !rows.isEmpty();
  for (int row = 0; row < count; ++row) {
    const bool page = ItemAt(row)->Kind() == 2;
    allPages = allPages && page;
    allParts = allParts && !page;
  }
  for (int row : rows) selectedPages = selectedPages && ItemAt(row)->Kind() == 2;
  Button(IDC_REMOVE_FILES)->setEnabled(!rows.isEmpty());
  // Matches the loops of OnMoveUp() and OnMoveDown(), which give up when the selection touches the
  // end they move towards.
  Button(IDC_MOVE_UP)->setEnabled(!rows.isEmpty() && rows.front() > 0);
  Button(IDC_MOVE_DOWN)->setEnabled(!rows.isEmpty() && rows.back() < count - 1);
  Button(IDC_SAVE_AS)->setEnabled(count > 0);
  Button(IDC_GROUP)->setEnabled(selectedPages);
  Button(IDC_OK)->setEnabled(allParts || allPages);
  EnableDependentOptions(this);
}

void CBeginRecognitionDlg::StoreOptions() {
  uint16_t& flags = theScoreDocumentSettings.recognitionFlags;
  // Bit 0 mirrors the automatic preview box; the other flag bits stay as they are.
  flags = static_cast<uint16_t>(autoPreview_->isChecked() ? flags | 1u : flags & ~1u);
  ExchangeRecognitionOptions(this, true);
}

void CBeginRecognitionDlg::accept() {
  const int count = list_->count();
  bool allPages = count > 0, allParts = count > 0;
  for (int row = 0; row < count; ++row) {
    const bool page = ItemAt(row)->Kind() == 2;
    allPages = allPages && page;
    allParts = allParts && !page;
  }
  // A part holds at most 64 pages: said before the recognition starts, which would fail every page
  // after them.
  QString longPart;
  int longPages = 0;
  // Looks for the longest part over the limit. A list of pages will form a single part, so one
  // pass with the row count is enough. The strict comparison names the first of equals: with parts
  // of 70, 90 and 90 pages, the second is named.
  for (int row = 0; row < count && (allParts || allPages); ++row) {
    RecognitionPageItem* item = ItemAt(row);
    const int pages = allPages ? count : item->group->Count();
    if (pages > kMaxPartPages && pages > longPages) {
      longPages = pages;
      longPart = allPages ? BrdCutAtDot(list_->item(0)->text()) : item->path;
    }
    if (allPages) break;
  }
  if (longPages > 0) {
    CMessageBoxDlg box(this);
    const QString text = QStringLiteral("A score part holds at most %1 pages, and \"%2\" has %3.\n\nStart a new "
                                        "score part after every %1 pages?")
                             .arg(kMaxPartPages)
                             .arg(longPart)
                             .arg(longPages);
    // Any answer but OK goes back to the open dialog with the list untouched.
    if (box.ShowText(windowTitle(), text, QString(), MB_OKCANCEL | MB_ICONQUESTION, nullptr) != IDOK) return;
  }
  bool handed = false;
  if (allParts) {
    for (int row = 0; row < count; ++row) {
      RecognitionPageItem* part = ItemAt(row);
      output_->Append(part);
      // TakeAll() empties the group, so that each page is held by `output_` alone and follows its
      // part directly.
      for (RecognitionPageItem* page : part->group->TakeAll()) output_->Append(page);
    }
    handed = true;
  } else if (allPages) {
    QString name = BrdCutAtDot(list_->item(0)->text());
    // The name is asked for only when this flag is set; otherwise the first entry's text up to its
    // last dot is used. Nothing has been handed over yet, so returning here loses nothing.
    if ((theApplicationSettings.flags & 0x200) && !RunPartNameDialog(name)) return;  // the dialog stays open
    // Loose pages get a part of their own in front, with an empty group, so both branches give the
    // same layout.
    output_->Append(new RecognitionPageItem(name, 0, new CRecognitionPageList));
    for (int row = 0; row < count; ++row) output_->Append(ItemAt(row));
    handed = true;
  }
  if (handed) {
    // The caller's list owns the entries now.
    const QSignalBlocker quiet(list_);
    // Deletes the list entries, not the items, and keeps the destructor from freeing what the
    // caller now owns.
    list_->clear();
  }
  UpdateButtons();
  // An empty or mixed list ends here, with the dialog still open and the options not stored.
  if (!handed) return;
  // Getting here with a long part means that the user agreed to the split.
  if (longPages > 0) SplitLongRecognitionParts(*output_);
  StoreOptions();
  QDialog::accept();
}

// Frees all the items, but still stores the options: Cancel discards the pages, not the settings.
void CBeginRecognitionDlg::reject() {
  const QSignalBlocker quiet(list_);
  for (int row = 0; row < list_->count(); ++row) delete ItemAt(row);
  list_->clear();
  StoreOptions();
  QDialog::reject();
}
