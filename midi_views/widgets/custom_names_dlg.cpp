/*
 * Lets the user edit 128 program and 128 drum names on working copies, which go back to the shared
 * lists only in accept(). The tab sets drumsShown_, and Names() follows it, so filling, editing,
 * clearing and taking names act on the shown list alone. One line edit floats over the row in
 * editingRow_. While it is open the list is disabled, and keys and clicks reach the dialog through
 * the event filter and mousePressEvent. TakeText() must run before the editor moves or closes if
 * its text is to be kept.
 */
#include "midi_views/widgets/custom_names_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "midi/engine/instrument_names.h"
#include "platform/resources.h"

CCustomInstrumentNamesDlg::CCustomInstrumentNamesDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Custom Instrument Names"));
  programs_ = CustomProgramNames;
  drums_ = CustomDrumNames;

  list_ = new QTreeWidget(this);
  list_->setObjectName(QString::number(kListId));
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("No"), QStringLiteral("Name")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->header()->resizeSection(0, 40);
  list_->setMinimumSize(300, 260);
  list_->installEventFilter(this);
  edit_ = new QLineEdit(this);  // not the list's child: the list is disabled while editing
  edit_->setObjectName(QString::number(kEditId));
  edit_->setMaxLength(kCustomNameLength);
  edit_->hide();
  edit_->installEventFilter(this);

  editButton_ = new QPushButton(QStringLiteral("&Edit"), this);
  clear_ = new QPushButton(QStringLiteral("&Clear"), this);
  clearAll_ = new QPushButton(QStringLiteral("Clear &All"), this);
  take_ = new QPushButton(QStringLiteral("&Take names from:"), this);
  source_ = new QComboBox(this);
  editButton_->setObjectName(QString::number(kEditButtonId));
  clear_->setObjectName(QString::number(kClearId));
  clearAll_->setObjectName(QString::number(kClearAllId));
  take_->setObjectName(QString::number(kTakeId));
  source_->setObjectName(QString::number(kSourceId));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  cancel_ = buttons->button(QDialogButtonBox::Cancel);
  // Without this, Enter would click whichever of these buttons has the focus instead of OK.
  for (QPushButton* b : {editButton_, clear_, clearAll_, take_}) b->setAutoDefault(false);

  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QString::number(kTabId));
  tabs_->addTab(LoadResString(57359));
  tabs_->addTab(LoadResString(57375));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  auto* body = new QGridLayout;
  body->addWidget(list_, 0, 0, 6, 1);
  body->addWidget(editButton_, 0, 1);
  body->addWidget(clear_, 1, 1);
  body->addWidget(clearAll_, 2, 1);
  body->addWidget(take_, 3, 1);
  body->addWidget(source_, 4, 1, Qt::AlignTop);
  layout->addLayout(body);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Connected after the tabs are added, because adding the first tab already emits currentChanged;
  // the first fill is done explicitly below.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) { OnTabChanged(tab); });
  connect(editButton_, &QPushButton::clicked, this, [this] { StartEditing(list_->currentIndex().row()); });
  connect(clear_, &QPushButton::clicked, this, [this] { ClearSelected(); });
  connect(clearAll_, &QPushButton::clicked, this, [this] { ClearAll(); });
  connect(take_, &QPushButton::clicked, this, [this] { TakeNames(); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int) { StartEditing(list_->indexOfTopLevelItem(item)); });
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });

  FillList();
  FillSource();
  UpdateButtons();
}

std::string CCustomInstrumentNamesDlg::Name(int row) const {
  return row >= 0 && row < 128 ? Names()[static_cast<size_t>(row)] : std::string();
}

// Rebuilds the 128 rows from the shown list, keeping the current row and scroll position. Numbers
// are shown from 1, so row 5 reads "6".
void CCustomInstrumentNamesDlg::FillList() {
  const int selected = list_->currentIndex().row();
  const int top = list_->verticalScrollBar()->value();
  list_->clear();
  QList<QTreeWidgetItem*> rows;
  for (int i = 0; i < 128; ++i)
    rows.append(new QTreeWidgetItem({QString::asprintf("%d", i + 1), QString::fromLatin1(Names()[size_t(i)])}));
  list_->addTopLevelItems(rows);
  if (selected >= 0) list_->setCurrentItem(list_->topLevelItem(selected));
  // Restored last, as setCurrentItem may itself scroll the list.
  list_->verticalScrollBar()->setValue(top);
}

// Program sets are 0 to 4 and drum sets 7 to 10, so the combo index is the set number minus the
// first set. TakeNames() relies on this mapping.
void CCustomInstrumentNamesDlg::FillSource() {
  const int index = std::max(source_->currentIndex(), 0);
  source_->clear();
  char title[64];
  const int first = drumsShown_ ? 7 : 0, last = drumsShown_ ? 10 : 4;
  for (int set = first; set <= last; ++set) {
    LoadNameSetTitle(title, sizeof title, set);
    source_->addItem(QString::fromLatin1(title));
  }
  // Programs have five entries and drums four: index 4 becomes 3 when switching to drums.
  source_->setCurrentIndex(std::min(index, source_->count() - 1));
}

void CCustomInstrumentNamesDlg::UpdateRow(int row) {
  if (QTreeWidgetItem* item = list_->topLevelItem(row)) item->setText(1, QString::fromLatin1(Names()[size_t(row)]));
}

void CCustomInstrumentNamesDlg::UpdateButtons() {
  const bool idle = !editing();
  // A row can be current without being selected, so both are checked.
  const bool row = list_->currentIndex().isValid() && !list_->selectedItems().isEmpty();
  list_->setEnabled(idle);
  tabs_->setEnabled(idle);
  source_->setEnabled(idle);
  take_->setEnabled(idle);
  clearAll_->setEnabled(idle);
  editButton_->setEnabled(idle && row);
  clear_->setEnabled(idle && row);
  // OK and Cancel stay usable during an edit, where they end the edit rather than the dialog.
  ok_->setEnabled(true);
  cancel_->setEnabled(true);
}

void CCustomInstrumentNamesDlg::OnTabChanged(int tab) {
  // Drops the open edit before drumsShown_ changes; otherwise editingRow_ would refer to a row of
  // the other list.
  if (editing()) EndEditing();
  drumsShown_ = tab == 1;
  FillList();
  FillSource();
  UpdateButtons();
}

// Also moves an open editor to another row. The editor's text is overwritten, so callers that want
// to keep it call TakeText() first.
void CCustomInstrumentNamesDlg::StartEditing(int row) {
  if (row < 0 || row >= 128) return;
  QTreeWidgetItem* item = list_->topLevelItem(row);
  list_->setCurrentItem(item);
  // Scrolling comes first because visualItemRect depends on the scroll position.
  list_->scrollToItem(item);
  editingRow_ = row;
  const QRect r = list_->visualItemRect(item);
  // The editor may be taller than the row and is centred on it: with a hint of 22 and a row at y
  // 32 of height 16, the centre is 39 and the editor starts at 28.
  const int height = std::max(edit_->sizeHint().height(), r.height());
  const int left = list_->header()->sectionPosition(1);
  const QPoint at = list_->viewport()->mapTo(this, QPoint(left, r.center().y() - height / 2));
  edit_->setGeometry(at.x(), at.y(), list_->viewport()->width() - left, height);
  edit_->raise();
  edit_->setText(QString::fromLatin1(Names()[size_t(row)]));
  edit_->selectAll();
  edit_->show();
  UpdateButtons();
  // Focus is set after UpdateButtons() has disabled the list, which may have held it.
  edit_->setFocus();
}

// Stores the text in the working copy but leaves the editor open. Names are kept as Latin-1, so
// characters outside it are lost.
void CCustomInstrumentNamesDlg::TakeText() {
  if (!editing()) return;
  Names()[size_t(editingRow_)] = edit_->text().toLatin1().left(kCustomNameLength).toStdString();
  UpdateRow(editingRow_);
}

void CCustomInstrumentNamesDlg::EndEditing() {
  // Reset first, since UpdateButtons() derives the enabled state from it; the list must be enabled
  // again before it can take the focus.
  editingRow_ = -1;
  edit_->hide();
  UpdateButtons();
  list_->setFocus();
}

void CCustomInstrumentNamesDlg::ClearSelected() {
  const int row = list_->currentIndex().row();
  if (row < 0 || editing()) return;
  Names()[size_t(row)].clear();
  UpdateRow(row);
}

void CCustomInstrumentNamesDlg::ClearAll() {
  if (editing()) return;
  // Empties the shown tab's names only; the other tab keeps its own.
  Names().fill({});
  FillList();
}

// Overwrites all 128 working names of the shown tab from the chosen set. With drums shown, combo
// index 2 means set 9.
void CCustomInstrumentNamesDlg::TakeNames() {
  if (editing()) return;
  char name[kCustomNameLength + 1];
  const int index = std::max(source_->currentIndex(), 0);
  for (int i = 0; i < 128; ++i) {
    if (drumsShown_) LookupDrumName(i, name, sizeof name, index + 7);
    else LookupProgramName(i, name, sizeof name, index);
    Names()[size_t(i)] = name;
  }
  FillList();
}

void CCustomInstrumentNamesDlg::accept() {
  if (editing()) {
    TakeText();
    EndEditing();
    return;
  }
  // Both lists are stored, whichever tab is shown.
  for (int i = 0; i < 128; ++i) {
    SetCustomProgramName(i, programs_[size_t(i)]);
    SetCustomDrumName(i, drums_[size_t(i)]);
  }
  QDialog::accept();
}

void CCustomInstrumentNamesDlg::reject() {
  if (editing()) {
    EndEditing();
    return;
  }
  QDialog::reject();
}

bool CCustomInstrumentNamesDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  // Handled here because Enter would otherwise pass on to the dialog and press its default button.
  if (watched == list_ && !editing() && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    StartEditing(list_->currentIndex().row());
    return true;
  }
  if (watched == edit_ && editing() && (key == Qt::Key_Up || key == Qt::Key_Down)) {
    // Up and Down keep the text and move the editor by one row. At the ends, such as Down on row
    // 127, the key is swallowed and the edit goes on unchanged.
    const int next = editingRow_ + (key == Qt::Key_Up ? -1 : 1);
    if (next >= 0 && next < 128) {
      TakeText();
      StartEditing(next);
    }
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void CCustomInstrumentNamesDlg::mousePressEvent(QMouseEvent* event) {
  // The list is disabled while editing, so its clicks arrive here.
  if (editing()) {
    TakeText();
    const QPoint inList = list_->viewport()->mapFrom(this, event->position().toPoint());
    // The viewport check keeps a click beside the list, level with a row, from counting as a click
    // on that row.
    const QModelIndex index = list_->viewport()->rect().contains(inList) ? list_->indexAt(inList) : QModelIndex();
    // Another row moves the editor there; the same row or any other place closes it, with the text
    // already taken.
    if (index.isValid() && index.row() != editingRow_) StartEditing(index.row());
    else EndEditing();
  }
  QDialog::mousePressEvent(event);
}
