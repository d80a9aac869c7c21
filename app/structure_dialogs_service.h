// The program's score-wide dialogs of the score document. Transpose is the score document's sheet
// and Page Setup the score tools' dialog; Arrange Systems, Re-link parts, Instrument and Stave
// Templates, System Manager and Auto Save still answer Cancel (the base's bodies) until their
// dialogs are built.
#pragma once

#include "score/document/structure_dialogs.h"

class ProgramStructureDialogs final : public StructureDialogsService {
 public:
  bool RunTransposeSheet(TransposeRequest& request) override;
  bool RunPageSetupDialog(PageSetupRequest& request) override;
};

StructureDialogsService& TheStructureDialogs();
