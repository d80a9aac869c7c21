/*
 * Makes a new score from a NIFF file by running the importer over the path held by the application
 * object, writing into the score the document already has.
 */
#include "app/niff_import_service.h"

#include "app/notation_app.h"
#include "interchange/niff_import/niff_importer.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"

namespace {

class NiffImportRoadsService final : public ScoreRoadsService {
 public:
  int NewScoreFromNiff(CEMFDoc& doc, QString* niffPath) override {
    const QString path = theApp ? theApp->NiffImportPath : QString();
    if (niffPath) *niffPath = path;
    // The caller has the path by now, even when 0 reports nothing imported.
    if (!doc.GetScore() || path.isEmpty()) return 0;
    CNiffImporter importer(*doc.GetScore(), path, &DocumentHost().AppModeBits());
    return importer.Import();
  }
};

NiffImportRoadsService theNiffImportRoads;

}  // namespace

ScoreRoadsService& NiffImportRoads() { return theNiffImportRoads; }
