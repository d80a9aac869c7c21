#include "app/structure_dialogs_service.h"

#include "shell/shell_services.h"
#include "score/tools/page_setup_dialog.h"
#include "score/tools/score_structure_dialog.h"

bool ProgramStructureDialogs::RunPageSetupDialog(PageSetupRequest& request) {
  return RunPageSetupRequest(request, ShellFrame().MainWindow());
}

void ProgramStructureDialogs::RunScoreStructure(CEMFDoc& doc) {
  (void)doc;  // the command collects every open score
  RunScoreStructureCommand(ShellFrame().MainWindow());
}

namespace {
ProgramStructureDialogs theStructureDialogs;
}  // namespace

StructureDialogsService& TheStructureDialogs() { return theStructureDialogs; }
