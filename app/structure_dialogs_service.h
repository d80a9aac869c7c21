// The program's score-wide dialogs of the score document. Page Setup, Instrument Templates and
// Stave Templates, Arrange Systems and Auto Save are the score tools' dialogs; the others answer
// through the base's bodies.
#pragma once

#include "score/document/structure_dialogs.h"

class ProgramStructureDialogs final : public StructureDialogsService {
 public:
  bool RunPageSetupDialog(PageSetupRequest& request) override;
  bool RunInstrumentTemplatesDialog(CEMFScore* score, std::vector<uint8_t>& instruments, int current) override;
  bool RunStaveTemplatesDialog(std::vector<uint8_t>& kinds) override;
  int RunArrangeSystemsDialog(ArrangeSystemsRequest& request) override;
  bool RunAutoSaveDialog(AutoSaveRequest& request) override;
};

StructureDialogsService& TheStructureDialogs();
