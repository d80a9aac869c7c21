/*
 * Runs the program's own dialogs for callers that know only the EditDialogsService interface. For
 * bracketing, starting measure and score header, the request's values go into a dialog over the
 * shell's main window and come back only when the user accepts; the remaining dialogs are handed
 * on to free functions. The voice methods work on the score toolbar of the main frame, looked up
 * afresh on each call. The one object behind the interface keeps no state, and the voice pop-up
 * goes through a replaceable function pointer.
 */
#include "app/edit_dialogs_service.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <algorithm>

#include "app/control_bars.h"
#include "app/main_frame.h"
#include "platform/docview/app_base.h"
#include "platform/ui/draw_context.h"
#include "settings/settings_records.h"

#include "platform/ui/modal.h"
#include "score/document/bracketing_dialog.h"
#include "score/document/emf_doc_edit_commands.h"
#include "score/model/score_blocks.h"
#include "score/tools/color_dialog.h"
#include "score/document/report_print_dialogs.h"
#include "score/tools/score_option_dialogs.h"
#include "score/tools/guitar_chord_dialog.h"
#include "score/tools/voice_colors_dialog.h"
#include "shell/shell_services.h"

namespace {

// menu.exec waits in its own event loop until the user picks or dismisses, so a headless run skips
// it and reports no choice.
QAction* ExecVoiceMenu(QMenu& menu, QPoint global) { return IsHeadless() ? nullptr : menu.exec(global); }

// Null when there is no application yet, when its main frame is not a CMainFrame, or when the
// frame has no score toolbar; both callers test for that.
CVoiceToolBar* VoiceBar() {
  AppBase* app = AppBase::Get();
  auto* frame = app ? qobject_cast<CMainFrame*>(app->MainFrame()) : nullptr;
  return frame ? frame->ScoreToolBar() : nullptr;
}

// A voice item: the voice's mark in its colour with its number, 64 pixels wide.
QIcon VoiceItemIcon(int voice) {
  QPixmap pixmap(40, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  // Voices count from 1 and the colour table from 0, so voice 1 takes entry 0; a voice below 1
  // would read before the table.
  p.fillRect(QRect(2, 3, 24, 10), ToQColor(theScoreViewSettings.voiceColors[voice - 1]));
  p.setPen(Qt::black);
  p.drawText(QRect(28, 0, 12, 16), Qt::AlignCenter, QString::number(voice));
  return QIcon(pixmap);
}

class ProgramDialogs final : public EditDialogsService {
 public:
  bool RunBracketing(BracketingRequest& request) override {
    if (!request.staffTable) return false;
    CBracketingDlg dialog(request.score, 0, request.staffTable, ShellFrame().MainWindow());
    if (RunModal(dialog) != QDialog::Accepted) return false;
    // Copies kSize entries, so the caller's table must have room for that many; on Cancel this
    // point is not reached and the request keeps its values.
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
  // Ten fields go in before the dialog runs and the same ten come back after Accept. A new field
  // needs a line in both lists, or the user's change to it is lost.
  bool RunScoreHeader(ScoreHeaderRequest& request) override {
    CScoreHeaderDlg dialog(ShellFrame().MainWindow());
    dialog.m_strTitle = request.title;
    dialog.m_strComposer = request.composer;
    dialog.m_strPart = request.partName;
    dialog.m_bShowTitle = request.showTitle;
    dialog.m_bShowComposer = request.showComposer;
    dialog.m_bShowPart = request.showPartName;
    dialog.m_TitleFont = request.titleFont;
    dialog.m_ComposerFont = request.composerFont;
    dialog.m_crTitle = request.titleColor;
    dialog.m_crComposer = request.composerColor;
    if (RunModal(dialog) != QDialog::Accepted) return false;
    request.title = dialog.m_strTitle;
    request.composer = dialog.m_strComposer;
    request.partName = dialog.m_strPart;
    request.showTitle = dialog.m_bShowTitle;
    request.showComposer = dialog.m_bShowComposer;
    request.showPartName = dialog.m_bShowPart;
    request.titleFont = dialog.m_TitleFont;
    request.composerFont = dialog.m_ComposerFont;
    request.titleColor = dialog.m_crTitle;
    request.composerColor = dialog.m_crComposer;
    return true;
  }
  PastePartPlace RunPastePart() override {
    const int result = RunPastePartDialog(ShellFrame().MainWindow());
    // The cancel result must be tested before the bit: a cancelled dialog would otherwise pass for
    // a choice of above or below.
    if (result == 2) return PastePartPlace::kCancel;
    return (result & CPastePartDlg::kBelowBit) ? PastePartPlace::kBelow : PastePartPlace::kAbove;
  }
  void SetVoiceButtons(int voice, bool mark) override {
    if (CVoiceToolBar* bar = VoiceBar()) bar->SetVoiceButtons(voice, mark);
  }
  // Gives the command number of the voice chosen, 300 for voice 1 up to 303 for voice 4, or 0 when
  // the menu was dismissed.
  unsigned RunVoiceMenu(int currentVoice) override {
    QMenu menu;
    menu.setMinimumWidth(64);
    for (int voice = 1; voice <= 4; ++voice) {
      QAction* item = menu.addAction(VoiceItemIcon(voice), QString());
      item->setData(voice);
      item->setCheckable(true);
      item->setChecked(voice == currentVoice);
    }
    QPoint at;
    // Lines up the menu's right edge with the bar's, just below it: a bar 200 wide and a menu 64
    // wide give x = 136 within the bar. Without a bar the point stays at 0, 0.
    if (CVoiceToolBar* bar = VoiceBar()) at = bar->mapToGlobal(QPoint(bar->width() - menu.sizeHint().width(), bar->height()));
    const QAction* chosen = theVoiceMenuRunner(menu, at);
    // The menu owns its actions, so the voice is read here, before the menu goes out of scope.
    return chosen ? 299u + static_cast<unsigned>(chosen->data().toInt()) : 0u;
  }
  // The leading :: is needed because this method hides the free function of the same name.
  bool RunColorDialog(COLORREF* color) override { return ::RunColorDialog(color, ShellFrame().MainWindow()); }
  void RunGuitarChordLibrary(uint8_t* displayFlags, uint8_t* scale) override {
    RunGuitarChordLibraryDialog(displayFlags, scale, ShellFrame().MainWindow());
  }
  bool RunVoiceColors(int templateId) override { return RunVoiceColorsDialog(templateId, ShellFrame().MainWindow()); }
};

ProgramDialogs theDialogs;

}  // namespace

VoiceMenuRunner theVoiceMenuRunner = ExecVoiceMenu;

EditDialogsService& ProgramEditDialogs() { return theDialogs; }
