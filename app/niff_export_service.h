// The score document's NIFF and FFIN export, served by the interchange converter, and the Error
// Check that the NIFF save offers first.
#pragma once

class ScoreExportService;

// The program's export service: one converter per save.
ScoreExportService& NiffScoreExport();
