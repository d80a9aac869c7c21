/*
 * Opens an editor over a list cell and closes it again, and walks cursor 0 of a score with six
 * buttons. A click reaches OnNavigate, which asks CanLeaveCurrent, moves the cursor, puts it in
 * staff 0, scrolls the view, lets the derived dialog reload and refreshes the buttons.
 * BeginInPlaceEdit and EndInPlaceEdit belong in pairs, because the first disables the list and the
 * second enables it. AskApplyChanges works on m_nModified and on two bits of the global settings
 * flags, which carry the remembered answer from one dialog to the next.
 */
#include "score/tools/setup_dialog_base.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "platform/docview/app_base.h"
#include "platform/docview/view.h"
#include "platform/resources.h"
#include "score/document/emf_view.h"
#include "score/model/block_cursor.h"
#include "score/model/score.h"
#include "settings/settings_records.h"
#include "shell/message_box.h"

namespace {
constexpr unsigned kSetupTitleId = 57344, kSetupAskTextId = 112, kSetupDoNotDisplayId = 30;
constexpr unsigned kSetupApplyId = 24634, kSetupDiscardId = 24650, kSetupCancelId = 24603;
const char* const kNavigationTexts[6] = {"<< Prev Pa&rt", "<< Prev Pag&e", "<< Prev S&ystem",
                                         "Next &System >>", "Next Pa&ge >>", "Next &Part >>"};
}  // namespace

void CInPlaceEditDialog::BeginInPlaceEdit(QListWidget* list, QWidget* editor, const QRect& cell) {
  if (!editor) return;
  editor->setGeometry(cell);
  editor->show();
  editor->raise();
  // Other kinds of editor are shown and focused without a selection. The last selectAll decides
  // the outcome: the whole text is marked, so typing replaces it.
  if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
    edit->selectAll();
    edit->end(true);
    edit->home(true);
    edit->selectAll();
  }
  editor->setFocus();
  editor->update();
  if (list) {
    list->setEnabled(false);
    list->clearSelection();
  }
}

// The new value must be in the working data before this call, since the row's text comes from
// GetItemText and not from the editor. A row outside the list changes no text.
void CInPlaceEditDialog::EndInPlaceEdit(QListWidget* list, QWidget* editor, int column, int row) {
  (void)column;
  if (editor) editor->hide();
  if (!list) return;
  if (QListWidgetItem* item = list->item(row)) item->setText(GetItemText(row));
  list->setEnabled(true);
  list->setCurrentRow(row);
}

CScoreSetupDialog::CScoreSetupDialog(int templateId, QWidget* parent)
    : CInPlaceEditDialog(parent), templateId_(templateId) {
  // Same order as kNavigationTexts and as on[] in UpdateNavigationButtons; the three are matched
  // by index alone.
  static const int ids[6] = {kPrevPartId, kPrevPageId, kPrevSystemId, kNextSystemId, kNextPageId, kNextPartId};
  for (int i = 0; i < 6; ++i) {
    navigation_[i] = new QPushButton(QString::fromLatin1(kNavigationTexts[i]), this);
    navigation_[i]->setObjectName(QString::number(ids[i]));
    // Keeps Enter in the dialog from pressing a navigation button.
    navigation_[i]->setAutoDefault(false);
    const int id = ids[i];
    connect(navigation_[i], &QPushButton::clicked, this, [this, id] { OnNavigate(id); });
  }
}

QWidget* CScoreSetupDialog::NavigationRow() {
  if (!navigationRow_) {
    navigationRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(navigationRow_);
    row->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* b : navigation_) row->addWidget(b);
  }
  return navigationRow_;
}

// m_pScore is set after construction, so the buttons can first be judged here.
void CScoreSetupDialog::showEvent(QShowEvent* event) {
  UpdateNavigationButtons(true);
  CInPlaceEditDialog::showEvent(event);
}

void CScoreSetupDialog::UpdateNavigationButtons(bool enable) {
  bool on[6] = {};
  ScoreHeader* h = m_pScore ? m_pScore->Bind() : nullptr;
  if (enable && h && CursorGetStaffIndex(h, 0) != -1) {
    const int p = CursorGetPartIndex(h, 0), g = CursorGetPageIndex(h, 0), s = CursorGetSystemIndex(h, 0);
    const int P = ScoreGetPartCount(h), G = CursorGetPageCount(h, 0), S = CursorGetSystemCount(h, 0);
    on[0] = p > 0;
    on[1] = g > 0;
    // With g = 1 and s = 0 the button is on, because OnNavigate then goes to the last system of
    // page 0.
    on[2] = g > 0 || s > 0;
    on[3] = g < G - 1 || s < S - 1;
    on[4] = g < G - 1;
    on[5] = p < P - 1;
  }
  for (int i = 0; i < 6; ++i) navigation_[i]->setEnabled(on[i]);
}

void CScoreSetupDialog::RepaintScoreView() {
  AppBase* app = AppBase::Get();
  auto* view = app ? qobject_cast<CEMFView*>(app->GetActiveView()) : nullptr;
  if (!view) return;
  view->ScrollToCurrentStaff();
}

void CScoreSetupDialog::OnNavigate(int id) {
  if (!CanLeaveCurrent()) return;
  ScoreHeader* h = m_pScore ? m_pScore->Bind() : nullptr;
  if (h && CursorGetStaffIndex(h, 0) != -1) {
    CScore& score = *m_pScore;
    const int p = CursorGetPartIndex(h, 0), g = CursorGetPageIndex(h, 0), s = CursorGetSystemIndex(h, 0);
    const int P = ScoreGetPartCount(h), G = CursorGetPageCount(h, 0), S = CursorGetSystemCount(h, 0);
    // Reads the count when called, after the page has changed; S still belongs to the page left
    // behind. An empty page gives system 0.
    auto lastSystem = [&] { score.EnterSystem(0, std::max(0, CursorGetSystemCount(h, 0) - 1)); };
    bool moved = false;
    switch (id) {
      case kPrevPartId:
        if (p > 0) {
          score.EnterPart(0, p - 1);
          score.EnterPage(0, std::max(0, CursorGetPageCount(h, 0) - 1));
          lastSystem();
          moved = true;
        }
        break;
      case kPrevPageId:
        if (g > 0) {
          score.EnterPage(0, g - 1);
          lastSystem();
          moved = true;
        }
        break;
      case kPrevSystemId:
        if (s >= 0) {
          if (s > 0) {
            score.EnterSystem(0, s - 1);
          } else if (g > 0) {
            score.EnterPage(0, g - 1);
            lastSystem();
          }
          moved = true;
        }
        break;
      case kNextSystemId:
        // With S = 4 and G = 2, s = 3 on g = 0 leads to page 1, system 0.
        if (s >= 0) {
          if (s < S - 1) {
            score.EnterSystem(0, s + 1);
          } else if (g < G - 1) {
            score.EnterPage(0, g + 1);
            score.EnterSystem(0, 0);
          }
          moved = true;
        }
        break;
      case kNextPageId:
        if (g >= 0 && g < G - 1) {
          score.EnterPage(0, g + 1);
          score.EnterSystem(0, 0);
          moved = true;
        }
        break;
      case kNextPartId:
        if (p >= 0 && p < P - 1) {
          score.EnterPart(0, p + 1);
          score.EnterPage(0, 0);
          score.EnterSystem(0, 0);
          moved = true;
        }
        break;
      default: break;
    }
    if (moved) {
      // A staff index of -1 would disable the buttons and make the next OnNavigate do nothing, so
      // the move ends inside a staff.
      score.EnterStaff(0, 0);
      RepaintScoreView();
      ReloadCurrent();
    }
  }
  UpdateNavigationButtons(true);
}

bool CScoreSetupDialog::AskApplyChanges() {
  if (m_nModified == 0) return true;
  uint32_t& bits = theApplicationSettings.flags;
  // With the ask bit clear no box appears, and the remembered answer stands in for the user's.
  if (!(bits & kAskBit)) {
    if (bits & kApplyRememberedBit) ApplyChanges();
    return true;
  }
  int check = 0;
  const QString apply = LoadResString(kSetupApplyId), discard = LoadResString(kSetupDiscardId),
                cancel = LoadResString(kSetupCancelId);
  const int answer = ShowMessageBoxButtons(kSetupTitleId, kSetupAskTextId, kSetupDoNotDisplayId, apply, &discard, &cancel, &check);
  if (answer == IDYES) {
    ApplyChanges();
    // Written at every Yes or No, but read only once kAskBit is clear. Flags 0x1 with Yes and a
    // ticked box become 0x9, then 0x8, and the next call applies without asking.
    bits |= kApplyRememberedBit;
  } else if (answer == IDNO) {
    m_nModified = 0;
    bits &= ~kApplyRememberedBit;
  } else {
    // Cancel answers nothing to remember: a ticked box stays without effect.
    return false;
  }
  if (check) bits &= ~kAskBit;
  return true;
}
