/*
 * Edits a table of instrument templates in a list with in-place cell editors and a colour strip
 * beside it. Names and numbers are drawn straight from m_Table, while a row's colour stays in its
 * list item from Refill until accept copies it back. A click goes through ClickAt to OpenCell,
 * which fills an editor and records the cell in editState_; CommitEdit or CancelEdit then closes
 * it. Handlers that change the table commit an open edit first. Accepting reports the selected
 * template's name and, if the check box is set, writes the table to the template file.
 */
#include "score/tools/instrument_templates_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/resources.h"
#include "platform/ui/draw_context.h"
#include "playback/score_transport.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_definitions.h"
#include "score/tools/color_dialog.h"
#include "score/tools/column_list_box.h"
#include "shell/message_box.h"

namespace {

// Item data role of a row's colour: Refill loads it from the table, the strip paints and changes
// it, and accept stores it.
constexpr int kTemplateColourRole = Qt::UserRole + 41;
// Column starts of the rows as the template draws them, in pixels of its 6-pixel font base.
constexpr int kColumnPixels[5] = {0, 125, 187, 312, 395};
constexpr int kTemplateFontBase = 6;
// Right edges of the first three columns in dialog units, for the hit test.
constexpr int kHitStops[4] = {85, 125, 203, 0};
constexpr unsigned kTemplatesTitleId = 57344, kKeptBackupId = 64010, kBackupFailedId = 64011;

// The position in this list is the number stored in kValueA, so the order must not change.
const char* const kProgramSets[6] = {"GM", "MT32", "RolandGS", "YamahaXG", "Numeric", "Custom"};
// Drum sets are stored in kValueB as position plus 6: "None" is 6 and "Custom" is 11.
const char* const kDrumSets[6] = {"None", "GM", "RolandGS", "YamahaXG", "Numeric", "Custom"};

// The pointer leads into the vector's own storage, so it must not be kept across a replacement of
// m_Table.
uint8_t* EntryOf(std::vector<uint8_t>& table, int n) { return instrument_table::Entry(table.data(), n); }

}  // namespace

// Paints one colour swatch beside each visible list row and passes its clicks to the dialog. It
// keeps no row data: positions come from the list and colours from RowColour, so whatever scrolls
// the list or changes a colour must also call update on the strip.
class CTemplateColourStrip : public QFrame {
 public:
  explicit CTemplateColourStrip(CInstrumentTemplatesDlg* dialog) : QFrame(dialog), dialog_(dialog) {
    setObjectName(QString::number(CInstrumentTemplatesDlg::kStripId));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    CColumnListBox* list = dialog_->List();
    // The first row in view, or -1 when no item lies there; the loop then starts at 0 and ends at
    // once if the list is empty.
    const int top = list->indexAt(QPoint(0, 0)).row();
    for (int row = std::max(0, top); row < list->count(); ++row) {
      const QRect item = list->visualItemRect(list->item(row));
      // The list's viewport and the strip have different origins, so the row's top is carried over
      // through global coordinates.
      const QPoint at = mapFromGlobal(list->viewport()->mapToGlobal(item.topLeft()));
      if (at.y() >= height()) break;
      // A QRect made from two points includes both, so at the strip's width of 28 the swatch
      // covers x 4 to 23, which is 20 pixels.
      const QRect swatch(QPoint(4, at.y() + 3), QPoint(width() - 5, at.y() + item.height()));
      painter.fillRect(swatch, ToQColor(dialog_->RowColour(row)));
    }
    // Qt allows one active painter per widget, so this one ends before QFrame opens its own; the
    // frame is then drawn over the swatches.
    painter.end();
    QFrame::paintEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override { dialog_->StripClicked(event->position().toPoint()); }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    dialog_->StripDoubleClicked(event->position().toPoint());
  }

 private:
  CInstrumentTemplatesDlg* dialog_;
};

// Builds the controls and their connections only. The table is zeroed here and read at the first
// show, so a caller can fill m_Table in between.
CInstrumentTemplatesDlg::CInstrumentTemplatesDlg(QWidget* parent) : CScoreSetupDialog(kTemplateId, parent) {
  setWindowTitle(QStringLiteral("Instrument Templates"));
  m_Table.assign(kInstrumentTableSize, 0);
  list_ = new CColumnListBox(this);
  list_->setObjectName(QString::number(kListId));
  list_->backgroundColourIndex = 15;
  list_->SetRowPainter([this](QPainter& p, const QRect& r, int row, bool selected, bool focus) {
    DrawTemplateRow(p, r, row, selected, focus);
  });
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Wide enough for the four columns, the scroll bar that is always shown and both frame edges,
  // since horizontal scrolling is switched off.
  list_->setFixedWidth(ColumnEdge(4) + list_->verticalScrollBar()->sizeHint().width() + 2 * list_->frameWidth());
  list_->setMinimumHeight(16 * fontMetrics().height());
  strip_ = new CTemplateColourStrip(this);
  strip_->setFixedWidth(28);

  auto* headings = new QWidget(this);
  const char* const titles[4] = {"Name", "Abbr", "Instrument", "Transpose"};
  int headingHeight = 0;
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(QString::fromLatin1(titles[i]), headings);
    // The 2 pixels match the text inset in DrawTemplateRow, which lines the headings up with the
    // cells.
    label->move(ColumnEdge(i) + 2, 0);
    headingHeight = std::max(headingHeight, label->sizeHint().height());
  }
  headings->setFixedHeight(headingHeight);

  auto makeButton = [this](const char* text, int id) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(QString::number(id));
    // Keeps Enter from pressing one of these buttons as the dialog's default.
    b->setAutoDefault(false);
    return b;
  };
  add_ = makeButton("&Add", kAddId);
  QPushButton* defaults = makeButton("&Default", kDefaultId);
  QPushButton* reset = makeButton("&Reset Default", kResetDefaultId);
  settings_ = makeButton("&Instrument Settings", kSettingsId);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
  programSet_ = new QComboBox(this);
  programSet_->setObjectName(QString::number(kProgramSetId));
  for (const char* s : kProgramSets) programSet_->addItem(QString::fromLatin1(s));
  drumSet_ = new QComboBox(this);
  drumSet_->setObjectName(QString::number(kDrumSetId));
  for (const char* s : kDrumSets) drumSet_->addItem(QString::fromLatin1(s));
  drumSet_->hide();
  keep_ = new QCheckBox(QStringLiteral("Apply these settings in for all future files"), this);
  keep_->setObjectName(QString::number(kKeepId));

  // The in-place editors: children of the dialog laid over a cell, hidden until then.
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QString::number(kEditId));
  sounds_ = new QComboBox(this);
  sounds_->setObjectName(QString::number(kSoundId));
  drums_ = new QComboBox(this);
  drums_->setObjectName(QString::number(kDrumSoundId));
  transpose_ = new QComboBox(this);
  transpose_->setObjectName(QString::number(kTransposeId));
  // Index and value are tied by index = 24 - value: index 0 is 24, index 24 is 0 and index 36 is
  // -12. OpenCell and CommitEdit both rely on this.
  for (int t = 24; t >= -24; --t) transpose_->addItem(QString::number(t));
  // Qt shows child widgets together with their parent unless they were hidden explicitly, and a
  // shown editor would make Editing() true from the start.
  for (QWidget* editor : {static_cast<QWidget*>(edit_), static_cast<QWidget*>(sounds_),
                          static_cast<QWidget*>(drums_), static_cast<QWidget*>(transpose_)})
    editor->hide();

  auto* grid = new QGridLayout(this);
  grid->addWidget(headings, 0, 1);
  auto* rows = new QHBoxLayout;
  rows->setSpacing(0);
  rows->addWidget(strip_);
  rows->addWidget(list_);
  grid->addLayout(rows, 1, 0, 1, 2);
  auto* side = new QVBoxLayout;
  side->addWidget(buttons);
  side->addWidget(add_);
  side->addWidget(defaults);
  side->addWidget(reset);
  side->addWidget(settings_);
  side->addWidget(programSet_);
  side->addStretch(1);
  grid->addLayout(side, 0, 2, 2, 1);
  grid->addWidget(keep_, 2, 0, 1, 3);
  grid->addWidget(NavigationRow(), 3, 0, 1, 3);
  // Column 0 takes the strip's width so that the headings in column 1 start above the list and not
  // above the strip.
  grid->setColumnMinimumWidth(0, strip_->width());

  connect(buttons, &QDialogButtonBox::accepted, this, &CInstrumentTemplatesDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CInstrumentTemplatesDlg::reject);
  connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(defaults, &QPushButton::clicked, this, [this] { OnDefault(); });
  connect(reset, &QPushButton::clicked, this, [this] { OnResetDefault(); });
  connect(settings_, &QPushButton::clicked, this, [this] { OnInstrumentSettings(); });
  // The activated signal comes from user choices alone, so setting the index in OnInitDialog does
  // not run this handler.
  connect(programSet_, &QComboBox::activated, this, [this] { OnProgramSetChanged(); });
  connect(drumSet_, &QComboBox::activated, this, [this] { OnDrumSetChanged(); });
  connect(list_, &CColumnListBox::LeftButtonDown, this, [this](QPoint at, Qt::KeyboardModifiers) { ClickAt(at); });
  connect(list_, &CColumnListBox::VerticalScroll, this, [this](int code, int) {
    if (code != scroll_code::kEndScroll) strip_->update();
  });
  // A change of selection repaints both the dialog and the strip.
  connect(list_, &QListWidget::currentRowChanged, this, [this] { update(); strip_->update(); });
}

CInstrumentTemplatesDlg::~CInstrumentTemplatesDlg() {
  // The list empties itself as it goes: no notice reaches the dialog's half-destroyed parts.
  list_->disconnect(this);
  // The list is a child that the QWidget base deletes after this class's members are gone, and the
  // painter captures this dialog.
  list_->SetRowPainter(nullptr);
}

QWidget* CInstrumentTemplatesDlg::Strip() const { return strip_; }

// Scales a column start to the dialog's font and is clamped to the last edge. With a base unit of
// 8, the second column starts at 125 * 8 / 6, rounded to 167.
int CInstrumentTemplatesDlg::ColumnEdge(int i) const {
  return MulDiv(kColumnPixels[std::clamp(i, 0, 4)], DialogBaseUnitX(this), kTemplateFontBase);
}

// Reads the list item and not the table, so it includes colours chosen in the strip but not yet
// accepted; a missing row gives 0.
uint32_t CInstrumentTemplatesDlg::RowColour(int row) const {
  QListWidgetItem* item = list_->item(row);
  return item ? item->data(kTemplateColourRole).toUInt() : 0;
}

// An editor counts as open by its own hidden flag. isVisible would also depend on the dialog being
// on screen.
bool CInstrumentTemplatesDlg::Editing() const {
  return !edit_->isHidden() || !sounds_->isHidden() || !drums_->isHidden() || !transpose_->isHidden();
}

void CInstrumentTemplatesDlg::showEvent(QShowEvent* event) {
  CScoreSetupDialog::showEvent(event);
  OnInitDialog();
}

// Runs once, at the first show, so that showing the dialog again keeps its state. The initial row
// is set after Refill, because Refill selects row 0 here.
void CInstrumentTemplatesDlg::OnInitDialog() {
  if (initialised_) return;
  initialised_ = true;
  UpdateNavigationButtons(true);
  edit_->setMaxLength(11);
  programSet_->setCurrentIndex(std::clamp<int>(Get16(m_Table.data(), instrument_table::kValueA), 0, 5));
  // Undoes the offset of 6: a stored 7 selects index 1, "GM". Values outside 6 to 11 go to the
  // nearest end.
  drumSet_->setCurrentIndex(std::clamp<int>(Get16(m_Table.data(), instrument_table::kValueB) - 6, 0, 5));
  settings_->setEnabled(m_pStore && m_pHeader);
  UpdateAddButton();
  Refill(false, false);
  FillSoundLists();
  const int count = instrument_table::Count(m_Table.data());
  if (count > 0) list_->setCurrentRow(std::clamp(m_nInitialRow, 0, count - 1));
  // The zero timer delays the add until control is back in the event loop, after this show event,
  // so the editor is not placed in the middle of showing.
  if (m_bAddOnOpen) QTimer::singleShot(0, this, [this] { OnAdd(); });
}

// OpenCell disables the button during an edit, so each way out of an edit must call this to bring
// it back while there is room.
void CInstrumentTemplatesDlg::UpdateAddButton() {
  add_->setEnabled(instrument_table::Count(m_Table.data()) < kMaxInstruments);
}

// Rebuilds the list from the table, including the colours. The selection and scroll position are
// read first because emptying the list loses them. A selection that no longer fits falls back to
// the first row: row 5 of a table now holding 4 becomes row 0.
void CInstrumentTemplatesDlg::Refill(bool keepSelection, bool keepTop) {
  const int selected = list_->currentRow();
  const int top = list_->verticalScrollBar()->value();
  list_->ResetContent();
  const int count = instrument_table::Count(m_Table.data());
  for (int i = 0; i < count; ++i) {
    // The item text stays empty since DrawTemplateRow takes the text from the table.
    list_->AddString(QString());
    list_->item(i)->setData(kTemplateColourRole, GetLE32(EntryOf(m_Table, i), instrument_table::kColour));
  }
  if (count > 0) list_->setCurrentRow(keepSelection && selected > 0 && selected < count ? selected : 0);
  // Comes after the selection, which can scroll the list by itself.
  if (keepTop) list_->verticalScrollBar()->setValue(top);
  update();
  strip_->update();
}

// Fills both lists with 128 names in number order, so that a combo box index is the stored program
// number.
void CInstrumentTemplatesDlg::FillSoundLists() {
  const int programSet = Get16(m_Table.data(), instrument_table::kValueA);
  const int drumSet = Get16(m_Table.data(), instrument_table::kValueB);
  sounds_->clear();
  drums_->clear();
  for (int i = 0; i < 128; ++i) {
    sounds_->addItem(FormatProgramName(i, programSet));
    drums_->addItem(FormatDrumName(i, drumSet));
  }
}

// Reads the table at each paint, so a repaint is enough to show an edited value. The row check
// guards against a list that has more rows than the table.
void CInstrumentTemplatesDlg::DrawTemplateRow(QPainter& painter, const QRect& rect, int row, bool selected,
                                              bool focus) {
  if (row < 0 || row >= instrument_table::Count(m_Table.data())) return;
  painter.save();
  painter.fillRect(rect, selected ? palette().color(QPalette::Highlight) : list_->BackgroundColour());
  const uint8_t* e = EntryOf(m_Table, row);
  const bool drum = e[instrument_table::kFlag] != 0;
  QColor text = selected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text);
  // Drum rows stay red even when selected, and their transpose cell is left empty.
  if (drum) text = QColor(255, 0, 0);
  painter.setPen(text);
  const QString cells[4] = {
      InstrumentTemplateGetName(m_Table.data(), row), InstrumentTemplateGetShortName(m_Table.data(), row),
      drum ? FormatTemplateDrumName(m_Table.data(), row) : FormatTemplateProgramName(m_Table.data(), row),
      drum ? QString() : QString::number(Get16(e, instrument_table::kTranspose))};
  for (int c = 0; c < 4; ++c) {
    const QRect cell(QPoint(rect.left() + ColumnEdge(c) + 2, rect.top() + 2),
                     QPoint(rect.left() + ColumnEdge(c + 1) - 3, rect.bottom()));
    painter.save();
    // Keeps a long name from running into the next column; the inner save and restore lift the
    // clip again for the next cell.
    painter.setClipRect(cell);
    painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, cells[c]);
    painter.restore();
  }
  if (focus) {
    painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's right and bottom, hence
    // the reduction.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
  }
  painter.restore();
}

// Chooses the editor from the column and the drum flag of the row in editState_, so the flag must
// not change between opening and committing, or another editor would be read. An unknown column
// gives null.
QWidget* CInstrumentTemplatesDlg::EditorOf(int column) const {
  const int row = editState_[1];
  const bool drum = row >= 0 && row < instrument_table::Count(m_Table.data()) &&
                    instrument_table::Entry(const_cast<uint8_t*>(m_Table.data()), row)[instrument_table::kFlag];
  switch (column) {
    case kName:
    case kAbbr: return edit_;
    case kInstrument: return drum ? drums_ : sounds_;
    case kTranspose: return transpose_;
    default: return nullptr;
  }
}

// Loads the cell's value into its editor and lays the editor over the cell. editState_ is written
// only once the cell proves editable, so an early return leaves the earlier state alone.
void CInstrumentTemplatesDlg::OpenCell(int row, int column, const QRect& cell) {
  if (row < 0 || row >= instrument_table::Count(m_Table.data())) return;
  uint8_t* e = EntryOf(m_Table, row);
  const bool drum = e[instrument_table::kFlag] != 0;
  QWidget* editor = nullptr;
  switch (column) {
    case kName:
      // The limit is set before the text: one line edit serves both columns, and the 11 left over
      // from an abbreviation would cut a longer name.
      edit_->setMaxLength(25);
      edit_->setText(InstrumentTemplateGetName(m_Table.data(), row));
      editor = edit_;
      break;
    case kAbbr:
      edit_->setMaxLength(11);
      edit_->setText(InstrumentTemplateGetShortName(m_Table.data(), row));
      editor = edit_;
      break;
    case kInstrument:
      editor = drum ? drums_ : sounds_;
      static_cast<QComboBox*>(editor)->setCurrentIndex(std::clamp<int>(Get16(e, instrument_table::kProgram), 0, 127));
      break;
    case kTranspose:
      if (drum) return;  // a drum set has no transposition to edit
      // A transposition of 0 selects index 24 and -24 selects 48. A value outside the range shows
      // as the nearest end, and committing then stores that end: 30 becomes 24.
      transpose_->setCurrentIndex(std::clamp(24 - Get16(e, instrument_table::kTranspose), 0, 48));
      editor = transpose_;
      break;
    default: return;
  }
  editState_[0] = column;
  editState_[1] = row;
  add_->setEnabled(false);
  QRect r = cell;
  // A list row can be lower than a combo box needs, so the editor may reach below its cell.
  if (editor != edit_) r.setHeight(std::max(r.height(), editor->sizeHint().height()));
  BeginInPlaceEdit(list_, editor, r);
}

// Takes a point in dialog coordinates. An open edit is committed before anything else, so a click
// outside the rows does no more than finish it.
void CInstrumentTemplatesDlg::ClickAt(QPoint atDialog) {
  if (Editing()) CommitEdit();
  const QPoint inList = list_->viewport()->mapFrom(this, atDialog);
  if (!list_->viewport()->rect().contains(inList)) return;
  const int row = list_->indexAt(inList).row();
  if (row < 0) return;
  if (list_->currentRow() != row) {
    // Painting is held back while the selection moves to the clicked row.
    list_->setUpdatesEnabled(false);
    list_->setCurrentRow(row);
    list_->setUpdatesEnabled(true);
  }
  QRect cell;
  const int column = HitTestListColumn(list_, kHitStops, editState_, &cell, true, inList);
  OpenCell(row, column, cell);
}

// Qt hands a press on a disabled child to its parent, so a click on the list while it is disabled
// can still reach ClickAt from here.
void CInstrumentTemplatesDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) ClickAt(event->position().toPoint());
  CScoreSetupDialog::mousePressEvent(event);
}

// Only the height of the click matters: it is looked up at x 0 of the list. Below the last row the
// selection stays as it is.
void CInstrumentTemplatesDlg::StripClicked(QPoint atStrip) {
  const QPoint inList = list_->viewport()->mapFromGlobal(strip_->mapToGlobal(atStrip));
  const int row = list_->indexAt(QPoint(0, inList.y())).row();
  if (row >= 0 && row < list_->count()) list_->setCurrentRow(row);
  list_->setFocus();
}

void CInstrumentTemplatesDlg::StripDoubleClicked(QPoint atStrip) {
  const QPoint inList = list_->viewport()->mapFromGlobal(strip_->mapToGlobal(atStrip));
  const int row = list_->indexAt(QPoint(0, inList.y())).row();
  if (row < 0 || row >= list_->count()) return;
  COVColorDlg dialog(RowColour(row), 0, this);
  if (dialog.DoModal() != QDialog::Accepted) return;
  // The colour goes into the list item alone; the table receives it in accept.
  list_->item(row)->setData(kTemplateColourRole, dialog.GetColor());
  strip_->update();
}

// Writes the open editor's value to the table and closes the editor. Callers check Editing()
// first, because editState_ keeps the last cell after closing and a stray call would store the old
// editor's content again.
void CInstrumentTemplatesDlg::CommitEdit() {
  const int column = editState_[0], row = editState_[1];
  QWidget* editor = EditorOf(column);
  if (!editor || row < 0 || row >= instrument_table::Count(m_Table.data())) return;
  uint8_t* e = EntryOf(m_Table, row);
  switch (column) {
    case kName: SetInstrumentName(m_Table.data(), row, edit_->text()); break;
    case kAbbr: SetInstrumentAbbreviation(m_Table.data(), row, edit_->text()); break;
    case kInstrument: Put16(e, instrument_table::kProgram, static_cast<QComboBox*>(editor)->currentIndex()); break;
    // The reverse of OpenCell: index 36 stores -12.
    case kTranspose: Put16(e, instrument_table::kTranspose, 24 - transpose_->currentIndex()); break;
    default: break;
  }
  // The scroll position is saved and put back around the closing of the editor, so the rows do not
  // jump.
  const int top = list_->verticalScrollBar()->value();
  EndInPlaceEdit(list_, editor, column, row);
  list_->verticalScrollBar()->setValue(top);
  UpdateAddButton();
  list_->viewport()->update();
  strip_->update();
}

// Closes the editor without touching the table, which CommitEdit alone writes from the editors. A
// row that OnAdd has just made therefore stays.
void CInstrumentTemplatesDlg::CancelEdit() {
  QWidget* editor = EditorOf(editState_[0]);
  if (editor) editor->hide();
  list_->setEnabled(true);
  if (editState_[1] >= 0) list_->setCurrentRow(editState_[1]);
  UpdateAddButton();
  list_->viewport()->update();
}

// Appends a template and opens its name for editing. A negative result from AddInstrument ends it
// with nothing changed in the list.
void CInstrumentTemplatesDlg::OnAdd() {
  if (Editing()) CommitEdit();
  const int n = AddInstrument(m_Table.data());
  if (n < 0) return;
  uint8_t* e = EntryOf(m_Table, n);
  // The abbreviation starts as the first three characters of the name, so "Piano" would give
  // "Pia".
  SetInstrumentAbbreviation(m_Table.data(), n, InstrumentTemplateGetName(m_Table.data(), n).left(3));
  e[instrument_table::kFlag] = 0;
  // With the list in step with the table, one appended item is enough and the other items keep
  // their colours; otherwise the whole list is rebuilt.
  if (list_->count() == n) {
    list_->AddString(QString());
    list_->item(n)->setData(kTemplateColourRole, 0u);
  } else {
    Refill(false, false);
  }
  list_->setCurrentRow(n);
  // The row is scrolled into view before its cell is measured, since the editor is placed by that
  // rectangle.
  list_->scrollToItem(list_->item(n));
  strip_->update();
  editState_[0] = kName;
  editState_[1] = n;
  QRect cell;
  HitTestListColumn(list_, kHitStops, editState_, &cell, false);
  OpenCell(n, kName, cell);
}

// Reports a failure to the user itself, so callers only have to stop when it returns false.
bool CInstrumentTemplatesDlg::WriteTemplates(const uint8_t* table) {
  QString failure;
  if (WriteInstrumentTemplateFile(table, InstrumentTemplatePath(), &failure)) return true;
  ShowMessageBoxCaption(kTemplatesTitleId, failure, 0, MB_ICONSTOP, nullptr);
  return false;
}

void CInstrumentTemplatesDlg::OnDefault() {
  if (Editing()) CommitEdit();
  // Reads into a copy, so a read that fails partway cannot damage the current table.
  std::vector<uint8_t> read = m_Table;
  if (ReadInstrumentTemplateFile(read.data())) {
    m_Table = std::move(read);
  } else {
    std::vector<uint8_t> defaults(kInstrumentTableSize, 0);
    LoadDefaultInstrumentTable(defaults.data());
    // An unreadable file is kept beside the default table that replaces it.
    const QString path = InstrumentTemplatePath();
    const QString backup = path + QStringLiteral(".bak");
    bool kept = false;
    if (QFile::exists(path)) {
      // QFile::copy refuses to overwrite, so an earlier backup has to go first.
      QFile::remove(backup);
      if (!QFile::copy(path, backup)) {
        ShowMessageBoxCaption(kTemplatesTitleId, LoadResString(kBackupFailedId).arg(path), 0, MB_ICONSTOP, nullptr);
        return;
      }
      kept = true;
    }
    // The file is written before the table is replaced; if that fails, the dialog keeps its
    // current rows.
    if (!WriteTemplates(defaults.data())) return;
    m_Table = std::move(defaults);
    if (kept) ShowMessageBoxCaption(kTemplatesTitleId, LoadResString(kKeptBackupId).arg(backup), 0, MB_ICONEXCLAMATION, nullptr);
  }
  Refill(false, false);
  UpdateAddButton();
}

// Replaces the file without trying to read it and, unlike OnDefault, keeps no backup. The table
// changes only after the write succeeds.
void CInstrumentTemplatesDlg::OnResetDefault() {
  if (Editing()) CommitEdit();
  std::vector<uint8_t> defaults(kInstrumentTableSize, 0);
  LoadDefaultInstrumentTable(defaults.data());
  if (!WriteTemplates(defaults.data())) return;
  m_Table = std::move(defaults);
  Refill(false, false);
  UpdateAddButton();
}

void CInstrumentTemplatesDlg::OnProgramSetChanged() {
  // Has to come before the combo box is cleared below, which would lose the choice of an open
  // edit.
  if (Editing()) CommitEdit();
  Put16(m_Table.data(), instrument_table::kValueA, programSet_->currentIndex());
  Refill(true, true);
  const int set = programSet_->currentIndex();
  sounds_->clear();
  for (int i = 0; i < 128; ++i) sounds_->addItem(FormatProgramName(i, set));
}

void CInstrumentTemplatesDlg::OnDrumSetChanged() {
  if (Editing()) CommitEdit();
  // Index 1, "GM", is stored as 7; FormatDrumName takes the number with the offset included.
  Put16(m_Table.data(), instrument_table::kValueB, drumSet_->currentIndex() + 6);
  Refill(true, false);
  const int set = drumSet_->currentIndex() + 6;
  drums_->clear();
  for (int i = 0; i < 128; ++i) drums_->addItem(FormatDrumName(i, set));
}

void CInstrumentTemplatesDlg::OnInstrumentSettings() {
  if (!m_pStore || !m_pHeader) return;
  ShowScoreInstrumentSettings(m_pStore, m_pHeader);
  OnProgramSetChanged();
}

// Finishes an open edit instead of refusing, so leaving is never blocked here.
bool CInstrumentTemplatesDlg::CanLeaveCurrent() {
  if (Editing()) CommitEdit();
  return true;
}

// While a cell is being edited, OK or Enter only commits it, and a second press closes the dialog.
void CInstrumentTemplatesDlg::accept() {
  if (Editing()) {
    CommitEdit();
    return;
  }
  const int count = instrument_table::Count(m_Table.data());
  // Colours are copied before the file is written so that it contains them. The bound is the
  // shorter of list and table, since RowColour gives 0 for a row without an item and would
  // overwrite the stored colour.
  for (int r = 0; r < std::min(count, list_->count()); ++r)
    PutLE32(EntryOf(m_Table, r), instrument_table::kColour, RowColour(r));
  const int selected = list_->currentRow();
  m_nHasChoice = selected >= 0 && selected < count ? 1 : 0;
  m_strChosenName = m_nHasChoice ? InstrumentTemplateGetName(m_Table.data(), selected) : QString();
  // A failed write keeps the dialog open, so the user can clear the check box and accept again.
  if (keep_->isChecked() && !WriteTemplates(m_Table.data())) return;
  QDialog::accept();
}

// The first Escape or Cancel drops an open edit and the second closes the dialog. Edits already
// committed remain in m_Table, so a caller needs the dialog's result before using the table.
void CInstrumentTemplatesDlg::reject() {
  if (Editing()) {
    CancelEdit();
    return;
  }
  QDialog::reject();
}
