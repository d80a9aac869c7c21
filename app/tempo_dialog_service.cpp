/*
 * Opens the metronome tempo dialog over the main window and offers it through one shared
 * TempoDialogService object.
 */
#include "app/tempo_dialog_service.h"

#include "shell/shell_services.h"
#include "score/tools/tempo_dialog.h"

bool ProgramTempoDialog::RunTempoDialog(MetronomeValues* values) {
  return RunMetronomeTempo(values, ShellFrame().MainWindow());
}

namespace {
ProgramTempoDialog theTempoDialog;
}  // namespace

TempoDialogService& TheTempoDialog() { return theTempoDialog; }
