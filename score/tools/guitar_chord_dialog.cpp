/*
 * Runs the dialogs through which a user labels, draws, stores and picks guitar chord diagrams.
 * CGuitarChordDlg works on its own copy of a chord, finds matching entries in a chord library by
 * label or index, and opens CGuchEditSheet to add or change one. The sheet edits another copy,
 * which its pages reach through the global theEditedGuitarChord, so that pointer has to be set
 * before a page refreshes or takes a click. Controls are filled under a "filling" flag, which
 * stops their signals from being taken for user edits and written back. A changed library goes to
 * disk when the main dialog closes, and the caller's chord is written only after OK.
 */
#include "score/tools/guitar_chord_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/modal.h"
#include "score/engine/guitar_chord_drawing.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/document/dialog_ids.h"
#include "shell/shell_services.h"

namespace gc = guitar_chord;

// Points to the chord of the edit sheet on screen, which owns it. The sheet sets it in showEvent
// and its destructor clears it, so the pages test for null before they use it.
CGuitarChordCursor* theEditedGuitarChord = nullptr;

namespace {

constexpr uint8_t kDefaultGrid = 0x65;


// The diagram clipboard: grid, position and the 16 string entries.
struct DiagramClip {
  // 34 bytes are one for the grid, one for the position and 16 × 2 for the strings, in the order
  // they have in the record. A first byte of 0 means nothing has been copied yet, because a real
  // grid has a nonzero size byte.
  uint8_t bytes[34] = {};
};
// Lives as long as the program, so a diagram copied in one edit sheet can be pasted in a later
// one.
DiagramClip theDiagramClip;

const char* const kTonalities[] = {"", "maj", "min", "dim", "aug"};
const char* const kExtensions[] = {"", "6", "7", "9", "11", "13"};
const char* const kAugmentations[] = {"", "(b5)", "(#5)", "(add9)", "(add13)", "-5", "+5", "#7",
                                      "-9", "+9", "+11", "#", "b", "sus", "(maj7)"};

std::string Field(const uint8_t* rec, size_t at, size_t size) {
  // strnlen stops at the field's size, because a text that fills its field completely has no
  // terminating zero.
  return std::string(reinterpret_cast<const char*>(rec + at), strnlen(reinterpret_cast<const char*>(rec + at), size));
}

// The tonality text in the form of the display flags (0x10 short).
QString TonalityForm(const QString& text, uint16_t flags) {
  // Both spellings are reduced to the short one first, so the result depends on the flag and not
  // on the spelling passed in. With 0x10 set a major text becomes "M", without it "maj". Texts
  // that reduce to neither M nor m come back unchanged.
  const std::string shortForm = ShortChordTonality(text.toLatin1().constData());
  if (shortForm == "M") return flags & 0x10 ? QStringLiteral("M") : QStringLiteral("maj");
  if (shortForm == "m") return flags & 0x10 ? QStringLiteral("m") : QStringLiteral("min");
  return text;
}

// Gives the writable record, or null when the cursor holds no chord record of the expected size;
// the editing handlers test for that before they write.
uint8_t* Body(CGuitarChordCursor& chord) { return chord.GetRecordIf("guch", gc::kSize); }

// The pictures of the Frets page's buttons, drawn: dot, cross, barre, clear, copy, paste.
QIcon FretsButtonIcon(int id) {
  // The case numbers are the control ids of the buttons, so an id changed in one place must change
  // here too. An id without a case of its own gets the paste picture.
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 2));
  switch (id) {
    case 1024:
      p.setBrush(Qt::black);
      p.drawEllipse(QRectF(5, 5, 10, 10));
      break;
    case 1025:
      p.drawLine(5, 5, 15, 15);
      p.drawLine(15, 5, 5, 15);
      break;
    case 1026:
      p.setBrush(Qt::black);
      p.drawEllipse(QRectF(2, 7, 6, 6));
      p.drawEllipse(QRectF(12, 7, 6, 6));
      p.drawLine(5, 10, 15, 10);
      break;
    case 1027:
      p.setPen(QPen(Qt::darkGray, 1));
      // Draws an empty grid: four vertical lines at x = 4, 8, 12 and 16, crossed by three
      // horizontal ones at y = 3, 10 and 17.
      for (int x = 4; x <= 16; x += 4) p.drawLine(x, 3, x, 17);
      for (int y = 3; y <= 17; y += 7) p.drawLine(4, y, 16, y);
      break;
    case 1028:
      p.setPen(QPen(Qt::black, 1));
      p.drawRect(3, 3, 9, 11);
      p.drawRect(8, 6, 9, 11);
      break;
    default:
      p.setPen(QPen(Qt::black, 1));
      p.drawRect(4, 4, 12, 14);
      p.fillRect(7, 2, 6, 4, Qt::darkGray);
      break;
  }
  return QIcon(pixmap);
}

}  // namespace

// ---- Diagram ----

CChordDiagramStatic::CChordDiagramStatic(QWidget* parent)
    : QWidget(parent), m_crGrid(FromQColor(palette().color(QPalette::WindowText))), m_crMarker(m_crGrid) {
  setObjectName(QStringLiteral("1088"));
  setMinimumSize(140, 160);
}

// Keeps only the pointer, so the chord must outlive its use here or be replaced by another call.
// Null is allowed and makes paintEvent show m_strEmpty instead. Call it again, or update(), after
// the chord's contents change, since nothing here watches them.
void CChordDiagramStatic::SetChord(CGuitarChordCursor* chord) {
  chord_ = chord;
  update();
}

namespace {

// The diagram's room in a control of any shape: 6 wide to 5 high, the proportions of a chord's
// room on the page (the grid then has its strings about two thirds of a fret apart, with the base
// fret label beside it), centred, so that a wide or tall control does not stretch the grid.
RECT DiagramRoom(int width, int height) {
  RECT r{2, 2, width - 2, height - 2};
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Compares the proportions by cross-multiplying, which avoids the rounding of a division. A 300
  // × 200 control leaves 296 × 196 inside the margins; 1480 > 1176, so the width is cut to 196 * 6
  // / 5 = 235 and the room runs from x = 32 to 267.
  if (w * 5 > h * 6) {
    const int fit = h * 6 / 5;
    r.left += (w - fit) / 2;
    r.right = r.left + fit;
  } else {
    // The tall case keeps the width and cuts the height. At the minimum size of 140 × 160 the
    // inner area is 136 × 156, so the height becomes 113 and the room runs from y = 23 to 136.
    const int fit = w * 5 / 6;
    r.top += (h - fit) / 2;
    r.bottom = r.top + fit;
  }
  return r;
}

}  // namespace

// Repeats the room and scaling steps of paintEvent, so that mouse positions are measured against
// the grid as it is drawn; a change to one must be made in the other. The rectangle and spacing
// may be used only when the result is true.
bool CChordDiagramStatic::GetGridRect(RECT* grid, int spacing[2]) const {
  if (!chord_ || !grid || !chord_->GetRecordIf("guch", gc::kSize)) return false;
  RECT r = DiagramRoom(width(), height());
  GetChordScaledRect(*chord_, &r);
  *grid = r;
  return GetChordDiagramGeometry(*chord_, grid, spacing) != 0;
}

void CChordDiagramStatic::paintEvent(QPaintEvent*) {
  // The picture is built off screen and copied in one step, so a half-drawn diagram does not show.
  QImage buffer(size(), QImage::Format_RGB32);
  buffer.fill(palette().color(QPalette::Window));
  {
    // The inner block ends the life of the drawing context before the image it draws on is copied
    // to the widget.
    DrawContext dc(&buffer);
    if (chord_ && chord_->GetRecordIf("guch", gc::kSize)) {
      RECT r = DiagramRoom(width(), height());
      GetChordScaledRect(*chord_, &r);
      DrawChordDiagram(*chord_, &dc, r, m_crGrid, m_crMarker);
    }
  }
  QPainter p(this);
  p.drawImage(0, 0, buffer);
  // The text appears only with no chord set, not for a chord whose record fails the check above.
  // Callers therefore pass null to SetChord to show it.
  if (!chord_ && !m_strEmpty.isEmpty()) p.drawText(rect().adjusted(4, 4, -4, -4), Qt::TextWordWrap, m_strEmpty);
}

// ---- Label controls ----

void ChordLabelControls::Create(QWidget* parent, const std::function<void()>& changed) {
  // The widgets are created here, but their placing is left to the owning page or dialog, which
  // must call this before it builds its layout. The changed callback runs for user edits only, and
  // parent is the context of the connections, so they end with it.
  root = WithId(new QComboBox(parent), 1136);
  bass = WithId(new QComboBox(parent), 1137);
  // With "none" in front, the index in the bass box equals the letter number, 0 for no bass and 1
  // for C. The root box has no such item, so its index is one less than the letter number; Fill
  // and Store allow for this.
  bass->addItem(QStringLiteral("none"));
  for (const char* n : {"C", "D", "E", "F", "G", "A", "B"}) {
    root->addItem(QStringLiteral("  ") + n);
    bass->addItem(QStringLiteral("  ") + n);
  }
  rootSharp = WithId(new QCheckBox(QStringLiteral("#"), parent), 1040);
  rootFlat = WithId(new QCheckBox(QStringLiteral("b"), parent), 1041);
  bassSharp = WithId(new QCheckBox(QStringLiteral("#"), parent), 1042);
  bassFlat = WithId(new QCheckBox(QStringLiteral("b"), parent), 1043);
  const std::vector<const char*> items[3] = {{std::begin(kTonalities), std::end(kTonalities)},
                                             {std::begin(kExtensions), std::end(kExtensions)},
                                             {std::begin(kAugmentations), std::end(kAugmentations)}};
  for (int i = 0; i < 3; ++i) {
    texts[i] = WithId(new QComboBox(parent), 1138 + i);
    // Editable, so a text outside the list can be typed and stored as well.
    texts[i]->setEditable(true);
    for (const char* t : items[i]) texts[i]->addItem(QString::fromLatin1(t));
  }
  longForm = WithId(new QCheckBox(QStringLiteral("&Long Tonality Form"), parent), 1044);
  preview = WithId(new QLineEdit(parent), 1152);
  preview->setReadOnly(true);
  // The test is needed for the text boxes below, because currentTextChanged is also emitted when
  // Fill or RewriteTonalityForms sets a text. Without it, filling the controls would store
  // half-filled values into the chord.
  auto user = [this, changed] {
    if (!filling) changed();
  };
  // activated is emitted for a choice by the user and not for setCurrentIndex, so filling the
  // boxes does not come back through here.
  QObject::connect(root, qOverload<int>(&QComboBox::activated), parent, user);
  QObject::connect(bass, qOverload<int>(&QComboBox::activated), parent, user);
  // Makes sharp and flat exclude each other while still allowing neither. setChecked on the
  // partner does not emit clicked, so one click reports one change.
  const auto pair = [&](QCheckBox* a, QCheckBox* b) {
    QObject::connect(a, &QCheckBox::clicked, parent, [this, a, b, user] {
      if (a->isChecked()) b->setChecked(false);
      user();
    });
  };
  pair(rootSharp, rootFlat);
  pair(rootFlat, rootSharp);
  pair(bassSharp, bassFlat);
  pair(bassFlat, bassSharp);
  for (QComboBox* t : texts) QObject::connect(t, &QComboBox::currentTextChanged, parent, user);
  QObject::connect(longForm, &QCheckBox::clicked, parent, user);
}

// Copies the chord's label into the controls and leaves the chord untouched. A cursor without a
// chord record leaves the controls as they were.
void ChordLabelControls::Fill(const CGuitarChordCursor& chord) {
  const uint8_t* rec = chord.GetRecordIf("guch", gc::kSize);
  if (!rec) return;
  filling = true;
  const uint8_t r = rec[gc::kRoot], b = rec[gc::kBass];
  // Letters 1 to 7 map to items 0 to 6. A chord without a root has letter 0, which gives index -1
  // and so an empty selection.
  root->setCurrentIndex((r & gc::kLetterMask) - 1);
  rootSharp->setChecked(r & gc::kSharp);
  rootFlat->setChecked(r & gc::kFlat);
  bass->setCurrentIndex(b & gc::kLetterMask);
  bassSharp->setChecked(b & gc::kSharp);
  bassFlat->setChecked(b & gc::kFlat);
  texts[0]->setEditText(TonalityForm(QString::fromLatin1(Field(rec, gc::kSuffix, gc::kSuffixSize).c_str()),
                                     chord.m_nDisplayFlags));
  texts[1]->setEditText(QString::fromLatin1(Field(rec, gc::kSecond, gc::kSecondSize).c_str()));
  texts[2]->setEditText(QString::fromLatin1(Field(rec, gc::kThird, gc::kThirdSize).c_str()));
  longForm->setChecked(!(chord.m_nDisplayFlags & 0x10));
  // Cleared without looking at its earlier value, so Fill must not be called inside another fill
  // that still needs the flag.
  filling = false;
  ShowPreview(chord);
}

// The reverse of Fill: writes the controls into the chord and tells whether the label or the
// display flags changed. The callers use the result to skip searching and redrawing after edits
// that change nothing.
bool ChordLabelControls::Store(CGuitarChordCursor& chord) {
  // Bit 0x10 means the short form, so the long form box clears it.
  const uint16_t flags = longForm->isChecked() ? chord.m_nDisplayFlags & ~0x10 : chord.m_nDisplayFlags | 0x10;
  const bool formChanged = flags != chord.m_nDisplayFlags;
  chord.m_nDisplayFlags = flags;
  // Must come before the texts are read below, so that the stored tonality already has the
  // spelling of the new flag.
  if (formChanged) RewriteTonalityForms(chord);
  // Adding one turns an empty selection, -1, into 0 for "no root", and the accidentals are then
  // ignored. Item 2, E, with the flat box checked gives 3 | kFlat.
  int r = root->currentIndex() + 1;
  if (r > 0) r |= (rootSharp->isChecked() ? gc::kSharp : 0) | (rootFlat->isChecked() ? gc::kFlat : 0);
  int b = bass->currentIndex();
  if (b > 0) b |= (bassSharp->isChecked() ? gc::kSharp : 0) | (bassFlat->isChecked() ? gc::kFlat : 0);
  const std::string t[3] = {ToCp1252(texts[0]->currentText()), ToCp1252(texts[1]->currentText()),
                            ToCp1252(texts[2]->currentText())};
  // SetChordName stands first on purpose: with formChanged in front, the || would skip the call
  // and the new name would not be stored.
  const bool changed = chord.SetChordName(r, b, t[0].c_str(), t[1].c_str(), t[2].c_str()) || formChanged;
  if (changed) ShowPreview(chord);
  return changed;
}

// Respells the items of the tonality list, and the text now in the box, to suit the chord's
// display flags. The text is matched against the list beforehand, since afterwards the old
// spelling may no longer be found there.
void ChordLabelControls::RewriteTonalityForms(const CGuitarChordCursor& chord) {
  const QString current = texts[0]->currentText();
  int remembered = -1;
  for (int i = 0; i < texts[0]->count(); ++i)
    if (texts[0]->itemText(i) == current) remembered = i;
  // The earlier value is restored at the end rather than false, so a call made during another fill
  // does not lift that fill's protection.
  const bool was = filling;
  filling = true;
  for (int i = 0; i < texts[0]->count(); ++i) {
    const QString form = TonalityForm(texts[0]->itemText(i), chord.m_nDisplayFlags);
    if (form != texts[0]->itemText(i)) texts[0]->setItemText(i, form);
  }
  // A listed tonality is selected again by its place in the list, which the respelling does not
  // alter. A typed one has no place there and is converted by itself.
  if (remembered >= 0) texts[0]->setCurrentIndex(remembered);
  else texts[0]->setEditText(TonalityForm(current, chord.m_nDisplayFlags));
  filling = was;
}

void ChordLabelControls::ShowPreview(const CGuitarChordCursor& chord) {
  std::string name;
  chord.GetChordName(&name);
  preview->setText(QString::fromLatin1(name.c_str()));
}

// ---- Pages ----

int& CGuitarChordPage::CurrentTool() {
  // One tool is shared by all pages, so a click in the Label page's diagram uses the tool chosen
  // on the Frets page.
  static int tool = kDotTool;
  return tool;
}

CGuitarChordPage::CGuitarChordPage(CGuchEditSheet* sheet) : QWidget(nullptr), sheet_(sheet) {
  // Each new page sets the tool back to the dot, so a choice does not carry over from an earlier
  // sheet.
  CurrentTool() = kDotTool;
  diagram_ = new CChordDiagramStatic(this);
  diagram_->m_crGrid = 0xA00000;
  diagram_->m_crMarker = 0x000080;
  // The diagram only draws. Its mouse events are handled by the page through eventFilter, so the
  // same control can serve as a plain preview in the main dialog.
  diagram_->installEventFilter(this);
  diagram_->setMouseTracking(true);
}

// Returning true keeps handled mouse events from the diagram itself; other events, such as
// painting, must return false or the diagram would stop working.
bool CGuitarChordPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched != diagram_) return false;
  const auto mouse = [event] { return static_cast<QMouseEvent*>(event); };
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (mouse()->button() == Qt::LeftButton) LeftDown(mouse()->position().toPoint());
      else if (mouse()->button() == Qt::RightButton) RightDown(mouse()->position().toPoint());
      return true;
    case QEvent::MouseMove:
      MoveTo(mouse()->position().toPoint());
      return true;
    case QEvent::MouseButtonRelease:
      if (mouse()->button() == Qt::LeftButton) LeftUp();
      return true;
    default:
      return false;
  }
}

// Turns a point in the diagram into a string and a row, where row 0 is the space above the top
// line and row 1 the first fret space. Points outside the grid are clamped to its edge, so they
// still hit a string. It checks the diagram's own chord pointer as well, which Refresh sets to the
// edited chord; that check covers the record used below.
bool CGuitarChordPage::Cell(QPoint p, int* string, int* row) const {
  RECT grid;
  int spacing[2];
  if (!theEditedGuitarChord || !diagram_->GetGridRect(&grid, spacing)) return false;
  const uint8_t* rec = theEditedGuitarChord->GetRecordIf("guch", gc::kSize);
  // The high nibble counts strings and the low one horizontal lines, one more than the fret
  // spaces. 0x65 has 6 strings and 5 lines, so the strings run from 0 to 5 and the rows from 0 to
  // 4. Adding half a spacing picks the nearest string: 31 pixels from the left at spacing 12 gives
  // 37 / 12 = 3. Downwards a whole spacing is added: 25 pixels below the top at spacing 20 gives
  // 45 / 20 = row 2.
  const int strings = rec[gc::kDiagramSize] >> 4, lines = rec[gc::kDiagramSize] & 0x0F;
  *string = std::clamp((p.x() - grid.left + spacing[0] / 2) / spacing[0], 0, std::max(strings - 1, 0));
  *row = std::clamp((p.y() - grid.top + spacing[1]) / spacing[1], 0, std::max(lines - 1, 0));
  return true;
}

void CGuitarChordPage::Changed() {
  diagram_->update();
  // The sheet is told from the event loop, after the current handler has finished. As the sheet is
  // the timer's context, the call is dropped if the sheet is destroyed first.
  if (sheet_) QTimer::singleShot(0, sheet_, [sheet = sheet_] { sheet->OnChordChanged(); });
}

// Applies the current tool to the cell under the mouse. The barre tool sets the fret on the first
// string and starts a drag, which MoveTo extends and LeftUp ends.
void CGuitarChordPage::LeftDown(QPoint p) {
  int string, row;
  if (!Cell(p, &string, &row)) return;
  // A cross belongs above the grid, so a click inside it with the cross tool goes back to the dot
  // tool and places a dot.
  if (row > 0 && CurrentTool() == kMutedTool) CurrentTool() = kDotTool;
  if (CurrentTool() == kBarreTool) {
    barreStart_ = barreEnd_ = string;
    theEditedGuitarChord->SetStringFret(string, row);
  } else {
    theEditedGuitarChord->SetStringMark(string, row, CurrentTool() == kMutedTool ? gc::kCross : gc::kDot);
  }
  // Comes before Changed, so that on the Frets page the buttons show a tool switch at once.
  Refresh();
  Changed();
}

void CGuitarChordPage::MoveTo(QPoint p) {
  int string, row;
  // Mouse tracking delivers moves without a pressed button too; barreStart_ is -1 outside a barre
  // drag, which filters them out.
  if (barreStart_ < 0 || !Cell(p, &string, &row)) return;
  // A barre grows only towards higher string numbers from where it began. Moves within the string
  // last handled are skipped, as they would set the same barre again.
  if (string < barreStart_ || string == barreEnd_) return;
  barreEnd_ = string;
  theEditedGuitarChord->SetBarre(barreStart_, string);
  // Only the picture is redrawn during the drag; the sheet hears of the change once, in LeftUp.
  diagram_->update();
}

void CGuitarChordPage::LeftUp() {
  // Releases that end no barre drag stop here, since LeftDown has already reported those clicks.
  if (barreStart_ < 0) return;
  barreStart_ = barreEnd_ = -1;
  theEditedGuitarChord->ClearFrets();
  Changed();
}

// Clears the string under the mouse with any tool selected; the row does not matter.
void CGuitarChordPage::RightDown(QPoint p) {
  int string, row;
  if (!Cell(p, &string, &row)) return;
  theEditedGuitarChord->ClearString(string);
  Changed();
}

// The values go into the record as they are, and a combo box index is a position in this table, so
// the order of one must match the other.
const uint8_t CFretsPage::kGrids[15] = {0x65, 0x66, 0x67, 0x45, 0x46, 0x47, 0x55, 0x56,
                                        0x57, 0x75, 0x76, 0x77, 0x85, 0x86, 0x87};

CFretsPage::CFretsPage(CGuchEditSheet* sheet) : CGuitarChordPage(sheet) {
  grid_ = WithId(new QComboBox(this), kGrid);
  // The low nibble counts lines, so the label shows one less: 0x65 reads "6 × 4".
  for (uint8_t g : kGrids) grid_->addItem(QStringLiteral("%1 \u00d7 %2").arg(g >> 4).arg((g & 0x0F) - 1));
  position_ = WithId(new QComboBox(this), kPosition);
  position_->addItem(QStringLiteral("Open"));
  // The list has no 11, so up to "10 Fr" the fret is the index plus one, but the last item, index
  // 10, stands for fret 12. The handler below and Refresh both treat that item separately.
  for (int f : {2, 3, 4, 5, 6, 7, 8, 9, 10, 12}) position_->addItem(QStringLiteral("%1 Fr").arg(f));
  const char* names[3] = {"BUT_D", "BUT_X", "BUT_T1"};
  auto* tools = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    // The ids of the three tools, like their tooltip strings from 80 on, must be consecutive and
    // in this order, since both are computed from i.
    tools_[i] = WithId(new QPushButton(FretsButtonIcon(kDotTool + i), QString(), this), kDotTool + i);
    tools_[i]->setAccessibleName(QString::fromLatin1(names[i]));
    tools_[i]->setCheckable(true);
    tools_[i]->setToolTip(LoadResString(80 + static_cast<unsigned>(i)));
    connect(tools_[i], &QPushButton::clicked, this, [this, i] { SelectTool(kDotTool + i); });
    tools->addWidget(tools_[i]);
  }
  auto* clear = WithId(new QPushButton(FretsButtonIcon(kClear), QString(), this), kClear);
  auto* copy = WithId(new QPushButton(FretsButtonIcon(kCopy), QString(), this), kCopy);
  paste_ = WithId(new QPushButton(FretsButtonIcon(kPaste), QString(), this), kPaste);
  clear->setToolTip(LoadResString(83));
  copy->setToolTip(LoadResString(84));
  paste_->setToolTip(LoadResString(85));
  paste_->setEnabled(theDiagramClip.bytes[0] != 0);
  for (QPushButton* b : {clear, copy, paste_}) tools->addWidget(b);
  connect(clear, &QPushButton::clicked, this, [this] { OnClear(); });
  connect(copy, &QPushButton::clicked, this, [this] { OnCopy(); });
  connect(paste_, &QPushButton::clicked, this, [this] { OnPaste(); });
  connect(grid_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    if (uint8_t* rec = theEditedGuitarChord ? Body(*theEditedGuitarChord) : nullptr) {
      // Only the size byte changes; the string entries stay in the record.
      rec[gc::kDiagramSize] = kGrids[std::max(i, 0)];
      Changed();
    }
  });
  connect(position_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    if (uint8_t* rec = theEditedGuitarChord ? Body(*theEditedGuitarChord) : nullptr) {
      // Index 0, "Open", gives fret 1, index 3 gives 4 and index 10 gives 12.
      const int fret = i <= 0 ? 1 : i == 10 ? 12 : i + 1;
      // The fret takes the low nibble only. The same byte carries the primary flag that
      // CGuitarChordDlg::OnPrimary sets, so the upper bits are kept.
      rec[gc::kBaseFret] = static_cast<uint8_t>((rec[gc::kBaseFret] & 0xF0) | fret);
      Changed();
    }
  });
  preview_ = WithId(new QLineEdit(this), 1152);
  preview_->setReadOnly(true);
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Strings \u00d7 Frets:"), this), 0, 0);
  layout->addWidget(grid_, 0, 1);
  layout->addWidget(new QLabel(QStringLiteral("Position Selector:"), this), 1, 0);
  layout->addWidget(position_, 1, 1);
  layout->addLayout(tools, 2, 0, 1, 2);
  layout->addWidget(new QLabel(QStringLiteral("Label Preview:"), this), 3, 0);
  layout->addWidget(preview_, 3, 1);
  layout->addWidget(diagram_, 0, 2, 5, 1);
  SelectTool(kDotTool);
}

void CFretsPage::SelectTool(int tool) {
  CurrentTool() = tool;
  // The checkable buttons are not in an exclusive group, so the selection is kept here by hand. It
  // also checks the button again when the selected tool is clicked, which would otherwise uncheck
  // it.
  for (int i = 0; i < 3; ++i) tools_[i]->setChecked(kDotTool + i == tool);
}

// Brings the tool buttons, boxes, preview and diagram in line with the edited chord. The boxes
// react to activated only, so setting their index here does not write to the chord or start
// another refresh.
void CFretsPage::Refresh() {
  for (int i = 0; i < 3; ++i) tools_[i]->setChecked(kDotTool + i == CurrentTool());
  if (!theEditedGuitarChord) return;
  diagram_->SetChord(theEditedGuitarChord);
  const uint8_t* rec = Body(*theEditedGuitarChord);
  if (!rec) return;
  // A size that is not in the table leaves the box on its previous item.
  for (int i = 0; i < 15; ++i)
    if (kGrids[i] == rec[gc::kDiagramSize]) grid_->setCurrentIndex(i);
  const int fret = rec[gc::kBaseFret] & 0x0F;
  if (fret >= 1 && fret <= 10) position_->setCurrentIndex(fret - 1);
  else if (fret == 12) position_->setCurrentIndex(10);
  std::string name;
  theEditedGuitarChord->GetChordName(&name);
  preview_->setText(QString::fromLatin1(name.c_str()));
}

void CFretsPage::OnClear() {
  if (uint8_t* rec = theEditedGuitarChord ? Body(*theEditedGuitarChord) : nullptr) {
    // 32 bytes are the 16 string entries of two bytes each; grid size and position are kept.
    std::memset(rec + gc::kStrings, 0, 32);
    Refresh();
    Changed();
  }
}

void CFretsPage::OnCopy() {
  if (const uint8_t* rec = theEditedGuitarChord ? Body(*theEditedGuitarChord) : nullptr) {
    // Relies on the size byte, the position byte and the strings lying next to each other in the
    // record, starting at kDiagramSize. OnPaste relies on the same layout.
    std::memcpy(theDiagramClip.bytes, rec + gc::kDiagramSize, 34);
    paste_->setEnabled(theDiagramClip.bytes[0] != 0);
  }
}

void CFretsPage::OnPaste() {
  if (uint8_t* rec = theEditedGuitarChord ? Body(*theEditedGuitarChord) : nullptr) {
    std::memcpy(rec + gc::kDiagramSize, theDiagramClip.bytes, 34);
    Refresh();
    Changed();
  }
}

CLabelPage::CLabelPage(CGuchEditSheet* sheet) : CGuitarChordPage(sheet) {
  // Store returns false for an edit that alters nothing, so only real changes reach the sheet.
  // Changed then leads to OnChordChanged, which updates the preview on the Frets page and the
  // state of the OK button.
  controls_.Create(this, [this] {
    if (theEditedGuitarChord && controls_.Store(*theEditedGuitarChord)) Changed();
  });
  auto* layout = new QGridLayout(this);
  const auto row = [&](int r, const char* label, QWidget* a, QWidget* b = nullptr, QWidget* c = nullptr) {
    auto* caption = new QLabel(QString::fromUtf8(label), this);
    caption->setBuddy(a);  // the '&' marks the key that reaches the control
    layout->addWidget(caption, r, 0);
    layout->addWidget(a, r, 1);
    if (b) layout->addWidget(b, r, 2);
    if (c) layout->addWidget(c, r, 3);
  };
  row(0, "&Root", controls_.root, controls_.rootSharp, controls_.rootFlat);
  row(1, "&Bass", controls_.bass, controls_.bassSharp, controls_.bassFlat);
  row(2, "&Tonality", controls_.texts[0]);
  row(3, "&Extension", controls_.texts[1]);
  row(4, "&Augmentation", controls_.texts[2]);
  layout->addWidget(controls_.longForm, 5, 1, 1, 3);
  row(6, "Label Preview:", controls_.preview);
  layout->addWidget(diagram_, 0, 4, 7, 1);
}

void CLabelPage::Refresh() {
  if (!theEditedGuitarChord) return;
  diagram_->SetChord(theEditedGuitarChord);
  controls_.Fill(*theEditedGuitarChord);
}

// ---- Sheet ----

CGuchEditSheet::CGuchEditSheet(unsigned captionId, QWidget* parent, int firstPage, CGuitarChordLibrary* library)
    : QDialog(parent), library_(library) {
  setWindowTitle(LoadResString(captionId));
  setSizeGripEnabled(true);
  // Gives the chord a record of its own, so that the caller can copy a chord in before the sheet
  // is shown.
  m_Chord.CreateDetached();
  tabs_ = new QTabWidget(this);
  // A library makes this a sheet for adding chords, with a Label page and its own button texts.
  // Without one it edits a single chord, only the Frets page exists and label_ must be tested
  // before use.
  if (library_) {
    label_ = new CLabelPage(this);
    tabs_->addTab(label_, QStringLiteral("Label"));
  }
  frets_ = new CFretsPage(this);
  tabs_->addTab(frets_, QStringLiteral("Frets"));
  // Without a library there is one tab, so a firstPage of 1 is brought back to 0. The signal is
  // connected afterwards, so this choice does not refresh a page before the edited chord is set.
  tabs_->setCurrentIndex(std::clamp(firstPage, 0, tabs_->count() - 1));
  connect(tabs_, &QTabWidget::currentChanged, this, [this] {
    // Pages are refreshed on entry because the chord may have changed on the other one. The cast
    // holds as long as the tabs contain only CGuitarChordPage objects.
    if (auto* page = static_cast<CGuitarChordPage*>(tabs_->currentWidget())) page->Refresh();
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  cancel_ = buttons->button(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  if (library_) {
    ok_->setText(LoadResString(24726));
    cancel_->setText(LoadResString(24727));
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
}

CGuchEditSheet::~CGuchEditSheet() {
  // The pointer is cleared only while it is this sheet's chord, so another sheet shown in the
  // meantime keeps its own.
  if (theEditedGuitarChord == &m_Chord) theEditedGuitarChord = nullptr;
}

void CGuchEditSheet::showEvent(QShowEvent* event) {
  // Has to come first, since the Refresh calls below read the chord through this pointer.
  theEditedGuitarChord = &m_Chord;
  frets_->Refresh();
  if (label_) label_->Refresh();
  OnChordChanged();
  setMinimumSize(size());
  QDialog::showEvent(event);
}

void CGuchEditSheet::OnChordChanged() {
  if (frets_) frets_->Refresh();
  // While the library already holds exactly this chord, OK is disabled, which prevents adding the
  // same entry twice. Any change that makes the chord differ enables it again.
  if (library_) ok_->setEnabled(library_->FindExact(m_Chord.GetRecord()) < 0);
}

// With a library, OK adds the chord and leaves the sheet open, so several can be added in a row
// and Cancel closes it. Without a library it closes the sheet as usual, and the caller stores the
// result.
void CGuchEditSheet::accept() {
  if (!library_) {
    QDialog::accept();
    return;
  }
  std::string label;
  m_Chord.GetChordName(&label);
  if (QString::fromLatin1(label.c_str()).trimmed().isEmpty()) return;  // no root gives a blank
  // Other diagrams under the same label are allowed, but only after the user has confirmed; any
  // answer but Yes adds nothing.
  if (library_->FindByName(m_Chord.GetRecord(), 0) >= 0) {
    const QString question = LoadResString(104).replace(QStringLiteral("%1"), QString::fromLatin1(label.c_str()));
    if (ScoreMessages().ShowMessage(question, windowTitle(), message_box::kYesNo | message_box::kIconQuestion) != message_box::kIdYes) return;
  }
  library_->Add(m_Chord.GetRecord());
  // The chord is now in the library, so this disables OK until it is changed again.
  OnChordChanged();
  ShowTimedPopup(500, this);
}

// ---- Library management ----

namespace {

// Returns the chosen path, or an empty one on cancel, and sets the filter to 1 for the library
// type or 2 for anything else.
QString AskSaveFileName(QWidget* parent, int* filter) {
  QString chosen;
  const QString path = QFileDialog::getSaveFileName(parent, QString(), QString(),
                                                    QStringLiteral("Guitar Chord Library (*.gcl);;All files (*)"), &chosen);
  *filter = chosen.startsWith(QStringLiteral("Guitar")) ? 1 : 2;
  // An empty path stays empty, so that cancelling can still be recognised. "song" becomes
  // "song.GCL", while "song.gcl" is kept because the case is ignored.
  return path.isEmpty() || path.endsWith(QStringLiteral(".GCL"), Qt::CaseInsensitive) ? path : path + ".GCL";
}

QString AskOpenFileName(QWidget* parent) {
  return QFileDialog::getOpenFileName(parent, QString(), QString(), QStringLiteral("Guitar Chord Library (*.gcl *.GCL)"));
}

}  // namespace

// OnExport and OnImport ask for a file through these pointers. A replacement has to keep the same
// contract: an empty string means cancelled, and a filter of 1 is needed for the export to go
// ahead.
QString (*CLibraryManagementDlg::theSaveFileName)(QWidget*, int*) = AskSaveFileName;
QString (*CLibraryManagementDlg::theOpenFileName)(QWidget*) = AskOpenFileName;

CLibraryManagementDlg::CLibraryManagementDlg(CGuitarChordLibrary& library, QWidget* parent)
    : QDialog(parent), library_(library) {
  setWindowTitle(QStringLiteral("Advanced Library Management"));
  setProperty("templateId", 213);
  auto* layout = new QGridLayout(this);
  const struct {
    int id;
    const char* button;
    const char* text;
    void (CLibraryManagementDlg::*action)();
  } rows[] = {
      {kExport, "&Export Library...", "This operation will save library on disk.", &CLibraryManagementDlg::OnExport},
      {kImport, "&Import Library...",
       "This operation will load library from disk. All data from active library will be overwritten.",
       &CLibraryManagementDlg::OnImport},
      {kReset, "&Reset to Default", "This operation will reset all library data to default. Your changes will be lost.",
       &CLibraryManagementDlg::OnReset},
      {kClear, "&Clear All Chords", "This operation will clear all library data. Your changes will be lost.",
       &CLibraryManagementDlg::OnClear},
  };
  int r = 0;
  for (const auto& row : rows) {
    auto* button = WithId(new QPushButton(QString::fromLatin1(row.button), this), row.id);
    // Without this, Enter could trigger one of these operations while its button has the focus; it
    // is left to the Close button.
    button->setAutoDefault(false);
    auto* text = new QLabel(QString::fromLatin1(row.text), this);
    text->setWordWrap(true);
    // The action is captured by value, because the table is a local that is gone by the time a
    // button is clicked.
    connect(button, &QPushButton::clicked, this, [this, action = row.action] { (this->*action)(); });
    layout->addWidget(text, r, 0);
    layout->addWidget(button, r++, 1);
  }
  auto* close = WithId(new QPushButton(QStringLiteral("Close"), this), 1);
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(close, r, 1);
}

void CLibraryManagementDlg::OnExport() {
  int filter = 0;
  const QString path = theSaveFileName(this, &filter);
  // Cancelling, or a filter other than 1, writes nothing and leaves this dialog open.
  if (path.isEmpty() || filter != 1) return;
  library_.WriteFile(path);
  m_nResult = 1;
  accept();
}

void CLibraryManagementDlg::OnImport() {
  const QString path = theOpenFileName(this);
  if (path.isEmpty()) return;
  // Read into a scratch library: a damaged file leaves the library as it was.
  CGuitarChordLibrary scratch;
  const int read = scratch.ReadFile(path);
  // A result of 0 chords counts as a real, empty library only if the file is exactly 12 bytes
  // long. Other files without chords fail this test and the library keeps its contents.
  if (read > 0 || (read == 0 && QFileInfo(path).size() == 12)) library_ = scratch;
  else if (read < 0 && scratch.GetCount() > 0) library_ = scratch;  // a foreign file: the built-in chords
  m_nResult = 2;
  accept();
}

void CLibraryManagementDlg::OnReset() {
  library_.LoadBuiltIn();
  m_nResult = 3;
  accept();
}

void CLibraryManagementDlg::OnClear() {
  library_.SetSize(0);
  m_nResult = 4;
  accept();
}

// ---- Timed popup ----

int ShowTimedPopup(int milliseconds, QWidget* parent) {
  // The time is held between 100 and 5000 ms, so 50 becomes 100 and 500 stays. The time actually
  // used is returned.
  const int time = std::clamp(milliseconds, 100, 5000);
  QDialog popup(parent, Qt::FramelessWindowHint | Qt::Dialog);
  popup.setProperty("templateId", 214);
  popup.setProperty("popupTime", time);
  auto* layout = new QHBoxLayout(&popup);
  layout->addWidget(new QLabel(QStringLiteral("Ready"), &popup));
  // Started before the modal loop, which then delivers it; the caller is blocked until the popup
  // closes.
  QTimer::singleShot(time, &popup, &QDialog::accept);
  RunModal(popup);
  return time;
}

// ---- Guitar Chord dialog ----

CGuitarChordDlg::CGuitarChordDlg(int initialCommand, QWidget* parent) : QDialog(parent), initialCommand_(initialCommand) {
  setWindowTitle(QStringLiteral("Guitar Chord"));
  setProperty("templateId", kTemplateId);
  m_Chord.CreateDetached();
  controls_.Create(this, [this] { OnLabelChanged(); });
  slider_ = WithId(new QSlider(Qt::Vertical, this), kSlider);
  // Puts the minimum of the vertical slider at the top, so moving down goes forward through the
  // library.
  slider_->setInvertedAppearance(true);
  slider_->setPageStep(10);
  index_ = WithId(new QSpinBox(this), kIndexEdit);
  scale_ = WithId(new QSpinBox(this), kScaleSpin);
  // Each step is 5 percent around 90, so -6 to 2 covers 60 to 100 percent; SetScaleStep and
  // InitDialog hold the conversion.
  scale_->setRange(-6, 2);
  scale_->setToolTip(LoadResString(92));
  index_->setToolTip(LoadResString(91));
  indexLabel_ = WithId(new QLabel(QStringLiteral("&Index (0..0000)"), this), kIndexLabel);
  indexLabel_->setBuddy(index_);
  count_ = WithId(new QLabel(QStringLiteral("999/999"), this), kCount);
  primary_ = WithId(new QCheckBox(QStringLiteral("&Primary"), this), kPrimary);
  preview_ = new CChordDiagramStatic(this);
  preview_->m_strEmpty = QStringLiteral(
      "There is no entry for this label in the current Guitar Chord Library. Press [Add] button to create one.");
  // The order of the rows fixes the places in buttons_ that UpdateEnable uses: 1 is Change, 2
  // Delete and 3 Reorder. The primary box is also placed by position, after the fourth button.
  const struct {
    int id;
    const char* text;
    unsigned tip;
    void (CGuitarChordDlg::*action)();
  } buttons[5] = {{kAdd, "&Add...", 86, &CGuitarChordDlg::OnAdd},
                  {kChange, "C&hange...", 87, &CGuitarChordDlg::OnChange},
                  {kDelete, "&Delete", 88, &CGuitarChordDlg::OnDelete},
                  {kReorder, "&Reorder", 89, &CGuitarChordDlg::OnReorder},
                  {kFile, "&File...", 90, &CGuitarChordDlg::OnFile}};
  auto* side = new QVBoxLayout;
  for (int i = 0; i < 5; ++i) {
    buttons_[i] = WithId(new QPushButton(QString::fromLatin1(buttons[i].text), this), buttons[i].id);
    // Keeps Enter for the OK button, which is made the default below.
    buttons_[i]->setAutoDefault(false);
    buttons_[i]->setToolTip(LoadResString(buttons[i].tip));
    connect(buttons_[i], &QPushButton::clicked, this, [this, action = buttons[i].action] { (this->*action)(); });
    side->addWidget(buttons_[i]);
    if (i == 3) side->addWidget(primary_);
  }
  side->addStretch();
  connect(primary_, &QCheckBox::clicked, this, [this](bool on) { OnPrimary(on); });
  connect(slider_, &QSlider::valueChanged, this, [this](int v) {
    // During a drag nothing is loaded; sliderReleased does it once at the end. Keys and clicks
    // beside the handle change the value without a drag and are handled here.
    if (filling_ || slider_->isSliderDown()) return;
    m_nIndex = v;
    IndexChange();
  });
  connect(slider_, &QSlider::sliderReleased, this, [this] {
    // The slider's lowest value, -1, stands for "no entry". Releasing it there selects the first
    // chord if the library has any.
    m_nIndex = slider_->value() < 0 && m_Library.GetCount() > 0 ? 0 : slider_->value();
    IndexChange();
  });
  connect(index_, &QSpinBox::textChanged, this, [this](const QString& text) {
    if (!filling_) SetIndexText(text);
  });
  connect(scale_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int s) {
    if (!filling_) SetScaleStep(s);
  });

  auto* label = new QGridLayout;
  const auto row = [&](int r, const char* text, QWidget* a, QWidget* b = nullptr, QWidget* c = nullptr) {
    auto* caption = new QLabel(QString::fromLatin1(text), this);
    caption->setBuddy(a);
    label->addWidget(caption, r, 0);
    label->addWidget(a, r, 1);
    if (b) label->addWidget(b, r, 2);
    if (c) label->addWidget(c, r, 3);
  };
  row(0, "&Root", controls_.root, controls_.rootSharp, controls_.rootFlat);
  row(1, "&Bass", controls_.bass, controls_.bassSharp, controls_.bassFlat);
  row(2, "&Tonality", controls_.texts[0]);
  row(3, "&Extension", controls_.texts[1]);
  row(4, "&Augmentation", controls_.texts[2]);
  label->addWidget(controls_.longForm, 5, 1, 1, 3);
  row(6, "Label Preview:", controls_.preview);
  label->addWidget(indexLabel_, 7, 0);
  label->addWidget(index_, 7, 1);
  label->addWidget(count_, 7, 2);
  row(8, "&Scale (-6..2)", scale_);
  auto* top = new QHBoxLayout;
  top->addLayout(label);
  top->addWidget(slider_);
  top->addWidget(preview_, 1);
  top->addLayout(side);
  auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ok, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(ok);
}

// Copies the record, display flags and scale into the dialog's own chord, so edits do not touch
// the source. On false, flags and scale are unchanged.
bool CGuitarChordDlg::LoadFromRecord(const CGuitarChordCursor& cursor) {
  const uint8_t* from = cursor.GetRecordIf("guch", gc::kSize);
  if ((!m_Chord.GetRecord() && !m_Chord.CreateDetached()) || !from) return false;
  std::memcpy(m_Chord.GetRecord(), from, gc::kSize);
  m_Chord.m_nDisplayFlags = cursor.m_nDisplayFlags;
  m_Chord.m_nScale = cursor.m_nScale;
  return true;
}

bool CGuitarChordDlg::StoreToRecord(CGuitarChordCursor& cursor) const {
  uint8_t* to = cursor.GetRecordIf("guch", gc::kSize);
  const uint8_t* from = m_Chord.GetRecordIf("guch", gc::kSize);
  if (!to || !from) return false;
  // The 16-bit value and the rectangle of the cursor's header stay.
  uint8_t kept[10];
  // The ten bytes from offset 6, two for the value and eight for the rectangle, are saved before
  // the whole record is overwritten and put back afterwards. Thus an edited chord keeps its place
  // in the score.
  std::memcpy(kept, to + 6, 10);
  std::memcpy(to, from, gc::kSize);
  std::memcpy(to + 6, kept, 10);
  cursor.m_nDisplayFlags = m_Chord.m_nDisplayFlags;
  cursor.m_nScale = m_Chord.m_nScale;
  return true;
}

void CGuitarChordDlg::showEvent(QShowEvent* event) {
  // Set up at the first showing rather than in the constructor, so that the caller can load a
  // chord in between. Showing the dialog again does not reset it.
  if (!initialised_) InitDialog();
  QDialog::showEvent(event);
}

void CGuitarChordDlg::InitDialog() {
  initialised_ = true;
  if (m_Library.GetCount() == 0) LoadDefaultChordLibrary(&m_Library);
  uint8_t* rec = Body(m_Chord);
  m_nIndex = -1;
  if (rec && (rec[gc::kRoot] & gc::kLetterMask)) {
    // A labelled chord without a diagram keeps index -1, so the preview shows the "no entry" text.
    // One with a diagram is looked up in the library.
    if (rec[gc::kDiagramSize]) {
      m_nIndex = m_Library.FindExact(rec);
      if (m_nIndex < 0 && m_Library.GetCount() > 0) {
        // A chord that is not in the library gives way to the first entry, which is copied over
        // the dialog's chord.
        m_nIndex = 0;
        m_Library.GetRecord(0, rec);
      }
    }
  } else if (m_Library.GetCount() > 0) {
    m_nIndex = 0;
  }
  RefreshAll();
  filling_ = true;
  // The reverse of SetScaleStep: 100 gives 2, 90 gives 0 and 60 gives -6. Since the flag blocks
  // the write back, a scale between two steps, such as 93, shows as 1 but keeps its value until
  // the user changes it.
  scale_->setValue(2 - (100 - m_Chord.m_nScale) / 5);
  filling_ = false;
  UpdateEnable();
  // Opened just to change a chord, the dialog goes straight on to the edit sheet. The call is
  // posted so that showing this dialog finishes first.
  if (initialCommand_ == kChange) QTimer::singleShot(0, this, [this] { OnChange(); });
}

void CGuitarChordDlg::RefreshAll() {
  // The list is respelled before Fill sets the text, so that both have the form of the current
  // flags.
  controls_.RewriteTonalityForms(m_Chord);
  controls_.Fill(m_Chord);
  UpdateSlider();
  UpdateIndexControls();
  ShowChord();
  UpdateCount();
  UpdateEnable();
}

// Handles an edit of the label: the first library entry with that name replaces the dialog's
// chord, and without one the diagram is erased and the preview text shown. The label controls are
// not filled again here, as that would disturb the text being typed.
void CGuitarChordDlg::OnLabelChanged() {
  if (!controls_.Store(m_Chord)) return;
  m_nIndex = m_Library.FindByName(m_Chord.GetRecord(), 0);
  if (m_nIndex >= 0) m_Library.GetRecord(m_nIndex, m_Chord.GetRecord());
  else m_Chord.EraseDiagram();
  UpdateSlider();
  UpdateIndexControls();
  ShowChord();
  UpdateCount();
  UpdateEnable();
}

// Shows the entry at m_nIndex; slider and index box both end up here after setting it. In contrast
// to OnLabelChanged, the label controls are filled from the entry found.
void CGuitarChordDlg::IndexChange() {
  if (m_Library.GetRecord(m_nIndex, m_Chord.GetRecord()) < 0) m_Chord.ClearDiagram();
  filling_ = true;
  slider_->setValue(std::min(m_nIndex, m_Library.GetCount() - 1));
  filling_ = false;
  UpdateIndexControls();
  ShowChord();
  UpdateCount();
  controls_.Fill(m_Chord);
  UpdateEnable();
}

void CGuitarChordDlg::SetIndexText(const QString& text) {
  // The box counts from 1 and the library from 0. With 50 chords, typing 73 gives 72, which is
  // limited to 49, and the box is set to 50. Text that is no number reads as 0 and leads to the
  // first entry; an empty library gives -1.
  const int typed = text.toInt() - 1;
  const int count = m_Library.GetCount();
  const int limited = std::max(std::min(typed, count - 1), count > 0 ? 0 : -1);
  m_nIndex = limited;
  if (limited != typed) UpdateIndexControls();
  IndexChange();
}

void CGuitarChordDlg::SetScaleStep(int step) {
  const int s = std::clamp(step, -6, 2);
  // Steps become percent: 0 is 90, -6 is 60 and 2 is 100.
  m_Chord.m_nScale = s * 5 + 90;
  if (s != step) {
    filling_ = true;
    scale_->setValue(s);
    filling_ = false;
  }
  preview_->update();
}

void CGuitarChordDlg::ShowChord() {
  // Limits the index after the library may have shrunk; an empty library gives -1. It runs before
  // UpdateCount in the refresh sequences, because that uses the index to read an entry.
  m_nIndex = std::min(m_nIndex, m_Library.GetCount() - 1);
  preview_->SetChord(m_nIndex >= 0 ? &m_Chord : nullptr);
}

void CGuitarChordDlg::UpdateSlider() {
  filling_ = true;
  slider_->setEnabled(m_Library.GetCount() > 0);
  // -1 is the position for "no entry". Setting the range can move the value and emit valueChanged,
  // hence the flag around it.
  slider_->setRange(-1, m_Library.GetCount() - 1);
  slider_->setValue(std::min(m_nIndex, m_Library.GetCount() - 1));
  filling_ = false;
}

void CGuitarChordDlg::UpdateIndexControls() {
  filling_ = true;
  const int count = m_Library.GetCount();
  index_->setEnabled(count > 0);
  index_->setRange(0, count);
  // 0 in the box means no entry, since the index is shown one higher.
  index_->setValue(m_nIndex + 1);
  const QString text = indexLabel_->text();
  // Replaces what follows the bracket, so with 50 chords "&Index (0..0000)" becomes "&Index
  // (1..50)". The bracket must stay in the text for the next call.
  indexLabel_->setText(text.left(text.indexOf('(')) + QStringLiteral("(1..%1)").arg(count));
  filling_ = false;
}

void CGuitarChordDlg::UpdateCount() {
  // Goes in as the library index and may be changed by CountLabel; it is then shown counted from
  // 1, so rank 1 of 3 reads "2/3".
  int rank = m_nIndex;
  const int number = m_Library.CountLabel(&rank);
  count_->setText(QStringLiteral("%1/%2").arg(rank + 1).arg(number));
  // The index is tested first, because -1 must not reach ElementAt.
  const bool primary = m_nIndex >= 0 && (m_Library.ElementAt(m_nIndex)[chord_library::kPosition] & chord_library::kPrimary);
  primary_->setChecked(primary);
  primary_->setEnabled(number > 1);
}

void CGuitarChordDlg::UpdateEnable() {
  const bool current = m_nIndex >= 0;
  buttons_[1]->setEnabled(current);
  buttons_[2]->setEnabled(current);
  buttons_[3]->setEnabled(m_Library.GetCount() > 1);
}

// Lets the user add chords on a copy of the current one. The sheet puts them into m_Library
// itself, so its result is not used; the search afterwards decides whether the dialog moves to the
// sheet's last chord.
void CGuitarChordDlg::OnAdd() {
  if (!m_Chord.GetRecord()) return;
  CGuchEditSheet sheet(102, this, 0, &m_Library);
  const int oldScale = m_Chord.m_nScale;
  StoreToRecord(sheet.m_Chord);
  // The sheet shows the chord at full size. It has to follow StoreToRecord, which copies the
  // dialog's scale too, and the old scale is put back after LoadFromRecord for the same reason.
  sheet.m_Chord.m_nScale = 100;
  uint8_t* rec = Body(sheet.m_Chord);
  // The sheet needs something to draw: a chord without a root is reset as a whole, one with a
  // label but no diagram gets only its diagram reset.
  if (!(rec[gc::kRoot] & gc::kLetterMask)) sheet.m_Chord.Reset();
  else if (!rec[gc::kDiagramSize]) sheet.m_Chord.ResetDiagram();
  RunModal(sheet);
  const int found = m_Library.FindExact(sheet.m_Chord.GetRecord());
  if (found >= 0) {
    m_nIndex = found;
    LoadFromRecord(sheet.m_Chord);
    m_Chord.m_nScale = oldScale;
    m_bChanged = true;
  }
  RefreshAll();
}

// Edits a copy of the current entry and writes it back at the same index on OK. Cancelling leaves
// library and chord alone.
void CGuitarChordDlg::OnChange() {
  if (m_nIndex < 0 || m_Library.GetCount() == 0) {
    // If the dialog was opened only for this, there is nothing to edit and it closes as cancelled.
    // The same condition at the end closes it with the sheet's answer.
    if (initialCommand_ == kChange) done(QDialog::Rejected);
    return;
  }
  CGuchEditSheet sheet(103, this, 0, nullptr);
  const int oldScale = m_Chord.m_nScale;
  StoreToRecord(sheet.m_Chord);
  sheet.m_Chord.m_nScale = 100;
  const int result = RunModal(sheet);
  if (result == QDialog::Accepted) {
    m_Library.SetRecord(m_nIndex, sheet.m_Chord.GetRecord());
    LoadFromRecord(sheet.m_Chord);
    m_Chord.m_nScale = oldScale;
    m_bChanged = true;
    RefreshAll();
  }
  if (initialCommand_ == kChange) done(result == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected);
}

void CGuitarChordDlg::OnDelete() {
  if (!m_Chord.GetRecord() || m_nIndex < 0 || m_nIndex >= m_Library.GetCount()) return;
  m_Library.RemoveAt(m_nIndex);
  m_bChanged = true;
  // The label stays while the diagram goes, so the search below can move on to another entry with
  // the same name. If there is none, the preview shows its text.
  m_Chord.EraseDiagram();
  m_nIndex = m_Library.FindByName(m_Chord.GetRecord(), 0);
  if (m_nIndex >= 0) m_Library.GetRecord(m_nIndex, m_Chord.GetRecord());
  UpdateSlider();
  UpdateIndexControls();
  ShowChord();
  UpdateCount();
  UpdateEnable();
}

void CGuitarChordDlg::OnReorder() {
  if (!m_Chord.GetRecord() || m_Library.GetCount() == 0) return;
  m_Library.Sort();
  // Sorting moves the entries, so the current chord is found again by its contents.
  m_nIndex = m_Library.FindExact(m_Chord.GetRecord());
  m_bChanged = true;
  ShowTimedPopup(500, this);
  UpdateSlider();
  UpdateIndexControls();
  UpdateCount();
}

void CGuitarChordDlg::OnPrimary(bool checked) {
  if (m_nIndex < 0) return;
  if (checked) {
    m_Library.SetPrimary(m_nIndex);
    // The flag is set in the dialog's copy as well, before OnReorder searches the library for that
    // copy. Clearing it below also changes both but does not sort.
    Body(m_Chord)[gc::kBaseFret] |= chord_library::kPrimary;
    OnReorder();
  } else {
    m_Library.ElementAt(m_nIndex)[chord_library::kPosition] &= static_cast<uint8_t>(~chord_library::kPrimary);
    Body(m_Chord)[gc::kBaseFret] &= static_cast<uint8_t>(~chord_library::kPrimary);
  }
  m_bChanged = true;
}

void CGuitarChordDlg::OnFile() {
  CLibraryManagementDlg dialog(m_Library, this);
  const int result = RunModal(dialog);
  // These two results leave index and chord alone. After any other the library may have new
  // contents, so the dialog starts over at its first entry, or with a reset chord if it is empty.
  if (result == 1 || result == 0) return;
  m_bChanged = true;
  if (m_Library.GetCount() > 0) {
    m_nIndex = 0;
    m_Library.GetRecord(0, m_Chord.GetRecord());
  } else {
    m_nIndex = -1;
    m_Chord.Reset();
  }
  RefreshAll();
}

// OK and Cancel both pass through here, so changes to the library are saved even when the dialog
// is cancelled; only the chord itself depends on the answer. Clearing the flag avoids writing the
// file again on another call.
void CGuitarChordDlg::done(int result) {
  if (m_bChanged) {
    m_Library.WriteFile(GetDefaultLibraryPath());
    m_bChanged = false;
  }
  QDialog::done(result);
}

// ---- Services ----

namespace {

class ProgramChordDialogs final : public GuitarChordDialogService {
 public:
  // Runs the dialog on a copy of the caller's chord and returns 1 only after OK. A missing pointer
  // or a record that cannot be loaded gives 0 without showing anything; libraryIndex may be null.
  int RunChordDialog(int value, uint8_t* chord, uint16_t* displayFlags, int* scale, int* libraryIndex) override {
    if (!chord || !displayFlags || !scale) return 0;
    CGuitarChordCursor cursor(chord, *displayFlags, *scale);
    CGuitarChordDlg dialog(value, ShellFrame().MainWindow());
    if (!dialog.LoadFromRecord(cursor)) return 0;
    const int result = RunModal(dialog);
    // Flags and scale come back whatever the answer; the chord only on OK.
    *displayFlags = dialog.m_Chord.m_nDisplayFlags;
    *scale = dialog.m_Chord.m_nScale;
    if (result != QDialog::Accepted) return 0;
    dialog.StoreToRecord(cursor);
    if (libraryIndex) *libraryIndex = dialog.m_nIndex;
    return 1;
  }
  int LoadDefaultLibrary(CGuitarChordLibrary* library) override { return LoadDefaultChordLibrary(library); }
};

ProgramChordDialogs theChordDialogs;

}  // namespace

GuitarChordDialogService& ProgramGuitarChordDialogs() { return theChordDialogs; }

void RunGuitarChordLibraryDialog(uint8_t* displayFlags, uint8_t* scale, QWidget* parent) {
  if (!displayFlags || !scale) return;
  // Zero means not set yet: the flags then start as 3 and the scale as 90, which is step 0. There
  // is no chord in the score to edit, so a detached one is used and dropped, and only flags and
  // scale go back to the caller.
  CGuitarChordCursor cursor(*displayFlags ? *displayFlags : 3, *scale ? *scale : 90);
  cursor.CreateDetached();
  CGuitarChordDlg dialog(-1, parent);
  dialog.LoadFromRecord(cursor);
  RunModal(dialog);
  *displayFlags = static_cast<uint8_t>(dialog.m_Chord.m_nDisplayFlags);
  *scale = static_cast<uint8_t>(dialog.m_Chord.m_nScale);
}
