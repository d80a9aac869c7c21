#include "app/structure_dialogs_service.h"

#include "score/document/transpose_sheet.h"
#include "score/tools/page_setup_dialog.h"
#include "shell/shell_services.h"

bool ProgramStructureDialogs::RunTransposeSheet(TransposeRequest& request) {
  return ::RunTransposeSheet(request, ShellFrame().MainWindow());
}

bool ProgramStructureDialogs::RunPageSetupDialog(PageSetupRequest& request) {
  return RunPageSetupRequest(request, ShellFrame().MainWindow());
}

namespace {
ProgramStructureDialogs theStructureDialogs;
}  // namespace

StructureDialogsService& TheStructureDialogs() { return theStructureDialogs; }
