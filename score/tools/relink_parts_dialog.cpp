/*
 * Lets the user choose which staves of a part the staves of the current system belong to, and edit
 * the part's staff names in place. Load or ReloadCurrent fills working copies of the system table,
 * part block and instruments, and Fill derives the list and the tick marks from them. Ticks and
 * typed names change only these copies until Applying writes them to a score edit, commits it and
 * reloads. An open name editor holds text the copies lack, so actions that depend on them call
 * CommitEdit first.
 */
#include "score/tools/relink_parts_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "platform/resources.h"
#include "platform/text.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_setup.h"
#include "score/engine/staff_groups.h"
#include "score/model/block_cursor.h"
#include "score/model/selection_marks.h"
#include "score/model/staff_definitions.h"
#include "score/tools/column_list_box.h"
#include "score/tools/system_manager_dialog.h"
#include "shell/message_box.h"

namespace {

constexpr int kRpdTabStops[2] = {56, 82};
constexpr int kRpdHitStops[3] = {56, 82, 0};
constexpr unsigned kRpdAppTitle = 57344, kRpdNotEdited = 64031;
// Length of the run of part tables from the staff table up to kHeadingY. Load and Applying copy it
// in one piece, so whatever lies between the two offsets travels along.
constexpr size_t kRpdPartTables = part_block::kHeadingY - part_block::kStaffTable;

uint8_t* RpdEntry(uint8_t* table, int i) { return staff_table::Entry(table, i); }

}  // namespace

CRelinkPartsDlg::CRelinkPartsDlg(CEMFDoc& doc, QWidget* parent) : CScoreSetupDialog(kTemplateId, parent), doc_(doc) {
  setWindowTitle(QStringLiteral("Re-link parts"));
  // Both buffers get their full size here because Load and ReloadCurrent copy into them with
  // memcpy and never resize them.
  m_Part.assign(part_block::kSize, 0);
  m_Instruments.assign(kInstrumentTableSize, 0);
  list_ = new CColumnListBox(this);
  list_->setObjectName(QString::number(kListId));
  list_->SetTabStops(2, kRpdTabStops);
  list_->flags = CColumnListBox::kShortenTexts;
  list_->backgroundColourIndex = 15;
  list_->gap = 6;
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list_->setFixedWidth(DialogUnitsToPixels(this, 150) + list_->verticalScrollBar()->sizeHint().width());
  list_->setFixedHeight(list_->fontMetrics().height() * kRowBoxes + 2 * list_->frameWidth() + 4);
  auto* boxColumn = new QWidget(this);
  boxColumn->setFixedWidth(28);
  for (int k = 0; k < kRowBoxes; ++k) {
    rowBoxes_[k] = new QCheckBox(boxColumn);
    rowBoxes_[k]->setObjectName(QString::number(kRowBoxId + k));
    // The signal is clicked, not toggled: RowCheckBoxes calls setChecked, which emits toggled too
    // and would lead back into SetTicked.
    connect(rowBoxes_[k], &QCheckBox::clicked, this, [this, k](bool on) {
      // Box k stands for the k-th visible row: with row 3 at the top, box 2 ticks row 5. An empty
      // list gives row -1, which max raises to 0.
      SetTicked(std::max(0, list_->indexAt(QPoint(0, 0)).row()) + k, on);
    });
  }
  applyTo_ = new QComboBox(this);
  applyTo_->setObjectName(QString::number(kApplyToId));
  applyTo_->addItems({QStringLiteral("System"), QStringLiteral("System +")});
  connect(applyTo_, &QComboBox::activated, this, [this](int i) {
    CommitEdit();
    m_nApplyTo = i;
  });
  merge_ = new QCheckBox(QStringLiteral("Merge with"), this);
  merge_->setObjectName(QString::number(kMergeId));
  nameEdit_ = new QComboBox(this);
  nameEdit_->setObjectName(QString::number(kNameId));
  nameEdit_->setEditable(true);
  nameEdit_->lineEdit()->setMaxLength(127);
  abbrEdit_ = new QLineEdit(this);
  abbrEdit_->setObjectName(QString::number(kAbbrId));
  abbrEdit_->setMaxLength(15);
  // Editing() reads these hidden flags, so both editors must start hidden or the dialog would
  // begin with an edit open.
  nameEdit_->hide();
  abbrEdit_->hide();
  auto* apply = new QPushButton(QStringLiteral("App&ly"), this);
  apply->setObjectName(QString::number(kApplyId));
  apply->setAutoDefault(false);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("2"));
  cancel->setAutoDefault(false);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Part Name & Abbr"), this), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Visibility"), this), 0, 1);
  grid->addWidget(list_, 1, 0);
  grid->addWidget(boxColumn, 1, 1);
  auto* side = new QVBoxLayout;
  side->addWidget(ok);
  side->addWidget(cancel);
  side->addWidget(apply);
  auto* applyToLabel = new QLabel(QStringLiteral("A&pply To"), this);
  applyToLabel->setBuddy(applyTo_);  // its '&' marks the list's key instead of showing
  side->addWidget(applyToLabel);
  side->addWidget(applyTo_);
  side->addWidget(merge_);
  side->addStretch(1);
  grid->addLayout(side, 0, 2, 2, 1);
  grid->addWidget(NavigationRow(), 2, 0, 1, 3);
  // Prev and Next System merge when "Merge with" is ticked.
  for (int i : {2, 3}) {
    // Drops whatever the button was connected to before, so that a click runs OnSystemButton
    // alone.
    NavigationButton(i)->disconnect();
    connect(NavigationButton(i), &QPushButton::clicked, this, [this, i] { OnSystemButton(i == 3); });
  }
  connect(apply, &QPushButton::clicked, this, [this] { Applying(); });
  connect(ok, &QPushButton::clicked, this, &CRelinkPartsDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CRelinkPartsDlg::reject);
  connect(list_, &CColumnListBox::VerticalScroll, this, [this](int, int) { RowCheckBoxes(); });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // The signal names only the item, so the column has to be found from the current mouse
    // position.
    const QPoint at = list_->viewport()->mapFromGlobal(QCursor::pos());
    int state[2] = {0, list_->row(item)};
    QRect cell;
    OpenCell(list_->row(item), HitTestListColumn(list_, kRpdHitStops, state, &cell, true, at));
  });
}

// The list is a child widget and is deleted by the base destructor, after this class's members are
// gone. Cutting its signals now keeps a late scroll from reaching RowCheckBoxes.
CRelinkPartsDlg::~CRelinkPartsDlg() { list_->disconnect(this); }

// A table shorter than expected is skipped and its working copy keeps the former contents.
// partTables begins at the staff table, not at the start of the part block.
void CRelinkPartsDlg::Load(const std::vector<uint8_t>& systemTable, const std::vector<uint8_t>& partTables,
                           const std::vector<uint8_t>& instruments) {
  if (systemTable.size() >= staff_table::kSize) std::memcpy(m_SystemTable, systemTable.data(), staff_table::kSize);
  if (partTables.size() >= kRpdPartTables) std::memcpy(m_Part.data() + part_block::kStaffTable, partTables.data(), kRpdPartTables);
  if (instruments.size() >= kInstrumentTableSize) std::memcpy(m_Instruments.data(), instruments.data(), kInstrumentTableSize);
  Fill();
}

void CRelinkPartsDlg::showEvent(QShowEvent* event) {
  CScoreSetupDialog::showEvent(event);
  UpdateNavigationButtons(true);
  // The boxes are placed from the list's on-screen geometry, so positions computed before the
  // dialog was shown may no longer fit.
  RowCheckBoxes();
}

void CRelinkPartsDlg::mousePressEvent(QMouseEvent* event) {
  CommitEdit();
  CScoreSetupDialog::mousePressEvent(event);
}

QString CRelinkPartsDlg::GetItemText(int row) {
  return QStringLiteral("%1\t%2").arg(GetInstrumentName(m_Part.data(), row, m_Instruments.data()),
                                      GetInstrumentShortName(m_Part.data(), row, m_Instruments.data()));
}

// Rebuilds the rows and ticks from the working tables, dropping ticks not yet applied. Both counts
// are clamped to kMaxStaves because they bound the indexes used here and later. A system whose
// staff ids are 0, 2 and 3 ticks rows 0, 2 and 3 and sets m_nTicked to 3.
void CRelinkPartsDlg::Fill() {
  m_nSystemStaves = std::clamp(staff_table::Count(m_SystemTable), 0, kMaxStaves);
  m_nTicked = m_nSystemStaves;
  m_nPartStaves = std::clamp(staff_table::Count(m_Part.data() + part_block::kStaffTable), 0, kMaxStaves);
  list_->ResetContent();
  for (int i = 0; i < m_nPartStaves; ++i) list_->AddString(GetItemText(i));
  std::fill(std::begin(m_Ticked), std::end(m_Ticked), 0);
  for (int k = 0; k < m_nSystemStaves; ++k) m_Ticked[RpdEntry(m_SystemTable, k)[staff_table::kId] % kMaxStaves] = 1;
  RowCheckBoxes();
}

// A fixed set of kRowBoxes boxes is reused for whichever rows are in view, so this must run again
// after each scroll, refill or tick change.
void CRelinkPartsDlg::RowCheckBoxes() {
  const int top = std::max(0, list_->indexAt(QPoint(0, 0)).row());
  QWidget* column = rowBoxes_[0]->parentWidget();
  for (int k = 0; k < kRowBoxes; ++k) {
    const int row = top + k;
    if (k >= std::min(kRowBoxes, m_nPartStaves) || row >= list_->count()) {
      rowBoxes_[k]->hide();
      continue;
    }
    const QRect item = list_->visualItemRect(list_->item(row));
    // List and boxes have different parents, so the row's position goes through global coordinates
    // into those of the box column.
    const QPoint at = column->mapFromGlobal(list_->viewport()->mapToGlobal(item.topLeft()));
    rowBoxes_[k]->move(4, at.y() + (item.height() - rowBoxes_[k]->sizeHint().height()) / 2);
    rowBoxes_[k]->resize(rowBoxes_[k]->sizeHint());
    rowBoxes_[k]->setChecked(m_Ticked[row] != 0);
    rowBoxes_[k]->show();
  }
}

void CRelinkPartsDlg::SetTicked(int row, bool on) {
  CommitEdit();
  m_nModified = 1;
  if (row < 0 || row >= m_nPartStaves) return;
  // The count moves only when the mark really changes, so ticking a ticked row again doesn't count
  // it twice.
  if ((m_Ticked[row] != 0) != on) m_nTicked += on ? 1 : -1;
  m_Ticked[row] = on ? 1 : 0;
  list_->setCurrentRow(row);
  // Selecting a row can scroll the list, so the boxes are matched to the rows again afterwards.
  RowCheckBoxes();
}

// Uses isHidden rather than isVisible, which would also be false for an open editor while the
// dialog itself isn't shown.
bool CRelinkPartsDlg::Editing() const { return !nameEdit_->isHidden() || !abbrEdit_->isHidden(); }

// Opens the name (column 0) or abbreviation (column 1) of a row for editing. A previous edit is
// committed first, since editState_ remembers just one cell.
void CRelinkPartsDlg::OpenCell(int row, int column) {
  CommitEdit();
  if (row < 0 || row >= m_nPartStaves || column < 0 || column > 1) return;
  int state[2] = {column, row};
  QRect cell;
  // Here the hit test works from a known cell: state gives column and row, and cell receives the
  // rectangle for the editor.
  HitTestListColumn(list_, kRpdHitStops, state, &cell, false);
  QWidget* editor = nullptr;
  if (column == 0) {
    nameEdit_->clear();
    nameEdit_->addItems(PartNameChoices(m_Part.data(), m_Instruments.data()));
    nameEdit_->setCurrentText(GetInstrumentName(m_Part.data(), row, m_Instruments.data()));
    editor = nameEdit_;
  } else {
    abbrEdit_->setText(GetInstrumentShortName(m_Part.data(), row, m_Instruments.data()));
    editor = abbrEdit_;
  }
  editState_[0] = column;
  editState_[1] = row;
  BeginInPlaceEdit(list_, editor, cell);
}

// Typed names are stored in the working part block, which Applying writes to the part.
void CRelinkPartsDlg::CommitEdit() {
  if (!Editing()) return;
  const int column = editState_[0], row = editState_[1];
  if (column == 0) {
    const QString text = nameEdit_->currentText().trimmed();
    // An empty name, or one equal to string 24607, leaves the stored name as it was. An
    // abbreviation is stored even when empty.
    if (!text.isEmpty() && text != LoadResString(24607)) ApplyPartNameText(m_Part.data(), row, m_Instruments.data(), text);
  } else {
    PartStaffSetOwnNames(m_Part.data(), row, m_Instruments.data(), nullptr,
                         ToCp1252(abbrEdit_->text().trimmed()).c_str());
  }
  // From here Editing() is false, so a CommitEdit triggered while the editor closes returns at
  // once.
  nameEdit_->hide();
  abbrEdit_->hide();
  EndInPlaceEdit(list_, column == 0 ? static_cast<QWidget*>(nameEdit_) : abbrEdit_, column, row);
  editState_[0] = editState_[1] = -1;
  m_nModified = 1;
  RowCheckBoxes();
}

// Links staff i of a system table to part staff linked[i] and copies that staff's four voice
// instrument bytes; the rest of the entry stays. With linked {0, 2, 3} the third staff gets id 3.
// The shorter of the two lengths ends the loop.
void CRelinkPartsDlg::Relink(uint8_t* table, const std::vector<int>& linked) {
  uint8_t* partTable = m_Part.data() + part_block::kStaffTable;
  for (int i = 0; i < staff_table::Count(table) && i < static_cast<int>(linked.size()); ++i) {
    uint8_t* e = RpdEntry(table, i);
    e[staff_table::kId] = static_cast<uint8_t>(linked[static_cast<size_t>(i)]);
    std::memcpy(e + staff_table::kVoiceInstruments, RpdEntry(partTable, linked[static_cast<size_t>(i)]) + staff_table::kVoiceInstruments, 4);
  }
}

bool CRelinkPartsDlg::Applying() {
  CommitEdit();
  // Ticks are paired with system staves one to one, so the numbers must agree. Three ticks for
  // four staves show the kCheckMore message with a difference of 1 and nothing is applied.
  if (m_nTicked != m_nSystemStaves) {
    const bool more = m_nSystemStaves > m_nTicked;
    const unsigned difference = static_cast<unsigned>(std::abs(m_nSystemStaves - m_nTicked));
    ShowMessageBoxCaption(kRpdAppTitle, QString::asprintf(LoadResString(more ? kCheckMore : kUncheckMore).toLatin1().constData(), difference),
                          0, MB_OK, nullptr);
    return false;
  }
  // Collected from the top row down, so the k-th ticked part staff goes to the k-th system staff
  // and the ids rise down the system.
  std::vector<int> linked;
  for (int s = 0; s < m_nPartStaves; ++s)
    if (m_Ticked[s]) linked.push_back(s);
  CEMFScore* score = doc_.GetScore();
  if (!score) return false;
  CEMFScore work(score->GetStore(), nullptr);
  if (!doc_.BeginScoreEdit(work)) {
    ShowMessageBox(kRpdAppTitle, kRpdNotEdited, 0, MB_ICONEXCLAMATION, nullptr);
    return false;
  }
  ScoreHeader* w = work.GetHeader();
  BlockCursor* c = CursorRow(w, 0);
  // Both the part block and the system block are used below, so the cursor has to reach at least
  // system depth.
  if (!c || c->depth < kDepthSystem) return false;
  std::memcpy(c->partBlock + part_block::kStaffTable, m_Part.data() + part_block::kStaffTable, kRpdPartTables);
  std::memcpy(w->instruments, m_Instruments.data(), kInstrumentTableSize);
  Relink(c->systemBlock + system_block::kStaffTable, linked);
  if (m_nApplyTo == 1) {
    // The loop below moves cursor row 0, so the guard is set up before the first move.
    RowGuard keep(w, 0);
    CursorLeaveTo(w, 0, kDepthSystem);
    while (CursorNextSystemInPart(w, 0, kNextIndex) == 1) {
      uint8_t* t = CursorRow(w, 0)->systemBlock + system_block::kStaffTable;
      // m_SystemTable still holds the ids from before the relink, so only following systems linked
      // exactly as this one was are changed. If ids 0, 1 become 0, 2 here, a later 0, 1 follows,
      // while 0, 1, 3 is left alone.
      bool same = staff_table::Count(t) == m_nSystemStaves;
      for (int k = 0; same && k < m_nSystemStaves; ++k)
        same = RpdEntry(t, k)[staff_table::kId] == RpdEntry(m_SystemTable, k)[staff_table::kId];
      if (same) Relink(t, linked);
    }
  }
  UpdateStaffGroupFlags(work.GetPartStaffTable(0));
  ApplyPartBracketsToSystems(work, 0);
  // On failure or rollback m_nModified stays set and the ticks are kept, so the dialog remains
  // open with the user's choices.
  if (!doc_.CommitScoreEdit(work, 1, nullptr) || doc_.EditRolledBack()) return false;
  m_nModified = 0;
  doc_.UpdateAllViews(nullptr, 0, nullptr);
  // Brings the new ids into m_SystemTable, which the next Apply compares other systems with.
  ReloadCurrent();
  return true;
}

void CRelinkPartsDlg::accept() {
  // OK pressed during a name edit only closes the editor; a second press applies and closes the
  // dialog.
  if (Editing()) return CommitEdit();
  if (Applying()) QDialog::accept();
}

bool CRelinkPartsDlg::CanLeaveCurrent() {
  // Must come before the question, because committing sets m_nModified for text still in the
  // editor.
  CommitEdit();
  return AskApplyChanges();
}

// Refills the working copies from the document's cursor row 0. Without a score or a current system
// they stay unchanged.
void CRelinkPartsDlg::ReloadCurrent() {
  ScoreHeader* h = doc_.GetScore() ? doc_.GetScore()->GetHeader() : nullptr;
  const BlockCursor* c = CursorRow(h, 0);
  if (!c || c->depth < kDepthSystem) return;
  std::memcpy(m_SystemTable, c->systemBlock + system_block::kStaffTable, staff_table::kSize);
  std::memcpy(m_Part.data(), c->partBlock, part_block::kSize);
  std::memcpy(m_Instruments.data(), h->instruments, kInstrumentTableSize);
  Fill();
}

// Pending changes are settled first, and a refusal stops both moving and merging. After a merge
// the current system may have different staves, so it is reloaded before the buttons are updated.
void CRelinkPartsDlg::OnSystemButton(bool next) {
  if (!CanLeaveCurrent()) return;
  if (!merge_->isChecked()) return OnNavigate(next ? kNextSystemId : kPrevSystemId);
  if (next) doc_.MergeNextSystem();
  else doc_.MergePreviousSystem();
  RepaintScoreView();
  ReloadCurrent();
  UpdateNavigationButtons(true);
}
