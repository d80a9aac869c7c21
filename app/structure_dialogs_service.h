// The program's score-wide dialogs of the score document. Page Setup, Instrument Templates and
// Stave Templates are the score tools' dialogs; Transpose, Arrange Systems, Re-link parts, System
// Manager and Auto Save still answer Cancel (the base's bodies) until their dialogs are built.
#pragma once

#include "score/document/structure_dialogs.h"

class ProgramStructureDialogs final : public StructureDialogsService {
 public:
  bool RunPageSetupDialog(PageSetupRequest& request) override;
  bool RunInstrumentTemplatesDialog(CEMFScore* score, std::vector<uint8_t>& instruments, int current) override;
  bool RunStaveTemplatesDialog(std::vector<uint8_t>& kinds) override;
};

StructureDialogsService& TheStructureDialogs();
