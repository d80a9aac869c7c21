/*
 * Builds small modal dialogs in code and turns their widget states into plain result values. For
 * most of them the caller sets members first, the widgets are filled when the dialog starts or is
 * shown, and accept() copies the choice back. The Run functions then map Cancel to a value no real
 * choice uses. The style library dialog differs: it edits the caller's list directly while it is
 * open and has to add the removed styles again when it is cancelled.
 */
#include "score/document/report_print_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/resources.h"
#include "platform/ui/modal.h"
#include "score/model/model_services.h"

namespace {

constexpr unsigned kReportHint = 61489, kFoundSystems = 63032, kLargestOne = 63033, kLargestMany = 63034,
                   kSmallestOne = 63035, kSmallestMany = 63036, kNoPlacement = 24619;

// Stores the numeric id as the object name, so a control can be looked up by its decimal id.
// Returning the widget with its own type lets creation and naming share one expression.
template <class W>
W* ReportNamed(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

QDialogButtonBox* ReportButtons(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// A "%i" pattern filled in order.
QString FillNumbers(unsigned id, std::initializer_list<int> values) {
  QString text = LoadResString(id);
  for (int v : values) {
    // Each value replaces the first "%i" still left, so the list must follow the order of the
    // pattern: "%i of %i" with {3, 2} gives "3 of 2". Surplus values are dropped, and surplus
    // placeholders stay in the text.
    const int at = text.indexOf(QLatin1String("%i"));
    if (at < 0) break;
    text.replace(at, 2, QString::number(v));
  }
  return text;
}

}  // namespace

// ---- System Report ----

CSystemReportDlg::CSystemReportDlg(QWidget* parent) : QDialog(parent), m_strHint(LoadResString(kReportHint)) {
  setWindowTitle(QStringLiteral("System Report "));
  setProperty("templateId", kTemplateId);
  report_ = ReportNamed(new QPlainTextEdit(this), IDC_REPORT);
  report_->setReadOnly(true);
  hint_ = ReportNamed(new QPlainTextEdit(this), IDC_HINT);
  hint_->setReadOnly(true);
  hint_->setFrameShape(QFrame::NoFrame);
  hint_->viewport()->setAutoFillBackground(false);
  dontShow_ = ReportNamed(new QCheckBox(QStringLiteral("Do not show System Reports anymore"), this), IDC_DONT_SHOW);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(report_);
  layout->addWidget(hint_);
  layout->addWidget(dontShow_);
  auto* row = new QHBoxLayout;
  const struct {
    const char* text;
    int id;
  } buttons[] = {{"Open &Image Editor", kOpenImageEditor}, {"Open Super &System", kOpenSuperSystem}, {"Open ENF file", kOpenEnf}};
  for (const auto& b : buttons) {
    auto* button = ReportNamed(new QPushButton(QString::fromLatin1(b.text), this), b.id);
    // Push buttons in a Qt dialog are auto-default, so a focused one would take over the Enter
    // key. With that off, Enter stays with the ENF button.
    button->setAutoDefault(false);
    if (b.id == kOpenEnf) button->setDefault(true);
    const int id = b.id;
    connect(button, &QPushButton::clicked, this, [this, id] {
      // The button's id becomes the dialog result, which is why the ids must differ from
      // QDialog::Rejected (0).
      m_bDontShow = dontShow_->isChecked() ? 1 : 0;
      done(id);
    });
    row->addWidget(button);
  }
  layout->addLayout(row);
  resize(520, 320);
}

// Reads the count members, so they must be filled in before DoModal runs.
void CSystemReportDlg::OnInitDialog() {
  m_strReport = FillNumbers(kFoundSystems, {m_nSystems, m_nPages});
  // A count of 1 names the page, any other count gives the count itself: 12 parts once on page 3
  // passes 12 and 3, while 12 parts four times passes 12 and 4.
  m_strReport += m_nLargestCount == 1 ? FillNumbers(kLargestOne, {m_nLargestParts, m_nLargestPage})
                                      : FillNumbers(kLargestMany, {m_nLargestParts, m_nLargestCount});
  m_strReport += m_nSmallestCount == 1 ? FillNumbers(kSmallestOne, {m_nSmallestParts, m_nSmallestPage})
                                       : FillNumbers(kSmallestMany, {m_nSmallestParts, m_nSmallestCount});
  // The replacement works on a copy, so m_strReport keeps its "\r\n" line ends.
  report_->setPlainText(QString(m_strReport).replace(QLatin1String("\r\n"), QLatin1String("\n")));
  hint_->setPlainText(m_strHint);
  dontShow_->setChecked(m_bDontShow != 0);
}

int CSystemReportDlg::DoModal() {
  OnInitDialog();
  const int result = RunModal(*this);
  // Read again here because closing the window bypasses the button handler.
  m_bDontShow = dontShow_->isChecked() ? 1 : 0;
  return result == QDialog::Rejected ? 2 : result;
}

// ---- Paste Part ----

CPastePartDlg::CPastePartDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Paste Part"));
  setProperty("templateId", kTemplateId);
  auto* placement = new QGroupBox(QStringLiteral("Placement"), this);
  // Radio buttons exclude each other within one parent, so the two group boxes keep placement and
  // voices independent. Neither placement starts checked; accept() insists on a choice.
  above_ = ReportNamed(new QRadioButton(QStringLiteral("&Above"), placement), kAbove);
  below_ = ReportNamed(new QRadioButton(QStringLiteral("&Below"), placement), kBelow);
  auto* p = new QVBoxLayout(placement);
  p->addWidget(above_);
  p->addWidget(below_);
  auto* voices = new QGroupBox(QStringLiteral("Voices"), this);
  auto* add = ReportNamed(new QRadioButton(QStringLiteral("A&dd"), voices), kAdd);
  overlap_ = ReportNamed(new QRadioButton(QStringLiteral("O&verlap"), voices), kOverlap);
  auto* v = new QVBoxLayout(voices);
  v->addWidget(add);
  v->addWidget(overlap_);
  add->setChecked(true);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(placement);
  row->addWidget(voices);
  layout->addLayout(row);
  layout->addWidget(ReportButtons(this));
}

void CPastePartDlg::accept() {
  if (!above_->isChecked() && !below_->isChecked()) {
    ShowProgramMessage(LoadResString(kNoPlacement), ScoreMessageService::kIconExclamation);
    // Returning without calling the base accept() keeps the dialog open.
    return;
  }
  // Below with Overlap gives 0x1000 | 0x2000 = 0x3000; Above with Add gives 0.
  m_nResult = (below_->isChecked() ? kBelowBit : 0) | (overlap_->isChecked() ? kOverlapBit : 0);
  QDialog::accept();
}

int RunPastePartDialog(QWidget* parent) {
  CPastePartDlg dialog(parent);
  // The code travels in m_nResult because 0 is a valid choice but would read as Rejected if it
  // were the dialog's own result.
  return RunModal(dialog) == QDialog::Accepted ? dialog.m_nResult : 2;
}

// ---- Print scope ----

CPrintScopeDlg::CPrintScopeDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Print"));
  setProperty("templateId", kTemplateId);
  list_ = ReportNamed(new QComboBox(this), kList);
  list_->addItems({QStringLiteral("Print Current Score Part"), QStringLiteral("Print All Score Parts")});
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(ReportButtons(this));
}

void CPrintScopeDlg::showEvent(QShowEvent* event) {
  // Done on show rather than in the constructor, so a value the caller sets after construction
  // still counts. Anything but 1 selects the current part.
  list_->setCurrentIndex(m_nIndex == 1 ? 1 : 0);
  QDialog::showEvent(event);
}

void CPrintScopeDlg::accept() {
  m_nIndex = list_->currentIndex();
  QDialog::accept();
}

// ---- Print driver ----

CPrintDriverDlg::CPrintDriverDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Print Driver"));
  setProperty("templateId", kTemplateId);
  auto* group = new QGroupBox(QStringLiteral("Choose print driver that gives you the best results:"), this);
  // The array position equals the m_nDriver value, which showEvent relies on when it indexes
  // drivers_.
  drivers_[0] = ReportNamed(new QRadioButton(QStringLiteral("&Orvanta driver"), group), kOwnDriver);
  drivers_[1] = ReportNamed(new QRadioButton(QStringLiteral("&Windows driver"), group), kSystemDriver);
  auto* icon = new QLabel(group);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
  auto* g = new QGridLayout(group);
  g->addWidget(icon, 0, 0, 2, 1);
  g->addWidget(drivers_[0], 0, 1);
  g->addWidget(drivers_[1], 1, 1);
  dontShow_ = ReportNamed(new QCheckBox(QStringLiteral("&Do not show again"), this), kDontShow);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(dontShow_);
  layout->addWidget(ReportButtons(this));
}

void CPrintDriverDlg::showEvent(QShowEvent* event) {
  drivers_[m_nDriver == 1 ? 1 : 0]->setChecked(true);
  dontShow_->setChecked(m_bDontShow != 0);
  QDialog::showEvent(event);
}

// The members change on OK alone; after Cancel they still hold what the caller put in.
void CPrintDriverDlg::accept() {
  m_nDriver = drivers_[1]->isChecked() ? 1 : 0;
  m_bDontShow = dontShow_->isChecked() ? 1 : 0;
  QDialog::accept();
}

// ---- Text Style Library ----

CTextStylesLibDialog::CTextStylesLibDialog(CTextStyleList& library, QWidget* parent)
    : QDialog(parent), library_(library) {
  setWindowTitle(QStringLiteral("Text Style Library"));
  setProperty("templateId", kTemplateId);
  m_Chosen.SetSize(0);
  m_Removed.SetSize(0);
  list_ = ReportNamed(new QListWidget(this), kList);
  // Sorting makes a row's position differ from the style's library index, so selections are
  // matched back by name.
  list_->setSortingEnabled(true);
  list_->setSelectionMode(QAbstractItemView::MultiSelection);
  auto* remove = ReportNamed(new QPushButton(QStringLiteral("Remove"), this), kRemove);
  // Keeps the Enter key from triggering a removal.
  remove->setAutoDefault(false);
  connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ReportNamed(
      new QLabel(QStringLiteral("Select text styles, that you want to add to active ENF document and click 'OK'."), this),
      2035));
  layout->addWidget(list_);
  auto* row = new QHBoxLayout;
  row->addWidget(remove);
  row->addStretch();
  row->addWidget(ReportButtons(this));
  layout->addLayout(row);
  Fill();
}

void CTextStylesLibDialog::Fill() {
  list_->clear();
  for (int i = 0; i < library_.GetSize(); ++i) list_->addItem(QString::fromLatin1(library_.GetName(i)));
}

// Walks the library rather than the rows, so the indices come out ascending, as OnRemove needs.
// The break keeps an index from being added twice when two selected rows show the same text.
std::vector<int> CTextStylesLibDialog::SelectedStyles() const {
  std::vector<int> chosen;
  for (int i = 0; i < library_.GetSize(); ++i) {
    const QString name = QString::fromLatin1(library_.GetName(i));
    for (const QListWidgetItem* item : list_->selectedItems())
      if (item->text() == name) {
        chosen.push_back(i);
        break;
      }
  }
  return chosen;
}

void CTextStylesLibDialog::OnRemove() {
  const std::vector<int> removed = SelectedStyles();
  if (removed.empty()) return;
  std::vector<TextStyleRecord> kept;
  for (int i = 0, next = 0; i < library_.GetSize(); ++i) {
    // One pass suffices because `removed` is ascending: with {1, 3} out of five styles, 0, 2 and 4
    // are kept while `next` steps past 1 and 3.
    if (next < static_cast<int>(removed.size()) && removed[static_cast<size_t>(next)] == i) {
      m_Removed.Add(library_[i]);
      ++next;
    } else {
      kept.push_back(library_[i]);
    }
  }
  library_.SetSize(0);
  for (const TextStyleRecord& r : kept) library_.Add(r);
  // The rows must be rebuilt from the shortened library, which also drops the old selection.
  Fill();
}

// Copies the selected styles out for the caller. Earlier removals stay in effect, since nothing is
// added back here.
void CTextStylesLibDialog::accept() {
  for (int i : SelectedStyles()) m_Chosen.Add(library_[i]);
  QDialog::accept();
}

// Escape and the window's close button also end up here, so they undo removals too. The styles are
// added again, not put back at their former index.
void CTextStylesLibDialog::reject() {
  for (int i = 0; i < m_Removed.GetSize(); ++i) library_.Add(m_Removed[i]);
  m_Removed.SetSize(0);
  QDialog::reject();
}

int RunPrintScopeDialog(QWidget* parent) {
  CPrintScopeDlg dialog(parent);
  if (RunModal(dialog) != QDialog::Accepted) return 0;
  // The index is shifted by one so that 0 stays free for Cancel.
  return dialog.m_nIndex == 1 ? 2 : 1;
}

int RunPrintDriverDialog(int choice, bool* dontAskAgain, QWidget* parent) {
  CPrintDriverDlg dialog(parent);
  dialog.m_nDriver = choice;
  // Cleared before the dialog runs, so a box ticked before Cancel does not count.
  if (dontAskAgain) *dontAskAgain = false;
  if (RunModal(dialog) != QDialog::Accepted) return -1;
  if (dontAskAgain) *dontAskAgain = dialog.m_bDontShow != 0;
  return dialog.m_nDriver;
}
