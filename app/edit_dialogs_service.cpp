#include "app/edit_dialogs_service.h"

#include <algorithm>

#include "platform/ui/modal.h"
#include "score/document/bracketing_dialog.h"
#include "score/document/emf_doc_edit_commands.h"
#include "score/model/score_blocks.h"
#include "score/tools/color_dialog.h"
#include "score/tools/report_print_dialogs.h"
#include "score/tools/score_option_dialogs.h"
#include "shell/shell_services.h"

namespace {

class ProgramDialogs final : public EditDialogsService {
 public:
  bool RunBracketing(BracketingRequest& request) override {
    if (!request.staffTable) return false;
    CBracketingDlg dialog(request.score, 0, request.staffTable, ShellFrame().MainWindow());
    if (RunModal(dialog) != QDialog::Accepted) return false;
    std::copy_n(dialog.Table(), staff_table::kSize, request.staffTable);
    request.breakBarlines = dialog.BreakBarlines();
    return true;
  }
  bool RunStartingMeasure(int* value) override {
    if (!value) return false;
    CStartingMeasureDlg dialog(ShellFrame().MainWindow());
    dialog.m_nValue = *value;
    if (RunModal(dialog) != QDialog::Accepted) return false;
    *value = dialog.m_nValue;
    return true;
  }
  PastePartPlace RunPastePart() override {
    const int result = RunPastePartDialog(ShellFrame().MainWindow());
    if (result == 2) return PastePartPlace::kCancel;
    return (result & CPastePartDlg::kBelowBit) ? PastePartPlace::kBelow : PastePartPlace::kAbove;
  }
  bool RunColorDialog(COLORREF* color) override { return ::RunColorDialog(color, ShellFrame().MainWindow()); }
};

ProgramDialogs theDialogs;

}  // namespace

EditDialogsService& ProgramEditDialogs() { return theDialogs; }
