// The import of a file into a new store and score as the new document makes them, with the
// messages it shows kept.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <memory>

#include "interchange/niff/tests/niff_file_builder.h"
#include "interchange/niff_import/niff_importer.h"
#include "platform/testing/scoped_service.h"
#include "platform/testing/scratch_dir.h"
#include "score/engine/current_store.h"
#include "score/document/emf_score.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/score_blocks.h"

namespace niff_import_testing {

using niff_build::WriteFile;

class ImportMessages : public ScoreMessageService {
 public:
  int ShowMessage(const QString& text, const QString&, unsigned) override {
    texts << text;
    return kOk;
  }
  QStringList texts;
};

// A new store and score as the new document makes them, and the import of bytes into it.
struct ImportHarness {
  ScratchDir dir;
  ImportMessages messages;
  ScopedService<ScoreMessageService> scoped{SetScoreMessageService, &messages};
  ScoreStore* store = nullptr;
  ScoreHeader* header = nullptr;
  std::unique_ptr<CEMFScore> score;
  std::unique_ptr<CNiffImporter> importer;

  ImportHarness() {
    store = ScoreStoreCreate();
    SetCurrentScoreStore(store);
    header = ScoreStoreInit(store);
    score = std::make_unique<CEMFScore>(store, header);
  }
  ~ImportHarness() {
    importer.reset();
    score.reset();
    ScoreStoreDestroy(store);
    SetCurrentScoreStore(nullptr);
  }
  int ImportFile(const QString& path, NiffFileInfo* info = nullptr) {
    importer = std::make_unique<CNiffImporter>(*score, path);
    return importer->Import(info);
  }
  int Import(const QByteArray& bytes) {
    return ImportFile(WriteFile(dir.file(QStringLiteral("in.nif")), bytes));
  }
  // Row 0 on part 0 and the page; true when it exists.
  bool EnterPage(int page) {
    CursorReset(header, 0);
    return CursorEnterPart(header, 0, 0) && CursorEnterPage(header, 0, page);
  }
  uint8_t* PageFormat(int page) {
    return EnterPage(page) ? header->rows[0].pageBlock + page_block::kPageFormat : nullptr;
  }
  ShortRect StaffRect(int page, int system, int staff) {
    ShortRect r{};
    if (EnterPage(page) && CursorEnterSystem(header, 0, system) && CursorEnterStaff(header, 0, staff))
      r = *CursorGetStaffRect(header, 0);
    return r;
  }
  uint8_t* SystemTable(int page, int system) {
    if (!EnterPage(page) || !CursorEnterSystem(header, 0, system)) return nullptr;
    return header->rows[0].systemBlock + system_block::kStaffTable;
  }
  uint8_t* PartTable() {
    CursorReset(header, 0);
    return CursorEnterPart(header, 0, 0) ? header->rows[0].partBlock + part_block::kStaffTable : nullptr;
  }
};

}  // namespace niff_import_testing
