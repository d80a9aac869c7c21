// The program's score-wide dialogs of the score document. Transpose is the score document's sheet;
// Page Setup, Instrument Templates, Stave Templates, Score Structure, Arrange Systems and Auto Save
// are the score tools' dialogs, and so are Re-link parts and the System Manager.
#pragma once

#include "score/document/structure_dialogs.h"

class ProgramStructureDialogs final : public StructureDialogsService {
 public:
  bool RunTransposeSheet(TransposeRequest& request) override;
  bool RunPageSetupDialog(PageSetupRequest& request) override;
  bool RunInstrumentTemplatesDialog(CEMFScore* score, std::vector<uint8_t>& instruments, int current) override;
  bool RunStaveTemplatesDialog(std::vector<uint8_t>& kinds) override;
  void RunScoreStructure(CEMFDoc& doc) override;
  int RunArrangeSystemsDialog(ArrangeSystemsRequest& request) override;
  bool RunAutoSaveDialog(AutoSaveRequest& request) override;
  int RunSystemManagerDialog(CEMFDoc& doc, SystemManagerRequest& request) override;
  bool RunPartLinkingDialog(CEMFDoc& doc, std::vector<uint8_t>& systemTable, std::vector<uint8_t>& partTable,
                            std::vector<uint8_t>& instruments) override;
};

StructureDialogsService& TheStructureDialogs();
