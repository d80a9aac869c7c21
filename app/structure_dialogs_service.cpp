#include "app/structure_dialogs_service.h"

#include "shell/shell_services.h"
#include "score/tools/page_setup_dialog.h"

bool ProgramStructureDialogs::RunPageSetupDialog(PageSetupRequest& request) {
  return RunPageSetupRequest(request, ShellFrame().MainWindow());
}

namespace {
ProgramStructureDialogs theStructureDialogs;
}  // namespace

StructureDialogsService& TheStructureDialogs() { return theStructureDialogs; }
