/*
 * Each list row packs one drum and one key into a single integer, and those rows are the working
 * copy of the key table. Edits go through InsertRow or ReplaceRow and are then handed to the
 * dialog's kit by ReadRowsIntoKit, so a changed key can be tried at once; StoreKeyTable is called
 * only from accept. mode_ decides what a key press means: idle and drum choice pass it to the kit,
 * key capture takes it for the selected row. UpdateControls turns mode_ and the selection into
 * enabled and visible widgets, so it has to run after either changes.
 */
#include "midi_views/widgets/drum_kit_definition_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/resources.h"
#include "platform/ui/modal.h"
#include "shell/message_box.h"

namespace {

constexpr unsigned kKitCaption = 57344;
constexpr unsigned kMsgKeysDuplicated = 300, kMsgDrumsDuplicated = 301;
constexpr int kRowValue = Qt::UserRole;
constexpr int kNewRowKey = 0x41;  // the A key, no modifiers
const QString kIndent = QStringLiteral("   ");

// The note sits above bit 16 and the key code in the low 16 bits: note 36 with key 0x41 is stored
// as 36 * 65536 + 65 = 2359361, and shifting that right by 16 gives 36 again.
int NoteOf(const QTreeWidgetItem* row) { return row->data(0, kRowValue).toInt() >> 16; }
VdkKeyCode KeyOf(const QTreeWidgetItem* row) { return static_cast<VdkKeyCode>(row->data(0, kRowValue).toInt() & 0xFFFF); }

// Value and both texts are written together, because Rows and the sorting read only the packed
// value while the user sees only the texts. The key must fit in 16 bits, or it would spill into
// the note.
void SetRow(QTreeWidgetItem* row, int note, VdkKeyCode key) {
  row->setData(0, kRowValue, note << 16 | key);
  row->setText(CDrumKitDefinitionDlg::kInstrumentColumn, FormatVdkDrumName(note));
  row->setText(CDrumKitDefinitionDlg::kKeyColumn, FormatVdkKeyName(key));
}

// The object name is the decimal control id, which is how button() finds the widget later.
QPushButton* MakeKitButton(QWidget* parent, int id, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::number(id));
  b->setAutoDefault(false);
  return b;
}

}  // namespace

CDrumKitDefinitionDlg::CDrumKitDefinitionDlg(uint32_t outputMask, QWidget* parent)
    : QDialog(parent), kit_(std::make_unique<CVirtualDrumKit>()) {
  setWindowTitle(QStringLiteral("Virtual Drum Kit Definition"));
  list_ = new QTreeWidget(this);
  list_->setObjectName(QString::number(kListId));
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("Instrument"), QStringLiteral("Key")});
  list_->header()->setSectionsClickable(false);
  list_->setColumnWidth(kInstrumentColumn, 165);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The drum list and the prompt lie over the list, which is disabled while they are shown.
  drums_ = new QComboBox(this);
  drums_->setObjectName(QString::number(kDrumListId));
  // Item n is note n, so an index in this list can be used directly as a note, both when a choice
  // begins and when it ends.
  for (int n = 0; n < 128; ++n) drums_->addItem(FormatVdkDrumName(n), n);
  drums_->hide();
  prompt_ = new QLabel(
      QStringLiteral("Press the key which will assigned to the instrument. You can use SHIFT or CTRL as modifiers."),
      this);
  prompt_->setObjectName(QString::number(kPromptId));
  prompt_->setWordWrap(true);
  prompt_->setAutoFillBackground(true);
  prompt_->setFrameShape(QFrame::Box);
  prompt_->hide();

  auto* side = new QVBoxLayout;
  side->addWidget(MakeKitButton(this, kChangeKeyId, QStringLiteral("Change &Key")));
  side->addWidget(MakeKitButton(this, kChangeInstrumentId, QStringLiteral("Change &Instrument")));
  side->addWidget(MakeKitButton(this, kAddId, QStringLiteral("&Add")));
  side->addWidget(MakeKitButton(this, kDeleteId, QStringLiteral("&Delete")));
  side->addWidget(MakeKitButton(this, kDefaultId, QStringLiteral("De&fault")));
  side->addStretch();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  side->addWidget(buttons);
  auto* layout = new QGridLayout(this);
  layout->addWidget(list_, 0, 0);
  layout->addLayout(side, 0, 1);
  resize(470, 380);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // These connections look the buttons up by name, so they have to follow the MakeKitButton calls
  // above.
  connect(button(kChangeKeyId), &QPushButton::clicked, this, [this] { OnChangeKey(); });
  connect(button(kChangeInstrumentId), &QPushButton::clicked, this, [this] { OnChangeInstrument(); });
  connect(button(kAddId), &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(button(kDeleteId), &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(button(kDefaultId), &QPushButton::clicked, this, [this] { OnDefault(); });
  // activated fires only for a choice by the user. The setCurrentIndex call in
  // BeginInstrumentChoice therefore does not end the choice it is just starting.
  connect(drums_, qOverload<int>(&QComboBox::activated), this, [this](int index) { EndInstrumentChoice(index); });
  // FillRows below already changes the selection, so UpdateControls can run from inside the
  // constructor; the buttons, the prompt and the drum list must exist by then.
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateControls(); });
  // A double-click right of the "Key" head captures a key, left of it chooses the drum.
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int column) {
    if (column == kKeyColumn) OnChangeKey();
    else OnChangeInstrument();
  });

  // Start: the rows from the kit (built from the table), the kit on.
  kit_->Enable(false, outputMask);
  FillRows();
  installEventFilter(this);
  // findChildren sees only widgets that exist now, so this loop stays after the creation of the
  // controls. A widget added later would handle its own keys.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  UpdateControls();
}

// The body runs before the members are destroyed, so the kit is still there to be switched off.
CDrumKitDefinitionDlg::~CDrumKitDefinitionDlg() { kit_->Disable(); }

// Gives null when no child button carries that id.
QPushButton* CDrumKitDefinitionDlg::button(ControlId id) const {
  return findChild<QPushButton*>(QString::number(id));
}

std::vector<DrumKeyRow> CDrumKitDefinitionDlg::Rows() const {
  std::vector<DrumKeyRow> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = list_->topLevelItem(i);
    rows.push_back({NoteOf(row), KeyOf(row)});
  }
  return rows;
}

// Rows with the same note are passed over too, so a new row lands behind its equals: with notes
// 40, 38, 36 in the list, another 38 goes to index 2. This keeps the descending order without a
// separate sort.
int CDrumKitDefinitionDlg::InsertRow(int note, VdkKeyCode key) {
  int at = 0;
  while (at < list_->topLevelItemCount() && NoteOf(list_->topLevelItem(at)) >= note) ++at;
  auto* row = new QTreeWidgetItem;
  SetRow(row, note, key);
  list_->insertTopLevelItem(at, row);
  return at;
}

int CDrumKitDefinitionDlg::ReplaceRow(int row, int key, int note) {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  if (!item) return row;
  const int oldNote = NoteOf(item);
  // 255 lies outside the notes 0 to 127, so it is free to mean "keep the note", as 0xFFFF does for
  // the key.
  const int newNote = note == 255 ? oldNote : note;
  const VdkKeyCode newKey = key == 0xFFFF ? KeyOf(item) : static_cast<VdkKeyCode>(key);
  // With the same note the row keeps its place and its selection, and only the data is rewritten.
  if (newNote == oldNote) {
    SetRow(item, newNote, newKey);
    return row;
  }
  // Taking the item out first keeps it from being counted when the new place is searched. The
  // selection goes with the deleted item, so a caller that changes the note must select the
  // returned index.
  delete list_->takeTopLevelItem(row);
  return InsertRow(newNote, newKey);
}

void CDrumKitDefinitionDlg::FillRows() {
  list_->clear();
  for (const DrumKeyRow& row : kit_->FillKeyList()) InsertRow(row.note, row.key);
  // Equal notes keep the order of their keys.
  SelectRow(list_->topLevelItemCount() ? 0 : -1);
}

void CDrumKitDefinitionDlg::ReadRowsIntoKit() { kit_->ReadKeyList(Rows()); }

// An index of -1 or one past the end clears the current item instead of failing, which callers use
// when the list has become empty.
void CDrumKitDefinitionDlg::SelectRow(int row) {
  QTreeWidgetItem* item = row >= 0 ? list_->topLevelItem(row) : nullptr;
  list_->setCurrentItem(item);
  if (item) item->setSelected(true);
}

int CDrumKitDefinitionDlg::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.front());
}

// Derives the state of the controls from mode_ and the selection alone, so it can be called
// repeatedly. During a capture or a choice the list is disabled, which keeps the user from moving
// the selection away from the row being edited.
void CDrumKitDefinitionDlg::UpdateControls() {
  const bool idle = mode_ == Mode::kIdle, hasRow = SelectedRow() >= 0;
  list_->setEnabled(idle);
  for (ControlId id : {kAddId, kDefaultId}) button(id)->setEnabled(idle);
  for (ControlId id : {kChangeKeyId, kChangeInstrumentId, kDeleteId}) button(id)->setEnabled(idle && hasRow);
  if (auto* box = findChild<QDialogButtonBox*>()) box->button(QDialogButtonBox::Ok)->setEnabled(idle);
  const QTreeWidgetItem* row = hasRow ? list_->topLevelItem(SelectedRow()) : nullptr;
  // The row and the list's inside in the dialog's coordinates.
  QWidget* inside = list_->viewport();
  // visualItemRect answers in viewport coordinates, while the prompt and the drum list are
  // children of the dialog, hence the mapping.
  const QRect r = row ? list_->visualItemRect(row).translated(inside->mapTo(this, QPoint(0, 0))) : QRect();
  const QRect area(inside->mapTo(this, QPoint(0, 0)), inside->size());
  prompt_->setVisible(mode_ == Mode::kKeyCapture);
  if (mode_ == Mode::kKeyCapture) {
    // Beside the row: its top level with the row's top when it fits below, else its bottom with
    // the row's bottom.
    prompt_->setFixedWidth(area.width() - 4);
    // The text wraps, so its height depends on the width and can be computed only after the width
    // is fixed.
    prompt_->adjustSize();
    // With a row from 300 to 317, a prompt 60 high and a list ending at 340, 300 + 60 is too low,
    // so the prompt starts at 317 - 60 = 257. The std::max below keeps it from rising above the
    // list's inside.
    const int top = r.top() + prompt_->height() <= area.bottom() ? r.top() : r.bottom() - prompt_->height();
    prompt_->move(area.left() + 2, std::max(area.top(), top));
    prompt_->raise();
  }
  drums_->setVisible(mode_ == Mode::kInstrumentChoice);
  if (mode_ == Mode::kInstrumentChoice) {
    drums_->setFixedWidth(list_->columnWidth(kInstrumentColumn));
    drums_->move(area.left() + 2, std::max(area.top(), r.top() - 2));
    drums_->raise();
    drums_->setFocus();
  }
}

void CDrumKitDefinitionDlg::BeginKeyCapture(bool adding) {
  adding_ = adding;
  mode_ = Mode::kKeyCapture;
  UpdateControls();
}

// A virtualKey of 0 means that no key was taken and leaves the row alone. The note is passed as
// 255, so the row does not move and the selection stays valid.
void CDrumKitDefinitionDlg::EndKeyCapture(int virtualKey, bool shift, bool ctrl) {
  const int row = SelectedRow();
  if (virtualKey && row >= 0) {
    ReplaceRow(row, MakeVdkKeyCode(virtualKey, shift, ctrl), 255);
    ReadRowsIntoKit();
  }
  mode_ = Mode::kIdle;
  // Adding is a two-step sequence: the key first, then the drum. The flag is cleared before the
  // second step so that a later Change Key does not run on into a drum choice.
  if (adding_) {
    adding_ = false;
    BeginInstrumentChoice();
    return;
  }
  UpdateControls();
}

void CDrumKitDefinitionDlg::BeginInstrumentChoice() {
  const int row = SelectedRow();
  if (row < 0) return;
  drums_->setCurrentIndex(NoteOf(list_->topLevelItem(row)));
  mode_ = Mode::kInstrumentChoice;
  UpdateControls();
}

void CDrumKitDefinitionDlg::EndInstrumentChoice(int note) {
  if (mode_ != Mode::kInstrumentChoice) return;
  // The mode goes back to idle first, since SelectRow can trigger UpdateControls through the
  // selection signal and would otherwise lay out the drum list again.
  mode_ = Mode::kIdle;
  const int row = SelectedRow();
  if (row >= 0 && note >= 0 && note < 128) {
    // A changed note may have moved the row, so the selection follows the index that ReplaceRow
    // returns.
    SelectRow(ReplaceRow(row, 0xFFFF, note));
    ReadRowsIntoKit();
  }
  UpdateControls();
}

void CDrumKitDefinitionDlg::OnChangeKey() {
  if (mode_ == Mode::kIdle && SelectedRow() >= 0) BeginKeyCapture(false);
}

void CDrumKitDefinitionDlg::OnChangeInstrument() {
  if (mode_ == Mode::kIdle) BeginInstrumentChoice();
}

void CDrumKitDefinitionDlg::OnAdd() {
  if (mode_ != Mode::kIdle) return;
  // Note 0 is the lowest, so the new row goes to the end of the list. It is selected because both
  // following steps work on the selected row, and it stays in the list even if they are cancelled.
  SelectRow(InsertRow(0, kNewRowKey));
  ReadRowsIntoKit();
  BeginKeyCapture(true);
}

void CDrumKitDefinitionDlg::OnDelete() {
  const int row = SelectedRow();
  if (mode_ != Mode::kIdle || row < 0) return;
  delete list_->takeTopLevelItem(row);
  // The row that moved up is selected, or the new last one: after deleting row 2 of three, min(2,
  // 1) selects row 1. Deleting the only row gives -1 and clears the selection.
  SelectRow(std::min(row, list_->topLevelItemCount() - 1));
  ReadRowsIntoKit();
  UpdateControls();
}

void CDrumKitDefinitionDlg::OnDefault() {
  if (mode_ != Mode::kIdle) return;
  // The kit gets the defaults first because FillRows builds the list from the kit; here the data
  // flows opposite to the other edits.
  kit_->SetDefaultKeys();
  FillRows();
  UpdateControls();
}

// Compares each row with those after it. A later duplicate is marked as reported, so a value is
// named once: with keys A, B, A, A the first row marks the third and fourth and adds A, and those
// two are then skipped.
bool CDrumKitDefinitionDlg::Validate() {
  const std::vector<DrumKeyRow> rows = Rows();
  std::vector<bool> keyReported(rows.size()), noteReported(rows.size());
  QString keys, notes;
  for (size_t i = 0; i < rows.size(); ++i) {
    bool keyTwice = false, noteTwice = false;
    for (size_t j = i + 1; j < rows.size(); ++j) {
      if (!keyReported[i] && !keyReported[j] && rows[j].key == rows[i].key) keyReported[j] = keyTwice = true;
      if (!noteReported[i] && !noteReported[j] && rows[j].note == rows[i].note) noteReported[j] = noteTwice = true;
    }
    if (keyTwice) keys += kIndent + FormatVdkKeyName(rows[i].key);
    if (noteTwice) notes += QStringLiteral("\n") + kIndent + FormatVdkDrumName(rows[i].note);
  }
  if (keys.isEmpty() && notes.isEmpty()) return true;
  // Duplicate keys take precedence; duplicate drums are reported only once no key is used twice.
  const unsigned message = keys.isEmpty() ? kMsgDrumsDuplicated : kMsgKeysDuplicated;
  CMessageBoxDlg box(this);
  box.ShowPlain(LoadResString(kKitCaption), LoadResString(message).replace(QStringLiteral("%s"), keys.isEmpty() ? notes : keys),
                MB_OK | MB_ICONSTOP);
  return false;
}

void CDrumKitDefinitionDlg::accept() {
  if (mode_ != Mode::kIdle || !Validate()) return;
  ReadRowsIntoKit();
  kit_->StoreKeyTable();
  QDialog::accept();
}

void CDrumKitDefinitionDlg::reject() {
  // Cancel first ends a key capture or a drum choice, keeping the row as it was.
  if (mode_ == Mode::kKeyCapture) {
    // Clearing the flag before EndKeyCapture stops an Add from going on to the drum choice. Escape
    // during the capture calls EndKeyCapture with the flag still set, so there the drum choice
    // does follow.
    adding_ = false;
    EndKeyCapture(0, false, false);
    return;
  }
  if (mode_ == Mode::kInstrumentChoice) {
    mode_ = Mode::kIdle;
    UpdateControls();
    return;
  }
  QDialog::reject();
}

void CDrumKitDefinitionDlg::OnKey(QKeyEvent* key, bool down) {
  const int vk = VirtualKeyOfQtKey(key->key(), static_cast<int>(key->modifiers()));
  if (mode_ == Mode::kKeyCapture) {
    // Only a fresh press counts. The release of the key that opened or ends the capture, and
    // repeats of a held key, must not be taken as an assignment.
    if (!down || key->isAutoRepeat()) return;
    // Shift or Ctrl alone, Alt combinations and F10 (the system's keys) leave the capture open.
    if (vk == 0 || vk == vdk_key::kShift || vk == vdk_key::kControl || vk == vdk_key::kMenu || vk == vdk_key::kF10 ||
        (key->modifiers() & Qt::AltModifier))
      return;
    if (vk == vdk_key::kEscape) {
      EndKeyCapture(0, false, false);
      return;
    }
    EndKeyCapture(vk, key->modifiers() & Qt::ShiftModifier, key->modifiers() & Qt::ControlModifier);
    return;
  }
  if (down && vk == vdk_key::kEscape) {
    reject();
    return;
  }
  // Outside a capture the keys play the kit, releases included, even while the drum list is shown.
  kit_->PreTranslateKey(key->key(), static_cast<int>(key->modifiers()), key->isAutoRepeat(), down);
}

// Returning true for both presses and releases keeps them from the focused control, so Enter,
// Space or the arrows can be assigned and played instead of working a button or a list.
bool CDrumKitDefinitionDlg::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // No shortcut or mnemonic takes a key from the dialog.
      event->accept();
      return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      OnKey(static_cast<QKeyEvent*>(event), event->type() == QEvent::KeyPress);
      return true;
    default:
      return QDialog::eventFilter(watched, event);
  }
}

bool RunDrumKitDefinition(uint32_t outputMask, QWidget* parent) {
  // The kit is on just for the life of this local object, and Accepted is reached only through a
  // passed Validate.
  CDrumKitDefinitionDlg dialog(outputMask, parent);
  return RunModal(dialog) == QDialog::Accepted;
}
