/*
 * Fills a dialog from the caller's values, runs it modally over the main window, and copies the
 * results back when it was accepted. Two objects serve score windows and image windows; only the
 * image one keeps state, the Thresholding dialog's place.
 */
#include "app/score_view_dialogs_service.h"

#include "image/document/image_window_services.h"
#include "platform/ui/modal.h"
#include "score/document/document_services.h"
#include "score/tools/associate_images_dialog.h"
#include "score/tools/image_edit_dialogs.h"
#include "score/tools/report_print_dialogs.h"
#include "score/tools/score_option_dialogs.h"
#include "shell/shell_services.h"

namespace {

class ScoreViewDialogs final : public ScoreViewDialogsService {
 public:
  bool RunGoToDialog(GoToRequest& request) override { return RunGoToRequest(request, ShellFrame().MainWindow()); }
  bool RunAssociateImageFilesDialog(std::vector<ImageAssociation>& list, int parts) override {
    return RunAssociateImages(list, parts, ShellFrame().MainWindow());
  }
  int RunPrintScopeDialog() override {
    CPrintScopeDlg dialog(ShellFrame().MainWindow());
    if (RunModal(dialog) != QDialog::Accepted) return 0;
    // The answer is 0 for a cancelled dialog, 2 for index 1, and 1 for another index.
    return dialog.m_nIndex == 1 ? 2 : 1;
  }
  int RunPrintDriverDialog(int choice, bool* dontAskAgain) override {
    CPrintDriverDlg dialog(ShellFrame().MainWindow());
    dialog.m_nDriver = choice;
    // Cleared before the dialog runs, so a cancelled dialog leaves the caller with false, not with
    // a stale value.
    if (dontAskAgain) *dontAskAgain = false;
    if (RunModal(dialog) != QDialog::Accepted) return -1;
    if (dontAskAgain) *dontAskAgain = dialog.m_bDontShow != 0;
    return dialog.m_nDriver;
  }
};

// One Thresholding dialog's place and level are kept across the runs of a Preview loop.
class ImageDialogs final : public ImageDialogsService {
 public:
  int RunRotateDialog(double& angle, int& mode) override {
    CRotateDlg dialog(ShellFrame().MainWindow());
    dialog.m_dAngle = angle;
    dialog.m_nMode = mode;
    // Here 1 means accepted and 2 cancelled; on 2 the caller's angle and mode stay as they were.
    if (RunModal(dialog) != QDialog::Accepted) return 2;
    angle = dialog.m_dAngle;
    mode = dialog.m_nMode;
    return 1;
  }
  int RunThresholdDialog(int& level) override {
    CThresholdDlg dialog(ShellFrame().MainWindow());
    dialog.m_nLevel = level;
    // The place saved by the last Preview; a default QRect until then.
    dialog.m_rect = place_;
    dialog.HideMessage();
    const int result = dialog.DoModal();
    // Only Preview saves the place, so after OK or Cancel the next run starts from the last
    // previewed one.
    if (result == kThresholdPreview) place_ = dialog.m_rect;
    if (result == kThresholdOk || result == kThresholdPreview) level = dialog.m_nLevel;
    // Results other than OK and Preview become kThresholdCancel, so callers have three cases to
    // handle.
    return result == kThresholdOk || result == kThresholdPreview ? result : kThresholdCancel;
  }

 private:
  QRect place_;
};

ScoreViewDialogs theScoreViewDialogs;
ImageDialogs theImageDialogs;

}  // namespace

ScoreViewDialogsService& ProgramScoreViewDialogs() { return theScoreViewDialogs; }
ImageDialogsService& ProgramImageDialogs() { return theImageDialogs; }
int AskThresholdWithDialog(int proposed) { return RunThresholdDialog(proposed); }
