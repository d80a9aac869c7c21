/*
 * Runs the tempo dialog modally and writes to the request only on OK.
 */
#include "score/tools/tempo_request.h"

#include "score/document/document_services.h"
#include "score/engine/tempo_dialog.h"
#include "shell/message_box.h"

bool RunTempoRequest(TempoRequest& request, QWidget* parent) {
  CTempoDlg dialog(parent);
  // A negative result ends the call before the dialog is shown, leaving the request untouched.
  if (dialog.Mark().SetTempo(request.tempo, request.beat) < 0) return false;
  dialog.m_nVisibility = request.visibility;
  if (dialog.DoModal() != IDOK) return false;
  request.beat = dialog.Beat();
  request.quarterTempo = dialog.Mark().GetQuarterTempo();
  request.visibility = dialog.m_nVisibility;
  return true;
}
