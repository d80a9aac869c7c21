#include "app/niff_export_service.h"

#include "interchange/niff/niff_exporter.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"

namespace {

class NiffExportService final : public ScoreExportService {
 public:
  int ExportNiffParts(CEMFScore& score, const QString& path, int version, bool compatible) override {
    CNiffExporter exporter;
    // The compatible variant sets its three options together.
    return exporter.ExportNiffParts(score, path, version != 0, compatible, compatible, compatible);
  }
  int ExportFfin(CEMFScore& score, const QString& path) override {
    CNiffExporter exporter;
    return exporter.ExportFfin(score, path);
  }
  // The NIFF save's offer to check first runs the Error Check command.
  void RunErrorCheck(CEMFDoc& doc) override { doc.OnEditErrorCheck(); }
};

NiffExportService theNiffExport;

}  // namespace

ScoreExportService& NiffScoreExport() { return theNiffExport; }
