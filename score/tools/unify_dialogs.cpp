/*
 * Asks the user how to unify a score's signatures, or shows the System Report, and hands the
 * answer to the score document, which does the work. Each unify dialog copies its input into a
 * public member, shows it, and takes the controls' state back in accept(), so the member is read
 * once RunModal reports Accepted. The Run functions work on a given document; the command target
 * finds the active score and calls them.
 */
#include "score/tools/unify_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/docview/app_base.h"
#include "platform/ui/modal.h"
#include "score/document/dialog_ids.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/report_print_dialogs.h"
#include "shell/shell_services.h"

CUnifyAfterRecognitionDlg::CUnifyAfterRecognitionDlg(int flags, QWidget* parent) : QDialog(parent), m_nFlags(flags) {
  setWindowTitle(QStringLiteral("Unify after recognition"));
  setProperty("templateId", kTemplateId);
  auto* layout = new QVBoxLayout(this);
  auto* question = new QLabel(
      QStringLiteral("Do you want to Unify all key and time signatures based on the topmost staffline of each system?"), this);
  question->setWordWrap(true);
  layout->addWidget(question);
  yes_ = WithId(new QRadioButton(QStringLiteral("Yes"), this), kYes);
  no_ = WithId(new QRadioButton(QStringLiteral("No"), this), kNo);
  dontShow_ = WithId(new QCheckBox(QStringLiteral("Don't show this window again"), this), kDontShow);
  layout->addWidget(yes_);
  layout->addWidget(no_);
  layout->addWidget(dontShow_);
  layout->addWidget(OkCancelButtons(this));
  (m_nFlags & kUnifyQuestionUnify ? yes_ : no_)->setChecked(true);
  // The box starts unticked, so the bit is set to match: an input of 0 is already 2 while the
  // dialog is open.
  m_nFlags |= kUnifyQuestionAskAgain;
}

void CUnifyAfterRecognitionDlg::accept() {
  // The result is built afresh and owes nothing to the input: Yes gives 3, No 2, and the ticked
  // box takes bit 1 away, leaving 1 or 0.
  m_nFlags = yes_->isChecked() ? 3 : 2;
  if (dontShow_->isChecked()) m_nFlags &= ~kUnifyQuestionAskAgain;
  QDialog::accept();
}

CUnifyScoreDlg::CUnifyScoreDlg(const UnifyScoreChoice& choice, QWidget* parent) : QDialog(parent), m_Choice(choice) {
  setWindowTitle(QStringLiteral("Unify Score"));
  setProperty("templateId", kTemplateId);
  auto* layout = new QVBoxLayout(this);
  keyAndTime_ = WithId(new QCheckBox(QStringLiteral("Unify &Key and Time"), this), kKeyAndTime);
  // A button's index is the value stored in the choice, 1 for topmost and 0 for the first system;
  // the loop below puts 1 on top.
  keyBasis_[1] = WithId(new QRadioButton(QStringLiteral("Based on topmost staffline of each system."), this), kTopmost);
  keyBasis_[0] = WithId(new QRadioButton(QStringLiteral("Based on key signatures found in 1st system."), this), kFirstSystem);
  clefs_ = WithId(new QCheckBox(QStringLiteral("Unify &Clefs"), this), kClefs);
  clefBasis_[0] = WithId(new QRadioButton(QStringLiteral("Based on &1st measure of each system"), this), kFirstMeasure);
  clefBasis_[1] = WithId(new QRadioButton(QStringLiteral("&Parse every measure"), this), kEveryMeasure);
  rests_ = WithId(new QCheckBox(QStringLiteral("Insert Empty &Rests"), this), kRests);
  // Radio buttons with the same parent exclude one another. Without a group for each pair, picking
  // a clef basis would clear the key basis.
  auto* keyGroup = new QButtonGroup(this);
  auto* clefGroup = new QButtonGroup(this);
  layout->addWidget(keyAndTime_);
  for (QRadioButton* b : {keyBasis_[1], keyBasis_[0]}) {
    keyGroup->addButton(b);
    layout->addWidget(b);
  }
  layout->addWidget(clefs_);
  for (QRadioButton* b : clefBasis_) {
    clefGroup->addButton(b);
    layout->addWidget(b);
  }
  layout->addWidget(rests_);
  layout->addWidget(OkCancelButtons(this));
  keyAndTime_->setChecked(m_Choice.keyAndTime);
  keyBasis_[m_Choice.keyBasis ? 1 : 0]->setChecked(true);
  clefs_->setChecked(m_Choice.clefs);
  clefBasis_[m_Choice.clefBasis ? 1 : 0]->setChecked(true);
  rests_->setChecked(m_Choice.insertRests);
  connect(keyAndTime_, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
  connect(clefs_, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
  // Called once by hand, since the boxes were set before the signals were connected.
  UpdateEnabling();
}

// Disabled buttons keep their check mark, so accept() still stores the basis of an unticked box,
// and ticking it again brings the old pick back.
void CUnifyScoreDlg::UpdateEnabling() {
  for (QRadioButton* b : keyBasis_) b->setEnabled(keyAndTime_->isChecked());
  for (QRadioButton* b : clefBasis_) b->setEnabled(clefs_->isChecked());
}

void CUnifyScoreDlg::accept() {
  m_Choice.keyAndTime = keyAndTime_->isChecked();
  m_Choice.keyBasis = keyBasis_[1]->isChecked() ? 1 : 0;
  m_Choice.clefs = clefs_->isChecked();
  m_Choice.clefBasis = clefBasis_[1]->isChecked() ? 1 : 0;
  m_Choice.insertRests = rests_->isChecked();
  QDialog::accept();
}

namespace {

constexpr unsigned kUnifySignatures = 32853, kUnifyAfterRecognition = 61473, kSystemReport = 61479;

// Null without an application object, without an active document or when that is not a score; the
// commands then do nothing.
CEMFDoc* ActiveScore() {
  AppBase* app = AppBase::Get();
  return app ? qobject_cast<CEMFDoc*>(app->GetActiveDocument()) : nullptr;
}

}  // namespace

void RunUnifySignatures(CEMFDoc& doc) {
  // Starts from the default choice on each run; the last answers are not carried over.
  CUnifyScoreDlg dialog(UnifyScoreChoice{}, ShellFrame().MainWindow());
  if (RunModal(dialog) != QDialog::Accepted) return;
  doc.UnifySignatures(dialog.m_Choice);
}

void RunUnifyAfterRecognition(CEMFDoc& doc) {
  if (!doc.AsksUnifyQuestion()) {
    doc.UnifyAfterRecognition(nullptr);
    return;
  }
  CUnifyAfterRecognitionDlg dialog(doc.UnifyQuestionFlags(), ShellFrame().MainWindow());
  const bool answered = RunModal(dialog) == QDialog::Accepted;
  // A null pointer means no new answer, for Cancel as for a question not asked. Otherwise it
  // points into the local dialog, so it is good only during the call.
  doc.UnifyAfterRecognition(answered ? &dialog.m_nFlags : nullptr);
}

int RunSystemReport(CEMFDoc& doc) {
  // Even an unshown report goes through FollowSystemReport, because the document has follow-up
  // work then too.
  if (!doc.ShowsSystemReport()) return doc.FollowSystemReport(kReportClosed, false);
  const SystemReportNumbers numbers = CountSystemReport(doc.GetScore() ? doc.GetScore()->GetHeader() : nullptr);
  CSystemReportDlg dialog(ShellFrame().MainWindow());
  dialog.m_nSystems = numbers.systems, dialog.m_nPages = numbers.pages;
  // The fields named Parts take numbers of staves, and those named Count take numbers of systems.
  dialog.m_nLargestParts = numbers.largestStaves, dialog.m_nLargestCount = numbers.largestSystems;
  dialog.m_nLargestPage = numbers.largestPage;
  dialog.m_nSmallestParts = numbers.smallestStaves, dialog.m_nSmallestCount = numbers.smallestSystems;
  dialog.m_nSmallestPage = numbers.smallestPage;
  const int answer = dialog.DoModal();
  return doc.FollowSystemReport(answer, dialog.m_bDontShow != 0);
}

UnifyCommands::UnifyCommands() {
  // The document is looked up when the command arrives, so the target keeps no pointer to one.
  OnCommand(kUnifySignatures, [] {
    if (CEMFDoc* doc = ActiveScore()) RunUnifySignatures(*doc);
  });
  OnCommand(kUnifyAfterRecognition, [] {
    if (CEMFDoc* doc = ActiveScore()) RunUnifyAfterRecognition(*doc);
  });
  OnCommand(kSystemReport, [] {
    if (CEMFDoc* doc = ActiveScore()) RunSystemReport(*doc);
  });
}
