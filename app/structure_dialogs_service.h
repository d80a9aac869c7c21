// The program's score-wide dialogs of the score document. Page Setup is the score tools' dialog;
// Transpose, Arrange Systems, Re-link parts, Instrument and Stave Templates, System Manager and
// Auto Save still answer Cancel (the base's bodies) until their dialogs are built.
#pragma once

#include "score/document/structure_dialogs.h"

class ProgramStructureDialogs final : public StructureDialogsService {
 public:
  bool RunPageSetupDialog(PageSetupRequest& request) override;
};

StructureDialogsService& TheStructureDialogs();
