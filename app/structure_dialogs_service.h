// The program's score-wide dialogs of the score document. Transpose is the score document's sheet;
// Arrange Systems, Re-link parts, Page Setup, Instrument and Stave Templates, System Manager and
// Auto Save answer Cancel (the base's bodies) until their dialogs are built.
#pragma once

#include "score/document/structure_dialogs.h"

class ProgramStructureDialogs final : public StructureDialogsService {
 public:
  bool RunTransposeSheet(TransposeRequest& request) override;
};

StructureDialogsService& TheStructureDialogs();
