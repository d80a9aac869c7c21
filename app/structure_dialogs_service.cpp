/*
 * Runs the score-wide dialogs over the shell's main window for the score document. Methods that
 * edit plain data copy it into the dialog's members, run the dialog and copy it back only on
 * acceptance, so a cancel leaves the caller's values alone. The others pass the request or
 * document on to the dialog or a command. Methods returning bool answer false for unusable input
 * as well as for a cancel; those returning int use 2 for the cancel.
 */
#include "app/structure_dialogs_service.h"

#include "platform/ui/modal.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/transpose_sheet.h"
#include "score/tools/instrument_templates_dialog.h"
#include "score/tools/page_setup_dialog.h"
#include "score/tools/relink_parts_dialog.h"
#include "score/tools/score_option_dialogs.h"
#include "score/tools/score_structure_dialog.h"
#include "score/tools/stave_templates_dialog.h"
#include "score/tools/system_manager_dialog.h"
#include "shell/shell_services.h"

bool ProgramStructureDialogs::RunTransposeSheet(TransposeRequest& request) {
  // The leading :: is needed because this member hides the free function of the same name.
  return ::RunTransposeSheet(request, ShellFrame().MainWindow());
}

bool ProgramStructureDialogs::RunPageSetupDialog(PageSetupRequest& request) {
  return RunPageSetupRequest(request, ShellFrame().MainWindow());
}

bool ProgramStructureDialogs::RunInstrumentTemplatesDialog(CEMFScore* score, std::vector<uint8_t>& instruments,
                                                           int current) {
  // The table must have exactly this size; any other is refused before a dialog opens.
  if (instruments.size() != kInstrumentTableSize) return false;
  CInstrumentTemplatesDlg dialog(ShellFrame().MainWindow());
  dialog.m_Table = instruments;
  dialog.m_nInitialRow = current;
  dialog.m_pScore = score;
  // A null score is allowed: the store and header are then left as the dialog's constructor set
  // them.
  if (score) {
    dialog.m_pStore = score->GetStore();
    dialog.m_pHeader = score->GetHeader();
  }
  if (RunModal(dialog) != QDialog::Accepted) return false;
  instruments = dialog.m_Table;
  return true;
}

bool ProgramStructureDialogs::RunStaveTemplatesDialog(std::vector<uint8_t>& kinds) {
  CStaveTemplatesDlg dialog(ShellFrame().MainWindow());
  // A shorter vector would be read past its end by copy_n. A longer one is accepted, and its
  // entries beyond the dialog's count stay unchanged.
  if (kinds.size() < dialog.m_Kinds.size()) return false;
  std::copy_n(kinds.begin(), dialog.m_Kinds.size(), dialog.m_Kinds.begin());
  if (RunModal(dialog) != QDialog::Accepted) return false;
  std::copy(dialog.m_Kinds.begin(), dialog.m_Kinds.end(), kinds.begin());
  return true;
}

int ProgramStructureDialogs::RunSystemManagerDialog(CEMFDoc& doc, SystemManagerRequest& request) {
  // A document without a score gives the same answer as a cancelled dialog.
  if (!doc.GetScore()) return 2;
  CSystemManagerDlg dialog(doc, ShellFrame().MainWindow());
  dialog.m_pScore = doc.GetScore();
  dialog.m_bOpenSuper = doc.m_bSystemManagerFromReport != 0;
  const int result = RunModal(dialog);
  // Only the new-score result goes on to fill the request. Any other ending leaves it untouched
  // and returns 1 for accepted or 2 for anything else.
  if (result != CSystemManagerDlg::kNewScoreResult) return result == QDialog::Accepted ? 1 : 2;
  dialog.FillRequest(request);
  return kSystemManagerNewScore;
}

bool ProgramStructureDialogs::RunPartLinkingDialog(CEMFDoc& doc, std::vector<uint8_t>& systemTable,
                                                   std::vector<uint8_t>& partTable, std::vector<uint8_t>& instruments) {
  if (!doc.GetScore()) return false;
  CRelinkPartsDlg dialog(doc, ShellFrame().MainWindow());
  dialog.m_pScore = doc.GetScore();
  dialog.Load(systemTable, partTable, instruments);
  return RunModal(dialog) == QDialog::Accepted;
}

void ProgramStructureDialogs::RunScoreStructure(CEMFDoc& doc) {
  (void)doc;  // the command collects every open score
  RunScoreStructureCommand(ShellFrame().MainWindow());
}

// DoModal answers with the id of the chosen radio button instead of Accepted, and that id is
// returned so the caller knows what request.value means: a spacing or a number of systems.
// systemsOnPage and gap only seed the dialog and are not written back.
int ProgramStructureDialogs::RunArrangeSystemsDialog(ArrangeSystemsRequest& request) {
  CArrangeSystemsDlg dialog(ShellFrame().MainWindow());
  dialog.m_nSystemsPerPage = request.systemsOnPage;
  dialog.m_nSpacing = request.gap;
  const int choice = dialog.DoModal();
  if (choice == CArrangeSystemsDlg::kSpacingRadio) request.value = dialog.m_nSpacing;
  else if (choice == CArrangeSystemsDlg::kSystemsRadio) request.value = dialog.m_nSystemsPerPage;
  else return 2;
  return choice;
}

bool ProgramStructureDialogs::RunAutoSaveDialog(AutoSaveRequest& request) {
  CAutoSaveDlg dialog(ShellFrame().MainWindow());
  dialog.m_nMinutes = request.minutes;
  dialog.m_nActions = request.edits;
  dialog.m_nRule = request.mode;
  dialog.m_strFile = request.path;
  if (RunModal(dialog) != QDialog::Accepted) return false;
  // The dialog's values must fit the request's narrower fields: 0 to 65535 for minutes and edits,
  // 0 to 255 for mode. The casts drop higher bits without notice.
  request.minutes = static_cast<uint16_t>(dialog.m_nMinutes);
  request.edits = static_cast<uint16_t>(dialog.m_nActions);
  request.mode = static_cast<uint8_t>(dialog.m_nRule);
  request.path = dialog.m_strFile;
  return true;
}

namespace {
// One object can serve every caller, since the class adds no fields and each dialog lives only
// within its call.
ProgramStructureDialogs theStructureDialogs;
}  // namespace

StructureDialogsService& TheStructureDialogs() { return theStructureDialogs; }
