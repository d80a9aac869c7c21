/*
 * Shows a modal OK/Cancel prompt whose caption names a record, and switches step drawing off
 * unless it is accepted.
 */
#include "score/engine/step_drawing_dialog.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "platform/text.h"
#include "platform/ui/modal.h"
#include "score/engine/engine_entry_points.h"
#include "shell/shell_services.h"

CStepDrawingDlg::CStepDrawingDlg(int recordOffset, const char tag[4], QWidget* parent) : QDialog(parent) {
  setWindowTitle(Caption(recordOffset, tag));
  auto* layout = new QVBoxLayout(this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The tag is read as exactly four bytes and needs no terminator. Offset 37 with tag "stem" gives
// "0037 - stem"; offsets above 9999 simply widen the number.
QString CStepDrawingDlg::Caption(int recordOffset, const char tag[4]) {
  return QStringLiteral("%1 - ").arg(recordOffset, 4, 10, QLatin1Char('0')) +
         FromCp1252(std::string_view(tag, 4));
}

void StepDrawingStop(int recordOffset, const char tag[4]) {
  CStepDrawingDlg dialog(recordOffset, tag, ShellFrame().MainWindow());
  // Any result but Accepted clears the bit; OK leaves it set.
  if (RunModal(dialog) != QDialog::Accepted) EngineAppModeBits() &= ~kAppStepDrawing;
}
