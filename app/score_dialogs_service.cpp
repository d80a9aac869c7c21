#include "app/score_dialogs_service.h"

#include "shell/shell_services.h"
#include "score/tools/new_score_dialog.h"
#include "score/tools/tempo_dialog.h"

bool ProgramScoreDialogs::RunTempoDialog(TempoRequest& request) {
  return RunTempoRequest(request, ShellFrame().MainWindow());
}

bool ProgramScoreDialogs::RunNewScoreDialog(NewScoreSettings& settings) {
  return RunNewScoreSettings(settings, ShellFrame().MainWindow());
}

namespace {
ProgramScoreDialogs theScoreDialogs;
}  // namespace

ScoreDialogsService& TheScoreDialogs() { return theScoreDialogs; }
