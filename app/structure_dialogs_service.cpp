#include "app/structure_dialogs_service.h"

#include "shell/shell_services.h"
#include "score/tools/page_setup_dialog.h"

bool ProgramStructureDialogs::RunPageSetupDialog(PageSetupRequest& request) {
  return RunPageSetupRequest(request, ShellFrame().MainWindow());
}

StructureDialogsService& TheStructureDialogs() {
  static ProgramStructureDialogs dialogs;
  return dialogs;
}
